// JPEG pictures through libjpeg, with the engine's sources, from arbitrary bytes.
#include <cstring>

#include "PictureFuzz.h"

namespace {

// What one input may ask for. A frame header of a few bytes names up to
// 16,384 x 16,384 pixels, and the decoder makes every row of them from
// nothing once the data ends: a hundred bytes cost milliseconds and reach no
// other code. 64 x 64 pixels still cross the reductions and the 16-pixel cap;
// sides past what the reader takes stay, so that its refusal is reached.
constexpr u32 kMaxPixels = 64 * 64;

u32 BigEndian16(const u8* p) { return u32(p[0]) << 8 | p[1]; }

// Whether a frame header (SOF0 to SOF15, which C4, C8 and CC are not) names
// more pixels than the cap, wherever it lies: the decoder looks for markers
// past any damage. The C library finds the marker bytes, faster than a loop
// here that the coverage counts.
bool AsksTooMuch(const u8* data, std::size_t size) {
    const u8* const end = data + size;
    for (const u8* p = data; end - p >= 9; ++p) {
        p = static_cast<const u8*>(std::memchr(p, 0xFF, std::size_t(end - p - 8)));
        if (!p) return false;
        const u8 marker = p[1];
        if ((marker & 0xF0) != 0xC0 || marker == 0xC4 || marker == 0xC8 || marker == 0xCC) continue;
        const u32 height = BigEndian16(p + 5), width = BigEndian16(p + 7);
        if (width <= RAW_MAX_SIDE && height <= RAW_MAX_SIDE && width * height > kMaxPixels) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (AsksTooMuch(data, size)) return 0;
    FuzzPicture(data, size, u"fuzz.jpg");
    return 0;
}
