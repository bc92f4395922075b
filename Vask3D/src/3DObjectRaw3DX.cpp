// The ".3dx" model format: the reader of its five kinds and the kind 32 writer.
#include <algorithm>
#include <cstring>

#include "StreamIO.h"
#include "Vask3D/3DObjectRaw.h"

using namespace streamio;

namespace {

constexpr u32 kModifierMarker = 7;
// Bytes a mesh takes at least in the file, by kind (kind 2: name, colours,
// words; the others: their record words).
constexpr u32 kMinMeshBytesKind2 = 512 + 21 * 4 + 3 * 4 + 4 * 4;
constexpr u32 kKind2VertexBytes = 72;
// A mesh without vertex attributes still has vertices; this many may come
// with any file, more only with a file as long.
constexpr u64 kFreeVertices = 65536;

u32 VertexStride(u32 flags) {
    u32 stride = 0;
    if (flags & MODEL_POSITION) stride += 12;
    if (flags & MODEL_NORMAL) stride += 12;
    if (flags & MODEL_DIFFUSE) stride += 4;
    if (flags & MODEL_SPECULAR) stride += 4;
    if (flags & MODEL_UV) stride += 8;
    return stride;
}

bool ReadWords(CStream* s, u32* words, u32 n) { return ReadU32s(s, words, n); }

// A u32 length and that many bytes into a slot; longer than 259 fails.
bool ReadCountedName(CStream* s, char* slot) {
    u32 length = 0;
    if (!ReadU32(s, &length) || length >= RAW_NAME_SLOT) return false;
    if (length && !s->Read(slot, 1, length)) return false;
    slot[length] = '\0';
    return true;
}

// A fixed field of `size` bytes whose zero-terminated text must fit a slot.
bool ReadFixedName(CStream* s, char* slot, u32 size) {
    char field[512];
    if (!s->Read(field, 1, size)) return false;
    const std::size_t n = strnlen(field, size);
    if (n >= RAW_NAME_SLOT) return false;
    std::memcpy(slot, field, n);
    slot[n] = '\0';
    return true;
}

bool ReadMaterial(CStream* s, S3DMaterial* m) {
    f32 v[17];
    if (!ReadU32s(s, v, 17)) return false;
    std::memcpy(m->m_vDiffuse, v, 16);
    std::memcpy(m->m_vAmbient, v + 4, 16);
    std::memcpy(m->m_vSpecular, v + 8, 16);
    std::memcpy(m->m_vEmissive, v + 12, 16);
    m->m_fPower = v[16];
    return true;
}

bool WriteName(CStream* s, const char* slot) {
    const u32 n = static_cast<u32>(strnlen(slot, RAW_NAME_SLOT - 1));
    return WriteU32(s, n) && (n == 0 || s->Write(slot, 1, n));
}

bool WriteMaterial(CStream* s, const S3DMaterial& m) {
    f32 v[17];
    std::memcpy(v, m.m_vDiffuse, 16);
    std::memcpy(v + 4, m.m_vAmbient, 16);
    std::memcpy(v + 8, m.m_vSpecular, 16);
    std::memcpy(v + 12, m.m_vEmissive, 16);
    v[16] = m.m_fPower;
    return WriteU32s(s, v, 17);
}

}  // namespace

Result C3DObjectRaw::ReadStream(CStream* stream) {
    u32 header[5];
    if (!ReadWords(stream, header, 5)) return ERR_FAIL;
    const u32 meshCount = header[0], vertexCount = header[1], indexCount = header[2];
    const u32 kind = header[3], flags = header[4];
    if (kind != 2 && kind != 4 && kind != 8 && kind != 16 && kind != 32) return ERR_FAIL;
    if (kind == 2 && (flags & MODEL_VERTEX_ALL) != MODEL_VERTEX_ALL) return ERR_FAIL;

    // The arrays are sized by the header: counts that the rest of the file
    // cannot hold are refused before anything is allocated.
    const u64 room = Remaining(stream);
    const u64 meshBytes = kind == 2 ? kMinMeshBytesKind2 : (kind == 32 ? 36 : 32);
    const u64 vertexBytes = kind == 2 ? kKind2VertexBytes : VertexStride(flags);
    const u64 indexBytes = (kind == 16 || kind == 32) ? 2 : 4;
    if (u64(meshCount) * meshBytes > room || u64(indexCount) * indexBytes > room) return ERR_FAIL;
    if (vertexBytes ? u64(vertexCount) * vertexBytes > room
                    : u64(vertexCount) > std::max(room, kFreeVertices)) {
        return ERR_FAIL;
    }

    if (Failed(Release()) || Failed(Create(meshCount, vertexCount, indexCount))) return ERR_FAIL;
    Result r;
    if (kind == 2)
        r = ReadKind2(stream);
    else if (kind == 4)
        r = ReadKind4(stream, flags);
    else
        r = ReadKind8To32(stream, kind, flags);
    return r == ERR_OK ? CheckMeshes() : r;
}

