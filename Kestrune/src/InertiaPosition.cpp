#include "Kestrune/InertiaPosition.h"

Result CInertiaPosition::Init() { return ERR_OK; }

Result CInertiaPosition::Release() { return ERR_OK; }

void CInertiaPosition::Step(f32* out) { out[0] = out[1] = out[2] = 0.0f; }
