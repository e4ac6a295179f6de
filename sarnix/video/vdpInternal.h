// Shared between the VDP's port side (vdp.cpp) and its renderer (vdpRender.cpp).
#pragma once

#include <cstring>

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

inline bool is40Column(const Vdp& v)
{
    return v.activeWidth == 320;
}

} // namespace vdp_detail
