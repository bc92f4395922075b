/*
 * Talks to a web scoring server through an HTTP client made by the network engine, to register or
 * log in the user and to upload the finish times of each profile. QueueScores builds one signed
 * set_score request per finished, unsent profile into an allocated block held in m_Queue. Send
 * runs Request, the callback only stores the reply, and OnResponse then acts on it according to
 * m_nState: it marks the profile sent and saves it, then asks the menus to carry on or closes the
 * sequence with a dialog. Init must come before any send; Release destroys the client and frees
 * the queue.
 */
#include "Kestrune/web/WebScoring.h"

#include <cstring>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/web/Md5.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskNetwork/NetworkEngine.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kCrcDigits = 32;
constexpr char16_t kCrcField[] = u"&crc=";

// An unknown platform falls back to the Win32 row's name.
const char16_t* PlatformId(u32 platform) {
    const PlatformRow* row = GetPlatformRow(platform);
    return (row ? row : &PlatformTable[PLATFORM_WIN32])->m_szUpperName;
}

// An exact byte match with no terminator, so "1" does not match "10".
bool ReplyIs(const u8* data, u32 length, const char* text) {
    const u32 size = StringLengthA(text);
    return length == size && std::memcmp(data, text, size) == 0;
}

// Ends the menus' sequence on a result dialog.
void EndSequence(CMenus* menus, i32 dialog) {
    if (!menus) return;
    menus->m_nWebStep = 0;
    menus->OpenDialog(dialog, 0);
}

}  // namespace

// Frames are divided by 30 and truncated. One hour, two minutes and 450 frames give 15 + (2 + 60)
// · 60 = 3735 seconds.
u32 WebScoreSeconds(const PlayTime& time) {
    if (IsNoTime(time)) return 0;
    // Frames below one minute; anything out of that range counts as none of them.
    const f32 frames = time.m_fFrames;
    const u32 seconds = frames >= 0.0f && frames < PLAY_TIME_FRAMES_PER_MINUTE ? static_cast<u32>(frames / 30.0f) : 0;
    return seconds + (static_cast<u32>(time.m_nMinutes) + 60u * time.m_nHours) * 60u;
}

CWebScoring::~CWebScoring() { FreeQueue(); }

Result CWebScoring::Init() {
    CNetworkEngine* engine = NetworkEngineOf(ManagedWorldOf(m_pContext));
    if (!engine) return ERR_FAIL;
    m_pClient = engine->CreateClientHTTP(&CWebScoring::OnHttpResponse, this);
    return m_pClient ? ERR_OK : ERR_FAIL;
}

Result CWebScoring::Release() {
    CNetworkEngine* engine = NetworkEngineOf(ManagedWorldOf(m_pContext));
    if (engine && m_pClient) engine->DestroyClientHTTP(m_pClient);
    m_pClient = nullptr;
    m_nState = WEBSCORING_IDLE;
    FreeQueue();
    return ERR_OK;
}

// Queue entries are block pointers stored as integers; each is freed before the list is cleared.
void CWebScoring::FreeQueue() {
    for (uintptr_t block = m_Queue.GetFirst(); block; block = m_Queue.GetNext()) MemFree(reinterpret_cast<void*>(block));
    m_Queue.RemoveAll();
}

// The reply only counts if the callback ran during Request. It is moved into a local, with the
// flag cleared, before OnResponse, so m_Reply is empty for any later request.
Result CWebScoring::Send(const char16_t* request) {
    // The text may live in a queued block that the reply frees.
    const std::u16string copy = request ? request : u"";
    m_Reply.clear();
    m_bReplied = false;
    const Result result = m_pClient ? m_pClient->Request(copy.c_str()) : ERR_FAIL;
    if (Failed(result) || !m_bReplied) {
        m_nState = WEBSCORING_IDLE;
        return ERR_FAIL;
    }
    const std::string reply = std::move(m_Reply);
    m_bReplied = false;
    OnResponse(reinterpret_cast<const u8*>(reply.data()), static_cast<u32>(reply.size()));
    return ERR_OK;
}

