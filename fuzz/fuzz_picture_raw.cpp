// Fixed-size raw pictures, from arbitrary bytes.
#include <algorithm>
#include <bitset>
#include <cstring>

#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    // An odd second byte pads the input to the one size that decodes. The
    // pixels steer nothing there, only the first byte does: each value of it
    // decodes a padded picture once a run, so that the 196,608-byte copies
    // the reader makes do not slow every other input down.
    if (size >= 2 && (data[1] & 1)) {
        static std::bitset<256> padded;
        if (padded[data[0]]) return 0;
        padded[data[0]] = true;
        static u8* const picture = new u8[RAW_PICTURE_BYTES + 1];
        const std::size_t kept = std::min<std::size_t>(size, RAW_PICTURE_BYTES + 1);
        std::memcpy(picture, data, kept);
        std::memset(picture + kept, 0, RAW_PICTURE_BYTES + 1 - kept);
        FuzzPicture(picture, RAW_PICTURE_BYTES + 1, u"fuzz.raw");
        return 0;
    }
    FuzzPicture(data, size, u"fuzz.raw");
    return 0;
}
