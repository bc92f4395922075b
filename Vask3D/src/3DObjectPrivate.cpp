/*
 * Manages a 3D object's texture slots, builds vertex normals when the object is unlocked, and
 * builds new objects by merging others or by drawing their normals as lines. Texture slots are a
 * flat array of subset-by-stage pointers, and each pointer holds a reference. Every loader asks
 * the engine for a pinned texture and hands it to Assign, which gives back to the engine any
 * texture left with zero references. Unlock walks each subset's index record through
 * ForEachTriangle and ForEachFace to compute or rebuild normals. CreateFromObjects and
 * CreateNormalLines first Release this object, then Create new buffers and fill them between Lock
 * and Unlock(1), locking each source object while they read from it.
 */
#include "Vask3D/3DObjectPrivate.h"
#include "Vask3D/3DPrimitive.h"

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

#include "ObjectShared.h"

namespace {
// These are the two normal requests that Unlock acts on and then clears. The merge and normal-line
// builders clear them too, because they keep the normals they write.
constexpr u32 kNormalFlags = OBJECT_RECOMPUTE_NORMALS | OBJECT_REBUILD_NORMALS;

// Only these three types get rebuilt normals. A record of any other type keeps the zeroed normals.
bool IsTriangleType(u32 type) {
    return type == PRIMITIVE_TRIANGLE_STRIP || type == PRIMITIVE_TRIANGLE_LIST ||
           type == PRIMITIVE_TRIANGLE_FAN;
}

// Returns a copy of the stored normal, so a caller can keep using it after it overwrites that
// vertex's normal.
CVector3 ReadNormal(C3DObject* object, u32 v) {
    f32 n[3];
    object->GetVertexNormal(n, v);
    return {n[0], n[1], n[2]};
}

// A position through a matrix; an object without one keeps it.
CVector3 Transformed(CMath* math, const f32* p, const f32* matrix) {
    CVector3 out(p[0], p[1], p[2]);
    if (matrix) math->Vec3TransformXYZ(&out, p[0], p[1], p[2], matrix);
    return out;
}
}  // namespace

// --- Texture slots ---

bool C3DObjectPrivate::ValidSlot(u32 subset, u32 stage) const {
    return m_ppTextures && stage < OBJECT_TEXTURE_STAGES && subset < m_nSubsetCount;
}

// Unlike ValidSlot, this accepts ALL_SUBSETS and does not need the slot array. Assign reaches
// slots only through GetTexture and SetTexture, and those check again.
bool C3DObjectPrivate::ValidTarget(u32 subset, u32 stage) const {
    return stage < OBJECT_TEXTURE_STAGES && (subset == ALL_SUBSETS || subset < m_nSubsetCount);
}

void C3DObjectPrivate::SetTexture(C3DTexture* texture, u32 subset, u32 stage) {
    if (!ValidSlot(subset, stage)) return;
    // The slot sits at subset * OBJECT_TEXTURE_STAGES + stage. With four stages, subset 2 and
    // stage 1 would be entry 9.
    C3DTexture*& slot = m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage];
    // Setting the texture a slot already holds leaves its reference count alone, rather than
    // releasing it and taking it again.
    if (slot == texture) return;
    if (slot) slot->ReleaseRef();
    slot = texture;
    if (texture) texture->AddRef();
}

// Covers only the subsets that exist. Without a slot array, each call is a no-op.
void C3DObjectPrivate::SetTextureAll(C3DTexture* texture, u32 stage) {
    for (u32 s = 0; s < m_nSubsetCount; ++s) SetTexture(texture, s, stage);
}

C3DTexture* C3DObjectPrivate::GetTexture(u32 subset, u32 stage) {
    return ValidSlot(subset, stage) ? m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage]
                                    : nullptr;
}

Result C3DObjectPrivate::ClearTexture(u32 subset, u32 stage) {
    if (!ValidSlot(subset, stage)) return ERR_FAIL;
    C3DTexture* texture = m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage];
    // An empty slot counts as success. Nothing is released or destroyed.
    if (!texture) return ERR_OK;
    SetTexture(nullptr, subset, stage);
    // Refused while another object still shows it; that one gives it back later.
    if (C3DEngine* engine = EngineOf(m_pContext)) engine->DestroyTexture(texture, 0);
    return ERR_OK;
}

