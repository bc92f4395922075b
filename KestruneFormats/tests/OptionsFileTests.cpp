// The options file: every field's clamp, the stop at the first short or
// invalid field, the complemented web strings and the save that never leaves
// a broken file behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "KestruneFormats/OptionsFile.h"
#include "KestruneFormats/SaveFile.h"
#include "LimitedStream.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "VaskUtils/UtilsString.h"

namespace {

// A whole file of version 14 with plain values, built byte by byte.
struct Bytes {
    // The buffer starts all zero, so fields the constructor leaves alone, such as the stored web
    // strings, read as empty.
    std::string b = std::string(OPTIONS_FILE_SIZE, '\0');
    Bytes() {
        // Offsets: 0 holds the u16 version and 2 the mark byte, then full screen at 3, the u32
        // language at 4, the slot at 8, the two volumes at 9 and 13, and brightness at 17.
        U16(0, 14);
        b[2] = 2;
        b[3] = 1;
        U32(4, 3);
        b[8] = 1;
        F32(9, 0.25f);
        F32(13, 0.75f);
        b[17] = 100;
        // Each of the three profile names takes 65 bytes from offset 18: a mark byte of 2, then 32
        // u16 units. The first unit is 'A', 'B' or 'C', and the rest are zero.
        for (u32 i = 0; i < 3; ++i) {
            b[18 + 65 * i] = 2;
            U16(18 + 65 * i + 1, u'A' + i);
        }
        // Web registered sits at 213, just past the third name (18 + 3 * 65 = 213). The stored
        // login starts at 214.
        b[213] = 1;
    }
    void U16(std::size_t at, u16 v) {
        // Bytes are stored low first, little-endian, so U32 is two U16 halves with the low half at
        // the lower offset.
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>(v >> 8);
    }
    void U32(std::size_t at, u32 v) {
        U16(at, static_cast<u16>(v));
        U16(at + 2, static_cast<u16>(v >> 16));
    }
    void F32(std::size_t at, f32 v) {
        // The float's bits are copied through memcpy to give its stored u32 form without type
        // punning.
        u32 bits = 0;
        std::memcpy(&bits, &v, 4);
        U32(at, bits);
    }
};

// Values the file does not hold, so that untouched fields show.
OptionsFile Sentinels() {
    OptionsFile o;
    // Every value here differs from both the built file and the clamped results, so a field the
    // read never reaches still shows its sentinel.
    o.m_bFullScreen = 7;
    o.m_nLanguage = 9;
    o.m_nProfileSlot = 9;
    o.m_fMusicVolume = 0.5f;
    o.m_fSoundVolume = 0.5f;
    o.m_nBrightness = 0xFFFF;
    for (auto& name : o.m_aProfileNames) StringCopy(name, u"keep");
    o.m_bWebRegistered = 9;
    StringCopy(o.m_szWebLogin, u"keep");
    return o;
}

Result Read(const std::string& bytes, OptionsFile* out) {
    // The static stream takes a writable pointer, so the test works on a copy.
    std::string copy = bytes;
    CStream_Static stream(STREAM_READ, copy.data(), static_cast<u32>(copy.size()));
    EXPECT_EQ(stream.Open(), ERR_OK);
    return ReadOptions(&stream, out);
}

// Converting to std::u16string makes EXPECT_EQ compare contents rather than pointers.
std::u16string Str(const char16_t* s) { return s; }

TEST(OptionsFile, ReadsClampsAndStops) {
    const struct {
        const char* label;
        std::function<void(Bytes&)> edit;
        // The size is how many leading bytes of the built file the read gets, which lets a case
        // cut the file at any offset.
        std::size_t size;
        Result result;
        std::function<void(const OptionsFile&)> check;
    } cases[] = {
        {"a plain file", [](Bytes&) {}, 326, ERR_OK,
         [](const OptionsFile& o) {
             EXPECT_EQ(o.m_bFullScreen, 1);
             EXPECT_EQ(o.m_nLanguage, 3u);
             EXPECT_EQ(o.m_nProfileSlot, 1);
             EXPECT_EQ(o.m_fMusicVolume, 0.25f);
             EXPECT_EQ(o.m_fSoundVolume, 0.75f);
             EXPECT_EQ(o.m_nBrightness, 100);
             EXPECT_EQ(Str(o.m_aProfileNames[2]), u"C");
             EXPECT_EQ(o.m_bWebRegistered, 1);
             EXPECT_EQ(Str(o.m_szWebLogin), u"");
         }},
        {"version 13 is ignored entirely", [](Bytes& f) { f.U16(0, 13); }, 326, ERR_FAIL,
         [](const OptionsFile& o) {
             EXPECT_EQ(o.m_bFullScreen, 7);
             EXPECT_EQ(o.m_nLanguage, 9u);
         }},
        {"mark 3 is ignored entirely", [](Bytes& f) { f.b[2] = 3; }, 326, ERR_FAIL,
         [](const OptionsFile& o) { EXPECT_EQ(o.m_bFullScreen, 7); }},
        {"language 17 (none) is kept", [](Bytes& f) { f.U32(4, 17); }, 326, ERR_OK,
         [](const OptionsFile& o) { EXPECT_EQ(o.m_nLanguage, 17u); }},
        {"language 4000000000 becomes none", [](Bytes& f) { f.U32(4, 4000000000u); }, 326, ERR_OK,
         [](const OptionsFile& o) { EXPECT_EQ(o.m_nLanguage, 17u); }},
        {"slot 200 becomes 2", [](Bytes& f) { f.b[8] = static_cast<char>(200); }, 326, ERR_OK,
         [](const OptionsFile& o) { EXPECT_EQ(o.m_nProfileSlot, 2); }},
        {"volumes 1.5 and -0.5 clamped",
         [](Bytes& f) {
             f.F32(9, 1.5f);
             f.F32(13, -0.5f);
         },
         326, ERR_OK,
         [](const OptionsFile& o) {
             EXPECT_EQ(o.m_fMusicVolume, 1.0f);
             EXPECT_EQ(o.m_fSoundVolume, 0.0f);
         }},
        {"a volume that is not a number", [](Bytes& f) { f.U32(9, 0x7FC00000u); }, 326, ERR_OK,
         [](const OptionsFile& o) { EXPECT_EQ(o.m_fMusicVolume, 0.0f); }},
        {"short in the slot keeps what came before", [](Bytes&) {}, 8, ERR_FAIL,
         [](const OptionsFile& o) {
             EXPECT_EQ(o.m_bFullScreen, 1);
             EXPECT_EQ(o.m_nLanguage, 3u);
             EXPECT_EQ(o.m_nProfileSlot, 9);
             EXPECT_EQ(o.m_fMusicVolume, 0.5f);
         }},
        {"short inside the second name keeps it", [](Bytes&) {}, 18 + 65 + 30, ERR_FAIL,
         [](const OptionsFile& o) {
             EXPECT_EQ(Str(o.m_aProfileNames[0]), u"A");
             EXPECT_EQ(Str(o.m_aProfileNames[1]), u"keep");
             EXPECT_EQ(o.m_bWebRegistered, 9);
         }},
        {"a wrong name mark stops there", [](Bytes& f) { f.b[18 + 65] = 1; }, 326, ERR_FAIL,
         [](const OptionsFile& o) {
             EXPECT_EQ(Str(o.m_aProfileNames[0]), u"A");
             EXPECT_EQ(Str(o.m_aProfileNames[1]), u"keep");
         }},
        {"a full 32-unit name is terminated",
         [](Bytes& f) {
             // The 32 units at 19..82 fill the whole field. They read back as exactly 32 units
             // with a terminator added.
             for (u32 i = 0; i < 32; ++i) f.U16(19 + 2 * i, u'n');
         },
         326, ERR_OK,
         [](const OptionsFile& o) { EXPECT_EQ(Str(o.m_aProfileNames[0]), std::u16string(32, u'n')); }},
        {"login \"abc\" is complemented back",
         [](Bytes& f) {
             // The stored units are the complements of 'a', 'b' and 'c' (0x0061 becomes 0xFF9E).
             // Stored zero ends the string.
             f.U16(214, 0xFF9E);
             f.U16(216, 0xFF9D);
             f.U16(218, 0xFF9C);
         },
         326, ERR_OK, [](const OptionsFile& o) { EXPECT_EQ(Str(o.m_szWebLogin), u"abc"); }},
        {"a full 12-unit login is terminated",
         [](Bytes& f) {
             // The login's 12 units fill 214..237. The password's first unit is at 238, and it
             // reads separately.
             for (u32 i = 0; i < 12; ++i) f.U16(214 + 2 * i, static_cast<u16>(~u'x'));
             f.U16(238, static_cast<u16>(~u'p'));
         },
         326, ERR_OK,
         [](const OptionsFile& o) {
             EXPECT_EQ(Str(o.m_szWebLogin), std::u16string(12, u'x'));
             EXPECT_EQ(Str(o.m_szWebPassword), u"p");
         }},
        {"units after a terminator are left out",
         [](Bytes& f) {
             // The e-mail starts at 262 and its second unit is a stored zero. The 0x1234 at 266
             // lies past the end and is not kept.
             f.U16(262, static_cast<u16>(~u'e'));
             f.U16(266, 0x1234);
         },
         326, ERR_OK, [](const OptionsFile& o) { EXPECT_EQ(Str(o.m_szWebEmail), u"e"); }},
        {"a stored 0xFFFF ends the string",
         [](Bytes& f) {
             f.U16(238, static_cast<u16>(~u'p'));
             // A stored 0xFFFF complements to zero and also ends the string. The 'q' after it is
             // dropped, and the units past the end are zero.
             f.U16(240, 0xFFFF);
             f.U16(242, static_cast<u16>(~u'q'));
         },
         326, ERR_OK,
         [](const OptionsFile& o) {
             EXPECT_EQ(Str(o.m_szWebPassword), u"p");
             EXPECT_EQ(o.m_szWebPassword[2], 0) << "nothing left after the end";
         }},
        {"short inside the e-mail keeps the login", [](Bytes& f) { f.U16(214, static_cast<u16>(~u'z')); }, 300,
         ERR_FAIL,
         [](const OptionsFile& o) {
             EXPECT_EQ(Str(o.m_szWebLogin), u"z");
             EXPECT_EQ(Str(o.m_szWebEmail), u"");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes file;
        c.edit(file);
        OptionsFile options = Sentinels();
        // substr keeps the first size bytes, which is the whole file when size reaches its length.
        EXPECT_EQ(Read(file.b.substr(0, c.size), &options), c.result);
        c.check(options);
    }
}

OptionsFile Full() {
    OptionsFile o;
    o.m_bFullScreen = 1;
    o.m_nLanguage = 17;
    o.m_nProfileSlot = 2;
    o.m_fMusicVolume = 0.125f;
    o.m_fSoundVolume = 1.0f;
    o.m_nBrightness = 200;
    StringCopy(o.m_aProfileNames[0], u"Ada");
    // The 32-unit name and the 12-unit password fill their fields, so the writer's handling of
    // strings with no room left is covered.
    StringCopy(o.m_aProfileNames[1], std::u16string(32, u'b').c_str());
    o.m_bWebRegistered = 1;
    StringCopy(o.m_szWebLogin, u"abc");
    StringCopy(o.m_szWebPassword, std::u16string(12, u'p').c_str());
    StringCopy(o.m_szWebEmail, u"a@example.invalid");
    return o;
}

TEST(OptionsFile, RoundTripsAndWritesTheLoginComplemented) {
    const OptionsFile written = Full();
    const std::string bytes =
        vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteOptions(s, written)); });
    ASSERT_EQ(bytes.size(), OPTIONS_FILE_SIZE);
    // The writer stores the complements of "abc" followed by a zero unit as terminator.
    EXPECT_EQ(bytes.substr(214, 8), std::string("\x9E\xFF\x9D\xFF\x9C\xFF\0\0", 8));
    EXPECT_EQ(bytes.substr(220, 18), std::string(18, '\0')) << "zeros after the terminator";
    // Brightness 200 is stored as the raw byte at 17.
    EXPECT_EQ(static_cast<u8>(bytes[17]), 200);

