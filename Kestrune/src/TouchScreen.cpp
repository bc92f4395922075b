/*
 * Creation and release both report success without doing any work.
 */
#include "Kestrune/TouchScreen.h"

Result CTouchScreen::Create(f32, u32, const char16_t*, const char16_t*) { return ERR_OK; }

Result CTouchScreen::Release() { return ERR_OK; }
