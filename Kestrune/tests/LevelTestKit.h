#pragma once
// A level of the test kind (0x4000, which no construction file names) in a
// world that notes the level requests, objectives and game ends it gets,
// with its release file built by the format library's writers.
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "GridFont.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/LevelPart.h"
#include "LevelBytesKit.h"
#include "ScreenTestKit.h"
#include "StreamBytes.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/StringsManager.h"

namespace leveltest {

class TestLevel : public ScreenLayeredLevelBase {
public:
    using ScreenLayeredLevelBase::ScreenLayeredLevelBase;
    using ScreenLayeredLevelBase::RestartAmbientTimers;

    bool IsPaused() override { return paused; }
    u32 GetFirstHelpPage() override { return firstPage; }
    u32 GetLastHelpPage() override { return lastPage; }
    bool IsHelpPageSkipped(u32 page) override { return skipped.count(page) != 0; }
    void ShowHelpPage() override { shownPages.push_back(GetGameData()->m_nHelpPage); }
    i32 PickObject(f32, f32) override { return pickAnswer; }

    bool paused = true;
    u32 firstPage = 0;
    u32 lastPage = 0;
    std::set<u32> skipped;
    std::vector<u32> shownPages;
    i32 pickAnswer = 0;
};

class LevelWorld : public CKestruneWorld {
public:
    Result RequestLevel(i32 index) override {
        requests.push_back(index);
        return refuse ? ERR_FAIL : ERR_OK;
    }
    void SetObjective(const RecordEntry* entry) override {
        objectives.push_back(*entry);
        CKestruneWorld::SetObjective(entry);
    }
    void FinishGame(bool skipSave) override { finished.push_back(skipSave); }

