// MOVE, specialised per size, source form and destination form, and MOVEA.
#include "sarnix/cpu/m68k/m68kHandlers.h"
#include "sarnix/cpu/m68k/m68kTimes.h"

#include <array>
#include <utility>

namespace m68k
{
namespace
{

constexpr int kSourceKinds = 12; // Dn .. #imm
constexpr int kDestKinds[8] = {kDn, kInd, kPostInc, kPreDec, kDisp, kIndex, kAbsW, kAbsL};

// Published MOVE time: 4 + source EA + destination EA, -(An) destination as (An).
template <int S> constexpr int eaCost(int k)
{
    constexpr int word[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    return word[k] + (S == 4 && k >= kInd ? 4 : 0);
}

template <int S, int Src, int Dst> void move(M68kCpu* c)
{
    const uint32_t op = c->opcode;
    const uint32_t v = readKind<S, Src, true>(c, op & 7);
    const uint32_t dr = (op >> 9) & 7;
    if constexpr (Dst == kDn)
        setLow<S>(dreg(c, dr), v);
    else if constexpr (S == 4 && Dst == kPreDec)
    {
        // A long push writes the low word first, at the higher address.
        uint32_t& a = areg(c, dr);
        a -= 2;
        busWrite<2>(c, a, v & 0xFFFF);
        a -= 2;
        busWrite<2>(c, a, v >> 16);
    }
    else
        busWrite<S>(c, addressOf<S, Dst, true>(c, dr), v);
    c->zeroValue = v;
    c->flagN = v >> (Size<S>::bits - 1);
    c->flagV = 0;
    c->flagC = 0;
    charge(c, 4 + eaCost<S>(Src) + eaCost<S>(Dst == kPreDec ? kInd : Dst));
}

template <int S, size_t... I> constexpr auto makeMoveTable(std::index_sequence<I...>)
{
    return std::array<M68kHandler, sizeof...(I)>{move<S, int(I / 8), kDestKinds[I % 8]>...};
}

constexpr auto kMoveB = makeMoveTable<1>(std::make_index_sequence<kSourceKinds * 8>());
constexpr auto kMoveW = makeMoveTable<2>(std::make_index_sequence<kSourceKinds * 8>());
constexpr auto kMoveL = makeMoveTable<4>(std::make_index_sequence<kSourceKinds * 8>());
} // namespace

M68kHandler moveHandler(int size, int sourceKind, int destinationKind)
{
    int d = 0;
    while (kDestKinds[d] != destinationKind)
        ++d;
    const auto& table = size == 1 ? kMoveB : size == 2 ? kMoveW : kMoveL;
    return table[size_t(sourceKind) * 8 + size_t(d)];
}

namespace
{

// MOVEA by size and source kind: a word is sign-extended.
template <int S> struct Movea
{
    template <int K> static void run(M68kCpu* c)
    {
        const uint32_t v = sourceOf<S, K>(c);
        areg(c, regX(c)) = S == 4 ? v : signExtend16(v);
        chargeKind<K>(c, [] { return moveaTime(K, S == 4); });
    }
};

constexpr KindHandlers kMoveaW = kindHandlers<Movea<2>>();
constexpr KindHandlers kMoveaL = kindHandlers<Movea<4>>();

} // namespace

M68kHandler moveaHandler(bool isLong, int kind)
{
    return isLong ? kMoveaL[size_t(kind)] : kMoveaW[size_t(kind)];
}

} // namespace m68k
