// The demo's close-ups played headless through the world's mouse routing: in
// the hall's collection record the key opens the chest with itself, its use
// on the lock shows the arch and closes the chest; the gem flies into the
// shelf, which completes as the collection ends and the hall moves on to
// navigation.
#include <gtest/gtest.h>

#include "DemoWorldKit.h"
#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/closeups/ScreenLayeredTooltipSimple.h"
#include "TooltipPoint.h"
#include "Vask3D/Math.h"

namespace {

using demoworld::kHall;

constexpr u32 kChest = 0;
constexpr u32 kShelf = 1;
// The hall's key and gem, and the points of them the demo's manifest names.
constexpr u32 kKey = 10;
constexpr u32 kGem = 11;
constexpr u32 kArch = 12;
constexpr f32 kKeyPoint[2] = {214, 694};
constexpr f32 kGemPoint[2] = {660, 720};
// The chest's lock.
constexpr u32 kLock = 2;

class DemoTooltipsTest : public demoworld::DemoWorldTest {
protected:
    // A new game whose hall starts at its collection record, with every help seen.
    void PlayCollection() {
        ASSERT_EQ(world.NewGame(), ERR_OK);
        for (u8& seen : world.GetGameData()->m_aProfiles[0].m_abHelpSeen) seen = 1;
        SetWaitingText(kHall, RECORD_ENTRY_NONE);
        world.m_nRestoreRecord = 1;
        Settle();
        ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
        ASSERT_EQ(Level(kHall)->m_nCurrentRecord, 1u);
        ASSERT_EQ(Level(kHall)->m_nLevelState, static_cast<u32>(ZUB_MODE_COLLECTION));
        // The scene takes clicks once its toolbar's swing is over.
        for (u32 n = 0; n < 200 && Level(kHall)->m_fSwing > 0.0f; ++n) Frame();
    }
    // A click at a screen point, with a frame after it.
    void Click(f32 x, f32 y) {
        WorldContext* ctx = world.m_pContext;
        ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0] = x;
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = y;
        world.OnMouseDown(x, y, 0);
        world.OnMouseUp(x, y, 0);
        Frame();
    }
    // A point of the hall on the screen.
    void ClickHall(const f32* point) {
        CVector3 at;
        CMath().Vec3TransformXYZ(&at, point[0], point[1], 0.0f, world.GetGameData()->m_mLevelView);
        Click(at.x, at.y);
    }
    // The middle of a close-up object's collision shape where it is drawn now.
    void ClickTooltipObject(ScreenLayeredTooltipBase* tooltip, u32 object) {
        f32 x = 0.0f, y = 0.0f;
        ASSERT_TRUE(tooltiptest::TooltipObjectPoint(tooltip, object, &x, &y));
        Click(x, y);
    }
    template <class Kind>
    Kind* Tooltip(u32 i) {
        return dynamic_cast<Kind*>(world.m_ppTooltips[i].get());
    }
    // Frames until the close-ups stand still.
    void StillTooltips() {
        for (u32 n = 0; n < 40 && (n < 2 || world.m_nTooltipStatus != 0); ++n) Frame();
    }
};

TEST_F(DemoTooltipsTest, TheKeyOpensTheChestAndTheGemFillsTheShelf) {
    auto* chest = Tooltip<ScreenLayeredTooltipInventory>(kChest);
    auto* shelf = Tooltip<ScreenLayeredTooltipSimple>(kShelf);
    ASSERT_TRUE(chest && shelf) << "the construction's close-ups";
    PlayCollection();
    ScreenLayeredLevelZub* hall = Level(kHall);
    EXPECT_EQ(chest->m_aActionRecords.at(0).m_nArmed, 1) << "from the blank profile";
    EXPECT_FALSE(hall->m_aObjects[kArch].m_nFlags & OBJECT_VISIBLE);

    ClickHall(kKeyPoint);
    EXPECT_EQ(chest->m_nState, TOOLTIP_STATE_OPENING);
    EXPECT_EQ(chest->m_nHeldItem, kHall << 16 | kKey);
    EXPECT_FALSE(hall->m_aObjects[kKey].m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "the key waits in the chest";
    StillTooltips();
    ASSERT_EQ(chest->m_nState, TOOLTIP_STATE_OPEN);

    hall->m_aQueue.clear();
    ClickTooltipObject(chest, kLock);
    EXPECT_EQ(chest->m_nState, TOOLTIP_STATE_CLOSING);
    EXPECT_EQ(chest->m_nHeldItem, TOOLTIP_NO_ITEM);
    EXPECT_EQ(chest->m_aInventoryTargets[0].m_nUses, 0);
    EXPECT_EQ(chest->m_aActionRecords[0].m_nArmed, 0);
    EXPECT_TRUE(hall->m_aObjects[kArch].m_nFlags & OBJECT_VISIBLE) << "the chest's record shows the arch";
    EXPECT_TRUE(hall->m_aObjects[kKey].m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "the key is used up";
    EXPECT_EQ(hall->m_aQueue, (std::vector<u32>{57, 58})) << "the lock's last use, then the chest's record";
    StillTooltips();
    Settle();
    EXPECT_TRUE(hall->m_aQueue.empty()) << "shown";

    ClickHall(kGemPoint);
    EXPECT_TRUE(shelf->m_aObjects[2].m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "the gem's place in the shelf";
    for (u32 n = 0; n < 200 && hall->m_nCurrentRecord == 1; ++n) Frame(world.m_nGameState != GameState::GAME_STATE_PLAYING);
    Settle();
    EXPECT_EQ(shelf->m_bCompleted, 1);
    EXPECT_EQ(shelf->PeekText(), -1) << "the gem's and the completion's texts were shown";
    EXPECT_EQ(hall->m_nCurrentRecord, 2u);
    EXPECT_EQ(hall->m_nLevelState, static_cast<u32>(ZUB_MODE_NAVIGATION));
    EXPECT_TRUE(hall->m_aObjects[kArch].m_nFlags & OBJECT_VISIBLE);
}

}  // namespace
