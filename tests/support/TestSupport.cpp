/*
 * Implements the helpers declared in TestSupport.h as scoped objects. Each constructor changes
 * some process state and the destructor puts it back: an environment variable, the soft file-size
 * limit with its SIGXFSZ disposition, the stderr descriptor, or a temporary folder. Both
 * RunCommand forms go through RunRedirected, which reads all of the command's stdout through popen
 * before pclose gives the status. The three-argument form also uses a TempDir: it sends stderr to
 * a file there and reads the file once the command has ended.
 */
#include "TestSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace vasktest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_Name(name) {
    // The old value is copied before setenv or unsetenv changes it. If the variable was unset,
    // m_Old stays empty, so the destructor removes the variable instead of setting it to an empty
    // string.
    if (const char* old = std::getenv(name)) m_Old = old;
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_Old) {
        setenv(m_Name, m_Old->c_str(), 1);
    } else {
        unsetenv(m_Name);
    }
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is saved and changed. The hard limit goes back to setrlimit as getrlimit
    // returned it.
    m_nOld = limit.rlim_cur;
    // the refusal would otherwise end the process
    m_OldSignal = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    // The limit is read again so that the hard limit passed back is the current one, with only the
    // soft limit reset. The signal disposition is restored after the limit.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_nOld;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_OldSignal);
}

PipedStderr::PipedStderr() {
    // Flushing first keeps bytes that stdio has already buffered out of the pipe, so Take returns
    // only what was written while the object lived.
    std::fflush(stderr);
    // If pipe fails, m_nSaved stays -1 and Take returns an empty string without touching
    // descriptor 2.
    if (pipe(m_Pipe) != 0) return;
    m_nSaved = dup(2);
    dup2(m_Pipe[1], 2);
    // After dup2, descriptor 2 holds the only copy of the write end. So when Take puts stderr
    // back, the write end closes and the read loop stops at end of file instead of waiting.
    close(m_Pipe[1]);
}

std::string PipedStderr::Take() {
    // A second call, such as the destructor's after an explicit Take, returns empty here.
    if (m_nSaved < 0) return "";
    std::fflush(stderr);
    dup2(m_nSaved, 2);
    close(m_nSaved);
    m_nSaved = -1;
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(m_Pipe[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, n);
    close(m_Pipe[0]);
    return text;
}

TempDir::TempDir() {
    std::random_device rd;
    // Each attempt names the folder from the process id and a random number. create_directory
    // returns false when the name already exists, so a clash tries again, and after 100 clashes
    // the process aborts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto p = std::filesystem::temp_directory_path() /
                 ("vask-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) {
            m_Path = p;
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_Path, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    auto p = m_Path / name;
    // A name may hold subfolders; for example, "a/b.bin" creates the folder a first.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

std::string ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path BuildPath(const std::string& relative) {
    const char* dir = std::getenv("VASK_BIN_DIR");
    return std::filesystem::path(dir ? dir : ".") / relative;
}

namespace {

// Runs a shell command whose stderr the redirection sends somewhere; returns
// its exit status and its stdout.
int RunRedirected(const std::string& command, const std::string& redirection, std::string* out) {
    std::FILE* pipe = ::popen((command + " " + redirection).c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buf;
    std::string text;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) text.append(buf.data(), n);
    const int status = ::pclose(pipe);
    if (out) *out = text;
    // A command ended by a signal reports -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunCommand(const std::string& command, std::string* output) { return RunRedirected(command, "2>&1", output); }

int RunCommand(const std::string& command, std::string* out, std::string* err) {
    TempDir dir;
    const std::filesystem::path errFile = dir / "stderr";
    // The stderr file is read before dir goes out of scope, which removes the folder along with
    // the file.
    const int status = RunRedirected(command, "2>'" + errFile.string() + "'", out);
    if (err) *err = ReadFileBytes(errFile);
    return status;
}

}  // namespace vasktest
