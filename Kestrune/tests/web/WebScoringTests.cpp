// The web scoring client: its digest, the exact requests it sends, how each
// reply ends the menus' sequence, and the same against a real HTTP service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeHttpClient.h"
#include "HttpTestServer.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/web/Md5.h"
#include "Kestrune/web/WebScoring.h"
#include "Kestrune/world/KestruneWorld.h"
#include "MenusClicksKit.h"
#include "ScoringService.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "VaskNetwork/NetworkEngineWin32.h"
#include "VaskUtils/UtilsString.h"
#include "platform/WinInet.h"

namespace {

using menustest::CRecordingMenus;
using vasktest::CFakeNetworkEngine;
using vasktest::NoReply;
using vasktest::ReplyBytes;
using vasktest::RequestFails;

std::string Md5Hex(const std::string& bytes, std::size_t split = std::string::npos) {
    MD5_CTX context;
    MD5Init(&context);
    const auto* data = reinterpret_cast<const u8*>(bytes.data());
    // When split is npos the first update takes the whole string and the second gets zero bytes,
    // so the one-update path still makes two MD5Update calls.
    const std::size_t first = split == std::string::npos ? bytes.size() : split;
    MD5Update(&context, data, static_cast<u32>(first));
    MD5Update(&context, data + first, static_cast<u32>(bytes.size() - first));
    u8 digest[16];
    MD5Final(digest, &context);
    std::string hex;
    // Three chars hold two hex digits and the terminator; "%02x" keeps the leading zero, so a byte
    // 0x0a becomes "0a" and the result is always 32 digits.
    char cell[3];
    for (u8 b : digest) {
        std::snprintf(cell, sizeof(cell), "%02x", b);
        hex += cell;
    }
    return hex;
}

// Each reference input is hashed whole and again split across two updates, so input buffered
// across MD5Update calls must give the same digest as a single call.
TEST(Md5Test, ReproducesTheReferenceSuiteInOneOrSplitUpdates) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string(80, ' ').replace(0, 80, "12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Around the padding's boundaries: one block or two.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.input.size()) + " bytes");
        EXPECT_EQ(Md5Hex(c.input), c.digest);
        // The splits are 0, half and one short of the end; for "abc" that is 0, 1 and 2. The empty
        // input gives 0 three times, so two empty updates are checked too.
        for (std::size_t split : {std::size_t{0}, c.input.size() / 2, c.input.size() > 0 ? c.input.size() - 1 : 0}) {
            EXPECT_EQ(Md5Hex(c.input, split), c.digest) << "split at " << split;
        }
    }
}

TEST(WebScoringCrcTest, SignsTheKeyAndTheLowByteOfEachUnitInLowerCaseHex) {
    char16_t out[33];
    // Nothing but AppendCrc's own writes can put a terminator in this 0xFF-filled buffer, so the
    // comparison also checks that it ends the 32 digits itself.
    std::memset(out, 0xFF, sizeof(out));
    // MD5 of the key bytes followed by the text.
    CWebScoring::AppendCrc(u"http://x/s?login=A&date=1", out);
    EXPECT_EQ(std::u16string(out), u"93ca1344b7416674dfc41193662625ce");
    // U+0141 and U+2041 both sign as 0x41, 'A'.
    char16_t high[33] = {};
    CWebScoring::AppendCrc(u"http://x/s?login=\u0141&date=1", high);
    EXPECT_EQ(std::u16string(high), std::u16string(out));
    CWebScoring::AppendCrc(u"http://x/s?login=\u2041&date=1", high);
    EXPECT_EQ(std::u16string(high), std::u16string(out));
}

