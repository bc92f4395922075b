// The network engine's lists: what each Create puts in, what Destroy, Unload
// and the destructor take out, and the module as the world installs it.
#include <gtest/gtest.h>

#include "NullEngine.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/RegisterModules.h"
#include "VaskNetwork/NetworkClientHTTPWin32.h"
#include "VaskNetwork/NetworkEngineWin32.h"

namespace {

// Shared by the client and the test, so the counts can still be read after the engine has deleted
// the client.
struct Counts {
    int releases = 0;
    int deletes = 0;
};

// An HTTP client that records its Release and deletion.
class CCountingClient : public CNetworkClientHTTP {
public:
    // Init and Release return the results the test chooses, so that the engine's handling of
    // either failure can be driven.
    CCountingClient(WorldContext* context, Counts* counts, Result init, Result release)
        : CNetworkClientHTTP(context), m_pCounts(counts), m_nInit(init), m_nRelease(release) {}
    // Runs only through the engine's delete, so deletes counts the objects the engine freed.
    ~CCountingClient() override { m_pCounts->deletes++; }
    Result Init() override { return m_nInit; }
    Result Release() override {
        m_pCounts->releases++;
        return m_nRelease;
    }

private:
    Counts* m_pCounts;
    Result m_nInit;
    Result m_nRelease;
};

class CTestNetworkEngine : public CNetworkEngineWin32 {
public:
    using CNetworkEngineWin32::CNetworkEngineWin32;
    // What every Create does with its new object.
    CCountingClient* AdoptCounting(Counts* counts, Result init = ERR_OK, Result release = ERR_OK) {
        // Plain new, unlike the nothrow Creates, since the test has no out-of-memory case; Adopt
        // still owns the client from here on.
        auto* client = new CCountingClient(m_pContext, counts, init, release);
        return Succeeded(Adopt(m_listNertworkClientHTTP, client)) ? client : nullptr;
    }
};

// A callback that does nothing, used wherever a test needs one only to compare pointers.
void Ignore(const u8*, u32, void*) {}

class NetworkEngineTest : public ::testing::Test {
protected:
    CWorld world;
    // Every test shares this world's context; an engine that is created here publishes its device
    // word in it.
    WorldContext* ctx = world.m_pContext;
};

TEST_F(NetworkEngineTest, TheBaseCreatesAndDestroysNothing) {
    CNetworkEngine engine(ctx);
    // Built on the stack, so the base engine's Destroy must leave it alone.
    CNetworkClientHTTPWin32 stranger(ctx);
    EXPECT_EQ(engine.Load(nullptr), ERR_OK);
    EXPECT_EQ(engine.CreateClientHTTP(&Ignore, nullptr), nullptr);
    // Returns ERR_FAIL without deleting it; a delete here would free a stack object.
    EXPECT_EQ(engine.DestroyClientHTTP(&stranger), ERR_FAIL);
    EXPECT_EQ(engine.CreateClientTCP(), nullptr);
    EXPECT_EQ(engine.CreateServerTCP(), nullptr);
    EXPECT_EQ(engine.CreateClientUDP(), nullptr);
    EXPECT_EQ(engine.CreateServerUDP(), nullptr);
    EXPECT_EQ(engine.DestroyClientTCP(nullptr), ERR_FAIL);
    EXPECT_EQ(engine.Unload(), ERR_OK);
}

TEST_F(NetworkEngineTest, EachKindGoesIntoItsOwnListAndOutOnce) {
    CNetworkEngineWin32 engine(ctx);
    int user = 0;
    CNetworkClientHTTP* http = engine.CreateClientHTTP(&Ignore, &user);
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->m_pfnCallback, &Ignore);
    EXPECT_EQ(http->m_pUser, &user);
    EXPECT_EQ(http->m_pContext, ctx);
    CNetworkClientTCP* clientTcp = engine.CreateClientTCP();
    CNetworkServerTCP* serverTcp = engine.CreateServerTCP();
    CNetworkClientUDP* clientUdp = engine.CreateClientUDP();
    CNetworkServerUDP* serverUdp = engine.CreateServerUDP();
    ASSERT_TRUE(clientTcp && serverTcp && clientUdp && serverUdp);

