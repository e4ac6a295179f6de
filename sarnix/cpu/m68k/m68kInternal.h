#pragma once
// Shared by the instruction families of the 68000 interpreter: the dispatch and
// cycle tables, instruction-stream fetch, operand routines and flag helpers.
#include "sarnix/cpu/cM68k.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

using M68kHandler = void (*)(M68kCpu* cpu);

extern M68kHandler cM68k_OpcodeTable[65536];
extern uint8_t cM68k_CycleTable[65536];
extern const std::array<uint8_t, 256> cM68k_ExceptionCycles;

void cM68k_TakeInterrupt(M68kCpu* cpu);
void cM68k_Exception(M68kCpu* cpu, int vector);

namespace m68k
{

// Looks up the program region for pc; done whenever pc is loaded non-sequentially
// in a way that may leave the current region.
inline void lookupRegion(M68kCpu* c)
{
    const M68kProgramRegion* r = c->directPages->program[(c->pc >> 16) & 0xFF];
    if (!r) r = c->getProgramRegion(c->pc);
    c->regionBase = static_cast<const uint8_t*>(r->base);
    c->regionMask = r->mask;
}

// Fills both tables from the decode rules (once per process).
void buildTables();

inline uint32_t& dreg(M68kCpu* c, uint32_t n)
{
    return c->registers[n & 7];
}
inline uint32_t& areg(M68kCpu* c, uint32_t n)
{
    return c->registers[8 + (n & 7)];
}
inline uint32_t& sp(M68kCpu* c)
{
    return c->registers[15];
}

// Field extraction from the opcode in hand.
inline uint32_t eaMode(const M68kCpu* c)
{
    return (c->opcode >> 3) & 7;
}
inline uint32_t eaReg(const M68kCpu* c)
{
    return c->opcode & 7;
}
inline uint32_t regX(const M68kCpu* c)
{
    return (c->opcode >> 9) & 7;
}

// ---------------------------------------------------------------------------
// Instruction stream: native 16-bit words at regionBase + (address & mask).

// An odd pc reads across two host words; the second byte wraps inside the
// region so a fetch never reaches past its end.
inline uint32_t fetchOdd(const M68kCpu* c, uint32_t off)
{
    return uint32_t(c->regionBase[off]) | uint32_t(c->regionBase[(off + 1) & c->regionMask]) << 8;
}

[[gnu::always_inline]] inline uint32_t wordAt(const M68kCpu* c, uint32_t address)
{
    uint32_t off = address & c->regionMask;
    if (off & 1) [[unlikely]]
        return fetchOdd(c, off);
    uint16_t v;
    std::memcpy(&v, c->regionBase + off, 2);
    return v;
}

// Two host words as the 68000 long they hold, the first one high.
inline uint32_t joinedWords(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        return std::rotl(v, 16);
    else
        return v;
}
inline void splitIntoWords(uint8_t* p, uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little) value = std::rotl(value, 16);
    std::memcpy(p, &value, 4);
}

// The two words' offsets are both odd or both even: adding 2 keeps bit 0. A
// long wholly inside the region at an even offset is one host load.
[[gnu::noinline]] inline uint32_t longAtEdge(const M68kCpu* c, uint32_t address)
{
    const uint32_t high = address & c->regionMask;
    const uint32_t low = (address + 2) & c->regionMask;
    if (high & 1) return fetchOdd(c, high) << 16 | fetchOdd(c, low);
    uint16_t h, l;
    std::memcpy(&h, c->regionBase + high, 2);
    std::memcpy(&l, c->regionBase + low, 2);
    return uint32_t(h) << 16 | l;
}

[[gnu::always_inline]] inline uint32_t longAt(const M68kCpu* c, uint32_t address)
{
    const uint32_t high = address & c->regionMask;
    if ((high & 1) || high + 3 > c->regionMask) [[unlikely]]
        return longAtEdge(c, address);
    return joinedWords(c->regionBase + high);
}

