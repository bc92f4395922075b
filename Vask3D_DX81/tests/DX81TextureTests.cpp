// The Direct3D renderer's textures.
#include <cstring>
#include <vector>

#include "DX81TestKit.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_DX81/3DTextureDX81.h"

namespace {

using dx81kit::kHeight;
using dx81kit::kWidth;
using glkit::ReadPixel;

// Every test starts with a loaded device and one empty texture from the engine. SetUp returns
// early after a skip or fatal failure, because ASSERT only leaves the helper that failed.
class DX81Texture : public dx81kit::DX81WindowTest {
protected:
    void SetUp() override {
        DX81WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        LoadDevice();
        if (HasFatalFailure()) return;
        texture = static_cast<C3DTextureDX81*>(engine->CreateTexture(0, 0));
        ASSERT_NE(texture, nullptr);
    }

    // The texel bytes of row y, x of the texture's level.
    std::vector<u8> Texel(u32 x, u32 y, u32 size) {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->m_pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Rows are Pitch bytes apart, which can exceed width times size; for example, x = 1 and y
        // = 1 with 4-byte texels starts at Pitch + 4.
        const u8* p = static_cast<const u8*>(locked.pBits) + y * locked.Pitch + x * size;
        std::vector<u8> out(p, p + size);
        texture->m_pTexture->UnlockRect(0);
        return out;
    }

    DWORD Stage(DWORD type) {
        DWORD v = 0;
        Device()->GetTextureStageState(0, type, &v);
        return v;
    }

    DWORD State(DWORD state) {
        DWORD v = 0;
        Device()->GetRenderState(state, &v);
        return v;
    }

