#pragma once
// The game world: a managed world that owns the game's data block and every
// game object, loads them in one fixed order and runs the game's state
// machine once per frame.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskUtils/FIFOList.h"

// The folder of the string tables, and what a game string id without a string shows.
inline constexpr char16_t STRINGS_FOLDER[] = u"strings/";
inline constexpr char16_t MISSING_GAME_STRING[] = u"MISSING GAME STRING !!!";

// The longest whole-text string file, in UTF-16 units without its terminator.
constexpr u32 WHOLE_TEXT_UNITS = 4096;
// The credits text, with room for its terminator.
constexpr u32 CREDITS_TEXT_UNITS = WHOLE_TEXT_UNITS + 1;
// The most entries a legal text file may hold.
constexpr u32 LEGAL_ENTRY_CAP = 1024;

// One entry of the legal texts; an entry that began with "@" is a web link.
struct LegalEntry {
    u8 m_bLink = 0;
    f32 m_fWidth = 0.0f;
    f32 m_fHeight = 0.0f;
    f32 m_fThird = 0.0f;
    char16_t m_szText[WHOLE_TEXT_UNITS] = {};  // laid out for the screen
    char16_t m_szLink[WHOLE_TEXT_UNITS] = {};  // the address in characters, links only
};

// The profile file of a slot: "profile_full_<slot>.sav" in the save folder.
inline constexpr char16_t PROFILE_FILE_PATTERN[] = u"profile_%s_%d.sav";
// The blank profile that starts a game, a raw file.
inline constexpr char16_t BLANK_PROFILE_PATTERN[] = u"%s_profile.full.raw";

// Operations on one profile record.
// The finish date from the local time; m_bFinishDateSet = 1.
void SetFinishDate(ProfileRecord* record);
// The play time becomes the best time unless the best time is shorter (an
// equal one is replaced, "no time" always): ERR_OK when it was replaced.
Result UpdateBestTime(ProfileRecord* record);
// Inactive, unfinished, unsent, no play time and no level times; the best
// time and finish date stay.
void ResetProfileRecord(ProfileRecord* record, u32 levelCount);
// The finish-date flag, the play time and the level times.
void CopyProfileTimes(ProfileRecord* destination, const ProfileRecord* source, u32 levelCount);

// One line of the developer overlay: its text, place, font scale and placement flags.
struct DeveloperOverlayLine {
    std::u16string m_szText;
    f32 m_fX = 0.0f;
    f32 m_fY = 0.0f;
    f32 m_fScale = 1.0f;
    u32 m_nFlags = 0;
};

// The number of halvings that textures made for maxW x maxH take on a w x h screen.
u8 ComputeReduceShift(u16 w, u16 h, u16 maxW, u16 maxH);
// n when it is a power of two, else the next one above; 0 gives 2.
u32 ReduceShiftPowerOfTwo(u32 n);

// Which inertia a drag move waiting for the frame goes to.
constexpr u8 DRAG_MOVE_NONE = 0;
constexpr u8 DRAG_MOVE_VIEW = 1;
constexpr u8 DRAG_MOVE_CREDITS = 2;

struct OptionsFile;

class CKestruneWorld : public GameContext {
public:
    // Throws std::bad_alloc when the game data block cannot be allocated.
    CKestruneWorld();
    // Frees every object still present, also after a failed load.
    ~CKestruneWorld() override;
    CKestruneWorld(const CKestruneWorld&) = delete;
    CKestruneWorld& operator=(const CKestruneWorld&) = delete;

