#pragma once
// The OpenGL texture: a texture name made from raw pixels, the per-stage
// environment its flags ask for, and copies of the frame.
#include "Vask3D/3DTexture.h"

// The upload format of a raw picture's depth.
struct TextureFormatGL {
    u32 m_nFormat;          // of the pixels handed over
    u32 m_nInternalFormat;  // of the texture
};
// False for a depth other than 8, 16, 24 or 32 bits; 8 bits is an alpha
// texture when the texture flags hold 0x40, else luminance.
bool TextureFormatOfDepthGL(u8 bitsPerPixel, u32 textureFlags, TextureFormatGL* out);

// Minification and magnification filters of a set of texture flags.
struct TextureFiltersGL {
    u32 m_nMin;
    u32 m_nMag;
};
TextureFiltersGL TextureFiltersOfFlagsGL(u32 textureFlags);

// Creation word bit: upload one level, no mipmaps.
constexpr u32 CREATE_ONE_LEVEL = 0x8;

class C3DTextureGL : public C3DTexture {
public:
    using C3DTexture::C3DTexture;
    ~C3DTextureGL() override;

    Result Release() override;
    void Apply(u32 renderFlags, u32 stage) override;
    void Bind(u32 stage) override;
    // Copies the frame's lower left corner, rounded up to powers of two;
    // rows come bottom first, as OpenGL reads them.
    Result CopyFromBackBuffer(u8 subImage, u8 screenSize, u8 luminance, u32 level) override;
    u32 GetTexelColor(f32 u, f32 v) override;
    // Pictures come bottom row first, rows packed without padding.
    Result CreateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                         const char16_t* name) override;
    Result SaveToFile(const char16_t* path) override;
    Result UpdateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels) override;

    u32 m_nTextureName = 0;

private:
    // The wrap modes set on the texture name; 0 until set.
    u32 m_nWrapS = 0;
    u32 m_nWrapT = 0;

    void DeleteName();
    void ProjectFromLight();
};
