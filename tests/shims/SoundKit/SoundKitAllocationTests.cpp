// The mixer thread allocates nothing once the kit runs: every allocation made
// on the "SoundKitMixer" thread is counted, through the global operator new of
// this program and the kit's memory callbacks, over 1,000 blocks of a sample,
// WAV and Ogg streams, an Ogg compressed sample, a played unit and a user unit
// in a group, all resampled and looping.
#include "tests/support/SoundKitTestOgg.h"
#include "tests/support/SoundKitTestSupport.h"
#include "tests/support/CountingNew.h"

#include <sys/prctl.h>

#include <atomic>
#include <cstdlib>

using namespace SoundKit;
using namespace soundkittest;

namespace
{
// Atomic because the mixer thread adds to it while the test thread resets and reads it.
std::atomic<int> s_MixerAllocations{0};

bool OnMixerThread()
{
    // Linux thread names take at most 16 bytes with the terminator, and prctl reads the calling
    // thread's own name into the buffer.
    char name[16] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    return std::strcmp(name, "SoundKitMixer") == 0;
}

void* CountedAlloc(uint32_t size, MemoryType)
{
    // Allocations by other threads are served but not counted, so the loader and the test may
    // allocate freely.
    if (OnMixerThread())
        s_MixerAllocations.fetch_add(1);
    return std::malloc(size);
}

void* CountedRealloc(void* pointer, uint32_t size, MemoryType)
{
    if (OnMixerThread())
        s_MixerAllocations.fetch_add(1);
    return std::realloc(pointer, size);
}

void CountedFree(void* pointer, MemoryType) { std::free(pointer); }

// Halves the signal. Length counts frames, so the loop covers length times channels interleaved
// samples.
Result PassThrough(DSPState*, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = in[i] * 0.5f;
    return kResultOk;
}

// Ignores its input and writes a constant, small level, which is enough to keep a played unit
// busy.
Result Generator(DSPState*, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    for (uint32_t i = 0; i < length * uint32_t(outChannels); ++i)
        out[i] = 0.01f;
    return kResultOk;
}
} // namespace

namespace
{
TEST(SoundKitAllocation, MixerThreadAllocatesNothingOverAThousandBlocks)
{
    // Installed before the kit exists and removed after the inner scope has destroyed it, so
    // memory taken through these callbacks is also given back through them.
    ASSERT_EQ(kResultOk, Memory_Initialize(nullptr, 0, &CountedAlloc, &CountedRealloc, &CountedFree, kMemoryAll));
    gAllocationFilter.store(&OnMixerThread);
    {
        ManualKit kit;
        const std::vector<uint8_t> wav = MakeWav(Sine(440.0f, kRate, 3000, 0.3f), 1, kRate, true);
        Sound* looping = kit.SoundFromMemory(wav, kModeLoopNormal | kMode3D);
        Sound* stream = kit.SoundFromMemory(wav, kModeCreateStream | kModeLoopNormal);
        // The samples are interleaved, so 2 * 20000 values make 20,000 stereo frames.
        const std::vector<uint8_t> ogg = MakeOgg(Sine(220.0f, 44100, 2 * 20000, 0.3f), 2, 44100);
        Sound* compressed = kit.SoundFromMemory(ogg, kModeCreateCompressedSample | kModeLoopNormal);
        Sound* oggStream = kit.SoundFromMemory(ogg, kModeCreateStream | kModeLoopNormal);
        ChannelGroup* group = nullptr;
        ASSERT_EQ(kResultOk, kit.system->createChannelGroup("Effects", &group));
        DSPDescription halve{};
        halve.read = &PassThrough;
        DSP* unit = nullptr;
        ASSERT_EQ(kResultOk, kit.system->createDSP(&halve, &unit));
        ASSERT_EQ(kResultOk, group->addDSP(unit, nullptr));
        // One output channel and no input of its own: this unit is played like a sound instead of
        // sitting in a group.
        DSPDescription tone{};
        tone.channels = 1;
        tone.read = &Generator;
        DSP* generator = nullptr;
        ASSERT_EQ(kResultOk, kit.system->createDSP(&tone, &generator));
        Channel* channel = nullptr;
        for (Sound* sound : {looping, stream, compressed, oggStream})
        {
            // Started paused, so the group and the rate are in place before the first block is
            // mixed.
            ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
            ASSERT_EQ(kResultOk, channel->setChannelGroup(group));
            ASSERT_EQ(kResultOk, channel->setFrequency(40000.0f));
            ASSERT_EQ(kResultOk, channel->setPaused(false));
        }
        ASSERT_EQ(kResultOk, kit.system->playDSP(kChannelFree, generator, false, &channel));
        ASSERT_EQ(kResultOk, channel->setFrequency(30000.0f));
        kit.Mix(4); // settles first-time work outside the count
        // Both counters are reset after the warm-up: one for the kit's callbacks, one for operator
        // new.
        s_MixerAllocations.store(0);
        gAllocations.store(0);
        for (int i = 0; i < 100; ++i)
        {
            kit.Mix(10);
            // Updates run between the batches, as a game would call them, so the mixer is tested
            // alongside the work they cause.
            ASSERT_EQ(kResultOk, kit.system->update());
        }
        EXPECT_EQ(0, s_MixerAllocations.load());
        EXPECT_EQ(0u, gAllocations.load());
        // 4 warm-up blocks and 100 times 10 counted ones make 1,004, which proves that the mixer
        // really ran and the zeros are not from idleness.
        EXPECT_EQ(1004u * kBlock, kit.Clock());
    }
    // The filter is cleared once the kit is gone, so later tests in this program are not filtered
    // by thread name.
    gAllocationFilter.store(nullptr);
    ASSERT_EQ(kResultOk, Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, kMemoryAll));
}
} // namespace
