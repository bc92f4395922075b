/*
 * Base for screens built from layered objects, drawn from one scene model, with an optional
 * collision model used for picking. Init creates the two engine objects. ReadReleaseData fills the
 * object list, draw order and record tables and sets m_nObjectCount; the animation table, the
 * subset check and the state streams are all sized from that count, so it must run before
 * LoadAnimationFile and the model load. Animation tracks sit in a flat table of modifiers aimed at
 * the scene object and are applied while each subset is drawn. A snapshot of object flags lets
 * ApplyObjectFlagChanges turn unlocks into fades, and PickObjectAt casts a ray from a screen point
 * against one object's collision subset.
 */
#include "Kestrune/screens/ScreenLayeredBase.h"

#include <algorithm>
#include <memory>
#include <new>

#include "Kestrune/game/GameData.h"
#include "Kestrune/game/GameLog.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectModifier.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kSceneKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;  // 0x28010
constexpr u32 kSceneRender = RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL |
                             RENDER_ALPHA | RENDER_LIGHTS;  // 0x20C29
// The collision model is drawn as a wireframe in the developer view and
// never asks for localized pictures.
constexpr u32 kCollisionRender = RENDER_TINT | RENDER_WIREFRAME | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL |
                                 RENDER_ALPHA | RENDER_LIGHTS;  // 0x24429

// Stores the code on the context and returns it, so a caller can return this call's result
// directly.
Result OutOfMemory(WorldContext* context) {
    context->m_nLastError = ERR_OUTOFMEMORY;
    return ERR_OUTOFMEMORY;
}

}  // namespace

// The background size starts from the game data, or 0 without it; ReadReleaseData later overwrites
// it from the header.
ScreenLayeredBase::ScreenLayeredBase(WorldContext* context, u32 index) : ScreenBase(context, index) {
    m_nType = SCREEN_TYPE_LAYERED;
    const GameData* data = GetGameData();
    m_fBackgroundWidth = data ? data->m_fBackgroundTextureWidth : 0.0f;
    m_fBackgroundHeight = data ? data->m_fBackgroundTextureHeight : 0.0f;
}

// The two objects belong to the renderer, which frees them with its own
// unload when Release did not run.
ScreenLayeredBase::~ScreenLayeredBase() = default;

// Each object is created only when missing, so a repeated Init keeps the existing ones. If the
// collision object cannot be made, the scene object stays and Init fails.
Result ScreenLayeredBase::Init() {
    if (Failed(ScreenBase::Init())) return ERR_FAIL;
    C3DEngine* engine = World3DEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    if (!m_pSceneObject) m_pSceneObject = engine->CreateObject(kSceneKinds, kSceneRender);
    if (!m_pSceneObject) return ERR_FAIL;
    if (!m_pCollisionObject) m_pCollisionObject = engine->CreateObject(kSceneKinds, kCollisionRender);
    return m_pCollisionObject ? ERR_OK : ERR_FAIL;
}

// Record tables live in storage owned by the derived kind and are reached through the virtual
// GetRecord, which may return null for any index.
Result ScreenLayeredBase::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    for (C3DObject** object : {&m_pSceneObject, &m_pCollisionObject}) {
        if (*object && engine) engine->DestroyObject(*object);
        *object = nullptr;
    }
    m_aAnimations.clear();
    for (u32 r = 0; r < m_nRecordCount; ++r) {
        std::unique_ptr<ScreenEntryTable>* table = GetRecord(r);
        if (table) table->reset();
    }
    m_aObjects.clear();
    m_aOrder.clear();
    m_aSnapshot.clear();
    m_nObjectCount = 0;
    return ScreenBase::Release();
}

Result ScreenLayeredBase::UnloadReleaseModel() {
    ScreenBase::UnloadReleaseModel();
    // Animation modifiers point at the scene object, so they are dropped before its meshes.
    ReleaseModelData();
    // Shared by every layered screen kind: the meshes go too, so that the
    // next LoadReleaseModel starts from empty objects.
    if (m_pSceneObject) m_pSceneObject->Release();
    if (m_pCollisionObject) m_pCollisionObject->Release();
    return ERR_OK;
}

Result ScreenLayeredBase::ReleaseModelData() {
    m_aAnimations.clear();
    return ERR_OK;
}

