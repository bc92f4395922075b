// kestrune-data: the game's data tool.
//   kestrune-data check GAME_DIR [--data DIR]
//                                           load GAME_DIR/Data_full_Win32 as the game does
//   kestrune-data construct SOURCE OUT.raw  the construction file from its JSON source
//   kestrune-data pictures RECIPE.json... --out DIR
//                                           draw picture recipes (see PictureRecipe.cpp)
//   kestrune-data scenes SCENE.json... OUTDIR
//                                           the scenes' release files and models (see SceneSource.h)
//   kestrune-data manifest SCENE.json... OUT.json
//                                           the demo manifest's points (see DemoManifest.h)
//   kestrune-data external BASE.ini OUT.ini --data DIR
//                                           the external parameters with the levels' keys
//                                           (see ExternalParams.h)
//   kestrune-data blank-profile GAME_DIR OUT.raw --data DIR
//                                           the blank profile new games start from
//                                           (see BlankProfile.h)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "BlankProfile.h"
#include "ConstructSource.h"
#include "DataCheck.h"
#include "ExternalParams.h"
#include "PictureRecipe.h"
#include "RawOutput.h"
#include "SceneCommands.h"
#include "ToolArgs.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Handed to CToolArgs. The tests expect every usage error to print it, with its leading "usage:".
constexpr char kUsage[] =
    "usage: kestrune-data check GAME_DIR [--data DIR]\n"
    "       kestrune-data construct SOURCE.json OUT.raw [--first-level NAME]\n"
    "       kestrune-data pictures RECIPE.json... --out DIR\n"
    "       kestrune-data scenes SCENE.json... OUTDIR [--data DIR]\n"
    "       kestrune-data manifest SCENE.json... OUT.json [--data DIR]\n"
    "       kestrune-data external BASE.ini OUT.ini --data DIR\n"
    "       kestrune-data blank-profile GAME_DIR OUT.raw --data DIR\n"
    "  check GAME_DIR  loads the game folder (Data_full_Win32/ under GAME_DIR) with the\n"
    "                  program's parameter blocks, headless, plays New Game into the\n"
    "                  first level, and prints ok or the first failing step, file or key;\n"
    "                  with --data, replays each sliding level's solution of DIR's scene\n"
    "                  sources on the built level with the game's board rules\n"
    "  construct       writes the construction file OUT.raw from its JSON source: the\n"
    "                  levels and close-ups by name and kind, \"build\", \"flags\",\n"
    "                  \"bonus-atlas\", \"more-games-atlas\" and \"first-level\"\n"
    "  --first-level NAME  starts new games with level NAME instead of the source's\n"
    "  pictures        draws each picture recipe and writes it under DIR by its \"file\"\n"
    "                  name, as PNG or JPEG\n"
    "  scenes          writes each scene source (data/game/scenes/SCREEN.json, its layout\n"
    "                  in tools/kestrune-data/SceneSource.h) as the game's release file\n"
    "                  _SCREEN.raw and models _SCREEN.obj.3dx, _SCREEN.ani.3dx and, for\n"
    "                  the menu scenes, the levels and the close-ups, _SCREEN.col.3dx in\n"
    "                  OUTDIR; a level named in game/construct.json (NAME.json) is\n"
    "                  written as _level_N.* with its silhouette _level_N.sil.3dx, a\n"
    "                  close-up named there as _tooltip_N.*\n"
    "  manifest        writes the demo manifest of a menu scene and levels: a point\n"
    "                  inside each layer's or object's flat colour, with the colour, as\n"
    "                  the scripts' @NAME, the levels' object indices and item keys, and\n"
    "                  the sliding levels' solutions as drags between points\n"
    "  external        writes BASE.ini with the TIME_ATTACK and ZOOM_RATIO keys of the\n"
    "                  find-the-objects levels of DIR/game/construct.json appended\n"
    "  blank-profile   loads the game folder (its archive without the blank profile)\n"
    "                  headless, gives its find-the-objects levels and its inventory\n"
    "                  close-ups the \"start\" values of their scene sources under DIR\n"
    "                  and writes the profile a new game\n"
    "                  starts from (_profile.full.raw) with the game's own writer\n"
    "  --data DIR      the data folder whose pictures, sounds, strings and construction\n"
    "                  the scenes name (default: the folder that holds game/scenes/); for\n"
    "                  check, the one whose sliding levels' solutions are replayed\n"
    "  -h, --help      prints this text\n";

// A JSON source is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxSourceBytes = 1 << 20;

