#pragma once
// Helpers shared by the tests: temporary folders and paths of built tools.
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

// The build folder (VASK_BIN_DIR, set by CTest) joined with a relative path.
std::filesystem::path BuildPath(const std::string& relative);

// Runs a shell command; returns its exit status and fills output (stdout+stderr).
int RunCommand(const std::string& command, std::string* output = nullptr);
// The same with stdout and stderr apart.
int RunCommand(const std::string& command, std::string* out, std::string* err);

}  // namespace vasktest
