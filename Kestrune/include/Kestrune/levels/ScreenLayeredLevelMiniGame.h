#pragma once
// What the mini-game level kinds (match-three, shoot, jigsaw, sliding) share:
// their answers to the world's record questions, the state stream that holds
// no board (the boards go into the progress stream), the order of their
// release data and progress blocks, the help pages' texts, the leave text,
// the two charges of the solve and skip buttons with their bursts, the in-game
// buttons of the games-buttons texture, and the counter and point texts;
// for the board kinds (match-three, jigsaw, sliding) the board's pieces,
// frame and picture and its geometry.
#include "Kestrune/levels/ScreenLayeredLevelBase.h"

#include <initializer_list>

class C3DObject;
class C3DTexture;
class CMenus;
struct MiniGameCharges;

// The in-game buttons of the mini-game levels; a kind keeps one visibility
// byte per id and shows exactly the ids whose byte is set.
enum GameButtonId : u32 {
    GAME_BUTTON_REDEAL = 0,
    GAME_BUTTON_UNUSED = 1,
    GAME_BUTTON_SOLVE = 2,
    GAME_BUTTON_SOLVE_CHARGING = 3,
    GAME_BUTTON_SKIP = 4,
    GAME_BUTTON_SKIP_CHARGING = 5,
    GAME_BUTTON_DRAG = 6,
    GAME_BUTTON_DRAG_AVAILABLE = 7,
    GAME_BUTTON_SWAP = 8,
    GAME_BUTTON_SWAP_AVAILABLE = 9,
    GAME_BUTTON_TURN = 10,
    GAME_BUTTON_TURN_AVAILABLE = 11,
    GAME_BUTTON_FLIP = 12,
    GAME_BUTTON_FLIP_AVAILABLE = 13,
    // 14 to 20 only illustrate help pages.
    GAME_BUTTON_PICTURE_FIRST = 14,
    GAME_BUTTON_PICTURE_LAST = 20,
    GAME_BUTTON_COUNT = 21,
};

class ScreenLayeredLevelMiniGame : public ScreenLayeredLevelBase {
public:
    // board: the kind plays on a board of pieces (match-three, jigsaw,
    // sliding), whose objects and picture the mini-game's life makes.
    ScreenLayeredLevelMiniGame(WorldContext* context, u32 index, bool board = false);

    // The level base, then for a board kind the piece and frame objects and
    // the picture texture; any null result fails.
    Result Init() override;
    // Destroys the board's objects and picture, then the level base's.
    Result Release() override;
    // The level base's models, the kind's own (LoadKindModel), then the
    // games-buttons texture; any failure fails.
    Result LoadReleaseModel() override;
    // The level base's, the device data of the board's objects and picture,
    // the games-buttons texture; the level base's result.
    Result UnloadReleaseModel() override;
    // The world's games-buttons texture (nothing to load in a world without menus).
    Result LoadGamesButtons();

    u32 GetRecordParam() override { return 1; }
    bool IsHintEnabled() override { return false; }
    // Every kind answers these alike, whatever its records hold (the shoot
    // kind reads byte 12 from its record again).
    bool GetRecordFlag4() override { return true; }
    bool GetRecordFlag12() override { return true; }
    bool GetRecordFlag14() override { return false; }
    bool GetRecordFlag15() override { return true; }
    bool GetRecordFlag14Ex() override { return true; }
    bool IsPausedOrFlag14() override { return true; }
    // The level base's parts, then the kind's (ReadKindPart).
    Result ReadReleaseData(CStream* stream) override;
    // The level base's block, then the kind's with both charges at its end
    // (SaveKindProgress, LoadKindProgress); ERR_FAIL without game data.
    Result SaveProgress(CStream* stream) override;
    Result LoadProgress(CStream* stream, u32 version) override;
    // The level base's state; ERR_OK whenever it succeeded.
    Result SaveState(CStream* stream) override;
    Result LoadState(CStream* stream, u32 version) override;
    Result StopTimer(u32 seconds) override;
    // The level base's start, then the kind's fresh board (StartKindRecord),
    // both charges full and the games-buttons texture.
    Result StartRecord(u32 state) override;
    // The leave text (unless the record was cut short or the text is done)
    // and, unless cut short, the record's leave objective.
    void OnLeaveLevel() override;
    // The developer's skip: the puzzle counts as solved, without the goal's
    // sound or reward. The kinds set their own flag.
    virtual void SkipToGoal() {}

    // The current record's sound for an in-game button; 0xFFFF: none.
    virtual u16 GetReleaseSound() const { return 0xFFFF; }
    void PlayReleaseSound() { PlayIndexedSound(GetReleaseSound()); }

    // Both charges start again at their full length.
    void RestartCharges();
    // A frame of both charges: a charge that runs out readies its button
    // (solve: 2 shown, 3 hidden; skip: 4 shown, 5 hidden) with a burst beside it.
    void UpdateCharges(u8* buttons);
    // The burst beside the solve or the skip button.
    void BurstBesideButton(u32 button);
    // The redeal button shown; with charge the solve and skip buttons
    // charging again.
    static void ResetGameButtons(u8* buttons, bool charge);
    // The won record's way on, once no transition or end panel is under way:
    // the bonus menu in bonus play, else the next level (a refused one ends
    // the game), else the next record, else the exit choice (-1: none).
    // The guard is false while it has to wait; the way on answers true when
    // it asked for the bonus menu.
    bool CanLeaveWonRecord() const;
    bool LeaveWonRecord(i32 nextLevel, i32 nextRecord);

