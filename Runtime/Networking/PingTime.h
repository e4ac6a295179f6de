// The ping record, shared by a script's Ping and the ping worker, and the
// worker's one echo request: a datagram ICMP socket where the system grants
// one, else a raw socket that takes only echo replies carrying our identifier.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Runtime/Core/String.h"
#include "Runtime/Threads/Mutex.h"

struct sockaddr;

class PingTime
{
public:
    // Time -1, not done, one reference (the script object's).
    explicit PingTime(const core::string& address) : m_Address(address) {}
    PingTime(const PingTime&) = delete;
    PingTime& operator=(const PingTime&) = delete;

    void Retain();
    // Any thread; the last reference frees the record.
    void Release();

    int32_t GetTime();
    bool GetIsDone();
    core::string GetAddress();
    void SetTime(int32_t milliseconds);
    void SetIsDone(bool done);

private:
    ~PingTime() = default;

    core::string m_Address;
    Mutex m_Mutex;
    int32_t m_Time = -1;
    bool m_IsDone = false;
    std::atomic<int32_t> m_References{1};
};

// The worker's socket, a seam for tests (a silent or scripted target).
class PingSocket
{
public:
    virtual ~PingSocket() = default;
    // ICMP of the family (ICMPv6 unless AF_INET); false when none can be had.
    virtual bool Open(int family) = 0;
    // 61440-byte receive buffer (result ignored) and a 1-second receive wait.
    virtual bool SetOptions() = 0;
    virtual bool Connect(const sockaddr* address, size_t size) = 0;
    // Fills in our identifier (and, over a raw IPv4 socket, the checksum again).
    virtual long Send(uint8_t* echo, size_t size) = 0;
    // One echo reply's bytes; < 0 on error or when the wait ran out.
    virtual long Receive(uint8_t* buffer, size_t size) = 0;
    virtual bool Close() = 0;
};
typedef std::unique_ptr<PingSocket> (*PingSocketFactory)();
// Null restores the system's sockets.
void SetPingSocketFactory(PingSocketFactory factory);

// The RFC 1071 sum of the echo's 16-bit words in memory order, stored as computed.
uint16_t InternetChecksum(const uint8_t* bytes, size_t size);

// The ping worker's entry: one echo to the record's address. Releases the
// worker's reference; returns 0.
int PingWorker(PingTime* ping);

// True when this process may send echoes at all (a datagram or a raw ICMP socket).
bool CanSendIcmpEcho();
