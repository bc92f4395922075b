// ".3dx" models from arbitrary bytes: a model that reads must build a 3D
// object, write back as kind 32 and read back into the same bytes.
#include <cstring>
#include <string>

#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectRaw.h"
#include "VaskUtils/Bytes.h"

namespace {

// What one input may ask for. The header's counts size the reader's arrays
// (a mesh without vertex attributes brings up to 65,536 vertices with any
// file) and the object, both writes and the modifiers run over all of them:
// large counts cost milliseconds an input and reach no other code. The
// reader's refusals of large counts have their tests. 4,096 indices still
// cross the reader's 2,048-index chunks.
constexpr std::size_t kMaxInput = 1u << 13;
constexpr u32 kMaxMeshes = 8;
constexpr u32 kMaxVertices = 256;
constexpr u32 kMaxIndices = 4096;

std::string Written(C3DObjectRaw* raw) {
    CStream_Static s(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(s.Open()) || Failed(raw->WriteStream(&s, MODEL_ALL))) __builtin_trap();
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    if (size >= 12 && (LoadLE32(data) > kMaxMeshes || LoadLE32(data + 4) > kMaxVertices ||
                       LoadLE32(data + 8) > kMaxIndices)) {
        return 0;
    }
    static memrender::MemoryWorld<>* w = new memrender::MemoryWorld<>();
    C3DObjectRaw raw(w->ctx);
    if (Failed(raw.MakeFromAddress(data, static_cast<u32>(size), u"f.3dx"))) return 0;

    f32 min[3], max[3];
    raw.GetBoundingBox(min, max);
    for (u32 m = 0; m < raw.m_pData->m_nMeshCount && m < 8; ++m) raw.GetMeshBoundingBox(m, min, max);
    C3DObjectRaw copy(w->ctx);
    if (raw.m_pData->m_nMeshCount) copy.CopyMesh(0, &raw);

    const std::string once = Written(&raw);
    C3DObjectRaw back(w->ctx);
    if (Failed(back.MakeFromAddress(once.data(), static_cast<u32>(once.size()), u"b.3dx")))
        __builtin_trap();
    if (Written(&back) != once) __builtin_trap();

    // the object built from it, with its modifiers stepping over it
    memrender::CMemoryObject* object = w->NewObject();
    if (!object) return 0;
    object->LoadFromRaw(&raw, nullptr, nullptr, nullptr);
    object->GetBoundingBox(min, max, 1);
    w->ctx->m_fFrameRatio = 1.5;
    for (u32 m = 0; m < raw.m_pData->m_nMeshCount && m < 8; ++m) {
        for (u32 t = MODIFIER_VERTEX_POSITION; t < MODIFIER_TYPE_COUNT; ++t) {
            auto* vertex = static_cast<C3DObjectModifierVertex*>(raw.GetModifier(m, t));
            if (!vertex) continue;
            vertex->m_pTarget = object;
            for (int i = 0; i < 3; ++i) {
                if (t == MODIFIER_VERTEX_POSITION)
                    static_cast<C3DObjectModifierVertexPosition*>(vertex)->Evaluate();
                else
                    static_cast<C3DObjectModifierVertexTexture*>(vertex)->Evaluate();
            }
        }
    }
    w->engine->DestroyObject(object);
    return 0;
}
