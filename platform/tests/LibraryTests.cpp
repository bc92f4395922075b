// The program's own path, which the shell takes its game folder from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/Library.h"
#include "platform/Text.h"

namespace {

// Checks the emulated GetModuleFileNameW. For the running program it must return the canonical
// absolute path, whatever the working folder is. A buffer that is too short gets a cut, terminated
// path, and its size is returned. An unknown module, a zero size or a null buffer all return 0.
TEST(ModuleFileName, NamesTheRunningProgramWhateverTheWorkingFolder) {
    const std::filesystem::path program = std::filesystem::absolute(testing::internal::GetArgvs()[0]);
    const std::u16string expected = Utf8ToUtf16(std::filesystem::canonical(program).string());
    // The working folder is moved to the root, so a path built from a relative argv[0] would be
    // wrong. It is restored before the checks, so a failing check cannot leave it changed.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path("/");
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::filesystem::current_path(previous);
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(std::u16string(path), expected);
}

TEST(ModuleFileName, ShortBuffersGetACutPathAndOtherModulesNothing) {
    char16_t full[4096];
    const DWORD length = GetModuleFileNameW(nullptr, full, 4096);
    ASSERT_GT(length, 1u);
    struct Row {
        const char* label;
        DWORD size;
        DWORD result;
        std::size_t units;
    };
    // For a buffer that is too short, the result equals the size and the buffer holds size - 1
    // units plus the terminator. A size of 5 returns 5 with 4 units. Only length + 1 is big
    // enough, and then the result is length itself.
    const Row rows[] = {
        {"room for the terminator only", 1, 1, 0},
        {"cut inside", 5, 5, 4},
        {"one unit short", length, length, length - 1},
        {"just enough", length + 1, length, length},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        char16_t out[4096];
        // Filling with '#' shows whether anything was written at out[size] or beyond.
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(GetModuleFileNameW(nullptr, out, r.size), r.result);
        EXPECT_EQ(std::u16string(out), std::u16string(full, r.units));
        EXPECT_EQ(out[r.size], u'#') << "nothing written past the buffer";
    }
    char16_t out[16] = {u'#', 0};
    // Any non-null module handle is unknown here; the buffer's own address just serves as one.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(out), out, 16), 0u) << "no other module is known";
    EXPECT_EQ(GetModuleFileNameW(nullptr, out, 0), 0u);
    EXPECT_EQ(GetModuleFileNameW(nullptr, nullptr, 16), 0u);
}

}  // namespace
