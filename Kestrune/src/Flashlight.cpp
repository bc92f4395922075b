/*
 * Flashlight object whose init and release always succeed without doing any work.
 */
#include "Kestrune/Flashlight.h"

Result CFlashlight::Init() { return ERR_OK; }

Result CFlashlight::Release() { return ERR_OK; }
