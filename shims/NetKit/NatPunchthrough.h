// The kit's NAT helpers: the punch-through client (asks a facilitator to open
// a path to a target) and the NAT-type test (asks a tester what translation
// this system is behind). No facilitator or tester speaks this kit's
// protocol, so both requests answer false; their results (ids 69-74 and 108)
// only ever arrive from a peer that sends them.
#pragma once

#include "shims/NetKit/NetKit.h"

namespace NetKit
{
enum NatMessageId : uint8_t
{
    kIdPong = 28,
    kIdNatTargetNotConnected = 69,
    kIdNatTargetUnresponsive = 71,
    kIdNatPunchthroughFailed = 73,
    kIdNatPunchthroughSucceeded = 74,
    kIdNatTypeDetectionResult = 108,
};

class NatPunchthroughClient : public PluginInterface2
{
public:
    virtual bool OpenNAT(const Guid& target, const SystemAddress& facilitator);
};

class NatTypeDetectionClient : public PluginInterface2
{
public:
    virtual bool DetectNATType(const SystemAddress& tester);
};

inline bool NatPunchthroughClient::OpenNAT(const Guid&, const SystemAddress&)
{
    return false;
}

inline bool NatTypeDetectionClient::DetectNATType(const SystemAddress&)
{
    return false;
}
} // namespace NetKit
