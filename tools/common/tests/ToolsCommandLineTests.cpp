// Every data tool run as a user runs it: the usage on --help, the reason and
// the usage on a wrong command line, the path and the system's reason for a
// file that cannot be opened or written, and nothing left behind by a failed
// run. Then the messages that once said something else than what went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolArgs.h"

namespace {

// Wraps a word in single quotes so that a path with spaces stays one argument on the command line.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// "{dir}" in a command stands for the test's folder.
std::string Expand(std::string text, const std::string& dir) {
    // Replaces every occurrence, 5 being the length of "{dir}"; each search starts again from the
    // beginning of the text.
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs the tool built at tools/TOOL/TOOL under the build folder, with the arguments appended as
// given, so callers quote any path that needs it. It collects the exit status and both output
// streams.
ToolRun RunTool(const std::string& tool, const std::string& args) {
    std::string env;
#ifdef VASK_RENDER_LSAN
    // the display driver's own blocks, kept for the life of the display
    if (tool == "vask-render") env = "env 'LSAN_OPTIONS=" VASK_RENDER_LSAN "' ";
#endif
    ToolRun r;
    const std::string path = vasktest::BuildPath("tools/" + tool + "/" + tool).string();
    r.status = vasktest::RunCommand(env + Quote(path) + " " + args, &r.out, &r.err);
    return r;
}

// The names in a folder, recursively, relative to it.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
    // Sorted, so the result compares equal to a literal list whatever order the folder yields;
    // subfolders and their contents are listed too, as relative paths.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ToolCase {
    const char* tool;
    const char* misuse;   // a wrong command line
    const char* failing;  // a run whose input is missing or whose output cannot be written
    const char* named;    // the path the failure names
    const char* reason;   // the system's reason for it
};

// One row per tool: misuse must end in exit 2, and failing must end in exit 1 with a message
// giving named and reason. For vask-image and vask-video the output lies under a folder "no" that
// does not exist, and kestrune-data names a path below the folder it was given.
const ToolCase kTools[] = {
    {"vask-pak", "create", "create {dir}/o.pak a={dir}/missing.bin", "{dir}/missing.bin",
     "No such file or directory"},
    {"vask-params", "check a.ini b.ini", "write {dir}/missing.ini {dir}/out.ini", "{dir}/missing.ini",
     "No such file or directory"},
    {"vask-image", "{dir}/out.png flat 4", "{dir}/no/out.png flat 4 4 0xFF000000", "{dir}/no/out.png",
     "No such file or directory"},
    {"vask-raw", "write {dir}/out.raw --magic K", "write {dir}/out.raw --version 1 --magic K {dir}/missing.bin",
     "{dir}/missing.bin", "No such file or directory"},
    {"vask-model", "{dir}/a.model", "{dir}/missing.model {dir}/out.3dx --ani {dir}/out.ani.3dx",
     "{dir}/missing.model", "No such file or directory"},
    {"vask-font", "{dir}/out", "{dir}/out {dir}/missing.ttf", "{dir}/missing.ttf", "No such file or directory"},
    {"vask-strings", "table {dir}/a.txt", "table {dir}/missing.txt {dir}/a.raw {dir}/b.raw", "{dir}/missing.txt",
     "No such file or directory"},
    {"vask-sound", "info", "build {dir}/missing.list {dir}/out", "{dir}/missing.list", "No such file or directory"},
    {"vask-video", "{dir}/a.ogg --size", "{dir}/no/out.ogg --seconds 1", "{dir}/no/out.ogg",
     "No such file or directory"},
    {"vask-render", "--shape box", "{dir}/missing.3dx {dir}/out.png", "{dir}/missing.3dx",
     "No such file or directory"},
    {"kestrune-data", "check", "check {dir}/missing", "{dir}/missing/Data_full_Win32", "No such file or directory"},
};

// A display counts as present when either DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

TEST(ToolsCommandLine, HelpGoesToStdoutAndSucceeds) {
    for (const ToolCase& c : kTools) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(c.tool) + " " + flag);
            const ToolRun r = RunTool(c.tool, flag);
            // Exit 0, stdout beginning with "usage:" and nothing on stderr, for both spellings.
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.rfind("usage:", 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
        // help wins over the rest of a command line
        SCOPED_TRACE(c.tool);
        // With --help appended after a wrong command line, the run still gives exit 0 and the
        // usage on stdout.
        const ToolRun r = RunTool(c.tool, std::string(c.misuse) + " --help");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("usage:", 0), 0u) << r.out;
    }
}

