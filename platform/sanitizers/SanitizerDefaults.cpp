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

// clang's runtime holds one exit status for the three sanitizers, the last
// setting read winning (UndefinedBehaviorSanitizer's, read after the others).
// In the sanitizer build a dying sanitizer ends the program itself, with the
// status of its own settings: undefined behaviour's where a report of it went
// before, else AddressSanitizer's (or the leak checker's own). The fuzz
// programs leave the end to libFuzzer, which keeps the input first: there
// AddressSanitizer's status serves all.
#if defined(__clang__) && !defined(VASK_FUZZ_BUILD)
#define VASK_OWN_STATUSES 1
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

#define VASK_ASAN_STATUS "exitcode=90"
#define VASK_UBSAN_STATUS "exitcode=92"
#if defined(__clang__) && defined(VASK_FUZZ_BUILD)
#define VASK_UBSAN_STATUS_OPTION ""
#else
#define VASK_UBSAN_STATUS_OPTION ":" VASK_UBSAN_STATUS
#endif

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0:detect_leaks=1:" VASK_ASAN_STATUS VASK_FUZZ_ASAN_OPTIONS;
}

extern "C" __attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1" VASK_UBSAN_STATUS_OPTION;
}

#ifdef VASK_OWN_STATUSES
namespace {

volatile bool g_undefinedBehaviourReported = false;

bool Separates(char c) { return c == ':' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The last "exitcode" of a sanitizer's settings (NAME=VALUE, separated by
// colons, commas or white space, a value possibly quoted), else fallback.
int ExitCodeIn(const char* settings, int fallback) {
    int code = fallback;
    for (const char* at = settings ? settings : ""; *at;) {
        while (Separates(*at)) ++at;
        const char* name = at;
        while (*at && *at != '=' && !Separates(*at)) ++at;
        if (*at != '=') continue;
        const bool exitcode = at - name == 8 && std::memcmp(name, "exitcode", 8) == 0;
        const char* value = ++at;
        if (*at == '"' || *at == '\'') {
            const char quote = *at++;
            value = at;
            while (*at && *at != quote) ++at;
            if (*at) ++at;
        } else {
            while (*at && !Separates(*at)) ++at;
        }
        if (exitcode) code = std::atoi(value);
    }
    return code;
}

void EndWithTheDyingSanitizersStatus() {
    if (g_undefinedBehaviourReported) {
        _exit(ExitCodeIn(std::getenv("UBSAN_OPTIONS"), ExitCodeIn(VASK_UBSAN_STATUS, 1)));
    }
    const int asan = ExitCodeIn(std::getenv("ASAN_OPTIONS"), ExitCodeIn(VASK_ASAN_STATUS, 1));
    _exit(ExitCodeIn(std::getenv("LSAN_OPTIONS"), asan));
}

__attribute__((constructor)) void WatchForTheSanitizersDeath() {
    __sanitizer_set_death_callback(EndWithTheDyingSanitizersStatus);
}

}  // namespace

// Called by clang's runtime as it reports undefined behaviour.
extern "C" __attribute__((used, visibility("default"))) void __ubsan_on_report() {
    g_undefinedBehaviourReported = true;
}
#endif
