// HTTP requests against a real server on 127.0.0.1: what arrives at the
// callback, what the server saw, and the failures that make no call and
// leave no handle open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "HttpTestServer.h"
#include "Vask3D/3DWorld.h"
#include "VaskNetwork/NetworkEngineWin32.h"
#include "platform/WinInet.h"

namespace {

using vasktest::HttpReply;
using vasktest::HttpRequest;

// Bytes that show where a cut happened.
std::string Pattern(std::size_t size) {
    // Letters a to z repeat, so byte i is 'a' + i % 26. Pattern(28) is the alphabet followed by
    // "ab", and a body cut at any length still equals a shorter Pattern.
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// The fourth field is true only for /silent, whose test expects the request to run into the
// timeout. Each other target gives a fixed status, body or redirect, and an unknown target echoes
// itself so that tests can see the path as the server received it.
HttpReply Route(const HttpRequest& request) {
    const std::string& t = request.m_Target;
    if (t == "/hello") return {200, "Hello, world", {}, false};
    if (t == "/exact") return {200, Pattern(HTTP_RESPONSE_MAX), {}, false};
    if (t == "/long") return {200, Pattern(20000), {}, false};
    if (t == "/huge") return {200, Pattern(INTERNET_BODY_LIMIT * 3), {}, false};
    if (t == "/empty") return {200, "", {}, false};
    if (t == "/missing") return {404, "no such page", {}, false};
    if (t == "/failing") return {500, "-3", {}, false};
    if (t == "/moved") return {302, "", {{"Location", "/hello"}}, false};
    if (t == "/loop") return {302, "", {{"Location", "/loop"}}, false};
    if (t == "/silent") return {200, "", {}, true};
    if (t == "/agent") {
        auto it = request.m_Headers.find("user-agent");
        return {200, it == request.m_Headers.end() ? "(none)" : it->second, {}, false};
    }
    return {200, "seen " + t, {}, false};  // echoes what arrived
}

// The callback's last call overwrites every field except calls, which counts up across requests
// until a test resets it with received = {}.
struct Received {
    int calls = 0;
    std::string bytes;
    u32 length = 0;
    bool zeroAfter = false;
    bool blockZeroed = false;  // the whole block past the reply
};

void Capture(const u8* data, u32 length, void* user) {
    auto* r = static_cast<Received*>(user);
    r->calls++;
    r->length = length;
    r->bytes.assign(reinterpret_cast<const char*>(data), length);
    // Reading data[length] is valid only because the client's block holds one byte more than a
    // read can deliver.
    r->zeroAfter = data[length] == 0;
    r->blockZeroed = true;
    // Checks bytes length through HTTP_RESPONSE_MAX inclusive; for "Hello, world" that means byte
    // 12 up to the end of the block, so leftovers from an earlier reply would be caught.
    for (u32 i = length; i <= HTTP_RESPONSE_MAX; ++i) r->blockZeroed = r->blockZeroed && data[i] == 0;
}

// Widens byte by byte, which is right only for ASCII; the escaping test builds its non-ASCII paths
// as char16_t literals instead.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// With these limits a silent server costs about 1.5 s instead of the long wait that the values
// restored in TearDown allow.
constexpr DWORD kConnectMs = 2000;
constexpr DWORD kTotalMs = 1500;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy from the environment must not carry loopback requests away.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // The timeouts are process-wide, so SetUp sets them for each test and TearDown puts back
        // 15000 and 30000.
        InternetSetTimeouts(kConnectMs, kTotalMs);
        ASSERT_TRUE(server.Listening());
        client = engine.CreateClientHTTP(&Capture, &received);
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override {
        // Request closes both of its handles on every path, so any count above zero here means a
        // path leaked one.
        EXPECT_EQ(InternetOpenHandleCount(), 0u) << "a handle was left open";
        InternetSetTimeouts(15000, 30000);
    }

    Result Get(const std::string& target) { return client->Request(Wide(server.Url(target)).c_str()); }

    // Members are built in this order and destroyed in reverse. The world comes before the engine
    // that uses its context, and the engine's destructor releases the client while the server
    // still runs.
    vasktest::HttpTestServer server{&Route};
    CWorld world;
    CNetworkEngineWin32 engine{world.m_pContext};
    Received received;
    CNetworkClientHTTP* client = nullptr;
};

TEST_F(HttpClientTest, RepliesArriveOnceWithTheirLengthAndAZeroAfter) {
    const std::string exact = Pattern(HTTP_RESPONSE_MAX);
    struct Case {
        const char* label;
        const char* target;
        std::string expected;
    };
    // "/exact", "/long" and "/huge" all expect the same HTTP_RESPONSE_MAX bytes, because the
    // client reads only once. Error pages count as replies, because the client returns ERR_OK
    // whenever the request opens.
    const Case cases[] = {
        {"short text", "/hello", "Hello, world"},
        {"exactly the most a read delivers", "/exact", exact},
        {"20000 bytes, cut", "/long", exact},
        {"past the stand-in's body limit, cut", "/huge", exact},
        {"empty", "/empty", ""},
        {"a 404 page is still a reply", "/missing", "no such page"},
        {"a 500 page is still a reply", "/failing", "-3"},
        {"a redirect is followed", "/moved", "Hello, world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        received = {};
        EXPECT_EQ(Get(c.target), ERR_OK);
        EXPECT_EQ(received.calls, 1);
        EXPECT_EQ(received.length, c.expected.size());
        EXPECT_EQ(received.bytes, c.expected);
        EXPECT_TRUE(received.zeroAfter) << "a text callback must find its end inside the block";
        EXPECT_TRUE(received.blockZeroed);
    }
}

// The server stores header names in lower case, so both the echoed body and the recorded request
// show the exact user agent that the client sends.
TEST_F(HttpClientTest, SendsAGetWithTheGamesUserAgent) {
    ASSERT_EQ(Get("/agent"), ERR_OK);
    EXPECT_EQ(received.bytes, "WebForm 1");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_Method, "GET");
    EXPECT_EQ(requests[0].m_Headers.at("user-agent"), "WebForm 1");
}

TEST_F(HttpClientTest, UnsafeCharactersOfTheUrlAreEscaped) {
    struct Case {
        const char16_t* path;
        const char* seen;
    };
    // Spaces, non-ASCII characters (as UTF-8 bytes), tab and 0x7F reach the server
    // percent-escaped, while an existing %XX is passed through and not escaped a second time.
    const Case cases[] = {
        {u"/score?login=John Smith&pass=a b", "/score?login=John%20Smith&pass=a%20b"},
        {u"/caf\u00e9?name=J\u00fcrgen", "/caf%C3%A9?name=J%C3%BCrgen"},
        {u"/tab\there\x7f", "/tab%09here%7F"},
        {u"/already%20escaped?a=1&b=%2F", "/already%20escaped?a=1&b=%2F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        received = {};
        // The path is joined to the server's bare URL as UTF-16, so the non-ASCII characters never
        // pass through Wide.
        const std::u16string url = Wide(server.Url("")) + c.path;
        EXPECT_EQ(client->Request(url.c_str()), ERR_OK);
        EXPECT_EQ(received.bytes, std::string("seen ") + c.seen);
    }
}

TEST_F(HttpClientTest, FailuresReturnErrFailWithoutACall) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(vasktest::ClosedLoopbackPort()) + "/hello";
    const std::string hostAndPath = server.Url("/hello").substr(std::string("http://").size());
    struct Case {
        const char* label;
        std::string url;
    };
    // Each case fails before any body is read: at the connection, after too many redirects, on a
    // scheme other than http, on a missing scheme, or on a name under ".invalid", which is
    // reserved and never resolves.
    const Case cases[] = {
        {"refused connection", refused},
        {"endless redirects", server.Url("/loop")},
        {"not http", "ftp://127.0.0.1/hello"},
        {"file", "file:///etc/hostname"},
        {"no scheme", hostAndPath},
        {"empty", ""},
        {"unresolvable host", "http://host.invalid/hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        received = {};
        EXPECT_EQ(client->Request(Wide(c.url).c_str()), ERR_FAIL);
        EXPECT_EQ(received.calls, 0);
        // Checked inside the loop so that a leak is pinned to the case that caused it, not only to
        // the whole test.
        EXPECT_EQ(InternetOpenHandleCount(), 0u);
    }
    // A null URL is passed on to InternetOpenUrlW, and the test expects it to fail there with no
    // call made.
    EXPECT_EQ(client->Request(nullptr), ERR_FAIL);
    EXPECT_EQ(received.calls, 0);
}

TEST_F(HttpClientTest, ASilentServerCostsNoMoreThanTheTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("/silent"), ERR_FAIL);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(received.calls, 0);
    // The window runs from 1400 to 4500 ms: no earlier than the total timeout allows, and within a
    // margin for a slow machine.
    EXPECT_GE(ms, kTotalMs - 100);
    EXPECT_LT(ms, kTotalMs + 3000);
    // The failure comes from the timeout on a request that did reach the server, not from a
    // refused connection.
    EXPECT_EQ(server.Requests().size(), 1u) << "the request did reach the server";
}

// The user pointer is given without a callback, so received staying untouched shows that nothing
// was called through it.
TEST_F(HttpClientTest, ANullCallbackSendsAndReadsButCallsNothing) {
    CNetworkClientHTTP* quiet = engine.CreateClientHTTP(nullptr, &received);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->Request(Wide(server.Url("/hello")).c_str()), ERR_OK);
    EXPECT_EQ(received.calls, 0);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(engine.DestroyClientHTTP(quiet), ERR_OK);
}