Result CWebScoring::SendSetUser() {
    const GameData* data = m_pContext->m_pGameData;
    m_nState = WEBSCORING_SET_USER;
    if (!data) {
        m_nState = WEBSCORING_IDLE;
        return ERR_FAIL;
    }
    const std::u16string request =
        FormatToString(u"%s?action=set_user&login=%s&password=%s&email=%s", data->m_szWebScoringServerUrl,
                       data->m_szWebLogin, data->m_szWebPassword, data->m_szWebEmail);
    // An account request that is too long fails before anything is sent.
    if (request.size() >= WEB_ACCOUNT_REQUEST_UNITS) {
        m_nState = WEBSCORING_IDLE;
        return ERR_FAIL;
    }
    return Send(request.c_str());
}

bool CWebScoring::HasScoresToSend() const {
    const GameData* data = m_pContext->m_pGameData;
    if (!data) return false;
    for (const ProfileRecord& record : data->m_aProfiles) {
        if (record.m_bFinished && !record.m_bScoreSent) return true;
    }
    return false;
}

// Rebuilds the queue from scratch. A profile whose block fails is left out and makes the result
// ERR_FAIL, while the others stay queued.
Result CWebScoring::QueueScores() {
    FreeQueue();
    const GameData* data = m_pContext->m_pGameData;
    if (!data) return ERR_FAIL;
    Result result = ERR_OK;
    for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
        const ProfileRecord& record = data->m_aProfiles[slot];
        if (!record.m_bFinished || record.m_bScoreSent) continue;
        auto* block = static_cast<u8*>(MemCalloc(1, WEB_SCORE_BLOCK_SIZE));
        // A request that does not fit stays unqueued and its profile unsent.
        if (!block || Failed(BuildSetScoreRequest(slot, block)) ||
            Failed(m_Queue.AddTail(reinterpret_cast<uintptr_t>(block), 0))) {
            MemFree(block);
            result = ERR_FAIL;
            continue;
        }
        // PopScore reads this byte back to learn which profile the head reply belongs to.
        block[WEB_SCORE_SLOT_OFFSET] = static_cast<u8>(slot);
    }
    return result;
}

Result CWebScoring::SendNextScore() {
    const uintptr_t head = m_Queue.GetFirst();
    if (!head) return ERR_FAIL;
    m_nState = WEBSCORING_SET_SCORE;
    // The head block begins with the request text that BuildSetScoreRequest wrote.
    return Send(reinterpret_cast<const char16_t*>(head));
}

// Returns WEB_SCORE_NO_SLOT when the queue is empty; otherwise removes and frees the head block.
u8 CWebScoring::PopScore() {
    const uintptr_t head = m_Queue.GetFirst();
    if (!head) return WEB_SCORE_NO_SLOT;
    m_Queue.Remove(head);
    auto* block = reinterpret_cast<u8*>(head);
    const u8 slot = block[WEB_SCORE_SLOT_OFFSET];
    MemFree(block);
    return slot;
}

void CWebScoring::Cancel() { m_nState = WEBSCORING_IDLE; }

void CWebScoring::OnHttpResponse(const u8* data, u32 length, void* user) {
    auto* self = static_cast<CWebScoring*>(user);
    if (!self) return;
    // Only noted here: the reply is handled once Request has returned.
    self->m_Reply.assign(reinterpret_cast<const char*>(data), data ? length : 0);
    self->m_bReplied = true;
}

// A set_user reply of 1, 2, -1 or -2 picks a dialog, and any other reply gives the error dialog; 1
// and 2 also mark the game registered. A set_score reply of 1 or 2 pops the head, marks that
// profile sent and saves it, then closes the sequence if the queue is empty or starts the next
// send. Any other reply ends the sequence and drops the head, so that profile stays unsent. In
// other states the reply is ignored.
void CWebScoring::OnResponse(const u8* data, u32 length) {
    if (!data) length = 0;
    GameContext* world = GameOf(m_pContext);
    GameData* game = m_pContext->m_pGameData;
    CMenus* menus = world ? world->m_pMenuDialog.get() : nullptr;
    switch (m_nState) {
    case WEBSCORING_SET_USER: {
        i32 dialog = DLG_WEB_ERROR;
        if (ReplyIs(data, length, "1")) {
            dialog = DLG_WEB_REGISTERED;
        } else if (ReplyIs(data, length, "2")) {
            dialog = DLG_WEB_LOGGED_IN;
        } else if (ReplyIs(data, length, "-1")) {
            dialog = DLG_WEB_BAD_LOGIN;
        } else if (ReplyIs(data, length, "-2")) {
            dialog = DLG_WEB_BAD_EMAIL;
        }
        if ((dialog == DLG_WEB_REGISTERED || dialog == DLG_WEB_LOGGED_IN) && game) game->m_bWebRegistered = 1;
        EndSequence(menus, dialog);
        break;
    }
    case WEBSCORING_SET_SCORE:
        if (ReplyIs(data, length, "1") || ReplyIs(data, length, "2")) {
            const u8 slot = PopScore();
            if (slot < PROFILE_COUNT && game) {
                game->m_aProfiles[slot].m_bScoreSent = 1;
                if (world) world->AutoSaveProfile(slot);
            }
            if (m_Queue.IsEmpty()) {
                EndSequence(menus, DLG_WEB_SENT);
            } else if (menus) {
                menus->StartScoreSending();
            }
        } else {
            const bool refused = ReplyIs(data, length, "-1") || ReplyIs(data, length, "-2") || ReplyIs(data, length, "-3");
            EndSequence(menus, refused ? DLG_WEB_SEND_REFUSED : DLG_WEB_ERROR);
            PopScore();
        }
        break;
    default:
        break;
    }
}

