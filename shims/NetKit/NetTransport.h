// The transport's small services: its millisecond clock and its process-wide
// random source (connection identifiers come from it).
#pragma once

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
} // namespace NetTransport
} // namespace NetKit
