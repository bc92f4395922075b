// kestrune-data: the game's data tool.
//   kestrune-data check GAME_DIR   load GAME_DIR/Data_full_Win32 as the game does
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "DataCheck.h"
#include "ToolArgs.h"

namespace {

constexpr char kUsage[] =
    "usage: kestrune-data check GAME_DIR\n"
    "  check GAME_DIR  loads the game folder (Data_full_Win32/ under GAME_DIR) with the\n"
    "                  program's parameter blocks, headless, and prints ok or the first\n"
    "                  failing step, file or key\n"
    "  -h, --help      prints this text\n";

}  // namespace

int main(int argc, char** argv) {
    vasktool::CToolArgs args("kestrune-data", kUsage);
    args.Parse(argc, argv, 1, {});
    if (const int answer = args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& words = args.Positional();
    if (words.empty()) return args.Usage("no command given");
    if (words[0] != "check") return args.Usage("unknown command " + vasktool::Printable(words[0]));
    if (words.size() < 2) return args.Usage("check needs GAME_DIR");
    if (words.size() > 2) return args.Usage("unexpected argument " + vasktool::Printable(words[2]));
    const std::string& gameDir = words[1];

    // A folder that is not there is named as such, not as the load's first missing file.
    const std::filesystem::path dataDir = std::filesystem::path(gameDir) / "Data_full_Win32";
    std::error_code error;
    if (!std::filesystem::is_directory(dataDir, error)) {
        return args.FileProblem("open", dataDir.string(), error ? error.value() : ENOTDIR);
    }

    // The sound list and the music are loaded for real, on no device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string failure;
    if (!CheckGameFolder(gameDir, &failure)) return args.Problem(gameDir + ": " + failure);
    std::puts("ok");
    return vasktool::EXIT_OK;
}
