// CAtomicFile: the target changes only on a successful Commit; every other
// ending leaves it as it was and no temporary beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/File.h"
#include "platform/Process.h"

namespace {

// Converts a filesystem path to the UTF-16 form CAtomicFile takes, going through its narrow string
// and FromUtf8.
std::u16string Wide(const std::filesystem::path& p) { return FromUtf8(p.string()); }

// Counts every entry in the folder, files and subfolders alike, so a leftover temporary shows up
// in the count.
std::size_t FilesIn(const std::filesystem::path& dir) {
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
    // Each case restores "old" first, so no case sees the previous case's result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dir.Write("save.dat", "old");
        {
            CAtomicFile file(Wide(target).c_str());
            ASSERT_EQ(file.Open(), ERR_OK);
            ASSERT_TRUE(file.GetStream()->Write("new bytes", 1, 9));
            // Open creates the temporary beside the target while the target keeps its old bytes.
            ASSERT_TRUE(std::filesystem::exists(NativePath(file.GetTempPath())));
            EXPECT_EQ(vasktest::ReadFileBytes(target), "old") << "not yet";
            if (c.end == End::Commit) {
                EXPECT_EQ(file.Commit(), ERR_OK);
            } else if (c.end == End::Discard) {
                file.Discard();
            }
        }
        EXPECT_EQ(vasktest::ReadFileBytes(target), c.expected);
        EXPECT_EQ(FilesIn(dir.Path()), 1u) << "no temporary left";
    }
}

TEST(AtomicFile, EachWriterHasATemporaryOfItsOwnWithTheExtension) {
    // Temporary names carry this process's number and a count, so "o.pak" becomes "o.tmp-", the
    // number, "-", a count and ".pak". The extension after the name's last dot moves after the
    // count, and a name whose only dot leads it, like ".hidden", keeps no extension.
    const std::u16string pid = FromUtf8(std::to_string(CurrentProcessId()));
    const struct {
        const char16_t* target;
        const char16_t* before;  // the temporary: before, pid, "-", a count, after
        const char16_t* after;
    } cases[] = {
        {u"a/demo.obj.3dx", u"a/demo.obj.tmp-", u".3dx"},
        {u"o.pak", u"o.tmp-", u".pak"},
        {u"a.b/noext", u"a.b/noext.tmp-", u""},
        {u"dir/.hidden", u"dir/.hidden.tmp-", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.target));
        CAtomicFile first(c.target);
        CAtomicFile second(c.target);
        for (const std::u16string temp : {first.GetTempPath(), second.GetTempPath()}) {
            const std::u16string start = c.before + pid + u"-";
            ASSERT_EQ(temp.substr(0, start.size()), start) << ToUtf8(temp);
            const std::u16string after = c.after;
            // Requiring more than the fixed parts ensures a count of at least one unit, which must
            // be all digits.
            ASSERT_GT(temp.size(), start.size() + after.size()) << ToUtf8(temp);
            const std::u16string count = temp.substr(start.size(), temp.size() - start.size() - after.size());
            EXPECT_EQ(ToUtf8(count).find_first_not_of("0123456789"), std::string::npos) << ToUtf8(temp);
            EXPECT_EQ(temp.substr(start.size() + count.size()), after) << ToUtf8(temp);
        }
        // Two writers for the same target in one process get different counts, so they never share
        // a temporary.
        EXPECT_NE(std::u16string(first.GetTempPath()), second.GetTempPath());
    }
}

