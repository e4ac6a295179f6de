// VDP line renderer: backdrop, planes A and B, window and sprites composed
// per line, then copied into the frame. Lines are composed as palette
// indices and the colours looked up once at the end. The plain mode decodes
// each layer into a byte line of its own and picks every pixel's layer in
// one pass; shadow/highlight mode takes its low tiles from the same layers
// and draws the sprites and high tiles over them in priority order, 8 pixels
// at a time, with a state byte per pixel for what was done to its colour.
// Only interlace-double sprites, which mix the colours of two rows, compose
// 32-bit colours in the line buffer. Which sprites cover each line is found
// once a frame, when the sprite cache is rebuilt.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <type_traits>
// SSE2's branches where the target has it; VR_VDP_PORTABLE builds the
// portable code instead, so that a test runs it on SSE2 targets too.
#if defined(__SSE2__) && !defined(VR_VDP_PORTABLE)
#define VDP_SSE2 1
#include <emmintrin.h>
#else
#define VDP_SSE2 0
#endif
// AVX2's byte shuffle, where the processor has it (asked at run time), turns
// palette indices into colours thirty-two at a time, SSSE3's sixteen on a
// plain line where AVX2 is missing. VR_VDP_NO_AVX2 takes AVX2 as missing, so
// that a test runs the SSSE3 code on processors with both.
#if VDP_SSE2 && defined(__GNUC__)
#define VDP_AVX2 1
#include <immintrin.h>
#else
#define VDP_AVX2 0
#endif

#include "sarnix/video/vdp.h"
#include "sarnix/video/vdpInternal.h"

using vdp_detail::g_vdp;
using vdp_detail::vramWord;

namespace vdp_detail
{
StaleRows g_staleRows;
uint32_t g_spriteCacheVersion;
} // namespace vdp_detail

namespace
{

constexpr uint32_t kColourMask = 0x00FFFFFFu;

// The 8 pixels of a pattern row, leftmost in the top nibble. `address` is a
// multiple of 4, so the row is one aligned host word with its halves swapped.
inline uint32_t patternRow(const Vdp& v, uint32_t address)
{
    uint32_t x;
    std::memcpy(&x, v.vram + (address & 0xFFFC), 4);
    return (x << 16) | (x >> 16);
}

// The same row mirrored: nibble order reversed.
inline uint32_t mirrorRow(uint32_t row)
{
    row = __builtin_bswap32(row);
    return ((row >> 4) & 0x0F0F0F0Fu) | ((row & 0x0F0F0F0Fu) << 4);
}

// Pixel i of a row as drawn (leftmost in the top nibble).
inline int pixelOf(uint32_t row, int i)
{
    return int((row >> (28 - 4 * i)) & 15);
}

// a when `take`, else b, without a branch.
inline uint32_t select(bool take, uint32_t a, uint32_t b)
{
    const uint32_t mask = 0u - uint32_t(take);
    return (a & mask) | (b & ~mask);
}

// Shadow/highlight: lifting the shadow under the transparent pixels of a
// high-priority tile (planes keep what a shadow sprite darkened, the window
// does not).
template <bool kRespectDarkened> uint32_t liftShadow(uint32_t e)
{
    const bool lift = (e & kVdpShadowed) && !(kRespectDarkened && (e & kVdpDarkened));
    return select(lift, ((e & 0x7FFFFFu) << 1) | (e & kVdpSpritePixel) | kVdpNormal, e);
}

// The line as palette indices: bits 0-5 the CRAM entry, bit 6 set on
// backdrop pixels (the plain mode's flag for the add-on).
constexpr uint8_t kIndexBackdrop = 0x40;
uint8_t g_lineIndex[kVdpLineBufferSize + 8];

constexpr uint64_t kBytes01 = 0x0101010101010101ull;
constexpr uint64_t kBytes7F = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kBytes80 = 0x8080808080808080ull;

inline uint64_t load64(const uint8_t* p)
{
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}
inline void store64(uint8_t* p, uint64_t x)
{
    std::memcpy(p, &x, 8);
}

// The 8 pixels of a row as bytes in drawing order (pixel 0 in the lowest
// byte), mirrored for H flip.
inline uint64_t expandRow(uint32_t row, bool hflip)
{
    uint64_t x = row;
    x = ((x << 16) | x) & 0x0000FFFF0000FFFFull;
    x = ((x << 8) | x) & 0x00FF00FF00FF00FFull;
    x = ((x << 4) | x) & 0x0F0F0F0F0F0F0F0Full;
    // Byte k now holds nibble k, the rightmost pixel first: that is the mirrored order.
    return hflip ? x : __builtin_bswap64(x);
}

// 0xFF in every byte of `pixels` (values 0-15) that is not transparent.
inline uint64_t opaqueMask(uint64_t pixels)
{
    return (((pixels + kBytes7F) & kBytes80) >> 7) * 0xFF;
}

// ---- decoded pattern rows ---------------------------------------------------
//
// Every pattern row of VRAM as its 8 pixels in bytes, in drawing order, an
// opaque pixel with its top nibble set as well: a tile row is drawn by a load
// and a mask, not decoded nibble by nibble. The mirrored rows follow at
// kMirrored, so that a name's H flip bit is one bit of its index.
constexpr uint32_t kMirrored = vdp_detail::kVdpPatternRows;
constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;
alignas(64) uint64_t g_rowBytes[2 * kMirrored];

[[gnu::noinline]] void decodeStaleRows(const Vdp& v)
{
    vdp_detail::StaleRows& stale = vdp_detail::g_staleRows;
    for (uint32_t groups = stale.groups; groups; groups &= groups - 1)
    {
        const uint32_t group = uint32_t(std::countr_zero(groups));
        for (uint64_t words = stale.words[group]; words; words &= words - 1)
        {
            const uint32_t w = group * 64 + uint32_t(std::countr_zero(words));
            for (uint64_t rows = stale.rows[w]; rows; rows &= rows - 1)
            {
                const uint32_t i = w * 64 + uint32_t(std::countr_zero(rows));
                const uint64_t pixels = expandRow(patternRow(v, i * 4), false);
                const uint64_t bytes = pixels | (opaqueMask(pixels) & ~kLowNibbles);
                g_rowBytes[i] = bytes;
                g_rowBytes[kMirrored + i] = __builtin_bswap64(bytes);
            }
            stale.rows[w] = 0;
        }
        stale.words[group] = 0;
    }
    stale.groups = 0;
}

// The decoded row at a VRAM address (a multiple of 4 below 64 KiB).
inline uint64_t rowBytes(uint32_t address, bool hflip)
{
    return g_rowBytes[(hflip ? kMirrored : 0) | address >> 2];
}

// 0xFF in every opaque pixel's byte of a decoded row.
inline uint64_t opaqueOf(uint64_t bytes)
{
    const uint64_t top = bytes & ~kLowNibbles;
    return top | (top >> 4);
}

// ---- shadow/highlight as pixel states ---------------------------------------
//
// In shadow/highlight mode a pixel is more than a palette colour: it may be
// halved, lifted or highlighted, and carries flags that later passes test.
// The line keeps the palette index per pixel as the plain mode does, plus a
// state byte naming the flags and what was done to the colour so far; the
// colour is looked up once at the end of the line. The states are found once
// by running the entry rules below on every colour CRAM can hold, so the
// rules live in one place and the result is exactly what composing 32-bit
// entries pixel by pixel gives.

inline void highlightOperator(uint32_t& e)
{
    if (e & kVdpSpritePixel) return;
    uint32_t colour = e & kColourMask;
    if (e & kVdpShadowed)
    {
        e = (e & kVdpHighlighted) ? (colour & 0x7F7F7F) | 0x808080 | kVdpHighlighted
                                  : ((colour << 1) & kColourMask) | kVdpNormal | kVdpHighlighted;
    }
    else if ((e & kVdpNormal) && !(e & kVdpHighlighted))
    {
        e = ((colour >> 1) & 0x7F7F7F) | 0x808080 | kVdpHighlighted;
    }
}

inline void shadowOperator(uint32_t& e)
{
    if (e & kVdpSpritePixel) return;
    uint32_t colour = e & kColourMask;
    if (e & kVdpNormal)
    {
        e = ((colour >> 1) & 0x7FFFFF) | kVdpShadowed | kVdpDarkened;
    }
    else if (e & kVdpShadowed)
    {
        e |= kVdpDarkened;
    }
    else
    {
        e = (colour & 0x7F7F7F) | kVdpShadowed | kVdpDarkened;
    }
}

// How a pixel starts: the backdrop (flagged for the add-on when marked), a
// low tile (everything drawn in the low pass is shadowed), a high tile, and
// a sprite pixel at normal or half intensity.
enum ShadowStart
{
    kStateBackdrop,
    kStateBackdropMarked,
    kStateLowTile,
    kStateHighTile,
    kStateSpriteNormal,
    kStateSpriteShadowed,
    kShadowStarts
};
// What can happen to a pixel afterwards.
enum ShadowStep
{
    kStepLiftPlane,  // under a transparent pixel of a high plane tile
    kStepLiftWindow, // the same under a high window tile
    kStepHighlight,  // under a highlighting sprite pixel
    kStepShadow,     // under a shadowing sprite pixel
    kShadowSteps
};

// CRAM colours: 3 bits per channel, the top bits of each byte.
constexpr int kCramColours = 512;
inline uint32_t colourOfCode(int code)
{
    return uint32_t((code & 7) << 5 | ((code >> 3) & 7) << 13 | ((code >> 6) & 7) << 21);
}
inline int codeOfColour(uint32_t c)
{
    return int(((c >> 5) & 7) | ((c >> 13) & 7) << 3 | ((c >> 21) & 7) << 6);
}

struct ShadowStates
{
    static constexpr int kMax = 16; // the rules reach 13
    // The 32-bit entry (colour and flags) of each state for each CRAM colour.
    uint32_t entry[kMax][kCramColours];
    uint8_t next[kShadowSteps][kMax];
    int count = 0;

    ShadowStates()
    {
        for (int start = 0; start < kShadowStarts; ++start)
        {
            uint32_t e[kCramColours];
            for (int code = 0; code < kCramColours; ++code)
            {
                const uint32_t c = colourOfCode(code);
                switch (start)
                {
                case kStateBackdrop: e[code] = c; break;
                case kStateBackdropMarked: e[code] = c | kVdpBackdrop; break;
                case kStateLowTile: e[code] = (c >> 1) | kVdpShadowed; break;
                case kStateHighTile: e[code] = c | kVdpNormal; break;
                case kStateSpriteNormal: e[code] = c | kVdpNormal | kVdpSpritePixel; break;
                default: e[code] = (c >> 1) | kVdpShadowed | kVdpSpritePixel; break;
                }
            }
            std::memcpy(entry[count++], e, sizeof e); // the starts are distinct states
        }
        // Breadth first: every state reached gets its steps in turn.
        for (int s = 0; s < count; ++s)
        {
            for (int step = 0; step < kShadowSteps; ++step)
            {
                uint32_t e[kCramColours];
                for (int code = 0; code < kCramColours; ++code)
                {
                    uint32_t x = entry[s][code];
                    switch (step)
                    {
                    case kStepLiftPlane: x = liftShadow<true>(x); break;
                    case kStepLiftWindow: x = liftShadow<false>(x); break;
                    case kStepHighlight: highlightOperator(x); break;
                    default: shadowOperator(x); break;
                    }
                    e[code] = x;
                }
                next[step][s] = uint8_t(find(e));
            }
        }
    }

    int find(const uint32_t* e)
    {
        for (int s = 0; s < count; ++s)
            if (std::memcmp(entry[s], e, sizeof entry[s]) == 0) return s;
        if (count == kMax) std::abort(); // only if the rules above change
        std::memcpy(entry[count], e, sizeof entry[count]);
        return count++;
    }
};
const ShadowStates g_shadow;

// The state of each pixel of the line in shadow/highlight mode.
uint8_t g_lineState[kVdpLineBufferSize + 8];

// The steps as the passes take them, eight pixels at a time and two a table
// lookup. A pixel's key is its state (below 16) with bit 4 choosing between
// two outcomes: for a high tile, drawn (its own state) or lifted; under an
// operator, highlighted or shadowed.
enum PairStep
{
    kPairLiftPlane,
    kPairLiftWindow,
    kPairOperator,
    kPairSteps
};
constexpr uint64_t kChoice = 0x10 * kBytes01;

struct PairSteps
{
    // Next states of two pixels (the first in the low byte) by their keys,
    // the first's | the second's << 5.
    uint16_t next[kPairSteps][1024];

