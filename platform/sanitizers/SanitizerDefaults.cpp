// The sanitizers' settings in every program of the sanitizer and fuzz builds:
// cmake/VaskOptions.cmake adds this object to each executable itself, so no
// program misses it whichever archive members the linker takes. The
// environment's ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS are read after
// these and win.

// A sanitizer can end a program without a report (a CHECK of its own,
// LeakSanitizer's tracer failing), by default with status 1, which a test
// that expects a failure takes for its own: AddressSanitizer, and the
// LeakSanitizer inside it, end with 90 and UndefinedBehaviorSanitizer with
// 92, wherever the program runs (ctest, a tool test's child, a shell).
//
// The leak check's tracer died now and then at exit ("Tracer caught signal
// 11") after a passing test that drew with Mesa. Cause: the sanitizer runtime
// of GCC 12 watches __tls_get_addr to learn each thread's dynamic TLS blocks,
// and takes a block that starts 16 bytes past a page boundary for one of
// glibc before 2.25, reading the block's place and size from the 16 bytes
// before it. Since glibc 2.25 these blocks are plain heap chunks (the LLVM
// that llvmpipe loads has one in every thread that compiles a shader), and
// those bytes are the heap's own chunk header: once in a few hundred runs
// the chunk lands there and the tracer scans a range that is not memory.
// The blocks need no watching: the leak check counts everything the dynamic
// linker allocates as reachable and scans it, so no check on our memory is lost.
//
// The fuzz programs keep freed blocks in a quarantine of 16 MB, not 256 MB:
// an input frees a few megabytes at most, so a use after a free within one
// input is still caught, while the allocator stops handing out fresh pages,
// each a page fault, for nearly every block of every input.
#ifdef VASK_FUZZ_BUILD
#define VASK_FUZZ_ASAN_OPTIONS ":quarantine_size_mb=16"
#else
#define VASK_FUZZ_ASAN_OPTIONS ""
#endif

// clang's runtime holds one set of common settings for the three
// sanitizers, read in this order, the last setting read winning:
// AddressSanitizer's defaults, UndefinedBehaviorSanitizer's, the leak
// checker's, then ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS; GCC's runtime
// of AddressSanitizer does the same with its own and the leak checker's. So
// LSAN_OPTIONS's status would end an overflow, and UBSAN_OPTIONS's a leak. In
// the sanitizer build a dying sanitizer ends the program itself, with the
// status and abort_on_error of its own settings: AddressSanitizer's for an
// error it reported, UndefinedBehaviorSanitizer's for undefined behaviour,
// AddressSanitizer's then the leak checker's for a death at the exit without
// either report (a leak, the leak checker failing). GCC's
// UndefinedBehaviorSanitizer, a runtime of its own, ends with its own settings
// already. The fuzz programs leave the end to libFuzzer, which keeps the input
// first: there AddressSanitizer's status serves all.
#ifndef VASK_FUZZ_BUILD
#define VASK_OWN_STATUSES 1
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#endif

#define VASK_ASAN_DEFAULTS "intercept_tls_get_addr=0:detect_leaks=1:exitcode=90" VASK_FUZZ_ASAN_OPTIONS
#if defined(__clang__) && defined(VASK_FUZZ_BUILD)
#define VASK_UBSAN_DEFAULTS "print_stacktrace=1"
#else
#define VASK_UBSAN_DEFAULTS "print_stacktrace=1:exitcode=92"
#endif

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return VASK_ASAN_DEFAULTS;
}

extern "C" __attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return VASK_UBSAN_DEFAULTS;
}

