#pragma once
// The renderer-independent index table of a 3D object: the subset records and
// the counts. The renderers derive the index storage and register the table
// with the engine (C3DEngine::RegisterObjectIndex), which owns it.
#include "Vask3D/WorldContext.h"

// One subset record (36 bytes, also the mesh record of a raw mesh).
struct S3DIndexRecord {
    u32 m_nId;           // record drawn for this subset
    i32 m_nLink;         // -1 when none
    u32 m_nFirstVertex;  // added to every index value of the subset
    u32 m_nVertexCount;
    u32 m_nStartIndex;
    u32 m_nIndexCount;
    u32 m_nPrimitiveCount;
    u32 m_nPrimitiveType;  // PrimitiveType
    u32 m_nCullMode;       // CullMode
};
static_assert(sizeof(S3DIndexRecord) == 36);

// Index kinds (m_nIndexKind).
constexpr u32 INDEX_KIND_16 = 1;
constexpr u32 INDEX_KIND_32 = 2;

class C3DObjectIndex : public CRootObject {
public:
    explicit C3DObjectIndex(WorldContext* context);
    // Frees the records; renderers free their storage.
    ~C3DObjectIndex() override;
    C3DObjectIndex(const C3DObjectIndex&) = delete;
    C3DObjectIndex& operator=(const C3DObjectIndex&) = delete;

    // Called by the engine's registration; a failure drops the table.
    virtual Result Init();
    // Frees the records (null afterwards).
    virtual Result Release();
    // Device reset and loss, passed on by the engine's display passes.
    virtual Result OnResetDevice(u32 reason);
    virtual Result OnLostDevice(u32 reason);

    WorldContext* m_pContext;
    u32 m_nIndexKind = 0;  // written by the engine's registration
    S3DIndexRecord* m_pRecords = nullptr;
    u32 m_nRecordCount = 0;
    u32 m_nIndexCount = 0;
};
