// The web scoring client's replies over arbitrary bytes, through the HTTP
// callback as the network client delivers them: an account reply registers
// only on "1" or "2"; a score reply takes the head request off the queue
// and marks its profile sent only on "1" or "2"; a reply that arrives idle
// changes nothing.
//
// Input: byte 0 picks how many finished profiles wait (0 to 3); then up to
// eight replies, each a byte (bits 0-1: awaited by the account request, a
// score request or nothing; bits 2-7: the length) and the reply's bytes.
//
// Seeds: the answers of the scoring service of the game's tests
// (Kestrune/tests/ScoringService.cpp): "1", "2", "-1", "-2", "-3", "0".
#include <string>

#include "Kestrune/game/GameData.h"
#include "Kestrune/web/WebScoring.h"
#include "Vask3D/WorldContext.h"
#include "VaskNetwork/NetworkClientHTTP.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kMaxReplies = 8;

// Answers each request with the reply set before it, calling back inside
// Request as the real client does; the reply's string keeps the zero after it.
class CReplyClient : public CNetworkClientHTTP {
public:
    using CNetworkClientHTTP::CNetworkClientHTTP;
    Result Request(const char16_t*) override {
        if (m_pfnCallback) m_pfnCallback(reinterpret_cast<const u8*>(m_Reply.data()), u32(m_Reply.size()), m_pUser);
        return ERR_OK;
    }
    std::string m_Reply;
};

struct Client {
    WorldContext context{};
    GameData data{};
    CWebScoring web{&context};
    CReplyClient http{&context};

    Client() {
        context.m_pGameData = &data;
        StringCopy(data.m_szWebScoringServerUrl, u"http://127.0.0.1/score.php");
        StringCopy(data.m_szWebLogin, u"player");
        StringCopy(data.m_szWebPassword, u"secret");
        StringCopy(data.m_szWebEmail, u"player@example.org");
        http.m_pfnCallback = &CWebScoring::OnHttpResponse;
        http.m_pUser = &web;
        web.m_pClient = &http;
    }
    // As QueueScores leaves them: one block per waiting slot, in slot order.
    void Queue(u32 slots) {
        while (!web.m_Queue.IsEmpty()) web.PopScore();
        for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
            data.m_aProfiles[slot].m_bFinished = slot < slots;
            data.m_aProfiles[slot].m_bScoreSent = 0;
            if (slot >= slots) continue;
            auto* block = static_cast<u8*>(MemCalloc(1, WEB_SCORE_BLOCK_SIZE));
            if (!block) __builtin_trap();
            StringCopy(reinterpret_cast<char16_t*>(block), WEB_SCORE_TEXT_UNITS, u"http://127.0.0.1/score.php?action=set_score");
            block[WEB_SCORE_SLOT_OFFSET] = static_cast<u8>(slot);
            if (Failed(web.m_Queue.AddTail(reinterpret_cast<uintptr_t>(block), 0))) __builtin_trap();
        }
    }
};

bool Accepted(const std::string& reply) { return reply == "1" || reply == "2"; }

u32 ScoresSent(const GameData& data) {
    u32 sent = 0;
    for (const ProfileRecord& record : data.m_aProfiles) sent += record.m_bScoreSent;
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size < 1 || size > 1 + kMaxReplies * 64) return 0;
    static Client* client = new Client;
    CWebScoring& web = client->web;
    client->Queue(data[0] % (PROFILE_COUNT + 1));
    std::size_t at = 1;
    for (u32 replies = 0; at < size && replies < kMaxReplies; ++replies) {
        const u8 head = data[at++];
        const std::size_t length = std::min<std::size_t>(head >> 2, size - at);
        const std::string reply(reinterpret_cast<const char*>(data + at), length);
        at += length;
        client->http.m_Reply = reply;
        const u32 waiting = web.m_Queue.GetCount();
        const u32 sent = ScoresSent(client->data);
        switch (head & 3) {
            case 0:
                client->data.m_bWebRegistered = 0;
                if (Failed(web.SendSetUser())) __builtin_trap();
                if (client->data.m_bWebRegistered != (Accepted(reply) ? 1 : 0)) __builtin_trap();
                break;
            case 1:
                if (Failed(web.SendNextScore())) {
                    // nothing is sent with an empty queue
                    if (waiting) __builtin_trap();
                    break;
                }
                if (web.m_Queue.GetCount() + 1 != waiting) __builtin_trap();
                if (ScoresSent(client->data) != sent + (Accepted(reply) ? 1 : 0)) __builtin_trap();
                break;
            default:
                web.Cancel();
                web.OnResponse(data + at - length, static_cast<u32>(length));
                if (web.m_Queue.GetCount() != waiting || ScoresSent(client->data) != sent) __builtin_trap();
                break;
        }
    }
    return 0;
}
