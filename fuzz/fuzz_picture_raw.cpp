// Fixed-size raw pictures, from arbitrary bytes.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    // an input padded to the one size that decodes reaches the success path cheaply
    if (size >= 2 && (data[1] & 1)) {
        std::vector<u8> padded(data, data + size);
        padded.resize(RAW_PICTURE_BYTES + 1);
        FuzzPicture(padded.data(), padded.size(), u"fuzz.raw");
        return 0;
    }
    FuzzPicture(data, size, u"fuzz.raw");
    return 0;
}
