/*
 * Runs consoles on the fixture's endless-loop cartridge and checks how time is shared out within a
 * line and a frame, and what a frame leaves behind. Line splits are tested as a pure calculation
 * without a console; frame totals come from running one per region. Later tests write registers or
 * fields, run frames, then read back counters, interrupt state, reported sizes and pixels. The Z80
 * gets cycles only when out of reset with its bus free, so tests that count them call releaseZ80
 * before the first frame.
 */
#include <gtest/gtest.h>

#include "sarnix/cpu/scZ80.h"
#include "tests/sarnix/ConsoleFixture.h"

namespace
{

struct SegmentCase
{
    const char* name;
    int32_t cyclesPerLine;
    bool fortyColumns;
    // Two ways to split one line, sharing their first part: for Ntsc40, 347 + 19 + 122 and 347 +
    // 112 + 29 both make 488.
    int32_t a, b, c, d, e;
    int32_t z80Visible, z80FirstBlank;
};

class Segments : public testing::TestWithParam<SegmentCase>
{
};

TEST_P(Segments, SplitEachLine)
{
    const SegmentCase& t = GetParam();
    const LineSegments s = SarnixConsole::computeSegments(t.cyclesPerLine, t.fortyColumns);
    EXPECT_EQ(s.a, t.a);
    EXPECT_EQ(s.b, t.b);
    EXPECT_EQ(s.c, t.c);
    EXPECT_EQ(s.d, t.d);
    EXPECT_EQ(s.e, t.e);
    EXPECT_EQ(s.a + s.b + s.c, t.cyclesPerLine);
    EXPECT_EQ(s.a + s.d + s.e, t.cyclesPerLine);
    // The Z80 sums may differ by a cycle between the splits, as in Ntsc40 with 225 and 226. They
    // do not account for a whole frame: 262 lines of 226 give 59212, below the 59659 that
    // FrameTiming expects.
    EXPECT_EQ(s.a2 + s.b2 + s.c2, t.z80Visible);
    EXPECT_EQ(s.a2 + s.d2 + s.e2, t.z80FirstBlank);
}

INSTANTIATE_TEST_SUITE_P(Modes, Segments,
                         testing::Values(SegmentCase{"Ntsc40", 488, true, 347, 19, 122, 112, 29, 225, 226},
                                         SegmentCase{"Ntsc32", 488, false, 346, 20, 122, 107, 35, 226, 226},
                                         SegmentCase{"Pal40", 485, true, 347, 19, 119, 112, 26, 224, 225},
                                         SegmentCase{"Pal32", 485, false, 346, 20, 119, 107, 32, 225, 224}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StandardCase
{
    const char* name;
    int32_t region;
    int32_t lines;
    int32_t visible;
    int32_t m68kPerFrame;
    int32_t z80PerFrame;
    uint8_t version;
};

class FrameTiming : public testing::TestWithParam<StandardCase>
{
};

TEST_P(FrameTiming, HandsOutTheFramesCycles)
{
    const StandardCase& t = GetParam();
    TestConsole tc(t.region);
    SarnixConsole& c = *tc.console;
    EXPECT_EQ(c.linesPerFrame, t.lines);
    EXPECT_EQ(c.vdp.visibleLines, t.visible);
    EXPECT_EQ(c.readIo(0), t.version);
    // Without this the Z80 stays in reset and its frame total would be 0.
    tc.releaseZ80();
    for (int frame = 1; frame <= 3; ++frame)
    {
        c.runFrame();
        // The cycle figures are the same after each frame, so they start afresh per frame, while
        // frameCounter keeps adding up.
        EXPECT_EQ(c.m68k.targetCycles, t.m68kPerFrame);
        EXPECT_EQ(c.z80CyclesThisFrame, t.z80PerFrame);
        EXPECT_EQ(c.frameCounter, static_cast<uint32_t>(frame));
        EXPECT_EQ(c.vdp.currentLine, t.lines - 1);
    }
    // The count is in lines, not CPU cycles: three whole frames plus the current line, which rests
    // on the last one. For Ntsc that is 262 * 3 + 261 = 1047.
    EXPECT_EQ(c.getCycleCount(), int64_t{t.lines} * 3 + t.lines - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Standards, FrameTiming,
    testing::Values(StandardCase{"Ntsc", kRegionOverseas, 262, 224, 262 * 488, 59659, 0x81},
                    StandardCase{"NtscDomestic", kRegionDomestic, 262, 224, 262 * 488, 59659, 0x01},
                    StandardCase{"Pal", kRegionPal, 313, 240, 313 * 485, 70937, 0xC1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, Z80HeldInResetGetsNoCycles)
{
    TestConsole tc;
    tc.console->runFrame();
    EXPECT_EQ(tc.console->z80CyclesThisFrame, 0);
}

TEST(Console, Z80WithItsBusRequestedGetsNoCycles)
{
    TestConsole tc;
    // Reset is released first, so that the bus request alone accounts for the zero.
    tc.releaseZ80();
    tc.console->poke16(0xA11100, 0x0100);
    tc.console->runFrame();
    EXPECT_EQ(tc.console->z80CyclesThisFrame, 0);
}

TEST(Console, VInterruptDisabledStillInterruptsTheZ80)
{
    TestConsole tc;
    tc.releaseZ80();
    tc.console->runFrame();
    EXPECT_EQ(z80.irqLine, 1);
    EXPECT_EQ(tc.console->m68k.irqPending, 0);
    EXPECT_EQ(tc.console->vdp.vintRaised, 1);
}

TEST(Console, VInterruptEnabledRaisesLevelSix)
{
    TestConsole tc;
    // Bit 5 of register 1 enables the 68000's V-interrupt; with it clear, as in the test above,
    // only the Z80 is interrupted.
    tc.console->vdp.regs[1] = 0x20;
    tc.console->runFrame();
    EXPECT_EQ(tc.console->m68k.irqPending, 1);
    EXPECT_EQ(tc.console->m68k.irqLevel, 6u);
    // The loop runs with the mask at 7, so the status flag stays clear.
    EXPECT_EQ(tc.console->vdp.vintFlag, 0);
}

// Display-mode changes reach the host and the line segments from the next frame.
TEST(Console, ModeChangesAreReportedAtTheNextFrame)
{
    // The callback captures nothing, so the list it fills has to be static, and is cleared in case
    // the test is repeated in one process.
    static std::vector<std::pair<int, int>> sizes;
    sizes.clear();
    ConsoleInitParams params;
    params.frameSizeCallback = [](int w, int h) { sizes.emplace_back(w, h); };
    TestConsole tc(kRegionOverseas, params);
    SarnixConsole& c = *tc.console;
    c.poke16(0xC00004, 0x8104); // mode 5, so that register 12 is written
    c.poke16(0xC00004, 0x8C81); // 40 columns
    c.runFrame();
    // A second frame in an unchanged mode must report nothing: four frames run in this test, but
    // only three sizes are expected.
    c.runFrame();
    EXPECT_EQ(c.seg.a, 347);
    c.poke16(0xC00004, 0x8C00); // 32 columns
    EXPECT_EQ(c.seg.a, 347);
    c.runFrame();
    EXPECT_EQ(c.seg.a, 346);
    // 453 is 346 + 107, the parts before the last in the Ntsc32 split, which leaves 35.
    EXPECT_EQ(c.seg.e, 488 - 453);
    c.poke16(0xC00004, 0x810C); // 30 rows
    c.runFrame();
    const std::vector<std::pair<int, int>> expected = {{320, 224}, {256, 224}, {256, 240}};
    EXPECT_EQ(sizes, expected);
}

// The video renders into the slot the flip shows. What it leaves unwritten
// (rows past the visible lines, columns past 32-column mode) reads as the last
// picture had it; the host's working frame seeds the first one.
TEST(Console, OutputSlotsAlternateAndKeepUnrenderedPixels)
{
    TestConsole tc;
    SarnixConsole& c = *tc.console;
    constexpr int kBelow = 230 * kFrameWidth + 5; // below the 224 rendered lines
    constexpr int kRight = 10 * kFrameWidth + 300; // past 256 columns
    EXPECT_EQ(c.flipIndex, -1);
    const uint32_t* first = c.getFrameBuffer();
    EXPECT_EQ(first, c.output[0]);
    EXPECT_TRUE(std::all_of(first, first + kFramePixels, [](uint32_t p) { return p == 0; }));
    c.poke16(0xC00004, 0x8104); // mode 5, so that register 12 is written
    c.poke16(0xC00004, 0x8C00); // 32 columns
    tc.frame[kBelow] = 0x123456;
    tc.frame[kRight] = 0x654321;
    for (int frame = 0; frame < 3; ++frame)
    {
        c.runFrame();
        // Frames 0, 1 and 2 land in slots 0, 1 and 0. As the host's frame is zeroed after the
        // first, the marks can survive later only by being carried from slot to slot.
        EXPECT_EQ(c.getFrameBuffer(), c.output[frame % 2]);
        EXPECT_EQ(c.getFrameBuffer()[kBelow], 0x123456u);
        EXPECT_EQ(c.getFrameBuffer()[kRight], 0x654321u);
        std::fill(tc.frame.begin(), tc.frame.end(), 0u); // read by the first frame only
    }
    c.poke16(0xC00004, 0x8C81); // 40 columns render the whole row
    c.runFrame();
    // Two frames put a 40-column picture in both slots. Column 300 is now drawn over, but row 230
    // is still below the 224 rendered lines and keeps its mark.
    c.runFrame();
    EXPECT_NE(c.getFrameBuffer()[kRight], 0x654321u);
    EXPECT_EQ(c.getFrameBuffer()[kBelow], 0x123456u);
}

TEST(Console, ResetReturnsToTheStartOfAFrame)
{
    TestConsole tc;
    SarnixConsole& c = *tc.console;
    c.runFrame();
    c.poke8(0xFF0001, 0x42);
    c.reset();
    EXPECT_EQ(c.frameCounter, 0u);
    EXPECT_EQ(c.vdp.currentLine, 0);
    EXPECT_EQ(c.peek8(0xFF0001), 0u); // work RAM cleared
    // The program counter comes from the reset vector in the fixture's image.
    EXPECT_EQ(c.m68k.pc, 0x200u);
}

TEST(ConsoleDeathTest, MissingRequiredPointersEndTheProcess)
{
    SarnixConsole c;
    ConsoleInitParams params;
    // A null parameter block is refused with 0, whereas a block lacking its required pointers ends
    // the process. EXPECT_DEATH runs its statement in a child process, so the test itself carries
    // on.
    EXPECT_EQ(c.init(nullptr), 0);
    EXPECT_DEATH(c.init(&params), "init.*sarnix/sarnix");
    EXPECT_DEATH(sarnixInterrupt68k(nullptr, 6), "console!=NULL");
}

} // namespace
