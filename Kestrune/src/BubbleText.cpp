#include "Kestrune/BubbleText.h"

Result CBubbleText::Init() { return ERR_OK; }

Result CBubbleText::Release() { return ERR_OK; }