[[gnu::always_inline]] inline uint32_t fetch16(M68kCpu* c)
{
    uint32_t v = wordAt(c, c->pc);
    c->pc += 2;
    return v;
}

[[gnu::always_inline]] inline uint32_t fetch32(M68kCpu* c)
{
    uint32_t v = longAt(c, c->pc);
    c->pc += 4;
    return v;
}

inline uint32_t signExtend8(uint32_t v)
{
    return uint32_t(int32_t(int8_t(uint8_t(v))));
}
inline uint32_t signExtend16(uint32_t v)
{
    return uint32_t(int32_t(int16_t(uint16_t(v))));
}

// ---------------------------------------------------------------------------
// Operand sizes.

template <int S> struct Size
{
    static constexpr uint32_t mask = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    static constexpr int bits = S * 8;
    static constexpr uint32_t msb = 1u << (bits - 1);
};

inline uint32_t hostWord(uintptr_t p)
{
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(p), 2);
    return v;
}
inline void storeHostWord(uintptr_t p, uint32_t value)
{
    const uint16_t v = uint16_t(value);
    std::memcpy(reinterpret_cast<void*>(p), &v, 2);
}

// An access to a direct page: entry p of the page that holds the 24-bit address a.
template <int S> [[gnu::always_inline]] inline uint32_t hostRead(uintptr_t p, uint32_t a)
{
    if constexpr (S == 1)
        return *reinterpret_cast<const uint8_t*>(p + (a ^ 1));
    else if constexpr (S == 2)
        return hostWord(p + (a & ~1u));
    else
        return joinedWords(reinterpret_cast<const uint8_t*>(p + (a & ~1u)));
}

template <int S> [[gnu::always_inline]] inline void hostWrite(uintptr_t p, uint32_t a, uint32_t value)
{
    if constexpr (S == 1)
        *reinterpret_cast<uint8_t*>(p + (a ^ 1)) = uint8_t(value);
    else if constexpr (S == 2)
        storeHostWord(p + (a & ~1u), value);
    else
        splitIntoWords(reinterpret_cast<uint8_t*>(p + (a & ~1u)), value);
}

// Work RAM and ROM come from host memory; a long that would cross into the next
// page takes the callback, which keeps the first page's handler for both words.
template <int S> [[gnu::always_inline]] inline uint32_t busRead(const M68kCpu* c, uint32_t address)
{
    const uint32_t a = address & 0xFFFFFF;
    const M68kDirectPages* pages = c->directPages;
    if (const uintptr_t p = pages->read[a >> 16])
        if (S != 4 || (a & 0xFFFF) <= 0xFFFC) return hostRead<S>(p, a);
    if constexpr (S == 1)
    {
        if (const M68kRead8 h = pages->read8[a >> 16]) return h(a);
        return c->read8(address);
    }
    else if constexpr (S == 2)
    {
        if (const M68kRead16 h = pages->read16[a >> 16]) return h(a);
        return c->read16(address);
    }
    else
    {
        if (const M68kRead32 h = pages->read32[a >> 16]) return h(a);
        return c->read32(address);
    }
}

template <int S> [[gnu::always_inline]] inline void busWrite(M68kCpu* c, uint32_t address, uint32_t value)
{
    const uint32_t a = address & 0xFFFFFF;
    const M68kDirectPages* pages = c->directPages;
    if (const uintptr_t p = pages->write[a >> 16])
        if (S != 4 || (a & 0xFFFF) <= 0xFFFC) return hostWrite<S>(p, a, value);
    if constexpr (S == 1)
    {
        if (const M68kWrite8 h = pages->write8[a >> 16]) return h(a, value & 0xFF);
        c->write8(address, value & 0xFF);
    }
    else if constexpr (S == 2)
    {
        if (const M68kWrite16 h = pages->write16[a >> 16]) return h(a, value & 0xFFFF);
        c->write16(address, value & 0xFFFF);
    }
    else
    {
        if (const M68kWrite32 h = pages->write32[a >> 16]) return h(a, value);
        c->write32(address, value);
    }
}

