/*
 * Runs the GI image passes, dilation and halving, in place on tiny four-byte-per-texel arrays
 * whose results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>
#include "Runtime/GI/GIMetaPass.h"

TEST(GIImagePost, DilationFillsEmptyTexelsFromTheirNeighbours)
{
    // 3 × 1: one texel set in the middle.
    std::vector<uint8_t> image = { 0, 0, 0, 0, 200, 100, 50, 255, 0, 0, 0, 0 };
    DilateGIImage(image.data(), 3, 1, 1, nullptr);
    EXPECT_EQ(image[0], 200);
    EXPECT_EQ(image[1], 100);
    EXPECT_EQ(image[3], 255);
    EXPECT_EQ(image[8], 200);

    std::vector<uint8_t> single = { 10, 20, 30, 255 };
    DilateGIImage(single.data(), 1, 1, 2, nullptr);
    EXPECT_EQ(single, (std::vector<uint8_t>{ 10, 20, 30, 255 }));

    // With no filled texel anywhere there is nothing to spread, so the image stays zero.
    std::vector<uint8_t> empty(4 * 4 * 4, 0);
    DilateGIImage(empty.data(), 4, 4, 3, nullptr);
    EXPECT_EQ(empty, std::vector<uint8_t>(64, 0));
}

TEST(GIImagePost, ChartsKeepTheirOwnColours)
{
    std::vector<uint8_t> image = { 0, 0, 0, 0, 200, 100, 50, 255, 0, 0, 0, 0 };
    // Texel 0 shares chart 1 with the filled middle texel and takes its colour. Texel 2 is in
    // chart 2 and stays empty; its alpha is byte 2 * 4 + 3 = 11.
    const uint32_t charts[3] = { 1, 1, 2 };
    DilateGIImage(image.data(), 3, 1, 1, charts);
    EXPECT_EQ(image[3], 255);
    EXPECT_EQ(image[11], 0) << "another chart's neighbour does not count";
}

TEST(GIImagePost, ReductionAveragesTwoByTwoBlocks)
{
    std::vector<uint8_t> image(4 * 2 * 4, 0);
    for (int i = 0; i < 4; ++i)
        image[size_t(i) * 4] = uint8_t(i * 10 + 1); // row 0: 1, 11, 21, 31
    int w = 4, h = 2;
    // The width and height are updated by the call, and the smaller image is packed at the start
    // of the same buffer.
    ReduceGIImage(image.data(), w, h, 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(image[0], 3);  // (1 + 11) / 4
    EXPECT_EQ(image[4], 13); // (21 + 31) / 4
}
