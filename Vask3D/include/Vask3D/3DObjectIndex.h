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
    // Base: no storage (size 0, null); renderers give the indices and their
    // width in bytes.
    virtual void* GetIndices(u8* indexSizeOut);
    // Renderers prepare drawing of the record's range.
    virtual void Apply(const S3DIndexRecord* record);
    // recordCount zeroed records with link -1 (an earlier array is freed);
    // renderers also make their storage. ERR_FAIL when allocation fails.
    virtual Result Create(u32 recordCount, u32 indexCount);
    // Index access between Lock and Unlock; the base stores nothing and
    // GetIndex answers 0xFFFFFFFF.
    virtual void Lock();
    virtual void SetIndex(u32 position, u32 value);
    virtual u32 GetIndex(u32 position);
    virtual void Unlock(u8 recordStates);
    // Null for a record number at or past m_nRecordCount.
    virtual S3DIndexRecord* GetRecord(u32 i);
    // Copies the fields of record i to each out that is not null; nothing
    // for a record number out of range.
    virtual void GetRecordFields(u32 i, u32* firstVertex, u32* vertexCount, u32* startIndex,
                                 u32* indexCount, u32* primitiveCount, u32* primitiveType,
                                 u32* cullMode, u32* id, i32* link);
    // Device reset and loss, passed on by the engine's display passes.
    virtual Result OnResetDevice(u32 reason);
    virtual Result OnLostDevice(u32 reason);

    // Every field but the link; id -1 stores i. Ignored for i out of range.
    void SetRecord(u32 i, u32 firstVertex, u32 vertexCount, u32 startIndex, u32 indexCount,
                   u32 primitiveCount, u32 primitiveType, u32 cullMode, i32 id);
    // Index k = k for every index; returns m_nIndexCount.
    u32 FillSequential();
    // Index start + k = k for k < n; returns start + n.
    u32 FillRange(u32 start, u32 n);
    // The record that subset i draws ((record i).id), when both numbers are
    // in range and its index range lies inside the table; null otherwise.
    // Everything that walks a subset's indices goes through this check,
    // because records can come from files.
    const S3DIndexRecord* DrawnRecord(u32 subset);

    WorldContext* m_pContext;
    u32 m_nIndexKind = 0;  // written by the engine's registration
    S3DIndexRecord* m_pRecords = nullptr;  // m_OneRecord for a table of one record
    u32 m_nRecordCount = 0;
    u32 m_nIndexCount = 0;
    // The record of a one-record table (every quad and sprite) lives here, so
    // that a draw finds it in the table's own memory and not in another block.
    S3DIndexRecord m_OneRecord{};

private:
    void FreeRecords();
};
