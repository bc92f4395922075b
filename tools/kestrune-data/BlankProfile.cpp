#include "BlankProfile.h"

#include <vector>

#include "HeadlessGame.h"
#include "Kestrune/ScreenLayeredLevelZub.h"
#include "RawOutput.h"
#include "SceneSource.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The scene's start values on the level the world built from it.
bool ApplySceneStart(CKestruneWorld& world, u32 level, const Scene& scene, std::string* error) {
    auto* zub = level < world.m_ppLevels.size() ? dynamic_cast<ScreenLayeredLevelZub*>(world.m_ppLevels[level].get())
                                                : nullptr;
    const std::string name = "level " + std::to_string(level) + " (" + scene.name + ")";
    if (!zub) {
        *error = name + ": the built data has no find-the-objects level there";
        return false;
    }
    if (zub->m_apRecords.size() != scene.start.size()) {
        *error = name + ": " + std::to_string(zub->m_apRecords.size()) + " records built, " +
                 std::to_string(scene.start.size()) + " in the source";
        return false;
    }
    for (u32 r = 0; r < scene.start.size(); ++r) {
        ZubRecord& record = *zub->GetZubRecord(r);
        const SceneStartRecord& start = scene.start[r];
        record.m_objective = start.objective;
        record.m_leaveObjective = start.leaveObjective;
        for (u32 m = 0; m < ZUB_MODE_ENTRY_COUNT; ++m) record.m_aModes[m].m_objective = start.modes[m];
    }
    return true;
}

}  // namespace

bool WriteBlankProfile(const std::string& gameDir, const std::string& dataDir, const std::string& outPath,
                       std::string* error) {
    SceneSources sources;
    if (!LoadSceneSources(dataDir, &sources, error)) return false;
    CHeadlessGame game(false);
    std::string failure;
    if (!game.Load(gameDir, &failure)) {
        *error = gameDir + ": " + failure;
        return false;
    }
    CKestruneWorld& world = game.World();
    const auto apply = [&world, error](u32 level, const Scene& scene) {
        return ApplySceneStart(world, level, scene, error);
    };
    if (!ForEachFindLevelScene(sources, apply, error)) return false;

    // An inactive record, its times zero (not "no time"), no help seen.
    ProfileRecord record{};
    std::vector<PlayTime> levelTimes(world.m_nLevelCount, PlayTime{});
    record.m_pLevelTimes = levelTimes.data();
    const std::string magic = ToUtf8(GameAppName());
    const auto body = [&world, &record](CStream* stream) { return Succeeded(world.WriteProfile(stream, &record)); };
    return WriteRawFile(outPath, magic, body, error);
}
