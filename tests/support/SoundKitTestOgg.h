#pragma once

// Ogg Vorbis files made in memory with libvorbisenc, for the kit's decoder tests.

#include <cstdint>
#include <vector>

#include "tools/mkplayerdata/SoundEncodingOgg.h"

namespace soundkittest
{
// Encodes interleaved float frames at the given quality (0 … 1).
inline std::vector<uint8_t> MakeOgg(const std::vector<float>& samples, int channels, int rate, float quality = 0.6f)
{
    std::vector<uint8_t> out;
    SoundEncoding::EncodeOggVorbis(samples, channels, rate, quality, out);
    return out;
}
} // namespace soundkittest