Result C3DObjectPrivate::ClearTextureAll(u32 stage) {
    // Failures on single subsets are ignored, so this always reports ERR_OK.
    for (u32 s = 0; s < m_nSubsetCount; ++s) ClearTexture(s, stage);
    return ERR_OK;
}

Result C3DObjectPrivate::Assign(C3DTexture* texture, u32 subset, u32 stage) {
    C3DEngine* engine = EngineOf(m_pContext);
    // A pinned texture that no slot shows any more would stay in the engine
    // until Unload: the one replaced, and a new one that no slot took.
    auto giveBack = [&](C3DTexture* t) {
        if (t && engine && t->GetRefCount() == 0) engine->DestroyTexture(t, 0);
    };
    // ALL_SUBSETS covers the range [0, m_nSubsetCount). Any other value covers that one subset,
    // and SetTexture drops it if it is out of range.
    const u32 first = subset == ALL_SUBSETS ? 0 : subset;
    const u32 end = subset == ALL_SUBSETS ? m_nSubsetCount : subset + 1;
    for (u32 s = first; s < end; ++s) {
        C3DTexture* old = GetTexture(s, stage);
        SetTexture(texture, s, stage);
        // A slot that already showed this texture keeps it, so that texture is not given back
        // here.
        if (old != texture) giveBack(old);
    }
    // Runs after the loop so that a new texture no slot took is given back. This happens when
    // there is no slot array or there are zero subsets. A null texture is skipped.
    giveBack(texture);
    return ERR_OK;
}

Result C3DObjectPrivate::MakeTexture(u32 creationFlags, u32 textureFlags, u32 subset, u32 stage) {
    C3DEngine* engine = EngineOf(m_pContext);
    if (!engine || !ValidTarget(subset, stage)) return ERR_FAIL;
    // Pinned like the loaded ones, so that the object's destroy can give it back.
    C3DTexture* texture = engine->CreateTexture(creationFlags | CREATE_PINNED, textureFlags);
    if (!texture) return ERR_FAIL;
    return Assign(texture, subset, stage);
}

Result C3DObjectPrivate::MakeTextureFromAddress(u32 creationFlags, u32 textureFlags,
                                                const void* data, u32 size, u32 stage,
                                                const char16_t* name) {
    return MakeOneTextureFromAddress(creationFlags, textureFlags, data, size, ALL_SUBSETS, stage,
                                     name);
}

Result C3DObjectPrivate::MakeOneTextureFromAddress(u32 creationFlags, u32 textureFlags,
                                                   const void* data, u32 size, u32 subset,
                                                   u32 stage, const char16_t* name) {
    C3DEngine* engine = EngineOf(m_pContext);
    if (!engine || !ValidTarget(subset, stage)) return ERR_FAIL;
    C3DTexture* texture = nullptr;
    // Null data or a size of zero leaves the texture null, so Assign empties the target slots
    // instead of loading.
    if (data && size) {
        texture = engine->FindTextureFromAddress(creationFlags | CREATE_PINNED, textureFlags, data,
                                                 size, name);
        if (!texture) return ERR_FAIL;
    }
    return Assign(texture, subset, stage);
}

Result C3DObjectPrivate::LoadTextureFromPacker(u32 creationFlags, u32 textureFlags,
                                               PackerEntry* entry, u32 stage) {
    return LoadOneTextureFromPacker(creationFlags, textureFlags, entry, ALL_SUBSETS, stage);
}

Result C3DObjectPrivate::LoadOneTextureFromPacker(u32 creationFlags, u32 textureFlags,
                                                  PackerEntry* entry, u32 subset, u32 stage) {
    C3DEngine* engine = EngineOf(m_pContext);
    if (!engine || !ValidTarget(subset, stage)) return ERR_FAIL;
    C3DTexture* texture =
        engine->FindTextureFromPacker(creationFlags | CREATE_PINNED, textureFlags, entry);
    if (!texture) return ERR_FAIL;
    return Assign(texture, subset, stage);
}

Result C3DObjectPrivate::LoadTextureFromFile(u32 creationFlags, u32 textureFlags,
                                             const char16_t* path, u32 stage) {
    return LoadOneTextureFromFile(creationFlags, textureFlags, path, ALL_SUBSETS, stage);
}

