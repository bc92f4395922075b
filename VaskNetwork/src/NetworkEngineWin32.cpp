/*
 * Win32 engine that fills in the base's hooks. Each Create allocates its Win32 object with nothrow
 * new and hands it to the base's Adopt for that kind's list, and each Destroy passes to Discard on
 * the same list. For its whole lifetime the engine also publishes, in the world context, the
 * address of its device word.
 */
#include "VaskNetwork/NetworkEngineWin32.h"

#include <new>

#include "Vask3D/WorldContext.h"
#include "VaskNetwork/NetworkClientHTTPWin32.h"

namespace {

// Turns any failing result into ERR_FAIL and passes a success through unchanged, so callers of
// Load and Unload see a single failure code.
Result FailIfNegative(Result result) { return Failed(result) ? ERR_FAIL : result; }

}  // namespace

// The newest engine over a context overwrites the published word. The destructor clears it only
// while it still points at this engine, so with engines A and then B on one context, destroying B
// clears it and destroying A afterwards leaves it alone.
CNetworkEngineWin32::CNetworkEngineWin32(WorldContext* context) : CNetworkEngine(context) {
    if (context) context->m_pNetworkDevice = &m_nDevice;
}

CNetworkEngineWin32::~CNetworkEngineWin32() {
    if (m_pContext && m_pContext->m_pNetworkDevice == &m_nDevice) {
        m_pContext->m_pNetworkDevice = nullptr;
    }
}

Result CNetworkEngineWin32::Load(HWND window) { return FailIfNegative(CNetworkEngine::Load(window)); }

Result CNetworkEngineWin32::Unload() { return FailIfNegative(CNetworkEngine::Unload()); }

// Callback and user are stored before Adopt because Init runs inside Adopt; either may be null. A
// failed allocation reaches Adopt as null, gets ERR_FAIL back, and the result here is null.
CNetworkClientHTTP* CNetworkEngineWin32::CreateClientHTTP(HTTPResponseCallback callback, void* user) {
    auto* client = new (std::nothrow) CNetworkClientHTTPWin32(m_pContext);
    if (client) {
        client->m_pfnCallback = callback;
        client->m_pUser = user;
    }
    return Succeeded(Adopt(m_listNertworkClientHTTP, client)) ? client : nullptr;
}

Result CNetworkEngineWin32::DestroyClientHTTP(CNetworkClientHTTP* client) {
    return Discard(m_listNertworkClientHTTP, client);
}

CNetworkClientTCP* CNetworkEngineWin32::CreateClientTCP() {
    // Each kind has its own list, and its Destroy must use that same list: Discard on any other
    // list would find nothing and return ERR_OK without freeing the object.
    return AdoptNew<CNetworkClientTCPWin32>(m_listNertworkClientTCP);
}

Result CNetworkEngineWin32::DestroyClientTCP(CNetworkClientTCP* object) {
    return Discard(m_listNertworkClientTCP, object);
}

CNetworkServerTCP* CNetworkEngineWin32::CreateServerTCP() {
    return AdoptNew<CNetworkServerTCPWin32>(m_listNertworkServerTCP);
}

Result CNetworkEngineWin32::DestroyServerTCP(CNetworkServerTCP* object) {
    return Discard(m_listNertworkServerTCP, object);
}

CNetworkClientUDP* CNetworkEngineWin32::CreateClientUDP() {
    return AdoptNew<CNetworkClientUDPWin32>(m_listNertworkClientUDP);
}

Result CNetworkEngineWin32::DestroyClientUDP(CNetworkClientUDP* object) {
    return Discard(m_listNertworkClientUDP, object);
}

CNetworkServerUDP* CNetworkEngineWin32::CreateServerUDP() {
    return AdoptNew<CNetworkServerUDPWin32>(m_listNertworkServerUDP);
}

Result CNetworkEngineWin32::DestroyServerUDP(CNetworkServerUDP* object) {
    return Discard(m_listNertworkServerUDP, object);
}

// Null when the allocation fails; in that case the constructor never ran and no device word was
// published.
CNetworkEngine* CreateNetworkEngineWin32(WorldContext* context) {
    return new (std::nothrow) CNetworkEngineWin32(context);
}