TEST(ToolsCommandLine, MisuseGivesTheReasonAndTheUsageOnStderr) {
    // One folder serves every tool, so the listing after each tool also catches files left by
    // earlier ones.
    vasktest::TempDir dir;
    for (const ToolCase& c : kTools) {
        const struct {
            const char* label;
            std::string args;
        } runs[] = {
            {"no arguments", ""},
            {"unknown option", "--no-such-option"},
            {"incomplete", Expand(c.misuse, dir.Path().string())},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(c.tool) + ": " + run.label);
            // The misuse may name files in the folder, which must still be empty afterwards.
            const ToolRun r = RunTool(c.tool, run.args);
            // Exit 2, nothing on stdout, and stderr starting with "TOOL: " and holding a line that
            // begins "usage:".
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.out, "");
            const std::string prefix = std::string(c.tool) + ": ";
            ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
            const std::size_t usage = r.err.find("\nusage:");
            ASSERT_NE(usage, std::string::npos) << r.err;
            // The usage must start after the prefix, so some reason text stands between them.
            EXPECT_GT(usage, prefix.size()) << "a reason comes before the usage";
        }
        EXPECT_TRUE(Listing(dir.Path()).empty()) << c.tool << " wrote something";
    }
}

TEST(ToolsCommandLine, FileProblemsNameThePathAndTheReasonAndLeaveNothing) {
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.tool);
        // vask-render is skipped without a display; the other tools run anyway.
        if (std::string(c.tool) == "vask-render" && !HasDisplay()) continue;
        // A fresh folder per tool, so the listing below blames only this tool.
        vasktest::TempDir dir;
        const std::string d = dir.Path().string();
        const ToolRun r = RunTool(c.tool, Expand(c.failing, d));
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string line = std::string(c.tool) + ": cannot ";
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
        // The FileMessage form: the expanded path, a colon and the system's text, such as "No such
        // file or directory" for a missing file.
        EXPECT_NE(r.err.find(Expand(c.named, d) + ": " + c.reason), std::string::npos) << r.err;
        // The only newline is the last character: one line, with no usage after it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line, no usage: " << r.err;
        // Nothing, not even a temporary, may be left in the folder.
        EXPECT_TRUE(Listing(dir.Path()).empty()) << c.tool << " left files behind";
    }
}

// A run that fails once the output is being written keeps the older output
// and leaves no temporary beside it.
TEST(ToolsCommandLine, AFailedRunKeepsTheOldOutput) {
    vasktest::TempDir dir;
    const std::string d = dir.Path().string();
    // The older output that both failing runs write over.
    const auto old = dir.Write("out.pak", "older archive");
    // a folder reads as an empty stream, so the copy of its data fails
    std::filesystem::create_directories(dir / "folder");
    // A readable input is listed first, so the pak run fails only at the folder, after writing has
    // begun.
    dir.Write("in.bin", "data");
    const struct {
        const char* label;
        const char* tool;
        std::string args;
    } cases[] = {
        {"pak with an entry that cannot be read", "vask-pak",
         "create " + Quote(d + "/out.pak") + " a=" + Quote(d + "/in.bin") + " b=" + Quote(d + "/folder")},
        {"raw over the pak, body a folder", "vask-raw",
         "write " + Quote(d + "/out.pak") + " --version 1 --magic K " + Quote(d + "/folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolRun r = RunTool(c.tool, c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        // The message names out.pak itself, not the temporary written beside it.
        EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << "the target is named: " << r.err;
        // The older archive keeps its exact bytes.
        EXPECT_EQ(vasktest::ReadFileBytes(old), "older archive");
        // Exactly the three names made above, so no temporary is left beside out.pak.
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"folder", "in.bin", "out.pak"}));
    }
}

