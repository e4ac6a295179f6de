// The server side of one online connection in a test: a listener on 127.0.0.1
// or ::1 with a port the system picks, and the accepted connection driven by
// hand. Every wait is bounded (a failure guard, never a schedule).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace onlinetest
{
class LoopbackPeer
{
public:
    // Binds and listens; Listening() tells whether the address was available.
    explicit LoopbackPeer(bool ipv6 = false);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Listening() const { return m_Listener >= 0; }
    const std::string& Error() const { return m_Error; }
    int32_t Port() const { return m_Port; }
    const char* Host() const { return m_IPv6 ? "::1" : "127.0.0.1"; }

    // Takes the next connection (replacing the current one); false when none came in time.
    bool Accept(double seconds = 20);
    bool Send(const std::vector<uint8_t>& bytes);
    // Reads until `count` bytes came, the client closed, or time ran out.
    std::vector<uint8_t> Receive(size_t count, double seconds = 20);
    // True once the client has closed the connection (everything it sent is read and dropped).
    bool WaitClosedByClient(double seconds = 20);
    void CloseConnection();

private:
    int m_Listener = -1;
    int m_Connection = -1;
    int32_t m_Port = 0;
    bool m_IPv6 = false;
    std::string m_Error;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int32_t UnusedLoopbackPort();

// Polls `done` until it holds or `seconds` pass: a failure guard for events
// another thread brings about.
template <class Done> bool WaitUntil(Done done, double seconds = 20);
} // namespace onlinetest

#include <chrono>
#include <thread>

template <class Done> bool onlinetest::WaitUntil(Done done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
