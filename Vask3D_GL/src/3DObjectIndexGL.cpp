/*
 * Keeps index records and the GL-side arrays beside them: a display-list slot and a drawable byte
 * per record, a snapshot of the records, and, in the templated class, a heap array of 16- or
 * 32-bit indices. For a single record, the three per-record arrays point at inline members instead
 * of heap memory. FreeRecordArrays therefore compares against those members before freeing. Writes
 * go through Lock, SetIndex and Unlock. Apply draws a record's range straight from the client-side
 * index array. MarksSet snapshots records and counts, and MarksHold is true only while they still
 * match and neither SetIndex nor GetIndices has flagged the indices.
 */
#include "Vask3D_GL/3DObjectIndexGL.h"

#include <cstring>

#include "GLCalls.h"
#include "Vask3D_GL/GLTables.h"
#include "VaskUtils/Memory.h"

C3DObjectIndexGL::~C3DObjectIndexGL() { FreeRecordArrays(); }

// The inline single-record members must never reach MemFree, hence the address checks.
void C3DObjectIndexGL::FreeRecordArrays() {
    if (m_pDisplayLists != &m_nOneList) MemFree(m_pDisplayLists);
    if (m_pDrawable != &m_nOneDrawable) MemFree(m_pDrawable);
    if (m_pMarkedRecords != &m_OneMarkedRecord) MemFree(m_pMarkedRecords);
    m_pDisplayLists = nullptr;
    m_pDrawable = nullptr;
    m_pMarkedRecords = nullptr;
    // Setting this makes MarksHold false until the next MarksSet, even if new arrays are made.
    m_bIndicesWritten = true;
}

Result C3DObjectIndexGL::Init() { return ERR_OK; }

// Release and Create call this before FreeRecordArrays, so the memset still sees the live array;
// m_nRecordCount must match its length.
void C3DObjectIndexGL::DeleteDisplayLists() {
    if (m_nFirstList) glDeleteLists(m_nFirstList, static_cast<GLsizei>(m_nListCount));
    m_nFirstList = 0;
    m_nListCount = 0;
    if (m_pDisplayLists) std::memset(m_pDisplayLists, 0, sizeof(u32) * m_nRecordCount);
}

// Compares the records byte for byte with the snapshot. For example, a snapshot taken with
// vertexCount 100 fails against MarksHold(120) even when no record changed.
bool C3DObjectIndexGL::MarksHold(u32 vertexCount) const {
    return !m_bIndicesWritten && !m_bIndicesGivenOut && m_pMarkedRecords && m_pRecords &&
           vertexCount == m_nMarkedVertexCount && m_nIndexCount == m_nMarkedIndexCount &&
           std::memcmp(m_pMarkedRecords, m_pRecords, sizeof(S3DIndexRecord) * m_nRecordCount) == 0;
}

void C3DObjectIndexGL::MarksSet(u32 vertexCount) {
    // With no snapshot array (zero records, or a failed allocation), nothing is stored and
    // m_bIndicesWritten stays as it was, so MarksHold keeps returning false.
    if (!m_pMarkedRecords || !m_pRecords) return;
    std::memcpy(m_pMarkedRecords, m_pRecords, sizeof(S3DIndexRecord) * m_nRecordCount);
    m_nMarkedIndexCount = m_nIndexCount;
    m_nMarkedVertexCount = vertexCount;
    m_bIndicesWritten = false;
}

Result C3DObjectIndexGL::Release() {
    DeleteDisplayLists();
    FreeRecordArrays();
    return Failed(C3DObjectIndex::Release()) ? ERR_FAIL : ERR_OK;
}

Result C3DObjectIndexGL::Create(u32 recordCount, u32 indexCount) {
    DeleteDisplayLists();
    FreeRecordArrays();
    // One record uses inline storage and allocates nothing; zero records leaves all three pointers
    // null.
    if (recordCount == 1) {
        m_nOneList = 0;
        m_nOneDrawable = 0;
        m_pDisplayLists = &m_nOneList;
        m_pDrawable = &m_nOneDrawable;
        m_pMarkedRecords = &m_OneMarkedRecord;
    } else if (recordCount) {
        m_pDisplayLists = static_cast<u32*>(MemCalloc(recordCount, sizeof(u32)));
        m_pDrawable = static_cast<u8*>(MemCalloc(recordCount, 1));
        // Without it every Unlock checks all records, as it may.
        m_pMarkedRecords =
            static_cast<S3DIndexRecord*>(MemCalloc(recordCount, sizeof(S3DIndexRecord)));
        // Only these two arrays are required; a null snapshot array is tolerated because MarksSet
        // and MarksHold check it.
        if (!m_pDisplayLists || !m_pDrawable) {
            FreeRecordArrays();
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return ERR_OUTOFMEMORY;
        }
    }
    // The base Create runs only once the arrays are in place; any failure it reports becomes
    // ERR_FAIL.
    return Failed(C3DObjectIndex::Create(recordCount, indexCount)) ? ERR_FAIL : ERR_OK;
}

