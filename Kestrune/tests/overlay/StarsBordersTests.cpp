// The star sprite and sound and the scene borders on the memory renderer:
// sizes and keys read from the files the game reads them from, the star's
// quarter of its picture, the sound's guards, the frame's strip and colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CountingSound.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/Stars.h"
#include "MemoryRenderer.h"
#include "MenusClicksKit.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"

namespace {

// A managed world with a memory renderer whose textures load any file by
// name, the game data block and the main and external parameters from text.
class StarsWorld {
public:
    // mainText and externalText are declared above params, so they are built first; params reads
    // mainText's buffer in place and needs it filled before it is made.
    explicit StarsWorld(const std::string& main = "", const std::string& external = "")
        : mainText(main), externalText(external), params(mainText.data(), static_cast<u32>(mainText.size())) {
        ctx->m_pMath = &math;
        engine = new memrender::CNamedTextureEngine(ctx);
        world.m_p3DEngine = engine;  // the world's Unload deletes it
        world.m_nResourceMode = RESOURCE_SOURCE_FILE;
        ctx->m_pParamsGame = &params;
        ctx->m_pGameData = &data;
        world.m_pExternalParam = new CParameters_Static(externalText.data(), static_cast<u32>(externalText.size()));
        // Ratios of 1 keep sizes unscaled by default; the size test raises them to 2 to show that
        // the star's size ignores them.
        data.m_fScreenRatio = data.m_fScreenRatioX = data.m_fScreenRatioY = 1.0f;
        data.m_fBackgroundTextureWidth = 1024.0f;
        data.m_fBackgroundTextureHeight = 768.0f;
    }
    // The context's pointers to params and data are cleared before Unload, so the context no
    // longer points at this object's members while the world unloads.
    ~StarsWorld() {
        ctx->m_pParamsGame = nullptr;
        ctx->m_pGameData = nullptr;
        world.Unload();
    }
    StarsWorld(const StarsWorld&) = delete;
    StarsWorld& operator=(const StarsWorld&) = delete;

