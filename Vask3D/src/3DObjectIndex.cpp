/*
 * Keeps the table of subset draw records for an object: Create sizes it, SetRecord fills records,
 * and GetRecord, GetRecordFields and DrawnRecord read them. A lone record lives inline in
 * m_OneRecord with no allocation, while two or more come from MemCalloc, and FreeRecords tells the
 * two apart by address. The index-data methods here hold no indices: GetIndices gives null,
 * GetIndex gives all ones, and FillSequential and FillRange write only through SetIndex, which
 * here stores nothing.
 */
#include "Vask3D/3DObjectIndex.h"

#include "VaskUtils/Memory.h"

C3DObjectIndex::C3DObjectIndex(WorldContext* context) : m_pContext(context) {}

C3DObjectIndex::~C3DObjectIndex() { FreeRecords(); }

void C3DObjectIndex::FreeRecords() {
    // The inline record is not heap memory, so only an array from MemCalloc is freed.
    if (m_pRecords != &m_OneRecord) MemFree(m_pRecords);
    m_pRecords = nullptr;
}

Result C3DObjectIndex::Init() { return ERR_OK; }

Result C3DObjectIndex::Release() {
    FreeRecords();
    m_nRecordCount = 0;
    return ERR_OK;
}

void* C3DObjectIndex::GetIndices(u8* indexSizeOut) {
    if (indexSizeOut) *indexSizeOut = 0;
    return nullptr;
}

void C3DObjectIndex::Apply(const S3DIndexRecord*) {}

Result C3DObjectIndex::Create(u32 recordCount, u32 indexCount) {
    // A second Create replaces the records instead of leaking them.
    FreeRecords();
    // The count is zeroed first so that a failed allocation leaves GetRecord giving null for every
    // index instead of reaching into freed memory.
    m_nRecordCount = 0;
    m_nIndexCount = indexCount;
    // One record uses the inline slot; a count of zero leaves m_pRecords null and the count 0.
    if (recordCount == 1) {
        m_OneRecord = S3DIndexRecord{};
        m_pRecords = &m_OneRecord;
    } else if (recordCount) {
        m_pRecords = static_cast<S3DIndexRecord*>(MemCalloc(recordCount, sizeof(S3DIndexRecord)));
        if (!m_pRecords) return ERR_FAIL;
    }
    m_nRecordCount = recordCount;
    // Every record starts with link -1 and its other fields zeroed, by MemCalloc or by the
    // value-initialised inline record.
    for (u32 i = 0; i < recordCount; ++i) m_pRecords[i].m_nLink = -1;
    return ERR_OK;
}

void C3DObjectIndex::Lock() {}
void C3DObjectIndex::SetIndex(u32, u32) {}
u32 C3DObjectIndex::GetIndex(u32) { return 0xFFFFFFFFu; }
void C3DObjectIndex::Unlock(u8) {}

S3DIndexRecord* C3DObjectIndex::GetRecord(u32 i) {
    // An index past the count gives null, which GetRecordFields, SetRecord and DrawnRecord each
    // treat as nothing to do.
    return i < m_nRecordCount ? &m_pRecords[i] : nullptr;
}

void C3DObjectIndex::GetRecordFields(u32 i, u32* firstVertex, u32* vertexCount, u32* startIndex,
                                     u32* indexCount, u32* primitiveCount, u32* primitiveType,
                                     u32* cullMode, u32* id, i32* link) {
    const S3DIndexRecord* r = GetRecord(i);
    if (!r) return;
    if (firstVertex) *firstVertex = r->m_nFirstVertex;
    if (vertexCount) *vertexCount = r->m_nVertexCount;
    if (startIndex) *startIndex = r->m_nStartIndex;
    if (indexCount) *indexCount = r->m_nIndexCount;
    if (primitiveCount) *primitiveCount = r->m_nPrimitiveCount;
    if (primitiveType) *primitiveType = r->m_nPrimitiveType;
    if (cullMode) *cullMode = r->m_nCullMode;
    if (id) *id = r->m_nId;
    if (link) *link = r->m_nLink;
}

Result C3DObjectIndex::OnResetDevice(u32) { return ERR_OK; }

Result C3DObjectIndex::OnLostDevice(u32) { return ERR_OK; }

void C3DObjectIndex::SetRecord(u32 i, u32 firstVertex, u32 vertexCount, u32 startIndex,
                               u32 indexCount, u32 primitiveCount, u32 primitiveType, u32 cullMode,
                               i32 id) {
    S3DIndexRecord* r = GetRecord(i);
    if (!r) return;
    // An id of -1 makes the record name itself, e.g. SetRecord(3, ..., -1) stores id 3;
    // DrawnRecord follows this id.
    r->m_nId = id == -1 ? i : static_cast<u32>(id);
    r->m_nFirstVertex = firstVertex;
    r->m_nVertexCount = vertexCount;
    r->m_nStartIndex = startIndex;
    r->m_nIndexCount = indexCount;
    r->m_nPrimitiveCount = primitiveCount;
    r->m_nPrimitiveType = primitiveType;
    r->m_nCullMode = cullMode;
}

u32 C3DObjectIndex::FillSequential() {
    for (u32 k = 0; k < m_nIndexCount; ++k) SetIndex(k, k);
    return m_nIndexCount;
}

u32 C3DObjectIndex::FillRange(u32 start, u32 n) {
    // Writes 0..n-1 at positions start..start+n-1 and returns the next position, e.g.
    // FillRange(10, 4) returns 14, so calls can be chained.
    for (u32 k = 0; k < n; ++k) SetIndex(start + k, k);
    return start + n;
}

// The record a subset draws with is the one its m_nId names, which may be another subset's record.
const S3DIndexRecord* C3DObjectIndex::DrawnRecord(u32 subset) {
    const S3DIndexRecord* own = GetRecord(subset);
    if (!own) return nullptr;
    const S3DIndexRecord* drawn = GetRecord(own->m_nId);
    if (!drawn) return nullptr;
    // The start is checked first so the subtraction cannot wrap, e.g. 100 indices, start 90 and
    // count 20: 20 exceeds the 10 left and the record is refused.
    if (drawn->m_nStartIndex > m_nIndexCount ||
        drawn->m_nIndexCount > m_nIndexCount - drawn->m_nStartIndex) {
        return nullptr;
    }
    return drawn;
}
