#pragma once
// The common base of the playable level kinds. A level's play is a sequence
// of records, each with its music, texts, ambient sounds and the action lists
// that run when it starts and ends. The base owns the records, the exits
// (which scene object leads to which level), the queue of in-game texts the
// world's "ingame" popup shows, the two ambient sound timers, the stars that
// reward the player with hints or time, and the stepping through help pages.
// The kinds play the level itself and call these operations.
#include <memory>
#include <vector>

#include "Kestrune/actions/ParamActionList.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/LevelPart.h"

class GameContext;
class CPopupText;

// Level states the base knows: a record starts in 14; in 6 the level waits
// for the player to choose an exit.
constexpr u32 LEVEL_STATE_RECORD_START = 14;
constexpr u32 LEVEL_STATE_CHOOSE_EXIT = 6;
// The help kind of a level that names none of its own.
constexpr u32 LEVEL_HELP_KIND_DEFAULT = 9;
// The most stars a level holds, whatever the parameter or a profile says.
constexpr u32 LEVEL_STAR_CAP = LEVEL_MAX_STARS;
// Draws a star's place may take before the last one stands.
constexpr u32 STAR_PLACEMENT_DRAWS = 64;
// "MISSING STRING !!!" and its terminator.
constexpr u32 LEVEL_MISSING_TEXT_UNITS = 19;

// A record's action lists, opening lists first.
enum LevelListIndex : u32 {
    LEVEL_LIST_OPEN_SHOW,
    LEVEL_LIST_OPEN_HIDE,
    LEVEL_LIST_OPEN_LOCK,
    LEVEL_LIST_OPEN_UNLOCK,
    LEVEL_LIST_OPEN_LOCK_TOOLTIPS,
    LEVEL_LIST_OPEN_UNLOCK_TOOLTIPS,
    LEVEL_LIST_CLOSE_LOCK_TOOLTIPS,
    LEVEL_LIST_CLOSE_UNLOCK_TOOLTIPS,
    LEVEL_LIST_CLOSE_UNLOCK_PARAMS,
    LEVEL_LIST_CLOSE_SHOW,
    LEVEL_LIST_CLOSE_HIDE,
    LEVEL_LIST_CLOSE_LOCK,
    LEVEL_LIST_CLOSE_UNLOCK,
    LEVEL_LIST_COUNT,
};
static_assert(LEVEL_LIST_COUNT == LEVEL_RECORD_LIST_COUNT);

// The common part of every kind's record; a kind's record derives from it.
struct LevelRecord {
    virtual ~LevelRecord() = default;
    // The record's entries of the scene objects (from the screen part).
    std::unique_ptr<ScreenEntryTable> m_pEntries;
    // The file's fields. The waiting, start and leave entries change in play
    // (the state block keeps them); the lists play as m_apLists.
    LevelRecordData m_data;
    RecordEntry m_objective;       // from the state block, not the file
    RecordEntry m_leaveObjective;  // from the state block, not the file
    std::unique_ptr<ParamActionList> m_apLists[LEVEL_LIST_COUNT];
    // The timers of m_data's ambient sounds.
    LevelAmbientProgress m_aAmbientTimers[LEVEL_AMBIENT_SOUND_COUNT];

    // Takes the file's fields and makes the 13 lists; ERR_OUTOFMEMORY when a list cannot be made.
    Result Assign(WorldContext* context, const LevelRecordData& data);
};

class ScreenLayeredLevelBase : public ScreenLayeredBase {
public:
    ScreenLayeredLevelBase(WorldContext* context, u32 index);
    ~ScreenLayeredLevelBase() override;

    // The star table for "STARS"/"STARS_COUNT_PER_LEVEL" stars (below 0 none,
    // at most LEVEL_STAR_CAP).
    Result Init() override;
    Result Release() override;
    void Draw() override {}
    // "%s_level_%d" .obj, .ani and .col models.
    Result LoadReleaseModel() override;
    Result SaveState(CStream* stream) override;
    Result SaveProgress(CStream* stream) override;
    // ERR_FAIL unless the stored record count is the level's own and the
    // current record is one of them; no star is active afterwards.
    Result LoadState(CStream* stream, u32 version) override;
    // The stored star table replaces the level's; the record's music restarts.
    Result LoadProgress(CStream* stream, u32 version) override;
    // The screen part, then the level part; adds the records to the game's record count.
    Result ReadReleaseData(CStream* stream) override;

