/*
 * Tests a packed archive format in which each entry is a 4-byte little-endian data size, a 4-byte
 * name length, the name XOR-scrambled with a 4-byte key, and then the data. A name of the form
 * "*=N" instead limits how many following entries are searched. Archives are built in memory,
 * written to a temporary file and opened as a PackerEntry record. PackerFindEntry fills that
 * record with the matching entry's size, name and data offset, and a CStream_Packer opened on the
 * record then reads just that entry. Later groups run the vask-pak tool to create, list and
 * extract archives, and check that PackerWriteEntryHead writes the same head bytes the lookup
 * reads.
 */
#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StreamBytes.h"
#include "TestSupport.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

// ---- building archives in memory ------------------------------------------

using vasktest::LE32;

// Derives four key bytes from VASK_SCRAMBLE_KEY and XORs them over the name in place. Because XOR
// undoes itself, the same call both scrambles a plain name and unscrambles a stored one, which
// RawNames relies on.
std::string Scrambled(std::string name) {
    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    XorBuffer(name.data(), static_cast<u32>(name.size()), key, 4);
    return name;
}

std::string Entry(const std::string& name, const std::string& data) {
    // Builds one entry in the layout the lookup walks: data size, name length, scrambled name,
    // data. For example, Entry("a", "A") is 4 + 4 + 1 + 1 = 10 bytes.
    return LE32(static_cast<u32>(data.size())) + LE32(static_cast<u32>(name.size())) + Scrambled(name) + data;
}

// A count entry: no data follows its name, whatever its size field says.
std::string CountEntry(const std::string& name, u32 sizeField = 0) {
    // The size field is written but nothing follows the name, so a caller can give it any value to
    // show the lookup ignores it.
    return LE32(sizeField) + LE32(static_cast<u32>(name.size())) + Scrambled(name);
}

// Byte i is (i * 7 + seed * 13) & 0xFF, so seed 2 starts 26, 33, 40. Different seeds give
// different contents of the same length, so a read from the wrong entry shows up.
std::string Pattern(u32 size, u32 seed) {
    std::string s(size, '\0');
    for (u32 i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed * 13) & 0xFF);
    return s;
}

// An archive written to a file and opened as a record.
class Archive {
public:
    // The path passes through FromUtf8 because the record holds a UTF-16 path. The base offset
    // tells lookups where the archive begins inside the file, and the file stays open for the
    // Archive's whole life.
    explicit Archive(const std::string& bytes, u32 baseOffset = 0) {
        const auto path = m_Dir.Write("test.pak", bytes);
        StringCopy(m_Record.m_szPath, FromUtf8(path.string()).c_str());
        m_Record.m_nBaseOffset = baseOffset;
        m_Record.m_pFile = OpenFile(m_Record.m_szPath, "rb");
    }
    // Only the FILE handle is released here; the temporary directory member cleans up the file
    // itself.
    ~Archive() {
        if (m_Record.m_pFile) std::fclose(m_Record.m_pFile);
    }
    // Copying is deleted because each copy would close the same FILE in its destructor.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Each call overwrites the one record, so ReadEntry and Record always reflect the most recent
    // successful lookup.
    Result Find(const std::u16string& name) { return PackerFindEntry(name.c_str(), &m_Record); }

    // The whole entry found last, through a stream.
    std::string ReadEntry() {
        // Uses m_nSize from the last successful Find. EXPECT rather than ASSERT lets the helper
        // still return a string, so a failed read shows up as a data mismatch in the caller.
        CStream_Packer stream(STREAM_READ, &m_Record);
        EXPECT_EQ(stream.Open(), ERR_OK);
        std::string data(m_Record.m_nSize, '\0');
        EXPECT_TRUE(stream.Read(data.data(), 1, m_Record.m_nSize));
        stream.Close();
        return data;
    }

    PackerEntry* Record() { return &m_Record; }

    // New bytes for the open archive, written later than the first.
    void Rewrite(const std::string& bytes) {
        // The write time is moved one second past the previous one, so the two versions of the
        // file differ in time even when they are written within the same second.
        const std::filesystem::path path = NativePath(m_Record.m_szPath);
        const auto written = std::filesystem::last_write_time(path);
        m_Dir.Write("test.pak", bytes);
        std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
    }

private:
    vasktest::TempDir m_Dir;
    PackerEntry m_Record;
};

// ---- lookup ---------------------------------------------------------------