// The entry of the direct page that holds all of the length bytes from first
// (length 1 to 64), or 0: a run of accesses there needs one look-up.
inline uintptr_t directRun(const uintptr_t* pages, uint32_t first, uint32_t length)
{
    const uint32_t a = first & 0xFFFFFF;
    const uint32_t b = (first + length - 1) & 0xFFFFFF;
    return (a >> 16) == (b >> 16) ? pages[a >> 16] : 0;
}

// Calls f.template operator()<S>() with the operand size of bits 7-6 (00 byte,
// 01 word, otherwise long).
template <class F> inline void bySize(uint32_t opcode, F&& f)
{
    switch ((opcode >> 6) & 3)
    {
    case 0:
        f.template operator()<1>();
        return;
    case 1:
        f.template operator()<2>();
        return;
    default:
        f.template operator()<4>();
        return;
    }
}

// Replaces the low byte, low word or all of a register.
template <int S> inline void setLow(uint32_t& reg, uint32_t value)
{
    reg = (reg & ~Size<S>::mask) | (value & Size<S>::mask);
}

// (An)+ and -(An) move A7 by 2 for bytes so the stack stays even.
template <int S> inline uint32_t stepOf(uint32_t reg)
{
    if constexpr (S == 1)
        return reg == 7 ? 2 : 1;
    else
        return S;
}

// Index extension word: register 0-15 in bits 15-12, long when bit 11 is set,
// signed 8-bit displacement in bits 7-0.
[[gnu::always_inline]] inline uint32_t indexed(const M68kCpu* c, uint32_t base, uint32_t ext)
{
    uint32_t x = c->registers[ext >> 12];
    if (!(ext & 0x800)) x = signExtend16(x);
    return base + signExtend8(ext) + x;
}

// Addressing kinds as one number, in the order the MOVE handlers and the cycle
// tables use: Dn, An, (An), (An)+, -(An), d16(An), d8(An,Xn), abs.W, abs.L,
// d16(PC), d8(PC,Xn), #imm, and "none" for mode 7 registers 5-7.
enum Kind : int
{
    kDn,
    kAn,
    kInd,
    kPostInc,
    kPreDec,
    kDisp,
    kIndex,
    kAbsW,
    kAbsL,
    kPcDisp,
    kPcIndex,
    kImm,
    kNone
};

constexpr int kindOf(uint32_t mode, uint32_t reg)
{
    return mode < 7 ? int(mode) : reg < 5 ? int(kAbsW + reg) : int(kNone);
}

// Address of a memory operand of a fixed kind (kInd..kPcIndex). With Apply the
// pc is advanced past extension words and (An)+ / -(An) update the register.
template <int S, int K, bool Apply> [[gnu::always_inline]] inline uint32_t addressOf(M68kCpu* c, uint32_t reg)
{
    if constexpr (K == kInd)
        return areg(c, reg);
    else if constexpr (K == kPostInc)
    {
        uint32_t a = areg(c, reg);
        if constexpr (Apply) areg(c, reg) = a + stepOf<S>(reg);
        return a;
    }
    else if constexpr (K == kPreDec)
    {
        uint32_t a = areg(c, reg) - stepOf<S>(reg);
        if constexpr (Apply) areg(c, reg) = a;
        return a;
    }
    else if constexpr (K == kDisp)
    {
        uint32_t a = areg(c, reg) + signExtend16(wordAt(c, c->pc));
        if constexpr (Apply) c->pc += 2;
        return a;
    }
    else if constexpr (K == kIndex)
    {
        uint32_t a = indexed(c, areg(c, reg), wordAt(c, c->pc));
        if constexpr (Apply) c->pc += 2;
        return a;
    }
    else if constexpr (K == kAbsW)
    {
        uint32_t a = signExtend16(wordAt(c, c->pc));
        if constexpr (Apply) c->pc += 2;
        return a;
    }
    else if constexpr (K == kAbsL)
    {
        uint32_t a = longAt(c, c->pc);
        if constexpr (Apply) c->pc += 4;
        return a;
    }
    else if constexpr (K == kPcDisp)
    {
        uint32_t a = c->pc + signExtend16(wordAt(c, c->pc));
        if constexpr (Apply) c->pc += 2;
        return a;
    }
    else
    {
        static_assert(K == kPcIndex);
        uint32_t a = indexed(c, c->pc, wordAt(c, c->pc));
        if constexpr (Apply) c->pc += 2;
        return a;
    }
}

