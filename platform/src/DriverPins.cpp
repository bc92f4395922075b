// Leak checks and the OpenGL driver. Mesa's DRI drivers keep a few buffers
// for the life of the display and are unloaded when it closes; the leak check
// then finds those buffers unreachable in a library it can no longer name, so
// no suppression can match them. Sanitizer builds therefore keep every DRI
// driver loaded, which lets the suppression files name it.
#include "Internal.h"

#ifdef VASK_ADDRESS_SANITIZER
#define VASK_PIN_DRIVERS 1
#endif

#ifdef VASK_PIN_DRIVERS
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

#ifdef VASK_PIN_DRIVERS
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
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0" VASK_FUZZ_ASAN_OPTIONS;
}
#endif

namespace platform_detail {

void KeepGraphicsDriversLoaded() {
#ifdef VASK_PIN_DRIVERS
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const char* name = info->dlpi_name;
            const std::size_t length = name ? std::strlen(name) : 0;
            constexpr char kSuffix[] = "_dri.so";
            constexpr std::size_t kSuffixLength = sizeof(kSuffix) - 1;
            if (length > kSuffixLength && std::strcmp(name + length - kSuffixLength, kSuffix) == 0) {
                // A second reference that is never dropped; NODELETE makes the
                // loader keep the library when the driver's own goes.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

}  // namespace platform_detail