TEST(PackerFind, NamesCountsAndOrder) {
    struct Case {
        const char* label;
        std::string archive;
        std::u16string wanted;
        bool found;
        std::string data;
    };
    // The "*=2" entry limits the walk to the next two entries, so "a" and "b" are reachable and
    // "c", the third, is not.
    const std::string counted = CountEntry("*=2") + Entry("a", "A") + Entry("b", "BB") + Entry("c", "CCC");
    const std::string bak = Entry("a.png.bak", "bak!") + Entry("a.png", "png");
    const std::string name259(259, 'n');
    // The count value is read from its leading number: "+1", " 1" and "1.png" all count 1, and a
    // negative value means no limit. "*=x" and a bare "*=" are ordinary entries with data. Names
    // match whole and case-sensitively, up to 259 units, and a unit above 0xFF never matches a
    // byte.
    const Case cases[] = {
        {"count limits the walk", counted, u"c", false, ""},
        {"inside the count", counted, u"b", true, "BB"},
        {"first after count", counted, u"a", true, "A"},
        {"count 0", CountEntry("*=0") + Entry("a", "A"), u"a", false, ""},
        {"count with sign", CountEntry("*=+1") + Entry("a", "A") + Entry("b", "B"), u"b", false, ""},
        {"blanks before the count", CountEntry("*= 1") + Entry("a", "A") + Entry("b", "B"), u"b", false, ""},
        {"negative count: no limit", CountEntry("*=-1") + Entry("a", "A") + Entry("b", "B"), u"b", true, "B"},
        {"number then text still counts", CountEntry("*=1.png") + Entry("a", "A") + Entry("b", "B"), u"b", false, ""},
        {"count size field unused", CountEntry("*=2", 1000) + Entry("a", "A") + Entry("b", "B"), u"b", true, "B"},
        {"malformed count is an entry", Entry("*=x", "data") + Entry("b", "B"), u"*=x", true, "data"},
        {"skipped by its size", Entry("*=x", "data") + Entry("b", "B"), u"b", true, "B"},
        {"bare *= is an entry", Entry("*=", "star") + Entry("b", "B"), u"*=", true, "star"},
        {"exact name, not a prefix", bak, u"a.png", true, "png"},
        {"longer name still found", bak, u"a.png.bak", true, "bak!"},
        {"prefix of a name", bak, u"a.pn", false, ""},
        {"longer than any name", Entry("a", "A"), u"ab", false, ""},
        {"case counts", Entry("a.png", "x"), u"A.PNG", false, ""},
        {"first match wins", Entry("x", "1") + Entry("x", "22"), u"x", true, "1"},
        {"empty data", Entry("e", "") + Entry("f", "F"), u"e", true, ""},
        {"empty name in archive", Entry("", "zz") + Entry("f", "F"), u"f", true, "F"},
        {"empty wanted name", Entry("a", "A"), u"", false, ""},
        {"unit above 0xFF does not narrow", Entry("a", "A"), u"\u0161", false, ""},
        {"Latin-1 unit", Entry("\xE9t\xE9", "summer"), u"\u00e9t\u00e9", true, "summer"},
        {"259 units", Entry(name259, "long"), FromUtf8(name259), true, "long"},
        {"260 units", Entry(name259, "long"), FromUtf8(name259 + "n"), false, ""},
        {"empty archive", "", u"a", false, ""},
    };
    // Each case gets a fresh archive file and record, so no state carries over from one case to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Archive archive(c.archive);
        ASSERT_NE(archive.Record()->m_pFile, nullptr);
        const Result r = archive.Find(c.wanted);
        EXPECT_EQ(r, c.found ? ERR_OK : ERR_FAIL);
        // The data is read only when the lookup really succeeded; otherwise the record's size is
        // not meaningful.
        if (c.found && r == ERR_OK) {
            EXPECT_EQ(archive.Record()->m_nSize, c.data.size());
            EXPECT_EQ(archive.ReadEntry(), c.data);
        }
    }
}

TEST(PackerFind, FillsTheRecordAndLeavesTheFileAtTheData) {
    const std::string bytes = Entry("first", "11111") + Entry("second", "222");
    Archive archive(bytes);
    PackerEntry* record = archive.Record();
    ASSERT_EQ(archive.Find(u"second"), ERR_OK);
    EXPECT_EQ(record->m_nSize, 3u);
    EXPECT_EQ(std::u16string(record->m_szName), u"second");
    // The offset is the first header (8), "first" (5) and its data (5), then the second header (8)
    // and "second" (6), which gives 32.
    const i64 expectedOffset = 8 + 5 + 5 + 8 + 6;
    EXPECT_EQ(record->m_nDataOffset, expectedOffset);
    // Besides recording the offset, the lookup leaves the shared FILE positioned at the data, so a
    // plain fread returns it.
    EXPECT_EQ(ftello(record->m_pFile), expectedOffset);
    char data[3];
    ASSERT_EQ(std::fread(data, 1, 3, record->m_pFile), 3u);
    EXPECT_EQ(std::string(data, 3), "222");

    // a miss keeps what the last hit stored
    EXPECT_EQ(archive.Find(u"third"), ERR_FAIL);
    EXPECT_EQ(record->m_nSize, 3u);
    EXPECT_EQ(std::u16string(record->m_szName), u"second");
    EXPECT_EQ(record->m_nDataOffset, expectedOffset);

    // every lookup starts again at the first entry
    ASSERT_EQ(archive.Find(u"first"), ERR_OK);
    // 13 is the 8-byte header plus the 5-byte name "first": the walk restarted from the start of
    // the archive rather than continuing from "second".
    EXPECT_EQ(record->m_nDataOffset, 13);
}

