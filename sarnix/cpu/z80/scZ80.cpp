// Z80 interpreter: run loop, interrupt acceptance, state formats and the three
// executors (unprefixed + ED, CB, DD/FD + DD CB/FD CB).
#include "sarnix/cpu/scZ80.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "sarnix/EmuAssert.h"

Z80Cpu z80{};
uint8_t z80IrqRaised = 0;

namespace {

Z80Cpu& c = z80;

// EI's follower runs before interrupts are looked at. The shadow survives the end
// of a cZ80execute call only when a run of EIs reaches the end of a slice: then the
// next slice runs the follower before its own interrupt check, so a memory full of
// EI cannot keep one call busy for ever.
bool eiShadow = false;

constexpr const char* kSource = "sarnix/cpu/scZ80";

constexpr int parityOf(int v)
{
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits += (v >> b) & 1;
    return (bits & 1) ? 0 : 1;
}

// The flag bytes S Z H PV N C 3 5 lie in that order in the record: a result's
// S, Z, parity, 3 and 5 (with H, N and C clear) are one table entry, stored
// whole or in its S-Z and 3-5 pairs.
constexpr size_t kFlagsAt = offsetof(Z80Cpu, flagS);
static_assert(offsetof(Z80Cpu, flagZ) == kFlagsAt + 1 && offsetof(Z80Cpu, flagH) == kFlagsAt + 2 &&
              offsetof(Z80Cpu, flagPV) == kFlagsAt + 3 && offsetof(Z80Cpu, flagN) == kFlagsAt + 4 &&
              offsetof(Z80Cpu, flagC) == kFlagsAt + 5 && offsetof(Z80Cpu, flag3) == kFlagsAt + 6 &&
              offsetof(Z80Cpu, flag5) == kFlagsAt + 7);
struct ResultFlags {
    uint8_t v[256][8];
    constexpr ResultFlags() : v{}
    {
        for (int i = 0; i < 256; ++i) {
            v[i][0] = (i >> 7) & 1;
            v[i][1] = i == 0;
            v[i][3] = static_cast<uint8_t>(parityOf(i));
            v[i][6] = (i >> 3) & 1;
            v[i][7] = (i >> 5) & 1;
        }
    }
};
constexpr ResultFlags kResultFlags;

inline uint8_t* flagBytes() { return reinterpret_cast<uint8_t*>(&c) + kFlagsAt; }

inline int parity(int v) { return kResultFlags.v[v & 0xFF][3]; }

// R counts opcode fetches in its low seven bits. The executors only count them
// here; foldR brings R up to date, at the end of every run and before LD A,R.
int rSteps = 0;
inline void foldR()
{
    c.R = (c.R & 0x80) | ((c.R + rSteps) & 0x7F);
    rSteps = 0;
}

constexpr int kRamMask = 0x1FFF;

// Where the executors keep PC, the cycle balance, the fetch count and the
// direct RAM: in the record (Record), or, across the slice loop's run of
// instructions, in locals (Locals) that the compiler keeps in registers.
// Locals are written back before every callback (a handler may reset the
// processor or look at it) and read again after it, so the record holds at
// every callback and at the end of the run what it held before.
struct Record {
    int32_t& pc() { return c.PC; }
    int32_t& balance() { return c.cycleBalance; }
    int& steps() { return rSteps; }
    uint8_t* ram() const { return c.ram; }
    int32_t ramEnd() const { return c.ramEnd; }
    void store() {}
    void load() {}
};
struct Locals {
    int32_t pcValue, balanceValue;
    int stepsValue;
    uint8_t* ramValue;
    int32_t ramEndValue;
    Locals() { load(); }
    int32_t& pc() { return pcValue; }
    int32_t& balance() { return balanceValue; }
    int& steps() { return stepsValue; }
    uint8_t* ram() const { return ramValue; }
    int32_t ramEnd() const { return ramEndValue; }
    void store()
    {
        c.PC = pcValue;
        c.cycleBalance = balanceValue;
        rSteps = stepsValue;
    }
    void load()
    {
        pcValue = c.PC;
        balanceValue = c.cycleBalance;
        stepsValue = rSteps;
        ramValue = c.ram;
        ramEndValue = c.ramEnd;
    }
};

// A word of the RAM that does not straddle its mirror's edge is one access
// on a little-endian host.
inline int ramWord(const uint8_t* ram, int a)
{
    const int i = a & kRamMask;
    if constexpr (std::endian::native == std::endian::little) {
        if (i != kRamMask) [[likely]] {
            uint16_t v;
            std::memcpy(&v, ram + i, sizeof v);
            return v;
        }
    }
    return ram[i] | (ram[(a + 1) & kRamMask] << 8);
}
inline void setRamWord(uint8_t* ram, int a, int v)
{
    const int i = a & kRamMask;
    if constexpr (std::endian::native == std::endian::little) {
        if (i != kRamMask) [[likely]] {
            const uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(ram + i, &w, sizeof w);
            return;
        }
    }
    ram[i] = static_cast<uint8_t>(v);
    ram[(a + 1) & kRamMask] = static_cast<uint8_t>(v >> 8);
}

template <class S>
[[gnu::always_inline]] inline void stepR(S& s)
{
    ++s.steps();
}

template <class S>
[[gnu::always_inline]] inline int rd8(S& s, int a)
{
    a &= 0xFFFF;
    if (a < s.ramEnd()) [[likely]] return s.ram()[a & kRamMask];
    s.store();
    const int v = c.read8(a) & 0xFF;
    s.load();
    return v;
}
// A word that ends at 0x3FFF takes its high byte from the FM chip: only
// words wholly in RAM are direct.
template <class S>
[[gnu::always_inline]] inline int rd16(S& s, int a)
{
    a &= 0xFFFF;
    if (a < s.ramEnd() - 1) [[likely]] return ramWord(s.ram(), a);
    s.store();
    const int v = c.read16(a) & 0xFFFF;
    s.load();
    return v;
}
template <class S>
[[gnu::always_inline]] inline void wr8(S& s, int a, int v)
{
    a &= 0xFFFF;
    if (a < s.ramEnd()) [[likely]] {
        s.ram()[a & kRamMask] = static_cast<uint8_t>(v);
        return;
    }
    s.store();
    c.write8(a, v & 0xFF);
    s.load();
}
template <class S>
[[gnu::always_inline]] inline void wr16(S& s, int a, int v)
{
    a &= 0xFFFF;
    if (a < s.ramEnd() - 1) [[likely]] {
        setRamWord(s.ram(), a, v);
        return;
    }
    s.store();
    c.write16(a, v & 0xFFFF);
    s.load();
}

// Below the direct RAM's end PC steps on without wrapping: the fetch and its
// step take no 16-bit masks.
template <class S>
[[gnu::always_inline]] inline int fetch8(S& s)
{
    const int a = s.pc();
    if (a < s.ramEnd()) [[likely]] {
        s.pc() = a + 1;
        return s.ram()[a & kRamMask];
    }
    const int v = rd8(s, a);
    s.pc() = (a + 1) & 0xFFFF;
    return v;
}
template <class S>
[[gnu::always_inline]] inline int fetch16(S& s)
{
    const int a = s.pc();
    if (a < s.ramEnd() - 1) [[likely]] {
        s.pc() = a + 2;
        return ramWord(s.ram(), a);
    }
    const int v = rd16(s, a);
    s.pc() = (a + 2) & 0xFFFF;
    return v;
}
template <class S>
[[gnu::always_inline]] inline int fetchDisp(S& s)
{
    return static_cast<int8_t>(fetch8(s));
}

template <class S>
[[gnu::always_inline]] inline void push(S& s, int v)
{
    c.SP = (c.SP - 2) & 0xFFFF;
    wr16(s, c.SP, v);
}
template <class S>
[[gnu::always_inline]] inline int pop(S& s)
{
    int v = rd16(s, c.SP);
    c.SP = (c.SP + 2) & 0xFFFF;
    return v;
}

// The record's forms, for everything outside the slice loop.
Record record;
inline void stepR() { stepR(record); }
inline int rd8(int a) { return rd8(record, a); }
inline int rd16(int a) { return rd16(record, a); }
inline void wr8(int a, int v) { wr8(record, a, v); }
inline void wr16(int a, int v) { wr16(record, a, v); }
inline int fetch8() { return fetch8(record); }
inline int fetch16() { return fetch16(record); }
inline int fetchDisp() { return fetchDisp(record); }
inline void push(int v) { push(record, v); }
inline int pop() { return pop(record); }

inline int BC() { return (c.B << 8) | c.C; }
inline int DE() { return (c.D << 8) | c.E; }
inline int HL() { return (c.H << 8) | c.L; }
inline void setBC(int v) { c.B = (v >> 8) & 0xFF; c.C = v & 0xFF; }
inline void setDE(int v) { c.D = (v >> 8) & 0xFF; c.E = v & 0xFF; }
inline void setHL(int v) { c.H = (v >> 8) & 0xFF; c.L = v & 0xFF; }

int composeF()
{
    return (c.flagS << 7) | (c.flagZ << 6) | (c.flag5 << 5) | (c.flagH << 4) | (c.flag3 << 3) |
           (c.flagPV << 2) | (c.flagN << 1) | c.flagC;
}
void loadF(int f)
{
    c.F = f & 0xFF;
    c.flagS = (f >> 7) & 1;
    c.flagZ = (f >> 6) & 1;
    c.flag5 = (f >> 5) & 1;
    c.flagH = (f >> 4) & 1;
    c.flag3 = (f >> 3) & 1;
    c.flagPV = (f >> 2) & 1;
    c.flagN = (f >> 1) & 1;
    c.flagC = f & 1;
}

// Register index as encoded in opcodes: B C D E H L (HL) A. Index 6 never reaches these.
int32_t* const kReg8[8] = {&z80.B, &z80.C, &z80.D, &z80.E, &z80.H, &z80.L, nullptr, &z80.A};
inline int32_t& reg8(int r) { return *kReg8[r]; }

// Register pairs as encoded in opcodes: BC DE HL SP (or AF for PUSH/POP).
[[gnu::always_inline]] inline int getPair(int p)
{
    switch (p) {
    case 0: return BC();
    case 1: return DE();
    case 2: return HL();
    default: return c.SP;
    }
}
[[gnu::always_inline]] inline void setPair(int p, int v)
{
    switch (p) {
    case 0: setBC(v); break;
    case 1: setDE(v); break;
    case 2: setHL(v); break;
    default: c.SP = v & 0xFFFF; break;
    }
}

// v is a byte.
inline void setSZ53(int v)
{
    const uint8_t* f = kResultFlags.v[v & 0xFF];
    std::memcpy(flagBytes(), f, 2);
    std::memcpy(flagBytes() + 6, f + 6, 2);
}
inline void setSZ53P(int v)
{
    setSZ53(v);
    c.flagPV = parity(v);
}
// The flags of AND, XOR and OR: H as given, N and C clear.
inline void setLogicFlags(int v, int h)
{
    std::memcpy(flagBytes(), kResultFlags.v[v & 0xFF], 8);
    c.flagH = static_cast<uint8_t>(h);
}

// Half carry is the carry out of bit 3 (the bit-4 column of a ^ b ^ r); overflow
// is the signed overflow. Both hold with a carry-in folded into r.
inline int add8(int a, int b, int carry)
{
    int r = a + b + carry;
    c.flagC = (r >> 8) & 1;
    c.flagH = ((a ^ b ^ r) >> 4) & 1;
    c.flagPV = (((a ^ r) & (b ^ r)) >> 7) & 1;
    c.flagN = 0;
    r &= 0xFF;
    setSZ53(r);
    return r;
}
inline int sub8(int a, int b, int carry)
{
    int r = a - b - carry;
    c.flagC = (r >> 8) & 1;
    c.flagH = ((a ^ b ^ r) >> 4) & 1;
    c.flagPV = (((a ^ b) & (a ^ r)) >> 7) & 1;
    c.flagN = 1;
    r &= 0xFF;
    setSZ53(r);
    return r;
}

[[gnu::always_inline]] inline void alu(int op, int v)
{
    switch (op) {
    case 0: c.A = add8(c.A, v, 0); break;
    case 1: c.A = add8(c.A, v, c.flagC); break;
    case 2: c.A = sub8(c.A, v, 0); break;
    case 3: c.A = sub8(c.A, v, c.flagC); break;
    case 4:
        c.A &= v;
        setLogicFlags(c.A, 1);
        break;
    case 5:
        c.A ^= v;
        setLogicFlags(c.A, 0);
        break;
    case 6:
        c.A |= v;
        setLogicFlags(c.A, 0);
        break;
    default:
        sub8(c.A, v, 0);
        // CP takes bits 3 and 5 from the operand, not from the difference.
        c.flag5 = (v >> 5) & 1;
        c.flag3 = (v >> 3) & 1;
        break;
    }
}

inline int inc8(int v)
{
    int r = (v + 1) & 0xFF;
    c.flagH = (v & 0xF) == 0xF;
    c.flagPV = v == 0x7F;
    c.flagN = 0;
    setSZ53(r);
    return r;
}
inline int dec8(int v)
{
    int r = (v - 1) & 0xFF;
    c.flagH = (v & 0xF) == 0;
    c.flagPV = v == 0x80;
    c.flagN = 1;
    setSZ53(r);
    return r;
}

[[gnu::always_inline]] inline int add16(int a, int b)
{
    int r = a + b;
    c.flagC = (r >> 16) & 1;
    c.flagH = ((a ^ b ^ r) >> 12) & 1;
    c.flagN = 0;
    c.flag5 = (r >> 13) & 1;
    c.flag3 = (r >> 11) & 1;
    return r & 0xFFFF;
}
int adc16(int a, int b)
{
    int r = a + b + c.flagC;
    c.flagC = (r >> 16) & 1;
    c.flagH = ((a ^ b ^ r) >> 12) & 1;
    c.flagPV = (((a ^ r) & (b ^ r)) >> 15) & 1;
    c.flagN = 0;
    c.flagS = (r >> 15) & 1;
    c.flagZ = (r & 0xFFFF) == 0;
    c.flag5 = (r >> 13) & 1;
    c.flag3 = (r >> 11) & 1;
    return r & 0xFFFF;
}
int sbc16(int a, int b)
{
    int r = a - b - c.flagC;
    c.flagC = (r >> 16) & 1;
    c.flagH = ((a ^ b ^ r) >> 12) & 1;
    c.flagPV = (((a ^ b) & (a ^ r)) >> 15) & 1;
    c.flagN = 1;
    c.flagS = (r >> 15) & 1;
    c.flagZ = (r & 0xFFFF) == 0;
    c.flag5 = (r >> 13) & 1;
    c.flag3 = (r >> 11) & 1;
    return r & 0xFFFF;
}

// CB rotates and shifts: RLC RRC RL RR SLA SRA SLL SRL.
[[gnu::always_inline]] inline int rotShift(int op, int v)
{
    int r;
    switch (op) {
    case 0: c.flagC = v >> 7; r = (v << 1) | c.flagC; break;
    case 1: c.flagC = v & 1; r = (v >> 1) | (c.flagC << 7); break;
    case 2: r = (v << 1) | c.flagC; c.flagC = v >> 7; break;
    case 3: r = (v >> 1) | (c.flagC << 7); c.flagC = v & 1; break;
    case 4: c.flagC = v >> 7; r = v << 1; break;
    case 5: c.flagC = v & 1; r = (v >> 1) | (v & 0x80); break;
    case 6: c.flagC = v >> 7; r = (v << 1) | 1; break;
    default: c.flagC = v & 1; r = v >> 1; break;
    }
    r &= 0xFF;
    setSZ53P(r);
    c.flagH = 0;
    c.flagN = 0;
    return r;
}

inline void bitTest(int bit, int v)
{
    int set = (v >> bit) & 1;
    c.flagZ = !set;
    c.flagPV = !set;
    c.flagH = 1;
    c.flagN = 0;
    c.flagS = (bit == 7) ? set : 0;
}

[[gnu::always_inline]] inline bool condition(int cc)
{
    switch (cc) {
    case 0: return !c.flagZ;
    case 1: return c.flagZ;
    case 2: return !c.flagC;
    case 3: return c.flagC;
    case 4: return !c.flagPV;
    case 5: return c.flagPV;
    case 6: return !c.flagS;
    default: return c.flagS;
    }
}

void daa()
{
    int a = c.A;
    int correction;
    int carry;
    if (!c.flagN) {
        correction = (c.flagH || (a & 0xF) > 9) ? 6 : 0;
        if (c.flagC || a > 0x99) {
            correction += 0x60;
            carry = 1;
        } else {
            carry = 0;
        }
    } else {
        static constexpr int kSubCorrection[4] = {0x00, 0xFA, 0xA0, 0x9A};
        correction = kSubCorrection[(c.flagC << 1) | c.flagH];
        carry = c.flagC;
    }
    int r = a + correction;
    c.flagH = ((a ^ correction ^ r) >> 4) & 1;
    c.A = r & 0xFF;
    setSZ53P(c.A);
    c.flagC = carry;
}

// The interpreter keeps no halted state: an interrupt taken on a HALT opcode
// returns past it.
inline void haltSkip()
{
    if (rd8(c.PC) == 0x76) c.PC = (c.PC + 1) & 0xFFFF;
}

void takeInterrupts()
{
    if (c.nmiLine) {
        c.cycleBalance += 15;
        c.IFF2 = c.IFF1;
        c.IFF1 = 0;
        haltSkip();
        c.nmiLine = 0;
        push(c.PC);
        c.PC = 0x0066;
    }
    if (c.irqLine && c.IFF1) {
        z80IrqRaised = 0;
        haltSkip();
        c.irqLine = 0;
        c.IFF1 = c.IFF2 = 0;
        push(c.PC);
        if (c.IM == 2) {
            c.cycleBalance += 19;
            c.PC = rd16(c.I * 256 + 0xFF);
        } else {
            c.cycleBalance += 13;
            c.PC = 0x0038;
        }
    }
}

// Looked at before every slice: the call only where a line stands to be taken.
inline void acceptInterrupts()
{
    if (c.nmiLine || (c.irqLine && c.IFF1)) takeInterrupts();
}

// Base T-states of the unprefixed opcodes (not-taken figures for conditionals;
// prefixes add nothing themselves).
constexpr uint8_t kCycles[256] = {
    4, 10, 7, 6, 4, 4, 7, 4, 4, 11, 7, 6, 4, 4, 7, 4,
    8, 10, 7, 6, 4, 4, 7, 4, 12, 11, 7, 6, 4, 4, 7, 4,
    7, 10, 16, 6, 4, 4, 7, 4, 7, 11, 16, 6, 4, 4, 7, 4,
    7, 10, 13, 6, 11, 11, 10, 4, 7, 11, 13, 6, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    7, 7, 7, 7, 7, 7, 4, 7, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    5, 10, 10, 10, 10, 11, 7, 11, 5, 10, 10, 0, 10, 17, 7, 11,
    5, 10, 10, 11, 10, 11, 7, 11, 5, 4, 10, 11, 10, 0, 7, 11,
    5, 10, 10, 19, 10, 11, 7, 11, 5, 4, 10, 4, 10, 0, 7, 11,
    5, 10, 10, 4, 10, 11, 7, 11, 5, 6, 10, 4, 10, 0, 7, 11,
};

void execED(int op);
void executeOne();

// Runs one instruction and, when it was EI's follower, the interrupt check.
void executeInstruction()
{
    bool shadow = eiShadow;
    eiShadow = false;
    executeOne();
    if (shadow && !eiShadow) acceptInterrupts();
}

// One unprefixed opcode; instantiated per opcode so that register, condition and
// ALU selections fold into straight-line code.
template <int OP, class S>
[[gnu::always_inline]] inline void execMain(S& s)
{
    constexpr int op = OP;
    s.balance() += kCycles[op];
    switch (op) {
    case 0x00: break;
    case 0x01: case 0x11: case 0x21: case 0x31: setPair(op >> 4, fetch16(s)); break;
    case 0x02: wr8(s, BC(), c.A); break;
    case 0x12: wr8(s, DE(), c.A); break;
    case 0x0A: c.A = rd8(s, BC()); break;
    case 0x1A: c.A = rd8(s, DE()); break;
    case 0x03: case 0x13: case 0x23: case 0x33: setPair(op >> 4, getPair(op >> 4) + 1); break;
    case 0x0B: case 0x1B: case 0x2B: case 0x3B: setPair(op >> 4, getPair(op >> 4) - 1); break;
    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C:
        reg8(op >> 3) = inc8(reg8(op >> 3));
        break;
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D:
        reg8(op >> 3) = dec8(reg8(op >> 3));
        break;
    case 0x34: { int a = HL(); wr8(s, a, inc8(rd8(s, a))); break; }
    case 0x35: { int a = HL(); wr8(s, a, dec8(rd8(s, a))); break; }
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:
        reg8(op >> 3) = fetch8(s);
        break;
    case 0x36: { int v = fetch8(s); wr8(s, HL(), v); break; }
    case 0x07:
        c.flagC = c.A >> 7;
        c.A = ((c.A << 1) | c.flagC) & 0xFF;
        goto accRotateFlags;
    case 0x0F:
        c.flagC = c.A & 1;
        c.A = (c.A >> 1) | (c.flagC << 7);
        goto accRotateFlags;
    case 0x17: {
        int carry = c.flagC;
        c.flagC = c.A >> 7;
        c.A = ((c.A << 1) | carry) & 0xFF;
        goto accRotateFlags;
    }
    case 0x1F: {
        int carry = c.flagC;
        c.flagC = c.A & 1;
        c.A = (c.A >> 1) | (carry << 7);
        goto accRotateFlags;
    }
    accRotateFlags:
        c.flagH = 0;
        c.flagN = 0;
        c.flag5 = (c.A >> 5) & 1;
        c.flag3 = (c.A >> 3) & 1;
        break;
    case 0x08: {
        c.F = composeF();
        int af = (c.A << 8) | c.F;
        c.A = (c.AF2 >> 8) & 0xFF;
        loadF(c.AF2 & 0xFF);
        c.AF2 = af;
        break;
    }
    case 0x09: case 0x19: case 0x29: case 0x39:
        c.memptrHigh = c.H;
        setHL(add16(HL(), getPair(op >> 4)));
        break;
    case 0x10: {
        int d = fetchDisp(s);
        c.B = (c.B - 1) & 0xFF;
        if (c.B) {
            s.pc() = (s.pc() + d) & 0xFFFF;
            s.balance() += 5;
        }
        break;
    }
    case 0x18: {
        int d = fetchDisp(s);
        s.pc() = (s.pc() + d) & 0xFFFF;
        c.memptrHigh = s.pc() >> 8;
        break;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: {
        int d = fetchDisp(s);
        if (condition((op >> 3) & 3)) {
            s.pc() = (s.pc() + d) & 0xFFFF;
            s.balance() += 5;
        }
        break;
    }
    case 0x22: wr16(s, fetch16(s), HL()); break;
    case 0x2A: setHL(rd16(s, fetch16(s))); break;
    case 0x32: wr8(s, fetch16(s), c.A); break;
    case 0x3A: c.A = rd8(s, fetch16(s)); break;
    case 0x27: daa(); break;
    case 0x2F:
        c.A ^= 0xFF;
        c.flagH = 1;
        c.flagN = 1;
        c.flag5 = (c.A >> 5) & 1;
        c.flag3 = (c.A >> 3) & 1;
        break;
    case 0x37:
        c.flagC = 1;
        c.flagH = 0;
        c.flagN = 0;
        c.flag5 = (c.A >> 5) & 1;
        c.flag3 = (c.A >> 3) & 1;
        break;
    case 0x3F:
        c.flagH = c.flagC;
        c.flagC ^= 1;
        c.flagN = 0;
        c.flag5 = (c.A >> 5) & 1;
        c.flag3 = (c.A >> 3) & 1;
        break;
    case 0x76:
        s.pc() = (s.pc() - 1) & 0xFFFF;
        break;
    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
        if (condition((op >> 3) & 7)) {
            s.pc() = pop(s);
            s.balance() += 6;
        }
        break;
    case 0xC1: case 0xD1: case 0xE1: setPair((op >> 4) & 3, pop(s)); break;
    case 0xF1: {
        int v = pop(s);
        c.A = v >> 8;
        loadF(v & 0xFF);
        break;
    }
    case 0xC5: case 0xD5: case 0xE5: push(s, getPair((op >> 4) & 3)); break;
    case 0xF5:
        c.F = composeF();
        push(s, (c.A << 8) | c.F);
        break;
    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {
        int target = fetch16(s);
        if (condition((op >> 3) & 7)) s.pc() = target;
        break;
    }
    case 0xC3: s.pc() = fetch16(s); break;
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
        int target = fetch16(s);
        if (condition((op >> 3) & 7)) {
            push(s, s.pc());
            s.pc() = target;
            s.balance() += 7;
        }
        break;
    }
    case 0xCD: {
        int target = fetch16(s);
        push(s, s.pc());
        s.pc() = target;
        break;
    }
    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
        alu((op >> 3) & 7, fetch8(s));
        break;
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
        push(s, s.pc());
        s.pc() = op & 0x38;
        break;
    case 0xC9: s.pc() = pop(s); break;
    case 0xCB: {
        stepR(s);
        const int sub = fetch8(s);
        s.store();
        cZ80execCB(sub);
        s.load();
        break;
    }
    case 0xD3: {
        const int port = (c.A << 8) | fetch8(s);
        s.store();
        c.portWrite(port, c.A);
        s.load();
        break;
    }
    case 0xDB: {
        const int port = (c.A << 8) | fetch8(s);
        s.store();
        c.A = c.portRead(port) & 0xFF;
        s.load();
        break;
    }
    case 0xD9: {
        int t = BC(); setBC(c.BC2); c.BC2 = t;
        t = DE(); setDE(c.DE2); c.DE2 = t;
        t = HL(); setHL(c.HL2); c.HL2 = t;
        break;
    }
    case 0xDD: case 0xFD: {
        stepR(s);
        int next = fetch8(s);
        c.indexWork = (op == 0xDD) ? c.IX : c.IY;
        s.store();
        cZ80execIndex(next);
        s.load();
        if (op == 0xDD) c.IX = c.indexWork & 0xFFFF;
        else c.IY = c.indexWork & 0xFFFF;
        break;
    }
    case 0xE3: {
        int v = rd16(s, c.SP);
        wr16(s, c.SP, HL());
        setHL(v);
        break;
    }
    case 0xE9: s.pc() = HL(); break;
    case 0xEB: {
        int t = DE(); setDE(HL()); setHL(t);
        break;
    }
    case 0xED: {
        stepR(s);
        const int sub = fetch8(s);
        s.store();
        execED(sub);
        s.load();
        break;
    }
    case 0xF3: c.IFF1 = c.IFF2 = 0; break;
    case 0xFB:
        c.IFF1 = c.IFF2 = 1;
        eiShadow = true;
        break;
    case 0xF9: c.SP = HL(); break;
    default:
        if (op < 0x80) {  // LD r,r' (0x40-0x7F, HALT handled above)
            int src = op & 7;
            int dst = (op >> 3) & 7;
            int v = (src == 6) ? rd8(s, HL()) : reg8(src);
            if (dst == 6) wr8(s, HL(), v);
            else reg8(dst) = v;
        } else {  // ALU A,r (0x80-0xBF)
            int src = op & 7;
            alu((op >> 3) & 7, (src == 6) ? rd8(s, HL()) : reg8(src));
        }
        break;
    }
}

#define Z80_CASE(n) case n: execMain<n>(record); break;
#define Z80_CASE4(n) Z80_CASE(n) Z80_CASE(n + 1) Z80_CASE(n + 2) Z80_CASE(n + 3)
#define Z80_CASE16(n) Z80_CASE4(n) Z80_CASE4(n + 4) Z80_CASE4(n + 8) Z80_CASE4(n + 12)
#define Z80_CASE64(n) Z80_CASE16(n) Z80_CASE16(n + 16) Z80_CASE16(n + 32) Z80_CASE16(n + 48)

void executeOne()
{
    stepR();
    switch (fetch8()) {
        Z80_CASE64(0x00)
        Z80_CASE64(0x40)
        Z80_CASE64(0x80)
        Z80_CASE64(0xC0)
    default: break;
    }
}

// The slice loop with the dispatch replicated after every opcode, so each
// opcode's successor gets its own branch prediction (labels as values, a GNU
// extension that GCC and Clang share; elsewhere the plain switch serves). Leaves
// when the slice is spent or an EI needs its follower handled.
#if defined(__GNUC__)
#define Z80_LABEL(n) &&op_##n,
#define Z80_BODY(n)                                            \
    op_##n : execMain<0x##n>(s);                               \
    if (0x##n == 0xFB || s.balance() >= 0) {                   \
        s.store();                                             \
        return;                                                \
    }                                                          \
    stepR(s);                                                  \
    goto* kLabels[fetch8(s)];
void runThreaded()
{
    static void* const kLabels[256] = {
#define Z80_ROW(h) Z80_LABEL(h##0) Z80_LABEL(h##1) Z80_LABEL(h##2) Z80_LABEL(h##3) Z80_LABEL(h##4) Z80_LABEL(h##5) Z80_LABEL(h##6) Z80_LABEL(h##7) Z80_LABEL(h##8) Z80_LABEL(h##9) Z80_LABEL(h##A) Z80_LABEL(h##B) Z80_LABEL(h##C) Z80_LABEL(h##D) Z80_LABEL(h##E) Z80_LABEL(h##F)
        Z80_ROW(0) Z80_ROW(1) Z80_ROW(2) Z80_ROW(3) Z80_ROW(4) Z80_ROW(5) Z80_ROW(6) Z80_ROW(7)
        Z80_ROW(8) Z80_ROW(9) Z80_ROW(A) Z80_ROW(B) Z80_ROW(C) Z80_ROW(D) Z80_ROW(E) Z80_ROW(F)
    };
    Locals s;
    stepR(s);
    goto* kLabels[fetch8(s)];
#define Z80_BROW(h) Z80_BODY(h##0) Z80_BODY(h##1) Z80_BODY(h##2) Z80_BODY(h##3) Z80_BODY(h##4) Z80_BODY(h##5) Z80_BODY(h##6) Z80_BODY(h##7) Z80_BODY(h##8) Z80_BODY(h##9) Z80_BODY(h##A) Z80_BODY(h##B) Z80_BODY(h##C) Z80_BODY(h##D) Z80_BODY(h##E) Z80_BODY(h##F)
    Z80_BROW(0) Z80_BROW(1) Z80_BROW(2) Z80_BROW(3) Z80_BROW(4) Z80_BROW(5) Z80_BROW(6) Z80_BROW(7)
    Z80_BROW(8) Z80_BROW(9) Z80_BROW(A) Z80_BROW(B) Z80_BROW(C) Z80_BROW(D) Z80_BROW(E) Z80_BROW(F)
}
#else
void runThreaded()
{
    do executeOne();
    while (c.cycleBalance < 0 && !eiShadow);
}
#endif

// Bits 3 and 5 after the block transfers and compares, from n as the chip forms them.
inline void blockFlags35(int n)
{
    c.flag3 = (n >> 3) & 1;
    c.flag5 = (n >> 1) & 1;
}

// One transfer of a block instruction costs 16; a repeat moves PC back onto the
// instruction for the next step and costs 5 more.
inline void blockStep(int op, bool more)
{
    c.cycleBalance += 16;
    if ((op & 0x10) && more) {
        c.PC = (c.PC - 2) & 0xFFFF;
        c.cycleBalance += 5;
    }
}

void execED(int op)
{
    switch (op) {
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
        int v = c.portRead(BC()) & 0xFF;
        setSZ53P(v);
        c.flagH = 0;
        c.flagN = 0;
        if (op != 0x70) reg8((op >> 3) & 7) = v;
        c.cycleBalance += 12;
        break;
    }
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x71: case 0x79:
        c.portWrite(BC(), op == 0x71 ? 0 : reg8((op >> 3) & 7));
        c.cycleBalance += 12;
        break;
    case 0x42: case 0x52: case 0x62: case 0x72:
        setHL(sbc16(HL(), getPair((op >> 4) & 3)));
        c.cycleBalance += 15;
        break;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A:
        setHL(adc16(HL(), getPair((op >> 4) & 3)));
        c.cycleBalance += 15;
        break;
    case 0x43: case 0x53: case 0x63: case 0x73:
        wr16(fetch16(), getPair((op >> 4) & 3));
        c.cycleBalance += 20;
        break;
    case 0x4B: case 0x5B: case 0x6B: case 0x7B:
        setPair((op >> 4) & 3, rd16(fetch16()));
        c.cycleBalance += 20;
        break;
    case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C:
        c.A = sub8(0, c.A, 0);
        c.cycleBalance += 8;
        break;
    case 0x45: case 0x55: case 0x5D: case 0x65: case 0x6D: case 0x75: case 0x7D:
        c.PC = pop();
        c.IFF1 = c.IFF2;
        c.cycleBalance += 14;
        acceptInterrupts();
        break;
    case 0x4D:
        c.PC = pop();
        c.cycleBalance += 14;
        break;
    case 0x46: case 0x4E: case 0x66: case 0x6E: c.IM = 0; c.cycleBalance += 8; break;
    case 0x56: case 0x76: c.IM = 1; c.cycleBalance += 8; break;
    case 0x5E: case 0x7E: c.IM = 2; c.cycleBalance += 8; break;
    case 0x47: c.I = c.A; c.cycleBalance += 9; break;
    case 0x4F:
        c.R = c.A;
        rSteps = 0;
        c.cycleBalance += 9;
        break;
    case 0x57: case 0x5F:
        foldR();
        c.A = (op == 0x57 ? c.I : c.R) & 0xFF;
        setSZ53(c.A);
        c.flagH = 0;
        c.flagN = 0;
        c.flagPV = c.IFF2 & 1;
        c.cycleBalance += 9;
        break;
    case 0x67: case 0x6F: {
        int a = HL();
        int m = rd8(a);
        if (op == 0x67) {
            wr8(a, (c.A << 4) | (m >> 4));
            c.A = (c.A & 0xF0) | (m & 0x0F);
        } else {
            wr8(a, (m << 4) | (c.A & 0x0F));
            c.A = (c.A & 0xF0) | (m >> 4);
        }
        setSZ53P(c.A);
        c.flagH = 0;
        c.flagN = 0;
        c.cycleBalance += 18;
        break;
    }
    case 0xA0: case 0xA8: case 0xB0: case 0xB8: {  // LDI LDD LDIR LDDR
        int delta = (op & 8) ? -1 : 1;
        int v = rd8(HL());
        wr8(DE(), v);
        setHL(HL() + delta);
        setDE(DE() + delta);
        setBC(BC() - 1);
        c.flagPV = BC() != 0;
        c.flagH = 0;
        c.flagN = 0;
        blockFlags35(c.A + v);
        blockStep(op, c.flagPV);
        break;
    }
    case 0xA1: case 0xA9: case 0xB1: case 0xB9: {  // CPI CPD CPIR CPDR
        int delta = (op & 8) ? -1 : 1;
        int v = rd8(HL());
        int r = c.A - v;
        c.flagH = ((c.A ^ v ^ r) >> 4) & 1;
        c.flagS = (r >> 7) & 1;
        c.flagZ = (r & 0xFF) == 0;
        c.flagN = 1;
        setHL(HL() + delta);
        setBC(BC() - 1);
        c.flagPV = BC() != 0;
        blockFlags35(r - c.flagH);
        blockStep(op, c.flagPV && !c.flagZ);
        break;
    }
    case 0xA2: case 0xAA: case 0xB2: case 0xBA: {  // INI IND INIR INDR
        int delta = (op & 8) ? -1 : 1;
        int v = c.portRead(BC()) & 0xFF;
        wr8(HL(), v);
        setHL(HL() + delta);
        c.B = (c.B - 1) & 0xFF;
        c.flagZ = c.B == 0;
        c.flagN = 1;
        blockStep(op, c.B != 0);
        break;
    }
    case 0xA3: case 0xAB: case 0xB3: case 0xBB: {  // OUTI OUTD OTIR OTDR
        int delta = (op & 8) ? -1 : 1;
        int v = rd8(HL());
        c.B = (c.B - 1) & 0xFF;
        c.portWrite(BC(), v);
        setHL(HL() + delta);
        c.flagZ = c.B == 0;
        c.flagN = 1;
        blockStep(op, c.B != 0);
        break;
    }
    default:
        c.cycleBalance += 8;
        break;
    }
}

