// Shared between the VDP's port side (vdp.cpp) and its renderer (vdpRender.cpp).
#pragma once

#include <cstring>
#include <iterator>

#include "sarnix/video/vdp.h"

namespace vdp_detail
{

extern Vdp* g_vdp;

// A 16-bit VRAM word at an even VDP address: held in host order, so a native load.
inline uint16_t vramWord(const Vdp& v, uint32_t address)
{
    uint16_t w;
    std::memcpy(&w, v.vram + (address & 0xFFFE), 2);
    return w;
}

// The renderer keeps every 4-byte pattern row of VRAM decoded, as it draws
// them. Whatever writes VRAM marks the rows it wrote; they are decoded again
// before the next line is drawn.
constexpr int kVdpPatternRows = kVdpVramSize / 4;
struct StaleRows
{
    uint64_t rows[kVdpPatternRows / 64];       // bit r % 64 of word r / 64: row r
    uint64_t words[kVdpPatternRows / 64 / 64]; // the same for the words of rows
    uint32_t groups;                           // bit g: words[g] is not 0
};
extern StaleRows g_staleRows;

inline void rowWritten(uint32_t address)
{
    const uint32_t row = (address & 0xFFFF) >> 2;
    g_staleRows.rows[row >> 6] |= 1ull << (row & 63);
    g_staleRows.words[row >> 12] |= 1ull << ((row >> 6) & 63);
    g_staleRows.groups |= 1u << (row >> 12);
}

// After VRAM was written as a whole (a loaded state, a new VDP).
inline void allRowsWritten()
{
    std::memset(&g_staleRows, 0xFF, sizeof g_staleRows);
    g_staleRows.groups = (1u << std::size(g_staleRows.words)) - 1;
}

// Counts the sprite caches built: a line's sprite list is reused only within one.
extern uint32_t g_spriteCacheVersion;

inline bool is40Column(const Vdp& v)
{
    return v.activeWidth == 320;
}

} // namespace vdp_detail