u32 C3DObjectIndexGL::GetIndex(u32) { return 0xFFFFFFFFu; }
Result C3DObjectIndexGL::OnResetDevice(u32) { return ERR_OK; }
Result C3DObjectIndexGL::OnLostDevice(u32) { return ERR_OK; }

template <class Index>
C3DObjectIndexGLOf<Index>::~C3DObjectIndexGLOf() {
    MemFree(m_pIndices);
}

template <class Index>
Result C3DObjectIndexGLOf<Index>::Release() {
    // The base Release deletes the lists and record arrays first; the index array and any lock go
    // after.
    const Result r = C3DObjectIndexGL::Release();
    MemFree(m_pIndices);
    m_pIndices = nullptr;
    m_pLocked = nullptr;
    m_nLocks = 0;
    m_nIndexCount = 0;
    return r;
}

template <class Index>
void* C3DObjectIndexGLOf<Index>::GetIndices(u8* indexSizeOut) {
    if (indexSizeOut) *indexSizeOut = sizeof(Index);
    // The caller may now write through the raw pointer unseen, so MarksHold returns false from
    // here on; nothing in this code clears the flag.
    m_bIndicesGivenOut = true;
    return m_pIndices;
}

template <class Index>
void C3DObjectIndexGLOf<Index>::Apply(const S3DIndexRecord* record) {
    u32 mode = 0, count = 0;
    if (!record || !m_pIndices ||
        !GLPrimitive(record->m_nPrimitiveType, record->m_nPrimitiveCount, &mode, &count)) {
        return;
    }
    // Checks the start first so the subtraction cannot wrap. For example, with 300 indices, start
    // 290 and count 12, 12 > 10 and nothing is drawn.
    if (record->m_nStartIndex > m_nIndexCount || count > m_nIndexCount - record->m_nStartIndex) return;
    // The index type follows sizeof(Index), and the pointer is client memory offset by the
    // record's start.
    glDrawElements(mode, static_cast<GLsizei>(count),
                   sizeof(Index) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   m_pIndices + record->m_nStartIndex);
}

template <class Index>
Result C3DObjectIndexGLOf<Index>::Create(u32 recordCount, u32 indexCount) {
    // Frees the old indices and drops any lock before the base Create, which may fail and leave
    // m_pIndices null.
    MemFree(m_pIndices);
    m_pIndices = nullptr;
    m_pLocked = nullptr;
    m_nLocks = 0;
    if (Failed(C3DObjectIndexGL::Create(recordCount, indexCount))) return ERR_FAIL;
    // A zero index count leaves m_pIndices null, so Apply draws nothing and ReadIndex returns
    // false.
    if (indexCount) {
        m_pIndices = static_cast<Index*>(MemCalloc(indexCount, sizeof(Index)));
        if (!m_pIndices) {
            // The record arrays from the base Create stay; zeroing the count makes SetIndex,
            // GetIndex and ReadIndex reject every position.
            m_nIndexCount = 0;
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return ERR_OUTOFMEMORY;
        }
    }
    return ERR_OK;
}

template <class Index>
void C3DObjectIndexGLOf<Index>::Lock() {
    // Locks nest: each call adds one, and m_pLocked stays set until the matching number of
    // Unlocks.
    ++m_nLocks;
    m_pLocked = m_pIndices;
}

template <class Index>
void C3DObjectIndexGLOf<Index>::SetIndex(u32 position, u32 value) {
    if (m_pLocked && position < m_nIndexCount) {
        // With u16 indices the value is truncated, so 70000 is stored as 4464.
        m_pLocked[position] = static_cast<Index>(value);
        m_bIndicesWritten = true;
    }
}

template <class Index>
u32 C3DObjectIndexGLOf<Index>::GetIndex(u32 position) {
    // Works only while locked; both unlocked and out-of-range reads give all ones.
    return m_pLocked && position < m_nIndexCount ? m_pLocked[position] : 0xFFFFFFFFu;
}

template <class Index>
void C3DObjectIndexGLOf<Index>::Unlock(u8) {
    // With two locks, the first Unlock returns early and the second clears the pointer. With none,
    // it still clears it.
    if (m_nLocks > 0 && --m_nLocks > 0) return;
    m_pLocked = nullptr;
}

template <class Index>
bool C3DObjectIndexGLOf<Index>::ReadIndex(u32 position, u32* value) {
    // Unlike GetIndex, this needs no lock.
    if (!m_pIndices || position >= m_nIndexCount) return false;
    *value = m_pIndices[position];
    return true;
}

template class C3DObjectIndexGLOf<u16>;
template class C3DObjectIndexGLOf<u32>;