// Zero means no scene model. SaveProgress, LoadProgress and ApplyObjectFlagChanges read zero that
// way.
u32 ScreenLayeredBase::GetSubsetCount() const { return m_pSceneObject ? m_pSceneObject->m_nSubsetCount : 0; }

// Slot = object * ANIMATION_TRACK_COUNT + type, so object 2 and type 1 land at
// 2*ANIMATION_TRACK_COUNT+1. A table that was never loaded, or an empty slot, gives null.
C3DObjectModifier* ScreenLayeredBase::GetAnimation(u32 object, u32 type) const {
    if (object >= m_nObjectCount || type >= ANIMATION_TRACK_COUNT) return nullptr;
    const std::size_t slot = std::size_t(object) * ANIMATION_TRACK_COUNT + type;
    return slot < m_aAnimations.size() ? m_aAnimations[slot].get() : nullptr;
}

// Adds the animated offset to the caller's position rather than replacing it.
void ScreenLayeredBase::AddAnimatedPosition(u32 object, f32* position) const {
    if (auto* m = static_cast<C3DObjectModifierPosition*>(GetAnimation(object, MODIFIER_POSITION))) {
        f32 moved[3];
        m->Evaluate(moved);
        for (u32 a = 0; a < 3; ++a) position[a] += moved[a];
    }
}

// Acts on the scene object's current matrix, after the caller's translation. Only the third
// rotation angle is used, so objects turn about Z alone.
void ScreenLayeredBase::ApplyAnimatedScaleAndRotation(u32 object) const {
    if (auto* m = static_cast<C3DObjectModifierScale*>(GetAnimation(object, MODIFIER_SCALE))) {
        m_pSceneObject->ScaleUniform(m->Evaluate());
    }
    if (auto* m = static_cast<C3DObjectModifierRotation*>(GetAnimation(object, MODIFIER_ROTATION))) {
        f32 angles[3];
        m_pSceneObject->RotateZ(m->Evaluate(angles)[2]);
    }
}

u32 ScreenLayeredBase::GetAnimatedColour(u32 object) const {
    auto* m = static_cast<C3DObjectModifierDirectColor*>(GetAnimation(object, MODIFIER_DIRECT_COLOR));
    // Without a colour track the object is drawn opaque white.
    return m ? m->Evaluate() : 0xFFFFFFFFu;
}

// Leaves *alpha untouched when there is no track; larger values are clamped, so 300 becomes 255.
bool ScreenLayeredBase::GetAnimatedAlpha(u32 object, u8* alpha) const {
    auto* m = static_cast<C3DObjectModifierDirectAlpha*>(GetAnimation(object, MODIFIER_DIRECT_ALPHA));
    if (!m) return false;
    *alpha = static_cast<u8>(std::min<u32>(m->Evaluate(), 255));
    return true;
}

// The vertex position track always runs; the texture track runs only when withTexture is set.
void ScreenLayeredBase::EvaluateMeshTracks(u32 object, bool withTexture) const {
    if (auto* m = static_cast<C3DObjectModifierVertexPosition*>(GetAnimation(object, MODIFIER_VERTEX_POSITION))) {
        m->Evaluate();
    }
    if (!withTexture) return;
    if (auto* m = static_cast<C3DObjectModifierVertexTexture*>(GetAnimation(object, MODIFIER_VERTEX_TEXTURE))) {
        m->Evaluate();
    }
}