    PairSteps()
    {
        for (int table = 0; table < kPairSteps; ++table)
        {
            uint8_t one[32];
            for (int key = 0; key < 32; ++key)
            {
                const int state = key & 15;
                const bool chosen = (key & 16) != 0;
                if (table == kPairOperator)
                {
                    one[key] = g_shadow.next[chosen ? kStepHighlight : kStepShadow][state];
                }
                else
                {
                    const int lift = table == kPairLiftPlane ? kStepLiftPlane : kStepLiftWindow;
                    one[key] = chosen ? uint8_t(kStateHighTile) : g_shadow.next[lift][state];
                }
            }
            for (int pair = 0; pair < 1024; ++pair)
                next[table][pair] = uint16_t(one[pair & 31] | one[pair >> 5] << 8);
        }
    }
};
const PairSteps g_pairSteps;

// Eight pixels' next states from their keys, without a branch per pixel.
inline uint64_t stepped(uint64_t keys, PairStep step)
{
    const uint16_t* next = g_pairSteps.next[step];
    const uint64_t pairs = (keys & 0x001F001F001F001Full) | ((keys >> 3) & 0x03E003E003E003E0ull);
    uint64_t out = 0;
    for (int i = 0; i < 64; i += 16)
        out |= uint64_t(next[(pairs >> i) & 0xFFFF]) << i;
    return out;
}

// The entry of each pixel state for each palette index (state << 6 | index;
// the backdrop's flags come with its states), with its flags for the add-on's
// compositor and without them for the frame; kept up to date entry by entry
// as CRAM changes, which some programs do on every line. Small, so that it
// stays in the first-level cache beside the VRAM the line reads.
uint32_t g_shadowEntry[2][ShadowStates::kMax << 6];

void refreshShadowEntries(Vdp& v)
{
    for (uint64_t changed = v.paletteChanged; changed; changed &= changed - 1)
    {
        const int i = std::countr_zero(changed);
        const int code = codeOfColour(v.palette[i]);
        for (int s = 0; s < g_shadow.count; ++s)
        {
            const uint32_t e = g_shadow.entry[s][code];
            g_shadowEntry[0][s << 6 | i] = e & kColourMask;
            g_shadowEntry[1][s << 6 | i] = e;
        }
    }
    v.paletteChanged = 0;
}

// The colours of eight pixels from their states and palette indices. The
// table keys are put together four at a time in 16-bit lanes.
inline void shadowColours(uint32_t* out, uint64_t states, uint64_t indices, const uint32_t* entries)
{
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull, kIndices = 0x003F003F003F003Full;
    const uint64_t even = (indices & kIndices) | ((states & kLanes) << 6);
    const uint64_t odd = ((indices >> 8) & kIndices) | (((states >> 8) & kLanes) << 6);
    // By 32-bit halves, a key is the low 16 bits or the top of its half:
    // no mask for the one, no shift for the other.
    for (int half = 0; half < 2; ++half)
    {
        const uint32_t e = uint32_t(even >> (32 * half)), o = uint32_t(odd >> (32 * half));
        out[4 * half] = entries[e & 0xFFFF];
        out[4 * half + 1] = entries[o & 0xFFFF];
        out[4 * half + 2] = entries[e >> 16];
        out[4 * half + 3] = entries[o >> 16];
    }
}

// One decoded tile row over the 8 palette indices at dst, its transparent
// pixels leaving what is there; returns the mask of the pixels drawn.
inline uint64_t drawIndexRow(uint8_t* dst, uint64_t bytes, int palBase)
{
    const uint64_t mask = opaqueOf(bytes);
    store64(dst, (load64(dst) & ~mask) | (((bytes & kLowNibbles) | uint64_t(palBase) * kBytes01) & mask));
    return mask;
}

// Plane and window tiles as palette indices in shadow/highlight mode; `Rule`
// keeps the pixel states.
template <class Rule> struct IndexTarget
{
    static constexpr bool kMayInterlace = Rule::kMayInterlace;
    static constexpr bool kKeepsEmptyHighRows = Rule::kKeepsEmptyHighRows;
    static void draw(Vdp&, int x, uint64_t bytes, int palBase)
    {
        Rule::states(g_lineState + x, drawIndexRow(g_lineIndex + x, bytes, palBase));
    }
};

// Shadow/highlight, low pass: everything drawn is shadowed, so the states
// are set once the low passes are done (settleLowStates), from the pixels
// that are no longer backdrop.
struct ShadowLowRule
{
    static constexpr bool kMayInterlace = true;
    // A high-priority tile lifts the shadow under its transparent pixels too,
    // so its all-transparent rows still go to the high pass.
    static constexpr bool kKeepsEmptyHighRows = true;
    static void states(uint8_t*, uint64_t) {}
};

void settleLowStates(const Vdp& v)
{
    const uint8_t* index = g_lineIndex + v.lineOffset;
    uint8_t* state = g_lineState + v.lineOffset;
    for (int x = 0; x < v.activeWidth; x += 8) // widths are multiples of 8
    {
        const uint64_t backdrop = ((load64(index + x) >> 6) & kBytes01) * 0xFF;
        store64(state + x, (load64(state + x) & backdrop) | (kStateLowTile * kBytes01 & ~backdrop));
    }
}

// Shadow/highlight, high pass: drawn pixels are normal, and the transparent
// pixels of a drawn tile lift the shadow beneath them.
template <PairStep kLift> struct ShadowHighRule
{
    static constexpr bool kMayInterlace = true;
    static constexpr bool kKeepsEmptyHighRows = true;
    static void states(uint8_t* st, uint64_t drawn)
    {
        // A row without transparent pixels needs no step: it is what is seen.
        store64(st, drawn == ~0ull ? kStateHighTile * kBytes01
                                   : stepped(load64(st) | (drawn & kChoice), kLift));
    }
};

// Plane and window tiles as 32-bit colours (plain interlace-double lines).
struct ColourTarget
{
    static constexpr bool kMayInterlace = true;
    static constexpr bool kKeepsEmptyHighRows = false;
    static void draw(Vdp& v, int x, uint64_t bytes, int palBase)
    {
        const uint32_t* pal = v.palette + palBase;
        uint32_t* dst = v.lineBuffer + x;
        for (int i = 0; i < 8; ++i)
        {
            const int p = int((bytes >> (8 * i)) & 15);
            dst[i] = select(p != 0, pal[p], dst[i]);
        }
    }
};

// Tiles the low pass skipped for the high one, already fetched: the high
// pass of the same line replays them instead of walking the table again.
struct PendingTile
{
    int32_t x;
    int32_t palBase;
    uint64_t bytes; // the decoded row
};
enum PendingList
{
    kPendingPlaneA,
    kPendingPlaneB,
    kPendingWindow,
    kPendingLists
};
constexpr int kMaxPending = 64;
PendingTile g_pending[kPendingLists][kMaxPending];
int g_pendingCount[kPendingLists];

template <class Target> inline void replayPending(Vdp& v, int list)
{
    for (int i = 0; i < g_pendingCount[list]; ++i)
    {
        const PendingTile& t = g_pending[list][i];
        Target::draw(v, t.x, t.bytes, t.palBase);
    }
}

// What the low pass of one walk leaves for the high pass, gathered in locals
// and published once at the end of the walk. The names walked are ORed
// together: the priority bit of the result tells whether a high tile was met.
struct PendingSink
{
    int list;
    int count = 0;
    uint32_t names = 0;
    explicit PendingSink(int l) : list(l) {}
    void publish(Vdp& v)
    {
        g_pendingCount[list] = count;
        v.otherPriorityFound |= uint8_t(names >> 15);
    }
};

// One name-table entry's row r at line-buffer position x in pass 0; a
// high-priority entry is kept on the pending list instead (and flagged).
template <class Target> inline void drawName(Vdp& v, int x, uint16_t name, int r, PendingSink& sink)
{
    sink.names |= name;
    if (name & 0x1000) r = 7 - r;
    const uint32_t pattern = name & 0x7FFu;
    const bool tall = Target::kMayInterlace && v.interlaceDouble;
    const uint32_t address = tall ? pattern * 64 + uint32_t(r) * 8 : pattern * 32 + uint32_t(r) * 4;
    const uint64_t bytes = rowBytes(address & 0xFFFC, (name & 0x800) != 0);
    const bool high = (name & 0x8000) != 0;
    if (!bytes && !(high && Target::kKeepsEmptyHighRows)) return;
    const int palBase = (name >> 9) & 0x30;
    if (high)
    {
        g_pending[sink.list][sink.count++] = PendingTile{x, palBase, bytes};
        return;
    }
    Target::draw(v, x, bytes, palBase);
}

// ---- window ---------------------------------------------------------------

// The window's columns `from` to `to` (exclusive), each name handed to
// draw(x, name, r).
template <class Draw> void windowWalk(const Vdp& v, int line, int from, int to, Draw draw)
{
    const uint32_t base = v.windowBase & v.windowMask;
    const int rowCells = vdp_detail::is40Column(v) ? 64 : 32;
    const uint32_t rowStart = base + uint32_t((line >> 3) * rowCells * 2);
    const int r = line & 7;
    const int x0 = v.lineOffset;
    for (int col = from; col < to; ++col)
        draw(x0 + col * 8, vramWord(v, (rowStart + uint32_t(col) * 2) & 0xFFFF), r);
}

template <class Target> void windowColumns(Vdp& v, int line, int from, int to, int pass)
{
    if (pass == 1) return replayPending<Target>(v, kPendingWindow);
    PendingSink sink(kPendingWindow);
    windowWalk(v, line, from, to, [&](int x, uint16_t name, int r) { drawName<Target>(v, x, name, r, sink); });
    sink.publish(v);
}

// ---- planes ---------------------------------------------------------------

struct PlaneLine
{
    uint32_t base;
    int firstColumn;
    int fine;  // pixel 0 of tile i lands at line offset - fine + 8i
    int hword; // the H-scroll word, AND 0x3FFF
};

// The name-table row a line shows under V-scroll entry `entry`: its offset in
// the plane and the pixel row r within its tiles.
struct ScrolledRow
{
    uint32_t offset;
    int r;
};
static_assert(sizeof(ScrolledRow) == 8); // stored two a vector

// What turns a line's V-scroll values into rows, read once a walk: in
// locals the column-scrolled pairs need not read the VDP's fields again
// after every store to the layers.
struct RowRule
{
    const uint16_t* vsram;
    int line, vShift, heightMask; // heightMask 0: every line shows row 0
    uint32_t rowBytes;
};

RowRule rowRule(const Vdp& v, int line)
{
    return {v.vsram, line, v.interlaceDouble ? 1 : 0, (v.regs[16] & 3) == 2 ? 0 : v.planeHeight - 1,
            uint32_t(v.planeWidth * 2)};
}

ScrolledRow scrolledRow(const RowRule& rule, int entry)
{
    const int y = rule.line + ((rule.vsram[entry] & 0x3FF) >> rule.vShift);
    return {uint32_t((y >> 3) & rule.heightMask) * rule.rowBytes, y & 7};
}

// The rows of a column-scrolled line's `pairs` pairs (a multiple of 4), pair
// p's under V-scroll entry 2p + plane.
void pairRows(const RowRule& rule, int plane, int pairs, ScrolledRow* rows)
{
#if VDP_SSE2
    // Four pairs a step: the row widths are powers of two.
    const __m128i vShift = _mm_cvtsi32_si128(rule.vShift),
                  rowShift = _mm_cvtsi32_si128(std::countr_zero(rule.rowBytes)),
                  line = _mm_set1_epi32(rule.line), heightMask = _mm_set1_epi32(rule.heightMask),
                  scroll = _mm_set1_epi32(0x3FF), fine = _mm_set1_epi32(7);
    for (int p = 0; p < pairs; p += 4)
    {
        const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule.vsram + 2 * p));
        const __m128i own = plane ? _mm_srli_epi32(entries, 16) : entries;
        const __m128i y = _mm_add_epi32(line, _mm_srl_epi32(_mm_and_si128(own, scroll), vShift));
        const __m128i offset = _mm_sll_epi32(_mm_and_si128(_mm_srli_epi32(y, 3), heightMask), rowShift);
        const __m128i r = _mm_and_si128(y, fine);
        __m128i* to = reinterpret_cast<__m128i*>(rows + p);
        _mm_storeu_si128(to, _mm_unpacklo_epi32(offset, r));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(offset, r));
    }
#else
    for (int p = 0; p < pairs; ++p)
        rows[p] = scrolledRow(rule, 2 * p + plane);
#endif
}

PlaneLine planeLine(const Vdp& v, int line, int plane)
{
    int offset = 0;
    switch (v.regs[11] & 3)
    {
    case 1:
        offset = (line & 7) * 4;
        break;
    case 2:
        offset = (line * 4) & ~0x1F;
        break;
    case 3:
        offset = line * 4;
        break;
    default:
        break;
    }
    int hword = vramWord(v, (uint32_t(v.hscrollBase) + uint32_t(plane * 2 + offset)) & 0xFFFF) & 0x3FFF;
    int h = -hword;
    return PlaneLine{plane ? v.planeBBase : v.planeABase, h >> 3, h & 7, hword};
}

// A drawer that takes neighbouring tiles as a run of names (a layer's
// writer) besides one tile at a time.
template <class Draw>
constexpr bool kDrawsRuns = requires(Draw& d) { d.run(0, 0, static_cast<const uint8_t*>(nullptr), 0); };

// `count` tiles of one name-table row from `column` on, the first at
// line-buffer position x: the inner loop of the usual line, kept apart so
// that its few values stay in registers.
template <class Draw>
void planeRun(const Vdp& v, uint32_t rowStart, uint32_t rowOffset, int column, int widthMask, int x, int count, int r,
              Draw& draw)
{
    // Name-table offsets past 8 KiB wrap back by 8 KiB, columns at the plane's
    // width and addresses at 64 KiB: between those points the names are
    // consecutive words, read in runs.
    const uint32_t wrapAt = 8192 - rowOffset;
    while (count > 0)
    {
        uint32_t offset = uint32_t(column * 2);
        int n = widthMask + 1 - column;
        if (offset >= wrapAt)
        {
            offset -= 8192;
        }
        else if ((wrapAt - offset) / 2 < uint32_t(n))
        {
            n = int((wrapAt - offset) / 2);
        }
        const uint32_t address = (rowStart + offset) & 0xFFFE;
        if (int((0x10000 - address) / 2) < n) n = int((0x10000 - address) / 2);
        if (count < n) n = count;
        if constexpr (kDrawsRuns<Draw>)
        {
            draw.run(x, n, v.vram + address, r);
            x += 8 * n;
        }
        else
        {
            for (int i = 0; i < n; ++i, x += 8)
                draw(x, vramWord(v, address + uint32_t(2 * i)), r);
        }
        column = (column + n) & widthMask;
        count -= n;
    }
}

