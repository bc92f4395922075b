// The program: the shell over the parameter blocks compiled into it.
#include "EmbeddedParams.h"
#include "Shell.h"

int main(int argc, char** argv) {
    const std::u16string commandLine = JoinCommandLine(argc, argv);
    ShellConfig config;
    config.m_WorldBlock = {g_WorldParamsBlock, g_WorldParamsBlock_Size};
    config.m_GameBlock = {g_GameParamsBlock, g_GameParamsBlock_Size};
    config.m_pfnRegisterModules = &RegisterShellModules;
    return RunShell(commandLine.c_str(), config);
}
