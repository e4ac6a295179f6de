// The processor's colour conversion: studio-range limits, the limiting of
// negative results, and where alpha comes from.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Video/VideoDecodePasses.h"

namespace
{
namespace yuv_tests
{
std::vector<uint8_t> ConvertOne(uint8_t y, uint8_t u, uint8_t v)
{
    YUV420Planes p;
    p.y = &y;
    p.u = &u;
    p.v = &v;
    p.yStride = p.uStride = p.vStride = 1;
    std::vector<uint8_t> out(4);
    ConvertYUV420ToRGBA(p, 1, 1, 4, out.data());
    return out;
}
} // namespace yuv_tests
} // namespace

using namespace yuv_tests;

TEST(ConvertYUV420ToRGBA, KnownColours)
{
    const struct
    {
        uint8_t y, u, v;
        std::vector<uint8_t> rgba;
    } cases[] = {
        { 16, 128, 128, { 0, 0, 0, 255 } },
        { 235, 128, 128, { 253, 253, 253, 255 } },
        { 255, 128, 128, { 255, 255, 255, 255 } },
        { 81, 90, 240, { 253, 0, 0, 255 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertOne(c.y, c.u, c.v), c.rgba) << int(c.y) << " " << int(c.u) << " " << int(c.v);
}

TEST(ConvertYUV420ToRGBA, SplitAlphaReadsTheRightHalfOfTheCodedRow)
{
    // A coded row of 6 luma samples: colour in columns 0-2, alpha in 3-5.
    const uint8_t y[7] = { 16, 16, 16, 10, 20, 30, 99 };
    const uint8_t u[2] = { 128, 128 }, v[2] = { 128, 128 };
    YUV420Planes p;
    p.y = y;
    p.u = u;
    p.v = v;
    p.yStride = 7;
    p.uStride = p.vStride = 2;
    p.hasAlpha = true;
    std::vector<uint8_t> out(12);
    ConvertYUV420ToRGBA(p, 3, 1, 12, out.data());
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(out[7], 20);
    // The odd last pixel: column 2 + W = 5.
    EXPECT_EQ(out[11], 30);
}

TEST(ConvertYUV420ToRGBA, AlphaPlaneAndSharedChroma)
{
    // 2 x 2 pixels sharing one chroma sample; alpha from its own plane.
    const uint8_t y[4] = { 16, 235, 235, 16 };
    const uint8_t u = 128, v = 128;
    const uint8_t a[4] = { 1, 2, 3, 4 };
    YUV420Planes p;
    p.y = y;
    p.u = &u;
    p.v = &v;
    p.yStride = 2;
    p.hasAlpha = true;
    p.alpha = a;
    p.alphaStride = 2;
    std::vector<uint8_t> out(16);
    ConvertYUV420ToRGBA(p, 2, 2, 8, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{ 0, 0, 0, 1, 253, 253, 253, 2, 253, 253, 253, 3, 0, 0, 0, 4 }));
}