    // Each kind's list holds exactly its own object, showing that no Create wrote into another
    // kind's list.
    CFIFOList* lists[] = {&engine.m_listNertworkClientHTTP, &engine.m_listNertworkClientTCP,
                          &engine.m_listNertworkServerTCP, &engine.m_listNertworkClientUDP,
                          &engine.m_listNertworkServerUDP};
    for (CFIFOList* list : lists) EXPECT_EQ(list->GetCount(), 1u);

    // Another engine's client is not this engine's to destroy.
    CNetworkEngineWin32 other(ctx);
    // Built after engine, so other now owns the device word and is destroyed first at the end of
    // the test, freeing foreign.
    CNetworkClientHTTP* foreign = other.CreateClientHTTP(&Ignore, nullptr);
    // Not found in this engine's list, so ERR_OK with no release or delete; the callback read
    // after this shows that foreign still lives.
    EXPECT_EQ(engine.DestroyClientHTTP(foreign), ERR_OK);
    EXPECT_EQ(other.m_listNertworkClientHTTP.GetCount(), 1u);
    EXPECT_EQ(foreign->m_pfnCallback, &Ignore) << "left alone";

    EXPECT_EQ(engine.DestroyClientHTTP(http), ERR_OK);
    EXPECT_EQ(engine.DestroyClientTCP(clientTcp), ERR_OK);
    EXPECT_EQ(engine.DestroyServerTCP(serverTcp), ERR_OK);
    EXPECT_EQ(engine.DestroyClientUDP(clientUdp), ERR_OK);
    EXPECT_EQ(engine.DestroyServerUDP(serverUdp), ERR_OK);
    for (CFIFOList* list : lists) EXPECT_TRUE(list->IsEmpty());

    // Twice: the stale pointer is only compared with the list, and nothing happens.
    EXPECT_EQ(engine.DestroyClientHTTP(http), ERR_OK);
    EXPECT_EQ(engine.DestroyClientUDP(clientUdp), ERR_OK);
    // Null is the one Destroy argument that fails; a stale or foreign pointer returns ERR_OK.
    EXPECT_EQ(engine.DestroyClientHTTP(nullptr), ERR_FAIL);
    EXPECT_EQ(engine.DestroyServerUDP(nullptr), ERR_FAIL);
}

TEST_F(NetworkEngineTest, DestroyReleasesDeletesAndReturnsReleasesResult) {
    CTestNetworkEngine engine(ctx);
    Counts counts;
    CCountingClient* client = engine.AdoptCounting(&counts, ERR_OK, ERR_FAIL);
    ASSERT_NE(client, nullptr);
    // Release fails, yet the client is still deleted and taken out of the list, and that failure
    // is what Destroy returns.
    EXPECT_EQ(engine.DestroyClientHTTP(client), ERR_FAIL);
    EXPECT_EQ(counts.releases, 1);
    EXPECT_EQ(counts.deletes, 1);
    EXPECT_TRUE(engine.m_listNertworkClientHTTP.IsEmpty());
}

// Init fails, so Adopt deletes the client at once, and AdoptCounting gets ERR_FAIL and returns
// null.
TEST_F(NetworkEngineTest, AClientWhoseInitFailsIsDeletedNotLeaked) {
    CTestNetworkEngine engine(ctx);
    Counts counts;
    EXPECT_EQ(engine.AdoptCounting(&counts, ERR_FAIL), nullptr);
    EXPECT_EQ(counts.deletes, 1);
    EXPECT_EQ(counts.releases, 0) << "never initialised, so never released";
    EXPECT_TRUE(engine.m_listNertworkClientHTTP.IsEmpty());
}

