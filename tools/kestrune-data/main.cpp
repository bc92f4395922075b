// kestrune-data: the game's data tool.
//   kestrune-data check GAME_DIR   load GAME_DIR/Data_full_Win32 as the game does
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DataCheck.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: kestrune-data check GAME_DIR\n"
    "  check GAME_DIR  loads the game folder (Data_full_Win32/ under GAME_DIR) with the\n"
    "                  program's parameter blocks, headless, and prints ok or the first\n"
    "                  failing step, file or key\n"
    "  -h, --help      prints this text\n";

int Usage(const char* reason) {
    std::fprintf(stderr, "kestrune-data: %s\n%s", reason, kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command.empty()) return Usage("no command given");
    if (command != "check") return Usage(("unknown command \"" + command + "\"").c_str());
    if (argc < 3) return Usage("check needs GAME_DIR");
    if (argc > 3) return Usage(("unexpected argument \"" + std::string(argv[3]) + "\"").c_str());

    // The sound list and the music are loaded for real, on no device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string failure;
    if (!CheckGameFolder(argv[2], &failure)) {
        std::fprintf(stderr, "kestrune-data: %s: %s\n", argv[2], failure.c_str());
        return kExitFailed;
    }
    std::puts("ok");
    return kExitOk;
}