TEST(PackerFind, RejectsMissingArguments) {
    Archive archive(Entry("a", "A"));
    // A null name, a null record and a record that was never given a file each make the lookup
    // fail rather than read.
    EXPECT_EQ(PackerFindEntry(nullptr, archive.Record()), ERR_FAIL);
    EXPECT_EQ(PackerFindEntry(u"a", nullptr), ERR_FAIL);
    PackerEntry closed;
    EXPECT_EQ(PackerFindEntry(u"a", &closed), ERR_FAIL);
}

TEST(PackerFind, ArchiveAtABaseOffset) {
    const std::string archiveBytes = Entry("x.txt", "hello") + Entry("y.txt", Pattern(300, 2));
    // 0xFF bytes read as a huge size and name length from offset 0
    Archive archive(std::string(1000, '\xFF') + archiveBytes + std::string(50, '\xFF'), 1000);
    ASSERT_EQ(archive.Find(u"y.txt"), ERR_OK);
    EXPECT_EQ(archive.ReadEntry(), Pattern(300, 2));
    ASSERT_EQ(archive.Find(u"x.txt"), ERR_OK);
    EXPECT_EQ(archive.ReadEntry(), "hello");
    // With base 0, the walk reads the 0xFF padding as its first header and fails. The file is 1000
    // + 18 + 313 + 50 = 1381 bytes long, so base 5000 lies past its end.
    archive.Record()->m_nBaseOffset = 0;
    EXPECT_EQ(archive.Find(u"x.txt"), ERR_FAIL);
    archive.Record()->m_nBaseOffset = 5000;
    EXPECT_EQ(archive.Find(u"x.txt"), ERR_FAIL);
}

TEST(PackerFind, DamagedArchivesFailCleanly) {
    struct Case {
        const char* label;
        std::string archive;
        std::u16string wanted;
    };
    // Each case breaks one bound: a name longer than 259, a size or name length that runs past the
    // end of the file, or a count larger than the entries present. The last case must end at the
    // end of the file without a match.
    const Case cases[] = {
        {"name length 260", LE32(1) + LE32(260) + Scrambled(std::string(260, 'a')) + "D", u"a"},
        {"name length 260, nothing after it", LE32(1) + LE32(260), u"a"},
        {"huge name length", LE32(0) + LE32(0xFFFFFFFFu) + "abc", u"a"},
        {"size past the end, wanted entry", LE32(100) + LE32(1) + Scrambled("a") + "short", u"a"},
        {"size past the end, later entry", Entry("a", "A") + LE32(0xFFFFFFF0u) + LE32(1) + Scrambled("b") +
                                               Entry("c", "C"), u"c"},
        {"huge size on the first entry", LE32(0xFFFFFFFFu) + LE32(1) + Scrambled("a") + Entry("b", "B"), u"b"},
        {"size just past the end", LE32(4) + LE32(1) + Scrambled("a") + "abc", u"a"},
        {"count beyond the entries", CountEntry("*=9") + Entry("a", "A"), u"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Archive archive(c.archive);
        EXPECT_EQ(archive.Find(c.wanted), ERR_FAIL);
        // A failed lookup on a fresh record must leave the size at 0 and not store a partly read
        // entry.
        EXPECT_EQ(archive.Record()->m_nSize, 0u);
    }
    // an entry that ends exactly at the end of the file is whole
    Archive exact(LE32(3) + LE32(1) + Scrambled("a") + "abc");
    EXPECT_EQ(exact.Find(u"a"), ERR_OK);
}

TEST(PackerFind, EveryTruncationIsHandled) {
    struct Item {
        std::string name;
        std::string data;
        std::size_t end = 0;  // where the entry's data ends in the archive
    };
    std::vector<Item> items = {{"alpha", "0123456789", 0}, {"beta", "", 0}, {"gamma", Pattern(40, 3), 0}};
    // Entry ends fall at 11 for the count entry (8 + 3), then 34 for alpha (11 + 8 + 5 + 10), 46
    // for beta (34 + 8 + 4) and 99 for gamma (46 + 8 + 5 + 40).
    std::string bytes = CountEntry("*=3");
    for (Item& item : items) {
        bytes += Entry(item.name, item.data);
        item.end = bytes.size();
    }
    // Every prefix length from empty to the whole archive is tried, which puts a cut inside every
    // header, name and data run at least once.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        Archive archive(bytes.substr(0, cut));
        for (const Item& item : items) {
            // An entry counts as whole only when its data ends at or before the cut. At cut 45,
            // alpha is found and beta, which ends at 46, is not.
            const bool whole = item.end <= cut;
            ASSERT_EQ(archive.Find(FromUtf8(item.name)), whole ? ERR_OK : ERR_FAIL) << item.name;
            if (whole) {
                EXPECT_EQ(archive.ReadEntry(), item.data);
            }
        }
        EXPECT_EQ(archive.Find(u"missing"), ERR_FAIL);
    }
}