Result C3DObjectPrivate::LoadOneTextureFromFile(u32 creationFlags, u32 textureFlags,
                                                const char16_t* path, u32 subset, u32 stage) {
    C3DEngine* engine = EngineOf(m_pContext);
    if (!engine || !ValidTarget(subset, stage)) return ERR_FAIL;
    C3DTexture* texture = nullptr;
    // A null or empty path empties the target slots, the same way null data does above.
    if (path && path[0]) {
        texture = engine->FindTextureFromFile(creationFlags | CREATE_PINNED, textureFlags, path);
        if (!texture) return ERR_FAIL;
    }
    return Assign(texture, subset, stage);
}

Result C3DObjectPrivate::SaveTextureToFile(u32) {
    // Always logs this and fails. No texture is written.
    LogWrite(m_pContext->m_szLogPath, 0,
             u"# C3DObjectPrivate::SaveTextureToFile not implemented !\n");
    return ERR_FAIL;
}

// --- Unlock and normals ---

Result C3DObjectPrivate::Unlock(u8 recordStates) {
    // Screen and point-sprite kinds keep no normals. Their normal flags are neither acted on nor
    // cleared.
    if (!(m_nKindFlags & (OBJECT_SCREEN | OBJECT_POINTSPRITE))) {
        // When both flags are set, the rebuild wins.
        if (m_nKindFlags & OBJECT_REBUILD_NORMALS)
            RebuildNormals();
        else if (m_nKindFlags & OBJECT_RECOMPUTE_NORMALS)
            ComputeNormals();
        m_nKindFlags &= ~kNormalFlags;
    }
    // A nonzero recordStates records render states after the normals are final.
    if (recordStates) RecordRenderStates();
    return ERR_OK;
}

// Calls visit(values, vertices) for every triangle of a triangle record, in
// drawing order: values are the index values read, vertices the mesh vertices
// they name. Positions past the table and vertices past the mesh (records
// can come from files) leave their triangle out.
template <class Visit>
void C3DObjectPrivate::ForEachTriangle(const S3DIndexRecord& record, Visit visit) {
    // Without an index table there is nothing to read, so nothing is visited.
    if (!m_pCurrentIndexTable) return;
    const u64 indexCount = m_pCurrentIndexTable->m_nIndexCount;
    auto triangle = [&](u64 k0, u64 k1, u64 k2) {
        const u64 positions[3] = {k0, k1, k2};
        u32 values[3], vertices[3];
        for (int c = 0; c < 3; ++c) {
            // Returning here leaves the lambda, so only this triangle is dropped and the walk goes
            // on.
            if (positions[c] >= indexCount) return;
            values[c] = GetIndex(static_cast<u32>(positions[c]));
            // The sum is done in 64 bits, so a large first vertex plus an index value cannot wrap
            // before it is compared with the vertex count.
            const u64 v = static_cast<u64>(record.m_nFirstVertex) + values[c];
            if (v >= m_nVertexCount) return;
            vertices[c] = static_cast<u32>(v);
        }
        visit(values, vertices);
    };
    const u64 start = record.m_nStartIndex;
    switch (record.m_nPrimitiveType) {
        case PRIMITIVE_TRIANGLE_STRIP:
            // The strip gives one triangle per primitive. Odd triangles swap their first two
            // positions to keep the same winding: at t = 1 with start 0, the triangle is (2, 1,
            // 3).
            for (u64 t = 0; t < record.m_nPrimitiveCount && start + t < indexCount; ++t) {
                const u64 k = start + t;
                if (t & 1)
                    triangle(k + 1, k, k + 2);
                else
                    triangle(k, k + 1, k + 2);
            }
            break;
        case PRIMITIVE_TRIANGLE_LIST:
            // The list steps three positions per triangle over the record's own index count.
            for (u64 k = start; k < start + record.m_nIndexCount && k < indexCount; k += 3)
                triangle(k, k + 1, k + 2);
            break;
        case PRIMITIVE_TRIANGLE_FAN:
            // Every fan triangle shares the start position. With start 0 and 5 indices, k runs 1
            // to 3, giving (0,1,2), (0,2,3) and (0,3,4).
            for (u64 k = start + 1; k + 2 <= start + record.m_nIndexCount && k < indexCount; ++k)
                triangle(start, k, k + 1);
            break;
        default:
            break;
    }
}

