// Resource streams by source and the raw data files' header, with archives,
// loose files and compiled-in data that the tests make.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

// Closes the stream and then deletes it, so a StreamPtr does both when it leaves scope, including
// when an ASSERT returns from the test early. A null StreamPtr never reaches this, because
// unique_ptr does not call its deleter on null.
struct StreamCloser {
    void operator()(CStream* s) const {
        s->Close();
        delete s;
    }
};
using StreamPtr = std::unique_ptr<CStream, StreamCloser>;

// Reads one byte per Read call until Read returns 0, so the result is everything from the stream's
// current position to its end. An empty stream gives "".
std::string ReadAll(CStream* stream) {
    std::string bytes;
    char c;
    while (stream->Read(&c, 1, 1)) bytes += c;
    return bytes;
}

// Lays out a raw file: the version as two little-endian bytes, the magic's length through LE32,
// the magic, then the body. For example, Raw(325, kMagic) starts 0x45 0x01 (325 = 0x0145), then
// the length 9, then the 9 magic bytes, then "body".
std::string Raw(u16 version, const std::string& magicBytes, const std::string& body = "body") {
    return std::string{char(version & 0xFF), char(version >> 8)} + LE32(u32(magicBytes.size())) +
           magicBytes + body;
}

// Eight letters plus a NUL, so size() is 9. The tests expect the stored magic to carry that
// terminator: the "magic without its terminator" case is refused.
const std::string kMagic = std::string("Kestrune") + '\0';

// sizeof counts the array's trailing NUL, which the lookup below subtracts, so the record covers
// exactly the 12 visible characters.
const char kStaticData[] = "static bytes";
// Static lookup for the tests: only "s.bin" is found. Any other name returns ERR_FAIL and leaves
// the record untouched.
Result StreamStaticLookup(const char16_t* name, StaticResource* record) {
    if (std::u16string(name) != u"s.bin") return ERR_FAIL;
    record->m_nSize = sizeof kStaticData - 1;
    record->m_pData = reinterpret_cast<const u8*>(kStaticData);
    return ERR_OK;
}

// Each test gets a fresh temporary folder holding main.pak, with three entries, and ext.pak, whose
// single entry shadows main's "both.txt". The world is bound to main.pak in SetUp; the external
// archive opens only when a test calls OpenExternal.
class ResourceStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        mainPak = dir.Write("main.pak", PackEntry("both.txt", "main both") +
                                            PackEntry("main.txt", "main only") +
                                            PackEntry("_raw.full.Win32/a_construct.raw", Raw(325, kMagic)));
        extPak = dir.Write("ext.pak", PackEntry("both.txt", "external both"));
        // The mode is set before SetParameters. Later tests change m_nResourceMode directly,
        // without calling SetParameters again.
        world.m_nResourceMode = 0x42422;
        ASSERT_EQ(world.SetParameters(nullptr, nullptr, nullptr, Path(mainPak).c_str(), 0,
                                      &PackerFindEntry, nullptr),
                  ERR_OK);
    }
    void TearDown() override { world.Unload(); }
    static std::u16string Path(const std::filesystem::path& p) { return FromUtf8(p.string()); }
    // The stream's bytes, or "null".
    std::string Open(const char16_t* name, u32 flag) {
        // Holding the stream in a StreamPtr closes it after the read, so repeated Opens do not
        // pile up open streams.
        StreamPtr stream(world.OpenResourceStream(name, flag));
        return stream ? ReadAll(stream.get()) : "null";
    }
    void OpenExternal() {
        ASSERT_EQ(world.OpenExternalPacker(Path(extPak).c_str(), 0, nullptr), ERR_OK);
        // Checks that the archive file is actually open, not just that the call returned ERR_OK.
        ASSERT_NE(world.m_ExternalPacker.m_pFile, nullptr);
    }

    vasktest::TempDir dir;
    std::filesystem::path mainPak, extPak;
    CProbeWorld world;
};

// Lookup order: with no external archive, RESOURCE_EXTERNAL_ONLY behaves like 0. Once one is open,
// it is searched first, and flag 0 falls back to main.pak while the flag does not.
TEST_F(ResourceStreamTest, ArchivePrecedence) {
    EXPECT_EQ(Open(u"both.txt", 0), "main both") << "no external archive";
    EXPECT_EQ(Open(u"both.txt", RESOURCE_EXTERNAL_ONLY), "main both") << "flag 2 without one is flag 0";
    EXPECT_EQ(Open(u"none.txt", 0), "null");

    OpenExternal();
    EXPECT_EQ(Open(u"both.txt", 0), "external both") << "the external archive first";
    EXPECT_EQ(Open(u"both.txt", RESOURCE_EXTERNAL_ONLY), "external both");
    EXPECT_EQ(Open(u"main.txt", 0), "main only") << "the external one lacks it: the main one";
    EXPECT_EQ(Open(u"main.txt", RESOURCE_EXTERNAL_ONLY), "null") << "flag 2: only the external one";
    EXPECT_EQ(Open(u"Main.txt", 0), "null") << "archive names are case-sensitive";
}

