#pragma once
// Doubles of the ping worker's socket: a target that answers once the test
// lets it (counting the sockets opened), and one that never answers.

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "Runtime/Networking/PingTime.h"

namespace pingtest
{
struct HeldTarget : PingSocket
{
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool released = false;
    static inline std::atomic<int> opened{0};
    bool Open(int) override { return ++opened > 0; }
    bool SetOptions() override { return true; }
    bool Connect(const sockaddr*, size_t) override { return true; }
    long Send(uint8_t*, size_t size) override { return long(size); }
    long Receive(uint8_t* buffer, size_t size) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return released; });
        std::memset(buffer, 0, size);
        return long(size);
    }
    bool Close() override { return true; }
    static std::unique_ptr<PingSocket> Make() { return std::make_unique<HeldTarget>(); }
    static void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = false;
        opened = 0;
    }
    static void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The receive wait runs out.
struct SilentTarget : HeldTarget
{
    long Receive(uint8_t*, size_t) override
    {
        errno = EAGAIN;
        return -1;
    }
    static std::unique_ptr<PingSocket> Make() { return std::make_unique<SilentTarget>(); }
};
} // namespace pingtest
