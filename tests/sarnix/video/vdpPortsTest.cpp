// Registers, ports, DMA and counters, driven through the port functions.
#include <gtest/gtest.h>

#include "tests/sarnix/video/vdpHarness.h"

using vdptest::Harness;

namespace
{

// Each test gets its own VDP. The port functions take no VDP argument and act on the one most
// recently set up by a Harness, here h's.
class VdpPorts : public ::testing::Test
{
protected:
    Harness h;
    // Must stay declared after h: members are initialised in order of declaration, and this one
    // reads h.vdp.
    Vdp& v = *h.vdp;
    void SetUp() override { Harness::reg(1, 0x04); } // mode 5: registers 11 and up take effect
};

TEST_F(VdpPorts, RegisterWordWhileCommandPendingIsTheSecondCommandWord)
{
    Harness::reg(1, 0x04);
    vdpWriteControl(0x4000 | 0x0123); // first word: VRAM write, address 0x0123
    // The first word left a half pending, so the register pattern in the top bits is not looked at
    // and register 15 keeps its 0.
    vdpWriteControl(0x8F02);          // looks like "register 15 = 2"
    EXPECT_EQ(v.regs[15], 0);
    EXPECT_EQ(v.controlPending, 0);
    // 0x8F02: CD5..CD2 from bits 7..4 = 0, address bits 15..14 from bits 1..0 = 2.
    EXPECT_EQ(v.address, 0x8123);
    // The code's low two bits came with the first word (0x4123 >> 14 = 1); the second adds
    // nothing, as its bits 7..4 are 0.
    EXPECT_EQ(v.code, 1);
}

TEST_F(VdpPorts, RegistersAboveTenNeedMode5)
{
    Harness::reg(1, 0x00);
    // With bit 2 of register 1 clear the write is dropped, so the value has to be sent again once
    // mode 5 is on.
    Harness::reg(11, 0x03);
    EXPECT_EQ(v.regs[11], 0);
    Harness::reg(1, 0x04);
    Harness::reg(11, 0x03);
    EXPECT_EQ(v.regs[11], 3);
}

TEST_F(VdpPorts, TableBasesFollowTheirRegisters)
{
    // With 0xFF everywhere only the bits a base really uses remain. Plane A keeps 0x38, and 0x38
    // << 10 is 0xE000; the window keeps 0x3E, giving 0xF800; plane B keeps 0x07, and 0x07 << 13 is
    // 0xE000. Sprites keep 0x7F, shifted by 9 to 0xFE00, and H-scroll 0x3F, shifted by 10 to
    // 0xFC00. Register 12 is not set here, so this is the 32-column result.
    Harness::reg(1, 0x04);
    Harness::reg(2, 0xFF);
    Harness::reg(3, 0xFF);
    Harness::reg(4, 0xFF);
    Harness::reg(5, 0xFF);
    Harness::reg(13, 0xFF);
    EXPECT_EQ(v.planeABase, 0xE000);
    EXPECT_EQ(v.windowBase, 0xF800);
    EXPECT_EQ(v.planeBBase, 0xE000);
    EXPECT_EQ(v.spriteBase, 0xFE00);
    EXPECT_EQ(v.hscrollBase, 0xFC00);
}

TEST_F(VdpPorts, CramWordsBecomePaletteColours)
{
    struct Case
    {
        int index;
        uint16_t word;
        uint32_t colour;
    };
    // A CRAM word holds blue, green and red in its nibbles from high to low, the palette red
    // first, and each nibble becomes the high half of a byte. So 0x0A4C (blue A, green 4, red C)
    // becomes 0xC040A0. Unused bits are dropped: 0xFFFF is kept as 0x0EEE and gives 0xE0E0E0.
    const Case cases[] = {
        {0, 0x0EEE, 0xE0E0E0}, {1, 0x0002, 0x200000},  {2, 0x0020, 0x002000},
        {3, 0x0200, 0x000020}, {63, 0xFFFF, 0xE0E0E0}, {17, 0x0A4C, 0xC040A0},
    };
    for (const Case& c : cases)
    {
        Harness::writeCram(c.index, c.word);
        EXPECT_EQ(v.palette[c.index], c.colour) << "entry " << c.index;
        EXPECT_EQ(v.cram[c.index], c.word & 0xEEE) << "entry " << c.index;
    }
    // CRAM addresses wrap at 64 entries and read back through the data port.
    Harness::reg(15, 2);
    // Byte address 0x8A is word 69, and 69 - 64 = 5, so the write lands in entry 5.
    Harness::command(3, 0x80 + 2 * 5);
    vdpWriteData(0x0444);
    EXPECT_EQ(v.cram[5], 0x0444);
    // Code 8 reads CRAM, where code 3 above wrote it.
    Harness::command(8, 2 * 5);
    EXPECT_EQ(vdpReadWord(0), 0x0444);
}

TEST_F(VdpPorts, VsramPastItsEndIsDroppedButTheAddressAdvances)
{
    Harness::reg(15, 2);
    // Address 0x50 is word 40, the first past the 40 entries; 0x4E further down is word 39, the
    // last that takes a write.
    Harness::command(5, 0x50);
    uint16_t before[80];
    // The whole array is compared, beyond the 40 usable entries too, so a write that wrapped or
    // landed past them would show.
    std::copy(v.vsram, v.vsram + 80, before);
    vdpWriteData(0x1234);
    EXPECT_TRUE(std::equal(before, before + 80, v.vsram));
    EXPECT_EQ(v.address, 0x52);
    Harness::command(5, 0x4E);
    vdpWriteData(0x0155);
    EXPECT_EQ(v.vsram[39], 0x0155);
}

TEST_F(VdpPorts, VramWritesAtOddAddressesSwapBytes)
{
    Harness::reg(15, 2);
    // The word goes to the even pair at 0x2000 with its halves exchanged: 0xBB at 0x2000 and 0xAA
    // at 0x2001, not across 0x2001 and 0x2002.
    Harness::command(1, 0x2001);
    vdpWriteData(0xAABB);
    EXPECT_EQ(h.vramByte(0x2000), 0xBB);
    EXPECT_EQ(h.vramByte(0x2001), 0xAA);
    Harness::writeVram(0x3000, {0x1234});
    EXPECT_EQ(h.vramByte(0x3000), 0x12);
    EXPECT_EQ(h.vramByte(0x3001), 0x34);
    Harness::command(0, 0x3000);
    EXPECT_EQ(vdpReadWord(0), 0x1234);
    // The word read has moved the address on, so the command is sent again before the byte read.
    Harness::command(0, 0x3000);
    EXPECT_EQ(vdpReadByte(0), 0x12); // even port: high byte; the address moves on by 2
    EXPECT_EQ(v.address, 0x3002);
}

TEST_F(VdpPorts, FillWritesTheLowByteAtThePartners)
{
    Harness::reg(1, 0x14); // mode 5, DMA enabled
    Harness::reg(15, 1);
    Harness::reg(19, 4);
    Harness::reg(20, 0);
    // The top two bits of register 23 choose the kind of DMA: 0x80 is a fill, 0xC0 a VRAM copy,
    // and a clear bit 7 a transfer from the 68000's bus.
    Harness::reg(23, 0x80);
    // A known background from 16 bytes before the target to 16 after it, so bytes the fill skips
    // can be told from those it writes.
    for (uint32_t a = 0x0FF0; a < 0x1010; ++a)
        v.vram[a ^ 1] = 0x55;
    // The command only arms the fill; the next data write supplies the value and runs it.
    Harness::command(0x21, 0x1000); // VRAM write with CD5
    EXPECT_EQ(v.fillPending, 1);
    vdpWriteData(0xAB12);
    // The data word first leaves 0x12 at offset 0 and 0xAB at 1. The four fill bytes then go to
    // the partners (offset ^ 1) of 1, 2, 3 and 4, which are 0, 3, 2 and 5. So 0xAB survives at 1,
    // and 4, 6 and 7 keep the background.
    const uint8_t expected[8] = {0x12, 0xAB, 0x12, 0x12, 0x55, 0x12, 0x55, 0x55};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(h.vramByte(0x1000 + i), expected[i]) << "byte " << i;
    EXPECT_EQ(v.fillPending, 0);
    EXPECT_EQ(v.dmaLength, 0);
    EXPECT_EQ(v.address, 0x1004);
}

TEST_F(VdpPorts, VramCopyMovesBytes)
{
    Harness::reg(1, 0x14);
    Harness::writeVram(0x4000, {0x0102, 0x0304});
    // Has to follow writeVram, which sets the increment to 2 itself; the copy needs 1 to step byte
    // by byte.
    Harness::reg(15, 1);
    Harness::reg(19, 3);
    Harness::reg(20, 0);
    Harness::reg(21, 0x00);
    Harness::reg(22, 0x40); // source 0x4000
    Harness::reg(23, 0xC0);
    Harness::command(0x30, 0x5001);
    EXPECT_EQ(h.vramByte(0x5001), 0x01);
    EXPECT_EQ(h.vramByte(0x5002), 0x02);
    EXPECT_EQ(h.vramByte(0x5003), 0x03);
    // The copy stays inside VRAM, so the 68000 is not stopped, unlike in the bus transfers below.
    EXPECT_TRUE(h.freezes.empty());
}

// One bus transfer and the single stall it must report to the console. The length is in words,
// with 0 standing for 65,536.
struct DmaStallCase
{
    const char* name;
    bool wide;
    bool pal;
    int code; // 1 VRAM, 3 CRAM, 5 VSRAM
    int length;
    int line; // 224 visible lines
    bool displayOn;
    int cycles;
};

class VdpDmaStall : public ::testing::TestWithParam<DmaStallCase>
{
};

TEST_P(VdpDmaStall, StallsThe68000ByTheTransferTime)
{
    const DmaStallCase& c = GetParam();
    Harness h;
    // 0x40 turns the display on, 0x10 enables DMA and 0x04 selects mode 5; without the middle bit
    // no transfer would start.
    Harness::reg(1, c.displayOn ? 0x54 : 0x14);
    Harness::reg(12, c.wide ? 0x81 : 0x00);
    // Comes after the width is set, because a new width is taken over at the start of a frame.
    vdpBeginFrame();
    h.vdp->pal = c.pal;
    h.vdp->currentLine = c.line;
    Harness::reg(15, 2);
    Harness::reg(19, c.length & 0xFF);
    Harness::reg(20, (c.length >> 8) & 0xFF);
    Harness::reg(21, 0);
    Harness::reg(22, 0);
    Harness::reg(23, 0);
    // Bit 5 of the code makes the command a DMA, so the transfer runs within the second control
    // write.
    Harness::command(c.code | 0x20, 0);
    ASSERT_EQ(h.freezes.size(), 1u);
    EXPECT_EQ(h.freezes[0], c.cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VdpDmaStall,
    ::testing::Values(DmaStallCase{"VramInBlanking40", true, false, 1, 0x100, 230, true, 1218},
                      DmaStallCase{"VramDisplayOff40", true, false, 1, 0x100, 10, false, 1218},
                      DmaStallCase{"VramInBlankingPal", true, true, 1, 0x100, 250, true, 1211},
                      DmaStallCase{"VramInBlanking32", false, false, 1, 0x100, 230, true, 1452},
                      DmaStallCase{"CramInBlanking40", true, false, 3, 0x40, 230, true, 152},
                      DmaStallCase{"VramActiveShort", true, false, 1, 8, 100, true, 433},
                      DmaStallCase{"VramActiveIntoBlanking", true, false, 1, 0x1000, 200, true, 30184},
                      DmaStallCase{"LengthZeroIs64K", true, false, 1, 0, 230, true, 312015}),
    [](const ::testing::TestParamInfo<DmaStallCase>& i) { return std::string(i.param.name); });

TEST_F(VdpPorts, BusDmaCopiesWordsAndWrapsInsideIts128KBlock)
{
    Harness::reg(1, 0x14);
    Harness::reg(15, 2);
    // ROM source at 0x03FFFC: two words, then the source wraps to 0x020000.
    h.romWord(0x03FFFC, 0x1111);
    h.romWord(0x03FFFE, 0x2222);
    h.romWord(0x020000, 0x3333);
    Harness::reg(19, 3);
    Harness::reg(20, 0);
    // The registers hold a word address, so the byte address is shifted by one more: 0x03FFFC
    // gives 0xFE, 0xFF and 0x01. The 0x7F mask on the last keeps bit 7 clear, which would
    // otherwise select a fill or copy.
    Harness::reg(21, (0x03FFFC >> 1) & 0xFF);
    Harness::reg(22, (0x03FFFC >> 9) & 0xFF);
    Harness::reg(23, (0x03FFFC >> 17) & 0x7F);
    Harness::command(0x21, 0x6000);
    Harness::command(0, 0x6000);
    EXPECT_EQ(vdpReadWord(0), 0x1111);
    EXPECT_EQ(vdpReadWord(0), 0x2222);
    EXPECT_EQ(vdpReadWord(0), 0x3333);
    // Only the low 17 bits advance: 0x03FFFC, 0x03FFFE, then 0x020000, leaving the source one word
    // further at 0x020002.
    EXPECT_EQ(v.dmaSource, 0x020002u);
    EXPECT_EQ(v.dmaLength, 0);

    // Work RAM (source bit 23) into CRAM.
    h.ramWord(0xFF00, 0x0E00);
    // Register 20 still holds 0 from the first transfer, so this makes the length one word.
    Harness::reg(19, 1);
    Harness::reg(21, (0xFFFF00 >> 1) & 0xFF);
    Harness::reg(22, (0xFFFF00 >> 9) & 0xFF);
    Harness::reg(23, (0xFFFF00 >> 17) & 0x7F);
    Harness::command(0x23, 2 * 7);
    EXPECT_EQ(v.cram[7], 0x0E00);
    EXPECT_EQ(v.palette[7], 0x0000E0u);
}

TEST_F(VdpPorts, DataWritesPastTheSlotLimitStallThe68000)
{
    Harness::standardMode(true);
    vdpBeginFrame();
    v.currentLine = 50;
    Harness::command(1, 0x8000);
    for (int i = 0; i < 7; ++i)
        vdpWriteData(0); // 14 of 18 slots
    EXPECT_TRUE(h.freezes.empty());
    // Each write past the limit reports a stall of its own, so the list gains two entries instead
    // of one sum.
    vdpWriteData(0);
    vdpWriteData(0);
    EXPECT_EQ(h.freezes, (std::vector<int>{162, 162}));
    v.currentLine = 51; // a new line starts counting afresh
    vdpWriteData(0);
    EXPECT_EQ(h.freezes.size(), 2u);
    v.currentLine = 230; // no stall in blanking
    for (int i = 0; i < 20; ++i)
        vdpWriteData(0);
    EXPECT_EQ(h.freezes.size(), 2u);
}

TEST_F(VdpPorts, StatusFlagsAndTheirClearing)
{
    Harness::standardMode(true);
    vdpBeginFrame();
    // Set by hand, as no line is drawn here. The first status read must return both bits and clear
    // them, which the second read shows.
    v.spriteCollision = 1;
    v.spriteOverflow = 1;
    v.currentLine = 10;
    h.lineCycles = 0;
    uint16_t first = vdpReadStatus();
    EXPECT_EQ(first & 0x60, 0x60);
    EXPECT_EQ(first & 0x200, 0x200); // FIFO empty
    EXPECT_EQ(first & 0x08, 0);
    EXPECT_EQ(vdpReadStatus() & 0x60, 0);

    struct Case
    {
        int line, cycles;
        bool display;
        int vblank, hblank;
    };
    const Case cases[] = {
        {10, 381, true, 0, 0},  {10, 382, true, 0, 1},  {10, 481, true, 0, 1}, {10, 482, true, 0, 0},
        {224, 381, true, 0, 0}, {224, 382, true, 1, 1}, {225, 0, true, 1, 0},  {10, 0, false, 1, 0},
    };
    for (const Case& c : cases)
    {
        Harness::reg(1, c.display ? 0x44 : 0x04);
        v.currentLine = c.line;
        h.lineCycles = c.cycles;
        uint16_t s = vdpReadStatus();
        EXPECT_EQ((s >> 3) & 1, c.vblank) << c.line << "/" << c.cycles;
        EXPECT_EQ((s >> 2) & 1, c.hblank) << c.line << "/" << c.cycles;
        EXPECT_EQ(vdpIsHBlank(), c.hblank == 1);
    }
}

TEST_F(VdpPorts, HVCounterBytes)
{
    struct Case
    {
        bool wide;
        int cycles, line;
        int interlace;
        int v, hc; // hc -1: not checked here
    };
    const Case cases[] = {
        {false, 0, 10, 0, 9, 0x44},     {false, 487, 10, 0, 10, 0x44},  {false, 486, 10, 0, 10, 0x44},
        {false, 1, 0, 0, 255, 0x45},    {true, 0, 10, 0, 9, 0x45},      {true, 471, 10, 0, 10, 0x44},
        {true, 600, 10, 0, 10, 0x44},   {true, -5, 10, 0, 9, 0x45},     {true, 347, 235, 0, 229, -1},
        {true, 346, 235, 0, 234, -1},   {true, 347, 236, 0, 230, -1},   {true, 400, 261, 0, 255, -1},
        {true, 400, 300, 0, 255, -1},   {false, 346, 10, 0, 10, -1},    {false, 345, 10, 0, 9, -1},
        {true, 400, 0x41, 1, 0x82, -1}, {true, 400, 0xC1, 1, 0x83, -1},
    };
    for (const Case& c : cases)
    {
        Harness::reg(1, 0x04);
        Harness::reg(12, (c.wide ? 0x81 : 0) | (c.interlace ? 0x06 : 0));
        vdpBeginFrame();
        v.currentLine = c.line;
        h.lineCycles = c.cycles;
        // Read through another address of the counter than the byte reads, which checks that the
        // two agree.
        const uint16_t word = vdpReadWord(0x0C);
        EXPECT_EQ(vdpReadByte(0x08), c.v) << c.wide << " " << c.cycles << " " << c.line;
        EXPECT_EQ(word >> 8, c.v);
        if (c.hc >= 0)
        {
            EXPECT_EQ(vdpReadByte(0x09), c.hc) << c.wide << " " << c.cycles << " " << c.line;
            EXPECT_EQ(word & 0xFF, c.hc);
        }
    }
}

// The H counter's shape: runs of two or three positions per value, the
// quoted jumps, nothing else.
TEST_F(VdpPorts, HCounterRunsAndJumps)
{
    for (bool wide : {false, true})
    {
        Harness::reg(1, 0x04);
        Harness::reg(12, wide ? 0x81 : 0);
        vdpBeginFrame();
        const int length = wide ? 472 : 488;
        std::vector<int> values, runs;
        for (int p = 0; p < length; ++p)
        {
            h.lineCycles = p;
            int hc = vdpReadByte(0x09);
            // Groups equal neighbours: values gets one entry for each change, runs the number of
            // positions it lasted.
            if (values.empty() || values.back() != hc)
            {
                values.push_back(hc);
                runs.push_back(1);
            }
            else
            {
                ++runs.back();
            }
        }
        std::vector<std::pair<int, int>> jumps;
        for (size_t i = 1; i < values.size(); ++i)
        {
            // Compared modulo 256, so the step from 0xFF to 0x00 is not counted as a jump.
            if (values[i] != ((values[i - 1] + 1) & 0xFF)) jumps.emplace_back(values[i - 1], values[i]);
        }
        if (wide)
        {
            EXPECT_EQ(values.front(), 0x45);
            EXPECT_EQ(values.back(), 0x44);
            EXPECT_EQ(jumps, (std::vector<std::pair<int, int>>{{0xB6, 0xE4}, {0x14, 0x1B}}));
        }
        else
        {
            EXPECT_EQ(values.front(), 0x44);
            EXPECT_EQ(values.back(), 0x44);
            // In 32 columns the value 0x44 spans the line's end: two positions there and one at
            // the start make a run of three. Seen apart, the single position would fail the check
            // of run lengths.
            EXPECT_EQ(runs.front(), 1);
            EXPECT_EQ(runs.back(), 2);
            EXPECT_EQ(jumps, (std::vector<std::pair<int, int>>{{0x93, 0xE9}}));
            runs.front() = 2; // the line's last 0x44 continues at position 0
            runs.back() = 2;
        }
        for (int r : runs)
            EXPECT_TRUE(r == 2 || r == 3) << "run " << r;
    }
}

TEST_F(VdpPorts, UnusedPortsReadTheOpenBusWord)
{
    // Both halves of the word are checked by byte: the even port gives the high one, the odd port
    // the low one.
    EXPECT_EQ(vdpReadWord(0x10), 0x4E71);
    EXPECT_EQ(vdpReadByte(0x1E), 0x4E);
    EXPECT_EQ(vdpReadByte(0x1F), 0x71);
}

TEST_F(VdpPorts, LineInterruptCountsDownAndReloads)
{
    Harness::standardMode(true);
    // A reload value of 2 lets two lines pass before each interrupt, so they come every third
    // line: 2, 5, 8.
    Harness::reg(10, 2);
    Harness::reg(0, 0x14);
    vdpBeginFrame();
    std::vector<int> lines;
    // Runs on to 224, the first blanking line, where the counter is reloaded without having run
    // out.
    for (int line = 0; line <= 224; ++line)
    {
        v.currentLine = line;
        size_t before = h.interrupts.size();
        vdpStepHInt();
        if (h.interrupts.size() != before) lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], 2);
    EXPECT_EQ(lines[1], 5);
    EXPECT_EQ(lines[2], 8);
    EXPECT_EQ(v.hintCounter, 2); // reloaded on the first blanking line
    // Pending until acknowledged: enabling the interrupt again raises it at once.
    Harness::reg(0, 0x04);
    // The list is emptied before the enable bit is set again, so an entry can only come from that
    // write. None of the interrupts raised in the loop was acknowledged, so one is still pending.
    h.interrupts.clear();
    Harness::reg(0, 0x14);
    EXPECT_EQ(h.interrupts, std::vector<int>{4});
    vdpAckInterrupt(4);
    h.interrupts.clear();
    Harness::reg(0, 0x14);
    EXPECT_TRUE(h.interrupts.empty());
}

TEST_F(VdpPorts, FrameInterruptAcknowledgeSetsTheFlag)
{
    Harness::standardMode(true);
    // Puts a frame interrupt in the pending state directly, with its enable bit (0x20 of register
    // 1) still off. Writing 0x64 turns that bit on and must raise level 6 at once.
    v.vintRaised = 1;
    h.interrupts.clear();
    Harness::reg(1, 0x64);
    EXPECT_EQ(h.interrupts, std::vector<int>{6});
    vdpAckInterrupt(6);
    EXPECT_EQ(v.vintRaised, 0);
    EXPECT_EQ(vdpReadStatus() & 0x80, 0x80);
    vdpBeginFrame();
    EXPECT_EQ(vdpReadStatus() & 0x80, 0);
}

TEST_F(VdpPorts, FrameStartReportsModeChanges)
{
    Harness::standardMode(true);
    vdpReset();
    EXPECT_TRUE(vdpBeginFrame()); // forced after reset
    EXPECT_FALSE(vdpBeginFrame());
    Harness::reg(12, 0x00);
    // The return value reports a change since the last frame start, so a second call without one
    // gives false.
    EXPECT_TRUE(vdpBeginFrame());
    EXPECT_EQ(v.activeWidth, 256);
    EXPECT_EQ(v.spritesPerLine, 16);
    Harness::reg(1, 0x4C);
    EXPECT_TRUE(vdpBeginFrame());
    EXPECT_EQ(v.visibleLines, 240);
    EXPECT_FALSE(vdpBeginFrame());
}

TEST_F(VdpPorts, StateRoundTripLeavesNoPendingWrite)
{
    Harness::standardMode(true);
    Harness::writeVram(0x1234 & ~1, {0xBEEF});
    Harness::writeCram(9, 0x0864);
    Harness::writeVsram(3, 0x0123);
    Harness::reg(19, 0x34);
    vdpWriteControl(0x4000); // half a command
    std::vector<uint8_t> block(kVdpStateSize);
    // Must run before the second Harness is made, since that one becomes the VDP the state
    // functions work on.
    vdpGetState(block.data());

    Harness other;
    vdpSetState(block.data());
    Vdp& w = *other.vdp;
    // The block was saved with half a command waiting, yet the loaded VDP has none pending, and
    // saving again gives the same bytes.
    EXPECT_EQ(w.controlPending, 0);
    // Read through v, which still refers to the first VDP although the port functions have moved
    // to the other.
    EXPECT_EQ(w.palette[9], v.palette[9]);
    EXPECT_EQ(w.planeABase, 0xC000);
    EXPECT_EQ(w.spriteBase, 0xD800);
    EXPECT_EQ(w.dmaLength, v.dmaLength);
    std::vector<uint8_t> again(kVdpStateSize);
    vdpGetState(again.data());
    EXPECT_EQ(block, again);
}

TEST_F(VdpPorts, OldSaveImageLoads)
{
    std::vector<uint8_t> image(kVdpOldStateSize);
    image[0x100] = 0x12; // big-endian VRAM word 0x1234 at 0x100
    image[0x101] = 0x34;
    // In this layout a colour takes eight bytes, a VSRAM entry four and a register one, with high
    // bytes first. Colour 2 starts at 16, so its word is at 18 and 19, and entry 1's low byte is
    // at 4 + 3.
    image[65536 + 8 * 2 + 2] = 0x0E;           // colour 2 = 0x0E00
    image[65536 + 512 + 4 * 1 + 3] = 0x77;     // VSRAM entry 1
    image[65536 + 512 + 320 + 256 + 1] = 0x44; // register 1
    image[65536 + 512 + 320 + 256 + 2] = 0x30; // register 2
    vdpSetStateOld(image.data());
    Harness::command(0, 0x100);
    EXPECT_EQ(vdpReadWord(0), 0x1234);
    EXPECT_EQ(v.cram[2], 0x0E00);
    EXPECT_EQ(v.palette[2], 0x0000E0u);
    EXPECT_EQ(v.vsram[1], 0x77);
    // Worked out from the loaded register 2 (0x30 << 10), like the palette entry from its colour:
    // a load has to rebuild both, as the test writes neither into the image.
    EXPECT_EQ(v.planeABase, 0xC000);
}

} // namespace