Result C3DObjectRaw::ReadVertices(CStream* stream, u32 flags, u32 first, u32 count) {
    RawMeshData* d = m_pData;
    const u32 stride = VertexStride(flags);
    if (!stride) return ERR_OK;
    u8 chunk[4096];
    const u32 perChunk = sizeof(chunk) / stride;
    for (u32 done = 0; done < count;) {
        const u32 n = std::min(perChunk, count - done);
        if (!stream->Read(chunk, 1, n * stride)) return ERR_FAIL;
        for (u32 k = 0; k < n; ++k) {
            const std::size_t v = std::size_t(first) + done + k;
            const u8* p = chunk + std::size_t(k) * stride;
            auto floats = [&](f32* to, int n) {
                for (int i = 0; i < n; ++i, p += 4) {
                    const u32 bits = LoadLE32(p);
                    std::memcpy(to + i, &bits, 4);
                }
            };
            if (flags & MODEL_POSITION) floats(d->m_pPositions + 3 * v, 3);
            if (flags & MODEL_NORMAL) floats(d->m_pNormals + 3 * v, 3);
            if (flags & MODEL_DIFFUSE) d->m_pDiffuse[v] = LoadLE32(p), p += 4;
            if (flags & MODEL_SPECULAR) d->m_pSpecular[v] = LoadLE32(p), p += 4;
            if (flags & MODEL_UV) floats(d->m_pUVs + 2 * v, 2);
        }
        done += n;
    }
    return ERR_OK;
}

Result C3DObjectRaw::ReadKind2(CStream* stream) {
    RawMeshData* d = m_pData;
    u64 vertices = 0, indices = 0;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        char name[RAW_NAME_SLOT];
        f32 colours[21];
        u32 words[7];
        if (!ReadFixedName(stream, name, 512) || !ReadU32s(stream, colours, 21) ||
            !ReadWords(stream, words, 7)) {
            return ERR_FAIL;
        }
        const u32 cull = words[3], type = words[4], count = words[5], indexCount = words[6];
        // the running totals must stay inside what the header sized
        if (vertices + count > d->m_nVertexCount || indices + indexCount > d->m_nIndexCount)
            return ERR_FAIL;
        for (u32 k = 0; k < count; ++k) {
            u32 v[18];
            if (!ReadWords(stream, v, 18)) return ERR_FAIL;
            const std::size_t at = vertices + k;
            std::memcpy(d->m_pPositions + 3 * at, v + 3, 12);
            std::memcpy(d->m_pNormals + 3 * at, v + 9, 12);
            d->m_pDiffuse[at] = v[12];
            d->m_pSpecular[at] = v[13];
            std::memcpy(d->m_pUVs + 2 * at, v + 16, 8);
        }
        if (!ReadU32s(stream, d->m_pIndices + indices, indexCount)) return ERR_FAIL;

        S3DMaterial& mat = d->m_pMaterials[m];
        const f32 diffuse[4] = {colours[3], colours[4], colours[5], 0.0f};
        const f32 ambient[4] = {colours[9], colours[10], colours[11], 1.0f};
        const f32 specular[4] = {colours[15], colours[16], colours[17], 1.0f};
        const f32 emissive[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(mat.m_vDiffuse, diffuse, 16);
        std::memcpy(mat.m_vAmbient, ambient, 16);
        std::memcpy(mat.m_vSpecular, specular, 16);
        std::memcpy(mat.m_vEmissive, emissive, 16);
        mat.m_fPower = 20.0f;
        std::memcpy(d->m_pTextureNames[m], name, std::strlen(name) + 1);
        d->m_pTextureCreationFlags[m] = CREATE_SHARED;
        d->m_pTextureFlags[m] = 0x52;

        S3DMeshRecord& r = d->m_pRecords[m];
        r = S3DMeshRecord{m, -1, static_cast<u32>(vertices), count, static_cast<u32>(indices),
                          indexCount, indexCount / 3, type, cull};
        vertices += count;
        indices += indexCount;
    }
    return ERR_OK;
}

