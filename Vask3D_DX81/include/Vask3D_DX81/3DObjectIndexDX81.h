#pragma once
// The Direct3D subset tables: indices in a system-memory index buffer, made
// the device's index source with the subset's first vertex as base vertex.
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D_DX81/WrittenSpanDX81.h"
#include "platform/D3D8.h"

class C3DObjectIndexDX81 : public C3DObjectIndex {
public:
    using C3DObjectIndex::C3DObjectIndex;
    ~C3DObjectIndexDX81() override;

    Result Init() override;
    Result Release() override;
    void Apply(const S3DIndexRecord* record) override;
    // The buffer lives in system memory and survives a reset.
    Result OnResetDevice(u32) override { return ERR_OK; }
    Result OnLostDevice(u32) override { return ERR_OK; }

    IDirect3DIndexBuffer8* m_pIndexBuffer = nullptr;
    u32 m_nUsage = 0;
    // The index positions written since the buffer was locked: only they go to the device.
    WrittenSpanDX81 m_Written;
    u32 m_nElementSize = 2;  // bytes per index

protected:
    void ReleaseBuffer();
    // The buffer for elementSize-byte indices of format; ERR_FAIL when it cannot be made.
    Result CreateBuffer(u32 elementSize, DWORD format);
};

template <class Index>
class C3DObjectIndexDX81Of : public C3DObjectIndexDX81 {
public:
    using C3DObjectIndexDX81::C3DObjectIndexDX81;

    Result Release() override;
    // Null outside a Lock; the element size is written anyway.
    void* GetIndices(u8* indexSizeOut) override;
    Result Create(u32 recordCount, u32 indexCount) override;
    // Locks nest: the indices written inside all of them reach the device at
    // the outermost one's Unlock.
    void Lock() override;
    // Only between Lock and Unlock, inside the table; a 16-bit table keeps the low 16 bits.
    void SetIndex(u32 position, u32 value) override;
    // 0xFFFFFFFF outside a Lock or past the table.
    u32 GetIndex(u32 position) override;
    void Unlock(u8 recordStates) override;

    // Null until the first index is touched inside a Lock.
    Index* m_pLockedIndices = nullptr;
    u32 m_nLocks = 0;  // Locks not yet unlocked

private:
    // Drops the lock and what was written (the buffer is released or made anew).
    void ForgetLock();
    // The locked indices, locking the buffer now if a Lock is open; null outside one.
    Index* Locked();
};

class C3DObjectIndex16DX81 final : public C3DObjectIndexDX81Of<u16> {
public:
    using C3DObjectIndexDX81Of<u16>::C3DObjectIndexDX81Of;
};

class C3DObjectIndex32DX81 final : public C3DObjectIndexDX81Of<u32> {
public:
    using C3DObjectIndexDX81Of<u32>::C3DObjectIndexDX81Of;
};

extern template class C3DObjectIndexDX81Of<u16>;
extern template class C3DObjectIndexDX81Of<u32>;