// Index-register halves as the DD/FD group sees registers 4 and 5.
inline int getIndexed8(int r)
{
    if (r == 4) return (c.indexWork >> 8) & 0xFF;
    if (r == 5) return c.indexWork & 0xFF;
    return reg8(r);
}
inline void setIndexed8(int r, int v)
{
    if (r == 4) c.indexWork = (c.indexWork & 0x00FF) | (v << 8);
    else if (r == 5) c.indexWork = (c.indexWork & 0xFF00) | v;
    else reg8(r) = v;
}
inline int indexAddress() { return (c.indexWork + fetchDisp()) & 0xFFFF; }

}  // namespace

namespace {

// EI has just run: its follower runs at once, then interrupts are looked at. A run
// of EIs is cut at the end of the slice; the next slice then runs the follower
// before it looks at interrupts.
void finishEI(bool followsEI)
{
    while (eiShadow) {
        if (followsEI && c.cycleBalance >= 0) return;
        followsEI = true;
        executeInstruction();
    }
}

}  // namespace

void cZ80execute()
{
    bool followsEI = eiShadow;
    executeInstruction();
    finishEI(followsEI);
    foldR();
}

void cZ80execCB(int op)
{
    op &= 0xFF;
    int r = op & 7;
    int kind = op >> 6;
    int bit = (op >> 3) & 7;
    if (r == 6) {
        int a = HL();
        int v = rd8(a);
        switch (kind) {
        case 0: wr8(a, rotShift(bit, v)); c.cycleBalance += 15; break;
        case 1:
            bitTest(bit, v);
            c.flag5 = (c.memptrHigh >> 5) & 1;
            c.flag3 = (c.memptrHigh >> 3) & 1;
            c.cycleBalance += 12;
            break;
        case 2: wr8(a, v & ~(1 << bit)); c.cycleBalance += 15; break;
        default: wr8(a, v | (1 << bit)); c.cycleBalance += 15; break;
        }
        return;
    }
    int32_t& reg = reg8(r);
    switch (kind) {
    case 0: reg = rotShift(bit, reg); break;
    case 1:
        bitTest(bit, reg);
        c.flag5 = 0;
        c.flag3 = 0;
        break;
    case 2: reg &= ~(1 << bit); break;
    default: reg |= 1 << bit; break;
    }
    c.cycleBalance += 8;
}