// A column-scrolled line's walk: tile i lands at x0 + 8i and takes the row of
// pair (i - late) >> 1, which rowOfPair holds from pair -1 on.
struct ColumnTiles
{
    const uint8_t* vram;
    uint32_t base;
    const ScrolledRow* rowOfPair;
    int late, widthMask, x0;
};

// Tiles i0 to i1 of such a line, the first fetched from `column`, walked by
// pairs: a pair's row is read once for both its tiles. With kWraps,
// name-table offsets past 8 KiB wrap back by 8 KiB, which only planes of over
// 4096 cells reach; the plane bases are multiples of 8 KiB.
template <bool kWraps, class Draw>
void columnTiles(const ColumnTiles walk, int i0, int i1, int column, Draw& draw)
{
    const uint8_t* const vram = walk.vram;
    const uint32_t base = walk.base;
    const ScrolledRow* const rowOfPair = walk.rowOfPair;
    const int late = walk.late, widthMask = walk.widthMask, x0 = walk.x0;
    const auto nameAt = [vram, base](const ScrolledRow& sr, int c)
    {
        uint32_t offset = sr.offset + uint32_t(c * 2);
        if (kWraps && offset >= 8192) offset -= 8192;
        uint16_t name;
        std::memcpy(&name, vram + ((base + offset) & 0xFFFE), 2);
        return name;
    };
    int i = i0;
    if (i <= i1 && ((i - late) & 1) != 0)
    {
        // The second tile of its pair.
        const ScrolledRow sr = rowOfPair[(i - late) >> 1];
        draw(x0 + 8 * i, nameAt(sr, column), sr.r);
        column = (column + 1) & widthMask;
        ++i;
    }
    // A pair's columns keep the parity of the first's: at an even one, both
    // names are one aligned word of VRAM (the row's width is even, so they
    // never wrap apart).
    // Two loops, not a test in one: the test stayed in the loop.
    const ScrolledRow* sr = rowOfPair + ((i - late) >> 1);
    int x = x0 + 8 * i;
    if ((column & 1) == 0)
    {
        for (; i < i1; i += 2, x += 16, ++sr)
        {
            const ScrolledRow row = *sr;
            uint32_t offset = row.offset + uint32_t(column * 2);
            if (kWraps && offset >= 8192) offset -= 8192;
            uint32_t names;
            std::memcpy(&names, vram + ((base + offset) & 0xFFFC), 4);
            draw(x, uint16_t(names), row.r);
            draw(x + 8, uint16_t(names >> 16), row.r);
            column = (column + 2) & widthMask;
        }
    }
    else
    {
        for (; i < i1; i += 2, x += 16, ++sr)
        {
            const ScrolledRow row = *sr;
            const int next = (column + 1) & widthMask;
            draw(x, nameAt(row, column), row.r);
            draw(x + 8, nameAt(row, next), row.r);
            column = (next + 1) & widthMask;
        }
    }
    if (i == i1)
    {
        const ScrolledRow row = rowOfPair[(i - late) >> 1];
        draw(x0 + 8 * i, nameAt(row, column), row.r);
    }
}

// Tiles `from` to `to` inclusive of the plane's line, each name handed to
// draw(x, name, r); the first `shifted` of them are fetched two name-table
// columns further on.
template <class Draw> void planeWalk(const Vdp& v, int line, int plane, int from, int to, int shifted, Draw draw)
{
    const PlaneLine pl = planeLine(v, line, plane);
    const bool columnScroll = (v.regs[11] & 4) != 0;
    const int widthMask = v.planeWidth - 1;
    const int x0 = v.lineOffset - pl.fine;
    if (!columnScroll && shifted == 0)
    {
        // The usual line: one vertical scroll value, consecutive columns.
        const ScrolledRow sr = scrolledRow(rowRule(v, line), plane);
        planeRun(v, pl.base + sr.offset, sr.offset, (pl.firstColumn + from) & widthMask, widthMask, x0 + 8 * from,
                 to - from + 1, sr.r, draw);
        return;
    }
    // Column-scrolled tiles (or a split line's shifted ones): each tile takes
    // the V-scroll entry of the 2-cell column under its left edge, 8i - fine.
    // So pair p's tiles are 2p and 2p + 1, one further on when the line is
    // fine-scrolled, the first pair's from tile 0 and the last pair's to the
    // line's end. The loop's values are kept in locals, since the layers'
    // byte stores could otherwise alias the VDP's fields.
    const int pairs = v.columns / 2; // 16 or 20
    const int late = pl.fine > 0 ? 1 : 0;
    const RowRule rule = rowRule(v, line);
    // Each pair's row, found once (all the same without column scroll); the
    // entries before the first pair and after the last repeat them, so that
    // tile i's row is entry (i - late) / 2 without a clamp.
    ScrolledRow rows[kVdpLineBufferSize / 16 + 2];
    if (columnScroll)
    {
        pairRows(rule, plane, pairs, rows + 1);
    }
    else
    {
        for (int p = 0; p < pairs; ++p)
            rows[p + 1] = scrolledRow(rule, plane);
    }
    rows[0] = rows[1];
    rows[pairs + 1] = rows[pairs];
    const ColumnTiles walk{v.vram, pl.base, rows + 1, late, widthMask, x0};
    const int shiftedTo = std::min(from + shifted, to + 1);
    const auto both = [&](auto wraps)
    {
        columnTiles<decltype(wraps)::value>(walk, from, shiftedTo - 1, (pl.firstColumn + from + 2) & widthMask, draw);
        columnTiles<decltype(wraps)::value>(walk, shiftedTo, to, (pl.firstColumn + shiftedTo) & widthMask, draw);
    };
    if (v.planeWidth * v.planeHeight > 4096)
    {
        both(std::true_type{});
    }
    else
    {
        both(std::false_type{});
    }
}

template <class Target>
[[gnu::noinline]] void planeTiles(Vdp& v, int line, int plane, int pass, int from, int to, int shifted)
{
    const int list = plane ? kPendingPlaneB : kPendingPlaneA;
    if (pass == 1) return replayPending<Target>(v, list);
    PendingSink sink(list);
    planeWalk(v, line, plane, from, to, shifted,
              [&](int x, uint16_t name, int r) { drawName<Target>(v, x, name, r, sink); });
    sink.publish(v);
}

// How a line with a window split shares it with plane A: the plane's tiles
// `planeFrom` to `planeTo` (the first `shifted` fetched further on) and the
// window's columns `windowFrom` to `windowTo` (exclusive). The plane's
// fine-scrolled tile next to the split must not show on the window's side:
// `edge` is the window's column there.
struct WindowSplit
{
    int planeFrom, planeTo, shifted;
    int windowFrom, windowTo;
    int edge;
};

// False when plane A has the whole line.
bool windowSplit(const Vdp& v, int line, WindowSplit& ws)
{
    const int columns = v.columns;
    const int split = (v.regs[17] & 0x1F) * 2;
    if (split <= 0 || split >= columns) return false;
    if ((v.regs[17] & 0x80) != 0)
    {
        ws = {0, split, 0, split, columns, v.lineOffset + split * 8};
        return true;
    }
    const int s = planeLine(v, line, 0).hword & 15;
    ws = {split, columns, s == 0 ? 0 : (s >= 8 ? 1 : 2), 0, split, v.lineOffset + split * 8 - 8};
    return true;
}

// Plane A or B with plane A's share of a split window line.
template <class PlaneTarget, class WindowTarget> void planeWithWindow(Vdp& v, int line, int plane, int pass)
{
    WindowSplit ws;
    if (plane == 1 || !windowSplit(v, line, ws))
    {
        planeTiles<PlaneTarget>(v, line, plane, pass, 0, v.columns, 0);
        return;
    }
    // The 8 pixels at the edge are put back after the plane is drawn (all
    // line buffers: only those of the current mode matter).
    const int edge = ws.edge;
    uint32_t saved[8];
    uint8_t savedIndex[8], savedState[8];
    std::memcpy(saved, v.lineBuffer + edge, sizeof saved);
    std::memcpy(savedIndex, g_lineIndex + edge, sizeof savedIndex);
    std::memcpy(savedState, g_lineState + edge, sizeof savedState);
    planeTiles<PlaneTarget>(v, line, 0, pass, ws.planeFrom, ws.planeTo, ws.shifted);
    std::memcpy(v.lineBuffer + edge, saved, sizeof saved);
    std::memcpy(g_lineIndex + edge, savedIndex, sizeof savedIndex);
    std::memcpy(g_lineState + edge, savedState, sizeof savedState);
    windowColumns<WindowTarget>(v, line, ws.windowFrom, ws.windowTo, pass);
}

// Plain interlace-double lines, whose sprites mix colours, are composed in
// colour.
void renderPlaneColour(int line, int plane, int pass)
{
    planeWithWindow<ColourTarget, ColourTarget>(*g_vdp, line, plane, pass);
}

void renderPlaneShadow(int line, int plane, int pass)
{
    if (pass == 0)
    {
        planeWithWindow<IndexTarget<ShadowLowRule>, IndexTarget<ShadowLowRule>>(*g_vdp, line, plane, pass);
    }
    else
    {
        planeWithWindow<IndexTarget<ShadowHighRule<kPairLiftPlane>>, IndexTarget<ShadowHighRule<kPairLiftWindow>>>(
            *g_vdp, line, plane, pass);
    }
}

void renderWindowColour(int line, int first, int end, int pass)
{
    windowColumns<ColourTarget>(*g_vdp, line, first, end, pass);
}

void renderWindowShadow(int line, int first, int end, int pass)
{
    if (pass == 0)
    {
        windowColumns<IndexTarget<ShadowLowRule>>(*g_vdp, line, first, end, pass);
    }
    else
    {
        windowColumns<IndexTarget<ShadowHighRule<kPairLiftWindow>>>(*g_vdp, line, first, end, pass);
    }
}

// ---- sprites --------------------------------------------------------------

void readSpriteAttributes(const Vdp& v, VdpSprite& s)
{
    uint32_t entry = uint32_t(v.spriteBase) + uint32_t(s.tableIndex) * 8;
    uint16_t attr = vramWord(v, (entry + 4) & 0xFFFF);
    s.rawX = vramWord(v, (entry + 6) & 0xFFFF) & 0x1FF;
    s.screenX = s.rawX - 128;
    s.priority = uint8_t(attr >> 15);
    s.vflip = uint8_t((attr >> 12) & 1);
    s.hflip = uint8_t((attr >> 11) & 1);
    s.palette = (attr >> 9) & 0x30;
    s.pattern = (attr & 0x7FFu) * (v.interlaceDouble ? 64u : 32u);
    s.onScreenX = s.onScreenY && s.screenX < v.activeWidth && s.screenX + s.width >= 0;
}

void markSpriteLines(Vdp& v)
{
    // Which sprites cover each line, so that a line visits only its own.
    std::memset(v.lineSpriteBits, 0, sizeof v.lineSpriteBits);
    for (int i = 0; i < v.spriteCount; ++i)
    {
        const VdpSprite& s = v.sprites[i];
        const int from = s.screenY < 0 ? 0 : s.screenY;
        const int to = s.screenY + s.height < kVdpLineTableSize ? s.screenY + s.height : kVdpLineTableSize;
        for (int y = from; y < to; ++y)
            v.lineSpriteBits[y][i >> 6] |= 1ull << (i & 63);
    }
    std::memset(v.maskSprite, 0xFF, sizeof v.maskSprite);
    std::memset(v.xOneLine, 0, sizeof v.xOneLine);
    bool anyXOne = false;
    for (int i = 0; i < v.spriteCount; ++i)
    {
        const VdpSprite& s = v.sprites[i];
        if (!s.onScreenY) continue;
        bool xOne = s.rawX == 1;
        bool masking = s.rawX == 0 && i != 0 && s.link != 0;
        if (!xOne && !masking) continue;
        int from = s.screenY < 0 ? 0 : s.screenY;
        int to = s.screenY + s.height;
        if (to > kVdpLineTableSize) to = kVdpLineTableSize;
        for (int y = from; y < to; ++y)
        {
            if (xOne)
            {
                v.xOneLine[y] = 1;
            }
            else if (v.maskSprite[y] == 0xFF)
            {
                v.maskSprite[y] = uint8_t(i);
            }
        }
        anyXOne |= xOne;
    }
    if (anyXOne)
    {
        for (int y = 0; y < kVdpLineTableSize; ++y)
        {
            if (!v.xOneLine[y]) v.maskSprite[y] = 0xFF;
        }
    }
}

// ---- sprite passes ----------------------------------------------------------