    u32 GetRecordParam() override;
    bool IsFinishing() override { return false; }
    f32 GetZoomRatio() override { return 0.0f; }
    f32 GetRecordFloat() override;
    bool GetRecordFlag4() override;
    bool GetRecordFlag12() override;
    bool IsSubModeEnabled() override { return false; }
    bool GetRecordFlag13() override;
    bool GetRecordFlag14() override;
    bool GetRecordFlag15() override;
    bool GetRecordFlag14Ex() override;
    bool IsPausedOrFlag14() override;
    bool GetRecordFlag24() override;
    void SetRecordParam(u32 record) override { m_nCurrentRecord = record; }

    void PlayRecordSounds() override;
    Result StartRecord(u32 state) override;
    void EndRecord() override;
    // Makes m_nRecordCount records with NewRecord.
    Result AllocRecords() override;
    std::unique_ptr<ScreenEntryTable>* GetRecord(u32 index) override;

    i32 PeekIngameText() const override;
    // Nothing on an empty queue.
    void PopIngameText() override;
    i32 GetWaitingText(i32 record) override;
    void ClearWaitingText() override { m_nWaitingText = RECORD_ENTRY_NONE; }
    u16 GetWaitingTextSound() const override;

    virtual u32 GetHelpKind() { return LEVEL_HELP_KIND_DEFAULT; }
    virtual bool IsRecordFlag51() { return false; }
    // Stars and their refills run only while a level is not paused.
    virtual bool IsPaused() { return true; }
    virtual bool IsHelpAllowed() { return true; }
    virtual bool IsHintEnabled() { return true; }
    // Stops the world's timer screen and clears the time-out flag.
    virtual Result StopTimer(u32 seconds);
    // The time-out reaction: the record is cut short and the level waits.
    virtual void StartTimer();
    // Stops the ambient sounds and ends the game.
    virtual void EndGame();
    virtual Result UpdateLevelEnd() { return ERR_OK; }
    // Draws the exit objects; with sway and t > 0 they sway instead of following the view.
    virtual void DrawExitObjects(bool sway, f32 t);
    virtual void OnLeaveLevel() {}
    virtual Result OnHintCharged() { return ERR_OK; }
    // Offers a star.
    virtual void UseHint();
    virtual u32 GetFirstHelpPage() { return 0; }
    virtual u32 GetLastHelpPage() { return 0; }
    virtual bool IsHelpPageSkipped(u32) { return false; }
    virtual void ShowFirstHelpPage(u32, u32);
    virtual bool CanShowPreviousHelpPage();
    // ERR_FAIL past the first page; the page stays where the walk left it.
    virtual Result ShowPreviousHelpPage();
    virtual bool CanShowNextHelpPage();
    // ERR_FAIL past the last page; the page stays where the walk left it.
    virtual Result ShowNextHelpPage();
    virtual void ShowHelpPage() {}
    virtual void DrawHelpPage() {}
    virtual void DrawEndPanel() {}
    // True when the view is free, not at its full zoom and the record does not say otherwise.
    virtual bool IsWaiting();
    virtual i32 PickObject(f32, f32) { return -1; }
    // (object, u, v): 0 when the object's mask holds the picture point.
    virtual Result OnObjectFound(u32, f32, f32) { return ERR_FAIL; }
    // A kind's record, with the common part first.
    virtual std::unique_ptr<LevelRecord> NewRecord() { return std::make_unique<LevelRecord>(); }