TEST(WebScoringTimeTest, LevelTimesCountInWholeSeconds) {
    struct Case {
        PlayTime time;
        u32 seconds;
    };
    const Case cases[] = {
        {{117.0f, 2, 1}, 3723},  // 1 h 2 min 3.9 s
        {{0.0f, 0, 0}, 0},
        {{1799.0f, 0, 0}, 59},
        {{29.9f, 59, 254}, 254 * 3600 + 59 * 60},
        {PlayTimeNone(), 0},
        {{-5.0f, 1, 0}, 60},  // frames out of range count as none
    };
    for (const Case& c : cases) EXPECT_EQ(WebScoreSeconds(c.time), c.seconds);
}

// A world that was never loaded, with recording menus, the fake network
// engine and a web client on it.
struct WebWorld {
    // Wires the fake engine, the recording menus and a fresh CWebScoring into the world, then
    // fills GameData's web fields. Nothing here calls Init, so no HTTP client exists until a test
    // asks for one.
    explicit WebWorld(u32 levels = 6) {
        world.m_pNetworkEngine = &engine;
        // The raw pointer is taken before the unique_ptr moves into the world; after the move
        // `recording` is empty.
        auto recording = std::make_unique<CRecordingMenus>(world.m_pContext);
        menus = recording.get();
        world.m_pMenuDialog = std::move(recording);
        world.m_pWebScoring = std::make_unique<CWebScoring>(world.m_pContext);
        web = world.m_pWebScoring.get();
        data = world.GetGameData();
        StringCopy(data->m_szWebScoringServerUrl, u"http://scores.invalid/score");
        StringCopy(data->m_szWebLogin, u"ada");
        StringCopy(data->m_szWebPassword, u"pw");
        StringCopy(data->m_szWebEmail, u"ada@example.invalid");
        data->m_nDataVersion = 3;
        StringCopy(world.m_szGameName, u"Kestrune");
        world.m_nPlatform = PLATFORM_WIN32;
        // Every profile gets zeroed level times, so a finished profile sends 0 for each level the
        // test leaves alone.
        SetLevels(levels);
        // Profiles written by the replies go to the build's save folder.
        data->m_nPlayMode = PLAY_MODE_BONUS;
    }
    // Releases the client while the fake engine is still alive, then drops the world's pointers to
    // members that are destroyed before `world`.
    ~WebWorld() {
        web->Release();
        world.m_pWebScoring.reset();
        world.m_pMenuDialog.reset();
        world.m_pNetworkEngine = nullptr;
        // `times` is destroyed before `world` because members go in reverse order, so the profiles
        // must not keep pointers into it.
        for (ProfileRecord& r : data->m_aProfiles) r.m_pLevelTimes = nullptr;
    }
    WebWorld(const WebWorld&) = delete;
    WebWorld& operator=(const WebWorld&) = delete;

    // assign may reallocate, so every profile's m_pLevelTimes is pointed at the vector again. A
    // later call changes the level count of a live world.
    void SetLevels(u32 levels) {
        world.m_nLevelCount = levels;
        for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
            times[slot].assign(levels, PlayTime{0.0f, 0, 0});
            data->m_aProfiles[slot].m_pLevelTimes = times[slot].data();
        }
    }
    // Marks a slot finished, sets or clears its sent flag and stamps a fixed finish time. The
    // score request prints that time as its date field.
    void Finish(u32 slot, bool sent = false) {
        ProfileRecord& r = data->m_aProfiles[slot];
        r.m_bFinished = 1;
        r.m_bScoreSent = sent ? 1 : 0;
        r.m_nFinishYear = 2026;
        r.m_nFinishMonth = 3;
        r.m_nFinishDay = 7;
        r.m_nFinishHour = 9;
        r.m_nFinishMinute = 5;
        r.m_nFinishSecond = 4;
    }
    // Null until Init asks the fake engine for a client, and again after Release hands it back.
    vasktest::CFakeHttpClient* Client() { return engine.m_pClient; }
    // Draws frames of the menus' web sequence.
    void Frames(u32 count) {
        for (u32 i = 0; i < count; ++i) menus->StepWebScoring();
    }
    // Walks the queue with GetFirst and GetNext, reading a block as a null-terminated UTF-16
    // request. It returns an empty string past the end and leaves the queue's cursor moved.
    std::u16string Queued(u32 index) {
        uintptr_t block = web->m_Queue.GetFirst();
        for (u32 i = 0; i < index && block; ++i) block = web->m_Queue.GetNext();
        return block ? std::u16string(reinterpret_cast<const char16_t*>(block)) : std::u16string();
    }

    CKestruneWorld world;
    menustest::WorldParts parts{world, false};
    // Declared after `world`, so the world's context exists when the engine is built.
    CFakeNetworkEngine engine{world.m_pContext};
    CRecordingMenus* menus = nullptr;
    CWebScoring* web = nullptr;
    GameData* data = nullptr;
    std::vector<PlayTime> times[PROFILE_COUNT];
};

