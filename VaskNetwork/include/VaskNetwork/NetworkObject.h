#pragma once
// What the network engine creates and owns: objects over the world context
// that the engine initialises when it makes them and releases before it
// deletes them.
#include "VaskUtils/Types.h"

struct WorldContext;

class CNetworkObject : public CRootObject {
public:
    explicit CNetworkObject(WorldContext* context) : m_pContext(context) {}
    ~CNetworkObject() override = default;
    CNetworkObject(const CNetworkObject&) = delete;
    CNetworkObject& operator=(const CNetworkObject&) = delete;

    virtual Result Init() { return ERR_OK; }
    virtual Result Release() { return ERR_OK; }

    WorldContext* m_pContext;
};
