/*
 * Named inertia position whose init and release succeed and whose step writes zero into the three
 * floats at out, so out must hold at least three.
 */
#include "Kestrune/InertiaPosition.h"

CInertiaPosition::CInertiaPosition(WorldContext* context, const char16_t* name)
    : CManagedObject(context), m_szName(name) {}

CInertiaPosition::~CInertiaPosition() = default;

Result CInertiaPosition::Init() { return ERR_OK; }

Result CInertiaPosition::Release() { return ERR_OK; }

void CInertiaPosition::Step(f32* out) { out[0] = out[1] = out[2] = 0.0f; }
