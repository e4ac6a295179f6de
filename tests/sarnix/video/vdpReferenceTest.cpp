// The renderer against a plain per-pixel model of the same rules, on random
// scenes: both planes with per-line scrolling (some with column scroll too),
// flips, palettes and priorities, a window splitting lines in some, and 80
// random sprites (some scenes crowd them past the per-line limits), in
// normal, shadow/highlight and interlace-double mode.
// The model takes the line's sprite list (count and dot limits, masking) from
// the VDP, which other tests cover, and checks what the composition makes of
// it pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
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
    uint32_t colour = 0;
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

uint16_t hscrollWord(const Harness& h, int plane, int line)
{
    return vramWordAt(h, h.vdp->hscrollBase + uint32_t(line * 4 + plane * 2)) & 0x3FFF;
}

// The tile of the plane's line that pixel x is in: the first tile starts
// up to 7 pixels left of the line, by the fine H scroll.
int tileOf(const Harness& h, int plane, int line, int x)
{
    return (x + (-hscrollWord(h, plane, line) & 7)) >> 3;
}

// Pixel x of a tile as the name gives it, at row r of the tile's line.
Pixel namePixel(const Harness& h, uint16_t name, int r, int c)
{
    const Vdp& v = *h.vdp;
    const bool doubled = v.interlaceDouble != 0;
    if (name & 0x1000) r = 7 - r;
    if (name & 0x800) c = 7 - c;
    // Interlace-double patterns are 64 bytes; a line shows their even rows.
    const uint32_t rowAddress =
        doubled ? (name & 0x7FFu) * 64 + uint32_t(r) * 8 : (name & 0x7FFu) * 32 + uint32_t(r) * 4;
    const int value = patternPixel(h, rowAddress, c), palette = (name >> 13) & 3;
    return Pixel{value, palette, (name & 0x8000) != 0, v.palette[palette * 16 + value]};
}

// `ahead`: the name-table column is that many further on.
Pixel planePixel(const Harness& h, int plane, int line, int x, int ahead = 0)
{
    const Vdp& v = *h.vdp;
    const uint32_t base = plane ? v.planeBBase : v.planeABase;
    const uint16_t hword = hscrollWord(h, plane, line);
    // With column scroll, the V-scroll entry of the 2-cell column under the
    // tile's left edge.
    int entry = plane;
    if (v.regs[11] & 4)
    {
        const int left = tileOf(h, plane, line, x) * 8 - (-hword & 7);
        entry += 2 * std::clamp(left >> 4, 0, v.columns / 2 - 1);
    }
    const int y = line + ((v.vsram[entry] & 0x3FF) >> (v.interlaceDouble ? 1 : 0));
    const int row = (y >> 3) & (v.planeHeight - 1);
    const int px = (x - hword) & (v.planeWidth * 8 - 1);
    uint32_t offset = uint32_t(row * v.planeWidth * 2 + (((px >> 3) + ahead) & (v.planeWidth - 1)) * 2);
    if (offset >= 8192) offset -= 8192;
    return namePixel(h, vramWordAt(h, base + offset), y & 7, px & 7);
}

// Plane A's pixel, or the window's where the window takes the line's
// columns, whole rows of lines, or all of the line left or right of a split.
Pixel planeAPixel(const Harness& h, int line, int x)
{
    const Vdp& v = *h.vdp;
    const int split = (v.regs[17] & 0x1F) * 16;
    const bool right = (v.regs[17] & 0x80) != 0;
    const bool rows = ((v.regs[18] & 0x80) != 0) != (line < (v.regs[18] & 0x1F) * 8);
    if (rows || (right ? x >= split : x < split))
    {
        const int rowCells = v.activeWidth == 320 ? 64 : 32;
        const uint32_t at = (v.windowBase & v.windowMask) + uint32_t(((line >> 3) * rowCells + (x >> 3)) * 2);
        return namePixel(h, vramWordAt(h, at), line & 7, x & 7);
    }
    // Right of a window split, the plane's first tiles (two, or one when the
    // line is H-scrolled by 8 to 15 within a 2-cell column) show the names
    // two columns further on.
    const int s = hscrollWord(h, 0, line) & 15;
    const int ahead = s == 0 ? 0 : s >= 8 ? 1 : 2;
    const bool shifted = !right && split > 0 && tileOf(h, 0, line, x) - split / 8 < ahead;
    return planePixel(h, 0, line, x, shifted ? 2 : 0);
}