// Immediate operand at pc: a byte is the low 8 bits of its word.
template <int S, bool Apply> [[gnu::always_inline]] inline uint32_t immediate(M68kCpu* c)
{
    if constexpr (S == 4)
    {
        uint32_t v = longAt(c, c->pc);
        if constexpr (Apply) c->pc += 4;
        return v;
    }
    else
    {
        uint32_t v = wordAt(c, c->pc) & Size<S>::mask;
        if constexpr (Apply) c->pc += 2;
        return v;
    }
}

// Reads an operand of a fixed kind.
template <int S, int K, bool Apply> [[gnu::always_inline]] inline uint32_t readKind(M68kCpu* c, uint32_t reg)
{
    if constexpr (K == kDn)
        return dreg(c, reg) & Size<S>::mask;
    else if constexpr (K == kAn)
        return areg(c, reg) & Size<S>::mask;
    else if constexpr (K == kImm)
        return immediate<S, Apply>(c);
    else if constexpr (K == kNone)
        return 0;
    else
        return busRead<S>(c, addressOf<S, K, Apply>(c, reg));
}

// Calls f.template operator()<K>() with the addressing kind of a mode and register.
template <class F> [[gnu::always_inline]] inline decltype(auto) byKind(uint32_t mode, uint32_t reg, F&& f)
{
    switch (mode)
    {
    case 0:
        return f.template operator()<kDn>();
    case 1:
        return f.template operator()<kAn>();
    case 2:
        return f.template operator()<kInd>();
    case 3:
        return f.template operator()<kPostInc>();
    case 4:
        return f.template operator()<kPreDec>();
    case 5:
        return f.template operator()<kDisp>();
    case 6:
        return f.template operator()<kIndex>();
    default:
        break;
    }
    switch (reg)
    {
    case 0:
        return f.template operator()<kAbsW>();
    case 1:
        return f.template operator()<kAbsL>();
    case 2:
        return f.template operator()<kPcDisp>();
    case 3:
        return f.template operator()<kPcIndex>();
    case 4:
        return f.template operator()<kImm>();
    default:
        return f.template operator()<kNone>();
    }
}

// Operand read by run-time mode and register. Apply = false is the peek of a
// read-modify-write, Apply = true the fetch of a source.
template <int S, bool Apply> [[gnu::always_inline]] inline uint32_t readEA(M68kCpu* c, uint32_t mode, uint32_t reg)
{
    return byKind(mode, reg, [c, reg]<int K>() { return readKind<S, K, Apply>(c, reg); });
}

template <int S, int K> [[gnu::always_inline]] inline void writeKind(M68kCpu* c, uint32_t reg, uint32_t value)
{
    if constexpr (K == kDn)
        setLow<S>(dreg(c, reg), value);
    else if constexpr (K == kAn)
        setLow<S>(areg(c, reg), value);
    else if constexpr (K == kImm || K == kNone)
        return;
    else
        busWrite<S>(c, addressOf<S, K, true>(c, reg), value);
}

// Operand write with all side effects; an immediate or mode 7 registers 5-7
// write nothing and leave the pc alone.
template <int S> [[gnu::always_inline]] inline void writeEA(M68kCpu* c, uint32_t mode, uint32_t reg, uint32_t value)
{
    byKind(mode, reg, [c, reg, value]<int K>() { writeKind<S, K>(c, reg, value); });
}

