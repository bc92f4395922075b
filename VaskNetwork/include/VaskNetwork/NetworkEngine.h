#pragma once
// The network module: creates and owns HTTP clients and the socket kinds, one
// list per kind. The base creates nothing; CNetworkEngineWin32 does.
#include <new>

#include "Vask3D/Module.h"
#include "VaskNetwork/NetworkClientHTTP.h"
#include "VaskNetwork/NetworkSockets.h"
#include "VaskUtils/FIFOList.h"

class CWorld;

class CNetworkEngine : public CModule {
public:
    explicit CNetworkEngine(WorldContext* context) : m_pContext(context) {}
    // Releases and deletes what Unload did not.
    ~CNetworkEngine() override;
    CNetworkEngine(const CNetworkEngine&) = delete;
    CNetworkEngine& operator=(const CNetworkEngine&) = delete;

    // 0: nothing to bring up.
    Result Load(HWND window) override;
    // Releases and deletes every object of the five lists; 0.
    Result Unload() override;

    // The base creates nothing (null) and destroys nothing (ERR_FAIL).
    virtual CNetworkClientHTTP* CreateClientHTTP(HTTPResponseCallback callback, void* user);
    virtual Result DestroyClientHTTP(CNetworkClientHTTP* client);
    virtual CNetworkClientTCP* CreateClientTCP();
    virtual Result DestroyClientTCP(CNetworkClientTCP* object);
    virtual CNetworkServerTCP* CreateServerTCP();
    virtual Result DestroyServerTCP(CNetworkServerTCP* object);
    virtual CNetworkClientUDP* CreateClientUDP();
    virtual Result DestroyClientUDP(CNetworkClientUDP* object);
    virtual CNetworkServerUDP* CreateServerUDP();
    virtual Result DestroyServerUDP(CNetworkServerUDP* object);

    WorldContext* m_pContext;
    CFIFOList m_listNertworkClientHTTP;
    CFIFOList m_listNertworkClientTCP;
    CFIFOList m_listNertworkServerTCP;
    CFIFOList m_listNertworkClientUDP;
    CFIFOList m_listNertworkServerUDP;

protected:
    // Inits the new object and appends it to the list. A null object, or one
    // whose Init fails or that the list cannot take, is deleted here: ERR_FAIL.
    Result Adopt(CFIFOList& list, CNetworkObject* object);
    // Null: ERR_FAIL. An object the list does not hold is left alone: 0 (the
    // pointer is only compared, so a stale one is harmless). Otherwise it is
    // taken out, released and deleted, and Release's result is returned.
    Result Discard(CFIFOList& list, CNetworkObject* object);
    // A new T over the engine's context, adopted into the list; null on failure.
    template <class T>
    T* AdoptNew(CFIFOList& list) {
        T* object = new (std::nothrow) T(m_pContext);
        return Succeeded(Adopt(list, object)) ? object : nullptr;
    }
};

// The world's network module, or null: entries of the network kind create
// network engines.
CNetworkEngine* NetworkEngineOf(const CWorld* world);