    void QueueIngameText(u32 id);
    void UpdateAmbientSounds();
    void ResetAmbientSounds();
    void PlaceStars();
    // With no star nothing becomes active; with one it becomes active unless it is.
    void ShowNextStar();
    void UpdateStarFades();
    Result TryCollectStar(f32 x, f32 y, i32 object);
    void DrawStar(i32 object, bool sway, f32 t);
    void DrawStarOnObject(i32 object, bool sway, f32 t);
    // The end panel's star at the screen's horizontal centre, or at x.
    void DrawEndPanelStar(f32 y);
    void DrawEndPanelStar(f32 x, f32 y);
    // The end panel: the star, the "tuto" text's first line above it and the rest below.
    void DrawEndPanelTexts();
    // An end panel's text, its first line feed parting the title from the
    // rest, centred on x at the given heights; the star, centred on x too,
    // only where starY is not negative.
    void DrawEndPanelTexts(const char16_t* text, f32 x, f32 titleY, f32 starY, f32 restY);
    void DrawHelpPopup();
    // In level state 6: the exit under both the press and the mouse is taken.
    Result ClickExit(f32 x, f32 y);
    // A refused level request ends the game.
    Result TakeExit(u32 object);

    // The drawing position of object i, following the view or swaying.
    void ExitPosition(const ScreenLayeredObject& object, bool sway, f32 t, f32* position) const;
    // Object i's subset of the scene model at its drawing position with its
    // animation tracks, faded or plainly visible; the scene model uses its
    // own matrix and is loaded, the index is below the subsets.
    void DrawAnimatedObject(u32 i, bool sway, f32 t);
    // Record i, or null beyond the records.
    LevelRecord* GetLevelRecord(u32 index) const;
    // The current record, or null.
    LevelRecord* CurrentRecord() const { return GetLevelRecord(m_nCurrentRecord); }
    GameContext* World() const;
    u32 GetStarCount() const { return static_cast<u32>(m_aStars.size()); }

    u32 m_nCurrentRecord = 0;
    u32 m_nLevelState = LEVEL_STATE_RECORD_START;
    std::vector<LevelExit> m_aExits;
    u32 m_nWaitingText = RECORD_ENTRY_NONE;
    std::vector<u32> m_aQueue;  // oldest first
    u8 m_bRecordAborted = 0;
    u8 m_bTimeOut = 0;
    std::vector<StarRecord> m_aStars;
    u16 m_nActiveStar = LEVEL_NO_ACTIVE_STAR;
    f32 m_fStarAngle = 0.0f;
    std::vector<std::unique_ptr<LevelRecord>> m_apRecords;

protected:
    // The entry is set aside from the manager's sweep (unless closed) and
    // played unless the sounds volume is 0.
    void PlayPinnedSound(u16 sound);
    // The sound the record gives to the first exit pair leading to level.
    void PlayLevelPairSound(const LevelRecord* record, i32 level);
    // Runs the lists in order, then lets the close-ups check their completion.
    void ExecuteLists(LevelRecord* record, std::initializer_list<LevelListIndex> lists);
    // Both timers of the record restart with fresh delays.
    void RestartAmbientTimers(LevelRecord* record);
    f32 DrawAmbientDelay(const LevelAmbientSound& sound);
    // The record's music, loaded and started at the fade's full level.
    void PlayRecordMusic(const LevelRecord* record, bool force);
    // Places the star sprite over the active star; false when none is to be drawn.
    bool PlaceStarSprite(i32 object, bool sway, f32 t, bool rotate);
    CPopupText* HelpPopup() const;
    // The game strings line id, or "MISSING STRING !!!" (in the font's codes,
    // written into missing) when the table has no such line.
    const char16_t* GameText(u32 id, char16_t (&missing)[LEVEL_MISSING_TEXT_UNITS]) const;
    // GameText of a tutorial entry's line; *id is the line (0xFFFFFFFF for an
    // entry past the table).
    const char16_t* TutorialText(u32 entry, u32* id, char16_t (&missing)[LEVEL_MISSING_TEXT_UNITS]) const;
    // Walks the skipped pages below (down) or above page.
    i64 SkipHelpPages(i64 page, bool down);
};
