// The ".3dx" model format: the reader of its five kinds and the kind 32 writer.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Vask3D/3DObjectRaw.h"
#include "VaskUtils/Bytes.h"

namespace {

// Written before each present modifier section, mesh and type; any other value read there means
// absent.
constexpr u32 kModifierMarker = 7;
// Bytes a mesh takes at least in the file, by kind (kind 2: name, colours,
// words; the others: their record words).
constexpr u32 kMinMeshBytesKind2 = 512 + 21 * 4 + 3 * 4 + 4 * 4;
// Equal to the 18 words ReadKind2 reads per vertex.
constexpr u32 kKind2VertexBytes = 72;
// A mesh without vertex attributes still has vertices; this many may come
// with any file, more only with a file as long.
constexpr u64 kFreeVertices = 65536;

// The attribute order here matches ReadVertices and WriteStream. Example: position plus UV gives
// 20 bytes, and all five attributes give 40.
u32 VertexStride(u32 flags) {
    u32 stride = 0;
    if (flags & MODEL_POSITION) stride += 12;
    if (flags & MODEL_NORMAL) stride += 12;
    if (flags & MODEL_DIFFUSE) stride += 4;
    if (flags & MODEL_SPECULAR) stride += 4;
    if (flags & MODEL_UV) stride += 8;
    return stride;
}

// A u32 length and that many bytes into a slot; longer than 259 fails.
bool ReadCountedName(CStream* s, char* slot) {
    u32 length = 0;
    // A length of 260 or more is refused before reading, so the terminator at slot[length] stays
    // inside the slot.
    if (!s->ReadU32(&length) || length >= RAW_NAME_SLOT) return false;
    if (!s->ReadBytes(slot, length)) return false;
    slot[length] = '\0';
    return true;
}

// A fixed field of `size` bytes whose zero-terminated text must fit a slot.
bool ReadFixedName(CStream* s, char* slot, u32 size) { return s->ReadFixedString(slot, RAW_NAME_SLOT, size); }

bool ReadMaterial(CStream* s, S3DMaterial* m) {
    f32 v[17];
    // The layout is four RGBA groups (diffuse, ambient, specular, emissive) of 16 bytes each,
    // followed by the power; WriteMaterial writes the same order.
    if (!s->ReadF32s(v, 17)) return false;
    std::memcpy(m->m_vDiffuse, v, 16);
    std::memcpy(m->m_vAmbient, v + 4, 16);
    std::memcpy(m->m_vSpecular, v + 8, 16);
    std::memcpy(m->m_vEmissive, v + 12, 16);
    m->m_fPower = v[16];
    return true;
}

bool WriteName(CStream* s, const char* slot) {
    // Capped at 259 bytes so the written name always reads back through ReadCountedName.
    const u32 n = static_cast<u32>(strnlen(slot, RAW_NAME_SLOT - 1));
    return s->WriteU32(n) && s->WriteBytes(slot, n);
}

bool WriteMaterial(CStream* s, const S3DMaterial& m) {
    f32 v[17];
    std::memcpy(v, m.m_vDiffuse, 16);
    std::memcpy(v + 4, m.m_vAmbient, 16);
    std::memcpy(v + 8, m.m_vSpecular, 16);
    std::memcpy(v + 12, m.m_vEmissive, 16);
    v[16] = m.m_fPower;
    return s->WriteF32s(v, 17);
}

}  // namespace

Result C3DObjectRaw::ReadStream(CStream* stream) {
    u32 header[5];
    // The header holds mesh, vertex and index counts, then the kind, then the vertex flags. Kind 2
    // has a fixed vertex layout, so it must declare every vertex attribute.
    if (!stream->ReadU32s(header, 5)) return ERR_FAIL;
    const u32 meshCount = header[0], vertexCount = header[1], indexCount = header[2];
    const u32 kind = header[3], flags = header[4];
    if (kind != 2 && kind != 4 && kind != 8 && kind != 16 && kind != 32) return ERR_FAIL;
    if (kind == 2 && (flags & MODEL_VERTEX_ALL) != MODEL_VERTEX_ALL) return ERR_FAIL;

    // The arrays are sized by the header: counts that the rest of the file
    // cannot hold are refused before anything is allocated.
    const u64 room = stream->Remaining();
    const u64 meshBytes = kind == 2 ? kMinMeshBytesKind2 : (kind == 32 ? 36 : 32);
    const u64 vertexBytes = kind == 2 ? kKind2VertexBytes : VertexStride(flags);
    const u64 indexBytes = (kind == 16 || kind == 32) ? 2 : 4;
    // Example: 10 kind-32 meshes need at least 360 bytes, so with only 300 bytes remaining the
    // file is refused.
    if (u64(meshCount) * meshBytes > room || u64(indexCount) * indexBytes > room) return ERR_FAIL;
    if (vertexBytes ? u64(vertexCount) * vertexBytes > room
                    : u64(vertexCount) > std::max(room, kFreeVertices)) {
        return ERR_FAIL;
    }

    // Create sizes every array from the header and presets the vertex count, so each reader writes
    // into place.
    if (Failed(Release()) || Failed(Create(meshCount, vertexCount, indexCount))) return ERR_FAIL;
    Result r;
    if (kind == 2)
        r = ReadKind2(stream);
    else if (kind == 4)
        r = ReadKind4(stream, flags);
    else
        r = ReadKind8To32(stream, kind, flags);
    // After a successful read, CheckMeshes validates all records against the arrays.
    return r == ERR_OK ? CheckMeshes() : r;
}

