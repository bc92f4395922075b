#pragma once
// The find-the-objects level: an illustrated scene of layered objects in
// which the player clicks the objects the toolbar lists. A record plays a
// chain of modes (finding extra, hidden, collection or bonus objects, then
// navigation or a quiz); each finding mode builds its list at its start.
// Picking is pixel-precise through 1-bit masks; objects may sparkle, bring
// companions along or punish a click (negative objects). The silhouette
// model holds one quad per object, from which the toolbar draws its entries.
#include <memory>
#include <vector>

#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "KestruneFormats/ZubPart.h"

class C3DObject;
class CParameters;
class CParticule;

// Object kinds of this scene (the others are the screen framework's).
constexpr u32 OBJECT_KIND_EXTRA = 0;
constexpr u32 OBJECT_KIND_COLLECTION = 2;
constexpr u32 OBJECT_KIND_BONUS = 3;
// Kinds the object pass neither draws nor picks.
constexpr u32 OBJECT_KIND_UNPICKED_5 = 5;
constexpr u32 OBJECT_KIND_UNPICKED_10 = 10;

// The scene's modes (ZUB_MODE_*) are the format library's; the level state
// holds one. 0 to 3 are the finding modes, each with its entry in the record.
static_assert(ZUB_MODE_NAVIGATION == LEVEL_STATE_CHOOSE_EXIT && ZUB_MODE_RECORD_START == LEVEL_STATE_RECORD_START);
constexpr u8 ZUB_NO_ANSWER = 0xFF;

inline bool IsZubFindingMode(u32 mode) { return mode < ZUB_MODE_ENTRY_COUNT; }
// A mode's short code: "XO", "HO", "CO" or "BO" for the finding modes (as
// the time-attack keys name them), "NAV", "QUIZ", else "?".
const char16_t* ZubModeCode(u32 mode);

// The scene's help kinds (the profile's help flags) and the pages of the whole help.
enum ZubHelpKind : u32 {
    ZUB_HELP_WHOLE = 0,
    ZUB_HELP_SWITCH = 1,
    ZUB_HELP_SWITCH_ONLY = 2,  // not chosen by the scene
    ZUB_HELP_FLASHLIGHT = 3,
    ZUB_HELP_INVENTORY = 4,
};
constexpr u32 ZUB_HELP_FIRST_PAGE = 1;
constexpr u32 ZUB_HELP_LAST_PAGE = 14;

// A 1-bit mask of an object's picture, 32 pixels a word, lowest bit first,
// rows in the order the engine keeps the picture's rows.
// A fade in below 1 or a fade out above 0 is still running.
inline bool IsFading(const ScreenLayeredObject& o) {
    return ((o.m_nFlags & OBJECT_FADING_IN) && o.m_fFade < 1.0f) ||
           ((o.m_nFlags & OBJECT_FADING_OUT) && o.m_fFade > 0.0f);
}

struct ZubMask {
    u32 m_nCount = 0;
    std::vector<u32> m_pWords;  // m_nCount words
};

// What a quiz answer leads to.
struct ZubOutcome {
    u32 m_nMessage = RECORD_ENTRY_NONE;
    std::unique_ptr<ParamActionList> m_pAddinTooltips;
    std::unique_ptr<ParamActionList> m_pShowObjects;
    std::unique_ptr<ParamActionList> m_pHideObjects;
    std::unique_ptr<ParamActionList> m_pLockObjects;
    std::unique_ptr<ParamActionList> m_pUnlockObjects;
    std::unique_ptr<ParamActionList> m_pUnlockParams;
    i32 m_nRecord = -1;
    i32 m_nLevel = -1;
    u16 m_nSound = LEVEL_SOUND_NONE;
};

struct ZubAnswer {
    u8 m_bCorrect = 0;
    u32 m_nText = RECORD_ENTRY_NONE;  // none: no answer in this place
    ZubOutcome m_right;  // its lists exist only for a correct answer
    ZubOutcome m_wrong;
};

// One finding mode of a record.
struct ZubModeEntry {
    u8 m_nSparkleEffect = 0;
    u8 m_nBurstEffect = 0;
    RecordEntry m_objective;  // from the state block, not the file
    RecordEntry m_msgStart;
    RecordEntry m_msgEnd;
    u8 m_bRandom = 0;
    u32 m_nTimerSeconds = ZUB_NO_TIMER;
    u8 m_bFlashlight = 0;
    u8 m_nKept = 0;
    u8 m_bAnyEnabled = 0;
    i32 m_next[2] = {-1, -1};  // record, level
    u32 m_nNextMode = ZUB_MODE_NAVIGATION;
    std::unique_ptr<ParamActionList> m_pLockTooltips;
    std::unique_ptr<ParamActionList> m_pUnlockTooltips;
    std::vector<u32> m_pListObjects;  // object indices; empty: every object of the mode's kind
    u16 m_nListObjects = 0;
};

