// The platform's Direct3D 8 layer, drawn into real windows and read back.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DX81TestKit.h"
#include "GLDrawKit.h"

namespace {

using dx81kit::kHeight;
using dx81kit::kWidth;
using glkit::ReadPixel;

// Pre-transformed vertex: x and y are window pixels, rhw is 1 and the colour follows the four
// floats, so with 4-byte floats it sits at byte 16 of a 20-byte vertex. Recolour and the buffer
// tests write to that offset.
struct RhwVertex {
    float x, y, z, rhw;
    DWORD colour;
};
// The layout code matching RhwVertex field for field. It is given to SetVertexShader before draws
// and to CreateVertexBuffer as the buffer's format.
constexpr DWORD kRhwDiffuse = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Untransformed vertex in the field order position, colour, one 2D texture coordinate, matching
// kScreenFvf. With the identity matrices, x and y in -1..1 span the window.
struct ScreenVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Fixture whose tests each start on a loaded device with lighting and depth testing off and every
// target cleared. Tests reach the device through d and read the window back with ReadPixel.
class D3D8Layer : public dx81kit::DX81WindowTest {
protected:
    // The order matters: the base SetUp may skip or fail the test, and then no device is loaded.
    // Device() is only read after LoadDevice succeeded, so d is never set from a failed load.
    void SetUp() override {
        DX81WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        LoadDevice();
        if (HasFatalFailure()) return;
        d = Device();
        // Lighting off lets vertex colours reach the stages unchanged, and depth testing off keeps
        // a draw from being hidden by an earlier one. The clear to opaque black 0xFF000000 is the
        // colour the tests compare untouched pixels against.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    }

    // A full-window quad in pixels, drawn as two triangles.
    void DrawRhwQuad(float left, float top, float right, float bottom, DWORD colour) {
        // Vertex order top-left, top-right, bottom-left, bottom-right gives a triangle strip whose
        // two triangles cover the rectangle. z 0.5 and rhw 1 keep every vertex inside the depth
        // range.
        const RhwVertex v[4] = {{left, top, 0.5f, 1, colour},
                                {right, top, 0.5f, 1, colour},
                                {left, bottom, 0.5f, 1, colour},
                                {right, bottom, 0.5f, 1, colour}};
        d->SetVertexShader(kRhwDiffuse);
        // An ASSERT in a void helper returns only from the helper on failure, but gtest still
        // marks the test failed.
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), D3D_OK);
    }

    // Identity matrices: the quad covers clip space, v = 0 at the top.
    void DrawTexturedQuad() {
        // Clip-space corners at plus and minus 1. The top edge (y = 1) has v = 0 and the bottom
        // edge v = 1, so a texture's first row lands at the top of the window. Opaque white leaves
        // the texture colour as it is under MODULATE.
        const ScreenVertex v[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                                   {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                                   {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1},
                                   {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
        // No culling, so the quad draws whatever winding its two strip triangles have on screen.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetVertexShader(kScreenFvf);
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }

    // The device of the loaded engine, not owned by the fixture. It is set in SetUp and again by
    // any test that reloads the engine.
    IDirect3DDevice8* d = nullptr;
};

// Unloads the device SetUp configured and loads a new one on a new window, so every value read
// here is what a new device starts with.
TEST_F(D3D8Layer, StartsInDirect3DDefaultStates) {
    // A fresh device, before the fixture's own settings.
    engine->Unload();
    ASSERT_EQ(engine->Load(NewWindow()), ERR_OK);
    d = Device();
    // Each row pairs a render state with the value a new device must report for it.
    const struct {
        DWORD state, value;
    } rows[] = {{D3DRS_CULLMODE, D3DCULL_CCW},    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},  {D3DRS_ZENABLE, TRUE},
                {D3DRS_ZWRITEENABLE, TRUE},       {D3DRS_LIGHTING, TRUE},           {D3DRS_COLORVERTEX, TRUE},
                {D3DRS_SRCBLEND, D3DBLEND_ONE},   {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
                {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
                {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILMASK, 0xFFFFFFFF},
                {D3DRS_COLORWRITEENABLE, 0xF}};
    // The ASSERT stops at the first GetRenderState that fails. The EXPECT reports every wrong
    // value, tagged with the state's number.
    for (const auto& row : rows) {
        DWORD value = 0;
        ASSERT_EQ(d->GetRenderState(row.state, &value), D3D_OK);
        EXPECT_EQ(value, row.value) << "state " << row.state;
    }
    // Stage defaults: stage 0 modulates colour and selects alpha, stages past 0 start disabled,
    // and each stage's coordinate index starts as its own number, so stage 3 reads set 3.
    DWORD v = 0;
    d->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_MODULATE);
    d->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, D3DTOP_SELECTARG1);
    d->GetTextureStageState(2, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_DISABLE);
    d->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
}

// Records cull mode and stage 0's colour op into a block, then checks three things: recording
// leaves the device alone, applying sets both values, and capturing refreshes only the states the
// block recorded.
TEST_F(D3D8Layer, StateBlocksRecordWithoutApplyingThenCaptureAndApply) {
    ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DWORD handle = 0;
    ASSERT_EQ(d->EndStateBlock(&handle), D3D_OK);
    // A successful EndStateBlock yields a nonzero handle, which the later calls use.
    EXPECT_NE(handle, 0u);
    DWORD v = 0;
    d->GetRenderState(D3DRS_CULLMODE, &v);
    // SetUp never touches the cull mode, so it still holds the default CCW; NONE here would mean
    // recording had changed the device.
    EXPECT_EQ(v, D3DCULL_CCW) << "recording must not change the device";

    ASSERT_EQ(d->ApplyStateBlock(handle), D3D_OK);
    d->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, D3DCULL_NONE);
    d->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_SELECTARG1);

    // Capture refreshes only what was recorded.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // ZFUNC was not recorded, so the capture below must ignore it.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    ASSERT_EQ(d->CaptureStateBlock(handle), D3D_OK);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // Traced: capture stored cull CW; NONE and LESS are set; apply restores cull CW while ZFUNC
    // keeps LESS, because the block holds no depth function.
    d->ApplyStateBlock(handle);
    d->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, D3DCULL_CW);
    d->GetRenderState(D3DRS_ZFUNC, &v);
    EXPECT_EQ(v, D3DCMP_LESS);

    EXPECT_EQ(d->DeleteStateBlock(handle), D3D_OK);
    // A deleted handle no longer names a block, so applying it must fail.
    EXPECT_NE(d->ApplyStateBlock(handle), D3D_OK);
}