// Runs Init in the constructor for tests that need a client before the menus run.
struct InitedWebWorld : WebWorld {
    explicit InitedWebWorld(u32 levels = 6) : WebWorld(levels) {
        EXPECT_EQ(web->Init(), ERR_OK);
        EXPECT_NE(Client(), nullptr);
    }
};

// Builds the expected signed form of a request, using the same AppendCrc the client uses, with
// "&crc=" and the 32 digits appended.
std::u16string Signed(const std::u16string& request) {
    char16_t crc[33] = {};
    CWebScoring::AppendCrc(request.c_str(), crc);
    return request + u"&crc=" + crc;
}

// Slot 1 has level 1 at 3723 s and level 3 at no time, sent as 0. Level 6 has 10 min and 45
// frames: 600 + 1.5 s truncated gives 601.
TEST(WebScoringRequestTest, ScoreRequestCarriesEveryLevelInOrderAndIsSigned) {
    InitedWebWorld w;
    w.Finish(1);
    w.times[1][0] = {117.0f, 2, 1};
    w.times[1][2] = PlayTimeNone();
    w.times[1][5] = {45.0f, 10, 0};
    ASSERT_EQ(w.web->QueueScores(), ERR_OK);
    ASSERT_EQ(w.web->m_Queue.GetCount(), 1u);
    const std::u16string body =
        u"http://scores.invalid/score?action=set_score&login=ada&password=pw&plateforme=WIN32&jeu=Kestrune&version=3"
        u"&score1=3723&score2=0&score3=0&score4=0&score5=0&score6=601"
        u"&mode1=story&mode2=story&mode3=story&mode4=story&mode5=story&mode6=story&date=2026-03-07_090504";
    EXPECT_EQ(w.Queued(0), Signed(body));
    // The queued block keeps its slot after the text, at WEB_SCORE_SLOT_OFFSET: byte 1 followed by
    // byte 0 for slot 1.
    const auto* block = reinterpret_cast<const u8*>(w.web->m_Queue.GetFirst());
    EXPECT_EQ(block[WEB_SCORE_SLOT_OFFSET], 1);
    EXPECT_EQ(block[WEB_SCORE_SLOT_OFFSET + 1], 0);
}

