#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread, one request per
// connection, answered by the test's handler and closed.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vasktest {

struct HttpRequest {
    std::string m_Method;
    std::string m_Target;                          // as sent: path and query
    std::map<std::string, std::string> m_Headers;  // names in lower case
};

struct HttpReply {
    int m_nStatus = 200;
    std::string m_Body;
    std::vector<std::pair<std::string, std::string>> m_Headers;
    // Read the request and never answer, until the client gives up or the server stops.
    bool m_bSilent = false;
};

class HttpTestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // Listens on an ephemeral port; the handler runs on the server's thread.
    explicit HttpTestServer(Handler handler);
    // Stops serving and waits for the thread.
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool Listening() const { return m_nListen >= 0; }
    int Port() const { return m_nPort; }
    // "http://127.0.0.1:<port>" followed by the target.
    std::string Url(const std::string& target) const;
    // The requests that arrived so far, in order.
    std::vector<HttpRequest> Requests() const;

private:
    void Serve();
    void Answer(int connection);

    Handler m_Handler;
    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_Lock;
    std::vector<HttpRequest> m_Requests;
    std::thread m_Thread;
};

// A loopback port on which nothing listens, so that connections are refused.
int ClosedLoopbackPort();

}  // namespace vasktest
