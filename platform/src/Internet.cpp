// The Internet calls over libcurl: each request runs one whole transfer into
// memory when it is opened, so reads and closes never touch the network.
#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "platform/Text.h"
#include "platform/WinInet.h"

namespace {

// One type serves both kinds of handle: m_bRequest tells them apart, a session uses only m_Agent,
// and a request uses m_Body with m_nPosition as its read cursor.
struct InternetHandle {
    bool m_bRequest = false;
    std::string m_Agent;  // sessions
    std::string m_Body;   // requests
    std::size_t m_nPosition = 0;
};

std::mutex g_HandlesLock;
// Every HINTERNET handed out is registered here and looked up before use, so an unknown or closed
// handle makes the call fail instead of being dereferenced; g_HandlesLock guards the set.
std::set<InternetHandle*> g_Handles;
// Read by each Fetch as it starts, so InternetSetTimeouts affects only requests opened afterwards.
std::atomic<DWORD> g_ConnectMs{15000};
std::atomic<DWORD> g_TotalMs{30000};

// Takes ownership: if registering fails for lack of memory the handle is deleted and null
// returned, so no handle exists that close would reject.
InternetHandle* Adopt(InternetHandle* handle) {
    if (!handle) return nullptr;
    try {
        std::lock_guard<std::mutex> lock(g_HandlesLock);
        g_Handles.insert(handle);
    } catch (const std::bad_alloc&) {
        delete handle;
        return nullptr;
    }
    return handle;
}

InternetHandle* FindHandle(HINTERNET handle) {
    std::lock_guard<std::mutex> lock(g_HandlesLock);
    auto it = g_Handles.find(static_cast<InternetHandle*>(handle));
    return it == g_Handles.end() ? nullptr : *it;
}

// The static local runs curl_global_init once; a failure is remembered and every later open fails.
bool CurlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// What WinInet would canonicalise; everything else (including existing
// escapes) goes through unchanged.
std::string EscapeUrl(LPCWSTR url) {
    // Each byte of the UTF-8 form that is a control, space, DEL or above 0x7F becomes %XX, e.g. a
    // space gives "%20" and U+00E9 (bytes 0xC3 0xA9) gives "%C3%A9"; '%' itself is kept.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : Utf16ToUtf8(url)) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Only the text is folded to lower case, so the prefix must already be lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Without an explicit scheme libcurl would guess one; WinInet refuses.
bool IsHttpUrl(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

struct BodySink {
    std::string* m_pBody;
    // Set when the limit cut the body, so Fetch can tell that deliberate stop from a failed
    // transfer.
    bool m_bFull;
};

// Stops the transfer once the body limit is reached: nobody reads further.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    // The body never exceeds the limit, because at most room bytes are ever appended. Example:
    // limit 10, body 8, chunk 5 appends 2 and returns 0, which libcurl reports as
    // CURLE_WRITE_ERROR.
    const std::size_t room = INTERNET_BODY_LIMIT - sink->m_pBody->size();
    try {
        if (n > room) {
            sink->m_pBody->append(data, room);
            sink->m_bFull = true;
            return 0;
        }
        sink->m_pBody->append(data, n);
    } catch (const std::bad_alloc&) {
        // A failed allocation also stops the transfer, but leaves m_bFull false, so Fetch reports
        // failure.
        return 0;
    }
    return n;
}

// The whole GET into `body`; false when no reply came.
bool Fetch(const std::string& url, const std::string& agent, std::string* body) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    BodySink sink{body, false};
    // The && chain stops at the first option libcurl refuses; redirects are followed only to http
    // or https.
    bool set = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_MAXREDIRS, INTERNET_MAX_REDIRECTS) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(g_ConnectMs.load())) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(g_TotalMs.load())) ==
                   CURLE_OK &&
               // no alarm signals behind the program's back
               curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (set && !agent.empty()) {
        set = curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK;
    }
    const CURLcode code = set ? curl_easy_perform(curl) : CURLE_FAILED_INIT;
    curl_easy_cleanup(curl);
    // A body cut at the limit still counts as a reply; an HTTP error status is a reply too, since
    // no option makes libcurl fail on it.
    return code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.m_bFull);
}

}  // namespace

HINTERNET InternetOpenW(LPCWSTR agent, DWORD, LPCWSTR, LPCWSTR, DWORD) {
    auto* session = new (std::nothrow) InternetHandle;
    if (!session) return nullptr;
    try {
        // A null agent becomes empty, and Fetch then sets no User-Agent.
        session->m_Agent = Utf16ToUtf8(agent ? agent : u"");
    } catch (const std::bad_alloc&) {
        delete session;
        return nullptr;
    }
    return Adopt(session);
}

HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR, DWORD, DWORD, DWORD_PTR) {
    const InternetHandle* s = FindHandle(session);
    // The handle must be a registered session, not a request.
    if (!s || s->m_bRequest || !url || !CurlReady()) return nullptr;
    auto* request = new (std::nothrow) InternetHandle;
    if (!request) return nullptr;
    request->m_bRequest = true;
    bool fetched = false;
    try {
        const std::string address = EscapeUrl(url);
        // The whole download happens here and blocks for up to the timeouts; URLs without an http
        // or https scheme fail before any transfer.
        fetched = IsHttpUrl(address) && Fetch(address, s->m_Agent, &request->m_Body);
    } catch (const std::bad_alloc&) {
        fetched = false;
    }
    if (!fetched) {
        delete request;
        return nullptr;
    }
    return Adopt(request);
}

BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, DWORD* read) {
    InternetHandle* r = FindHandle(request);
    // A zero-length read may pass a null buffer.
    if (!r || !r->m_bRequest || !read || (!buffer && toRead > 0)) return FALSE;
    const std::size_t left = r->m_Body.size() - r->m_nPosition;
    const std::size_t n = left < toRead ? left : toRead;
    if (n > 0) std::memcpy(buffer, r->m_Body.data() + r->m_nPosition, n);
    r->m_nPosition += n;
    *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    auto* h = static_cast<InternetHandle*>(handle);
    {
        std::lock_guard<std::mutex> lock(g_HandlesLock);
        // An unknown handle or a second close returns FALSE without touching memory; the delete
        // happens outside the lock.
        if (!h || g_Handles.erase(h) == 0) return FALSE;
    }
    delete h;
    return TRUE;
}

void InternetSetTimeouts(DWORD connectMs, DWORD totalMs) {
    g_ConnectMs = connectMs;
    g_TotalMs = totalMs;
}

std::size_t InternetOpenHandleCount() {
    std::lock_guard<std::mutex> lock(g_HandlesLock);
    return g_Handles.size();
}
