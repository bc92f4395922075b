#pragma once
// The OpenGL subset tables: indices in memory drawn with glDrawElements, and
// one display list per record, compiled by the object that owns the table.
#include "Vask3D/3DObjectIndex.h"

class C3DObjectIndexGL : public C3DObjectIndex {
public:
    using C3DObjectIndex::C3DObjectIndex;
    ~C3DObjectIndexGL() override;

    Result Init() override;
    // Deletes the display lists, then the records.
    Result Release() override;
    // A zeroed list id per record, then the records.
    Result Create(u32 recordCount, u32 indexCount) override;
    u32 GetIndex(u32 position) override;
    Result OnResetDevice(u32 reason) override;
    Result OnLostDevice(u32 reason) override;

    // Deletes the lists made by an earlier Unlock of the owner.
    void DeleteDisplayLists();
    // Whether the drawable marks still hold for an owner of vertexCount
    // vertices: set for that count, no index written and no record changed
    // since (records are compared, as callers change them through pointers).
    bool MarksHold(u32 vertexCount) const;
    // After the owner set the drawable marks for vertexCount vertices.
    void MarksSet(u32 vertexCount);
    // The index at a position read from the storage whether locked or not;
    // false past the table.
    virtual bool ReadIndex(u32 position, u32* value) = 0;

    u32* m_pDisplayLists = nullptr;  // per record; 0 = drawn from client arrays
    u32 m_nFirstList = 0;            // the first of m_nListCount lists made together
    u32 m_nListCount = 0;
    // Per record: its index range lies in the table and every vertex it names
    // in the owner's vertices (checked at the owner's Unlock).
    u8* m_pDrawable = nullptr;
    // Both of a one-record table, kept here like its record.
    u32 m_nOneList = 0;
    u8 m_nOneDrawable = 0;
    // Set by every index write; the marks are set again at the next Unlock.
    bool m_bIndicesWritten = true;
    // GetIndices gave the storage out: writes through it go unseen, so the
    // marks are set again at every Unlock.
    bool m_bIndicesGivenOut = false;

private:
    void FreeRecordArrays();

    // The records and counts the marks were set for; null when it could not
    // be allocated (the marks are then set at every Unlock).
    S3DIndexRecord* m_pMarkedRecords = nullptr;
    S3DIndexRecord m_OneMarkedRecord{};
    u32 m_nMarkedIndexCount = 0;
    u32 m_nMarkedVertexCount = 0;
};

template <class Index>
class C3DObjectIndexGLOf : public C3DObjectIndexGL {
public:
    using C3DObjectIndexGL::C3DObjectIndexGL;
    ~C3DObjectIndexGLOf() override;

    Result Release() override;
    void* GetIndices(u8* indexSizeOut) override;
    // Draws the record's primitives from the indices at its start; nothing
    // when they would read past the table.
    void Apply(const S3DIndexRecord* record) override;
    Result Create(u32 recordCount, u32 indexCount) override;
    void Lock() override;
    // Only between Lock and Unlock, inside the table.
    void SetIndex(u32 position, u32 value) override;
    u32 GetIndex(u32 position) override;
    void Unlock(u8 recordStates) override;
    bool ReadIndex(u32 position, u32* value) override;

    Index* m_pIndices = nullptr;
    Index* m_pLocked = nullptr;
    // Locks nest, as the Direct3D tables' do: writes after an inner Unlock still land.
    u32 m_nLocks = 0;
};

class C3DObjectIndex16GL final : public C3DObjectIndexGLOf<u16> {
public:
    using C3DObjectIndexGLOf<u16>::C3DObjectIndexGLOf;
};

class C3DObjectIndex32GL final : public C3DObjectIndexGLOf<u32> {
public:
    using C3DObjectIndexGLOf<u32>::C3DObjectIndexGLOf;
};

extern template class C3DObjectIndexGLOf<u16>;
extern template class C3DObjectIndexGLOf<u32>;
