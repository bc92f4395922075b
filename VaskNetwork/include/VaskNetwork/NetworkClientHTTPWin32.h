#pragma once
// The HTTP client over the platform's Internet calls.
#include "VaskNetwork/NetworkClientHTTP.h"

// The user agent of every request.
inline constexpr char16_t HTTP_USER_AGENT[] = u"WebForm 1";

class CNetworkClientHTTPWin32 : public CNetworkClientHTTP {
public:
    using CNetworkClientHTTP::CNetworkClientHTTP;

    // Close, then the base Release.
    Result Release() override;
    // Blocks until the reply is read. ERR_FAIL when no session could be
    // opened or the URL could not be fetched (no callback then); otherwise 0,
    // after one read and, when a callback is set and the read succeeded, the
    // callback. Each request opens and closes its own handles.
    Result Request(const char16_t* url) override;
    // Nothing stays open between requests: 0.
    virtual Result Close();
};
