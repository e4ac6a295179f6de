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
// The left channel of the file the wave backend has written so far.
std::vector<int16_t> WrittenLeft(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= bytes.size() && std::memcmp(&bytes[at], "data", 4) != 0)
        at += 8 + (bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) | (bytes[at + 7] << 24));
    std::vector<int16_t> left;
    for (at += 8; at + 4 <= bytes.size(); at += 4) left.push_back(static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)));
    return left;
}

// A square wave's rising edges and its peak; edges between clearly low and
// clearly high, so that dither around silence does not count.
int RisingEdgesIn(const std::vector<int16_t>& left, int& peak)
{
    int rising = 0;
    peak = 0;
    bool low = false;
    for (int16_t sample : left) {
        peak = std::max(peak, std::abs(int(sample)));
        if (sample < -1000) low = true;
        if (low && sample > 1000) {
            ++rising;
            low = false;
        }
    }
    return rising;
}

int RisingEdges(const char* file, int& peak) { return RisingEdgesIn(WrittenLeft(file), peak); }

// The edges of the given frames of the continuous tone played back to back.
int ToneEdges(int frames)
{
    std::vector<int16_t> left;
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<int16_t> samples = toneFrame(frame * kFrameSamples);
        for (int i = 0; i < kFrameSamples; ++i) left.push_back(samples[2 * i]);
    }
    int peak = 0;
    return RisingEdgesIn(left, peak);
}

// Waits (bounded, a failure guard only) until the device has written the
// given edges and then more than two frames' length of what follows them, so
// the source has run past the end of its queue.
void AwaitDrained(const char* file, int edges)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t edgesAt = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<int16_t> left = WrittenLeft(file);
        int peak = 0;
        if (edgesAt == 0 && RisingEdgesIn(left, peak) >= edges) edgesAt = left.size();
        if (edgesAt != 0 && left.size() > edgesAt + 3 * kFrameSamples) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

// After the queue runs dry the next frame must start the sound again without
// the frames heard before it coming round a second time.
TEST(SoundALWaveBackend, RunningDryDoesNotReplayOldFrames)
{
    const char* file = std::getenv("VR_SOUNDAL_WAVE_FILE");
    ASSERT_NE(file, nullptr);
    int peak = 0;
    {
        SoundAL out;
        ASSERT_TRUE(out.Init(4 * kFrameSamples, kRate, 60));
        for (int frame = 0; frame < 3; ++frame) out.QueueBuffer(toneFrame(frame * kFrameSamples).data());
        AwaitDrained(file, ToneEdges(3));
        out.QueueBuffer(toneFrame(3 * kFrameSamples).data());
        AwaitDrained(file, ToneEdges(4));
        out.Shutdown();
    }
    EXPECT_NEAR(RisingEdges(file, peak), ToneEdges(4), 1);
    EXPECT_GT(peak, 1000);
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