// A sprite's cells on one of its rows, left to right on the line: the first's
// row address (VRAM, not yet wrapped), the step to the next cell's (back
// through the pattern under H flip), and the decoded rows' half. In locals,
// since the passes' byte stores could otherwise alias the sprite's fields.
struct SpriteCells
{
    uint32_t first, step, mirror;
    int count;
    SpriteCells(const VdpSprite& s, uint32_t rowAddress, uint32_t cellBytes)
    {
        // Masks, not branches: the flips of a line's sprites are random.
        const uint32_t column = uint32_t(s.cellsH) * cellBytes;
        const uint32_t flip = 0u - uint32_t(s.hflip);
        first = s.pattern + rowAddress + (uint32_t(s.cellsW - 1) * column & flip);
        step = (column ^ flip) - flip;
        mirror = kMirrored & flip;
        count = s.cellsW;
    }
};

// The sprite owners' line, every pixel's none (0xFF), before a line's
// sprites: by vector stores, where memset's string store took longer to
// start than the 336 bytes take. The empty asm keeps the compiler from
// making the loop that memset again.
void clearSpriteOwners(Vdp& v)
{
#if VDP_SSE2 && defined(__GNUC__)
    static_assert(sizeof v.spriteLineBuffer % 16 == 0);
    const __m128i none = _mm_set1_epi8(-1);
    for (size_t i = 0; i < sizeof v.spriteLineBuffer; i += 16)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v.spriteLineBuffer + i), none);
        __asm__ volatile("");
    }
#else
    std::memset(v.spriteLineBuffer, 0xFF, sizeof v.spriteLineBuffer);
#endif
}

// The sprite passes: shadow/highlight on palette indices and pixel states, 8
// pixels at once, plain interlace-double pixel by pixel on 32-bit entries.
// The plain mode has a sprite line of its own (below).

// One sprite pixel of an interlace-double line.
inline void spritePixel(Vdp& v, int x, int cachePos, bool high, uint32_t colour)
{
    uint8_t& owner = v.spriteLineBuffer[x];
    if (!high)
    {
        v.spriteCollision |= owner != 0xFF;
        owner = uint8_t(cachePos);
    }
    else
    {
        // An earlier low-priority sprite drew here: it stays on top.
        const bool hidden = owner < cachePos;
        v.spriteCollision |= hidden;
        if (hidden) return;
    }
    v.lineBuffer[x] = colour;
}

// N bytes of a line, 8 (one sprite cell) or 16 (two), as the compiler's
// vectors: a byte's comparison is one operation, not a few on a word.
template <int N> struct LineVectors;
template <> struct LineVectors<8>
{
    using Bytes = uint8_t __attribute__((vector_size(8)));
    using Signed = int8_t __attribute__((vector_size(8)));
    using Words = uint64_t __attribute__((vector_size(8)));
};
template <> struct LineVectors<16>
{
    using Bytes = uint8_t __attribute__((vector_size(16)));
    using Signed = int8_t __attribute__((vector_size(16)));
    using Words = uint64_t __attribute__((vector_size(16)));
};
template <int N> struct LineBytes : LineVectors<N>
{
    using Bytes = typename LineVectors<N>::Bytes;
    using Words = typename LineVectors<N>::Words;
    static Bytes load(const uint8_t* p)
    {
        Bytes b;
        std::memcpy(&b, p, N);
        return b;
    }
    static void store(uint8_t* p, Bytes b)
    {
        std::memcpy(p, &b, N);
    }
    static bool any(Bytes b)
    {
        uint64_t words[N / 8];
        std::memcpy(words, &b, N);
        uint64_t all = 0;
        for (const uint64_t w : words)
            all |= w;
        return all != 0;
    }
};

// A sprite's decoded rows on palette indices and states, the same rules as
// spritePixel; true where they collide. Sprite owners are cache positions
// below 80, or 0xFF for none. kOperators: palette 3, whose pixels 14 and 15
// highlight or shadow what is beneath instead of drawing; they neither own
// the pixel nor collide.
template <bool kHigh, bool kOperators, int N>
inline bool spriteRowShadow(uint8_t* owners, int x, typename LineBytes<N>::Bytes bytes, uint8_t palette, uint8_t pos)
{
    using L = LineBytes<N>;
    using Bytes = typename L::Bytes;
    using Signed = typename L::Signed;
    const Bytes pixels = bytes & 0x0F;
    // An opaque pixel's byte has its top nibble set: its sign.
    Bytes opaque = (Bytes)((Signed)bytes < 0);
    Bytes operators = {};
    if (kOperators)
    {
        operators = (Bytes)((Signed)pixels > 13);
        opaque &= ~operators;
    }
    uint8_t* ownersAt = owners + x;
    uint8_t* lineAt = g_lineIndex + x;
    const Bytes under = L::load(ownersAt);
    Bytes draw = opaque;
    bool collision;
    if (!kHigh)
    {
        collision = L::any(opaque & ~(Bytes)(under == 0xFF));
        L::store(ownersAt, (under & ~opaque) | (pos & opaque));
    }
    else
    {
        // An earlier low-priority sprite drew here (owner < position): it stays on top.
        const Bytes earlier = (Bytes)(under < pos);
        collision = L::any(earlier & opaque);
        draw &= ~earlier;
    }
    L::store(lineAt, (L::load(lineAt) & ~draw) | ((pixels | palette) & draw));
    // High sprites draw at normal intensity, low ones too with pixel 14.
    uint8_t* st = g_lineState + x;
    const Bytes fourteen = (Bytes)(pixels == 14);
    const Bytes normal = kHigh ? ~Bytes{} : fourteen;
    const Bytes states = (uint8_t(kStateSpriteNormal) & normal) | (uint8_t(kStateSpriteShadowed) & ~normal);
    // Operator pixels draw nothing, so they step the states from before.
    const Bytes before = L::load(st);
    Bytes after = (before & ~draw) | (states & draw);
    if (kOperators && L::any(operators))
    {
        // The words stepped in the vector's lanes: through memory, the vector's
        // load would wait for both words' stores.
        auto words = (typename L::Words)(before | (fourteen & uint8_t(0x10))); // kChoice's bit
        for (int i = 0; i < N / 8; ++i)
            words[i] = stepped(words[i], kPairOperator);
        after = (after & ~operators) | ((Bytes)words & operators);
    }
    L::store(st, after);
    return collision;
}

// The plain mode's layer bytes (below): priority << 7 | front << 6 |
// palette << 4 | pixel.
constexpr uint32_t kLayerHigh = 0x80;
// Set on plane A's and the sprites' opaque pixels: at equal priority they
// are in front of plane B and of the planes, so the larger byte is the pixel
// shown.
constexpr uint32_t kLayerFront = 0x40;

// What the sprite passes take of each cached sprite, made when the cache is
// read: a line's row of the sprite is then a few operations on it, not the
// sprite's fields again. The row on line y is ((y - top) ^ flip) + flipAdd,
// its first cell's row address first + 4 * row (cells of 8 or 16 rows).
struct SpriteLayerForm
{
    uint64_t attributes; // the plain layer byte's top bits over a pixel's nibble
    uint32_t first, step, mirror;
    int32_t screenX, count, top, flip, flipAdd, palette;
    bool high;
};
SpriteLayerForm g_spriteForms[kVdpMaxSprites];

SpriteLayerForm spriteForm(const VdpSprite& s, uint32_t cellBytes)
{
    SpriteLayerForm f;
    const SpriteCells cells(s, 0, cellBytes);
    f.high = s.priority != 0;
    f.attributes = uint64_t(uint32_t(s.palette) | (f.high ? kLayerHigh : 0) | kLayerFront) * kBytes01 | kLowNibbles;
    f.first = cells.first;
    f.step = cells.step;
    f.mirror = cells.mirror;
    f.count = cells.count;
    f.screenX = s.screenX;
    f.top = s.screenY;
    f.flip = s.vflip ? -1 : 0;
    f.flipAdd = s.height & f.flip; // (~r) + height: height - 1 - r
    f.palette = s.palette;
    return f;
}

// The cells' rows are twice as tall in interlace-double mode, which the
// cache is read again after any change to.
void makeSpriteForms(const Vdp& v)
{
    const uint32_t cellBytes = v.interlaceDouble ? 64 : 32;
    for (int i = 0; i < v.spriteCount; ++i)
        g_spriteForms[i] = spriteForm(v.sprites[i], cellBytes);
}

// Plain interlace-double sprites, pixel by pixel on 32-bit entries: their
// two rows mix colours.
void interlacedSpritePass(Vdp& v, int line, int pass)
{
    const int y = line * 2;
    const int maskPos = v.maskSprite[y < kVdpLineTableSize ? y : kVdpLineTableSize - 1];
    const int lineOffset = v.lineOffset;
    const int left = lineOffset - 8;
    const int right = lineOffset + v.activeWidth;
    for (int k = v.lineSpriteLast; k >= 0; --k)
    {
        const int c = v.lineSprites[k];
        const VdpSprite& s = v.sprites[c];
        if (s.priority != pass)
        {
            v.otherPriorityFound = 1;
            continue;
        }
        if (v.lineMasked && c > maskPos) continue;
        int row = y - s.screenY;
        if (s.vflip) row = s.height - 1 - row;
        const int r = row & 15;
        const int ra = r & 0xE;
        const int rb = s.vflip ? (ra == 0 ? ra : ra - 1) : ra + 1;
        const uint32_t rowAddressA = uint32_t((row >> 4) * 64 + ra * 4);
        const uint32_t rowAddressB = uint32_t((row >> 4) * 64 + rb * 4);
        const SpriteLayerForm form = spriteForm(s, 64);
        // The partial sprite's cut pixels are put back after it is drawn. The cut
        // can span most of the line (off-screen sprites count towards the width
        // limit), so the copy is sized by the line, not by one sprite.
        const bool partial = c == v.partialSprite;
        uint32_t saved[kVdpLineBufferSize + 1];
        if (partial) std::memcpy(saved, v.lineBuffer + v.partialStart, size_t(v.partialCount) * 4);
        const uint32_t* pal = v.palette + s.palette;
        uint32_t cell = form.first;
        for (int col = 0, x = lineOffset + form.screenX; col < form.count; ++col, x += 8, cell += form.step)
        {
            if (x < left || x > right) continue;
            uint32_t a = patternRow(v, cell + rowAddressA);
            uint32_t b = patternRow(v, cell + rowAddressB);
            if (!(a | b)) continue;
            if (s.hflip)
            {
                a = mirrorRow(a);
                b = mirrorRow(b);
            }
            for (int i = 0; i < 8; ++i)
            {
                int pa = pixelOf(a, i), pb = pixelOf(b, i);
                if (!(pa | pb)) continue;
                uint32_t c1 = pal[pa], c2 = pal[pb];
                uint32_t mix = (((c1 ^ c2) >> 1) & 0x7F7F7F7F) + (c1 & c2);
                spritePixel(v, x + i, c, form.high, mix);
            }
        }
        if (partial) std::memcpy(v.lineBuffer + v.partialStart, saved, size_t(v.partialCount) * 4);
    }
}

// The line's sprites of each priority that show, back to front: the
// shadow/highlight pass 0 sorts them, without a branch on the priorities
// (random on busy lines), and pass 1, which follows on the same line, takes
// the high ones.
struct ShadowSpriteLists
{
    uint8_t sprites[2][kVdpMaxLineSprites];
    int count[2];
};
ShadowSpriteLists g_shadowSprites;

// One sprite's cells on palette indices and states; true where they collide.
template <bool kHigh, bool kOperators>
bool shadowSpriteCells(uint8_t* owners, const SpriteLayerForm& f, int y, int c, int lineOffset, int left, int right)
{
    const uint32_t rowAddress = uint32_t(((y - f.top) ^ f.flip) + f.flipAdd) * 4;
    const uint32_t mirror = f.mirror, step = f.step;
    const uint8_t palette = uint8_t(f.palette), pos = uint8_t(c);
    const int count = f.count;
    uint32_t cell = f.first + rowAddress;
    bool collision = false;
    for (int col = 0, x = lineOffset + f.screenX; col < count;)
    {
        const uint64_t bytes = g_rowBytes[mirror | (cell & 0xFFFC) >> 2];
        if (col + 1 < count && x >= left && x + 8 <= right)
        {
            // Two cells on the line: one step over both.
            const uint64_t next = g_rowBytes[mirror | ((cell + step) & 0xFFFC) >> 2];
            if (bytes | next)
            {
                const typename LineBytes<16>::Words both = {bytes, next};
                collision |= spriteRowShadow<kHigh, kOperators, 16>(owners, x, (typename LineBytes<16>::Bytes)both,
                                                                    palette, pos);
            }
            col += 2, x += 16, cell += 2 * step;
            continue;
        }
        if (x >= left && x <= right && bytes)
        {
            const typename LineBytes<8>::Words one = {bytes};
            collision |= spriteRowShadow<kHigh, kOperators, 8>(owners, x, (typename LineBytes<8>::Bytes)one, palette,
                                                               pos);
        }
        ++col, x += 8, cell += step;
    }
    return collision;
}

