// Single instance across processes: the first process to create a window of
// a class listens on an abstract-namespace socket named after the user, the
// display and the class, until it unregisters the class or ends: games on
// other displays (another seat, another Xvfb) are other instances.
// KESTRUNE_INSTANCE_NAME replaces the leading "kestrune", so that test runs
// never meet a game that a person is running. (Kept across
// DestroyWindow, so that recreating the window leaves no gap.) Another
// process finds it by connecting, and asks it to come to the front with one
// "activate" packet. Both sides check that the peer runs
// as the same user, since abstract names are open to every user. Nothing
// here blocks: the sockets are non-blocking and polled by PeekMessageW.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Internal.h"

namespace platform_detail {
namespace {

constexpr char kActivate[] = "activate";
constexpr std::size_t kMaxPending = 16;

struct Listener {
    int fd = -1;
    std::vector<int> pending;  // accepted connections whose packet has not come yet
};

std::map<std::u16string, Listener> g_listeners;

// DISPLAY without its screen number (":1" and ":1.0" are one server), or the
// SDL video driver where there is no X display.
std::string DisplayKey() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        std::string key = display;
        const std::size_t colon = key.rfind(':');
        const std::size_t dot = colon == std::string::npos ? std::string::npos : key.find('.', colon);
        if (dot != std::string::npos) key.resize(dot);
        return key;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver ? driver : "";
}

socklen_t MakeAddress(const std::u16string& classKey, sockaddr_un& addr) {
    const char* prefix = std::getenv("KESTRUNE_INSTANCE_NAME");
    std::string name = std::string(prefix && *prefix ? prefix : "kestrune") + "-" + std::to_string(getuid()) +
                       "-" + DisplayKey() + "-" + Utf16ToUtf8(classKey.c_str());
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::size_t room = sizeof(addr.sun_path) - 1;  // the leading 0 makes it abstract
    if (name.size() > room) name.resize(room);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// A connection to the listener of that class, or -1.
int Connect(const std::u16string& classKey) {
    sockaddr_un addr;
    const socklen_t len = MakeAddress(classKey, addr);
    const int fd = NewSocket();
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || !PeerIsSameUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the connection is finished with (packet read, closed or broken).
bool ReadConnection(int fd, bool& activate) {
    char buf[16];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            if (static_cast<std::size_t>(n) == sizeof kActivate - 1 && std::memcmp(buf, kActivate, n) == 0)
                activate = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
}

}  // namespace

void InstanceBind(const std::u16string& classKey) {
    if (g_listeners.count(classKey)) return;
    sockaddr_un addr;
    const socklen_t len = MakeAddress(classKey, addr);
    const int fd = NewSocket();
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || listen(fd, 8) != 0) {
        close(fd);  // another process of the class already listens
        return;
    }
    g_listeners[classKey].fd = fd;
}

void InstanceRelease(const std::u16string& classKey) {
    auto it = g_listeners.find(classKey);
    if (it == g_listeners.end()) return;
    for (int fd : it->second.pending) close(fd);
    close(it->second.fd);
    g_listeners.erase(it);
}

void InstanceReleaseAll() {
    while (!g_listeners.empty()) InstanceRelease(g_listeners.begin()->first);
}

bool InstanceBound() { return !g_listeners.empty(); }

bool InstanceOwns(const std::u16string& classKey) { return g_listeners.count(classKey) != 0; }

bool InstanceExists(const std::u16string& classKey) {
    const int fd = Connect(classKey);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool InstanceSendActivate(const std::u16string& classKey) {
    const int fd = Connect(classKey);
    if (fd < 0) return false;
    const bool sent = send(fd, kActivate, sizeof kActivate - 1, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
    close(fd);
    return sent;
}

void InstancePoll() {
    std::vector<std::u16string> activate;
    for (auto& [classKey, listener] : g_listeners) {
        // Polled many times a frame: an accept on an empty queue makes and
        // drops a socket in the kernel, a look at the queue does not.
        pollfd ready{listener.fd, POLLIN, 0};
        const bool waiting = poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN);
        while (waiting) {
            const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            if (!PeerIsSameUser(fd)) {
                close(fd);
                continue;
            }
            if (listener.pending.size() >= kMaxPending) {
                close(listener.pending.front());
                listener.pending.erase(listener.pending.begin());
            }
            listener.pending.push_back(fd);
        }
        bool wanted = false;
        for (auto it = listener.pending.begin(); it != listener.pending.end();) {
            if (ReadConnection(*it, wanted)) {
                close(*it);
                it = listener.pending.erase(it);
            } else {
                ++it;
            }
        }
        if (wanted) activate.push_back(classKey);
    }
    // Raising sends messages whose handlers may unregister classes: not while iterating.
    for (const auto& classKey : activate) BringToFront(classKey);
}

}  // namespace platform_detail
