// vask-strings: writes the string tables of one language and the sound list
// from their sources, and prints tables back.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "StringTable.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The sound list's offsets are 16 bits wide.
constexpr u8 kSoundIndexWidth = 2;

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

void Error(const std::string& message) { std::fprintf(stderr, "vask-strings: %s\n", message.c_str()); }

bool ReadText(const std::string& path, std::string* out) {
    return ReadWholeFile(FromUtf8(path).c_str(), out) == FileReadResult::Ok;
}
// Writes one table, or reports why it cannot.
bool WriteTable(const std::vector<std::u16string>& strings, u8 indexWidth, const std::string& path) {
    std::string error;
    if (WriteStringTable(strings, indexWidth, path, &error)) return true;
    Error(error);
    return false;
}

int Table(const std::string& source, const std::string& languageOut, const std::string& commonsOut) {
    StringSource strings;
    std::string error;
    if (!LoadStringSource(source, &strings, &error) ||
        !WriteLanguageTables(strings, languageOut, commonsOut, &error)) {
        Error(error);
        return kExitFailure;
    }
    return 0;
}

int Sounds(const std::string& listPath, const std::string& out, const std::string& folder) {
    std::string text;
    if (!ReadText(listPath, &text)) {
        Error("cannot open " + listPath);
        return kExitFailure;
    }
    std::vector<std::u16string> names;
    std::istringstream list(text);
    std::string line;
    for (int number = 1; std::getline(list, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const auto equals = line.find('=');
        const std::string name =
            equals == std::string::npos ? std::string() : line.substr(first, line.find_first_of(" \t=", first) - first);
        if (name.empty() || name.find_first_of("\\") != std::string::npos) {
            Error(listPath + ":" + std::to_string(number) + ": expected NAME = ...");
            return kExitFailure;
        }
        names.push_back(FromUtf8(folder + name));
    }
    return WriteTable(names, kSoundIndexWidth, out) ? 0 : kExitFailure;
}

int Dump(const std::string& path) {
    std::string bytes;
    std::vector<std::u16string> strings;
    if (!ReadText(path, &bytes) || !ReadStringTable(bytes, &strings)) {
        Error("not a string table: " + path);
        return kExitFailure;
    }
    for (std::size_t i = 0; i < strings.size(); ++i) std::printf("%zu: %s\n", i, ToUtf8(strings[i]).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "table") return Table(args[1], args[2], args[3]);
    if (args.size() == 3 && args[0] == "sounds") return Sounds(args[1], args[2], "sounds/");
    if (args.size() == 5 && args[0] == "sounds" && args[3] == "--folder") return Sounds(args[1], args[2], args[4]);
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
