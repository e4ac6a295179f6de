/*
 * Builds WAV images in memory and renders them through a kit system block by block, so a test can
 * compare exact samples. MakeWav turns floats, such as those from Sine, into bytes;
 * ManualKit::SoundFromMemory opens those bytes as a sound on the kit's system, and Mix returns
 * what that system renders. The kit owns the system from construction to destruction, and tests
 * call it directly for everything else, such as playSound.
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

namespace soundkittest
{
constexpr int kRate = 48000;
constexpr uint32_t kBlock = 1024;

// Writes the low byte first, as RIFF requires, and drops bits above the low 16: 0x1234 becomes 34
// 12.
inline void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

inline void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

// A RIFF WAVE file of interleaved samples: 32-bit float or 16-bit PCM.
inline std::vector<uint8_t> MakeWav(const std::vector<float>& samples, int channels, int rate, bool floats)
{
    const uint32_t bytesPerSample = floats ? 4 : 2;
    // The samples of all channels are already counted here, so there is no channel factor: 4800
    // mono floats give 19200 bytes.
    const uint32_t dataBytes = uint32_t(samples.size()) * bytesPerSample;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    Put16(out, floats ? 3 : 1);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate) * uint32_t(channels) * bytesPerSample);
    Put16(out, uint32_t(channels) * bytesPerSample);
    Put16(out, bytesPerSample * 8);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float sample : samples)
    {
        // Floats keep their exact bits, even beyond full scale. 16-bit samples are clamped first,
        // so the cast cannot wrap: -1.5 is stored as -32767.
        if (floats)
        {
            uint32_t bits;
            std::memcpy(&bits, &sample, 4);
            Put32(out, bits);
        }
        else
            Put16(out, uint32_t(uint16_t(int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, sample)) * 32767.0f)))));
    }
    return out;
}

inline std::vector<float> Sine(float frequency, int rate, size_t frames, float amplitude = 1.0f)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * float(std::sin(2.0 * M_PI * double(frequency) * double(i) / double(rate)));
    return samples;
}

// A kit system on the manual output: 48 kHz stereo, 1024-frame blocks.
class ManualKit
{
public:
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
        // Two floats per frame: Mix(48) returns 49152 frames in 98304 floats.
        std::vector<float> out(size_t(blocks) * kBlock * 2);
        EXPECT_EQ(SoundKit::kResultOk, system->mixBlocks(blocks, out.data()));
        return out;
    }

    SoundKit::Sound* SoundFromMemory(const std::vector<uint8_t>& bytes, uint32_t mode = SoundKit::kModeDefault)
    {
        // The pointer carries no size, so the byte count travels in `info`.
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
        // The clock comes in two 32-bit halves; high 1 and low 0 mean 4294967296.
        uint32_t high = 0, low = 0;
        EXPECT_EQ(SoundKit::kResultOk, system->getDSPClock(&high, &low));
        return (uint64_t(high) << 32) | low;
    }

    SoundKit::System* system = nullptr;
};
} // namespace soundkittest