// Computes the unit cross product of (a − b) and (a − c). Its direction follows the order of the
// corners, so strip triangles rely on the swap in ForEachTriangle.
void C3DObjectPrivate::FaceNormal(u32 a, u32 b, u32 c, f32* out) {
    CMath* math = m_pContext->m_pMath;
    f32 pa[3], pb[3], pc[3];
    GetVertexPosition(pa, a);
    GetVertexPosition(pb, b);
    GetVertexPosition(pc, c);
    const CVector3 ab(pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]);
    const CVector3 ac(pa[0] - pc[0], pa[1] - pc[1], pa[2] - pc[2]);
    CVector3 n;
    math->Vec3Cross(&n, &ab, &ac);
    math->Vec3Normalize(&n, &n);
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
}

// Calls visit(values, vertices, face, corners) for every triangle: its face
// normal and its three corner normals, all read before any is written.
template <class Visit>
void C3DObjectPrivate::ForEachFace(const S3DIndexRecord& record, Visit visit) {
    ForEachTriangle(record, [&](const u32* values, const u32* v) {
        f32 face[3];
        FaceNormal(v[0], v[1], v[2], face);
        // The corners are read before visit runs, so all three values are the stored normals from
        // before this triangle's writes.
        const CVector3 corners[3] = {ReadNormal(this, v[0]), ReadNormal(this, v[1]),
                                     ReadNormal(this, v[2])};
        visit(values, v, face, corners);
    });
}

void C3DObjectPrivate::ZeroNormals() {
    // Vertices that no triangle reaches keep these zero normals.
    for (u32 i = 0; i < m_nVertexCount; ++i) SetVertexNormal(i, 0.0f, 0.0f, 0.0f);
}

const S3DIndexRecord* C3DObjectPrivate::OwnRecord(u32 subset) {
    // Yields null when there is no index table, so callers skip the subset.
    return m_pCurrentIndexTable ? m_pCurrentIndexTable->GetRecord(subset) : nullptr;
}

void C3DObjectPrivate::ComputeNormals() {
    CMath* math = m_pContext->m_pMath;
    // The normals are zeroed once for all subsets. A vertex shared by several subsets gathers face
    // normals from all of them.
    ZeroNormals();
    for (u32 s = 0; s < m_nSubsetCount; ++s) {
        const S3DIndexRecord* record = OwnRecord(s);
        if (!record) continue;
        ForEachFace(*record,
                    [&](const u32*, const u32* v, const f32* face, const CVector3* corners) {
                        for (int c = 0; c < 3; ++c) {
                            // Each corner becomes normalize(stored + face), so later triangles
                            // weigh more. The first triangle stores f1, and a second one stores
                            // normalize(f1 + f2).
                            CVector3 sum(corners[c].x + face[0], corners[c].y + face[1],
                                         corners[c].z + face[2]);
                            math->Vec3Normalize(&sum, &sum);
                            SetVertexNormal(v[c], sum.x, sum.y, sum.z);
                        }
                    });
    }
}

void C3DObjectPrivate::RebuildNormals() {
    CMath* math = m_pContext->m_pMath;
    // Zeroed once before any subset, so subsets that share vertices add onto each other's results.
    ZeroNormals();
    for (u32 s = 0; s < m_nSubsetCount; ++s) {
        const S3DIndexRecord* record = OwnRecord(s);
        if (!record || !IsTriangleType(record->m_nPrimitiveType)) continue;

        // One use counter per index value the triangles read, so a value at or
        // past the index count cannot write past the counters.
        u32 largest = 0;
        bool any = false;
        // The first pass only finds the largest index value read, so the counter array can be
        // sized to fit.
        ForEachTriangle(*record, [&](const u32* values, const u32*) {
            for (int c = 0; c < 3; ++c) largest = values[c] > largest ? values[c] : largest;
            any = true;
        });
        if (!any) continue;
        auto* uses =
            static_cast<u32*>(MemCalloc(static_cast<std::size_t>(largest) + 1, sizeof(u32)));
        if (!uses) continue;  // no room to weigh: the subset keeps zero normals
        // Uses are counted per index value, not per position in the table.
        ForEachTriangle(*record, [&](const u32* values, const u32*) {
            for (int c = 0; c < 3; ++c) ++uses[values[c]];
        });
        ForEachFace(*record,
                    [&](const u32* values, const u32* v, const f32* face, const CVector3* corners) {
                        for (int c = 0; c < 3; ++c) {
                            // The weight applies to the stored sum plus the face, not to the face
                            // alone. For a value used twice, the first write stores f1/2 and the
                            // second stores (f1/2 + f2)/2 = f1/4 + f2/2.
                            const f32 weight = 1.0f / static_cast<f32>(uses[values[c]]);
                            SetVertexNormal(v[c], (corners[c].x + face[0]) * weight,
                                            (corners[c].y + face[1]) * weight,
                                            (corners[c].z + face[2]) * weight);
                        }
                    });
        MemFree(uses);
        // Normalizes every corner the triangles reach. A shared vertex is normalized again on each
        // visit, which leaves a unit vector unchanged.
        ForEachTriangle(*record, [&](const u32*, const u32* v) {
            for (int c = 0; c < 3; ++c) {
                CVector3 n = ReadNormal(this, v[c]);
                math->Vec3Normalize(&n, &n);
                SetVertexNormal(v[c], n.x, n.y, n.z);
            }
        });
        // Welding runs after normalizing, so vertices at one position average unit normals.
        WeldSubsetNormals(*record);
    }
}

