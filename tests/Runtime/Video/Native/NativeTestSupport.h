#pragma once

// Shared by the native back end's tests: fixture paths, a playback made on a
// fixture with counted callbacks, and pumping the main thread's queue until a
// condition holds.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Video/Native/NativeMediaLoader.h"
#include "Runtime/Video/Native/NativeVideoPlayback.h"
#include "shims/MediaFramework/MediaFramework.h"
#include "tests/support/Eventually.h"

namespace nativetest
{
inline std::string Fixture(const char* name)
{
    return std::string(VR_WEBM_FIXTURES) + "/" + name + ".webm";
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Events
{
    int ready = 0, ends = 0, seeks = 0;
    std::vector<std::string> errors;
    static void Ready(void* user) { ++static_cast<Events*>(user)->ready; }
    static void End(void* user) { ++static_cast<Events*>(user)->ends; }
    static void Seek(void* user) { ++static_cast<Events*>(user)->seeks; }
    static void Error(void* user, const char* message)
    {
        static_cast<Events*>(user)->errors.push_back(message);
    }
};

// Runs the main thread's queue until `done` holds (false after a minute).
template <class Done> bool PumpUntil(Done done)
{
    return testsupport::Eventually(
        [&]
        {
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            return done();
        });
}

// Lets everything already handed to the kit and on to the main thread run.
inline void Settle()
{
    for (int round = 0; round < 3; ++round)
    {
        media::DrainQueue(media::kQueueLoad);
        media::DrainQueue(media::kQueueKit);
        media::DrainQueue(media::kQueueTap);
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    }
}

// The kit's seams for one test, cleared when it ends; a call in flight
// finishes first (what the hooks capture must be declared before them).
struct Hooks
{
    Hooks() { media::SetKitHooks(kit); }
    ~Hooks()
    {
        media::SetKitHooks(media::KitHooks());
        for (media::KitQueue queue : {media::kQueueLoad, media::kQueueKit, media::kQueueResource})
            media::DrainQueue(queue);
    }
    void Install() { media::SetKitHooks(kit); }
    media::KitHooks kit;
};

// A playback of a path or URL as the factory makes it, the decode material assumed.
struct Rig
{
    explicit Rig(const std::string& path, uint64_t offset = 0, uint64_t size = 0, bool splitAlpha = false)
    {
        CreateBackgroundJobQueue();
        playback = new NativeVideoPlayback(path.c_str(), offset, size, splitAlpha, &Events::Error,
                                           &Events::Ready, &Events::End, &events, true);
    }
    ~Rig() { delete playback; }
    NativeMediaLoader& loader() { return playback->GetLoader(); }
    bool WaitReady()
    {
        return PumpUntil(
                   [&]
                   { return loader().IsReady() || loader().GetStatus() != 0 || !events.errors.empty(); }) &&
               loader().IsReady();
    }

    Events events;
    NativeVideoPlayback* playback = nullptr;
};
} // namespace nativetest
