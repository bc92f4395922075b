#include "VaskNetwork/NetworkClientHTTPWin32.h"

#include "platform/WinInet.h"

Result CNetworkClientHTTPWin32::Release() {
    Close();
    return CNetworkClientHTTP::Release();
}

Result CNetworkClientHTTPWin32::Request(const char16_t* url) {
    // One byte beyond the most a read delivers, so that a zero always ends
    // the reply for callbacks that take it as text.
    u8 block[HTTP_RESPONSE_MAX + 1] = {};
    HINTERNET session =
        InternetOpenW(HTTP_USER_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return ERR_FAIL;
    HINTERNET request = InternetOpenUrlW(session, url, nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    if (!request) {
        InternetCloseHandle(session);
        return ERR_FAIL;
    }
    DWORD read = 0;
    // One read only: a longer reply is cut here.
    if (InternetReadFile(request, block, HTTP_RESPONSE_MAX, &read) && m_pfnCallback) {
        m_pfnCallback(block, read, m_pUser);
    }
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    return ERR_OK;
}

Result CNetworkClientHTTPWin32::Close() { return ERR_OK; }
