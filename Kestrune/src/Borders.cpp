/*
 * Border object: init and release succeed; update and draw do nothing.
 */
#include "Kestrune/Borders.h"

Result CBorders::Init() { return ERR_OK; }

Result CBorders::Release() { return ERR_OK; }

void CBorders::Update() {}

void CBorders::Draw() {}