// Builds the URL with login, platform, game name and data version, then one score and one mode per
// level, then the finish date and time. Both loops stop once the text reaches
// WEB_SCORE_TEXT_UNITS. The crc is taken over everything before it and appended last.
Result CWebScoring::BuildSetScoreRequest(u32 slot, u8* block) {
    const GameData* data = m_pContext->m_pGameData;
    const GameContext* world = GameOf(m_pContext);
    if (!block || !data || !world || slot >= PROFILE_COUNT) return ERR_FAIL;
    const ProfileRecord& record = data->m_aProfiles[slot];
    std::u16string request = FormatToString(
        u"%s?action=set_score&login=%s&password=%s&plateforme=%s&jeu=%s&version=%d", data->m_szWebScoringServerUrl,
        data->m_szWebLogin, data->m_szWebPassword, PlatformId(world->m_nPlatform), world->m_szGameName,
        static_cast<i32>(data->m_nDataVersion));
    const u32 levels = world->m_nLevelCount;
    for (u32 i = 1; i <= levels && request.size() < WEB_SCORE_TEXT_UNITS; ++i) {
        const u32 seconds = record.m_pLevelTimes ? WebScoreSeconds(record.m_pLevelTimes[i - 1]) : 0;
        request += FormatToString(u"&score%d=%d", static_cast<i32>(i), static_cast<i32>(seconds));
    }
    for (u32 i = 1; i <= levels && request.size() < WEB_SCORE_TEXT_UNITS; ++i) {
        request += FormatToString(u"&mode%d=story", static_cast<i32>(i));
    }
    request += FormatToString(u"&date=%04d-%02d-%02d_%02d%02d%02d", static_cast<i32>(record.m_nFinishYear),
                              static_cast<i32>(record.m_nFinishMonth), static_cast<i32>(record.m_nFinishDay),
                              static_cast<i32>(record.m_nFinishHour), static_cast<i32>(record.m_nFinishMinute),
                              static_cast<i32>(record.m_nFinishSecond));
    // Leaves room for a terminator, the five units of "&crc=" and 32 digits. A budget of 1024
    // units would leave 986.
    constexpr std::size_t kSigned = WEB_SCORE_TEXT_UNITS - 1 - (std::size(kCrcField) - 1) - kCrcDigits;
    if (request.size() > kSigned) return ERR_FAIL;
    char16_t crc[kCrcDigits + 1] = {};
    AppendCrc(request.c_str(), crc);
    request += kCrcField;
    request += crc;
    std::memcpy(block, request.c_str(), (request.size() + 1) * sizeof(char16_t));
    return ERR_OK;
}

// Takes MD5 over the key bytes followed by the request narrowed to single bytes, and writes it as
// 32 lowercase hex digits, high nibble first, then a terminator.
void CWebScoring::AppendCrc(const char16_t* request, char16_t* out) {
    char narrow[WEB_SCORE_TEXT_UNITS] = {};
    WideToNarrow(request, narrow, sizeof(narrow));
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const u8*>(WEB_SCORING_KEY), StringLengthA(WEB_SCORING_KEY));
    MD5Update(&context, reinterpret_cast<const u8*>(narrow), StringLengthA(narrow));
    u8 digest[16];
    MD5Final(digest, &context);
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (u32 i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    out[kCrcDigits] = 0;
}
