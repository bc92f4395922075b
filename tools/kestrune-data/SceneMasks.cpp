/*
 * Builds an object's click mask from its picture: the canvas becomes 32-bit engine pixels and is
 * loaded into the engine's raw picture. Each pixel's colour is then read back through the engine's
 * own lookup, and a pixel whose alpha reaches the threshold sets its bit.
 */
#include "SceneMasks.h"

#include "PictureFile.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DTextureRaw.h"

std::vector<u32> PictureMask(const vasktool::Canvas& picture) {
    WorldContext context{};
    constexpr u8 kBits = 32;
    const std::vector<u8> pixels = vasktool::ToEngineRaw(picture, kBits);
    C3DTextureRaw raw(&context);
    if (picture.width == 0 || picture.height == 0 || picture.width > 0xFFFF || picture.height > 0xFFFF ||
        Failed(raw.CopyFrom(static_cast<u16>(picture.width), static_cast<u16>(picture.height), kBits, pixels.data())))
        return {};
    C3DTexture texture(&context);
    const u32 w = raw.m_nWidth, h = raw.m_nHeight;
    // One bit per pixel, rounded up to whole words: a 10 x 5 picture has 50 bits and so 2 words.
    std::vector<u32> words((std::size_t(w) * h + 31) / 32, 0);
    for (u32 row = 0; row < h; ++row) {
        for (u32 x = 0; x < w; ++x) {
            const u32 colour = texture.GetPixelColor(raw.m_nWidth, raw.m_nHeight, raw.m_nBitsPerPixel, raw.m_pPixels,
                                                     static_cast<u16>(x), static_cast<u16>(row));
            if ((colour >> 24) < MASK_ALPHA_THRESHOLD) continue;
            const std::size_t bit = std::size_t(row) * w + x;
            words[bit / 32] |= 1u << (bit % 32);
        }
    }
    return words;
}