// Blocks recorded alike are still blocks of their own: capturing or deleting
// one leaves what the others apply.
TEST_F(D3D8Layer, AlikeStateBlocksKeepTheirOwnSettings) {
    // Three blocks recorded with the same single setting, ZFUNC GREATER, so each could be mistaken
    // for another.
    DWORD handles[3] = {};
    for (DWORD& h : handles) {
        ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
        ASSERT_EQ(d->EndStateBlock(&h), D3D_OK);
    }
    // The capture below takes this EQUAL into handles[0] only.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    ASSERT_EQ(d->CaptureStateBlock(handles[0]), D3D_OK);
    // Deleting handles[1] must not take handles[2], recorded alike, with it.
    ASSERT_EQ(d->DeleteStateBlock(handles[1]), D3D_OK);
    // A block recorded now is alike to the one left as recorded.
    DWORD later = 0;
    ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    ASSERT_EQ(d->EndStateBlock(&later), D3D_OK);
    ASSERT_EQ(d->CaptureStateBlock(later), D3D_OK);  // takes EQUAL too
    const struct {
        const char* label;
        DWORD handle;
        DWORD zfunc;
    } rows[] = {
        {"captured", handles[0], D3DCMP_EQUAL},
        {"alike to a deleted one", handles[2], D3DCMP_GREATER},
        {"recorded later and captured", later, D3DCMP_EQUAL},
    };
    // ZFUNC is set to LESS before each apply, so the value read back can only have come from the
    // block.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        ASSERT_EQ(d->ApplyStateBlock(r.handle), D3D_OK);
        DWORD v = 0;
        d->GetRenderState(D3DRS_ZFUNC, &v);
        EXPECT_EQ(v, r.zfunc);
    }
    // handles[1] is left out because it was deleted above.
    for (DWORD h : {handles[0], handles[2], later}) EXPECT_EQ(d->DeleteStateBlock(h), D3D_OK);
}

// Checks the clear first, then draws the top half red. ReadPixel counts rows from the bottom, as
// the comment below notes, so y = kHeight - 5 is near the top of the window and y = 5 near the
// bottom.
TEST_F(D3D8Layer, ClearsToTheColourAndScreenPixelsKeepTheirTopLeftOrigin) {
    EXPECT_EQ(ReadPixel(5, 5), 0xFF000000u);
    // The top half of the window in red: OpenGL's upper rows.
    DrawRhwQuad(0, 0, kWidth, kHeight / 2.0f, 0xFFFF0000);
    // The mask drops alpha, so only the colour channels are compared.
    EXPECT_EQ(ReadPixel(10, kHeight - 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(10, 5) & 0xFFFFFF, 0x000000u);
}

// Expects an empty stage to read as opaque white: white times the diffuse colour is the diffuse
// colour, so 0x20C040 must reach the window unchanged.
TEST_F(D3D8Layer, AnEmptyStageSamplesOpaqueWhite) {
    // MODULATE(TEXTURE, DIFFUSE) without a texture draws the vertex colour.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Arguments are set explicitly so the outcome doesn't rest on the stage defaults.
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTexture(0, nullptr);
    DrawRhwQuad(0, 0, kWidth, kHeight, 0xFF20C040);
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x20C040u);
}

// A 3 x 2 texture whose first row is red and second row blue. The quad must show red at the top
// and blue at the bottom of the window.
TEST_F(D3D8Layer, TexturesKeepTheirTopRowAtVZeroAndTheRealPitch) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(d, 3, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Three 4-byte texels give a 12-byte row with no padding. The second row is then written at
    // locked.Pitch, not at a hard-coded 12.
    EXPECT_EQ(locked.Pitch, 12);
    auto* rows = static_cast<BYTE*>(locked.pBits);
    for (int x = 0; x < 3; ++x) {
        const DWORD top = 0xFFFF0000, bottom = 0xFF0000FF;
        // The DWORD 0xFFFF0000 goes into memory as the bytes B, G, R, A on the little-endian
        // platform, which is red in A8R8G8B8.
        std::memcpy(rows + x * 4, &top, 4);
        std::memcpy(rows + locked.Pitch + x * 4, &bottom, 4);
    }
    texture->UnlockRect(0);
    d->SetTexture(0, texture);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawTexturedQuad();
    // SELECTARG1 of the texture ignores the white vertex colour. Row kHeight - 4 is the window's
    // top, where v = 0 reads the first, red row.
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight - 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(kWidth / 2, 4) & 0xFFFFFF, 0x0000FFu);
    // The texture is unbound before the Release that must return 0, so no reference is left
    // anywhere.
    d->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

// A texture starts black and transparent, small or screen-sized (whose bytes
// come from the system rather than from the heap), in every format.
TEST_F(D3D8Layer, NewTexturesHoldOnlyZeroBytes) {
    // One allocation to check: its size, format and the bytes each texel takes, which fix the
    // pitch.
    struct Case {
        const char* label;
        UINT width, height;
        DWORD format;
        int bytesPerPixel;
    };
    // The 1024 x 1024 cases take 4 MiB at 4 bytes per texel and 2 MiB at 2 bytes, covering both
    // 32-bit and 16-bit formats.
    const Case cases[] = {
        {"small argb", 3, 2, D3DFMT_A8R8G8B8, 4},
        {"screen argb", 1024, 1024, D3DFMT_A8R8G8B8, 4},
        {"screen xrgb", 1024, 1024, D3DFMT_X8R8G8B8, 4},
        {"screen r5g6b5", 1024, 1024, D3DFMT_R5G6B5, 2},
        {"screen a8l8", 1024, 1024, D3DFMT_A8L8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(d, c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Pitch must be exactly width times bytes per texel, for example 1024 * 2 = 2048 for
        // R5G6B5, so Pitch * height covers every byte with no gaps.
        ASSERT_EQ(locked.Pitch, static_cast<int>(c.width) * c.bytesPerPixel);
        const auto* bytes = static_cast<const BYTE*>(locked.pBits);
        const std::size_t size = static_cast<std::size_t>(locked.Pitch) * c.height;
        // The count of zero bytes equals the size only if every byte of the level is zero.
        EXPECT_EQ(std::count(bytes, bytes + size, BYTE{0}), static_cast<std::ptrdiff_t>(size));
        texture->UnlockRect(0);
        EXPECT_EQ(texture->Release(), 0u);
    }
}

// The X bytes of an X8R8G8B8 texture are whatever the writer left: the
// texture blends as opaque whether they hold 0 or 0xFF.
TEST_F(D3D8Layer, XrgbTexturesSampleAsOpaqueWhateverTheirXBytes) {
    // X values from 0 to 0xFF. If any of them were read as alpha, that row's blend would let the
    // black background through.
    const struct Row {
        const char* label;
        BYTE x;
    } rows[] = {{"X bytes 0", 0x00}, {"X bytes 0x40", 0x40}, {"X bytes 0xFF", 0xFF}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row clears first, so an earlier row's draw can't satisfy this row's check.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(d, 2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y) {
            BYTE* row = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch;
            for (int x = 0; x < 2; ++x) {
                // Memory order B, G, R, X: blue 0x40, green 0xC0, red 0x20, which reads back as
                // 0x20C040.
                const BYTE bgrx[4] = {0x40, 0xC0, 0x20, r.x};
                std::memcpy(row + x * 4, bgrx, 4);
            }
        }
        texture->UnlockRect(0);
        d->SetTexture(0, texture);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Alpha comes from the texture and blends with SRCALPHA/INVSRCALPHA. If X were taken as
        // alpha 0x40, the result would be about a quarter of the texel over black, not 0x20C040.
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawTexturedQuad();
        EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x20C040u);
        // Blending is turned back off so the next row's clear and draw start from the fixture's
        // states.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetTexture(0, nullptr);
        EXPECT_EQ(texture->Release(), 0u);
    }
}