TEST_F(NetworkEngineTest, UnloadAndTheDestructorEmptyEveryList) {
    Counts counts;
    {
        CTestNetworkEngine engine(ctx);
        ASSERT_NE(engine.AdoptCounting(&counts), nullptr);
        ASSERT_NE(engine.AdoptCounting(&counts), nullptr);
        ASSERT_NE(engine.CreateClientHTTP(nullptr, nullptr), nullptr);
        ASSERT_NE(engine.CreateClientTCP(), nullptr);
        ASSERT_NE(engine.CreateServerUDP(), nullptr);
        EXPECT_EQ(engine.Unload(), ERR_OK);
        // Three other objects were also released, but counts sees only the two counting clients.
        EXPECT_EQ(counts.releases, 2);
        EXPECT_EQ(counts.deletes, 2);
        EXPECT_TRUE(engine.m_listNertworkClientHTTP.IsEmpty());
        EXPECT_TRUE(engine.m_listNertworkClientTCP.IsEmpty());
        EXPECT_TRUE(engine.m_listNertworkServerUDP.IsEmpty());
        EXPECT_EQ(engine.Unload(), ERR_OK) << "a second Unload finds nothing";

        // Left for the destructor: an engine deleted without Unload leaks nothing.
        ASSERT_NE(engine.AdoptCounting(&counts), nullptr);
        ASSERT_NE(engine.CreateServerTCP(), nullptr);
    }
    // The destructor adds one release and one delete to the two from Unload, for 3 of each.
    EXPECT_EQ(counts.releases, 3);
    EXPECT_EQ(counts.deletes, 3);
}

TEST_F(NetworkEngineTest, TheDeviceWordIsPublishedWhileTheEngineLives) {
    {
        CNetworkEngineWin32 engine(ctx);
        EXPECT_EQ(ctx->m_pNetworkDevice, &engine.m_nDevice);
        // The word starts at 0 and is still 0 after Load and Unload.
        EXPECT_EQ(engine.m_nDevice, 0u);
        EXPECT_EQ(engine.Load(nullptr), ERR_OK);
        EXPECT_EQ(engine.Unload(), ERR_OK);
    }
    EXPECT_EQ(ctx->m_pNetworkDevice, nullptr) << "no dangling device word";
}

// Module factories handed to the world; DeleteModule's delete runs the engine's destructor, which
// releases any clients it still holds.
CModule* CreateNullRenderer(WorldContext* context) { return new CNullEngine(context); }
CModule* CreateNetwork(WorldContext* context) { return CreateNetworkEngineWin32(context); }
void DeleteModule(CModule* module) { delete module; }

TEST_F(NetworkEngineTest, TheWorldInstallsItAsNetworkModuleOne) {
    ModuleEntry* renderer = RegisterModule(MODULE_3D, ctx);
    ModuleEntry* network = RegisterModule(MODULE_NETWORK, ctx);
    ASSERT_TRUE(renderer && network);
    *renderer = {&RendererDescriptors[4], &CreateNullRenderer, &DeleteModule};
    *network = {&NetworkDescriptors[1], &CreateNetwork, &DeleteModule};
    // The test goes no further unless the platform check and world.Load succeed with the module
    // entries set above.
    ASSERT_EQ(ValidPlatform(4, 2, 0, 1, ctx), ERR_OK);
    ASSERT_EQ(world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, u"Data\\", 0xFFFF, 0xFFFF), ERR_OK);

    CNetworkEngine* engine = NetworkEngineOf(&world);
    ASSERT_NE(engine, nullptr);
    // The engine that the world created through CreateNetwork has published its own word in the
    // shared context.
    EXPECT_EQ(ctx->m_pNetworkDevice, &static_cast<CNetworkEngineWin32*>(engine)->m_nDevice);
    // Left for the world to free: nothing destroys it before world.Unload.
    CNetworkClientHTTP* client = engine->CreateClientHTTP(&Ignore, nullptr);
    ASSERT_NE(client, nullptr);

    // The world's Unload takes the client along with the engine.
    EXPECT_EQ(world.Unload(), ERR_OK);
    // After Unload the world holds no engine, the device word is cleared by the engine's
    // destructor, and a null world gives null as well.
    EXPECT_EQ(NetworkEngineOf(&world), nullptr);
    EXPECT_EQ(ctx->m_pNetworkDevice, nullptr);
    EXPECT_EQ(NetworkEngineOf(nullptr), nullptr);
}

}  // namespace
