/*
 * Builds the blank starting profile by loading the game folder headless, writing the scene
 * sources' start values into the built world, and then letting the world's own profile writer emit
 * the file behind a raw header. Each find-the-objects level gets its records' start objectives
 * through ApplySceneStart. Each inventory close-up gets its armed values through
 * ApplyTooltipStart, which round-trips the close-up's own saved state so that only the armed
 * values change. Every applier runs before anything is written, and the first one to fail ends the
 * run with its message in *error.
 */
#include "BlankProfile.h"

#include <vector>

#include "HeadlessGame.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "KestruneFormats/ProfileFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "KestruneFormats/TooltipPart.h"
#include "RawOutput.h"
#include "SceneSource.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The scene's start values on the level the world built from it.
bool ApplySceneStart(CKestruneWorld& world, u32 level, const Scene& scene, std::string* error) {
    // An index past the level list and a level that is not a ScreenLayeredLevelZub both give null,
    // so they share the one error below.
    auto* zub = level < world.m_ppLevels.size() ? dynamic_cast<ScreenLayeredLevelZub*>(world.m_ppLevels[level].get())
                                                : nullptr;
    const std::string name = "level " + std::to_string(level) + " (" + scene.name + ")";
    if (!zub) {
        *error = name + ": the built data has no find-the-objects level there";
        return false;
    }
    // Records pair with start entries by index, so the counts must be equal. For example, 12 built
    // records against 11 source entries is refused before any record is touched.
    if (zub->m_apRecords.size() != scene.start.size()) {
        *error = name + ": " + std::to_string(zub->m_apRecords.size()) + " records built, " +
                 std::to_string(scene.start.size()) + " in the source";
        return false;
    }
    // GetZubRecord(r) is dereferenced for every r below the size checked above.
    for (u32 r = 0; r < scene.start.size(); ++r) {
        ZubRecord& record = *zub->GetZubRecord(r);
        const SceneStartRecord& start = scene.start[r];
        record.m_objective = start.objective;
        record.m_leaveObjective = start.leaveObjective;
        // Each finding mode's objective comes from start.modes at the same index m.
        for (u32 m = 0; m < ZUB_MODE_ENTRY_COUNT; ++m) record.m_aModes[m].m_objective = start.modes[m];
    }
    return true;
}

// The source's armed values on the inventory close-up the world built from
// it, through the close-up's own state block: its screen state and close-up
// state go back as they were, the action records' armed values as the source
// gives them.
bool ApplyTooltipStart(CKestruneWorld& world, u32 index, const Scene& scene, std::string* error) {
    // As with levels, an index past the close-up list gives null rather than failing the lookup.
    ScreenLayeredBase* tooltip = index < world.m_ppTooltips.size() ? world.m_ppTooltips[index].get() : nullptr;
    const std::string name = "close-up " + std::to_string(index) + " (" + scene.name + ")";
    // A simple close-up is refused just like a missing one, because the state parsed below
    // includes an inventory block.
    if (!tooltip || tooltip->m_nType != SCREEN_TYPE_TOOLTIP_INVENTORY) {
        *error = name + ": the built data has no inventory close-up there";
        return false;
    }
    // The counts come from the source, so parsing the saved state with them also checks that the
    // built close-up has the source's shape.
    const u32 objects = static_cast<u32>(scene.objects.size());
    const u32 targets = static_cast<u32>(scene.release.tooltip.m_aTargets.size());
    const u32 records = static_cast<u32>(scene.armed.size());
    // The current state is saved to a growable memory stream. Its bytes are then copied into a
    // vector that backs the read stream.
    CStream_Static saved(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(saved.Open()) || Failed(tooltip->SaveState(&saved))) {
        *error = name + ": its state does not save";
        return false;
    }
    std::vector<ScreenLayeredObject> flags(objects);
    TooltipState state;
    TooltipInventoryState inventory;
    std::vector<u8> bytes(saved.GetData(), saved.GetData() + saved.GetSize());
    CStream_Static in(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    // The parts are read in a fixed order: screen state, tooltip state, then inventory state.
    // Requiring Remaining() == 0 means a close-up built with other counts fails here instead of
    // loading shifted values.
    const bool read = Succeeded(in.Open()) && Succeeded(ReadScreenState(&in, flags.data(), objects)) &&
                      Succeeded(ReadTooltipState(&in, &state)) &&
                      Succeeded(ReadTooltipInventoryState(&in, targets, records, &inventory)) && in.Remaining() == 0;
    if (!read) {
        *error = name + ": its state is not the source's " + std::to_string(objects) + " objects, " +
                 std::to_string(targets) + " targets and " + std::to_string(records) + " records";
        return false;
    }
    // Only the armed values are replaced. The object flags and the tooltip state are written back
    // exactly as they were read.
    inventory.m_aArmed = scene.armed;
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    const bool written = Succeeded(out.Open()) && Succeeded(WriteScreenState(&out, flags.data(), objects)) &&
                         Succeeded(WriteTooltipState(&out, state)) &&
                         Succeeded(WriteTooltipInventoryState(&out, targets, records, inventory));
    // The written bytes go through the close-up's own LoadState at PROFILE_VERSION, so the game's
    // loader is what sets the values.
    std::vector<u8> start(out.GetData(), out.GetData() + out.GetSize());
    CStream_Static back(STREAM_READ, start.data(), static_cast<u32>(start.size()));
    // If the write failed, the load is never tried, because the || short-circuits.
    if (!written || Failed(back.Open()) || Failed(tooltip->LoadState(&back, PROFILE_VERSION))) {
        *error = name + ": the start values do not load";
        return false;
    }
    return true;
}

}  // namespace

// The scene sources load first, so a bad source stops the run before the game is loaded. Nothing
// reaches outPath until every applier has succeeded.
bool WriteBlankProfile(const std::string& gameDir, const std::string& dataDir, const std::string& outPath,
                       std::string* error) {
    SceneSources sources;
    if (!LoadSceneSources(dataDir, &sources, error)) return false;
    CHeadlessGame game(false);
    std::string failure;
    // Load reports into its own string, and the message is prefixed here with gameDir.
    if (!game.Load(gameDir, &failure)) {
        *error = gameDir + ": " + failure;
        return false;
    }
    CKestruneWorld& world = game.World();
    // The lambdas hold the error pointer so the appliers' messages reach this function's caller.
    const auto apply = [&world, error](u32 level, const Scene& scene) {
        return ApplySceneStart(world, level, scene, error);
    };
    if (!ForEachFindLevelScene(sources, apply, error)) return false;
    const auto applyTooltip = [&world, error](u32 index, const Scene& scene) {
        return ApplyTooltipStart(world, index, scene, error);
    };
    if (!ForEachInventoryTooltipScene(sources, applyTooltip, error)) return false;

    // An inactive record, its times zero (not "no time"), no help seen.
    ProfileRecord record{};
    // There is one zeroed PlayTime per level. The vector must outlive the write below, because the
    // record holds only its data pointer.
    std::vector<PlayTime> levelTimes(world.m_nLevelCount, PlayTime{});
    record.m_pLevelTimes = levelTimes.data();
    // The raw header's magic is the game's app name in UTF-8, the same magic DataCheck passes when
    // opening raw files.
    const std::string magic = ToUtf8(GameAppName());
    // The body writes the world's profile after the header that WriteRawFile puts first.
    const auto body = [&world, &record](CStream* stream) { return Succeeded(world.WriteProfile(stream, &record)); };
    return WriteRawFile(outPath, magic, body, error);
}
