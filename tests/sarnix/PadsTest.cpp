#include "sarnix/bus/pads.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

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
    int write; // kNoWrite, or the byte written to the data port
    int line;
    uint8_t read;
};

constexpr int kNoWrite = -1;
constexpr int kThHigh = 0x40;
constexpr int kThLow = 0x00;
// What a pad with no pressed button that shows reads with TH high and low.
constexpr uint8_t kIdleHigh = 0x7F;
constexpr uint8_t kIdleLow = 0x33;

// TH written high, low, high, ... once per line listed, each read showing no
// pressed button; then the steps of `then`.
std::vector<Step> idleToggles(std::initializer_list<int> lines, std::initializer_list<Step> then = {})
{
    std::vector<Step> steps;
    for (int line : lines)
    {
        const bool high = steps.size() % 2 == 0;
        steps.push_back({high ? kThHigh : kThLow, line, high ? kIdleHigh : kIdleLow});
    }
    steps.insert(steps.end(), then);
    return steps;
}

struct Sequence
{
    const char* name;
    bool sixButton;
    uint8_t control;
    int pressed; // a PadState::Button, or -1
    std::vector<Step> steps;
};

void PrintTo(const Sequence& s, std::ostream* os)
{
    *os << s.name;
}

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
        if (step.write != kNoWrite) pad.write(static_cast<uint8_t>(step.write));
        EXPECT_EQ(pad.read(), step.read) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, PadSequences,
    testing::Values(
        Sequence{"ThreeButtonIdle", false, 0x40, -1, idleToggles({0, 0})},
        Sequence{"ResetReadUsesThLow", false, 0x00, -1, {{kNoWrite, 0, kIdleLow}}},
        Sequence{"UpPressedReadsZeroInBitZero",
                 false,
                 0x40,
                 PadState::kUp,
                 {{kThHigh, 0, 0x7E}, {kThLow, 0, 0x32}}},
        Sequence{"StartPressed", false, 0x40, PadState::kStart, {{kThHigh, 0, kIdleHigh}, {kThLow, 0, 0x13}}},
        Sequence{"ThreeButtonIgnoresPulses", false, 0x40, -1, idleToggles({0, 0, 0, 0, 0, 0, 0, 0})},
        // Third TH low: Start, A, 0000; then C B Mode X Y Z (X pressed); fourth low: four ones.
        Sequence{"SixButtonWithinSixteenLines", true, 0x40, PadState::kX,
                 idleToggles({0, 1, 2, 3, 4}, {{kThLow, 5, 0x30}, {kThHigh, 6, 0x7B}, {kThLow, 7, 0x3F}})},
        Sequence{"SixButtonExtraButtons", true, 0x40, PadState::kMode,
                 idleToggles({100, 100, 100, 100, 100}, {{kThLow, 100, 0x30}, {kThHigh, 100, 0x77}})},
        Sequence{"SixButtonSpreadOverManyLines", true, 0x40, -1,
                 idleToggles({0, 10, 20, 30, 40, 50, 60, 70})},
        Sequence{"SixButtonCountClearsAfterAPause", true, 0x40, -1,
                 idleToggles({0, 0, 0, 0, 40, 40, 40, 40})},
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
