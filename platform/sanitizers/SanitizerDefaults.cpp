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
// default read (UndefinedBehaviorSanitizer's) winning: there undefined
// behaviour ends with AddressSanitizer's status.
#ifdef __clang__
#define VASK_UBSAN_STATUS ""
#else
#define VASK_UBSAN_STATUS ":exitcode=92"
#endif

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0:detect_leaks=1:exitcode=90" VASK_FUZZ_ASAN_OPTIONS;
}

extern "C" __attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1" VASK_UBSAN_STATUS;
}