// Pixel-space triangle with a right angle at the window's top-left, wound clockwise on screen with
// y running down. It is read back near that corner, at ReadPixel's row kHeight - 4.
TEST_F(D3D8Layer, CullModesFollowTheWindingSeenOnScreen) {
    // Clockwise on screen: top-left, top-right, bottom-left in pixels.
    const RhwVertex clockwise[3] = {
        {0, 0, 0.5f, 1, 0xFFFFFFFF}, {kWidth, 0, 0.5f, 1, 0xFFFFFFFF}, {0, kHeight, 0.5f, 1, 0xFFFFFFFF}};
    d->SetVertexShader(kRhwDiffuse);
    const struct {
        DWORD cull;
        bool drawn;
    } rows[] = {{D3DCULL_NONE, true}, {D3DCULL_CCW, true}, {D3DCULL_CW, false}};
    for (const auto& row : rows) {
        // Clearing before each mode keeps one row's triangle from passing the next row's check.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->SetRenderState(D3DRS_CULLMODE, row.cull);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(RhwVertex));
        EXPECT_EQ((ReadPixel(4, kHeight - 4) & 0xFFFFFF) != 0, row.drawn) << "cull " << row.cull;
    }
}

// Checks that the base vertex given to SetIndices shifts every index, and that a draw whose
// indices would reach past the vertex buffer, or past the indices written, is refused.
TEST_F(D3D8Layer, IndexedDrawsOffsetByTheBaseVertexAndRefuseIndicesPastTheBuffer) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    // Room for 8 vertices: 4 red ones all at the origin, so they cover no pixel, then 4 green
    // full-window corners.
    ASSERT_EQ(d->CreateVertexBuffer(8 * sizeof(RhwVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kRhwDiffuse,
                                    D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
    // Six 16-bit indices, 12 bytes: two triangles.
    ASSERT_EQ(d->CreateIndexBuffer(6 * 2, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    auto* v = reinterpret_cast<RhwVertex*>(p);
    for (int i = 0; i < 4; ++i) v[i] = RhwVertex{0, 0, 0.5f, 1, 0xFFFF0000};  // degenerate, red
    const float w = kWidth, h = kHeight;
    v[4] = {0, 0, 0.5f, 1, 0xFF00FF00};
    v[5] = {w, 0, 0.5f, 1, 0xFF00FF00};
    v[6] = {0, h, 0.5f, 1, 0xFF00FF00};
    v[7] = {w, h, 0.5f, 1, 0xFF00FF00};
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    // Indices 0..3 only. With base 4 they name vertices 4..7, the green quad; with base 0 they
    // would name the red points, which cover nothing.
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, indices, sizeof indices);
    ib->Unlock();
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kRhwDiffuse);
    d->SetStreamSource(0, vb, sizeof(RhwVertex));
    d->SetIndices(ib, 4);
    // minIndex 0 and 4 vertices from index 0, 2 triangles: every shifted index, 4 to 7, lies
    // inside the 8 vertices.
    ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x00FF00u);
    d->SetIndices(ib, 5);  // index 3 would read vertex 8
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The base is still 5, and a start of 4 would also ask for indices 4 to 9 of a buffer holding
    // 6.
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 4, 2), D3DERR_INVALIDCALL);
    ib->Release();
    vb->Release();
}

// D3D8ProgramCount counts the programs the device has built for state combinations. A new vertex
// colour must reuse the program, while enabling alpha testing must add exactly one.
TEST_F(D3D8Layer, ProgramsAreMadeOncePerStateCombination) {
    const UINT before = D3D8ProgramCount(d);
    DrawRhwQuad(0, 0, 8, 8, 0xFFFFFFFF);
    const UINT one = D3D8ProgramCount(d);
    DrawRhwQuad(0, 0, 8, 8, 0xFF808080);
    EXPECT_EQ(D3D8ProgramCount(d), one);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    DrawRhwQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(D3D8ProgramCount(d), one + 1);
    // The first draw of this state combination must have built at least one program, so one is at
    // least before + 1.
    EXPECT_GE(one, before + 1);
}

// Alpha comes from the vertex colour, and GREATER with reference 0x80 keeps only alpha above 0x80.
TEST_F(D3D8Layer, AlphaTestDiscardsBelowTheReference) {
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // Alpha 0x80 equals the reference, so it is not greater: every pixel is discarded and the
    // cleared black stays.
    DrawRhwQuad(0, 0, kWidth, kHeight, 0x80FFFFFF);
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0u);
    // Alpha 0x81 passes, so the white quad is written.
    DrawRhwQuad(0, 0, kWidth, kHeight, 0x81FFFFFF);
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0xFFFFFFu);
}

