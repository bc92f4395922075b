/*
 * Particle system whose load and release succeed; update and draw do nothing.
 */
#include "Kestrune/Particules.h"

Result CParticules::Load(const ParticuleEmitterEntry*, u32, u32) { return ERR_OK; }

Result CParticules::Release() { return ERR_OK; }

void CParticules::Update() {}

void CParticules::Draw(i32) {}
