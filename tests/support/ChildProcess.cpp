#include "ChildProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace vasktest {

const std::string kUnset = "\x01unset";

bool WaitFor(const std::function<bool()>& condition, int ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Child::Child(const std::string& exe, const std::vector<std::string>& args, const fs::path& cwd, const Env& env,
             const fs::path& outputs, bool ownGroup) {
    m_Out = outputs.string() + ".out";
    m_Err = outputs.string() + ".err";
    // Everything the child needs is prepared before fork.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
    }
    for (const auto& [k, v] : env) {
        if (v != kUnset) envText.push_back(k + "=" + v);
    }
    std::vector<char*> envp, argv;
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {exe};
    argText.insert(argText.end(), args.begin(), args.end());
    for (std::string& s : argText) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string dir = cwd.string();

    m_Pid = fork();
    if (m_Pid == 0) {
        // A test killed by its CTest timeout takes its children along.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (ownGroup) {
            // As a shell starts a command in the foreground: Ctrl+C reaches it.
            setpgid(0, 0);
            signal(SIGINT, SIG_DFL);
        }
        if (chdir(dir.c_str()) != 0) _exit(120);
        if (!std::freopen(m_Out.c_str(), "w", stdout) || !std::freopen(m_Err.c_str(), "w", stderr)) _exit(121);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(122);
    }
}

Child::~Child() {
    if (Running()) {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
}

bool Child::Running() {
    if (m_Pid <= 0 || m_bDone) return false;
    int status = 0;
    rusage usage{};
    if (wait4(m_Pid, &status, WNOHANG, &usage) == m_Pid) {
        m_bDone = true;
        m_nStatus = status;
        m_nPeakKb = usage.ru_maxrss;
    }
    return !m_bDone;
}

int Child::Wait(int ms) {
    // A failed fork leaves no child whose status could read as success.
    if (m_Pid <= 0) return kChildNotStarted;
    if (!WaitFor([this] { return !Running(); }, ms)) return 1000;
    if (WIFEXITED(m_nStatus)) return WEXITSTATUS(m_nStatus);
    return WIFSIGNALED(m_nStatus) ? -WTERMSIG(m_nStatus) : 999;
}

// Without a child, kill(-1, ...) would reach every process the test may signal.
void Child::Signal(int sig) {
    if (m_Pid > 0) kill(m_Pid, sig);
}

void Child::SignalGroup(int sig) {
    if (m_Pid > 0) kill(-m_Pid, sig);
}

namespace {

// User and system seconds of a /proc stat text, -1 when it cannot be read.
// The name field may hold spaces and brackets: the fields that count follow
// its last ')'.
double StatCpuSeconds(const std::string& stat, std::string* name = nullptr) {
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return -1.0;
    if (name) *name = stat.substr(open + 1, close - open - 1);
    std::istringstream in(stat.substr(close + 1));
    std::string field;
    std::vector<std::string> fields;  // from the state on: utime and stime are the 12th and 13th
    while (in >> field) fields.push_back(field);
    if (fields.size() < 13) return -1.0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

}  // namespace

double Child::CpuSeconds() const {
    return StatCpuSeconds(ReadFileBytes("/proc/" + std::to_string(m_Pid) + "/stat"));
}

std::vector<ThreadCpu> Child::ThreadCpuSeconds() const {
    std::vector<ThreadCpu> threads;
    std::error_code error;
    const fs::path tasks = "/proc/" + std::to_string(m_Pid) + "/task";
    // Threads end while the folder is read: no step may throw.
    for (fs::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        ThreadCpu t{static_cast<pid_t>(std::atol(it->path().filename().c_str())), std::string(), -1.0};
        t.seconds = StatCpuSeconds(ReadFileBytes(it->path() / "stat"), &t.name);
        // A thread that ended between the listing and the read is left out.
        if (t.tid > 0 && t.seconds >= 0.0) threads.push_back(t);
    }
    return threads;
}

std::string Child::Stdout() const { return ReadFileBytes(m_Out); }

std::string Child::Stderr() const { return ReadFileBytes(m_Err); }

int FreeDisplayNumber() {
    int display = 400 + static_cast<int>(getpid() % 200);
    while (fs::exists("/tmp/.X" + std::to_string(display) + "-lock") ||
           fs::exists("/tmp/.X11-unix/X" + std::to_string(display)))
        ++display;
    return display;
}

bool ProcessAlive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream status(ReadFileBytes(entry.path() / "status"));
        std::string line, comm;
        pid_t ppid = -1;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) comm = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("PPid:", 0) == 0) ppid = std::stoi(line.substr(5));
        }
        if (ppid == parent && comm == name) found.push_back(std::stoi(pid));
    }
    return found;
}

OwnXServer::OwnXServer(const fs::path& dir, const std::string& screen)
    : m_Server("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
               dir, {}, dir / "xvfb") {
    WaitFor([&] {
        const std::string out = m_Server.Stdout();
        if (out.find('\n') != std::string::npos) m_nDisplay = std::atoi(out.c_str());
        return m_nDisplay >= 0 || !m_Server.Running();
    });
    m_bReady = m_nDisplay >= 0 && m_Server.Running();
}

OwnXServer::~OwnXServer() {
    if (!m_Server.Running()) return;
    m_Server.Signal(SIGTERM);
    m_Server.Wait(5000);
}

}  // namespace vasktest
