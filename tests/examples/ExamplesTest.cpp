#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace
{
using testsupport::Picture;
using testsupport::Process;
using testsupport::TempFolder;

// Five fixed steps of one example, headless; the last frame's picture.
Picture RunExample(const std::string& name, const TempFolder& folder)
{
    const std::string png = folder.path(name + ".png");
    Process player(VR_VOROR_PLAYER,
        { "--data", std::string(VR_EXAMPLES_DIR) + "/" + name + "/Data", "--headless", "--size", "320x240", "--frame-time", "0.02",
          "--frames", "5", "--png", png },
        folder.path("output.txt"));
    EXPECT_TRUE(player.started()) << player.startError();
    EXPECT_EQ(player.wait(60), 0) << player.output();
    Picture picture;
    std::string error;
    EXPECT_TRUE(testsupport::readPng(png, picture, error)) << error;
    return picture;
}

struct Probe
{
    const char* what;
    uint32_t x, y;
    int r, g, b;
};

void ExpectNear(const Picture& picture, const Probe& probe, int tolerance)
{
    ASSERT_LT(probe.x, picture.width);
    ASSERT_LT(probe.y, picture.height);
    const uint8_t* p = &picture.rgb[(size_t(probe.y) * picture.width + probe.x) * 3];
    const int got[3] = { p[0], p[1], p[2] };
    const int want[3] = { probe.r, probe.g, probe.b };
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << probe.what << " at (" << probe.x << ", " << probe.y << "): " << got[0] << " " << got[1]
                                                << " " << got[2];
}

// The lit example: its three material colours, the white cube and the plane
// in front of the camera, over the camera's background, at the --size asked
// for (cameras once kept a fixed 640 x 480 screen).
TEST(Examples, LitSceneShowsItsMaterials)
{
    TempFolder folder("examples-lit");
    const Picture picture = RunExample("lit", folder);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    const Probe probes[] = {
        { "red cube", 100, 105, 229, 38, 25 },
        { "green sphere", 160, 88, 38, 204, 51 },
        { "blue cube", 220, 95, 51, 89, 229 },
        // In front of the sphere, whose green it hides.
        { "white cube", 172, 98, 255, 255, 255 },
        { "plane", 160, 200, 255, 255, 255 },
        { "background", 25, 25, 48, 76, 120 },
    };
    for (const Probe& probe : probes)
        ExpectNear(picture, probe, 12);
}

} // namespace