// i must index m_aObjects and position must hold three floats. Steps run in this order: mesh
// tracks, base matrix, translation with the animated offset, scale and rotation, colour, then
// alpha.
void ScreenLayeredBase::DrawAnimatedSubset(u32 i, const f32* matrix, const f32* position) {
    C3DObject* scene = m_pSceneObject;
    const ScreenLayeredObject& object = m_aObjects[i];
    EvaluateMeshTracks(i, true);
    if (matrix) {
        scene->SetMatrix(matrix);
    } else {
        scene->Identity();
    }
    f32 at[3] = {position[0], position[1], position[2]};
    AddAnimatedPosition(i, at);
    scene->Translate(at[0], at[1], at[2]);
    ApplyAnimatedScaleAndRotation(i);
    scene->SetColor(GetAnimatedColour(i));
    u8 alpha = 255;
    GetAnimatedAlpha(i, &alpha);
    // While a fade runs, its value replaces the animated alpha and the object draws even if
    // OBJECT_VISIBLE is clear. For example, m_fFade 0.4 gives alpha 102. Otherwise only visible
    // objects draw.
    const bool fading = ((object.m_nFlags & OBJECT_FADING_OUT) && object.m_fFade > 0.0f) ||
                        ((object.m_nFlags & OBJECT_FADING_IN) && object.m_fFade < 1.0f);
    if (fading) {
        scene->SetAlpha(static_cast<u8>(std::clamp(object.m_fFade, 0.0f, 1.0f) * 255.0f));
        scene->RenderEx(i);
    } else if (object.m_nFlags & OBJECT_VISIBLE) {
        scene->SetAlpha(alpha);
        scene->RenderEx(i);
    }
}

CSoundsManager* ScreenLayeredBase::RecordSounds() const {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // Sounds are used only when there is both a managed world and an audio engine.
    return world && WorldAudioEngine(m_pContext) ? world->m_pSoundsManager : nullptr;
}

SoundEntry* ScreenLayeredBase::RecordSoundEntry(u16 sound) const {
    CSoundsManager* sounds = RecordSounds();
    return sounds ? sounds->ListedEntry(sound) : nullptr;
}

void ScreenLayeredBase::AddRecordSound(u16 sound, u8 loop) {
    CSoundsManager* sounds = RecordSounds();
    if (const SoundEntry* entry = RecordSoundEntry(sound)) {
        // The entry found for the listed number becomes its position in m_pEntries by pointer
        // subtraction, and AddSound receives that position.
        sounds->AddSound(static_cast<u16>(entry - sounds->m_pEntries), loop);
    }
}

void ScreenLayeredBase::PlayIndexedSound(u16 sound) {
    if (CSoundsManager* sounds = RecordSounds()) sounds->PlayListed(sound);
}

// With 12 objects, 12 scene subsets and either 0 or 12 collision subsets pass. 11 collision
// subsets fail and are logged.
Result ScreenLayeredBase::CheckSubsetCount() const {
    // The kinds without a collision model leave that object empty.
    const u32 collision = m_pCollisionObject ? m_pCollisionObject->m_nSubsetCount : 0;
    if (GetSubsetCount() == m_nObjectCount && (collision == 0 || collision == m_nObjectCount)) return ERR_OK;
    GameLog(m_pContext, u"# ScreenLayeredBase: %d scene and %d collision subsets for %d objects\n",
            static_cast<i32>(GetSubsetCount()), static_cast<i32>(collision), static_cast<i32>(m_nObjectCount));
    return ERR_FAIL;
}

namespace {

// A failed lookup names the file, as a missing model does, so that the error box says which.
Result MissingAnimation(WorldContext* ctx, const char16_t* name) {
    GameLog(ctx, u"# ScreenLayeredBase::LoadAnimationFile failed! \"%s\"\n", name);
    FormatString(ctx->m_szLastError, u"Missing file: %s", name);
    return ERR_FAIL;
}

}  // namespace