Result C3DObjectRaw::ReadKind4(CStream* stream, u32 flags) {
    RawMeshData* d = m_pData;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        if ((flags & MODEL_TEXTURE_NAME) && !ReadFixedName(stream, d->m_pTextureNames[m], 128))
            return ERR_FAIL;
        if ((flags & MODEL_TEXTURE_CREATION_FLAGS) && !ReadU32(stream, &d->m_pTextureCreationFlags[m]))
            return ERR_FAIL;
        if ((flags & MODEL_TEXTURE_FLAGS) && !ReadU32(stream, &d->m_pTextureFlags[m]))
            return ERR_FAIL;
        u32 w[8];
        if (!ReadWords(stream, w, 8)) return ERR_FAIL;
        S3DMeshRecord& r = d->m_pRecords[m];
        r = S3DMeshRecord{w[0], -1, w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
        if ((flags & MODEL_MATERIAL) && !ReadMaterial(stream, &d->m_pMaterials[m])) return ERR_FAIL;
        // vertices and indices go straight to where the record places them
        if (u64(r.m_nFirstVertex) + r.m_nVertexCount > d->m_nVertexCount ||
            u64(r.m_nStartIndex) + r.m_nIndexCount > d->m_nIndexCount) {
            return ERR_FAIL;
        }
        if (Failed(ReadVertices(stream, flags, r.m_nFirstVertex, r.m_nVertexCount)) ||
            !ReadU32s(stream, d->m_pIndices + r.m_nStartIndex, r.m_nIndexCount)) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result C3DObjectRaw::ReadKind8To32(CStream* stream, u32 kind, u32 flags) {
    RawMeshData* d = m_pData;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        S3DMeshRecord& r = d->m_pRecords[m];
        if (kind == 32) {
            u32 w[9];
            if (!ReadWords(stream, w, 9)) return ERR_FAIL;
            r = S3DMeshRecord{w[0], static_cast<i32>(w[1]), w[2], w[3], w[4], w[5], w[6], w[7], w[8]};
            if ((flags & MODEL_EXTRAS) && !ReadWords(stream, d->m_pExtras + 3 * std::size_t(m), 3))
                return ERR_FAIL;
            if ((flags & MODEL_MESH_NAME) && !ReadCountedName(stream, d->m_pMeshNames[m]))
                return ERR_FAIL;
        } else {
            u32 w[8];
            if (!ReadWords(stream, w, 8)) return ERR_FAIL;
            r = S3DMeshRecord{w[0], -1, w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
        }
        if (flags & MODEL_TEXTURE_NAME) {
            const bool ok = kind == 8 ? ReadFixedName(stream, d->m_pTextureNames[m], 128)
                                      : ReadCountedName(stream, d->m_pTextureNames[m]);
            if (!ok) return ERR_FAIL;
        }
        if ((flags & MODEL_TEXTURE_CREATION_FLAGS) && !ReadU32(stream, &d->m_pTextureCreationFlags[m]))
            return ERR_FAIL;
        if ((flags & MODEL_TEXTURE_FLAGS) && !ReadU32(stream, &d->m_pTextureFlags[m]))
            return ERR_FAIL;
        if ((flags & MODEL_MATERIAL) && !ReadMaterial(stream, &d->m_pMaterials[m])) return ERR_FAIL;
    }
    if (Failed(ReadVertices(stream, flags, 0, d->m_nVertexCount))) return ERR_FAIL;
    if (d->m_nIndexCount) {
        u32 width = 0;
        if (kind != 8 && !ReadU32(stream, &width)) return ERR_FAIL;
        d->m_nIndexWidth = width;
        if (width == 1) {
            u8 chunk[4096];
            for (u32 done = 0; done < d->m_nIndexCount;) {
                const u32 n = std::min<u32>(sizeof(chunk) / 2, d->m_nIndexCount - done);
                if (!stream->Read(chunk, 1, 2 * n)) return ERR_FAIL;
                for (u32 k = 0; k < n; ++k)
                    d->m_pIndices[done + k] = u32(chunk[2 * k]) | (u32(chunk[2 * k + 1]) << 8);
                done += n;
            }
        } else if (!ReadU32s(stream, d->m_pIndices, d->m_nIndexCount)) {
            return ERR_FAIL;
        }
    }
    if (kind == 32 && (flags & MODEL_MODIFIERS)) return ReadModifiers(stream);
    return ERR_OK;
}

Result C3DObjectRaw::ReadModifiers(CStream* stream) {
    RawMeshData* d = m_pData;
    u32 marker = 0;
    if (!ReadU32(stream, &marker)) return ERR_FAIL;
    if (marker != kModifierMarker) return ERR_OK;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        if (!ReadU32(stream, &marker)) return ERR_FAIL;
        if (marker != kModifierMarker) continue;
        for (u32 type = 0; type < MODIFIER_TYPE_COUNT; ++type) {
            u32 frameCount = 0;
            if (!ReadU32(stream, &marker)) return ERR_FAIL;
            if (marker != kModifierMarker) continue;
            if (!ReadU32(stream, &frameCount)) return ERR_FAIL;
            C3DObjectModifier* modifier = CreateObjectModifier(type, m_pContext);
            if (!modifier) return OutOfMemory();
            const Result r = SetModifier(m, type, modifier);
            if (r != ERR_OK) {
                DestroyObjectModifier(modifier);
                return r;
            }
            if (Failed(modifier->Load(stream, frameCount))) return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result C3DObjectRaw::WriteStream(CStream* stream, u32 flags) {
    const RawMeshData* d = m_pData;
    if (!d) return ERR_FAIL;
    const u32 header[5] = {d->m_nMeshCount, d->m_nVertexCount, d->m_nIndexCount, 32, flags};
    if (!WriteU32s(stream, header, 5)) return ERR_FAIL;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        const S3DMeshRecord& r = d->m_pRecords[m];
        const u32 w[9] = {r.m_nId,         static_cast<u32>(r.m_nLink), r.m_nFirstVertex,
                          r.m_nVertexCount, r.m_nStartIndex,            r.m_nIndexCount,
                          r.m_nPrimitiveCount, r.m_nPrimitiveType,      r.m_nCullMode};
        bool ok = WriteU32s(stream, w, 9);
        if (ok && (flags & MODEL_EXTRAS)) ok = WriteU32s(stream, d->m_pExtras + 3 * std::size_t(m), 3);
        if (ok && (flags & MODEL_MESH_NAME)) ok = WriteName(stream, d->m_pMeshNames[m]);
        if (ok && (flags & MODEL_TEXTURE_NAME)) ok = WriteName(stream, d->m_pTextureNames[m]);
        if (ok && (flags & MODEL_TEXTURE_CREATION_FLAGS))
            ok = WriteU32(stream, d->m_pTextureCreationFlags[m]);
        if (ok && (flags & MODEL_TEXTURE_FLAGS)) ok = WriteU32(stream, d->m_pTextureFlags[m]);
        if (ok && (flags & MODEL_MATERIAL)) ok = WriteMaterial(stream, d->m_pMaterials[m]);
        if (!ok) return ERR_FAIL;
    }
    if (VertexStride(flags)) {
        for (std::size_t v = 0; v < d->m_nVertexCount; ++v) {
            bool ok = true;
            if (flags & MODEL_POSITION) ok = ok && WriteU32s(stream, d->m_pPositions + 3 * v, 3);
            if (flags & MODEL_NORMAL) ok = ok && WriteU32s(stream, d->m_pNormals + 3 * v, 3);
            if (flags & MODEL_DIFFUSE) ok = ok && WriteU32(stream, d->m_pDiffuse[v]);
            if (flags & MODEL_SPECULAR) ok = ok && WriteU32(stream, d->m_pSpecular[v]);
            if (flags & MODEL_UV) ok = ok && WriteU32s(stream, d->m_pUVs + 2 * v, 2);
            if (!ok) return ERR_FAIL;
        }
    }
    if (d->m_nIndexCount) {
        if (!WriteU32(stream, d->m_nIndexWidth)) return ERR_FAIL;
        for (u32 k = 0; k < d->m_nIndexCount; ++k) {
            const bool ok = d->m_nIndexWidth == 1 ? WriteU16(stream, static_cast<u16>(d->m_pIndices[k]))
                                                  : WriteU32(stream, d->m_pIndices[k]);
            if (!ok) return ERR_FAIL;
        }
    }
    if (flags & MODEL_MODIFIERS) {
        if (!d->m_ppModifiers) return WriteU32(stream, 0) ? ERR_OK : ERR_FAIL;
        if (!WriteU32(stream, kModifierMarker)) return ERR_FAIL;
        for (u32 m = 0; m < d->m_nMeshCount; ++m) {
            if (!WriteU32(stream, kModifierMarker)) return ERR_FAIL;
            for (u32 type = 0; type < MODIFIER_TYPE_COUNT; ++type) {
                C3DObjectModifier* modifier = GetModifier(m, type);
                if (!modifier) {
                    if (!WriteU32(stream, 0)) return ERR_FAIL;
                    continue;
                }
                if (!WriteU32(stream, kModifierMarker) || Failed(modifier->Save(stream)))
                    return ERR_FAIL;
            }
        }
    }
    return ERR_OK;
}
