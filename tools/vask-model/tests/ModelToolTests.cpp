/*
 * Tests BuildModel in process: the meshes, records, materials, bounds and modifiers of
 * kDescription, and error prefixes for malformed descriptions. Further tests run the built tool as
 * a subprocess and reload what it writes. The last two load the demo model from the game archive,
 * play its flip-book and find its texture. The in-process tests share the zeroed g_Context, whose
 * m_fFrameRatio is set before Evaluate is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelDescription.h"
#include "TestSupport.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Mesh 0 is a quad (6 vertices) with a 2 x 2 flip-book of 4 frames; mesh 1 is a box (36 vertices)
// with four value anims.
const char kDescription[] =
    "# two meshes\n"
    "mesh card texture card.png cull ccw\n"
    "material 1 0.5 0.25 1\n"
    "quad -1 -1 1 1 0 0xFFFF0000\n"
    "anim scale 10 1 10 1.5\n"
    "anim flipbook 2 2 5\n"
    "\n"
    "mesh block\n"
    "box 0 0 2 1 2 3 0xFF00FF00\n"
    "anim position 15 0 0 0 15 0 0.5 0\n"
    "anim rotation 30 0 0 0 30 0 0 3.14\n"
    "anim alpha 20 1 20 0.25\n"
    "anim color 12 0xFFFFFFFF 12 0xFF202020\n";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Tool() { return vasktest::BuildPath("tools/vask-model/vask-model").string(); }

WorldContext g_Context{};

TEST(ModelTool, DescriptionsBuildMeshesAndAnimations) {
    C3DObjectRaw raw(&g_Context);
    std::string error;
    ASSERT_TRUE(BuildModel(kDescription, &raw, &error)) << error;
    const RawMeshData* d = raw.m_pData;
    ASSERT_EQ(d->m_nMeshCount, 2u);
    EXPECT_EQ(d->m_nVertexCount, 6u + 36u);
    // 42 vertices fit in 16 bits, so FinishModel sets width 1.
    EXPECT_EQ(d->m_nIndexWidth, 1u);
    // Mesh 1 starts after the quad's 6 vertices, and its 36 vertices make 12 triangles.
    EXPECT_EQ(d->m_pRecords[1].m_nFirstVertex, 6u);
    EXPECT_EQ(d->m_pRecords[1].m_nPrimitiveCount, 12u);
    EXPECT_EQ(d->m_pRecords[0].m_nCullMode, CULL_CCW);
    EXPECT_STREQ(d->m_pTextureNames[0], "card.png");
    EXPECT_STREQ(d->m_pMeshNames[1], "block");
    EXPECT_FLOAT_EQ(d->m_pMaterials[0].m_vDiffuse[2], 0.25f);
    f32 min[3], max[3];
    raw.GetMeshBoundingBox(1, min, max);
    // Box centre 0 0 2 with size 1 2 3 gives x from -0.5 and z up to 2 + 1.5 = 3.5.
    EXPECT_FLOAT_EQ(min[0], -0.5f);
    EXPECT_FLOAT_EQ(max[2], 3.5f);

    // Mesh 0 has two anim lines and mesh 1 four; exactly those type slots must hold modifiers.
    const u32 present[2][MODIFIER_TYPE_COUNT] = {{1, 0, 0, 0, 0, 0, 1}, {0, 1, 1, 1, 1, 0, 0}};
    for (u32 m = 0; m < 2; ++m) {
        for (u32 t = 0; t < MODIFIER_TYPE_COUNT; ++t) {
            EXPECT_EQ(raw.GetModifier(m, t) != nullptr, present[m][t] != 0) << m << " " << t;
        }
    }
    // the flip-book's frame 3 shows the bottom right cell (rows are read from the top)
    auto* flip = static_cast<C3DObjectModifierVertexTexture*>(raw.GetModifier(0, MODIFIER_VERTEX_TEXTURE));
    ASSERT_EQ(flip->m_nFrameCount, 4u);
    // Frame 3 starts at u0 = v0 = 0.5, and its u ends at 0.5 + 1/2 = 1.
    flip->GetFrameUVBounds(3, min, max);
    EXPECT_FLOAT_EQ(min[0], 0.5f);
    EXPECT_FLOAT_EQ(min[1], 0.5f);
    EXPECT_FLOAT_EQ(max[0], 1.0f);
    // colours blend per byte
    auto* colour = static_cast<C3DObjectModifierDirectColor*>(raw.GetModifier(1, MODIFIER_DIRECT_COLOR));
    // Evaluate reads the frame position from the shared context; the expected bytes lie between
    // those of the two key colours.
    g_Context.m_fFrameRatio = 6.0;
    EXPECT_EQ(colour->Evaluate(), 0xFF8F8F8Fu);
}

TEST(ModelTool, BadDescriptionsNameTheLine) {
    struct Case {
        const char* label;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"shape before a mesh", "quad 0 0 1 1 0 0xFF000000\n", "1: quad before the first mesh"},
        {"unknown command", "mesh a\nsphere 1\n", "2: unknown command sphere; expected mesh, material"},
        {"missing number", "mesh a\nquad 0 0 1 1 0\n",
         "2: expected quad X0 Y0 X1 Y1 Z ARGB (five numbers and a colour), found: quad 0 0 1 1 0"},
        {"not a number", "mesh a\nmaterial 1 x 1 1\r\n",
         "2: expected material R G B A (four numbers), found: material 1 x 1 1"},
        {"zero duration", "mesh a\nquad 0 0 1 1 0 1\nanim scale 0 1\n", "3: anim scale: frame 0"},
        {"two of a kind", "mesh a\nquad 0 0 1 1 0 1\nanim alpha 1 1\nanim alpha 2 1\n",
         "4: a second anim alpha"},
        {"flip-book without faces", "mesh a\nanim flipbook 2 2 1\n", "2: anim flipbook needs"},
        {"comments alone", "# empty\n", "no mesh: the description needs"},
        {"empty file", "", "the description is empty"},
        {"binary data", "\x89PNG\r\n\x1a\n", "binary data, not a model description (byte 0x1A"},
        {"control bytes in a word", "mesh a\nquad\x01 0\n", "binary data, not a model description (byte 0x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        C3DObjectRaw raw(&g_Context);
        std::string error;
        EXPECT_FALSE(BuildModel(c.text, &raw, &error));
        // Each expected text is a prefix: rfind from 0 succeeds only when the error starts with
        // it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(ModelTool, WritesModelsAndAnimationsThatReadBack) {
    vasktest::TempDir dir;
    const auto desc = dir.Write("demo.model", kDescription);
    const std::string model = (dir / "demo.obj.3dx").string();
    const std::string ani = (dir / "demo.ani.3dx").string();
    std::string output;
    ASSERT_EQ(vasktest::RunCommand(Quote(Tool()) + " " + Quote(desc.string()) + " " + Quote(model) +
                                       " --ani " + Quote(ani),
                                   &output),
              0)
        << output;

    C3DObjectRaw raw(&g_Context);
    const std::u16string wide = FromUtf8(model);
    ASSERT_EQ(raw.LoadFromFile(wide.c_str()), ERR_OK);
    // The reloaded file keeps the in-process count, 6 + 36 = 42.
    EXPECT_EQ(raw.m_pData->m_nVertexCount, 42u);
    EXPECT_NE(raw.GetModifier(1, MODIFIER_ROTATION), nullptr);

    const std::u16string aniWide = FromUtf8(ani);
    CStream_File in(STREAM_READ, aniWide.c_str());
    ASSERT_EQ(in.Open(), ERR_OK);
    std::vector<C3DObjectModifier*> table(2 * MODIFIER_TYPE_COUNT);
    ASSERT_EQ(ReadAnimationStream(&in, &g_Context, 2, table.data()), ERR_OK);
    // In the mesh-major table, mesh 0's slots come first, and mesh 1 has no scale modifier.
    EXPECT_NE(table[MODIFIER_VERTEX_TEXTURE], nullptr);
    EXPECT_EQ(table[MODIFIER_TYPE_COUNT + MODIFIER_SCALE], nullptr);
    for (C3DObjectModifier* m : table) DestroyObjectModifier(m);
    in.Close();

    const auto bad = dir.Write("bad.model", "mesh a\nbox 1 2\n");
    EXPECT_EQ(vasktest::RunCommand(Quote(Tool()) + " " + Quote(bad.string()) + " " + Quote(model),
                                   &output),
              1);
    // The error begins with a digit, so main joins it to the file name with ":" alone.
    EXPECT_NE(output.find("bad.model:2: expected box X Y Z SX SY SZ ARGB (six numbers and a colour), found: box 1 2"),
              std::string::npos)
        << output;
    // An output name not ending in .3dx is a problem (exit 1); a missing OUT.3dx is a usage error
    // (exit 2).
    EXPECT_EQ(vasktest::RunCommand(Quote(Tool()) + " " + Quote(desc.string()) + " " +
                                       Quote((dir / "x.obj").string()),
                                   &output),
              1);
    EXPECT_EQ(vasktest::RunCommand(Quote(Tool()) + " " + Quote(desc.string()), &output), 2);
}

}  // namespace

#include <cstdio>

#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "VaskUtils/Packer.h"

namespace {

// The demo model and its animation, as the build packed them.
TEST(ModelTool, DemoModelLoadsFromTheMainArchive) {
    memrender::MemoryWorld<> w;
    const std::string pak =
        vasktest::BuildPath("game/Data_full_Win32/Kestrune_full_Win32.pak").string();
    PackerEntry entry;
    entry.m_pFile = std::fopen(pak.c_str(), "rb");
    ASSERT_NE(entry.m_pFile, nullptr) << pak;

    ASSERT_EQ(PackerFindEntry(u"demo.obj.3dx", &entry), ERR_OK);
    auto* o = w.NewObject();
    EXPECT_EQ(o->LoadFromPacker(&entry), ERR_OK);
    // The packed demo model has four subsets, which is why the animation table is read for 4
    // objects.
    ASSERT_EQ(o->m_nSubsetCount, 4u);
    f32 min[3], max[3];
    o->GetBoundingBox(min, max, 0);
    EXPECT_LT(min[1], -1.0f);
    EXPECT_GT(max[1], 1.0f);

    ASSERT_EQ(PackerFindEntry(u"demo.ani.3dx", &entry), ERR_OK);
    CStream_Packer in(STREAM_READ, &entry);
    ASSERT_EQ(in.Open(), ERR_OK);
    std::vector<C3DObjectModifier*> table(4 * MODIFIER_TYPE_COUNT);
    ASSERT_EQ(ReadAnimationStream(&in, w.ctx, 4, table.data()), ERR_OK);
    // the card's flip-book plays on the loaded object
    auto* flip = static_cast<C3DObjectModifierVertexTexture*>(table[MODIFIER_VERTEX_TEXTURE]);
    ASSERT_NE(flip, nullptr);
    // With a target set, Evaluate writes the cell's UVs into the loaded object's vertices.
    flip->m_pTarget = o;
    w.ctx->m_fFrameRatio = 16.0;  // into the second cell
    EXPECT_EQ(flip->Evaluate(), ERR_OK);
    EXPECT_FLOAT_EQ(o->m_Vertices[1].uv0[0], 1.0f);
    EXPECT_FLOAT_EQ(o->m_Vertices[0].uv0[0], 0.5f);
    for (C3DObjectModifier* m : table) DestroyObjectModifier(m);
    in.Close();
    std::fclose(entry.m_pFile);
}

// Textured, the card's picture comes from the same archive.
TEST(ModelTool, DemoModelFindsItsTextureInTheArchive) {
    memrender::MemoryWorld<> w;
    const std::string pak =
        vasktest::BuildPath("game/Data_full_Win32/Kestrune_full_Win32.pak").string();
    // The context's main packer is used so the texture lookup through m_pfnPackerFindEntry
    // searches the same archive.
    PackerEntry& entry = w.ctx->m_MainPacker;
    entry.m_pFile = std::fopen(pak.c_str(), "rb");
    ASSERT_NE(entry.m_pFile, nullptr) << pak;
    w.ctx->m_pfnPackerFindEntry = PackerFindEntry;
    ASSERT_EQ(PackerFindEntry(u"demo.obj.3dx", &entry), ERR_OK);

    auto* o = w.NewObject(OBJECT_NORMAL, RENDER_TEXTURE);
    EXPECT_EQ(o->LoadFromPacker(&entry), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
    EXPECT_EQ(std::u16string(o->m_pszName), u"demo.obj.3dx");
    C3DTexture* card = o->GetTexture(0, 0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->m_nWidth, 256u);
    EXPECT_EQ(o->GetTexture(1, 0), nullptr);  // the frame has no texture
    std::fclose(entry.m_pFile);
    // Cleared so the world's context is not left holding a closed FILE pointer.
    entry.m_pFile = nullptr;
}

}  // namespace
