/*
 * Writes and verifies model output: WriteAnimationFile streams the ModifierTable of raw, one
 * object per mesh, into an atomic file's temporary and flushes it. The two checks reload a written
 * file with a fresh reader, so a caller can write, check and only then commit.
 */
#include "ModelFiles.h"

#include <cstdio>
#include <vector>

#include "ModelDescription.h"

bool WriteAnimationFile(const C3DObjectRaw& raw, CAtomicFile* file) {
    if (Failed(file->Open())) return false;
    const std::vector<C3DObjectModifier*> table = ModifierTable(raw);
    const u32 objects = raw.m_pData ? raw.m_pData->m_nMeshCount : 0;
    // The flush result is checked so that buffered write errors show up before commit.
    return Succeeded(WriteAnimationStream(file->GetStream(), table.data(), objects)) &&
           std::fflush(file->GetFile()) == 0;
}

bool CheckAnimationFile(WorldContext* context, u32 objects, const char16_t* path) {
    CStream_File in(STREAM_READ, path);
    if (Failed(in.Open())) return false;
    std::vector<C3DObjectModifier*> table(std::size_t(objects) * MODIFIER_TYPE_COUNT);
    const bool ok = Succeeded(ReadAnimationStream(&in, context, objects, table.data()));
    // Only success matters, so every modifier that was read is destroyed.
    for (C3DObjectModifier* m : table) DestroyObjectModifier(m);
    in.Close();
    return ok;
}

bool CheckModelFile(WorldContext* context, const C3DObjectRaw& raw, const char16_t* path) {
    C3DObjectRaw back(context);
    // Only vertex and mesh counts are compared; back is released either way.
    const bool ok = Succeeded(back.LoadFromFile(path)) && raw.m_pData &&
                    back.m_pData->m_nVertexCount == raw.m_pData->m_nVertexCount &&
                    back.m_pData->m_nMeshCount == raw.m_pData->m_nMeshCount;
    back.Release();
    return ok;
}
