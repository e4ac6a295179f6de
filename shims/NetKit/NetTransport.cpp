#include "shims/NetKit/NetTransport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/random.h>

#include "shims/NetKit/NetKit.h"

namespace NetKit
{
namespace NetTransport
{
namespace
{
// Each word is atomic so that threads drawing together never race; a value
// drawn twice under contention is harmless, a torn or undefined read is not.
struct RandomState
{
    std::atomic<uint32_t> x, y, z, w;
};

RandomState& State();

void Seed(RandomState& s, uint32_t seed)
{
    const uint32_t y = seed * 1812433253u + 1u;
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    s.x.store(seed, std::memory_order_relaxed);
    s.y.store(y, std::memory_order_relaxed);
    s.z.store(z, std::memory_order_relaxed);
    s.w.store(w, std::memory_order_relaxed);
}

uint32_t EntropySeed()
{
    uint32_t seed = 0;
    for (;;)
    {
        const ssize_t got = getrandom(&seed, sizeof(seed), 0);
        if (got == ssize_t(sizeof(seed)))
            return seed;
        if (got < 0 && errno != EINTR)
            break;
    }
    // No entropy source at all: the monotonic clock's nanoseconds are still
    // far harder to guess than the wall clock's seconds.
    return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

RandomState& State()
{
    static RandomState s;
    static const bool seeded = (Seed(s, EntropySeed()), true);
    (void)seeded;
    return s;
}
} // namespace

uint32_t MillisecondsOf(double secondsSinceStart)
{
    // Through 64 bits: the 32-bit result wraps instead of overflowing the conversion.
    return uint32_t(uint64_t(secondsSinceStart * 1000.0));
}

uint32_t GetTimeMs()
{
    return MillisecondsOf(double(GetTimeMS64()) / 1000.0);
}

uint32_t NextRandom()
{
    RandomState& st = State();
    uint32_t s = st.x.load(std::memory_order_relaxed);
    s ^= s << 11;
    st.x.store(st.y.load(std::memory_order_relaxed), std::memory_order_relaxed);
    st.y.store(st.z.load(std::memory_order_relaxed), std::memory_order_relaxed);
    const uint32_t w = st.w.load(std::memory_order_relaxed);
    st.z.store(w, std::memory_order_relaxed);
    const uint32_t next = w ^ (w >> 19) ^ s ^ (s >> 8);
    st.w.store(next, std::memory_order_relaxed);
    return next;
}

void SeedRandom(uint32_t seed)
{
    Seed(State(), seed);
}
} // namespace NetTransport
} // namespace NetKit