// The sprite's geometry comes from its attribute-table entry, not from the
// VDP's cache, so that the cache's derived fields are checked too.
Pixel spritePixel(const Harness& h, const VdpSprite& s, int line, int x)
{
    const Vdp& v = *h.vdp;
    const bool doubled = v.interlaceDouble != 0;
    const uint32_t entry = v.spriteBase + uint32_t(s.tableIndex) * 8;
    const uint16_t size = vramWordAt(h, entry + 2), attr = vramWordAt(h, entry + 4);
    const int cellsW = ((size >> 10) & 3) + 1, cellsH = ((size >> 8) & 3) + 1;
    const int cellLines = doubled ? 16 : 8, cellBytes = doubled ? 64 : 32;
    const int screenX = (vramWordAt(h, entry + 6) & 0x1FF) - 128;
    const int screenY = doubled ? (vramWordAt(h, entry) & 0x3FF) - 256 : (vramWordAt(h, entry) & 0x1FF) - 128;
    const int sx = x - screenX;
    if (sx < 0 || sx >= cellsW * 8) return {};
    const bool vflip = attr & 0x1000;
    int row = (doubled ? line * 2 : line) - screenY;
    if (vflip) row = cellsH * cellLines - 1 - row;
    int column = sx >> 3, c = sx & 7;
    if (attr & 0x800)
    {
        column = cellsW - 1 - column;
        c = 7 - c;
    }
    const int palette = (attr >> 13) & 3;
    const uint32_t cell =
        (attr & 0x7FFu) * uint32_t(cellBytes) + uint32_t((column * cellsH + row / cellLines) * cellBytes);
    if (!doubled)
    {
        const int value = patternPixel(h, (cell + uint32_t(row & 7) * 4) & 0xFFFF, c);
        return Pixel{value, palette, (attr & 0x8000) != 0, v.palette[palette * 16 + value]};
    }
    // Two pattern rows mixed into one line: the even row and the one after
    // it, or before it when flipped.
    const int first = row & 0xE, second = vflip ? (first ? first - 1 : first) : first + 1;
    const int v1 = patternPixel(h, (cell + uint32_t(first) * 4) & 0xFFFF, c);
    const int v2 = patternPixel(h, (cell + uint32_t(second) * 4) & 0xFFFF, c);
    const uint32_t c1 = v.palette[palette * 16 + v1], c2 = v.palette[palette * 16 + v2];
    return Pixel{v1 | v2, palette, (attr & 0x8000) != 0, (((c1 ^ c2) >> 1) & 0x7F7F7F7F) + (c1 & c2)};
}

// Whether the line's masking sprite hides the sprite at cache position pos;
// the per-line tables count the doubled lines in interlace-double mode.
bool maskedOut(const Vdp& v, int line, int pos)
{
    return v.lineMasked && pos > v.maskSprite[v.interlaceDouble ? line * 2 : line];
}

bool cutFromPartialSprite(const Vdp& v, int pos, int x)
{
    return pos == v.partialSprite && x + v.lineOffset >= v.partialStart &&
           x + v.lineOffset < v.partialStart + v.partialCount;
}