// The back buffer copied by CopyRects into an 8 x 8 texture: the result and
// the texels, top row first (all 0 when the copy was refused).
struct Copied {
    // Zero-initialised, so a refused or failed copy leaves all texels 0.
    HRESULT result = D3D_OK;
    // Indexed [row][column], with row 0 the texture's top row.
    DWORD texels[8][8] = {};
};
// Copies the render target into level 0 of a new 8 x 8 X8R8G8B8 texture and reads it back row by
// row. E_FAIL means a setup step failed; otherwise result is CopyRects' own return.
Copied CopyBackBuffer(IDirect3DDevice8* d, const RECT* rects, UINT count) {
    Copied c;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* level = nullptr;
    // The short-circuit stops at the first failing step. Whatever was obtained up to then is
    // released below.
    if (D3DXCreateTexture(d, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK ||
        d->GetRenderTarget(&target) != D3D_OK || texture->GetSurfaceLevel(0, &level) != D3D_OK) {
        c.result = E_FAIL;
    } else {
        // The destination points are nullptr, so each rectangle lands at the same place it came
        // from.
        c.result = d->CopyRects(target, rects, count, level, nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        // Each row is read at its own pitch; 32 bytes are the 8 texels of a row.
        for (int y = 0; y < 8; ++y) std::memcpy(c.texels[y], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, 32);
        texture->UnlockRect(0);
    }
    // Released in reverse order of acquisition, each only if it was obtained.
    if (level) level->Release();
    if (target) target->Release();
    if (texture) texture->Release();
    return c;
}

// Red covers the window's top 4 rows. After the copy, texel row 0 must be red and row 7, below the
// red band, black, which shows the copy keeps the window's top row first.
TEST_F(D3D8Layer, CopyRectsCopiesTheBackBufferTopRowFirst) {
    DrawRhwQuad(0, 0, kWidth, 4, 0xFFFF0000);  // the top rows red
    const Copied c = CopyBackBuffer(d, nullptr, 0);
    ASSERT_EQ(c.result, D3D_OK);
    EXPECT_EQ(c.texels[0][0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(c.texels[7][0] & 0xFFFFFF, 0u);
}

// A blue window with an 8 x 8 red square at (10, 20). Copying that one rectangle must give an
// all-red texture; the corner texels [0][0] and [7][7] check both ends.
TEST_F(D3D8Layer, CopyRectsCopiesTheRectangleGivenAndRefusesSeveral) {
    DrawRhwQuad(0, 0, kWidth, kHeight, 0xFF0000FF);
    DrawRhwQuad(10, 20, 18, 28, 0xFFFF0000);  // the rectangle's 8 x 8 pixels red
    const RECT rects[2] = {{10, 20, 18, 28}, {0, 0, 8, 8}};
    // Two rectangles are refused, and so is a rectangle array with a count of 0.
    EXPECT_EQ(CopyBackBuffer(d, rects, 2).result, D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyBackBuffer(d, rects, 0).result, D3DERR_INVALIDCALL);
    const Copied c = CopyBackBuffer(d, rects, 1);
    ASSERT_EQ(c.result, D3D_OK);
    EXPECT_EQ(c.texels[0][0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(c.texels[7][7] & 0xFFFFFF, 0xFF0000u);
}

// A copy smaller than the texture: each of its rows lands turned over at the
// texture's pitch, an odd middle row included, and the texels beside it stay.
TEST_F(D3D8Layer, CopyRectsTurnsTheRowsOverIntoATextureLargerThanTheCopy) {
    // Five one-pixel rows, 3 pixels wide, each a different colour, at y 10 to 14. The 3 x 5 copy
    // has an odd number of rows, so its middle row must stay in place while the others swap.
    DrawRhwQuad(0, 0, kWidth, kHeight, 0xFF000000);
    const DWORD colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
    for (int y = 0; y < 5; ++y) DrawRhwQuad(2, 10 + y, 5, 11 + y, colours[y]);
    const RECT rect{2, 10, 5, 15};
    const Copied c = CopyBackBuffer(d, &rect, 1);
    ASSERT_EQ(c.result, D3D_OK);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Inside the copy only the colour is compared. Outside, all 32 bits must still be 0,
            // as in a new texture, which also shows the X bytes beside the copy were left alone.
            const DWORD expected = y < 5 && x < 3 ? colours[y] & 0xFFFFFF : 0u;
            EXPECT_EQ(c.texels[y][x] & (expected ? 0xFFFFFFu : 0xFFFFFFFFu), expected) << "texel " << x << ", " << y;
        }
    }
}

// A recreated window: Reset with the new window moves the device there, its
// textures with it, and the window it leaves may be gone already.
TEST_F(D3D8Layer, ResetOntoANewWindowDrawsThereWithTheSameTextures) {
    // A 2 x 2 all-green texture created before Reset, to show it still draws afterwards.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(d, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const DWORD green = 0xFF00FF00;
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, &green, 4);
        }
    }
    texture->UnlockRect(0);
    const HWND old = engine->m_Device.m_hWnd;
    const HWND next = NewWindow(kWidth, kHeight);
    // The old window is destroyed before Reset, so Reset must not need it.
    DestroyWindow(old);
    // Keeps every present parameter as loaded except the window.
    D3DPRESENT_PARAMETERS parameters = engine->m_Device.m_PresentParams;
    parameters.hDeviceWindow = next;
    ASSERT_EQ(d->Reset(&parameters), D3D_OK);
    const HDC dc = GetDC(next);
    // SwapBuffers on the new window's DC succeeding is the check that the device now draws there.
    EXPECT_TRUE(SwapBuffers(dc)) << "the context is current on the new window";
    ReleaseDC(next, dc);
    // Lighting and depth testing are set again as SetUp does, so the draw doesn't depend on what
    // Reset keeps.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetTexture(0, texture);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawTexturedQuad();
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x00FF00u);
    // Present must also succeed on the new window.
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    d->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

// A vertex buffer of `count` full-window RHW vertices of one colour, in strip order.
IDirect3DVertexBuffer8* ColourBuffer(IDirect3DDevice8* d, DWORD colour) {
    // 4 vertices of 20 bytes each. EXPECT is used rather than ASSERT because this function returns
    // a value; callers check the pointer for nullptr.
    IDirect3DVertexBuffer8* vb = nullptr;
    EXPECT_EQ(d->CreateVertexBuffer(4 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
    if (!vb) return nullptr;
    BYTE* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    const float w = kWidth, h = kHeight;
    // Corners in strip order: top-left, top-right, bottom-left, bottom-right.
    const RhwVertex v[4] = {{0, 0, 0.5f, 1, colour}, {w, 0, 0.5f, 1, colour}, {0, h, 0.5f, 1, colour},
                            {w, h, 0.5f, 1, colour}};
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    return vb;
}

// Rewrites the colour of vertices [first, first + count) through a lock of just their bytes.
void Recolour(IDirect3DVertexBuffer8* vb, UINT first, UINT count, DWORD colour) {
    BYTE* p = nullptr;
    // The lock covers only the named vertices. For example, first 1 and count 3 lock 60 bytes from
    // byte 20, and p then points at vertex 1.
    ASSERT_EQ(vb->Lock(first * sizeof(RhwVertex), count * sizeof(RhwVertex), &p, 0), D3D_OK);
    // Byte 16 of each vertex is its colour, so positions are left as they are.
    for (UINT i = 0; i < count; ++i) std::memcpy(p + i * sizeof(RhwVertex) + 16, &colour, 4);
    vb->Unlock();
}

// Each row rewrites a red buffer green through different lock patterns and timing. The next draw
// must show green, and a later lock must read the green back.
TEST_F(D3D8Layer, BuffersDrawTheBytesOfTheirLastUnlock) {
    const struct Row {
        const char* label;
        // A draw from the red buffer comes before the rewrite.
        bool drawnBefore;  // the driver may still read the old bytes
        bool presented;    // a frame was presented since that draw
        UINT first, count;  // the vertices rewritten
    } rows[] = {{"whole buffer, after a draw", true, false, 0, 4},
                {"part of it, after a draw", true, false, 1, 3},
                {"part of it, after a presented draw", true, true, 1, 3},
                {"part of it, never drawn", false, false, 1, 3},
                {"the whole of it twice before a draw", false, false, 0, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        IDirect3DVertexBuffer8* vb = ColourBuffer(d, 0xFFFF0000);
        ASSERT_NE(vb, nullptr);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetVertexShader(kRhwDiffuse);
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        if (r.drawnBefore) {
            // The first draw must show red, so the green expected later can only come from the
            // rewrite.
            ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0xFF0000u);
            if (r.presented) {
                ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            }
        }
        // Only the last row: the whole buffer is made blue, then made green by the next call,
        // before any draw, so the draw must take the second write.
        if (r.count == 4 && !r.drawnBefore) Recolour(vb, 0, 4, 0xFF0000FF);
        Recolour(vb, r.first, r.count, 0xFF00FF00);
        // For a partial rewrite, vertices before first are made green through a second, separate
        // lock. For example, with first 1, vertices 1..3 are rewritten and then vertex 0, so the
        // draw must see both locks.
        if (r.first > 0) Recolour(vb, 0, r.first, 0xFF00FF00);
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x00FF00u);
        // Lock reads back what was written.
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        DWORD colour = 0;
        // Reads the colour of vertex 3, the last of the four, at its byte 16.
        std::memcpy(&colour, p + 3 * sizeof(RhwVertex) + 16, 4);
        vb->Unlock();
        EXPECT_EQ(colour, 0xFF00FF00u);
        // The stream is unbound before the Release expected to return 0, which leaves no reference
        // to the buffer.
        d->SetStreamSource(0, nullptr, 0);
        EXPECT_EQ(vb->Release(), 0u);
    }
}

// A buffer large enough for a buffer object of its own holding two quads, the
// left and the right half of the window, rewritten in part through a lock
// without dirty update and a lock of just the bytes written: those bytes are
// sent, also in the frame that drew the buffer (to the streaming ring then),
// and the other quad's draw sends nothing and still draws its vertices.
TEST_F(D3D8Layer, APartRewrittenSendsItsBytesAndTheRestStillDraws) {
    // Each row checks one timing of the rewrite: in the frame that drew the buffer, or after a
    // Present.
    const struct Row {
        const char* label;
        bool presented;  // a frame was presented since the buffer was drawn
    } rows[] = {{"in the frame that drew it", false}, {"a frame later", true}};
    // 80 KiB, far more than the 8 vertices used.
    constexpr UINT kBytes = 80 << 10;
    const float w = kWidth, h = kHeight, half = kWidth / 2;
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kRhwDiffuse);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(kBytes, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        const DWORD red = 0xFFFF0000;
        // Vertices 0..3 are the left half's strip and 4..7 the right half's, all red.
        const RhwVertex v[8] = {{0, 0, 0.5f, 1, red},    {half, 0, 0.5f, 1, red}, {0, h, 0.5f, 1, red},
                                {half, h, 0.5f, 1, red}, {half, 0, 0.5f, 1, red}, {w, 0, 0.5f, 1, red},
                                {half, h, 0.5f, 1, red}, {w, h, 0.5f, 1, red}};
        std::memcpy(p, v, sizeof v);
        vb->Unlock();
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
        if (r.presented) {
            ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        }
        // Both locks are taken before either unlock. The whole-buffer lock writes the green
        // colours, and the inner lock of exactly those 80 bytes marks them; the two unlocks match
        // the two locks.
        ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
        const DWORD green = 0xFF00FF00;
        for (UINT i = 0; i < 4; ++i) std::memcpy(p + i * sizeof(RhwVertex) + 16, &green, 4);
        BYTE* written = nullptr;
        ASSERT_EQ(vb->Lock(0, 4 * sizeof(RhwVertex), &written, 0), D3D_OK);
        vb->Unlock();
        vb->Unlock();
        // D3D8BufferBytesSent is a running total, so only the difference across each draw counts.
        unsigned long long sent = D3D8BufferBytesSent();
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        // 4 vertices of 20 bytes: exactly the rewritten quad's 80 bytes, nothing more.
        EXPECT_EQ(D3D8BufferBytesSent() - sent, 4 * sizeof(RhwVertex)) << "the quad rewritten";
        sent = D3D8BufferBytesSent();
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
        EXPECT_EQ(D3D8BufferBytesSent() - sent, 0u) << "the other quad";
        // kWidth / 4 lies in the left, rewritten half and kWidth * 3 / 4 in the right half, which
        // must still show red.
        EXPECT_EQ(ReadPixel(kWidth / 4, kHeight / 2) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(ReadPixel(kWidth * 3 / 4, kHeight / 2) & 0xFFFFFF, 0xFF0000u);
        d->SetStreamSource(0, nullptr, 0);
        EXPECT_EQ(vb->Release(), 0u);
    }
}

// An index buffer made after another went (OpenGL may give it the old one's
// name) draws its own indices from a vertex buffer that drew the old one.
TEST_F(D3D8Layer, AVertexBufferDrawsTheIndicesOfANewIndexBuffer) {
    // Makes a 6-byte index buffer holding one triangle. It can return nullptr or an unfilled
    // buffer; callers check the pointer.
    const auto indexBuffer = [&](const WORD (&triangle)[3]) {
        IDirect3DIndexBuffer8* ib = nullptr;
        EXPECT_EQ(d->CreateIndexBuffer(sizeof triangle, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        BYTE* p = nullptr;
        if (ib && ib->Lock(0, 0, &p, 0) == D3D_OK) {
            std::memcpy(p, triangle, sizeof triangle);
            ib->Unlock();
        }
        return ib;
    };
    // With ColourBuffer's strip-order corners, 0, 1, 2 is the top-left triangle of the window and
    // 1, 3, 2 the bottom-right one.
    const WORD topLeft[3] = {0, 1, 2}, bottomRight[3] = {1, 3, 2};
    const struct Row {
        const char* label;
        bool otherDrawnBetween;  // another vertex buffer drew after it
    } rows[] = {{"the old one released while the vertex buffer drew last", false},
                {"the old one released after another vertex buffer drew", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // vb is green and other red, so a draw from the wrong vertex buffer shows in the colour.
        IDirect3DVertexBuffer8* vb = ColourBuffer(d, 0xFF00FF00);
        IDirect3DVertexBuffer8* other = ColourBuffer(d, 0xFFFF0000);
        IDirect3DIndexBuffer8* old = indexBuffer(topLeft);
        ASSERT_TRUE(vb && other && old);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetVertexShader(kRhwDiffuse);
        d->SetIndices(old, 0);
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
        if (r.otherDrawnBetween) {
            d->SetStreamSource(0, other, sizeof(RhwVertex));
            ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
        }
        // Indices are unbound before the old buffer's Release, which must return 0 so the new
        // buffer is made with the old one gone.
        d->SetIndices(nullptr, 0);
        EXPECT_EQ(old->Release(), 0u);
        IDirect3DIndexBuffer8* made = indexBuffer(bottomRight);
        ASSERT_NE(made, nullptr);
        // Clears the old triangle's green so only the new draw can colour the window.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        d->SetIndices(made, 0);
        ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
        // One pixel only the new triangle covers must be green, and one only the old triangle
        // covered must stay black, so the new buffer's own indices were used.
        EXPECT_EQ(ReadPixel(kWidth - 4, kHeight - 4) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(ReadPixel(4, 4) & 0xFFFFFF, 0u);
        d->SetIndices(nullptr, 0);
        d->SetStreamSource(0, nullptr, 0);
        EXPECT_EQ(made->Release(), 0u);
        EXPECT_EQ(other->Release(), 0u);
        EXPECT_EQ(vb->Release(), 0u);
    }
}

// 300 indices spread over several runs, all naming the 4 vertices of a full-window quad.
constexpr UINT kQuadIndices = 300;
// One quad as two triangles. QuadIndices repeats it, so any run of the 300 indices names only
// vertices 0..3.
constexpr WORD kQuad[6] = {0, 1, 2, 2, 1, 3};
IDirect3DIndexBuffer8* QuadIndices(IDirect3DDevice8* d) {
    IDirect3DIndexBuffer8* ib = nullptr;
    // 300 16-bit indices, 600 bytes: 100 triangles, or 50 copies of the quad.
    EXPECT_EQ(d->CreateIndexBuffer(kQuadIndices * 2, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
    BYTE* p = nullptr;
    if (!ib || ib->Lock(0, 0, &p, 0) != D3D_OK) return ib;
    // Index i takes kQuad[i % 6], so the six-index pattern repeats without a break.
    for (UINT i = 0; i < kQuadIndices; ++i) std::memcpy(p + i * 2, &kQuad[i % 6], 2);
    ib->Unlock();
    return ib;
}

// A 4-vertex buffer, so index 4 is past it. Each row writes 4 at one index through a 2-byte lock
// and checks that only draws covering that index are refused.
TEST_F(D3D8Layer, AnIndexRewrittenPastTheVerticesIsRefusedFromItsUnlock) {
    IDirect3DVertexBuffer8* vb = ColourBuffer(d, 0xFF00FF00);
    IDirect3DIndexBuffer8* ib = QuadIndices(d);
    ASSERT_TRUE(vb && ib);
    BYTE* p = nullptr;
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kRhwDiffuse);
    d->SetStreamSource(0, vb, sizeof(RhwVertex));
    d->SetIndices(ib, 0);
    // The first draw covers all 100 triangles while every index is in range.
    ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, kQuadIndices / 3), D3D_OK);
    const struct Row {
        const char* label;
        UINT at;           // the index rewritten to name vertex 4
        UINT start, triangles;
        bool refused;
    } rows[] = {{"inside a whole run of the draw", 130, 0, kQuadIndices / 3, true},
                {"in the draw's first, partial run", 70, 66, 20, true},
                {"in the draw's last, partial run", 250, 120, 45, true},
                {"outside the draw", 250, 0, 60, false},
                {"just past the draw's end", 180, 0, 60, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // kept restores the index's own value, for example kQuad[130 % 6] = kQuad[4] = 1.
        const WORD past = 4, kept = kQuad[r.at % 6];
        ASSERT_EQ(ib->Lock(r.at * 2, 2, &p, 0), D3D_OK);
        std::memcpy(p, &past, 2);
        ib->Unlock();
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, r.start, r.triangles),
                  r.refused ? D3DERR_INVALIDCALL : D3D_OK);
        ASSERT_EQ(ib->Lock(r.at * 2, 2, &p, 0), D3D_OK);
        std::memcpy(p, &kept, 2);
        ib->Unlock();
        // Once the index is restored, the same draw must be accepted again.
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, r.start, r.triangles), D3D_OK);
    }
    d->SetIndices(nullptr, 0);
    d->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

// Drawing from a locked buffer is no valid use, but loses nothing: what the
// lock writes after the draw still reaches the next draws.
TEST_F(D3D8Layer, BytesWrittenAfterADrawFromALockedBufferReachTheNextDraws) {
    const struct Row {
        const char* label;
        // The 80 KiB size matches the size the earlier test calls large enough for a buffer object
        // of its own.
        UINT bytes;  // a small buffer shares a buffer object, a large one has its own
        bool drawnLocked;  // drawn again before the unlock
    } rows[] = {{"small, drawn again before the unlock", 4 * sizeof(RhwVertex), true},
                {"small, drawn after the unlock", 4 * sizeof(RhwVertex), false},
                {"large, drawn again before the unlock", 80 << 10, true},
                {"large, drawn after the unlock", 80 << 10, false}};
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kRhwDiffuse);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(r.bytes, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        BYTE* p = nullptr;
        // The buffer stays locked across the first draw. Unlock comes only after the rewrite
        // below.
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        // fill writes the full-window quad in one colour through the pointer the lock returned.
        const auto fill = [&](DWORD colour) {
            const float w = kWidth, h = kHeight;
            const RhwVertex v[4] = {{0, 0, 0.5f, 1, colour}, {w, 0, 0.5f, 1, colour}, {0, h, 0.5f, 1, colour},
                                    {w, h, 0.5f, 1, colour}};
            std::memcpy(p, v, sizeof v);
        };
        fill(0xFFFF0000);
        // A draw from the buffer while it is still locked: red must show.
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0xFF0000u);
        // Green is written under the same lock, after the red draw.
        fill(0xFF00FF00);
        if (r.drawnLocked) {
            ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x00FF00u) << "before the unlock";
        }
        // After the unlock, the green bytes must reach this draw in both sizes, whether or not a
        // locked draw came between.
        vb->Unlock();
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x00FF00u) << "after the unlock";
        d->SetStreamSource(0, nullptr, 0);
        EXPECT_EQ(vb->Release(), 0u);
    }
}