// The account request goes straight to the client with the space in the password as it is, and
// nothing is queued.
TEST(WebScoringRequestTest, AccountRequestIsSentUnescapedAndWhole) {
    InitedWebWorld w;
    StringCopy(w.data->m_szWebPassword, u"my pass");
    w.Client()->m_Answers.push_back(ReplyBytes("1"));
    ASSERT_EQ(w.web->SendSetUser(), ERR_OK);
    ASSERT_EQ(w.Client()->m_Addresses.size(), 1u);
    EXPECT_EQ(w.Client()->m_Addresses[0],
              u"http://scores.invalid/score?action=set_user&login=ada&password=my pass&email=ada@example.invalid");

    // The longest address and fields: 355 units, nothing cut.
    const std::u16string address = u"http://" + std::u16string(GAME_DATA_PATH_UNITS - 1 - 7, u'a');
    // Each field is filled to one unit under its buffer size. The 355 units are those full fields
    // plus the fixed field names, and none of them is shortened.
    StringCopy(w.data->m_szWebScoringServerUrl, address.c_str());
    StringCopy(w.data->m_szWebLogin, std::u16string(WEB_LOGIN_UNITS - 1, u'l').c_str());
    StringCopy(w.data->m_szWebPassword, std::u16string(WEB_PASSWORD_UNITS - 1, u'p').c_str());
    const std::u16string email = std::u16string(WEB_EMAIL_UNITS - 3, u'e') + u"@x";
    StringCopy(w.data->m_szWebEmail, email.c_str());
    w.Client()->m_Answers.push_back(ReplyBytes("2"));
    ASSERT_EQ(w.web->SendSetUser(), ERR_OK);
    ASSERT_EQ(w.Client()->m_Addresses.size(), 2u);
    EXPECT_EQ(w.Client()->m_Addresses[1].size(), 355u);
    EXPECT_EQ(w.Client()->m_Addresses[1], address + u"?action=set_user&login=" + std::u16string(12, u'l') +
                                              u"&password=" + std::u16string(12, u'p') + u"&email=" + email);
}

// With 200 levels the score text does not fit, so nothing is queued. The menus jump to the error
// dialog at step 0, later frames send nothing, and the profile stays unsent.
TEST(WebScoringRequestTest, ScoreRequestTooLongToSendEndsInTheErrorDialogUnsent) {
    InitedWebWorld w(200);
    w.Finish(0);
    w.menus->StartScoreSending();
    EXPECT_TRUE(w.web->m_Queue.IsEmpty());
    EXPECT_EQ(w.menus->m_nWebStep, 0u);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_ERROR);
    w.Frames(4);
    EXPECT_TRUE(w.Client()->m_Addresses.empty());
    EXPECT_EQ(w.data->m_aProfiles[0].m_bScoreSent, 0);
    // 130 levels still fit.
    w.SetLevels(130);
    // After shrinking to 130 levels the same profile queues, and its text stays under
    // WEB_SCORE_TEXT_UNITS.
    EXPECT_EQ(w.web->QueueScores(), ERR_OK);
    EXPECT_LT(w.Queued(0).size(), WEB_SCORE_TEXT_UNITS);
}

// Slots are finished out of order and slot 1 is already sent, so only 0 and 2 may be queued, in
// slot order.
TEST(WebScoringQueueTest, QueuesFinishedUnsentProfilesInSlotOrder) {
    InitedWebWorld w;
    w.Finish(2);
    w.Finish(0);
    w.Finish(1, true);
    EXPECT_TRUE(w.web->HasScoresToSend());
    ASSERT_EQ(w.web->QueueScores(), ERR_OK);
    ASSERT_EQ(w.web->QueueScores(), ERR_OK) << "queueing again replaces the queue";
    EXPECT_EQ(w.web->m_Queue.GetCount(), 2u);
    // PopScore hands out the queued slots in order, then WEB_SCORE_NO_SLOT once the queue is
    // empty.
    EXPECT_EQ(w.web->PopScore(), 0);
    EXPECT_EQ(w.web->PopScore(), 2);
    EXPECT_EQ(w.web->PopScore(), WEB_SCORE_NO_SLOT);
    w.data->m_aProfiles[0].m_bScoreSent = w.data->m_aProfiles[2].m_bScoreSent = 1;
    EXPECT_FALSE(w.web->HasScoresToSend());
}

