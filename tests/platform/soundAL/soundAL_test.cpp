// OpenAL output against OpenAL Soft's own backends, chosen by the test's
// environment: the null backend for the normal path, the wave-file backend to
// hear what was queued, and a driver that does not exist for running without
// any audio device.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/soundAL.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrameSamples = kRate / 60;

std::vector<int16_t> toneFrame(int frame)
{
    std::vector<int16_t> samples(2 * kFrameSamples);
    for (int i = 0; i < kFrameSamples; ++i) samples[2 * i] = samples[2 * i + 1] = ((frame + i) & 32) ? 3000 : -3000;
    return samples;
}

TEST(SoundALNullBackend, QueuesFramesAndRecyclesBuffers)
{
    SoundAL out;
    ASSERT_TRUE(out.Init(4 * kFrameSamples, kRate, 60));
    EXPECT_TRUE(out.IsOpen());
    EXPECT_FALSE(out.Init(4 * 100, 11025, 50));  // already open: unchanged
    // More frames than buffers, paced like the emulator, so buffers come back.
    for (int frame = 0; frame < 40; ++frame) {
        std::vector<int16_t> samples = toneFrame(frame);
        out.QueueBuffer(samples.data());
        ASSERT_EQ(alGetError(), AL_NO_ERROR) << "frame " << frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    out.SetActive(0);
    out.SetActive(1);
    std::vector<int16_t> samples = toneFrame(0);
    out.QueueBuffer(samples.data());
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    out.Shutdown();
    EXPECT_FALSE(out.IsOpen());
    EXPECT_TRUE(out.Init(4 * kFrameSamples, kRate, 60));  // reopens after a shutdown
}

TEST(SoundALNullBackend, RestartsAfterRunningDry)
{
    SoundAL out;
    ASSERT_TRUE(out.Init(4 * kFrameSamples, kRate, 60));
    std::vector<int16_t> samples = toneFrame(0);
    out.QueueBuffer(samples.data());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the source stops
    for (int i = 0; i < 3; ++i) out.QueueBuffer(samples.data());
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// The wave backend writes what it mixes to the file named in the test's config;
// the queued frames must come out as the same square wave.
// The square wave's rising edges on the left channel of the file so far, and
// its peak; edges between clearly low and clearly high, so that dither around
// silence does not count.
int RisingEdges(const char* file, int& peak)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= bytes.size() && std::memcmp(&bytes[at], "data", 4) != 0)
        at += 8 + (bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) | (bytes[at + 7] << 24));
    int rising = 0;
    peak = 0;
    bool low = false;
    for (at += 8; at + 4 <= bytes.size(); at += 4) {
        int left = static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
        peak = std::max(peak, std::abs(left));
        if (left < -1000) low = true;
        if (low && left > 1000) {
            ++rising;
            low = false;
        }
    }
    return rising;
}

TEST(SoundALWaveBackend, QueuedFramesReachTheDevice)
{
    const char* file = std::getenv("VR_SOUNDAL_WAVE_FILE");
    ASSERT_NE(file, nullptr);
    // 30 frames of a 64-sample square: about 344 rising edges are queued.
    int rising = 0, peak = 0;
    {
        SoundAL out;
        ASSERT_TRUE(out.Init(4 * kFrameSamples, kRate, 60));
        for (int frame = 0; frame < 30; ++frame) {
            std::vector<int16_t> samples = toneFrame(frame * kFrameSamples);
            out.QueueBuffer(samples.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the emulator's pace
        }
        // The device writes on its own clock: wait for the queue to come out
        // (bounded, a failure guard only).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((rising = RisingEdges(file, peak)) < 320 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out.Shutdown();
    }
    rising = RisingEdges(file, peak);
    EXPECT_GT(peak, 1000);
    EXPECT_GE(rising, 320);
    EXPECT_LT(rising, 400);
}

TEST(SoundALNoDevice, RunsSilentlyWithoutAborting)
{
    SoundAL out;
    EXPECT_FALSE(out.Init(4 * kFrameSamples, kRate, 60));
    EXPECT_FALSE(out.IsOpen());
    std::vector<int16_t> samples = toneFrame(0);
    out.QueueBuffer(samples.data());
    out.SetActive(0);
    out.SetActive(1);
    out.Shutdown();
}

}  // namespace