TEST(AtomicFile, ATemporaryLeftUnderItsNameIsNeverOpened) {
    vasktest::TempDir dir;
    const auto target = dir / "save.dat";
    // The temporary name is chosen at construction, before Open, which lets the test occupy it
    // first.
    CAtomicFile file(Wide(target).c_str());
    // what a killed program of the same number left under the name this writer picked
    const std::filesystem::path taken = NativePath(file.GetTempPath());
    dir.Write(taken.filename().string(), "someone else's");
    ASSERT_EQ(file.Open(), ERR_OK);
    // Open must move to another name instead of reusing the existing file, which the last check
    // shows untouched.
    EXPECT_NE(NativePath(file.GetTempPath()), taken.string());
    ASSERT_TRUE(file.GetStream()->Write("mine", 1, 4));
    ASSERT_EQ(file.Commit(), ERR_OK);
    EXPECT_EQ(vasktest::ReadFileBytes(target), "mine");
    EXPECT_EQ(vasktest::ReadFileBytes(taken), "someone else's");
}

TEST(AtomicFile, FailuresKeepTheTargetAndGiveTheSystemsReason) {
    vasktest::TempDir dir;
    {
        SCOPED_TRACE("a folder that does not exist");
        // A missing folder fails Open with ENOENT, and Commit after the failed Open also fails.
        CAtomicFile file(Wide(dir / "no" / "x.dat").c_str());
        EXPECT_EQ(file.Open(), ERR_FAIL);
        EXPECT_EQ(file.GetError(), ENOENT);
        EXPECT_EQ(file.Commit(), ERR_FAIL);
    }
    {
        SCOPED_TRACE("a folder stands where the file goes");
        // A nonempty folder sits at the target's path, so Commit cannot put the file there, and
        // the folder and its contents must survive.
        std::filesystem::create_directories(dir / "busy" / "inside");
        CAtomicFile file(Wide(dir / "busy").c_str());
        ASSERT_EQ(file.Open(), ERR_OK);
        ASSERT_TRUE(file.GetStream()->Write("x", 1, 1));
        EXPECT_EQ(file.Commit(), ERR_FAIL);
        EXPECT_NE(file.GetError(), 0);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "busy" / "inside"));
    }
    {
        // Commit with no Open and no temporary on disk fails with ENOENT.
        SCOPED_TRACE("a writer that takes a path and wrote nothing");
        CAtomicFile file(Wide(dir / "never.png").c_str());
        EXPECT_EQ(file.Commit(), ERR_FAIL);
        EXPECT_EQ(file.GetError(), ENOENT);
    }
    EXPECT_EQ(FilesIn(dir.Path()), 1u) << "the folder made above, no temporaries";
}

TEST(AtomicFile, WholeFiles) {
    vasktest::TempDir dir;
    const auto target = dir / "whole.bin";
    int error = -1;
    EXPECT_EQ(WriteWholeFile(Wide(target).c_str(), "abc", 3, &error), ERR_OK);
    EXPECT_EQ(vasktest::ReadFileBytes(target), "abc");
    EXPECT_EQ(WriteWholeFile(Wide(target).c_str(), "", 0, &error), ERR_OK);
    EXPECT_EQ(vasktest::ReadFileBytes(target), "") << "an empty file is a file";
    // A missing folder gives ERR_FAIL and reports ENOENT through the out parameter.
    EXPECT_EQ(WriteWholeFile(Wide(dir / "no" / "x").c_str(), "abc", 3, &error), ERR_FAIL);
    EXPECT_EQ(error, ENOENT);
}

// Syncs fail for the scope of the object.
struct FailingSync {
    // Arms the failures in the constructor and clears them with zeros in the destructor, so a
    // failing ASSERT inside the scope cannot carry them into later tests.
    FailingSync(int fileError, int folderError) { FailSyncForTesting(fileError, folderError); }
    ~FailingSync() { FailSyncForTesting(0, 0); }
};

