/*
 * Exercises the object's texture slots, normal generation, merging, normal lines and texture atlas
 * building against the memory renderer. CAtlasEngine makes every created object a CAtlasObject.
 * Its atlas hooks read pictures built from the PictureSpec entries in m_Sources and keep written
 * pages in m_Pages, so a test can check page pixels without files. The fixture builds meshes
 * through the object's own Lock, SetVertex, SetIndex, SetSubsetRecord and Unlock calls, then reads
 * results back under a lock. Checks cover texture use counts, the engine's texture list, normals,
 * indices, UVs and page pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectPrivate.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Packer.h"

namespace {

using memrender::CMemoryObject;

// Atlas sources are made up by the test: a picture per path, each pixel
// naming its column and its row from the top; pages are kept as written.
struct PictureSpec {
    // Size in pixels; LoadAtlasSource allocates width * height * (bitsPerPixel / 8) bytes, so 64 x
    // 64 at 24 bits is 12288.
    u32 width, height;
    // Only whole bytes count: 16, 24 and 32 give 2, 3 and 4 bytes, taken in order from the
    // four-value pattern each pixel is filled with.
    u8 bitsPerPixel;
    // First byte of every pixel, so a page pixel tells which source it came from; NewQuads uses
    // 10, 11 and 12.
    u8 tag;
};

// Overrides the object's atlas load and save hooks with map lookups and leaves everything else to
// CMemoryObject.
class CAtlasObject : public CMemoryObject {
public:
    using CMemoryObject::CMemoryObject;

    // Keyed by the full path the object asks for, which in AtlasTest is the data path followed by
    // the texture name, as in data/t0.png.
    std::map<std::u16string, PictureSpec> m_Sources;
    // Owns each stored pixel buffer; the destructor frees them.
    std::map<std::u16string, AtlasPicture> m_Pages;

    ~CAtlasObject() override {
        for (auto& page : m_Pages) MemFree(page.second.m_pPixels);
    }

protected:
    // Any path not in m_Sources fails with ERR_FAIL, so a test makes a source missing simply by
    // not adding it.
    Result LoadAtlasSource(const char16_t* path, AtlasPicture* out) override {
        auto it = m_Sources.find(path);
        if (it == m_Sources.end()) return ERR_FAIL;
        const PictureSpec& spec = it->second;
        const u32 bytes = spec.bitsPerPixel / 8;
        out->m_nWidth = spec.width;
        out->m_nHeight = spec.height;
        out->m_nBitsPerPixel = spec.bitsPerPixel;
        // Zero-filled buffer of width * height pixels at the spec's byte depth.
        out->m_pPixels = static_cast<u8*>(MemCalloc(std::size_t(spec.width) * spec.height, bytes));
        // Rows bottom first, as the engine's pictures keep them.
        for (u32 row = 0; row < spec.height; ++row) {
            for (u32 x = 0; x < spec.width; ++x) {
                u8* p = out->m_pPixels + (std::size_t(row) * spec.width + x) * bytes;
                // Pixel bytes in order: tag, column, row counted from the top, then 0x7F; a 16-bit
                // picture keeps only tag and column. For height 64, stored row 0 is the bottom and
                // gets 63.
                const u8 values[4] = {spec.tag, static_cast<u8>(x),
                                      static_cast<u8>(spec.height - 1 - row), 0x7F};
                for (u32 b = 0; b < bytes; ++b) p[b] = values[b];
            }
        }
        return ERR_OK;
    }
    // Stores its own copy at four bytes per pixel, so the test can read the page after the call;
    // saving again under the same path replaces the earlier copy.
    Result SaveAtlasPage(const char16_t* path, const AtlasPicture& page) override {
        AtlasPicture copy = page;
        const std::size_t size = std::size_t(page.m_nWidth) * page.m_nHeight * 4;
        copy.m_pPixels = static_cast<u8*>(MemAlloc(size));
        std::memcpy(copy.m_pPixels, page.m_pPixels, size);
        // Frees the copy saved earlier under this path before the entry is overwritten.
        MemFree(m_Pages[path].m_pPixels);
        m_Pages[path] = copy;
        return ERR_OK;
    }
};

// Engine whose NewObject makes CAtlasObjects, so every object the fixture creates can be cast to
// that type.
class CAtlasEngine : public memrender::CNamedTextureEngine {
public:
    using CNamedTextureEngine::CNamedTextureEngine;

protected:
    C3DObject* NewObject() override { return new (std::nothrow) CAtlasObject(m_pContext); }
};

struct Vec {
    f32 x, y, z;
};

class ObjectPrivateTest : public ::testing::Test {
protected:
    // The cast holds because CAtlasEngine::NewObject makes each object.
    CAtlasObject* NewObject(u32 kindFlags = OBJECT_NORMAL, u32 renderFlags = 0) {
        return static_cast<CAtlasObject*>(w.engine->CreateObject(kindFlags, renderFlags));
    }

    // One subset of the given type over the listed positions and indices.
    CAtlasObject* NewMesh(const std::vector<Vec>& positions, const std::vector<u32>& indices,
                          PrimitiveType type, u32 primitives) {
        CAtlasObject* o = NewObject();
        EXPECT_EQ(
            o->Create(1, static_cast<u32>(positions.size()), static_cast<u32>(indices.size())),
            ERR_OK);
        o->Lock();
        for (u32 i = 0; i < positions.size(); ++i) {
            const Vec& p = positions[i];
            // Each normal starts as (9, 9, 9), which ObjectMerge reads back to show normals are
            // copied. The diffuse colour's low byte is the vertex number; UVs and specular are
            // zero.
            o->SetVertex(i, p.x, p.y, p.z, 0xFF000000u | i, 0, 0, 9, 9, 9, 0);
        }
        for (u32 k = 0; k < indices.size(); ++k) o->SetIndex(k, indices[k]);
        // Arguments: subset 0, first vertex 0, every vertex, start index 0, every index, the
        // primitive count, the type, no culling, and -1 so the record's id is its own number.
        o->SetSubsetRecord(0, 0, static_cast<u32>(positions.size()), 0,
                           static_cast<u32>(indices.size()), primitives, type, CULL_NONE, -1);
        o->Unlock(0);
        return o;
    }

    // Takes a scoped lock for the read, as the other vertex reads in these tests do.
    Vec Normal(C3DObject* o, u32 i) {
        memrender::ScopedLock lock(o);
        f32 n[3];
        o->GetVertexNormal(n, i);
        return {n[0], n[1], n[2]};
    }
    Vec Unit(Vec v) {
        CVector3 c(v.x, v.y, v.z);
        w.math.Vec3Normalize(&c, &c);
        return {c.x, c.y, c.z};
    }
    Vec Add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    // The face normal as the object computes it: (a - b) x (a - c), normalised.
    Vec Face(Vec a, Vec b, Vec c) {
        // Worked example: a = origin, b = (1,0,0) and c = (0,1,0) give ab = (-1,0,0) and ac =
        // (0,-1,0), whose cross product is (0,0,1).
        const CVector3 ab(a.x - b.x, a.y - b.y, a.z - b.z), ac(a.x - c.x, a.y - c.y, a.z - c.z);
        CVector3 n;
        w.math.Vec3Cross(&n, &ab, &ac);
        return Unit({n.x, n.y, n.z});
    }

    // Loads through the object and returns what the slot then holds, or null on failure.
    // CREATE_SHARED by default lets a second load of the same path find the first texture; for
    // ALL_SUBSETS it reads subset 0.
    C3DTexture* Load(C3DObject* o, const char16_t* path, u32 subset, u32 stage,
                     u32 creation = CREATE_SHARED) {
        if (Failed(o->LoadOneTextureFromFile(creation, 0, path, subset, stage))) return nullptr;
        return o->GetTexture(subset == ALL_SUBSETS ? 0 : subset, stage);
    }
    // Number of textures the engine still lists; it drops to 0 once every slot has given its
    // texture back.
    u32 Textures() { return w.engine->m_plistTextures->GetCount(); }

    memrender::MemoryWorld<CAtlasEngine> w;
};

#define EXPECT_VEC_NEAR(a, b)           \
    do {                                \
        const Vec va = (a), vb = (b);   \
        EXPECT_NEAR(va.x, vb.x, 1e-5f); \
        EXPECT_NEAR(va.y, vb.y, 1e-5f); \
        EXPECT_NEAR(va.z, vb.z, 1e-5f); \
    } while (0)

using TextureSlots = ObjectPrivateTest;
using ObjectNormals = ObjectPrivateTest;
using ObjectMerge = ObjectPrivateTest;
using TextureAtlas = ObjectPrivateTest;

// ---- texture slots -----------------------------------------------------------

TEST_F(TextureSlots, SetGetAndClearKeepTheCountsInStep) {
    CAtlasObject* o = NewObject();
    ASSERT_EQ(o->Create(2, 4, 6), ERR_OK);
    C3DTexture* a = Load(o, u"a.png", 0, 1);
    ASSERT_NE(a, nullptr);
    // The slot loaded into holds the only use.
    EXPECT_EQ(a->GetRefCount(), 1);

    o->SetTexture(a, 0, 1);
    EXPECT_EQ(a->GetRefCount(), 1) << "the texture already held changes no count";
    // A second subset showing the same texture adds one use.
    o->SetTexture(a, 1, 1);
    EXPECT_EQ(a->GetRefCount(), 2);

    // Out of range: nothing set, nothing read, nothing cleared.
    o->SetTexture(a, 0, 4);
    // Subset 2 is past the object's two subsets.
    o->SetTexture(a, 2, 0);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(o->GetTexture(0, 4), nullptr);
    EXPECT_EQ(o->GetTexture(2, 1), nullptr);
    EXPECT_EQ(o->ClearTexture(0, 4), ERR_FAIL);
    EXPECT_EQ(o->ClearTexture(7, 0), ERR_FAIL);
    EXPECT_EQ(a->GetRefCount(), 2);

    EXPECT_EQ(o->ClearTexture(0, 1), ERR_OK);
    EXPECT_EQ(o->GetTexture(0, 1), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(Textures(), 1u) << "still shown by subset 1";
    // Clears stage 1 across all subsets.
    EXPECT_EQ(o->ClearTextureAll(1), ERR_OK);
    EXPECT_EQ(Textures(), 0u) << "the last slot gave it back";
    EXPECT_EQ(o->SaveTextureToFile(0), ERR_FAIL);
}

TEST_F(TextureSlots, SourcesFillEverySubsetOrOne) {
    CAtlasObject* o = NewObject();
    ASSERT_EQ(o->Create(3, 4, 6), ERR_OK);

    // Without a subset number the file fills stage 2 in all three subsets with one texture, hence
    // three uses.
    ASSERT_EQ(o->LoadTextureFromFile(CREATE_SHARED, 0, u"all.png", 2), ERR_OK);
    C3DTexture* all = o->GetTexture(0, 2);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetRefCount(), 3);
    EXPECT_EQ(o->GetTexture(2, 2), all);

    const u8 bytes[4] = {1, 2, 3, 4};
    // The arguments after the byte count pick subset 1, stage 0; only that slot is filled.
    ASSERT_EQ(o->MakeOneTextureFromAddress(0, 0, bytes, 4, 1, 0, u"mem.png"), ERR_OK);
    EXPECT_NE(o->GetTexture(1, 0), nullptr);
    EXPECT_EQ(o->GetTexture(0, 0), nullptr);

    PackerEntry entry;
    std::u16string name = u"packed.png";
    std::copy(name.begin(), name.end(), entry.m_szName);
    // Loads the texture named by the packer entry into stage 3, and the slot's texture takes the
    // entry's name.
    ASSERT_EQ(o->LoadTextureFromPacker(0, 0, &entry, 3), ERR_OK);
    EXPECT_EQ(std::u16string(o->GetTexture(2, 3)->m_pszName), u"packed.png");

    // Makes a texture for subset 2, stage 1.
    ASSERT_EQ(o->MakeTexture(0, 0, 2, 1), ERR_OK);
    EXPECT_NE(o->GetTexture(2, 1), nullptr);
    // all.png, mem.png, packed.png and the made texture.
    EXPECT_EQ(Textures(), 4u);

    // A null address or an empty path clears the stage and gives the texture back.
    EXPECT_EQ(o->MakeOneTextureFromAddress(0, 0, nullptr, 4, 1, 0, u"mem.png"), ERR_OK);
    EXPECT_EQ(o->GetTexture(1, 0), nullptr);
    EXPECT_EQ(o->LoadTextureFromFile(CREATE_SHARED, 0, u"", 2), ERR_OK);
    EXPECT_EQ(o->GetTexture(1, 2), nullptr);
    // Clearing stage 2 everywhere gave all.png back, after mem.png went; packed.png and the made
    // texture remain.
    EXPECT_EQ(Textures(), 2u);

    // Made textures are pinned, so clearing gives them back too.
    EXPECT_EQ(o->ClearTexture(2, 1), ERR_OK);
    EXPECT_EQ(Textures(), 1u);
    // Release gives back packed.png, the last one.
    EXPECT_EQ(o->Release(), ERR_OK);
    EXPECT_EQ(Textures(), 0u);
}

// A refused or failed source loads nothing and leaves the stage as it was;
// a texture that ends in no slot is given back at once.
TEST_F(TextureSlots, FailuresLeaveTheStageAndTheEngineAsTheyWere) {
    CAtlasObject* o = NewObject();
    ASSERT_EQ(o->Create(2, 4, 6), ERR_OK);
    C3DTexture* kept = Load(o, u"kept.png", 1, 0);
    ASSERT_NE(kept, nullptr);
    // Any engine load of broken.png now fails.
    w.engine->m_FailingSources.insert(u"broken.png");

    struct Case {
        const char* label;
        u32 subset, stage;
        const char16_t* path;
    };
    // Each case must fail, leaving subset 1's texture and the engine count untouched.
    const Case cases[] = {
        {"stage 4", 1, 4, u"new.png"},
        {"subset past the count", 2, 0, u"new.png"},
        {"a load that fails", 1, 0, u"broken.png"},
    };
    for (const Case& c : cases) {
        // Flags 0 means not shared, so a load that succeeded would add a second texture.
        EXPECT_EQ(o->LoadOneTextureFromFile(0, 0, c.path, c.subset, c.stage), ERR_FAIL) << c.label;
        EXPECT_EQ(o->GetTexture(1, 0), kept) << c.label;
        EXPECT_EQ(Textures(), 1u) << c.label;
    }
    // Subset 5 is past the two subsets.
    EXPECT_EQ(o->MakeTexture(0, 0, 5, 0), ERR_FAIL);
    // Stage 4 is out of range for subset 0.
    EXPECT_EQ(o->MakeOneTextureFromAddress(0, 0, "x", 1, 0, 4, u"m.png"), ERR_FAIL);
    EXPECT_EQ(Textures(), 1u);

    // Replacing gives the old texture back; an object without subsets keeps nothing.
    ASSERT_NE(Load(o, u"other.png", 1, 0), nullptr);
    // other.png took kept.png's slot, and the slot gave kept.png back.
    EXPECT_EQ(Textures(), 1u);
    CAtlasObject* empty = NewObject();
    // With no subsets the call still reports ERR_OK, but the loaded texture is given back at once.
    EXPECT_EQ(empty->LoadTextureFromFile(0, 0, u"lonely.png", 0), ERR_OK);
    EXPECT_EQ(Textures(), 1u);
}

TEST_F(TextureSlots, SharedTexturesStayWhileAnyObjectShowsThem) {
    CAtlasObject* a = NewObject();
    CAtlasObject* b = NewObject();
    ASSERT_EQ(a->Create(1, 3, 3), ERR_OK);
    ASSERT_EQ(b->Create(1, 3, 3), ERR_OK);
    C3DTexture* t = Load(a, u"wood.png", 0, 0);
    // Shared creation finds wood.png again instead of loading a second copy.
    ASSERT_EQ(Load(b, u"wood.png", 0, 0), t);
    EXPECT_EQ(t->GetRefCount(), 2);
    EXPECT_EQ(a->ClearTexture(0, 0), ERR_OK);
    // Clearing a leaves b's use, so the texture stays listed.
    EXPECT_EQ(Textures(), 1u);
    EXPECT_EQ(b->GetTexture(0, 0), t);
    EXPECT_EQ(b->ClearTexture(0, 0), ERR_OK);
    EXPECT_EQ(Textures(), 0u);
    // CreatePrimitive fails on these objects as it does on the base object in
    // BaseKeepsItsFailingSlots.
    EXPECT_EQ(a->CreatePrimitive(0, nullptr), ERR_FAIL);
}

// ---- normals ------------------------------------------------------------------

class CCountingObject : public CMemoryObject {
public:
    using CMemoryObject::CMemoryObject;
    // Both normal jobs are replaced by counters, so a test sees which one Unlock ran without
    // needing any vertices.
    void ComputeNormals() override { ++computed; }
    void RebuildNormals() override { ++rebuilt; }
    int computed = 0, rebuilt = 0;
};

TEST_F(ObjectNormals, UnlockRunsThePendingNormalWork) {
    struct Case {
        const char* label;
        u32 kind, flags;
        int computed, rebuilt;
        u32 flagsAfter;
    };
    // The two normal flags together; each case checks which of them Unlock leaves set.
    constexpr u32 both = OBJECT_RECOMPUTE_NORMALS | OBJECT_REBUILD_NORMALS;
    const Case cases[] = {
        {"both flags: only the rebuild", OBJECT_NORMAL, both, 0, 1, 0},
        {"recompute", OBJECT_NORMAL, OBJECT_RECOMPUTE_NORMALS, 1, 0, 0},
        {"screen keeps its flags", OBJECT_SCREEN, OBJECT_REBUILD_NORMALS, 0, 0,
         OBJECT_REBUILD_NORMALS},
        {"point sprite keeps its flags", OBJECT_POINTSPRITE, both, 0, 0, both},
    };
    for (const Case& c : cases) {
        // Built on the stack without Create; Unlock still returns ERR_OK with no buffers.
        CCountingObject o(w.ctx);
        // Kind flags are written directly, so Unlock sees exactly the case's kind and pending
        // work.
        o.m_nKindFlags = c.kind | c.flags;
        EXPECT_EQ(o.Unlock(0), ERR_OK);
        EXPECT_EQ(o.computed, c.computed) << c.label;
        EXPECT_EQ(o.rebuilt, c.rebuilt) << c.label;
        EXPECT_EQ(o.m_nKindFlags & both, c.flagsAfter) << c.label;
    }
}

// Normals are summed face by face and normalised after each addition, for strips, fans and lists.
TEST_F(ObjectNormals, ComputeIsARunningSumOverStripsAndLists) {
    // A flat strip: the second triangle is wound the other way round.
    CAtlasObject* strip = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 3},
                                  PRIMITIVE_TRIANGLE_STRIP, 2);
    {
        memrender::ScopedLock lock(strip);
        strip->ComputeNormals();
    }
    // All four are +z although the strip's second triangle is wound the other way, so the strip's
    // alternate winding does not flip its face.
    for (u32 i = 0; i < 4; ++i) EXPECT_VEC_NEAR(Normal(strip, i), (Vec{0, 0, 1}));

    // A fan around vertex 0 over the same four corners, flat in z = 0.
    CAtlasObject* fan = NewMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3},
                                PRIMITIVE_TRIANGLE_FAN, 2);
    {
        memrender::ScopedLock lock(fan);
        fan->ComputeNormals();
    }
    for (u32 i = 0; i < 4; ++i) EXPECT_VEC_NEAR(Normal(fan, i), (Vec{0, 0, 1}));

    // Vertex 0 in three triangles with face normals z, x and y, in that order.
    const std::vector<Vec> corner = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Triangles (0,1,2), (0,2,3) and (0,3,1) give vertex 0 the faces z, x and y, as Face computes
    // them.
    CAtlasObject* list = NewMesh(corner, {0, 1, 2, 0, 2, 3, 0, 3, 1}, PRIMITIVE_TRIANGLE_LIST, 3);
    {
        memrender::ScopedLock lock(list);
        list->ComputeNormals();
    }
    const Vec f1 = Face(corner[0], corner[1], corner[2]);
    const Vec f2 = Face(corner[0], corner[2], corner[3]);
    const Vec f3 = Face(corner[0], corner[3], corner[1]);
    // Running sum: unit(z + x) = (0.7071, 0, 0.7071). Adding y gives (0.7071, 1, 0.7071), and
    // dividing by sqrt 2 gives (0.5, 0.7071, 0.5).
    const Vec running = Unit(Add(Unit(Add(Unit(f1), f2)), f3));
    EXPECT_VEC_NEAR(Normal(list, 0), running);
    // The plain average would be (1,1,1) / sqrt 3, with x near 0.577, so the two x values differ
    // by about 0.077.
    EXPECT_GT(std::fabs(running.x - Unit(Add(Add(f1, f2), f3)).x), 0.05f)
        << "the running sum is not the average";

    // Lines have no faces: the zero normals written first stay.
    CAtlasObject* lines = NewMesh(corner, {0, 1, 2, 3}, PRIMITIVE_LINE_LIST, 2);
    {
        // The rebuild replaces NewMesh's (9, 9, 9) normals with the zeros it starts from.
        memrender::ScopedLock lock(lines);
        lines->RebuildNormals();
    }
    EXPECT_VEC_NEAR(Normal(lines, 0), (Vec{0, 0, 0}));
    {
        memrender::ScopedLock lock(lines);
        lines->ComputeNormals();
    }
    // Compute adds nothing for lines either, so the zeros left by the rebuild remain.
    EXPECT_VEC_NEAR(Normal(lines, 3), (Vec{0, 0, 0}));
}

// A folded quad of two list triangles with six vertices: the two pairs at
// one position share one normal, unless a coordinate differs in its last bit.
TEST_F(ObjectNormals, RebuildWeldsOnlyExactlyEqualPositions) {
    // Vertices 1 and 3 share (1,0,0) in both runs, 2 and 4 share (0,1,0) only when not nudged, and
    // 0 and 5 stand alone.
    for (bool nudged : {false, true}) {
        // The next float above 1.0, so y differs from 1 only in its lowest bit.
        const f32 y = nudged ? std::nextafter(1.0f, 2.0f) : 1.0f;
        const std::vector<Vec> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                    {1, 0, 0}, {0, y, 0}, {1, 1, 0.5f}};
        CAtlasObject* o = NewMesh(p, {0, 1, 2, 3, 4, 5}, PRIMITIVE_TRIANGLE_LIST, 2);
        // The rebuild runs on Unlock, as UnlockRunsThePendingNormalWork shows.
        o->m_nKindFlags |= OBJECT_REBUILD_NORMALS;
        o->Lock();
        o->Unlock(0);
        // fa is (0,0,1); fb from (1,0,0), (0,1,0) and (1,1,0.5) is (0.5, 0.5, -1) before
        // normalising.
        const Vec fa = Face(p[0], p[1], p[2]), fb = Face(p[3], p[4], p[5]);
        const Vec shared = Unit(Add(fa, fb));
        EXPECT_VEC_NEAR(Normal(o, 0), fa);
        EXPECT_VEC_NEAR(Normal(o, 5), fb);
        EXPECT_VEC_NEAR(Normal(o, 1), shared);
        EXPECT_VEC_NEAR(Normal(o, 3), shared);
        EXPECT_VEC_NEAR(Normal(o, 2), nudged ? fa : shared);
        EXPECT_VEC_NEAR(Normal(o, 4), nudged ? fb : shared);
    }
}

// The use counters follow the index values, which may exceed the number of
// indices; vertices past the mesh leave their triangle out.
TEST_F(ObjectNormals, IndexValuesPastTheIndexCountAreCounted) {
    // Eight vertices, of which only 5 to 7 form a triangle; the rest sit unused at (5,5,5).
    std::vector<Vec> p(8, Vec{5, 5, 5});
    p[5] = {0, 0, 0};
    p[6] = {1, 0, 0};
    p[7] = {0, 1, 0};
    // Index values reach 9, past both the six indices and the eight vertices; the second triangle
    // names vertex 9, so it is left out.
    CAtlasObject* o = NewMesh(p, {5, 6, 7, 5, 7, 9}, PRIMITIVE_TRIANGLE_LIST, 2);
    {
        memrender::ScopedLock lock(o);
        o->RebuildNormals();
    }
    for (u32 v : {5u, 6u, 7u}) EXPECT_VEC_NEAR(Normal(o, v), (Vec{0, 0, 1}));
    // Vertex 0 is named by no index and keeps the zero from the rebuild.
    EXPECT_VEC_NEAR(Normal(o, 0), (Vec{0, 0, 0}));
    {
        memrender::ScopedLock lock(o);
        o->ComputeNormals();
    }
    EXPECT_VEC_NEAR(Normal(o, 7), (Vec{0, 0, 1}));
}

// ---- merging and normal lines -----------------------------------------------------

TEST_F(ObjectMerge, SecondSourceMovesByTheFirstsCounts) {
    CAtlasObject* a =
        NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1);
    CAtlasObject* b = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3},
                              PRIMITIVE_TRIANGLE_LIST, 2);
    // b's only subset draws record 0, so after merging this link has to move with b's subset
    // number.
    b->m_pCurrentIndexTable->GetRecord(0)->m_nLink = 0;
    // b's matrix, applied to the positions as they are copied.
    b->Translate(10, 0, 0);
    // A texture on a's stage 2 lets the test see slot textures carried over.
    C3DTexture* t = Load(a, u"a.png", 0, 2);
    ASSERT_NE(t, nullptr);

    CAtlasObject* m = NewObject();
    // Set before merging; CreateFromObjects leaves it cleared, and the normals stay as copied.
    m->m_nKindFlags |= OBJECT_REBUILD_NORMALS;
    C3DObject* sources[2] = {a, b};
    ASSERT_EQ(m->CreateFromObjects(sources, 2, nullptr), ERR_OK);
    EXPECT_EQ(m->m_nSubsetCount, 2u);
    // 3 + 4 vertices and 3 + 6 indices.
    EXPECT_EQ(m->m_nVertexCount, 7u);
    EXPECT_EQ(m->m_pCurrentIndexTable->m_nIndexCount, 9u);
    // Index values stay relative to each subset's first vertex; b's are not raised by 3.
    const std::vector<u32> indices = {0, 1, 2, 0, 1, 2, 2, 1, 3};
    {
        memrender::ScopedLock lock(m);
        for (u32 k = 0; k < indices.size(); ++k) EXPECT_EQ(m->GetIndex(k), indices[k]) << k;
    }

    const S3DIndexRecord* r0 = m->m_pCurrentIndexTable->GetRecord(0);
    const S3DIndexRecord* r1 = m->m_pCurrentIndexTable->GetRecord(1);
    EXPECT_EQ(r0->m_nFirstVertex, 0u);
    EXPECT_EQ(r0->m_nLink, -1);
    EXPECT_EQ(r1->m_nFirstVertex, 3u);
    EXPECT_EQ(r1->m_nStartIndex, 3u);
    EXPECT_EQ(r1->m_nIndexCount, 6u);
    EXPECT_EQ(r1->m_nPrimitiveCount, 2u);
    EXPECT_EQ(r1->m_nId, 1u);
    // b's link 0 plus a's one subset.
    EXPECT_EQ(r1->m_nLink, 1);

    f32 pos[3];
    {
        memrender::ScopedLock lock(m);
        // Vertex 6 is b's vertex 3, (1,1,0), moved 10 along x.
        m->GetVertexPosition(pos, 6);
    }
    EXPECT_EQ(pos[0], 11.0f) << "positions go through the source's matrix";
    EXPECT_EQ(Normal(m, 6).x, 9.0f) << "normals are copied as they are";
    EXPECT_EQ(m->m_nKindFlags & OBJECT_REBUILD_NORMALS, 0u);
    EXPECT_EQ(m->GetTexture(0, 2), t);
    // a and the merged object hold one use each.
    EXPECT_EQ(t->GetRefCount(), 2);

    // The merged object may not read itself: it would empty itself first.
    C3DObject* withSelf[2] = {a, m};
    EXPECT_EQ(m->CreateFromObjects(withSelf, 2, nullptr), ERR_FAIL);
    // The failed call leaves the earlier merge in place.
    EXPECT_EQ(m->m_nSubsetCount, 2u);
    C3DObject* withNull[1] = {nullptr};
    // A null source makes normal lines fail.
    EXPECT_EQ(m->CreateNormalLines(withNull, 1, 1.0f, 0), ERR_FAIL);
}

TEST_F(ObjectMerge, CullModeFromTheSourcesRenderFlags) {
    struct Case {
        u32 renderFlags;
        u32 cull;
    };
    // RENDER_CULL_NONE wins over CW and CW over CCW. With no flag the result is CCW, the mode the
    // source record holds.
    const Case cases[] = {
        {0, CULL_CCW},
        {RENDER_CULL_CCW, CULL_CCW},
        {RENDER_CULL_CW | RENDER_CULL_CCW, CULL_CW},
        {RENDER_CULL_NONE | RENDER_CULL_CW | RENDER_CULL_CCW, CULL_NONE},
    };
    for (const Case& c : cases) {
        CAtlasObject* s =
            NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1);
        // The source record's own mode is CCW in every case.
        s->SetCullMode(0, CULL_CCW);
        s->m_nRenderFlags = c.renderFlags;
        CAtlasObject* m = NewObject();
        C3DObject* sources[1] = {s};
        ASSERT_EQ(m->CreateFromObjects(sources, 1, nullptr), ERR_OK);
        EXPECT_EQ(m->GetCullMode(0), c.cull) << c.renderFlags;
    }
}

TEST_F(ObjectMerge, TexturesFromAFolderAreLoadedAgain) {
    CAtlasObject* a =
        NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1);
    // Not shared, so the folder's copies are loaded rather than found.
    C3DTexture* original = Load(a, u"a.png", 0, 0, 0);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(Load(a, u"b.png", 0, 1, 0), nullptr);
    // The folder copy of b.png fails to load; a.png's copy loads.
    w.engine->m_FailingSources.insert(u"hd/b.png");
    CAtlasObject* m = NewObject();
    C3DObject* sources[1] = {a};
    // The folder is put before each texture name when the textures are loaded again.
    EXPECT_EQ(m->CreateFromObjects(sources, 1, u"hd/"), ERR_FAIL) << "one texture did not load";
    ASSERT_NE(m->GetTexture(0, 0), nullptr);
    EXPECT_NE(m->GetTexture(0, 0), original);
    EXPECT_EQ(std::u16string(m->GetTexture(0, 0)->m_pszName), u"a.png");
    // The stage whose texture failed stays empty.
    EXPECT_EQ(m->GetTexture(0, 1), nullptr);
    EXPECT_EQ(m->m_nSubsetCount, 1u) << "everything else is finished";
}

TEST_F(ObjectMerge, NormalLinesStartAtTheMovedPositions) {
    CAtlasObject* s =
        NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1);
    s->Lock();
    // Only vertex 1 gets a non-zero normal, (0,1,0).
    s->SetVertexNormal(1, 0, 1, 0);
    s->Unlock(0);
    // Moves the source 5 along z; the line starts follow.
    s->Translate(0, 0, 5);
    CAtlasObject* lines = NewObject();
    C3DObject* sources[1] = {s};
    // Line length 2 and one colour for every line vertex.
    ASSERT_EQ(lines->CreateNormalLines(sources, 1, 2.0f, 0xFF00FF00u), ERR_OK);
    // Two vertices per source vertex: 3 lines, 6 vertices, and indices 0 to 5 in order.
    EXPECT_EQ(lines->m_nVertexCount, 6u);
    EXPECT_EQ(lines->m_nSubsetCount, 1u);
    const S3DIndexRecord* r = lines->m_pCurrentIndexTable->GetRecord(0);
    EXPECT_EQ(r->m_nPrimitiveType, PRIMITIVE_LINE_LIST);
    EXPECT_EQ(r->m_nPrimitiveCount, 3u);
    EXPECT_EQ(r->m_nIndexCount, 6u);
    memrender::ScopedLock lock(lines);
    EXPECT_EQ(lines->GetIndex(5), 5u);
    f32 from[3], to[3];
    // Vertices 2 and 3 form the line of source vertex 1. The start is (1,0,0) + (0,0,5), and the
    // end is the start plus 2 * (0,1,0).
    lines->GetVertexPosition(from, 2);
    lines->GetVertexPosition(to, 3);
    EXPECT_EQ(std::vector<f32>(from, from + 3), (std::vector<f32>{1, 0, 5}));
    EXPECT_EQ(std::vector<f32>(to, to + 3), (std::vector<f32>{1, 2, 5}));
    EXPECT_EQ(lines->GetVertexDiffuse(3), 0xFF00FF00u);
}

// ---- texture atlas ---------------------------------------------------------------

class AtlasTest : public ObjectPrivateTest {
protected:
    // Four quads of four vertices, each a list of two triangles sharing two
    // vertices, showing the top-left quarter of their texture. Subsets 0 to 2
    // use three 64 x 64 pictures (subset 1's is grey and alpha); subset 3
    // shows the same region as subset 0.
    CAtlasObject* NewQuads() {
        CAtlasObject* o = NewObject();
        EXPECT_EQ(o->Create(4, 16, 24), ERR_OK);
        o->Lock();
        // Corners (0,0), (0.5,0), (0.5,0.5) and (0,0.5); with 64 x 64 pictures, each subset uses a
        // 32 x 32 region.
        const f32 uv[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
        const u32 quad[6] = {0, 1, 2, 0, 2, 3};
        for (u32 s = 0; s < 4; ++s) {
            for (u32 c = 0; c < 4; ++c)
                o->SetVertex(4 * s + c, f32(c), f32(s), 0, 0, uv[c][0], uv[c][1], 0, 0, 1, 0);
            // Index values are 0 to 3 for every quad, relative to the subset's first vertex 4s.
            for (u32 k = 0; k < 6; ++k) o->SetIndex(6 * s + k, quad[k]);
            o->SetSubsetRecord(s, 4 * s, 4, 6 * s, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        }
        o->Unlock(0);
        const char16_t* names[3] = {u"t0.png", u"t1.png", u"t2.png"};
        for (u32 s = 0; s < 4; ++s) {
            // Subset 3 loads t0.png again and, being shared, gets subset 0's texture.
            C3DTexture* t = Load(o, names[s % 3], s, 0);
            // Sizes are set by hand; UVs times these give the regions in texels.
            t->m_nWidth = 64;
            t->m_nHeight = 64;
        }
        o->m_Sources[u"data/t0.png"] = {64, 64, 32, 10};
        o->m_Sources[u"data/t1.png"] = {64, 64, 16, 11};
        o->m_Sources[u"data/t2.png"] = {64, 64, 24, 12};
        return o;
    }
    // Data path for source lookups, so t0.png is read as data/t0.png.
    void SetUp() override { FormatString(w.ctx->m_szDataPath, u"%s", u"data/"); }

    std::vector<f32> UV(C3DObject* o, u32 v) {
        memrender::ScopedLock lock(o);
        f32 uv[2];
        o->GetVertexUV0(uv, v);
        return {uv[0], uv[1]};
    }
    // Page pixels are four bytes each, rows taken in memory order from y = 0.
    const u8* Pixel(const AtlasPicture& page, u32 x, u32 y) {
        return page.m_pPixels + (std::size_t(y) * page.m_nWidth + x) * 4;
    }
};

// Equal heights go highest subset first: subset 2 at x 0, 1 at 34, 0 at 68,
// with 2 texels between; subset 3 shares subset 0's place. One page of
// 128 x 32 is smaller than the three pictures.
TEST_F(AtlasTest, PacksRegionsOnceAndRemapsEachVertexOnce) {
    CAtlasObject* o = NewQuads();
    const u8 include[4] = {1, 1, 1, 1};
    // Every subset included, no exclusions, pages at most 128 x 128.
    ASSERT_EQ(o->BuildTextureAtlas(u"out/", u"atlas%d.png", nullptr, include, 128, 128), ERR_OK);

    ASSERT_EQ(o->m_Pages.size(), 1u);
    const AtlasPicture& page = o->m_Pages.begin()->second;
    EXPECT_EQ(o->m_Pages.begin()->first, u"out/atlas0.png");
    EXPECT_EQ(page.m_nWidth, 128u);
    EXPECT_EQ(page.m_nHeight, 32u);
    // Each region from the top of its picture, converted to four bytes.
    const std::vector<u8> rgba32(Pixel(page, 68 + 5, 7), Pixel(page, 68 + 5, 7) + 4);
    // Column 73 is column 5 of subset 0's region, and row 7 comes from the picture's top rows, so
    // the bytes read tag 10, x 5, row 7 and 0x7F.
    EXPECT_EQ(rgba32, (std::vector<u8>{10, 5, 7, 0x7F}));
    // Subset 1's 16-bit pixel at column 3 is {11, 3}: grey 11 spread over three bytes, then alpha
    // 3.
    const std::vector<u8> greyAlpha(Pixel(page, 34 + 3, 0), Pixel(page, 34 + 3, 0) + 4);
    EXPECT_EQ(greyAlpha, (std::vector<u8>{11, 11, 11, 3})) << "grey first, then alpha";
    // Subset 2 at column 31, row 31: its 24 bits keep tag, x and row, and gain alpha 255.
    const std::vector<u8> rgb(Pixel(page, 31, 31), Pixel(page, 31, 31) + 4);
    EXPECT_EQ(rgb, (std::vector<u8>{12, 31, 31, 255}));
    EXPECT_EQ(Pixel(page, 33, 0)[3], 0) << "the gap stays empty";

    // Left edge of each subset's region in texels.
    const f32 placed[4] = {68, 34, 0, 68};
    for (u32 s = 0; s < 4; ++s) {
        // Vertices 0 and 2 of each quad are named twice, yet moved once.
        EXPECT_EQ(UV(o, 4 * s + 0), (std::vector<f32>{placed[s] / 128, 0})) << s;
        // UV (0.5, 0.5) becomes the region's far corner: for subset 0, (32 + 68) / 128 = 0.78125
        // and 32 / 32 = 1.
        EXPECT_EQ(UV(o, 4 * s + 2), (std::vector<f32>{(32 + placed[s]) / 128, 1})) << s;
        ASSERT_NE(o->GetTexture(s, 0), nullptr);
        // Every subset now shows the page, named by the pattern with page number 0.
        EXPECT_EQ(std::u16string(o->GetTexture(s, 0)->m_pszName), u"atlas0.png");
        EXPECT_EQ(o->GetTexture(s, 0)->m_nTextureFlags, 0x52u);
    }
    EXPECT_EQ(Textures(), 1u) << "the pictures the page replaced were given back";
}

TEST_F(AtlasTest, NothingChangesWithoutAGainOrARoom) {
    struct Case {
        const char* label;
        u16 maxWidth, maxHeight;
        u8 include[4];
        const u32* exclude;
    };
    // Seven values per subset; only the last of each is set, which this case labels as excluding
    // everything.
    u32 excludeAll[4 * 7] = {};
    for (u32 s = 0; s < 4; ++s) excludeAll[s * 7 + 6] = 1;
    // A width of 16 texels is narrower than any 32-wide region.
    const Case cases[] = {
        {"regions wider than a page", 16, 128, {1, 1, 1, 1}, nullptr},
        {"nothing included", 128, 128, {0, 0, 0, 0}, nullptr},
        {"everything excluded", 128, 128, {1, 1, 1, 1}, excludeAll},
    };
    for (const Case& c : cases) {
        CAtlasObject* o = NewQuads();
        C3DTexture* before = o->GetTexture(0, 0);
        EXPECT_EQ(o->BuildTextureAtlas(u"out/", u"p%d.png", c.exclude, c.include, c.maxWidth,
                                       c.maxHeight),
                  ERR_OK)
            << c.label;
        EXPECT_TRUE(o->m_Pages.empty()) << c.label;
        EXPECT_EQ(o->GetTexture(0, 0), before) << c.label;
        // Vertex 2 keeps its UV (0.5, 0.5).
        EXPECT_EQ(UV(o, 2), (std::vector<f32>{0.5f, 0.5f})) << c.label;
    }
}

TEST_F(AtlasTest, AFullPictureOrAnOversizedPageIsNoGain) {
    // The whole picture on a page of its own size saves nothing.
    CAtlasObject* o = NewQuads();
    o->Lock();
    // Vertex 2 at UV (1,1) makes subset 0's region the whole 64 x 64 picture.
    o->SetVertexUV0(2, 1, 1);
    o->Unlock(0);
    // Only subset 0 included.
    const u8 one[4] = {1, 0, 0, 0};
    EXPECT_EQ(o->BuildTextureAtlas(u"out/", u"p%d.png", nullptr, one, 64, 64), ERR_OK);
    EXPECT_TRUE(o->m_Pages.empty());

    // A region 40000 wide needs a page of 65536, more than the maximum:
    // refused, not taken as a page of width 0.
    CAtlasObject* wide = NewQuads();
    wide->GetTexture(0, 0)->m_nWidth = 40000;
    wide->GetTexture(0, 0)->m_nHeight = 2;
    wide->m_Sources[u"data/t0.png"] = {40000, 2, 32, 1};
    wide->Lock();
    wide->SetVertexUV0(2, 1, 1);
    wide->Unlock(0);
    EXPECT_EQ(wide->BuildTextureAtlas(u"out/", u"p%d.png", nullptr, one, 65535, 65535), ERR_OK);
    EXPECT_TRUE(wide->m_Pages.empty());
    // Refused, so the UV stays (1,1).
    EXPECT_EQ(UV(wide, 2), (std::vector<f32>{1, 1}));
}

TEST_F(AtlasTest, ASubsetWhosePageDoesNotLoadKeepsItsUVs) {
    CAtlasObject* o = NewQuads();
    // The page is written, but loading it back fails.
    w.engine->m_FailingSources.insert(u"out/atlas0.png");
    C3DTexture* before = o->GetTexture(1, 0);
    const u8 include[4] = {1, 1, 1, 1};
    EXPECT_EQ(o->BuildTextureAtlas(u"out/", u"atlas%d.png", nullptr, include, 128, 128), ERR_OK);
    // The page was still saved.
    EXPECT_EQ(o->m_Pages.size(), 1u);
    EXPECT_EQ(o->GetTexture(1, 0), before);
    // Vertex 6 is subset 1's vertex 2, still at (0.5, 0.5).
    EXPECT_EQ(UV(o, 6), (std::vector<f32>{0.5f, 0.5f}));
    // No name pattern.
    EXPECT_EQ(o->BuildTextureAtlas(u"out/", nullptr, nullptr, include, 128, 128), ERR_FAIL);
    // No include list.
    EXPECT_EQ(o->BuildTextureAtlas(u"out/", u"a%d.png", nullptr, nullptr, 128, 128), ERR_FAIL);
}

}  // namespace