// The objects an object shows while it is shown (low 16 bits of each entry).
struct ZubCompanions {
    u16 m_nValue = 0;
    std::vector<u32> m_pEntries;
    u16 m_nCount = 0;
};

struct ZubRecord : LevelRecord {
    u32 m_nToolbarMaxShown = 0;
    u32 m_nRandomGroups = 0;
    u32 m_nFirstMode = 0;
    // Per scene object.
    std::vector<u8> m_pNoEffect;
    std::vector<u8> m_pEffectDone;  // runtime
    std::vector<u8> m_pSparkle;
    std::vector<CParticule*> m_pEmitters;  // runtime: the object's sparkle, or null
    std::unique_ptr<ParamActionList> m_pNegativeObjects;
    i32 m_nNegativeRecord = -1;
    i32 m_nNegativeLevel = -1;
    u32 m_nNegativeMode = ZUB_MODE_RECORD_START;
    RecordEntry m_msgNegative;
    u8 m_nNegativeEffect = 0;  // from the state block, not the file
    std::unique_ptr<ParamActionList> m_pInterfaceObjects;
    ZubModeEntry m_aModes[ZUB_MODE_ENTRY_COUNT];
    std::vector<ZubCompanions> m_pCompanions;  // per scene object
    std::vector<u16> m_pCompanionCounts;       // per scene object, runtime
    u16 m_nAnySound = LEVEL_SOUND_NONE;
    u8 m_nAnySparkleEffect = 0;
    u8 m_nAnyBurstEffect = 0;
    u32 m_nQuizQuestion = ZUB_QUIZ_NONE;
    u32 m_nQuizLayout = 0;  // 1: one column, else two
    ZubAnswer m_aAnswers[ZUB_ANSWER_COUNT];
    u16 m_aFoundSounds[ZUB_SOUND_KIND_COUNT] = {LEVEL_SOUND_NONE, LEVEL_SOUND_NONE, LEVEL_SOUND_NONE,
                                                  LEVEL_SOUND_NONE};
    u16 m_aListSounds[ZUB_SOUND_KIND_COUNT] = {LEVEL_SOUND_NONE, LEVEL_SOUND_NONE, LEVEL_SOUND_NONE,
                                                 LEVEL_SOUND_NONE};
};

class ScreenLayeredLevelZub : public ScreenLayeredLevelBase {
public:
    ScreenLayeredLevelZub(WorldContext* context, u32 index);
    ~ScreenLayeredLevelZub() override;

    // The level base, then the silhouette object.
    Result Init() override;
    // The records' scene parts, the level base, the silhouette, the item
    // sizes and the masks.
    Result Release() override;
    void Update() override;
    void Draw() override;
    Result OnMouseDown(f32 x, f32 y) override;
    Result OnMouseMove(f32 x, f32 y, f32 z) override;
    Result OnMouseUp(f32 x, f32 y) override;
    Result OnMouseClick(f32 x, f32 y) override;
    // The level base's models, then "%s_level_%d.sil.3dx" into the silhouette.
    Result LoadReleaseModel() override;
    Result UnloadReleaseModel() override;
    Result SaveState(CStream* stream) override;
    // ERR_FAIL unless the stored record count is the level's.
    Result LoadState(CStream* stream, u32 version) override;
    // The level base's; LoadProgress then lays the quiz out again and
    // restarts the current mode's sparkles.
    Result SaveProgress(CStream* stream) override;
    Result LoadProgress(CStream* stream, u32 version) override;
    // The level base's parts, then the scene's; modes, object and mask
    // indices are checked, and a record needs its object entry table.
    Result ReadReleaseData(CStream* stream) override;
    bool IsFinishing() override;
    bool IsSubModeEnabled() override;
    bool GetRecordFlag14Ex() override;
    bool IsPausedOrFlag14() override;
    bool GetScreenFlag47() override;
    C3DObject* GetSilhouette() override { return m_pSilhouette; }

    void PlayRecordSounds() override;
    Result StartRecord(u32 mode) override;
    void EndRecord() override;
    bool ApplyObjectFlagChanges(u32 kind, u32 exceptIndex) override;
    std::unique_ptr<LevelRecord> NewRecord() override { return std::make_unique<ZubRecord>(); }

