// The renderer against a plain per-pixel model of the same rules, on random
// scenes: both planes with per-line scrolling, flips, palettes and
// priorities, and 80 random sprites. The model takes the line's sprite list
// (count and dot limits, masking) from the VDP, which other tests cover, and
// checks what the composition makes of it pixel by pixel.
#include <gtest/gtest.h>

#include <random>

#include "tests/sarnix/video/vdpHarness.h"

using vdptest::Harness;

namespace
{

struct Pixel
{
    int value = 0; // 0: transparent
    int palette = 0;
    bool high = false;
};

int patternPixel(const Harness& h, uint32_t address, int column)
{
    uint8_t byte = h.vramByte(address + uint32_t(column >> 1));
    return (column & 1) ? byte & 15 : byte >> 4;
}

uint16_t vramWordAt(const Harness& h, uint32_t address)
{
    return uint16_t(h.vramByte(address & 0xFFFE) << 8 | h.vramByte((address & 0xFFFE) + 1));
}

Pixel planePixel(const Harness& h, int plane, int line, int x)
{
    const Vdp& v = *h.vdp;
    const uint32_t base = plane ? v.planeBBase : v.planeABase;
    const int y = line + (v.vsram[plane] & 0x3FF);
    const int row = (y >> 3) & (v.planeHeight - 1);
    const uint16_t hword = vramWordAt(h, v.hscrollBase + uint32_t(line * 4 + plane * 2)) & 0x3FFF;
    const int px = (x - hword) & (v.planeWidth * 8 - 1);
    uint32_t offset = uint32_t(row * v.planeWidth * 2 + (px >> 3) * 2);
    if (offset >= 8192) offset -= 8192;
    const uint16_t name = vramWordAt(h, base + offset);
    int r = y & 7;
    if (name & 0x1000) r = 7 - r;
    int c = px & 7;
    if (name & 0x800) c = 7 - c;
    return Pixel{patternPixel(h, (name & 0x7FFu) * 32 + uint32_t(r) * 4, c), (name >> 13) & 3,
                 (name & 0x8000) != 0};
}

Pixel spritePixel(const Harness& h, const VdpSprite& s, int line, int x)
{
    const int sx = x - s.screenX;
    if (sx < 0 || sx >= s.width) return {};
    int row = line - s.screenY;
    if (s.vflip) row = s.height - 1 - row;
    int column = sx >> 3, c = sx & 7;
    if (s.hflip)
    {
        column = s.cellsW - 1 - column;
        c = 7 - c;
    }
    const uint32_t address = s.pattern + uint32_t((column * s.cellsH + (row >> 3)) * 32 + (row & 7) * 4);
    return Pixel{patternPixel(h, address & 0xFFFF, c), s.palette / 16, s.priority != 0};
}

// The colour the rules give pixel x of the line just rendered.
uint32_t modelPixel(const Harness& h, int line, int x)
{
    const Vdp& v = *h.vdp;
    const Pixel b = planePixel(h, 1, line, x), a = planePixel(h, 0, line, x);
    // Sprites in list order: the first opaque low one, and the first opaque
    // high one that no earlier opaque low sprite covers.
    int lowPos = -1, highPos = -1;
    Pixel low, high;
    const int maskPos = v.maskSprite[line];
    for (int k = 0; k <= v.lineSpriteLast; ++k)
    {
        const int pos = v.lineSprites[k];
        if (v.lineMasked && pos > maskPos) continue;
        const VdpSprite& s = v.sprites[pos];
        if (pos == v.partialSprite && x + v.lineOffset >= v.partialStart &&
            x + v.lineOffset < v.partialStart + v.partialCount)
        {
            continue;
        }
        const Pixel p = spritePixel(h, s, line, x);
        if (!p.value) continue;
        if (!p.high && lowPos < 0)
        {
            lowPos = pos;
            low = p;
        }
        if (p.high && highPos < 0 && lowPos < 0)
        {
            highPos = pos;
            high = p;
        }
    }
    auto colour = [&](const Pixel& p) { return v.palette[p.palette * 16 + p.value]; };
    if (highPos >= 0) return colour(high);
    if (a.value && a.high) return colour(a);
    if (b.value && b.high) return colour(b);
    if (lowPos >= 0) return colour(low);
    if (a.value) return colour(a);
    if (b.value) return colour(b);
    return v.palette[v.regs[7] & 0x3F];
}

class VdpReference : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(VdpReference, RandomScenesMatchThePixelModel)
{
    Harness h;
    Vdp& v = *h.vdp;
    std::mt19937 rng(GetParam());
    const bool wide = GetParam() % 2 == 0;
    Harness::standardMode(wide);
    Harness::reg(11, 0x03);
    const int planeSizes[] = {0x00, 0x01, 0x03, 0x10, 0x11, 0x30};
    Harness::reg(16, planeSizes[rng() % 6]);
    Harness::reg(7, int(rng() % 64));
    for (int i = 0; i < 64; ++i)
        Harness::writeCram(i, uint16_t(rng()));
    std::vector<uint16_t> patterns(512 * 16);
    for (auto& w : patterns)
        w = (rng() % 3 == 0) ? 0 : uint16_t(rng() & rng());
    Harness::writeVram(0, patterns);
    std::vector<uint16_t> names(0x1000);
    for (auto& n : names)
        n = uint16_t((rng() & 0xF9FF) | 0) & 0xF9FF;
    Harness::writeVram(0xC000, names); // plane A 0xC000-0xDFFF (sprites and H-scroll are rewritten below)
    for (auto& n : names)
        n = uint16_t(rng() & 0xF9FF);
    Harness::writeVram(0xE000, names);
    std::vector<uint16_t> hscroll(2 * 240);
    for (auto& s : hscroll)
        s = uint16_t(rng());
    Harness::writeVram(0xDC00, hscroll);
    Harness::writeVsram(0, uint16_t(rng()));
    Harness::writeVsram(1, uint16_t(rng()));
    std::vector<uint16_t> table;
    for (int i = 0; i < 80; ++i)
    {
        table.push_back(uint16_t(rng() % 260 + 100));
        table.push_back(uint16_t((rng() & 0x0F00) | (i + 1 < 80 ? i + 1 : 0)));
        table.push_back(uint16_t(rng() & 0xF9FF));
        table.push_back(uint16_t(rng() % 400 + (i % 7 == 3 ? 0 : 60)));
    }
    Harness::writeVram(0xD800, table);

    vdpBeginFrame();
    for (int line = 0; line < v.visibleLines; ++line)
    {
        v.currentLine = line;
        vdpRenderLine();
        for (int x = 0; x < v.activeWidth; ++x)
        {
            ASSERT_EQ(h.pixel(x, line), modelPixel(h, line, x)) << "line " << line << " x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, VdpReference, ::testing::Values(11u, 12u, 13u, 14u, 15u, 16u));

} // namespace
