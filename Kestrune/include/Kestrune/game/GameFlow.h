#pragma once
// What the screens, levels, close-ups, menus and overlays ask of the game
// above them: the flow requests, the view operations and the few steps of the
// close-ups and texts that only the world can take. The world implements
// them; a test implements them with a fake.
#include <string>

#include "VaskUtils/Types.h"

class ScreenLayeredBase;
struct RecordEntry;

class GameFlow {
public:
    virtual ~GameFlow() = default;

    // --- Levels and the story ---
    // A level asks for another level. A request outside the levels or for a
    // level that is not available is refused before the current level is
    // left; a granted one starts once no level text or fade is in the way.
    virtual Result RequestLevel(i32 index) = 0;
    // The current level asks for one of its records to be played.
    virtual Result RequestRecord(i32 record) = 0;
    // A set clear flag forgets the objective; otherwise a string index other
    // than -1 becomes it. The toolbar's buttons follow.
    virtual void SetObjective(const RecordEntry* entry) = 0;
    // The story's end; skipSave leaves the profile as it is.
    virtual void FinishGame(bool skipSave) = 0;
    // The level's end panel, after the fade.
    virtual void EnterLevelEndPanel() = 0;
    // The level being played, or nullptr when the current level is none of the levels.
    virtual ScreenLayeredBase* GetCurrentLevel() const = 0;
    // The current level shows the toolbar's switch.
    virtual u8 GetLevelToolbarFlag() const = 0;
    // The developer's skip of what the state shows.
    virtual void SkipPuzzle() = 0;
    // A mini-game level played on its own, from the bonus levels' screen.
    virtual Result StartBonusLevel(u32 level) = 0;

    // --- Menus, help and the toolbar's buttons ---
    // The current level's first help page, then the help state.
    virtual Result ShowHelp(u32 argument) = 0;
    virtual Result ReturnToMainMenu() = 0;
    virtual void Quit() = 0;
    virtual void ChangeLanguage(u32 language) = 0;
    // Null opens the waiting address; any other text becomes the waiting address.
    virtual void RequestOpenUrl(const char16_t* url) = 0;
    virtual void SetSoundVolume(f32 volume) = 0;
    virtual void SetMusicVolume(f32 volume, bool stopAtZero) = 0;
    virtual void OpenInGameMenu() = 0;
    virtual void OpenMoreBonus() = 0;
    virtual void ResumePlaying() = 0;
    // The objective shows in its popup.
    virtual void ShowObjective() = 0;
    // Empties the slot's file and its record; clearName also empties its name.
    virtual Result ClearProfile(u32 slot, bool clearName) = 0;
    // Saves the slot's profile, except in bonus play mode.
    virtual Result AutoSaveProfile(u32 slot) = 0;
    // Whether the world's load ran to its end.
    virtual bool IsLoadCompleted() const = 0;

    // --- The view of the current level ---
    virtual void RequestViewReset() = 0;
    // True when the view cannot zoom.
    virtual bool IsZoomedOut() const = 0;
    // The view jumps to a point given as fractions of the level.
    virtual void MoveViewTo(const f32* target) = 0;
    // An automatic move to a point of the level at a zoom (-1: the fit zoom).
    virtual void MoveViewToPoint(f32 x, f32 y, f32 zoom) = 0;
    virtual void MoveViewToRightTop() = 0;
    virtual void MoveViewToRightBottom() = 0;
    // The current level's starting view, unless an automatic move runs.
    virtual void InitLevelView() = 0;
    // The zoom at which a picture of width x height covers the play area
    // beside the toolbar; the toolbar's height or width is left out when asked.
    virtual f32 GetFitRatio(f32 width, f32 height, bool ignoreToolbarHeight, bool ignoreToolbarWidth) = 0;
    virtual f32 GetFitRatioX(f32 width, f32 height, bool ignoreToolbarWidth) = 0;
    virtual f32 GetFitRatioY(f32 width, f32 height, bool ignoreToolbarHeight) = 0;
    // The size the background takes on the screen beside the toolbar: out = (w, h).
    virtual void GetPlayAreaSize(f32* out, bool ignoreToolbarHeight, bool ignoreToolbarWidth) = 0;
    // The part of a level that the play area shows, in level units, narrowed
    // by margin on each side: area = (x0, y0, x1, y1). False when the level
    // has no size or nothing that size shows.
    virtual bool GetSceneInSight(ScreenLayeredBase* level, f32 margin, f32* area) = 0;

    // --- The close-ups in play ---
    // Every close-up not yet completed checks its completion.
    virtual void CheckTooltipCompletion() = 0;
    // The help's picture: every unlocked close-up of a type, fully open.
    virtual void DrawTooltipsAtRest(u32 type) = 0;
    // Every open close-up of a type (0: of any type) starts closing.
    virtual void CloseTooltips(u32 type) = 0;
    // The action lists' close-up steps.
    virtual void LockTooltip(u32 index) = 0;
    virtual void UnlockTooltip(u32 index) = 0;
    // A level's object taken outside its close-up reaches the inventory
    // close-up its link names; ERR_FAIL when none takes it.
    virtual Result DeliverToTooltip(u32 level, u32 object) = 0;

    // --- Texts ---
    // Game string id into out (size units, cut to fit).
    virtual void CopyGameStringTo(u32 id, char16_t* out, u32 size) const = 0;
    // The path of "_strings.<language code><suffix><extension>" in the strings folder.
    virtual std::u16string GetStringFilePath(u32 language, const char16_t* suffix) const = 0;
};
