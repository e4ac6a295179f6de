/*
 * Swaps the pacing clock for one that hashes work RAM as a side effect: each reading of the time
 * compares the frame counter with the last hashed frame and prints one line for a new frame inside
 * the chosen range.
 */
#include "tests/scripts/app/frontend/ProbeHashing.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"

namespace probescene
{
namespace
{
const char* g_Prefix = "Probe";
std::atomic<uint32_t> g_HashFrom{0}, g_HashTo{0};
uint32_t g_LastHashed = 0;

void HashNewFrame()
{
    const uint32_t frame = EmuHost().Console().frameCounter;
    if (frame == g_LastHashed || frame < g_HashFrom.load() || frame > g_HashTo.load()) return;
    g_LastHashed = frame;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < uint32_t(kWorkRamSize); ++i) hash = (hash ^ EmuReadWorkRam(i)) * 0x100000001B3ull;
    std::printf("%s hash frame %u ram %016llx\n", g_Prefix, frame, static_cast<unsigned long long>(hash));
    if (frame == g_HashTo.load()) std::printf("%s done\n", g_Prefix);
    std::fflush(stdout);
}

int64_t HashingNow(void*)
{
    HashNewFrame();
    return ClockMicros();
}
void SleepMicros(void*, int micros) { usleep(static_cast<useconds_t>(micros)); }
} // namespace

void InstallHashingClock(const char* prefix, uint32_t fromFrame, uint32_t toFrame)
{
    g_Prefix = prefix;
    g_HashFrom = fromFrame;
    // Stored last: on a first install no frame passes the range check while this bound is 0, so
    // the prefix and lower bound are in place before hashing starts.
    g_HashTo = toFrame;
    EmuHost().SetClock({&HashingNow, &SleepMicros, nullptr});
}
} // namespace probescene
