// vask-pak: builds, lists and unpacks pack archives.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolArgs.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"
#include "platform/File.h"

namespace {

using vasktool::EXIT_PROBLEM;
// Copy and padding loops move min(left, kChunk) bytes at a time, so a 150000-byte entry goes as
// 65536, 65536 and 18928 bytes.
constexpr u32 kChunk = 64 * 1024;
// Data sizes from 2^31 on are outside the format.
constexpr u32 kMaxDataSize = 0x7FFFFFFFu;

// Text handed to CToolArgs in main, which uses it for help and usage errors.
const char kUsage[] =
    "usage:\n"
    "  vask-pak create OUT.pak [--count] [--base-offset N] [--list LISTFILE] NAME=FILE...\n"
    "  vask-pak list FILE.pak [--base-offset N]\n"
    "  vask-pak extract FILE.pak NAME OUT [--base-offset N]\n"
    "\n"
    "create   writes the entries in byte order of their names. Names are printable\n"
    "         ASCII, 1 to 259 bytes, each used once.\n"
    "         --count          write a \"*=N\" count entry first\n"
    "         --base-offset N  write N zero bytes before the archive\n"
    "         --list LISTFILE  read NAME=FILE lines (blank lines and lines starting\n"
    "                          with # are skipped; FILE is relative to the list's folder)\n"
    "list     prints \"NAME SIZE\" per entry in archive order; a count entry is shown\n"
    "         as its name with size 0, and the listing stops where the count ends.\n"
    "         Bytes outside printable ASCII are shown as \\xHH.\n"
    "extract  writes the data of entry NAME to OUT.\n"
    "--base-offset N gives the offset of the archive inside its file (default 0).\n";

// Set in main before any command runs; Error, UsageError and the FileProblem calls dereference it,
// so these helpers must not run before that assignment.
const vasktool::CToolArgs* g_pArgs = nullptr;

void Print(std::FILE* to, const std::string& text) { std::fputs(text.c_str(), to); }

void Error(const std::string& message) { g_pArgs->Say(message); }

int UsageError(const std::string& message) { return g_pArgs->Usage(message); }

std::u16string Wide(const std::string& utf8) { return FromUtf8(utf8); }

// Builds the string from exactly length bytes, so a name holding NUL bytes is not cut at the first
// one.
std::string Printable(const char* bytes, std::size_t length) {
    return vasktool::Printable(std::string(bytes, length), SIZE_MAX);
}

// ---- command line ---------------------------------------------------------

struct Options {
    // Arguments after the command word: for create the output then NAME=FILE pairs, for list the
    // archive, and for extract the archive, the name and the output.
    std::vector<std::string> positional;
    // All --list values; Create reads each with ReadList in this order, appending to the same
    // input vector.
    std::vector<std::string> lists;
    bool count = false;
    // Parsed in main within 0 to 0xFFFFFFFF; create writes this many zero bytes first, while list
    // and extract start reading the archive here.
    u32 baseOffset = 0;
};

// ---- reading an archive ---------------------------------------------------

struct ArchiveEntry {
    std::string name;  // unscrambled
    u32 size = 0;      // 0 for a count entry
    // Taken from the walk's count flag; List prints such an entry with its size, which is 0.
    bool isCount = false;
};

// Walks the chain as the lookup does; false with a reason when it is damaged.
bool ReadArchive(const std::string& path, u32 baseOffset, std::vector<ArchiveEntry>* entries,
                 std::string* error) {
    const std::u16string widePath = Wide(path);
    // errno is cleared so that a failed open reports its own error code, not a leftover one.
    errno = 0;
    std::FILE* file = OpenFile(widePath.c_str(), "rb");
    if (!file) {
        *error = vasktool::FileMessage("open", path, errno);
        return false;
    }
    PackerWalk walk;
    // A negative file size means the size could not be read, so errno describes a read failure;
    // otherwise the base offset lies beyond the file's end.
    if (!PackerWalkBegin(&walk, file, baseOffset)) {
        *error = walk.m_nFileSize < 0 ? vasktool::FileMessage("read", path, errno)
                                      : "damaged archive: base offset " + std::to_string(baseOffset) +
                                            " lies past the end of the file (" +
                                            std::to_string(walk.m_nFileSize) + " bytes)";
        std::fclose(file);
        return false;
    }
    PackerWalkEntry e;
    PackerStep step;
    // Entries are collected until the walk returns something other than an entry; END is a clean
    // finish, and any other step leaves the damage kind in walk.m_nDamage and the failing entry's
    // fields in e.
    while ((step = PackerWalkNext(&walk, &e)) == PACKER_STEP_ENTRY)
        entries->push_back({std::string(e.m_szName, e.m_nNameLength), e.m_nSize, e.m_bCount});
    std::fclose(file);
    if (step == PACKER_STEP_END) return true;

    // e holds the offset of the entry where the walk stopped, so every damage message can point at
    // it.
    const std::string at = " at offset " + std::to_string(e.m_nOffset);
    switch (walk.m_nDamage) {
    case PACKER_DAMAGE_NAME_LENGTH:
        *error = "damaged archive: name length " + std::to_string(e.m_nNameLength) + at;
        break;
    case PACKER_DAMAGE_NAME_CUT:
        *error = "damaged archive: entry name cut short" + at;
        break;
    case PACKER_DAMAGE_DATA_PAST_END:
        *error = "damaged archive: entry '" + Printable(e.m_szName, e.m_nNameLength) + "' (" +
                 std::to_string(e.m_nSize) + " bytes) runs past the end of the file";
        break;
    // Any other damage code is reported as a truncated entry header.
    default:
        *error = "damaged archive: entry header cut short" + at;
        break;
    }
    return false;
}

int List(const Options& options) {
    // Exactly one positional argument, the archive, is accepted.
    if (options.positional.size() != 1) return UsageError("list takes one archive");
    std::vector<ArchiveEntry> entries;
    std::string error;
    if (!ReadArchive(options.positional[0], options.baseOffset, &entries, &error)) {
        Error(error);
        return EXIT_PROBLEM;
    }
    std::string out;
    for (const ArchiveEntry& e : entries)
        out += Printable(e.name.data(), e.name.size()) + " " + std::to_string(e.size) + "\n";
    // The whole listing is built first and written in one call; a failing fflush turns a listing
    // that may be incomplete into EXIT_PROBLEM.
    Print(stdout, out);
    return std::fflush(stdout) == 0 ? 0 : EXIT_PROBLEM;
}

int Extract(const Options& options) {
    if (options.positional.size() != 3) return UsageError("extract takes an archive, a name and an output file");
    const std::string& archivePath = options.positional[0];
    const std::string& name = options.positional[1];
    const std::string& outPath = options.positional[2];

    // The record carries the wide path, the base offset and the open file into PackerFindEntry and
    // then into CStream_Packer; the FILE is closed only after in.Close() on every path.
    PackerEntry record;
    const std::u16string widePath = Wide(archivePath);
    StringCopy(record.m_szPath, widePath.c_str());
    record.m_nBaseOffset = options.baseOffset;
    errno = 0;
    record.m_pFile = OpenFile(record.m_szPath, "rb");
    if (!record.m_pFile) return g_pArgs->FileProblem("open", archivePath, errno);
    const std::u16string wideName = Wide(name);
    // On a failed lookup the archive is walked again with ReadArchive, so a damaged chain is
    // reported instead of a plain "no entry".
    if (Failed(PackerFindEntry(wideName.c_str(), &record))) {
        std::fclose(record.m_pFile);
        // tell a damaged archive from a plain miss
        std::vector<ArchiveEntry> entries;
        std::string error;
        if (!ReadArchive(archivePath, options.baseOffset, &entries, &error)) Error(error);
        else Error("no entry named '" + name + "' in " + archivePath);
        return EXIT_PROBLEM;
    }

    CStream_Packer in(STREAM_READ, &record);
    const std::u16string wideOut = Wide(outPath);
    CAtomicFile file(wideOut.c_str());
    // A failure of either the entry stream or the output file is reported as a write problem on
    // outPath, using the atomic file's error code.
    if (Failed(in.Open()) || Failed(file.Open())) {
        Error(vasktool::FileMessage("write", outPath, file.GetError()));
        in.Close();
        std::fclose(record.m_pFile);
        return EXIT_PROBLEM;
    }
    CStream& out = *file.GetStream();
    bool ok = true;
    std::vector<u8> buffer(kChunk);
    // Exactly in.GetSize() bytes are copied in chunks; the loop stops after the first failed read
    // or write.
    for (u32 left = in.GetSize(); ok && left > 0;) {
        const u32 n = left < kChunk ? left : kChunk;
        if (!in.Read(buffer.data(), 1, n)) {
            Error("damaged archive: cannot read entry '" + name + "'");
            ok = false;
        } else if (errno = 0, !out.Write(buffer.data(), 1, n)) {
            Error(vasktool::FileMessage("write", outPath, errno));
            ok = false;
        }
        left -= n;
    }
    in.Close();
    std::fclose(record.m_pFile);
    // Commit runs only after a full copy; on any earlier failure it is skipped and EXIT_PROBLEM is
    // returned.
    if (ok && Failed(file.Commit())) {
        Error(vasktool::FileMessage("write", outPath, file.GetError()));
        ok = false;
    }
    return ok ? 0 : EXIT_PROBLEM;
}

// ---- writing an archive ---------------------------------------------------

struct Input {
    std::string name;
    std::string path;
    std::string origin;  // where it was given, for messages
    // Zero until Create measures the file; CopyInput then copies exactly this many bytes, so a
    // file that shrank in between fails as a read error.
    u32 size = 0;
};

// Lines split on '\n' with one trailing '\r' removed; line numbers count every line, skipped ones
// too, so messages match an editor's numbering.
bool ReadList(const std::string& listPath, std::vector<Input>* inputs, std::string* error) {
    std::string text;
    if (!vasktool::ReadInputFile(listPath, &text, error)) {
        *error = "list file: " + *error;
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(listPath).parent_path();
    std::size_t start = 0;
    // A last line without a newline is still read, while a final newline adds no empty line.
    for (u32 lineNumber = 1; start < text.size(); ++lineNumber) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a '#' in the first column marks a comment; an indented one is parsed as a NAME=FILE
        // line.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        const std::string where = listPath + ":" + std::to_string(lineNumber);
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            *error = where + ": expected NAME=FILE";
            return false;
        }
        Input input;
        // The name runs to the first '=' and the path is everything after it, neither trimmed, so
        // "a = b" gives name "a " and path " b".
        input.name = line.substr(0, eq);
        const std::filesystem::path file = line.substr(eq + 1);
        // Relative paths are joined to the list's folder: in lists/set.txt, "x=data/y.bin" becomes
        // lists/data/y.bin.
        input.path = (file.is_absolute() ? file : folder / file).string();
        input.origin = where;
        inputs->push_back(input);
    }
    return true;
}