Result C3DObjectRaw::ReadVertices(CStream* stream, u32 flags, u32 first, u32 count) {
    RawMeshData* d = m_pData;
    const u32 stride = VertexStride(flags);
    if (!stride) return ERR_OK;
    u8 chunk[4096];
    // Vertices are read in runs that fit the 4096-byte buffer. Example: a stride of 40 gives 102
    // vertices per read. A stride of 0 reads nothing.
    const u32 perChunk = sizeof(chunk) / stride;
    for (u32 done = 0; done < count;) {
        const u32 n = std::min(perChunk, count - done);
        if (!stream->Read(chunk, 1, n * stride)) return ERR_FAIL;
        for (u32 k = 0; k < n; ++k) {
            const std::size_t v = std::size_t(first) + done + k;
            const u8* p = chunk + std::size_t(k) * stride;
            // The lambda advances the shared cursor p, so attributes are consumed in stride order
            // as little-endian words.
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
        // Each mesh is a 512-byte name field, 21 colour floats and seven words, followed by its
        // vertices and indices.
        if (!ReadFixedName(stream, name, 512) || !stream->ReadF32s(colours, 21) || !stream->ReadU32s(words, 7)) {
            return ERR_FAIL;
        }
        const u32 cull = words[3], type = words[4], count = words[5], indexCount = words[6];
        // the running totals must stay inside what the header sized
        if (vertices + count > d->m_nVertexCount || indices + indexCount > d->m_nIndexCount)
            return ERR_FAIL;
        // Vertices are appended in file order at the running total. Of the 18 words, 3-5 are
        // position, 9-11 normal, 12 diffuse, 13 specular and 16-17 UV; the rest are skipped.
        for (u32 k = 0; k < count; ++k) {
            u32 v[18];
            if (!stream->ReadU32s(v, 18)) return ERR_FAIL;
            const std::size_t at = vertices + k;
            std::memcpy(d->m_pPositions + 3 * at, v + 3, 12);
            std::memcpy(d->m_pNormals + 3 * at, v + 9, 12);
            d->m_pDiffuse[at] = v[12];
            d->m_pSpecular[at] = v[13];
            std::memcpy(d->m_pUVs + 2 * at, v + 16, 8);
        }
        if (!stream->ReadU32s(d->m_pIndices + indices, indexCount)) return ERR_FAIL;

        // The material is built from three colour triples with fixed alpha and power 20, and the
        // mesh name becomes the texture name.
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
        // The primitive count is taken as the index count divided by 3, and the link is always -1.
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
        // Each mesh carries its optional texture fields, eight record words and an optional
        // material, followed by its own vertices and indices, which are stored where its record
        // says.
        if ((flags & MODEL_TEXTURE_NAME) && !ReadFixedName(stream, d->m_pTextureNames[m], 128))
            return ERR_FAIL;
        if ((flags & MODEL_TEXTURE_CREATION_FLAGS) && !stream->ReadU32(&d->m_pTextureCreationFlags[m]))
            return ERR_FAIL;
        if ((flags & MODEL_TEXTURE_FLAGS) && !stream->ReadU32(&d->m_pTextureFlags[m]))
            return ERR_FAIL;
        u32 w[8];
        if (!stream->ReadU32s(w, 8)) return ERR_FAIL;
        S3DMeshRecord& r = d->m_pRecords[m];
        r = S3DMeshRecord{w[0], -1, w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
        if ((flags & MODEL_MATERIAL) && !ReadMaterial(stream, &d->m_pMaterials[m])) return ERR_FAIL;
        // vertices and indices go straight to where the record places them
        if (u64(r.m_nFirstVertex) + r.m_nVertexCount > d->m_nVertexCount ||
            u64(r.m_nStartIndex) + r.m_nIndexCount > d->m_nIndexCount) {
            return ERR_FAIL;
        }
        if (Failed(ReadVertices(stream, flags, r.m_nFirstVertex, r.m_nVertexCount)) ||
            !stream->ReadU32s(d->m_pIndices + r.m_nStartIndex, r.m_nIndexCount)) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result C3DObjectRaw::ReadKind8To32(CStream* stream, u32 kind, u32 flags) {
    RawMeshData* d = m_pData;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        S3DMeshRecord& r = d->m_pRecords[m];
        // Kind 32 adds the link word, extras and a counted mesh name, while the older kinds force
        // the link to -1. All records come first, then every vertex, then the indices in one
        // block.
        if (kind == 32) {
            u32 w[9];
            if (!stream->ReadU32s(w, 9)) return ERR_FAIL;
            r = S3DMeshRecord{w[0], static_cast<i32>(w[1]), w[2], w[3], w[4], w[5], w[6], w[7], w[8]};
            if ((flags & MODEL_EXTRAS) && !stream->ReadU32s(d->m_pExtras + 3 * std::size_t(m), 3))
                return ERR_FAIL;
            if ((flags & MODEL_MESH_NAME) && !ReadCountedName(stream, d->m_pMeshNames[m]))
                return ERR_FAIL;
        } else {
            u32 w[8];
            if (!stream->ReadU32s(w, 8)) return ERR_FAIL;
            r = S3DMeshRecord{w[0], -1, w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
        }
        if (flags & MODEL_TEXTURE_NAME) {
            // Kind 8 stores texture names in a fixed 128-byte field; later kinds use a length
            // prefix.
            const bool ok = kind == 8 ? ReadFixedName(stream, d->m_pTextureNames[m], 128)
                                      : ReadCountedName(stream, d->m_pTextureNames[m]);
            if (!ok) return ERR_FAIL;
        }
        if ((flags & MODEL_TEXTURE_CREATION_FLAGS) && !stream->ReadU32(&d->m_pTextureCreationFlags[m]))
            return ERR_FAIL;
        if ((flags & MODEL_TEXTURE_FLAGS) && !stream->ReadU32(&d->m_pTextureFlags[m]))
            return ERR_FAIL;
        if ((flags & MODEL_MATERIAL) && !ReadMaterial(stream, &d->m_pMaterials[m])) return ERR_FAIL;
    }
    if (Failed(ReadVertices(stream, flags, 0, d->m_nVertexCount))) return ERR_FAIL;
    if (d->m_nIndexCount) {
        u32 width = 0;
        // Kind 8 has no width word, so its width stays 0 and its indices are read as 32-bit
        // values.
        if (kind != 8 && !stream->ReadU32(&width)) return ERR_FAIL;
        d->m_nIndexWidth = width;
        if (width == 1) {
            u16 chunk[2048];
            // A width of 1 means 16-bit indices, which are widened into the u32 array 2048 at a
            // time.
            for (u32 done = 0; done < d->m_nIndexCount;) {
                const u32 n = std::min<u32>(std::size(chunk), d->m_nIndexCount - done);
                if (!stream->ReadU16s(chunk, n)) return ERR_FAIL;
                std::copy(chunk, chunk + n, d->m_pIndices + done);
                done += n;
            }
        } else if (!stream->ReadU32s(d->m_pIndices, d->m_nIndexCount)) {
            return ERR_FAIL;
        }
    }
    if (kind == 32 && (flags & MODEL_MODIFIERS)) return ReadModifiers(stream);
    return ERR_OK;
}

// The layout is a section marker, then one per mesh, then one per type followed by a frame count
// and that modifier's data. Any non-marker value skips that level.
Result C3DObjectRaw::ReadModifiers(CStream* stream) {
    RawMeshData* d = m_pData;
    u32 marker = 0;
    if (!stream->ReadU32(&marker)) return ERR_FAIL;
    if (marker != kModifierMarker) return ERR_OK;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        if (!stream->ReadU32(&marker)) return ERR_FAIL;
        if (marker != kModifierMarker) continue;
        for (u32 type = 0; type < MODIFIER_TYPE_COUNT; ++type) {
            u32 frameCount = 0;
            if (!stream->ReadU32(&marker)) return ERR_FAIL;
            if (marker != kModifierMarker) continue;
            if (!stream->ReadU32(&frameCount)) return ERR_FAIL;
            C3DObjectModifier* modifier = CreateObjectModifier(type, m_pContext);
            if (!modifier) return OutOfMemory();
            // The modifier is installed before Load, so if Load fails it stays owned by the object
            // and goes with Release. If SetModifier fails, it is destroyed here.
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
    // Always written as kind 32, with field order matching the kind-32 branch of ReadKind8To32;
    // the header carries the caller's flags so the reader knows which sections follow.
    const u32 header[5] = {d->m_nMeshCount, d->m_nVertexCount, d->m_nIndexCount, 32, flags};
    if (!stream->WriteU32s(header, 5)) return ERR_FAIL;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        const S3DMeshRecord& r = d->m_pRecords[m];
        const u32 w[9] = {r.m_nId,         static_cast<u32>(r.m_nLink), r.m_nFirstVertex,
                          r.m_nVertexCount, r.m_nStartIndex,            r.m_nIndexCount,
                          r.m_nPrimitiveCount, r.m_nPrimitiveType,      r.m_nCullMode};
        bool ok = stream->WriteU32s(w, 9);
        if (ok && (flags & MODEL_EXTRAS)) ok = stream->WriteU32s(d->m_pExtras + 3 * std::size_t(m), 3);
        if (ok && (flags & MODEL_MESH_NAME)) ok = WriteName(stream, d->m_pMeshNames[m]);
        if (ok && (flags & MODEL_TEXTURE_NAME)) ok = WriteName(stream, d->m_pTextureNames[m]);
        if (ok && (flags & MODEL_TEXTURE_CREATION_FLAGS))
            ok = stream->WriteU32(d->m_pTextureCreationFlags[m]);
        if (ok && (flags & MODEL_TEXTURE_FLAGS)) ok = stream->WriteU32(d->m_pTextureFlags[m]);
        if (ok && (flags & MODEL_MATERIAL)) ok = WriteMaterial(stream, d->m_pMaterials[m]);
        if (!ok) return ERR_FAIL;
    }
    // Vertices are skipped when no attribute flag is set, which matches ReadVertices doing the
    // same.
    if (VertexStride(flags)) {
        for (std::size_t v = 0; v < d->m_nVertexCount; ++v) {
            bool ok = true;
            if (flags & MODEL_POSITION) ok = ok && stream->WriteF32s(d->m_pPositions + 3 * v, 3);
            if (flags & MODEL_NORMAL) ok = ok && stream->WriteF32s(d->m_pNormals + 3 * v, 3);
            if (flags & MODEL_DIFFUSE) ok = ok && stream->WriteU32(d->m_pDiffuse[v]);
            if (flags & MODEL_SPECULAR) ok = ok && stream->WriteU32(d->m_pSpecular[v]);
            if (flags & MODEL_UV) ok = ok && stream->WriteF32s(d->m_pUVs + 2 * v, 2);
            if (!ok) return ERR_FAIL;
        }
    }
    if (d->m_nIndexCount) {
        if (!stream->WriteU32(d->m_nIndexWidth)) return ERR_FAIL;
        for (u32 k = 0; k < d->m_nIndexCount; ++k) {
            // At width 1 each index is stored as its low 16 bits.
            const bool ok = d->m_nIndexWidth == 1 ? stream->WriteU16(static_cast<u16>(d->m_pIndices[k]))
                                                  : stream->WriteU32(d->m_pIndices[k]);
            if (!ok) return ERR_FAIL;
        }
    }
    if (flags & MODEL_MODIFIERS) {
        // Without a table a single 0 is written, which the reader takes as no modifiers.
        if (!d->m_ppModifiers) return stream->WriteU32(0) ? ERR_OK : ERR_FAIL;
        if (!stream->WriteU32(kModifierMarker)) return ERR_FAIL;
        for (u32 m = 0; m < d->m_nMeshCount; ++m) {
            if (!stream->WriteU32(kModifierMarker)) return ERR_FAIL;
            for (u32 type = 0; type < MODIFIER_TYPE_COUNT; ++type) {
                C3DObjectModifier* modifier = GetModifier(m, type);
                if (!modifier) {
                    if (!stream->WriteU32(0)) return ERR_FAIL;
                    continue;
                }
                if (!stream->WriteU32(kModifierMarker) || Failed(modifier->Save(stream)))
                    return ERR_FAIL;
            }
        }
    }
    return ERR_OK;
}
