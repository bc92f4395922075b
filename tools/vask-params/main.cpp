// vask-params: checks parameter texts and turns them into the bytes the
// program reads (plain or scrambled files, or C++ sources to compile in).
//
// The texts are read as the engine reads them: one byte is one Latin-1
// character. Bytes that form UTF-8 multibyte sequences are rejected as errors,
// since the engine would read each of them as a character of its own.
//
//   vask-params check FILE
//   vask-params write IN OUT [--scramble]
//   vask-params embed IN OUT.cpp --symbol NAME [--scramble]
//
// Exit status: 0 success, 1 problems in the text or a failed read or write,
// 2 usage errors. `check` exits 1 on any message; `write` and `embed` stop on
// errors only and print warnings.
#include <cstdio>
#include <string>
#include <vector>

#include "ParamsCheck.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr int EXIT_PROBLEMS = 1;
constexpr int EXIT_USAGE = 2;

const char kUsage[] =
    "usage: vask-params check FILE\n"
    "       vask-params write IN OUT [--scramble]\n"
    "       vask-params embed IN OUT.cpp --symbol NAME [--scramble]\n";

void Message(const std::string& text) { std::fprintf(stderr, "vask-params: %s\n", text.c_str()); }

int Usage(const std::string& problem) {
    Message(problem);
    std::fputs(kUsage, stderr);
    return EXIT_USAGE;
}

bool ReadWhole(const std::string& path, std::string* out) {
    // room for the size word and line ends
    switch (ReadWholeFile(FromUtf8(path).c_str(), out, PARAM_MAX_TEXT_SIZE - 16)) {
        case FileReadResult::Ok:
            return true;
        case FileReadResult::CannotOpen:
            Message(path + ": cannot open the file");
            return false;
        case FileReadResult::TooLarge:
            Message(path + ": the file is too large for a parameter text");
            return false;
        case FileReadResult::CannotRead:
            break;
    }
    Message(path + ": cannot read the file");
    return false;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    const std::u16string wide = FromUtf8(path);
    std::FILE* f = OpenFile(wide.c_str(), "wb");
    if (!f) {
        Message(path + ": cannot create the file");
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        Message(path + ": cannot write the file");
        std::remove(NativePath(wide.c_str()).c_str());
    }
    return ok;
}

void PrintIssues(const std::string& path, const vaskparams::Analysis& analysis) {
    for (const auto& issue : analysis.issues)
        Message(path + ":" + std::to_string(issue.line) + ": " + (issue.error ? "error: " : "warning: ") +
                issue.text);
}

// The file name alone, so generated sources do not depend on the build folder.
std::string BaseName(const std::string& path) {
    const std::u16string wide = FromUtf8(path);
    return ToUtf8(GetFileName(wide.c_str()));
}

int Check(const std::string& path) {
    std::string text;
    if (!ReadWhole(path, &text)) return EXIT_PROBLEMS;
    const vaskparams::Analysis analysis = vaskparams::AnalyseText(text);
    PrintIssues(path, analysis);
    return analysis.issues.empty() ? 0 : EXIT_PROBLEMS;
}

// Checks the text and builds the bytes to store; false after reporting.
bool BuildStored(const std::string& path, bool scramble, std::string* stored) {
    std::string text;
    if (!ReadWhole(path, &text)) return false;
    const vaskparams::Analysis analysis = vaskparams::AnalyseText(text);
    PrintIssues(path, analysis);
    if (analysis.HasErrors()) {
        Message(path + ": not converted because of the errors above");
        return false;
    }
    // The size word of the stored form depends on the length; in the rare case
    // that it reads as a header or that a plain text's first bytes look like its
    // size, one more final line end changes it.
    std::vector<std::string> problems;
    std::string plain = vaskparams::PlainText(text);
    for (int attempt = 0; attempt < 4; ++attempt, plain += '\n') {
        *stored = scramble ? ScrambleText(plain, VASK_SCRAMBLE_KEY) : plain;
        problems = vaskparams::VerifyStored(*stored, plain, analysis.keys, VASK_SCRAMBLE_KEY);
        if (problems.empty()) return true;
    }
    for (const auto& p : problems) Message(path + ": " + p);
    Message(path + ": the converted bytes do not read back as the text");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    bool scramble = false;
    bool haveSymbol = false;
    std::string symbol;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--scramble") {
            scramble = true;
        } else if (arg == "--symbol") {
            if (i + 1 >= argc) return Usage("--symbol needs a name");
            haveSymbol = true;
            symbol = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + arg + "'");
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) return Usage("no command given");
    const std::string command = positional[0];

    if (command == "check") {
        if (positional.size() != 2 || scramble || haveSymbol) return Usage("check takes one file and no options");
        return Check(positional[1]);
    }
    if (command == "write") {
        if (positional.size() != 3 || haveSymbol) return Usage("write takes IN and OUT, and only --scramble");
        std::string stored;
        if (!BuildStored(positional[1], scramble, &stored)) return EXIT_PROBLEMS;
        return WriteWhole(positional[2], stored) ? 0 : EXIT_PROBLEMS;
    }
    if (command == "embed") {
        if (positional.size() != 3) return Usage("embed takes IN and OUT.cpp");
        if (!haveSymbol) return Usage("embed needs --symbol NAME");
        if (!vaskparams::IsCleanSymbol(symbol))
            return Usage("'" + symbol + "' is not a usable C++ name (letters, digits and '_', "
                         "no leading digit, no '__', no keyword)");
        std::string stored;
        if (!BuildStored(positional[1], scramble, &stored)) return EXIT_PROBLEMS;
        const std::string source = vaskparams::EmbedSource(stored, symbol, BaseName(positional[1]), scramble);
        return WriteWhole(positional[2], source) ? 0 : EXIT_PROBLEMS;
    }
    return Usage("unknown command '" + command + "'");
}