// ---- the messages that were wrong --------------------------------------------

struct MessageCase {
    const char* label;
    const char* tool;
    std::string args;
    int status;
    std::string message;  // expected in stderr
};

// The status must match exactly, but the message need only appear somewhere in stderr, with {dir}
// expanded in both the arguments and the message.
void Check(const std::vector<MessageCase>& cases, const std::string& dir) {
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolRun r = RunTool(c.tool, Expand(c.args, dir));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(Expand(c.message, dir)), std::string::npos) << r.err;
    }
}

TEST(ToolsMessages, MissingInputsAreReportedAsMissing) {
    vasktest::TempDir dir;
    // A file with a font's extension but holding 3000 copies of one byte, so the tool must judge
    // it by its contents.
    dir.Write("random.ttf", std::string(3000, '\x5A'));
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    Check({{"sound info", "vask-sound", "info {dir}/missing.wav", 1,
            "cannot open {dir}/missing.wav: No such file or directory"},
           {"strings dump", "vask-strings", "dump {dir}/missing.raw", 1,
            "cannot open {dir}/missing.raw: No such file or directory"},
           {"a font that is no font", "vask-font", "{dir}/out {dir}/random.ttf", 1,
            "{dir}/random.ttf: not a font this system rasterises"},
           {"a missing source", "vask-font",
            "{dir}/out " + font + " --strings {dir}/strings --source {dir}/missing.txt", 1,
            "cannot open {dir}/missing.txt: No such file or directory"}},
          dir.Path().string());
    // Nothing, not even vask-font's out folder, may exist after the failures.
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"random.ttf"}) << "nothing written before failing";
}

TEST(ToolsMessages, FontMakesItsOutputFolders) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The test needs that font file on disk and is skipped without it.
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "needs Debian's DejaVu Sans";
    vasktest::TempDir dir;
    dir.Write("en.txt", "[strings]\n0 = Kestrune\n");
    // Both output folders are two levels deep and absent before the run, so success means the tool
    // created them.
    const ToolRun r = RunTool("vask-font", Quote((dir / "a/b").string()) + " " + font + " --size 12 --strings " +
                                           Quote((dir / "c/d").string()) + " --source " +
                                           Quote((dir / "en.txt").string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "a/b/charset.bin"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a/b/charset.0.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "c/d/_symbols.utf8.indexed.ucs2.raw"));
}