// Lookups remember where the names stand; the file they read may change under
// the open record, and then they read it again.
TEST(PackerFind, LookupsFollowTheArchiveTheyRead) {
    struct Case {
        const char* label;
        std::string before, after;
        std::u16string wanted;
        bool found;
        std::string data;
    };
    const std::string one = Entry("alpha", "1234");
    const Case cases[] = {
        {"grown by an entry", one, one + Entry("beta", "xy"), u"beta", true, "xy"},
        {"renamed, same length: old name", one, Entry("alphb", "1234"), u"alpha", false, ""},
        {"renamed, same length: new name", one, Entry("alphb", "1234"), u"alphb", true, "1234"},
        {"moved, same length", Entry("alpha", "1234") + Entry("b", "x"), Entry("b", "x") + Entry("alpha", "5678"),
         u"alpha", true, "5678"},
        {"emptied", one, "", u"alpha", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Archive archive(c.before);
        ASSERT_EQ(archive.Find(u"alpha"), ERR_OK);
        // Both a hit and a full miss run on the old contents first, so any state the lookups keep
        // has been filled before the file changes.
        EXPECT_EQ(archive.Find(u"missing"), ERR_FAIL);
        // The renamed and moved cases keep the file the same length, so only the contents and the
        // bumped write time tell the two versions apart.
        archive.Rewrite(c.after);
        ASSERT_EQ(archive.Find(c.wanted), c.found ? ERR_OK : ERR_FAIL);
        if (c.found) {
            EXPECT_EQ(archive.ReadEntry(), c.data);
        }
    }
}

// ---- entry stream ---------------------------------------------------------

TEST(PackerStream, ReadsToTheEndOfAnEntryOnly) {
    const std::string data = Pattern(100, 1);
    Archive archive(Entry("before", "xx") + Entry("e", data) + Entry("after", "yyyy"));
    ASSERT_EQ(archive.Find(u"e"), ERR_OK);
    CStream_Packer stream(STREAM_READ, archive.Record());
    ASSERT_EQ(stream.Open(), ERR_OK);
    std::string out(100, '\0');
    // The data is read one byte at a time, so the stream's position advances correctly across 100
    // separate reads.
    for (u32 i = 0; i < 100; ++i) ASSERT_TRUE(stream.Read(&out[i], 1, 1)) << i;
    EXPECT_EQ(out, data);
    // As with stdio, reaching the end does not set EOF; only a read that asks for more does.
    EXPECT_FALSE(stream.IsEOF()) << "at exactly the end";
    char one = 0;
    EXPECT_FALSE(stream.Read(&one, 1, 1));
    EXPECT_TRUE(stream.IsEOF());

    // Rewinding clears EOF and returns the position to the start of the entry, not the start of
    // the file.
    EXPECT_TRUE(stream.Rewind());
    EXPECT_EQ(stream.Tell(), 0u);
    std::string again(100, '\0');
    ASSERT_TRUE(stream.Read(again.data(), 1, 100));
    EXPECT_EQ(again, data);

    // a read across the end keeps the bytes up to the end and fails
    ASSERT_TRUE(stream.Seek(95, STREAM_SEEK_SET));
    // The buffer is zeroed so that byte 5 shows whether anything past the entry's 100 bytes was
    // copied in.
    char tail[10] = {};
    EXPECT_FALSE(stream.Read(tail, 1, 10));
    EXPECT_EQ(std::string(tail, 5), data.substr(95));
    EXPECT_EQ(tail[5], 0) << "nothing from the next entry";
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(stream.Close(), ERR_OK);
}

TEST(PackerStream, SeekAndTell) {
    const std::string data = Pattern(100, 5);
    Archive archive(Entry("e", data));
    ASSERT_EQ(archive.Find(u"e"), ERR_OK);
    CStream_Packer stream(STREAM_READ, archive.Record());
    ASSERT_EQ(stream.Open(), ERR_OK);
    struct Case {
        i32 offset;
        u32 origin;
        bool ok;
        u32 tell;
        bool eof;
    };
    // Step by step: SET 10, then CUR +5 gives 15. CUR -16 would give -1 and is refused, leaving
    // 15. END 0 gives 100, and END +1 gives 101 and sets EOF. END -100 gives 0, a negative SET is
    // refused, and origin 9 is not a valid origin. The last case leaves the position at 10.
    const Case cases[] = {
        {10, STREAM_SEEK_SET, true, 10, false},  {5, STREAM_SEEK_CUR, true, 15, false},
        {-16, STREAM_SEEK_CUR, false, 15, false}, {0, STREAM_SEEK_END, true, 100, false},
        {1, STREAM_SEEK_END, true, 101, true},   {-100, STREAM_SEEK_END, true, 0, false},
        {-1, STREAM_SEEK_SET, false, 0, false},  {3, 9, false, 0, false},
        {10, STREAM_SEEK_SET, true, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seek " << c.offset << " from " << c.origin);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.ok);
        EXPECT_EQ(stream.Tell(), c.tell);
        EXPECT_EQ(stream.IsEOF(), c.eof);
    }
    char next = 0;
    // After all the seeks, including the refused ones, the read must come from position 10.
    ASSERT_TRUE(stream.Read(&next, 1, 1));
    EXPECT_EQ(next, data[10]) << "the eleventh data byte";
    stream.Close();
}

TEST(PackerStream, ALookupBetweenReadsDoesNotDisturbIt) {
    const std::string first = Pattern(64, 7);
    Archive archive(Entry("one", first) + Entry("two", Pattern(32, 9)));
    // The stream and the lookups share one FILE and one record. Its reads must continue at its own
    // position within "one", even after Find moves the file to another entry or fills the record
    // with different data.
    ASSERT_EQ(archive.Find(u"one"), ERR_OK);
    CStream_Packer stream(STREAM_READ, archive.Record());
    ASSERT_EQ(stream.Open(), ERR_OK);
    char part[10];
    ASSERT_TRUE(stream.Read(part, 1, 10));
    EXPECT_EQ(std::string(part, 10), first.substr(0, 10));

    ASSERT_EQ(archive.Find(u"two"), ERR_OK);
    EXPECT_EQ(archive.Find(u"none"), ERR_FAIL);
    ASSERT_TRUE(stream.Read(part, 1, 10));
    EXPECT_EQ(std::string(part, 10), first.substr(10, 10));
    EXPECT_EQ(stream.Tell(), 20u);
    // The stream's size stays at 64 even though the record now holds the 32-byte entry "two".
    EXPECT_EQ(stream.GetSize(), 64u) << "keeps its own entry's size";
    ASSERT_TRUE(stream.Seek(-4, STREAM_SEEK_END));
    ASSERT_EQ(archive.Find(u"one"), ERR_OK);
    ASSERT_TRUE(stream.Read(part, 1, 4));
    EXPECT_EQ(std::string(part, 4), first.substr(60));
    stream.Close();
}

TEST(PackerStream, OpenAndWriteRules) {
    Archive archive(Entry("a", "abcd"));
    ASSERT_EQ(archive.Find(u"a"), ERR_OK);
    struct Case {
        u8 flags;
        PackerEntry* record;
        Result expected;
    };
    PackerEntry closed;
    // Only a read-only stream opens. Any write flag, a null record or a record without a file
    // makes Open fail.
    const Case cases[] = {
        {STREAM_READ, archive.Record(), ERR_OK},
        {STREAM_WRITE, archive.Record(), ERR_FAIL},
        {STREAM_READ | STREAM_WRITE, archive.Record(), ERR_FAIL},
        {STREAM_READ, nullptr, ERR_FAIL},
        {STREAM_READ, &closed, ERR_FAIL},
    };
    for (const Case& c : cases) {
        CStream_Packer stream(c.flags, c.record);
        EXPECT_EQ(stream.Open(), c.expected) << int(c.flags);
        // Write fails in every mode, and Close returns ERR_OK even when Open failed.
        EXPECT_FALSE(stream.Write("x", 1, 1));
        EXPECT_EQ(stream.Close(), ERR_OK);
    }
    // Close leaves the shared archive open
    EXPECT_EQ(archive.Find(u"a"), ERR_OK);
    // This stream is closed without ever being opened, and a read from it must fail.
    CStream_Packer closedStream(STREAM_READ, archive.Record());
    closedStream.Close();
    char c;
    EXPECT_FALSE(closedStream.Read(&c, 1, 1));
}

TEST(PackerStream, SwapsOnRead) {
    Archive archive(Entry("w", std::string("\x01\x02\x03\x04", 4)));
    ASSERT_EQ(archive.Find(u"w"), ERR_OK);
    // With STREAM_SWAP_READ, the bytes of each 4-byte item are reversed, so on a little-endian
    // host 01 02 03 04 reads as 0x01020304 instead of 0x04030201.
    CStream_Packer stream(STREAM_READ | STREAM_SWAP_READ, archive.Record());
    ASSERT_EQ(stream.Open(), ERR_OK);
    u32 v = 0;
    ASSERT_TRUE(stream.Read(&v, 4, 1));
    EXPECT_EQ(v, 0x01020304u);
    stream.Close();
}

// ---- the vask-pak tool ----------------------------------------------------

std::string ShellQuoted(const std::string& s) {
    // The string is wrapped in single quotes, and each embedded quote becomes '\'' (close, escaped
    // quote, reopen), so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int RunTool(const std::string& args, std::string* output = nullptr) {
    // The tool's path is quoted too, so a build directory containing spaces still runs.
    return vasktest::RunCommand(ShellQuoted(vasktest::BuildPath("tools/vask-pak/vask-pak").string()) + " " + args,
                                output);
}

// Names in file order, unscrambled, from a raw archive.
std::vector<std::string> RawNames(const std::string& bytes, std::size_t at) {
    // Stops once fewer than 8 bytes are left for a header. The data is skipped only for names
    // starting with "*=", because count entries carry no data whatever their size field says.
    std::vector<std::string> names;
    while (at + 8 <= bytes.size()) {
        const u32 size = LoadLE32(bytes.data() + at);
        const u32 length = LoadLE32(bytes.data() + at + 4);
        std::string name = Scrambled(bytes.substr(at + 8, length));
        at += 8 + length;
        if (name.rfind("*=", 0) != 0) at += size;
        names.push_back(name);
    }
    return names;
}

TEST(PackerTool, CreateListExtractRoundTrip) {
    vasktest::TempDir dir;
    const std::string binary = Pattern(70000, 4);  // more than one copy chunk
    dir.Write("one.txt", "first file");
    dir.Write("two.bin", binary);
    dir.Write("sub/three.dat", std::string("\0\0three\0", 8));
    dir.Write("empty", "");
    dir.Write("sub/files.lst",
              "# entries kept beside the list\n"
              "\n"
              "data/three.dat=three.dat\r\n"
              "   \n"
              "Zeta=../empty\n");
    // The list file shows that lines starting with # and blank or whitespace-only lines are
    // skipped. CRLF endings are accepted, and FILE paths are resolved from the list's own folder,
    // so ../empty names dir/empty.
    const std::string pak = (dir / "out.pak").string();
    std::string output;
    ASSERT_EQ(RunTool("create " + ShellQuoted(pak) + " --count --base-offset 1000 --list " +
                          ShellQuoted((dir / "sub/files.lst").string()) + " b.bin=" + ShellQuoted((dir / "two.bin").string()) +
                          " a.txt=" + ShellQuoted((dir / "one.txt").string()),
                      &output),
              0)
        << output;

    const std::string bytes = vasktest::ReadFileBytes(pak);
    ASSERT_GE(bytes.size(), 1000u);
    // --base-offset 1000 puts 1000 zero bytes before the first entry.
    EXPECT_EQ(bytes.substr(0, 1000), std::string(1000, '\0'));
    // The count entry comes first and counts the four real entries. The rest are ordered by byte
    // value, so "Zeta" (0x5A) comes before "a.txt" (0x61).
    const std::vector<std::string> expectedOrder = {"*=4", "Zeta", "a.txt", "b.bin", "data/three.dat"};
    EXPECT_EQ(RawNames(bytes, 1000), expectedOrder);

    Archive archive(bytes, 1000);
    struct Want {
        std::u16string name;
        std::string data;
    };
    const Want wants[] = {
        {u"a.txt", "first file"},
        {u"b.bin", binary},
        {u"data/three.dat", std::string("\0\0three\0", 8)},
        {u"Zeta", ""},
    };
    for (const Want& w : wants) {
        ASSERT_EQ(archive.Find(w.name), ERR_OK) << ToUtf8(w.name);
        EXPECT_EQ(archive.ReadEntry(), w.data) << ToUtf8(w.name);
    }

    ASSERT_EQ(RunTool("list " + ShellQuoted(pak) + " --base-offset 1000", &output), 0) << output;
    // Each line holds a name and its data size, and the count entry reports 0.
    EXPECT_EQ(output, "*=4 0\nZeta 0\na.txt 10\nb.bin 70000\ndata/three.dat 8\n");

    const std::string extracted = (dir / "b.out").string();
    ASSERT_EQ(RunTool("extract " + ShellQuoted(pak) + " b.bin " + ShellQuoted(extracted) + " --base-offset 1000", &output), 0)
        << output;
    EXPECT_EQ(vasktest::ReadFileBytes(extracted), binary);

    EXPECT_EQ(RunTool("extract " + ShellQuoted(pak) + " nothing " + ShellQuoted((dir / "n.out").string()) +
                          " --base-offset 1000",
                      &output),
              1);
    // A missing entry gives exit status 1 and leaves no output file behind.
    EXPECT_NE(output.find("no entry"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir / "n.out"));
}

TEST(PackerTool, FailedCreateLeavesTheOldArchive) {
    vasktest::TempDir dir;
    const std::string out = (dir.Path() / "data.pak").string();
    const std::string small = dir.Write("small.txt", "small").string();
    const std::string big = dir.Write("big.bin", Pattern(70000, 7)).string();
    // A small archive is created first, so the failed second create has an old file to leave
    // untouched.
    ASSERT_EQ(RunTool("create " + ShellQuoted(out) + " " + ShellQuoted("small.txt=" + small)), 0);
    const std::string before = vasktest::ReadFileBytes(out);
    ASSERT_FALSE(before.empty());

    // Files may not grow past 8 blocks: the write fails (EFBIG, the signal ignored) part way.
    std::string output;
    const std::string tool = ShellQuoted(vasktest::BuildPath("tools/vask-pak/vask-pak").string());
    EXPECT_NE(vasktest::RunCommand("(trap '' XFSZ; ulimit -f 8; exec " + tool + " create " + ShellQuoted(out) + " " +
                                       ShellQuoted("big.bin=" + big) + ")",
                                   &output),
              0);
    EXPECT_EQ(vasktest::ReadFileBytes(out), before) << output;
    // The message must name the OS error and state that the old archive was kept.
    EXPECT_NE(output.find("cannot write " + out + ": File too large (" + out + " left as it was)"), std::string::npos)
        << output;
    std::vector<std::string> names;
    // Only the two inputs and the old archive may remain; a leftover temporary file from the
    // failed write would be an extra name here.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "data.pak", "small.txt"})) << "no temporary file left";
}

TEST(PackerTool, PlainArchiveWithoutCount) {
    vasktest::TempDir dir;
    dir.Write("x", "xx");
    const std::string name259(259, 'k');
    const std::string pak = (dir / "plain.pak").string();
    std::string output;
    ASSERT_EQ(RunTool("create " + ShellQuoted(pak) + " " + name259 + "=" + ShellQuoted((dir / "x").string()), &output), 0)
        << output;
    const std::string bytes = vasktest::ReadFileBytes(pak);
    // Without --count or --base-offset, the file is exactly one entry with no count entry and no
    // padding, and a 259-byte name is accepted.
    EXPECT_EQ(bytes, Entry(name259, "xx"));
}

TEST(PackerTool, RejectsBadNames) {
    vasktest::TempDir dir;
    const std::string f1 = ShellQuoted(dir.Write("f1", "1").string());
    const std::string f2 = ShellQuoted(dir.Write("f2", "2").string());
    dir.Write("dup.lst", "a=f1\n");
    struct Case {
        const char* label;
        std::string entries;
        std::string message;
    };
    // Names must be non-empty printable ASCII of at most 259 bytes and unique across the command
    // line and any list files. An unreadable input or a list line without = is also refused with
    // exit status 1.
    const Case cases[] = {
        {"duplicate", "a=" + f1 + " a=" + f2, "duplicate"},
        {"duplicate across a list", "--list " + ShellQuoted((dir / "dup.lst").string()) + " a=" + f2, "duplicate"},
        {"non-ASCII", "caf\xC3\xA9=" + f1, "ASCII"},
        {"control character", "'a\tb'=" + f1, "ASCII"},
        {"260 bytes", std::string(260, 'n') + "=" + f1, "259"},
        {"empty", "=" + f1, "empty"},
        {"missing input", "a=" + ShellQuoted((dir / "nope").string()),
         "cannot open " + (dir / "nope").string() + ": No such file or directory"},
        {"list without NAME=FILE", "--list " + f1, "NAME=FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto pak = dir / "bad.pak";
        std::string output;
        EXPECT_EQ(RunTool("create " + ShellQuoted(pak.string()) + " " + c.entries, &output), 1) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // A refused create must not leave a partial archive behind.
        EXPECT_FALSE(std::filesystem::exists(pak));
    }
}

TEST(PackerTool, UsageErrors) {
    vasktest::TempDir dir;
    const std::string f = ShellQuoted(dir.Write("f", "1").string());
    const std::string out = ShellQuoted((dir / "o.pak").string());
    // Each call is malformed: no command, an unknown command, a missing operand, an entry without
    // =, a base offset that is missing, not all digits or 2^32 (one more than a u32 holds), an
    // unknown option, list with --count, or extract without an output path.
    const std::string cases[] = {
        "",
        "bogus",
        "create",
        "create " + out + " noequals",
        "create " + out + " --base-offset",
        "create " + out + " --base-offset 12x a=" + f,
        "create " + out + " --base-offset 4294967296 a=" + f,
        "create " + out + " --unknown a=" + f,
        "list",
        "list " + out + " --count",
        "extract " + out + " a",
    };
    for (const std::string& args : cases) {
        std::string output;
        // Usage errors exit with 2, which keeps them apart from the exit status 1 used for bad
        // data.
        EXPECT_EQ(RunTool(args, &output), 2) << args << "\n" << output;
        EXPECT_NE(output.find("usage:"), std::string::npos) << args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "o.pak"));
    std::string help;
    EXPECT_EQ(RunTool("--help", &help), 0);
    EXPECT_NE(help.find("count entry"), std::string::npos);
}

TEST(PackerTool, DamagedArchives) {
    vasktest::TempDir dir;
    const std::string good = Entry("a", "AAAA") + Entry("b", Pattern(50, 1));
    struct Case {
        const char* label;
        std::string bytes;
    };
    // Entry a takes 13 bytes. Cutting at 18 leaves 5 of b's 8 header bytes, and cutting at 21 ends
    // just after b's header, before its one-byte name. The other cases drop b's last data byte,
    // give b a size far past the end, or give it a name length of 260.
    const Case cases[] = {
        {"cut inside a header", good.substr(0, 8 + 1 + 4 + 5)},
        {"cut inside a name", good.substr(0, 8 + 1 + 4 + 8)},
        {"cut inside data", good.substr(0, good.size() - 1)},
        {"huge size", Entry("a", "AAAA") + LE32(0xFFFFFFFFu) + LE32(1) + Scrambled("b")},
        {"name length 260", Entry("a", "AAAA") + LE32(0) + LE32(260) + std::string(300, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string pak = dir.Write("damaged.pak", c.bytes).string();
        std::string output;
        EXPECT_EQ(RunTool("list " + ShellQuoted(pak), &output), 1);
        EXPECT_NE(output.find("vask-pak: damaged archive:"), std::string::npos) << output;
        const auto out = dir / "b.out";
        EXPECT_EQ(RunTool("extract " + ShellQuoted(pak) + " b " + ShellQuoted(out.string()), &output), 1);
        EXPECT_NE(output.find("vask-pak: damaged archive:"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(out));
        // what lies before the damage is still readable
        EXPECT_EQ(RunTool("extract " + ShellQuoted(pak) + " a " + ShellQuoted(out.string()), &output), 0) << output;
        EXPECT_EQ(vasktest::ReadFileBytes(out), "AAAA");
        std::filesystem::remove(out);
    }
}

}  // namespace

namespace {

// ---- the entry writer -----------------------------------------------------

std::string WrittenHead(const std::string& name, u32 dataSize) {
    // Collects what PackerWriteEntryHead wrote to a stream. When the call returns false, the
    // result is "<failed>", as the next test expects.
    return vasktest::StreamBytes([&](CStream* out) {
        return PackerWriteEntryHead(out, name.data(), static_cast<u32>(name.size()), dataSize);
    });
}

TEST(PackerWriter, HeadsAreTheBytesTheLookupReads) {
    const std::string name259(259, 'n');
    struct Case {
        const char* label;
        std::string name;
        std::string data;
    };
    const Case cases[] = {
        {"one byte", "a", "A"},
        {"path with a folder", "textures/card.png", "PNG..."},
        {"longest name", name259, "long"},
        {"empty data", "e", ""},
    };
    std::string archive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string head = WrittenHead(c.name, static_cast<u32>(c.data.size()));
        // The written head plus the data must equal the in-memory Entry byte for byte, including
        // the scrambled name.
        EXPECT_EQ(head + c.data, Entry(c.name, c.data));
        archive += head + c.data;
    }
    // Concatenating the written entries gives an archive in which each name is found again and
    // reads back its own data.
    Archive written(archive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(written.Find(FromUtf8(c.name)), ERR_OK);
        EXPECT_EQ(written.ReadEntry(), c.data);
    }
}

TEST(PackerWriter, RefusesANameTheFormatCannotHold) {
    // 260 is one byte over the 259-byte name limit the lookup enforces, so no head is written.
    EXPECT_EQ(WrittenHead(std::string(260, 'n'), 1), "<failed>");
    char full[7] = {};
    CStream_Static small(STREAM_WRITE, full, sizeof full);
    ASSERT_EQ(small.Open(), ERR_OK);
    // A head is 8 bytes plus the name, 9 bytes here, so a 7-byte static stream cannot take it and
    // the call reports failure.
    EXPECT_FALSE(PackerWriteEntryHead(&small, "a", 1, 0)) << "nine bytes do not fit seven";
}

}  // namespace
