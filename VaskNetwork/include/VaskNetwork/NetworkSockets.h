#pragma once
// The socket kinds of the network engine: empty objects that can be created
// and destroyed, and do nothing else.
#include "VaskNetwork/NetworkObject.h"

class CNetworkClientTCP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};
class CNetworkServerTCP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};
class CNetworkClientUDP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};
class CNetworkServerUDP : public CNetworkObject {
public:
    using CNetworkObject::CNetworkObject;
};

class CNetworkClientTCPWin32 : public CNetworkClientTCP {
public:
    using CNetworkClientTCP::CNetworkClientTCP;
};
class CNetworkServerTCPWin32 : public CNetworkServerTCP {
public:
    using CNetworkServerTCP::CNetworkServerTCP;
};
class CNetworkClientUDPWin32 : public CNetworkClientUDP {
public:
    using CNetworkClientUDP::CNetworkClientUDP;
};
class CNetworkServerUDPWin32 : public CNetworkServerUDP {
public:
    using CNetworkServerUDP::CNetworkServerUDP;
};
