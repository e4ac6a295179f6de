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

// A pixel whose own channel `dominant` (0 red, 1 green, 2 blue) is well above
// the other two: a material's colour, whatever light falls on it.
void ExpectHue(const Picture& picture, const char* what, uint32_t x, uint32_t y, int dominant)
{
    ASSERT_LT(x, picture.width);
    ASSERT_LT(y, picture.height);
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    for (int c = 0; c < 3; ++c)
    {
        if (c != dominant)
        {
            EXPECT_GT(int(p[dominant]), 2 * int(p[c]) + 20)
                << what << " at (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }
}

// The lit example at the --size asked for (cameras once kept a fixed 640 x
// 480 screen), through the forward loop's Standard passes: white surfaces
// read what the forward pixel tests read, 255 x (ambient 0.1 + 0.5 of the
// sun) = 153 where the sun falls at 30 degrees and 255 x 0.1 = 26 in a cube's
// shadow (the player once read every pass as unlit and drew flat colours).
// Probe points are the scene's points through its camera.
TEST(Examples, LitSceneShowsLightShadowAndItsMaterials)
{
    TempFolder folder("examples-lit");
    const Picture picture = RunExample("lit", folder);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    const Probe probes[] = {
        { "white cube's top (0, 1, -1)", 160, 108, 153, 153, 153 },
        { "white cube's front (0, 0.5, -1.5), facing the sun at 0.3", 160, 132, 102, 102, 102 },
        { "plane in the sun (1.5, 0, -2.5)", 222, 170, 153, 153, 153 },
        { "white cube's shadow on the plane (-1.5, 0, -0.4)", 114, 129, 26, 26, 26 },
        { "background", 25, 25, 48, 76, 120 },
    };
    for (const Probe& probe : probes)
        ExpectNear(picture, probe, 3);
    ExpectHue(picture, "red cube", 98, 105, 0);
    ExpectHue(picture, "green sphere", 160, 95, 1);
    ExpectHue(picture, "blue cube", 223, 101, 2);
}

} // namespace
