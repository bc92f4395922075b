// vask-params: checks parameter texts and turns them into the bytes the
// program reads (plain or scrambled files, or C++ sources to compile in).
//
// The texts are read as the engine reads them: one byte is one Latin-1
// character. Bytes that form UTF-8 multibyte sequences are rejected as errors,
// since the engine would read each of them as a character of its own.
//
// See kUsage for the commands and the exit status.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "ParamsCheck.h"
#include "ToolArgs.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktool::EXIT_PROBLEM;

const char kUsage[] =
    "usage: vask-params check FILE\n"
    "       vask-params write IN OUT [--scramble]\n"
    "       vask-params embed IN OUT.cpp --symbol NAME [--scramble]\n"
    "\n"
    "check  reports what the engine's readers would misread or never reach in a\n"
    "       parameter text, plain or scrambled (read as the engine reads it).\n"
    "write  writes the text as the program reads it, scrambled with --scramble.\n"
    "embed  writes a C++ source defining the bytes as NAME[] and NAME_Size.\n"
    "Exit status: 0 done (warnings alone are printed but do not fail), 1 errors in\n"
    "the text or a file that cannot be read or written, 2 a wrong command line.\n";

vasktool::CToolArgs g_Args("vask-params", kUsage);

void Message(const std::string& text) { g_Args.Say(text); }

int Usage(const std::string& problem) { return g_Args.Usage(problem); }

bool ReadWhole(const std::string& path, std::string* out) {
    std::string error;
    // room for the size word and line ends
    if (vasktool::ReadInputFile(path, out, &error, PARAM_MAX_TEXT_SIZE - 16)) return true;
    Message(error);
    return false;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    int error = 0;
    if (Succeeded(WriteWholeFile(FromUtf8(path).c_str(), bytes.data(), bytes.size(), &error))) return true;
    Message(vasktool::FileMessage("write", path, error));
    return false;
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
    std::string bytes;
    if (!ReadWhole(path, &bytes)) return EXIT_PROBLEM;
    const vaskparams::Analysis analysis = vaskparams::AnalyseText(vaskparams::ReadableText(bytes, VASK_SCRAMBLE_KEY));
    PrintIssues(path, analysis);
    return analysis.HasErrors() ? EXIT_PROBLEM : 0;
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
    g_Args.Parse(argc, argv, 1, {{"--scramble"}, {"--symbol", true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& positional = g_Args.Positional();
    const bool scramble = g_Args.Has("--scramble");
    const bool haveSymbol = g_Args.Has("--symbol");
    const std::string symbol = g_Args.Value("--symbol");
    if (positional.empty()) return Usage("no command given");
    const std::string command = positional[0];

    if (command == "check") {
        if (positional.size() != 2 || scramble || haveSymbol) return Usage("check takes one file and no options");
        return Check(positional[1]);
    }
    if (command == "write") {
        if (positional.size() != 3 || haveSymbol) return Usage("write takes IN and OUT, and only --scramble");
        std::string stored;
        if (!BuildStored(positional[1], scramble, &stored)) return EXIT_PROBLEM;
        return WriteWhole(positional[2], stored) ? 0 : EXIT_PROBLEM;
    }
    if (command == "embed") {
        if (positional.size() != 3) return Usage("embed takes IN and OUT.cpp");
        if (!haveSymbol) return Usage("embed needs --symbol NAME");
        if (!vaskparams::IsCleanSymbol(symbol))
            return Usage("'" + symbol + "' is not a usable C++ name (letters, digits and '_', "
                         "no leading digit, no '__', no keyword)");
        std::string stored;
        if (!BuildStored(positional[1], scramble, &stored)) return EXIT_PROBLEM;
        const std::string source = vaskparams::EmbedSource(stored, symbol, BaseName(positional[1]), scramble);
        return WriteWhole(positional[2], source) ? 0 : EXIT_PROBLEM;
    }
    return Usage("unknown command '" + vasktool::Printable(command) + "'");
}
