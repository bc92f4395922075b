#pragma once
// The system's network module: HTTP clients over the platform's Internet
// calls, and the empty socket kinds. Its device word is published in
// WorldContext::m_pNetworkDevice.
#include "VaskNetwork/NetworkEngine.h"

class CNetworkEngineWin32 : public CNetworkEngine {
public:
    explicit CNetworkEngineWin32(WorldContext* context);
    ~CNetworkEngineWin32() override;

    Result Load(HWND window) override;
    Result Unload() override;
    // Null when out of memory.
    CNetworkClientHTTP* CreateClientHTTP(HTTPResponseCallback callback, void* user) override;
    Result DestroyClientHTTP(CNetworkClientHTTP* client) override;
    CNetworkClientTCP* CreateClientTCP() override;
    Result DestroyClientTCP(CNetworkClientTCP* object) override;
    CNetworkServerTCP* CreateServerTCP() override;
    Result DestroyServerTCP(CNetworkServerTCP* object) override;
    CNetworkClientUDP* CreateClientUDP() override;
    Result DestroyClientUDP(CNetworkClientUDP* object) override;
    CNetworkServerUDP* CreateServerUDP() override;
    Result DestroyServerUDP(CNetworkServerUDP* object) override;

    u32 m_nDevice = 0;
};

// The module object of network id 1; null when out of memory.
CNetworkEngine* CreateNetworkEngineWin32(WorldContext* context);
