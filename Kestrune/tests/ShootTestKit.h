#pragma once
// A shooting level made in memory: its release file written by the format
// library's writers (screen part, level part, the kind's part), its models
// (one 20 x 20 quad per object, centred on the object) as loose files, read
// and loaded in a world that notes its level and record requests, with a
// memory renderer that notes every draw, a hint and particles.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "KestruneFormats/ShootPart.h"
#include "LevelTestKit.h"
#include "TestSupport.h"
#include "VaskUtils/UtilsString.h"

namespace shoottest {

// Everything the release file of the level holds, for the tests to edit
// before it is written.
struct ShootLevel {
    std::vector<ScreenLayeredObject> objects;
    LevelPart level;
    ShootPart shoot;

    ShootRecordPart& Record(u32 r = 0) { return shoot.m_aRecords[r]; }
    u32 RecordCount() const { return static_cast<u32>(shoot.m_aRecords.size()); }
};

// A type worth 1 for a hit and -1 for an escape, one second in and out.
inline ShootTargetTypeData PlainType() {
    ShootTargetTypeData t;
    t.m_nEscapePoints = -1;
    t.m_nHitPoints = 1;
    t.m_fAppearTime = 1.0f;
    t.m_fLeaveTime = 1.0f;
    return t;
}

// N enabled targets, object i a quad at (100 + 100 i, 200) with a hint size
// of 10, and R records of one plain type: waves of up to 2 every 1 to 2
// seconds, stays of 1 to 3 seconds, goal 3, lose score -2 with lose text 77,
// solve points 1, a reward of 2 hints, no next level or record.
inline ShootLevel MakeShootLevel(u32 targets, u32 records = 1) {
    ShootLevel l;
    for (u32 i = 0; i < targets; ++i) {
        ScreenLayeredObject o = overlaytest::Object(100.0f + 100.0f * static_cast<f32>(i), 200.0f, {-10, -10, 10, 10});
        o.m_fHintSize = 10.0f;
        l.objects.push_back(o);
        l.shoot.m_aTargets.push_back({i, 1});
    }
    l.shoot.m_fCounterX = 500.0f;
    l.shoot.m_fCounterY = 50.0f;
    l.level.m_aRecords.resize(records);
    l.shoot.m_aRecords.resize(records);
    for (ShootRecordPart& r : l.shoot.m_aRecords) {
        r.m_nMinDelay = 1;
        r.m_nMaxDelay = 2;
        r.m_nMaxWave = 3;
        r.m_nMinStay = 1;
        r.m_nMaxStay = 3;
        r.m_nGoal = 3;
        r.m_nSolvePoints = 1;
        r.m_nLoseScore = -2;
        r.m_fSolvePopupTime = 1.0f;
        r.m_aTypes = {PlainType()};
        r.m_aTargetType.assign(targets, 0);
        r.m_msgLose = RecordEntry{77, 0, 0, 0};
        r.m_nHintReward = 2;
    }
    return l;
}

inline std::string ShootBytes(const ShootLevel& l) {
    return leveltest::LevelBytes(l.objects, l.level) + vasktest::StreamBytes([&](CStream* s) {
               return Succeeded(WriteShootPart(s, l.RecordCount(), static_cast<u32>(l.objects.size()), l.shoot));
           });
}

class ShootWorld : public leveltest::LevelWorld {
public:
    Result RequestRecord(i32 record) override {
        records.push_back(record);
        return ERR_OK;
    }
    void OpenMoreBonus() override { ++bonusOpened; }
    std::vector<i32> records;
    u32 bonusOpened = 0;
};

class ShootRenderer : public toolboxtest::CRecordingRenderer {
public:
    using toolboxtest::CRecordingRenderer::CRecordingRenderer;

protected:
    C3DObject* NewObject() override { return new (std::nothrow) overlaytest::CRecordingObject(m_pContext); }
    C3DTexture* NewTexture() override { return new (std::nothrow) memrender::CNamedTexture(m_pContext, &failing); }

public:
    // Texture sources (paths as given) whose loads fail.
    std::set<std::u16string> failing;
};

// The level kit's world with the shooting level's notes, models read as
// loose files from a folder of the test's, both charges of known lengths, a
// hint with an empty stock and the particles.
struct ShootFixture : leveltest::LevelFixtureOf<ShootWorld> {
    vasktest::TempDir dir;
    ShootRenderer* renderer = nullptr;
    ScreenLayeredLevelShoot* shoot = nullptr;

    ShootFixture() {
        // The kit's renderer is replaced before it made anything.
        delete world.m_p3DEngine;
        renderer = new ShootRenderer(ctx);
        world.m_p3DEngine = renderer;
        data->m_fSolveChargeFrames = 300.0f;
        data->m_fSkipChargeFrames = 600.0f;
        world.m_nResourceMode = 0x44;
        StringCopy(ctx->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
        data->m_szRawFolderPrefix[0] = 0;
        world.m_pHint = std::make_unique<CHint>(ctx);
        world.m_pHint->m_nCount = 0;
        world.m_pParticules = std::make_unique<CParticules>(ctx);
    }
    ~ShootFixture() {
        if (shoot) shoot->Release();
    }
    ShootFixture(const ShootFixture&) = delete;
    ShootFixture& operator=(const ShootFixture&) = delete;

    // ERR_FAIL when Init, the release data or the models fail; the level is
    // the world's current one either way.
    Result Build(const ShootLevel& l) {
        auto made = std::make_unique<ScreenLayeredLevelShoot>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        shoot = made.get();
        world.m_ppLevels.push_back(std::move(made));
        world.m_nCurrentLevel = static_cast<i32>(shoot->m_nIndex);
        if (Failed(shoot->Init())) return ERR_FAIL;
        leveltest::ReadStream in(ShootBytes(l));
        if (Failed(shoot->ReadReleaseData(&in.stream))) return ERR_FAIL;
        const std::string model = overlaytest::ModelBytes(ctx, l.objects);
        const std::string stem = "_level_" + std::to_string(shoot->m_nIndex);
        dir.Write(stem + ".obj.3dx", model);
        dir.Write(stem + ".col.3dx", model);
        dir.Write(stem + ".ani.3dx", overlaytest::StillAnimationBytes(static_cast<u32>(l.objects.size())));
        return shoot->LoadReleaseModel();
    }
    // Built and started at its first record.
    Result Start(const ShootLevel& l) {
        if (Failed(Build(l))) return ERR_FAIL;
        return shoot->StartRecord(LEVEL_STATE_RECORD_START);
    }

    // One play frame, as the world runs it.
    void Frame() {
        shoot->Update();
        shoot->UpdateLevelEnd();
    }
    ShootRecord& Record(u32 r = 0) const { return *shoot->GetShootRecord(r); }
    ShootSlot& Slot(u32 i) const { return shoot->m_aSlots[i]; }
    // Slot i holds target t in a state at a phase.
    void Place(u32 i, u8 t, u32 state, f32 phase, u8 stay = 1) {
        ShootSlot& s = Slot(i);
        s.m_nTarget = t;
        s.m_nState = state;
        s.m_fPhase = phase;
        s.m_nStay = stay;
    }
    u32 Occupied() const {
        u32 n = 0;
        for (const ShootSlot& s : shoot->m_aSlots) n += s.m_nTarget != SHOOT_NO_TARGET;
        return n;
    }
    // A click released at (x, y) this frame.
    Result Click(f32 x, f32 y) {
        ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0] = x;
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = y;
        return shoot->OnMouseClick(x, y);
    }
};

}  // namespace shoottest
