/*
 * Exercises the parameter-text readers from the bottom up: the header, key and value line
 * matchers, the hex and float parsers, the typed getters over one shared text, text layout rules,
 * the section cache that search mode 1 turns on, scrambled storage, the file and archive-entry
 * readers, and the vask-params command-line tool. Most tests are tables of cases run in a loop,
 * each expectation streaming its input so a failure names the case. The helpers at the top build
 * inputs without the code under test, so the readers are checked against an independent form. The
 * archive tests share the global g_Archive with the lookup callback, so its fields must be set
 * before a reader uses the lookup.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Reads a key as text; "<def>" when the getter fell back to its default.
std::u16string Str(CParameters& p, const char16_t* section, const char16_t* key) {
    // The buffer starts zero-filled and GetString writes a 0-ended value into it.
    std::u16string buf(PARAM_VALUE_UNITS, u'\0');
    p.GetString(section, key, u"<def>", buf.data(), PARAM_VALUE_UNITS);
    // Building from c_str() cuts at the first 0, so the result has the value's length, not
    // PARAM_VALUE_UNITS.
    return std::u16string(buf.c_str());
}

// Narrows a byte count to the readers' u32 size type; every text built in these tests fits in 32
// bits.
u32 Size(const std::string& s) { return static_cast<u32>(s.size()); }

// The stored form of a scrambled text, written out independently of the readers:
// LE32(total size), then the body XORed from byte 4 on.
std::string Scramble(const std::string& body, u32 key) {
    // Four zero bytes go first so that the size stored next covers the size word and the body
    // together: the body "\n[S]\nK=5\n" is 9 bytes, so 13 is stored.
    std::string out(4, '\0');
    out += body;
    StoreLE32(out.data(), Size(out));
    u8 kb[4];
    KeyBytes(key, kb);
    // The key byte is picked by the absolute position modulo 4, so byte 4 uses kb[0] and byte 5
    // uses kb[1]; bytes 0 to 3 stay readable so a reader can compare the size word with the block
    // size before unscrambling.
    for (std::size_t i = 4; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ kb[i % 4]);
    return out;
}

// Adds a line feed so each table entry reaches the matcher the way a line taken from a text does.
std::u16string WithLineEnd(const char* line) { return Widen(line) + u"\n"; }

// ---------------------------------------------------------------------------
// Line tests

TEST(ParamLines, HeaderMatching) {
    // The table sets the header rules: blanks and tabs before '[' are allowed, blanks and a stray
    // '[' inside the brackets are ignored, text after ']' is ignored, the name is case sensitive
    // and must match whole, and a line without a closing ']' fails even when it ends in '\r'.
    struct Case {
        const char* line;
        bool matches;
    } cases[] = {
        {"[WORLD]", true},       {"[ WORLD ]", true},   {"[WO RLD]", true},    {"\t [WORLD] x", true},
        {"[[WORLD]", true},      {"[WO[RLD]", true},    {"[world]", false},    {"x[WORLD]", false},
        {"[WORLD", false},       {"[WORLDS]", false},   {"[WORL]", false},     {"]WORLD]", false},
        {"[WORLD\r", false},     {"[]", false},
    };
    for (const Case& c : cases) {
        const std::u16string line = WithLineEnd(c.line);
        // The size passed includes the appended '\n', so the matcher sees the line end as part of
        // the line.
        EXPECT_EQ(SectionLineMatches(u"WORLD", line.c_str(), static_cast<u32>(line.size())), c.matches)
            << c.line;
    }
    // A CR LF ending also matches.
    const std::u16string crlf = u"[AB]\r\n";
    EXPECT_TRUE(SectionLineMatches(u"AB", crlf.c_str(), static_cast<u32>(crlf.size())));
    // An empty name never matches, not even "[]".
    EXPECT_FALSE(SectionLineMatches(u"", u"[]\n", 3));
    EXPECT_FALSE(SectionLineMatches(u"A", u"[A", 2));  // below three units
    // The name must fit in the line, and a 0-ended line has nothing to drop.
    const char16_t zeroEnded[] = {u'[', u'A', u']', 0};
    // The size covers the trailing 0, and the match still holds.
    EXPECT_TRUE(SectionLineMatches(u"A", zeroEnded, 4));
    const char16_t unclosed[] = {u'[', u'A', 0, 0};
    // With size 3 the unit after 'A' is 0 rather than ']', so there is no closing bracket.
    EXPECT_FALSE(SectionLineMatches(u"A", unclosed, 3));
}

TEST(ParamLines, KeyMatching) {
    // The table sets the key rules: blanks and tabs in and around the key are skipped, the key
    // must match whole and is case sensitive, a leading ';' or a '/' inside the key rejects the
    // line, a ';' before '=' rejects it too, and only the first '=' counts. The equals value is
    // the index of that '='; in "W IDTH = 800" it is 7 (W, blank, I, D, T, H, blank come before
    // it).
    struct Case {
        const char* line;
        bool matches;
        u32 equals;
    } cases[] = {
        {"WIDTH=800", true, 5},     {"W IDTH = 800", true, 7},  {"\tWIDTH\t= 1", true, 7},
        {"WIDTH2 = 1", false, 0},   {"WIDT = 1", false, 0},     {";WIDTH = 1", false, 0},
        {"WI/DTH = 1", false, 0},   {"WIDTH 800", false, 0},    {"width = 1", false, 0},
        {"= 1", false, 0},          {"WIDTH ;= 1", false, 0},   {"WIDTH = a=b", true, 6},
    };
    for (const Case& c : cases) {
        const std::u16string line = WithLineEnd(c.line);
        // The marker value shows whether the matcher wrote the index; it is checked only on a
        // match.
        u32 equals = 12345;
        EXPECT_EQ(KeyLineMatches(u"WIDTH", line.c_str(), static_cast<u32>(line.size()), &equals), c.matches)
            << c.line;
        if (c.matches) {
            EXPECT_EQ(equals, c.equals) << c.line;
        }
    }
    // An empty key never matches, and a null equals pointer is passed only where the line does not
    // match.
    EXPECT_FALSE(KeyLineMatches(u"", u"=1\n", 3, nullptr));
    EXPECT_FALSE(KeyLineMatches(u"K", u"\n", 1, nullptr));
}

TEST(ParamLines, ValueToken) {
    // The value starts after '=' with leading blanks and tabs skipped, runs to '\n', '\r' or the
    // end of the text, and keeps inner blanks, trailing blanks and a ';' remark: "K=\tx ; r\r"
    // reads "x ; r".
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"VALUE =   a b  \n", "a b  "}, {"K=\tx ; r\r", "x ; r"}, {"K=\n", ""}, {"K=   ", ""},
    };
    for (const Case& c : cases) {
        const std::u16string line = Widen(c.line);
        // The index of the first '=' is the one the key matcher would report.
        const u32 equals = static_cast<u32>(line.find(u'='));
        char16_t out[64];
        ReadValueToken(line.c_str(), equals, out, 64);
        EXPECT_EQ(std::u16string(out), Widen(c.value)) << c.line;
    }
    // With size 3, at most two units plus the terminating 0 are written, so small[3] keeps its
    // 'x'.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    ReadValueToken(u"K=abcdef", 1, small, 3);
    EXPECT_EQ(std::u16string(small), u"ab");
    EXPECT_EQ(small[3], u'x');
}

// ---------------------------------------------------------------------------
// Conversions

TEST(ParamConversions, Hex) {
    // The table sets the ParseHex8 rules: an optional lowercase "0x", then hex digits of either
    // case. After eight digits the rest is ignored ("123456789" gives 0x12345678, and a remark
    // after eight digits is fine). With fewer digits the value must end there, so "ff " fails.
    // Uppercase "0X", no digits, a leading blank, a non-hex digit and a sign all fail.
    struct Case {
        const char16_t* value;
        bool ok;
        u32 result;
    } cases[] = {
        {u"0x0000FF00", true, 0xFF00},      {u"0000ff00", true, 0xFF00},       {u"ff00", true, 0xFF00},
        {u"FFFFFFFF", true, 0xFFFFFFFF},    {u"0xDEADbeef", true, 0xDEADBEEF}, {u"0", true, 0},
        {u"0000FF00 ; note", true, 0xFF00}, {u"123456789", true, 0x12345678},
        {u"0X0000FF00", false, 0},          {u"0x", false, 0},                 {u"", false, 0},
        {u"12g4", false, 0},                {u" ff", false, 0},                {u"ff ", false, 0},
        {u"-1", false, 0},
    };
    for (const Case& c : cases) {
        // The result is seeded with a marker and compared only when parsing succeeds.
        u32 result = 0xCAFE;
        EXPECT_EQ(ParseHex8(c.value, &result), c.ok) << ToUtf8(c.value);
        if (c.ok) {
            EXPECT_EQ(result, c.result) << ToUtf8(c.value);
        }
    }
}

TEST(ParamConversions, Float) {
    // The table sets the ParseFloat rules: leading blanks are skipped, a sign and the forms ".5"
    // and "5." are accepted, and an exponent without digits is dropped so the number before it is
    // kept ("1e+" gives 1). Reading stops at the first character that cannot continue the number,
    // so "1,5" gives 1. No digits gives 0, and underflow gives 0.
    struct Case {
        std::u16string value;
        double result;
    } cases[] = {
        {u"1.5", 1.5},     {u"  -2.25e2", -225.0}, {u"+3", 3.0},         {u".5", 0.5},
        {u"5.", 5.0},      {u"1e", 1.0},           {u"1e+", 1.0},        {u"2E-1x", 0.2},
        {u"12.5 ; n", 12.5}, {u"abc", 0.0},        {u"", 0.0},           {u"-.", 0.0},
        {u"1,5", 1.0},     {u"1e-400", 0.0},       {u"0.00001", 0.00001},
        // far beyond a 260-byte conversion buffer
        {std::u16string(300, u'0') + u"1.25" + std::u16string(300, u'0'), 1.25},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseFloat(c.value.c_str()), c.result) << ToUtf8(c.value);
    // Overflow gives an infinity of the matching sign, and "-0" keeps its sign bit.
    EXPECT_TRUE(std::isinf(ParseFloat(u"1e400")));
    EXPECT_TRUE(std::isinf(ParseFloat(u"-1e99999999999999")));
    EXPECT_TRUE(std::signbit(ParseFloat(u"-0")));
    // A 1 followed by 400 zeros is 1e400, beyond the double range.
    EXPECT_TRUE(std::isinf(ParseFloat((u"1" + std::u16string(400, u'0')).c_str())));
    // The mantissa is 1e-401 and the exponent adds 402, giving 10, so the digits and the exponent
    // are combined rather than each underflowing alone.
    EXPECT_DOUBLE_EQ(ParseFloat((u"0." + std::u16string(400, u'0') + u"1e402").c_str()), 10.0);
}

TEST(ParamConversions, FloatIgnoresTheLocale) {
    // A null locale argument only queries the setting, and the name is copied because a later
    // setlocale call may overwrite the string it points to.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // In a decimal-comma locale the C library's own conversions treat ',' as the point; the
    // expectations show that ParseFloat still reads '.' and stops at ','.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_DOUBLE_EQ(ParseFloat(u"1.5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseFloat(u"1,5"), 1.0);
    // EXPECT failures do not return, so once past the skip this restore always runs and later
    // tests see the original numeric locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// ---------------------------------------------------------------------------
// Getters over one text

const char kText[] =
    "; keys before the first header cannot be read\n"
    "EARLY = 1\n"
    "[ WORLD ]\n"
    "W IDTH = 800\n"
    "NOTE = 800 ; note\n"
    "VALUE =   a b  \n"
    "EMPTY =\n"
    "B1 = 1\nB2 = -3\nB3 = 0\nB4 = true\n"
    "U1 = 300\nU2 = -1\nU3 = 12-3\nU4 = +-5\nU5 = 70000\nU6 = 4294967297\nU7 = 800 \n"
    "H1 = 0x0000FF00\nH2 = 0000ff00\nH3 = 0X0000FF00\nH4 = ff00\n"
    "F1 = 2.5\nF2 = -1e3\nF3 = 1e300\nF4 = x\n"
    "LATIN = caf\xE9\n"
    "caf\xE9 = yes\n"
    "  [NEXT]\n"
    "AFTER_INDENTED = 7\n"
    "[OTHER]\n"
    "WIDTH = 1\n";

// Each getter test gets a fresh static reader over kText. The size comes from the string length,
// so the array's terminating 0 is not part of the text. The byte \xE9 in kText tests Latin-1
// widening.
class ParamGetters : public ::testing::Test {
protected:
    CParameters_Static p{kText, Size(std::string(kText))};
};

// A key written with inner blanks ("W IDTH") is found as WIDTH. Section names are case sensitive,
// keys above the first header cannot be reached even with an empty section name, and a null
// section or key gives the default.
TEST_F(ParamGetters, KeysAndSections) {
    EXPECT_EQ(p.GetInt(u"WORLD", u"WIDTH", -1), 800);
    EXPECT_EQ(p.GetInt(u"OTHER", u"WIDTH", -1), 1);
    EXPECT_EQ(p.GetInt(u"world", u"WIDTH", -1), -1);
    EXPECT_EQ(p.GetInt(u"WORLD", u"EARLY", -1), -1);
    EXPECT_EQ(p.GetInt(u"", u"EARLY", -1), -1);
    EXPECT_EQ(p.GetInt(nullptr, u"WIDTH", -1), -1);
    EXPECT_EQ(p.GetInt(u"WORLD", nullptr, -1), -1);
    // An indented header opens its section but does not end the one above.
    EXPECT_EQ(p.GetInt(u"WORLD", u"AFTER_INDENTED", -1), 7);
    // The indented [NEXT] sees AFTER_INDENTED but not OTHER's WIDTH, so the unindented [OTHER]
    // ends it.
    EXPECT_EQ(p.GetInt(u"NEXT", u"AFTER_INDENTED", -1), 7);
    EXPECT_EQ(p.GetInt(u"NEXT", u"WIDTH", -1), -1);
}

// Values follow the value-token rules, and each Latin-1 byte becomes one UTF-16 unit, so \xE9
// reads as U+00E9 in values and in key names alike.
TEST_F(ParamGetters, Strings) {
    EXPECT_EQ(Str(p, u"WORLD", u"NOTE"), u"800 ; note");
    EXPECT_EQ(Str(p, u"WORLD", u"VALUE"), u"a b  ");
    EXPECT_EQ(Str(p, u"WORLD", u"LATIN"), u"caf\u00e9");
    EXPECT_EQ(Str(p, u"WORLD", u"caf\u00e9"), u"yes");
    EXPECT_EQ(Str(p, u"WORLD", u"MISSING"), u"<def>");

    // EMPTY exists with an empty value, so GetString reports ERR_OK and writes an empty string
    // instead of the default.
    char16_t out[32] = u"untouched";
    EXPECT_EQ(p.GetString(u"WORLD", u"EMPTY", u"d", out, 32), ERR_OK);
    EXPECT_EQ(std::u16string(out), u"");
    // A missing key with a null default reports ERR_FAIL.
    EXPECT_EQ(p.GetString(u"WORLD", u"MISSING", nullptr, out, 32), ERR_FAIL);
    EXPECT_EQ(std::u16string(out), u"");
}

TEST_F(ParamGetters, PrefixedStrings) {
    // The prefix is written before the value. An empty value counts as a failure and falls back to
    // prefix plus default. An empty or null default leaves the output untouched even when a prefix
    // is given, and a null prefix writes the value or default alone.
    struct Case {
        const char16_t* key;
        const char16_t* def;
        const char16_t* prefix;
        Result result;
        const char16_t* out;
    } cases[] = {
        {u"VALUE", u"d", u"p/", ERR_OK, u"p/a b  "},
        {u"VALUE", u"d", nullptr, ERR_OK, u"a b  "},
        {u"EMPTY", u"d", u"p/", ERR_FAIL, u"p/d"},
        {u"EMPTY", u"d", nullptr, ERR_FAIL, u"d"},
        {u"EMPTY", u"", u"p/", ERR_FAIL, u"untouched"},
        {u"EMPTY", nullptr, u"p/", ERR_FAIL, u"untouched"},
        {u"MISSING", u"d", u"p/", ERR_FAIL, u"p/d"},
        {u"MISSING", nullptr, nullptr, ERR_FAIL, u"untouched"},
    };
    for (const Case& c : cases) {
        char16_t out[32] = u"untouched";
        EXPECT_EQ(p.GetStringPrefixed(u"WORLD", c.key, c.def, out, 32, c.prefix), c.result) << ToUtf8(c.key);
        EXPECT_EQ(std::u16string(out), c.out) << ToUtf8(c.key);
    }
}

// The size counts the terminating 0, and nothing past it is written.
TEST_F(ParamGetters, OutputsAreTruncatedToTheirSize) {
    char16_t out[8];
    // Filling with '#' makes any write beyond the given size visible.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(p.GetString(u"WORLD", u"NOTE", u"", out, 4), ERR_OK);
    // "800 ; note" with size 4 keeps three units plus the 0, so out[4] keeps its '#'.
    EXPECT_EQ(std::u16string(out), u"800");
    EXPECT_EQ(out[4], u'#');
    EXPECT_EQ(p.GetString(u"WORLD", u"MISSING", u"default", out, 3), ERR_FAIL);
    // The default "default" with size 3 gives "de".
    EXPECT_EQ(std::u16string(out), u"de");
    EXPECT_EQ(p.GetStringPrefixed(u"WORLD", u"VALUE", u"", out, 5, u"pre/"), ERR_OK);
    // "pre/" with its 0 fills all 5 units, so the value is dropped and out[5] stays '#'.
    EXPECT_EQ(std::u16string(out), u"pre/");
    EXPECT_EQ(out[5], u'#');
    out[0] = u'#';
    EXPECT_EQ(p.GetString(u"WORLD", u"NOTE", u"", out, 1), ERR_OK);
    // Size 1 leaves room only for the terminating 0.
    EXPECT_EQ(out[0], 0);
    // A null output still reports ERR_OK when the key exists.
    EXPECT_EQ(p.GetString(u"WORLD", u"NOTE", u"", nullptr, 10), ERR_OK);
}

// GetBool takes the leading integer of the value and ignores what follows: "-3" and "800 ; note"
// are true, while "0" and the word "true" are false rather than the default. An empty or missing
// value gives the default.
TEST_F(ParamGetters, Bool) {
    struct Case {
        const char16_t* key;
        bool def;
        bool result;
    } cases[] = {
        {u"B1", false, true},    {u"B2", false, true},   {u"B3", true, false},
        {u"B4", true, false},    {u"EMPTY", true, true}, {u"EMPTY", false, false},
        {u"MISSING", true, true}, {u"NOTE", false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(p.GetBool(u"WORLD", c.key, c.def), c.result) << ToUtf8(c.key);
}

// The narrow getters keep the low bits of the parsed number: 300 gives 44 as u8 (300 - 256), 70000
// gives 4464 as u16 (70000 - 65536), -1 gives 255 and 65535, and 4294967297 wraps to 1 even for
// i32. "12-3" reads 12 and "+-5" reads 0. A trailing blank or remark, an empty value, a decimal
// and a missing key give the default 9.
TEST_F(ParamGetters, Integers) {
    struct Case {
        const char16_t* key;
        u8 u8value;
        u16 u16value;
        i32 i32value;
    } cases[] = {
        {u"U1", 44, 300, 300},        {u"U2", 255, 65535, -1},      {u"U3", 12, 12, 12},
        {u"U4", 0, 0, 0},             {u"U5", 112, 4464, 70000},    {u"U6", 1, 1, 1},
        {u"NOTE", 9, 9, 9},           {u"U7", 9, 9, 9},             {u"EMPTY", 9, 9, 9},
        {u"F1", 9, 9, 9},             {u"MISSING", 9, 9, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetUInt8(u"WORLD", c.key, 9), c.u8value) << ToUtf8(c.key);
        EXPECT_EQ(p.GetUInt16(u"WORLD", c.key, 9), c.u16value) << ToUtf8(c.key);
        EXPECT_EQ(p.GetInt(u"WORLD", c.key, 9), c.i32value) << ToUtf8(c.key);
    }
}

// GetHex follows ParseHex8, so "0X" and an empty value give the default 7. 1e300 fits a double but
// turns into infinity as a float.
TEST_F(ParamGetters, HexAndFloat) {
    EXPECT_EQ(p.GetHex(u"WORLD", u"H1", 7), 65280u);
    EXPECT_EQ(p.GetHex(u"WORLD", u"H2", 7), 65280u);
    EXPECT_EQ(p.GetHex(u"WORLD", u"H3", 7), 7u);
    EXPECT_EQ(p.GetHex(u"WORLD", u"H4", 7), 65280u);
    EXPECT_EQ(p.GetHex(u"WORLD", u"EMPTY", 7), 7u);
    EXPECT_FLOAT_EQ(p.GetFloat(u"WORLD", u"F1", 9.f), 2.5f);
    EXPECT_DOUBLE_EQ(p.GetDouble(u"WORLD", u"F2", 9.0), -1000.0);
    EXPECT_DOUBLE_EQ(p.GetDouble(u"WORLD", u"F3", 9.0), 1e300);
    EXPECT_TRUE(std::isinf(p.GetFloat(u"WORLD", u"F3", 9.f)));
    EXPECT_FLOAT_EQ(p.GetFloat(u"WORLD", u"F4", 9.f), 0.f);  // no digits read as 0
    EXPECT_FLOAT_EQ(p.GetFloat(u"WORLD", u"EMPTY", 9.f), 9.f);
    EXPECT_DOUBLE_EQ(p.GetDouble(u"WORLD", u"MISSING", 9.0), 9.0);
}

// The reader is deleted through a CRootObject pointer, which is defined only when that root's
// destructor is virtual. SetSearchMode returns the mode it stores in m_nSearchMode. Every setter
// reports ERR_FAIL, and the stored K still reads 1 afterwards.
TEST(ParamKinds, SettersFailAndDeletionThroughTheRoot) {
    std::unique_ptr<CRootObject> root(new CParameters_Keyed("[A]\nK=1\n", 8, 0));
    CParameters* p = dynamic_cast<CParameters*>(root.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->SetSearchMode(1), 1u);
    EXPECT_EQ(p->m_nSearchMode, 1u);
    EXPECT_EQ(p->SetBool(u"A", u"K", true), ERR_FAIL);
    EXPECT_EQ(p->SetUInt8(u"A", u"K", 1), ERR_FAIL);
    EXPECT_EQ(p->SetUInt16(u"A", u"K", 1), ERR_FAIL);
    EXPECT_EQ(p->SetInt(u"A", u"K", 1), ERR_FAIL);
    EXPECT_EQ(p->SetHex(u"A", u"K", 1), ERR_FAIL);
    EXPECT_EQ(p->SetFloat(u"A", u"K", 1.f), ERR_FAIL);
    EXPECT_EQ(p->SetDouble(u"A", u"K", 1.0), ERR_FAIL);
    EXPECT_EQ(p->SetString(u"A", u"K", u"1"), ERR_FAIL);
    EXPECT_EQ(p->GetInt(u"A", u"K", 0), 1);
}

// ---------------------------------------------------------------------------
// Text layout

TEST(ParamText, LineEndsReadTheSame) {
    const std::vector<std::string> lines = {"[A]", "K1 = one", "", "K2=two", "[B]", "K1 = b"};
    // LF, CR, CR LF and a NUL byte each end a line, and the blank line between keys is skipped.
    // The NUL case relies on the explicit size, since std::string holds the embedded zeros.
    for (const std::string& sep : {std::string("\n"), std::string("\r"), std::string("\r\n"), std::string(1, '\0')}) {
        std::string text;
        for (const auto& l : lines) text += l + sep;
        CParameters_Static p(text.data(), Size(text));
        EXPECT_EQ(Str(p, u"A", u"K1"), u"one");
        EXPECT_EQ(Str(p, u"A", u"K2"), u"two");
        EXPECT_EQ(Str(p, u"B", u"K1"), u"b");
        EXPECT_EQ(Str(p, u"B", u"K2"), u"<def>");
    }
}

// The last line needs no line end. In "K=  x  " the leading blanks are dropped and the trailing
// ones kept, and an empty text gives the default.
TEST(ParamText, TheLastLineNeedsNoLineEnd) {
    struct Case {
        const char* text;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } cases[] = {
        {"[A]\nK=1", u"A", u"K", u"1"},
        {"[A]\nK=1\n", u"A", u"K", u"1"},
        {"[A]\r\nK=  x  ", u"A", u"K", u"x  "},
        {"[A]", u"A", u"K", u"<def>"},
        {"[A]\nK=", u"A", u"K", u""},
        {"[A]\n[B]", u"B", u"K", u"<def>"},
        {"", u"A", u"K", u"<def>"},
    };
    for (const Case& c : cases) {
        CParameters_Static p(c.text, StringLengthA(c.text));
        EXPECT_EQ(Str(p, c.section, c.key), c.value) << c.text;
    }
}

// Lookups stop at the end of the first [A], so keys that appear only in the second [A] are never
// found.
TEST(ParamText, OnlyTheFirstOfARepeatedSectionIsSearched) {
    const std::string text = "[A]\nK=1\n[B]\nX=2\n[A]\nK=3\nONLY_SECOND=4\n";
    CParameters_Static p(text.data(), Size(text));
    EXPECT_EQ(p.GetInt(u"A", u"K", 0), 1);
    EXPECT_EQ(p.GetInt(u"A", u"ONLY_SECOND", 0), 0);
}

// The indented "  [B]" opens B without ending A, so A still finds L, and [A2] is not taken for
// [A].
TEST(ParamText, SectionEndsOnlyAtABracketInTheFirstColumn) {
    const std::string text = "[A]\nK=1\n  [B]\nL=2\n[C\nM=3\n[A2]\nN=4\n";
    CParameters_Static p(text.data(), Size(text));
    EXPECT_EQ(p.GetInt(u"A", u"L", 0), 2);
    EXPECT_EQ(p.GetInt(u"A", u"M", 0), 0);  // "[C" is no header, yet it ends the section
    EXPECT_EQ(p.GetInt(u"B", u"L", 0), 2);
    EXPECT_EQ(p.GetInt(u"A2", u"N", 0), 4);
}

TEST(ParamText, LongLinesAreCutAndTheirTailSkipped) {
    const std::string longValue(5000, 'v');
    // "LONG=" takes five of the line's characters, so the value keeps PARAM_MAX_LINE_CHARS - 5 of
    // its 5000 'v's. The 5000-'x' line has no '=' and is skipped.
    std::string text = "[A]\n" + std::string(5000, 'x') + "\nK=1\nLONG=" + longValue + "\n";
    // The tail of a cut line must not read as a line of its own.
    text += "TAIL=" + std::string(PARAM_MAX_LINE_CHARS - 5, 'y') + "K2=bad\nK2=good\n";
    // A line of 5000 characters starting with '[' has no ']' within the limit, yet being in the
    // first column it still ends section A.
    text += "[" + std::string(5000, 'z') + "\nAFTER=1\n";
    CParameters_Static p(text.data(), Size(text));
    EXPECT_EQ(p.GetInt(u"A", u"K", 0), 1);
    const std::u16string value = Str(p, u"A", u"LONG");
    EXPECT_EQ(value.size(), PARAM_MAX_LINE_CHARS - 5);
    EXPECT_EQ(value, std::u16string(PARAM_MAX_LINE_CHARS - 5, u'v'));
    EXPECT_EQ(Str(p, u"A", u"K2"), u"good");
    EXPECT_EQ(p.GetInt(u"A", u"AFTER", 0), 0);  // the long "[" line still ends the section

    // A section name longer than a line can hold is never found, without overflow.
    const std::string header = "[" + std::string(5000, 'S') + "]\nK=1\n";
    // The 5000-unit name cannot fit in a line buffer, so the lookup gives the default without
    // writing past it.
    CParameters_Static q(header.data(), Size(header));
    const std::u16string name(5000, u'S');
    EXPECT_EQ(q.GetInt(name.c_str(), u"K", 0), 0);
}

// ---------------------------------------------------------------------------
// Section cache

TEST(ParamCache, SearchModeOneMatchesModeZero) {
    // The queries jump between sections, repeat keys, ask for keys that live elsewhere (A1 also
    // sits in B), use the empty section C and the unknown X, and ask for A4, which is only in the
    // second [A]. The cached reader must answer each of them as the plain one does.
    const std::string text =
        "[A]\nA1=1\nA2=2\nA3=3\n[B]\nB1=10\nA1=11\n[C]\n[A]\nA4=99\n";
    CParameters_Static plain(text.data(), Size(text));
    CParameters_Static cached(text.data(), Size(text));
    // SetSearchMode returns the mode it set.
    EXPECT_EQ(cached.SetSearchMode(1), 1u);
    const std::pair<const char16_t*, const char16_t*> queries[] = {
        {u"A", u"A3"}, {u"A", u"A1"}, {u"B", u"B1"}, {u"A", u"A2"}, {u"A", u"A4"}, {u"A", u"A1"},
        {u"B", u"A1"}, {u"C", u"A1"}, {u"B", u"A1"}, {u"X", u"A1"}, {u"A", u"A3"},
    };
    for (const auto& [section, key] : queries)
        EXPECT_EQ(cached.GetInt(section, key, -1), plain.GetInt(section, key, -1))
            << ToUtf8(section) << "/" << ToUtf8(key);
    EXPECT_EQ(plain.m_szSection, nullptr);  // mode 0 never fills the cache
    EXPECT_EQ(plain.m_pSectionStart, nullptr);
}

TEST(ParamCache, FollowsTheLastSuccessfulSection) {
    const std::string text = "[A]\nA1=1\nA2=2\n[B]\nB1=10\n";
    const u8* data = reinterpret_cast<const u8*>(text.data());
    CParameters_Static p(text.data(), Size(text));
    p.SetSearchMode(1);

    EXPECT_EQ(p.GetInt(u"A", u"A2", 0), 2);
    ASSERT_NE(p.m_szSection, nullptr);
    EXPECT_EQ(std::u16string(p.m_szSection), u"A");
    // "[A]\n" is four bytes, so A's body, the cached start, begins at offset 4.
    EXPECT_EQ(p.m_pSectionStart, data + 4);
    // An earlier key of the cached section is found: the scan restarts at the section start.
    EXPECT_EQ(p.GetInt(u"A", u"A1", 0), 1);

    EXPECT_EQ(p.GetInt(u"B", u"B1", 0), 10);
    EXPECT_EQ(std::u16string(p.m_szSection), u"B");
    // B's body begins at its first key, right after "[B]\n".
    EXPECT_EQ(p.m_pSectionStart, data + text.find("B1"));

    // A miss clears the start but keeps the name.
    EXPECT_EQ(p.GetInt(u"A", u"NONE", -1), -1);
    EXPECT_EQ(p.m_pSectionStart, nullptr);
    EXPECT_EQ(std::u16string(p.m_szSection), u"B");
    // With the start cleared, the B lookup scans again and stores the start once more.
    EXPECT_EQ(p.GetInt(u"B", u"B1", 0), 10);
    EXPECT_EQ(p.m_pSectionStart, data + text.find("B1"));
}

// ScanText returns the start of the matched section's body, fills equals with the '=' index and
// copies the matched line, line end included. A null start searches from the beginning of the
// text.
TEST(ParamCache, ScanTextFromAStartStaysInsideTheSection) {
    const std::string text = "[A]\nK=1\n[B]\nL=2\n";
    const u8* data = reinterpret_cast<const u8*>(text.data());
    CParameters_Static p(text.data(), Size(text));
    // PARAM_LINE_UNITS is the buffer size ScanText writes one line into.
    char16_t line[PARAM_LINE_UNITS];
    u32 equals = 0;
    EXPECT_EQ(p.ScanText(data, Size(text), u"A", u"K", &equals, line, nullptr), data + 4);
    EXPECT_EQ(equals, 1u);
    EXPECT_EQ(std::u16string(line), u"K=1\n");
    // From a start inside B's body, B's key is found and the start comes back.
    const u8* bodyB = data + text.find("L=");
    // Given a start inside B's body, it returns that same start, not the key's line.
    EXPECT_EQ(p.ScanText(data, Size(text), u"B", u"L", &equals, line, bodyB), bodyB);
    // A start in A's body stops at the next header.
    EXPECT_EQ(p.ScanText(data, Size(text), u"A", u"L", &equals, line, data + 4), nullptr);
    // A start outside the text is refused.
    const std::string other = "L=5\n";
    EXPECT_EQ(p.ScanText(data, Size(text), u"B", u"L", &equals, line,
                         reinterpret_cast<const u8*>(other.data())),
              nullptr);
}

// ---------------------------------------------------------------------------
// Scrambled texts

TEST(ParamScramble, DetectedOnlyWithAKeyAndAMatchingSize) {
    // The body begins with '\n' so that, once unscrambled, the four size bytes sit on a line of
    // their own and the header starts a fresh line.
    const std::string body = "\n[S]\nK=5\n";
    const std::string stored = Scramble(body, VASK_SCRAMBLE_KEY);
    {
        // The key is set and the size word equals the block size, so the block is unscrambled and
        // K reads 5.
        CParameters_Keyed p(stored.data(), Size(stored), VASK_SCRAMBLE_KEY);
        EXPECT_EQ(p.GetInt(u"S", u"K", 0), 5);
    }
    {
        // Key 0 turns unscrambling off, and the scrambled bytes hold no readable section.
        CParameters_Keyed p(stored.data(), Size(stored), 0);
        EXPECT_EQ(p.GetInt(u"S", u"K", 0), 0);
    }
    {
        CParameters_Static p(stored.data(), Size(stored));  // the plain kind never unscrambles
        EXPECT_EQ(p.GetInt(u"S", u"K", 0), 0);
    }
    // First four bytes equal to the size: plain with key 0, unscrambled otherwise.
    std::string sizeLike = std::string(4, '\0') + "\n[S]\nK=6\n";
    // This plain text carries its own size in its first four bytes. Key 0 reads it plainly, with
    // the size word as an unmatched first line, while a nonzero key unscrambles it into unreadable
    // bytes.
    StoreLE32(sizeLike.data(), Size(sizeLike));
    {
        CParameters_Keyed p(sizeLike.data(), Size(sizeLike), 0);
        EXPECT_EQ(p.GetInt(u"S", u"K", 0), 6);
    }
    {
        CParameters_Keyed p(sizeLike.data(), Size(sizeLike), VASK_SCRAMBLE_KEY);
        EXPECT_EQ(p.GetInt(u"S", u"K", 0), 0);
    }
    // First four bytes not equal to the size: read unchanged whatever the key.
    const std::string plain = "[S]\nK=7\n";
    // The first four bytes are "[S]\n", not the size, so no key changes the text.
    for (u32 key : {0u, 1u, VASK_SCRAMBLE_KEY}) {
        CParameters_Keyed p(plain.data(), Size(plain), key);
        EXPECT_EQ(p.GetInt(u"S", u"K", 0), 7) << key;
    }
    // Too short to hold a size, and no block at all.
    CParameters_Keyed tiny("\x03\0\0", 3, VASK_SCRAMBLE_KEY);
    EXPECT_EQ(tiny.GetInt(u"S", u"K", 1), 1);
    // A null block with a nonzero size leaves the reader empty.
    CParameters_Keyed none(nullptr, 10, VASK_SCRAMBLE_KEY);
    EXPECT_EQ(Str(none, u"S", u"K"), u"<def>");
}

// ---------------------------------------------------------------------------
// Files and archive entries

TEST(ParamFile, ReadsWholeFilesAndStaysEmptyOnBadOnes) {
    vasktest::TempDir dir;
    // The text ends without a line end, so LAST also checks the last-line rule through the file
    // reader.
    const std::string scrambled = Scramble("\n[S]\nK=5\nLAST=9", VASK_SCRAMBLE_KEY);
    // Cut short: the size word no longer matches, so the text stays scrambled.
    const std::string truncated = scrambled.substr(0, scrambled.size() - 3);
    // In each case k and last are the expected values, and -1 is the default.
    struct Case {
        std::string name;
        std::optional<std::string> bytes;  // nothing: no file
        u32 key;
        i32 k, last;
    } cases[] = {
        {"missing.ini", std::nullopt, VASK_SCRAMBLE_KEY, -1, -1},
        {"empty.ini", "", VASK_SCRAMBLE_KEY, -1, -1},
        {"plain.ini", "[S]\r\nK=5\r\nLAST=9", VASK_SCRAMBLE_KEY, 5, 9},
        {"scrambled.ini", scrambled, VASK_SCRAMBLE_KEY, 5, 9},
        {"nokey.ini", scrambled, 0, -1, -1},
        {"truncated.ini", truncated, VASK_SCRAMBLE_KEY, -1, -1},
    };
    for (const Case& c : cases) {
        // For the missing case the path is only built, and no file is written.
        const auto path = c.bytes ? dir.Write(c.name, *c.bytes) : dir / c.name;
        CParameters_File p(FromUtf8(path.string()).c_str(), c.key);
        EXPECT_EQ(p.GetInt(u"S", u"K", -1), c.k) << c.name;
        EXPECT_EQ(p.GetInt(u"S", u"LAST", -1), c.last) << c.name;
    }
    // Opening a directory leaves the size at 0, and a null path leaves no data.
    CParameters_File directory(FromUtf8(dir.Path().string()).c_str(), 0);
    EXPECT_EQ(directory.m_nSize, 0u);
    CParameters_File nullPath(nullptr, 0);
    EXPECT_EQ(nullPath.m_pData, nullptr);
}

// The fake archive lookup: answers for "params.ini" with the entry that the test placed.
struct FakeArchive {
    // file is the open archive shared by every lookup. size and offset are what the lookup hands
    // out, and calls counts the lookups so the test can show which readers never asked.
    std::FILE* file = nullptr;
    u32 size = 0;
    i64 offset = 0;
    int calls = 0;
} g_Archive;

// A nonzero StringEqual result counts as a different name, which fails. A match fills the entry
// from g_Archive and copies the name.
Result FakeLookup(const char16_t* name, PackerEntry* entry) {
    ++g_Archive.calls;
    if (StringEqual(name, u"params.ini") != 0) return ERR_FAIL;
    entry->m_pFile = g_Archive.file;
    entry->m_nSize = g_Archive.size;
    entry->m_nDataOffset = g_Archive.offset;
    StringCopy(entry->m_szName, name);
    // Leave the shared file somewhere else: the reader must seek by itself.
    std::fseek(g_Archive.file, 0, SEEK_SET);
    return ERR_OK;
}

// The archive holds 37 '#' bytes, the plain entry at offset 37, the scrambled entry right after it
// at 37 + 8 = 45, and "trailing", so neither entry reaches the end of the file.
TEST(ParamPacker, ReadsTheEntryAtItsDataOffset) {
    vasktest::TempDir dir;
    const std::string junk(37, '#');
    const std::string plain = "[S]\nK=5\n";
    const std::string scrambled = Scramble("\n[S]\nK=6\n", VASK_SCRAMBLE_KEY);
    const std::string archive = junk + plain + scrambled + "trailing";
    const auto path = dir.Write("archive.pak", archive);
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The reset clears calls, and the file pointer is the one every lookup returns.
    g_Archive = {file, 0, 0, 0};
    PackerEntry entry;
    entry.m_pFile = file;

    // A failed lookup, an empty entry, an entry running past the file end, a negative offset and
    // an offset beyond the file all give the default -1.
    struct Case {
        const char* what;
        const char16_t* name;
        u32 size;
        i64 offset;
        i32 k;
    } cases[] = {
        {"plain entry", u"params.ini", Size(plain), 37, 5},
        {"scrambled entry", u"params.ini", Size(scrambled), 37 + static_cast<i64>(plain.size()), 6},
        {"failed lookup", u"other.ini", Size(plain), 37, -1},
        {"empty entry", u"params.ini", 0, 37, -1},
        {"entry past the file end", u"params.ini", Size(plain) + 1000, 37, -1},
        {"negative offset", u"params.ini", Size(plain), -5, -1},
        {"offset past the file end", u"params.ini", Size(plain), 100000, -1},
    };
    for (const Case& c : cases) {
        // The lookup reads these globals, so they are set before each reader is built.
        g_Archive.size = c.size;
        g_Archive.offset = c.offset;
        CParameters_Packer p(c.name, FakeLookup, &entry, VASK_SCRAMBLE_KEY);
        EXPECT_EQ(p.GetInt(u"S", u"K", -1), c.k) << c.what;
    }
    // The call count is unchanged after the null-lookup and null-entry readers, so with either one
    // missing the reader never calls the lookup.
    const int calls = g_Archive.calls;
    CParameters_Packer noLookup(u"params.ini", nullptr, &entry, 0);
    CParameters_Packer noEntry(u"params.ini", FakeLookup, nullptr, 0);
    EXPECT_EQ(noLookup.GetInt(u"S", u"K", -1), -1);
    EXPECT_EQ(noEntry.GetInt(u"S", u"K", -1), -1);
    EXPECT_EQ(g_Archive.calls, calls);
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// The vask-params tool

std::string Tool() { return vasktest::BuildPath("tools/vask-params/vask-params").string(); }
// Single quotes keep a path with blanks as one shell word.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Starts with a header: the stored form must keep the size word off its line.
const char kToolText[] =
    "[WORLD]\n"
    "WIDTH = 1024\n"
    "NAME = caf\xE9 au lait\n"
    "[CAMERA]\n"
    "FOV = 45.5\n"
    "COLOR = 0x00FF0000";  // no final line end

// write --scramble must store a size word equal to the file size, and the keyed reader must get
// every value type back, the Latin-1 é included. A plain write copies the text and adds the
// missing final line end.
TEST(ParamTool, WriteScrambledReadsBackThroughTheKeyedReader) {
    vasktest::TempDir dir;
    const auto in = dir.Write("in.ini", kToolText);
    std::string output;
    ASSERT_EQ(vasktest::RunCommand(Tool() + " write " + Quote(in) + " " + Quote(dir / "out.bin") + " --scramble",
                                   &output),
              0)
        << output;
    const std::string stored = vasktest::ReadFileBytes(dir / "out.bin");
    ASSERT_GE(stored.size(), 4u);
    // This equality is the condition the readers check before unscrambling.
    EXPECT_EQ(LoadLE32(stored.data()), stored.size());
    CParameters_Keyed p(stored.data(), Size(stored), VASK_SCRAMBLE_KEY);
    EXPECT_EQ(p.GetInt(u"WORLD", u"WIDTH", 0), 1024);
    EXPECT_EQ(Str(p, u"WORLD", u"NAME"), u"caf\u00e9 au lait");
    EXPECT_FLOAT_EQ(p.GetFloat(u"CAMERA", u"FOV", 0.f), 45.5f);
    EXPECT_EQ(p.GetHex(u"CAMERA", u"COLOR", 0), 0x00FF0000u);
    // Without the key the bytes read as nothing.
    CParameters_Keyed wrong(stored.data(), Size(stored), 0);
    EXPECT_EQ(wrong.GetInt(u"WORLD", u"WIDTH", 0), 0);

    ASSERT_EQ(vasktest::RunCommand(Tool() + " write " + Quote(in) + " " + Quote(dir / "plain.ini"), &output), 0)
        << output;
    EXPECT_EQ(vasktest::ReadFileBytes(dir / "plain.ini"), std::string(kToolText) + "\n");
}

// check exits with 1 when it finds errors and 0 when there are only warnings. Each message reads
// "vask-params: <path>:<line>: ...". The long-line case counts "K=" plus 5000 characters as 5002.
// UTF-8 bytes are an error because the readers widen one byte per unit.
TEST(ParamTool, CheckReportsWhatTheReadersWouldMisread) {
    vasktest::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        int status;           // 1 for errors; warnings alone pass
        const char* message;  // expected in the output, with the line
    } cases[] = {
        {"clean", "; c\n[A]\nK = 1\n\n// c\n[B]\nK = 2.5\n", 0, ""},
        {"repeated section", "[A]\nK=1\n[B]\n[A]\nL=2\n", 1, ":4: error: section [A] repeats the header of line 1"},
        {"remark after a number", "[A]\nWIDTH = 800 ; note\n", 0, ":2: warning: the value '800 ; note'"},
        {"trailing blanks", "[A]\nWIDTH = 800  \n", 0, ":2: warning: the value '800  '"},
        {"comment character in a key", "[A]\nWI/DTH = 1\n", 1, ":2: error: the key 'WI/DTH'"},
        {"no equals sign", "[A]\nWIDTH 800\n", 0, ":2: warning: the line has no '='"},
        {"key before any section", "K=1\n[A]\n", 1, ":1: error: the key 'K' comes before the first section"},
        {"long line", "[A]\nK=" + std::string(5000, 'v') + "\n", 1, ":2: error: the line is 5002 characters long"},
        {"UTF-8", "[A]\r\nK=1\r\nN=caf\xC3\xA9\r\n", 1, ":3: error: the bytes C3 A9 look like UTF-8"},
        {"Latin-1 is fine", "[A]\nN=caf\xE9\n", 0, ""},
    };
    for (const Case& c : cases) {
        const auto in = dir.Write("check.ini", c.text);
        std::string output;
        EXPECT_EQ(vasktest::RunCommand(Tool() + " check " + Quote(in), &output), c.status) << c.what << output;
        // An empty expected message means the output must be empty as a whole.
        if (*c.message) {
            EXPECT_NE(output.find(std::string("vask-params: ") + in.string() + c.message), std::string::npos)
                << c.what << "\n" << output;
        } else {
            EXPECT_EQ(output, "") << c.what;
        }
    }
    // Errors stop a write; warnings do not.
    std::string output;
    // A repeated [A] is an error, so write exits with 1 and creates no output file.
    const auto bad = dir.Write("bad.ini", "[A]\n[A]\n");
    EXPECT_EQ(vasktest::RunCommand(Tool() + " write " + Quote(bad) + " " + Quote(dir / "bad.out"), &output), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.out"));
    // A remark after a number is only a warning, so write succeeds and prints it.
    const auto warn = dir.Write("warn.ini", "[A]\nK = 1 ; one\n");
    EXPECT_EQ(vasktest::RunCommand(Tool() + " write " + Quote(warn) + " " + Quote(dir / "warn.out"), &output), 0)
        << output;
    EXPECT_NE(output.find("warning"), std::string::npos);
}

// The bytes of an embedded array, read back from the generated source.
std::string EmbeddedBytes(const std::string& source, const std::string& symbol, u32* declaredSize) {
    // Finds the array opener, collects every "0x" pair up to the closing "};", and reads the
    // number on the _Size line. The result is empty when the symbol is missing, and declaredSize
    // is 0 when the size line is missing.
    const std::string open = "extern const unsigned char " + symbol + "[] = {";
    std::size_t pos = source.find(open);
    if (pos == std::string::npos) return "";
    pos += open.size();
    const std::size_t end = source.find("};", pos);
    std::string bytes;
    // Each "0x" is taken to be followed by exactly two hex digits. When no further "0x" exists,
    // find returns npos, which is past end, and the loop stops.
    for (std::size_t p = source.find("0x", pos); p < end; p = source.find("0x", p + 2))
        bytes += static_cast<char>(std::stoi(source.substr(p + 2, 2), nullptr, 16));
    const std::string sizeLine = "extern const unsigned int " + symbol + "_Size = ";
    const std::size_t s = source.find(sizeLine);
    *declaredSize = s == std::string::npos ? 0 : static_cast<u32>(std::stoul(source.substr(s + sizeLine.size())));
    return bytes;
}

// embed --scramble must hold exactly the bytes that write --scramble stores, declare their count
// and print the extern declaration in a comment, and those bytes must read back through the keyed
// reader.
TEST(ParamTool, EmbedHoldsTheWrittenBytes) {
    vasktest::TempDir dir;
    const auto in = dir.Write("world.ini", kToolText);
    std::string output;
    ASSERT_EQ(vasktest::RunCommand(Tool() + " embed " + Quote(in) + " " + Quote(dir / "block.cpp") +
                                       " --symbol g_TestBlock --scramble",
                                   &output),
              0)
        << output;
    ASSERT_EQ(vasktest::RunCommand(Tool() + " write " + Quote(in) + " " + Quote(dir / "block.bin") + " --scramble",
                                   &output),
              0);
    const std::string source = vasktest::ReadFileBytes(dir / "block.cpp");
    EXPECT_NE(source.find("//   extern const unsigned char g_TestBlock[];"), std::string::npos);
    u32 declared = 0;
    const std::string bytes = EmbeddedBytes(source, "g_TestBlock", &declared);
    EXPECT_EQ(bytes, vasktest::ReadFileBytes(dir / "block.bin"));
    EXPECT_EQ(declared, bytes.size());
    CParameters_Keyed p(bytes.data(), Size(bytes), VASK_SCRAMBLE_KEY);
    EXPECT_EQ(p.GetInt(u"WORLD", u"WIDTH", 0), 1024);
}

// Each bad command line exits with 2 and prints output that starts with "vask-params: ". The list
// covers an unknown command, missing or extra arguments, options that do not belong to the
// command, and embed without a valid symbol: a leading digit, a blank, a double underscore, an
// underscore before a capital, or a keyword.
TEST(ParamTool, UsageErrors) {
    vasktest::TempDir dir;
    const auto in = dir.Write("in.ini", "[A]\nK=1\n");
    const std::string out = Quote(dir / "out.cpp");
    const std::string commands[] = {
        "",
        " frobnicate " + Quote(in),
        " check",
        " check " + Quote(in) + " extra",
        " check " + Quote(in) + " --scramble",
        " write " + Quote(in),
        " write " + Quote(in) + " " + out + " --symbol x",
        " embed " + Quote(in) + " " + out,
        " embed " + Quote(in) + " " + out + " --symbol",
        " embed " + Quote(in) + " " + out + " --symbol 9lives",
        " embed " + Quote(in) + " " + out + " --symbol 'a b'",
        " embed " + Quote(in) + " " + out + " --symbol my__block",
        " embed " + Quote(in) + " " + out + " --symbol _Block",
        " embed " + Quote(in) + " " + out + " --symbol int",
        " embed " + Quote(in) + " " + out + " --symbol ok --bogus",
    };
    for (const std::string& args : commands) {
        std::string output;
        EXPECT_EQ(vasktest::RunCommand(Tool() + args, &output), 2) << args;
        // rfind with position 0 checks only whether the output starts with the prefix.
        EXPECT_EQ(output.rfind("vask-params: ", 0), 0u) << args << "\n" << output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
    std::string output;
    // A missing input is a check error, so the exit code is 1 rather than the usage code 2.
    EXPECT_EQ(vasktest::RunCommand(Tool() + " check " + Quote(dir / "missing.ini"), &output), 1);
    EXPECT_NE(output.find("cannot open"), std::string::npos);
}

}  // namespace

namespace {

// The library's scrambler against the stored form built by hand above, and
// read back through every keyed kind's reader.
TEST(ParamScramble, ScrambleTextIsTheStoredForm) {
    const std::string plain = "[S]\nK=5\nNAME=caf\xE9\n";
    const std::string stored = ScrambleText(plain, VASK_SCRAMBLE_KEY);
    // ScrambleText adds the leading '\n' itself, so its output equals the hand-built form of "\n"
    // + plain.
    EXPECT_EQ(stored, Scramble("\n" + plain, VASK_SCRAMBLE_KEY));
    CParameters_Keyed keyed(stored.data(), Size(stored), VASK_SCRAMBLE_KEY);
    EXPECT_EQ(keyed.GetInt(u"S", u"K", 0), 5);
    EXPECT_EQ(Str(keyed, u"S", u"NAME"), u"caf\u00e9");
    vasktest::TempDir dir;
    CParameters_File file(FromUtf8(dir.Write("s.bin", stored).string()).c_str(), VASK_SCRAMBLE_KEY);
    EXPECT_EQ(file.GetInt(u"S", u"K", 0), 5);
}

// The readers' unscrambler undoes the scrambler and leaves everything else alone.
TEST(ParamScramble, UnscrambleTextUndoesScrambleText) {
    // UnscrambleText works in place and returns true only when it unscrambled. A block one byte
    // short makes the size word one off, so it is left alone.
    const std::string plain = "[S]\nK=5\n";
    const std::string stored = ScrambleText(plain, VASK_SCRAMBLE_KEY);
    const struct {
        const char* label;
        std::string bytes;
        u32 key;
        bool scrambled;
    } cases[] = {
        {"scrambled", stored, VASK_SCRAMBLE_KEY, true},
        {"no key", stored, 0, false},
        {"plain text", plain, VASK_SCRAMBLE_KEY, false},
        {"a size word that is one off", stored.substr(0, stored.size() - 1), VASK_SCRAMBLE_KEY, false},
        {"shorter than the size word", "\x03\0\0", VASK_SCRAMBLE_KEY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = c.bytes;
        EXPECT_EQ(UnscrambleText(reinterpret_cast<u8*>(bytes.data()), Size(bytes), c.key), c.scrambled);
        if (c.scrambled) {
            // On success the bytes from offset 4 on are "\n" + plain, and the size word is not
            // compared.
            EXPECT_EQ(bytes.substr(4), "\n" + plain);
        } else {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

}  // namespace
