#pragma once
// Close-ups made in memory for the tests: their release files are written by
// the format library's writers (screen part, close-up part, the kind's part)
// and their models as loose files, then read and loaded as the world's
// construction step does. The world has a recording memory renderer at
// 1024 x 768 and may hold a find-the-objects level (the current one) whose
// objects are the items.
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/closeups/ScreenLayeredTooltipSimple.h"
#include "Kestrune/overlay/Toolbar.h"
#include "KestruneFormats/TooltipPart.h"
#include "TestSupport.h"
#include "ZubTestKit.h"

namespace tooltiptest {

// A 40 x 40 object of a close-up centred on (x, y): visible and unlocked.
inline ScreenLayeredObject Piece(f32 x, f32 y, u32 kind) {
    ScreenLayeredObject o = overlaytest::Object(x, y, {-20, -20, 20, 20});
    o.m_nKind = kind;
    o.m_nFlags = OBJECT_VISIBLE | OBJECT_UNLOCKED;
    return o;
}

// Everything a close-up's release file holds, for the tests to edit.
struct TooltipData {
    u32 type = SCREEN_TYPE_TOOLTIP_INVENTORY;
    std::vector<ScreenLayeredObject> objects;
    u32 records = TOOLTIP_RECORD_COUNT;
    TooltipPart part;
    TooltipInventoryPart inventory;
    TooltipSimplePart simple;

    u32 TargetCount() const { return static_cast<u32>(part.m_aTargets.size()); }
    // A target on object with keys (key, key2); an inventory target accepting
    // items with uses, or a simple target with text.
    void AddTarget(u16 object, u16 key, u16 key2, std::vector<u32> accepted = {}, u16 uses = 1,
                   u32 text = RECORD_ENTRY_NONE) {
        part.m_aTargets.push_back({object, key, key2});
        TooltipInventoryTargetData t;
        t.m_aAccepted = std::move(accepted);
        t.m_nUses = uses;
        t.m_nUseText = text;
        inventory.m_aTargets.push_back(t);
        simple.m_aTargetTexts.push_back(text);
    }
};

// The body of "%s_tooltip_%d.raw".
inline std::string TooltipBytes(const TooltipData& s) {
    ScreenPart screen = overlaytest::Part(s.objects, s.records);
    const u32 n = static_cast<u32>(s.objects.size());
    std::string bytes = overlaytest::PartBytes(screen, true) + vasktest::StreamBytes([&](CStream* stream) {
                            return Succeeded(WriteTooltipPart(stream, TOOLTIP_RECORD_COUNT, n, s.part));
                        });
    if (s.type == SCREEN_TYPE_TOOLTIP_INVENTORY) {
        bytes += vasktest::StreamBytes(
            [&](CStream* stream) { return Succeeded(WriteTooltipInventoryPart(stream, s.TargetCount(), s.inventory)); });
    } else {
        bytes += vasktest::StreamBytes(
            [&](CStream* stream) { return Succeeded(WriteTooltipSimplePart(stream, s.TargetCount(), s.simple)); });
    }
    return bytes;
}

// The recording game renderer's world with loose model files and, once
// AddZub has run, a current find-the-objects level.
struct TooltipFixture {
    leveltest::LevelWorld world;
    WorldContext* ctx;
    GameData* data;
    overlaytest::RecordingGameRenderer renderer;
    vasktest::TempDir dir;
    zubtest::TestZub* zub = nullptr;

    TooltipFixture() : ctx(world.m_pContext), data(world.GetGameData()), renderer(world) {
        world.m_nResourceMode = 0x44;
        StringCopy(ctx->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
        data->m_szRawFolderPrefix[0] = 0;
        data->m_fObjectsFadeOutSpeed = 0.25f;
        data->m_fBackgroundTextureWidth = 1024.0f;
        data->m_fBackgroundTextureHeight = 768.0f;
        data->m_nPlayMode = PLAY_MODE_STORY;
        RandomSeed(ctx, 1234);
    }
    ~TooltipFixture() {
        for (auto* screens : {&world.m_ppTooltips, &world.m_ppLevels}) {
            for (std::unique_ptr<ScreenLayeredBase>& s : *screens) {
                if (s) s->Release();
            }
            screens->clear();
        }
    }
    TooltipFixture(const TooltipFixture&) = delete;
    TooltipFixture& operator=(const TooltipFixture&) = delete;

    // A close-up read and loaded as the next one of the world; null when any step fails.
    ScreenLayeredTooltipBase* Add(const TooltipData& source) {
        const u32 index = static_cast<u32>(world.m_ppTooltips.size());
        ScreenLayeredBase* made = source.type == SCREEN_TYPE_TOOLTIP_INVENTORY
                                      ? ScreenLayeredTooltipInventory::Make(ctx, index)
                                      : ScreenLayeredTooltipSimple::Make(ctx, index);
        world.m_ppTooltips.emplace_back(made);
        world.m_nTooltipCount = index + 1;
        const std::string stem = "_tooltip_" + std::to_string(index);
        dir.Write(stem + ".obj.3dx", overlaytest::ModelBytes(ctx, source.objects));
        dir.Write(stem + ".col.3dx", overlaytest::ModelBytes(ctx, source.objects));
        dir.Write(stem + ".ani.3dx", overlaytest::StillAnimationBytes(static_cast<u32>(source.objects.size())));
        leveltest::ReadStream in(TooltipBytes(source));
        if (Failed(made->Init()) || Failed(made->ReadReleaseData(&in.stream)) || Failed(made->LoadReleaseModel())) {
            return nullptr;
        }
        return static_cast<ScreenLayeredTooltipBase*>(made);
    }
    ScreenLayeredTooltipInventory* AddInventory(const TooltipData& source) {
        return static_cast<ScreenLayeredTooltipInventory*>(Add(source));
    }
    ScreenLayeredTooltipSimple* AddSimple(TooltipData source) {
        source.type = SCREEN_TYPE_TOOLTIP_SIMPLE;
        return static_cast<ScreenLayeredTooltipSimple*>(Add(source));
    }

    // A find-the-objects level of n objects made current (index 0 unless levels came before).
    void AddZub(u32 objects) {
        auto made = std::make_unique<zubtest::TestZub>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        zub = made.get();
        world.m_ppLevels.push_back(std::move(made));
        world.m_nLevelCount = static_cast<u32>(world.m_ppLevels.size());
        world.m_nCurrentLevel = static_cast<i32>(zub->m_nIndex);
        ASSERT_EQ(zub->Init(), ERR_OK);
        leveltest::ReadStream in(zubtest::ZubBytes(zubtest::MakeZubLevel(objects, 1)));
        ASSERT_EQ(zub->ReadReleaseData(&in.stream), ERR_OK);
    }

    // A toolbar whose menubar is width wide.
    void AddToolbar(f32 width) {
        world.m_pToolbar = std::make_unique<CToolbar>(ctx);
        world.m_pToolbar->m_fMenubarWidth = width;
    }

    // A press and a release at (x, y).
    void Point(f32 x, f32 y) {
        ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0] = x;
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = y;
    }
    // The world's close-up step for n frames.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) world.UpdateTooltips();
    }
};

}  // namespace tooltiptest
