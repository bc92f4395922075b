// The program: the shell over the parameter blocks compiled into it.
#include <cstdio>
#include <string>

#include "EmbeddedParams.h"
#include "Shell.h"

int main(int argc, char** argv) {
    std::string badOption;
    // Options are checked before anything else starts. Help prints the usage and exits 0, and an
    // unknown option is reported on stderr.
    switch (ReadShellCommand(argc, argv, &badOption)) {
    case ShellCommand::PrintUsage:
        std::fputs(SHELL_USAGE_TEXT, stdout);
        return 0;
    case ShellCommand::UsageError:
        std::fprintf(stderr, "kestrune: unknown option \"%s\"\nTry \"kestrune --help\".\n", badOption.c_str());
        return SHELL_USAGE_ERROR;
    case ShellCommand::Run:
        break;
    }
    const std::u16string commandLine = JoinCommandLine(argc, argv);
    ShellConfig config;
    // Each parameter block is passed as its compiled-in data with its size.
    config.m_WorldBlock = {g_WorldParamsBlock, g_WorldParamsBlock_Size};
    config.m_GameBlock = {g_GameParamsBlock, g_GameParamsBlock_Size};
    config.m_pfnRegisterModules = &RegisterShellModules;
    return RunShell(commandLine.c_str(), config);
}