// Shadow/highlight sprites on palette indices and pixel states, 8 pixels
// at once.
template <bool kHigh> void shadowSpritePass(Vdp& v, int line)
{
    // The VDP's fields the loop reads, in locals: the byte stores to the line
    // buffers could otherwise alias them, and each would be read again.
    const int y = v.interlaceDouble ? line * 2 : line;
    const int lineOffset = v.lineOffset;
    const int left = lineOffset - 8;
    const int right = lineOffset + v.activeWidth;
    const int partialSprite = v.partialSprite;
    uint8_t* const owners = v.spriteLineBuffer;
    ShadowSpriteLists& lists = g_shadowSprites;
    if (!kHigh)
    {
        const int maskPos = v.maskSprite[y < kVdpLineTableSize ? y : kVdpLineTableSize - 1];
        const bool masked = v.lineMasked != 0;
        // Each sprite is put on both lists, and the count of its own moves
        // on: no store's place waits for the store before.
        int low = 0, high = 0;
        for (int k = v.lineSpriteLast; k >= 0; --k)
        {
            const int c = v.lineSprites[k];
            lists.sprites[0][low] = lists.sprites[1][high] = uint8_t(c);
            const bool shows = !(masked && c > maskPos), isHigh = g_spriteForms[c].high;
            low += shows && !isHigh;
            high += shows && isHigh;
        }
        lists.count[0] = low;
        lists.count[1] = high;
        if (high) v.otherPriorityFound = 1;
    }
    const uint8_t* const sprites = lists.sprites[kHigh];
    const int count = lists.count[kHigh];
    bool collision = false;
    for (int k = 0; k < count; ++k)
    {
        const int c = sprites[k];
        const SpriteLayerForm& f = g_spriteForms[c];
        // The partial sprite's cut pixels are put back after it is drawn (see
        // interlacedSpritePass).
        const bool partial = c == partialSprite;
        uint8_t savedIndex[kVdpLineBufferSize + 1], savedState[kVdpLineBufferSize + 1];
        if (partial)
        {
            std::memcpy(savedIndex, g_lineIndex + v.partialStart, size_t(v.partialCount));
            std::memcpy(savedState, g_lineState + v.partialStart, size_t(v.partialCount));
        }
        if (f.palette == 0x30)
        {
            collision |= shadowSpriteCells<kHigh, true>(owners, f, y, c, lineOffset, left, right);
        }
        else
        {
            collision |= shadowSpriteCells<kHigh, false>(owners, f, y, c, lineOffset, left, right);
        }
        if (partial)
        {
            std::memcpy(g_lineIndex + v.partialStart, savedIndex, size_t(v.partialCount));
            std::memcpy(g_lineState + v.partialStart, savedState, size_t(v.partialCount));
        }
    }
    v.spriteCollision |= uint8_t(collision);
}

void renderSpritesInterlaced(int line, int pass)
{
    interlacedSpritePass(*g_vdp, line, pass);
}
void renderSpritesShadow(int line, int pass)
{
    if (pass == 0)
    {
        shadowSpritePass<false>(*g_vdp, line);
    }
    else
    {
        shadowSpritePass<true>(*g_vdp, line);
    }
}

// ---- plain mode: a byte line per layer ---------------------------------------
//
// Without shadow/highlight each layer's line is decoded once into bytes of its
// own: priority << 7 | front << 6 | palette << 4 | pixel, 0 where transparent.
// Plane A's line takes the window's columns where the window replaces the
// plane, the sprite line the front-most sprite pixel. One pass then picks
// each pixel's layer by priority: nothing is drawn over what is beneath it
// (kLayerHigh, kLayerFront above).
// On the sprite line, the partial sprite's cut pixels (no pixel bits, so no
// sprite pixel): they show nothing but collide with the sprites in front.
constexpr uint8_t kLayerCut = 0x40;
constexpr int kLayerBytes = (kVdpSpriteLineSize + 15) & ~15;
alignas(16) uint8_t g_layerB[kLayerBytes];
alignas(16) uint8_t g_layerA[kLayerBytes];
alignas(16) uint8_t g_layerSprites[kLayerBytes];

// What a name's top 4 bits (priority, palette, V flip) make of its decoded
// row: the mask that keeps an opaque pixel's nibble and puts the layer byte's
// top bits over it (plane B's, and plane A's with the front bit), and what
// the pixel row within the tile is XORed with; and for the shadow/highlight
// lines that keep their high tiles in the layers (below), the top bit of
// all 8 pixels of a high tile.
struct LayerMasks
{
    std::array<std::array<uint64_t, 16>, 2> masks;
    std::array<uint64_t, 16> highFill;
    std::array<uint8_t, 16> rowFlip;
};
constexpr LayerMasks kLayerMasks = []
{
    LayerMasks t{};
    for (uint32_t top = 0; top < 16; ++top)
    {
        const uint32_t name = top << 12;
        for (uint32_t front = 0; front < 2; ++front)
        {
            const uint32_t attributes =
                ((name >> 9) & 0x30) | ((name >> 8) & kLayerHigh) | front * kLayerFront;
            t.masks[front][top] = (attributes | 0x0F) * kBytes01;
        }
        t.highFill[top] = (name & 0x8000) ? kBytes80 : 0;
        t.rowFlip[top] = (name & 0x1000) ? 7 : 0;
    }
    return t;
}();

// What a layer's walk keeps of the high-priority tiles: in the plain mode
// they are in the layer with the rest; on shadow/highlight lines they are
// left out of it, since they lift the shadow under their transparent pixels
// too (empty rows included), and kept for the high pass either on the
// layer's pending list or, where the processor has AVX2, in the layer with
// the top bit set on each of their 8 pixels, transparent ones too (the low
// tiles' bytes never have it): the low pass takes those pixels as
// transparent, the high pass only those.
enum class HighTiles
{
    InLayer,
    Pending,
    Marked
};

// A layer's tiles, each a decoded row under its name's mask: `kList` names
// the layer (plane A's, plane B's or the window's on plane A's layer), known
// at compile time so that the walks keep nothing of it in memory, and each
// layer's walk is code of its own with branches predicted apart.
template <HighTiles kHigh, PendingList kList> struct LayerWriter
{
    static constexpr uint8_t* kLayer = kList == kPendingPlaneB ? g_layerB : g_layerA;
    static constexpr const uint64_t* kMasks = kLayerMasks.masks[kList == kPendingPlaneB ? 0 : 1].data();

    LayerWriter()
    {
        if (kHigh == HighTiles::Pending) g_pendingCount[kList] = 0;
    }

    // The tile at x from its decoded row's index and its name's top 4 bits.
    void write(int x, uint32_t row, uint32_t top) const
    {
        const uint64_t bytes = g_rowBytes[row];
        if constexpr (kHigh == HighTiles::Marked)
        {
            // By masks: random priorities mispredict.
            store64(kLayer + x, (bytes & kMasks[top]) | kLayerMasks.highFill[top]);
            return;
        }
        if (kHigh == HighTiles::Pending && (top & 8))
        {
            g_pending[kList][g_pendingCount[kList]++] = PendingTile{x, int32_t((top << 3) & 0x30), bytes};
            store64(kLayer + x, 0);
            return;
        }
        store64(kLayer + x, bytes & kMasks[top]);
    }

    void operator()(int x, uint32_t name, int r) const
    {
        // The name's pattern and H flip bits index the decoded rows; V flip
        // mirrors the row within its tile (r is below 8).
        const uint32_t top = name >> 12;
        write(x, (name & 0xFFFu) << 3 | (uint32_t(r) ^ kLayerMasks.rowFlip[top]), top);
    }

    // `count` neighbouring tiles from x on, their names the words from
    // `names` on, all on pixel row r.
    void run(int x, int count, const uint8_t* names, int r) const
    {
        int k = 0;
#if VDP_SSE2
        // Eight names' row indices and top bits a step, as operator() finds them.
        const __m128i rowBits = _mm_set1_epi16(0x7FF8), seven = _mm_set1_epi16(7), row = _mm_set1_epi16(int16_t(r));
        for (; k + 8 <= count; k += 8)
        {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(names + 2 * k));
            const __m128i shifted = _mm_slli_epi16(eight, 3); // V flip in the sign
            alignas(16) uint16_t rows[8], tops[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(rows),
                            _mm_or_si128(_mm_and_si128(shifted, rowBits),
                                         _mm_xor_si128(row, _mm_and_si128(_mm_srai_epi16(shifted, 15), seven))));
            _mm_store_si128(reinterpret_cast<__m128i*>(tops), _mm_srli_epi16(eight, 12));
            for (int i = 0; i < 8; ++i, x += 8)
                write(x, rows[i], tops[i]);
        }
#endif
        for (; k < count; ++k, x += 8)
        {
            uint16_t name;
            std::memcpy(&name, names + 2 * k, 2);
            (*this)(x, name, r);
        }
    }
};

// The line's sprites back to front into the sprite line, which keeps each
// pixel's front-most sprite with its priority. A low sprite collides where
// a sprite behind it is opaque: the same as two low sprites overlapping, or
// a high sprite under a low one before it in the cache.
void spriteLayer(Vdp& v, int line)
{
    const int maskPos = v.maskSprite[line < kVdpLineTableSize ? line : kVdpLineTableSize - 1];
    const int lineOffset = v.lineOffset;
    const int left = lineOffset - 8, right = lineOffset + v.activeWidth;
    const int cutFrom = v.partialStart, cutTo = v.partialStart + v.partialCount;
    bool collision = false;
    for (int k = v.lineSpriteLast; k >= 0; --k)
    {
        const int c = v.lineSprites[k];
        const SpriteLayerForm& f = g_spriteForms[c];
        if (v.lineMasked && c > maskPos) continue;
        const int row = ((line - f.top) ^ f.flip) + f.flipAdd;
        const bool high = f.high;
        const uint64_t attributes = f.attributes;
        const uint32_t mirror = f.mirror, step = f.step;
        int x = lineOffset + f.screenX;
        uint32_t address = f.first + uint32_t(row) * 4;
        for (int col = 0; col < f.count; ++col, x += 8, address += step)
        {
            if (x < left || x > right) continue;
            // An empty row stores what is there: no branch to mispredict.
            const uint64_t bytes = g_rowBytes[mirror | (address & 0xFFFC) >> 2];
            const uint64_t opaque = opaqueOf(bytes);
            uint8_t* at = g_layerSprites + x;
            const uint64_t under = load64(at);
            collision |= !high && (opaque & under) != 0;
            store64(at, (under & ~opaque) | (bytes & attributes));
        }
        // The partial sprite is the list's last, drawn first: all the line
        // holds in its cut is its own.
        if (c == v.partialSprite)
        {
            for (int x = cutFrom; x < cutTo; ++x)
            {
                if (g_layerSprites[x]) g_layerSprites[x] = kLayerCut;
            }
        }
    }
    for (int x = cutFrom; x < cutTo; ++x)
    {
        if (g_layerSprites[x] == kLayerCut) g_layerSprites[x] = 0;
    }
    v.spriteCollision |= uint8_t(collision);
}

#if VDP_AVX2
bool hasByteShuffle();
#endif

#if VDP_SSE2
// Pixels 16 and 32 at a time as GCC's vector types.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Bytes32 = uint8_t __attribute__((vector_size(32)));

// The palette indices of the layers' pixels from x on, as composeLayers
// picks them, a vector at a time: the planes' pixel, then the sprite's over
// it unless behind it by priority.
template <class Bytes, bool kSprites> inline void composedAt(int x, uint8_t backdrop, Bytes& composed)
{
    Bytes a, b;
    std::memcpy(&a, g_layerA + x, sizeof a);
    std::memcpy(&b, g_layerB + x, sizeof b);
    Bytes top = (a > b ? a : b) & uint8_t(~kLayerFront);
    if (kSprites)
    {
        Bytes sprites;
        std::memcpy(&sprites, g_layerSprites + x, sizeof sprites);
        top = sprites > top ? sprites : top;
        std::memset(g_layerSprites + x, 0, sizeof sprites);
    }
    composed = (top & uint8_t(0x3F)) | (Bytes(top == 0) & backdrop);
}

template <class Bytes, bool kSprites> inline void composeLayersBy(uint8_t* index, int from, int to, uint8_t backdrop)
{
    for (int x = from; x < to; x += int(sizeof(Bytes))) // widths are 256 or 320
    {
        Bytes composed;
        composedAt<Bytes, kSprites>(x, backdrop, composed);
        std::memcpy(index + x, &composed, sizeof composed);
    }
}
#endif

#if VDP_AVX2
// composeLayers 32 pixels a step, where the processor has AVX2.
template <bool kSprites>
[[gnu::target("avx2")]] void composeLayers32(uint8_t* index, int from, int to, uint8_t backdrop)
{
    composeLayersBy<Bytes32, kSprites>(index, from, to, backdrop);
}
#endif

// The sprite line's margins, which the sprites' edge cells write, left clear
// for the next line.
void clearSpriteMargins(int from, int to)
{
    store64(g_layerSprites + from - 8, 0);
    store64(g_layerSprites + to, 0);
}

// The palette indices of the line from its layers: the high sprite, A and B
// pixels before the low sprite, A and B ones, then `backdrop`. With
// kSprites the sprite line is read and left clear for the next line, margins
// included; without, it is clear already.
template <bool kSprites> void composeLayers(uint8_t* index, int from, int to, uint8_t backdrop)
{
    if (kSprites) clearSpriteMargins(from, to);
#if VDP_AVX2
    if (hasByteShuffle()) return composeLayers32<kSprites>(index, from, to, backdrop);
#endif
#if VDP_SSE2
    composeLayersBy<Bytes16, kSprites>(index, from, to, backdrop);
#else
    for (int x = from; x < to; ++x)
    {
        const uint8_t planes = uint8_t(std::max(g_layerA[x], g_layerB[x]) & ~kLayerFront);
        const uint8_t top = std::max(g_layerSprites[x], planes);
        g_layerSprites[x] = 0;
        index[x] = top ? top & 0x3F : backdrop;
    }
#endif
}

// ---- composition ----------------------------------------------------------