    OptionsFile read;
    ASSERT_EQ(Read(bytes, &read), ERR_OK);
    EXPECT_EQ(read.m_bFullScreen, 1);
    EXPECT_EQ(read.m_nLanguage, 17u);
    EXPECT_EQ(read.m_nProfileSlot, 2);
    EXPECT_EQ(read.m_fMusicVolume, 0.125f);
    EXPECT_EQ(read.m_fSoundVolume, 1.0f);
    EXPECT_EQ(read.m_nBrightness, 200);
    for (u32 i = 0; i < OPTIONS_PROFILE_COUNT; ++i) {
        EXPECT_EQ(Str(read.m_aProfileNames[i]), Str(written.m_aProfileNames[i])) << i;
    }
    EXPECT_EQ(read.m_bWebRegistered, 1);
    EXPECT_EQ(Str(read.m_szWebLogin), u"abc");
    EXPECT_EQ(Str(read.m_szWebPassword), std::u16string(12, u'p'));
    EXPECT_EQ(Str(read.m_szWebEmail), u"a@example.invalid");
}

TEST(OptionsFile, AFailingWriteAtEveryOffsetLeavesTheOldFileWhole) {
    vasktest::TempDir dir;
    const std::string old = "the previous options";
    const auto target = dir.Write("options.sav", old);
    const std::u16string path = FromUtf8(target.string());
    // The cut stream fails the options write at every offset. SaveFile must then return failure,
    // leave the old contents in place and leave no other file in the directory.
    for (u32 limit = 0; limit < OPTIONS_FILE_SIZE; ++limit) {
        SCOPED_TRACE(limit);
        const Result r = SaveFile(path.c_str(), [&](CStream* s) {
            CLimitedStream limited(s, limit);
            return WriteOptions(&limited, Full());
        });
        ASSERT_EQ(r, ERR_FAIL);
        ASSERT_EQ(vasktest::ReadFileBytes(target), old);
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary left";
    }
    // After all the failures, an uncut save still replaces the file with a full OPTIONS_FILE_SIZE
    // bytes.
    ASSERT_EQ(SaveFile(path.c_str(), [&](CStream* s) { return WriteOptions(s, Full()); }), ERR_OK);
    EXPECT_EQ(vasktest::ReadFileBytes(target).size(), OPTIONS_FILE_SIZE);
}

}  // namespace
