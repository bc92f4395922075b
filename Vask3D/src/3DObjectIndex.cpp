#include "Vask3D/3DObjectIndex.h"

#include "VaskUtils/Memory.h"

C3DObjectIndex::C3DObjectIndex(WorldContext* context) : m_pContext(context) {}

C3DObjectIndex::~C3DObjectIndex() { MemFree(m_pRecords); }

Result C3DObjectIndex::Init() { return ERR_OK; }

Result C3DObjectIndex::Release() {
    MemFree(m_pRecords);
    m_pRecords = nullptr;
    return ERR_OK;
}

Result C3DObjectIndex::OnResetDevice(u32) { return ERR_OK; }

Result C3DObjectIndex::OnLostDevice(u32) { return ERR_OK; }