// From memory or the packer, a name that cannot be found is an error naming the file. A loose file
// is opened only later, so its absence is not an error.
Result ScreenLayeredBase::LoadAnimationFile(const char16_t* name) {
    WorldContext* ctx = m_pContext;
    CManagedWorld* world = ManagedWorldOf(ctx);
    if (!world || !name) return ERR_FAIL;
    std::unique_ptr<CStream> stream;
    switch (ResourceModelSource(world->m_nResourceMode)) {
        case RESOURCE_SOURCE_MEMORY:
            if (!ctx->m_pfnStaticLookup || Failed(ctx->m_pfnStaticLookup(name, &ctx->m_StaticResource)) ||
                !ctx->m_StaticResource.m_pData) {
                return MissingAnimation(ctx, name);
            }
            stream.reset(new (std::nothrow) CStream_Static(
                STREAM_READ, const_cast<u8*>(ctx->m_StaticResource.m_pData), ctx->m_StaticResource.m_nSize));
            break;
        case RESOURCE_SOURCE_PACKER:
            if (!ctx->m_pfnPackerFindEntry || Failed(ctx->m_pfnPackerFindEntry(name, &ctx->m_MainPacker)))
                return MissingAnimation(ctx, name);
            stream.reset(new (std::nothrow) CStream_Packer(STREAM_READ, &ctx->m_MainPacker));
            break;
        case RESOURCE_SOURCE_FILE: {
            char16_t path[MAX_PATH_UNITS];
            FormatString(path, u"%s%s", ctx->m_szDataPath, name);
            stream.reset(new (std::nothrow) CStream_File(STREAM_READ, path));
            break;
        }
        default:
            break;
    }
    // nothrow allocation leaves the stream null on failure, and that is reported as out of memory.
    if (!stream) return OutOfMemory(ctx);
    // A loose animation file that is not there: the screen has no animations.
    if (Failed(stream->Open())) return ERR_OK;
    // The object count is capped by the release data, so the table is small.
    std::vector<C3DObjectModifier*> read(std::size_t(m_nObjectCount) * ANIMATION_TRACK_COUNT);
    // On a failed read nothing is adopted and the previous table stays. ERR_OUTOFMEMORY passes
    // through; any other failure becomes ERR_FAIL.
    const Result r = ReadAnimationStream(stream.get(), ctx, m_nObjectCount, read.data());
    stream->Close();
    if (Failed(r)) {
        GameLog(ctx, u"# ScreenLayeredBase::LoadAnimationFile failed! \"%s\"\n", name);
        return r == ERR_OUTOFMEMORY ? r : ERR_FAIL;
    }
    // The new table holds exactly m_nObjectCount*ANIMATION_TRACK_COUNT slots, matching the bound
    // GetAnimation checks. Each modifier is aimed at the scene object and is then held by
    // m_aAnimations.
    m_aAnimations.clear();
    m_aAnimations.reserve(read.size());
    for (C3DObjectModifier* modifier : read) {
        if (modifier) modifier->m_pTarget = m_pSceneObject;
        m_aAnimations.emplace_back(modifier);
    }
    return ERR_OK;
}

// Visibility comes from the header, not from ScreenBase's single byte.
Result ScreenLayeredBase::ReadReleaseData(CStream* stream) {
    ScreenPartHeader header;
    if (!stream || Failed(ReadScreenPartHeader(stream, &header))) return ERR_FAIL;
    m_bVisible = header.m_bVisible;
    m_fBackgroundWidth = header.m_fBackgroundWidth;
    m_fBackgroundHeight = header.m_fBackgroundHeight;
    m_nRecordCount = header.m_nRecordCount;
    // The game-wide element count grows by this screen's object count on every call, so reading
    // twice counts the objects twice.
    if (GameData* data = GetGameData()) data->m_nElementCount += header.m_nObjectCount;
    // Records are allocated before the body is read, so GetRecord(0) can tell whether this kind
    // keeps tables.
    if (m_nRecordCount != 0 && Failed(AllocRecords())) return ERR_FAIL;
    // A kind keeps entry tables for all of its records or for none.
    const bool recordTables = m_nRecordCount != 0 && GetRecord(0) != nullptr;
    ScreenPart part;
    part.m_header = header;
    const Result read = ReadScreenPartBody(stream, recordTables, &part);
    // What was read stays with the screen, which frees it in Release.
    m_aObjects = std::move(part.m_aObjects);
    m_nObjectCount = static_cast<u32>(m_aObjects.size());
    m_aOrder = std::move(part.m_aOrder);
    if (recordTables) {
        // Tables beyond m_nRecordCount are dropped.
        const u32 tables = static_cast<u32>(std::min<std::size_t>(part.m_aRecordTables.size(), m_nRecordCount));
        for (u32 r = 0; r < tables; ++r) {
            std::unique_ptr<ScreenEntryTable>* slot = GetRecord(r);
            if (!slot) return ERR_FAIL;
            *slot = std::move(part.m_aRecordTables[r]);
        }
    }
    // A body that holds a different number of objects than the header promised fails.
    if (Failed(read) || m_nObjectCount != header.m_nObjectCount) return ERR_FAIL;
    return ERR_OK;
}

