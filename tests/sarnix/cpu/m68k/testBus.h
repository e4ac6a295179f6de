#pragma once
// A flat 16 MiB 68000 bus for the interpreter tests: memory held as native
// 16-bit words like the console's, one program region over all of it, and a
// log of the bytes written.
#include "sarnix/cpu/cM68k.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace m68ktest
{

struct TestBus
{
    static constexpr uint32_t kSize = 1u << 24;
    std::vector<uint8_t> memory = std::vector<uint8_t>(kSize);
    std::vector<uint32_t> written;                                 // byte addresses, in write order
    std::function<void(uint32_t address, uint32_t value)> onWrite; // called for every byte written
    M68kProgramRegion region{memory.data(), kSize - 1};

    uint8_t peek(uint32_t a) const { return memory[(a & (kSize - 1)) ^ 1]; }
    void poke(uint32_t a, uint8_t v) { memory[(a & (kSize - 1)) ^ 1] = v; }
    void pokeWord(uint32_t a, uint16_t v)
    {
        poke(a, uint8_t(v >> 8));
        poke(a + 1, uint8_t(v));
    }
    void pokeLong(uint32_t a, uint32_t v)
    {
        pokeWord(a, uint16_t(v >> 16));
        pokeWord(a + 2, uint16_t(v));
    }
    uint32_t peekWord(uint32_t a) const { return uint32_t(peek(a)) << 8 | peek(a + 1); }
    uint32_t peekLong(uint32_t a) const { return peekWord(a) << 16 | peekWord(a + 2); }
};

// The bus the callbacks reach; one at a time, as the console has one map.
TestBus& bus();

// Creates and resets a processor over bus() (reset reads SSP and PC from 0 and 4).
void attach(M68kCpu& cpu);

// Executes exactly one instruction, outside any run slice.
void stepOne(M68kCpu& cpu);

} // namespace m68ktest