void cZ80execIndex(int op)
{
    op &= 0xFF;
    int& ix = c.indexWork;
    switch (op) {
    case 0x09: case 0x19: case 0x29: case 0x39: {
        int p = (op >> 4) & 3;
        int v = (p == 2) ? ix : getPair(p);
        ix = add16(ix, v);
        c.cycleBalance += 15;
        return;
    }
    case 0x21: ix = fetch16(); c.cycleBalance += 14; return;
    case 0x22: wr16(fetch16(), ix); c.cycleBalance += 20; return;
    case 0x2A: ix = rd16(fetch16()); c.cycleBalance += 20; return;
    case 0x23: ix = (ix + 1) & 0xFFFF; c.cycleBalance += 10; return;
    case 0x2B: ix = (ix - 1) & 0xFFFF; c.cycleBalance += 10; return;
    case 0x24: case 0x2C: setIndexed8(op >> 3, inc8(getIndexed8(op >> 3))); c.cycleBalance += 8; return;
    case 0x25: case 0x2D: setIndexed8(op >> 3, dec8(getIndexed8(op >> 3))); c.cycleBalance += 8; return;
    case 0x26: case 0x2E: setIndexed8(op >> 3, fetch8()); c.cycleBalance += 11; return;
    case 0x34: { int a = indexAddress(); wr8(a, inc8(rd8(a))); c.cycleBalance += 23; return; }
    case 0x35: { int a = indexAddress(); wr8(a, dec8(rd8(a))); c.cycleBalance += 23; return; }
    case 0x36: {
        int a = indexAddress();
        wr8(a, fetch8());
        c.cycleBalance += 19;
        return;
    }
    case 0xCB: {
        int d = fetchDisp();
        int sub = fetch8();
        int a = (ix + d) & 0xFFFF;
        int v = rd8(a);
        int kind = sub >> 6;
        int bit = (sub >> 3) & 7;
        if (kind == 1) {
            bitTest(bit, v);
            c.flag5 = (a >> 13) & 1;
            c.flag3 = (a >> 11) & 1;
            c.cycleBalance += 20;
            return;
        }
        int r;
        if (kind == 0) r = rotShift(bit, v);
        else if (kind == 2) r = v & ~(1 << bit);
        else r = v | (1 << bit);
        wr8(a, r);
        if ((sub & 7) != 6) reg8(sub & 7) = r;
        c.cycleBalance += 23;
        return;
    }
    case 0xE1: ix = pop(); c.cycleBalance += 14; return;
    case 0xE5: push(ix); c.cycleBalance += 15; return;
    case 0xE3: {
        int v = rd16(c.SP);
        wr16(c.SP, ix);
        ix = v;
        c.cycleBalance += 23;
        return;
    }
    case 0xE9: c.PC = ix; c.cycleBalance += 8; return;
    case 0xF9: c.SP = ix; c.cycleBalance += 10; return;
    case 0xEB: case 0xED: c.cycleBalance += 8; return;
    default: break;
    }
    if (op >= 0x40 && op < 0xC0 && op != 0x76) {
        int src = op & 7;
        int dst = (op >> 3) & 7;
        if (op < 0x80) {
            if (src == 6) {  // LD r,(IX+d): H and L are the real ones
                int a = indexAddress();
                c.memptrHigh = a >> 8;
                reg8(dst) = rd8(a);
                c.cycleBalance += 19;
                return;
            }
            if (dst == 6) {  // LD (IX+d),r
                int a = indexAddress();
                wr8(a, reg8(src));
                c.cycleBalance += 19;
                return;
            }
            if (src == 4 || src == 5 || dst == 4 || dst == 5) {
                setIndexed8(dst, getIndexed8(src));
                c.cycleBalance += 8;
                return;
            }
        } else {
            int kind = (op >> 3) & 7;
            if (src == 6) {
                alu(kind, rd8(indexAddress()));
                c.cycleBalance += 19;
                return;
            }
            if (src == 4 || src == 5) {
                alu(kind, getIndexed8(src));
                c.cycleBalance += 8;
                return;
            }
        }
    }
    // No indexed form: the prefix costs 4 and the opcode runs unprefixed next step.
    c.PC = (c.PC - 1) & 0xFFFF;
    c.cycleBalance += 4;
}