struct ColourPasses
{
    static void plane(int line, int plane, int pass) { renderPlaneColour(line, plane, pass); }
    static void window(int line, int from, int to, int pass) { renderWindowColour(line, from, to, pass); }
    static void lowDone(const Vdp&) {}
};
struct ShadowPasses
{
    static void plane(int line, int plane, int pass) { renderPlaneShadow(line, plane, pass); }
    static void window(int line, int from, int to, int pass) { renderWindowShadow(line, from, to, pass); }
    static void lowDone(const Vdp& v) { settleLowStates(v); }
};

bool wholeLineWindow(const Vdp& v, int line)
{
    uint8_t r17 = v.regs[17], r18 = v.regs[18];
    bool above = line < (r18 & 0x1F) * 8;
    if (((r18 & 0x80) != 0) != above) return true;
    if ((r17 & 0x9F) == 0x80) return true;
    return !(r17 & 0x80) && (r17 & 0x1F) * 2 >= v.columns;
}

inline bool takeOtherPriority(Vdp& v)
{
    bool found = v.otherPriorityFound != 0;
    v.otherPriorityFound = 0;
    return found;
}

template <class Passes> void composeLine(Vdp& v, int line, void (*sprites)(int, int))
{
    const bool whole = wholeLineWindow(v, line);
    v.otherPriorityFound = 0;
    Passes::plane(line, 1, 0);
    const bool bHigh = takeOtherPriority(v);
    if (whole)
    {
        Passes::window(line, 0, v.columns, 0);
    }
    else
    {
        Passes::plane(line, 0, 0);
    }
    const bool aHigh = takeOtherPriority(v);
    Passes::lowDone(v);
    bool sHigh = false;
    if (vdpSelectLineSprites(line))
    {
        clearSpriteOwners(v);
        sprites(line, 0);
        sHigh = takeOtherPriority(v);
    }
    if (bHigh) Passes::plane(line, 1, 1);
    if (aHigh)
    {
        if (whole)
        {
            Passes::window(line, 0, v.columns, 1);
        }
        else
        {
            Passes::plane(line, 0, 1);
        }
    }
    if (sHigh) sprites(line, 1);
    v.otherPriorityFound = 0;
}

template <HighTiles kHigh> void layerB(const Vdp& v, int line)
{
    planeWalk(v, line, 1, 0, v.columns, 0, LayerWriter<kHigh, kPendingPlaneB>());
}

// Plane A's layer with the window's columns in it.
template <HighTiles kHigh> void layerA(const Vdp& v, int line)
{
    const LayerWriter<kHigh, kPendingPlaneA> draw;
    const LayerWriter<kHigh, kPendingWindow> drawWindow;
    WindowSplit ws;
    if (wholeLineWindow(v, line))
    {
        windowWalk(v, line, 0, v.columns, drawWindow);
    }
    else if (!windowSplit(v, line, ws))
    {
        planeWalk(v, line, 0, 0, v.columns, 0, draw);
    }
    else
    {
        // The window's columns cover what the plane's edge tile put past the
        // split: the plane's tiles are written first.
        planeWalk(v, line, 0, ws.planeFrom, ws.planeTo, ws.shifted, draw);
        windowWalk(v, line, ws.windowFrom, ws.windowTo, drawWindow);
    }
}

// The layers of planes B and A.
template <HighTiles kHigh> void planeLayers(const Vdp& v, int line)
{
    layerB<kHigh>(v, line);
    layerA<kHigh>(v, line);
}

// ---- shadow/highlight lines from the layers -----------------------------------
//
// The planes' low tiles come from their layers in one pass, everything they
// draw shadowed; the low sprites, the high tiles the layers left pending and
// the high sprites then go over them in turn on the pixel states.

#if VDP_AVX2
// shadowLowPlanes 32 pixels a step, where the processor has AVX2: the only
// one that meets marked high tiles, whose pixels are transparent to it.
[[gnu::target("avx2")]] void shadowLowPlanes32(uint8_t* index, uint8_t* state, int from, int to, uint8_t backdrop,
                                               uint8_t backdropState)
{
    const __m256i zero = _mm256_setzero_si256(), pixels = _mm256_set1_epi8(0x0F),
                  indices = _mm256_set1_epi8(0x3F);
    for (int x = from; x < to; x += 32) // widths are 256 or 320
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g_layerA + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g_layerB + x));
        const __m256i clearA =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_and_si256(a, pixels), zero), _mm256_cmpgt_epi8(zero, a));
        const __m256i clearB =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_and_si256(b, pixels), zero), _mm256_cmpgt_epi8(zero, b));
        // Where a layer is clear, what is under it shows.
        const __m256i underA = _mm256_blendv_epi8(_mm256_and_si256(b, indices), _mm256_set1_epi8(char(backdrop)), clearB);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + x),
                            _mm256_blendv_epi8(_mm256_and_si256(a, indices), underA, clearA));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(state + x),
                            _mm256_blendv_epi8(_mm256_set1_epi8(kStateLowTile), _mm256_set1_epi8(char(backdropState)),
                                               _mm256_and_si256(clearA, clearB)));
    }
}
#endif

void shadowLowPlanes(uint8_t* index, uint8_t* state, int from, int to, uint8_t backdrop, uint8_t backdropState)
{
#if VDP_AVX2
    if (hasByteShuffle()) return shadowLowPlanes32(index, state, from, to, backdrop, backdropState);
#endif
#if VDP_SSE2
    const __m128i zero = _mm_setzero_si128(), pixels = _mm_set1_epi8(0x0F), indices = _mm_set1_epi8(0x3F);
    const auto blend = [](__m128i under, __m128i over, __m128i clear)
    { return _mm_or_si128(_mm_and_si128(clear, under), _mm_andnot_si128(clear, over)); };
    for (int x = from; x < to; x += 16) // widths are 256 or 320
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_layerA + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_layerB + x));
        const __m128i clearA = _mm_cmpeq_epi8(_mm_and_si128(a, pixels), zero);
        const __m128i clearB = _mm_cmpeq_epi8(_mm_and_si128(b, pixels), zero);
        const __m128i planes = blend(blend(_mm_set1_epi8(char(backdrop)), _mm_and_si128(b, indices), clearB),
                                     _mm_and_si128(a, indices), clearA);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + x), planes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(state + x),
                         blend(_mm_set1_epi8(char(backdropState)), _mm_set1_epi8(kStateLowTile),
                               _mm_and_si128(clearA, clearB)));
    }
#else
    for (int x = from; x < to; ++x)
    {
        const uint8_t a = g_layerA[x] & 0x3F, b = g_layerB[x] & 0x3F;
        index[x] = (a & 15) ? a : (b & 15) ? b : backdrop;
        state[x] = ((a | b) & 15) ? uint8_t(kStateLowTile) : backdropState;
    }
#endif
}

// The high tiles the layers left pending, plane B's then plane A's with the
// window's, as the high passes draw them.
void shadowHighPlanes(Vdp& v, int line)
{
    using PlaneHigh = IndexTarget<ShadowHighRule<kPairLiftPlane>>;
    using WindowHigh = IndexTarget<ShadowHighRule<kPairLiftWindow>>;
    replayPending<PlaneHigh>(v, kPendingPlaneB);
    WindowSplit ws;
    if (wholeLineWindow(v, line))
    {
        replayPending<WindowHigh>(v, kPendingWindow);
    }
    else if (!windowSplit(v, line, ws))
    {
        replayPending<PlaneHigh>(v, kPendingPlaneA);
    }
    else if (g_pendingCount[kPendingPlaneA] + g_pendingCount[kPendingWindow] > 0)
    {
        // Plane A's tile at the split shows only on its side.
        uint8_t savedIndex[8], savedState[8];
        std::memcpy(savedIndex, g_lineIndex + ws.edge, sizeof savedIndex);
        std::memcpy(savedState, g_lineState + ws.edge, sizeof savedState);
        replayPending<PlaneHigh>(v, kPendingPlaneA);
        std::memcpy(g_lineIndex + ws.edge, savedIndex, sizeof savedIndex);
        std::memcpy(g_lineState + ws.edge, savedState, sizeof savedState);
        replayPending<WindowHigh>(v, kPendingWindow);
    }
}

#if VDP_AVX2
// The next states under a transparent pixel of a high plane tile and of a
// high window tile, by state, for the byte shuffle.
struct LiftTables
{
    alignas(16) uint8_t plane[16];
    alignas(16) uint8_t window[16];
    LiftTables() : plane{}, window{}
    {
        for (int s = 0; s < g_shadow.count; ++s)
        {
            plane[s] = g_shadow.next[kStepLiftPlane][s];
            window[s] = g_shadow.next[kStepLiftWindow][s];
        }
    }
};
const LiftTables g_liftTables;

// One layer's marked high tiles over 32 pixels' states and indices: their
// opaque pixels are drawn, their transparent ones lift by `lift` (the next
// state by state).
[[gnu::target("avx2")]] inline void overHighLayer(__m256i& state, __m256i& index, __m256i high, __m256i lift)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i present = _mm256_cmpgt_epi8(zero, high); // the top bit
    const __m256i drawn =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(_mm256_and_si256(high, _mm256_set1_epi8(0x0F)), zero), present);
    state = _mm256_blendv_epi8(state, _mm256_shuffle_epi8(lift, state), present);
    state = _mm256_blendv_epi8(state, _mm256_set1_epi8(kStateHighTile), drawn);
    index = _mm256_blendv_epi8(index, _mm256_and_si256(high, _mm256_set1_epi8(0x3F)), drawn);
}

// 1 where a run of high tiles' pixels begins or ends in 32 pixels of a
// layer, `previous` the layer's presence bits of the 32 before (or of these).
[[gnu::target("avx2")]] inline int highEdges(__m256i high, uint32_t& previous)
{
    const uint32_t present = uint32_t(_mm256_movemask_epi8(high));
    const int edges = (present ^ (present << 1 | previous >> 31)) != 0;
    previous = present;
    return edges;
}

// The layers' high tiles over the line, plane B's then plane A's with the window's
// pixels in [windowFrom, windowTo); with kMeasure returns in how many of each
// layer's 32 pixels a run of high tiles begins or ends.
template <bool kMeasure>
[[gnu::target("avx2")]] int shadowHighLayers(uint8_t* index, uint8_t* state, int from, int to, int windowFrom,
                                             int windowTo)
{
    int edges = 0;
    uint32_t previousB = g_layerB[from] & 0x80 ? ~0u : 0u, previousA = g_layerA[from] & 0x80 ? ~0u : 0u;
    const __m256i plane = _mm256_broadcastsi128_si256(
                      _mm_load_si128(reinterpret_cast<const __m128i*>(g_liftTables.plane))),
                  window = _mm256_broadcastsi128_si256(
                      _mm_load_si128(reinterpret_cast<const __m128i*>(g_liftTables.window)));
    const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    for (int x = from; x < to; x += 32) // widths are 256 or 320
    {
        __m256i* st = reinterpret_cast<__m256i*>(state + x);
        __m256i* ix = reinterpret_cast<__m256i*>(index + x);
        __m256i s = _mm256_loadu_si256(st), i = _mm256_loadu_si256(ix);
        const __m256i highB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g_layerB + x)),
                      highA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g_layerA + x));
        if (kMeasure) edges += highEdges(highB, previousB) + highEdges(highA, previousA);
        overHighLayer(s, i, highB, plane);
        __m256i lift = plane;
        if (windowFrom < x + 32 && windowTo > x)
        {
            // The window's pixels of the 32, by their offsets from the range's ends.
            const __m256i inWindow = _mm256_and_si256(
                _mm256_cmpgt_epi8(lanes, _mm256_set1_epi8(char(std::max(windowFrom - x, 0) - 1))),
                _mm256_cmpgt_epi8(_mm256_set1_epi8(char(std::min(windowTo - x, 32))), lanes));
            lift = _mm256_blendv_epi8(plane, window, inWindow);
        }
        overHighLayer(s, i, highA, lift);
        _mm256_storeu_si256(st, s);
        _mm256_storeu_si256(ix, i);
    }
    return edges;
}

// The window's pixels of a line (none: an empty range).
void windowPixels(const Vdp& v, int line, int& from, int& to)
{
    WindowSplit ws;
    from = to = 0;
    if (wholeLineWindow(v, line))
    {
        from = v.lineOffset;
        to = v.lineOffset + v.activeWidth;
    }
    else if (windowSplit(v, line, ws))
    {
        from = v.lineOffset + ws.windowFrom * 8;
        to = v.lineOffset + ws.windowTo * 8;
    }
}
#endif

// Where a line's high tiles begin or end in many of its 32-pixel spans, the
// next lines' priorities are taken as random: the walks' priority branch
// would mispredict, so they stay in the layers, marked by masks. Lines of a
// few runs predict it well and keep the pending lists (the marked tiles cost
// a pass of their own). Measured on every eighth line, a tile row's first.
constexpr int kMixedSpans = 8;
bool g_mixedPriorities = false;

// The ends of the runs of tiles on the pending lists, the measure of the
// same on lines that keep them.
int pendingEdges()
{
    int edges = 0;
    for (int list = 0; list < kPendingLists; ++list)
    {
        int32_t next = -1;
        for (int i = 0; i < g_pendingCount[list]; ++i)
        {
            const int32_t x = g_pending[list][i].x;
            edges += x != next ? 2 : 0;
            next = x + 8;
        }
    }
    return edges;
}