void C3DObjectPrivate::WeldSubsetNormals(const S3DIndexRecord& record) {
    // The welded range is the record's vertices, cut back to what the mesh holds. A range of fewer
    // than two vertices has nothing to weld.
    if (record.m_nFirstVertex >= m_nVertexCount) return;
    const u32 room = m_nVertexCount - record.m_nFirstVertex;
    const u32 count = record.m_nVertexCount < room ? record.m_nVertexCount : room;
    if (count < 2) return;
    // kNone marks a vertex that has no group yet. The size stays kNone on members because it is
    // read on leaders only.
    constexpr u32 kNone = 0xFFFFFFFFu;
    struct WeldGroup {
        u32 leader;
        u32 size;  // on leaders only
    };
    auto* groups = static_cast<WeldGroup*>(MemAlloc(sizeof(WeldGroup) * count));
    if (!groups) return;  // no room to weld: the weighted normals stay
    for (u32 j = 0; j < count; ++j) groups[j] = {kNone, kNone};

    const u32 first = record.m_nFirstVertex;
    // A leader is always the lowest index at its position, so each member's index is above its
    // leader's. The two later passes rely on this order. The search compares every pair, so its
    // cost grows with the square of count.
    for (u32 j = 0; j < count; ++j) {
        if (groups[j].leader != kNone) continue;
        groups[j] = {j, 1};
        f32 pj[3];
        GetVertexPosition(pj, first + j);
        for (u32 m = j + 1; m < count; ++m) {
            if (groups[m].leader != kNone) continue;
            f32 pm[3];
            GetVertexPosition(pm, first + m);
            // Exact equality: vertices a bit apart are separate on purpose.
            if (pm[0] == pj[0] && pm[1] == pj[1] && pm[2] == pj[2]) {
                // A vertex joined to a group is skipped as a leader candidate when the outer loop
                // reaches it.
                groups[m].leader = j;
                ++groups[j].size;
            }
        }
    }
    for (u32 j = 0; j < count; ++j) {
        const u32 leader = groups[j].leader;
        const CVector3 n = ReadNormal(this, first + j);
        if (leader == j) {
            // A vertex alone at its position keeps its normal untouched.
            if (groups[j].size <= 1) continue;
            const f32 w = 1.0f / static_cast<f32>(groups[j].size);
            SetVertexNormal(first + j, n.x * w, n.y * w, n.z * w);
        } else {
            // Because leader < j, the leader was already scaled by 1/size. Each member then adds
            // its own share, so three normals at one position become (n0 + n1 + n2)/3.
            const f32 w = 1.0f / static_cast<f32>(groups[leader].size);
            const CVector3 l = ReadNormal(this, first + leader);
            SetVertexNormal(first + leader, l.x + n.x * w, l.y + n.y * w, l.z + n.z * w);
        }
    }
    CMath* math = m_pContext->m_pMath;
    for (u32 j = 0; j < count; ++j) {
        const u32 leader = groups[j].leader;
        // The leader comes before its members, so it is normalized before they copy it.
        if (leader == j) {
            if (groups[j].size <= 1) continue;
            CVector3 n = ReadNormal(this, first + j);
            math->Vec3Normalize(&n, &n);
            SetVertexNormal(first + j, n.x, n.y, n.z);
        } else {
            const CVector3 l = ReadNormal(this, first + leader);
            SetVertexNormal(first + j, l.x, l.y, l.z);
        }
    }
    MemFree(groups);
}

// --- Merging and normal lines ---

