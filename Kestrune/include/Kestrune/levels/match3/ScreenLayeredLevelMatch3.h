#pragma once
// The match-three level: a board of cells over the layered scene, each cell a
// picture of the tiles atlas. The player turns a whole row or column by
// dragging, or swaps two neighbouring cells; a move counts only when it makes
// a run of three or more. Runs vanish, the cells above fall and new ones drop
// in; every removed cell scores, and the points rise as texts that count into
// the "%d/%d" counter when they have faded. The goal ends the level.
#include <vector>

#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "Kestrune/levels/match3/Match3Rules.h"
#include "KestruneFormats/Match3Part.h"

class CParticule;

// Animation states of the board.
enum Match3AnimState : u32 {
    MATCH3_ANIM_IDLE = 0,
    // MATCH3_ANIM_SNAP_BACK, MATCH3_ANIM_SWAP and MATCH3_ANIM_SWAP_BACK are the format library's.
    MATCH3_ANIM_FALLING = 4,
    MATCH3_ANIM_VANISHING = 5,
};
static_assert(MATCH3_ANIM_SNAP_BACK == 1 && MATCH3_ANIM_SWAP == 2 && MATCH3_ANIM_SWAP_BACK == 3);

constexpr u32 MATCH3_HELP_KIND = 8;
constexpr u32 MATCH3_HELP_FIRST_PAGE = 39;
constexpr u32 MATCH3_HELP_LAST_PAGE = 47;
// The tutorial entry of the message that the board has no move left.
constexpr u32 MATCH3_TUTO_NO_MOVE = 50;

struct Match3Record : LevelRecord {
    Match3RecordPart m_part;
};

// A rising point text; its points count when its alpha falls below 0.
struct Match3Popup {
    f32 m_fAlpha = 1.0f;
    f32 m_vPosition[3] = {};
    i32 m_nPoints = 0;
};

class ScreenLayeredLevelMatch3 : public ScreenLayeredLevelMiniGame {
public:
    ScreenLayeredLevelMatch3(WorldContext* context, u32 index);
    ~ScreenLayeredLevelMatch3() override;

    // The cells and popups go, then the mini-game's Release.
    Result Release() override;
    void Update() override;
    void Draw() override;
    // The pointer handlers take no click from the world's routing: ERR_FAIL,
    // except a click that starts a swap (or a star or exit the base takes).
    Result OnMouseDown(f32 x, f32 y) override;
    Result OnMouseMove(f32 x, f32 y, f32 z) override;
    Result OnMouseUp(f32 x, f32 y) override;
    Result OnMouseClick(f32 x, f32 y) override;

    void PlayRecordSounds() override;
    std::unique_ptr<LevelRecord> NewRecord() override { return std::make_unique<Match3Record>(); }
    u32 GetHelpKind() override { return MATCH3_HELP_KIND; }
    Result UpdateLevelEnd() override;
    u32 GetFirstHelpPage() override { return MATCH3_HELP_FIRST_PAGE; }
    u32 GetLastHelpPage() override { return MATCH3_HELP_LAST_PAGE; }
    bool IsHelpPageSkipped(u32 page) override;
    void DrawHelpPage() override;
    // Rotate mode lets the view wait; swap mode does not.
    bool IsWaiting() override;
    u16 GetReleaseSound() const override;
    void SkipToGoal() override { m_bGoalReached = 1; }

    // A new board; newLevel also restarts the score and the charges' buttons.
    void DealBoard(bool newLevel);
    // ERR_OK when the goal is newly reached (its sound and hint reward).
    Result CheckGoal();
    bool StartSnapBack(u16 column, u16 row, f32 offset);
    bool StartSwap(u16 a, u16 b, bool valid);
    void AddScorePopup(i32 points);
    // The cell under a board point.
    bool HitTestCell(f32 x, f32 y, u32* column, u32* row) const;
    // Cell size and board rectangle, the atlas quads and the frame strip,
    // written between Lock and Unlock; the record's tiles texture.
    Result BuildBoardModel();
    // The tutorial entry of a help page's text.
    static u32 GetHelpPageEntry(u32 page) { return page + 2; }
    // The number of cells a drag offset moves (negative: towards lower indexes).
    static i32 DragCells(f32 offset, f32 cell);

    Match3Record* GetMatch3Record(u32 index) const { return static_cast<Match3Record*>(GetLevelRecord(index)); }
    Match3Record* CurrentMatch3Record() const { return GetMatch3Record(m_nCurrentRecord); }
    // The board rules' view of the cells and the current record.
    Match3Board Board() const;
    u32 CellCount() const { return static_cast<u32>(m_aCells.size()); }

    static ScreenLayeredBase* Make(WorldContext* context, u32 index);

    u32 m_nAnimState = MATCH3_ANIM_IDLE;
    u32 m_nAnimA = 0xFFFFFFFFu;
    u32 m_nAnimB = 0xFFFFFFFFu;
    f32 m_fAnimOffset = 0.0f;
    f32 m_fAnimProgress = 0.0f;
    f32 m_fHintTimer = 0.0f;
    // The marker's particle ends by itself: it is read only while the
    // particles hold it under the serial it was given.
    CParticule* m_pHintMarker = nullptr;
    u32 m_nHintMarkerSerial = 0;
    f32 m_vCounterPos[3] = {};
    u32 m_nFrameObjectIndex = 0;
    std::vector<Match3Cell> m_aCells;
    u32 m_nScore = 0;
    u8 m_bGoalReached = 0;
    u8 m_bRedealPending = 0;
    u16 m_nSelectedCell = MATCH3_NO_SELECTION;
    i32 m_nDragColumn = -1;
    i32 m_nDragRow = -1;
    f32 m_vDrag[3] = {};  // accumulated drag offset x, y (z stays 0)
    f32 m_vLastPoint[3] = {};
    std::vector<Match3Popup> m_aPopups;
    u8 m_abButtons[MATCH3_BUTTON_COUNT] = {};

protected:
    // The board geometry.
    Result LoadKindModel() override { return BuildBoardModel(); }
    // A fresh deal, the charges' buttons charging.
    Result StartKindRecord() override;
    Result ReadKindPart(CStream* stream) override;
    Result SaveKindProgress(CStream* stream, const MiniGameCharges& charges) override;
    // A board that does not fit the current record is refused.
    Result LoadKindProgress(CStream* stream, MiniGameCharges* charges) override;
    u32 HelpTextEntry(u32 page) const override { return GetHelpPageEntry(page); }
    i32 HintReward() const override;
    // Page 40 names the record's help number.
    void ShowOtherHelpText(u32 page, u32 entry) override;

private:
    void RemoveHintMarker();
    bool HintMarkerLive();
    void UpdateHint(const Match3RecordPart& part);
    void UpdateAnimation();
    // FindMatches with its score, goal check and match sound.
    u16 ScoreMatches();
    void PlayMatchSound();
    bool Playing() const { return m_nLevelState != LEVEL_STATE_CHOOSE_EXIT && m_nAnimState == MATCH3_ANIM_IDLE; }
    // Drawing (ScreenLayeredLevelMatch3Draw.cpp).
    void DrawCell(u32 index, f32 x, f32 y, f32 scale);
    void DrawBoard();
};