// An index past the vertices written under a lock is refused by a draw from
// the locked buffer, and after the unlock even when a draw of other indices
// came between.
TEST_F(D3D8Layer, AnIndexWrittenBeforeADrawFromTheLockedBufferIsRefused) {
    // The same 4-vertex quad as above, with index 130 written as 4 through a whole-buffer lock
    // that is still held when a draw is made.
    IDirect3DVertexBuffer8* vb = ColourBuffer(d, 0xFF00FF00);
    IDirect3DIndexBuffer8* ib = QuadIndices(d);
    ASSERT_TRUE(vb && ib);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kRhwDiffuse);
    d->SetStreamSource(0, vb, sizeof(RhwVertex));
    d->SetIndices(ib, 0);
    // 100 triangles read indices 0..299, so 130 lies in that draw.
    constexpr UINT kAll = kQuadIndices / 3, kAt = 130;  // the index past the vertices, in a whole run
    ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, kAll), D3D_OK);
    const struct Row {
        const char* label;
        UINT start, triangles;  // the draw from the locked buffer
        bool refusedLocked;
    } rows[] = {{"a draw of it from the locked buffer", 0, kAll, true},
                {"a draw of other indices from the locked buffer", 180, 40, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        BYTE* p = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        const WORD past = 4;
        std::memcpy(p + kAt * 2, &past, 2);
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, r.start, r.triangles),
                  r.refusedLocked ? D3DERR_INVALIDCALL : D3D_OK);
        ib->Unlock();
        // After the unlock, the bad index must be refused even in the row where the locked draw
        // read other indices.
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, kAll), D3DERR_INVALIDCALL) << "after the unlock";
        // Restores index 130 to kQuad[4] through a 2-byte lock; the full draw must then pass.
        ASSERT_EQ(ib->Lock(kAt * 2, 2, &p, 0), D3D_OK);
        std::memcpy(p, &kQuad[kAt % 6], 2);
        ib->Unlock();
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, kAll), D3D_OK);
    }
    d->SetIndices(nullptr, 0);
    d->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