// Only the exact bytes "1" and "2" count as success. A trailing newline, an embedded null, "12" or
// an empty body all give the error dialog and leave the profile unregistered.
TEST(WebScoringReplyTest, AccountRepliesByExactBytes) {
    struct Case {
        std::string reply;
        i32 dialog;
        u8 registered;
    };
    const Case cases[] = {
        {"1", DLG_WEB_REGISTERED, 1}, {"2", DLG_WEB_LOGGED_IN, 1}, {"-1", DLG_WEB_BAD_LOGIN, 0},
        {"-2", DLG_WEB_BAD_EMAIL, 0}, {"12", DLG_WEB_ERROR, 0},    {"1\n", DLG_WEB_ERROR, 0},
        {"", DLG_WEB_ERROR, 0},       {std::string("1\0", 2), DLG_WEB_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("reply \"" + c.reply + "\"");
        InitedWebWorld w;
        w.data->m_bWebRegistered = 0;
        w.Client()->m_Answers.push_back(ReplyBytes(c.reply));
        // Step 2 is where the menus send the account request; one frame sends it and handles the
        // fake's answer.
        w.menus->m_nWebStep = 2;
        w.Frames(1);
        EXPECT_EQ(w.menus->m_nWebStep, 0u);
        ASSERT_FALSE(w.menus->opened.empty());
        EXPECT_EQ(w.menus->opened.back(), c.dialog);
        EXPECT_EQ(w.data->m_bWebRegistered, c.registered);
        EXPECT_EQ(w.web->m_nState, WEBSCORING_SET_USER) << "a reply leaves the state to the dialog's close";
    }
}

// "1" and "2" mark the profile sent, while "-1" and "-3" are refusals. Anything else, including a
// reply HTTP_RESPONSE_MAX bytes long, gives the error dialog.
TEST(WebScoringReplyTest, ScoreRepliesByExactBytes) {
    struct Case {
        std::string reply;
        i32 dialog;
        u8 sent;
    };
    const Case cases[] = {
        {"1", DLG_WEB_SENT, 1},
        {"2", DLG_WEB_SENT, 1},
        {"-1", DLG_WEB_SEND_REFUSED, 0},
        {"-3", DLG_WEB_SEND_REFUSED, 0},
        {"-4", DLG_WEB_ERROR, 0},
        {"ok", DLG_WEB_ERROR, 0},
        {"", DLG_WEB_ERROR, 0},
        {std::string(HTTP_RESPONSE_MAX, '1'), DLG_WEB_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("reply of " + std::to_string(c.reply.size()) + " bytes");
        InitedWebWorld w;
        w.Finish(1);
        w.Client()->m_Answers.push_back(ReplyBytes(c.reply));
        w.menus->StartScoreSending();
        EXPECT_EQ(w.menus->opened.back(), DLG_WEB_SENDING);
        w.Frames(2);  // 4 → 5 → 6 and the request
        ASSERT_EQ(w.Client()->m_Addresses.size(), 1u);
        EXPECT_EQ(w.menus->m_nWebStep, 0u);
        EXPECT_EQ(w.menus->opened.back(), c.dialog);
        EXPECT_EQ(w.data->m_aProfiles[1].m_bScoreSent, c.sent);
        EXPECT_TRUE(w.web->m_Queue.IsEmpty()) << "every reply drops the request";
    }
}

// Slot 0 has all-zero times and slot 2 has 30 frames, or 1 s, on level 1. Their requests differ in
// score1, which shows which was sent first.
TEST(WebScoringReplyTest, AnAcceptedScoreRequeuesTheOthersAndSendsThemNext) {
    InitedWebWorld w;
    w.Finish(0);
    w.Finish(2);
    w.times[2][0] = {30.0f, 0, 0};
    w.Client()->m_Answers = {ReplyBytes("1"), ReplyBytes("1")};
    w.menus->StartScoreSending();
    w.Frames(2);
    EXPECT_EQ(w.data->m_aProfiles[0].m_bScoreSent, 1);
    // Accepting one score sends the menus back to step 4 with only the unsent slot queued again.
    EXPECT_EQ(w.menus->m_nWebStep, 4u) << "sending restarts with the profiles left";
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_SENDING);
    ASSERT_EQ(w.web->m_Queue.GetCount(), 1u);
    EXPECT_EQ(reinterpret_cast<const u8*>(w.web->m_Queue.GetFirst())[WEB_SCORE_SLOT_OFFSET], 2);
    w.Frames(2);
    EXPECT_EQ(w.data->m_aProfiles[2].m_bScoreSent, 1);
    EXPECT_EQ(w.menus->m_nWebStep, 0u);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_SENT);
    ASSERT_EQ(w.Client()->m_Addresses.size(), 2u);
    EXPECT_NE(w.Client()->m_Addresses[0].find(u"&score1=0&"), std::u16string::npos);
    EXPECT_NE(w.Client()->m_Addresses[1].find(u"&score1=1&"), std::u16string::npos);
}