Result ScreenLayeredBase::SaveState(CStream* stream) {
    if (Failed(ScreenBase::SaveState(stream))) return ERR_FAIL;
    // Base state goes first and per-object state follows, so LoadState must read them in that
    // order, for the same object count.
    return WriteScreenState(stream, m_aObjects.data(), m_nObjectCount);
}

Result ScreenLayeredBase::LoadState(CStream* stream, u32 version) {
    if (Failed(ScreenBase::LoadState(stream, version))) return ERR_FAIL;
    return ReadScreenState(stream, m_aObjects.data(), m_nObjectCount);
}

Result ScreenLayeredBase::SaveProgress(CStream* stream) {
    static const std::vector<u32> kNone;
    // Without a model an empty list is written in place of the snapshot.
    return WriteScreenProgress(stream, GetSubsetCount() != 0 ? m_aSnapshot : kNone);
}

Result ScreenLayeredBase::LoadProgress(CStream* stream, u32) {
    m_aSnapshot.clear();
    // A level continued from the menu has no model yet; once loaded it has
    // one subset per object, so the object count is the one to expect.
    const u32 subsets = GetSubsetCount();
    return ReadScreenProgress(stream, subsets != 0 ? subsets : m_nObjectCount, &m_aSnapshot);
}

void ScreenLayeredBase::SnapshotObjectFlags() {
    const u32 subsets = GetSubsetCount();
    // The snapshot has one entry per subset; entries past the object count stay 0.
    m_aSnapshot.assign(subsets, 0);
    for (u32 i = 0; i < subsets && i < m_nObjectCount; ++i) m_aSnapshot[i] = m_aObjects[i].m_nFlags;
}

// Compares each object's flags with the last snapshot and skips exceptIndex; an index at or past
// the count exempts none. The snapshot is not refreshed here, so repeated calls compare against
// the same one. Returns true when at least one unlock fade began.
bool ScreenLayeredBase::ApplyObjectFlagChanges(u32 kind, u32 exceptIndex) {
    if (GetSubsetCount() == 0 || m_aSnapshot.empty()) return false;
    bool faded = false;
    const u32 count = std::min<u32>(static_cast<u32>(m_aSnapshot.size()), m_nObjectCount);
    for (u32 i = 0; i < count; ++i) {
        ScreenLayeredObject& object = m_aObjects[i];
        if (i == exceptIndex || object.m_nFlags == m_aSnapshot[i]) continue;
        // A fade still running ends at once; one that reached its end keeps its flags.
        if ((object.m_nFlags & OBJECT_FADING_IN) && object.m_fFade < 1.0f) {
            object.m_nFlags = (object.m_nFlags | OBJECT_VISIBLE) & ~(OBJECT_FADING_IN | OBJECT_FADING_OUT);
        } else if ((object.m_nFlags & OBJECT_FADING_OUT) && object.m_fFade > 0.0f) {
            object.m_nFlags &= ~(OBJECT_VISIBLE | OBJECT_FADING_IN | OBJECT_FADING_OUT);
        }
        // A tooltip unlock for this kind, or for any kind, becomes a plain unlock. A visible
        // object fades out from 1 and a hidden one fades in from 0.
        if ((object.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) && (object.m_nKind == kind || object.m_nKind == OBJECT_KIND_ANY)) {
            object.m_nFlags = (object.m_nFlags | OBJECT_UNLOCKED) & ~OBJECT_TOOLTIP_UNLOCKED;
            if (object.m_nFlags & OBJECT_VISIBLE) {
                object.m_nFlags |= OBJECT_FADING_OUT;
                object.m_fFade = 1.0f;
            } else {
                object.m_nFlags |= OBJECT_FADING_IN;
                object.m_fFade = 0.0f;
            }
            faded = true;
        }
    }
    return faded;
}

