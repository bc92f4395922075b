#include "Vask3D_DX81/3DObjectIndexDX81.h"

#include "DX81Internal.h"

C3DObjectIndexDX81::~C3DObjectIndexDX81() { ReleaseBuffer(); }

void C3DObjectIndexDX81::ReleaseBuffer() {
    if (m_pIndexBuffer) m_pIndexBuffer->Release();
    m_pIndexBuffer = nullptr;
}

Result C3DObjectIndexDX81::Init() {
    m_nUsage = D3DUSAGE_DYNAMIC;
    return ERR_OK;
}

Result C3DObjectIndexDX81::Release() {
    if (Failed(C3DObjectIndex::Release())) return ERR_FAIL;
    ReleaseBuffer();
    return ERR_OK;
}

void C3DObjectIndexDX81::Apply(const S3DIndexRecord* record) {
    IDirect3DDevice8* device = dx81internal::D3DDeviceOf(m_pContext);
    if (!device || !record) return;
    m_Written.Mark(m_pIndexBuffer, m_nElementSize);  // drawn while locked: what is written so far
    device->SetIndices(m_pIndexBuffer, record->m_nFirstVertex);
}

Result C3DObjectIndexDX81::CreateBuffer(u32 elementSize, DWORD format) {
    IDirect3DDevice8* device = dx81internal::D3DDeviceOf(m_pContext);
    if (!device || m_nIndexCount > 0xFFFFFFFFu / elementSize) return ERR_FAIL;
    m_nElementSize = elementSize;
    // A table of no indices gets an empty buffer, so that an object without
    // indices can still be made.
    return device->CreateIndexBuffer(elementSize * m_nIndexCount, m_nUsage, format, D3DPOOL_SYSTEMMEM,
                                     &m_pIndexBuffer) < 0
               ? ERR_FAIL
               : ERR_OK;
}

template <class Index>
void C3DObjectIndexDX81Of<Index>::ForgetLock() {
    m_pLockedIndices = nullptr;
    m_nLocks = 0;
    m_Written.Clear();
}

template <class Index>
Result C3DObjectIndexDX81Of<Index>::Release() {
    ForgetLock();
    return C3DObjectIndexDX81::Release();
}

template <class Index>
void* C3DObjectIndexDX81Of<Index>::GetIndices(u8* indexSizeOut) {
    if (indexSizeOut) *indexSizeOut = sizeof(Index);
    // Writes through the pointer go unseen: every index counts as written.
    Index* indices = Locked();
    if (indices) m_Written.AddAll(m_nIndexCount);
    return indices;
}

template <class Index>
Result C3DObjectIndexDX81Of<Index>::Create(u32 recordCount, u32 indexCount) {
    ForgetLock();
    ReleaseBuffer();
    if (Failed(C3DObjectIndex::Create(recordCount, indexCount))) return ERR_FAIL;
    return CreateBuffer(sizeof(Index), sizeof(Index) == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32);
}

// The buffer is locked at the first touch of its indices: an object locks its
// table with its vertices, and one that rewrites only vertices (a text redrawn
// each frame) then leaves the indices unsent.
template <class Index>
void C3DObjectIndexDX81Of<Index>::Lock() {
    ++m_nLocks;
}

template <class Index>
Index* C3DObjectIndexDX81Of<Index>::Locked() {
    BYTE* data = nullptr;
    if (!m_pLockedIndices && m_nLocks > 0 && m_pIndexBuffer &&
        m_pIndexBuffer->Lock(0, 0, &data, D3DLOCK_NO_DIRTY_UPDATE) >= 0) {
        m_pLockedIndices = reinterpret_cast<Index*>(data);
        m_Written.Clear();
    }
    return m_pLockedIndices;
}

template <class Index>
void C3DObjectIndexDX81Of<Index>::SetIndex(u32 position, u32 value) {
    if (position < m_nIndexCount && Locked()) {
        m_pLockedIndices[position] = static_cast<Index>(value);
        m_Written.Add(position);
    }
}

template <class Index>
u32 C3DObjectIndexDX81Of<Index>::GetIndex(u32 position) {
    return position < m_nIndexCount && Locked() ? m_pLockedIndices[position] : 0xFFFFFFFFu;
}

template <class Index>
void C3DObjectIndexDX81Of<Index>::Unlock(u8) {
    if (m_nLocks == 0 || --m_nLocks > 0) return;
    if (m_pLockedIndices) {
        m_Written.Mark(m_pIndexBuffer, m_nElementSize);
        m_pIndexBuffer->Unlock();
    }
    ForgetLock();
}

template class C3DObjectIndexDX81Of<u16>;
template class C3DObjectIndexDX81Of<u32>;
