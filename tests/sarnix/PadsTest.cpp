#include "sarnix/bus/pads.h"

#include <gtest/gtest.h>

#include "tests/sarnix/ConsoleFixture.h"

namespace
{

// A pad on a console whose line count the test moves.
class Pads : public testing::Test
{
protected:
    void SetUp() override
    {
        pad.console = tc.console.get();
        pad.reset();
    }
    void atLine(int line) { tc.console->vdp.currentLine = line; }
    TestConsole tc;
    PadState pad;
};

// One step of a port's life: a data write (or none), then the read expected.
struct Step
{
    int write; // -1: no write
    int line;
    uint8_t read;
};

struct Sequence
{
    const char* name;
    bool sixButton;
    uint8_t control;
    int pressed; // a PadState::Button, or -1
    std::vector<Step> steps;
};

class PadSequences : public Pads, public testing::WithParamInterface<Sequence>
{
};

TEST_P(PadSequences, ReadAsTheSelectLineAndPulsesSay)
{
    const Sequence& s = GetParam();
    pad.sixButton = s.sixButton;
    pad.control = s.control;
    if (s.pressed >= 0) pad.buttons[s.pressed] = 0;
    int i = 0;
    for (const Step& step : s.steps)
    {
        atLine(step.line);
        if (step.write >= 0) pad.write(static_cast<uint8_t>(step.write));
        EXPECT_EQ(pad.read(), step.read) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, PadSequences,
    testing::Values(
        Sequence{"ThreeButtonIdle", false, 0x40, -1, {{0x40, 0, 0x7F}, {0x00, 0, 0x33}}},
        Sequence{"ResetReadUsesThLow", false, 0x00, -1, {{-1, 0, 0x33}}},
        Sequence{
            "UpPressedReadsZeroInBitZero", false, 0x40, PadState::kUp, {{0x40, 0, 0x7E}, {0x00, 0, 0x32}}},
        Sequence{"StartPressed", false, 0x40, PadState::kStart, {{0x40, 0, 0x7F}, {0x00, 0, 0x13}}},
        Sequence{"ThreeButtonIgnoresPulses",
                 false,
                 0x40,
                 -1,
                 {{0x40, 0, 0x7F},
                  {0x00, 0, 0x33},
                  {0x40, 0, 0x7F},
                  {0x00, 0, 0x33},
                  {0x40, 0, 0x7F},
                  {0x00, 0, 0x33},
                  {0x40, 0, 0x7F},
                  {0x00, 0, 0x33}}},
        Sequence{"SixButtonWithinSixteenLines",
                 true,
                 0x40,
                 PadState::kX,
                 {{0x40, 0, 0x7F},
                  {0x00, 1, 0x33},
                  {0x40, 2, 0x7F},
                  {0x00, 3, 0x33},
                  {0x40, 4, 0x7F},
                  {0x00, 5, 0x30},   // third low: Start, A, 0000
                  {0x40, 6, 0x7B},   // C B Mode X Y Z, X pressed
                  {0x00, 7, 0x3F}}}, // fourth low: four ones
        Sequence{"SixButtonExtraButtons",
                 true,
                 0x40,
                 PadState::kMode,
                 {{0x40, 100, 0x7F},
                  {0x00, 100, 0x33},
                  {0x40, 100, 0x7F},
                  {0x00, 100, 0x33},
                  {0x40, 100, 0x7F},
                  {0x00, 100, 0x30},
                  {0x40, 100, 0x77}}},
        Sequence{"SixButtonSpreadOverManyLines",
                 true,
                 0x40,
                 -1,
                 {{0x40, 0, 0x7F},
                  {0x00, 10, 0x33},
                  {0x40, 20, 0x7F},
                  {0x00, 30, 0x33},
                  {0x40, 40, 0x7F},
                  {0x00, 50, 0x33},
                  {0x40, 60, 0x7F},
                  {0x00, 70, 0x33}}},
        Sequence{"SixButtonCountClearsAfterAPause",
                 true,
                 0x40,
                 -1,
                 {{0x40, 0, 0x7F},
                  {0x00, 0, 0x33},
                  {0x40, 0, 0x7F},
                  {0x00, 0, 0x33},
                  {0x40, 40, 0x7F},
                  {0x00, 40, 0x33},
                  {0x40, 40, 0x7F},
                  {0x00, 40, 0x33}}},
        Sequence{"OutputBitsReadTheLatch", false, 0x4F, -1, {{0x4A, 0, 0x7A}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pads, AnAbsentPadReadsAllOnes)
{
    pad.present = false;
    pad.control = 0x40;
    for (int v : {0x00, 0x40, 0x7F})
    {
        pad.write(static_cast<uint8_t>(v));
        EXPECT_EQ(pad.read(), 0xFF);
    }
}

TEST_F(Pads, RecordsMapEveryButton)
{
    // Record index -> the port's button it sets.
    const PadState::Button expected[12] = {
        PadState::kA,     PadState::kB,    PadState::kC,  PadState::kX,    PadState::kY,    PadState::kZ,
        PadState::kStart, PadState::kMode, PadState::kUp, PadState::kDown, PadState::kLeft, PadState::kRight};
    for (int i = 0; i < kPadRecordSize; ++i)
    {
        uint8_t record[kPadRecordSize] = {};
        record[i] = 1;
        pad.setFromRecord(record);
        for (int b = 0; b < PadState::kButtonCount; ++b)
        {
            EXPECT_EQ(pad.buttons[b], b == expected[i] ? 0 : 1) << "record byte " << i;
        }
    }
}

TEST(ConsolePads, IoAreaReachesBothPorts)
{
    TestConsole tc;
    SarnixConsole& c = *tc.console;
    uint8_t pressB[kPadRecordSize] = {};
    pressB[kPadRecordB] = 1;
    c.setInputs(pressB, pressB);
    c.poke8(0xA10009, 0x40); // pad 1 control
    c.poke8(0xA1000B, 0x40);
    EXPECT_EQ(c.peek8(0xA10009), 0x40u);
    c.poke8(0xA10003, 0x40);
    EXPECT_EQ(c.peek8(0xA10003), 0x6Fu); // B in bit 4
    c.poke16(0xA10004, 0x40);            // word write: low byte
    EXPECT_EQ(c.peek16(0xA10004), 0x6Fu);
    uint8_t none[kPadRecordSize] = {};
    c.setPad2(none);
    EXPECT_EQ(c.peek8(0xA10005), 0x7Fu);
    EXPECT_EQ(c.peek8(0xA10003), 0x6Fu);
}

TEST(ConsolePads, AbsentPadAndSixButtonFlagsComeFromInit)
{
    ConsoleInitParams params;
    params.pad2Present = false;
    params.pad1SixButton = true;
    TestConsole tc(kRegionOverseas, params);
    EXPECT_TRUE(tc.console->pad1->sixButton);
    EXPECT_EQ(tc.console->peek8(0xA10005), 0xFFu);
    tc.console->setSixButton(false);
    EXPECT_FALSE(tc.console->pad1->sixButton);
    EXPECT_FALSE(tc.console->pad2->sixButton);
}

} // namespace
