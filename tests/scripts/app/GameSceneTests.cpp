// The app's game scene in the player: the picture the player shows is one of
// the headless emulator's pictures of the same cartridge, and a paced run's
// sound reaches the mix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/Sound.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
using testsupport::TempFolder;

struct ProgramRun
{
    int status;
    std::string output;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const TempFolder& folder, const char* log)
{
    testsupport::Process p(program, args, folder.path(log));
    EXPECT_TRUE(p.started()) << p.startError();
    const int status = p.wait(240);
    return ProgramRun{status, p.output()};
}

// The picture the player shows is, pixel for pixel, one the emulator made
// (no texel blended with its neighbours on the way to the screen).
TEST(GameScene, ThePlayersPictureIsOneOfTheEmulatorsPictures)
{
    TempFolder folder("game-scene-picture");
    const std::string shown = folder.path("player.png");
    const ProgramRun player = RunProgram(VR_VOROR_PLAYER,
                                  {"--data", VR_APP_DATA_DIR, "--headless", "--size", "320x240", "--frames", "120", "--frame-time",
                                   "0.0166666", "--png", shown},
                                  folder, "player.txt");
    ASSERT_EQ(player.status, 0) << player.output;
    for (const char* fault : {"Script error", "Exception", "is missing", "refused"})
        EXPECT_EQ(player.output.find(fault), std::string::npos) << fault << "\n" << player.output;
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(shown, picture, error)) << error;
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);

    // The demo shows its frame counter: every frame's picture differs.
    const ProgramRun emulator =
        RunProgram(VR_SARNIX_RUN, {VR_DEMO_BLOB, "--frames", "130", "--png", folder.path("frame.png"), "--png-every", "1"}, folder, "emulator.txt");
    ASSERT_EQ(emulator.status, 0) << emulator.output;
    std::vector<int> equal;
    for (int frame = 1; frame <= 130; ++frame)
    {
        testsupport::Picture p;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", frame);
        if (!testsupport::readPng(folder.path(name), p, error)) continue;
        if (p.rgb == picture.rgb) equal.push_back(frame);
    }
    EXPECT_EQ(equal.size(), 1u) << "pictures equal to the player's: " << testing::PrintToString(equal);
}

TEST(GameScene, APacedRunsSoundIsNotSilent)
{
    TempFolder folder("game-scene-sound");
    const std::string wave = folder.path("mix.wav");
    const std::string conf = folder.path("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << wave << "\n";
    // The player's OpenAL output picks its backend from the environment it inherits.
    testsupport::ScopedEnvironment environment("ALSOFT_CONF", conf);
    environment.Set("ALSOFT_DRIVERS", "wave");
    const ProgramRun player = RunProgram(VR_VOROR_PLAYER, {"--data", VR_APP_DATA_DIR, "--headless", "--size", "320x240", "--frames", "120"}, folder,
                                  "player.txt");
    environment.Restore();
    ASSERT_EQ(player.status, 0) << player.output;
    testsupport::Wav mix;
    std::string error;
    ASSERT_TRUE(testsupport::readWav(wave, mix, error)) << error << "\n" << player.output;
    ASSERT_GT(mix.frames(), size_t(mix.rate)) << "at least a second of the two-second run";
    EXPECT_GT(testsupport::rootMeanSquare(mix.channelSamples(0, 0, mix.frames())), 100.0);
}
} // namespace
