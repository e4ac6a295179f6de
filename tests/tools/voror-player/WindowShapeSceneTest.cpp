// The scene of windowshape.txt, written by mkplayerdata and played by the
// probe player in a window under Xvfb that a person gives a new size: a
// perspective camera's sphere, a camera-mode canvas's square and a world
// canvas's square come out as a fresh start at the new size draws them, for
// a resize that keeps the window's shape, widens it or makes it taller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/FileChanges.h"
#include "tests/support/XvfbSession.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace window_shape_scene
{
struct Size
{
    int width, height;
};

std::string SizeText(Size s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Where one colour of the scene lies in a picture.
struct Box
{
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    size_t pixels = 0;
};

std::string BoxText(const Box& b)
{
    return std::to_string(b.left) + "," + std::to_string(b.top) + " to " + std::to_string(b.right) + "," + std::to_string(b.bottom) + " (" +
        std::to_string(b.pixels) + " pixels)";
}

// The boxes of the red sphere, the green square and the blue square.
std::vector<Box> Boxes(const testsupport::Picture& picture)
{
    std::vector<Box> boxes(3);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
        {
            if (InCornerMark(picture, x, y))
                continue;
            const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            for (int k = 0; k < 3; ++k)
                if (p[k] > 128 && p[(k + 1) % 3] < 64 && p[(k + 2) % 3] < 64)
                {
                    Box& b = boxes[size_t(k)];
                    b.left = std::min(b.left, int(x));
                    b.right = std::max(b.right, int(x));
                    b.top = std::min(b.top, int(y));
                    b.bottom = std::max(b.bottom, int(y));
                    ++b.pixels;
                }
        }
    return boxes;
}

// The picture the player in a window of `start` shows once a person has
// given the window the size `resized` (the same for a fresh start).
testsupport::Picture Shown(testsupport::XvfbSession& session, Size start, Size resized)
{
    testsupport::TempFolder folder("voror-player-window-shape");
    testsupport::Picture shown;
    EXPECT_TRUE(WriteDescribedData("windowshape.txt", folder.root().string()));
    const std::string input = folder.path("input.txt");
    std::ofstream(input) << "# the pictures the test asks for\n";
    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
        { "--data", folder.root().string(), "--no-pace", "--size", SizeText(start), "--frame-time", "0.02", "--frames", "100000", "--input",
            input },
        folder.path("output.txt"));
    EXPECT_TRUE(player.started()) << player.startError();
    std::string error;
    if (!session.focusWindowOf(player, error))
    {
        ADD_FAILURE() << error;
        return shown;
    }
    if (start.width != resized.width || start.height != resized.height)
    {
        EXPECT_TRUE(session.resize(resized.width, resized.height));
    }
    // Pictures until one has the new size, then one more: drawn after the
    // window's change had reached the engine.
    bool sized = false;
    for (int shot = 0; shot < 100; ++shot)
    {
        const std::string png = folder.path("shot" + std::to_string(shot) + ".png");
        std::ofstream(input, std::ios::app) << "+0 png " << png << "\n";
        if (!testsupport::waitForFiles({ png }, [&] { return access(png.c_str(), R_OK) == 0; }, 60))
        {
            ADD_FAILURE() << png << " was never written\n" << player.output();
            break;
        }
        if (!testsupport::readPng(png, shown, error))
        {
            ADD_FAILURE() << error;
            break;
        }
        if (sized)
            break;
        sized = shown.width == unsigned(resized.width) && shown.height == unsigned(resized.height);
    }
    EXPECT_TRUE(sized) << "no picture of " << SizeText(resized) << "\n" << player.output();
    std::ofstream(input, std::ios::app) << "+0 quit\n";
    EXPECT_EQ(player.wait(60), 0) << player.output();
    EXPECT_EQ(player.output().find("rror"), std::string::npos) << player.output();
    return shown;
}
} // namespace window_shape_scene
} // namespace

using namespace window_shape_scene;

TEST(PlayerWindowShapeScene, AResizedWindowShowsWhatAFreshStartAtItsSizeShows)
{
    testsupport::TempFolder sessionFolder("voror-player-window-shape-session");
    testsupport::XvfbSession session{ "1024x768x24", sessionFolder.path("xvfb.txt") };
    VR_REQUIRE_XVFB_SESSION(session);
    const char* const kWhat[3] = { "the perspective camera's sphere", "the camera canvas's square", "the world canvas's square" };
    for (Size start : { Size{ 320, 240 }, Size{ 400, 300 } })
        for (Size resized : { Size{ start.width * 3 / 2, start.height * 3 / 2 }, Size{ start.width * 3 / 2, start.height },
                 Size{ start.width, start.height * 3 / 2 } })
        {
            SCOPED_TRACE(SizeText(start) + " resized to " + SizeText(resized));
            const testsupport::Picture fresh = Shown(session, resized, resized);
            const testsupport::Picture picture = Shown(session, start, resized);
            const std::vector<Box> expected = Boxes(fresh), boxes = Boxes(picture);
            for (size_t i = 0; i < 3; ++i)
            {
                const Box &e = expected[i], &b = boxes[i];
                EXPECT_GT(e.pixels, 400u) << kWhat[i] << " at a fresh start";
                const bool alike = std::abs(b.left - e.left) <= 1 && std::abs(b.right - e.right) <= 1 && std::abs(b.top - e.top) <= 1 &&
                    std::abs(b.bottom - e.bottom) <= 1;
                EXPECT_TRUE(alike) << kWhat[i] << ": " << BoxText(b) << ", a fresh start " << BoxText(e);
            }
        }
}