// Returns an empty string for an acceptable name, else a message; only bytes 0x20 to 0x7E pass,
// and an over-long name is quoted by its first 40 bytes.
std::string CheckName(const std::string& name) {
    if (name.empty()) return "empty entry name";
    if (name.size() > PACKER_MAX_NAME)
        return "entry name longer than " + std::to_string(PACKER_MAX_NAME) + " bytes: " +
               name.substr(0, 40) + "...";
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F)
            return "entry name is not printable ASCII: " + Printable(name.data(), name.size());
    }
    return std::string();
}

bool WriteEntryHeader(CStream& out, const std::string& name, u32 dataSize) {
    // Entry heads are written with the data size that follows; the count entry passes 0.
    return PackerWriteEntryHead(&out, name.data(), static_cast<u32>(name.size()), dataSize);
}

bool CopyInput(CStream& out, const std::string& outPath, const Input& input, std::string* error) {
    const std::u16string widePath = Wide(input.path);
    CStream_File in(STREAM_READ, widePath.c_str());
    errno = 0;
    if (Failed(in.Open())) {
        *error = vasktool::FileMessage("open", input.path, errno);
        return false;
    }
    std::vector<u8> buffer(kChunk);
    for (u32 left = input.size; left > 0;) {
        const u32 n = left < kChunk ? left : kChunk;
        if (!in.Read(buffer.data(), 1, n)) {
            *error = "cannot read " + input.path + " (did it change?)";
            return false;
        }
        if (errno = 0, !out.Write(buffer.data(), 1, n)) {
            *error = vasktool::FileMessage("write", outPath, errno ? errno : EIO);
            return false;
        }
        left -= n;
    }
    return true;
}

