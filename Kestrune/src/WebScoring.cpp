#include "Kestrune/WebScoring.h"

Result CWebScoring::Init() { return ERR_OK; }

Result CWebScoring::Release() { return ERR_OK; }

// No request is ever in flight until the client sends any.
void CWebScoring::Cancel() {}
