#pragma once
// An HTTP client that sends nothing: it records each address and answers
// from a list, calling back inside Request as the real client does; and a
// network engine that hands it out.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "VaskNetwork/NetworkEngine.h"

namespace vasktest {

struct FakeHttpAnswer {
    enum Kind {
        Bytes,    // the callback gets them (cut as the real client cuts), Request 0
        NoReply,  // Request 0 without a callback, as after a failed read
        Fail,     // Request ERR_FAIL without a callback
    };
    Kind m_eKind = Bytes;
    std::string m_Bytes;
};

inline FakeHttpAnswer ReplyBytes(std::string bytes) { return {FakeHttpAnswer::Bytes, std::move(bytes)}; }
inline FakeHttpAnswer NoReply() { return {FakeHttpAnswer::NoReply, {}}; }
inline FakeHttpAnswer RequestFails() { return {FakeHttpAnswer::Fail, {}}; }

class CFakeHttpClient : public CNetworkClientHTTP {
public:
    using CNetworkClientHTTP::CNetworkClientHTTP;

    // With the list empty a request gets no reply.
    Result Request(const char16_t* url) override {
        m_Addresses.emplace_back(url ? url : u"");
        if (m_Answers.empty()) return ERR_OK;
        const FakeHttpAnswer answer = m_Answers.front();
        m_Answers.pop_front();
        if (answer.m_eKind == FakeHttpAnswer::Fail) return ERR_FAIL;
        if (answer.m_eKind == FakeHttpAnswer::NoReply) return ERR_OK;
        // The real client's block: the reply, cut to its largest size, then zeros.
        std::vector<u8> block(HTTP_RESPONSE_MAX + 1, 0);
        const u32 length = static_cast<u32>(std::min<std::size_t>(answer.m_Bytes.size(), HTTP_RESPONSE_MAX));
        std::copy_n(answer.m_Bytes.begin(), length, block.begin());
        if (m_pfnCallback) m_pfnCallback(block.data(), length, m_pUser);
        return ERR_OK;
    }

    std::vector<std::u16string> m_Addresses;
    std::deque<FakeHttpAnswer> m_Answers;
};

class CFakeNetworkEngine : public CNetworkEngine {
public:
    using CNetworkEngine::CNetworkEngine;

    CNetworkClientHTTP* CreateClientHTTP(HTTPResponseCallback callback, void* user) override {
        auto* client = new (std::nothrow) CFakeHttpClient(m_pContext);
        if (client) {
            client->m_pfnCallback = callback;
            client->m_pUser = user;
        }
        m_pClient = Succeeded(Adopt(m_listNertworkClientHTTP, client)) ? client : nullptr;
        return m_pClient;
    }
    Result DestroyClientHTTP(CNetworkClientHTTP* client) override {
        if (client == m_pClient) m_pClient = nullptr;
        return Discard(m_listNertworkClientHTTP, client);
    }

    CFakeHttpClient* m_pClient = nullptr;  // the last one handed out
};

}  // namespace vasktest
