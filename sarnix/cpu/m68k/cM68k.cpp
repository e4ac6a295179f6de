// Creation, reset, the run loop, interrupt and exception entry.
#include "sarnix/cpu/m68k/m68kInternal.h"

#include "sarnix/EmuAssert.h"

#include <array>

using namespace m68k;

namespace
{

constexpr std::array<uint8_t, 256> exceptionCycles()
{
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
    {
        if (v == 2 || v == 3)
            t[v] = 50; // bus and address error
        else if (v == 4 || (v >= 7 && v <= 9) || (v >= 32 && v <= 47))
            t[v] = 34; // illegal, TRAPV, privilege, trace, TRAP
        else if (v == 5)
            t[v] = 38; // zero divide
        else if (v == 6)
            t[v] = 40; // CHK
        else if (v == 15 || (v >= 24 && v <= 31))
            t[v] = 44; // uninitialised, spurious, autovectors
        else
            t[v] = 4;
    }
    return t;
}

} // namespace

const std::array<uint8_t, 256> cM68k_ExceptionCycles = exceptionCycles();
const M68kDirectPages cM68k_NoDirectPages{};

namespace
{

bool tablesBuilt = false;

// Vector n is the long at byte offset 4n of the vector memory, held like a
// program region. Without vector memory the vectors come through the bus.
uint32_t readVector(const M68kCpu* c, uint32_t n)
{
    n &= 0xFF;
    if (!c->vectorBase) return busRead<4>(c, n * 4);
    uint16_t hi, lo;
    std::memcpy(&hi, c->vectorBase + n * 4, 2);
    std::memcpy(&lo, c->vectorBase + n * 4 + 2, 2);
    return uint32_t(hi) << 16 | lo;
}

// Short exception frame on the supervisor stack: PC above, SR below.
void enterSupervisor(M68kCpu* c)
{
    c->srWord = composeSR(c);
    if (!c->flagS)
    {
        uint32_t t = sp(c);
        sp(c) = c->otherSp;
        c->otherSp = t;
    }
    c->flagS = 1;
    c->flagT = 0;
}

void pushFrame(M68kCpu* c)
{
    push32(c, c->pc);
    sp(c) -= 2;
    busWrite<2>(c, sp(c), c->srWord & 0xFFFF);
}

// An opcode at an odd pc, apart, so that the even fetch of every step keeps
// its registers.
[[gnu::noinline, gnu::cold]] void oddStep(M68kCpu* c, const M68kHandler* table)
{
    c->opcode = fetchOdd(c, c->pc & c->regionMask);
    c->pc += 2;
    table[c->opcode](c);
}

[[gnu::always_inline]] inline void step(M68kCpu* c, const M68kHandler* table)
{
    const uint32_t pc = c->pc;
    const uint32_t off = pc & c->regionMask;
    if (off & 1) [[unlikely]]
        return oddStep(c, table);
    uint16_t op;
    std::memcpy(&op, c->regionBase + off, 2);
    c->opcode = op;
    c->pc = pc + 2;
    table[op](c);
}

} // namespace

int createNewM68k(M68kCpu* cpu, M68kRead8 read8, M68kRead16 read16, M68kRead32 read32, M68kWrite8 write8,
                  M68kWrite16 write16, M68kWrite32 write32, M68kAckInterrupt ackInterrupt,
                  M68kGetProgramRegion getProgramRegion)
{
    EMU_ASSERT(read8 && read16 && read32 && write8 && write16 && write32, "sarnix/cpu/cM68k", "0");
    cpu->read8 = read8;
    cpu->read16 = read16;
    cpu->read32 = read32;
    cpu->write8 = write8;
    cpu->write16 = write16;
    cpu->write32 = write32;
    cpu->ackInterrupt = ackInterrupt;
    cpu->getProgramRegion = getProgramRegion;
    cpu->hasAckCallback = ackInterrupt != nullptr;
    if (!cpu->directPages) cpu->directPages = &cM68k_NoDirectPages;
    cpu->tasNoWrite = 1;
    cpu->idleSkip = 1;
    return 1;
}

void cM68k_Init(M68kCpu* cpu)
{
    if (!tablesBuilt)
    {
        buildTables();
        tablesBuilt = true;
    }
    cM68k_Reset(cpu);
}

