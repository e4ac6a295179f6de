// The legacy network manager's part that is built here: its ping thread, its
// players' addresses and its own player index. No legacy peer runs on this
// host, so every player's address is empty and the own index is 0.
#pragma once

#include <cstdint>

#include "Runtime/Core/String.h"
#include "Runtime/Threads/Mutex.h"

// One echo request to an address, answered on the ping thread. Shared by the
// script's Ping and the thread through a reference count.
class PingRecord
{
public:
    // Reference count 1.
    explicit PingRecord(const core::string& address) : m_Address(address) {}
    PingRecord(const PingRecord&) = delete;
    PingRecord& operator=(const PingRecord&) = delete;

    void Retain();
    // Any thread; the last reference frees the record.
    void Release();

    // Milliseconds of the echo reply, -1 until one arrived (or none came).
    int32_t GetTime();
    bool IsDone();
    // The ping thread's answer.
    void SetResult(int32_t milliseconds);
    const core::string& GetAddress() const { return m_Address; }

private:
    ~PingRecord() = default;

    core::string m_Address;
    Mutex m_Mutex;
    int32_t m_Time = -1;
    bool m_Done = false;
    int32_t m_References = 1;
};

// Sends one echo to the address and waits for the reply: its time in
// milliseconds, or -1 when none came within the wait.
typedef int32_t (*PingSender)(const core::string& address);

namespace NetworkManager
{
// Takes a reference on the record for the ping thread, which it starts when
// it is not running; pings run one after another in queue order.
void QueuePing(PingRecord* record);
// Null restores the ICMP echo (a test's double in its place).
void SetPingSender(PingSender sender);
// The address of a player of the running peer; empty when there is none.
core::string GetIPAddress(int32_t player);
int32_t GetPlayerIndex();
} // namespace NetworkManager

// The ICMP echo: the address resolved as IPv4, one 64-byte echo request, a
// reply waited for up to 1 s.
int32_t SendIcmpEcho(const core::string& address);

// The first IPv4 address of an interface that is up and not the loopback;
// "0.0.0.0" when there is none.
core::string GetLocalIP();