    // width/height: the window; virtualWidth/virtualHeight: 0xFFFF for the window size.
    Result Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen, u8 resizable,
                u8 vSync, u32 orientation, const char16_t* dataPath, u16 virtualWidth,
                u16 virtualHeight) override;
    // UnloadWorld, then the managed world's unload, both in every case;
    // ERR_FAIL when either failed.
    Result Unload() override;
    Result OnMessage(const WorldMessage& message) override;
    Result Update() override;
    Result Draw() override;

    void SetSupportedOrientations(u32 mask) override;
    // Negative until the options file is read, so that the shell keeps its choice.
    Result LoadOptions(const char16_t* appName, const char16_t* dataPath, u32 flag1,
                       u32 flag2) override;
    // Writes the options file into the save folder, beside and then over the
    // old one; ERR_FAIL when a manager it reads is missing or the file cannot
    // be written whole.
    Result SaveOptions() override;
    // Attempts the options and the current profile even when one fails;
    // ERR_FAIL when either failed or the load did not complete.
    Result SaveState() override;
    Result OnResize(u32 width, u32 height) override;
    // String 1 of the game's table once the strings manager exists ("MISSING
    // GAME STRING !!!" with fewer than two strings); before that the
    // application name (the managed world's when null). Truncated to outSize units.
    Result GetWindowTitle(const char16_t* gameName, const char16_t* appName, char16_t* out,
                          u32 outSize) override;
    void OnMouseDown(f32 x, f32 y, u32 button) override;
    void OnMouseMove(f32 x, f32 y, u32 button) override;
    void OnMouseCancel() override;
    void OnMouseUp(f32 x, f32 y, u32 button) override;
    void OnPinch(f32 x1, f32 y1, f32 x2, f32 y2) override;
    void OnMouseWheel(f32 step) override;

    // The game's own load steps after the managed world's load, in their
    // order; the argument is not used. ERR_FAIL at the first failing step,
    // leaving what was built to UnloadWorld or the destructor.
    virtual Result LoadWorld(u32 unused);
    // Releases and deletes every game object; saves only after a completed
    // load, and after a quit only what changed since the quit's save.
    virtual Result UnloadWorld();
    // Data source, state flags and raw folder prefix.
    virtual void SetupPaths(const char16_t* appName, const char16_t* dataPath, u32 flag1, u32 flag2);
    // The developer, web and link flags and the charset font flag from the
    // data folder's "prefetch.params"; ERR_FAIL when there is no such file.
    virtual Result LoadPrefetchParams();
    // The path of a per-user file: the save root ($APPDATA, else
    // $XDG_DATA_HOME, else ~/.local/share), the folder "Kestrune " + subFolder
    // (gameName when empty), then gameName + ".v2.5." + fileName. With create
    // the folder is made first. ERR_FAIL when no root is known or the folder
    // cannot be made.
    virtual Result GetSavePath(const char16_t* fileName, bool create, std::u16string* out, const char16_t* gameName,
                               const char16_t* subFolder);
    // Every missing folder of path; one that exists already is success.
    static Result CreateDirectories(const char16_t* path);
    // One 65-byte profile name record into or from a name of PROFILE_NAME_UNITS.
    Result ReadProfileName(char16_t* name, CStream* stream);
    Result WriteProfileName(const char16_t* name, CStream* stream);
    // --- Profiles and the profile file (WorldProfile.cpp) ---
    // The record and the whole game state in the profile format; ERR_FAIL at
    // the first write that fails or when a part to write is missing.
    Result WriteProfile(CStream* stream, const ProfileRecord* record);
    // Reads a profile into record and, when asked and the record is active or
    // force is set, into the world. ERR_FAIL for a count or version other
    // than the data's (record and world as they were, apart from the popups
    // and objective cleared first), a short or damaged file, or a level or
    // record index out of range. A record part that fails leaves record as it
    // was; a game state that fails after the record was taken sets play mode
    // PLAY_MODE_NONE, so that nothing is saved over the slot.
    Result LoadProfile(CStream* stream, ProfileRecord* record, bool readGameState, bool force);
    // The slot's profile file through LoadProfile; ERR_FAIL when it cannot be opened.
    Result OnLoadProfile(u32 slot, bool readGameState);
    // Writes the slot's profile beside its file and puts it in its place only
    // when every write succeeded; a failed save leaves the old file.
    Result SaveProfile(u32 slot);
    // SaveProfile, except in bonus play mode, which saves nothing.
    Result AutoSaveProfile(u32 slot) override;
    // Loads the blank profile that starts a game into the world; the slot's
    // times become the blank's except in bonus play mode.
    Result OnLoadVirginProfile(u32 slot);
    // The play clock of one frame: the slot's play time and the current
    // level's time, in story play mode only.
    void AccumulatePlayTime(u32 slot);

    // Loads the string tables of a language (LANGUAGE_NONE: the current one),
    // has the shell retitle the window (world event 21) and rebuilds the texts
    // of the menus, the toolbar, the menu scene and, in developer mode, the
    // popups and the more-games screen, of those that exist.
    virtual Result LoadStringsFolder(u32 language);
    // The optional parameter files of the packs, external pack first.
    Result GetParametersMoreGames();
    Result OnLoadPartners();
    // Reads the construction file, builds its level and close-up screens,
    // the labels and the timer, and reads the tutorial table. ERR_FAIL at the
    // first failure, leaving the screens built so far to UnloadWorld.
    Result OnPrepareGame(u32 unused);
    // Makes a menu scene current: the other scene's and the current level's
    // models are unloaded, this one's loaded and its transition reset.
    // Null when its model does not load.
    CScreenLayeredMenu* UseIntroScene();
    CScreenLayeredMenu* UseOutroScene();
    // x and y clamped to -1..1, z as given: the menu scenes' parallax.
    void SetViewPosition(f32 x, f32 y, f32 z);
    // The view position from the mouse, unless the second state flag holds the view.
    void UpdateParallax();
    // The menu scene's pan vector becomes the view position.
    void SetScenePan();

    // --- The view of the current level (WorldView.cpp) ---
    // The zoom at which a picture of width x height covers the play area
    // beside the toolbar (the larger of the two axes' ratios); the toolbar's
    // height or width is left out when asked.
    f32 GetFitRatio(f32 width, f32 height, bool ignoreToolbarHeight, bool ignoreToolbarWidth) override;
    f32 GetFitRatioX(f32 width, f32 height, bool ignoreToolbarWidth) override;
    f32 GetFitRatioY(f32 width, f32 height, bool ignoreToolbarHeight) override;
    // The size the background takes on the screen beside the toolbar: out = (w, h).
    void GetPlayAreaSize(f32* out, bool ignoreToolbarHeight, bool ignoreToolbarWidth) override;
    // What the play area shows of a level wherever the view scrolls at its
    // zoom (the current one for the current level, else the fit), beside
    // the menubar and above the strip in its taller mode; where the view is
    // now when no such part is wide enough (a view zoomed in). Narrowed by
    // margin, area = (x0, y0, x1, y1).
    bool GetSceneInSight(ScreenLayeredBase* level, f32 margin, f32* area) override;
    // One view step of the current level: the zoom between the level's fit
    // and its limit, then the position clamped to the level's edges, widened
    // while hold (may be null) lasts. A normalized position is a fraction of
    // the level. Without a current level nothing changes.
    void UpdateViewMove(f32* position, bool normalized, f32* zoom, f32 step, bool reset, f32* hold,
                        bool pointerDown);
    // The level, overlay and fit matrices of GameData for the current state.
    void UpdateViewMatrices();
    void StopViewAutoMove() { m_bViewAutoMove = 0; }
    // Starts an automatic move to a point of the level at a zoom (-1: the
    // fit zoom); nothing starts when the view is there already.
    void MoveViewToPoint(f32 x, f32 y, f32 zoom) override;
    void MoveViewToRightTop() override;
    void MoveViewToRightBottom() override;
    // The current level's starting view, unless an automatic move runs.
    void InitLevelView() override;
    // The drag inertia's displacement of this frame moves the view target
    // (the level's mirrored drag the other way); a throw along one axis only
    // is dropped.
    void StepViewInertia();
    // The play frame's view: the automatic move eased on, then the view step
    // with the pending zoom and reset, which are then cleared.
    void StepPlayView();

    // The game flow actions that the menus call. A new game reads the blank
    // profile into the current slot and asks for the first level; Continue
    // reads the slot's game and asks for its level (the end of the game when
    // that level is refused). When the read fails both answer ERR_FAIL with
    // the play mode back at "none", so that the menu stays and nothing is saved.
    virtual Result NewGame();
    virtual Result ContinueGame();
    // Empties the slot's file and its record, keeping the best time and the
    // finish date; clearName also empties its name.
    Result ClearProfile(u32 slot, bool clearName) override;
    // The current level's first help page, then the help state (at once from
    // the in-game menu).
    Result ShowHelp(u32 argument) override;
    // Saves an active story profile, forgets a bonus level and fades to the menu.
    Result ReturnToMainMenu() override;
    // Saves, keeping what it saved for UnloadWorld, opens the address the
    // player agreed to (if any) and asks the message loop to end.
    void Quit() override;
    // The language is loaded in GAME_STATE_CHANGE_LANGUAGE, after the fade.
    void ChangeLanguage(u32 language) override;
    // Null opens the waiting address once, in the browser, and forgets it.
    // Any other text becomes the waiting address; a non-empty one is first
    // asked about in DLG_QUIT_TO_WEB over the main menu.
    void RequestOpenUrl(const char16_t* url) override;
    // Only with an audio engine.
    void SetSoundVolume(f32 volume) override;
    void SetMusicVolume(f32 volume, bool stopAtZero) override;
    virtual void CloseToMainMenu();
    // The levels' moves: a level asks for another level, sets the toolbar's
    // objective and ends the game. A level request outside the levels or for
    // a level that is not available is refused before the current level is
    // left; a granted one starts once no level text or fade is in the way.
    Result RequestLevel(i32 index) override;
    // The current level asks for one of its records to be played.
    Result RequestRecord(i32 record) override;
    // The level being played, or nullptr when the current level is none of the levels.
    ScreenLayeredBase* GetCurrentLevel() const override;
    // A set clear flag forgets the objective; otherwise a string index other
    // than -1 becomes it. The toolbar's buttons follow.
    void SetObjective(const RecordEntry* entry) override;
    // The story's end: unless skipSave, a story profile is finished, takes its
    // finish date from the local time and the play time as its best time
    // when shorter, and is saved; then the end sequence (state 20) follows.
    void FinishGame(bool skipSave) override;
    void OpenInGameMenu() override;
    // The bonus levels' screen, after the fade.
    void OpenMoreBonus() override;
    // A mini-game level played on its own: bonus mode, the slot's blank
    // profile, the level asked for. A failed read answers ERR_FAIL with the
    // play mode back at "none".
    Result StartBonusLevel(u32 level) override;
    // The side screens exist only between these: an open one closes any open
    // before and releases a screen whose load failed (ERR_FAIL).
    virtual Result OpenMoreGames(u32 language);
    virtual void CloseMoreGames();
    virtual Result OpenMoreBonusScreen(u32 language);
    // Also gives back the model of the level that was current.
    virtual void CloseMoreBonusScreen();
    // The room the menus' close button keeps at the top and bottom together.
    f32 GetMoreReservedHeight() const;
    // The level's end panel, after the fade.
    void EnterLevelEndPanel() override;
    // --- Entering and playing a level (WorldFlow.cpp) ---
    // The requested level becomes current: its model, its record (the one to
    // restore, else its current one, played from its start) and view; a
    // level of an active profile that is current already goes on where it
    // was. In story play the profile becomes active and is saved. ERR_FAIL
    // for an index without a level.
    virtual Result EnterLevel(i32 index);
    // The countdown ran out (or was stopped): a find-the-objects level
    // restarts its record with its objects as they were when the time began.
    virtual void OnTimerExpired();
    // The current slot's profile record, or null for a slot out of range.
    ProfileRecord* GetCurrentProfile() const;
    // The current level shows the toolbar's switch: a find-the-objects
    // level's switch byte; other levels and no level show none.
    u8 GetLevelToolbarFlag() const override;
    // The toolbar's buttons. The objective shows in its popup (state 32).
    void ShowObjective() override;
    // Asks the next view step to reset the zoom, in play states only.
    void RequestViewReset() override;
    // The developer's skip of what the state shows: a popup or the help is
    // closed, a finding mode's objects are taken and its list emptied (the
    // mode ends on the next frame), navigation with Ctrl takes its only exit.
    // Shift keeps a popup open.
    void SkipPuzzle() override;
    // True without a current level, for a fixed view and for a level whose
    // zoom limit is 1: the view cannot zoom.
    bool IsZoomedOut() const override;
    void ResumePlaying() override;
    // The view jumps to a point given as fractions of the level (the
    // flashlight's pan), clamped as at the fit zoom.
    void MoveViewTo(const f32* target) override;

    // Deferred: committed at the end of the next Draw, unless the developer
    // holds Ctrl. Either way the level and close-up status and the mouse
    // button flags are cleared.
    void SetGameState(GameState state, bool deferred);
    void CommitPendingState();

    bool IsLoadCompleted() const override { return m_bLoadCompleted; }

    char16_t m_szSaveSubFolder[32] = {};
    // Set when a host runs the game: the host's paths and window mode stand.
    u8 m_bHosted = 0;

    u8 m_bCreditsDragged = 1;
    f32 m_fCreditsScroll = 0.0f;
    f32 m_fCreditsHeight = 0.0f;
    // The laid-out credits, CREDITS_TEXT_UNITS units; made on first use.
    std::unique_ptr<char16_t[]> m_pCreditsBuffer;
    // LegalEntry pointers, owned; emptied by UnloadLegals.
    CFIFOList m_listLegals;

    // --- Transition texts, credits and legal texts (WorldTexts.cpp) ---
    // Game string id into out (size units, cut to fit), or "MISSING GAME
    // STRING !!!" in the font's codes when the table has no such string.
    void CopyGameStringTo(u32 id, char16_t* out, u32 size) const override;
    // Gives popup the game string id, or "MISSING STRING !!!" in the font's
    // codes when the table has no such string.
    void GivePopupGameText(CPopupText* popup, i32 id) const;
    // Gives the idle "ingame" popup the current level's, else the first
    // close-up's, pending text; ERR_FAIL (and no state change) when the popup
    // stays idle, else the state changes (deferred, so that a cross-fade
    // brings the popup in, when the page was built on an empty popup).
    Result ShowPendingIngameText(GameState next);
    // The requested level's waiting text for the record to restore into the
    // idle "waiting" popup, with its sound; ERR_FAIL when the popup stays idle.
    Result ShowWaitingText();
    // A whole-text string file into out (WHOLE_TEXT_UNITS + 1 units): its
    // entries become lines. ERR_FAIL when missing, malformed or too big.
    Result OnWhoisTextEx(const char16_t* path, char16_t* out, u32 unused);
    // The credits (main file, extra file, info lines) laid out into
    // m_pCreditsBuffer; the scroll starts below the screen.
    Result LoadCreditsText(u32 language);
    // The legal texts into m_listLegals; entries built before a failure stay.
    Result Load_Legals(u32 language);
    void UnloadLegals();
    // The path of "_strings.<language code><suffix><extension>" in the strings folder.
    std::u16string GetStringFilePath(u32 language, const char16_t* suffix) const override;

    // --- Mouse tracking (WorldInput.cpp) ---
    f32 m_vMouseLast[3] = {};
    f32 m_vMousePress[3] = {};
    f32 m_fPinchDistance = 0.0f;
    u8 m_bPointerDown = 0;
    // A drag's moves of one frame reach its inertia once, at the frame's
    // start, so that throws do not depend on the mouse's rate: the waiting
    // move's inertia (DRAG_MOVE_*) and its point.
    u8 m_nDragMove = 0;
    f32 m_afDragMove[2] = {};
    // Set while the view's inertia follows a drag of this gesture, so that a
    // release ends only a drag that began.
    u8 m_bViewDragging = 0;
    // Hands a pending drag move to its inertia.
    void FlushDragMove();

    // --- Input in play, tilt and the misclick penalty (WorldInput.cpp) ---
    // Orientations 1 and 2 turn the camera; the next tilt sample becomes the reference.
    void SetOrientation(u32 orientation) override;
    // A tilt sample pans the view around the reference sample.
    void OnAccelerometer(f32 x, f32 y, f32 z) override;
    // Code 11 opens the current dialog again.
    Result OnNotify(u32 code, u32 value) override;
    // The close-ups' opening clicks, then their clicks, in index order:
    // ERR_OK when one took the click.
    virtual Result ClickTooltips(f32 x, f32 y);
    // A release in play with no state pending, after the toolbar's drag:
    // the scene's toolbar, the hint, the toolbar's buttons, the close-ups,
    // the toolbar's area, then the level's click. False when it is left to
    // the end of a drag.
    bool RoutePlayRelease(f32 x, f32 y, bool click);
    // A click in a find-the-objects level, hit or miss: enough misses inside
    // the window bring the penalty state.
    virtual void CountClick(bool hit, u32 levelMode, bool forgiving);
    // State 35: the penalty counts down over the abuse colour.
    void UpdateAbuse();
    void DrawAbuse();
    u8 m_bTiltReferenceSet = 0;
    f32 m_vTiltReference[2] = {};
    f32 m_vTiltLast[2] = {};

    f32 m_fViewZoom = -1.0f;
    f32 m_fZoomRequest = 0.0f;
    u8 m_bViewResetRequest = 0;
    f32 m_vViewTarget[3] = {};
    // The automatic move: running, progress 0 to 1, target position and zoom.
    u8 m_bViewAutoMove = 0;
    f32 m_fViewAutoMoveTime = 0.0f;
    f32 m_vViewAutoMoveTarget[3] = {};
    f32 m_fViewAutoMoveZoom = -1.0f;
    f32 m_fAutoCenterSpeed = 0.0f;

    f32 m_fMisclickWindow = 0.0f;
    f32 m_fAbuseTimeLeft = 0.0f;
    u8 m_nMisclickCount = 1;
    f32 m_fTouchHold = 0.0f;
    u32 m_nRequestedLanguage = 17;

    // The action lists' close-up steps: a close-up not yet closed starts
    // closing and is locked; unlocking starts opening one not yet open. An
    // index without a close-up does nothing.
    void LockTooltip(u32 index) override;
    void UnlockTooltip(u32 index) override;
    // --- The close-ups in play (WorldTooltips.cpp) ---
    // The play frame's slide and fades of every close-up; m_nTooltipStatus
    // is 3 while anything of one moves, else 0.
    void UpdateTooltips();
    // Every close-up's objects: those not closed first, then the closed ones.
    void DrawTooltips();
    // Every close-up closed at rest, as a level starts.
    void ResetTooltips();
    // Every open close-up of a type (0: of any type) starts closing.
    void CloseTooltips(u32 type) override;
    // Every close-up not yet completed checks its completion.
    void CheckTooltipCompletion() override;
    // The help's picture: every unlocked close-up of a type, fully open.
    void DrawTooltipsAtRest(u32 type) override;
    // A level's object taken outside its close-up reaches the inventory
    // close-up its link names, when that one is not open and a visible
    // target there accepts it: the item is used there. ERR_FAIL without a
    // link, for a link past the close-ups or to another kind, without an
    // accepting target, or when the level is not the current find-the-objects one.
    Result DeliverToTooltip(u32 level, u32 object) override;

    // Per slot, one play time per level; the profile records point into them.
    std::unique_ptr<PlayTime[]> m_apLevelTimes[PROFILE_COUNT];
    // The more-games file's parameters; GameData::m_pMoreGamesParams shows it.
    std::unique_ptr<CParameters> m_pMoreGamesParams;

    // The player's language from the options file; LANGUAGE_NONE: not chosen.
    u32 m_nLanguage = 17;
    // The player's music and sound volumes from the options file, 0 to 1.
    f32 m_fMusicVolume = 1.0f;
    f32 m_fSoundVolume = 1.0f;
    // The player's brightness from the options file; 0xFFFF: not chosen.
    u16 m_nBrightness = 0xFFFF;

    // Set on the first frame without focus, so that losing it acts once.
    u8 m_bFocusLostHandled = 0;

    // --- Developer keys and overlay (WorldKeys.cpp) ---
    // A key pressed in developer mode (the WM_KEYDOWN's virtual key); Ctrl is
    // read at this moment. Nothing outside developer mode.
    void OnDeveloperKey(u32 virtualKey);
    // The overlay's lines of this frame: none outside developer mode, without
    // the overlay flag or out of play.
    std::vector<DeveloperOverlayLine> GetDeveloperOverlay() const;
    void DrawDeveloperOverlay();