void composeShadow(Vdp& v, int line, uint8_t backdrop, uint8_t backdropState)
{
#if VDP_AVX2
    const bool markedHigh = g_mixedPriorities && hasByteShuffle();
#else
    constexpr bool markedHigh = false;
#endif
    const bool measure = (line & 7) == 0;
    if (markedHigh)
    {
        planeLayers<HighTiles::Marked>(v, line);
    }
    else
    {
        planeLayers<HighTiles::Pending>(v, line);
    }
    shadowLowPlanes(g_lineIndex, g_lineState, v.lineOffset, v.lineOffset + v.activeWidth, backdrop, backdropState);
    v.otherPriorityFound = 0;
    bool sHigh = false;
    if (vdpSelectLineSprites(line))
    {
        clearSpriteOwners(v);
        shadowSpritePass<false>(v, line);
        sHigh = takeOtherPriority(v);
    }
#if VDP_AVX2
    if (markedHigh)
    {
        int windowFrom, windowTo;
        windowPixels(v, line, windowFrom, windowTo);
        const int from = v.lineOffset, to = v.lineOffset + v.activeWidth;
        if (measure)
        {
            g_mixedPriorities = shadowHighLayers<true>(g_lineIndex, g_lineState, from, to, windowFrom, windowTo) >
                                kMixedSpans;
        }
        else
        {
            shadowHighLayers<false>(g_lineIndex, g_lineState, from, to, windowFrom, windowTo);
        }
    }
    else
#endif
    {
        if (measure) g_mixedPriorities = pendingEdges() > kMixedSpans;
        shadowHighPlanes(v, line);
    }
    if (sHigh) shadowSpritePass<true>(v, line);
    v.otherPriorityFound = 0;
}

// The plain mode's line, from its layers.
void composePlain(Vdp& v, int line, uint8_t backdrop)
{
    planeLayers<HighTiles::InLayer>(v, line);
    if (vdpSelectLineSprites(line))
    {
        spriteLayer(v, line);
        composeLayers<true>(g_lineIndex, v.lineOffset, v.lineOffset + v.activeWidth, backdrop);
    }
    else
    {
        composeLayers<false>(g_lineIndex, v.lineOffset, v.lineOffset + v.activeWidth, backdrop);
    }
}

#if VDP_AVX2
bool hasByteShuffle()
{
    static const bool has = []
    {
#ifdef VR_VDP_NO_AVX2
        return false;
#else
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#endif
    }();
    return has;
}

bool hasSmallByteShuffle()
{
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}

// The palette as bytes for the byte shuffle, which looks up 16 entries: for
// entry 16g + p, blue and red (its top bits at bit 1) at chained[0][g][p],
// green at chained[1][g][p], each XORed with the bytes of entry 16(g - 1) + p.
// An index i looked up in group g as i - 16g is out of range (bit 7 set, so
// 0) below the group and lands on the same p in every group up to its own:
// the XOR of the four lookups is its own group's bytes. Made again when the
// palette differs from the one kept.
struct ChannelBytes
{
    alignas(16) uint32_t palette[64];
    alignas(16) uint8_t chained[2][4][16];
    bool made = false;
};
ChannelBytes g_channelBytes;

bool paletteKept(const uint32_t* palette)
{
    if (!g_channelBytes.made) return false;
    __m128i differ = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 4)
    {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(palette + i));
        const __m128i kept = _mm_load_si128(reinterpret_cast<const __m128i*>(g_channelBytes.palette + i));
        differ = _mm_or_si128(differ, _mm_xor_si128(now, kept));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
}

[[gnu::noinline]] void makeChannelBytes(const uint32_t* palette)
{
    ChannelBytes& t = g_channelBytes;
    std::memcpy(t.palette, palette, sizeof t.palette);
    t.made = true;
    uint8_t previous[2][16] = {};
    for (int g = 0; g < 4; ++g)
    {
        for (int p = 0; p < 16; ++p)
        {
            const uint32_t c = palette[16 * g + p];
            const uint8_t bytes[2] = {uint8_t((c & 0xE0) | ((c >> 20) & 0x0E)), uint8_t(c >> 8)};
            for (int k = 0; k < 2; ++k)
            {
                t.chained[k][g][p] = bytes[k] ^ previous[k][p];
                previous[k][p] = bytes[k];
            }
        }
    }
}

// The bytes of 32 indices from a table's four groups (each in both 128-bit
// lanes), i0 and the same less 16, 32 and 48.
[[gnu::target("avx2")]] inline __m256i lookUp32(const __m256i* g, __m256i i0, __m256i i1, __m256i i2,
                                                __m256i i3)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(g[0], i0), _mm256_shuffle_epi8(g[1], i1)),
                            _mm256_xor_si256(_mm256_shuffle_epi8(g[2], i2), _mm256_shuffle_epi8(g[3], i3)));
}

// The chained tables of both channel bytes, in both 128-bit lanes.
[[gnu::target("avx2")]] inline void loadChannelGroups(__m256i (*groups)[4])
{
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int k = 0; k < 4; ++k)
            groups[channel][k] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(g_channelBytes.chained[channel][k])));
    }
}

// The blue-red and green bytes of 32 palette indices (0-63).
[[gnu::target("avx2")]] inline void channelsOf(const __m256i (*groups)[4], __m256i i0, __m256i& blueRed,
                                               __m256i& green)
{
    const __m256i group = _mm256_set1_epi8(16);
    const __m256i i1 = _mm256_sub_epi8(i0, group), i2 = _mm256_sub_epi8(i1, group),
                  i3 = _mm256_sub_epi8(i2, group);
    blueRed = lookUp32(groups[0], i0, i1, i2, i3);
    green = lookUp32(groups[1], i0, i1, i2, i3);
}

// 32 colours from their bytes, with `top` as each one's top byte.
[[gnu::target("avx2")]] inline void storeColours32(uint32_t* out, __m256i blue, __m256i green, __m256i red,
                                                   __m256i top)
{
    const __m256i bgLow = _mm256_unpacklo_epi8(blue, green), bgHigh = _mm256_unpackhi_epi8(blue, green);
    const __m256i rLow = _mm256_unpacklo_epi8(red, top), rHigh = _mm256_unpackhi_epi8(red, top);
    // Lane 0 holds pixels 0-15, lane 1 pixels 16-31: c0 has 0-3 and 16-19, c1 4-7 and 20-23, ...
    const __m256i c0 = _mm256_unpacklo_epi16(bgLow, rLow), c1 = _mm256_unpackhi_epi16(bgLow, rLow);
    const __m256i c2 = _mm256_unpacklo_epi16(bgHigh, rHigh), c3 = _mm256_unpackhi_epi16(bgHigh, rHigh);
    __m256i* to = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(to, _mm256_permute2x128_si256(c0, c1, 0x20));
    _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(c2, c3, 0x20));
    _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(c0, c1, 0x31));
    _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(c2, c3, 0x31));
}

// 32 palette indices' (0-63) colours: two lookups of four shuffles each,
// then the bytes interleaved into colours.
[[gnu::target("avx2")]] inline void indexColours32(uint32_t* out, const __m256i (*groups)[4], __m256i indices)
{
    const __m256i top = _mm256_set1_epi8(char(0xE0));
    __m256i blueRed, green;
    channelsOf(groups, indices, blueRed, green);
    storeColours32(out, _mm256_and_si256(blueRed, top), green, _mm256_and_si256(_mm256_slli_epi16(blueRed, 4), top),
                   _mm256_setzero_si256());
}

// The line's colours from its palette indices, 32 pixels a step.
[[gnu::target("avx2")]] void indexColoursShuffled(uint32_t* out, const uint8_t* index, int width,
                                                  const uint32_t* palette)
{
    if (!paletteKept(palette)) makeChannelBytes(palette);
    __m256i groups[2][4];
    loadChannelGroups(groups);
    for (int x = 0; x < width; x += 32) // widths are 256 or 320
        indexColours32(out + x, groups, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + x)));
}

// The plain line's colours straight from its layers, the indices never
// stored.
template <bool kSprites>
[[gnu::target("avx2")]] void composeColours32(uint32_t* out, int from, int to, uint8_t backdrop,
                                              const uint32_t* palette)
{
    if (kSprites) clearSpriteMargins(from, to);
    if (!paletteKept(palette)) makeChannelBytes(palette);
    __m256i groups[2][4];
    loadChannelGroups(groups);
    for (int x = from; x < to; x += 32) // widths are 256 or 320
    {
        Bytes32 composed;
        composedAt<Bytes32, kSprites>(x, backdrop, composed);
        __m256i indices;
        std::memcpy(&indices, &composed, sizeof indices);
        indexColours32(out + (x - from), groups, indices);
    }
}

// The same sixteen pixels a step, by SSSE3's shuffle.
[[gnu::target("ssse3")]] inline __m128i lookUp16(const uint8_t (*groups)[16], __m128i i0, __m128i i1,
                                                 __m128i i2, __m128i i3)
{
    const auto group = [groups](int g)
    { return _mm_load_si128(reinterpret_cast<const __m128i*>(groups[g])); };
    return _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(group(0), i0), _mm_shuffle_epi8(group(1), i1)),
                         _mm_xor_si128(_mm_shuffle_epi8(group(2), i2), _mm_shuffle_epi8(group(3), i3)));
}

[[gnu::target("ssse3")]] void indexColoursShuffled16(uint32_t* out, const uint8_t* index, int width,
                                                     const uint32_t* palette)
{
    if (!paletteKept(palette)) makeChannelBytes(palette);
    const __m128i group = _mm_set1_epi8(16), top = _mm_set1_epi8(char(0xE0)), zero = _mm_setzero_si128();
    for (int x = 0; x < width; x += 16) // widths are 256 or 320
    {
        const __m128i i0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + x));
        const __m128i i1 = _mm_sub_epi8(i0, group), i2 = _mm_sub_epi8(i1, group),
                      i3 = _mm_sub_epi8(i2, group);
        const __m128i blueRed = lookUp16(g_channelBytes.chained[0], i0, i1, i2, i3);
        const __m128i green = lookUp16(g_channelBytes.chained[1], i0, i1, i2, i3);
        const __m128i blue = _mm_and_si128(blueRed, top);
        const __m128i red = _mm_and_si128(_mm_slli_epi16(blueRed, 4), top);
        const __m128i bgLow = _mm_unpacklo_epi8(blue, green), bgHigh = _mm_unpackhi_epi8(blue, green);
        const __m128i rLow = _mm_unpacklo_epi8(red, zero), rHigh = _mm_unpackhi_epi8(red, zero);
        __m128i* to = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(bgLow, rLow));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(bgLow, rLow));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(bgHigh, rHigh));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(bgHigh, rHigh));
    }
}

// Shadow/highlight by the byte shuffle. Every pixel state does one of a few
// things to each channel of its palette colour, the same to all three (a
// channel's byte depends only on its own 3 bits), and gives the entry flags
// of its own: the channel bytes are looked up by function and 3-bit code,
// found from the states' entries and checked against all of them.
struct ShadowShuffle
{
    alignas(16) uint8_t function[16];   // state -> its channel function * 8
    alignas(16) uint8_t flags[16];      // state -> its entry's top byte
    alignas(16) uint8_t chained[3][16]; // function * 8 + code, chained as the channel bytes are
    bool usable = true;

    ShadowShuffle() : function{}, flags{}, chained{}
    {
        uint8_t functions[6][8] = {};
        int count = 0;
        for (int s = 0; s < g_shadow.count && usable; ++s)
        {
            uint8_t channel[8];
            for (int code = 0; code < 8; ++code)
                channel[code] = uint8_t(g_shadow.entry[s][code]); // blue of green and red 0
            int f = 0;
            while (f < count && std::memcmp(functions[f], channel, 8) != 0)
                ++f;
            if (f == count)
            {
                if (count == 6)
                {
                    usable = false;
                    break;
                }
                std::memcpy(functions[count++], channel, 8);
            }
            function[s] = uint8_t(f * 8);
            flags[s] = uint8_t(g_shadow.entry[s][0] >> 24);
            for (int code = 0; code < kCramColours; ++code)
            {
                const uint32_t e = g_shadow.entry[s][code];
                const uint32_t expected = uint32_t(channel[code & 7]) |
                                          uint32_t(channel[(code >> 3) & 7]) << 8 |
                                          uint32_t(channel[code >> 6]) << 16 | uint32_t(flags[s]) << 24;
                usable &= e == expected;
            }
        }
        uint8_t previous[16] = {};
        for (int g = 0; g < 3; ++g)
        {
            for (int p = 0; p < 16; ++p)
            {
                const int key = 16 * g + p;
                const uint8_t byte = functions[key >> 3][key & 7];
                chained[g][p] = byte ^ previous[p];
                previous[p] = byte;
            }
        }
    }
};
const ShadowShuffle g_shadowShuffle;

[[gnu::target("avx2")]] inline __m256i broadcast16(const uint8_t* bytes)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// One channel's bytes from the functions (times 8) and the channel's 3-bit codes.
[[gnu::target("avx2")]] inline __m256i shadowChannel(const __m256i* groups, __m256i function, __m256i code)
{
    const __m256i group = _mm256_set1_epi8(16);
    const __m256i k0 = _mm256_or_si256(function, code), k1 = _mm256_sub_epi8(k0, group),
                  k2 = _mm256_sub_epi8(k1, group);
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(groups[0], k0), _mm256_shuffle_epi8(groups[1], k1)),
        _mm256_shuffle_epi8(groups[2], k2));
}