// Read-modify-write of an operand of a fixed kind: res = f(operand) is stored
// where the operand was read. A memory operand's address is worked out once,
// with its side effects; the bus sees the read, then the write, as with a peek
// followed by a write.
template <int S, int K, class F>
[[gnu::always_inline]] inline void modifyKind(M68kCpu* c, uint32_t reg, F&& f)
{
    if constexpr (K >= kInd && K <= kPcIndex)
    {
        const uint32_t a = addressOf<S, K, true>(c, reg);
        busWrite<S>(c, a, f(busRead<S>(c, a)));
    }
    else
        writeKind<S, K>(c, reg, f(readKind<S, K, false>(c, reg)));
}

// The same of the opcode's own EA.
template <int S, class F> [[gnu::always_inline]] inline void modifyEA(M68kCpu* c, F&& f)
{
    const uint32_t reg = eaReg(c);
    byKind(eaMode(c), reg, [c, reg, &f]<int K>() { modifyKind<S, K>(c, reg, f); });
}

// Address of a memory operand by run-time mode (2-6, or 7 with register 0-3),
// with all side effects; all ones for any other mode.
template <int S> inline uint32_t memoryAddress(M68kCpu* c, uint32_t mode, uint32_t reg)
{
    return byKind(mode, reg,
                  [c, reg]<int K>() -> uint32_t
                  {
                      if constexpr (K >= kInd && K <= kPcIndex)
                          return addressOf<S, K, true>(c, reg);
                      else
                          return 0xFFFFFFFFu;
                  });
}

// Control address (LEA, PEA, JMP, JSR, MOVEM); all ones for other modes.
inline uint32_t calcEA(M68kCpu* c, uint32_t mode, uint32_t reg)
{
    if (mode == 3 || mode == 4) return 0xFFFFFFFFu;
    return memoryAddress<4>(c, mode, reg);
}

// The opcode's own EA field.
template <int S> [[gnu::always_inline]] inline uint32_t peekEA(M68kCpu* c)
{
    return readEA<S, false>(c, eaMode(c), eaReg(c));
}
template <int S> [[gnu::always_inline]] inline uint32_t fetchEA(M68kCpu* c)
{
    return readEA<S, true>(c, eaMode(c), eaReg(c));
}
template <int S> [[gnu::always_inline]] inline void writeEA(M68kCpu* c, uint32_t value)
{
    writeEA<S>(c, eaMode(c), eaReg(c), value);
}

// A source kind decoded per opcode at run time; the hottest forms have one
// handler per kind instead.
constexpr int kAnyKind = -1;

template <int S, int K> [[gnu::always_inline]] inline uint32_t sourceOf(M68kCpu* c)
{
    if constexpr (K == kAnyKind)
        return fetchEA<S>(c);
    else
        return readKind<S, K, true>(c, eaReg(c));
}

// Read-modify-write of the opcode's own EA of a fixed kind, or by run time.
template <int S, int K, class F> [[gnu::always_inline]] inline void modifyOperand(M68kCpu* c, F&& f)
{
    if constexpr (K == kAnyKind)
        modifyEA<S>(c, f);
    else
        modifyKind<S, K>(c, eaReg(c), f);
}

// Control address of the opcode's own EA of a fixed kind (all ones for a kind
// that is none), or by run time.
template <int K> [[gnu::always_inline]] inline uint32_t controlAddress(M68kCpu* c)
{
    if constexpr (K == kAnyKind)
        return calcEA(c, eaMode(c), eaReg(c));
    else if constexpr (K == kInd || (K >= kDisp && K <= kPcIndex))
        return addressOf<4, K, true>(c, eaReg(c));
    else
        return 0xFFFFFFFFu;
}

// One handler for each kind, kDn..kNone: H::template run<K>.
using KindHandlers = std::array<M68kHandler, kNone + 1>;

template <class H, size_t... K> constexpr KindHandlers kindHandlers(std::index_sequence<K...>)
{
    return {&H::template run<int(K)>...};
}
template <class H> constexpr KindHandlers kindHandlers()
{
    return kindHandlers<H>(std::make_index_sequence<kNone + 1>());
}

// ---------------------------------------------------------------------------
// Flags: separate words, Z held as the last sized result.

