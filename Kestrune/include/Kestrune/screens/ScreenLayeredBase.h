#pragma once
// The game's screens: every level, close-up, menu scene, the labels layer
// and the timer overlay is a layered screen: a scene model whose subsets are
// the screen's scene objects, a collision model for picking, optional
// per-object animations and the object table of the screen's release file.
#include <memory>
#include <vector>

#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ScreenTypes.h"
#include "Vask3D/3DObjectModifier.h"
#include "Vask3D_ToolBox/ManagedObject.h"
#include "Vask3D_ToolBox/StringsManager.h"

class C3DObject;
class C3DObjectRaw;
class CSoundsManager;
class CStream;
struct GameData;
struct SoundEntry;

// Modifier types of an object's animation entry.
constexpr u32 ANIMATION_TRACK_COUNT = MODIFIER_TYPE_COUNT;

// The language table of the options file and the strings manager; the code
// of a row names the language's files.
constexpr u32 LANGUAGE_TABLE_COUNT = LANGUAGE_COUNT;
inline constexpr const LanguageInfo (&LANGUAGE_TABLE)[LANGUAGE_TABLE_COUNT] = LanguageTable;

// An animation entry: the modifier's own Release runs before it is deleted.
struct ModifierDeleter {
    void operator()(C3DObjectModifier* modifier) const { DestroyObjectModifier(modifier); }
};
using ModifierPtr = std::unique_ptr<C3DObjectModifier, ModifierDeleter>;

// What GetTooltipState answers for a screen that is not a close-up.
constexpr u32 TOOLTIP_STATE_NONE = 0xFFFFFFFFu;
// Close-up states: open, closed, opening, closing.
constexpr u32 TOOLTIP_STATE_OPEN = 0;
constexpr u32 TOOLTIP_STATE_CLOSED = 1;
constexpr u32 TOOLTIP_STATE_OPENING = 2;
constexpr u32 TOOLTIP_STATE_CLOSING = 3;

// "name.<code>.ext" from "name.ext" for a language index; ERR_FAIL without a
// dot, for an unknown language, an extension beyond 31 units or an output
// that does not fit outSize units.
Result BuildLocalizedFileName(const char16_t* name, u32 language, char16_t* out, u32 outSize);

class ScreenBase : public CManagedObject {
public:
    ScreenBase(WorldContext* context, u32 index);
    ~ScreenBase() override = default;

    virtual Result OnMouseDown(f32, f32) { return ERR_FAIL; }
    virtual Result OnMouseMove(f32, f32, f32) { return ERR_FAIL; }
    virtual Result OnMouseUp(f32, f32) { return ERR_FAIL; }
    virtual Result OnMouseClick(f32, f32) { return ERR_FAIL; }
    // A close-up's click while it is closed: ERR_OK when it opened.
    virtual Result OnMouseClickClosed(f32, f32) { return ERR_FAIL; }
    virtual Result LoadReleaseModel();
    virtual Result UnloadReleaseModel();
    // Loads a ".3dx" model by the world's resource mode into target.
    virtual Result LoadModelFile(const char16_t* name, C3DObject* target);
    virtual Result SaveState(CStream*) { return ERR_OK; }
    virtual Result SaveProgress(CStream*) { return ERR_OK; }
    virtual Result LoadState(CStream*, u32) { return ERR_OK; }
    virtual Result LoadProgress(CStream*, u32) { return ERR_OK; }
    virtual Result ReadReleaseData(CStream* stream);
    virtual u32 GetRecordParam() { return 0; }
    virtual bool IsFinishing() { return false; }
    virtual f32 GetZoomRatio() { return 1.0f; }
    virtual f32 GetRecordFloat() { return 1.0f; }
    virtual bool GetRecordFlag4() { return false; }
    virtual bool GetRecordFlag12() { return false; }
    virtual bool IsSubModeEnabled() { return false; }
    virtual bool GetRecordFlag13() { return false; }
    virtual bool GetRecordFlag14() { return false; }
    virtual bool GetRecordFlag15() { return false; }
    virtual bool GetRecordFlag14Ex() { return false; }
    virtual bool IsPausedOrFlag14() { return false; }
    // Makes a record the level's current one (its "param"); screens without
    // records ignore it. The caller has checked record < m_nRecordCount.
    virtual void SetRecordParam(u32) {}
    // Replaces each texture name by its variant in the current language when
    // the pack has one.
    virtual Result LocalizeTextureNames(C3DObjectRaw* raw);

    GameData* GetGameData() const;

    u8 m_bModelLoaded = 0;
    u8 m_bVisible = 1;
    u16 m_nIndex;
    u32 m_nType = 0;
    u8 m_bAvailable = 1;
};

class ScreenLayeredBase : public ScreenBase {
public:
    ScreenLayeredBase(WorldContext* context, u32 index);
    ~ScreenLayeredBase() override;

    Result Init() override;
    Result Release() override;
    // The unload of every layered kind: the animations and both objects'
    // meshes go; the objects stay for the next LoadReleaseModel.
    Result UnloadReleaseModel() override;
    Result SaveState(CStream* stream) override;
    Result SaveProgress(CStream* stream) override;
    Result LoadState(CStream* stream, u32 version) override;
    Result LoadProgress(CStream* stream, u32 version) override;
    // The screen part: calls AllocRecords when there are records, moves each
    // record's entry table into GetRecord's slot (a kind whose GetRecord
    // answers null reads none) and adds the objects to the game's element count.
    Result ReadReleaseData(CStream* stream) override;