Result ScreenLayeredBase::PickObjectAt(u32 index, f32 x, f32 y, f32* u, f32* v) {
    const GameData* data = GetGameData();
    CMath* math = m_pContext ? m_pContext->m_pMath : nullptr;
    if (index >= m_nObjectCount || !data || !math || !m_pCollisionObject) return ERR_FAIL;
    const ScreenLayeredObject& object = m_aObjects[index];
    // Parallax shifts the reference point: reference x 100, view x 40 and parallax 0.5 give 120.
    CVector3 position(object.m_vReference[0] + data->m_vViewPosition[0] * object.m_fParallaxX,
                      object.m_vReference[1] + data->m_vViewPosition[1] * object.m_fParallaxY,
                      object.m_vReference[2]);
    const f32* matrix = nullptr;
    // Tooltip screens use the collision object's own matrix, interface objects the overlay view,
    // and everything else the level view.
    if (IsTooltipType(m_nType)) {
        matrix = m_pCollisionObject->m_pMatrix;
    } else if (object.m_nFlags & OBJECT_INTERFACE) {
        matrix = data->m_mOverlayView;
    } else {
        matrix = data->m_mLevelView;
        // The vertices carry the matrix's translation; the position only its rotation and scale.
        CVector3 moved;
        CVector3 translation;
        math->Vec3TransformXYZ(&moved, position.x, position.y, position.z, matrix);
        math->MatrixGetTranslation(&translation, matrix);
        position = CVector3(moved.x - translation.x, moved.y - translation.y, moved.z - translation.z);
    }
    if (!matrix) return ERR_FAIL;
    // The ray starts at z 1 and points down -Z, from the point taken relative to the object's
    // position.
    const f32 point[3] = {x - position.x, y - position.y, 1.0f};
    if (Failed(HitTestSubObject(m_pCollisionObject, matrix, index, point, nullptr, nullptr))) return ERR_FAIL;
    // The collision hit alone decides the result. The scene hit only supplies texture coordinates,
    // and a miss there leaves u and v unchanged.
    if (u && v && m_pSceneObject) HitTestSubObject(m_pSceneObject, matrix, index, point, u, v);
    return ERR_OK;
}

Result ScreenLayeredBase::HitTestSubObject(C3DObject* object, const f32* matrix, u32 subset, const f32* point,
                                           f32* u, f32* v) {
    CMath* math = object && object->m_pContext ? object->m_pContext->m_pMath : nullptr;
    if (!math || !matrix || !point || subset >= object->m_nSubsetCount || !object->m_pCurrentIndexTable ||
        subset >= object->m_pCurrentIndexTable->m_nRecordCount) {
        return ERR_FAIL;
    }
    S3DIndexRecord record = {};
    object->GetSubsetRecord(subset, &record);
    const CVector3 origin(point[0], point[1], point[2]);
    const CVector3 direction(0.0f, 0.0f, -1.0f);
    Result hit = ERR_FAIL;
    object->Lock();
    // Indices are read three at a time as separate triangles; the search stops at the first hit,
    // and one or two leftover indices are ignored.
    for (u32 k = 0; k + 2 < record.m_nIndexCount && hit == ERR_FAIL; k += 3) {
        u32 vertices[3];
        // A triangle that names a vertex outside the mesh is no part of it.
        if (!object->SubsetVertex(record, k, &vertices[0]) || !object->SubsetVertex(record, k + 1, &vertices[1]) ||
            !object->SubsetVertex(record, k + 2, &vertices[2])) {
            continue;
        }
        CVector3 corners[3];
        for (u32 c = 0; c < 3; ++c) {
            f32 p[3];
            object->GetVertexPosition(p, vertices[c]);
            math->Vec3TransformXYZ(&corners[c], p[0], p[1], p[2], matrix);
        }
        f32 w1 = 0.0f;
        f32 w2 = 0.0f;
        // Two-sided: any answer but 0 is a hit.
        if (math->RayTriangleIntersect(&origin, &direction, &corners[0], &corners[1], &corners[2], &w1, &w2) ==
            0.0f) {
            continue;
        }
        hit = ERR_OK;
        if (u && v) {
            f32 uv[3][2];
            for (u32 c = 0; c < 3; ++c) object->GetVertexUV0(uv[c], vertices[c]);
            *u = uv[0][0] + (uv[1][0] - uv[0][0]) * w1 + (uv[2][0] - uv[0][0]) * w2;
            *v = uv[0][1] + (uv[1][1] - uv[0][1]) * w1 + (uv[2][1] - uv[0][1]) * w2;
        }
    }
    // Vertex reads are bracketed by Lock and Unlock on the object.
    object->Unlock(0);
    return hit;
}
