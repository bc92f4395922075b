/*
 * Runs a loopback HTTP server for tests on one background thread. The constructor binds an
 * ephemeral port and starts Serve, which accepts one connection at a time and hands it to Answer.
 * Answer reads the request head, records it under the lock Requests uses, asks the handler for a
 * reply and writes it. The destructor raises the stop flag, which every wait checks, then joins.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <sstream>

namespace vasktest {

namespace {

// Each poll waits this long, so a raised stop flag is noticed within about this many milliseconds.
constexpr int kPollMs = 20;
// A head that passes this size without its blank line is dropped unanswered.
constexpr std::size_t kMaxRequestBytes = 65536;

// A loopback socket bound to an ephemeral port; -1 on failure.
int BindLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads back which one.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Waits for input on fd until it comes (true) or the flag is raised (false).
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, kPollMs);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

// Method and target come from the first line; each later line with a colon becomes a header, name
// lowercased and leading spaces cut from the value. A repeated name keeps its last value, and
// colonless lines, including the closing blank one, are skipped.
HttpRequest Parse(const std::string& head) {
    HttpRequest request;
    std::istringstream in(head);
    std::string line;
    std::getline(in, line);
    std::istringstream first(line);
    first >> request.m_Method >> request.m_Target;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.m_Headers[name] = value;
    }
    return request;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; send fails instead and the rest
        // is dropped.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;  // the client went away
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

HttpTestServer::HttpTestServer(Handler handler) : m_Handler(std::move(handler)) {
    m_nListen = BindLoopback(&m_nPort);
    if (m_nListen >= 0 && ::listen(m_nListen, 8) != 0) {
        ::close(m_nListen);
        m_nListen = -1;
    }
    // The thread starts only with a listening socket; otherwise Listening reports false and
    // nothing is served.
    if (m_nListen >= 0) m_Thread = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer() {
    // Raising the flag ends Serve's wait and any wait inside Answer within one poll period, so
    // join can return.
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
    if (m_nListen >= 0) ::close(m_nListen);
}

std::string HttpTestServer::Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(m_nPort) + target;
}

std::vector<HttpRequest> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests;
}

void HttpTestServer::Serve() {
    while (WaitReadable(m_nListen, m_bStop)) {
        const int connection = ::accept(m_nListen, nullptr, nullptr);
        if (connection < 0) continue;
        Answer(connection);
        ::close(connection);
    }
}

void HttpTestServer::Answer(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxRequestBytes || !WaitReadable(connection, m_bStop)) return;
        const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const HttpRequest request = Parse(head);
    {
        // The request is recorded before the handler runs, so Requests shows it even while a
        // silent reply holds the connection.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Requests.push_back(request);
    }
    const HttpReply reply = m_Handler(request);
    if (reply.m_bSilent) {
        // Until the client closes its end (recv gives 0) or the server stops.
        while (WaitReadable(connection, m_bStop) && ::recv(connection, buffer, sizeof(buffer), 0) > 0) {
        }
        return;
    }
    // The status line, Content-Length and Connection: close come first, then the handler's headers
    // in order, a blank line and the body.
    std::string out = "HTTP/1.1 " + std::to_string(reply.m_nStatus) + " " + Reason(reply.m_nStatus) +
                      "\r\nContent-Length: " + std::to_string(reply.m_Body.size()) +
                      "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.m_Headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + reply.m_Body;
    SendAll(connection, out);
}

// Binds a loopback port only to learn a free number, then closes it; 0 when binding fails.
int ClosedLoopbackPort() {
    int port = 0;
    const int fd = BindLoopback(&port);
    if (fd < 0) return 0;
    ::close(fd);  // bound but never listening: nothing answers there any more
    return port;
}

}  // namespace vasktest