// Reads the source, applies the optional first-level override and writes the construction file
// behind the raw header with the game's application name as magic. Every failure goes out through
// args.Problem, and the tests expect exit code 1 from it.
int Construct(const vasktool::CToolArgs& args, const std::string& sourcePath, const std::string& outPath) {
    std::string text, error;
    // kMaxSourceBytes, 1 MiB, is passed to ReadInputFile as the most it may read.
    if (!vasktool::ReadInputFile(sourcePath, &text, &error, kMaxSourceBytes)) return args.Problem(error);
    const std::string firstLevel = args.Value("--first-level");
    ConstructSource source;
    // A null override leaves the source's own "first-level" in force.
    if (!ParseConstructSource(text, sourcePath, args.Has("--first-level") ? &firstLevel : nullptr, &source, &error)) {
        return args.Problem(error);
    }
    // the game opens raw files with its application name as the magic text
    const std::string magic = ToUtf8(GameAppName());
    // Checked before WriteRawFile is called, so no output is started without a magic.
    if (magic.empty()) return args.Problem("the game parameters name no APP_NAME");
    // WriteRawFile calls this for the body; a failed construction write fails the whole file.
    const auto body = [&](CStream* stream) { return Succeeded(WriteConstructFile(stream, source.m_file)); };
    if (!WriteRawFile(outPath, magic, body, &error)) return args.Problem(error);
    return vasktool::EXIT_OK;
}

// Every positional word after "pictures" is a recipe, and --out is required.
int RunPictures(const vasktool::CToolArgs& args) {
    const std::vector<std::string> recipes(args.Positional().begin() + 1, args.Positional().end());
    if (recipes.empty()) return args.Usage("pictures needs at least one RECIPE.json");
    if (!args.Has("--out")) return args.Usage("pictures needs --out DIR");
    std::string error;
    if (!WritePictureRecipes(recipes, args.Value("--out"), &error)) return args.Problem(error);
    return vasktool::EXIT_OK;
}

}  // namespace

// Options are parsed before the command is known, so each command refuses the options that do not
// belong to it.
int main(int argc, char** argv) {
    vasktool::CToolArgs args("kestrune-data", kUsage);
    // All three options take a value.
    args.Parse(argc, argv, 1, {{"--first-level", true}, {"--out", true}, {"--data", true}});
    // A non-negative answer is an exit code that Parse has already settled. A negative one lets
    // the command run.
    if (const int answer = args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& words = args.Positional();
    if (words.empty()) return args.Usage("no command given");
    // Commands are matched in order, and "check" is the last one. Any other word is reported as an
    // unknown command.
    if (words[0] == "construct") {
        if (words.size() < 3) return args.Usage("construct needs SOURCE.json and OUT.raw");
        // Only words[3], the first surplus word, is named.
        if (words.size() > 3) return args.Usage("unexpected argument " + vasktool::Printable(words[3]));
        return Construct(args, words[1], words[2]);
    }
    if (words[0] == "pictures") return RunPictures(args);
    // These two commands get the whole word list and check their own arguments.
    if (words[0] == "scenes") return RunScenes(args, words);
    if (words[0] == "manifest") return RunManifest(args, words);
    if (words[0] == "external") {
        if (words.size() != 3) return args.Usage("external takes BASE.ini and OUT.ini");
        if (!args.Has("--data")) return args.Usage("external needs --data DIR");
        std::string problem;
        if (!WriteExternalParams(args.Value("--data"), words[1], words[2], &problem)) return args.Problem(problem);
        return vasktool::EXIT_OK;
    }
    if (words[0] == "blank-profile") {
        if (words.size() != 3) return args.Usage("blank-profile takes GAME_DIR and OUT.raw");
        if (!args.Has("--data")) return args.Usage("blank-profile needs --data DIR");
        std::string problem;
        if (!WriteBlankProfile(words[1], args.Value("--data"), words[2], &problem)) return args.Problem(problem);
        return vasktool::EXIT_OK;
    }
    if (words[0] != "check") return args.Usage("unknown command " + vasktool::Printable(words[0]));
    // Checked before the argument count, so "check x --first-level a" reports the misplaced
    // option.
    if (args.Has("--first-level")) return args.Usage("--first-level is an option of construct");
    if (words.size() < 2) return args.Usage("check needs GAME_DIR");
    if (words.size() > 2) return args.Usage("unexpected argument " + vasktool::Printable(words[2]));
    // --data is allowed here because it names the scene sources whose sliding solutions are
    // replayed.
    if (args.Has("--out")) return args.Usage("--out belongs to pictures");
    const std::string& gameDir = words[1];

    // A folder that is not there is named as such, not as the load's first missing file.
    const std::filesystem::path dataDir = std::filesystem::path(gameDir) / "Data_full_Win32";
    std::error_code error;
    // The error_code overload reports failures through error instead of throwing. When error is
    // empty, ENOTDIR gives the message a reason.
    if (!std::filesystem::is_directory(dataDir, error)) {
        return args.FileProblem("open", dataDir.string(), error ? error.value() : ENOTDIR);
    }

    // The sound list and the music are loaded for real, on no device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string failure;
    // Passed on only when --data was given; otherwise CheckGameFolder gets null.
    const std::string sources = args.Value("--data");
    if (!CheckGameFolder(gameDir, args.Has("--data") ? &sources : nullptr, &failure))
        return args.Problem(gameDir + ": " + failure);
    // Printed only when the whole check passed.
    std::puts("ok");
    return vasktool::EXIT_OK;
}
