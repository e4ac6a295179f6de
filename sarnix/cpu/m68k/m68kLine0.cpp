// Line 0: immediate arithmetic and logic, the SR/CCR immediate forms, single-bit
// operations and MOVEP.
#include "sarnix/cpu/m68k/m68kHandlers.h"
#include "sarnix/cpu/m68k/m68kTimes.h"

namespace m68k
{
namespace
{

// Immediate, then a read-modify-write of the destination.
template <Alu Op, int S> void immediateOp(M68kCpu* c)
{
    // The immediate words precede the destination's own extension words in the instruction stream,
    // so this fetch must come before modifyEA.
    const uint32_t imm = immediate<S, true>(c);
    modifyEA<S>(c, [c, imm](uint32_t v) { return alu<Op, S>(c, v, imm); });
    chargeTable(c);
}

// Size 11 encodes nothing: no fetch, no access, only flags.
template <Alu Op> void immediateOp(M68kCpu* c)
{
    if (((c->opcode >> 6) & 3) != 3)
    {
        bySize(c->opcode, [c]<int S>() { immediateOp<Op, S>(c); });
        return;
    }
    // Size 11 falls through to here. AND, OR and EOR clear C and V, while ADD and SUB leave them
    // alone. A zeroValue of 0 means Z set; N and X keep their old state and no time is charged.
    if constexpr (Op != Alu::Add && Op != Alu::Sub) c->flagC = c->flagV = 0;
    c->zeroValue = 0;
}

// The register forms, the common ones, skip the operand dispatch.
template <Alu Op, int S> void immediateToDn(M68kCpu* c)
{
    const uint32_t imm = immediate<S, true>(c);
    uint32_t& d = dreg(c, eaReg(c));
    setLow<S>(d, alu<Op, S>(c, d & Size<S>::mask, imm));
    charge(c, immediateToDnTime(S == 4, Op == Alu::And));
}

// Only flags change, nothing is stored. K fixes the operand kind at compile time; the default
// kAnyKind leaves it to be worked out from the opcode.
template <int S, int K = kAnyKind> void cmpi(M68kCpu* c)
{
    const uint32_t imm = immediate<S, true>(c);
    cmp<S>(c, sourceOf<S, K>(c), imm);
    chargeKind<K>(c, [] { return cmpiTime(K, S == 4); });
}

// Whatever is neither Or nor And comes out as exclusive or, so instantiate this with the three
// logical operations only.
template <Alu Op> uint32_t logic(uint32_t a, uint32_t b)
{
    return Op == Alu::Or ? a | b : Op == Alu::And ? a & b : a ^ b;
}

template <Alu Op> void toCcr(M68kCpu* c)
{
    const uint32_t imm = fetch16(c);
    loadCCR(c, logic<Op>(composeSR(c), imm));
    charge(c, 20);
}

template <Alu Op> void toSr(M68kCpu* c)
{
    // ORI and EORI to SR count their time before the privilege test, ANDI after.
    if constexpr (Op != Alu::And) charge(c, 20);
    // The test precedes the fetch, so in user mode the immediate word is not consumed and SR is
    // not altered before the exception is raised.
    if (!c->flagS)
    {
        privilegeViolation(c);
        return;
    }
    const uint32_t imm = fetch16(c);
    loadSR(c, logic<Op>(composeSR(c), imm));
    if constexpr (Op == Alu::And) charge(c, 20);
    // The new SR may have lowered the interrupt mask, so a request already pending is looked at
    // now, once the instruction's time is charged.
    if (c->irqPending) cM68k_TakeInterrupt(c);
}

enum class BitOp
{
    Chg,
    Clr,
    Set
};

template <BitOp Op> uint32_t applyBit(uint32_t v, uint32_t mask)
{
    return Op == BitOp::Chg ? v ^ mask : Op == BitOp::Clr ? v & ~mask : v | mask;
}

// Opcode bit 8 chooses where the bit number comes from: a data register when set, an extension
// word when clear.
template <BitOp Op> void bitChange(M68kCpu* c)
{
    const bool registerNumbered = c->opcode & 0x100;
    if (eaMode(c) == 0)
    {
        // Registers take the number modulo 32, memory bytes modulo 8: 45 selects bit 13 here but
        // bit 5 below. It is copied out first because Dx and the destination may be the same
        // register.
        const uint32_t n = (registerNumbered ? dreg(c, regX(c)) : fetch16(c)) & 31;
        uint32_t& d = dreg(c, eaReg(c));
        // Z reports the bit as it was, so it must be taken before the change.
        c->zeroValue = (d >> n) & 1;
        d = applyBit<Op>(d, 1u << n);
        charge(c, (registerNumbered ? 8 : 12) + (Op == BitOp::Clr ? 2 : 0));
        return;
    }
    const uint32_t n = (registerNumbered ? dreg(c, regX(c)) : fetch16(c)) & 7;
    modifyEA<1>(c,
                [c, n](uint32_t v)
                {
                    // v is still the unmodified byte here; only the returned value carries the
                    // change.
                    c->zeroValue = (v >> n) & 1;
                    return applyBit<Op>(v, 1u << n);
                });
    chargeTable(c);
}

} // namespace

void opOriCcr(M68kCpu* c)
{
    toCcr<Alu::Or>(c);
}
void opAndiCcr(M68kCpu* c)
{
    toCcr<Alu::And>(c);
}
void opEoriCcr(M68kCpu* c)
{
    toCcr<Alu::Eor>(c);
}
void opOriSr(M68kCpu* c)
{
    toSr<Alu::Or>(c);
}
void opAndiSr(M68kCpu* c)
{
    toSr<Alu::And>(c);
}
void opEoriSr(M68kCpu* c)
{
    toSr<Alu::Eor>(c);
}

void opOri(M68kCpu* c)
{
    immediateOp<Alu::Or>(c);
}
void opAndi(M68kCpu* c)
{
    immediateOp<Alu::And>(c);
}
void opSubi(M68kCpu* c)
{
    immediateOp<Alu::Sub>(c);
}
void opAddi(M68kCpu* c)
{
    immediateOp<Alu::Add>(c);
}
void opEori(M68kCpu* c)
{
    immediateOp<Alu::Eor>(c);
}

// group equals opcode bits 11-8 of the immediate instructions, such as 6 for ADDI. The empty rows
// yield null. size is an index from 0 to 2, not a byte count, and neither argument is
// range-checked.
M68kHandler immediateToDnHandler(int group, int size)
{
    static const M68kHandler handlers[11][3] = {
        {immediateToDn<Alu::Or, 1>, immediateToDn<Alu::Or, 2>, immediateToDn<Alu::Or, 4>},
        {},
        {immediateToDn<Alu::And, 1>, immediateToDn<Alu::And, 2>, immediateToDn<Alu::And, 4>},
        {},
        {immediateToDn<Alu::Sub, 1>, immediateToDn<Alu::Sub, 2>, immediateToDn<Alu::Sub, 4>},
        {},
        {immediateToDn<Alu::Add, 1>, immediateToDn<Alu::Add, 2>, immediateToDn<Alu::Add, 4>},
        {},
        {},
        {},
        {immediateToDn<Alu::Eor, 1>, immediateToDn<Alu::Eor, 2>, immediateToDn<Alu::Eor, 4>}};
    return handlers[group][size];
}

// Only the Dn form has its own instances; other kinds share the general handlers. size is again an
// index from 0 to 2.
M68kHandler cmpiHandler(int size, int kind)
{
    static const M68kHandler handlers[3] = {cmpi<1>, cmpi<2>, cmpi<4>};
    static const M68kHandler toDn[3] = {cmpi<1, kDn>, cmpi<2, kDn>, cmpi<4, kDn>};
    return kind == kDn ? toDn[size] : handlers[size];
}

// Only Z is affected: a clear bit leaves 0 in zeroValue, which reads as Z set.
void opBtstRegDn(M68kCpu* c)
{
    c->zeroValue = (dreg(c, eaReg(c)) >> (dreg(c, regX(c)) & 31)) & 1;
    chargeTable(c);
}

void opBtstImmDn(M68kCpu* c)
{
    const uint32_t n = fetch16(c) & 31;
    c->zeroValue = (dreg(c, eaReg(c)) >> n) & 1;
    chargeTable(c);
}

void opBtstRegMem(M68kCpu* c)
{
    const uint32_t n = dreg(c, regX(c)) & 7;
    c->zeroValue = (fetchEA<1>(c) >> n) & 1;
    chargeTable(c);
}

void opBtstImmMem(M68kCpu* c)
{
    // The bit number word comes ahead of any address extension words, so it is fetched before
    // fetchEA.
    const uint32_t n = fetch16(c) & 7;
    c->zeroValue = (fetchEA<1>(c) >> n) & 1;
    chargeTable(c);
}

void opBchg(M68kCpu* c)
{
    bitChange<BitOp::Chg>(c);
}
void opBclr(M68kCpu* c)
{
    bitChange<BitOp::Clr>(c);
}
void opBset(M68kCpu* c)
{
    bitChange<BitOp::Set>(c);
}

// Bytes go to every second address, highest byte first, and no flags change.
void opMovep(M68kCpu* c)
{
    const uint32_t disp = signExtend16(fetch16(c));
    // With bit 8 clear the displacement word has already been consumed, but there is no bus access
    // and no charge.
    if (!(c->opcode & 0x100)) return;
    // A negative displacement works through 32-bit wraparound: 0xFFFE extends to 0xFFFFFFFE, which
    // steps back 2.
    const uint32_t address = areg(c, eaReg(c)) + disp;
    uint32_t& d = dreg(c, regX(c));
    switch ((c->opcode >> 6) & 3)
    {
    case 0:
    {
        const uint32_t hi = busRead<1>(c, address);
        const uint32_t lo = busRead<1>(c, address + 2);
        // The word form replaces the low half and keeps the upper 16 bits of Dx.
        d = (d & 0xFFFF0000u) | hi << 8 | lo;
        charge(c, 16);
        return;
    }
    case 1:
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i)
            v = v << 8 | busRead<1>(c, address + 2 * i);
        d = v;
        charge(c, 24);
        return;
    }
    case 2:
        busWrite<1>(c, address, (d >> 8) & 0xFF);
        busWrite<1>(c, address + 2, d & 0xFF);
        charge(c, 16);
        return;
    default:
        // The shift runs 24, 16, 8, 0: 0x11223344 at 0x1000 puts 0x11 at 0x1000, 0x22 at 0x1002,
        // 0x33 at 0x1004 and 0x44 at 0x1006.
        for (uint32_t i = 0; i < 4; ++i)
            busWrite<1>(c, address + 2 * i, (d >> (24 - 8 * i)) & 0xFF);
        charge(c, 24);
        return;
    }
}

} // namespace m68k
