// Single-operand and register instructions, MOVEM, LEA and PEA.
#include "sarnix/cpu/m68k/m68kHandlers.h"
#include "sarnix/cpu/m68k/m68kTimes.h"

#include <array>
#include <bit>

namespace m68k
{
namespace
{

template <int S> struct Clr
{
    template <int K> static void run(M68kCpu* c)
    {
        writeKind<S, K>(c, eaReg(c), 0);
        c->flagN = c->flagV = c->flagC = 0;
        c->zeroValue = 0;
        chargeKind<K>(c, [] { return singleOperandTime(K, sizeField(S)); });
    }
};

template <int S> struct Neg
{
    template <int K> static void run(M68kCpu* c)
    {
        modifyOperand<S, K>(c, [c](uint32_t v) { return addOrSub<S, true>(c, 0, v); });
        chargeKind<K>(c, [] { return singleOperandTime(K, sizeField(S)); });
    }
};

template <int S> struct Negx
{
    template <int K> static void run(M68kCpu* c)
    {
        modifyOperand<S, K>(c,
                            [c](uint32_t v)
                            {
                                const uint32_t res = subFlags<S>(c, 0, v, c->flagX);
                                c->flagX = c->flagC;
                                if (res) c->zeroValue = res;
                                return res;
                            });
        chargeKind<K>(c, [] { return singleOperandTime(K, sizeField(S)); });
    }
};

template <int S> struct Not
{
    template <int K> static void run(M68kCpu* c)
    {
        modifyOperand<S, K>(c,
                            [c](uint32_t v)
                            {
                                const uint32_t res = ~v & Size<S>::mask;
                                setLogic<S>(c, res);
                                return res;
                            });
        chargeKind<K>(c, [] { return singleOperandTime(K, sizeField(S)); });
    }
};

// NEGX, CLR, NEG, NOT (bits 10-9) by size (byte, word, long) and kind.
template <template <int> class Op> constexpr std::array<KindHandlers, 3> bySizeAndKind()
{
    return {kindHandlers<Op<1>>(), kindHandlers<Op<2>>(), kindHandlers<Op<4>>()};
}
constexpr std::array<std::array<KindHandlers, 3>, 4> kSingleOperand = {
    bySizeAndKind<Negx>(), bySizeAndKind<Clr>(), bySizeAndKind<Neg>(), bySizeAndKind<Not>()};

struct Lea
{
    template <int K> static void run(M68kCpu* c)
    {
        areg(c, regX(c)) = controlAddress<K>(c);
        chargeKind<K>(c, [] { return controlTime(K, kLeaTimes); });
    }
};

struct Pea
{
    template <int K> static void run(M68kCpu* c)
    {
        push32(c, controlAddress<K>(c));
        chargeKind<K>(c, [] { return controlTime(K, kPeaTimes); });
    }
};

constexpr KindHandlers kLea = kindHandlers<Lea>();
constexpr KindHandlers kPea = kindHandlers<Pea>();

template <int S> struct Tst
{
    template <int K> static void run(M68kCpu* c)
    {
        setLogic<S>(c, readKind<S, K, true>(c, eaReg(c)));
        chargeKind<K>(c, [] { return tstTime(K, S == 4); });
    }
};

constexpr std::array<KindHandlers, 3> kTst = {kindHandlers<Tst<1>>(), kindHandlers<Tst<2>>(),
                                              kindHandlers<Tst<4>>()};

// The registers a mask names, counted by table (the build targets processors
// without a population count instruction, so the builtin is a library call).
constexpr std::array<uint8_t, 256> kBitCounts = []
{
    std::array<uint8_t, 256> t{};
    for (size_t i = 1; i < 256; ++i)
        t[i] = uint8_t(t[i / 2] + (i & 1));
    return t;
}();

inline uint32_t registerCount(uint32_t mask)
{
    return kBitCounts[mask & 0xFF] + kBitCounts[(mask >> 8) & 0xFF];
}

// Where a MOVEM's words all lie in one direct page they are one run of host
// memory, register k at base + k * S.
inline uintptr_t runBase(uintptr_t page, uint32_t first)
{
    return page + (first & 0xFFFFFE);
}

// A MOVEM's accesses through the bus, apart, so that the direct runs save no
// registers for their calls.
template <int S> [[gnu::noinline]] void predecrementStores(M68kCpu* c, uint32_t mask, uint32_t address)
{
    for (uint32_t m = mask; m; m &= m - 1)
    {
        const uint32_t v = c->registers[15 - std::countr_zero(m)];
        address -= S;
        busWrite<2>(c, address + S - 2, v & 0xFFFF);
        if constexpr (S == 4) busWrite<2>(c, address, v >> 16);
    }
}

template <int S> [[gnu::noinline]] void busStores(M68kCpu* c, uint32_t mask, uint32_t address)
{
    for (uint32_t m = mask; m; m &= m - 1, address += S)
        busWrite<S>(c, address, c->registers[std::countr_zero(m)]);
}

// The register of the mask's lowest bit takes a loaded word sign-extended, or a long.
template <int S> inline void loadRegister(M68kCpu* c, uint32_t mask, uint32_t v)
{
    c->registers[std::countr_zero(mask)] = S == 4 ? v : signExtend16(v);
}

template <int S> [[gnu::noinline]] void busLoads(M68kCpu* c, uint32_t mask, uint32_t address)
{
    for (uint32_t m = mask; m; m &= m - 1, address += S)
        loadRegister<S>(c, m, busRead<S>(c, address));
}

// A MOVEM's registers in the mask's order from address on: host(base, offset,
// mask left) for each where all span bytes lie in one direct page of pages,
// else bus() for all of them.
template <int S, class Host, class Bus>
[[gnu::always_inline]] inline void movemRun(const uintptr_t* pages, uint32_t address, uint32_t mask, uint32_t span,
                                            Host&& host, Bus&& bus)
{
    if (const uintptr_t page = span ? directRun(pages, address, span) : 0)
    {
        const uintptr_t base = runBase(page, address);
        uint32_t offset = 0;
        for (uint32_t m = mask; m; m &= m - 1, offset += S)
            host(base, offset, m);
    }
    else
        bus();
}

// MOVEM registers to memory through -(An): the mask is reversed (bit 0 = A7)
// and every register is stored with its value from the start of the instruction
// (An itself is only updated at the end). A long goes out as two words, the
// low one first at the higher address.
template <int S> void movemPredecrement(M68kCpu* c, uint32_t mask, int baseTime)
{
    const uint32_t r = eaReg(c);
    const uint32_t count = registerCount(mask);
    const uint32_t span = count * S;
    const uint32_t address = areg(c, r);
    if (const uintptr_t page = span ? directRun(c->directPages->write, address - span, span) : 0)
    {
        const uintptr_t base = runBase(page, address - span);
        uint32_t offset = span;
        for (uint32_t m = mask; m; m &= m - 1)
        {
            offset -= S;
            hostWrite<S>(base, offset, c->registers[15 - std::countr_zero(m)]);
        }
    }
    else
        predecrementStores<S>(c, mask, address);
    areg(c, r) = address - span;
    charge(c, baseTime + int(count) * (S == 4 ? 8 : 4));
}

template <int S, int K> void movemToMemory(M68kCpu* c, uint32_t mask, int baseTime)
{
    const uint32_t address = controlAddress<K>(c);
    const uint32_t count = registerCount(mask);
    movemRun<S>(
        c->directPages->write, address, mask, count * S,
        [c](uintptr_t base, uint32_t offset, uint32_t m)
        { hostWrite<S>(base, offset, c->registers[std::countr_zero(m)]); },
        [=] { busStores<S>(c, mask, address); });
    charge(c, baseTime + int(count) * (S == 4 ? 8 : 4));
}

template <int S, int K> void movemToRegisters(M68kCpu* c, uint32_t mask, int baseTime)
{
    constexpr bool postIncrement = K == kPostInc;
    const uint32_t address = postIncrement ? areg(c, eaReg(c)) : controlAddress<K>(c);
    const uint32_t count = registerCount(mask);
    movemRun<S>(
        c->directPages->read, address, mask, count * S,
        [c](uintptr_t base, uint32_t offset, uint32_t m) { loadRegister<S>(c, m, hostRead<S>(base, offset)); },
        [=] { busLoads<S>(c, mask, address); });
    if (postIncrement) areg(c, eaReg(c)) = address + count * S;
    charge(c, baseTime + int(count) * (S == 4 ? 8 : 4));
}

// MOVEM by direction (bit 10: to the registers), size (bit 6: long) and kind.
template <bool ToRegisters, int S> struct Movem
{
    template <int K> static void run(M68kCpu* c)
    {
        const uint32_t mask = fetch16(c);
        constexpr int baseTime = movemTime(K, ToRegisters);
        if constexpr (ToRegisters)
            movemToRegisters<S, K>(c, mask, baseTime);
        else if constexpr (K == kPreDec)
            movemPredecrement<S>(c, mask, baseTime);
        else
            movemToMemory<S, K>(c, mask, baseTime);
    }
};

constexpr std::array<KindHandlers, 4> kMovem = {
    kindHandlers<Movem<false, 2>>(), kindHandlers<Movem<false, 4>>(), kindHandlers<Movem<true, 2>>(),
    kindHandlers<Movem<true, 4>>()};

} // namespace

M68kHandler movemHandler(bool toRegisters, bool isLong, int kind)
{
    return kMovem[(toRegisters ? 2 : 0) + (isLong ? 1 : 0)][size_t(kind)];
}

M68kHandler singleOperandHandler(int operation, int size, int kind)
{
    return kSingleOperand[size_t(operation)][size_t(size)][size_t(kind)];
}

M68kHandler tstHandler(int size, int kind)
{
    return kTst[size_t(sizeField(size))][size_t(kind)];
}

void opTas(M68kCpu* c)
{
    const uint32_t mode = eaMode(c);
    const uint32_t reg = eaReg(c);
    // A memory operand is read once; the write-back, when enabled, goes to the
    // address read, with the register update applied only once.
    const bool inMemory = mode >= 2 && !(mode == 7 && reg >= 4);
    uint32_t address = 0;
    uint32_t v;
    if (inMemory)
    {
        address = memoryAddress<1>(c, mode, reg);
        v = busRead<1>(c, address);
    }
    else
        v = fetchEA<1>(c);
    setLogic<1>(c, v);
    if (mode <= 1)
        setLow<1>(c->registers[mode * 8 + reg], v | 0x80);
    else if (inMemory && !c->tasNoWrite)
        busWrite<1>(c, address, (v | 0x80) & 0xFF);
    chargeTable(c);
}

void opExt(M68kCpu* c)
{
    uint32_t& d = dreg(c, eaReg(c));
    switch ((c->opcode >> 6) & 7)
    {
    case 2:
        setLow<2>(d, signExtend8(d));
        setLogic<2>(c, d);
        break;
    case 3:
        d = signExtend16(d);
        setLogic<4>(c, d);
        break;
    default:
        // 0x4940-0x4947 and 0x49C0-0x49C7 encode nothing: only Z, V and C change.
        c->zeroValue = 0;
        c->flagV = c->flagC = 0;
        break;
    }
    charge(c, 4);
}

void opSwap(M68kCpu* c)
{
    uint32_t& d = dreg(c, eaReg(c));
    d = d >> 16 | d << 16;
    setLogic<4>(c, d);
    charge(c, 4);
}

void opExg(M68kCpu* c)
{
    const uint32_t x = regX(c);
    const uint32_t y = eaReg(c);
    uint32_t* a = nullptr;
    uint32_t* b = nullptr;
    switch ((c->opcode >> 3) & 0x1F)
    {
    case 0x08:
        a = &dreg(c, x);
        b = &dreg(c, y);
        break;
    case 0x09:
        a = &areg(c, x);
        b = &areg(c, y);
        break;
    case 0x11:
        a = &dreg(c, x);
        b = &areg(c, y);
        break;
    default:
        break;
    }
    if (a)
    {
        const uint32_t t = *a;
        *a = *b;
        *b = t;
    }
    charge(c, 6);
}

void opMoveq(M68kCpu* c)
{
    const uint32_t v = signExtend8(c->opcode);
    dreg(c, regX(c)) = v;
    setLogic<4>(c, v);
    charge(c, 4);
}

M68kHandler leaHandler(int kind)
{
    return kLea[size_t(kind)];
}

M68kHandler peaHandler(int kind)
{
    return kPea[size_t(kind)];
}

} // namespace m68k
