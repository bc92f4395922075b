#include "Vask3D/3DShader.h"

#include "VaskUtils/Memory.h"

C3DShader::C3DShader(WorldContext* context) : m_pContext(context) {}

C3DShader::~C3DShader() { MemFree(m_pszName); }

Result C3DShader::Init() { return ERR_OK; }

Result C3DShader::Release() {
    MemFree(m_pszName);
    m_pszName = nullptr;
    return ERR_OK;
}
