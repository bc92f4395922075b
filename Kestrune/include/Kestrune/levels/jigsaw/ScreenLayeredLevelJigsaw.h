#pragma once
// The jigsaw level: a picture cut into a grid of pieces that start
// scrambled. By the record's modes the player slides pieces into a gap (a
// whole run of them at once), turns whole rows or columns, swaps two pieces,
// turns a piece by a quarter or flips it over. Once every piece is home,
// unturned and unflipped, the world shows the end panel with the finished
// picture and the level goes on.
#include <vector>

#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "KestruneFormats/JigsawPart.h"

class C3DObject;
class C3DTexture;

// Animation states of a move.
enum JigsawAnimState : u32 {
    JIGSAW_ANIM_IDLE = 0,
    JIGSAW_ANIM_SLIDE = 1,
    JIGSAW_ANIM_SWAP = 2,
    JIGSAW_ANIM_TURN = 3,
};

// Slide marks of a piece: the gap lies that way.
constexpr u8 JIGSAW_MARK_UP = 1;
constexpr u8 JIGSAW_MARK_DOWN = 2;
constexpr u8 JIGSAW_MARK_LEFT = 4;
constexpr u8 JIGSAW_MARK_RIGHT = 8;

constexpr u32 JIGSAW_HELP_KIND = 5;
constexpr u32 JIGSAW_HELP_FIRST_PAGE = 15;
constexpr u32 JIGSAW_HELP_LAST_PAGE = 24;
// The help page on the finished picture, whose text the end panel shows too.
constexpr u32 JIGSAW_HELP_SOLVED_PAGE = 16;
// Redraws of one random choice, and scramble passes, before the scramble
// takes its deterministic choice instead.
constexpr u32 JIGSAW_MAX_DRAWS = 64;
constexpr u32 JIGSAW_MAX_PASSES = 64;

struct JigsawRecord : LevelRecord {
    JigsawRecordPart m_part;
};

class ScreenLayeredLevelJigsaw : public ScreenLayeredLevelMiniGame {
public:
    ScreenLayeredLevelJigsaw(WorldContext* context, u32 index);
    ~ScreenLayeredLevelJigsaw() override;

    // The mini-game's board, then the end-panel object and the back texture.
    Result Init() override;
    Result Release() override;
    void Update() override;
    void Draw() override;
    // Press, drag and release answer ERR_FAIL; a click ERR_OK only after a
    // move that changed the board (or a star or exit the base takes).
    Result OnMouseDown(f32 x, f32 y) override;
    Result OnMouseMove(f32 x, f32 y, f32 z) override;
    Result OnMouseUp(f32 x, f32 y) override;
    Result OnMouseClick(f32 x, f32 y) override;
    // The mini-game's, then the end panel's and the back texture's device data.
    Result UnloadReleaseModel() override;

    void PlayRecordSounds() override;
    std::unique_ptr<LevelRecord> NewRecord() override { return std::make_unique<JigsawRecord>(); }
    u32 GetHelpKind() override { return JIGSAW_HELP_KIND; }
    Result UpdateLevelEnd() override;
    u32 GetFirstHelpPage() override { return JIGSAW_HELP_FIRST_PAGE; }
    u32 GetLastHelpPage() override { return JIGSAW_HELP_LAST_PAGE; }
    bool IsHelpPageSkipped(u32 page) override;
    void DrawHelpPage() override;
    // The finished picture (every piece home but the gap and the masked
    // ones), its page's title above it and the rest below.
    void DrawEndPanel() override;
    // The drag mode lets the view wait; the swap, turn and flip modes do not.
    bool IsWaiting() override;
    u16 GetReleaseSound() const override;
    // Every piece home; the puzzle ends as the skip button ends it, with the
    // end panel and without the reward.
    void SkipToGoal() override { SolveAtOnce(); }

