#pragma once
// Runs the built kestrune-data with arguments, its stdout and stderr together.
#include <string>

#include "TestSupport.h"

namespace kestrunedatatest {

inline int RunTool(const std::string& args, std::string* output) {
    const std::string tool = vasktest::BuildPath("tools/kestrune-data/kestrune-data").string();
#ifdef KESTRUNE_DATA_LSAN
    const std::string settings = "env 'LSAN_OPTIONS=" KESTRUNE_DATA_LSAN "' ";
#else
    const std::string settings;
#endif
    return vasktest::RunCommand(settings + "'" + tool + "' " + args + " 2>&1", output);
}

}  // namespace kestrunedatatest
