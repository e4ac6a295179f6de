// Our networking kit: one peer over ENet with our own handshake (a password
// checked on the kit's control channel), two reliabilities, named remote calls
// with timestamps, plug-ins that see arriving packets, a monotonic millisecond
// clock and host-name lookup. Connection events arrive as packets whose first
// byte is one of the ids below. All of a peer's calls belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shims/NetKit/BitStream.h"

namespace NetKit
{
enum MessageId : uint8_t
{
    kIdRemoteCall = 11,
    kIdConnectionRequestAccepted = 14,
    kIdConnectionAttemptFailed = 15,
    kIdAlreadyConnected = 16,
    kIdNewIncomingConnection = 17,
    kIdNoFreeIncomingConnections = 18,
    kIdDisconnectionNotification = 19,
    kIdConnectionLost = 20,
    kIdPublicKeyMismatch = 21,
    kIdConnectionBanned = 22,
    kIdInvalidPassword = 23,
    kIdTimestamp = 27,
    // The first id the kit's users may give their own messages.
    kIdUserPacketEnum = 127,
};

enum Reliability
{
    kUnreliableSequenced = 1,
    kReliableOrdered = 3,
};

// Milliseconds since the kit's clock was first read; never goes back.
uint32_t GetTimeMS();
uint64_t GetTimeMS64();
// The dotted IPv4 text of a host name ("" when it cannot be resolved).
std::string LookupHostName(const char* name);

// IPv4 address (network byte order) and port; all bits set is unassigned.
struct SystemAddress
{
    uint32_t binaryAddress = 0xffffffffu;
    uint16_t port = 0xffff;

    bool operator==(const SystemAddress& other) const { return binaryAddress == other.binaryAddress && port == other.port; }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool IsUnassigned() const { return binaryAddress == 0xffffffffu && port == 0xffff; }
    // Dotted IPv4, with ":port" when asked.
    std::string ToString(bool withPort = true) const;
    // Numeric IPv4 text; false leaves the address as it was.
    bool FromText(const char* text, uint16_t port);
};
extern const SystemAddress kUnassignedSystemAddress;

struct Guid
{
    uint64_t g = 0;
    bool operator==(const Guid& other) const { return g == other.g; }
    std::string ToString() const;
};

struct Packet
{
    SystemAddress systemAddress;
    Guid guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
};

class Peer;

// Sees every packet before the peer hands it out; answering true keeps it.
class PluginInterface2
{
public:
    virtual ~PluginInterface2() = default;
    virtual void OnAttach(Peer&) {}
    virtual void OnDetach(Peer&) {}
    virtual bool OnReceive(Packet&) { return false; }
};

// An arriving remote call: its argument bits, the sender and the sender's timestamp.
struct RemoteCallParameters
{
    const uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    uint32_t remoteTimestamp = 0;
    Peer* peer = nullptr;
};
typedef void (*RemoteCallFunction)(RemoteCallParameters* parameters);
// The bytes of a remote call packet (11, behind 27 and the timestamp when one
// is given), appended to `out`: what Peer::RemoteCall sends, for senders that
// put a header in front of it.
void WriteRemoteCallPacket(BitStream& out, const char* name, const BitStream* arguments, const uint32_t* timestamp);

class Peer
{
public:
    static Peer* Create();
    static void Destroy(Peer* peer);
    ~Peer();

    void RegisterRemoteCall(const char* name, RemoteCallFunction function);
    // ENet pings every connected system; on, at 5-second intervals.
    void SetOccasionalPing(bool enabled);

    // Binds `port` (0: any) on every address; up to `maxConnections` incoming systems.
    bool Startup(uint16_t maxConnections, int threadSleepMs, uint16_t port, int threadPriority = -99999);
    // Starts an attempt; its end arrives as 14, 15, 18 or 23.
    bool Connect(const char* host, uint16_t port, const char* password, int passwordLength, unsigned socketIndex = 0,
        unsigned attempts = 12, unsigned attemptIntervalMs = 500, uint32_t timeoutMs = 0);
    void Shutdown(uint32_t blockMs, uint8_t channel = 0, int priority = 3);
    bool IsActive() const;
    void CloseConnection(const SystemAddress& address, bool notify, uint8_t channel = 0, int priority = 3);
    bool IsConnected(const SystemAddress& address, bool includeInProgress = false, bool includeDisconnecting = false) const;

    // Broadcast sends to every connected system except `address`.
    bool Send(const BitStream& stream, int priority, int reliability, uint8_t channel, const SystemAddress& address, bool broadcast);
    bool Send(const uint8_t* data, size_t size, int priority, int reliability, uint8_t channel, const SystemAddress& address, bool broadcast);
    // Packet 11 (behind 27 and the timestamp when one is given).
    bool RemoteCall(const char* name, const BitStream* arguments, int priority, int reliability, uint8_t channel,
        const SystemAddress& address, bool broadcast, const uint32_t* timestamp);
    // Null on success, else the error's text.
    const char* HandleRemoteCallPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender);

    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    SystemAddress GetInternalID() const;
    Guid GetMyGUID() const;
    uint16_t NumberOfConnections() const;
    uint16_t GetMaximumNumberOfPeers() const;
    void DisableSecurity() {}
    void SetIncomingPassword(const char* password, int length);
    bool HasIncomingPassword() const;

    void AttachPlugin(PluginInterface2* plugin);
    void DetachPlugin(PluginInterface2* plugin);

    struct State;

private:
    Peer();
    std::unique_ptr<State> m_State;
};
} // namespace NetKit
