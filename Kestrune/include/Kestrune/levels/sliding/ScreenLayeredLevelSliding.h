#pragma once
// The sliding-block level: pieces of one or more cells on a board slide along
// the axes their shape allows until the board edge or another piece stops
// them. The puzzle is solved when the key piece covers every goal cell; the
// key then glides out of the board in the layout's exit direction and the
// level moves on. Each cell of a piece shows one cell of the tile picture.
// The in-game buttons restart the board, replace it by the record's help
// layout (no reward for that solve) and skip the puzzle.
#include <memory>
#include <vector>

#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "Kestrune/levels/sliding/SlidingRules.h"
#include "KestruneFormats/SlidingPart.h"

constexpr u32 SLIDING_HELP_KIND = 7;
constexpr u32 SLIDING_HELP_FIRST_PAGE = 32;
constexpr u32 SLIDING_HELP_LAST_PAGE = 36;
// The help page on the cleared way, whose text the end panel shows too.
constexpr u32 SLIDING_HELP_SOLVED_PAGE = 33;
// The glide out: the solved animation value rises by this per frame unit.
constexpr f32 SLIDING_GLIDE_SPEED = 0.05f;

struct SlidingRecord : LevelRecord {
    SlidingRecordPart m_part;
};

class ScreenLayeredLevelSliding : public ScreenLayeredLevelMiniGame {
public:
    ScreenLayeredLevelSliding(WorldContext* context, u32 index);
    ~ScreenLayeredLevelSliding() override;

    // The runtime board goes, then the mini-game's Release.
    Result Release() override;
    void Update() override;
    void Draw() override;
    // The pointer handlers never take the world's click: ERR_FAIL, except a
    // click that a star, an exit or a button takes.
    Result OnMouseDown(f32 x, f32 y) override;
    Result OnMouseMove(f32 x, f32 y, f32 z) override;
    Result OnMouseUp(f32 x, f32 y) override;
    Result OnMouseClick(f32 x, f32 y) override;
    bool IsWaiting() override { return true; }

    void PlayRecordSounds() override;
    std::unique_ptr<LevelRecord> NewRecord() override { return std::make_unique<SlidingRecord>(); }
    u32 GetHelpKind() override { return SLIDING_HELP_KIND; }
    // Leaves a solved record once nothing is under way; else runs the glide.
    Result UpdateLevelEnd() override;
    // The puzzle ends as if the skip button were pressed.
    void SkipToGoal() override { m_bSolveRequest = 1; }
    u16 GetReleaseSound() const override;

    u32 GetFirstHelpPage() override { return SLIDING_HELP_FIRST_PAGE; }
    u32 GetLastHelpPage() override { return SLIDING_HELP_LAST_PAGE; }
    bool IsHelpPageSkipped(u32 page) override { return page == SLIDING_HELP_SOLVED_PAGE && IsPaused(); }
    void DrawHelpPage() override;
    // The board frame's quad and the cleared board, the key gone out, with
    // the text of the page on the cleared way above it.
    void DrawEndPanel() override;
    // The tutorial entry of a help page's text.
    static u32 GetHelpPageEntry(u32 page) { return page + 3; }

    // The runtime board becomes the start layout (the help layout when in
    // use); with resetButtons the solve and skip buttons charge again.
    void ResetBoard(bool resetButtons);
    // Cell size and origin from the board object, the tile quads and the
    // frame quad written between Lock and Unlock, the record's tile picture.
    Result BuildBoard();
    // The board cell under a scene point, or -1.
    i32 HitTestCell(f32 x, f32 y) const;
    // The win test's outcome: solved, with the reward unless the help layout
    // is in use, and the solved sound.
    void OnSolved();
    // An in-game button released: 0 restarts, 2 lays out the help layout,
    // 4 ends the puzzle; ERR_FAIL for any other.
    Result PressButton(u32 id);
    // The selected cell: the horizontal candidate, else the vertical one, else -1.
    i32 SelectedCell() const { return m_nHorizontalCell >= 0 ? m_nHorizontalCell : m_nVerticalCell; }
    // The layout the win test and the glide read.
    const std::vector<SlidingCell>& LayoutInUse() const;
    u32 ExitInUse() const;

    SlidingRecord* GetSlidingRecord(u32 index) const { return static_cast<SlidingRecord*>(GetLevelRecord(index)); }
    SlidingRecord* CurrentSlidingRecord() const { return GetSlidingRecord(m_nCurrentRecord); }

    static ScreenLayeredBase* Make(WorldContext* context, u32 index);

    u32 m_nPictureTexture = 0;
    std::vector<SlidingCell> m_aBoard;
    u8 m_bHelpLayout = 0;
    u8 m_bSolveRequest = 0;
    u8 m_bSolved = 0;
    i32 m_nHorizontalCell = -1;
    i32 m_nVerticalCell = -1;
    f32 m_vDrag[3] = {};
    f32 m_vLastPoint[3] = {};
    f32 m_vSlideMin[2] = {};  // scene units
    f32 m_vSlideMax[2] = {};
    u8 m_abButtons[SLIDING_BUTTON_COUNT] = {};

protected:
    // The board geometry.
    Result LoadKindModel() override { return BuildBoard(); }
    // A fresh start layout, charging buttons, the board geometry.
    Result StartKindRecord() override;
    Result ReadKindPart(CStream* stream) override;
    // The runtime board, the help byte, the solve request (kept only with a
    // solved board), the buttons and charges.
    Result SaveKindProgress(CStream* stream, const MiniGameCharges& charges) override;
    // A board that does not fit the current record's shapes is refused.
    Result LoadKindProgress(CStream* stream, MiniGameCharges* charges) override;
    u32 HelpTextEntry(u32 page) const override { return GetHelpPageEntry(page); }
    i32 HintReward() const override;

private:
    void ClearDrag();
    bool Playing() const { return m_nLevelState != LEVEL_STATE_CHOOSE_EXIT && !m_bSolved; }
    void PlayMoveSound();
    // Drawing (ScreenLayeredLevelSlidingDraw.cpp).
    void DrawTiles();
};
