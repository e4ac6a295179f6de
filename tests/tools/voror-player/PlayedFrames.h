// The probe player run headless on a data folder at a fixed frame time, and
// what its last picture shows. A test including this defines
// VR_VOROR_PLAYER_PROBES (the probe player's path).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

struct PlayedFrame
{
    std::string output;
    testsupport::Picture picture;
};

// The player's output and last picture after `frames` frames of 0.02 s of
// the data in `folder`, at 320 x 240, headless or in a window on the
// test's display; a run that fails fails the test.
inline PlayedFrame PlayFrames(const testsupport::TempFolder& folder, int frames, bool window = false)
{
    const std::string png = folder.path("last.png");
    std::vector<std::string> arguments = { "--data", folder.root().string(), "--no-pace", "--size", "320x240", "--frame-time", "0.02",
        "--frames", std::to_string(frames), "--png", png };
    if (!window)
        arguments.insert(arguments.begin() + 2, "--headless");
    testsupport::Process player(VR_VOROR_PLAYER_PROBES, arguments, folder.path("output.txt"));
    EXPECT_TRUE(player.started()) << player.startError();
    EXPECT_EQ(player.wait(120), 0) << player.output();
    PlayedFrame frame;
    frame.output = player.output();
    std::string error;
    EXPECT_TRUE(testsupport::readPng(png, frame.picture, error)) << error;
    return frame;
}

// Whether (x, y) lies in the player's corner mark (top right).
inline bool InCornerMark(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    return x + 30 >= picture.width && y < 16;
}

// Pixels whose three channels are all above `floor`, the player's corner
// mark left out.
inline size_t LitPixels(const testsupport::Picture& picture, uint8_t floor = 64)
{
    size_t lit = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            lit += !InCornerMark(picture, x, y) && p[0] > floor && p[1] > floor && p[2] > floor;
        }
    return lit;
}