int Create(const Options& options) {
    // Create validates everything, measures every input, then writes through an atomic file and
    // discards it on any failure.
    if (options.positional.empty()) return UsageError("create needs an output file");
    const std::string& outPath = options.positional[0];

    std::vector<Input> inputs;
    for (std::size_t i = 1; i < options.positional.size(); ++i) {
        const std::string& arg = options.positional[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) return UsageError("expected NAME=FILE: " + arg);
        // The "argument " prefix of origin is tested when a name fails its check, so command-line
        // names are reported without it.
        inputs.push_back({arg.substr(0, eq), arg.substr(eq + 1), "argument " + arg, 0});
    }
    std::string error;
    for (const std::string& list : options.lists) {
        if (!ReadList(list, &inputs, &error)) {
            Error(error);
            return EXIT_PROBLEM;
        }
    }

    // Everything is checked before the output is touched.
    for (const Input& input : inputs) {
        const std::string problem = CheckName(input.name);
        if (!problem.empty()) {
            // rfind with position 0 tests only for a prefix: list origins get "path:line: " before
            // the problem.
            Error(input.origin.rfind("argument", 0) == 0 ? problem : input.origin + ": " + problem);
            return EXIT_PROBLEM;
        }
    }
    // Names are already checked as printable ASCII, so byte order and char comparison agree;
    // sorting also puts duplicates next to each other for the single pass below.
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.name < b.name; });
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        if (inputs[i].name == inputs[i - 1].name) {
            Error("duplicate entry name: " + inputs[i].name);
            return EXIT_PROBLEM;
        }
    }
    const std::filesystem::path nativeOut = NativePath(Wide(outPath).c_str());
    for (Input& input : inputs) {
        std::error_code ec;
        // With an error_code, equivalent yields false when either path does not exist, so a
        // not-yet-created output passes this check.
        if (std::filesystem::equivalent(nativeOut, NativePath(Wide(input.path).c_str()), ec)) {
            Error("the output file is also an input: " + input.path);
            return EXIT_PROBLEM;
        }
        const std::u16string widePath = Wide(input.path);
        CStream_File in(STREAM_READ, widePath.c_str());
        errno = 0;
        if (Failed(in.Open())) return g_pArgs->FileProblem("open", input.path, errno);
        const i64 size = FileSize(in.GetFile());
        // A negative size means FileSize failed; sizes above kMaxDataSize are rejected so the u32
        // cast below keeps the value.
        if (size < 0 || size > i64(kMaxDataSize)) {
            Error(size < 0 ? vasktool::FileMessage("read", input.path, errno)
                           : "too large for an entry: " + input.path);
            return EXIT_PROBLEM;
        }
        input.size = static_cast<u32>(size);
        // The input is closed after measuring and opened again by CopyInput while writing.
        in.Close();
    }

    // The archive is written beside its final place and takes it only when whole:
    // a failed run leaves an older archive as it was.
    CAtomicFile file(Wide(outPath).c_str());
    if (Failed(file.Open())) return g_pArgs->FileProblem("write", outPath, file.GetError());
    CStream& out = *file.GetStream();
    // Shared by every write step; EIO stands in when errno stayed 0.
    const auto writeFailed = [&]() { error = vasktool::FileMessage("write", outPath, errno ? errno : EIO); };
    errno = 0;
    bool ok = true;
    if (options.baseOffset) {
        const std::vector<u8> zeros(kChunk, 0);
        // Padding goes in chunks: a base offset of 100000 writes 65536 then 34464 zero bytes.
        for (u32 left = options.baseOffset; ok && left > 0;) {
            const u32 n = left < kChunk ? left : kChunk;
            ok = out.Write(zeros.data(), 1, n);
            left -= n;
        }
        if (!ok) writeFailed();
    }
    if (ok && options.count) {
        // With three inputs the count entry is named "*=3"; it precedes the sorted entries and
        // carries no data.
        ok = WriteEntryHeader(out, "*=" + std::to_string(inputs.size()), 0);
        if (!ok) writeFailed();
    }
    for (const Input& input : inputs) {
        // The first failure stops all further writing, with its message already in error.
        if (!ok) break;
        ok = WriteEntryHeader(out, input.name, input.size);
        if (!ok) writeFailed();
        else ok = CopyInput(out, outPath, input, &error);
    }
    if (ok && Failed(file.Commit())) {
        ok = false;
        error = vasktool::FileMessage("write", outPath, file.GetError());
    }
    if (!ok) {
        // Any failure discards the temporary output so the existing file at outPath stays
        // unchanged.
        file.Discard();
        Error(error + " (" + outPath + " left as it was)");
        return EXIT_PROBLEM;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vasktool::CToolArgs args("vask-pak", kUsage);
    // Must be set before any helper above is called.
    g_pArgs = &args;
    args.Parse(argc, argv, 1, {{"--base-offset", true}, {"--count", false}, {"--list", true, true}});
    // A non-negative answer is an exit code chosen by CToolArgs itself, returned without running a
    // command.
    if (const int answer = args.Answer(); answer >= 0) return answer;
    if (args.Positional().empty()) return UsageError("missing command");
    const std::string command = args.Positional()[0];
    if (command == "help") return args.Help();
    const bool create = command == "create";
    if (!create && command != "list" && command != "extract")
        return UsageError("unknown command: " + vasktool::Printable(command));
    // --count and --list belong only to create, while --base-offset is accepted by all three
    // commands.
    if (!create && (args.Has("--count") || args.Has("--list")))
        return UsageError((args.Has("--count") ? "--count" : "--list") + std::string(" belongs to create"));
    Options options;
    options.positional.assign(args.Positional().begin() + 1, args.Positional().end());
    options.lists = args.Values("--list");
    options.count = args.Has("--count");
    // ParseNumber bounds the value to 0 through 4294967295, the full u32 range of baseOffset.
    if (args.Has("--base-offset") &&
        !vasktool::ParseNumber(args.Value("--base-offset"), 0, 0xFFFFFFFFu, &options.baseOffset))
        return UsageError("--base-offset: not a number from 0 to 4294967295: " + args.Value("--base-offset"));
    if (create) return Create(options);
    if (command == "list") return List(options);
    // After the checks above, the only command left is extract.
    return Extract(options);
}
