// The queue's order, filters and translation, the quit flag, timers and the
// wait for the next message.
#include "WindowTestKit.h"

#include <time.h>

#include <chrono>

#include "platform/Keys.h"

using namespace kit;

namespace {

// Checks the emulated message queue. Posted messages come out in order, with WM_QUIT after them.
// Peeks filter by window and range. Dispatch reaches the window procedure, and TranslateMessage
// adds characters. The tests also cover timers and the wait functions, including how much
// processor time the waits use. ElapsedMs measures wall time and ThreadCpuMs measures this
// thread's processor time.
std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the calling thread, in milliseconds.
double ThreadCpuMs() {
    // The thread CPU clock counts only time this thread spends running, so time spent asleep adds
    // nothing to it.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

class MessageQueue : public WindowTest {};

TEST_F(MessageQueue, QuitComesAfterThePostedMessages) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    // The quit is requested before both posts, yet it must come out after them.
    PostQuitMessage(5);
    PostMessageW(w, WM_USER, 1, 0);
    PostMessageW(nullptr, WM_USER, 2, 0);
    MSG msg;
    // The peek with PM_NOREMOVE sees the first posted message but leaves it, so Take still returns
    // all three.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 1u) << "PM_NOREMOVE leaves it in place";
    const auto taken = Take();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].hwnd, w);
    EXPECT_EQ(taken[1].hwnd, nullptr) << "a null window posts a thread message";
    EXPECT_EQ(taken[1].wParam, 2u);
    EXPECT_EQ(taken[2].message, WM_QUIT);
    EXPECT_EQ(taken[2].wParam, 5u);
    EXPECT_EQ(taken[2].hwnd, nullptr);
}

TEST_F(MessageQueue, FiltersByWindowAndRange) {
    const HWND a = Create();
    const HWND b = Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PostMessageW(a, WM_USER + 1, 0, 0);
    PostMessageW(b, WM_USER + 2, 0, 0);
    PostMessageW(a, WM_USER + 3, 0, 0);
    MSG msg;
    // The display may add window events of its own at any time: only the
    // posted range is looked at.
    ASSERT_TRUE(PeekMessageW(&msg, b, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    // A null window filter matches any window. Starting the range at WM_USER + 3 skips a's earlier
    // WM_USER + 1, so a's later message comes out first.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_FALSE(PeekMessageW(&msg, b, WM_USER, WM_USER + 10, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    // Posting to the desktop window fails.
    EXPECT_FALSE(PostMessageW(GetDesktopWindow(), WM_USER, 0, 0));
}

TEST_F(MessageQueue, DispatchGoesToTheWindowProcedure) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    // A hook that returns true handles the message, and the value it stores in r becomes
    // DispatchMessageW's result.
    CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        r = 7;
        return m == WM_USER;
    };
    PostMessageW(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // Calls is cleared after the peek so that only the call made by the dispatch is counted.
    Calls().clear();
    EXPECT_EQ(DispatchMessageW(&msg), 7);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].message, WM_USER);
}

TEST_F(MessageQueue, TranslateAddsTheCharactersThatTextInputLacks) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    struct Row {
        int vk;
        bool gives;
    };
    // Only Backspace, Tab, Return and Escape give a WM_CHAR here. Letters and Space are expected
    // to arrive through text input instead.
    const Row rows[] = {{VK_BACK, true}, {VK_TAB, true}, {VK_RETURN, true}, {VK_ESCAPE, true},
                        {'A', false},    {VK_F1, false}, {VK_SPACE, false}};
    for (const Row& row : rows) {
        // The fields go in MSG order: window, message, wParam, lParam, time and point.
        const MSG key{w, WM_KEYDOWN, static_cast<WPARAM>(row.vk), 1, 0, {}};
        // A message is queued first to show that the translated character goes ahead of it.
        PostMessageW(w, WM_USER, 0, 0);
        // TranslateMessage returns true for a key-down even when it queues no character.
        EXPECT_TRUE(TranslateMessage(&key));
        const auto taken = Take();
        if (row.gives) {
            ASSERT_EQ(taken.size(), 2u) << row.vk;
            EXPECT_EQ(taken[0].message, WM_CHAR) << "the character comes before what waited already";
            EXPECT_EQ(taken[0].wParam, static_cast<WPARAM>(row.vk));
        } else {
            EXPECT_EQ(taken.size(), 1u) << row.vk;
        }
    }
    const MSG keyUp{w, WM_KEYUP, VK_RETURN, 1, 0, {}};
    TranslateMessage(&keyUp);
    // A key-up gives no character, so the queue stays empty.
    EXPECT_TRUE(Take().empty());
}

TEST_F(MessageQueue, GetMessageIsFalseOnQuit) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_USER, 0, 0);
    PostQuitMessage(9);
    MSG msg;
    // The first call takes WM_USER and is true. The second reaches WM_QUIT, returns false and
    // leaves the exit code in wParam.
    EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 9u);
}

class Timers : public WindowTest {};

TEST_F(Timers, TimerWaitsForAnEmptyQueueAndComesOnceForManyIntervals) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(SetTimer(w, 0, 5, nullptr), 0u) << "id 0 of a window is a valid timer";
    // 30 ms covers about six 5 ms intervals, yet only one WM_TIMER comes, and only after the
    // posted message.
    SDL_Delay(30);
    PostMessageW(w, WM_USER, 0, 0);
    const auto taken = Take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, WM_USER);
    EXPECT_EQ(taken[1].message, WM_TIMER);
    EXPECT_EQ(taken[1].hwnd, w);
    EXPECT_EQ(taken[1].wParam, 0u);
    EXPECT_TRUE(KillTimer(w, 0));
    // The timer is already gone, so a second kill fails.
    EXPECT_FALSE(KillTimer(w, 0));
}