// The scores are queued but no request is in flight, so a reply arriving now changes no dialog,
// queue, sent flag or registration.
TEST(WebScoringReplyTest, RepliesInTheIdleStateAreIgnored) {
    InitedWebWorld w;
    w.Finish(0);
    ASSERT_EQ(w.web->QueueScores(), ERR_OK);
    w.web->OnResponse(reinterpret_cast<const u8*>("1"), 1);
    EXPECT_TRUE(w.menus->opened.empty());
    EXPECT_EQ(w.web->m_Queue.GetCount(), 1u);
    EXPECT_EQ(w.data->m_aProfiles[0].m_bScoreSent, 0);
    EXPECT_EQ(w.data->m_bWebRegistered, 0);
}

// Unlike a real reply, which leaves the state to the dialog's close, a missing reply or a failed
// request puts the client back to idle at once.
TEST(WebScoringSequenceTest, FailedOrUnansweredRequestsEndInTheErrorDialog) {
    struct Case {
        const char* label;
        vasktest::FakeHttpAnswer answer;
        u32 startStep;
    };
    const Case cases[] = {
        {"account, no reply", NoReply(), 2},
        {"account, request failed", RequestFails(), 2},
        {"score, no reply", NoReply(), 5},
        {"score, request failed", RequestFails(), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InitedWebWorld w;
        w.Finish(0);
        ASSERT_EQ(w.web->QueueScores(), ERR_OK);
        w.Client()->m_Answers.push_back(c.answer);
        // Step 2 sends the account request and step 5 sends the queued score.
        w.menus->m_nWebStep = c.startStep;
        w.Frames(1);
        EXPECT_EQ(w.Client()->m_Addresses.size(), 1u);
        EXPECT_EQ(w.menus->m_nWebStep, 0u);
        EXPECT_EQ(w.menus->opened.back(), DLG_WEB_ERROR);
        EXPECT_EQ(w.web->m_nState, WEBSCORING_IDLE);
    }
}

TEST(WebScoringSequenceTest, StepsWaitForTheFadeAndTheReply) {
    InitedWebWorld w;
    CScreenshot screenshot(w.world.m_pContext);
    w.world.m_pScreenshot = &screenshot;
    // A fade that is not zero keeps step 1 from advancing.
    screenshot.m_fFade = 0.5f;
    w.menus->m_nWebStep = 1;
    w.Frames(3);
    EXPECT_EQ(w.menus->m_nWebStep, 1u) << "a fade in progress holds the sequence";
    screenshot.m_fFade = 0.0f;
    w.Frames(1);
    EXPECT_EQ(w.menus->m_nWebStep, 2u);
    EXPECT_TRUE(w.Client()->m_Addresses.empty());
    // Forcing a request state holds step 2, so the account request waits until the client is idle.
    w.web->m_nState = WEBSCORING_SET_SCORE;
    w.Frames(2);
    EXPECT_EQ(w.menus->m_nWebStep, 2u) << "a reply awaited holds the sequence";
    w.web->m_nState = WEBSCORING_IDLE;
    w.Client()->m_Answers.push_back(ReplyBytes("2"));
    w.Frames(1);
    EXPECT_EQ(w.Client()->m_Addresses.size(), 1u);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_LOGGED_IN);
    // Closing the result dialog ends the wait; with nothing queued, sending
    // goes back to the account dialog.
    w.web->Cancel();
    // The queue was never filled here, so step 5 has no score to send and opens the account
    // dialog.
    w.menus->m_nWebStep = 5;
    w.Frames(1);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_ACCOUNT);
    EXPECT_EQ(w.web->m_nState, WEBSCORING_IDLE);
    // `screenshot` is destroyed before `w`, so the world must not keep pointing at it.
    w.world.m_pScreenshot = nullptr;
}

