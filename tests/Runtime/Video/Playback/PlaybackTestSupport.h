#pragma once

// Shared by the playback tests: fixture paths, a real-time source the test
// moves by hand, and callback counters.

#include <string>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"

namespace playbacktest
{
inline std::string Fixture(const char* name)
{
    return std::string(VR_WEBM_FIXTURES) + "/" + name + ".webm";
}

inline double g_Now = 100.0;
inline double ManualNow()
{
    return g_Now;
}

// The hand-moved clock for the manager while it lives.
struct ManualRealtime
{
    ManualRealtime()
    {
        g_Now = 100.0;
        SetVideoRealtimeSource(&ManualNow);
    }
    ~ManualRealtime() { SetVideoRealtimeSource(nullptr); }
};

struct Counter
{
    int calls = 0;
    static void Count(void* user) { ++static_cast<Counter*>(user)->calls; }
};

// A local engine playback of a fixture, paused, decoded on the processor.
inline VideoPlayback* OpenFixture(const char* name, Counter* end = nullptr)
{
    const std::string path = Fixture(name);
    return CreateVideoPlaybackForResource(path.c_str(), "", 0, 0, 4, false, false, nullptr, nullptr, end ? &Counter::Count : nullptr, end);
}
} // namespace playbacktest