// Draws that change nothing since the last one reach OpenGL as the draw call alone.
TEST_F(D3D8Layer, ARepeatedDrawCallsOpenGLOnlyToDraw) {
    // Builds the resources for three kinds of draw. Each is run twice, and the second run must
    // cost exactly one OpenGL call.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(d, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Alpha 0x80 in the vertex colour gives the blended row a real blend.
    IDirect3DVertexBuffer8* vb = ColourBuffer(d, 0x80FF8040);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(d->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    const WORD quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, quad, sizeof quad);
    ib->Unlock();
    // A small pixel-space triangle drawn from client memory.
    const RhwVertex client[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {8, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 8, 0.5f, 1, 0xFFFFFFFF}};
    // Position, normal and colour in the order the layout D3DFVF_XYZ | D3DFVF_NORMAL |
    // D3DFVF_DIFFUSE gives them.
    struct NormalVertex {
        float x, y, z, nx, ny, nz;
        DWORD colour;
    };
    // A triangle in clip-space units, all normals along -z.
    const NormalVertex lit[3] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF}, {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                                 {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF}};
    const struct Row {
        const char* label;
        // std::function lets each row hold a lambda that captures the fixture's objects.
        std::function<void()> draw;
    } rows[] = {
        {"indexed from buffers, textured, blended, alpha- and stencil-tested",
         [&] {
             d->SetRenderState(D3DRS_LIGHTING, FALSE);
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
             d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
             d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
             d->SetTexture(0, texture);
             d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
             d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
             d->SetVertexShader(kRhwDiffuse);
             d->SetStreamSource(0, vb, sizeof(RhwVertex));
             d->SetIndices(ib, 0);
             ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
         }},
        {"lit and fogged, from client memory",
         [&] {
             // Each row turns off what the row before enabled, so its first draw is a real state
             // change and counts more than one call.
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
             d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
             d->SetRenderState(D3DRS_LIGHTING, TRUE);
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
             D3DLIGHT8 light{};
             light.Type = D3DLIGHT_DIRECTIONAL;
             light.Diffuse = {1, 1, 1, 1};
             light.Direction = {0, 0, 1};
             d->SetLight(0, &light);
             d->LightEnable(0, TRUE);
             d->SetTexture(0, nullptr);
             d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
             ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, lit, sizeof(NormalVertex)), D3D_OK);
         }},
        {"screen vertices from client memory",
         [&] {
             d->SetRenderState(D3DRS_LIGHTING, FALSE);
             d->SetRenderState(D3DRS_FOGENABLE, FALSE);
             d->SetVertexShader(kRhwDiffuse);
             ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, client, sizeof(RhwVertex)), D3D_OK);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // D3D8GLCallCount is a running total; first is the count for the first draw alone.
        const unsigned long start = D3D8GLCallCount();
        r.draw();
        const unsigned long first = D3D8GLCallCount() - start;
        r.draw();
        EXPECT_GT(first, 1u);
        // The total minus start minus first is what the second, identical draw cost, which must be
        // 1.
        EXPECT_EQ(D3D8GLCallCount() - start - first, 1u) << "the second draw sets state";
    }
    d->SetIndices(nullptr, 0);
    d->SetStreamSource(0, nullptr, 0);
    d->SetTexture(0, nullptr);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

