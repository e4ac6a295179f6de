#pragma once

// WAV files and tones made in memory, for the kit's tests and their fixtures.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/mkplayerdata/SoundEncoding.h"

namespace soundkittest
{
using SoundEncoding::Put16;
using SoundEncoding::Put32;
using SoundEncoding::PutTag;

// A RIFF WAVE file of interleaved samples: 32-bit float or 16-bit PCM.
inline std::vector<uint8_t> MakeWav(const std::vector<float>& samples, int channels, int rate, bool floats)
{
    return SoundEncoding::EncodeWav(samples, channels, rate, floats);
}

inline std::vector<float> Sine(float frequency, int rate, size_t frames, float amplitude = 1.0f)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * float(std::sin(2.0 * M_PI * double(frequency) * double(i) / double(rate)));
    return samples;
}

} // namespace soundkittest