protected:
    // The state's own steps of Update and Draw.
    void UpdateState();
    void DrawState();
    // The logo chain of states 1 to 3 and the end of state 4.
    void UpdateLogo();
    void DrawLogo(u32 logo, u8 splash);
    bool FadeDone() const;
    void RestartFrameTimer();
    // Whether any profile has finished the game (the outro scene then shows).
    bool AnyGameFinished() const;
    // A loading call inside a frame, announced to the shell before and after.
    void LongStep(const std::function<void()>& step);
    // The menu's track fades out when another one is requested.
    void SwitchMusic();
    // State 10's drawing: the scene, the screen buttons and the dialogs, then
    // what a click asked for.
    void DrawMainMenu();
    // State 11 once the fade is done: the requested language, or back to the
    // one in use when it cannot be loaded.
    void LoadRequestedLanguage();
    // State 36's drawing: the dialogs over a darkened screen.
    void DrawInGameMenu();
    // States 26 to 31, 33, 34 and 37 (WorldFlow.cpp).
    void UpdateLevelState();
    void DrawLevelState();
    void DrawLevelStart();
    void UpdatePlaying();
    void DrawPlaying();
    // The in-game texts, the quiz and the help that play waits for.
    void DrawPlayingPopups();
    void UpdateHelp();
    // A level's waiting text sound, with audio and an audible volume.
    void PlayWaitingSound(u16 sound);
    // States 12 to 15 (WorldMore.cpp).
    void DrawMoreOpen(bool bonus);
    void DrawMore(bool bonus);
    // The side screen closes and the main menu comes back, after a cross-fade or at once.
    void LeaveMore(bool bonus, bool deferred);
    // Escape in states 12 to 15 leaves for the main menu at once, for every
    // player: true when it did.
    bool OnMoreEscape(u32 virtualKey);
    // States 16 to 19 (WorldCredits.cpp).
    void DrawCreditsOpen();
    void UpdateCredits();
    void DrawCredits();
    void DrawLegalsOpen();
    void UpdateLegals();
    void DrawLegals();
    // --- The end of the game: states 20 to 25 (WorldEnd.cpp) ---
    void UpdateGameEnd();
    void DrawGameEnd();
    // Closing the end menu: with the web on and its proposals allowed, the
    // register or send question over the menu scene; else the main menu.
    void ProposeWebScoresOrClose(CMenus* menus);
    // Draw's step after the commit: the in-game popup over the outro's first frame.
    void DrawEndPopupOverlay();
    // Set by the outro's first frame for the step above.
    bool m_bEndPopupOverlay = false;
    // The popup's navigation buttons and the button pressed this frame handed
    // to the popup; MENU_NO_BUTTON when nothing happened (WorldFlow.cpp).
    u32 StepPopup(CPopupText* popup);

