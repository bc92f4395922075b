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
