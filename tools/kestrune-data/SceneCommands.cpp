/*
 * Runs the scenes and manifest commands. Both load the shared pictures, sounds and strings from
 * one data folder, which is found from the first scene's path, and then load each scene against
 * them. The scenes command writes each scene into OUTDIR stamped with the game's APP_NAME, while
 * the manifest command writes all scenes into one JSON file.
 */
#include "SceneCommands.h"

#include <cerrno>
#include <filesystem>

#include "DemoManifest.h"
#include "RawOutput.h"
#include "SceneWrite.h"
#include "VaskUtils/UtilsString.h"

namespace {

namespace fs = std::filesystem;

// The data folder the scene names its pictures, sounds and strings in:
// --data, or the one that holds game/scenes/SCENE.json.
std::string DataFolder(const vasktool::CToolArgs& args, const std::string& scene) {
    if (args.Has("--data")) return args.Value("--data");
    // This is the scene file's folder's grandparent, so "data/game/scenes/a.json" gives "data".
    return fs::path(scene).parent_path().parent_path().parent_path().string();
}

bool LoadSources(const vasktool::CToolArgs& args, const std::string& scene, SceneSources* sources, int* status) {
    std::string error;
    if (LoadSceneSources(DataFolder(args, scene), sources, &error)) return true;
    *status = args.Problem(error);
    return false;
}

}  // namespace

int RunScenes(const vasktool::CToolArgs& args, const std::vector<std::string>& words) {
    if (words.size() < 3) return args.Usage("scenes needs SCENE.json and OUTDIR");
    const std::string& outDir = words.back();
    std::error_code failure;
    // When the check gives no error code, a path that is not a directory is reported as ENOTDIR.
    if (!fs::is_directory(outDir, failure)) return args.FileProblem("write into", outDir, failure ? failure.value() : ENOTDIR);
    const std::string magic = ToUtf8(GameAppName());
    // Scene files carry APP_NAME as their magic, so a game block without one stops the command
    // before any scene is read.
    if (magic.empty()) return args.Problem("the game parameters name no APP_NAME");
    SceneSources sources;
    int status = vasktool::EXIT_OK;
    if (!LoadSources(args, words[1], &sources, &status)) return status;
    // Every word between the command and OUTDIR is a scene. The first scene that fails to load or
    // write stops the run, and scenes written before it stay written.
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        Scene scene;
        std::string error;
        if (!LoadScene(words[i], sources, &scene, &error) || !WriteScene(scene, outDir, magic, &error))
            return args.Problem(error);
    }
    return vasktool::EXIT_OK;
}

int RunManifest(const vasktool::CToolArgs& args, const std::vector<std::string>& words) {
    if (words.size() < 3) return args.Usage("manifest takes SCENE.json... and OUT.json");
    SceneSources sources;
    int status = vasktool::EXIT_OK;
    if (!LoadSources(args, words[1], &sources, &status)) return status;
    // All words but the command and the last are scenes, so three words give one scene.
    std::vector<Scene> scenes(words.size() - 2);
    std::string error;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (!LoadScene(words[i + 1], sources, &scenes[i], &error)) return args.Problem(error);
    }
    if (!WriteManifest(scenes, words.back(), &error)) return args.Problem(error);
    return vasktool::EXIT_OK;
}
