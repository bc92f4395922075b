#pragma once
// The shooting mini-game: targets are scene objects that come in random
// waves into free slots (each at its own place, or on the cells of a grid),
// fade in, stay a few seconds and fade out again. A click on a shown target
// hits it; one that leaves unhit has escaped. Hits and escapes give points
// through rising texts that count when they end; the goal wins the record,
// the lose score clears the board. Durations count in frames of 1/30 s.
#include <list>
#include <memory>
#include <vector>

#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "KestruneFormats/ShootPart.h"

class C3DTexture;

using ShootTarget = ShootTargetData;
using ShootTargetType = ShootTargetTypeData;
using ShootSlot = ShootSlotData;

enum ShootSlotState : u32 {
    SHOOT_SLOT_APPEARING = 0,  // the phase rises over the type's appear time
    SHOOT_SLOT_SHOWN = 1,      // the phase falls over the stay
    SHOOT_SLOT_ESCAPING = 2,   // the phase falls over the leave time; escape points at its end
    SHOOT_SLOT_HIT = 3,        // the phase falls over the leave time
};
static_assert(SHOOT_SLOT_HIT + 1 == SHOOT_STORED_SLOT_STATE_COUNT);

// The help pages: 25 to 31, then one page per target type with a help text.
constexpr u32 SHOOT_HELP_FIRST_PAGE = 25;
constexpr u32 SHOOT_HELP_LAST_PAGE = 31;
constexpr u32 SHOOT_HELP_KIND = 6;
// A type page with no type to describe.
constexpr i32 SHOOT_NO_TYPE_PAGE = -1;

// A rising point text.
struct ShootPopup {
    f32 m_fLife = 1.0f;      // falls to 0
    f32 m_fDuration = 0.0f;  // seconds
    f32 m_vPosition[3] = {};  // screen position, z 0
    i32 m_nPoints = 0;
};

// The record: the level part's common fields, the kind's tail, and the cell
// positions of a grid record (run time only, one x, y, z per cell).
struct ShootRecord : LevelRecord, ShootRecordPart {
    u8 TypeCount() const { return static_cast<u8>(m_aTypes.size()); }
    std::vector<f32> m_aGridPositions;
};

class ScreenLayeredLevelShoot : public ScreenLayeredLevelMiniGame {
public:
    ScreenLayeredLevelShoot(WorldContext* context, u32 index);
    ~ScreenLayeredLevelShoot() override;

    // The level base, then the target texture; ERR_FAIL without one.
    Result Init() override;
    Result Release() override;
    void Update() override;
    void Draw() override;
    Result OnMouseClick(f32 x, f32 y) override;
    // The mini-game's, then the target texture's device data and the popups.
    Result UnloadReleaseModel() override;

    // The record's byte 12, as a level that is no mini-game reads it.
    bool GetRecordFlag12() override { return ScreenLayeredLevelBase::GetRecordFlag12(); }
    bool IsRecordFlag51() override { return true; }
    bool IsWaiting() override { return false; }

    void PlayRecordSounds() override;
    std::unique_ptr<LevelRecord> NewRecord() override { return std::make_unique<ShootRecord>(); }
    u32 GetHelpKind() override { return SHOOT_HELP_KIND; }
    Result UpdateLevelEnd() override;
    // The goal counts as reached, without its sound or reward.
    void SkipToGoal() override { m_bGoalReached = 1; }
    u16 GetReleaseSound() const override;

    // Help (ScreenLayeredLevelShootHelp.cpp).
    u32 GetFirstHelpPage() override { return SHOOT_HELP_FIRST_PAGE; }
    u32 GetLastHelpPage() override { return SHOOT_HELP_LAST_PAGE; }
    bool IsHelpPageSkipped(u32 page) override;
    // Past page 31 the pages go on with the types that have a help text.
    bool CanShowNextHelpPage() override;
    Result ShowNextHelpPage() override;
    void ShowHelpPage() override;
    void DrawHelpPage() override;
    // The tutorial table's entry of a page's text (1 for a type page with no
    // type); SHOOT_TYPE_PAGE_ENTRY for a type's own help text.
    u32 GetHelpPageEntry(u32 page);
    // The type that page 31 + k describes: the (k + 1)-th with a help text,
    // or the type count when there is none.
    u32 HelpPageType(u32 page) const;
    // The number of the current record's types with a help text.
    u32 HelpTypeCount() const;

    // Play (ScreenLayeredLevelShootPlay.cpp).
    // The grid's cells of a grid record, and the record's texture on every target.
    Result ShootPrepareTargets();
    // The current record's grid cells, when it is a grid record.
    void ShootBuildGridPositions();
    // Empty slots, no popups, no score; with fresh the charges' buttons too.
    Result ShootResetBoard(bool fresh);
    void ShootSpawnTargets();
    // The points of a hit or an escape, and their rising text unless 0.
    i32 ShootAddTargetPopup(const ShootSlot& slot, u32 index);
    void ShootAddSolvePopup();
    // An in-game button released: 0 clears the board, 2 adds the solve
    // points and restarts its charge, 4 wins; each plays the release sound.
    void ShootPressButton(u32 id);
    // ERR_OK when the record was won or lost by this call.
    Result ShootCheckScore();
    // Where slot i's target is drawn, in scene units: the grid cell in a
    // grid record, else the target object's drawing position.
    const f32* SlotPosition(u32 index) const;
    // The slot count of the current record.
    u32 SlotCount() const;

    // The current record, or null.
    ShootRecord* CurrentShootRecord() const { return GetShootRecord(m_nCurrentRecord); }
    ShootRecord* GetShootRecord(u32 index) const { return static_cast<ShootRecord*>(GetLevelRecord(index)); }
    // The type of target t in the current record, or null.
    const ShootTargetType* TargetType(u32 target) const;

    C3DTexture* m_pTargetTexture = nullptr;
    f32 m_vCounterPos[3] = {};
    std::vector<ShootSlot> m_aSlots;
    i32 m_nScore = 0;
    u8 m_bGoalReached = 0;
    u32 m_nTargetCount = 0;
    std::vector<ShootTarget> m_aTargets;
    f32 m_fSpawnDelay = 0.0f;  // frames until the next wave
    std::list<ShootPopup> m_lPopups;
    i32 m_nTypePage = SHOOT_NO_TYPE_PAGE;
    u8 m_abButtons[SHOOT_BUTTON_COUNT] = {};

    // The world's screen factory.
    static ScreenLayeredBase* Make(WorldContext* context, u32 index);

protected:
    // The targets of the current record.
    Result LoadKindModel() override { return ShootPrepareTargets(); }
    // A fresh board, the grid's cells for a grid record.
    Result StartKindRecord() override;
    // The targets, the counter and each record's tail.
    Result ReadKindPart(CStream* stream) override;
    // The slots of the current record, the score, the lose text, the buttons
    // and the charges.
    Result SaveKindProgress(CStream* stream, const MiniGameCharges& charges) override;
    // As saved; a block that does not fit the current record is refused.
    Result LoadKindProgress(CStream* stream, MiniGameCharges* charges) override;

private:
    // One slot's frame.
    void StepSlot(u32 index, f32 seconds);
    // The popups' frame, which a win or a loss ends.
    void StepPopups(f32 seconds);
    // The click's test against slot i's target.
    bool HitsSlot(u32 index, f32 x, f32 y);
    void DrawTargets();
    void DrawDeveloperOverlay();
};
