// Two-operand integer instructions: ADD, SUB, CMP, AND, OR, EOR and their A, Q,
// X and M forms.
#include "sarnix/cpu/m68k/m68kHandlers.h"
#include "sarnix/cpu/m68k/m68kTimes.h"

#include <array>
#include <utility>

namespace m68k
{
namespace
{

// <ea>,Dn: the register is read first, then the source with its side effects.
template <Alu Op, int S, int K = kAnyKind> void toRegister(M68kCpu* c)
{
    uint32_t& d = dreg(c, regX(c));
    const uint32_t dst = d;
    setLow<S>(d, alu<Op, S>(c, dst, sourceOf<S, K>(c)));
    chargeKind<K>(c, [] { return toRegisterTime(K, S == 4, (Op == Alu::Add || Op == Alu::Sub) && S != 1); });
}

// Dn,<ea>: one read and one write of the operand.
template <Alu Op, int S, int K = kAnyKind> void toMemory(M68kCpu* c)
{
    static_assert(K == kAnyKind || Op == Alu::Eor, "only EOR has a handler per kind");
    const uint32_t src = dreg(c, regX(c));
    modifyOperand<S, K>(c, [c, src](uint32_t v) { return alu<Op, S>(c, v, src); });
    chargeKind<K>(c, [] { return eorTime(K, sizeField(S)); });
}

// EOR Dn,<ea> by size and kind.
template <int S> struct Eor
{
    template <int K> static void run(M68kCpu* c) { toMemory<Alu::Eor, S, K>(c); }
};

// ADDA, SUBA (Op Add, Sub) and CMPA (Op Eor standing for the compare) by the
// source's size and kind: a word is sign-extended, the whole An takes part.
// CMPA takes An before the source's side effects, ADDA and SUBA after them.
template <Alu Op, int S> struct AddressArithmetic
{
    static uint32_t source(uint32_t v) { return S == 4 ? v : signExtend16(v); }
    template <int K> static void run(M68kCpu* c)
    {
        uint32_t& a = areg(c, regX(c));
        if constexpr (Op == Alu::Eor)
        {
            const uint32_t dst = a;
            cmp<4>(c, dst, source(sourceOf<S, K>(c)));
        }
        else
        {
            const uint32_t src = source(sourceOf<S, K>(c));
            a = Op == Alu::Add ? a + src : a - src;
        }
        chargeKind<K>(c,
                      [] { return Op == Alu::Eor ? cmpaTime(K, S == 4) : addressArithmeticTime(K, S == 4); });
    }
};

template <int S, int K> void cmpToRegister(M68kCpu* c)
{
    const uint32_t dst = dreg(c, regX(c));
    cmp<S>(c, dst, sourceOf<S, K>(c));
    chargeKind<K>(c, [] { return cmpTime(K, S); });
}

// Handlers by size (byte, word, long) and source kind (kDn .. kNone).

template <Alu Op, int S, size_t... K> constexpr KindHandlers toRegisterKinds(std::index_sequence<K...>)
{
    return {toRegister<Op, S, int(K)>...};
}
template <int S, size_t... K> constexpr KindHandlers cmpKinds(std::index_sequence<K...>)
{
    return {cmpToRegister<S, int(K)>...};
}

constexpr auto kKinds = std::make_index_sequence<kNone + 1>();
template <Alu Op> constexpr std::array<KindHandlers, 3> toRegisterBySize()
{
    return {toRegisterKinds<Op, 1>(kKinds), toRegisterKinds<Op, 2>(kKinds), toRegisterKinds<Op, 4>(kKinds)};
}
// By operation (ADD, SUB, AND, OR), size and source kind.
constexpr std::array<std::array<KindHandlers, 3>, 4> kToRegister = {
    toRegisterBySize<Alu::Add>(), toRegisterBySize<Alu::Sub>(), toRegisterBySize<Alu::And>(),
    toRegisterBySize<Alu::Or>()};
template <Alu Op> constexpr std::array<M68kHandler, 3> toMemoryBySize()
{
    return {toMemory<Op, 1>, toMemory<Op, 2>, toMemory<Op, 4>};
}
constexpr std::array<std::array<M68kHandler, 3>, 4> kToMemory = {
    toMemoryBySize<Alu::Add>(), toMemoryBySize<Alu::Sub>(), toMemoryBySize<Alu::And>(),
    toMemoryBySize<Alu::Or>()};
constexpr std::array<KindHandlers, 3> kEor = {kindHandlers<Eor<1>>(), kindHandlers<Eor<2>>(),
                                              kindHandlers<Eor<4>>()};
// ADDA, SUBA, CMPA by size (word, long) and kind.
template <Alu Op> constexpr std::array<KindHandlers, 2> addressArithmeticBySize()
{
    return {kindHandlers<AddressArithmetic<Op, 2>>(), kindHandlers<AddressArithmetic<Op, 4>>()};
}
constexpr std::array<std::array<KindHandlers, 2>, 3> kAddressArithmetic = {
    addressArithmeticBySize<Alu::Add>(), addressArithmeticBySize<Alu::Sub>(),
    addressArithmeticBySize<Alu::Eor>()};
constexpr std::array<KindHandlers, 3> kCmp = {cmpKinds<1>(kKinds), cmpKinds<2>(kKinds), cmpKinds<4>(kKinds)};

constexpr size_t sizeIndex(int size)
{
    return size == 1 ? 0 : size == 2 ? 1 : 2;
}

inline uint32_t quick(const M68kCpu* c)
{
    return (((c->opcode >> 9) - 1) & 7) + 1;
}

template <Alu Op, int S> void quickToDn(M68kCpu* c)
{
    uint32_t& d = dreg(c, eaReg(c));
    setLow<S>(d, alu<Op, S>(c, d, quick(c)));
    charge(c, S == 4 ? 8 : 4);
}

template <Alu Op, int S, int K = kAnyKind> void quickToMemory(M68kCpu* c)
{
    const uint32_t q = quick(c);
    modifyOperand<S, K>(c, [c, q](uint32_t v) { return alu<Op, S>(c, v, q); });
    chargeKind<K>(c, [] { return rmwTime(K, sizeField(S), 4, 8); });
}

// ADDQ to memory by size and kind: (An) to abs.L have their own handlers, the
// kinds no ADDQ can name decode their operand at run time.
constexpr int addqKind(size_t k)
{
    return k >= kInd && k <= kAbsL ? int(k) : kAnyKind;
}
template <int S, size_t... K> constexpr KindHandlers addqToMemoryKinds(std::index_sequence<K...>)
{
    return {quickToMemory<Alu::Add, S, addqKind(K)>...};
}
constexpr std::array<KindHandlers, 3> kAddqToMemory = {
    addqToMemoryKinds<1>(kKinds), addqToMemoryKinds<2>(kKinds), addqToMemoryKinds<4>(kKinds)};

// ADDX and SUBX: X takes part in the carry; Z is only ever cleared.
template <Alu Op, int S> uint32_t extendedOp(M68kCpu* c, uint32_t dst, uint32_t src)
{
    const uint32_t res =
        Op == Alu::Add ? addFlags<S>(c, dst, src, c->flagX) : subFlags<S>(c, dst, src, c->flagX);
    c->flagX = c->flagC;
    if (res) c->zeroValue = res;
    return res;
}

template <Alu Op, int S> void extended(M68kCpu* c)
{
    const uint32_t ry = eaReg(c);
    const uint32_t rx = regX(c);
    if (c->opcode & 8)
    {
        const uint32_t src = busRead<S>(c, addressOf<S, kPreDec, true>(c, ry));
        const uint32_t dstAddress = addressOf<S, kPreDec, true>(c, rx);
        const uint32_t dst = busRead<S>(c, dstAddress);
        busWrite<S>(c, dstAddress, extendedOp<Op, S>(c, dst, src));
        charge(c, S == 4 ? 30 : 18);
        return;
    }
    uint32_t& d = dreg(c, rx);
    setLow<S>(d, extendedOp<Op, S>(c, d & Size<S>::mask, dreg(c, ry) & Size<S>::mask));
    charge(c, S == 4 ? 8 : 4);
}

template <int S> void cmpm(M68kCpu* c)
{
    const uint32_t src = busRead<S>(c, addressOf<S, kPostInc, true>(c, eaReg(c)));
    const uint32_t dst = busRead<S>(c, addressOf<S, kPostInc, true>(c, regX(c)));
    cmp<S>(c, dst, src);
    charge(c, S == 4 ? 20 : 12);
}

} // namespace

M68kHandler aluToRegHandler(Alu op, int size, int kind)
{
    return kToRegister[size_t(op)][sizeIndex(size)][size_t(kind)];
}

M68kHandler aluToMemHandler(Alu op, int size)
{
    return kToMemory[size_t(op)][sizeIndex(size)];
}

M68kHandler addressArithmeticHandler(Alu op, bool isLong, int kind)
{
    const size_t operation = op == Alu::Add ? 0 : op == Alu::Sub ? 1 : 2;
    return kAddressArithmetic[operation][isLong ? 1 : 0][size_t(kind)];
}

void opAddx(M68kCpu* c)
{
    bySize(c->opcode, [c]<int S>() { extended<Alu::Add, S>(c); });
}
void opSubx(M68kCpu* c)
{
    bySize(c->opcode, [c]<int S>() { extended<Alu::Sub, S>(c); });
}
M68kHandler eorHandler(int size, int kind)
{
    return kEor[sizeIndex(size)][size_t(kind)];
}

M68kHandler cmpHandler(int size, int kind)
{
    return kCmp[sizeIndex(size)][size_t(kind)];
}

void opCmpm(M68kCpu* c)
{
    bySize(c->opcode, [c]<int S>() { cmpm<S>(c); });
}

M68kHandler addqToDnHandler(int size)
{
    return size == 1 ? quickToDn<Alu::Add, 1> : size == 2 ? quickToDn<Alu::Add, 2> : quickToDn<Alu::Add, 4>;
}

void opAddqToAn(M68kCpu* c)
{
    areg(c, eaReg(c)) += quick(c);
    charge(c, 8);
}

M68kHandler addqToMemHandler(int size, int kind)
{
    return kAddqToMemory[sizeIndex(size)][size_t(kind)];
}

void opSubq(M68kCpu* c)
{
    switch (eaMode(c))
    {
    case 0:
        bySize(c->opcode, [c]<int S>() { quickToDn<Alu::Sub, S>(c); });
        return;
    case 1:
        areg(c, eaReg(c)) -= quick(c);
        charge(c, 8);
        return;
    default:
        bySize(c->opcode, [c]<int S>() { quickToMemory<Alu::Sub, S>(c); });
        return;
    }
}

} // namespace m68k
