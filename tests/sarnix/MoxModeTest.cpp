// The console with its add-on switched on by the 68000 program's enable bit.
#include <gtest/gtest.h>

#include "sarnix/bus/mem68k.h"
#include "tests/sarnix/ConsoleFixture.h"

namespace
{

class MoxMode : public testing::Test
{
protected:
    void SetUp() override
    {
        tc.setWord(0x000000, 0x00FF); // keeps the loop's vectors in ROM
        tc.setWord(0x1000, 0x1234);
        tc.setWord(0x100000 + 0x10, 0xB1B1); // second MiB, for the banked window
        c().poke16(0xA15100, 0x0001);        // adapter enable
    }
    SarnixConsole& c() { return *tc.console; }
    TestConsole tc;
};

TEST_F(MoxMode, EnableBitEntersAddOnMode)
{
    EXPECT_TRUE(c().moxMode);
    EXPECT_EQ(c().m68k.getProgramRegion, Mem68kMoxGetProgramRegion);
    EXPECT_EQ(c().m68k.vectorBase, reinterpret_cast<const uint8_t*>(c().mox.vectors68k));
}

TEST_F(MoxMode, AddOnFramesKeepTheLineBudgets)
{
    tc.releaseZ80();
    c().runFrame();
    EXPECT_EQ(c().m68k.targetCycles, 262 * 488);
    EXPECT_EQ(c().z80CyclesThisFrame, 59659); // 227 a line, then the top-up
    EXPECT_EQ(c().frameCounter, 1u);
    c().runFrame();
    EXPECT_EQ(c().frameCounter, 2u);
}

TEST_F(MoxMode, MapTakesTheAddOnLayout)
{
    c().mox.vectors68k[0x10 / 2] = 0xCAFE;
    EXPECT_EQ(c().peek16(0x000010), 0xCAFEu); // boot vectors over ROM's first 256 bytes
    EXPECT_EQ(c().peek16(0x001000), 0x1234u); // the rest of page 0 is ROM
    EXPECT_EQ(c().peek16(0x400010), 0xCAFEu); // boot vectors
    EXPECT_EQ(c().peek16(0x481000), 0x1234u); // ROM window with the vectors on top
    EXPECT_EQ(c().peek16(0x881000), 0x1234u); // ROM at address - 0x880000
    EXPECT_EQ(c().peek16(0x900010), 0x0000u); // bank 0
    c().poke16(0xA15104, 0x0001);             // bank set 1: the second MiB
    EXPECT_EQ(c().peek16(0x900010), 0xB1B1u);
    EXPECT_EQ(Mem68kMoxGetProgramRegion(0x900010)->mask, 0xFFFFFu);
    EXPECT_EQ(Mem68kMoxGetProgramRegion(0x000010)->mask, 0xFFu);
    EXPECT_EQ(Mem68kMoxGetProgramRegion(0x880000)->mask, 0x7FFFFu);
    EXPECT_EQ(Mem68kMoxGetProgramRegion(0xFF0000)->mask, 0xFFFFu);
}

TEST_F(MoxMode, LevelFourVectorWritesGoToTheAddOn)
{
    c().poke16(0x000070, 0x1122);
    c().poke8(0x000073, 0x44);
    EXPECT_EQ(c().mox.vectors68k[0x70 / 2], 0x1122);
    EXPECT_EQ(c().peek8(0x000073), 0x44u);
    EXPECT_EQ(tc.rom[0x70], 0); // ROM untouched
}

TEST_F(MoxMode, PaletteWritesNeedTheVideoOnThe68000Side)
{
    c().poke16(0xA15202, 0x7C1F);
    EXPECT_EQ(c().peek16(0xA15202), 0x7C1Fu);
    c().mox.fbAccess = 1; // the SH-2 side owns the video
    c().poke16(0xA15202, 0x0000);
    EXPECT_EQ(c().peek16(0xA15202), 0x7C1Fu);
}

} // namespace
