#pragma once
// Programs started by the tests: a child process with its own folder,
// environment and output files, and an X server of the test's own.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vasktest {

// Variables set for a child over the test program's own environment.
using Env = std::map<std::string, std::string>;

// An environment value that removes the variable instead.
extern const std::string kUnset;

constexpr int kChildDeadlineMs = 30000;
// What Wait gives for a child that never started (fork failed).
constexpr int kChildNotStarted = -1000;

// Waits until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int ms = kChildDeadlineMs);

// One thread of a child: its id, its name (as /proc gives it) and its user
// and system time so far.
struct ThreadCpu {
    pid_t tid;
    std::string name;
    double seconds;
};

// A child process with its own folder, environment and output files
// (OUTPUTS.out, OUTPUTS.err); with ownGroup it leads a process group, as a
// command started from a shell does. It dies with the test program and is
// killed when the object goes.
class Child {
public:
    Child(const std::string& exe, const std::vector<std::string>& args, const std::filesystem::path& cwd,
          const Env& env, const std::filesystem::path& outputs, bool ownGroup = false);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Running();
    // The exit code (a signal death gives -signal), 1000 when it did not end
    // in time, or kChildNotStarted when it never started.
    int Wait(int ms = kChildDeadlineMs);
    void Signal(int sig);
    // As Ctrl+C in a terminal: the signal goes to the child's whole process group.
    void SignalGroup(int sig);
    pid_t Pid() const { return m_Pid; }
    // User and system time so far, in seconds (from /proc while it runs).
    double CpuSeconds() const;
    // The peak resident set of an ended child in KiB; 0 until it ends.
    long PeakResidentKb() const { return m_nPeakKb; }
    // The same per thread, for the threads alive now (none once it ended).
    std::vector<ThreadCpu> ThreadCpuSeconds() const;
    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t m_Pid = -1;
    bool m_bDone = false;
    int m_nStatus = 0;
    long m_nPeakKb = 0;
    std::string m_Out, m_Err;
};

// A display number that no X server uses now.
int FreeDisplayNumber();

bool ProcessAlive(pid_t pid);

// The children of a process with the given command name.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name);

// An X server of the test's own, ended with the object (or before, by the test).
// The server picks a free display itself and writes its number once it takes
// connections, so no other server can take the number between a check and the
// start, and no client connects too early.
class OwnXServer {
public:
    // screen: "WxHxDEPTH", as Xvfb takes it.
    explicit OwnXServer(const std::filesystem::path& dir, const std::string& screen = "1024x768x24");
    // A killed server would leave its lock file behind.
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    std::string Name() const { return ":" + std::to_string(m_nDisplay); }
    bool Ready() const { return m_bReady; }
    Child& Server() { return m_Server; }

private:
    Child m_Server;
    int m_nDisplay = -1;
    bool m_bReady = false;
};

}  // namespace vasktest
