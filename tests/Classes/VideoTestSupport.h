#pragma once

// What the host video tests share: the media kit's clock in the test's hand,
// a delegate that records the player's events, and a bounded wait that runs
// the host's main-thread calls until a condition holds.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MainThreadQueue.h"
#include "Classes/Voror/VideoPlayer.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "shims/MediaFramework/MediaFramework.h"

namespace video_test
{
// The kit's clock: seconds the test sets.
inline std::atomic<double> g_KitNow{100.0};
inline double KitClock() { return g_KitNow.load(); }

struct KitClockScope
{
    KitClockScope()
    {
        g_KitNow = 100.0;
        media::SetHostClock(&KitClock);
    }
    ~KitClockScope()
    {
        // What the kit's threads still hand to the main thread (an asset held
        // by a load's completion) goes now, not at the program's exit.
        for (int round = 0; round < 3; ++round)
        {
            for (int q = 0; q < media::kQueueCount; ++q)
                media::DrainQueue(media::KitQueue(q));
            HostRunMainThreadCalls();
        }
        media::SetHostClock(nullptr);
        media::SetKitHooks({});
        HostDiscardMainThreadCalls();
    }
};

// Runs the main-thread calls until `done` holds; false after a generous
// bound (decoding and the kit's notices come from threads).
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 60.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (HostRunMainThreadCalls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct RecordingDelegate : host::VideoPlayerDelegate
{
    std::vector<std::string> events;
    void onPlayerReady() override { events.push_back("ready"); }
    void onPlayerDidFinishPlayingVideo() override { events.push_back("finished"); }
    void onPlayerError(const std::string* error) override { events.push_back("error " + (error ? *error : std::string("-"))); }
    bool Heard(const std::string& prefix) const
    {
        for (const std::string& e : events)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// The colour of every picture of solid1s.webm (planes 150, 80, 200), as the
// engine's conversion makes it.
inline std::array<int, 3> SolidMovieColour()
{
    const uint8_t y[4] = {150, 150, 150, 150}, u = 80, v = 200;
    YUV420Planes planes;
    planes.y = y;
    planes.u = &u;
    planes.v = &v;
    planes.yStride = 2;
    planes.uStride = planes.vStride = 1;
    uint8_t rgba[16] = {};
    ConvertYUV420ToRGBA(planes, 2, 2, 8, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

inline std::string FixtureURL(const char* name)
{
    return std::string("file://") + VR_HOST_VIDEO_FIXTURES + "/" + name;
}
} // namespace video_test