    // The ids below count whose byte is set, hidden, shown, updated and drawn.
    void DrawGameButtons(const u8* buttons, u32 count);
    // One button as a help page's picture.
    void DrawGameButtonPicture(u32 id);
    // "%d/%d" centred on the scene point, in the timer font's size.
    void DrawCounter(const f32* position, i32 score, i32 goal);
    // A rising "+%d" (green) or "%d" (red) at a screen point, fading with life (1 to 0).
    void DrawPointPopup(const f32* position, f32 life, i32 points);

    // The help popup's text: the tutorial entry's string (or "MISSING STRING
    // !!!"), formatted with the arguments when there are any, paged.
    void ShowHelpText(u32 entry, std::initializer_list<i32> arguments);
    // The current help page's text (HelpTextEntry): the first page formats the
    // record's hint reward (HintReward) and the hints held, the last two the
    // solve and the skip charge in minutes, any other ShowOtherHelpText.
    // Nothing without the world, the game data or a current record.
    void ShowHelpPage() override;

    CMenus* Menus() const;
    // The screen button released over this frame, else SCREEN_BUTTON_NONE.
    u32 ClickedGameButton() const;

    // The board kinds' pieces (match-three cells, jigsaw pieces, sliding
    // tiles), the frame around or over the board and the picture the pieces
    // show; null in a kind without a board.
    C3DObject* m_pPieceObject = nullptr;
    C3DObject* m_pFrameObject = nullptr;
    C3DTexture* m_pPictureTexture = nullptr;
    u32 m_nBoardObjectIndex = 0;
    f32 m_fCellWidth = 0.0f;
    f32 m_fCellHeight = 0.0f;
    f32 m_fBoardLeft = 0.0f;
    f32 m_fBoardTop = 0.0f;

protected:
    // A new object like the board's frame (written once a model load) and a
    // new texture like its picture, through the renderer; null on failure.
    C3DObject* NewFrameObject() const;
    C3DTexture* NewPictureTexture() const;

    // The kind's part of LoadReleaseModel, between the level base's models
    // and the games-buttons texture.
    virtual Result LoadKindModel() { return ERR_OK; }
    // The kind's part of a record's start: its fresh board.
    virtual Result StartKindRecord() { return ERR_OK; }
    // The kind's part of the release file, after the level base's (whose
    // records are made by then).
    virtual Result ReadKindPart(CStream*) { return ERR_OK; }
    // The kind's progress block for the current record, which ends with the
    // charges; ERR_FAIL without a current record.
    virtual Result SaveKindProgress(CStream*, const MiniGameCharges&) { return ERR_OK; }
    virtual Result LoadKindProgress(CStream*, MiniGameCharges*) { return ERR_OK; }
    // A help page's tutorial entry.
    virtual u32 HelpTextEntry(u32 page) const { return page; }
    // The current record's hint reward (a record is there).
    virtual i32 HintReward() const { return 0; }
    // A page without shared arguments: its entry's text as it is.
    virtual void ShowOtherHelpText(u32, u32 entry) { ShowHelpText(entry, {}); }

    // A screen point in board units, through the inverse of the level's view.
    void ToBoardPoint(f32 x, f32 y, f32* out) const;
    // The cell of a grid of columns x rows cells of w x h from (left, top)
    // under a board point: the first column, then row, strictly inside.
    static bool HitTestGrid(f32 x, f32 y, const f32* origin, f32 w, f32 h, u32 columns, u32 rows, u32* column,
                            u32* row);
    // The board picture's texture range: the board object's subset of the
    // scene model, 0 to 1 when the scene has none.
    void BoardUVRange(u32 boardObject, f32* uvMin, f32* uvMax) const;
    // The strip between the background's edges and the board rectangle,
    // written between Lock and Unlock, with the frame object's texture.
    Result BuildBoardFrame(C3DObject* frame, const f32* rect, u32 frameObject);
    // A strip of count points in the background's plane, their texture
    // coordinates the points over the background's size, written between
    // Lock and Unlock, with the texture of the scene object textureObject.
    Result BuildBackgroundStrip(C3DObject* object, const f32 (*points)[2], u32 count, u32 textureObject);
    // A record's narrow texture name (ending inside its field) loaded into
    // the texture; an empty name keeps what the texture holds.
    Result LoadRecordTexture(C3DTexture* texture, const char* name);
    // The scene objects of the board's background kind (11), or those of the
    // kinds drawn over the board (all but 4, 6, 11 and 12).
    void DrawBoardScene(bool background);
    // One scene object at its place with the view matrix.
    void DrawSceneObject(u32 object);
    void DrawBoardFrame(C3DObject* frame);
    // The help popup's text with its line-break symbol a line break when the
    // record rewards, else the end of the text.
    void DrawRewardHelpText(u16 reward);
    // The end panel's words: the text of the kind's help page on the solved
    // puzzle, centred across the board (left, top, right, bottom in board
    // units) as the level's view draws it: its title and the rest at the
    // heights that page gives them, the star between; or, aroundBoard, the
    // title above the board and the rest below it, clear of the picture the
    // panel shows, without the star.
    void DrawSolvedTexts(u32 page, const f32* board, bool aroundBoard);
    // The level's text in the world's main font; right-to-left languages
    // turn it first.
    void DrawLevelText(char16_t* text, f32 x, f32 y, u32 flags, u32 colour, f32 width, f32 height);

private:
    const bool m_bBoard;
};
