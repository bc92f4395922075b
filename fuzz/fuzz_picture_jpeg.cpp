// JPEG pictures through libjpeg, with the engine's sources, from arbitrary bytes.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    FuzzPicture(data, size, u"fuzz.jpg");
    return 0;
}
