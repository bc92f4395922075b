// vask-strings: writes the string tables of one language and the sound list
// from their sources, and prints tables back.
#include <cstdio>
#include <string>
#include <vector>

#include "StringTable.h"
#include "ToolArgs.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktool::EXIT_PROBLEM;
// The sound list's offsets are 16 bits wide.
constexpr u8 kSoundIndexWidth = 2;

// The default folder named here is the one main passes to Sounds.
const char kUsage[] =
    "usage:\n"
    "  vask-strings table SOURCE LANGUAGE.raw COMMONS.raw\n"
    "  vask-strings sounds LIST OUT.raw [--folder FOLDER]\n"
    "  vask-strings dump FILE.raw\n"
    "\n"
    "table   writes a language's own table and its commons table from a UTF-8\n"
    "        source ([strings] and [commons] sections of INDEX = TEXT lines),\n"
    "        both with the same index width.\n"
    "sounds  writes the sound list: the NAME of each NAME = ... line of LIST (the\n"
    "        list vask-sound reads), behind FOLDER (default \"sounds/\").\n"
    "dump    prints \"INDEX: TEXT\" for each string of a table.\n";

vasktool::CToolArgs g_Args("vask-strings", kUsage);

void Error(const std::string& message) { g_Args.Say(message); }
// Writes one table, or reports why it cannot.
bool WriteTable(const std::vector<std::u16string>& strings, u8 indexWidth, const std::string& path) {
    std::string error;
    if (WriteStringTable(strings, indexWidth, path, &error)) return true;
    Error(error);
    return false;
}

// Nothing is written when the source fails to load or parse; any failure is reported through Error
// and returns EXIT_PROBLEM.
int Table(const std::string& source, const std::string& languageOut, const std::string& commonsOut) {
    StringSource strings;
    std::string error;
    if (!LoadStringSource(source, &strings, &error) ||
        !WriteLanguageTables(strings, languageOut, commonsOut, &error)) {
        Error(error);
        return EXIT_PROBLEM;
    }
    return 0;
}

int Sounds(const std::string& listPath, const std::string& out, const std::string& folder) {
    std::vector<std::string> list;
    std::string error;
    if (!LoadSoundNames(listPath, &list, &error)) {
        Error(error);
        return EXIT_PROBLEM;
    }
    std::vector<std::u16string> names;
    // Folder and name are joined as they stand: "sounds/" and "click.wav" give "sounds/click.wav".
    // No slash is added to a folder that lacks one.
    for (const std::string& name : list) names.push_back(FromUtf8(folder + name));
    // With the fixed width 2, the list may total at most 65536 characters, terminators included;
    // beyond that WriteStringTable reports that the strings do not fit.
    return WriteTable(names, kSoundIndexWidth, out) ? 0 : EXIT_PROBLEM;
}

int Dump(const std::string& path) {
    std::string bytes, error;
    std::vector<std::u16string> strings;
    if (!vasktool::ReadInputFile(path, &bytes, &error)) return g_Args.Problem(error);
    if (!ReadStringTable(bytes, &strings)) return g_Args.Problem("not a string table: " + path);
    // Each string is printed as UTF-8 after its index, as in "0: OK"; a newline inside a string
    // continues on the next output line.
    for (std::size_t i = 0; i < strings.size(); ++i) std::printf("%zu: %s\n", i, ToUtf8(strings[i]).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --folder is the only option, and it takes a value.
    g_Args.Parse(argc, argv, 1, {{"--folder", true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& args = g_Args.Positional();
    if (args.empty()) return g_Args.Usage("no command given");
    const std::string& command = args[0];
    // The command word is checked before its argument count, so a wrong command is reported as
    // unknown even when the count is also wrong.
    if (command != "table" && command != "sounds" && command != "dump")
        return g_Args.Usage("unknown command " + vasktool::Printable(command));
    // --folder given with another command is a usage error, not silently ignored.
    if (g_Args.Has("--folder") && command != "sounds") return g_Args.Usage("--folder belongs to sounds");
    if (command == "table") {
        if (args.size() != 4) return g_Args.Usage("table takes SOURCE, LANGUAGE.raw and COMMONS.raw");
        return Table(args[1], args[2], args[3]);
    }
    if (command == "sounds") {
        if (args.size() != 3) return g_Args.Usage("sounds takes LIST and OUT.raw");
        return Sounds(args[1], args[2], g_Args.Value("--folder", "sounds/"));
    }
    // Only dump remains at this point.
    if (args.size() != 2) return g_Args.Usage("dump takes one FILE.raw");
    return Dump(args[1]);
}
