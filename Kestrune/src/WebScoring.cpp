#include "Kestrune/WebScoring.h"

Result CWebScoring::Init() { return ERR_OK; }

Result CWebScoring::Release() { return ERR_OK; }
