// Modifier blocks, play states and animation files from arbitrary bytes.
// Input: u8 type, u32 frame count, then the block (and a play state after it).
#include <cstring>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectModifier.h"
#include "VaskUtils/Bytes.h"

namespace {

// Writes the modifier to a growable in-memory stream and returns the bytes as a string, so two
// saves can be compared byte for byte; a failed open or save traps.
std::string Saved(C3DObjectModifier* m) {
    CStream_Static s(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(s.Open()) || Failed(m->Save(&s))) __builtin_trap();
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
}

// Picks the subclass by GetType; position and rotation write into the local vector, and any type
// not listed falls to the vertex-texture cast.
void Evaluate(C3DObjectModifier* m) {
    f32 v[3];
    switch (m->GetType()) {
        case MODIFIER_SCALE: static_cast<C3DObjectModifierScale*>(m)->Evaluate(); break;
        case MODIFIER_POSITION: static_cast<C3DObjectModifierPosition*>(m)->Evaluate(v); break;
        case MODIFIER_ROTATION: static_cast<C3DObjectModifierRotation*>(m)->Evaluate(v); break;
        case MODIFIER_DIRECT_ALPHA: static_cast<C3DObjectModifierDirectAlpha*>(m)->Evaluate(); break;
        case MODIFIER_DIRECT_COLOR: static_cast<C3DObjectModifierDirectColor*>(m)->Evaluate(); break;
        case MODIFIER_VERTEX_POSITION:
            static_cast<C3DObjectModifierVertexPosition*>(m)->Evaluate();
            break;
        default: static_cast<C3DObjectModifierVertexTexture*>(m)->Evaluate(); break;
    }
}

// Two triangles in one subset for the vertex kinds to write into.
memrender::CMemoryObject* Target(memrender::MemoryWorld<>* w) {
    memrender::CMemoryObject* o = w->NewObject();
    o->Create(1, 6, 6);
    o->Lock();
    o->FillIndicesSequential();
    o->SetSubsetRecord(0, 0, 6, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
    o->Unlock(1);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    // Five bytes at least: the type byte and the four-byte frame count.
    if (size < 5 || size > (1u << 16)) return 0;
    static memrender::MemoryWorld<>* w = new memrender::MemoryWorld<>();
    // Built once and shared by every input.
    static memrender::CMemoryObject* target = Target(w);
    const u32 type = data[0] % MODIFIER_TYPE_COUNT;
    const u32 frameCount = LoadLE32(data + 1);
    std::vector<u8> block(data + 5, data + size);

    C3DObjectModifier* m = CreateObjectModifier(type, w->ctx);
    CStream_Static in(STREAM_READ, block.data(), static_cast<u32>(block.size()));
    in.Open();
    if (Succeeded(m->Load(&in, frameCount))) {
        const std::string once = Saved(m);
        C3DObjectModifier* back = CreateObjectModifier(type, w->ctx);
        // The reload skips the saved form's first four bytes, as the input's block starts past the
        // four frame-count bytes; the second save must equal the first.
        CStream_Static again(STREAM_READ, const_cast<char*>(once.data()) + 4,
                             static_cast<u32>(once.size() - 4));
        again.Open();
        if (Failed(back->Load(&again, frameCount)) || Saved(back) != once) __builtin_trap();
        DestroyObjectModifier(back);

        // The target and the subset are set only after the round trip; data[0] >> 4 gives a subset
        // from 0 to 15.
        m->m_pTarget = target;
        m->m_nSubset = data[0] >> 4;
        // a play state from the bytes after the block, as a profile may hold it
        m->LoadState(&in);
        // Zero, a huge step and a negative ratio: after each evaluation the frame must still lie
        // below the frame count.
        const f64 ratios[] = {0.0, 1.0, 7.5, 1e6, -3.0};
        for (f64 ratio : ratios) {
            w->ctx->m_fFrameRatio = ratio;
            Evaluate(m);
            if (m->m_nFrame >= m->m_nFrameCount) __builtin_trap();
        }
        // Both range values come from data[0]: for 0x2D, 0x2D & 3 gives 1 and 0x2D >> 2 gives 11.
        m->SetRange(data[0] & 3, data[0] >> 2, 0.5f, 1);
        m->RandomizeStart();
        if (m->m_nFrame >= m->m_nFrameCount) __builtin_trap();
        Evaluate(m);
    }
    // Destroyed whether or not Load succeeded.
    DestroyObjectModifier(m);

    // the same bytes as an animation file of up to three objects
    std::vector<C3DObjectModifier*> table(3 * MODIFIER_TYPE_COUNT);
    // The file starts after the type byte only, so the frame count bytes are part of it; the
    // vector starts all null, and its entries are destroyed only when the read succeeds.
    CStream_Static file(STREAM_READ, const_cast<u8*>(data) + 1, static_cast<u32>(size - 1));
    file.Open();
    if (Succeeded(ReadAnimationStream(&file, w->ctx, data[0] % 4, table.data()))) {
        for (C3DObjectModifier* t : table) DestroyObjectModifier(t);
    }
    return 0;
}