TEST_F(Timers, IntervalsBelowOneMillisecondBecomeOne) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    // An interval of 0 acts as 1 ms, so 20 ms of busy peeking sees from two up to 21 timer
    // messages.
    SetTimer(w, 4, 0, nullptr);
    MSG msg;
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    while (ElapsedMs(start) < 20) {
        if (PeekMessageW(&msg, w, WM_TIMER, WM_TIMER, PM_REMOVE)) ++count;
    }
    KillTimer(w, 4);
    EXPECT_GE(count, 2);
    EXPECT_LE(count, 21) << "at most one per millisecond";
}

TEST_F(Timers, KillTimerStopsItAndSetTimerAgainRestartsIt) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    SetTimer(w, 2, 10, nullptr);
    // After the second call, the 10 ms interval no longer applies: 20 ms into a 60 s interval
    // there is still no message.
    SetTimer(w, 2, 60000, nullptr);  // the same id replaces the timer
    SDL_Delay(20);
    EXPECT_TRUE(TakeOnly(WM_TIMER).empty());
    // The timer is killed before its first interval ends, so nothing arrives afterwards.
    SetTimer(w, 2, 1, nullptr);
    EXPECT_TRUE(KillTimer(w, 2));
    SDL_Delay(5);
    EXPECT_TRUE(TakeOnly(WM_TIMER).empty());
    // No timer can be set on the desktop window, so the call returns 0.
    EXPECT_EQ(SetTimer(GetDesktopWindow(), 1, 1, nullptr), 0u);
}

TEST_F(Timers, ThreadTimerGetsItsOwnIdAndItsProcedureIsCalled) {
    // The list is static because only a lambda without captures converts to the TIMERPROC function
    // pointer.
    static std::vector<UINT_PTR> fired;
    fired.clear();
    const TIMERPROC proc = [](HWND, UINT message, UINT_PTR id, DWORD) {
        if (message == WM_TIMER) fired.push_back(id);
    };
    // Thread timers have no window, and each call gets a new non-zero id even though both ask for
    // id 0.
    const UINT_PTR a = SetTimer(nullptr, 0, 1, proc);
    const UINT_PTR b = SetTimer(nullptr, 0, 1, proc);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // After 3 ms both timers are due, but only one message is taken and dispatched. The procedure
    // must be called once, with that message's id.
    SDL_Delay(3);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    DispatchMessageW(&msg);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], msg.wParam);
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
}

TEST_F(Timers, WaitReturnsByTheTimerDeadline) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    SetTimer(w, 1, 60, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // With nothing queued, the wait returns when the 60 ms timer falls due. The bounds of 50 and
    // 500 allow for scheduling slack.
    EXPECT_TRUE(WaitMessage());
    const auto waited = ElapsedMs(start);
    EXPECT_GE(waited, 50);
    EXPECT_LT(waited, 500);
    EXPECT_EQ(TakeOnly(WM_TIMER).size(), 1u);
    KillTimer(w, 1);
}

TEST_F(Timers, WaitTimesOutOrReturnsAtOnceForWaitingMessages) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitMessageTimeout(30));
    // 29 rather than 30 allows for millisecond rounding.
    EXPECT_GE(ElapsedMs(start), 29);

    PostMessageW(w, WM_USER, 0, 0);
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitMessageTimeout(1000));
    EXPECT_LT(ElapsedMs(start), 500);
    Drain();

    // A pending SDL event counts as a waiting message, but the wait does not consume it.
    PushKey(SdlId(w), SDL_SCANCODE_A, true);
    EXPECT_TRUE(WaitMessageTimeout(1000));
    EXPECT_EQ(TakeOnly(WM_KEYDOWN).size(), 1u) << "waiting leaves the event to PeekMessageW";
    // A-up keeps the key from staying down for later tests.
    PushKey(SdlId(w), SDL_SCANCODE_A, false);
    Drain();
}

// The shell waits for its frame timer this way between frames: the waits
// must sleep, not poll the queue, or a resting game burns a whole core.
TEST_F(Timers, WaitingSleepsWithAndWithoutATimer) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    for (const bool timer : {false, true}) {
        SCOPED_TRACE(timer ? "a 16 ms timer" : "no timer");
        if (timer) SetTimer(w, 1, 16, nullptr);
        const double cpu0 = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        int ticks = 0;
        MSG msg;
        while (ElapsedMs(start) < 400) {
            // Every message is taken and timer ticks are counted. The wait runs only once the
            // queue is empty.
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ticks += msg.message == WM_TIMER;
                continue;
            }
            WaitMessageTimeout(16);
        }
        const double cpu = ThreadCpuMs() - cpu0;
        if (timer) {
            EXPECT_GE(ticks, 10) << "the timer's messages wake the wait";
            KillTimer(w, 1);
        }
        // Processor time must stay under a quarter of the wall time, so both loops must spend most
        // of their 400 ms asleep.
        EXPECT_LT(cpu, 0.25 * static_cast<double>(ElapsedMs(start))) << "the wait polls instead of sleeping";
    }
}

}  // namespace
