#pragma once
// The Internet calls the network engine makes, over libcurl: a session that
// holds the user agent, and one blocking HTTP GET per request handle whose
// body is then read from memory. Redirects are followed, HTTP error pages
// are delivered like any reply, only http and https are spoken, the proxy
// comes from the environment (http_proxy, https_proxy, no_proxy), and the
// URL's spaces, control characters and non-ASCII bytes are percent-encoded,
// because the game builds its addresses without escaping.
#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

using HINTERNET = void*;
using DWORD_PTR = std::uintptr_t;

// Accepted and ignored: the proxy always comes from the environment.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
// Accepted and ignored: there is no local cache to bypass.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;

// Redirects followed before a request gives up.
constexpr long INTERNET_MAX_REDIRECTS = 10;
// A request keeps at most this much of a body; reads end there.
constexpr std::size_t INTERNET_BODY_LIMIT = 65536;

// A session whose requests send `agent` (null or empty: no User-Agent
// header). Proxy name, bypass list and flags are not read. Null when out of memory.
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                        DWORD flags);

// Sends the GET and waits for the whole reply (up to the time-outs). Null on
// a bad session, a URL that is not http or https, a failed name lookup or
// connection, too many redirects, a time-out, or a transfer that broke off.
// Headers, their length, the flags and the context are not read.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);

// Copies up to `toRead` bytes of the body from where the last read stopped;
// TRUE with *read = 0 at the end. FALSE for a handle that is not a request.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, DWORD* read);

// Closes a session or a request (a request outlives its session's close).
// FALSE for a null or unknown handle.
BOOL InternetCloseHandle(HINTERNET handle);

// Not Internet calls: the time-outs of later requests, in milliseconds (a
// connection attempt, and a whole request with its redirects). By default 15 s
// and 30 s, so that a silent server never freezes the game; 0 waits without limit.
void InternetSetTimeouts(DWORD connectMs, DWORD totalMs);
// How many sessions and requests are open, for tests that check each path
// closes what it opened.
std::size_t InternetOpenHandleCount();