void cM68k_Reset(M68kCpu* c)
{
    for (uint32_t& r : c->registers)
        r = 0;
    c->registers[15] = c->otherSp = busRead<4>(c, 0);
    c->opcode = 0;
    c->pc = busRead<4>(c, 4);
    c->srWord = 0;
    c->flagT = 0;
    c->intMask = 7;
    c->flagX = 0;
    c->flagS = 1;
    c->zeroValue = 1;
    c->flagN = 0;
    c->flagC = 0;
    c->flagV = 0;
    c->cycles = c->targetCycles = c->deferredCycles = 0;
    c->irqLevel = 0;
    c->irqPending = c->stopped = c->inRun = 0;
    c->reserved124 = c->reserved128 = c->reserved136 = 0;
    c->reserved163[0] = c->reserved163[1] = 0;
    lookupRegion(c);
}

void cM68k_RefreshProgramRegion(M68kCpu* cpu)
{
    lookupRegion(cpu);
}

void cM68k_SetIrq(M68kCpu* c, int level)
{
    if (level == 0)
    {
        c->irqPending = 0;
        c->irqLevel = 0;
        return;
    }
    c->irqPending = 1;
    c->irqLevel = uint32_t(level);
    if (c->inRun)
    {
        // End the run after the current instruction; the run loop restores the
        // budget, executes one more instruction and then takes the interrupt.
        c->deferredCycles = c->targetCycles - c->cycles;
        c->cycles = c->targetCycles;
    }
}

void cM68k_ConsumeCycles(M68kCpu* cpu, int n)
{
    cpu->cycles += n;
}

int32_t cM68k_GetCycles(const M68kCpu* cpu)
{
    return cpu->cycles;
}

void cM68k_ResetCycles(M68kCpu* cpu)
{
    cpu->cycles = 0;
    cpu->targetCycles = 0;
    cpu->reserved128 = 0;
}

void cM68k_SetVectorBase(M68kCpu* cpu, const void* image)
{
    cpu->vectorBase = static_cast<const uint8_t*>(image);
}

void cM68k_TakeInterrupt(M68kCpu* c)
{
    if (c->irqLevel != 7 && c->irqLevel <= c->intMask) return;
    enterSupervisor(c);
    c->intMask = c->irqLevel & 7;
    pushFrame(c);
    c->pc = readVector(c, 24 + (c->irqLevel & 7));
    lookupRegion(c);
    c->cycles -= 58;
    c->irqPending = 0;
    c->stopped = 0;
    if (c->hasAckCallback && c->ackInterrupt) c->ackInterrupt(int(c->irqLevel));
}

void cM68k_Exception(M68kCpu* c, int vector)
{
    if (vector == 9 && c->stopped) c->stopped = 0;
    enterSupervisor(c);
    pushFrame(c);
    c->pc = readVector(c, uint32_t(vector));
    lookupRegion(c);
    c->cycles += cM68k_ExceptionCycles[size_t(vector & 0xFF)];
}

int32_t cM68k_Run(M68kCpu* c, int32_t n)
{
    // Wrapping arithmetic: a hostile budget must not be undefined behaviour.
    c->targetCycles = int32_t(uint32_t(c->targetCycles) + uint32_t(n));
    if (c->irqPending) cM68k_TakeInterrupt(c);
    if (c->stopped)
    {
        c->cycles = int32_t(uint32_t(c->cycles) + uint32_t(n));
        return 0;
    }
    c->inRun = 1;
    // Nothing an instruction or a bus callback does moves the target (a request
    // or STOP ends the run by moving the cycles up to it), so it stays in hand.
    const int32_t target = c->targetCycles;
    // Guest code can chain words that cost no cycles (undefined words, jumps to
    // nowhere); no legitimate program executes this many instructions in one
    // slice, so past it the slice counts as spent and the host gets control back.
    int64_t guard = int64_t(target) - c->cycles;
    guard = (guard > 0 ? guard : 0) + 65536;
    // Held in a register for the run rather than formed again after each call.
    const M68kHandler* table = cM68k_OpcodeTable;
    asm("" : "+r"(table));
    for (;;)
    {
        while (c->cycles < target)
        {
            step(c, table);
            if (--guard < 0) [[unlikely]]
            {
                c->cycles = target;
                c->deferredCycles = 0;
            }
        }
        if (c->deferredCycles < 1) break;
        c->cycles -= c->deferredCycles;
        // Below 1 ends the run as 0 would; -1 also tells the busy-wait skips
        // that a request may be taken after this step.
        c->deferredCycles = -1;
        step(c, table);
        if (c->cycles >= target) break;
        if (c->irqPending) cM68k_TakeInterrupt(c);
    }
    c->deferredCycles = 0;
    c->inRun = 0;
    return int32_t(uint32_t(c->cycles) - uint32_t(target));
}