    CMath math;
    toolboxtest::CProbeWorld world;
    // Taken from world, which is declared above this field and so is already built when this
    // initialiser runs.
    WorldContext* ctx = world.m_pContext;
    memrender::CNamedTextureEngine* engine = nullptr;
    // The parameters read these texts in place.
    std::string mainText;
    std::string externalText;
    CParameters_Static params;
    GameData data{};
};

// The cast holds only because the memory renderer's engine creates every object these tests read.
memrender::CMemoryObject* Memory(C3DObject* object) { return static_cast<memrender::CMemoryObject*>(object); }

// The half size is STARS_WIDTH / 2, read only from the external [HINT] section: 40 gives 20, and
// the default gives 16. The corner distance is half × √2, for example 20 × 1.414 ≈ 28.28. Vertex 3
// is the (+half, +half) corner, and it stays at 20 even with a screen ratio of 2.
TEST(StarsTest, SizeComesFromTheExternalHintSectionUnscaled) {
    const struct {
        const char* label;
        std::string main;
        std::string external;
        f32 half;
    } cases[] = {
        {"default", "", "", 16.0f},
        {"external HINT", "", "[HINT]\nSTARS_WIDTH = 40\n", 20.0f},
        {"in the main STARS section it is not read", "[STARS]\nSTARS_WIDTH = 40\n", "", 16.0f},
        {"in the main HINT section it is not read", "[HINT]\nSTARS_WIDTH = 40\n", "", 16.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StarsWorld w(c.main, c.external);
        w.data.m_fScreenRatio = w.data.m_fScreenRatioX = w.data.m_fScreenRatioY = 2.0f;
        CStars stars(w.ctx);
        ASSERT_EQ(stars.Init(), ERR_OK);
        EXPECT_FLOAT_EQ(stars.m_fHalfSize, c.half);
        EXPECT_FLOAT_EQ(stars.m_fCornerDistance, c.half * std::sqrt(2.0f));
        memrender::CMemoryObject* sprite = Memory(stars.m_pSprite);
        ASSERT_NE(sprite, nullptr);
        ASSERT_EQ(sprite->m_Vertices.size(), 4u);
        EXPECT_FLOAT_EQ(sprite->m_Vertices[3].position[0], c.half);
        EXPECT_FLOAT_EQ(sprite->m_Vertices[3].position[1], c.half);
        EXPECT_EQ(stars.Release(), ERR_OK);
    }
}

// Width 20 puts the corners at ±10. u runs 0 to 0.5 and v runs 0.5 to 1, which is a quarter of the
// picture. The four vertices form one triangle strip of two triangles.
TEST(StarsTest, SpriteShowsTheLowerLeftQuarterOfItsTexture) {
    StarsWorld w("", "[HINT]\nSTARS_WIDTH = 20\n");
    CStars stars(w.ctx);
    ASSERT_EQ(stars.Init(), ERR_OK);
    memrender::CMemoryObject* sprite = Memory(stars.m_pSprite);
    EXPECT_EQ(sprite->m_nKindFlags, 0x28010u);
    EXPECT_EQ(sprite->m_nRenderFlags, 0x20C29u);
    const struct {
        f32 x, y, u, v;
    } corners[] = {{-10, -10, 0.0f, 0.5f}, {10, -10, 0.5f, 0.5f}, {-10, 10, 0.0f, 1.0f}, {10, 10, 0.5f, 1.0f}};
    ASSERT_EQ(sprite->m_Vertices.size(), 4u);
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const memrender::Vertex& v = sprite->m_Vertices[k];
        EXPECT_EQ(v.position[0], corners[k].x);
        EXPECT_EQ(v.position[1], corners[k].y);
        EXPECT_EQ(v.uv0[0], corners[k].u);
        EXPECT_EQ(v.uv0[1], corners[k].v);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
    u32 first = 0, count = 0, start = 0, indices = 0, primitives = 0, type = 0, cull = 0, id = 0;
    sprite->GetSubsetFields(0, &first, &count, &start, &indices, &primitives, &type, &cull, &id);
    EXPECT_EQ(sprite->m_nSubsetCount, 1u);
    EXPECT_EQ(primitives, 2u);
    EXPECT_EQ(type, static_cast<u32>(PRIMITIVE_TRIANGLE_STRIP));
    C3DTexture* texture = sprite->GetTexture(0, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_nTextureFlags, 0x52u);
    // With no STARS_TEXTURE_FILE_NAME set, the texture loads under this name.
    EXPECT_EQ(ToUtf8(texture->m_pszName), "stars.png");
    EXPECT_EQ(stars.Release(), ERR_OK);
    EXPECT_EQ(stars.m_pSprite, nullptr);
}

// Init fails when the texture file cannot be loaded. Release after that failed Init still returns
// ERR_OK.
TEST(StarsTest, AMissingTextureFailsTheInit) {
    StarsWorld w("[STARS]\nSTARS_TEXTURE_FILE_NAME = gone.png\n");
    w.engine->m_FailingSources.insert(u"gone.png");
    CStars stars(w.ctx);
    EXPECT_EQ(stars.Init(), ERR_FAIL);
    EXPECT_EQ(stars.Release(), ERR_OK);
}

// Four little-endian bytes are read and only their low 16 bits are kept: 0x00030007 gives 7 and
// 0xFFFFFFFF gives 0xFFFF. Reading fewer than four bytes fails and leaves m_nSound at 0xFFFFFFFF.
TEST(StarsTest, SoundIndexKeepsTheLowSixteenBits) {
    const struct {
        const char* label;
        std::string body;
        Result result;
        u32 sound;
    } cases[] = {
        {"star sound 6", toolboxtest::LE32(6), ERR_OK, 6},
        {"high bits dropped", toolboxtest::LE32(0x00030007), ERR_OK, 7},
        {"none", toolboxtest::LE32(0xFFFFFFFF), ERR_OK, 0xFFFF},
        {"three bytes", std::string("\x06\x00\x00", 3), ERR_FAIL, 0xFFFFFFFF},
        {"empty", "", ERR_FAIL, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A null context is enough here, because ReadSoundIndex only uses the stream.
        CStars stars(nullptr);
        std::string body = c.body;
        CStream_Static stream(STREAM_READ, body.data(), static_cast<u32>(body.size()));
        ASSERT_EQ(stream.Open(), ERR_OK);
        EXPECT_EQ(stars.ReadSoundIndex(&stream), c.result);
        EXPECT_EQ(stars.m_nSound, c.sound);
    }
}

using audiotest::CCountingSound;

// Only the low 16 bits of m_nSound pick the entry, so 0x00050002 plays entry 2. An index at or
// past m_nCount falls back to entry 0, for example 7 with 3 entries. Low bits of 0xFFFF, a missing
// audio engine, a volume of 0 or a count of 0 all play nothing.
TEST(StarsTest, PlaySoundGuards) {
    const struct {
        const char* label;
        u32 sound;
        bool audio;
        f32 volume;
        u16 count;
        std::vector<int> plays;
    } cases[] = {
        {"its own sound", 1, true, 1.0f, 3, {0, 1, 0}},
        {"high bits ignored", 0x00050002, true, 1.0f, 3, {0, 0, 1}},
        {"beyond the list: the first entry", 7, true, 1.0f, 3, {1, 0, 0}},
        {"no sound", 0xFFFFFFFF, true, 1.0f, 3, {0, 0, 0}},
        {"low bits say none", 0x0002FFFF, true, 1.0f, 3, {0, 0, 0}},
        {"no audio engine", 1, false, 1.0f, 3, {0, 0, 0}},
        {"volume 0", 1, true, 0.0f, 3, {0, 0, 0}},
        {"empty list", 0, true, 1.0f, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StarsWorld w;
        menustest::CIdleAudioEngine audio(w.ctx);
        CSoundsManager sounds(w.ctx);
        std::vector<std::unique_ptr<CCountingSound>> objects;
        // Three entries always exist; m_nCount alone decides how many PlaySound sees, so the
        // empty-list case still has entries it must not touch.
        sounds.m_pEntries = static_cast<SoundEntry*>(MemAlloc(3 * sizeof(SoundEntry)));
        for (u32 i = 0; i < 3; ++i) {
            objects.push_back(std::make_unique<CCountingSound>(w.ctx));
            sounds.m_pEntries[i] = {objects.back().get(), SOUND_ADDED};
        }
        sounds.m_nCount = c.count;
        sounds.m_fVolume = c.volume;
        if (c.audio) w.world.m_pAudioEngine = &audio;
        w.world.m_pSoundsManager = &sounds;

        CStars stars(w.ctx);
        stars.m_nSound = c.sound;
        stars.PlaySound();
        std::vector<int> plays;
        for (const auto& object : objects) plays.push_back(object->m_nPlays);
        EXPECT_EQ(plays, c.plays);

        // audio and sounds are destroyed before w. Clearing these pointers keeps the world's
        // Unload from reaching locals that are already gone.
        w.world.m_pAudioEngine = nullptr;
        w.world.m_pSoundsManager = nullptr;
    }
}

// Both a context with no sounds manager and a null context must return without playing anything;
// reaching the end of the test is the only check.
TEST(StarsTest, PlaySoundWithoutASoundsManagerDoesNothing) {
    StarsWorld w;
    CStars stars(w.ctx);
    stars.m_nSound = 0;
    stars.PlaySound();
    CStars orphan(nullptr);
    orphan.m_nSound = 0;
    orphan.PlaySound();
}

// The strip alternates inner and outer corners. The inner rectangle is the 800×600 background, and
// the outer one lies half a background further out: 400 across and 300 down. So (0,0) pairs with
// (-400,-300), and (800,0) pairs with (1200,-300). The last pair repeats the first to close the
// ring, so 10 vertices make 8 triangles.
TEST(BordersTest, FrameIsAStripAroundTheBackground) {
    StarsWorld w;
    w.data.m_fBackgroundTextureWidth = 800.0f;
    w.data.m_fBackgroundTextureHeight = 600.0f;
    CBorders borders(w.ctx);
    ASSERT_EQ(borders.Init(), ERR_OK);
    memrender::CMemoryObject* frame = Memory(borders.m_pFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_nKindFlags, 0x8010u);
    EXPECT_EQ(frame->m_nRenderFlags, 0x421u);
    const f32 expected[10][2] = {{0, 0},     {-400, -300}, {800, 0},    {1200, -300}, {800, 600},
                                 {1200, 900}, {0, 600},     {-400, 900}, {0, 0},       {-400, -300}};
    ASSERT_EQ(frame->m_Vertices.size(), 10u);
    for (u32 k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frame->m_Vertices[k].position[0], expected[k][0]);
        EXPECT_EQ(frame->m_Vertices[k].position[1], expected[k][1]);
    }
    u32 first = 0, count = 0, start = 0, indices = 0, primitives = 0, type = 0, cull = 0, id = 0;
    frame->GetSubsetFields(0, &first, &count, &start, &indices, &primitives, &type, &cull, &id);
    EXPECT_EQ(frame->m_nSubsetCount, 1u);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(primitives, 8u);
    EXPECT_EQ(type, static_cast<u32>(PRIMITIVE_TRIANGLE_STRIP));
    EXPECT_EQ(borders.Release(), ERR_OK);
    EXPECT_EQ(borders.m_pFrame, nullptr);
}

// Each of R, G and B keeps its low byte under an alpha of 0xFF: 300 gives 0x2C, 256 gives 0x00,
// 511 gives 0xFF and -1 gives 0xFF. Only the exact [BORDER] section is read; any channel left
// unset stays 255.
TEST(BordersTest, ColourKeepsTheLowByteOfEachValue) {
    const struct {
        const char* label;
        std::string main;
        u32 colour;
    } cases[] = {
        {"defaults: opaque white", "", 0xFFFFFFFFu},
        {"plain", "[BORDER]\nBORDER_COLOR_R = 16\nBORDER_COLOR_G = 32\nBORDER_COLOR_B = 48\n", 0xFF102030u},
        {"above 255", "[BORDER]\nBORDER_COLOR_R = 300\nBORDER_COLOR_G = 256\nBORDER_COLOR_B = 511\n", 0xFF2C00FFu},
        {"negative", "[BORDER]\nBORDER_COLOR_R = -1\nBORDER_COLOR_G = 0\nBORDER_COLOR_B = 0\n", 0xFFFF0000u},
        {"another section is not read", "[BORDERS]\nBORDER_COLOR_R = 0\n", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StarsWorld w(c.main);
        CBorders borders(w.ctx);
        ASSERT_EQ(borders.Init(), ERR_OK);
        for (const memrender::Vertex& v : Memory(borders.m_pFrame)->m_Vertices) EXPECT_EQ(v.diffuse, c.colour);
        EXPECT_EQ(borders.Release(), ERR_OK);
    }
}

// Update and Draw before Init must do nothing harmful.
TEST(BordersTest, UpdateTakesTheLevelViewAndDrawDrawsTheFrame) {
    StarsWorld w;
    CBorders borders(w.ctx);
    borders.Update();
    borders.Draw();
    ASSERT_EQ(borders.Init(), ERR_OK);
    for (u32 i = 0; i < 16; ++i) w.data.m_mLevelView[i] = static_cast<f32>(i + 1);
    // Update copies all 16 floats of the level view into the frame's own matrix, so later changes
    // to the game data show only after the next Update.
    borders.Update();
    EXPECT_EQ(std::memcmp(borders.m_pFrame->m_pMatrix, w.data.m_mLevelView, sizeof(w.data.m_mLevelView)), 0);
    w.data.m_mLevelView[12] = 99.0f;
    EXPECT_NE(borders.m_pFrame->m_pMatrix[12], 99.0f) << "a copy, taken at each update";
    borders.Update();
    EXPECT_EQ(borders.m_pFrame->m_pMatrix[12], 99.0f);
    borders.Draw();
    // A single draw of the whole frame is recorded, under subset -1.
    EXPECT_EQ(Memory(borders.m_pFrame)->m_Drawn, std::vector<i32>{-1});
    EXPECT_EQ(borders.Release(), ERR_OK);
}

}  // namespace