    // An in-game button's click: 0 scrambles again, 2 shows the finished
    // picture, 4 solves at once, the odd mode ids select their mode.
    void PressButton(u32 button);
    // A fresh board scrambled by the record's modes until it is not solved;
    // newLevel also readies the charges' buttons.
    Result ScramblePieces(bool newLevel);
    // One random move of the scramble's type (0 gap or line, 1 swap, 2 turn,
    // 3 flip); false when the record allows none of that type.
    bool ScrambleMove(u32 type);
    // One move that leaves a solved board unsolved, the first the record allows.
    void ScrambleFallback();
    bool IsSolved() const;
    // The end panel; the hint reward when earned by play; the solved sound.
    void OnSolved(bool reward);
    void SolveAtOnce();
    bool SlideIntoGap(u32 column, u32 row, u32 position);
    bool SwapPieces(u32 a, u32 b);
    bool TurnPiece(u32 position);
    bool FlipPiece(u32 position);
    // The line's pieces move by shift places (negative: towards lower indexes).
    void TurnColumn(u32 column, i32 shift);
    void TurnRow(u32 row, i32 shift);
    // Mark bits of the gap when it is a direct neighbour of the position.
    u8 GapDirections(u32 column, u32 row) const;
    bool HitTestPiece(f32 x, f32 y, u32* column, u32* row) const;
    // Piece quads, frame strip and end-panel quad, written between Lock and
    // Unlock; the record's textures.
    Result BuildPieceModel();
    void PlayMoveSound() { PlayReleaseSound(); }
    void PlaySolvedSound();
    // Whether the end panel shows the piece of this position.
    bool EndPanelShows(u32 position) const;
    // The position holding the gap piece; false without one on the board.
    bool FindGap(u32* position) const;
    static u32 GetHelpPageEntry(u32 page) { return page + 4; }

    JigsawRecord* GetJigsawRecord(u32 index) const { return static_cast<JigsawRecord*>(GetLevelRecord(index)); }
    JigsawRecord* CurrentJigsawRecord() const { return GetJigsawRecord(m_nCurrentRecord); }
    u32 PieceCount() const { return static_cast<u32>(m_aPieces.size()); }

    static ScreenLayeredBase* Make(WorldContext* context, u32 index);

    u32 m_nAnimState = JIGSAW_ANIM_IDLE;
    u32 m_nAnimA = 0xFFFFFFFFu;
    u32 m_nAnimB = 0xFFFFFFFFu;
    f32 m_fAnimProgress = 0.0f;
    C3DObject* m_pEndPanelObject = nullptr;
    u32 m_nFrameObjectIndex = 0;
    C3DTexture* m_pBackTexture = nullptr;
    std::vector<JigsawPieceData> m_aPieces;
    u8 m_bSolved = 0;
    u16 m_nSelectedPiece = JIGSAW_NO_SELECTION;
    i32 m_nDragColumn = -1;
    i32 m_nDragRow = -1;
    f32 m_vDrag[3] = {};  // accumulated drag offset x, y (z stays 0)
    f32 m_vLastPoint[3] = {};
    u8 m_abButtons[JIGSAW_BUTTON_COUNT] = {};

protected:
    // The pieces, the frame and the end panel.
    Result LoadKindModel() override { return BuildPieceModel(); }
    // A fresh scramble, the charges' buttons charging.
    Result StartKindRecord() override { return ScramblePieces(true); }
    Result ReadKindPart(CStream* stream) override;
    Result SaveKindProgress(CStream* stream, const MiniGameCharges& charges) override;
    // Pieces that are not the current record's board are refused.
    Result LoadKindProgress(CStream* stream, MiniGameCharges* charges) override;
    u32 HelpTextEntry(u32 page) const override { return GetHelpPageEntry(page); }
    i32 HintReward() const override;

private:
    bool Playing() const { return m_nLevelState != LEVEL_STATE_CHOOSE_EXIT && m_nAnimState == JIGSAW_ANIM_IDLE; }
    u16 ModeFlags() const;
    // The animation from its start; a and b are the pieces it moves.
    void StartAnimation(u32 state, u32 a, u32 b);
    // floor(RandomNext x n / 2^32).
    u32 Draw(u32 n) const;
    void SelectMode(u32 selected);
    // After a move: solved test and end panel while no animation runs, selection cleared.
    void AfterMove();
    // The release of a slide drag; true when one of its four drags applied.
    bool ReleaseSlide();
    bool SlideRun(u32 gap, u32 held, u8 mark);
    void DrawPiece(u32 position, f32 x, f32 y, f32 angle, bool ownPicture);
    void DrawPieces();
};