// The colour the rules give pixel x of the line just rendered.
uint32_t modelPixel(const Harness& h, int line, int x)
{
    const Vdp& v = *h.vdp;
    const Pixel b = planePixel(h, 1, line, x), a = planeAPixel(h, line, x);
    // Sprites in list order: the first opaque low one, and the first opaque
    // high one that no earlier opaque low sprite covers.
    int lowPos = -1, highPos = -1;
    Pixel low, high;
    for (int k = 0; k <= v.lineSpriteLast; ++k)
    {
        const int pos = v.lineSprites[k];
        if (maskedOut(v, line, pos)) continue;
        const VdpSprite& s = v.sprites[pos];
        if (cutFromPartialSprite(v, pos, x)) continue;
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
    if (highPos >= 0) return high.colour;
    if (a.value && a.high) return a.colour;
    if (b.value && b.high) return b.colour;
    if (lowPos >= 0) return low.colour;
    if (a.value) return a.colour;
    if (b.value) return b.colour;
    return v.palette[v.regs[7] & 0x3F];
}

// Whether the line's sprites collide: an opaque pixel of a low-priority
// sprite over one of a sprite later in the list. Cells starting more than 8
// pixels off the line are not drawn, and take no part.
bool modelCollision(const Harness& h, int line)
{
    const Vdp& v = *h.vdp;
    for (int x = -8; x < v.activeWidth + 8; ++x)
    {
        bool behind = false;
        for (int k = v.lineSpriteLast; k >= 0; --k)
        {
            const int pos = v.lineSprites[k];
            const VdpSprite& s = v.sprites[pos];
            const int cell = s.screenX + ((x - s.screenX) & ~7);
            if (maskedOut(v, line, pos) || cell < -8 || cell > v.activeWidth) continue;
            const Pixel p = spritePixel(h, s, line, x);
            if (!p.value) continue;
            if (!p.high && behind) return true;
            behind = true;
        }
    }
    return false;
}

// Shadow/highlight mode: the line entry of pixel x is followed through the
// passes in the order the composition runs them, each pass applying its
// rule to the entry as it stands.
constexpr uint32_t kShadowed = 1u << 24, kNormal = 1u << 25, kBySprite = 1u << 26, kHighlighted = 1u << 27,
                   kDarkened = 1u << 28, kColour = 0xFFFFFF;

void planeShadowPass(const Harness& h, int plane, bool high, int line, int x, uint32_t& e)
{
    const Pixel p = planePixel(h, plane, line, x);
    if (p.high != high) return;
    const uint32_t colour = p.colour;
    if (!high)
    {
        if (p.value) e = (colour >> 1) | kShadowed;
    }
    else if (p.value)
    {
        e = colour | kNormal;
    }
    // A high-priority tile lifts the shadow under every transparent pixel,
    // all-transparent rows included.
    else if ((e & kShadowed) && !(e & kDarkened))
    {
        e = ((e & kColour) << 1) | (e & kBySprite) | kNormal;
    }
}

void highlightOperator(uint32_t& e)
{
    const uint32_t colour = e & kColour;
    if ((e & kShadowed) && (e & kHighlighted))
        e = (colour & 0x7F7F7F) | 0x808080 | kHighlighted;
    else if (e & kShadowed)
        e = (colour << 1) | kNormal | kHighlighted;
    else if (e & kNormal && !(e & kHighlighted))
        e = ((colour >> 1) & 0x7F7F7F) | 0x808080 | kHighlighted;
}

void shadowOperator(uint32_t& e)
{
    const uint32_t colour = e & kColour;
    if (e & kNormal)
        e = ((colour >> 1) & 0x7FFFFF) | kShadowed | kDarkened;
    else if (e & kShadowed)
        e |= kDarkened;
    else
        e = (colour & 0x7F7F7F) | kShadowed | kDarkened;
}

// One sprite pass at pixel x; `owner` is the sprite line buffer's entry.
void spriteShadowPass(const Harness& h, bool high, int line, int x, uint32_t& e, int& owner)
{
    const Vdp& v = *h.vdp;
    for (int k = v.lineSpriteLast; k >= 0; --k)
    {
        const int pos = v.lineSprites[k];
        if (maskedOut(v, line, pos)) continue;
        const Pixel p = spritePixel(h, v.sprites[pos], line, x);
        if (p.high != high || !p.value) continue;
        const uint32_t before = e;
        const uint32_t colour = p.colour;
        if (p.palette == 3 && p.value >= 14)
        {
            if (!(e & kBySprite)) (p.value == 14 ? highlightOperator : shadowOperator)(e);
        }
        else if (high)
        {
            if (owner >= pos) e = colour | kNormal | kBySprite;
        }
        else
        {
            owner = pos;
            e = p.value == 14 ? colour | kNormal | kBySprite : (colour >> 1) | kShadowed | kBySprite;
        }
        if (cutFromPartialSprite(v, pos, x)) e = before;
    }
}

// The whole entry, flags included; `marked` gives the backdrop its flags as
// the add-on's compositor asks for them.
uint32_t shadowModelEntry(const Harness& h, int line, int x, bool marked)
{
    uint32_t e = h.vdp->palette[h.vdp->regs[7] & 0x3F] | (marked ? kVdpBackdrop : 0);
    int owner = 0xFF;
    planeShadowPass(h, 1, false, line, x, e);
    planeShadowPass(h, 0, false, line, x, e);
    spriteShadowPass(h, false, line, x, e, owner);
    planeShadowPass(h, 1, true, line, x, e);
    planeShadowPass(h, 0, true, line, x, e);
    spriteShadowPass(h, true, line, x, e, owner);
    return e;
}

struct Scene
{
    uint32_t seed = 0;
    bool shadow = false;     // shadow/highlight mode
    bool crowded = false;    // sprites packed into a band of lines, past the per-line limits
    bool interlaced = false; // interlace-double mode
    // Name-table bands alternately random and all alike (high, unflipped),
    // so that lines of mixed and of uniform tiles follow each other.
    bool banded = false;
    bool columns = false; // column scroll
    bool window = false;  // a window at random rows and split (not with shadow/highlight)
};

void PrintTo(const Scene& s, std::ostream* os)
{
    *os << "seed " << s.seed << (s.shadow ? " shadow/highlight" : "") << (s.crowded ? " crowded" : "")
        << (s.interlaced ? " interlace-double" : "") << (s.banded ? " banded" : "")
        << (s.columns ? " column scroll" : "") << (s.window ? " window" : "");
}

class VdpReference : public ::testing::TestWithParam<Scene>
{
};

TEST_P(VdpReference, RandomScenesMatchThePixelModel)
{
    Harness h;
    Vdp& v = *h.vdp;
    const Scene scene = GetParam();
    std::mt19937 rng(scene.seed);
    const bool wide = scene.seed % 2 == 0;
    Harness::standardMode(wide);
    Harness::reg(11, scene.columns ? 0x07 : 0x03);
    Harness::reg(12, (wide ? 0x81 : 0) | (scene.shadow ? 0x08 : 0) | (scene.interlaced ? 0x06 : 0));
    const int planeSizes[] = {0x00, 0x01, 0x03, 0x10, 0x11, 0x30};
    Harness::reg(16, planeSizes[rng() % 6]);
    Harness::reg(7, int(rng() % 64));
    for (int i = 0; i < 64; ++i)
        Harness::writeCram(i, uint16_t(rng()));
    std::vector<uint16_t> patterns(512 * 16);
    // Shadow scenes also want plenty of pixel values 14 and 15 (the sprite
    // operators in palette 3) and transparent pixels in opaque tile rows.
    for (auto& w : patterns)
        w = (rng() % 3 == 0) ? 0 : uint16_t(scene.shadow && rng() % 2 ? rng() : rng() & rng());
    Harness::writeVram(0, patterns);
    std::vector<uint16_t> names(0x1000);
    const auto name = [&](size_t i) {
        return scene.banded && (i >> 7) % 2 ? uint16_t(0x8000 | (rng() & 0x61FF)) : uint16_t(rng() & 0xF9FF);
    };
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = name(i);
    Harness::writeVram(0xC000, names); // plane A 0xC000-0xDFFF (sprites and H-scroll are rewritten below)
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = name(i);
    Harness::writeVram(0xE000, names);
    std::vector<uint16_t> hscroll(2 * 240);
    for (auto& s : hscroll)
        s = uint16_t(rng());
    Harness::writeVram(0xDC00, hscroll);
    // Interlace-double scroll values stay below 0x400, where halving and the
    // 10-bit mask cannot be taken in either order.
    const uint16_t vscrollMask = scene.interlaced ? 0x3FF : 0xFFFF;
    for (int i = 0; i < (scene.columns ? 40 : 2); ++i)
        Harness::writeVsram(i, uint16_t(rng() & vscrollMask));
    if (scene.window)
    {
        std::vector<uint16_t> window(0x800);
        for (size_t i = 0; i < window.size(); ++i)
            window[i] = name(i);
        Harness::writeVram(0xB000, window);
        // A split inside the line, the window left of it for odd seeds; and
        // whole rows of window at the top or the bottom.
        Harness::reg(17, int(rng() % 14 + 2) | (scene.seed % 2 ? 0 : 0x80));
        Harness::reg(18, scene.seed % 4 < 2 ? 4 : 0x80 | 25);
    }
    std::vector<uint16_t> table;
    for (int i = 0; i < 80; ++i)
    {
        if (scene.interlaced)
            table.push_back(uint16_t(scene.crowded ? rng() % 96 + 400 : rng() % 520 + 200));
        else
            table.push_back(uint16_t(scene.crowded ? rng() % 48 + 200 : rng() % 260 + 100));
        table.push_back(uint16_t((rng() & 0x0F00) | (i + 1 < 80 ? i + 1 : 0)));
        table.push_back(uint16_t(rng() & 0xF9FF));
        // Raw x 0 masks the later sprites, raw x 1 limits where masking holds.
        const bool masker = i % 7 == 3;
        table.push_back(uint16_t(scene.crowded && masker ? rng() % 3 : rng() % 400 + (masker ? 0 : 60)));
    }
    Harness::writeVram(0xD800, table);

    vdpBeginFrame();
    for (int line = 0; line < v.visibleLines; ++line)
    {
        v.currentLine = line;
        v.spriteCollision = 0;
        vdpRenderLine();
        for (int x = 0; x < v.activeWidth; ++x)
        {
            const uint32_t expected =
                scene.shadow ? shadowModelEntry(h, line, x, false) & kColour : modelPixel(h, line, x);
            ASSERT_EQ(h.pixel(x, line), expected) << "line " << line << " x " << x;
        }
        if (!scene.shadow)
        {
            ASSERT_EQ(v.spriteCollision != 0, modelCollision(h, line)) << "collision, line " << line;
            continue;
        }
        // The marked variant leaves the flags in the line buffer: they must
        // match too, as later operators and the add-on's compositor read them.
        vdpRenderLineMarked();
        for (int x = 0; x < v.activeWidth; ++x)
        {
            ASSERT_EQ(v.lineBuffer[v.lineOffset + x], shadowModelEntry(h, line, x, true))
                << "marked, line " << line << " x " << x;
        }
    }
}

// Shadow/highlight mode draws sprites with its own pass, which has no
// interlace-double mixing: the two modes are not combined.
INSTANTIATE_TEST_SUITE_P(
    Seeds, VdpReference,
    ::testing::Values(Scene{.seed = 11}, Scene{.seed = 12}, Scene{.seed = 13}, Scene{.seed = 14},
                      Scene{.seed = 15}, Scene{.seed = 16}, Scene{.seed = 21, .shadow = true},
                      Scene{.seed = 22, .shadow = true}, Scene{.seed = 23, .shadow = true},
                      Scene{.seed = 24, .shadow = true}, Scene{.seed = 25, .shadow = true},
                      Scene{.seed = 26, .shadow = true}, Scene{.seed = 31, .crowded = true},
                      Scene{.seed = 32, .crowded = true}, Scene{.seed = 33, .crowded = true},
                      Scene{.seed = 34, .crowded = true}, Scene{.seed = 35, .shadow = true, .crowded = true},
                      Scene{.seed = 36, .shadow = true, .crowded = true},
                      Scene{.seed = 37, .shadow = true, .crowded = true},
                      Scene{.seed = 38, .shadow = true, .crowded = true},
                      Scene{.seed = 41, .interlaced = true}, Scene{.seed = 42, .interlaced = true},
                      Scene{.seed = 43, .crowded = true, .interlaced = true},
                      Scene{.seed = 44, .crowded = true, .interlaced = true}, Scene{.seed = 51, .banded = true},
                      Scene{.seed = 52, .banded = true}, Scene{.seed = 53, .shadow = true, .banded = true},
                      Scene{.seed = 61, .columns = true}, Scene{.seed = 62, .columns = true},
                      Scene{.seed = 63, .shadow = true, .columns = true},
                      Scene{.seed = 64, .shadow = true, .columns = true},
                      Scene{.seed = 65, .crowded = true, .columns = true},
                      Scene{.seed = 66, .interlaced = true, .columns = true}, Scene{.seed = 71, .window = true},
                      Scene{.seed = 72, .window = true}, Scene{.seed = 73, .columns = true, .window = true},
                      Scene{.seed = 74, .columns = true, .window = true},
                      Scene{.seed = 75, .crowded = true, .window = true},
                      Scene{.seed = 76, .crowded = true, .window = true}));

} // namespace
