#pragma once
// The command line and the messages of the data tools, the same words in
// every tool:
//   --help or -h          the usage on stdout, exit 0
//   a wrong command line  "TOOL: REASON" and the usage on stderr, exit 2
//   a file that fails     "TOOL: cannot open|read|write PATH: SYSTEM REASON", exit 1
//   any other problem     "TOOL: PROBLEM", exit 1
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "VaskUtils/Types.h"

namespace vasktool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_PROBLEM = 1;
constexpr int EXIT_USAGE = 2;

// An option the tool takes: "--name VALUE" or "--name=VALUE" when it takes a
// value, else "--name" alone; repeatable ones may be given more than once.
struct OptionSpec {
    const char* name;
    bool takesValue = false;
    bool repeatable = false;
};

class CToolArgs {
public:
    CToolArgs(const char* tool, const char* usage) : m_szTool(tool), m_szUsage(usage) {}

    // Parses argv[first..]. Anything that starts with "-" (not "-" alone) is an
    // option until "--"; "-h" and "--help" ask for the usage. False with the
    // reason in Error() for an unknown option, a missing value or a repeat.
    bool Parse(int argc, char** argv, int first, std::initializer_list<OptionSpec> options);

    bool WantsHelp() const { return m_bHelp; }
    const std::string& Error() const { return m_Error; }
    const std::vector<std::string>& Positional() const { return m_Positional; }
    bool Has(const std::string& option) const { return m_Values.count(option) != 0; }
    // The value given (the last, for a repeatable option); def when absent.
    std::string Value(const std::string& option, const std::string& def = std::string()) const;
    std::vector<std::string> Values(const std::string& option) const;

    // The answers; each returns the exit status to return from main.
    int Help() const;                                  // usage on stdout
    int Usage(const std::string& reason) const;        // reason and usage on stderr
    int Problem(const std::string& text) const;        // one line on stderr
    // "cannot VERB PATH: REASON" with the system's reason for error (errno);
    // without a known error the reason is left out.
    int FileProblem(const char* verb, const std::string& path, int error) const;
    void Say(const std::string& text) const;           // "TOOL: TEXT" on stderr, no exit

    // The standard reply to "-h"/"--help" or a parse error, or -1 to go on.
    int Answer() const;

private:
    const char* m_szTool;
    const char* m_szUsage;
    std::vector<std::string> m_Positional;
    std::map<std::string, std::vector<std::string>> m_Values;
    std::string m_Error;
    bool m_bHelp = false;
};

// "cannot VERB PATH: REASON" (the reason from std::strerror, left out for 0).
std::string FileMessage(const char* verb, const std::string& path, int error);

// A decimal number from lo to hi, nothing else (no sign, no blanks).
bool ParseNumber(const std::string& text, u32 lo, u32 hi, u32* out);

// Reads a whole input file; false with "cannot open|read PATH: REASON" or
// "PATH: larger than N bytes" in *error.
bool ReadInputFile(const std::string& path, std::string* out, std::string* error,
                   std::size_t maxSize = SIZE_MAX);

// Whether an input opens for reading; false with "cannot open PATH: REASON",
// so that a missing file is not reported as a file of the wrong kind.
bool CanOpen(const std::string& path, std::string* error);

// Bytes outside printable ASCII as \xHH, so that binary input never reaches
// the terminal raw; at most maxLength bytes of the text are shown.
std::string Printable(const std::string& text, std::size_t maxLength = 80);

}  // namespace vasktool
