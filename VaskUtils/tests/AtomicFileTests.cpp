// CAtomicFile: the target changes only on a successful Commit; every other
// ending leaves it as it was and no temporary beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

std::u16string Wide(const std::filesystem::path& p) { return FromUtf8(p.string()); }

std::size_t Count(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

TEST(AtomicFile, TheTargetChangesOnlyOnCommit) {
    vasktest::TempDir dir;
    const auto target = dir.Write("save.dat", "old");
    enum class End { Commit, Discard, Destroy };
    const struct {
        const char* label;
        End end;
        const char* expected;
    } cases[] = {
        {"committed", End::Commit, "new bytes"},
        {"discarded", End::Discard, "old"},
        {"dropped without a word", End::Destroy, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dir.Write("save.dat", "old");
        {
            CAtomicFile file(Wide(target).c_str());
            ASSERT_EQ(file.Open(), ERR_OK);
            ASSERT_TRUE(file.GetStream()->Write("new bytes", 1, 9));
            ASSERT_TRUE(std::filesystem::exists(NativePath(file.GetTempPath())));
            EXPECT_EQ(vasktest::ReadFileBytes(target), "old") << "not yet";
            if (c.end == End::Commit) {
                EXPECT_EQ(file.Commit(), ERR_OK);
            } else if (c.end == End::Discard) {
                file.Discard();
            }
        }
        EXPECT_EQ(vasktest::ReadFileBytes(target), c.expected);
        EXPECT_EQ(Count(dir.Path()), 1u) << "no temporary left";
    }
}

TEST(AtomicFile, TheTemporaryKeepsTheExtension) {
    const struct {
        const char16_t* target;
        const char16_t* temp;
    } cases[] = {
        {u"a/demo.obj.3dx", u"a/demo.obj.tmp.3dx"},
        {u"o.pak", u"o.tmp.pak"},
        {u"a.b/noext", u"a.b/noext.tmp"},
        {u"dir/.hidden", u"dir/.hidden.tmp"},
    };
    for (const auto& c : cases) {
        CAtomicFile file(c.target);
        EXPECT_EQ(std::u16string(file.GetTempPath()), c.temp) << ToUtf8(c.target);
    }
}

TEST(AtomicFile, FailuresKeepTheTargetAndGiveTheSystemsReason) {
    vasktest::TempDir dir;
    {
        SCOPED_TRACE("a folder that does not exist");
        CAtomicFile file(Wide(dir / "no" / "x.dat").c_str());
        EXPECT_EQ(file.Open(), ERR_FAIL);
        EXPECT_EQ(file.GetError(), ENOENT);
        EXPECT_EQ(file.Commit(), ERR_FAIL);
    }
    {
        SCOPED_TRACE("a folder stands where the file goes");
        std::filesystem::create_directories(dir / "busy" / "inside");
        CAtomicFile file(Wide(dir / "busy").c_str());
        ASSERT_EQ(file.Open(), ERR_OK);
        ASSERT_TRUE(file.GetStream()->Write("x", 1, 1));
        EXPECT_EQ(file.Commit(), ERR_FAIL);
        EXPECT_NE(file.GetError(), 0);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "busy" / "inside"));
    }
    {
        SCOPED_TRACE("a writer that takes a path and wrote nothing");
        CAtomicFile file(Wide(dir / "never.png").c_str());
        EXPECT_EQ(file.Commit(), ERR_FAIL);
        EXPECT_EQ(file.GetError(), ENOENT);
    }
    EXPECT_EQ(Count(dir.Path()), 1u) << "the folder made above, no temporaries";
}

TEST(AtomicFile, WholeFiles) {
    vasktest::TempDir dir;
    const auto target = dir / "whole.bin";
    int error = -1;
    EXPECT_EQ(WriteWholeFile(Wide(target).c_str(), "abc", 3, &error), ERR_OK);
    EXPECT_EQ(vasktest::ReadFileBytes(target), "abc");
    EXPECT_EQ(WriteWholeFile(Wide(target).c_str(), "", 0, &error), ERR_OK);
    EXPECT_EQ(vasktest::ReadFileBytes(target), "") << "an empty file is a file";
    EXPECT_EQ(WriteWholeFile(Wide(dir / "no" / "x").c_str(), "abc", 3, &error), ERR_FAIL);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
