// Emulated 68000 cycles per second on a CPU-bound loop (MOVE, arithmetic,
// branches, MOVEM, a multiply), run line by line as the console does, over a
// console-shaped bus: ROM below 4 MiB and 64 KiB of work RAM at the top.
#include "sarnix/cpu/cM68k.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

std::vector<uint16_t> rom(0x200000); // 4 MiB
std::vector<uint16_t> ram(0x8000);   // 64 KiB
M68kProgramRegion romRegion{rom.data(), 0x3FFFFF};
M68kProgramRegion ramRegion{ram.data(), 0xFFFF};

uint32_t read16(uint32_t a)
{
    a &= 0xFFFFFF;
    if (a >= 0xE00000) return ram[(a & 0xFFFF) >> 1];
    if (a < 0x400000) return rom[a >> 1];
    return 0x4E00;
}
uint32_t read8(uint32_t a)
{
    return (a & 1) ? read16(a) & 0xFF : read16(a) >> 8;
}
uint32_t read32(uint32_t a)
{
    return read16(a) << 16 | read16(a + 2);
}
void write16(uint32_t a, uint32_t v)
{
    a &= 0xFFFFFF;
    if (a >= 0xE00000) ram[(a & 0xFFFF) >> 1] = uint16_t(v);
}
void write8(uint32_t a, uint32_t v)
{
    a &= 0xFFFFFF;
    if (a < 0xE00000) return;
    uint16_t& w = ram[(a & 0xFFFF) >> 1];
    w = (a & 1) ? uint16_t((w & 0xFF00) | v) : uint16_t((w & 0x00FF) | v << 8);
}
void write32(uint32_t a, uint32_t v)
{
    write16(a, v >> 16);
    write16(a + 2, v);
}
const M68kProgramRegion* region(uint32_t a)
{
    return (a & 0xC00000) ? &ramRegion : &romRegion;
}

// The loop, assembled by hand at 0x200.
const uint16_t kProgram[] = {
    0x41F9, 0x00FF, 0x0000, // start: lea $FF0000,a0
    0x7000,                 //        moveq #0,d0
    0x3E3C, 0x03E7,         //        move.w #999,d7
    0x20C0,                 // loop:  move.l d0,(a0)+
    0xD081,                 //        add.l d1,d0
    0x5742,                 //        subq.w #3,d2
    0x3200,                 //        move.w d0,d1
    0xD642,                 //        add.w d2,d3
    0xCA84,                 //        and.l d4,d5
    0xE549,                 //        lsl.w #2,d1
    0x48E7, 0xF000,         //        movem.l d0-d3,-(a7)
    0x4CDF, 0x000F,         //        movem.l (a7)+,d0-d3
    0xC6C2,                 //        mulu.w d2,d3
    0xB280,                 //        cmp.l d0,d1
    0x6702,                 //        beq.s skip
    0x5244,                 //        addq.w #1,d4
    0x3A10,                 // skip:  move.w (a0),d5
    0x4A44,                 //        tst.w d4
    0x2C20,                 //        move.l -(a0),d6
    0x51CF, 0xFFDA,         //        dbf d7,loop
    0x60CA,                 //        bra.s start
};

void BM_M68kLoop(benchmark::State& state)
{
    rom[0] = 0x00FF; // SSP $FFFF00
    rom[1] = 0xFF00;
    rom[2] = 0x0000; // PC $200
    rom[3] = 0x0200;
    for (size_t i = 0; i < std::size(kProgram); ++i)
        rom[0x100 + i] = kProgram[i];
    M68kCpu cpu{};
    createNewM68k(&cpu, read8, read16, read32, write8, write16, write32, nullptr, region);
    cM68k_Init(&cpu);
    cM68k_SetVectorBase(&cpu, rom.data());

    int64_t cycles = 0;
    for (auto _ : state)
    {
        // One frame: 262 lines of 488 cycles.
        cM68k_ResetCycles(&cpu);
        for (int line = 0; line < 262; ++line)
            cM68k_Run(&cpu, 488);
        cycles += cM68k_GetCycles(&cpu);
    }
    state.counters["emulated_MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(double(cycles) / 7.67e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_M68kLoop);

} // namespace
