#pragma once
// The Direct3D texture: one managed level made from raw pixels, the stage
// and blend states its flags ask for, and copies of the frame.
#include "Vask3D/3DTexture.h"
#include "platform/D3D8.h"

// The Direct3D format of a raw picture's depth; 0 for a depth other than 8, 16, 24 or 32.
DWORD TextureFormatOfDepthDX81(u8 bitsPerPixel);

class C3DTextureDX81 : public C3DTexture {
public:
    using C3DTexture::C3DTexture;
    ~C3DTextureDX81() override;

    Result Init() override { return ERR_OK; }
    Result Release() override;
    void Apply(u32 renderFlags, u32 stage) override;
    void Bind(u32 stage) override;
    // The whole frame into the texture's top-left corner, top row first.
    Result CopyFromBackBuffer(u8 subImage, u8 screenSize, u8 luminance, u32 level) override;
    // 0xAARRGGBB of the texel at (u, v), each kept inside the picture; 0 without a texture.
    u32 GetTexelColor(f32 u, f32 v) override;
    // Pictures come bottom row first, rows packed without padding.
    Result CreateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                         const char16_t* name) override;
    Result SaveToFile(const char16_t*) override { return ERR_FAIL; }
    // New pixels of the texture's own size and depth; anything else is refused.
    Result UpdateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels) override;

    IDirect3DTexture8* m_pTexture = nullptr;

private:
    void ReleaseTexture();
    // Converts the picture into the locked level, rows flipped, at the level's own pitch.
    Result Fill(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels);
};