TEST_F(HttpClientTest, EachRequestStandsAlone) {
    EXPECT_EQ(Get("/hello"), ERR_OK);
    EXPECT_EQ(Get("/missing"), ERR_OK);
    EXPECT_EQ(Get("/hello"), ERR_OK);
    // received is not reset between the three requests, so calls adds up to 3 and bytes holds only
    // the last reply.
    EXPECT_EQ(received.calls, 3);
    EXPECT_EQ(received.bytes, "Hello, world");
    EXPECT_EQ(server.Requests().size(), 3u);
}

// The Internet calls themselves, where the client does not reach.
TEST(InternetCallsTest, BadHandlesAreRefused) {
    DWORD read = 7;
    char buffer[4];
    EXPECT_EQ(InternetOpenUrlW(nullptr, u"http://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
    EXPECT_FALSE(InternetReadFile(nullptr, buffer, sizeof(buffer), &read));
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    HINTERNET session = InternetOpenW(u"agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(InternetReadFile(session, buffer, sizeof(buffer), &read)) << "a session has no body";
    // buffer is not a handle at all, and a session is not a request, so both are refused.
    EXPECT_EQ(InternetOpenUrlW(buffer, u"http://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
    EXPECT_TRUE(InternetCloseHandle(session));
    EXPECT_FALSE(InternetCloseHandle(session)) << "closed twice";
    EXPECT_EQ(InternetOpenHandleCount(), 0u);
}

// Reads the way the client does not: with 5-byte pieces, "Hello, world" comes back as 5, 5 and 2
// bytes, and then as a successful read of 0 bytes.
TEST(InternetCallsTest, ABodyIsReadOnInPiecesUntilItsEnd) {
    setenv("no_proxy", "127.0.0.1", 1);
    vasktest::HttpTestServer server(&Route);
    ASSERT_TRUE(server.Listening());
    HINTERNET session = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    const std::u16string url = Wide(server.Url("/hello"));
    HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(request, nullptr);
    // The request outlives its session.
    EXPECT_TRUE(InternetCloseHandle(session));
    std::string body;
    char buffer[5];
    DWORD read = 0;
    while (InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0) body.append(buffer, read);
    EXPECT_EQ(body, "Hello, world");
    // At the end a read still succeeds, with read set to 0; that pair is how a reader tells the
    // end from a failure.
    EXPECT_TRUE(InternetReadFile(request, buffer, sizeof(buffer), &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_EQ(InternetOpenHandleCount(), 0u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // This session was opened with a null agent, so unlike the client's requests it sends no
    // user-agent header.
    EXPECT_EQ(requests[0].m_Headers.count("user-agent"), 0u) << "no agent, no header";
}

}  // namespace
