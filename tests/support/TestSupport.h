#pragma once
// Helpers shared by the tests: temporary folders, paths of built tools, a
// limit on the files' size and standard error caught in a pipe.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vasktest {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }
    // Writes bytes to a file in the folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path m_Path;
};

// Sets (or, with no value, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::optional<std::string>& value)
        : ScopedEnv(name, value ? value->c_str() : nullptr) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

std::string ReadFileBytes(const std::filesystem::path& p);

// While the object lives, no file this process writes grows past bytes: the
// system refuses what would pass it ("File too large"), as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t m_nOld = 0;
    void (*m_OldSignal)(int) = nullptr;
};

// Standard error through a pipe while the object lives: a file (as gtest's
// capture uses) could take no bytes under a FileSizeLimit.
class PipedStderr {
public:
    PipedStderr();
    ~PipedStderr() { Take(); }
    PipedStderr(const PipedStderr&) = delete;
    PipedStderr& operator=(const PipedStderr&) = delete;

    // What was written so far (a few lines at most, which the pipe holds); stderr is back.
    std::string Take();

private:
    int m_Pipe[2] = {-1, -1};
    int m_nSaved = -1;
};

// The build folder (VASK_BIN_DIR, set by CTest) joined with a relative path.
std::filesystem::path BuildPath(const std::string& relative);

// Runs a shell command; returns its exit status and fills output (stdout+stderr).
int RunCommand(const std::string& command, std::string* output = nullptr);
// The same with stdout and stderr apart.
int RunCommand(const std::string& command, std::string* out, std::string* err);

}  // namespace vasktest