void cZ80powerOn()
{
    c = Z80Cpu{};
    eiShadow = false;
    z80IrqRaised = 0;
}

void cZ80reset()
{
    c.PC = 0;
    c.I = 0;
    c.R = 0;
    c.IM = 0;
    c.IFF1 = 0;
    c.IFF2 = 0;
    eiShadow = false;
}

int cZ80setCallbacks(Z80Read8Fn read8, Z80Read16Fn read16, Z80PortReadFn portRead, Z80Write8Fn write8,
                     Z80Write16Fn write16, Z80PortWriteFn portWrite)
{
    c.read8 = read8;
    c.read16 = read16;
    c.portRead = portRead;
    c.write8 = write8;
    c.write16 = write16;
    c.portWrite = portWrite;
    c.ram = nullptr;  // a new map: its owner says again whether RAM is direct
    c.ramEnd = 0;
    return 0;
}

void cZ80setDirectRam(uint8_t* ram)
{
    c.ram = ram;
    c.ramEnd = ram ? 0x4000 : 0;
}

void cZ80setIrq(int line, int value)
{
    z80IrqRaised = 1;
    if (line == 0) c.irqLine = static_cast<uint8_t>(value);
    else if (line == 1) c.nmiLine = static_cast<uint8_t>(value);
}