bool C3DObjectPrivate::ValidSources(C3DObject** objects, u32 count) const {
    // A null array passes only with a count of zero.
    if (!objects && count) return false;
    for (u32 j = 0; j < count; ++j) {
        // This object empties itself first, so it cannot also be read.
        if (!objects[j] || objects[j] == this) return false;
    }
    return true;
}

Result C3DObjectPrivate::CreateFromObjects(C3DObject** objects, u32 count,
                                           const char16_t* textureFolder) {
    if (!ValidSources(objects, count)) return ERR_FAIL;
    // This object is emptied before any source is read.
    if (Failed(Release())) return ERR_FAIL;
    // Allocates at least one entry, so a count of zero still gets a buffer.
    auto* offsets = static_cast<u32*>(MemCalloc(count ? count : 1, sizeof(u32)));
    if (!offsets) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    u64 subsets = 0, vertices = 0, indices = 0;
    for (u32 j = 0; j < count; ++j) {
        C3DObject* source = objects[j];
        // offsets[j] is the merged subset number where source j's subsets begin. It is used to
        // shift their ids and links.
        offsets[j] = static_cast<u32>(subsets);
        subsets += source->m_nSubsetCount;
        vertices += source->m_nVertexCount;
        if (source->m_pCurrentIndexTable) indices += source->m_pCurrentIndexTable->m_nIndexCount;
    }
    m_nKindFlags &= ~kNormalFlags;
    // The totals are summed in 64 bits, so a merge too large for 32-bit counts is refused before
    // Create. This object then stays released.
    if (subsets > 0xFFFFFFFFu || vertices > 0xFFFFFFFFu || indices > 0xFFFFFFFFu ||
        Failed(Create(static_cast<u32>(subsets), static_cast<u32>(vertices),
                      static_cast<u32>(indices)))) {
        MemFree(offsets);
        return ERR_FAIL;
    }
    Lock();

    u32 next = 0;
    for (u32 j = 0; j < count; ++j) {
        C3DObject* source = objects[j];
        source->Lock();
        const u32 n =
            source->m_pCurrentIndexTable ? source->m_pCurrentIndexTable->m_nIndexCount : 0;
        // Index values are copied unchanged. Each subset instead moves its first vertex by
        // vertexOffset at SetSubsetRecord.
        for (u32 k = 0; k < n; ++k) SetIndex(next++, source->GetIndex(k));
        source->Unlock(0);
    }

    CMath* math = m_pContext->m_pMath;
    next = 0;
    for (u32 j = 0; j < count; ++j) {
        C3DObject* source = objects[j];
        source->Lock();
        for (u32 i = 0; i < source->m_nVertexCount; ++i) {
            f32 p[3] = {}, uv[2] = {}, n[3] = {};
            u32 diffuse = 0, specular = 0;
            source->GetVertex(i, p, &diffuse, uv, n, &specular);
            // Positions are baked through the source's matrix. Normals are copied as stored,
            // without the matrix.
            const CVector3 moved = Transformed(math, p, source->m_pMatrix);
            SetVertex(next++, moved.x, moved.y, moved.z, diffuse, uv[0], uv[1], n[0], n[1], n[2],
                      specular);
        }
        source->Unlock(0);
    }

    Result result = ERR_OK;
    u32 g = 0, vertexOffset = 0, indexOffset = 0;
    for (u32 j = 0; j < count; ++j) {
        C3DObject* source = objects[j];
        const u32 flags = source->m_nRenderFlags;
        // g advances for every source subset, even one without a record, so merged subsets keep
        // the source's numbering plus offsets[j].
        for (u32 s = 0; s < source->m_nSubsetCount; ++s, ++g) {
            const S3DIndexRecord* r =
                source->m_pCurrentIndexTable ? source->m_pCurrentIndexTable->GetRecord(s) : nullptr;
            if (!r) continue;
            u32 cull = r->m_nCullMode;
            // The source's render flags override the record's cull mode, checked in the order
            // none, clockwise, counter-clockwise.
            if (flags & RENDER_CULL_NONE)
                cull = CULL_NONE;
            else if (flags & RENDER_CULL_CW)
                cull = CULL_CW;
            else if (flags & RENDER_CULL_CCW)
                cull = CULL_CCW;
            SetSubsetRecord(g, r->m_nFirstVertex + vertexOffset, r->m_nVertexCount,
                            r->m_nStartIndex + indexOffset, r->m_nIndexCount, r->m_nPrimitiveCount,
                            static_cast<PrimitiveType>(r->m_nPrimitiveType),
                            static_cast<CullMode>(cull), -1);
            if (S3DIndexRecord* out = m_pCurrentIndexTable->GetRecord(g)) {
                out->m_nId = offsets[j] + r->m_nId;
                // A link of −1 stays −1. Any other link moves by the same offset as the ids.
                out->m_nLink = r->m_nLink == -1 ? -1 : r->m_nLink + static_cast<i32>(offsets[j]);
            }
            for (u32 t = 0; t < OBJECT_TEXTURE_STAGES; ++t) {
                C3DTexture* texture = source->GetTexture(s, t);
                if (!texture) continue;
                // Without a folder, the merged object shares the source's texture by reference.
                // With a folder, the texture is loaded again from folder + name.
                if (!textureFolder) {
                    SetTexture(texture, g, t);
                    continue;
                }
                char16_t path[MAX_PATH_UNITS];
                // The name is appended directly after the folder, so the folder must end with its
                // own separator. A null name uses the folder alone as the path.
                FormatString(path, u"%s%s", textureFolder,
                             texture->m_pszName ? texture->m_pszName : u"");
                if (Failed(LoadOneTextureFromFile(texture->m_nCreationFlags,
                                                  texture->m_nTextureFlags, path, g, t))) {
                    // A failed load is remembered in the result, but the merge carries on.
                    result = ERR_FAIL;
                }
            }
        }
        vertexOffset += source->m_nVertexCount;
        if (source->m_pCurrentIndexTable)
            indexOffset += source->m_pCurrentIndexTable->m_nIndexCount;
    }
    // The normal flags were cleared above, so this Unlock keeps the copied normals and only
    // records render states.
    Unlock(1);
    MemFree(offsets);
    return result;
}

