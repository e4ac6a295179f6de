// The picture BlitProbe uploads and blits on its frame `frame`, and the
// test reads back: every texel differs from its neighbours and from the same
// texel one frame earlier.
#pragma once

#include <cstdint>

namespace ProbeScripts
{
constexpr int32_t kBlitProbeWidth = 320, kBlitProbeHeight = 240;

struct BlitProbeRGB
{
    uint8_t r, g, b;
};

// (x, y) as the texture counts them: row 0 is the bottom one.
inline BlitProbeRGB BlitProbePixel(int32_t frame, int32_t x, int32_t y)
{
    return BlitProbeRGB{ uint8_t(x * 3 + frame * 17), uint8_t(y * 5 + frame * 29), uint8_t((x ^ y) * 7 + frame) };
}
} // namespace ProbeScripts
