// vask-strings: writes the string tables of one language and the sound list
// from their sources, and prints tables back.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StringTable.h"
#include "Vask3D_ToolBox/StringsRaw.h"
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
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The strings the engine's reader finds in the bytes.
bool ReadBack(std::string bytes, std::vector<std::u16string>* strings) {
    CStream_Static stream(STREAM_READ, bytes.data(), u32(bytes.size()));
    CStringsRaw table(nullptr);
    if (Failed(stream.Open()) || Failed(table.LoadFromStream(&stream))) return false;
    strings->clear();
    for (u32 i = 0; i < table.m_nCount; ++i) strings->push_back(table.Get(i));
    return true;
}

// Encodes, checks through the engine's reader and writes one table.
bool WriteTable(const std::vector<std::u16string>& strings, u8 indexWidth, const std::string& path) {
    const std::string bytes = EncodeStringTable(strings, indexWidth);
    std::vector<std::u16string> back;
    if (bytes.empty() || !ReadBack(bytes, &back) || back != strings) {
        Error("the strings do not fit a table for " + path);
        return false;
    }
    if (!WriteBytes(path, bytes)) {
        Error("cannot write " + path);
        return false;
    }
    return true;
}

int Table(const std::string& source, const std::string& languageOut, const std::string& commonsOut) {
    std::string text;
    if (!ReadText(source, &text)) {
        Error("cannot open " + source);
        return kExitFailure;
    }
    StringSource strings;
    std::string error;
    if (!ParseStringSource(text, &strings, &error)) {
        Error(source + ": " + error);
        return kExitFailure;
    }
    if (strings.m_Strings.empty()) {
        Error(source + ": no [strings]: a language needs its own table");
        return kExitFailure;
    }
    // The game refuses a language whose two tables differ in width.
    std::size_t languageChars = 0, commonsChars = 0;
    for (const auto& s : strings.m_Strings) languageChars += s.size() + 1;
    for (const auto& s : strings.m_Commons) commonsChars += s.size() + 1;
    const u8 width = std::max(IndexWidthFor(languageChars), IndexWidthFor(commonsChars));
    return WriteTable(strings.m_Strings, width, languageOut) && WriteTable(strings.m_Commons, width, commonsOut)
               ? 0
               : kExitFailure;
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
    if (!ReadText(path, &bytes) || !ReadBack(bytes, &strings)) {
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