TEST(AtomicFile, AFailedSyncFailsTheWriteWithTheSystemsReason) {
    enum class Writer { Stream, Path, Whole };
    const struct {
        const char* label;
        Writer writer;
        int fileError, folderError;
        const char* expected;  // the target afterwards
    } cases[] = {
        {"the data's sync, written through the stream", Writer::Stream, EIO, 0, "old"},
        {"the data's sync, written by a writer that takes the path", Writer::Path, ENOSPC, 0, "old"},
        {"the data's sync, a whole file", Writer::Whole, EDQUOT, 0, "old"},
        // the rename is done: the new contents stand, not known to be on the disk
        {"the folder's sync", Writer::Stream, 0, EIO, "new bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh folder, so a leftover from one case cannot mask another.
        vasktest::TempDir dir;
        const auto target = dir.Write("save.dat", "old");
        const std::u16string path = Wide(target);
        int error = 0;
        {
            // Only the writes and Commit inside this scope see the failing syncs.
            FailingSync failing(c.fileError, c.folderError);
            if (c.writer == Writer::Whole) {
                EXPECT_EQ(WriteWholeFile(path.c_str(), "new bytes", 9, &error), ERR_FAIL);
            } else {
                CAtomicFile file(path.c_str());
                if (c.writer == Writer::Stream) {
                    ASSERT_EQ(file.Open(), ERR_OK);
                    ASSERT_TRUE(file.GetStream()->Write("new bytes", 1, 9));
                } else {
                    // The path writer skips Open and writes the temporary named by GetTempPath
                    // itself; Commit must take that file as the new contents.
                    std::FILE* out = OpenFile(file.GetTempPath(), "wb");
                    ASSERT_NE(out, nullptr);
                    ASSERT_EQ(std::fwrite("new bytes", 1, 9, out), 9u);
                    std::fclose(out);
                }
                EXPECT_EQ(file.Commit(), ERR_FAIL);
                error = file.GetError();
            }
        }
        // The reported error is the sync's own code: the file sync's when it is armed, otherwise
        // the folder sync's.
        EXPECT_EQ(error, c.fileError ? c.fileError : c.folderError);
        EXPECT_EQ(vasktest::ReadFileBytes(target), c.expected);
        EXPECT_EQ(FilesIn(dir.Path()), 1u) << "no temporary left";
    }
}

TEST(AtomicFile, StaleTemporariesAreRemovedAndOthersKept) {
    using namespace std::chrono_literals;
    // The table's rule: a stale temporary is a nonempty name, ".tmp-", a process number, "-", a
    // digit count and at most one extension. It goes only when it is older than this program's
    // start and its number either belongs to no running process or is this program's own; process
    // number 1 stands for a writer still running. Names that break the pattern are kept whatever
    // their age.
    const std::string self = std::to_string(CurrentProcessId());
    const std::string gone = "4294967295";  // beyond any process number
    const struct {
        const char* label;
        std::string name;
        bool old;  // written an hour before this program started
        bool kept;
    } cases[] = {
        {"left by a program that ended", "Kestrune.v2.5.options.tmp-" + gone + "-3.sav", true, false},
        {"without an extension", "noext.tmp-" + gone + "-1", true, false},
        {"by an earlier program with this one's number", "p.tmp-" + self + "-9.sav", true, false},
        {"written since this program started", "q.tmp-" + gone + "-1.sav", false, true},
        {"its writer still runs", "r.tmp-1-1.sav", true, true},
        {"a save", "Kestrune.v2.5.options.sav", true, true},
        {"no count", "s.tmp-" + gone + ".sav", true, true},
        {"no name before the mark", ".tmp-" + gone + "-1.sav", true, true},
        {"letters in the count", "t.tmp-" + gone + "-1a.sav", true, true},
        {"more than an extension after the count", "u.tmp-" + gone + "-1.b.sav", true, true},
    };
    vasktest::TempDir dir;
    for (const auto& c : cases) {
        const auto p = dir.Write(c.name, "x");
        // Backdating by an hour puts the file before this program's start.
        if (c.old) std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - 1h);
    }
    // The folder's name fits the pattern and it is backdated too, so only its kind can keep it.
    const auto folder = dir / ("folder.tmp-" + gone + "-1");
    std::filesystem::create_directory(folder);
    std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - 1h);
    RemoveStaleTemporaries(Wide(dir.Path()).c_str());
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(dir / c.name), c.kept) << c.label;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "a folder is left alone";
}

}  // namespace