inline void charge(M68kCpu* c, int n)
{
    c->cycles += n;
}
inline void chargeTable(M68kCpu* c)
{
    c->cycles += cM68k_CycleTable[c->opcode & 0xFFFF];
}

template <int S> inline void setNZ(M68kCpu* c, uint32_t result)
{
    result &= Size<S>::mask;
    c->zeroValue = result;
    c->flagN = result >> (Size<S>::bits - 1);
}

// Logical operations and moves: V = C = 0, X untouched.
template <int S> inline void setLogic(M68kCpu* c, uint32_t result)
{
    setNZ<S>(c, result);
    c->flagV = 0;
    c->flagC = 0;
}

// dst + src + x; N, V, C (Z and X left to the caller).
// The carry (borrow) is the bit above the operand in the wide sum (difference);
// x is 0 or 1.
template <int S> inline uint32_t addFlags(M68kCpu* c, uint32_t dst, uint32_t src, uint32_t x)
{
    const uint64_t sum = uint64_t(dst & Size<S>::mask) + (src & Size<S>::mask) + x;
    const uint32_t res = uint32_t(sum) & Size<S>::mask;
    c->flagN = res >> (Size<S>::bits - 1);
    c->flagC = uint32_t(sum >> Size<S>::bits) & 1;
    c->flagV = (((src ^ res) & (dst ^ res)) >> (Size<S>::bits - 1)) & 1;
    return res;
}

// dst - src - x; N, V, C (Z and X left to the caller).
template <int S> inline uint32_t subFlags(M68kCpu* c, uint32_t dst, uint32_t src, uint32_t x)
{
    const uint64_t diff = uint64_t(dst & Size<S>::mask) - (src & Size<S>::mask) - x;
    const uint32_t res = uint32_t(diff) & Size<S>::mask;
    c->flagN = res >> (Size<S>::bits - 1);
    c->flagC = uint32_t(diff >> Size<S>::bits) & 1;
    c->flagV = (((src ^ dst) & (dst ^ res)) >> (Size<S>::bits - 1)) & 1;
    return res;
}

// ADD and SUB proper: Z and X follow the result.
template <int S, bool Subtract> inline uint32_t addOrSub(M68kCpu* c, uint32_t dst, uint32_t src)
{
    dst &= Size<S>::mask;
    src &= Size<S>::mask;
    const uint32_t res = Subtract ? subFlags<S>(c, dst, src, 0) : addFlags<S>(c, dst, src, 0);
    c->zeroValue = res;
    c->flagX = c->flagC;
    return res;
}

// The two-operand operations shared by the immediate, register and memory forms.
enum class Alu
{
    Add,
    Sub,
    And,
    Or,
    Eor
};

template <Alu Op, int S> inline uint32_t alu(M68kCpu* c, uint32_t dst, uint32_t src)
{
    if constexpr (Op == Alu::Add || Op == Alu::Sub)
        return addOrSub<S, Op == Alu::Sub>(c, dst, src);
    else
    {
        const uint32_t res = (Op == Alu::And  ? dst & src
                              : Op == Alu::Or ? dst | src
                                              : dst ^ src) &
                             Size<S>::mask;
        setLogic<S>(c, res);
        return res;
    }
}

// Compare: as subtract, X untouched, nothing stored.
template <int S> inline void cmp(M68kCpu* c, uint32_t dst, uint32_t src)
{
    c->zeroValue = subFlags<S>(c, dst & Size<S>::mask, src & Size<S>::mask, 0);
}

inline bool testCondition(const M68kCpu* c, uint32_t cond)
{
    const bool z = c->zeroValue == 0;
    switch (cond & 15)
    {
    case 0:
        return true;
    case 1:
        return false;
    case 2:
        return !c->flagC && !z;
    case 3:
        return c->flagC || z;
    case 4:
        return !c->flagC;
    case 5:
        return c->flagC;
    case 6:
        return !z;
    case 7:
        return z;
    case 8:
        return !c->flagV;
    case 9:
        return c->flagV;
    case 10:
        return !c->flagN;
    case 11:
        return c->flagN;
    case 12:
        return c->flagN == c->flagV;
    case 13:
        return c->flagN != c->flagV;
    case 14:
        return !z && c->flagN == c->flagV;
    default:
        return z || c->flagN != c->flagV;
    }
}

