// vask-raw: writes and checks the game's raw data files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RawText.h"
#include "ToolArgs.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktool::EXIT_PROBLEM;
constexpr u32 kChunk = 64 * 1024;
// Largest --text source read (16 MiB); a bigger file is refused by ReadInputFile.
constexpr std::size_t kMaxText = 16u << 20;

const char kUsage[] =
    "usage:\n"
    "  vask-raw write OUT.raw --version N --magic TEXT [BODY | --text BODY.txt]\n"
    "  vask-raw check FILE.raw --version N --magic TEXT\n"
    "\n"
    "write  writes the raw header (u16 version, u32 length of the magic text with\n"
    "       its terminating zero, the text and the zero) followed by the bytes of\n"
    "       the file BODY (no body without it), then reads the header back.\n"
    "       --text compiles the body from BODY.txt instead: one value a line,\n"
    "       TYPE VALUE with TYPE u8, u16, u32, i8, i16, i32 or f32, written\n"
    "       little-endian; '#' starts a comment.\n"
    "check  checks the header against the version and the magic text and prints\n"
    "       \"version N, magic TEXT, body SIZE bytes\"; a refused file is shown with\n"
    "       the version or magic text it holds and the one expected.\n"
    "N is 0 to 65535; TEXT (the application name) is 1 to 259 bytes without zeros.\n";

vasktool::CToolArgs g_Args("vask-raw", kUsage);

void Error(const std::string& message) { g_Args.Say(message); }

int UsageError(const std::string& message) { return g_Args.Usage(message); }

std::u16string Wide(const std::string& utf8) { return FromUtf8(utf8); }

struct Options {
    std::vector<std::string> positional;
    std::string magic;
    bool hasMagic = false;
    std::string text;
    bool hasText = false;
    u32 version = 0;
    bool hasVersion = false;
};

// An empty text on success, else the usage error.
std::string TakeOptions(const vasktool::CToolArgs& args, Options* options) {
    // Drops the command word at index 0; main returns before this when there are no positional
    // arguments.
    options->positional.assign(args.Positional().begin() + 1, args.Positional().end());
    options->hasVersion = args.Has("--version");
    options->hasMagic = args.Has("--magic");
    options->hasText = args.Has("--text");
    options->magic = args.Value("--magic");
    options->text = args.Value("--text");
    // Version is checked before magic, so a command line missing both reports the version first.
    // --text is only recorded here and is read by Write.
    if (!options->hasVersion) return "--version is required";
    if (!vasktool::ParseNumber(args.Value("--version"), 0, 0xFFFF, &options->version))
        return "--version: not a number from 0 to 65535: " + args.Value("--version");
    if (!options->hasMagic) return "--magic is required";
    // The header stores the magic with its terminating zero, and RAW_MAGIC_MAX counts that zero,
    // so the text itself may be at most RAW_MAGIC_MAX - 1 bytes.
    if (options->magic.empty() || options->magic.size() + 1 > RAW_MAGIC_MAX) {
        return "--magic: 1 to " + std::to_string(RAW_MAGIC_MAX - 1) + " bytes";
    }
    return std::string();
}

// Why the engine's reader refused the header, with what the file holds: a
// file of another version names both versions; one whose magic text is not
// the expected one is another kind of file (or random bytes) whatever its
// first two bytes say.
std::string Refusal(CStream* stream, const Options& o) {
    const std::string expected = "version " + std::to_string(o.version) + " and magic text '" +
                                 vasktool::Printable(o.magic) + "' expected";
    u8 head[6];
    // Re-reads the header from the start after ReadRawHeader refused it: a u16 version, then an
    // LE32 length of the magic text including its zero.
    if (!stream->Rewind() || !stream->Read(head, 1, 2) || !stream->Read(head + 2, 1, 4))
        return "the header is cut short (" + expected + ")";
    // The version is little-endian: bytes 45 01 give 325.
    const u32 version = u32(head[0]) | (u32(head[1]) << 8);
    const u32 length = LoadLE32(head + 2);
    // A length of zero or one beyond RAW_MAGIC_MAX cannot hold a magic text, so the file is called
    // another kind of file rather than a version mismatch.
    if (length == 0 || length > RAW_MAGIC_MAX)
        return "not a raw data file: no magic text where the header has one (" + expected + ")";
    std::string text(length, '\0');
    if (!stream->Read(text.data(), 1, length)) return "the header is cut short (" + expected + ")";
    // Only the part before the first zero within the declared length is compared; a text with no
    // zero there is not a magic text.
    const std::size_t zero = text.find('\0');
    if (zero == std::string::npos)
        return "not a raw data file: no magic text where the header has one (" + expected + ")";
    text.resize(zero);
    // The magic is compared before the version, so a file of another kind is never reported by the
    // version its first two bytes happen to hold.
    if (text != o.magic)
        return "magic text '" + vasktool::Printable(text) + "' found, '" + vasktool::Printable(o.magic) + "' expected";
    return "version " + std::to_string(version) + " found, " + std::to_string(o.version) + " expected";
}

// Checks the header of a file (shown as `shown` in messages); on success
// fills the body size.
bool Check(const std::u16string& path, const std::string& shown, const Options& o, u32* bodySize) {
    CStream_File stream(STREAM_READ, path.c_str());
    // Cleared so that FileMessage reports the errno left by this open and not an older one.
    errno = 0;
    if (Failed(stream.Open())) {
        Error(vasktool::FileMessage("open", shown, errno));
        return false;
    }
    const RawHeaderCheck check = ReadRawHeader(&stream, static_cast<u16>(o.version), o.magic.c_str());
    if (check != RAW_HEADER_OK) {
        Error(shown + ": " + Refusal(&stream, o));
        stream.Close();
        return false;
    }
    // ReadRawHeader leaves the position at the end of the header, so the body size is the file end
    // minus this offset.
    const u32 headerEnd = stream.Tell();
    stream.Seek(0, STREAM_SEEK_END);
    *bodySize = stream.Tell() - headerEnd;
    stream.Close();
    return true;
}