    bool IsPaused() override;
    Result StopTimer(u32 seconds) override;
    void StartTimer() override;
    Result UpdateLevelEnd() override;
    void OnLeaveLevel() override;
    void UseHint() override;
    bool IsWaiting() override;
    i32 PickObject(f32 x, f32 y) override;
    Result OnObjectFound(u32 index, f32 u, f32 v) override;

    // Play.
    virtual void ZubTakeObject(u16 index, bool chained, u16 origin);
    virtual Result ZubOpenLinkedTooltip(u16 index, u8 sparkleEffect);
    virtual Result ZubAdvanceMode(bool restart, const i32 next[2]);
    virtual Result ZubOnNegativeDone(u32 index);
    virtual u32 ZubNextMode();
    virtual void ZubStartSparkles();
    virtual u32 ZubUpdateFades();
    virtual void ZubDrawObjects();
    // Quiz (ScreenLayeredLevelZubQuiz.cpp). The layout wraps the question and
    // the answers into the game data's text areas and deals the answers to
    // the four places; the draw darkens the scene, shows them and takes a pick
    // or, while an answer is picked, the validate button (0 when it used one,
    // else ERR_FAIL). ZubValidateAnswer runs the picked answer's outcome once:
    // the pick is spent, so the button goes until the next pick (ERR_FAIL
    // without a pick).
    virtual void ZubLayoutQuiz();
    virtual Result ZubUpdateQuiz();
    virtual Result ZubDrawQuiz();
    virtual Result ZubValidateAnswer();
    // The virtual point in the middle of answer a's text as the quiz draws
    // it, where a click picks it; ERR_FAIL when the answer has no text or
    // there is no font to measure it.
    Result ZubAnswerPoint(u8 answer, f32* point) const;

    // Help (ScreenLayeredLevelZubHelp.cpp). Until the first visit's page has
    // been seen the kind is the whole help and every page counts as skipped;
    // then each tutorial not yet seen whose page applies, then the whole help.
    u32 GetHelpKind() override;
    u32 GetFirstHelpPage() override;
    u32 GetLastHelpPage() override;
    bool IsHelpPageSkipped(u32 page) override;
    // The page's text into the "tuto" popup, and its illustration.
    void ShowHelpPage() override;
    void DrawHelpPage() override;
    // The tutorial table's entry of a page's text; 0xFFFFFFFF for no page.
    u32 GetHelpPageEntry(u32 page);

    // Record i, or null beyond the records.
    ZubRecord* GetZubRecord(u32 index) const { return static_cast<ZubRecord*>(GetLevelRecord(index)); }
    ZubRecord* CurrentZubRecord() const { return GetZubRecord(m_nCurrentRecord); }
    // The current finding mode's entry, or null outside the finding modes.
    ZubModeEntry* CurrentModeEntry() const;
    // The toolbar size of object i (width, height), or null.
    const f32* ItemSize(u32 index) const;

    u8 m_aAnswerOrder[ZUB_ANSWER_COUNT] = {};
    u8 m_nSelectedAnswer = ZUB_NO_ANSWER;
    // The answer whose outcome ran last, for the record's end (its level's
    // sound); none until one runs.
    u8 m_nValidatedAnswer = ZUB_NO_ANSWER;
    i32 m_nPendingNegative = -1;
    u8 m_bBusy = 0;
    u8 m_bNegativeWasVisible = 1;
    C3DObject* m_pSilhouette = nullptr;
    std::vector<f32> m_pItemSizes;  // width, height per scene object
    f32 m_fSwing = 0.0f;
    u8 m_bToolbarSwitch = 0;
    u8 m_bSwingDone = 0;
    std::unique_ptr<ZubMask[]> m_pMasks;
    u8 m_nMaskCount = 0;
    ScreenLayeredBase* m_pLinkedTooltip = nullptr;
    i32 m_nTargetObject = -1;

    // The time-attack values of the external parameters for the level's
    // number (from 1): each finding mode the record walks from its first mode
    // takes "TIME_ATTACK" "LEVEL_%d_PARAM_%d_EXTRA_SECONDS_ON_<XO|HO|CO|BO>"
    // (-1: no timer), and a record starting in a finding mode keeps
    // "ZOOM_RATIO" "LEVEL_%d_PARAM_%d_EXTRA_ZOOM".
    void ReadTimeAttackKeys(CParameters* external, u32 level);

    // The world's screen factory.
    static ScreenLayeredBase* Make(WorldContext* context, u32 index);

private:
    // ERR_FAIL unless every record has its entry table, every chained entry
    // names an object and, with masks, every object's mask is one of them.
    Result CheckEntryTables(const ZubTrailer& trailer);
};
