#pragma once
// The web scoring client: registers the player's account with the game's
// scoring service and sends the signed play times of finished profiles, one
// request at a time, turning each one-line reply into a result dialog.
#include <string>

#include "Vask3D_ToolBox/ManagedObject.h"
#include "VaskNetwork/NetworkClientHTTP.h"
#include "VaskUtils/FIFOList.h"

struct PlayTime;

enum WebScoringState : u32 {
    WEBSCORING_IDLE = 0,
    WEBSCORING_SET_USER = 1,   // account reply awaited
    WEBSCORING_SET_SCORE = 2,  // score reply awaited
};

// A queued score request: the wide text (at most 4,095 units and a 0) in the
// first 8,192 bytes, the profile slot at byte 8,192.
constexpr u32 WEB_SCORE_TEXT_UNITS = 4096;
constexpr u32 WEB_SCORE_BLOCK_SIZE = 8194;
constexpr u32 WEB_SCORE_SLOT_OFFSET = 8192;
// The account request: a 259-unit address, the fixed text and the longest
// login, password and e-mail.
constexpr u32 WEB_ACCOUNT_REQUEST_UNITS = 356;
constexpr u8 WEB_SCORE_NO_SLOT = 0xFF;
// The signing key the scoring service shares; three bytes.
inline constexpr char WEB_SCORING_KEY[] = "kVq";

class CWebScoring : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    ~CWebScoring() override;

    // The network engine's HTTP client; ERR_FAIL without an engine or a client.
    Result Init() override;
    // Destroys the client and frees every queued request; 0.
    Result Release() override;

    // Sends the account request; ERR_FAIL (state idle) when it cannot be
    // built or sent or no reply came. The reply is handled before it returns.
    Result SendSetUser();
    // Some profile record is finished and its score not yet sent.
    bool HasScoresToSend() const;
    // Empties the queue, then queues a request for each finished, unsent
    // profile in slot order; ERR_FAIL when some request could not be queued
    // (too long to send), the others queued all the same.
    Result QueueScores();
    // Sends the head request: ERR_FAIL with an empty queue or as SendSetUser.
    Result SendNextScore();
    // Removes the head request and returns its slot, WEB_SCORE_NO_SLOT when empty.
    u8 PopScore();
    // Back to idle: a reply that arrives later is ignored.
    void Cancel();

    static void OnHttpResponse(const u8* data, u32 length, void* user);
    // Interprets a reply in the current state (the reply table of the service).
    void OnResponse(const u8* data, u32 length);
    // Writes the slot's score request into a zero-filled block of
    // WEB_SCORE_BLOCK_SIZE bytes; ERR_FAIL, the block left empty, when the
    // request would not fit.
    Result BuildSetScoreRequest(u32 slot, u8* block);
    // The 32 lower-case hex digits of MD5(key, low byte of each unit of the request).
    static void AppendCrc(const char16_t* request, char16_t* out);

    CNetworkClientHTTP* m_pClient = nullptr;
    u32 m_nState = WEBSCORING_IDLE;
    CFIFOList m_Queue;

private:
    // Sends a copy of the text; the reply the callback recorded is handled
    // only after Request returns, so nothing it frees or queues is in use.
    Result Send(const char16_t* request);
    void FreeQueue();

    std::string m_Reply;
    bool m_bReplied = false;
};

// A level's time as the service counts it: whole seconds (30 frames a
// second), 0 for "no time".
u32 WebScoreSeconds(const PlayTime& time);