// Both cases start at step 4 with the sending dialog. The next step ends in the error dialog: in
// the first there is no scoring object, in the second no engine and no client, since Init is never
// called.
TEST(WebScoringSequenceTest, WithoutANetworkEngineOrAClientTheSequenceEndsInTheErrorDialog) {
    for (bool keepEngine : {false, true}) {
        SCOPED_TRACE(keepEngine ? "engine without a client" : "no engine");
        WebWorld w;
        if (keepEngine) {
            w.world.m_pWebScoring.reset();
            w.web = nullptr;
        } else {
            w.world.m_pNetworkEngine = nullptr;
        }
        w.Finish(0);
        w.menus->StartScoreSending();
        EXPECT_EQ(w.menus->m_nWebStep, 4u);
        EXPECT_EQ(w.menus->opened.back(), DLG_WEB_SENDING);
        w.menus->StepWebScoring();
        EXPECT_EQ(w.menus->m_nWebStep, 0u);
        EXPECT_EQ(w.menus->opened.back(), DLG_WEB_ERROR);
        // A scoring object is put back because WebWorld's destructor calls Release through `web`.
        if (!w.web) {
            w.world.m_pWebScoring = std::make_unique<CWebScoring>(w.world.m_pContext);
            w.web = w.world.m_pWebScoring.get();
        }
    }
}

TEST(WebScoringInitTest, NeedsANetworkEngineThatMakesAClient) {
    WebWorld w;
    w.world.m_pNetworkEngine = nullptr;
    EXPECT_EQ(w.web->Init(), ERR_FAIL);
    // A plain CNetworkEngine makes no client, so Init fails and leaves m_pClient null.
    CNetworkEngine base(w.world.m_pContext);  // creates nothing
    w.world.m_pNetworkEngine = &base;
    EXPECT_EQ(w.web->Init(), ERR_FAIL);
    EXPECT_EQ(w.web->m_pClient, nullptr);
    w.world.m_pNetworkEngine = &w.engine;
    EXPECT_EQ(w.web->Init(), ERR_OK);
    w.Finish(0);
    ASSERT_EQ(w.web->QueueScores(), ERR_OK);
    // Release hands the client back to the engine, clearing the fake's pointer, and empties the
    // queue.
    EXPECT_EQ(w.web->Release(), ERR_OK);
    EXPECT_EQ(w.engine.m_pClient, nullptr);
    EXPECT_TRUE(w.web->m_Queue.IsEmpty());
}

// The landed HTTP client against the scoring service on 127.0.0.1.
class WebScoringServiceTest : public ::testing::Test {
protected:
    // Runs the real HTTP client through CNetworkEngineWin32 against a scoring service on a
    // loopback test server. The service and the client are given the same address because the
    // signature covers the address.
    void SetUp() override {
        // Both spellings of no_proxy are set to the loopback address.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // Short timeouts let the stall case end quickly; TearDown puts back 15000 and 30000.
        InternetSetTimeouts(2000, 1500);
        ASSERT_TRUE(server.Listening());
        address = Widen(server.Url("/score"));
        service.SetAddress(address);
        w.world.m_pNetworkEngine = &engine;
        ASSERT_EQ(w.web->Init(), ERR_OK);
        StringCopy(w.data->m_szWebScoringServerUrl, address.c_str());
    }
    // Releases the client while the Win32 engine, declared after `w`, is still alive. It then
    // points the world back at the fake engine for WebWorld's destructor.
    void TearDown() override {
        w.web->Release();
        w.world.m_pNetworkEngine = &w.engine;
        InternetSetTimeouts(15000, 30000);
    }

