/*
 * Base network engine that keeps what it creates in five CFIFOLists, one per kind, storing each
 * object pointer as the list's integer value. The base Create and Destroy operations make and take
 * nothing. A platform subclass builds each object, hands it to Adopt, which initialises it and
 * appends it, and later to Discard, which removes, releases and deletes it only when it is found
 * in the list given. Unload and the destructor both empty every list through ReleaseLists, so
 * after an Unload the destructor finds nothing left. NetworkEngineOf reads the engine from a
 * world.
 */
#include "VaskNetwork/NetworkEngine.h"

#include "Vask3D/3DWorld.h"
#include "VaskUtils/Log.h"

namespace {

// The lists hold uintptr_t values, so these two casts turn a stored value into its object and
// back; 0 is the list's "none" and stands for no object.
CNetworkObject* ObjectOf(uintptr_t value) { return reinterpret_cast<CNetworkObject*>(value); }
uintptr_t ValueOf(CNetworkObject* object) { return reinterpret_cast<uintptr_t>(object); }

// Empties a list head first; each node goes before its object is released, so
// a Release that reaches back into the engine finds a consistent list.
void ReleaseAll(WorldContext* context, CFIFOList& list, const char16_t* name) {
    // The head is read again on each pass instead of stepping with GetNext, because the removal
    // before it has moved the cursor; a stored 0 reads as "empty" and ends the loop.
    for (uintptr_t value = list.GetFirst(); value != 0; value = list.GetFirst()) {
        list.RemoveCurrent(0);
        CNetworkObject* object = ObjectOf(value);
        object->Release();
        delete object;
    }
    // A head still set here means a node holding 0 stopped the loop; those nodes are only
    // reported, with nothing logged when there is no context, and the list's own destructor frees
    // them.
    if (list.m_pHead && context) {
        LogWrite(context->m_szLogPath, 0, u"# CNetworkEngine::%s detected memory leaks !\n", name);
    }
}

void ReleaseLists(CNetworkEngine& engine) {
    WorldContext* ctx = engine.m_pContext;
    ReleaseAll(ctx, engine.m_listNertworkClientHTTP, u"m_listNertworkClientHTTP");
    ReleaseAll(ctx, engine.m_listNertworkClientTCP, u"m_listNertworkClientTCP");
    ReleaseAll(ctx, engine.m_listNertworkServerTCP, u"m_listNertworkServerTCP");
    ReleaseAll(ctx, engine.m_listNertworkClientUDP, u"m_listNertworkClientUDP");
    ReleaseAll(ctx, engine.m_listNertworkServerUDP, u"m_listNertworkServerUDP");
}

}  // namespace

// Emptying the lists here as well means an engine deleted without Unload still releases and
// deletes every object it holds.
CNetworkEngine::~CNetworkEngine() { ReleaseLists(*this); }

Result CNetworkEngine::Load(HWND) { return ERR_OK; }

Result CNetworkEngine::Unload() {
    ReleaseLists(*this);
    return ERR_OK;
}

// The base engine creates nothing and refuses every Destroy without touching the object it is
// given, so a pointer it never made, even one to a stack object, is left alone.
CNetworkClientHTTP* CNetworkEngine::CreateClientHTTP(HTTPResponseCallback, void*) { return nullptr; }
Result CNetworkEngine::DestroyClientHTTP(CNetworkClientHTTP*) { return ERR_FAIL; }
CNetworkClientTCP* CNetworkEngine::CreateClientTCP() { return nullptr; }
Result CNetworkEngine::DestroyClientTCP(CNetworkClientTCP*) { return ERR_FAIL; }
CNetworkServerTCP* CNetworkEngine::CreateServerTCP() { return nullptr; }
Result CNetworkEngine::DestroyServerTCP(CNetworkServerTCP*) { return ERR_FAIL; }
CNetworkClientUDP* CNetworkEngine::CreateClientUDP() { return nullptr; }
Result CNetworkEngine::DestroyClientUDP(CNetworkClientUDP*) { return ERR_FAIL; }
CNetworkServerUDP* CNetworkEngine::CreateServerUDP() { return nullptr; }
Result CNetworkEngine::DestroyServerUDP(CNetworkServerUDP*) { return ERR_FAIL; }

// Takes ownership in every case: on success the object is in the list, and on any failure it is
// deleted and ERR_FAIL is returned, so a caller never frees it. A null object, as from a failed
// nothrow new, gives ERR_FAIL.
Result CNetworkEngine::Adopt(CFIFOList& list, CNetworkObject* object) {
    if (!object) return ERR_FAIL;
    // The object is not in the list yet, so it is deleted here rather than
    // through a Destroy operation, which would not find it.
    if (Failed(object->Init())) {
        delete object;
        return ERR_FAIL;
    }
    // Init has succeeded by this point, so a failed append is undone with Release before the
    // delete.
    if (Failed(list.AddTail(ValueOf(object), 0))) {
        object->Release();
        delete object;
        return ERR_FAIL;
    }
    return ERR_OK;
}

// The list decides ownership. A pointer from another list or engine, or one already destroyed, is
// only compared and never dereferenced, and it gives ERR_OK; null gives ERR_FAIL. A found object
// is unlinked before Release, and it is deleted whatever Release returns, that result being passed
// back.
Result CNetworkEngine::Discard(CFIFOList& list, CNetworkObject* object) {
    if (!object) return ERR_FAIL;
    if (!list.Find(ValueOf(object))) return ERR_OK;
    list.Remove(ValueOf(object));
    const Result result = object->Release();
    delete object;
    return result;
}

// A null world gives null; otherwise the world's module pointer is cast down, which assumes the
// world made it as a CNetworkEngine.
CNetworkEngine* NetworkEngineOf(const CWorld* world) {
    return world ? static_cast<CNetworkEngine*>(world->m_pNetworkEngine) : nullptr;
}
