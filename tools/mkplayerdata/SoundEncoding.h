#pragma once

// Sound files made in memory: RIFF WAVE of interleaved samples (16-bit PCM or
// 32-bit float). Header-only, so that the tools and the tests' fixtures share
// one writer without a link dependency; SoundEncodingOgg.h adds Ogg Vorbis.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace SoundEncoding
{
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

// A RIFF WAVE file of interleaved samples (-1 … 1): 32-bit float or 16-bit PCM.
inline std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate, bool floats)
{
    const uint32_t bytesPerSample = floats ? 4 : 2;
    const uint32_t dataBytes = uint32_t(samples.size()) * bytesPerSample;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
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
        if (floats)
        {
            uint32_t bits;
            std::memcpy(&bits, &sample, 4);
            Put32(out, bits);
        }
        else
            Put16(out, uint32_t(uint16_t(int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)))));
    }
    return out;
}
} // namespace SoundEncoding