int Write(const Options& o) {
    if (o.positional.empty() || o.positional.size() > 2) return UsageError("write needs OUT.raw and at most one BODY");
    // A BODY file and --text are exclusive, so at most one of the text and file blocks below adds
    // body bytes.
    if (o.hasText && o.positional.size() == 2) return UsageError("write takes a BODY or --text, not both");
    const std::string& out = o.positional[0];
    std::string textBody;
    if (o.hasText) {
        std::string source, problem;
        if (!vasktool::ReadInputFile(o.text, &source, &problem, kMaxText)) {
            Error(problem);
            return EXIT_PROBLEM;
        }
        if (!CompileRawText(source, &textBody, &problem)) {
            Error(o.text + ":" + problem);
            return EXIT_PROBLEM;
        }
    }
    // The body file is opened before the output, so an unreadable BODY returns with no output file
    // created.
    std::FILE* body = nullptr;
    if (o.positional.size() == 2) {
        errno = 0;
        body = OpenFile(Wide(o.positional[1]).c_str(), "rb");
        if (!body) return g_Args.FileProblem("open", o.positional[1], errno);
    }
    const std::u16string wideOut = Wide(out);
    // The file is written under a temporary path and takes the name out only at Commit. Every
    // failure path returns before Commit, so a failed write leaves nothing under out, as the tests
    // expect.
    CAtomicFile file(wideOut.c_str());
    bool ok = Succeeded(file.Open());
    if (!ok) Error(vasktool::FileMessage("write", out, file.GetError()));
    CStream* stream = file.GetStream();
    // Falls back to EIO when the failing write left errno at zero, so the message always names
    // some error.
    const auto writeFailed = [&]() { Error(vasktool::FileMessage("write", out, errno ? errno : EIO)); };
    errno = 0;
    if (ok && !WriteRawHeader(stream, static_cast<u16>(o.version), o.magic.c_str())) {
        writeFailed();
        ok = false;
    }
    // Counts the body bytes from either source; it is compared with the size that Check measures
    // on the written file.
    u64 written = 0;
    if (ok && !textBody.empty()) {
        written = textBody.size();
        ok = stream->Write(textBody.data(), 1, static_cast<u32>(textBody.size()));
        if (!ok) writeFailed();
    }
    if (ok && body) {
        std::vector<char> chunk(kChunk);
        std::size_t n;
        while (ok && (n = std::fread(chunk.data(), 1, chunk.size(), body)) > 0) {
            written += n;
            // Caps the body at 0x7FFFFFFF bytes, which keeps each chunk's count and the body size
            // measured by Check within u32.
            ok = written <= 0x7FFFFFFFu && stream->Write(chunk.data(), 1, static_cast<u32>(n));
            if (!ok && written > 0x7FFFFFFFu) Error("the body is larger than 2 GiB");
            else if (!ok) writeFailed();
        }
        // fread returning zero ends the loop both at end of file and on error; ferror tells a read
        // failure apart from the end.
        if (ok && std::ferror(body)) {
            Error(vasktool::FileMessage("read", o.positional[1], errno));
            ok = false;
        }
    }
    if (body) std::fclose(body);
    // Flushes the buffered writes to the temporary file first, because Check reopens that file by
    // path and would otherwise see it cut short.
    if (ok && std::fflush(file.GetFile()) != 0) {
        writeFailed();
        ok = false;
    }
    // the whole file is checked where it was written, before it takes the name
    u32 bodySize = 0;
    // Runs the engine's header reader on the finished temporary file and demands the body size it
    // measures equal what was written.
    if (ok && (!Check(file.GetTempPath(), out, o, &bodySize) || bodySize != written)) {
        Error(out + ": the file does not read back as written");
        ok = false;
    }
    if (ok && Failed(file.Commit())) {
        Error(vasktool::FileMessage("write", out, file.GetError()));
        ok = false;
    }
    return ok ? 0 : EXIT_PROBLEM;
}

int CheckCommand(const Options& o) {
    if (o.positional.size() != 1) return UsageError("check needs one FILE.raw");
    if (o.hasText) return UsageError("check takes no --text");
    u32 bodySize = 0;
    if (!Check(Wide(o.positional[0]), o.positional[0], o, &bodySize)) return EXIT_PROBLEM;
    // Once Check has passed, the file's version and magic equal the expected ones, so printing the
    // options shows what the file holds.
    std::printf("version %u, magic %s, body %u bytes\n", o.version, o.magic.c_str(), bodySize);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // All three options take a value; "--text" given alone is refused during parsing, with exit
    // status 2.
    g_Args.Parse(argc, argv, 1, {{"--version", true}, {"--magic", true}, {"--text", true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    if (g_Args.Positional().empty()) return UsageError("no command given");
    const std::string command = g_Args.Positional()[0];
    // The command is checked before the options, so an unknown command is not reported as a
    // missing --version.
    if (command != "write" && command != "check")
        return UsageError("unknown command: " + vasktool::Printable(command));
    Options options;
    const std::string error = TakeOptions(g_Args, &options);
    if (!error.empty()) return UsageError(error);
    return command == "write" ? Write(options) : CheckCommand(options);
}
