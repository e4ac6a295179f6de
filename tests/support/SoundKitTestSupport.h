/*
 * Sets up a kit system, lets a test load sounds from bytes, mix a chosen number of blocks and read
 * the DSP clock, and releases the system at the end. Results are checked with EXPECT_EQ, so a
 * failed call marks the test as failed but does not stop it.
 */
#pragma once

// Helpers of the sound kit's tests: a system on the manual output, and WAV
// files made in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shims/SoundKit/SoundKit.h"
#include "tests/support/SoundKitTestWav.h"

namespace soundkittest
{
constexpr int kRate = 48000;
constexpr uint32_t kBlock = 1024;

// A kit system on the manual output: 48 kHz stereo, 1024-frame blocks.
class ManualKit
{
public:
    // Output, format, block size and real voices are all set before init, which comes last.
    explicit ManualKit(int realVoices = 32, int virtualVoices = 64)
    {
        EXPECT_EQ(SoundKit::kResultOk, SoundKit::System_Create(&system));
        EXPECT_EQ(SoundKit::kResultOk, system->setOutput(SoundKit::kOutputManual));
        EXPECT_EQ(SoundKit::kResultOk,
            system->setSoftwareFormat(kRate, SoundKit::kSoundFormatPCMFloat, 0, 8, SoundKit::kResamplerLinear));
        EXPECT_EQ(SoundKit::kResultOk, system->setDSPBufferSize(kBlock, 4));
        EXPECT_EQ(SoundKit::kResultOk, system->setSoftwareChannels(realVoices));
        EXPECT_EQ(SoundKit::kResultOk, system->init(virtualVoices, 0, nullptr));
    }
    ~ManualKit() { system->release(); }

    // Mixes blocks and returns them interleaved stereo.
    std::vector<float> Mix(uint32_t blocks)
    {
        // Two floats a frame: 2 blocks take 2 * 1024 * 2 = 4096. Widening `blocks` first keeps the
        // product out of 32-bit arithmetic.
        std::vector<float> out(size_t(blocks) * kBlock * 2);
        EXPECT_EQ(SoundKit::kResultOk, system->mixBlocks(blocks, out.data()));
        return out;
    }

    // The first argument of createSound carries the address of the bytes here, not a file name, so
    // their length has to go in `info`.
    SoundKit::Sound* SoundFromMemory(const std::vector<uint8_t>& bytes, uint32_t mode = SoundKit::kModeDefault)
    {
        SoundKit::CreateSoundExInfo info{};
        info.cbSize = sizeof(info);
        info.length = uint32_t(bytes.size());
        SoundKit::Sound* sound = nullptr;
        EXPECT_EQ(SoundKit::kResultOk,
            system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | SoundKit::kModeOpenMemory, &info,
                &sound));
        return sound;
    }

    uint64_t Clock()
    {
        uint32_t high = 0, low = 0;
        EXPECT_EQ(SoundKit::kResultOk, system->getDSPClock(&high, &low));
        // The high half is widened before the shift: high 1 and low 5 give 4294967301.
        return (uint64_t(high) << 32) | low;
    }

    // Released by the destructor, so a test may call it directly but must not release it.
    SoundKit::System* system = nullptr;
};
} // namespace soundkittest
