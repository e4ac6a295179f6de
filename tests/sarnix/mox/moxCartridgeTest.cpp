// The add-on picture cartridges (cartridges/mox/) run by the headless player,
// booted through the add-on's built boot programs: the SH-2s' picture in each
// bitmap mode must match its golden PNG pixel for pixel, and the slave's PWM
// square wave must come out at its pitch. To refresh a golden after a
// deliberate change, run the printed command and look at the new picture
// before copying it over.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/CartridgeConsole.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/Sound.h"

namespace
{

using namespace testsupport;

class MoxCartridge : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MoxCartridge, PictureMatchesGoldenAndThePwmPlaysItsTone)
{
    const std::string name = GetParam();
    const TempFile png("mox-" + name + ".png"), wavFile("mox-" + name + ".wav");
    const RunResult run = runPlayer({builtCartridge("mox", "mox_" + name), "--frames", "30", "--png",
                                     png.path(), "--wav", wavFile.path()});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_TRUE(pngMatchesGolden(png.path(), sourcePath("tests/sarnix/mox/golden/" + name + ".png")))
        << run.command;

    // The last third of a second: a square wave of about 440 Hz, well above silence.
    Wav wav;
    std::string error;
    ASSERT_TRUE(readWav(wavFile.path(), wav, error)) << error;
    ASSERT_GT(wav.rate, 0);
    ASSERT_EQ(wav.channels, 2);
    const size_t third = static_cast<size_t>(wav.rate) / 3;
    ASSERT_GT(wav.frames(), third);
    const std::vector<double> tail = wav.channelSamples(0, wav.frames() - third, third);
    EXPECT_NEAR(estimateFrequency(tail, wav.rate), 440.0, 15.0);
    double mean = 0;
    for (double s : tail)
        mean += s;
    mean /= static_cast<double>(tail.size());
    int loud = 0;
    for (double s : tail)
    {
        if (std::fabs(s - mean) > 4000) ++loud;
    }
    EXPECT_GT(loud, static_cast<int>(tail.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, MoxCartridge, ::testing::Values("packed", "direct", "runs"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// A cartridge that sets its checksum word has the master hand over the ROM's
// sum before its program starts; a wrong word makes the cartridge refuse to
// go on and show its error picture, red all over.
TEST(MoxCartridgeChecksum, RightChecksumBootsAndAWrongOneShowsTheErrorPicture)
{
    std::vector<uint8_t> image = readFile(builtCartridge("mox", "mox_packed"));
    ASSERT_GT(image.size(), 0x400u);
    ASSERT_EQ(image.size() % 2, 0u);
    const uint32_t last = static_cast<uint32_t>(image.size() - 1);
    for (int i = 0; i < 4; ++i)
        image[0x1A4 + i] = static_cast<uint8_t>(last >> (24 - 8 * i)); // the ROM end
    uint16_t sum = 0;
    for (size_t a = 0x200; a < image.size(); a += 2)
        sum = static_cast<uint16_t>(sum + ((image[a] << 8) | image[a + 1]));
    ASSERT_NE(sum, 0);

    for (const bool right : {true, false})
    {
        SCOPED_TRACE(right ? "right checksum" : "wrong checksum");
        const uint16_t word = right ? sum : static_cast<uint16_t>(sum ^ 0x0101);
        image[0x18E] = static_cast<uint8_t>(word >> 8);
        image[0x18F] = static_cast<uint8_t>(word);
        const TempFile rom("mox-checksum.bin"), png("mox-checksum.png");
        writeFile(rom.path(), image);
        const RunResult run = runPlayer({rom.path(), "--frames", "30", "--png", png.path()});
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        if (right)
        {
            EXPECT_TRUE(pngMatchesGolden(png.path(), sourcePath("tests/sarnix/mox/golden/packed.png"))) << run.command;
            continue;
        }
        Picture picture;
        std::string error;
        ASSERT_TRUE(readPng(png.path(), picture, error)) << error;
        ASSERT_GE(picture.height, 224u);
        const size_t shown = static_cast<size_t>(picture.width) * 224; // the displayed lines
        size_t red = 0;
        for (size_t p = 0; p < shown; ++p)
            red += picture.rgb[3 * p] > 0xC0 && picture.rgb[3 * p + 1] == 0 && picture.rgb[3 * p + 2] == 0;
        EXPECT_EQ(red, shown) << run.command;
    }
}

// A console reset with the add-on on restarts the cartridge through the
// add-on's vector block: the same picture comes back.
TEST(MoxCartridgeReset, ConsoleResetBootsTheCartridgeAgain)
{
    CartridgeConsole cart(builtCartridge("mox", "mox_packed"));
    ASSERT_TRUE(cart.loaded && cart.initialised);
    cart.runFrames(30);
    const uint32_t* shown = cart.console->getFrameBuffer();
    const std::vector<uint32_t> before(shown, shown + kFramePixels);
    ASSERT_EQ(cart.console->mox.commPorts[0], 0x4D5F);

    cart.console->reset();
    ASSERT_EQ(cart.console->mox.commPorts[0], 0);
    ASSERT_EQ(cart.console->mox.sdram[0], 0);
    cart.runFrames(30);
    shown = cart.console->getFrameBuffer();
    EXPECT_EQ(std::vector<uint32_t>(shown, shown + kFramePixels), before);
    EXPECT_EQ(cart.console->mox.commPorts[0], 0x4D5F); // the master said "M_OK" again
}

} // namespace