// A bad line anywhere in the list stops the run before any sound is written.
TEST(ToolsMessages, SoundReadsTheWholeListFirst) {
    vasktest::TempDir dir;
    const auto list = dir.Write("sounds.list", "a.wav = click\nb.wav = whistle\n");
    const ToolRun r = RunTool("vask-sound", "build " + Quote(list.string()) + " " + Quote((dir / "out").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("vask-sound: " + list.string() + ":2: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(ToolsMessages, RawCheckShowsWhatItFoundAndWhatItExpected) {
    vasktest::TempDir dir;
    // A valid file with version 324 and magic Kestrune, used as the file the mismatch cases check.
    ASSERT_EQ(RunTool("vask-raw", "write " + Quote((dir / "a.raw").string()) + " --version 324 --magic Kestrune").status,
              0);
    std::string random;
    // A fixed byte pattern, the same on every run.
    for (int i = 0; i < 64; ++i) random += static_cast<char>((i * 97 + 13) & 0xFF);
    dir.Write("random.raw", random);
    // Two bytes only, so the header is cut short.
    dir.Write("short.raw", std::string("\x45\x01", 2));
    // Each mismatch message gives the value found, then the value expected.
    Check({{"another version", "vask-raw", "check {dir}/a.raw --version 325 --magic Kestrune", 1,
            "{dir}/a.raw: version 324 found, 325 expected"},
           {"another magic", "vask-raw", "check {dir}/a.raw --version 324 --magic Other", 1,
            "{dir}/a.raw: magic text 'Kestrune' found, 'Other' expected"},
           {"random bytes", "vask-raw", "check {dir}/random.raw --version 325 --magic Kestrune", 1,
            "{dir}/random.raw: not a raw data file: no magic text where the header has one (version 325 and "
            "magic text 'Kestrune' expected)"},
           {"cut short", "vask-raw", "check {dir}/short.raw --version 325 --magic Kestrune", 1,
            "{dir}/short.raw: the header is cut short"}},
          dir.Path().string());
}

TEST(ToolsMessages, ParamsCheckReadsScrambledTextsAndFailsOnErrorsAlone) {
    vasktest::TempDir dir;
    // The key x repeats in section a: a warning only, so check exits 0 and prints a warning line.
    dir.Write("warn.ini", "[a]\nx = 1\nx = 2\n");
    dir.Write("good.ini", "[a]\nx = 1\n");
    // Plain text with neither a section nor a key, an error that makes check exit 1.
    dir.Write("prose.ini", "hello\nworld\n");
    // Scrambled copies are made first; check must read them back and report warnings at the
    // source's line numbers, 3 for warn.bin.
    ASSERT_EQ(RunTool("vask-params", "write " + Quote((dir / "good.ini").string()) + " " +
                                         Quote((dir / "good.bin").string()) + " --scramble")
                  .status,
              0);
    ASSERT_EQ(RunTool("vask-params", "write " + Quote((dir / "warn.ini").string()) + " " +
                                         Quote((dir / "warn.bin").string()) + " --scramble")
                  .status,
              0);
    const std::string d = dir.Path().string();
    const struct {
        const char* label;
        std::string file;
        int status;
        std::string err;
    } cases[] = {
        {"scrambled, clean", d + "/good.bin", 0, ""},
        {"scrambled, a warning on the source's line", d + "/warn.bin", 0,
         "vask-params: " + d + "/warn.bin:3: warning: the key 'x' repeats line 2"},
        {"a warning alone", d + "/warn.ini", 0, "vask-params: " + d + "/warn.ini:3: warning:"},
        {"no section and no key", d + "/prose.ini", 1,
         "vask-params: " + d + "/prose.ini:1: error: the text has no [SECTION] header and no KEY = VALUE line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolRun r = RunTool("vask-params", "check " + Quote(c.file));
        EXPECT_EQ(r.status, c.status) << r.err;
        // A clean file must leave stderr empty; otherwise only the start of stderr is compared.
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        }
    }
    const ToolRun help = RunTool("vask-params", "--help");
    // The usage must state how warnings alone affect the exit status.
    EXPECT_NE(help.out.find("warnings alone"), std::string::npos) << "the exit status is documented";
}

TEST(ToolsMessages, ModelSaysWhatItExpected) {
    vasktest::TempDir dir;
    dir.Write("empty.model", "");
    // The length 16 keeps the embedded zero bytes that a plain string literal would cut off.
    dir.Write("binary.model", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    dir.Write("short.model", "mesh a\nquad 0 0 1 1\n");
    Check({{"empty file", "vask-model", "{dir}/empty.model {dir}/o.3dx", 1,
            "vask-model: {dir}/empty.model: the description is empty"},
           {"binary input", "vask-model", "{dir}/binary.model {dir}/o.3dx", 1,
            "vask-model: {dir}/binary.model: binary data, not a model description (byte 0x1A at offset 6)"},
           {"too few numbers", "vask-model", "{dir}/short.model {dir}/o.3dx", 1,
            "vask-model: {dir}/short.model:2: expected quad X0 Y0 X1 Y1 Z ARGB (five numbers and a colour), "
            "found: quad 0 0 1 1"},
           {"--ani without its file", "vask-model", "{dir}/short.model {dir}/o.3dx --ani", 2,
            "vask-model: --ani needs a value"}},
          dir.Path().string());
    // Runs the binary input again so the whole of stderr can be inspected.
    const ToolRun r = RunTool("vask-model", Quote((dir / "binary.model").string()) + " " + Quote((dir / "o.3dx").string()));
    EXPECT_EQ(r.err.find("PNG\r"), std::string::npos) << "binary bytes never reach the terminal";
    // Every byte of stderr must be a newline or printable ASCII.
    for (char c : r.err) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST(ToolsMessages, VideoStatesTheRules) {
    vasktest::TempDir dir;
    // Rejected options, such as --seconds 0 or a size that does not parse, exit 2, while sizes
    // that parse but the encoder refuses exit 1.
    Check({{"no seconds", "vask-video", "{dir}/v.ogg --seconds 0", 2, "vask-video: --seconds takes 1 to 3600, not '0'"},
           {"a side of 0", "vask-video", "{dir}/v.ogg --size 0x50", 1,
            "vask-video: cannot encode a 0x50 video at 15 fps: width and height must be from 1 to 4096"},
           {"a side beyond the writer's", "vask-video", "{dir}/v.ogg --size 5000x10", 1,
            "vask-video: cannot encode a 5000x10 video at 15 fps: width and height must be from 1 to 4096"},
           {"no size at all", "vask-video", "{dir}/v.ogg --size abc", 2,
            "vask-video: --size takes WIDTHxHEIGHT, two numbers from 1 to 4096 (such as 256x128), not 'abc'"},
           {"--help as the output", "vask-video", "--help", 0, ""}},
          dir.Path().string());
    EXPECT_TRUE(Listing(dir.Path()).empty());
    // --help as the only argument must not create an output file of that name in the working
    // folder.
    EXPECT_FALSE(std::filesystem::exists("--help"));
}

// Sides that are no multiple of 16 are padded in the frame, not refused.
TEST(ToolsMessages, VideoTakesAnySideUpTo4096) {
    vasktest::TempDir dir;
    // 13 x 7 is no multiple of 16 on either side, yet the run must succeed with nothing on stderr.
    const ToolRun r = RunTool("vask-video", (dir / "v.ogg").string() + " --size 13x7 --seconds 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Only the video is written, and it is not empty.
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"v.ogg"});
    EXPECT_GT(std::filesystem::file_size(dir / "v.ogg"), 0u);
}

TEST(ToolsMessages, PakNamesTheTargetItCannotWrite) {
    vasktest::TempDir dir;
    dir.Write("in.bin", "data");
    std::filesystem::create_directories(dir / "o.pak");  // a folder stands where the archive goes
    const ToolRun r = RunTool("vask-pak", "create " + Quote((dir / "o.pak").string()) + " a=" +
                                          Quote((dir / "in.bin").string()));
    EXPECT_EQ(r.status, 1);
    // The message is the FileMessage form naming o.pak, with a system reason after it.
    EXPECT_NE(r.err.find("cannot write " + (dir / "o.pak").string() + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << r.err;
    // The folder still stands where the archive would go, and no temporary is left beside it.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"in.bin", "o.pak"}));
}

TEST(ToolsMessages, RenderKnowsAnimationsAndFindsTheDemoPictures) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    vasktest::TempDir dir;
    const std::string generated = vasktest::BuildPath("data/generated").string();
    // An animation file given as the model is refused by name, with exit 1.
    const ToolRun ani = RunTool("vask-render", Quote(generated + "/demo.ani.3dx") + " " + Quote((dir / "a.png").string()));
    EXPECT_EQ(ani.status, 1);
    EXPECT_NE(ani.err.find("demo.ani.3dx: an animation file, not a model"), std::string::npos) << ani.err;

    // The demo model in the generated folder renders and writes m.png.
    const ToolRun model = RunTool("vask-render", Quote(generated + "/demo.obj.3dx") + " " + Quote((dir / "m.png").string()));
    EXPECT_EQ(model.status, 0) << model.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "m.png"));

    // a model whose pictures are nowhere names the folders looked in
    std::filesystem::copy_file(generated + "/demo.obj.3dx", dir / "demo.obj.3dx");
    const ToolRun lost = RunTool("vask-render", Quote((dir / "demo.obj.3dx").string()) + " " + Quote((dir / "l.png").string()));
    EXPECT_EQ(lost.status, 1);
    // The message lists the model's own folder and its pictures subfolder, each with a trailing
    // slash.
    EXPECT_NE(lost.err.find("(looked in " + dir.Path().string() + "/, " + dir.Path().string() + "/pictures/)"),
              std::string::npos)
        << lost.err;
    // A failed render writes no picture.
    EXPECT_FALSE(std::filesystem::exists(dir / "l.png"));
}

}  // namespace
