/*
 * Connects a 68000 interpreter to one shared flat memory, which the callbacks reach through bus()
 * because they receive no context pointer. The reset vectors must be in memory before attach()
 * resets the processor from them; stepOne() then runs single instructions.
 */
#include "tests/sarnix/cpu/m68k/testBus.h"

#include "sarnix/cpu/m68k/m68kInternal.h"

namespace m68ktest
{
namespace
{

uint32_t read8(uint32_t a)
{
    return bus().peek(a);
}
uint32_t read16(uint32_t a)
{
    return bus().peekWord(a);
}
uint32_t read32(uint32_t a)
{
    return bus().peekLong(a);
}

void write8(uint32_t a, uint32_t v)
{
    bus().poke(a, uint8_t(v));
    bus().written.push_back(a & 0xFFFFFF);
    // Runs after the byte is stored, so the hook can already read it back.
    if (bus().onWrite) bus().onWrite(a & 0xFFFFFF, v & 0xFF);
}

void write16(uint32_t a, uint32_t v)
{
    write8(a, v >> 8);
    write8(a + 1, v);
}

void write32(uint32_t a, uint32_t v)
{
    write16(a, v >> 16);
    write16(a + 2, v);
}

const M68kProgramRegion* region(uint32_t)
{
    return &bus().region;
}

} // namespace

TestBus& bus()
{
    static TestBus instance;
    return instance;
}

void attach(M68kCpu& cpu)
{
    cpu = M68kCpu{};
    createNewM68k(&cpu, read8, read16, read32, write8, write16, write32, nullptr, region);
    cM68k_SetVectorBase(&cpu, bus().memory.data());
    cM68k_Init(&cpu);
}

void stepOne(M68kCpu& cpu)
{
    cpu.opcode = m68k::wordAt(&cpu, cpu.pc);
    cpu.pc += 2;
    cM68k_OpcodeTable[cpu.opcode](&cpu);
}

} // namespace m68ktest
