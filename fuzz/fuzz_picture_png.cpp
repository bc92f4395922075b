// PNG pictures through libpng, from arbitrary bytes.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    FuzzPicture(data, size, u"fuzz.png");
    return 0;
}
