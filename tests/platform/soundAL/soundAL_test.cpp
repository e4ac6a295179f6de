// OpenAL output against OpenAL Soft's own backends, chosen by the test's
// environment: the null backend for the normal path, the wave-file backend to
// hear what was queued, and a driver that does not exist for running without
// any audio device.
#include <gtest/gtest.h>

#include <AL/al.h>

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
TEST(SoundALWaveBackend, QueuedFramesReachTheDevice)
{
    const char* file = std::getenv("VR_SOUNDAL_WAVE_FILE");
    ASSERT_NE(file, nullptr);
    {
        SoundAL out;
        ASSERT_TRUE(out.Init(4 * kFrameSamples, kRate, 60));
        for (int frame = 0; frame < 30; ++frame) {
            std::vector<int16_t> samples = toneFrame(frame * kFrameSamples);
            out.QueueBuffer(samples.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the queue drain
        out.Shutdown();
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    // Find the data chunk and count the square wave's rising edges on the left channel.
    size_t at = 12;
    while (at + 8 <= bytes.size() && std::memcmp(&bytes[at], "data", 4) != 0)
        at += 8 + (bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) | (bytes[at + 7] << 24));
    ASSERT_LE(at + 8, bytes.size());
    at += 8;
    // Edges between clearly low and clearly high, so dither around silence does not count.
    int rising = 0, peak = 0;
    bool low = false;
    for (; at + 4 <= bytes.size(); at += 4) {
        int left = static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
        peak = std::max(peak, std::abs(left));
        if (left < -1000) low = true;
        if (low && left > 1000) {
            ++rising;
            low = false;
        }
    }
    EXPECT_GT(peak, 1000);
    // 30 frames of a 64-sample square: about 344 rising edges were queued.
    EXPECT_GT(rising, 200);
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