    bool refuse = false;
    std::vector<i32> requests;
    std::vector<RecordEntry> objectives;
    std::vector<bool> finished;
};

// The world draws with the recording font, and its tutorial entry is the
// given line; false when the strings do not load.
inline bool UseTutorialLine(CKestruneWorld& world, CStringsManager& strings, toolboxtest::CRecordingFont& font,
                            u32 entry, const char16_t* line) {
    if (Failed(strings.Load())) return false;
    world.GetGameData()->m_aTutoStringIds[entry] = static_cast<u32>(strings.m_pTable->Insert(line, -1));
    world.m_pStringsManager = &strings;
    world.m_pFont = &font;
    world.m_nFontType = 0;
    world.m_GameTextStyle = {10.0f, 10.0f, 0xFFFFFFFFu};
    return true;
}

// A kind's first help page as the player sees it: its tutorial entry is the
// given line (the demo's: a sentence, the line-break symbol |, a sentence on
// the reward with the reward and a hint number), the page is shown and drawn
// for a reward of 2 and then of 0, and the texts the font was last handed
// come back in that order.
inline std::vector<std::u16string> DrawnRewardPages(CKestruneWorld& world, ScreenLayeredLevelBase& level, u32 page,
                                                    u32 entry, const char16_t* line,
                                                    const std::function<void(u16)>& setReward) {
    WorldContext* ctx = world.m_pContext;
    GameData* data = world.GetGameData();
    CStringsManager strings(ctx);
    toolboxtest::CRecordingFont font(ctx, 0.0f);
    std::vector<std::u16string> drawn;
    if (!UseTutorialLine(world, strings, font, entry, line)) return drawn;
    if (!world.m_pHint) world.m_pHint = std::make_unique<CHint>(ctx);
    world.m_pHint->m_nCount = 4;
    world.m_pHint->m_nMaxCount = 4;
    world.m_pPopupTuto = std::make_unique<CPopupText>(ctx, u"tuto");
    if (Succeeded(world.m_pPopupTuto->Create(world.m_GameTextStyle))) {
        for (const u16 reward : {u16(2), u16(0)}) {
            setReward(reward);
            data->m_nHelpPage = page;
            level.ShowHelpPage();
            font.m_Draws.clear();
            level.DrawHelpPage();
            drawn.push_back(font.m_Draws.empty() ? u"<nothing>" : font.m_Draws.back().text);
        }
    }
    world.m_pPopupTuto->Release();
    world.m_pPopupTuto.reset();
    world.m_pFont = nullptr;
    world.m_pStringsManager = nullptr;
    return drawn;
}

// What a kind's end panel writes: its tutorial entry is the given line (a
// title, the line-break symbol |, the rest), the panel is drawn, and each text
// the font was handed comes back with its height on the screen.
inline std::vector<std::pair<std::u16string, f32>> DrawnEndPanelTexts(CKestruneWorld& world,
                                                                       ScreenLayeredLevelBase& level, u32 entry,
                                                                       const char16_t* line) {
    CStringsManager strings(world.m_pContext);
    toolboxtest::CRecordingFont font(world.m_pContext, 0.0f);
    std::vector<std::pair<std::u16string, f32>> drawn;
    if (!UseTutorialLine(world, strings, font, entry, line)) return drawn;
    level.DrawEndPanel();
    for (const toolboxtest::TextDraw& draw : font.m_Draws) drawn.emplace_back(draw.text, draw.y);
    world.m_pFont = nullptr;
    world.m_pStringsManager = nullptr;
    return drawn;
}

// A level's state and progress blocks as a profile holds them, read back
// through the format library: the screen's and the level base's blocks, then
// the kind's (kindState and kindProgress read them). True when every block
// reads and nothing is left over.
inline bool BlocksReadBack(ScreenLayeredLevelBase& level, const std::function<bool(CStream*)>& kindState,
                           const std::function<bool(CStream*)>& kindProgress) {
    ReadStream state(vasktest::StreamBytes([&](CStream* s) { return Succeeded(level.SaveState(s)); }));
    std::vector<ScreenLayeredObject> objects(level.m_aObjects);
    LevelState levelState;
    const bool stateRead =
        Succeeded(ReadScreenState(&state.stream, objects.data(), static_cast<u32>(objects.size()))) &&
        Succeeded(ReadLevelState(&state.stream, level.m_nRecordCount, &levelState)) && kindState(&state.stream) &&
        state.stream.Remaining() == 0;
    ReadStream progress(vasktest::StreamBytes([&](CStream* s) { return Succeeded(level.SaveProgress(s)); }));
    const u32 subsets = level.GetSubsetCount();
    std::vector<u32> snapshot;
    LevelProgress levelProgress;
    return stateRead &&
           Succeeded(ReadScreenProgress(&progress.stream, subsets ? subsets : level.m_nObjectCount, &snapshot)) &&
           Succeeded(ReadLevelProgress(&progress.stream, &levelProgress)) && kindProgress(&progress.stream) &&
           progress.stream.Remaining() == 0;
}

// The world (a LevelWorld or a kind's world derived from it) with a memory
// renderer, a math object and one test level made from its release data.
template <class World>
struct LevelFixtureOf {
    CMath math;
    World world;
    WorldContext* ctx;
    GameData* data;
    TestLevel* level = nullptr;

    LevelFixtureOf() : ctx(world.m_pContext), data(world.GetGameData()) {
        toolboxtest::InstallRenderer(world);
        ctx->m_pMath = &math;
        ctx->m_fFrameRatio = 1.0;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        math.MatrixIdentity(data->m_mLevelView);
        data->m_fBackgroundTextureWidth = 1024.0f;
        data->m_fBackgroundTextureHeight = 768.0f;
        data->m_fDefaultZoomRatio = 2.0f;
        data->m_nPlayMode = PLAY_MODE_STORY;
        data->m_fObjectsFadeOutSpeed = 0.05f;
        data->m_fStarsFadeInSpeed = 0.01f;
        data->m_nAddSecondsPerStar = 5;
        RandomSeed(ctx, 1234);
    }
    ~LevelFixtureOf() { world.m_ppLevels.clear(); }
    LevelFixtureOf(const LevelFixtureOf&) = delete;
    LevelFixtureOf& operator=(const LevelFixtureOf&) = delete;

    // ERR_FAIL when Init or the release data fail.
    Result Build(const std::vector<ScreenLayeredObject>& objects, const LevelPart& part) {
        auto made = std::make_unique<TestLevel>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        level = made.get();
        world.m_ppLevels.push_back(std::move(made));
        if (Failed(level->Init())) return ERR_FAIL;
        ReadStream in(LevelBytes(objects, part));
        return level->ReadReleaseData(&in.stream);
    }
};

using LevelFixture = LevelFixtureOf<LevelWorld>;

}  // namespace leveltest