    // `service` is declared before `server`, which is built from its handler.
    webtest::ScoringService service;
    vasktest::HttpTestServer server{service.Handler()};
    std::u16string address;
    WebWorld w;
    CNetworkEngineWin32 engine{w.world.m_pContext};
};

TEST_F(WebScoringServiceTest, RegistersThenSendsASignedScoreWithASpaceInThePassword) {
    StringCopy(w.data->m_szWebPassword, u"my pass");
    w.menus->m_nWebStep = 1;
    w.Frames(2);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_REGISTERED);
    EXPECT_EQ(w.data->m_bWebRegistered, 1);
    const auto raw = server.Requests();
    ASSERT_EQ(raw.size(), 1u);
    // On the wire the space is escaped as %20, and the service reads it back as "my pass" in the
    // later score request.
    EXPECT_NE(raw[0].m_Target.find("password=my%20pass&"), std::string::npos) << raw[0].m_Target;

    w.Finish(0);
    w.times[0][3] = {117.0f, 2, 1};
    w.menus->StartScoreSending();
    w.Frames(2);
    const auto seen = service.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].crcChecked);
    EXPECT_EQ(seen[1].answer, "1");
    // Level 4 has 117 frames, 2 min and 1 h, which gives 3723 as score4.
    EXPECT_NE(seen[1].query.find(u"password=my pass&"), std::u16string::npos);
    EXPECT_NE(seen[1].query.find(u"&score4=3723&"), std::u16string::npos);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_SENT);
    EXPECT_EQ(w.data->m_aProfiles[0].m_bScoreSent, 1);
}

// The first request is signed against an address other than the one the service expects, so it
// gets "-3". The second is correctly signed, but for a login the service does not know, so it gets
// "-1".
TEST_F(WebScoringServiceTest, AForgedSignatureOrAnUnknownLoginIsRefused) {
    service.AddUser(u"ada", u"pw");
    w.Finish(0);
    ASSERT_EQ(w.web->QueueScores(), ERR_OK);
    // A signature over another address is not the service's.
    service.SetAddress(u"http://elsewhere.invalid/score");
    // The score is already queued, so the sequence starts at step 5 and sends it in one frame.
    w.menus->m_nWebStep = 5;
    w.Frames(1);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_SEND_REFUSED);
    EXPECT_EQ(service.Requests().back().answer, "-3");
    EXPECT_EQ(w.data->m_aProfiles[0].m_bScoreSent, 0);

    service.SetAddress(address);
    StringCopy(w.data->m_szWebLogin, u"bob");
    w.menus->StartScoreSending();
    w.Frames(2);
    EXPECT_EQ(service.Requests().back().answer, "-1");
    EXPECT_TRUE(service.Requests().back().crcChecked);
    EXPECT_EQ(w.menus->opened.back(), DLG_WEB_SEND_REFUSED);
}

// A closed loopback port refuses the connection, and a silent service runs into the short
// timeouts. Both end at step 0 with the error dialog and an idle client.
TEST_F(WebScoringServiceTest, ARefusedConnectionOrAStallEndsInTheErrorDialog) {
    for (bool stall : {false, true}) {
        SCOPED_TRACE(stall ? "stall" : "refused");
        if (stall) {
            service.SetSilent(true);
        } else {
            const std::string closed = "http://127.0.0.1:" + std::to_string(vasktest::ClosedLoopbackPort()) + "/score";
            StringCopy(w.data->m_szWebScoringServerUrl, Widen(closed).c_str());
        }
        w.menus->m_nWebStep = 2;
        w.Frames(1);
        EXPECT_EQ(w.menus->m_nWebStep, 0u);
        EXPECT_EQ(w.menus->opened.back(), DLG_WEB_ERROR);
        EXPECT_EQ(w.web->m_nState, WEBSCORING_IDLE);
        // The service's address is put back after each case, so the next case starts from the
        // working URL.
        StringCopy(w.data->m_szWebScoringServerUrl, address.c_str());
    }
}

}  // namespace
