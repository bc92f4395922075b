/*
 * Checks a built game folder by loading it headless. Every scene named by GameScenes or by the
 * construction file must have a release file the format library reads, plus models whose subset
 * counts equal that scene's object count. After that, New Game is driven frame by frame until the
 * first level plays. When a data folder is given, each sliding level's source solutions are
 * replayed on its built records. The scene and New Game checks report UTF-16 messages, converted
 * once in CheckGameFolder, and the first failure stops the run.
 */
#include "DataCheck.h"

#include <map>
#include <vector>

#include "HeadlessGame.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "RawOutput.h"
#include "SceneFiles.h"
#include "SceneSource.h"
#include "SlidingSolution.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/KeyTable.h"
#include "VaskUtils/UtilsString.h"

namespace {

// A resource of the game's raw folder, named as the game names it: behind
// the data path for loose files, by its entry name in the archives.
std::u16string RawName(CKestruneWorld& world, const std::string& file) {
    // Archive entries are named by the raw folder prefix alone. Loose files also need the data
    // path in front of it.
    std::u16string name = world.GetGameData()->m_szRawFolderPrefix;
    if (ResourceStreamSource(world.m_nResourceMode) == RESOURCE_SOURCE_FILE) name = world.m_pContext->m_szDataPath + name;
    return name + FromUtf8(file);
}

// Sets the message and returns false, so each check can fail in one statement.
bool Refuse(std::u16string* failure, const std::u16string& text) {
    *failure = text;
    return false;
}

std::u16string Missing(const std::u16string& name) { return u"Missing file: " + name; }

// The models of a scene: one subset per object in each.
bool CheckSceneModels(CKestruneWorld& world, const std::string& screen, SceneKind kind, u32 objects,
                      std::u16string* failure) {
    WorldContext* ctx = world.m_pContext;
    // The suffix is picked by its second character: 'c' for the collision model and 's' for the
    // silhouette. The .obj model is checked for every kind.
    for (const char* suffix : {".obj.3dx", ".col.3dx", ".sil.3dx"}) {
        if (suffix[1] == 'c' && !HasCollisionModel(kind)) continue;
        if (suffix[1] == 's' && !HasSilhouette(kind)) continue;
        const std::u16string name = RawName(world, SceneFileName(screen, suffix));
        ResourceStream stream(world.OpenResourceStream(name.c_str(), 0));
        if (!stream) return Refuse(failure, Missing(name));
        C3DObjectRaw raw(ctx);
        // The mesh count is taken before Release, and Release runs on both success and failure
        // before any return.
        const bool read = Succeeded(raw.ReadStream(stream.get()));
        const u32 meshes = read ? raw.m_pData->m_nMeshCount : 0;
        raw.Release();
        if (!read) return Refuse(failure, name + u": not a readable model");
        // Each model needs exactly one subset per object. For example, 14 meshes for 15 objects is
        // refused with both counts in the message.
        if (meshes != objects)
            return Refuse(failure, name + u": " + FromUtf8(std::to_string(meshes)) + u" subsets for " +
                                       FromUtf8(std::to_string(objects)) + u" objects");
    }
    const std::u16string name = RawName(world, SceneFileName(screen, ".ani.3dx"));
    ResourceStream stream(world.OpenResourceStream(name.c_str(), 0));
    if (!stream) return Refuse(failure, Missing(name));
    // There is one slot per object per modifier type. Every slot goes to DestroyObjectModifier
    // before the read result is judged.
    std::vector<C3DObjectModifier*> table(std::size_t(objects) * MODIFIER_TYPE_COUNT);
    const bool read = Succeeded(ReadAnimationStream(stream.get(), ctx, objects, table.data()));
    for (C3DObjectModifier* m : table) DestroyObjectModifier(m);
    if (!read) return Refuse(failure, name + u": not an animation file for " + FromUtf8(std::to_string(objects)) + u" objects");
    return true;
}

// The scenes the construction file names: its levels of the kinds the tool
// writes (find-the-objects, match-three, shoot, jigsaw, sliding) and its close-ups.
bool ConstructionScenes(CKestruneWorld& world, const std::string& magic,
                        std::vector<std::pair<std::string, SceneKind>>* scenes, std::u16string* failure) {
    // The construction file is opened as a raw file with the same version and magic as the scene
    // files.
    const std::u16string name = RawName(world, "_construct.raw");
    ResourceStream stream(world.OpenRawStream(name.c_str(), RAW_FILE_VERSION, magic.c_str(), 0));
    if (!stream) return Refuse(failure, Missing(name));
    ConstructFile construct;
    if (Failed(ReadConstructFile(stream.get(), &construct))) return Refuse(failure, name + u": damaged");
    // Screen names are "level_N" by list index. For example, a find-the-objects type at index 3
    // becomes "level_3" as FindLevel. Level types not listed here get no scene.
    for (std::size_t i = 0; i < construct.m_aLevelTypes.size(); ++i) {
        const u32 type = construct.m_aLevelTypes[i];
        const std::string screen = "level_" + std::to_string(i);
        if (type == SCREEN_TYPE_LEVEL_ZUB) scenes->emplace_back(screen, SceneKind::FindLevel);
        if (type == SCREEN_TYPE_LEVEL_MATCH3) scenes->emplace_back(screen, SceneKind::Match3Level);
        if (type == SCREEN_TYPE_LEVEL_SHOOT) scenes->emplace_back(screen, SceneKind::ShootLevel);
        if (type == SCREEN_TYPE_LEVEL_JIGSAW) scenes->emplace_back(screen, SceneKind::JigsawLevel);
        if (type == SCREEN_TYPE_LEVEL_SLIDING) scenes->emplace_back(screen, SceneKind::SlidingLevel);
    }
    // Every close-up gets a scene, and any type other than inventory is checked as simple.
    for (std::size_t i = 0; i < construct.m_aTooltipTypes.size(); ++i) {
        const bool inventory = construct.m_aTooltipTypes[i] == SCREEN_TYPE_TOOLTIP_INVENTORY;
        scenes->emplace_back("tooltip_" + std::to_string(i),
                             inventory ? SceneKind::InventoryTooltip : SceneKind::SimpleTooltip);
    }
    return true;
}

// Each scene's release file through the format library, then its models;
// the sliding levels' parts by screen go to *sliding.
bool CheckScenes(CKestruneWorld& world, const std::string& magic, std::map<std::string, SlidingPart>* sliding,
                 std::u16string* failure) {
    std::vector<std::pair<std::string, SceneKind>> scenes;
    for (const std::string& screen : GameScenes()) {
        // The kind stays Menu unless SceneKindOf sets another.
        SceneKind kind = SceneKind::Menu;
        SceneKindOf(screen, &kind);
        scenes.emplace_back(screen, kind);
    }
    if (!ConstructionScenes(world, magic, &scenes, failure)) return false;
    for (const auto& [screen, kind] : scenes) {
        const std::u16string name = RawName(world, SceneFileName(screen, ".raw"));
        ResourceStream stream(world.OpenRawStream(name.c_str(), RAW_FILE_VERSION, magic.c_str(), 0));
        if (!stream) return Refuse(failure, Missing(name));
        SceneRelease release;
        std::string problem;
        if (!ReadSceneRelease(stream.get(), kind, &release, &problem)) return Refuse(failure, name + u": " + FromUtf8(problem));
        // The object count from the release header is what the models are measured against.
        if (!CheckSceneModels(world, screen, kind, release.part.m_header.m_nObjectCount, failure)) return false;
        // Sliding parts are kept by screen name for the optional solution replay. The release
        // itself is not used afterwards.
        if (kind == SceneKind::SlidingLevel) (*sliding)[screen] = std::move(release.sliding);
    }
    return true;
}

// Each sliding level's solutions in the data folder's scene sources, replayed
// on the built level's records.
bool CheckSlidingSolutions(const std::string& dataDir, const std::map<std::string, SlidingPart>& built,
                           std::string* failure) {
    SceneSources sources;
    if (!LoadSceneSources(dataDir, &sources, failure)) return false;
    // Each source sliding scene is matched to a built part by screen name.
    const auto replay = [&](u32 level, const Scene& scene) {
        const auto it = built.find(scene.screen);
        if (it == built.end()) {
            *failure = scene.name + ": the game folder has no sliding level " + std::to_string(level);
            return false;
        }
        for (std::size_t r = 0; r < scene.solutions.size(); ++r) {
            // Records without drags have no solution to replay.
            if (scene.solutions[r].drags.empty()) continue;
            std::vector<i16> tiles;
            std::string problem;
            // A record index past the built records counts as a failure, the same as a failed
            // replay. The replay's problem text is appended when there is one.
            if (r >= it->second.m_aRecords.size() ||
                !ReplaySlidingSolution(it->second.m_aRecords[r], scene.solutions[r].drags, &tiles, &problem)) {
                *failure = scene.name + ": record " + std::to_string(r) + ": the solution fails on the built level" +
                           (problem.empty() ? std::string() : ": " + problem);
                return false;
            }
        }
        return true;
    };
    return ForEachSlidingLevelScene(sources, replay, failure);
}

// New Game as the player starts it, through the level texts, popups and help
// pages (each paged on with the space key) until the first level plays.
bool CheckNewGame(CKestruneWorld& world, std::u16string* failure) {
    // kSettledFrames is how many consecutive frames must be in the first level. kFrameLimit caps
    // the whole run.
    constexpr u32 kFrameLimit = 5000;
    constexpr u32 kSettledFrames = 30;
    WorldContext* ctx = world.m_pContext;
    GameData* data = world.GetGameData();
    // The world gets focus, a frame ratio of 1.0, profile 0 and the main menu state before NewGame
    // loads the blank profile.
    ctx->m_bHasFocus = 1;
    ctx->m_fFrameRatio = 1.0;
    data->m_nCurrentProfile = 0;
    world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
    if (Failed(world.NewGame())) return Refuse(failure, u"New Game: the blank profile does not load");
    const u8 space = VirtualKeyToKeyIndex[VK_SPACE];
    u32 settled = 0;
    for (u32 frame = 0; frame < kFrameLimit && settled < kSettledFrames; ++frame) {
        const GameState state = world.m_nGameState;
        const bool popup = state == GameState::GAME_STATE_LEVEL_TEXT_3 || state == GameState::GAME_STATE_POPUP_INGAME ||
                           state == GameState::GAME_STATE_POPUP_OBJECTIVE || state == GameState::GAME_STATE_HELP;
        // Space is held only while a text, popup or help state shows, and it is cleared after the
        // frame so each press lasts one Update.
        ctx->m_aKeyPressed[space] = popup ? 1 : 0;
        world.Update();
        world.Draw();
        ctx->m_aKeyPressed[space] = 0;
        // The game counts as playing only with no pending state change and the first level
        // current.
        const bool playing = world.m_nGameState == GameState::GAME_STATE_PLAYING &&
                             world.m_nPendingGameState == GameState::GAME_STATE_NONE &&
                             world.m_nCurrentLevel == static_cast<i32>(world.m_nFirstLevel);
        // Any other frame resets the count, so 30 frames in a row are needed. For example, playing
        // from frame 100 onward passes at frame 129.
        settled = playing ? settled + 1 : 0;
    }
    // The loop ends either by settling or at the frame limit, and only settling passes.
    if (settled >= kSettledFrames) return true;
    return Refuse(failure, u"New Game: the first level does not play after " + FromUtf8(std::to_string(kFrameLimit)) +
                               u" frames (game state " +
                               FromUtf8(std::to_string(static_cast<u32>(world.m_nGameState))) + u")");
}

}  // namespace

bool CheckGameFolder(const std::string& gameDir, const std::string* dataDir, std::string* failure) {
    CHeadlessGame game(true);
    if (!game.Load(gameDir, failure)) return false;
    std::u16string sceneFailure;
    std::map<std::string, SlidingPart> sliding;
    // The New Game check runs only after every scene check has passed.
    if (!CheckScenes(game.World(), ToUtf8(GameAppName()), &sliding, &sceneFailure) ||
        !CheckNewGame(game.World(), &sceneFailure)) {
        *failure = ToUtf8(sceneFailure);
        return false;
    }
    // With no data folder the solution check is skipped. Its messages are already UTF-8 and go
    // straight into *failure.
    return !dataDir || CheckSlidingSolutions(*dataDir, sliding, failure);
}
