// The script reader: which lines it takes and how it refuses the others.
#include <gtest/gtest.h>

#include "Script.h"
#include "TestSupport.h"

namespace {

// Table-driven test: each row feeds one script text to ParseScript and compares the Script's error
// string with the expected one. An empty expected error asserts that the whole text parses. A
// non-empty one asserts both the refusal and the line it names. A new verb or probe needs an
// accepted row here, and a refused row for each wrong form it should reject.
TEST(ScriptParse, RefusesBadLinesNamingThem) {
    struct Row {
        // Used only in the failure message, to tell which row broke.
        const char* label;
        const char* text;
        const char* error;  // empty: accepted
    };
    // Rows also pin rules that no single verb shows. Comments and blank lines are always accepted.
    // Config is refused once any other command came before it. After wait-end only comments may
    // follow. A $PROBE:K suffix must be a number other than 0: ":2" is accepted, while ":0" and
    // ":b" are refused with the click-virtual usage text.
    const Row rows[] = {
        {"every verb", "config frame-ratio 2\nconfig window 800x600\nframes 3\nwait state == 2 max 9\n"
                       "expect title == \"Kestrune - A B\"\nclick 1 2\nclick-virtual @logo\nclick-element 995\n"
                       "drag @a 10 20 4\nkey NUM5\ntype \"ab\"\npixel 1 2 = 00FF00 tol 3\npixel @logo tol 3\n"
                       "snap s\nprobe-dump\nquit\n", ""},
        {"comments and blanks", "# c\n\n   \nframes 1\n", ""},
        {"keys through the X server", "xdotool alt+Return alt+Return\nxdotool a Escape F1\n", ""},
        {"xdotool without keys", "xdotool\n", "line 1: xdotool takes KEY... such as alt+Return"},
        {"xdotool with a shell's word", "xdotool alt+Return;reboot\n", "line 1: xdotool takes KEY... such as alt+Return"},
        {"unknown verb", "frames 1\njump 3\n", "line 2: unknown command \"jump\""},
        {"config after start", "frames 1\nconfig seed 3\n", "line 2: config comes before every other command"},
        {"prefetch", "config prefetch developer=1 web=0 link=1 font=0\nframes 1\n", ""},
        {"prefetch without settings", "config prefetch\n",
         "line 1: config takes frame-ratio R, seed S, window WxH or prefetch KEY=0|1..."},
        {"prefetch unknown key", "config prefetch wireframe=1\n",
         "line 1: config prefetch takes KEY=0 or KEY=1, KEY developer, web, link or font"},
        {"prefetch value not a flag", "config prefetch developer=2\n",
         "line 1: config prefetch takes KEY=0 or KEY=1, KEY developer, web, link or font"},
        {"prefetch key twice", "config prefetch web=1 web=0\n", "line 1: config prefetch sets web twice"},
        {"unknown probe", "expect colour == 1\n", "line 1: unknown probe \"colour\""},
        {"popup and text probes", "wait popup ingame state == 2 max 9\nexpect popup tuto page >= 1\n"
                                  "expect popup ingame string == 21\nexpect popup tuto text = Switch on.|Off.\n"
                                  "expect scroll < 0\nexpect legal-link = 102 340\n", ""},
        {"progress probes", "expect slot == 0\nexpect level == 0\nexpect record == 0\nexpect mode == 14\n"
                            "expect help-seen 3 == 1\nexpect profile 0 active == 1\nexpect profile 2 finished == 0\n"
                            "expect profile 0 play-time > 0\nexpect profile 0 best-time = none\n"
                            "expect profile 0 finish-date != none\nexpect profile 0 level-time 1 > 0\n", ""},
        {"close-up probes", "expect closeup 0 state == 1\nexpect closeup 1 locked == 0\n"
                            "expect closeup 1 completed == 1\nexpect closeup 0 held = none\n", ""},
        {"grid probes", "expect more-entry 0 = 320 250\nexpect more-entry 7 = none\nexpect more-selected == -1\n"
                        "expect more-page = 0/2\nexpect screen-button 25 = none\nexpect play-mode == 1\n", ""},
        {"web probes", "expect edit-text = pass word\nexpect web-account = 1 Ada ada@example.invalid\n"
                       "expect profile 0 sent == 1\n", ""},
        {"grid entry without index", "expect more-entry == 1\n", "line 1: unknown probe \"more-entry\""},
        {"dialog text probe", "expect element-text 0 == \"Jouer\"\nexpect element-text 12 = Play time|1 min\n", ""},
        {"dialog text without element", "expect element-text == Play\n", "line 1: unknown probe \"element-text\""},
        {"close-up without field", "expect closeup 0 == 1\n", "line 1: unknown probe \"closeup 0\""},
        {"close-up unknown field", "expect closeup 0 open == 1\n", "line 1: unknown probe \"closeup 0 open\""},
        {"quiz probe", "expect answer-correct = 512 444\n", ""},
        {"mini-game probes", "expect match3-move = 312 184 412 184\nwait shoot-target != none max 90\n"
                             "expect jigsaw-misplaced = 362 234 662 534\nexpect counter == 3\nexpect counter-least >= 0\n", ""},
        {"help-seen without kind", "expect help-seen == 1\n", "line 1: unknown probe \"help-seen\""},
        {"profile unknown field", "expect profile 0 name == Ada\n", "line 1: unknown probe \"profile 0 name\""},
        {"profile without slot", "expect profile active == 1\n", "line 1: unknown probe \"profile active\""},
        {"level-time without level", "expect profile 0 level-time > 0\n",
         "line 1: unknown probe \"profile 0 level-time\""},
        {"unknown popup", "expect popup menu state == 1\n", "line 1: unknown probe \"popup menu state\""},
        {"popup without field", "expect popup ingame == 1\n", "line 1: unknown probe \"popup ingame\""},
        {"play probes and clicks", "click-object hall key\nclick-closeup 0 2\nexpect toolbar-count == 3\n"
                                   "expect toolbar-item 0 = 8/0/3 x2\nexpect object hall key flags == 3\n", ""},
        {"click-object without its object", "click-object hall\n", "line 1: click-object takes SCREEN OBJ"},
        {"click-closeup by name", "click-closeup chest lock\n", "line 1: click-closeup takes N OBJ"},
        {"probe points", "click-virtual $match3-move\nclick-virtual $jigsaw-misplaced:2\nclick $shoot-target:1\n"
                         "pixel $answer-correct = 102030 tol 8\n", ""},
        {"probe point of no probe", "click-virtual $colour\n", "line 1: click-virtual takes X Y, @NAME or $PROBE[:K]"},
        {"probe point 0", "click-virtual $match3-move:0\n", "line 1: click-virtual takes X Y, @NAME or $PROBE[:K]"},
        {"probe point not a number", "click-virtual $match3-move:b\n",
         "line 1: click-virtual takes X Y, @NAME or $PROBE[:K]"},
        {"probe pixel without colour", "pixel $shoot-target tol 8\n", "line 1: pixel takes $PROBE[:K] = RRGGBB tol T"},
        {"reseed", "reseed 31\n", ""},
        {"reseed without a seed", "reseed\n", "line 1: reseed takes a seed"},
        {"toolbar-item without index", "expect toolbar-item == 1\n", "line 1: unknown probe \"toolbar-item\""},
        {"object without its field", "expect object hall key == 1\n", "line 1: unknown probe \"object hall key\""},
        {"unknown operator", "expect state =~ 1\n", "line 1: unknown operator \"=~\""},
        {"wait without max", "wait state == 1 9\n", "line 1: wait takes PROBE OP VALUE max N"},
        {"wait-end last", "click-element 69\nwait-end max 30\n", ""},
        {"a command after wait-end", "wait-end max 30\nquit\n",
         "line 2: nothing can follow wait-end, where the game ends"},
        {"a comment after wait-end", "wait-end max 30\n# the end\n", ""},
        {"wait-end without max", "wait-end 30\n", "line 1: wait-end takes max N"},
        {"wait-end without a count", "wait-end max\n", "line 1: wait-end takes max N"},
        {"wait-end of no count", "wait-end max -3\n", "line 1: wait-end takes max N"},
        {"unknown key", "key HYPER\n", "line 1: unknown key"},
        {"open quote", "type \"abc\n", "line 1: unmatched quote"},
        {"pixel without colour", "pixel 1 2 tol 3\n", "line 1: pixel takes X Y = RRGGBB tol T"},
        {"drag short", "drag 1 2 3 4\n", "line 1: drag takes X1 Y1 X2 Y2 N"},
        {"memory probes", "keep resident\nkeep resident-own\nkeep profile 0 play-time\nexpect resident-peak > 0\n"
                          "expect growth resident <= 1.25\nexpect growth profile 0 play-time > 1\n", ""},
        {"screen probes", "keep screen-grey\nexpect growth screen-grey <= 0.6\nexpect screen-grey > 0\n", ""},
        {"drawn middles", "expect middle-x 60 100 E8E8E8 48 > 508\nexpect middle-x 150.5 620 !000000 8 == 512\n"
                          "keep middle-x 250 360 FFC820 24\n", ""},
        {"middle without its tolerance", "expect middle-x 60 100 E8E8E8 == 512\n",
         "line 1: unknown probe \"middle-x 60 100 E8E8E8\""},
        {"middle of no colour", "expect middle-x 60 100 !white 8 == 512\n",
         "line 1: unknown probe \"middle-x 60 100 !white 8\""},
        {"keep without a probe", "keep\n", "line 1: keep takes a probe (no growth)"},
        {"keep of no probe", "keep colour\n", "line 1: keep takes a probe (no growth)"},
        {"keep of a growth", "keep growth resident\n", "line 1: keep takes a probe (no growth)"},
        {"growth of no probe", "expect growth colour < 2\n", "line 1: unknown probe \"growth colour\""},
        {"growth of a growth", "expect growth growth resident < 2\n",
         "line 1: unknown probe \"growth growth resident\""},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Row& row : rows) {
        // Each row is parsed on its own, so no row's result depends on an earlier one.
        const e2e::Script s = e2e::ParseScript(row.text);
        EXPECT_EQ(s.error, row.error) << row.label;
    }
    // The quotes group "A B" into one word, kept without its quotes, at index 2 after the probe
    // name and operator.
    EXPECT_EQ(e2e::ParseScript("expect title == \"A B\"\n").commands.at(0).words.at(2), "A B");
    // Several words on either side of the operator compare as one text.
    const std::vector<std::string> joined = e2e::ParseScript("wait legal-link = 102 340 max 5\n").commands.at(0).words;
    // The script's "=" comes back as "==", and the two values "102 340" are joined into one word
    // ahead of "max" and its count.
    EXPECT_EQ(joined, (std::vector<std::string>{"legal-link", "==", "102 340", "max", "5"}));
}

// For each accepted row the command's words are parsed again by ParseKeyStroke, and the scancode
// and each modifier flag are checked. Modifiers are lowercase, follow the key name in any order,
// and each may be given once. In "key ctrl F4" the first word is taken as the key name, so it
// fails as an unknown key.
TEST(ScriptParse, KeyTakesCtrlShiftAltAndQuickOnceEach) {
    struct Row {
        const char* text;
        const char* error;  // empty: accepted with these modifiers
        bool ctrl;
        bool shift;
        bool alt;
        // Defaults to false, so rows without quick may leave it out.
        bool quick = false;
    };
    // "alt quick" and "quick alt" give the same stroke, which shows that modifier order does not
    // matter.
    const Row rows[] = {
        {"key F4", "", false, false, false},
        {"key F4 ctrl", "", true, false, false},
        {"key NUM3 shift", "", false, true, false},
        {"key NUM3 shift ctrl", "", true, true, false},
        {"key RETURN alt", "", false, false, true},
        {"key RETURN alt quick", "", false, false, true, true},
        {"key RETURN quick alt", "", false, false, true, true},
        {"key F4 ALT", "line 1: unknown modifier \"ALT\", key takes NAME [ctrl] [shift] [alt] [quick]", false, false,
         false},
        {"key F4 CTRL", "line 1: unknown modifier \"CTRL\", key takes NAME [ctrl] [shift] [alt] [quick]", false,
         false, false},
        {"key ctrl F4", "line 1: unknown key", false, false, false},
        {"key F4 ctrl ctrl", "line 1: key holds ctrl twice", false, false, false},
        {"key RETURN alt alt", "line 1: key holds alt twice", false, false, false},
        {"key RETURN alt quick quick", "line 1: key holds quick twice", false, false, false},
        {"key", "line 1: key takes NAME [ctrl] [shift] [alt] [quick]", false, false, false},
    };
    for (const Row& row : rows) {
        const e2e::Script s = e2e::ParseScript(row.text);
        // The script text doubles as the row's label in failure output.
        EXPECT_EQ(s.error, row.error) << row.text;
        // Refused rows are checked only by their error, and their commands are not read.
        if (!s.error.empty()) continue;
        const e2e::KeyStrokeParse parse = e2e::ParseKeyStroke(s.commands.at(0).words);
        // words.at(0) is the key name alone, so the stroke's scancode must equal what
        // ScancodeForKey gives for that name.
        EXPECT_EQ(parse.stroke.scancode, e2e::ScancodeForKey(s.commands.at(0).words.at(0))) << row.text;
        EXPECT_EQ(parse.stroke.ctrl, row.ctrl) << row.text;
        EXPECT_EQ(parse.stroke.shift, row.shift) << row.text;
        EXPECT_EQ(parse.stroke.alt, row.alt) << row.text;
        EXPECT_EQ(parse.stroke.quick, row.quick) << row.text;
    }
}

// Compare gives an optional bool. Numeric text compares as numbers, so "1.000" equals "1". Other
// text still gets a value but is equal only when it matches exactly, and "<" on "abc" and "abd"
// gives false. "=" is not an operator Compare takes, so it gives no value at all. Script lines may
// still write "=", since the parser turns it into "==" as the joined-words check shows.
TEST(ScriptCompare, NumbersAsNumbersTextOnlyForEquality) {
    EXPECT_EQ(e2e::Compare("1.000", "==", "1"), true);
    EXPECT_EQ(e2e::Compare("10", ">", "9"), true);
    EXPECT_EQ(e2e::Compare("abc", "==", "abc"), true);
    // EXPECT_EQ against false passes only when the optional holds false, so the text comparison
    // does give a value here.
    EXPECT_EQ(e2e::Compare("abc", "<", "abd"), false);
    EXPECT_FALSE(e2e::Compare("1", "=", "1").has_value());
}

TEST(ScriptGrowth, RatioOfNumbersElseNoneOrUnmeasured) {
    struct Row {
        const char* now;
        const char* kept;
        // The expected ratio text, or "none", or UNMEASURED.
        const char* growth;
    };
    const Row rows[] = {
        {"150.0", "120.0", "1.250"},
        {"90.5", "181", "0.500"},
        {"1", "0", "none"},
        {"1", "-2", "none"},
        {"none", "120.0", "none"},
        {"120.0", "8/0/3 x2", "none"},
        {e2e::UNMEASURED, "120.0", e2e::UNMEASURED},
        {"120.0", e2e::UNMEASURED, e2e::UNMEASURED},
    };
    // Both inputs go into the message, so a failing row shows its pair.
    for (const Row& row : rows) EXPECT_EQ(e2e::Growth(row.now, row.kept), row.growth) << row.now << " / " << row.kept;
}

// LoadManifest reads a JSON file into points and levels and puts the reason for a refusal in
// error, which is empty on success. A point needs x, y and colour, and the colour text is stored
// as a number: "C04030" becomes 0xC04030, while x keeps 512 as a double. Refusals name the point,
// or the level and object, that is at fault.
TEST(ScriptManifest, ReadsPointsAndNamesAFaultyOne) {
    vasktest::TempDir dir;
    const auto good = dir.Write("good.json", R"({"points": {"logo": {"x": 512, "y": 384, "colour": "C04030"}}})");
    const e2e::Manifest m = e2e::LoadManifest(good.string());
    // ASSERT ends the test here, because at("logo") below would throw if loading had failed.
    ASSERT_TRUE(m.error.empty()) << m.error;
    EXPECT_EQ(m.points.at("logo").colour, 0xC04030u);
    EXPECT_EQ(m.points.at("logo").x, 512.0);
    // y is missing, and the message names the point together with every field a point needs.
    const auto bad = dir.Write("bad.json", R"({"points": {"logo": {"x": 512, "colour": "C04030"}}})");
    EXPECT_EQ(e2e::LoadManifest(bad.string()).error, "the manifest's point \"logo\" needs x, y and colour \"RRGGBB\"");
    // A file that does not exist gives a non-empty error, but its wording is not fixed by this
    // test.
    EXPECT_NE(e2e::LoadManifest((dir / "none.json").string()).error, "");
    // The levels name their objects' indices.
    const auto levels = dir.Write("levels.json", R"({"points": {}, "levels": {"hall": {"level": 0, "objects":
        {"key": {"index": 10, "kind": 2}}}}})");
    // The points object may be empty when only levels are wanted.
    const e2e::Manifest l = e2e::LoadManifest(levels.string());
    ASSERT_TRUE(l.error.empty()) << l.error;
    // A level's number and each object's index are read as unsigned, and the object's "kind" is
    // not checked here.
    EXPECT_EQ(l.levels.at("hall").level, 0u);
    EXPECT_EQ(l.levels.at("hall").objects.at("key"), 10u);
    const auto noIndex = dir.Write("noindex.json", R"({"points": {}, "levels": {"hall": {"level": 0, "objects":
        {"key": {"kind": 2}}}}})");
    // An object without "index" is refused, and the message names both its level and the object.
    EXPECT_EQ(e2e::LoadManifest(noIndex.string()).error,
              "the manifest's level \"hall\"'s object \"key\" needs an index");
    // Cut-off JSON is refused as well, with some non-empty error.
    EXPECT_NE(e2e::LoadManifest(dir.Write("cut.json", R"({"points": {)").string()).error, "");
}

}  // namespace
