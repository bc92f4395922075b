/*
 * Tests how C3DEngine keeps its resource lists. Objects, index tables, textures, videos, shaders,
 * stencil shadows and containers are created through CTestEngine and entered in list entries whose
 * nFlag, nRefA and nRefB fields the tests inspect. Destroy calls, display passes and Unload take
 * them out again. SetUp installs a fresh engine in a CWorld with a real CMath; TearDown unloads it
 * before deleting camera and engine, so a test may leave resources behind. g_Kinds counts
 * releases, deletes, loads and device calls per kind, and can make an Init or a texture source
 * fail, which is how the failure paths are reached.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestKinds.h"
#include "TestSupport.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Parameters.h"

using namespace enginetest;

namespace {

// This handle is only passed to SetDisplayMode and compared with m_hWnd afterwards.
const HWND kWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5150));

// A null name is shown as "(null)", so a missing name fails with a readable message rather than by
// dereferencing null.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

// Exact comparison: only indices 0, 5, 10 and 15, the diagonal of a 4x4 array, may hold 1, and
// every other element must be 0.
bool IsIdentity(const f32* m) {
    for (int i = 0; i < 16; ++i) {
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    }
    return true;
}

// An engine installed in a world, as resources reach it through the context.
class EngineListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counters are reset first so that counts from earlier tests do not carry over.
        g_Kinds.Reset();
        ctx = world.m_pContext;
        ctx->m_pMath = &math;
        ctx->m_fPointSpriteMinSize = 1.0f;
        ctx->m_fPointSpriteMaxSize = 9.0f;
        engine = new CTestEngine(ctx);
        world.m_p3DEngine = engine;
    }
    void TearDown() override {
        // Unload runs while the engine is still installed and m_pMath is still set. The camera,
        // set only by the display tests, is deleted on its own; in other tests it is null, and
        // deleting null does nothing.
        engine->Unload();
        world.m_p3DEngine = nullptr;
        delete engine->m_pCamera;
        delete engine;
        ctx->m_pMath = nullptr;
    }

    CTestObject* NewObject() {
        return static_cast<CTestObject*>(engine->CreateObject(OBJECT_SCREEN | OBJECT_INDEX16, 0));
    }
    RefListNode* TextureEntry(const C3DTexture* t) { return EntryOf(engine->m_plistTextures, t); }

    CMath math;
    CWorld world;
    WorldContext* ctx = nullptr;
    CTestEngine* engine = nullptr;
};

using EngineRegistration = EngineListsTest;
using EngineTextures = EngineListsTest;
using EngineContainers = EngineListsTest;
using EngineDisplay = EngineListsTest;
using EngineUnload = EngineListsTest;
using EngineVideos = EngineListsTest;
using EngineResources = EngineListsTest;

// ---- registration ----------------------------------------------------------

TEST_F(EngineRegistration, ObjectIsResetAndAppendedAsTheCursor) {
    // A constructed object has no matrix pointer and a zeroed local matrix; CreateObject is what
    // points m_pMatrix at m_matLocal and makes it identity.
    CTestObject fresh(ctx, "fresh");
    EXPECT_EQ(fresh.m_pMatrix, nullptr);
    for (f32 v : fresh.m_matLocal) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(fresh.m_nColor, 0xFFFFFFFFu);

    C3DObject* tinted =
        engine->CreateObject(OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_SHARED, RENDER_TINT | 0x0C09);
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(tinted->m_nKindFlags,
              OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_SHARED | OBJECT_DYNAMIC);
    EXPECT_EQ(tinted->m_nRenderFlags, RENDER_TINT | 0x0C09u);
    EXPECT_EQ(tinted->m_pMatrix, tinted->m_matLocal);
    EXPECT_TRUE(IsIdentity(tinted->m_matLocal));
    EXPECT_EQ(tinted->m_fPointSize, 8.0f);
    RefListNode* entry = EntryOf(engine->m_plistObjects, tinted);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nFlag, 1);
    EXPECT_EQ(entry->nRefA, 1u);
    EXPECT_EQ(entry->nRefB, 0u);

    C3DObject* plain = engine->CreateObject(OBJECT_NORMAL, RENDER_TEXTURE);
    ASSERT_NE(plain, nullptr);
    // A plain OBJECT_NORMAL keeps its kind flags unchanged and gets nFlag 0.
    EXPECT_EQ(plain->m_nKindFlags, OBJECT_NORMAL);
    EXPECT_EQ(EntryOf(engine->m_plistObjects, plain)->nFlag, 0);
    // Registration leaves the list cursor on the tail, which is the newest entry; its nValue is
    // the object's address.
    EXPECT_EQ(engine->m_plistObjects->m_pCurrent, engine->m_plistObjects->m_pTail);
    EXPECT_EQ(engine->m_plistObjects->m_pTail->nValue, reinterpret_cast<uintptr_t>(plain));
}

TEST_F(EngineRegistration, ObjectWithoutAKindBitIsNotCreated) {
    // Without a kind bit nothing is created, m_nLastError is set to ERR_OBJECT_CREATE, and the
    // list stays empty.
    EXPECT_EQ(engine->CreateObject(OBJECT_DYNAMIC, 0), nullptr);
    EXPECT_EQ(ctx->m_nLastError, ERR_OBJECT_CREATE);
    EXPECT_EQ(static_cast<u32>(ctx->m_nLastError), 0x8100000au);
    EXPECT_TRUE(engine->m_plistObjects->IsEmpty());
}

// A failed Reset, Init or Create must not leave the resource alive anywhere:
// it never joined its list, so the engine releases and deletes it at once.
TEST_F(EngineRegistration, FailedInitReleasesAndDeletesTheResource) {
    struct Case {
        Kind kind;
        std::function<void*()> create;
        CFIFOList* list;
    };
    // For each kind, failInit makes the first create fail. The resource must be released and
    // deleted exactly once and never appear in its list. A second create with failInit cleared
    // then adds exactly one entry and deletes nothing more.
    const Case cases[] = {
        {kObject, [&] { return static_cast<void*>(NewObject()); }, engine->m_plistObjects},
        {kIndex, [&] { return static_cast<void*>(engine->CreateObjectIndex(6, 1)); },
         engine->m_plistObjectsIndex},
        {kTexture, [&] { return static_cast<void*>(engine->CreateTexture(CREATE_SHARED, 0)); },
         engine->m_plistTextures},
        {kVideo, [&] { return static_cast<void*>(engine->MakeVideo(0, 0)); },
         engine->m_plistVideos},
        {kShader, [&] { return static_cast<void*>(engine->CreateShader(1, 0)); },
         engine->m_plistShaders},
        {kShadow, [&] { return static_cast<void*>(engine->CreateStencilShadow(2, 0x80000000u)); },
         &engine->m_listStencilShadow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_Kinds.Reset();
        g_Kinds.failInit[c.kind] = true;
        EXPECT_EQ(c.create(), nullptr);
        EXPECT_EQ(g_Kinds.released[c.kind], 1);
        EXPECT_EQ(g_Kinds.deleted[c.kind], 1);
        EXPECT_EQ(c.list->GetCount(), 0u);

        g_Kinds.failInit[c.kind] = false;
        EXPECT_NE(c.create(), nullptr);
        EXPECT_EQ(c.list->GetCount(), 1u);
        EXPECT_EQ(g_Kinds.deleted[c.kind], 1);
    }

    // Each Register call refuses a null resource with ERR_FAIL.
    EXPECT_EQ(engine->RegisterObject(nullptr, OBJECT_SCREEN, 0), ERR_FAIL);
    EXPECT_EQ(engine->RegisterObjectIndex(nullptr, 6, 1), ERR_FAIL);
    EXPECT_EQ(engine->RegisterTexture(nullptr, 0, 0), ERR_FAIL);
    EXPECT_EQ(engine->RegisterVideo(nullptr, 0, 0), ERR_FAIL);
    EXPECT_EQ(engine->RegisterShader(nullptr, 0, 0), ERR_FAIL);
    EXPECT_EQ(engine->RegisterStencilShadow(nullptr, 1, 0), ERR_FAIL);
}

TEST_F(EngineRegistration, StoredFlagsAndEntryFlags) {
    // CREATE_PINNED is not kept in m_nCreationFlags. It shows instead as nFlag 1 and one B
    // reference on the entry, while the texture flags are stored as given. The unpinned texture
    // below has neither.
    C3DTexture* pinned = engine->CreateTexture(CREATE_SHARED | CREATE_PINNED | 8, 0x52);
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->m_nCreationFlags, CREATE_SHARED | 8u);
    EXPECT_EQ(pinned->m_nTextureFlags, 0x52u);
    EXPECT_EQ(TextureEntry(pinned)->nFlag, 1);
    EXPECT_EQ(TextureEntry(pinned)->nRefB, 1u);
    C3DTexture* own = engine->CreateTexture(8, 0);
    EXPECT_EQ(TextureEntry(own)->nFlag, 0);
    EXPECT_EQ(TextureEntry(own)->nRefB, 0u);

    // 70000 indices are requested with INDEX_KIND_32, and the kind is kept as given.
    C3DObjectIndex* index = engine->CreateObjectIndex(70000, INDEX_KIND_32);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->m_nIndexKind, INDEX_KIND_32);

    C3DShader* shared = engine->CreateShader(1, 0);
    C3DShader* single = engine->CreateShader(2, 0);
    // The entry flag follows the first argument here: 1 gives nFlag 1 and 2 gives nFlag 0.
    EXPECT_EQ(EntryOf(engine->m_plistShaders, shared)->nFlag, 1);
    EXPECT_EQ(EntryOf(engine->m_plistShaders, single)->nFlag, 0);
}

// The base Destroy operations only take the entry out; deleting is the
// renderer's, and a held entry or a table of unknown kind stays.
TEST_F(EngineRegistration, BaseDestroyOnlyTakesTheEntryOut) {
    CTestObject* object = NewObject();
    // An extra A reference makes the first base DestroyObject refuse, and that call still takes
    // the reference away, since the next call succeeds. The base class only removes the entry, so
    // the test releases and deletes the object itself. A third call finds no entry and fails.
    engine->m_plistObjects->AddRefA(reinterpret_cast<uintptr_t>(object));
    EXPECT_EQ(engine->C3DEngine::DestroyObject(object), ERR_FAIL);
    EXPECT_TRUE(Holds(*engine->m_plistObjects, object));
    EXPECT_EQ(engine->C3DEngine::DestroyObject(object), ERR_OK);
    EXPECT_FALSE(Holds(*engine->m_plistObjects, object));
    EXPECT_EQ(g_Kinds.deleted[kObject], 0);
    EXPECT_EQ(engine->C3DEngine::DestroyObject(object), ERR_FAIL);
    object->Release();
    delete object;

    C3DObjectIndex* index = engine->CreateObjectIndex(6, INDEX_KIND_16);
    // An index kind of 3 is not destroyed, and the table stays in its list; set back to
    // INDEX_KIND_16, it is destroyed and deleted.
    index->m_nIndexKind = 3;
    EXPECT_EQ(engine->DestroyObjectIndex(index), ERR_FAIL);
    EXPECT_TRUE(Holds(*engine->m_plistObjectsIndex, index));
    index->m_nIndexKind = INDEX_KIND_16;
    EXPECT_EQ(engine->DestroyObjectIndex(index), ERR_OK);
    EXPECT_EQ(g_Kinds.deleted[kIndex], 1);

    auto stranger = std::make_unique<CTestIndex>(ctx, "stranger");
    stranger->m_nIndexKind = INDEX_KIND_16;
    // A table that never joined the list is refused even with a valid kind.
    EXPECT_EQ(engine->DestroyObjectIndex(stranger.get()), ERR_FAIL);
}

// ---- textures ----------------------------------------------------------------

// The three sources of a find, each given the same source text.
struct Source {
    const char* name;
    std::function<C3DTexture*(C3DEngine*, u32, u32, const char16_t*)> find;
};

// Shared by every packer find; its name is overwritten with the source text before each call.
PackerEntry g_Entry;
// The address source always passes these same four bytes, so only the name argument differs
// between finds.
const u8 kBytes[4] = {1, 2, 3, 4};

const Source kSources[] = {
    {"address",
     [](C3DEngine* e, u32 c, u32 t, const char16_t* s) {
         return e->FindTextureFromAddress(c, t, kBytes, sizeof(kBytes), s);
     }},
    {"packer",
     [](C3DEngine* e, u32 c, u32 t, const char16_t* s) {
         StringCopy(g_Entry.m_szName, s);
         return e->FindTextureFromPacker(c, t, &g_Entry);
     }},
    {"file",
     [](C3DEngine* e, u32 c, u32 t, const char16_t* s) { return e->FindTextureFromFile(c, t, s); }},
};

TEST_F(EngineTextures, SharedFindsShareOneTextureUntilTheLastHolderLetsGo) {
    C3DTexture* a = engine->FindTextureFromFile(CREATE_SHARED, 0x52, u"ui/a.png");
    // The second shared find with the same key returns the first texture without loading again,
    // and adds a second A reference. The stored name keeps only the part after the folder.
    C3DTexture* b = engine->FindTextureFromFile(CREATE_SHARED, 0x52, u"ui/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(g_Kinds.textureLoads, 1);
    EXPECT_EQ(Text(a->m_pszName), u"a.png");
    EXPECT_EQ(TextureEntry(a)->nRefA, 2u);

    // Released but still shared: not a refusal, and the texture must survive.
    EXPECT_EQ(engine->DestroyTexture(a, 1), TEXTURE_STILL_SHARED);
    EXPECT_GT(TEXTURE_STILL_SHARED, 0);
    ASSERT_NE(TextureEntry(a), nullptr);
    EXPECT_EQ(TextureEntry(a)->nRefA, 1u);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 0);

    // The last A reference goes, so the texture is deleted and its entry removed.
    EXPECT_EQ(engine->DestroyTexture(a, 1), ERR_OK);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
}

TEST_F(EngineTextures, EveryPartOfTheKeyMustMatch) {
    struct Case {
        const char* what;
        u32 creationFlags;
        u32 textureFlags;
        const char16_t* path;
        bool shared;
    };
    // Each case changes one part of the key. The first find always uses CREATE_SHARED, 0x52 and
    // ui/a.png, and Unload between cases empties the list, so no case finds a texture from the
    // previous case.
    const Case cases[] = {
        {"same key", CREATE_SHARED, 0x52, u"ui/a.png", true},
        {"pinned bit is not part of the key", CREATE_SHARED | CREATE_PINNED, 0x52, u"ui/a.png",
         true},
        {"not shared", 0, 0x52, u"ui/a.png", false},
        {"other texture flags", CREATE_SHARED, 0x53, u"ui/a.png", false},
        {"other creation flags", CREATE_SHARED | 8, 0x52, u"ui/a.png", false},
        {"other name", CREATE_SHARED, 0x52, u"ui/b.png", false},
        {"names compare case-sensitive", CREATE_SHARED, 0x52, u"ui/A.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3DTexture* first = engine->FindTextureFromFile(CREATE_SHARED, 0x52, u"ui/a.png");
        C3DTexture* second = engine->FindTextureFromFile(c.creationFlags, c.textureFlags, c.path);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first == second, c.shared);
        engine->Unload();
    }

    // A texture made without CREATE_SHARED is never found again, even by an unshared request.
    C3DTexture* own = engine->FindTextureFromFile(0, 0, u"x.png");
    EXPECT_NE(engine->FindTextureFromFile(0, 0, u"x.png"), own);
}

TEST_F(EngineTextures, PinnedFindsHoldOneReferenceForAllObjects) {
    const u32 pinnedShared = CREATE_SHARED | CREATE_PINNED;
    C3DTexture* t = engine->FindTextureFromFile(pinnedShared, 0x52, u"obj/wood.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(engine->FindTextureFromFile(pinnedShared, 0x52, u"obj/wood.png"), t);
    // Two pinned finds keep one A reference and one B reference between them, and CREATE_PINNED is
    // dropped from the stored flags.
    EXPECT_EQ(t->m_nCreationFlags, CREATE_SHARED);
    EXPECT_EQ(TextureEntry(t)->nRefA, 1u);
    EXPECT_EQ(TextureEntry(t)->nRefB, 1u);

    CTestObject* object = NewObject();
    object->AllocateSubsets(2);
    // t is shown in subset 0, stage 0 and in subset 1, stage 2 of the same object.
    object->Show(0, 0, t);
    object->Show(1, 2, t);
    // Shown: refused without force, and with force because the objects pinned it.
    EXPECT_EQ(engine->DestroyTexture(t, 0), ERR_FAIL);
    EXPECT_EQ(engine->DestroyTexture(t, 1), ERR_FAIL);
    EXPECT_EQ(TextureEntry(t)->nRefA, 1u);
    EXPECT_EQ(TextureEntry(t)->nRefB, 1u);

    // The objects drop it one slot at a time; the last drop removes it.
    object->ClearTexture(0, 0);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 0);
    // The texture is deleted only when the second slot is cleared, and its list entry goes with
    // it.
    object->ClearTexture(1, 2);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
}

TEST_F(EngineTextures, PinningASharedTextureAddsTheObjectsReferenceOnce) {
    C3DTexture* t = engine->FindTextureFromFile(CREATE_SHARED, 0x52, u"ui/frame.png");
    const u32 pinnedShared = CREATE_SHARED | CREATE_PINNED;
    // The first pinned find adds one A reference and sets B to 1. The second finds B already set
    // and adds nothing, leaving A at 2, one for the game and one for the objects.
    EXPECT_EQ(engine->FindTextureFromFile(pinnedShared, 0x52, u"ui/frame.png"), t);
    EXPECT_EQ(engine->FindTextureFromFile(pinnedShared, 0x52, u"ui/frame.png"), t);
    EXPECT_EQ(TextureEntry(t)->nRefA, 2u);
    EXPECT_EQ(TextureEntry(t)->nRefB, 1u);

    // The objects let go: unpinned, and the game's reference keeps the texture.
    EXPECT_EQ(engine->DestroyTexture(t, 0), TEXTURE_STILL_SHARED);
    EXPECT_EQ(TextureEntry(t)->nRefA, 1u);
    EXPECT_EQ(TextureEntry(t)->nRefB, 0u);
    // Not pinned any more: an object's drop is refused and changes nothing.
    EXPECT_EQ(engine->DestroyTexture(t, 0), ERR_FAIL);
    EXPECT_EQ(TextureEntry(t)->nRefA, 1u);
    EXPECT_EQ(engine->DestroyTexture(t, 1), ERR_OK);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
}

TEST_F(EngineTextures, RefusedDestroyChangesNothing) {
    auto stranger = std::make_unique<CTestTexture>(ctx);
    stranger->m_nCreationFlags = CREATE_SHARED;
    // A texture that never joined the list is refused by both calls, even with CREATE_SHARED set.
    EXPECT_EQ(engine->DestroyTexture(stranger.get(), 1), ERR_FAIL);
    EXPECT_EQ(engine->AddTextureReference(stranger.get()), nullptr);

    C3DTexture* shown = engine->FindTextureFromFile(CREATE_SHARED, 0, u"shown.png");
    shown->AddRef();
    // An unforced destroy of this unpinned, shown texture is refused and leaves nRefA at 1.
    EXPECT_EQ(engine->DestroyTexture(shown, 0), ERR_FAIL);
    EXPECT_EQ(TextureEntry(shown)->nRefA, 1u);
    shown->ReleaseRef();

    // AddTextureReference adds an A reference only to a listed texture made with CREATE_SHARED.
    // The unshared one gets null, keeps its count, and none of the three textures is deleted.
    EXPECT_EQ(engine->AddTextureReference(shown), shown);
    EXPECT_EQ(TextureEntry(shown)->nRefA, 2u);
    C3DTexture* own = engine->FindTextureFromFile(0, 0, u"own.png");
    EXPECT_EQ(engine->AddTextureReference(own), nullptr);
    EXPECT_EQ(TextureEntry(own)->nRefA, 1u);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 0);
}

// A failed load must not leave a texture behind, from any source, and the
// next find loads again.
TEST_F(EngineTextures, FailedLoadLeavesNothingAndIsTriedAgain) {
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        g_Kinds.Reset();
        // failingSources makes every load of this name fail, whatever the source.
        g_Kinds.failingSources = {u"pics/bad.png"};
        EXPECT_EQ(source.find(engine, CREATE_SHARED, 0, u"pics/bad.png"), nullptr);
        EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
        EXPECT_EQ(g_Kinds.released[kTexture], 1);
        EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
        // A pinned find of the failing name loads again rather than reusing anything, so two loads
        // have been made.
        EXPECT_EQ(source.find(engine, CREATE_SHARED | CREATE_PINNED, 0, u"pics/bad.png"), nullptr);
        EXPECT_EQ(g_Kinds.textureLoads, 2);

        g_Kinds.failingSources.clear();
        C3DTexture* t = source.find(engine, CREATE_SHARED, 0, u"pics/bad.png");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(g_Kinds.textureLoads, 3);
        EXPECT_TRUE(Holds(*engine->m_plistTextures, t));
        engine->Unload();
    }
}

// Every source keys its texture by the same naming rule, so names with
// folders share whatever the source.
TEST_F(EngineTextures, KeyNamesFollowThePathPrefixLength) {
    struct Case {
        i32 prefix;
        const char16_t* first;
        const char16_t* second;
        bool shared;
        const char16_t* name;
    };
    // With prefix -1 the folder part up to the last slash or backslash is dropped, so a/x.png,
    // b\x.png, a/b/x.png and x.png all key as x.png. With 2, a/x.png and b/x.png both give x.png,
    // while ab/x.png keys differently. With 0 the whole path is kept as the name.
    const Case cases[] = {
        {-1, u"a/x.png", u"b\\x.png", true, u"x.png"},
        {-1, u"a/b/x.png", u"x.png", true, u"x.png"},
        {2, u"a/x.png", u"b/x.png", true, u"x.png"},
        {2, u"a/x.png", u"ab/x.png", false, u"x.png"},
        {0, u"a/x.png", u"b/x.png", false, u"a/x.png"},
    };
    for (const Source& source : kSources) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(source.name) + " prefix " + std::to_string(c.prefix) + " " +
                         ToUtf8(c.second));
            // Each find reads the prefix length from the context, so it is set before both finds
            // of a case.
            ctx->m_nPathPrefixLength = c.prefix;
            C3DTexture* first = source.find(engine, CREATE_SHARED, 0, c.first);
            C3DTexture* second = source.find(engine, CREATE_SHARED, 0, c.second);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first == second, c.shared);
            EXPECT_EQ(Text(first->m_pszName), c.name);
            engine->Unload();
        }
    }
}

TEST_F(EngineTextures, NameOnlyTextureTakesItsNameWithoutLoading) {
    ctx->m_nPathPrefixLength = -1;
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        g_Kinds.Reset();
        // With TEXTURE_NAME_ONLY no load happens and the width stays 0. The name is still cut from
        // the path, so other/screen.png finds the same texture.
        C3DTexture* t = source.find(engine, CREATE_SHARED, TEXTURE_NAME_ONLY, u"shots/screen.png");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(g_Kinds.textureLoads, 0);
        EXPECT_EQ(Text(t->m_pszName), u"screen.png");
        EXPECT_EQ(t->m_nWidth, 0);
        EXPECT_EQ(source.find(engine, CREATE_SHARED, TEXTURE_NAME_ONLY, u"other/screen.png"), t);
        engine->Unload();
    }
}

TEST_F(EngineTextures, ForcedDestroyClearsEverySlotAndObjectContainer) {
    C3DTexture* t = engine->FindTextureFromFile(CREATE_SHARED, 0, u"t.png");
    C3DTexture* other = engine->FindTextureFromFile(CREATE_SHARED, 0, u"other.png");
    CTestObject* first = NewObject();
    CTestObject* second = NewObject();
    first->AllocateSubsets(2);
    second->AllocateSubsets(1);
    first->Show(0, 0, t);
    first->Show(1, 3, t);
    first->Show(1, 1, other);
    second->Show(0, 2, t);
    auto* showsT = static_cast<C3DContainerObject*>(engine->CreateContainerObject(1, 0));
    auto* showsU = static_cast<C3DContainerObject*>(engine->CreateContainerObject(2, 0));
    showsT->SetTexture(t);
    showsU->SetTexture(other);

    // The unforced destroy is refused while objects show t, and the slot still holds it.
    EXPECT_EQ(engine->DestroyTexture(t, 0), ERR_FAIL);
    EXPECT_EQ(first->Slot(0, 0), t);

    EXPECT_EQ(engine->DestroyTexture(t, 1), ERR_OK);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
    // Every slot that held t is null now, in every stage, while first's subset 1, stage 1 still
    // holds other.
    for (u32 stage = 0; stage < OBJECT_TEXTURE_STAGES; ++stage) {
        EXPECT_EQ(first->Slot(0, stage), nullptr);
        EXPECT_EQ(first->Slot(1, stage), stage == 1 ? other : nullptr);
        EXPECT_EQ(second->Slot(0, stage), nullptr);
    }
    // The forced destroy also clears the object container that showed t, but not the one that
    // shows other.
    EXPECT_EQ(showsT->GetTexture(), nullptr);
    EXPECT_EQ(showsU->GetTexture(), other);
}

// ---- videos ----------------------------------------------------------------

TEST_F(EngineVideos, DestroyReleasesTheVideoAndGivesItsTextureBack) {
    C3DVideo* video = engine->MakeVideo(VIDEO_POW2 | VIDEO_LIST_FLAG, VIDEO_LOOP);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->m_nCreationFlags, VIDEO_POW2 | VIDEO_LIST_FLAG);
    EXPECT_EQ(video->m_nPlayFlags, VIDEO_LOOP);
    EXPECT_FALSE(video->IsStopped());
    // VIDEO_LIST_FLAG from the creation flags becomes the entry's nFlag, and the second video made
    // here gets 0.
    EXPECT_EQ(EntryOf(engine->m_plistVideos, video)->nFlag, VIDEO_LIST_FLAG);
    EXPECT_EQ(EntryOf(engine->m_plistVideos, engine->MakeVideo(VIDEO_POW2, 0))->nFlag, 0);

    video->m_pTexture = engine->CreateTexture(9, 0x52);
    CTestObject* screen = NewObject();
    screen->AllocateSubsets(1);
    screen->Show(0, 0, video->m_pTexture);

    // DestroyVideo releases and deletes the video and destroys its m_pTexture, which also clears
    // the screen's slot. The second video stays, which leaves one entry.
    EXPECT_EQ(engine->DestroyVideo(video), ERR_OK);
    EXPECT_EQ(g_Kinds.released[kVideo], 1);
    EXPECT_EQ(g_Kinds.deleted[kVideo], 1);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
    EXPECT_EQ(screen->Slot(0, 0), nullptr);
    EXPECT_EQ(engine->m_plistVideos->GetCount(), 1u);
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());

    auto stranger = std::make_unique<CTestVideo>(ctx);
    // A video that never joined the list is refused without being released.
    EXPECT_EQ(engine->DestroyVideo(stranger.get()), ERR_FAIL);
    EXPECT_EQ(g_Kinds.released[kVideo], 1);
}

// ---- containers --------------------------------------------------------------

TEST_F(EngineContainers, KindsLiveInTheHighByteOfTheId) {
    C3DContainer* plain = engine->CreateContainer(0x12345678, 0);
    C3DContainer* object = engine->CreateContainerObject(0x12345678, 1);
    C3DContainer* text = engine->CreateContainerText(0x00000005, 0);
    ASSERT_TRUE(plain && object && text);
    // The top byte of the given id is replaced by the kind. 0x12345678 is stored as 0x00345678 for
    // a plain container and 0x01345678 for an object container, and a text container gets 0x02.
    // GetId returns the id without the kind byte.
    EXPECT_EQ(plain->m_nId, 0x00345678u);
    EXPECT_EQ(object->m_nId, 0x01345678u);
    EXPECT_EQ(text->m_nId, 0x02000005u);
    EXPECT_EQ(object->GetKind(), CONTAINER_KIND_OBJECT);
    EXPECT_EQ(object->GetId(), 0x345678u);
    EXPECT_EQ(object->IsGroup(), 1);
    EXPECT_NE(dynamic_cast<C3DContainerObject*>(object), nullptr);
    EXPECT_NE(dynamic_cast<C3DContainerText*>(text), nullptr);
    EXPECT_EQ(engine->m_listContainer.GetCount(), 3u);

    for (C3DContainer* c : {plain, object, text}) EXPECT_EQ(engine->DestroyContainer(c), ERR_OK);
    EXPECT_TRUE(engine->m_listContainer.IsEmpty());

    // A container the engine never listed is refused.
    auto stranger = std::make_unique<C3DContainer>(ctx, 0);
    EXPECT_EQ(engine->DestroyContainer(stranger.get()), ERR_FAIL);
}

TEST_F(EngineContainers, DestroyingARootDestroysItsTree) {
    C3DContainer* root = engine->CreateContainer(1, 0);
    C3DContainer* a = engine->CreateContainer(2, 0);
    C3DContainer* b = engine->CreateContainerText(3, 0);
    C3DContainer* leaf = engine->CreateContainerObject(4, 0);
    root->AddChild(a, 1);
    root->AddChild(b, 1);
    a->AddChild(leaf, 1);

    // Destroying a root removes its whole tree, leaf included, from the engine list.
    EXPECT_EQ(engine->DestroyContainer(root), ERR_OK);
    EXPECT_TRUE(engine->m_listContainer.IsEmpty());
}

// A container that another parent still holds must keep its whole subtree.
TEST_F(EngineContainers, HeldContainerSurvivesWithItsSubtree) {
    C3DContainer* left = engine->CreateContainer(1, 0);
    C3DContainer* right = engine->CreateContainer(2, 0);
    C3DContainer* shared = engine->CreateContainer(3, 0);
    C3DContainer* leaf = engine->CreateContainer(4, 0);
    left->AddChild(shared, 1);
    right->AddChild(shared, 1);
    shared->AddChild(leaf, 1);
    ASSERT_EQ(shared->GetRefCount(), 2);

    // Destroying left's children drops only left's hold on shared. shared keeps one reference from
    // right, and its leaf stays attached and listed.
    EXPECT_EQ(engine->DestroyContainerChildren(left), ERR_OK);
    EXPECT_TRUE(left->m_listChildren.IsEmpty());
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_TRUE(Holds(engine->m_listContainer, shared));
    EXPECT_TRUE(Holds(engine->m_listContainer, leaf));
    EXPECT_TRUE(Holds(shared->m_listChildren, leaf));
    EXPECT_EQ(leaf->GetRefCount(), 1);

    // The last holder goes: the shared container and its leaf go with it.
    EXPECT_EQ(engine->DestroyContainer(right), ERR_OK);
    EXPECT_EQ(engine->m_listContainer.GetCount(), 1u);
    EXPECT_TRUE(Holds(engine->m_listContainer, left));
}

TEST_F(EngineContainers, DestroyOfAContainerWithTwoReferencesOnlyDropsOne) {
    C3DContainer* c = engine->CreateContainer(1, 0);
    C3DContainer* child = engine->CreateContainer(2, 0);
    c->AddChild(child, 1);
    c->AddRef();
    c->AddRef();

    // With two extra references, the first destroy fails and drops one of them, leaving the child
    // attached; the second destroy deletes both containers.
    EXPECT_EQ(engine->DestroyContainer(c), ERR_FAIL);
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_TRUE(Holds(c->m_listChildren, child));
    EXPECT_EQ(engine->m_listContainer.GetCount(), 2u);

    EXPECT_EQ(engine->DestroyContainer(c), ERR_OK);
    EXPECT_TRUE(engine->m_listContainer.IsEmpty());
}

TEST_F(EngineContainers, ChildrenJoinTheTreeAndGroupOfTheirParent) {
    C3DContainer* root = engine->CreateContainer(1, 1);
    C3DContainer* member = engine->CreateContainer(2, 0);
    C3DContainer* subgroup = engine->CreateContainer(3, 1);
    C3DContainer* grandchild = engine->CreateContainer(4, 0);
    member->AddChild(grandchild, 1);

    EXPECT_EQ(root->AddChild(root, 1), ERR_FAIL);
    // Added with visibility 0, member and its grandchild become invisible. Both take root as their
    // root and group, while subgroup, created with group 1, stays its own group and counts as one
    // subgroup of root.
    EXPECT_EQ(root->AddChild(member, 0), ERR_OK);
    EXPECT_EQ(root->AddChild(subgroup, 1), ERR_OK);
    EXPECT_EQ(member->m_pRoot, root);
    EXPECT_EQ(grandchild->m_pRoot, root);
    EXPECT_EQ(member->m_pGroup, root);
    EXPECT_EQ(grandchild->m_pGroup, root);
    EXPECT_EQ(subgroup->m_pGroup, subgroup);  // a group head keeps its own group
    EXPECT_EQ(root->GetSubgroupCount(), 1);
    EXPECT_EQ(member->IsVisible(), 0);
    EXPECT_EQ(grandchild->IsVisible(), 0);
    EXPECT_EQ(member->GetRefCount(), 1);

    C3DContainer* stranger = engine->CreateContainer(5, 0);
    // Removing a container that is not a child is refused and leaves its count at 0, and removing
    // root from itself is refused too.
    EXPECT_EQ(root->RemoveChild(stranger), ERR_FAIL);
    EXPECT_EQ(stranger->GetRefCount(), 0);
    EXPECT_EQ(root->RemoveChild(root), ERR_FAIL);

    EXPECT_EQ(root->RemoveChild(member), ERR_OK);
    EXPECT_EQ(root->RemoveChild(subgroup), ERR_OK);
    // After removal member becomes the root and group of its own subtree, with no reference left.
    EXPECT_EQ(member->m_pRoot, member);
    EXPECT_EQ(grandchild->m_pRoot, member);
    EXPECT_EQ(grandchild->m_pGroup, member);
    EXPECT_EQ(root->GetSubgroupCount(), 0);
    EXPECT_EQ(member->GetRefCount(), 0);
    EXPECT_TRUE(root->m_listChildren.IsEmpty());
}

// ---- display passes ------------------------------------------------------------

TEST_F(EngineDisplay, PassesVisitInListOrderAndStopAtTheFirstFailure) {
    struct Case {
        const char* what;
        bool close;
        int failObject;  // 1-based, 0: none
        int failIndex;
        Result result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"restore",
         false,
         0,
         0,
         ERR_OK,
         {"o1.Restore(7)", "o3.Restore(7)", "o4.Restore(7)", "i1.Reset(7)", "i2.Reset(7)",
          "camera.SetViewport(0,0,800,600)"}},
        {"restore, object fails", false, 2, 0, ERR_FAIL, {"o1.Restore(7)", "o3.Restore(7)"}},
        {"restore, table fails",
         false,
         0,
         1,
         ERR_FAIL,
         {"o1.Restore(7)", "o3.Restore(7)", "o4.Restore(7)", "i1.Reset(7)"}},
        {"close",
         true,
         0,
         0,
         ERR_OK,
         {"o1.Invalidate(7)", "o3.Invalidate(7)", "o4.Invalidate(7)", "i1.Lost(7)", "i2.Lost(7)"}},
        {"close, object fails",
         true,
         3,
         0,
         ERR_FAIL,
         {"o1.Invalidate(7)", "o3.Invalidate(7)", "o4.Invalidate(7)"}},
        {"close, table fails",
         true,
         0,
         2,
         ERR_FAIL,
         {"o1.Invalidate(7)", "o3.Invalidate(7)", "o4.Invalidate(7)", "i1.Lost(7)", "i2.Lost(7)"}},
    };
    engine->m_pCamera = new CTestCamera(ctx);
    ctx->m_vScale[0] = ctx->m_vScale[1] = 1.0f;
    // List order, not creation order: o2 went and o4 came after o3.
    std::vector<CTestObject*> objects = {NewObject(), NewObject(), NewObject()};
    engine->DestroyObject(objects[1]);
    objects[1] = NewObject();
    // After the swap the vector holds o1, o3 and o4 in list order, so failObject 2 means o3.
    std::swap(objects[1], objects[2]);
    std::vector<CTestIndex*> tables = {static_cast<CTestIndex*>(engine->CreateObjectIndex(6, 1)),
                                       static_cast<CTestIndex*>(engine->CreateObjectIndex(6, 2))};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Kinds.calls.clear();
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->m_bFailDevice = c.failObject == int(i) + 1;
        for (size_t i = 0; i < tables.size(); ++i)
            tables[i]->m_bFailDevice = c.failIndex == int(i) + 1;
        const Result r =
            c.close ? engine->CloseDisplay(7) : engine->SetDisplayMode(kWindow, 800, 600, 1, 32, 7);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(g_Kinds.calls, c.calls);
    }
    // The mode from the restore cases remains: 800x600, the fourth argument 1 in m_bFullScreen,
    // and depth 32.
    EXPECT_EQ(ctx->m_nVirtualWidth, 800);
    EXPECT_EQ(ctx->m_nVirtualHeight, 600);
    EXPECT_EQ(ctx->m_bFullScreen, 1);
    EXPECT_EQ(ctx->m_nColorDepth, 32);
    EXPECT_EQ(ctx->m_hWnd, kWindow);
}

// A display pass writes an unswapped size: a portrait orientation chosen
// before must not swap it back when landscape returns.
TEST_F(EngineDisplay, NewSizeIsNotTakenAsHeldSwapped) {
    engine->m_pCamera = new CTestCamera(ctx);
    ctx->m_vScale[0] = ctx->m_vScale[1] = 1.0f;
    ctx->m_nVirtualWidth = 1024;
    ctx->m_nVirtualHeight = 768;
    engine->m_pCamera->SetOrientation(3);
    ASSERT_EQ(ctx->m_nVirtualWidth, 768);
    // SetDisplayMode writes 1280x720 while orientation 3 is in force. Orientation 1 must then
    // leave it as written, and orientation 4 must swap it only once.
    ASSERT_EQ(engine->SetDisplayMode(kWindow, 1280, 720, 0, 32, 0), ERR_OK);
    engine->m_pCamera->SetOrientation(1);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1280);
    EXPECT_EQ(ctx->m_nVirtualHeight, 720);
    engine->m_pCamera->SetOrientation(4);
    EXPECT_EQ(ctx->m_nVirtualWidth, 720);
    EXPECT_EQ(ctx->m_nVirtualHeight, 1280);
}

// ---- unload ------------------------------------------------------------------

// Everything left is released and deleted exactly once, including textures
// that objects and videos give back from inside the passes, and the leak
// lines stay disabled.
TEST_F(EngineUnload, DeletesEverythingLeftQuietly) {
    vasktest::TempDir dir;
    const std::u16string logPath = FromUtf8((dir / "engine.log").string());
    // The log path points into a temporary folder, so the test can check afterwards that Unload
    // wrote no log file there.
    StringCopy(ctx->m_szLogPath, logPath.c_str());

    CTestObject* first = NewObject();
    CTestObject* second = NewObject();
    first->AllocateSubsets(1);
    second->AllocateSubsets(2);
    const u32 pinnedShared = CREATE_SHARED | CREATE_PINNED;
    // Both pinned finds of wood.png return one texture, shown in two objects.
    C3DTexture* wood = engine->FindTextureFromFile(pinnedShared, 0, u"wood.png");
    first->Show(0, 0, wood);
    second->Show(1, 1, engine->FindTextureFromFile(pinnedShared, 0, u"wood.png"));
    // first holds one table as both its table and its current table; the second table is held by
    // no object.
    first->m_pIndexTable = first->m_pCurrentIndexTable = engine->CreateObjectIndex(6, 1);
    engine->CreateObjectIndex(6, 2);
    C3DVideo* video = engine->MakeVideo(0, 0);
    video->m_pTexture = engine->CreateTexture(9, 0x52);
    second->Show(0, 0, video->m_pTexture);
    engine->FindTextureFromFile(CREATE_SHARED, 0, u"left.png");
    engine->CreateShader(1, 0);
    engine->CreateStencilShadow(2, 0);
    C3DContainer* root = engine->CreateContainer(1, 0);
    root->AddChild(engine->CreateContainerObject(2, 0), 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(engine->Unload(), ERR_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "engine.log"));

    // Two objects, two tables and three textures (wood, the video's texture and left.png), plus
    // one video, one shader and one shadow. Each is released and deleted once, even though
    // textures are also given back from inside the passes.
    const int expected[kKindCount] = {2, 2, 3, 1, 1, 1};
    for (int k = 0; k < kKindCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g_Kinds.deleted[k], expected[k]);
        EXPECT_EQ(g_Kinds.released[k], expected[k]);
    }
    EXPECT_TRUE(engine->m_plistObjects->IsEmpty());
    EXPECT_TRUE(engine->m_plistObjectsIndex->IsEmpty());
    EXPECT_TRUE(engine->m_plistTextures->IsEmpty());
    EXPECT_TRUE(engine->m_plistVideos->IsEmpty());
    EXPECT_TRUE(engine->m_plistShaders->IsEmpty());
    EXPECT_TRUE(engine->m_listStencilShadow.IsEmpty());
    EXPECT_TRUE(engine->m_listContainer.IsEmpty());

    // A second Unload on empty lists succeeds and deletes nothing more.
    EXPECT_EQ(engine->Unload(), ERR_OK);
    EXPECT_EQ(g_Kinds.deleted[kObject], 2);
}

// Held entries go too: Unload removes whatever the reference counts say.
TEST_F(EngineUnload, IgnoresReferenceCounts) {
    C3DTexture* t = engine->FindTextureFromFile(CREATE_SHARED, 0, u"t.png");
    // Two extra texture references and an extra object reference do not stop Unload from deleting
    // each resource exactly once.
    engine->AddTextureReference(t);
    engine->AddTextureReference(t);
    C3DObject* object = NewObject();
    engine->m_plistObjects->AddRefA(reinterpret_cast<uintptr_t>(object));
    engine->Unload();
    EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
    EXPECT_EQ(g_Kinds.deleted[kObject], 1);
}

// ---- the resource classes --------------------------------------------------------

TEST_F(EngineResources, ElementTransformsEditTheMatrixInUse) {
    C3DElement element(ctx);
    // A new element points at its own matrix, which starts as identity.
    EXPECT_EQ(element.m_pMatrix, element.m_matLocal);
    EXPECT_TRUE(IsIdentity(element.m_matLocal));

    struct Step {
        const char* what;
        std::function<void(C3DElement&)> apply;
        std::function<void(f32*)> expect;
    };
    const Step steps[] = {
        {"position", [](C3DElement& e) { e.SetPosition(1, 2, 3); },
         [&](f32* m) { math.MatrixSetTranslationXYZ(m, 1, 2, 3); }},
        {"translate", [](C3DElement& e) { e.Translate(4, 5, 6); },
         [&](f32* m) { math.MatrixTranslateXYZ(m, 4, 5, 6); }},
        {"rotate", [](C3DElement& e) { e.RotateZ(0.5f); },
         [&](f32* m) { math.MatrixRotateZ(m, 0.5f); }},
        {"uniform", [](C3DElement& e) { e.ScaleUniform(2); },
         [&](f32* m) { math.MatrixScaleUniform(m, 2); }},
        {"scale", [](C3DElement& e) { e.Scale(1, 2, 3); },
         [&](f32* m) {
             const CVector3 v(1, 2, 3);
             math.MatrixScale(m, &v);
         }},
        {"scale xyz", [](C3DElement& e) { e.ScaleXYZ(3, 2, 1); },
         [&](f32* m) { math.MatrixScaleXYZ(m, 3, 2, 1); }},
    };
    f32 expected[16];
    math.MatrixIdentity(expected);
    // Each step changes the element and the expected matrix with the matching CMath call, so the
    // steps accumulate, and every element is compared after each step.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply(element);
        step.expect(expected);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(element.m_matLocal[i], expected[i]) << i;
    }

    // Pointed elsewhere, the operations leave the own matrix alone.
    f32 other[16] = {};
    // own12 records the translation x left by the steps above, which shows that later edits go
    // only to other.
    const f32 own12 = element.m_matLocal[12];
    element.SetMatrixPointer(other);
    element.Identity();
    EXPECT_TRUE(IsIdentity(other));
    element.SetPosition(7, 8, 9);
    EXPECT_EQ(other[12], 7.0f);
    EXPECT_EQ(element.m_matLocal[12], own12);
    f32 copy[16];
    math.MatrixIdentity(copy);
    copy[13] = 42.0f;
    element.SetMatrix(copy);
    EXPECT_EQ(other[13], 42.0f);
    // UseOwnMatrix points the element back at m_matLocal.
    element.UseOwnMatrix();
    EXPECT_EQ(element.m_pMatrix, element.m_matLocal);
}

TEST_F(EngineResources, ObjectReleaseDropsItsTableAndTextures) {
    CTestObject* object = NewObject();
    object->AllocateSubsets(2);
    C3DTexture* t = engine->FindTextureFromFile(CREATE_SHARED | CREATE_PINNED, 0, u"t.png");
    object->Show(1, 3, t);
    object->m_pIndexTable = object->m_pCurrentIndexTable = engine->CreateObjectIndex(6, 1);
    f32 elsewhere[16] = {};
    object->SetMatrixPointer(elsewhere);
    object->m_matLocal[12] = 5.0f;

    // Release destroys the table and gives back the pinned texture, so both are deleted. It frees
    // the texture slots and materials, sets the subset count to 0, and returns the matrix pointer
    // to an identity m_matLocal. A second Release on the empty object still succeeds.
    EXPECT_EQ(object->Release(), ERR_OK);
    EXPECT_EQ(object->m_pIndexTable, nullptr);
    EXPECT_EQ(object->m_pCurrentIndexTable, nullptr);
    EXPECT_EQ(g_Kinds.deleted[kIndex], 1);
    EXPECT_EQ(g_Kinds.deleted[kTexture], 1);
    EXPECT_EQ(object->m_ppTextures, nullptr);
    EXPECT_EQ(object->m_pMaterials, nullptr);
    EXPECT_EQ(object->m_nSubsetCount, 0u);
    EXPECT_EQ(object->m_pMatrix, object->m_matLocal);
    EXPECT_TRUE(IsIdentity(object->m_matLocal));
    EXPECT_EQ(object->Release(), ERR_OK);

    // A table the engine will not destroy stops the release before the textures.
    auto stranger = std::make_unique<CTestIndex>(ctx, "stranger");
    stranger->m_nIndexKind = INDEX_KIND_16;
    object->AllocateSubsets(1);
    object->m_pIndexTable = stranger.get();
    EXPECT_EQ(object->Release(), ERR_FAIL);
    EXPECT_EQ(object->m_pIndexTable, stranger.get());
    EXPECT_NE(object->m_ppTextures, nullptr);
    // Reset before the test ends, so the object left in the list no longer refers to stranger,
    // which is freed when the body returns.
    object->m_pIndexTable = nullptr;
}

TEST_F(EngineResources, StencilShadowStartsWithEmptyCasters) {
    const std::string text = "[STENCIL_SHADOW]\nSHOW_CONSTRUCT=1\n";
    CParameters_Static params(text.data(), static_cast<u32>(text.size()));
    auto* quiet = engine->CreateStencilShadow(3, 0x80000000u);
    // Parameters are installed only around the second create, so only shown reads
    // SHOW_CONSTRUCT=1. The pointer is cleared before params goes out of scope.
    ctx->m_pParamsWorld = &params;
    auto* shown = engine->CreateStencilShadow(1, 0x40000000u);
    ctx->m_pParamsWorld = nullptr;
    ASSERT_TRUE(quiet && shown);
    EXPECT_EQ(quiet->m_bShowConstruct, 0);
    EXPECT_EQ(shown->m_bShowConstruct, 1);
    EXPECT_EQ(quiet->m_nColor, 0x80000000u);
    // The caster count and colour are the two creation arguments.
    EXPECT_EQ(quiet->m_nCasterCount, 3u);
    EXPECT_TRUE(IsIdentity(quiet->m_matShadow));
    // Each caster starts with no object, no side vertices and an open clamp box from -FLT_MAX to
    // FLT_MAX on every axis.
    for (u32 i = 0; i < quiet->m_nCasterCount; ++i) {
        const S3DShadowCaster& caster = quiet->m_pCasters[i];
        EXPECT_EQ(caster.m_pObject, nullptr);
        EXPECT_EQ(caster.m_pSideVertices, nullptr);
        EXPECT_EQ(caster.m_nVertexCapacity, 0u);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(caster.m_vClampMax[axis], FLT_MAX);
            EXPECT_EQ(caster.m_vClampMin[axis], -FLT_MAX);
        }
    }
}

TEST_F(EngineResources, TextContainerOwnsOnlyWhatItCopied) {
    auto* text = static_cast<C3DContainerText*>(engine->CreateContainerText(1, 0));
    char16_t source[] = u"abc";
    // SetText returns 6 for three UTF-16 characters of two bytes each, without the terminator. It
    // keeps its own copy, so changing source later does not change the text.
    EXPECT_EQ(text->SetText(source), 6u);
    EXPECT_NE(text->GetText(), source);
    source[0] = u'x';
    EXPECT_EQ(Text(text->GetText()), u"abc");
    // Passing the container's own buffer back must still leave abc intact.
    EXPECT_EQ(text->SetText(text->GetText()), 6u);
    EXPECT_EQ(Text(text->GetText()), u"abc");
    // SetTextPointer stores source itself and marks it as not owned; the final SetText copies a
    // new text into the container again.
    text->SetTextPointer(source);
    EXPECT_EQ(text->GetText(), source);
    EXPECT_EQ(text->m_bOwnsText, 0);
    text->SetText(u"kept until the container goes");
}

}  // namespace