#ifdef VASK_OWN_STATUSES
namespace {

enum Report { kNoReport, kAddressError, kUndefinedBehaviour };
std::atomic<int> g_lastReport{kNoReport};
std::atomic<bool> g_exiting{false};
int g_exitStatus = 0;

bool Separates(char c) { return c == ':' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of the last setting of name in a sanitizer's settings
// (NAME=VALUE, separated by colons, commas or white space, a value possibly
// quoted), its quotes left out; null where none sets it.
const char* LastValueIn(const char* settings, const char* name, std::size_t& size) {
    const std::size_t nameSize = std::strlen(name);
    const char* last = nullptr;
    for (const char* at = settings ? settings : ""; *at;) {
        while (Separates(*at)) ++at;
        const char* start = at;
        while (*at && *at != '=' && !Separates(*at)) ++at;
        if (*at != '=') continue;
        const bool named = std::size_t(at - start) == nameSize && std::memcmp(start, name, nameSize) == 0;
        const char* value = ++at;
        const char* end;
        if (*at == '"' || *at == '\'') {
            const char quote = *at++;
            value = at;
            while (*at && *at != quote) ++at;
            end = at;
            if (*at) ++at;
        } else {
            while (*at && !Separates(*at)) ++at;
            end = at;
        }
        if (named) {
            last = value;
            size = std::size_t(end - value);
        }
    }
    return last;
}

// The value a sanitizer takes for name from settings read in this order, the
// last setting read winning; null where none names it.
template <std::size_t N>
const char* LastValueAcross(const char* const (&settings)[N], const char* name, std::size_t& size) {
    const char* last = nullptr;
    for (const char* text : settings) {
        std::size_t textSize = 0;
        if (const char* value = LastValueIn(text, name, textSize)) {
            last = value;
            size = textSize;
        }
    }
    return last;
}

// The runtime refused a malformed value at the start.
template <std::size_t N>
int NumberIn(const char* const (&settings)[N], const char* name, int fallback) {
    std::size_t size = 0;
    const char* value = LastValueAcross(settings, name, size);
    if (!value) return fallback;
    const bool negative = size > 0 && *value == '-';
    int number = 0;
    for (std::size_t i = negative ? 1 : 0; i < size; ++i) number = number * 10 + (value[i] - '0');
    return negative ? -number : number;
}

template <std::size_t N>
bool SwitchIn(const char* const (&settings)[N], const char* name, bool fallback) {
    std::size_t size = 0;
    const char* value = LastValueAcross(settings, name, size);
    if (!value) return fallback;
    return size > 0 && (*value == '1' || *value == 't' || *value == 'y');
}

struct Ending {
    int status;
    bool abort;
};

template <std::size_t N>
Ending EndingIn(const char* const (&settings)[N]) {
    return {NumberIn(settings, "exitcode", 1), SwitchIn(settings, "abort_on_error", false)};
}

Ending g_addressError{90, false};
Ending g_leak{90, false};
Ending g_undefinedBehaviour{92, false};
// Where the common status is 0 (UBSAN_OPTIONS's exitcode=0, read last) the
// runtime reports a leak and lets the program end with its own status. Where
// the leak checker's own status is not 0, NoteTheExit checks for leaks before
// the runtime does and ends the program on one; without one, the runtime
// checks again.
bool g_leaksPassUnchecked = false;

// _Exit, which the runtime does not watch: its _exit would turn a 0 after a
// leak report into its common status.
[[noreturn]] void End(const Ending& ending) {
    if (ending.abort) {
        // A handle_abort setting would report the abort as a crash of its
        // own. The runtime's signal and sigaction refuse to change a signal
        // it handles alone (handle_abort=2); the kernel's call does not.
        // Zeros are the default action, no flags and an empty mask.
        const unsigned long long defaultAction[4] = {};
        syscall(SYS_rt_sigaction, SIGABRT, defaultAction, nullptr, _NSIG / 8);
        std::abort();
    }
    std::_Exit(ending.status);
}

void EndWithTheDyingSanitizersStatus() {
    switch (g_lastReport.load()) {
        case kAddressError: End(g_addressError);
        case kUndefinedBehaviour: End(g_undefinedBehaviour);
        default: break;
    }
    // Without a report before the exit: a CHECK of AddressSanitizer's runtime.
    if (!g_exiting.load()) End(g_addressError);
    // The leak checker told to leave the status alone: the program's own.
    if (g_leak.status == 0 && !g_leak.abort) std::_Exit(g_exitStatus);
    End(g_leak);
}

// Runs as the program exits, before the leak check, which the runtime
// registered at its start.
void NoteTheExit(int status, void*) {
    g_exitStatus = status;
    g_lastReport.store(kNoReport);
    g_exiting.store(true);
    if (g_leaksPassUnchecked && __lsan_do_recoverable_leak_check()) End(g_leak);
}

// Before the program's other constructors: a death in one of them takes its
// status too, and their objects' ends come before NoteTheExit's leak check.
__attribute__((constructor(101))) void WatchForTheSanitizersDeath() {
    const char* address = std::getenv("ASAN_OPTIONS");
    const char* leak = std::getenv("LSAN_OPTIONS");
    const char* undefined = std::getenv("UBSAN_OPTIONS");
    const char* const addressSettings[] = {VASK_ASAN_DEFAULTS, address};
    const char* const leakSettings[] = {VASK_ASAN_DEFAULTS, address, leak};
    const char* const undefinedSettings[] = {VASK_UBSAN_DEFAULTS, undefined};
#ifdef __clang__
    const char* const commonSettings[] = {VASK_ASAN_DEFAULTS, VASK_UBSAN_DEFAULTS, address, leak, undefined};
#else
    const char* const(&commonSettings)[3] = leakSettings;
#endif
    g_addressError = EndingIn(addressSettings);
    g_leak = EndingIn(leakSettings);
    g_undefinedBehaviour = EndingIn(undefinedSettings);
    g_leaksPassUnchecked = NumberIn(commonSettings, "exitcode", 1) == 0 && g_leak.status != 0 &&
                           SwitchIn(commonSettings, "detect_leaks", true) &&
                           SwitchIn(commonSettings, "leak_check_at_exit", true);
    __sanitizer_set_death_callback(EndWithTheDyingSanitizersStatus);
    on_exit(NoteTheExit, nullptr);
}

}  // namespace

// Called by the runtimes as they start to report an error (not a leak) or
// undefined behaviour.
extern "C" __attribute__((used, visibility("default"))) void __asan_on_error() {
    g_lastReport.store(kAddressError);
}

extern "C" __attribute__((used, visibility("default"))) void __ubsan_on_report() {
    g_lastReport.store(kUndefinedBehaviour);
}
#endif
