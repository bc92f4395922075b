#include "VaskUtils/AtomicFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "VaskUtils/Path.h"

namespace {

// "dir/name.tmp.ext" for "dir/name.ext"; "dir/name.tmp" without an extension.
std::u16string TempPathFor(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"/\\");
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of(u'.');
    // a leading dot names a hidden file, not an extension
    if (dot == std::u16string::npos || dot <= nameStart) return path + u".tmp";
    return path.substr(0, dot) + u".tmp" + path.substr(dot);
}

}  // namespace

CAtomicFile::CAtomicFile(const char16_t* path) : m_Path(path ? path : u""), m_TempPath(TempPathFor(m_Path)) {}

CAtomicFile::~CAtomicFile() {
    if (!m_bCommitted) Discard();
}

Result CAtomicFile::Open() {
    if (m_pStream || m_Path.empty()) return ERR_FAIL;
    auto stream = std::make_unique<CStream_File>(STREAM_WRITE, m_TempPath.c_str());
    errno = 0;
    if (Failed(stream->Open())) {
        m_nError = errno;
        return ERR_FAIL;
    }
    m_pStream = std::move(stream);
    return ERR_OK;
}

CStream* CAtomicFile::GetStream() { return m_pStream.get(); }

std::FILE* CAtomicFile::GetFile() { return m_pStream ? m_pStream->GetFile() : nullptr; }

Result CAtomicFile::Commit() {
    if (m_bCommitted || m_Path.empty()) return ERR_FAIL;
    if (m_pStream) {
        std::FILE* file = m_pStream->GetFile();
        errno = 0;
        const bool written = file && std::fflush(file) == 0 && !std::ferror(file);
        const int error = errno;
        m_pStream->Close();
        m_pStream.reset();
        if (!written) {
            m_nError = error ? error : EIO;
            Discard();
            return ERR_FAIL;
        }
    }
    std::error_code ec;
    std::filesystem::rename(NativePath(m_TempPath.c_str()), NativePath(m_Path.c_str()), ec);
    if (ec) {
        m_nError = ec.value();
        Discard();
        return ERR_FAIL;
    }
    m_bCommitted = true;
    return ERR_OK;
}

void CAtomicFile::Discard() {
    m_pStream.reset();
    std::error_code ec;
    if (!m_TempPath.empty()) std::filesystem::remove(NativePath(m_TempPath.c_str()), ec);
}

Result WriteWholeFile(const char16_t* path, const void* bytes, std::size_t size, int* error) {
    CAtomicFile file(path);
    bool ok = Succeeded(file.Open());
    if (ok && size > 0) {
        errno = 0;
        ok = std::fwrite(bytes, 1, size, file.GetFile()) == size;
        if (!ok) {
            if (error) *error = errno ? errno : EIO;
            return ERR_FAIL;
        }
    }
    ok = ok && Succeeded(file.Commit());
    if (!ok && error) *error = file.GetError();
    return ok ? ERR_OK : ERR_FAIL;
}
