#pragma once
// The HTTP client of the network engine: a blocking GET whose reply is
// handed to the client's callback.
#include "VaskNetwork/NetworkObject.h"

// The most bytes of a reply that a request delivers: one read, the rest is cut.
constexpr u32 HTTP_RESPONSE_MAX = 16535;

// Receives a reply of `length` bytes (at most HTTP_RESPONSE_MAX); a zero byte
// always follows them. `data` is valid only during the call.
using HTTPResponseCallback = void (*)(const u8* data, u32 length, void* user);

class CNetworkClientHTTP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;

    // ERR_FAIL: the base sends nothing.
    virtual Result Request(const char16_t* /*url*/) { return ERR_FAIL; }

    void* m_pUser = nullptr;  // passed back to the callback
    HTTPResponseCallback m_pfnCallback = nullptr;  // null: replies are read and dropped
};