// Small buffers of one vertex layout share OpenGL's buffer objects: a draw
// that changes only which buffers it reads calls OpenGL only to draw, and
// still reads its own vertices and indices.
TEST_F(D3D8Layer, DrawsThatChangeOnlyTheirBuffersCallOpenGLOnlyToDraw) {
    // Three full-window buffers in different colours, made with one layout.
    const DWORD colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    std::vector<IDirect3DVertexBuffer8*> vbs;
    for (DWORD c : colours) vbs.push_back(ColourBuffer(d, c));
    // The quad from index 0 of the first buffer and from index 3 of the second.
    const WORD quad[6] = {0, 1, 2, 2, 1, 3}, after[9] = {3, 3, 3, 0, 1, 2, 2, 1, 3};
    const UINT starts[2] = {0, 3};
    IDirect3DIndexBuffer8* ibs[2] = {};
    ASSERT_EQ(d->CreateIndexBuffer(sizeof quad, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ibs[0]), D3D_OK);
    ASSERT_EQ(d->CreateIndexBuffer(sizeof after, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ibs[1]), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(ibs[0]->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, quad, sizeof quad);
    ibs[0]->Unlock();
    ASSERT_EQ(ibs[1]->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, after, sizeof after);
    ibs[1]->Unlock();
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kRhwDiffuse);
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "from the vertices");
        // Buffer i is drawn with ibs[i % 2] and the matching start: vertex buffers 0 and 2 use
        // ibs[0] from 0, buffer 1 uses ibs[1] from 3.
        const auto draw = [&](std::size_t i) {
            d->SetStreamSource(0, vbs[i], sizeof(RhwVertex));
            d->SetIndices(ibs[i % 2], 0);
            return indexed ? d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, starts[i % 2], 2)
                           : d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        };
        // Draws every buffer once before counting, so the counted draws differ from the one before
        // them only in buffers.
        for (std::size_t i = 0; i < vbs.size(); ++i) ASSERT_EQ(draw(i), D3D_OK);
        // Each step changes the buffers from the previous draw. The call count must be 1 and the
        // colour must be that buffer's own.
        for (std::size_t i : {0u, 2u, 1u, 0u}) {
            SCOPED_TRACE(i);
            const unsigned long start = D3D8GLCallCount();
            ASSERT_EQ(draw(i), D3D_OK);
            EXPECT_EQ(D3D8GLCallCount() - start, 1u);
            EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, colours[i] & 0xFFFFFF);
        }
    }
    d->SetIndices(nullptr, 0);
    d->SetStreamSource(0, nullptr, 0);
    for (IDirect3DIndexBuffer8* ib : ibs) EXPECT_EQ(ib->Release(), 0u);
    for (IDirect3DVertexBuffer8* vb : vbs) EXPECT_EQ(vb->Release(), 0u);
}

// A state block keeps no dangling texture: one released while the block
// names it leaves the stage empty when the block is applied.
TEST_F(D3D8Layer, ATextureReleasedWhileAStateBlockNamesItLeavesTheBlock) {
    // kept and gone start with zero bytes, so kept, if it stayed bound, would modulate the quad to
    // black.
    IDirect3DTexture8* kept = nullptr;
    IDirect3DTexture8* gone = nullptr;
    ASSERT_EQ(D3DXCreateTexture(d, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &kept), D3D_OK);
    ASSERT_EQ(D3DXCreateTexture(d, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &gone), D3D_OK);
    // recorded names gone from when it was recorded; captured is made to name gone by a capture.
    DWORD recorded = 0, captured = 0;
    ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
    d->SetTexture(0, gone);
    d->SetTexture(1, gone);
    ASSERT_EQ(d->EndStateBlock(&recorded), D3D_OK);
    ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
    d->SetTexture(0, kept);
    ASSERT_EQ(d->EndStateBlock(&captured), D3D_OK);
    d->SetTexture(0, gone);
    // captured recorded only stage 0's texture, so this capture replaces kept with gone there.
    ASSERT_EQ(d->CaptureStateBlock(captured), D3D_OK);  // now names `gone`
    d->SetTexture(0, nullptr);
    // gone is unbound from the device, and its Release must return 0: neither block keeps a
    // reference to it.
    EXPECT_EQ(gone->Release(), 0u);
    for (DWORD handle : {recorded, captured}) {
        // kept is bound first; applying a block whose texture was released must empty the stage,
        // not leave kept there.
        d->SetTexture(0, kept);
        ASSERT_EQ(d->ApplyStateBlock(handle), D3D_OK);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        // With the stage empty, MODULATE gives the vertex colour 0x20C040; black here would mean
        // kept was still bound.
        DrawRhwQuad(0, 0, kWidth, kHeight, 0xFF20C040);
        EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x20C040u) << "block " << handle;
    }
    ASSERT_EQ(d->DeleteStateBlock(recorded), D3D_OK);
    ASSERT_EQ(d->DeleteStateBlock(captured), D3D_OK);
    d->SetTexture(0, nullptr);
    EXPECT_EQ(kept->Release(), 0u);
}

// Assembles a text; on failure returns the error buffer's text instead.
struct Assembled {
    HRESULT result;
    std::vector<DWORD> code;
    std::string error;
};
// D3DXAssembleShader takes the text and its byte length with flags 0 and no constant table. Each
// returned buffer is copied out and released.
Assembled Assemble(const std::string& text) {
    Assembled a{};
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    a.result = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, &errors);
    if (code) {
        const DWORD* words = static_cast<const DWORD*>(code->GetBufferPointer());
        // The buffer size in bytes divided by 4 is the number of 32-bit tokens.
        a.code.assign(words, words + code->GetBufferSize() / sizeof(DWORD));
        code->Release();
    }
    if (errors) {
        // The error text is taken as a NUL-terminated string.
        a.error = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return a;
}

