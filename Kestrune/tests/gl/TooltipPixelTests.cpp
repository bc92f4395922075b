// The demo's chest drawn open by Direct3D 8 at the kit's small screen: its
// models were scaled to the screen under a lock when the world loaded them,
// so the panel and its lock stand where their scaled positions put them,
// beside the toolbar, and nothing of the panel shows past its scaled edge (a
// scale written outside the lock would leave the meshes at design size).
#include <string>

#include "DemoWorldPixelKit.h"
#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/overlay/Toolbar.h"

using namespace toolboxgl;
using kestrunegl::kDemoRatio;

namespace {

// The demo's chest: its panel and lock pictures' colours, and their places
// and sizes in design units (the scene source and the pictures).
constexpr u32 kPanel = 0xFF6B4A2Bu;
constexpr u32 kLock = 0xFFB8B8C0u;
constexpr f32 kPanelX = -300.0f, kPanelY = 180.0f, kPanelW = 300.0f, kPanelH = 400.0f;
constexpr f32 kLockX = -174.0f, kLockY = 352.0f, kLockW = 48.0f, kLockH = 56.0f;

class TooltipPixels : public kestrunegl::DemoWorldPixelTest {};

TEST_F(TooltipPixels, TheOpenChestStandsBesideTheToolbarAtTheScreensScale) {
    ASSERT_GE(world.m_ppTooltips.size(), 1u);
    auto* chest = dynamic_cast<ScreenLayeredTooltipInventory*>(world.m_ppTooltips[0].get());
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(world.m_pToolbar, nullptr);
    chest->m_nState = TOOLTIP_STATE_OPEN;
    world.UpdateTooltips();
    const f32 menubar = world.m_pToolbar->m_fMenubarWidth;
    const f32 r = kDemoRatio;
    EXPECT_FLOAT_EQ(chest->m_fSlideOffset, 300.0f * r + menubar);
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    world.DrawTooltips();
    KeepSnapshot("tooltip_chest_open.png");
    // The panel's left edge meets the toolbar's.
    const f32 left = menubar + (kPanelX + 300.0f) * r;
    const f32 lockX = menubar + (kLockX + 300.0f + kLockW / 2.0f) * r;
    const f32 lockY = (kLockY + kLockH / 2.0f) * r;
    const f32 panelY = (kPanelY + kPanelH / 2.0f) * r;
    const struct {
        const char* label;
        f32 x, y;
        u32 colour;
    } spots[] = {
        {"the lock's middle", lockX, lockY, kLock},
        {"the panel above the lock", lockX, (kPanelY + 40.0f) * r, kPanel},
        {"the panel near its right edge", left + (kPanelW - 20.0f) * r, panelY, kPanel},
        {"past the panel's right edge, above its tab", left + (kPanelW + 20.0f) * r, (kPanelY + 40.0f) * r, kClear},
        {"below the panel", left + 100.0f * r, (kPanelY + kPanelH + 20.0f) * r, kClear},
    };
    for (const auto& s : spots) {
        const u32 p = VirtualPixel(s.x, s.y);
        EXPECT_TRUE(NearColour(p, s.colour, 8)) << s.label << " at (" << s.x << ", " << s.y << "): 0x" << std::hex << p;
    }
}

}  // namespace
