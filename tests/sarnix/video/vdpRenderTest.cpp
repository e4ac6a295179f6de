// The line renderer driven directly: planes, scrolling, window, sprites and
// their limits, shadow/highlight and the 32-column copy-out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/sarnix/video/vdpHarness.h"

using vdptest::Harness;

namespace
{

constexpr uint32_t kPlaneA = 0xC000, kPlaneB = 0xE000, kWindow = 0xB000, kSprites = 0xD800, kHScroll = 0xDC00;

class VdpRender : public ::testing::Test
{
protected:
    Harness h;
    Vdp& v = *h.vdp;

    void SetUp() override
    {
        Harness::standardMode(true);
        // Palette line p, colour c = a distinct colour per (p, c).
        for (int i = 1; i < 64; ++i)
            Harness::writeCram(i, uint16_t(((i & 7) << 1) | ((i >> 3) & 7) << 5 | 0x200));
        Harness::writeCram(0, 0x0000);
    }

    // Pattern n filled with one colour value.
    static void solidPattern(int n, int value)
    {
        std::vector<uint16_t> words(16, uint16_t(value * 0x1111));
        Harness::writeVram(uint32_t(n * 32), words);
    }
    // Pattern n with pixel x of every row = values[x].
    static void rowPattern(int n, uint32_t row)
    {
        std::vector<uint16_t> words;
        for (int r = 0; r < 8; ++r)
        {
            words.push_back(uint16_t(row >> 16));
            words.push_back(uint16_t(row));
        }
        Harness::writeVram(uint32_t(n * 32), words);
    }
    // Every cell of a 64x32 plane with one name word.
    static void fillPlane(uint32_t base, uint16_t name)
    {
        Harness::writeVram(base, std::vector<uint16_t>(64 * 32, name));
    }
    static void sprite(int i, int x, int y, int w, int hgt, int link, uint16_t attr)
    {
        Harness::writeVram(
            kSprites + uint32_t(i) * 8,
            {uint16_t(y + 128), uint16_t((w - 1) << 10 | (hgt - 1) << 8 | link), attr, uint16_t(x + 128)});
    }
    uint32_t colour(int paletteLine, int value) const { return v.palette[paletteLine * 16 + value]; }
};

TEST_F(VdpRender, PlanesLayerOverTheBackdropByPriority)
{
    Harness::reg(7, 0x05);
    solidPattern(1, 3);
    solidPattern(2, 4);
    fillPlane(kPlaneB, 0x2001);                            // palette 1, pattern 1
    Harness::writeVram(kPlaneA, {0x4002, 0x0000, 0xC002}); // col 0 low, col 2 high, palette 2
    Harness::writeVram(kPlaneB + 2 * 2, {0xA001});         // col 2 of B high, palette 1
    h.renderFrame();
    EXPECT_EQ(h.pixel(0, 0), colour(2, 4));  // A low over B low
    EXPECT_EQ(h.pixel(8, 0), colour(1, 3));  // A empty: B shows
    EXPECT_EQ(h.pixel(16, 0), colour(2, 4)); // A high over B high
    fillPlane(kPlaneB, 0);
    h.renderFrame();
    EXPECT_EQ(h.pixel(8, 0), v.palette[5]); // backdrop
}

TEST_F(VdpRender, DisplayOffShowsOnlyTheBackdrop)
{
    Harness::reg(7, 0x21);
    solidPattern(1, 3);
    fillPlane(kPlaneA, 0x0001);
    Harness::reg(1, 0x04);
    h.renderFrame();
    EXPECT_EQ(h.pixel(100, 100), v.palette[0x21]);
}

TEST_F(VdpRender, HorizontalScrollModes)
{
    rowPattern(1, 0x12345678);
    fillPlane(kPlaneA, 0x0001);
    // Whole-screen value at entry 0, per-line values after it.
    for (int line = 0; line < 16; ++line)
        Harness::writeVram(kHScroll + uint32_t(line) * 4, {uint16_t(line + 1)});
    struct Case
    {
        int mode;
        int line;
        int scroll;
    };
    // Mode 2 takes one value per 8 lines, mode 3 one per line, mode 1 repeats every 8 lines.
    const Case cases[] = {{0, 5, 1}, {2, 0, 1}, {2, 7, 1}, {2, 8, 9}, {2, 15, 9}, {3, 5, 6}, {1, 13, 6}};
    for (const Case& c : cases)
    {
        Harness::reg(11, c.mode);
        h.renderFrame();
        // A scroll of s moves the plane right: screen x shows plane pixel (x - s) mod 8.
        for (int x = 0; x < 16; ++x)
        {
            int value = ((x - c.scroll) % 8 + 8) % 8 + 1;
            EXPECT_EQ(h.pixel(x, c.line), colour(0, value))
                << "mode " << c.mode << " line " << c.line << " x " << x;
        }
    }
}

TEST_F(VdpRender, VerticalScrollWholeAndPerColumnPair)
{
    solidPattern(1, 1);
    solidPattern(2, 2);
    fillPlane(kPlaneA, 0x0001);
    Harness::writeVram(kPlaneA + 64 * 2 * 4, std::vector<uint16_t>(64, 0x0002)); // row 4 of tiles
    Harness::writeVsram(0, 32); // plane A moved up by 32 lines: row 4 at screen row 0
    h.renderFrame();
    EXPECT_EQ(h.pixel(0, 0), colour(0, 2));
    EXPECT_EQ(h.pixel(0, 8), colour(0, 1));
    Harness::reg(11, 0x04); // per 2-column scroll
    Harness::writeVsram(0, 0);
    Harness::writeVsram(2, 32); // pair 1 (columns 2, 3) of plane A
    h.renderFrame();
    EXPECT_EQ(h.pixel(0, 0), colour(0, 1));
    EXPECT_EQ(h.pixel(16, 0), colour(0, 2));
    EXPECT_EQ(h.pixel(31, 0), colour(0, 2));
    EXPECT_EQ(h.pixel(32, 0), colour(0, 1));
}

// Interlace-double lines scroll by half the V-scroll value, whole or each
// column pair's.
TEST_F(VdpRender, InterlaceDoubleHalvesTheVerticalScroll)
{
    Harness::reg(12, 0x87); // 40 columns, interlace double: 64 bytes a pattern
    Harness::writeVram(64, std::vector<uint16_t>(32, 0x1111));
    Harness::writeVram(128, std::vector<uint16_t>(32, 0x2222));
    fillPlane(kPlaneA, 0x0001);
    Harness::writeVram(kPlaneA + 64 * 2 * 4, std::vector<uint16_t>(64, 0x0002)); // row 4 of tiles
    for (const bool perPair : {false, true})
    {
        Harness::reg(11, perPair ? 0x04 : 0x00);
        Harness::writeVsram(0, perPair ? 0 : 64);
        Harness::writeVsram(2, 64); // pair 1 (columns 2, 3) of plane A
        h.renderFrame();
        EXPECT_EQ(h.pixel(0, 0), colour(0, perPair ? 1 : 2)) << perPair;
        EXPECT_EQ(h.pixel(16, 0), colour(0, 2)) << perPair;
        EXPECT_EQ(h.pixel(16, 8), colour(0, 1)) << perPair;
        EXPECT_EQ(h.pixel(32, 0), colour(0, perPair ? 1 : 2)) << perPair;
    }
}

TEST_F(VdpRender, FlipsReverseTilePixels)
{
    std::vector<uint16_t> words;
    for (int r = 0; r < 8; ++r)
    {
        words.push_back(uint16_t(r == 0 ? 0x1000 : 0x2000));
        words.push_back(0);
    }
    Harness::writeVram(32, words); // pattern 1: pixel 0 set, colour 1 in row 0 and 2 below
    Harness::writeVram(kPlaneA, {0x0001, 0x0801, 0x1001, 0x1801});
    h.renderFrame();
    EXPECT_EQ(h.pixel(0, 0), colour(0, 1));
    EXPECT_EQ(h.pixel(15, 0), colour(0, 1)); // H flip
    EXPECT_EQ(h.pixel(16, 7), colour(0, 1)); // V flip
    EXPECT_EQ(h.pixel(16, 0), colour(0, 2));
    EXPECT_EQ(h.pixel(31, 7), colour(0, 1)); // both
}

TEST_F(VdpRender, WindowSplitsAndWholeLines)
{
    solidPattern(1, 1);
    solidPattern(2, 2);
    fillPlane(kPlaneA, 0x0001);
    Harness::writeVram(kWindow, std::vector<uint16_t>(64 * 30, 0x0002));
    Harness::reg(17, 0x80 | 5);        // window from column 10 to the right edge
    Harness::writeVram(kHScroll, {3}); // fine scroll must not leak past the split
    h.renderFrame();
    EXPECT_EQ(h.pixel(79, 50), colour(0, 1));
    EXPECT_EQ(h.pixel(80, 50), colour(0, 2));
    EXPECT_EQ(h.pixel(319, 50), colour(0, 2));
    Harness::reg(17, 5); // window on the left: columns 0 to 9
    h.renderFrame();
    EXPECT_EQ(h.pixel(0, 50), colour(0, 2));
    EXPECT_EQ(h.pixel(79, 50), colour(0, 2));
    EXPECT_EQ(h.pixel(90, 50), colour(0, 1));
    Harness::reg(17, 0);
    Harness::reg(18, 2); // window on lines 0 to 15
    h.renderFrame();
    EXPECT_EQ(h.pixel(100, 15), colour(0, 2));
    EXPECT_EQ(h.pixel(100, 16), colour(0, 1));
    Harness::reg(18, 0x82); // window from line 16 down
    h.renderFrame();
    EXPECT_EQ(h.pixel(100, 15), colour(0, 1));
    EXPECT_EQ(h.pixel(100, 16), colour(0, 2));
}

TEST_F(VdpRender, ThirtyTwoColumnModeLeavesTheRightOfTheRowAlone)
{
    Harness::standardMode(false);
    Harness::reg(7, 0x03);
    for (uint32_t& p : h.frame)
        p = Harness::kGuardValue;
    h.renderFrame();
    EXPECT_EQ(v.activeWidth, 256);
    for (int y : {0, 100, 223})
    {
        EXPECT_EQ(h.pixel(0, y), v.palette[3]);
        EXPECT_EQ(h.pixel(255, y), v.palette[3]);
        for (int x = 256; x < 320; ++x)
            ASSERT_EQ(h.pixel(x, y), Harness::kGuardValue) << x << "," << y;
    }
}

TEST_F(VdpRender, SpritesPerLineLimit)
{
    solidPattern(1, 5);
    for (int i = 0; i < 21; ++i)
        sprite(i, 10 * i, 20, 1, 1, i + 1 < 21 ? i + 1 : 0, 0x0001);
    h.renderFrame();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(h.pixel(10 * i, 20), colour(0, 5)) << "sprite " << i;
    EXPECT_EQ(h.pixel(200, 20), v.palette[0]);
    EXPECT_EQ(vdpReadStatus() & 0x40, 0x40);
    // 32-column mode: 16 per line.
    Harness::standardMode(false);
    h.renderFrame();
    EXPECT_EQ(h.pixel(150, 20), colour(0, 5));
    EXPECT_EQ(h.pixel(160, 20), v.palette[0]);
}

TEST_F(VdpRender, SpriteDotLimitCutsTheCrossingSprite)
{
    for (int p = 0; p < 16; ++p)
        solidPattern(16 + p, 6);
    // Nine 32-pixel sprites, one of 16 (304 pixels) and one of 32 that crosses 320.
    int i = 0;
    for (; i < 9; ++i)
        sprite(i, 0, 40, 4, 1, i + 1, 0x0010);
    sprite(9, 0, 40, 2, 1, 10, 0x0010);
    sprite(10, 100, 40, 4, 1, 0, 0x2010);
    h.renderFrame();
    EXPECT_EQ(h.pixel(100, 40), colour(1, 6));
    EXPECT_EQ(h.pixel(115, 40), colour(1, 6));
    EXPECT_EQ(h.pixel(116, 40), v.palette[0]);
    EXPECT_EQ(h.pixel(131, 40), v.palette[0]);
    EXPECT_EQ(vdpReadStatus() & 0x40, 0x40);
    EXPECT_EQ(h.pixel(116, 39), v.palette[0]);
}

// Off-screen sprites count towards the dot limit, so the cut of the crossing
// sprite can reach far left of it and span most of the line.
TEST_F(VdpRender, DotLimitReachedThroughOffScreenSpritesHidesTheCrossingSprite)
{
    for (int p = 0; p < 16; ++p)
        solidPattern(16 + p, 6);
    int i = 0;
    for (; i < 12; ++i)
        sprite(i, -100, 40, 4, 1, i + 1, 0x0010);
    sprite(i, 100, 40, 4, 1, 0, 0x0010);
    h.renderFrame();
    for (int x = 100; x < 132; ++x)
        EXPECT_EQ(h.pixel(x, 40), v.palette[0]) << "x " << x;
    EXPECT_EQ(vdpReadStatus() & 0x40, 0x40);
    for (int g = 0; g < Harness::kGuard; ++g)
        ASSERT_EQ(h.frame[size_t(kVdpFrameWidth) * kVdpFrameHeight + size_t(g)], Harness::kGuardValue);
}

TEST_F(VdpRender, OverlappingSpritesCollideAndTheEarlierWins)
{
    solidPattern(1, 1);
    solidPattern(2, 2);
    sprite(0, 50, 60, 1, 1, 1, 0x0001);
    sprite(1, 54, 60, 1, 1, 0, 0x0002);
    h.renderFrame();
    EXPECT_EQ(h.pixel(54, 60), colour(0, 1));
    EXPECT_EQ(h.pixel(61, 60), colour(0, 2));
    EXPECT_EQ(vdpReadStatus() & 0x20, 0x20);
    EXPECT_EQ(vdpReadStatus() & 0x20, 0);
}

TEST_F(VdpRender, SpritePriorityAgainstPlanes)
{
    solidPattern(1, 1);
    solidPattern(2, 2);
    solidPattern(3, 2);
    Harness::writeVram(kPlaneA, {0x8001, 0x0001}); // col 0 high, col 1 low
    sprite(0, 0, 0, 2, 1, 1, 0x0002);              // low sprite over cols 0-1
    sprite(1, 0, 8, 2, 1, 0, 0x8002);              // high sprite on row 1
    Harness::writeVram(kPlaneA + 128, {0x8001, 0x0001});
    h.renderFrame();
    EXPECT_EQ(h.pixel(0, 0), colour(0, 1)); // high plane over low sprite
    EXPECT_EQ(h.pixel(8, 0), colour(0, 2)); // low sprite over low plane
    EXPECT_EQ(h.pixel(0, 8), colour(0, 2)); // high sprite over high plane
}

TEST_F(VdpRender, MaskingSpriteHidesLaterSpritesOnlyBehindAnEarlierOne)
{
    solidPattern(1, 1);
    solidPattern(2, 2);
    solidPattern(3, 2);
    sprite(0, 200, 10, 1, 1, 1, 0x0001);  // lines 10-17
    sprite(1, -128, 10, 1, 2, 2, 0x0001); // raw x 0, lines 10-25, not first and not last
    sprite(2, 50, 10, 1, 2, 0, 0x0002);   // lines 10-25
    h.renderFrame();
    EXPECT_EQ(h.pixel(50, 12), v.palette[0]); // masked: sprite 0 shares the line
    EXPECT_EQ(h.pixel(200, 12), colour(0, 1));
    EXPECT_EQ(h.pixel(50, 20), colour(0, 2)); // no earlier sprite on this line
}

TEST_F(VdpRender, ShadowHighlight)
{
    Harness::reg(12, 0x89); // 40 columns, shadow/highlight
    solidPattern(1, 1);
    solidPattern(2, 14);
    solidPattern(3, 15);
    Harness::writeVram(kPlaneA, {0x0001, 0x8001, 0x0001, 0x0001});
    sprite(0, 16, 0, 1, 1, 1, 0x6002); // palette 3 colour 14: highlight operator
    sprite(1, 24, 0, 1, 1, 0, 0x6003); // palette 3 colour 15: shadow operator
    h.renderFrame();
    const uint32_t c = colour(0, 1);
    EXPECT_EQ(h.pixel(0, 0), c >> 1);  // low plane: shadowed
    EXPECT_EQ(h.pixel(8, 0), c);       // high plane: normal
    EXPECT_EQ(h.pixel(16, 0), c);      // highlight lifts the shadow
    EXPECT_EQ(h.pixel(24, 0), c >> 1); // shadow on shadow stays
    EXPECT_EQ(h.pixel(8, 1), c);
}

TEST_F(VdpRender, EmptyHighPriorityTilesLiftTheShadow)
{
    solidPattern(1, 1);
    fillPlane(kPlaneB, 0x0001); // low: shadowed in shadow/highlight mode
    // Pattern 5 is all transparent: high, low, high on plane A columns 0-2,
    // and the same on the window's first columns (window right of column 20).
    Harness::writeVram(kPlaneA, {0x8005, 0x0005, 0x8005});
    Harness::writeVram(kWindow + 20 * 2, {0x8005, 0x0005, 0x8005});
    Harness::reg(17, 0x80 | 10);
    const uint32_t c = colour(0, 1);
    struct Case
    {
        int reg12;
        uint32_t high, low; // under the high and the low empty tiles
    };
    for (const Case& k : {Case{0x81, c, c}, Case{0x89, c, c >> 1}})
    {
        Harness::reg(12, k.reg12);
        h.renderFrame();
        for (int x0 : {0, 160})
        {
            SCOPED_TRACE(testing::Message() << "register 12 " << k.reg12 << ", x " << x0);
            EXPECT_EQ(h.pixel(x0 + 3, 5), k.high);
            EXPECT_EQ(h.pixel(x0 + 11, 5), k.low);
            EXPECT_EQ(h.pixel(x0 + 19, 5), k.high);
        }
    }
}

// Under a shadow operator sprite the plane's empty high tiles keep the pixel
// dark, the window's lift it; elsewhere on the line both lift. The same on a
// line whose plane B mixes high and low tiles all along, as random names do.
TEST_F(VdpRender, EmptyHighWindowTilesLiftWhatAShadowSpriteDarkened)
{
    Harness::reg(12, 0x89);
    solidPattern(1, 1);
    solidPattern(3, 15);
    Harness::writeVram(kPlaneA, std::vector<uint16_t>(8, 0x8005));
    Harness::writeVram(kWindow + 20 * 2, std::vector<uint16_t>(8, 0x8005));
    Harness::reg(17, 0x80 | 10);
    sprite(0, 8, 0, 1, 1, 1, 0x6003);   // palette 3 colour 15: shadow operator
    sprite(1, 168, 0, 1, 1, 0, 0x6003); // on the window's second column
    const uint32_t c = colour(0, 1);
    for (const bool mixed : {false, true})
    {
        SCOPED_TRACE(mixed ? "plane B mixed" : "plane B low");
        std::vector<uint16_t> names(64 * 32, 0x0001);
        for (size_t i = 0; mixed && i < names.size(); ++i)
        {
            const size_t column = i % 64;
            if (column % 2 == 0 && ((column >= 4 && column < 16) || column >= 24)) names[i] = 0x8001;
        }
        Harness::writeVram(kPlaneB, names);
        h.renderFrame();
        EXPECT_EQ(h.pixel(3, 2), c);
        EXPECT_EQ(h.pixel(11, 2), c >> 1) << "the plane's tile over the sprite";
        EXPECT_EQ(h.pixel(163, 2), c);
        EXPECT_EQ(h.pixel(171, 2), c) << "the window's tile over the sprite";
    }
}

// Rows of a pattern already drawn on one line, rewritten before the next by
// each of the ways VRAM is written: the next line shows the new rows, on a
// plane and on a sprite, in the plain mode and in shadow/highlight.
TEST_F(VdpRender, PatternsRewrittenBetweenLinesShowOnTheNextLine)
{
    // Row 1 of pattern 1 is at 0x24; pattern 2 holds the new rows for the copy.
    constexpr uint32_t kRow = 0x24, kNewRows = 0x40;
    const auto byPort = [] { Harness::writeVram(kRow, {0x5555, 0x5555}); };
    const auto byBusDma = [this]
    {
        h.ramWord(0x100, 0x5555);
        h.ramWord(0x102, 0x5555);
        Harness::reg(15, 2);
        Harness::reg(19, 2);
        Harness::reg(20, 0);
        Harness::reg(21, (0xFF0100 >> 1) & 0xFF);
        Harness::reg(22, (0xFF0100 >> 9) & 0xFF);
        Harness::reg(23, (0xFF0100 >> 17) & 0x7F);
        Harness::command(0x21, kRow);
    };
    const auto byFill = []
    {
        Harness::reg(15, 1);
        Harness::reg(19, 3);
        Harness::reg(20, 0);
        Harness::reg(23, 0x80);
        Harness::command(0x21, kRow);
        vdpWriteData(0x5555);
    };
    const auto byCopy = []
    {
        Harness::reg(15, 1);
        Harness::reg(19, 4);
        Harness::reg(20, 0);
        Harness::reg(21, kNewRows & 0xFF);
        Harness::reg(22, kNewRows >> 8);
        Harness::reg(23, 0xC0);
        Harness::command(0x30, kRow);
    };
    const auto byState = [this]
    {
        std::vector<uint8_t> block(kVdpStateSize);
        vdpGetState(block.data());
        std::memset(block.data() + kRow, 0x55, 4); // VRAM leads the block
        vdpSetState(block.data());
    };
    const auto byOldState = [this]
    {
        // VRAM, CRAM, VSRAM (big-endian, one entry per 8 and 4 bytes), registers.
        std::vector<uint8_t> image(kVdpOldStateSize);
        for (uint32_t a = 0; a < 0x10000; ++a)
            image[a] = h.vramByte(a);
        std::memset(image.data() + kRow, 0x55, 4);
        for (int i = 0; i < 64; ++i)
        {
            image[65536 + 8 * i + 2] = uint8_t(v.cram[i] >> 8);
            image[65536 + 8 * i + 3] = uint8_t(v.cram[i]);
        }
        std::memcpy(image.data() + 65536 + 512 + 320 + 256, v.regs, 24);
        vdpSetStateOld(image.data());
    };
    struct Way
    {
        const char* name;
        std::function<void()> rewrite;
    };
    const Way ways[] = {{"port", byPort}, {"68000 DMA", byBusDma}, {"fill", byFill},
                        {"copy", byCopy}, {"state", byState},      {"old state", byOldState}};
    for (const bool shadow : {false, true})
    {
        for (const bool onSprite : {false, true})
        {
            for (const Way& way : ways)
            {
                SCOPED_TRACE(testing::Message() << way.name << (shadow ? ", shadow/highlight" : ", plain")
                                                << (onSprite ? ", sprite" : ", plane"));
                Harness::standardMode(true);
                Harness::reg(1, 0x54); // DMA on
                Harness::reg(12, shadow ? 0x89 : 0x81);
                solidPattern(1, 3);
                solidPattern(2, 5);
                fillPlane(kPlaneA, onSprite ? 0 : 0x8001); // high: normal intensity in shadow/highlight
                sprite(0, 0, 0, 1, 1, 0, onSprite ? 0x8001 : 0);
                vdpBeginFrame();
                v.currentLine = 0;
                vdpRenderLine();
                EXPECT_EQ(h.pixel(4, 0), colour(0, 3));
                way.rewrite();
                v.currentLine = 1;
                vdpRenderLine();
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(h.pixel(x, 1), colour(0, 5)) << "x " << x;
            }
        }
    }
}

TEST_F(VdpRender, SpriteCacheFollowsTableWrites)
{
    solidPattern(1, 1);
    sprite(0, 30, 30, 1, 1, 0, 0x0001);
    h.renderFrame();
    EXPECT_EQ(h.pixel(30, 30), colour(0, 1));
    // Moving it mid-frame is seen from the next line on.
    vdpBeginFrame();
    v.currentLine = 0;
    vdpRenderLine();
    sprite(0, 30, 40, 1, 1, 0, 0x0001);
    for (int line = 1; line < 224; ++line)
    {
        v.currentLine = line;
        vdpRenderLine();
    }
    EXPECT_EQ(h.pixel(30, 30), v.palette[0]);
    EXPECT_EQ(h.pixel(30, 40), colour(0, 1));
}

// Lines that the same sprites cover share their sprite list, yet each one
// sets the overflow flag again, and a table written between them is seen on
// the next: here the crossing sprite moves, and its cut with it.
TEST_F(VdpRender, LinesOfTheSameSpritesFollowTheOverflowAndTheTable)
{
    for (int p = 0; p < 16; ++p)
        solidPattern(16 + p, 6);
    for (int i = 0; i < 9; ++i)
        sprite(i, 0, 40, 4, 1, i + 1, 0x0010);
    sprite(9, 0, 40, 2, 1, 10, 0x0010);
    sprite(10, 100, 40, 4, 1, 0, 0x2010);
    vdpBeginFrame();
    v.currentLine = 40;
    vdpRenderLine();
    EXPECT_EQ(vdpReadStatus() & 0x40, 0x40);
    v.currentLine = 41;
    vdpRenderLine();
    EXPECT_EQ(vdpReadStatus() & 0x40, 0x40) << "the second line of the same sprites";
    EXPECT_EQ(h.pixel(115, 41), colour(1, 6));
    EXPECT_EQ(h.pixel(116, 41), v.palette[0]);
    sprite(10, 200, 40, 4, 1, 0, 0x2010);
    v.currentLine = 42;
    vdpRenderLine();
    for (int x : {100, 116, 216, 231})
        EXPECT_EQ(h.pixel(x, 42), v.palette[0]) << "x " << x;
    for (int x : {200, 215})
        EXPECT_EQ(h.pixel(x, 42), colour(1, 6)) << "x " << x;
}

TEST_F(VdpRender, WindowOnTheLeftFetchesTheFirstFineScrolledTilesTwoColumnsOn)
{
    // Column c of plane A shows colour (c mod 8) + 1 of palette line 1.
    for (int c = 0; c < 8; ++c)
        solidPattern(8 + c, c + 1);
    std::vector<uint16_t> row(64);
    for (int c = 0; c < 64; ++c)
        row[size_t(c)] = uint16_t(0x2000 | (8 + c % 8));
    Harness::writeVram(kPlaneA, row);
    Harness::reg(17, 5); // window on columns 0-9 (its cells are empty)
    struct Case
    {
        int scroll;
        int x;
        int column; // the name-table column that shows at x
    };
    // Scroll 3 (< 8): the first two plane tiles come from two columns on;
    // scroll 11 (>= 8): only the first; scroll 16: none.
    const Case cases[] = {{3, 81, 11}, {3, 85, 12}, {3, 93, 11}, {11, 81, 10}, {11, 85, 9}, {16, 85, 8}};
    for (const Case& c : cases)
    {
        Harness::writeVram(kHScroll, {uint16_t(c.scroll)});
        h.renderFrame();
        EXPECT_EQ(h.pixel(c.x, 0), colour(1, c.column % 8 + 1)) << "scroll " << c.scroll << " x " << c.x;
        EXPECT_EQ(h.pixel(79, 0), v.palette[0]) << "the window keeps all of its columns";
    }
}

TEST_F(VdpRender, TurningTheDisplayOffRedrawsTheCurrentLine)
{
    solidPattern(1, 3);
    fillPlane(kPlaneA, 0x0001);
    h.renderFrame();
    EXPECT_EQ(h.pixel(0, 100), colour(0, 3));
    v.currentLine = 100;
    Harness::reg(1, 0x04);
    EXPECT_EQ(h.pixel(0, 100), v.palette[0]);
    EXPECT_EQ(h.pixel(0, 101), colour(0, 3));
}

TEST_F(VdpRender, InterlaceDoubleReadsEveryOtherRowOfTallPatterns)
{
    Harness::reg(12, 0x87); // 40 columns, interlace double
    // Pattern 1 at 64 bytes a pattern: row k has colour (k mod 15) + 1.
    std::vector<uint16_t> words;
    for (int k = 0; k < 16; ++k)
    {
        uint16_t value = uint16_t((k % 15 + 1) * 0x1111);
        words.push_back(value);
        words.push_back(value);
    }
    Harness::writeVram(64, words);
    fillPlane(kPlaneA, 0x0001);
    // A 1x1 sprite (16 lines) of pattern 2 (byte 128): rows 2r and 2r + 1 averaged.
    words.clear();
    for (int k = 0; k < 16; ++k)
    {
        uint16_t value = uint16_t((k & 1) ? 0x3333 : 0x1111);
        words.push_back(value);
        words.push_back(value);
    }
    Harness::writeVram(128, words);
    Harness::writeVram(kSprites, {uint16_t(256 + 20), 0, 0x0002, uint16_t(128 + 100)});
    h.renderFrame();
    for (int line : {0, 1, 5, 7, 8})
        EXPECT_EQ(h.pixel(0, line), colour(0, 2 * (line & 7) % 15 + 1)) << line;
    const uint32_t c1 = colour(0, 1), c3 = colour(0, 3);
    const uint32_t mix = (((c1 ^ c3) >> 1) & 0x7F7F7F7F) + (c1 & c3);
    EXPECT_EQ(h.pixel(100, 10), mix); // sprite line 20 in doubled lines
    EXPECT_EQ(h.pixel(100, 9), colour(0, 2 * (9 & 7) % 15 + 1));
}

// Shadow/highlight interlace-double sprites step 64 bytes a cell, left to
// right or, H-flipped, right to left.
TEST_F(VdpRender, InterlaceDoubleShadowSpritesStepWholeTallCells)
{
    Harness::reg(12, 0x8F); // 40 columns, shadow/highlight, interlace double
    Harness::writeVram(128, std::vector<uint16_t>(32, 0x1111)); // pattern 2
    Harness::writeVram(192, std::vector<uint16_t>(32, 0x3333)); // pattern 3
    for (const bool hflip : {false, true})
    {
        // Two cells wide, one tall, high priority: drawn at normal intensity.
        Harness::writeVram(kSprites, {uint16_t(256 + 20), uint16_t(1 << 10),
                                      uint16_t(0x8000 | (hflip ? 0x0800 : 0) | 2), uint16_t(128 + 100)});
        h.renderFrame();
        EXPECT_EQ(h.pixel(100, 10), colour(0, hflip ? 3 : 1)) << hflip;
        EXPECT_EQ(h.pixel(108, 10), colour(0, hflip ? 1 : 3)) << hflip;
    }
}

} // namespace