private:
    // Opens the raw file of a "%s_..." pattern (a "%d" in it takes index),
    // hands the stream to read and closes it. A missing file logs missingLine
    // (the load's own line when null) and names itself in the error text.
    Result ReadRawFile(const char16_t* pattern, const std::function<Result(CStream*)>& read, u32 index = 0,
                       const char16_t* missingLine = nullptr);
    // The profile's game state after its record part, into the world;
    // ERR_FAIL at the first part that cannot be read or is out of range.
    Result LoadGameState(CStream* stream);
    // The slot's profile file in the save folder; ERR_FAIL for a slot above 2.
    Result GetProfilePath(u32 slot, bool create, std::u16string* path);
    // The menu scenes' common part: the other scene and the level give their models back.
    CScreenLayeredMenu* UseMenuScene(CScreenLayeredMenu* scene, CScreenLayeredMenu* other);
    // OnPrepareGame's screen steps.
    Result PrepareScreens(const std::vector<u32>& types, bool levels);
    // A screen's release file; readFailed tells a damaged file from a missing one.
    Result ReadScreenRelease(ScreenLayeredBase* screen, const char16_t* pattern, u32 index, bool* readFailed);
    template <class Screen>
    Result PrepareOverlay(std::unique_ptr<Screen>& screen, const char16_t* pattern);
    // The failure of a step: its log line, and the error text when the step left none.
    Result FailStep(const char16_t* logLine, const char16_t* missing);
    // LoadWorld's steps in their order; part names the object of a step that
    // makes one of several. A failing step has logged its failure and set the
    // error text.
    Result LoadStepExternalParam(u32 part);
    Result LoadStepFont(u32 part);
    Result LoadStepRawSounds(u32 part);
    Result LoadStepMusic(u32 part);
    Result LoadStepBrightness(u32 part);
    Result LoadStepPartners(u32 part);
    Result LoadStepStrings(u32 part);
    Result LoadStepBackgroundSizes(u32 part);
    Result LoadStepBackground(u32 part);
    Result LoadStepMenus(u32 part);
    Result LoadStepWebScoring(u32 part);
    Result LoadStepWebKeys(u32 part);
    Result LoadStepParameterCache(u32 part);
    Result LoadStepMoreGames(u32 part);
    Result LoadStepToolbar(u32 part);
    Result LoadStepBorders(u32 part);
    Result LoadStepHint(u32 part);
    Result LoadStepStars(u32 part);
    Result LoadStepParticules(u32 part);
    Result LoadStepFlashlight(u32 part);
    Result LoadStepBubbleText(u32 part);
    Result LoadStepTouchScreen(u32 part);
    Result LoadStepInertia(u32 part);
    Result LoadStepMenuScene(u32 part);
    Result LoadStepMenuDialog(u32 part);
    Result LoadStepPopup(u32 part);
    Result LoadStepPrepareGame(u32 part);
    Result LoadStepUniqueId(u32 part);
    Result LoadStepProfiles(u32 part);
    Result LoadStepMainMenu(u32 part);
    void ReadParameterCache();
    void RefreshTexts();
    void SetRawFolderPrefix();
    void ReleaseObjects();
    // The options as the file would hold them; ERR_FAIL when a manager they
    // come from is missing.
    Result GatherOptions(OptionsFile* options) const;
    // The bytes a save of the options, or of the slot's profile, would write
    // now; empty when it would refuse.
    std::string OptionsBytes() const;
    std::string ProfileBytes(u32 slot);

    bool m_bLoadCompleted = false;
    // What the quit's save handed to the options file and, in a story, to the
    // current slot's profile, so that the shutdown after it writes again only
    // what changed since.
    struct QuitSave {
        std::string m_Options;
        u32 m_nSlot = 0;
        std::optional<std::string> m_Profile;
    };
    std::optional<QuitSave> m_QuitSave;
};