Result C3DObjectPrivate::CreatePrimitive(u32 type, const void* parameters) {
    // The block is the caller's own, never a constant: it gets the clamped counts back.
    return ::CreatePrimitive(this, type, const_cast<void*>(parameters));
}

Result C3DObjectPrivate::CreateNormalLines(C3DObject** objects, u32 count, f32 length, u32 colour) {
    if (!ValidSources(objects, count)) return ERR_FAIL;
    if (Failed(Release())) return ERR_FAIL;
    u64 lines = 0;
    // Each source vertex gives one line made of two vertices and two indices.
    for (u32 j = 0; j < count; ++j) lines += objects[j]->m_nVertexCount;
    m_nKindFlags &= ~kNormalFlags;
    // Doubling in 64 bits refuses counts that would not fit the 32-bit Create. This object stays
    // released.
    if (2 * lines > 0xFFFFFFFFu) return ERR_FAIL;
    const u32 n = static_cast<u32>(lines);
    if (Failed(Create(1, 2 * n, 2 * n))) return ERR_FAIL;
    Lock();
    // Sequential indices make vertices 2i and 2i + 1 the two ends of line i.
    FillIndicesSequential();

    CMath* math = m_pContext->m_pMath;
    u32 next = 0;
    for (u32 j = 0; j < count; ++j) {
        C3DObject* source = objects[j];
        // Screen and point-sprite kinds keep no normals: their lines have no length.
        const bool hasNormals = !(source->m_nKindFlags & (OBJECT_SCREEN | OBJECT_POINTSPRITE));
        source->Lock();
        for (u32 i = 0; i < source->m_nVertexCount; ++i) {
            // m starts at zero, so a source without normals gets lines of zero length.
            f32 p[3], m[3] = {};
            source->GetVertexPosition(p, i);
            if (hasNormals) source->GetVertexNormal(m, i);
            // The base point goes through the source matrix, but the normal is added untransformed
            // and scaled by length.
            const CVector3 at = Transformed(math, p, source->m_pMatrix);
            SetVertex(next++, at.x, at.y, at.z, colour, 0, 0, 0, 0, 0, 0);
            SetVertex(next++, at.x + m[0] * length, at.y + m[1] * length, at.z + m[2] * length,
                      colour, 0, 0, 0, 0, 0, 0);
        }
        source->Unlock(0);
    }
    // A single subset holds all n lines as one line list with no culling.
    SetSubsetRecord(0, 0, 2 * n, 0, 2 * n, n, PRIMITIVE_LINE_LIST, CULL_NONE, -1);
    Unlock(1);
    return ERR_OK;
}