// The layer's assembler accepts pixel shaders from ps.1.1 to ps.1.4 and refuses everything else
// with a message naming the line, counted from 1.
TEST(D3D8Assembler, AcceptsTheSubsetAndNamesTheLineOfAnError) {
    const char* valid[] = {
        "ps.1.1\ntex t0\nmov r0, t0\n",
        "PS.1.4 ; upper case and comments\n\n  def c7, 1.0, -0.5, 0, 1e-1 // a constant\nmov r0, c7\n",
        "ps.1.2\ntex t0\ntex t3\nmul_x2_sat r0.rgb, t0, v0\nmov r0.a, t3\n",
    };
    EXPECT_EQ(Assemble(valid[0]).result, D3D_OK);
    EXPECT_EQ(Assemble(valid[1]).result, D3D_OK);
    EXPECT_EQ(Assemble(valid[2]).result, D3D_OK);
    // These texts use more of the syntax: modifiers, masks, swizzles, source negation and the
    // underscore version form.
    const std::vector<std::string> more = {
        "ps.1.3\ntex t1\nadd r1, 1-t1, -v1\nsub r0.rgb, r1_bias, c0.a\nmov r0.a, v0.b\n",
        "ps.1.1\nmad_sat r0, v0, c1, c2\nlrp r1, c0, v0, v1\ndp3 r0.rgb, r1_bias, c3\n",
        "ps_1_1\nmov r0.xyzw, v0.wzyx\n",
    };
    for (const std::string& text : more) {
        const Assembled a = Assemble(text);
        EXPECT_EQ(a.result, D3D_OK) << text << a.error;
        ASSERT_FALSE(a.code.empty());
        EXPECT_EQ(a.code.back(), 0x0000FFFFu) << "the token stream ends with the end token";
    }

    // Each bad text with the exact message it must produce. A refusal gives E_FAIL and no code.
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {"", "line 1: empty shader"},
        {"mov r0, v0\n", "line 1: expected a ps.1.1 to ps.1.4 version first"},
        {"vs.1.1\n", "line 1: expected a ps.1.1 to ps.1.4 version first"},
        {"ps.1.1\n\nfrc r0, v0\n", "line 3: unknown instruction 'frc'"},
        {"ps.1.1\nmov r0\n", "line 2: 'mov' takes 2 operands"},
        {"ps.1.1\nmad r0, v0, v1\n", "line 2: 'mad' takes 4 operands"},
        {"ps.1.1\nmov r2, v0\n", "line 2: bad destination 'r2'"},
        {"ps.1.1\nmov v0, r0\n", "line 2: bad destination 'v0'"},
        {"ps.1.1\nmov r0.ar, v0\n", "line 2: bad destination 'r0.ar'"},
        {"ps.1.1\nmov r0, c8\n", "line 2: bad source 'c8'"},
        {"ps.1.1\nmov r0, t4\n", "line 2: bad source 't4'"},
        {"ps.1.1\nmov r0, v0.q\n", "line 2: bad source 'v0.q'"},
        {"ps.1.1\ntex r0\n", "line 2: tex needs a whole texture register t0 to t3"},
        {"ps.1.1\ndef r0, 1, 1, 1, 1\n", "line 2: def needs a constant register c0 to c7"},
        {"ps.1.1\ndef c0, 1, x, 1, 1\n", "line 2: bad number 'x'"},
        {"ps.1.1\ndef c0, 1, 1, 1\n", "line 2: 'def' takes 5 operands"},
    };
    for (const Bad& b : bad) {
        const Assembled a = Assemble(b.text);
        EXPECT_EQ(a.result, E_FAIL) << b.text;
        EXPECT_TRUE(a.code.empty());
        EXPECT_EQ(a.error, b.error) << b.text;
    }
    // A NUL where a register's letter goes is no register, and the message shows it.
    EXPECT_EQ(Assemble(std::string("ps.1.1\nmov r0, \0" "5\n", 18)).error, "line 2: bad source '?5'");
    std::string longText = "ps.1.1\n";
    for (int i = 0; i < 300; ++i) longText += "mov r0, v0\n";
    EXPECT_EQ(Assemble(longText).error, "line 258: too many instructions");
    // Null output buffers make the call itself invalid.
    EXPECT_EQ(D3DXAssembleShader("ps.1.1", 6, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

// Checks that a set pixel shader decides the colour instead of the stages, that textures reach it
// through its tex registers, and that unsetting it gives the stages back.
TEST_F(D3D8Layer, PixelShadersReplaceTheStagesUntilUnset) {
    // Green from the complement of the vertex colour, red and blue kept, alpha from a constant.
    const Assembled a = Assemble(
        "ps.1.1\n"
        "def c0, 0.0, 1.0, 0.0, 1.0\n"
        "mov r1, 1-v0\n"
        "mul r0.rgb, r1, c0\n"
        "mov r0.a, c0\n"
        "add_sat r0.rgb, r0, v0\n");
    ASSERT_EQ(a.result, D3D_OK) << a.error;
    DWORD shader = 0;
    ASSERT_EQ(d->CreatePixelShader(a.code.data(), &shader), D3D_OK);
    EXPECT_NE(shader, 0u);
    ASSERT_EQ(d->SetPixelShader(shader), D3D_OK);
    DrawRhwQuad(0, 0, kWidth, kHeight, 0xFF2060A0);
    // A tolerance of 2 per channel allows for rounding in the fixed-point steps.
    EXPECT_TRUE(glkit::NearColour(ReadPixel(kWidth / 2, kHeight / 2), 0xFF20FFA0, 2));

    // Textures are read through the stage's own coordinates; an empty stage reads white.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(d, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const DWORD texel = 0xFF4080C0;
    std::memcpy(locked.pBits, &texel, 4);
    texture->UnlockRect(0);
    // t1 reads an empty stage, which is white, so t0 * t1 is the texel itself.
    const Assembled b = Assemble("ps.1.1\ntex t0\ntex t1\nmul r0, t0, t1\n");
    ASSERT_EQ(b.result, D3D_OK) << b.error;
    DWORD textured = 0;
    ASSERT_EQ(d->CreatePixelShader(b.code.data(), &textured), D3D_OK);
    EXPECT_NE(textured, shader);
    d->SetTexture(0, texture);
    d->SetTexture(1, nullptr);
    // A disabled stage 0 and black vertices would give black if the stages were still used, so the
    // texel colour can only come from the shader.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);  // the shader ignores the stages
    ASSERT_EQ(d->SetPixelShader(textured), D3D_OK);
    const ScreenVertex v[4] = {{-1, 1, 0.5f, 0xFF000000, 0, 0}, {1, 1, 0.5f, 0xFF000000, 1, 0},
                               {-1, -1, 0.5f, 0xFF000000, 0, 1}, {1, -1, 0.5f, 0xFF000000, 1, 1}};
    d->SetVertexShader(kScreenFvf);
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    EXPECT_TRUE(glkit::NearColour(ReadPixel(kWidth / 2, kHeight / 2), texel, 2));

    // Unset, the stages draw again; a deleted handle is refused.
    d->SetPixelShader(0);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTexture(0, nullptr);
    DrawRhwQuad(0, 0, kWidth, kHeight, 0xFF2060A0);
    EXPECT_TRUE(glkit::NearColour(ReadPixel(kWidth / 2, kHeight / 2), 0xFF2060A0, 2));
    EXPECT_EQ(d->DeletePixelShader(shader), D3D_OK);
    // After its deletion the handle is refused by both SetPixelShader and a second
    // DeletePixelShader.
    EXPECT_EQ(d->SetPixelShader(shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->DeletePixelShader(shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->DeletePixelShader(textured), D3D_OK);
    // A two-word stream ending in the end token, with a version word this assembler never
    // produces, is refused, as is null code.
    const DWORD notOurs[] = {0xFFFE0101, 0x0000FFFF};
    EXPECT_EQ(d->CreatePixelShader(notOurs, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CreatePixelShader(nullptr, &shader), D3DERR_INVALIDCALL);
    // Stage 0 was unbound above, so this Release drops the test's own reference.
    texture->Release();
}

}  // namespace
