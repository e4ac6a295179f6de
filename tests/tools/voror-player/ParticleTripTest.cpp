// The particle system of particletrip.txt, written by mkplayerdata and
// played by the player at a fixed frame time: an animation takes it out of
// the camera's view at 1.02 s and home again. Whatever its space, and with
// the noise module on or off, it draws before it leaves, nothing while it is
// away (a local one), and again once it is home, however long it was away. A local system
// without noise is the one that stops being simulated while unseen: its
// renderer's bounds must follow its transform home for the camera to find it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace particle_trip
{
struct Variant
{
    const char* what;
    const char* space;
    const char* noise;
    // The particles out go with the system (local space); in world space they stay where they were born.
    bool particlesLeave;
};

std::string Seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

// The lit pixels of the picture after `frames` frames of 0.02 s.
size_t LitPixelsAfter(const Variant& v, double home, int frames)
{
    testsupport::TempFolder folder("voror-player-particle-trip");
    EXPECT_TRUE(WriteDescribedData("particletrip.txt", folder.root().string(),
        { { "@SPACE@", v.space }, { "@NOISE@", v.noise }, { "@AWAY@", Seconds(home - 0.02) }, { "@HOME@", Seconds(home) } }));
    const PlayedFrame frame = PlayFrames(folder, frames);
    EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
    return LitPixels(frame.picture);
}
} // namespace particle_trip
} // namespace

using namespace particle_trip;

TEST(PlayerParticleTrip, ASystemTheCameraLosesIsDrawnAgainWhenItComesBack)
{
    const Variant variants[] = { { "local", "0", "0", true }, { "world", "1", "0", false }, { "local with noise", "0", "1", true } };
    for (const Variant& v : variants)
    {
        SCOPED_TRACE(v.what);
        // Before it leaves (1.0 s) and while it is away (1.2 s).
        EXPECT_GT(LitPixelsAfter(v, 2.0, 50), 300u);
        if (v.particlesLeave)
        {
            EXPECT_EQ(LitPixelsAfter(v, 2.0, 60), 0u);
        }
        for (double home : { 1.3, 2.0, 2.5 })
        {
            SCOPED_TRACE("home at " + Seconds(home) + " s");
            EXPECT_GT(LitPixelsAfter(v, home, int((home + 0.5) / 0.02 + 0.5)), 300u);
        }
    }
}
