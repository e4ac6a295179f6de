// The player on its boot data, which holds the audio manager: it starts the
// sound kit on OpenAL's null device, or on no sound when no device opens, runs
// three frames and shuts down cleanly either way.
#include <gtest/gtest.h>

#include "tests/support/Player.h"

namespace
{
void RunThreeFrames()
{
    const testsupport::RunResult run = testsupport::runProgram(VR_VOROR_PLAYER, { "--headless", "--frames", "3" }, 240);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.output.find("Error executing"), std::string::npos) << run.describe();
    EXPECT_EQ(run.output.find("SoundKit failed"), std::string::npos) << run.describe();
    EXPECT_EQ(run.output.find("may only be called from main thread"), std::string::npos) << run.describe();
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.describe();
}

TEST(AudioPlayerRunNullDriver, ThreeFramesWithAudio)
{
    RunThreeFrames();
}

TEST(AudioPlayerRunNoDriver, ThreeFramesOnNoSound)
{
    RunThreeFrames();
}
} // namespace
