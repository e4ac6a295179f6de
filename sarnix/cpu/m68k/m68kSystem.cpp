// Status register moves, privileged instructions, traps and the handler of
// words that encode nothing.
#include "sarnix/cpu/m68k/m68kHandlers.h"

namespace m68k
{

// The S check comes before the operand fetch, so a refused instruction reads no operand and leaves
// SR alone.
void opMoveToSr(M68kCpu* c)
{
    if (!c->flagS)
    {
        privilegeViolation(c);
        return;
    }
    loadSR(c, fetchEA<2>(c));
    chargeTable(c);
    // The SR just loaded may admit a request that was waiting, so this test must follow loadSR.
    if (c->irqPending) cM68k_TakeInterrupt(c);
}

void opMoveFromSr(M68kCpu* c)
{
    writeEA<2>(c, composeSR(c));
    chargeTable(c);
}

void opMoveToCcr(M68kCpu* c)
{
    loadCCR(c, fetchEA<2>(c));
    chargeTable(c);
}

void opMoveFromCcr(M68kCpu* c)
{
    writeEA<2>(c, composeSR(c) & 0x1F);
    chargeTable(c);
}

void opMoveUsp(M68kCpu* c)
{
    charge(c, 4);
    if (!c->flagS)
    {
        privilegeViolation(c);
        return;
    }
    // S is set here, so otherSp holds the user stack pointer. Bit 3 set copies it to An, clear
    // loads it from An.
    if (c->opcode & 8)
        areg(c, eaReg(c)) = c->otherSp;
    else
        c->otherSp = areg(c, eaReg(c));
}

void opRte(M68kCpu* c)
{
    charge(c, 20);
    if (!c->flagS)
    {
        privilegeViolation(c);
        return;
    }
    // The frame is six bytes: the SR word at offset 0, then the long PC at offset 2.
    const uint32_t frame = sp(c);
    const uint32_t sr = busRead<2>(c, frame);
    c->pc = busRead<4>(c, frame + 2);
    // Pop the frame from the supervisor stack before S may switch stacks.
    sp(c) = frame + 6;
    loadSR(c, sr);
    lookupRegion(c);
}

void opStop(M68kCpu* c)
{
    if (!c->flagS)
    {
        privilegeViolation(c);
        charge(c, 4);
        return;
    }
    loadSR(c, fetch16(c));
    // A loaded SR with T set raises exception 9 instead of stopping.
    if (c->flagT)
        cM68k_Exception(c, 9);
    else
    {
        c->stopped = 1;
        // Moving the count to the target gives up what remains of the slice.
        c->cycles = c->targetCycles;
    }
    charge(c, 4);
}

void opReset(M68kCpu* c)
{
    charge(c, 4);
}

void opTrap(M68kCpu* c)
{
    // The low four opcode bits pick the vector, so TRAP #3 raises 35.
    cM68k_Exception(c, 32 + int(c->opcode & 15));
}

void opTrapv(M68kCpu* c)
{
    if (c->flagV)
        cM68k_Exception(c, 7);
    else
        charge(c, 4);
}

void opChk(M68kCpu* c)
{
    const uint32_t bound = fetchEA<2>(c);
    const uint32_t value = dreg(c, regX(c)) & 0xFFFF;
    c->zeroValue = value;
    c->flagV = 0;
    c->flagC = 0;
    if (value > bound)
    {
        c->flagN = 0;
        cM68k_Exception(c, 6);
    }
    chargeTable(c);
}

void opIllegal(M68kCpu* c)
{
    const uint32_t op = c->opcode;
    if (op == 0x4AFC || (op >> 12) == 0xA || (op >> 12) == 0xF)
    {
        // pc is already past the opcode word; stepping back makes the exception see the
        // instruction's own address.
        c->pc -= 2;
        cM68k_Exception(c, op == 0x4AFC ? 4 : (op >> 12) == 0xA ? 10 : 11);
        return;
    }
    charge(c, 4);
}

// A separate entry for 0x4848-0x484F, behaving as the handler above.
void opIllegalCopy(M68kCpu* c)
{
    charge(c, 4);
}

} // namespace m68k