    C3DTextureDX81* texture = nullptr;
};

TEST_F(DX81Texture, PicturesTurnTopRowFirstIntoTheirFormats) {
    // 24 bits, bottom row red, top row blue (rows bottom first).
    const u8 rgb[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    // The first raw row, which is red, becomes the bottom texel row, so level row 0 is blue.
    ASSERT_EQ(texture->CreateFromRaw(2, 2, 24, rgb, nullptr), ERR_OK);
    EXPECT_EQ(Texel(0, 0, 4), (std::vector<u8>{255, 0, 0, 255}));  // B, G, R, X: blue
    EXPECT_EQ(Texel(1, 1, 4), (std::vector<u8>{0, 0, 255, 255}));  // red
    // GetTexelColor returns A, R, G, B from the high byte down; 0.9 on a 2-texel side picks texel
    // 1.
    EXPECT_EQ(texture->GetTexelColor(0.0f, 0.0f), 0xFF0000FFu);
    EXPECT_EQ(texture->GetTexelColor(0.9f, 0.9f), 0xFFFF0000u);
    // Outside the picture: the nearest edge texel, never a read past it.
    EXPECT_EQ(texture->GetTexelColor(5.0f, 7.0f), 0xFFFF0000u);
    EXPECT_EQ(texture->GetTexelColor(-3.0f, -1.0f), 0xFF0000FFu);

    const u8 grey[2] = {10, 20};
    // An 8-bit grey texel is stored as two bytes: the grey value, then 255 for alpha.
    ASSERT_EQ(texture->CreateFromRaw(2, 1, 8, grey, nullptr), ERR_OK);
    EXPECT_EQ(Texel(1, 0, 2), (std::vector<u8>{20, 255}));
    const u8 greyAlpha[2] = {30, 40};
    ASSERT_EQ(texture->CreateFromRaw(1, 1, 16, greyAlpha, nullptr), ERR_OK);
    EXPECT_EQ(Texel(0, 0, 2), (std::vector<u8>{30, 40}));
    // 16-bit input is grey then alpha, so 30 (0x1E) fills R, G and B and 40 (0x28) is the alpha.
    EXPECT_EQ(texture->GetTexelColor(0.5f, 0.5f), 0x281E1E1Eu);

    const u8 odd[4] = {};
    // A 12-bit depth is refused; the failed create leaves no device texture, and texel reads then
    // return 0.
    EXPECT_EQ(texture->CreateFromRaw(1, 1, 12, odd, nullptr), ERR_FAIL);
    EXPECT_EQ(texture->m_pTexture, nullptr);
    EXPECT_EQ(texture->GetTexelColor(0.0f, 0.0f), 0u);
}

TEST_F(DX81Texture, UpdatesReplaceEveryTexelAndRefuseAnotherSizeOrDepth) {
    std::vector<u8> pixels(3 * 2 * 4, 0);
    ASSERT_EQ(texture->CreateFromRaw(3, 2, 32, pixels.data(), nullptr), ERR_OK);
    std::fill(pixels.begin(), pixels.end(), 0x7F);
    EXPECT_EQ(texture->UpdateFromRaw(3, 2, 32, pixels.data()), ERR_OK);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 3; ++x) EXPECT_EQ(Texel(x, y, 4), (std::vector<u8>{0x7F, 0x7F, 0x7F, 0x7F}));
    std::vector<u8> bigger(8 * 8 * 4, 0);
    // An update must match the created width, height and depth. Both mismatches fail, and the
    // later read shows the texels were left untouched.
    EXPECT_EQ(texture->UpdateFromRaw(8, 8, 32, bigger.data()), ERR_FAIL);
    EXPECT_EQ(texture->UpdateFromRaw(3, 2, 24, bigger.data()), ERR_FAIL);
    EXPECT_EQ(Texel(2, 1, 4), (std::vector<u8>{0x7F, 0x7F, 0x7F, 0x7F}));
}

TEST_F(DX81Texture, ApplySetsTheStageFromTheTextureFlags) {
    const u8 pixel[4] = {1, 2, 3, 4};
    ASSERT_EQ(texture->CreateFromRaw(1, 1, 32, pixel, nullptr), ERR_OK);
    texture->m_nTextureFlags = 0x1003;
    // Each flag value is applied on its own, and the results are read back from stage 0 and the
    // device's render states.
    texture->Apply(0, 0);
    EXPECT_EQ(Stage(D3DTSS_ADDRESSU), D3DTADDRESS_WRAP);
    EXPECT_EQ(Stage(D3DTSS_ADDRESSV), D3DTADDRESS_CLAMP);
    EXPECT_EQ(Stage(D3DTSS_MINFILTER), D3DTEXF_POINT);
    EXPECT_EQ(Stage(D3DTSS_MAGFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(Stage(D3DTSS_MIPFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(Stage(D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(State(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(State(D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);

    texture->m_nTextureFlags = 0x28;
    texture->Apply(0, 0);
    EXPECT_EQ(Stage(D3DTSS_MAGFILTER), D3DTEXF_POINT);
    texture->m_nTextureFlags = 0x20;
    texture->Apply(0, 0);
    EXPECT_EQ(Stage(D3DTSS_MAGFILTER), D3DTEXF_ANISOTROPIC);

    texture->m_nTextureFlags = 0x80;
    // With RENDER_TINT the test expects additive blending (source alpha, one) and the colour taken
    // from the texture factor.
    texture->Apply(RENDER_TINT, 0);
    EXPECT_EQ(State(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(State(D3DRS_DESTBLEND), D3DBLEND_ONE);
    EXPECT_EQ(Stage(D3DTSS_ALPHAOP), D3DTOP_MODULATE2X);
    EXPECT_EQ(Stage(D3DTSS_COLORARG2), D3DTA_TFACTOR);

    texture->m_nTextureFlags = 0x200;
    texture->Apply(0, 0);
    EXPECT_EQ(Stage(D3DTSS_COLOROP), D3DTOP_MULTIPLYADD);
    EXPECT_EQ(Stage(D3DTSS_COLORARG2), D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
    EXPECT_EQ(Stage(D3DTSS_ALPHAOP), D3DTOP_DISABLE);

    // Alpha needs the render flag, the texture flag and the world's switch.
    texture->m_nTextureFlags = 0x40;
    // This is the world's alpha switch; with it on, RENDER_ALPHA and flag 0x40 together enable
    // blending.
    ctx->m_bAlpha[0] = 1;
    texture->Apply(RENDER_ALPHA, 0);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), TRUE);
    // Without RENDER_ALPHA the alpha test is expected to stay off.
    texture->Apply(0, 0);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), FALSE);
}

TEST_F(DX81Texture, TheFrameCopyIsTopRowFirstAndDrawsBackTheSameWay) {
    IDirect3DDevice8* d = Device();
    struct Vertex {
        float x, y, z, rhw;
        DWORD colour;
    };
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Pre-transformed vertices paint the top half red over a blue clear, with depth and lighting
    // turned off.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const Vertex top[4] = {{0, 0, 0.5f, 1, 0xFFFF0000},
                           {kWidth, 0, 0.5f, 1, 0xFFFF0000},
                           {0, kHeight / 2.0f, 0.5f, 1, 0xFFFF0000},
                           {kWidth, kHeight / 2.0f, 0.5f, 1, 0xFFFF0000}};
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, top, sizeof(Vertex));
    std::vector<u8> pixels(kWidth * kHeight * 3, 0);
    // Creating the texture first gives it the window's size and a 24-bit format before the back
    // buffer is copied in.
    ASSERT_EQ(texture->CreateFromRaw(kWidth, kHeight, 24, pixels.data(), nullptr), ERR_OK);
    ASSERT_EQ(texture->CopyFromBackBuffer(0, 0, 0, 0), ERR_OK);
    // v = 0.1 falls in the red top half and v = 0.9 in the blue bottom half, which shows the copy
    // is stored top row first.
    EXPECT_EQ(texture->GetTexelColor(0.5f, 0.1f), 0xFFFF0000u);
    EXPECT_EQ(texture->GetTexelColor(0.5f, 0.9f), 0xFF0000FFu);

    // Drawn back over the whole window with v = 0 at the top.
    struct ScreenVertex {
        float x, y, z;
        DWORD colour;
        float u, v;
    };
    // With identity transforms, x and y are clip coordinates, so y = 1 is the top edge and maps to
    // v = 0.
    const ScreenVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                                  {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                                  {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1},
                                  {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    texture->m_nTextureFlags = 0x1;
    texture->Apply(0, 0);
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetTransform(D3DTS_VIEW, &identity);
    d->SetTransform(D3DTS_PROJECTION, &identity);
    D3DVIEWPORT8 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    d->SetViewport(&viewport);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    // ReadPixel counts rows from the bottom, so kHeight - 4 is near the top, where red should
    // land; the mask drops alpha.
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight - 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(kWidth / 2, 4) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(DX81Texture, DestroyingReleasesTheDeviceTexture) {
    const u8 pixel[3] = {1, 2, 3};
    ASSERT_EQ(texture->CreateFromRaw(1, 1, 24, pixel, nullptr), ERR_OK);
    // The texture is bound to stage 1 before it is destroyed through the engine.
    texture->Bind(1);
    EXPECT_EQ(engine->DestroyTexture(texture, 1), ERR_OK);
    // The pointer is cleared so nothing in the test touches the destroyed texture.
    texture = nullptr;
    engine->Unload();
    // Unload must still release the device after a bound texture has been destroyed.
    EXPECT_EQ(engine->m_Device.m_pDevice, nullptr);
}

}  // namespace
