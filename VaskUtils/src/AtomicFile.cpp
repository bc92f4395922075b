/*
 * Writes a file by filling a temporary beside the target and renaming it over the target in
 * Commit, so the target is replaced only after the new contents have been flushed and synced.
 * Callers run Open, write through GetStream or GetFile, then Commit. The destructor calls Discard
 * unless the rename went through, so an abandoned or failed write leaves the old target in place.
 * Temporary names embed the process number and a per-process counter. Open draws a new name on a
 * collision, and RemoveStaleTemporaries parses these names to delete leftovers written before this
 * program started.
 */
#include "VaskUtils/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/File.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kTempMark = u".tmp-";
// names another writer took (left by an earlier program of the same number)
constexpr int kMaxNameTries = 100;

// Temporaries older than this were left by an earlier program.
const fs::file_time_type g_Started = fs::file_time_type::clock::now();
// Counts the temporary names drawn in this process; it is atomic so two threads never draw the
// same count.
std::atomic<u32> g_nTempCount{0};

// "dir/name.tmp-PID-N.ext" for "dir/name.ext"; "dir/name.tmp-PID-N" without an extension.
std::u16string TempPathFor(const std::u16string& path) {
    // Example: for "dir/a.b.txt" from process 123 with count 4 this gives "dir/a.b.tmp-123-4.txt".
    // Only the last dot counts as the extension, and a dot inside a folder name is ignored because
    // it falls before nameStart.
    const std::u16string mark = std::u16string(kTempMark) + FromUtf8(std::to_string(CurrentProcessId())) + u"-" +
                                FromUtf8(std::to_string(++g_nTempCount));
    const std::size_t slash = path.find_last_of(u"/\\");
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of(u'.');
    // a leading dot names a hidden file, not an extension
    if (dot == std::u16string::npos || dot <= nameStart) return path + mark;
    return path.substr(0, dot) + mark + path.substr(dot);
}

bool AllDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process number from a temporary's name; 0 for any other name.
u32 TempWriter(std::string_view name) {
    // Parses the form TempPathFor builds, so "save.tmp-123-4.dat" gives 123. A result of 0 means
    // "not a temporary". It comes from any of these: a mark at position 0 with no base name, more
    // than one dot after the mark, a missing or non-numeric count, or a process number over ten
    // digits or above the u32 range.
    const std::string mark = ToUtf8(kTempMark);
    const std::size_t at = name.rfind(mark);
    if (at == std::string_view::npos || at == 0) return 0;
    std::string_view rest = name.substr(at + mark.size());
    const std::size_t dot = rest.find('.');  // the extension, when there is one
    if (dot != std::string_view::npos && rest.find('.', dot + 1) != std::string_view::npos) return 0;
    rest = rest.substr(0, dot);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(dash + 1))) return 0;
    const std::string_view pid = rest.substr(0, dash);
    if (!AllDigits(pid) || pid.size() > 10) return 0;
    const unsigned long long n = std::stoull(std::string(pid));
    return n <= 0xFFFFFFFFull ? static_cast<u32>(n) : 0;
}

// The folder that records the target's name.
std::string FolderOf(const std::string& path) {
    // A target with no folder part, such as "out.txt", yields ".", so the folder sync in Commit
    // still gets a folder.
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

// A null path becomes empty, and Open and Commit then refuse. The first temporary name is chosen
// here; Open replaces it on each retry.
CAtomicFile::CAtomicFile(const char16_t* path) : m_Path(path ? path : u""), m_TempPath(TempPathFor(m_Path)) {}

CAtomicFile::~CAtomicFile() {
    if (!m_bCommitted) Discard();
}

Result CAtomicFile::Open() {
    // Fails while a stream is already open or when there is no target path.
    if (m_pStream || m_Path.empty()) return ERR_FAIL;
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        if (tries > 0) m_TempPath = TempPathFor(m_Path);
        errno = 0;
        // made only when the name is free; then it is this writer's to open
        std::FILE* made = OpenFile(m_TempPath.c_str(), "wbx");
        if (!made) {
            m_nError = errno;
            // EEXIST means another writer holds the name, so the loop draws a new counter value,
            // up to kMaxNameTries names. Any other error ends the attempt.
            if (m_nError == EEXIST) continue;
            break;
        }
        // The exclusive create only reserves the name. The file is then closed and reopened for
        // writing through CStream_File, which is what GetStream and GetFile hand out.
        std::fclose(made);
        auto stream = std::make_unique<CStream_File>(STREAM_WRITE, m_TempPath.c_str());
        errno = 0;
        if (Succeeded(stream->Open())) {
            m_pStream = std::move(stream);
            return ERR_OK;
        }
        m_nError = errno;
        // Removes the empty temporary that this call created before giving up.
        Discard();
        break;
    }
    // no temporary of this writer's: Discard must not remove another's
    m_TempPath.clear();
    return ERR_FAIL;
}

