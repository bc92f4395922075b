/*
 * Parse makes one pass over argv, sending plain words to the positional list and options into a
 * map from name to every value given, while keeping only the first error and a help flag. Answer
 * turns that state into help, a usage reply or -1 to carry on, and the getters read the map. The
 * reply helpers print with the tool's name on the right stream and return the exit status, and the
 * free helpers build file messages and check numbers and printed text.
 */
#include "ToolArgs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace vasktool {

bool CToolArgs::Parse(int argc, char** argv, int first, std::initializer_list<OptionSpec> options) {
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and anything shorter than two characters are positional, as is every word
        // after "--".
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            m_Positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        // Help is noted and parsing goes on, so later errors are still recorded; Answer gives help
        // the priority.
        if (arg == "-h" || arg == "--help") {
            m_bHelp = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        const std::size_t equals = arg.find('=');
        // Only a "--" option splits at "="; "-x=1" stays one name and is looked up whole.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : options)
            if (name == o.name) spec = &o;
        if (!spec) {
            // Only the first error is kept; parsing continues so that a later --help still counts.
            if (m_Error.empty()) m_Error = "unknown option " + Printable(name);
            continue;
        }
        if (spec->takesValue && !hasValue) {
            if (i + 1 >= argc) {
                if (m_Error.empty()) m_Error = name + " needs a value";
                continue;
            }
            // The next word is taken as the value even when it starts with "-", so "--size
            // --shape" gives --size the value "--shape".
            value = argv[++i];
            // "--size --help" asks for the usage, as the user meant
            if (value == "-h" || value == "--help") {
                m_bHelp = true;
                // The option is dropped rather than stored with the help flag as its value.
                continue;
            }
        } else if (!spec->takesValue && hasValue) {
            if (m_Error.empty()) m_Error = name + " takes no value";
            continue;
        }
        std::vector<std::string>& values = m_Values[name];
        // A repeat of a non-repeatable option records the error but still appends, so Value would
        // return the later one.
        if (!values.empty() && !spec->repeatable && m_Error.empty()) m_Error = name + " is given twice";
        values.push_back(value);
    }
    return m_Error.empty();
}

std::string CToolArgs::Value(const std::string& option, const std::string& def) const {
    const auto it = m_Values.find(option);
    return it == m_Values.end() || it->second.empty() ? def : it->second.back();
}

std::vector<std::string> CToolArgs::Values(const std::string& option) const {
    const auto it = m_Values.find(option);
    return it == m_Values.end() ? std::vector<std::string>() : it->second;
}

int CToolArgs::Help() const {
    std::fputs(m_szUsage, stdout);
    // A failed flush of stdout, such as into a closed pipe, turns help into exit 1.
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_PROBLEM;
}

int CToolArgs::Usage(const std::string& reason) const {
    Say(reason);
    std::fputs(m_szUsage, stderr);
    return EXIT_USAGE;
}

int CToolArgs::Problem(const std::string& text) const {
    Say(text);
    return EXIT_PROBLEM;
}

int CToolArgs::FileProblem(const char* verb, const std::string& path, int error) const {
    return Problem(FileMessage(verb, path, error));
}

void CToolArgs::Say(const std::string& text) const { std::fprintf(stderr, "%s: %s\n", m_szTool, text.c_str()); }

int CToolArgs::Answer() const {
    // help wins over a wrong command line: "--help" is how one learns the right one
    if (m_bHelp) return Help();
    if (!m_Error.empty()) return Usage(m_Error);
    return -1;
}

std::string FileMessage(const char* verb, const std::string& path, int error) {
    std::string text = std::string("cannot ") + verb + " " + path;
    if (error) text += std::string(": ") + std::strerror(error);
    return text;
}

bool ParseNumber(const std::string& text, u32 lo, u32 hi, u32* out) {
    // Ten digits at most keeps stoull from overflowing or throwing, and the range is checked in 64
    // bits before narrowing: "4294967296" passes the length test but exceeds any u32 hi; leading
    // zeros pass, "007" giving 7.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long v = std::stoull(text);
    if (v < lo || v > hi) return false;
    *out = static_cast<u32>(v);
    return true;
}

bool ReadInputFile(const std::string& path, std::string* out, std::string* error, std::size_t maxSize) {
    // Cleared so that the open or read message carries only a reason set during this read.
    errno = 0;
    switch (ReadWholeFile(FromUtf8(path).c_str(), out, maxSize)) {
        case FileReadResult::Ok:
            return true;
        case FileReadResult::CannotOpen:
            *error = FileMessage("open", path, errno);
            return false;
        case FileReadResult::TooLarge:
            *error = path + ": larger than " + std::to_string(maxSize) + " bytes";
            return false;
        case FileReadResult::CannotRead:
            break;
    }
    *error = FileMessage("read", path, errno);
    return false;
}

bool CanOpen(const std::string& path, std::string* error) {
    errno = 0;
    std::FILE* file = OpenFile(FromUtf8(path).c_str(), "rb");
    if (!file) {
        *error = FileMessage("open", path, errno);
        return false;
    }
    std::fclose(file);
    return true;
}

std::string Printable(const std::string& text, std::size_t maxLength) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < maxLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The backslash is escaped too, so a "\x" in the output always starts an escape; byte 0x1A
        // prints as "\x1A".
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    // maxLength counts input bytes, so with escapes the output can be up to four times longer,
    // plus the "...".
    if (text.size() > maxLength) out += "...";
    return out;
}

}  // namespace vasktool
