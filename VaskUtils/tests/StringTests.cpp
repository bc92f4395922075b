/*
 * Unit tests for the VaskUtils helpers on UTF-16 text and bytes. They cover bounded copies, path
 * name parts, comparisons, in-place edits, number parsing, narrow, wide and UTF-8 conversion,
 * whole-file reads, byte swaps, XOR and the wide printf-style formatter. Each test calls the
 * helpers directly with literal inputs and checks the results with gtest; only the file-read test
 * writes to disk, inside a vasktest::TempDir. Many cases pin down edge behaviour: truncation at a
 * fixed buffer size, null inputs, 32-bit wrap-around and mismatched format arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "TestSupport.h"

namespace {

// StringCopy and StringAppend take the size from the array, 4 units here, so at most 3 characters
// and a terminator fit; "abcdef" and "a" plus "bcdef" both end as "abc". A null source with an
// explicit size still writes an empty string.
TEST(Strings, BoundedCopyTruncatesAndTerminates) {
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    StringCopy(buf, u"abcdef");
    EXPECT_EQ(std::u16string(buf), u"abc");
    StringCopy(buf, u"a");
    StringAppend(buf, u"bcdef");
    EXPECT_EQ(std::u16string(buf), u"abc");
    StringCopy(buf, 4, nullptr);
    EXPECT_EQ(buf[0], 0);
}

// Only the part after the last '\\' or '/' counts, so the dot in "a.b\\c" lies in the folder part
// and there is no extension. A null path gives an empty extension but a null file name.
TEST(Strings, FileNameAndExtension) {
    EXPECT_EQ(std::u16string(GetFileExtension(u"a.b\\c")), u"");
    EXPECT_EQ(std::u16string(GetFileExtension(u"dir/c.png")), u".png");
    EXPECT_EQ(std::u16string(GetFileExtension(nullptr)), u"");
    EXPECT_EQ(std::u16string(GetFileName(u"a\\b/c")), u"c");
    EXPECT_EQ(std::u16string(GetFileName(u"plain")), u"plain");
    EXPECT_EQ(GetFileName(static_cast<const char16_t*>(nullptr)), nullptr);
}

// StringEqual reports like a compare (0, -1), while StringEqualNoCase returns ERR_OK or ERR_FAIL,
// and a length difference fails it.
TEST(Strings, Comparisons) {
    EXPECT_EQ(StringEqual(u"abc", u"abc"), 0);
    EXPECT_EQ(StringEqual(u"abc", u"abd"), -1);
    EXPECT_EQ(StringEqualNoCase(u"abc", u"ABC"), ERR_OK);
    EXPECT_EQ(StringEqualNoCase(u"abc", u"ABCD"), ERR_FAIL);
    EXPECT_EQ(StringEqualNoCase(u"", u""), ERR_OK);
    // only ASCII letters fold
    EXPECT_EQ(StringEqualNoCase(u"\u00e9", u"\u00c9"), ERR_FAIL);
}

TEST(Strings, InPlaceEdits) {
    std::u16string s = u"a.b.c";
    // Returns how many characters were replaced, the two dots here.
    EXPECT_EQ(ReplaceChar(s.data(), u'.', u'/'), 2u);
    EXPECT_EQ(s, u"a/b/c");
    EXPECT_EQ(CountChar(s.data(), u'/'), 2u);
    // Cuts the string at the last '/', so "a/b/c" becomes "a/b"; with no such character it returns
    // null.
    char16_t* cut = TruncateAtLastChar(s.data(), u'/');
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::u16string(s.c_str()), u"a/b");
    EXPECT_EQ(TruncateAtLastChar(s.data(), u'#'), nullptr);
    std::u16string secret = u"login@x";
    // Complementing twice restores the text, as the second call checks.
    ComplementString(secret.data());
    EXPECT_NE(secret, u"login@x");
    ComplementString(secret.data());
    EXPECT_EQ(secret, u"login@x");
}

// IsNumber and ParseDecimal are checked separately: trailing text makes IsNumber false while
// ParseDecimal still returns the leading value, so "800 ; note" gives 800. "4294967297" is 2^32 +
// 1 and wraps to 1 in 32 bits.
TEST(Strings, IsNumberAndDecimal) {
    struct Case { const char16_t* text; bool number; i32 value; };
    const Case cases[] = {
        {u"12", true, 12}, {u"-1", true, -1}, {u"+-1", true, 0}, {u"1-2", true, 1},
        {u"", false, 0}, {u"800 ; note", false, 800}, {u"  42x", false, 42},
        {u"4294967297", true, 1}, {u"\u00e97", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNumber(c.text), c.number) << ToUtf8(c.text);
        EXPECT_EQ(ParseDecimal(c.text), c.value) << ToUtf8(c.text);
    }
}

TEST(Strings, NarrowWideConversions) {
    char16_t wide[8];
    // Each byte becomes the unit of the same value, so 0xE9 turns into U+00E9 rather than a
    // sign-extended negative char.
    NarrowToWide("\xE9t\xE9", wide, 8);
    EXPECT_EQ(std::u16string(wide), u"\u00e9t\u00e9");  // Latin-1, not sign-extended
    char narrow[4];
    // Keeps the low byte of each unit, U+0141 becoming 0x41, and stops after 3 characters in the
    // 4-byte buffer.
    WideToNarrow(u"\u0141abcdef", narrow, sizeof(narrow));
    EXPECT_EQ(std::string(narrow), std::string("\x41" "ab"));
    // The count limits the copy to 3 units; each result is released with MemFree.
    char16_t* dup = StringDuplicate(u"hello", 3);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(std::u16string(dup), u"hel");
    MemFree(dup);
    dup = StringDuplicate(u"hi", 10);  // never reads past the terminator
    EXPECT_EQ(std::u16string(dup), u"hi");
    MemFree(dup);
    dup = StringDuplicate(nullptr, 4);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup[0], 0);
    MemFree(dup);
}

TEST(Strings, Utf8RoundTripAndPaths) {
    std::u16string text = u"Data_full_Win32\\caf\u00e9\\\u4e2d.pak";
    // Mixed Latin and CJK text survives a round trip through UTF-8, and a lone lead byte 0xC3
    // decodes to U+FFFD.
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(NativePath(u"Data_full_Win32\\x\\y.pak"), "Data_full_Win32/x/y.pak");
    EXPECT_EQ(FromUtf8("\xC3"), u"\uFFFD");  // truncated sequence
    EXPECT_EQ(OpenFile(u"", "rb"), nullptr);
}

TEST(Strings, WholeFilesUpToALimit) {
    vasktest::TempDir dir;
    const std::string bytes("ab\0\\cd", 6);
    const std::u16string path = FromUtf8(dir.Write("whole.bin", bytes).string());
    std::string out = "stale";
    // A limit equal to the file's 6 bytes passes and 5 fails as TooLarge. A missing file gives
    // CannotOpen and leaves out empty.
    EXPECT_EQ(ReadWholeFile(path.c_str(), &out), FileReadResult::Ok);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(ReadWholeFile(path.c_str(), &out, 6), FileReadResult::Ok) << "a file of exactly the limit";
    EXPECT_EQ(ReadWholeFile(path.c_str(), &out, 5), FileReadResult::TooLarge);
    EXPECT_EQ(ReadWholeFile(FromUtf8((dir / "missing").string()).c_str(), &out), FileReadResult::CannotOpen);
    EXPECT_EQ(out, "");
}

TEST(Bytes, SwapXorAndPowers) {
    EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
    EXPECT_EQ(ByteSwap32(0x01020304u), 0x04030201u);
    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    EXPECT_EQ(key[0], 0xDD);
    EXPECT_EQ(key[3], 0x1E);
    u8 data[6] = {1, 2, 3, 4, 5, 6};
    // The 4-byte key repeats over the 6 data bytes, so data[4] is XORed with key[0]; a second pass
    // restores the data.
    XorBuffer(data, 6, key, 4);
    EXPECT_EQ(data[4], 5 ^ 0xDD);
    XorBuffer(data, 6, key, 4);
    EXPECT_EQ(data[5], 6);
    // 0 maps to 2, and a value above 0x80000000 maps to 0 because the next power would need 33
    // bits.
    struct { u32 in, out; } pow2[] = {{0, 2}, {1, 1}, {2, 2}, {3, 4}, {256, 256}, {257, 512},
                                      {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (auto c : pow2) EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;
}

// Forwards the arguments to FormatToString, so each case fits in one expression.
std::u16string Fmt(const char16_t* f, auto... a) { return FormatToString(f, a...); }

TEST(Format, WindowsWideMeanings) {
    struct Case { std::u16string got, want; };
    const char16_t* wide = u"w\u00e9";
    // %s and %ls take wide text, %S and %hs narrow text. %hd of 70000 keeps the low 16 bits, 70000
    // - 65536 = 4464, and %.*f with precision 1 rounds the exact tie 0.25 to 0.2. Missing
    // arguments print nothing, mismatched ones "(?)", and an unknown conversion such as %q is
    // copied as it is.
    const Case cases[] = {
        {Fmt(u"%s|%S|%hs|%ls", wide, "n1", "n2", wide), u"w\u00e9|n1|n2|w\u00e9"},
        {Fmt(u"%d %u %c %03d %.02f %ld %x %%", -5, 7u, u'Z', 7, 2.345, 9L, 255u),
         u"-5 7 Z 007 2.35 9 ff %"},
        {Fmt(u"%u", -1), u"4294967295"},
        {Fmt(u"%d %d %i", 0xFFFFFFFFu, static_cast<u16>(65535), u'A'), u"-1 65535 65"},
        {Fmt(u"%d", static_cast<u64>(1) << 40), u"1099511627776"},
        {Fmt(u"%X %#x %08.3f %-4d| %+d", 0xABCu, 16u, -3.14159, 12, 3), u"ABC 0x10 -003.142 12  | +3"},
        {Fmt(u"%5s|%-5s|%.2s", u"ab", u"ab", u"abcdef"), u"   ab|ab   |ab"},
        {Fmt(u"%lld %I64d", static_cast<i64>(-5000000000), static_cast<i64>(1) << 40),
         u"-5000000000 1099511627776"},
        {Fmt(u"%hd %hu", 70000, -1), u"4464 65535"},
        {Fmt(u"%e %g %g", 12345.678, 0.0001, 100000.0), u"1.234568e+04 0.0001 100000"},
        {Fmt(u"Error (v%d,%03d)", 2, 556), u"Error (v2,556)"},
        {Fmt(u"%s%s", u"only one"), u"only one"},       // missing argument prints nothing
        {Fmt(u"%d|%s", u"text", 5), u"(?)|(?)"},         // mismatches never crash
        {Fmt(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {Fmt(u"100%"), u"100%"},
        {Fmt(u"%*d|%.*f", 4, 7, 1, 0.25), u"   7|0.2"},
        {Fmt(u"%q"), u"%q"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.got), ToUtf8(c.want));
}

// Arguments narrower than int arrive promoted to int, as through printf's "...".
TEST(Format, SmallIntegersArePromotedToInt) {
    struct Case { const char* label; std::u16string got, want; };
    // An i8 -1 arrives as int -1, so %x prints all 32 bits as ffffffff, while a u8 255 stays 255.
    const Case cases[] = {
        {"i8 -1 as hex", Fmt(u"%x", static_cast<i8>(-1)), u"ffffffff"},
        {"i16 -1 as unsigned", Fmt(u"%u", static_cast<i16>(-1)), u"4294967295"},
        {"plain char is signed", Fmt(u"%d", static_cast<char>(-1)), u"-1"},
        {"signed char -128", Fmt(u"%d %X", static_cast<signed char>(-128), static_cast<signed char>(-128)),
         u"-128 FFFFFF80"},
        {"unsigned small types stay positive", Fmt(u"%d %x", static_cast<u8>(255), static_cast<u16>(0xFFFF)),
         u"255 ffff"},
        {"%hu still reads 16 bits", Fmt(u"%hu %hx", static_cast<i8>(-1), static_cast<i16>(-2)), u"65535 fffe"},
        {"char16_t is unsigned", Fmt(u"%d", static_cast<char16_t>(0xFFFF)), u"65535"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.got), ToUtf8(c.want)) << c.label;
}

TEST(Format, ArgumentTextIsNotReinterpreted) {
    // The %d and %s inside the argument are copied as text and never read as conversions.
    EXPECT_EQ(Fmt(u"# %s\n", u"100% %d %s"), u"# 100% %d %s\n");
}

TEST(Format, BoundedOutput) {
    char16_t out[6];
    // The size comes from the 6-unit array, so 5 units are written and returned and the rest of
    // "abcdef-12" is dropped.
    EXPECT_EQ(FormatString(out, u"%s-%d", u"abcdef", 12), 5u);
    EXPECT_EQ(std::u16string(out), u"abcde");
    // A size of 1 leaves room only for the terminator, and a null buffer with size 0 returns 0.
    EXPECT_EQ(FormatString(out, 1, u"abc"), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(FormatString(nullptr, 0, u"abc"), 0u);
}

}  // namespace
