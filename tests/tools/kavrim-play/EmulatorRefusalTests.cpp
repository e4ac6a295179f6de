// A cartridge only the emulator can refuse: an add-on game whose console
// header does not name the add-on and whose start-up code switches the add-on
// on without comparing its identification first (so the command cannot tell
// it is made for the add-on), and whose add-on header names no program. The
// game switches the add-on on, the add-on refuses it, and the app shows a
// message with the reason; closing it goes back to the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RefusedCartridges.h"
#include "tests/tools/kavrim-play/GameRuns.h"

namespace
{
int Luma(const testsupport::Picture& p, int x, int y)
{
    const uint8_t* c = &p.rgb[(size_t(y) * p.width + x) * 3];
    return (c[0] * 3 + c[1] * 6 + c[2]) / 10;
}

TEST(KavrimPlayEmulatorRefusals, TheAddOnsRefusalIsAMessageAndThenTheTitle)
{
    gameruns::Person person("kavrim-play-refused");
    const std::vector<uint8_t> rom = testsupport::AddOnCartridgeOnlyTheEmulatorRefuses();
    ASSERT_FALSE(rom.empty()) << "the add-on cartridge's start-up code compares the identification, then branches";
    const std::string game = person.path("unmarked.bin");
    testsupport::writeFile(game, rom);
    std::string product;
    ASSERT_FALSE(person.Prepare(game, &product).empty()) << "the command cannot tell";
    person.ChooseBefore(product, false);

    // Return finds the message's button first, then presses it. The emulator
    // runs on its own thread in real time while the headless frames run
    // unpaced, so the refusal comes after a number of frames that varies with
    // the machine's load: the script waits for the message itself, and the
    // frame count is only a generous bound.
    const std::string title = person.path("title.png"), message = person.path("message.png"), again = person.path("again.png");
    const std::string input = "1 wait-scene Title\n+30 png " + title + "\n+1 key Return\n+30 key Return\n+1 wait-scene Game\n+1 wait-object Message(Clone)\n+40 png " + message +
                              "\n+1 key Return\n+10 key Return\n+1 wait-scene Title\n+40 png " + again + "\n+1 quit\n";
    const testsupport::RunResult run = person.Play(game, {"--headless", "--frames", "20000", "--frame-time", "0.0166667", "--no-pace"}, input);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_NE(run.output.find("EmuDriver: the emulator refused the cartridge: the add-on refused the cartridge: the add-on's header names no program (length 0)"),
              std::string::npos)
        << run.output;

    testsupport::Picture before, shown, after;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(title, before, error)) << error;
    ASSERT_TRUE(testsupport::readPng(message, shown, error)) << error << "\n" << run.output;
    ASSERT_TRUE(testsupport::readPng(again, after, error)) << error;
    // The message: one panel colour at its four corners, other than what lies
    // around it; light text in its middle and a light button below.
    const int corners[4][2] = {{120, 140}, {520, 140}, {120, 340}, {520, 340}};
    for (const auto& c : corners)
        EXPECT_EQ(std::vector<uint8_t>(&shown.rgb[(size_t(c[1]) * shown.width + c[0]) * 3], &shown.rgb[(size_t(c[1]) * shown.width + c[0]) * 3 + 3]),
                  std::vector<uint8_t>(&shown.rgb[(140 * shown.width + 120) * 3], &shown.rgb[(140 * shown.width + 120) * 3 + 3]))
            << c[0] << ", " << c[1];
    EXPECT_NE(Luma(shown, 120, 140), Luma(shown, 100, 120));
    int text = 0, button = 0;
    for (int y = 200; y < 250; ++y)
        for (int x = 130; x < 510; ++x) text += Luma(shown, x, y) > 200;
    for (int y = 295; y < 325; ++y)
        for (int x = 245; x < 395; ++x) button += Luma(shown, x, y) > 180;
    EXPECT_GT(text, 300) << "the reason's words";
    EXPECT_GT(button, 150 * 30 / 2) << "its button";
    // The title again, with the game's name as before (the rows above its
    // buttons: the focus frame may have moved since).
    ASSERT_EQ(after.width, before.width);
    int differ = 0;
    for (size_t i = 0; i < size_t(before.width) * 160 * 3; ++i) differ += before.rgb[i] != after.rgb[i];
    EXPECT_EQ(differ, 0) << "the title's upper part";
}
} // namespace