void cZ80run(int cycles)
{
    c.cycleBalance -= cycles;
    if (!eiShadow) acceptInterrupts();
    else if (c.cycleBalance < 0) cZ80execute();
    while (c.cycleBalance < 0) {
        runThreaded();
        if (eiShadow) [[unlikely]] finishEI(false);
    }
    foldR();
}

namespace {

void putLE32(uint8_t* p, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = u & 0xFF;
    p[1] = (u >> 8) & 0xFF;
    p[2] = (u >> 16) & 0xFF;
    p[3] = (u >> 24) & 0xFF;
}
int32_t getLE32(const uint8_t* p)
{
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The state record's 4-byte fields, in record order (offsets 0 to 92).
int32_t* const kStateFields[] = {
    &z80.A,  &z80.F,  &z80.B,   &z80.C,   &z80.D,   &z80.E,         &z80.H,  &z80.L,
    &z80.AF2, &z80.BC2, &z80.DE2, &z80.HL2, &z80.IX, &z80.IY, &z80.indexWork, &z80.SP,
    &z80.PC, &z80.R,  &z80.I,   &z80.IM,  &z80.IFF1, &z80.IFF2, &z80.memptrHigh, &z80.cycleBalance,
};
constexpr int kStateFieldCount = sizeof(kStateFields) / sizeof(kStateFields[0]);
// The older save holds the same fields up to memptrHigh.
constexpr int kOldFieldCount = kStateFieldCount - 1;

}  // namespace

void cZ80getState(uint8_t* state)
{
    EMU_ASSERT(state != nullptr, kSource, "state!=NULL");
    c.F = composeF();
    for (int i = 0; i < kStateFieldCount; ++i) putLE32(state + 4 * i, *kStateFields[i]);
    state[96] = c.irqLine;
    state[97] = c.nmiLine;
    state[98] = z80IrqRaised;
    state[99] = c.reserved0;
    state[100] = c.reserved1;
    // An EI whose follower has not run yet (a slice ended on a run of EIs);
    // records of earlier versions have 0 here, as every load then left it.
    state[101] = eiShadow ? 1 : 0;
}

namespace {

// Registers come from untrusted files: keep every one within its width so the
// executors' invariants hold.
void clampLoadedRegisters()
{
    for (int32_t* r : {&c.A, &c.B, &c.C, &c.D, &c.E, &c.H, &c.L, &c.I, &c.R, &c.memptrHigh}) *r &= 0xFF;
    for (int32_t* r : {&c.AF2, &c.BC2, &c.DE2, &c.HL2, &c.IX, &c.IY, &c.indexWork, &c.SP, &c.PC}) *r &= 0xFFFF;
    c.IFF1 &= 1;
    c.IFF2 &= 1;
    loadF(c.F);
    eiShadow = false;
}

}  // namespace

void cZ80setState(const uint8_t* state)
{
    EMU_ASSERT(state != nullptr, kSource, "state!=NULL");
    for (int i = 0; i < kStateFieldCount; ++i) *kStateFields[i] = getLE32(state + 4 * i);
    c.irqLine = state[96];
    c.nmiLine = state[97];
    z80IrqRaised = state[98];
    c.reserved0 = state[99];
    c.reserved1 = state[100];
    clampLoadedRegisters();
    // Exactly 1: any other byte (an earlier record's buffer) is no pending EI.
    eiShadow = state[101] == 1;
}

void cZ80setStateOld(const uint8_t* image, int offset, int length)
{
    EMU_ASSERT(image != nullptr, kSource, "state!=NULL");
    auto be32 = [&](int at) -> int32_t {
        int pos = offset + at;
        if (pos < 0 || pos + 4 > length) return 0;
        const uint8_t* p = image + pos;
        return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
    };
    auto byteAt = [&](int at) -> int {
        int pos = offset + at;
        return (pos < 0 || pos >= length) ? 0 : image[pos];
    };
    for (int i = 0; i < kOldFieldCount; ++i) *kStateFields[i] = be32(4 * i);
    c.irqLine = byteAt(92) != 0;
    c.nmiLine = byteAt(93) != 0;
    clampLoadedRegisters();
}
