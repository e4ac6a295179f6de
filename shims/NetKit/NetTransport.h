// The transport's small services: its millisecond clock, its process-wide
// random source (connection identifiers come from it) and the release rule of
// buffers shared between the transport's worker and the main thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace NetKit
{
namespace NetTransport
{
// Seconds since start as whole milliseconds in 32 bits: wraps after about
// 49.7 days, so compare times with ElapsedMs, never with < or >.
uint32_t MillisecondsOf(double secondsSinceStart);
// The kit's clock through MillisecondsOf.
uint32_t GetTimeMs();
// Milliseconds from `since` to `now` across a wrap: a time set before the
// clock's start (GetTimeMs() - 1500 at start) is still 1500 ms old.
inline uint32_t ElapsedMs(uint32_t now, uint32_t since) { return now - since; }

// The next value of the process-wide xorshift128 generator. It seeds itself
// once from the system's entropy (identifiers must not be guessable); several
// threads may draw from it at once.
uint32_t NextRandom();
// Restarts the generator from `seed` as the seed word x, for repeatable tests.
void SeedRandom(uint32_t seed);

// One holder lets go of a shared buffer: the shared in-use counter and the
// buffer's count drop by one; true when the buffer goes back to its pool
// (its count is now 0 or below: a count already 0 does too).
inline bool ReleaseShared(std::atomic<int32_t>& inUse, std::atomic<int32_t>& referenceCount)
{
    inUse.fetch_sub(1, std::memory_order_acq_rel);
    return referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0;
}
} // namespace NetTransport
} // namespace NetKit
