#pragma once
// Small layered screens for the tests of the screen base and the action
// lists: a screen of any type code with one entry table slot per record, a
// settable current record, and the close-up interface answered from plain
// fields. A world with a memory renderer and a math object to hold them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Kestrune/world/KestruneWorld.h"
#include "MemoryRenderer.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/Math.h"

namespace screentest {

struct AddinCall {
    u32 key;
    u32 targetKey;
    u8 fade;
};

class TestScreen : public ScreenLayeredBase {
public:
    TestScreen(WorldContext* context, u32 index, u32 type = SCREEN_TYPE_LAYERED, bool recordTables = true)
        : ScreenLayeredBase(context, index), m_bRecordTables(recordTables) {
        m_nType = type;
    }

    Result AllocRecords() override {
        m_aRecords.clear();
        m_aRecords.resize(m_nRecordCount);
        return ERR_OK;
    }
    std::unique_ptr<ScreenEntryTable>* GetRecord(u32 index) override {
        return m_bRecordTables && index < m_aRecords.size() ? &m_aRecords[index] : nullptr;
    }
    u32 GetRecordParam() override { return m_nParam; }
    void SetRecordParam(u32 record) override { m_nParam = record; }

    u32 GetTooltipState() const override { return IsTooltipType(m_nType) ? m_nTooltipState : TOOLTIP_STATE_NONE; }
    void SetTooltipState(u32 state) override { m_nTooltipState = state; }
    void SetTooltipLocked(u8 locked) override { m_bLocked = locked; }
    Result AddinObject(u32 key, u32 targetKey, u8 fade) override {
        m_aAddins.push_back({key, targetKey, fade});
        return ERR_OK;
    }

    using ScreenLayeredBase::CheckSubsetCount;

    // Objects without release data, for tests that set their fields.
    void SetObjects(u32 count) {
        m_aObjects.assign(count, ScreenLayeredObject{});
        m_nObjectCount = count;
    }

    // The models "NAME.obj.3dx" and "NAME.col.3dx", then "NAME.ani.3dx",
    // as the screen kinds load them.
    Result LoadModels(const std::u16string& name) {
        if (Failed(LoadModelFile((name + u".obj.3dx").c_str(), m_pSceneObject)) ||
            Failed(LoadModelFile((name + u".col.3dx").c_str(), m_pCollisionObject)) || Failed(CheckSubsetCount()) ||
            Failed(LoadAnimationFile((name + u".ani.3dx").c_str()))) {
            return ERR_FAIL;
        }
        return LoadReleaseModel();
    }

    bool m_bRecordTables;
    std::vector<std::unique_ptr<ScreenEntryTable>> m_aRecords;
    u32 m_nParam = 0;
    u32 m_nTooltipState = TOOLTIP_STATE_CLOSED;
    u8 m_bLocked = 0;
    std::vector<AddinCall> m_aAddins;
};

// A game world that only holds screens: a memory renderer for their objects
// and a math object for picking.
class ScreenWorld {
public:
    ScreenWorld() : ctx(world.m_pContext) {
        toolboxtest::InstallRenderer(world);
        ctx->m_pMath = &math;
    }
    ~ScreenWorld() {
        world.m_ppLevels.clear();
        world.m_ppTooltips.clear();
    }
    ScreenWorld(const ScreenWorld&) = delete;
    ScreenWorld& operator=(const ScreenWorld&) = delete;

    TestScreen* AddLevel(u32 type, u32 objects, u32 records = 0) {
        return Add(&world.m_ppLevels, type, objects, records);
    }
    TestScreen* AddTooltip(u32 objects) {
        return Add(&world.m_ppTooltips, SCREEN_TYPE_TOOLTIP_SIMPLE, objects, 1);
    }

    CMath math;  // outlives the world, whose renderer's unload still uses it
    CKestruneWorld world;
    WorldContext* ctx;

private:
    TestScreen* Add(std::vector<std::unique_ptr<ScreenLayeredBase>>* screens, u32 type, u32 objects, u32 records) {
        auto screen = std::make_unique<TestScreen>(ctx, static_cast<u32>(screens->size()), type);
        screen->SetObjects(objects);
        screen->m_nRecordCount = records;
        TestScreen* raw = screen.get();
        screens->push_back(std::move(screen));
        return raw;
    }
};

}  // namespace screentest