inline uint32_t composeSR(const M68kCpu* c)
{
    return c->flagC | c->flagV << 1 | uint32_t(c->zeroValue == 0) << 2 | c->flagN << 3 | c->flagX << 4 |
           c->intMask << 8 | c->flagS << 13 | c->flagT << 15;
}

inline void loadCCR(M68kCpu* c, uint32_t v)
{
    c->flagX = (v >> 4) & 1;
    c->flagN = (v >> 3) & 1;
    c->zeroValue = ((v >> 2) & 1) ^ 1;
    c->flagV = (v >> 1) & 1;
    c->flagC = v & 1;
}

// Loads the whole SR; a change of S exchanges A7 and the inactive stack pointer.
inline void loadSR(M68kCpu* c, uint32_t v)
{
    uint32_t s = (v >> 13) & 1;
    if (s != c->flagS)
    {
        uint32_t t = sp(c);
        sp(c) = c->otherSp;
        c->otherSp = t;
    }
    c->flagS = s;
    c->flagT = (v >> 15) & 1;
    c->intMask = (v >> 8) & 7;
    loadCCR(c, v);
}

inline void push32(M68kCpu* c, uint32_t v)
{
    sp(c) -= 4;
    busWrite<4>(c, sp(c), v);
}

inline uint32_t pop32(M68kCpu* c)
{
    uint32_t v = busRead<4>(c, sp(c));
    sp(c) += 4;
    return v;
}

// Whether no interrupt can be taken before the run ends, so that a busy wait's
// passes can be charged at once: none is pending, or the one pending came
// before the run and was masked at its start (it is taken by a write to SR or
// at the next run's start, never on the way); one requested inside the run is
// taken after the step of the run's deferred end (deferredCycles non-zero).
inline bool noInterruptBeforeRunEnd(const M68kCpu* c)
{
    return !c->irqPending || c->deferredCycles == 0;
}

// Privileged instructions in user state: the opcode's own address is stacked.
inline void privilegeViolation(M68kCpu* c)
{
    c->pc -= 2;
    cM68k_Exception(c, 8);
}

} // namespace m68k

// The operand routines under their interface names.
inline uint32_t cM68k_PeekEA8(M68kCpu* c)
{
    return m68k::peekEA<1>(c);
}
inline uint32_t cM68k_PeekEA16(M68kCpu* c)
{
    return m68k::peekEA<2>(c);
}
inline uint32_t cM68k_PeekEA32(M68kCpu* c)
{
    return m68k::peekEA<4>(c);
}
inline uint32_t cM68k_FetchEA8(M68kCpu* c)
{
    return m68k::fetchEA<1>(c);
}
inline uint32_t cM68k_FetchEA16(M68kCpu* c)
{
    return m68k::fetchEA<2>(c);
}
inline uint32_t cM68k_FetchEA32(M68kCpu* c)
{
    return m68k::fetchEA<4>(c);
}
inline void cM68k_WriteEA8(M68kCpu* c, uint32_t mode, uint32_t reg, uint32_t v)
{
    m68k::writeEA<1>(c, mode, reg, v);
}
inline void cM68k_WriteEA16(M68kCpu* c, uint32_t mode, uint32_t reg, uint32_t v)
{
    m68k::writeEA<2>(c, mode, reg, v);
}
inline void cM68k_WriteEA32(M68kCpu* c, uint32_t mode, uint32_t reg, uint32_t v)
{
    m68k::writeEA<4>(c, mode, reg, v);
}
inline uint32_t cM68k_CalcEA(M68kCpu* c, uint32_t mode, uint32_t reg)
{
    return m68k::calcEA(c, mode, reg);
}
inline int cM68k_TestCondition(const M68kCpu* c, uint32_t cond)
{
    return m68k::testCondition(c, cond) ? 1 : 0;
}