CStream* CAtomicFile::GetStream() { return m_pStream.get(); }

std::FILE* CAtomicFile::GetFile() { return m_pStream ? m_pStream->GetFile() : nullptr; }

Result CAtomicFile::Commit() {
    // Refuses a second Commit and an object without a target or temporary path.
    if (m_bCommitted || m_Path.empty() || m_TempPath.empty()) return ERR_FAIL;
    const std::string temp = NativePath(m_TempPath.c_str());
    int error = 0;
    if (m_pStream) {
        std::FILE* file = m_pStream->GetFile();
        errno = 0;
        // Flushes buffered data and checks the stream's error flag before syncing to disk. A
        // failed flush that set no errno is reported as EIO, so m_nError is never left 0 on this
        // failure.
        const bool written = file && std::fflush(file) == 0 && !std::ferror(file);
        error = written ? FileSync(file) : (errno ? errno : EIO);
        // The stream is closed before the rename, so no writer handle stays open on the renamed
        // file.
        m_pStream->Close();
        m_pStream.reset();
    } else {
        // a writer that took the path closed the file itself
        error = PathSync(temp.c_str());
    }
    if (error != 0) {
        m_nError = error;
        // Any flush, sync or rename failure removes the temporary; this code has not written to
        // the target.
        Discard();
        return ERR_FAIL;
    }
    const std::string target = NativePath(m_Path.c_str());
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        m_nError = ec.value();
        Discard();
        return ERR_FAIL;
    }
    // Set right after the rename, because the temporary no longer exists under its name. The
    // destructor must therefore skip Discard, even if the folder sync below fails and Commit
    // returns ERR_FAIL.
    m_bCommitted = true;
    // Syncs the parent folder, which holds the new name entry. A failure here is reported even
    // though the new contents are already under the target name.
    error = PathSync(FolderOf(target).c_str());
    if (error != 0) {
        m_nError = error;
        return ERR_FAIL;
    }
    return ERR_OK;
}

void CAtomicFile::Discard() {
    m_pStream.reset();
    std::error_code ec;
    // Removal errors are ignored, so a temporary that was never created or was already renamed
    // causes no failure.
    if (!m_TempPath.empty()) fs::remove(NativePath(m_TempPath.c_str()), ec);
}

Result WriteWholeFile(const char16_t* path, const void* bytes, std::size_t size, int* error) {
    CAtomicFile file(path);
    bool ok = Succeeded(file.Open());
    // A zero size skips fwrite, so an empty file is committed.
    if (ok && size > 0) {
        errno = 0;
        ok = std::fwrite(bytes, 1, size, file.GetFile()) == size;
        if (!ok) {
            // Returns at once on a short write; the CAtomicFile destructor then discards the
            // temporary and the target stays unchanged.
            if (error) *error = errno ? errno : EIO;
            return ERR_FAIL;
        }
    }
    ok = ok && Succeeded(file.Commit());
    // Open or Commit failures report the stored errno-style code through GetError.
    if (!ok && error) *error = file.GetError();
    return ok ? ERR_OK : ERR_FAIL;
}

void RemoveStaleTemporaries(const char16_t* folder) {
    if (!folder || !*folder) return;
    const u32 self = CurrentProcessId();
    std::error_code ec;
    // The loop ends at the first iteration error, so an unreadable folder or entry stops the sweep
    // without throwing.
    for (fs::directory_iterator it(NativePath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const u32 writer = TempWriter(it->path().filename().string());
        std::error_code entry;
        // Names that don't parse as temporaries, and entries that aren't regular files, are left
        // alone.
        if (writer == 0 || !it->is_regular_file(entry)) continue;
        const fs::file_time_type written = it->last_write_time(entry);
        // Only temporaries last written before this program started are candidates; newer ones may
        // belong to a live writer in this program.
        if (entry || written >= g_Started) continue;
        // a number reused by this program cannot be writing what predates it
        if (writer != self && ProcessRunning(writer)) continue;
        fs::remove(it->path(), entry);
    }
}