// The shadow/highlight line's colours from its states and palette indices,
// 32 pixels a step, with the entries' flags when `marked`.
[[gnu::target("avx2")]] void shadowColoursShuffled(uint32_t* out, const uint8_t* state, const uint8_t* index,
                                                   int width, const uint32_t* palette, bool marked)
{
    if (!paletteKept(palette)) makeChannelBytes(palette);
    __m256i groups[2][4];
    loadChannelGroups(groups);
    const ShadowShuffle& t = g_shadowShuffle;
    const __m256i functions = broadcast16(t.function);
    const __m256i flags = marked ? broadcast16(t.flags) : _mm256_setzero_si256();
    const __m256i channelGroups[3] = {broadcast16(t.chained[0]), broadcast16(t.chained[1]),
                                      broadcast16(t.chained[2])};
    const __m256i indices = _mm256_set1_epi8(0x3F), codes = _mm256_set1_epi8(7);
    for (int x = 0; x < width; x += 32) // widths are 256 or 320
    {
        const __m256i states = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state + x));
        const __m256i i0 =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + x)), indices);
        __m256i blueRed, green;
        channelsOf(groups, i0, blueRed, green);
        const __m256i function = _mm256_shuffle_epi8(functions, states);
        const __m256i blue =
            shadowChannel(channelGroups, function, _mm256_and_si256(_mm256_srli_epi16(blueRed, 5), codes));
        const __m256i red =
            shadowChannel(channelGroups, function, _mm256_and_si256(_mm256_srli_epi16(blueRed, 1), codes));
        storeColours32(
            out + x, blue,
            shadowChannel(channelGroups, function, _mm256_and_si256(_mm256_srli_epi16(green, 5), codes)), red,
            _mm256_shuffle_epi8(flags, states));
    }
}

// The plain mode's line, from its layers to the frame row's colours.
void composePlainColours(Vdp& v, int line, uint8_t backdrop, uint32_t* out)
{
    planeLayers<HighTiles::InLayer>(v, line);
    const int from = v.lineOffset, to = v.lineOffset + v.activeWidth;
    if (vdpSelectLineSprites(line))
    {
        spriteLayer(v, line);
        composeColours32<true>(out, from, to, backdrop, v.palette);
    }
    else
    {
        composeColours32<false>(out, from, to, backdrop, v.palette);
    }
}
#endif

// Composes the current line and writes its active width of colours to the
// frame row, or with `marked` to the line buffer with the backdrop flagged
// (the add-on's compositor reads it there).
void renderCurrentLine(Vdp& v, bool marked)
{
    const int line = v.currentLine;
    if (line < 0 || line >= kVdpFrameHeight) return;
    if (vdp_detail::g_staleRows.groups) decodeStaleRows(v);
    if (v.spriteCacheDirty)
    {
        vdpCacheSprites(false);
        v.spriteCacheDirty = 0;
    }
    const int width = v.activeWidth;
    const int backdropIndex = v.regs[7] & 0x3F;
    const bool display = (v.regs[1] & 0x40) != 0;
    const bool shadow = (v.regs[12] & 0x08) != 0;
    uint32_t* out = marked ? v.lineBuffer + v.lineOffset : v.frameBuffer + line * kVdpFrameWidth;

    if (v.interlaceDouble && !shadow)
    {
        // Interlace-double sprites mix two rows' colours: 32-bit entries.
        uint32_t* entries = v.lineBuffer + v.lineOffset;
        const uint32_t backdrop = v.palette[backdropIndex] | (marked ? kVdpBackdrop : 0);
        for (int x = 0; x < width; ++x)
            entries[x] = backdrop;
        if (display) composeLine<ColourPasses>(v, line, renderSpritesInterlaced);
        if (!marked)
        {
            for (int x = 0; x < width; ++x)
                out[x] = entries[x] & kColourMask;
        }
        return;
    }
    uint8_t* index = g_lineIndex + v.lineOffset;
    // Only the add-on's line and the shadow states need the backdrop told
    // apart; without the flag the frame's colours are a plain table lookup.
    const bool flagBackdrop = marked || shadow;
    const uint8_t backdrop = uint8_t(backdropIndex | (flagBackdrop ? kIndexBackdrop : 0));
    const uint32_t* palette = v.palette;
    if (shadow)
    {
        uint8_t* state = g_lineState + v.lineOffset;
        const uint8_t backdropState = marked ? kStateBackdropMarked : kStateBackdrop;
        if (display && !v.interlaceDouble)
        {
            composeShadow(v, line, backdrop, backdropState);
        }
        else
        {
            // Interlace-double patterns are twice as tall as the layers' rows.
            std::memset(index, backdrop, size_t(width));
            std::memset(state, backdropState, size_t(width));
            if (display) composeLine<ShadowPasses>(v, line, renderSpritesShadow);
        }
        // The flags only matter to the add-on's compositor.
        if (v.paletteChanged) refreshShadowEntries(v);
#if VDP_AVX2
        if (hasByteShuffle() && g_shadowShuffle.usable)
        {
            shadowColoursShuffled(out, state, index, width, palette, marked);
            return;
        }
#endif
        const uint32_t* entries = g_shadowEntry[marked ? 1 : 0];
        for (int x = 0; x < width; x += 8)
            shadowColours(out + x, load64(state + x), load64(index + x), entries);
        return;
    }
#if VDP_AVX2
    if (display && !marked && hasByteShuffle())
    {
        composePlainColours(v, line, backdrop, out);
        return;
    }
#endif
    if (display)
    {
        composePlain(v, line, backdrop);
    }
    else
    {
        std::memset(index, backdrop, size_t(width));
    }
    if (marked)
    {
        for (int x = 0; x < width; ++x)
        {
            const uint32_t i = index[x];
            out[x] = palette[i & 0x3F] | (kVdpBackdrop & (0u - (i >> 6)));
        }
    }
    else
    {
#if VDP_AVX2
        if (hasByteShuffle())
        {
            indexColoursShuffled(out, index, width, palette);
            return;
        }
        if (hasSmallByteShuffle())
        {
            indexColoursShuffled16(out, index, width, palette);
            return;
        }
#endif
        for (int x = 0; x < width; ++x)
            out[x] = palette[index[x]];
    }
}

} // namespace

namespace
{

// The last tabled line's sprite list with what it was chosen from: a line
// that the same sprites of the same cache cover, under the same masking
// sprite and in the same geometry, gets the same list (most lines share
// theirs with the line before).
struct LineSpriteChoice
{
    uint64_t bits[2];
    int32_t maskPos = -1; // -1: nothing kept
    uint32_t cacheVersion;
    int32_t activeWidth, spritesPerLine;
    bool overflow; // the list set the overflow flag
    uint8_t sprites[kVdpMaxLineSprites];
    int32_t last, total, widthSum;
    uint8_t masked;
    int32_t partialSprite, partialStart, partialCount;
};
LineSpriteChoice g_lineChoice;
using vdp_detail::g_spriteCacheVersion;

bool sameChoice(const Vdp& v, const uint64_t* bits, int maskPos)
{
    const LineSpriteChoice& k = g_lineChoice;
    return k.maskPos == maskPos && k.bits[0] == bits[0] && k.bits[1] == bits[1] &&
           k.cacheVersion == g_spriteCacheVersion && k.activeWidth == v.activeWidth &&
           k.spritesPerLine == v.spritesPerLine;
}

void keepChoice(const Vdp& v, const uint64_t* bits, int maskPos, bool overflow)
{
    LineSpriteChoice& k = g_lineChoice;
    k.bits[0] = bits[0];
    k.bits[1] = bits[1];
    k.maskPos = maskPos;
    k.cacheVersion = g_spriteCacheVersion;
    k.activeWidth = v.activeWidth;
    k.spritesPerLine = v.spritesPerLine;
    k.overflow = overflow;
    std::memcpy(k.sprites, v.lineSprites, sizeof k.sprites);
    k.last = v.lineSpriteLast;
    k.total = v.lineSpriteTotal;
    k.widthSum = v.lineWidthSum;
    k.masked = v.lineMasked;
    k.partialSprite = v.partialSprite;
    k.partialStart = v.partialStart;
    k.partialCount = v.partialCount;
}

void takeChoice(Vdp& v)
{
    const LineSpriteChoice& k = g_lineChoice;
    if (k.overflow) v.spriteOverflow = 1;
    std::memcpy(v.lineSprites, k.sprites, sizeof k.sprites);
    v.lineSpriteLast = k.last;
    v.lineSpriteTotal = k.total;
    v.lineWidthSum = k.widthSum;
    v.lineMasked = k.masked;
    v.partialSprite = k.partialSprite;
    v.partialStart = k.partialStart;
    v.partialCount = k.partialCount;
}

// A line's sprite list as it is chosen, in locals: the list's byte stores
// could otherwise alias the VDP's fields, each read again after them.
struct LineSpriteCount
{
    int total = 0, widthSum = 0, last = -1;
    bool masked = false;
};

// Counts sprite i (next in cache order) on the line and lists it when it
// shows; false once the line is full, by count or by width.
bool takeLineSprite(Vdp& v, int i, int maskPos, LineSpriteCount& n)
{
    const VdpSprite& s = v.sprites[i];
    if (maskPos != 0xFF && i < maskPos) n.masked = true;
    const int before = n.total++;
    n.widthSum += s.width;
    if (!s.onScreenX) return true;
    if (before >= v.spritesPerLine)
    {
        v.spriteOverflow = 1;
        return false;
    }
    v.lineSprites[++n.last] = uint8_t(i);
    if (n.widthSum > v.activeWidth)
    {
        v.spriteOverflow = 1;
        int cut = s.screenX + s.width - (n.widthSum - v.activeWidth) % v.activeWidth;
        int start = cut < 0 ? 0 : cut;
        int end = s.screenX + s.width < v.activeWidth ? s.screenX + s.width : v.activeWidth;
        if (end > start)
        {
            v.partialSprite = i;
            v.partialStart = v.lineOffset + start;
            v.partialCount = end - start;
        }
        return false;
    }
    return true;
}

} // namespace

void vdpCacheSprites(bool attributesOnly)
{
    Vdp& v = *g_vdp;
    ++g_spriteCacheVersion;
    if (attributesOnly)
    {
        for (int i = 0; i < v.spriteCount; ++i)
            readSpriteAttributes(v, v.sprites[i]);
        makeSpriteForms(v);
        return;
    }
    const bool id = v.interlaceDouble != 0;
    const int visible = id ? v.visibleLines * 2 : v.visibleLines;
    int n = 0;
    int link = 0;
    do
    {
        VdpSprite& s = v.sprites[n];
        uint32_t entry = uint32_t(v.spriteBase) + uint32_t(link) * 8;
        uint16_t w0 = vramWord(v, entry & 0xFFFF);
        uint16_t w1 = vramWord(v, (entry + 2) & 0xFFFF);
        s.tableIndex = link;
        s.rawY = w0 & (id ? 0x3FF : 0x1FF);
        s.screenY = s.rawY - (id ? 256 : 128);
        s.cellsW = ((w1 >> 10) & 3) + 1;
        s.cellsH = ((w1 >> 8) & 3) + 1;
        s.width = s.cellsW * 8;
        s.height = s.cellsH * (id ? 16 : 8);
        s.link = w1 & 0x7F;
        s.onScreenY = s.screenY + s.height >= 0 && s.screenY < visible;
        readSpriteAttributes(v, s);
        link = s.link;
        ++n;
    } while (link != 0 && n < v.spritesPerFrame && n < kVdpMaxSprites);
    v.spriteCount = n;
    markSpriteLines(v);
    makeSpriteForms(v);
}

bool vdpSelectLineSprites(int line)
{
    Vdp& v = *g_vdp;
    const int y = v.interlaceDouble ? line * 2 : line;
    const bool tabled = y >= 0 && y < kVdpLineTableSize;
    const int maskPos = tabled ? v.maskSprite[y] : 0xFF;
    // The sprites on the line in cache order: the line's bits, or for a line
    // outside the table each sprite tested.
    uint64_t bits[2] = {0, 0};
    if (tabled)
    {
        bits[0] = v.lineSpriteBits[y][0];
        bits[1] = v.lineSpriteBits[y][1];
        if (sameChoice(v, bits, maskPos))
        {
            takeChoice(v);
            return v.lineSpriteLast >= 0;
        }
    }
    else
    {
        for (int i = 0; i < v.spriteCount; ++i)
        {
            const VdpSprite& s = v.sprites[i];
            if (unsigned(y - s.screenY) < unsigned(s.height)) bits[i >> 6] |= 1ull << (i & 63); // both ends
        }
    }
    v.partialSprite = -1;
    v.partialStart = v.partialCount = 0;
    // A line that is full, by count or by width, sets the overflow flag.
    LineSpriteCount n;
    bool full = false;
    for (int word = 0; word < 2 && !full; ++word)
    {
        for (uint64_t b = bits[word]; b && !full; b &= b - 1)
            full = !takeLineSprite(v, 64 * word + std::countr_zero(b), maskPos, n);
    }
    v.lineSpriteLast = n.last;
    v.lineSpriteTotal = n.total;
    v.lineWidthSum = n.widthSum;
    v.lineMasked = n.masked ? 1 : 0;
    if (tabled) keepChoice(v, bits, maskPos, full);
    return v.lineSpriteLast >= 0;
}

void vdpRenderLine()
{
    renderCurrentLine(*g_vdp, false);
}

void vdpRenderLineMarked()
{
    renderCurrentLine(*g_vdp, true);
}

const uint32_t* vdpLinePixels()
{
    return g_vdp->lineBuffer + g_vdp->lineOffset;
}