    // A missing loose file is success without animations; an object count
    // other than the screen's fails.
    virtual Result LoadAnimationFile(const char16_t* name);
    virtual Result ReleaseModelData();
    virtual void PlayRecordSounds() {}
    virtual Result StartRecord(u32) { return ERR_OK; }
    virtual void EndRecord() {}
    virtual void SnapshotObjectFlags();
    // True when a fade was started.
    virtual bool ApplyObjectFlagChanges(u32 kind, u32 exceptIndex);
    virtual bool GetRecordFlag24() { return false; }
    virtual bool GetScreenFlag46() { return false; }
    virtual bool GetScreenFlag47() { return false; }
    // The find-the-objects level's silhouette object, one subset per object:
    // the toolbar draws its entries' pictures from it. Null for other kinds.
    virtual C3DObject* GetSilhouette() { return nullptr; }
    // Makes the record array for m_nRecordCount records.
    virtual Result AllocRecords() = 0;
    // Where record i keeps its entry table, or null when the kind keeps none.
    virtual std::unique_ptr<ScreenEntryTable>* GetRecord(u32 index) = 0;

    // The close-up interface of the action lists and the world's lock steps.
    // A screen that is not a close-up answers TOOLTIP_STATE_NONE and ignores
    // the rest.
    virtual u32 GetTooltipState() const { return TOOLTIP_STATE_NONE; }
    virtual void SetTooltipState(u32) {}
    virtual void SetTooltipLocked(u8) {}
    // (key, target key, fade): toggles the object of the target with those two keys.
    virtual Result AddinObject(u32, u32, u8) { return ERR_OK; }

    // The texts a level or a close-up has for the world's popups. A screen
    // with none answers -1 and ignores the rest.
    // The first pending in-game text (a level's queue), or -1.
    virtual i32 PeekIngameText() const { return -1; }
    virtual void PopIngameText() {}
    // The first pending text of a close-up's queue, or -1.
    virtual i32 PeekText() const { return -1; }
    virtual void PopText() {}
    // The level's waiting text for a record (-1: the current one), or -1.
    virtual i32 GetWaitingText(i32) { return -1; }
    virtual void ClearWaitingText() {}
    // The current record's waiting text sound, 0xFFFF for none.
    virtual u16 GetWaitingTextSound() const { return 0xFFFF; }

    // ERR_FAIL when object i is not hit at (x, y); u and v, when both are
    // given, receive the scene model's texture coordinates at the hit.
    Result PickObjectAt(u32 index, f32 x, f32 y, f32* u, f32* v);
    // Tests the ray from point along -z against the subset's triangles, each
    // vertex transformed by matrix; reads vertices and indices under a lock.
    static Result HitTestSubObject(C3DObject* object, const f32* matrix, u32 subset, const f32* point,
                                   f32* u, f32* v);
    // Subsets of the scene model (0 without one).
    u32 GetSubsetCount() const;
    // The animation of object i of a type, or null.
    C3DObjectModifier* GetAnimation(u32 object, u32 type) const;
    // The drawn objects' animation tracks, each doing nothing without its
    // track: the position track adds to position; the scale track scales the
    // scene model uniformly and the rotation track turns it about z; the
    // colour track's value or white; the alpha track's value (at most 255)
    // into alpha, false without one; the mesh tracks write the subset
    // themselves (the texture track only with withTexture).
    void AddAnimatedPosition(u32 object, f32* position) const;
    void ApplyAnimatedScaleAndRotation(u32 object) const;
    u32 GetAnimatedColour(u32 object) const;
    bool GetAnimatedAlpha(u32 object, u8* alpha) const;
    void EvaluateMeshTracks(u32 object, bool withTexture) const;

    f32 m_fBackgroundWidth;
    f32 m_fBackgroundHeight;
    // Kept for the derived screens: the close-up's opening progress, the
    // timer's fade progress, the menu scene's transition time and counter.
    f32 m_fProgress = 0.0f;
    f32 m_fCounter = 0.0f;
    C3DObject* m_pSceneObject = nullptr;
    C3DObject* m_pCollisionObject = nullptr;
    // Per object, ANIMATION_TRACK_COUNT modifiers; empty without an animation file.
    std::vector<ModifierPtr> m_aAnimations;
    std::vector<ScreenLayeredObject> m_aObjects;
    std::vector<u16> m_aOrder;
    u32 m_nObjectCount = 0;
    std::vector<u32> m_aSnapshot;  // empty: none taken
    u32 m_nRecordCount = 0;

protected:
    // After the models are loaded: one scene subset per object, and one
    // collision subset per object unless the kind has no collision model.
    Result CheckSubsetCount() const;
    // Object i's subset of the scene model from matrix (null: the identity)
    // translated to position, with its animation tracks, faded or plainly
    // visible; the scene model uses its own matrix and is loaded, the index
    // is below the subsets.
    void DrawAnimatedSubset(u32 i, const f32* matrix, const f32* position);
    // The sounds manager when the world has audio, else null.
    CSoundsManager* RecordSounds() const;
    // The manager's entry for a sound index of the release data: none for
    // 0xFFFF, without audio or with an empty list; an index beyond the list
    // takes entry 0.
    SoundEntry* RecordSoundEntry(u16 sound) const;
    // AddSound for such a sound index.
    void AddRecordSound(u16 sound, u8 loop);
    // The entry is played unless the sounds volume is 0.
    void PlayIndexedSound(u16 sound);
};

