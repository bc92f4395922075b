// vask-raw: writes and checks the game's raw data files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RawText.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr u32 kChunk = 64 * 1024;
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
    "       \"version N, magic TEXT, body SIZE bytes\".\n"
    "N is 0 to 65535; TEXT (the application name) is 1 to 259 bytes without zeros.\n";

void Error(const std::string& message) { std::fprintf(stderr, "vask-raw: %s\n", message.c_str()); }

int UsageError(const std::string& message) {
    Error(message);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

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

bool ParseVersion(const std::string& text, u32* out) {
    if (text.empty() || text.size() > 5) return false;
    u32 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + u32(c - '0');
    }
    if (value > 0xFFFF) return false;
    *out = value;
    return true;
}

// An empty text on success, else the usage error.
std::string ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" || arg == "--magic" || arg == "--text") {
            if (i + 1 >= argc) return arg + " needs a value";
            const std::string value = argv[++i];
            if (arg == "--version") {
                if (!ParseVersion(value, &options->version)) return "--version: not a number from 0 to 65535: " + value;
                options->hasVersion = true;
            } else if (arg == "--text") {
                options->text = value;
                options->hasText = true;
            } else {
                options->magic = value;
                options->hasMagic = true;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option: " + arg;
        } else {
            options->positional.push_back(arg);
        }
    }
    if (!options->hasVersion) return "--version is required";
    if (!options->hasMagic) return "--magic is required";
    if (options->magic.empty() || options->magic.size() + 1 > RAW_MAGIC_MAX) {
        return "--magic: 1 to " + std::to_string(RAW_MAGIC_MAX - 1) + " bytes";
    }
    return std::string();
}

const char* CheckText(RawHeaderCheck check) {
    switch (check) {
        case RAW_HEADER_OK:
            return "valid";
        case RAW_HEADER_CUT:
            return "the header is cut short";
        case RAW_HEADER_VERSION:
            return "another version";
        case RAW_HEADER_MAGIC:
            return "another magic text";
    }
    return "?";
}

// Checks the header of a file; on success fills the body size.
bool Check(const std::string& path, const Options& o, u32* bodySize) {
    const std::u16string wide = Wide(path);
    CStream_File stream(STREAM_READ, wide.c_str());
    if (Failed(stream.Open())) {
        Error("cannot open " + path);
        return false;
    }
    const RawHeaderCheck check = ReadRawHeader(&stream, static_cast<u16>(o.version), o.magic.c_str());
    if (check != RAW_HEADER_OK) {
        Error(path + ": " + CheckText(check));
        stream.Close();
        return false;
    }
    const u32 headerEnd = stream.Tell();
    stream.Seek(0, STREAM_SEEK_END);
    *bodySize = stream.Tell() - headerEnd;
    stream.Close();
    return true;
}

int Write(const Options& o) {
    if (o.positional.empty() || o.positional.size() > 2) return UsageError("write needs OUT.raw and at most one BODY");
    if (o.hasText && o.positional.size() == 2) return UsageError("write takes a BODY or --text, not both");
    const std::string& out = o.positional[0];
    std::string textBody;
    if (o.hasText) {
        std::string source, problem;
        if (ReadWholeFile(Wide(o.text).c_str(), &source, kMaxText) != FileReadResult::Ok) {
            Error("cannot read " + o.text);
            return kExitFailure;
        }
        if (!CompileRawText(source, &textBody, &problem)) {
            Error(o.text + ":" + problem);
            return kExitFailure;
        }
    }
    std::FILE* body = nullptr;
    if (o.positional.size() == 2) {
        body = OpenFile(Wide(o.positional[1]).c_str(), "rb");
        if (!body) {
            Error("cannot open " + o.positional[1]);
            return kExitFailure;
        }
    }
    const std::u16string wideOut = Wide(out);
    CStream_File stream(STREAM_WRITE, wideOut.c_str());
    bool ok = Succeeded(stream.Open());
    if (!ok) Error("cannot create " + out);
    if (ok && !WriteRawHeader(&stream, static_cast<u16>(o.version), o.magic.c_str())) {
        Error("cannot write " + out);
        ok = false;
    }
    u64 written = 0;
    if (ok && !textBody.empty()) {
        written = textBody.size();
        ok = stream.Write(textBody.data(), 1, static_cast<u32>(textBody.size()));
        if (!ok) Error("cannot write " + out);
    }
    if (ok && body) {
        std::vector<char> chunk(kChunk);
        std::size_t n;
        while (ok && (n = std::fread(chunk.data(), 1, chunk.size(), body)) > 0) {
            written += n;
            ok = written <= 0x7FFFFFFFu && stream.Write(chunk.data(), 1, static_cast<u32>(n));
            if (!ok) Error(written > 0x7FFFFFFFu ? "the body is larger than 2 GiB" : "cannot write " + out);
        }
        if (ok && std::ferror(body)) {
            Error("cannot read " + o.positional[1]);
            ok = false;
        }
    }
    if (body) std::fclose(body);
    if (Failed(stream.Close()) && ok) {
        Error("cannot write " + out);
        ok = false;
    }
    u32 bodySize = 0;
    if (ok && (!Check(out, o, &bodySize) || bodySize != written)) {
        Error(out + ": the file does not read back as written");
        ok = false;
    }
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(NativePath(wideOut.c_str()), ec);
        return kExitFailure;
    }
    return 0;
}

int CheckCommand(const Options& o) {
    if (o.positional.size() != 1) return UsageError("check needs one FILE.raw");
    if (o.hasText) return UsageError("check takes no --text");
    u32 bodySize = 0;
    if (!Check(o.positional[0], o, &bodySize)) return kExitFailure;
    std::printf("version %u, magic %s, body %u bytes\n", o.version, o.magic.c_str(), bodySize);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command != "write" && command != "check") return UsageError("unknown command: " + command);
    Options options;
    const std::string error = ParseOptions(argc, argv, &options);
    if (!error.empty()) return UsageError(error);
    return command == "write" ? Write(options) : CheckCommand(options);
}
