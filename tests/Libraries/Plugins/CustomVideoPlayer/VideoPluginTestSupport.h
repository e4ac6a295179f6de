#pragma once

// Shared by the video plug-in's tests: fixture paths, the media framework's
// host clock moved by hand, a device that keeps the pictures uploaded to it,
// and pumping the main thread's queue until a condition holds.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "shims/MediaFramework/MediaFramework.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/Eventually.h"

namespace videoplugintest
{
inline std::string Fixture(const char* name)
{
    return std::string(VR_VIDEO_PLUGIN_FIXTURES) + "/" + name + ".webm";
}

inline std::string FileURL(const char* name)
{
    return "file://" + Fixture(name);
}

// The framework's clock, in seconds, moved only by the tests.
struct ManualClock
{
    static std::atomic<double>& Now()
    {
        static std::atomic<double> now{100.0};
        return now;
    }
    static double Read() { return Now().load(); }
    ManualClock() { media::SetHostClock(&ManualClock::Read); }
    ~ManualClock() { media::SetHostClock(nullptr); }
    void Advance(double seconds) { Now().store(Now().load() + seconds); }
};

// Keeps the first pixel (B, G, R, A) of every picture uploaded to each texture.
class PictureDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(uint32_t textureID, int, const uint8_t* data, size_t size, int width, int height, int,
                         int, uint32_t, int) override
    {
        Upload u;
        u.texture = textureID;
        u.width = width;
        u.height = height;
        if (data && size >= 4) u.red = data[2];
        uploads.push_back(u);
    }
    struct Upload
    {
        uint32_t texture = 0;
        int width = 0, height = 0;
        int red = -1;
    };
    std::vector<Upload> uploads;
};

struct DeviceScope
{
    PictureDevice device;
    GfxDevice* previous = IsGfxDevice() ? GetGfxDevice() : nullptr;
    DeviceScope() { SetGfxDevice(&device); }
    ~DeviceScope() { SetGfxDevice(previous); }
};

// The picture number of a numbered fixture's grey (luma 16 + 16 n).
inline int PictureNumber(int red)
{
    return int((red / 1.164 + 8.0) / 16.0);  // decoded as limited-range BT.601
}

template <class Done> bool PumpUntil(Done done)
{
    return testsupport::Eventually(
        [&]
        {
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            return done();
        });
}

// Lets everything handed to the framework and on to the main thread run.
inline void Settle()
{
    for (int round = 0; round < 3; ++round)
    {
        media::DrainQueue(media::kQueueLoad);
        media::DrainQueue(media::kQueueKit);
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    }
}
} // namespace videoplugintest