// Keeps three streams open at once, two on main.pak and one on ext.pak. Opening c after a on the
// same archive must not move a's position within main.pak.
TEST_F(ResourceStreamTest, StreamsOnOneRecordReadTheirOwnEntries) {
    OpenExternal();
    StreamPtr a(world.OpenResourceStream(u"main.txt", 0));
    StreamPtr b(world.OpenResourceStream(u"both.txt", 0));
    StreamPtr c(world.OpenResourceStream(u"_raw.full.Win32/a_construct.raw", 0));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(ReadAll(a.get()), "main only") << "a later lookup on the main record does not disturb it";
    EXPECT_EQ(ReadAll(b.get()), "external both");
}

// The test expects each mode value to open only its own source. 0x44422 opens paths on disk.
// 0x41422 uses the context's static lookup. The three values in the loop find nothing for an
// archive name. Under the archive mode, clearing m_pfnPackerFindEntry disables archives.
TEST_F(ResourceStreamTest, LooseFilesAndCompiledInData) {
    world.m_nResourceMode = 0x44422;
    const auto file = dir.Write("loose.txt", "loose");
    EXPECT_EQ(Open(Path(file).c_str(), 0), "loose");
    EXPECT_EQ(Open(Path(dir / "missing.txt").c_str(), 0), "null");
    EXPECT_EQ(Open(u"both.txt", 0), "null") << "archives are not searched";

    world.m_nResourceMode = 0x41422;
    EXPECT_EQ(Open(u"s.bin", 0), "null") << "no static lookup installed";
    world.m_pContext->m_pfnStaticLookup = &StreamStaticLookup;
    EXPECT_EQ(Open(u"s.bin", 0), "static bytes");
    EXPECT_EQ(Open(u"t.bin", 0), "null");

    for (u32 mode : {0x40422u, 0x43422u, 0x4F422u}) {
        world.m_nResourceMode = mode;
        // Prints the mode in hex so a failing iteration can be told apart.
        EXPECT_EQ(Open(u"both.txt", 0), "null") << std::hex << mode;
    }
    world.m_nResourceMode = 0x42422;
    world.m_pContext->m_pfnPackerFindEntry = nullptr;
    EXPECT_EQ(Open(u"both.txt", 0), "null") << "no archive support";
}

// Each case writes its own caseN.raw; an empty byte string writes nothing, which gives the missing
// file. The error text is reset to "before" and the code to 0 before each open. This shows which
// cases write RAW_TEXT_MISSING or RAW_TEXT_VERSION and which leave the text alone.
TEST_F(ResourceStreamTest, RawFilesAndTheirErrorTexts) {
    world.m_nResourceMode = 0x44422;
    struct Case {
        const char* label;
        std::string bytes;  // empty: no file
        bool opens;
        const char16_t* text;  // the error text afterwards; null: left as it was
    };
    // kMagic's 9 bytes padded with 'x' to 260. It is accepted even though it continues past the
    // terminator, while the "n = 261" case, one byte longer, is refused.
    const std::string magic260 = kMagic + std::string(260 - kMagic.size(), 'x');
    const Case cases[] = {
        {"right version and magic", Raw(325, kMagic), true, nullptr},
        {"magic of 260 bytes", Raw(325, magic260), true, nullptr},
        {"missing file", "", false, RAW_TEXT_MISSING},
        {"version 324", Raw(324, kMagic), false, RAW_TEXT_VERSION},
        {"version cut", "\x45", false, nullptr},
        {"magic without its terminator", Raw(325, "Kestrune"), false, nullptr},
        {"another magic", Raw(325, std::string("Kestrunf") + '\0'), false, nullptr},
        {"n = 0", Raw(325, ""), false, nullptr},
        {"n = 261", Raw(325, magic260 + 'x'), false, nullptr},
        {"magic cut", Raw(325, kMagic).substr(0, 10), false, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = dir / ("case" + std::to_string(++n) + ".raw");
        if (!c.bytes.empty()) dir.Write(path.filename().string(), c.bytes);
        StringCopy(world.m_pContext->m_szLastError, u"before");
        world.m_pContext->m_nLastError = 0;
        // Asks for version 325 and the eight-letter magic, matching what Raw(325, kMagic) writes.
        StreamPtr stream(world.OpenRawStream(Path(path).c_str(), 325, "Kestrune", 0));
        EXPECT_EQ(stream != nullptr, c.opens);
        if (stream) {
            // A stream that opens must already stand past the header, so only the body is left to
            // read.
            EXPECT_EQ(ReadAll(stream.get()), "body") << "stands on the body";
        }
        EXPECT_EQ(std::u16string(world.m_pContext->m_szLastError), c.text ? c.text : u"before");
        EXPECT_EQ(world.m_pContext->m_nLastError, 0) << "only the text reports";
    }
}

// The raw file is found in main.pak under its full prefixed name. A missing sibling gives null and
// sets the missing-file text, as a missing loose file does.
TEST_F(ResourceStreamTest, RawFileFromTheArchiveUnderItsPrefix) {
    StreamPtr stream(world.OpenRawStream(u"_raw.full.Win32/a_construct.raw", 325, "Kestrune", 0));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream.get()), "body");
    EXPECT_EQ(world.OpenRawStream(u"_raw.full.Win32/b_construct.raw", 325, "Kestrune", 0), nullptr);
    EXPECT_EQ(std::u16string(world.m_pContext->m_szLastError), RAW_TEXT_MISSING);
}

}  // namespace
