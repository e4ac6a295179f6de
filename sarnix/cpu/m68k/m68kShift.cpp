// Shifts and rotates: register forms of every size and count, and the one-bit
// memory forms.
#include "sarnix/cpu/m68k/m68kHandlers.h"

#include <array>

namespace m68k
{
namespace
{

enum ShiftType
{
    kAs,
    kLs,
    kRox,
    kRo
};

struct ShiftResult
{
    uint32_t value;
    uint32_t carry;
    uint32_t overflow;
    bool setsX;
};

// One shift of a w-bit operand (masked to w bits) by n >= 1; shifts by w or
// more are decided explicitly so no host shift ever reaches the type's width.
template <int Type, bool Left, int S> ShiftResult shift(uint32_t v, uint32_t n, uint32_t x)
{
    constexpr uint32_t w = Size<S>::bits;
    constexpr uint32_t mask = Size<S>::mask;
    constexpr uint32_t sign = Size<S>::msb;
    if constexpr (Type == kAs && !Left)
    {
        const bool negative = v & sign;
        if (n >= w) return {negative ? mask : 0, negative ? 1u : 0u, 0, true};
        uint32_t r = v >> n;
        if (negative) r |= mask & ~(mask >> n);
        return {r, (v >> (n - 1)) & 1, 0, true};
    }
    else if constexpr (Type == kAs && Left)
    {
        if (n >= w) return {0, n == w ? (v & 1) : 0, v != 0, true};
        // V: the top n + 1 bits of the operand are not all equal.
        const uint32_t top = uint32_t(mask & ~(uint64_t(mask) >> (n + 1)));
        const uint32_t bits = v & top;
        const uint32_t overflow = bits != 0 && bits != top;
        return {(v << n) & mask, (v >> (w - n)) & 1, overflow, true};
    }
    else if constexpr (Type == kLs && !Left)
    {
        if (n > w) return {0, 0, 0, true};
        return {n == w ? 0 : v >> n, (v >> (n - 1)) & 1, 0, true};
    }
    else if constexpr (Type == kLs && Left)
    {
        if (n > w) return {0, 0, 0, true};
        return {n == w ? 0 : (v << n) & mask, (v >> (w - n)) & 1, 0, true};
    }
    else if constexpr (Type == kRo)
    {
        const uint32_t r = n % w;
        if (r == 0) return {v, Left ? (v & 1) : (v >> (w - 1)), 0, false};
        const uint32_t out = Left ? ((v << r) | (v >> (w - r))) & mask : ((v >> r) | (v << (w - r))) & mask;
        return {out, Left ? out & 1 : out >> (w - 1), 0, false};
    }
    else
    {
        // Rotate through X: a (w + 1)-bit quantity with X above the top bit,
        // held in 64 bits so every count is an ordinary shift.
        const uint32_t r = n % (w + 1);
        if (r == 0) return {v, x, 0, true};
        const uint64_t full = uint64_t(x) << w | v;
        const uint64_t fmask = (uint64_t(1) << (w + 1)) - 1;
        const uint64_t rotated = Left ? ((full << r) | (full >> (w + 1 - r))) & fmask
                                      : ((full >> r) | (full << (w + 1 - r))) & fmask;
        const uint32_t newX = uint32_t(rotated >> w) & 1;
        return {uint32_t(rotated) & mask, newX, 0, true};
    }
}

template <int Type, bool Left, int S> void shiftRegister(M68kCpu* c, uint32_t n)
{
    uint32_t& d = dreg(c, eaReg(c));
    charge(c, (S == 4 ? 8 : 6) + 2 * int(n));
    const uint32_t v = d & Size<S>::mask;
    c->flagV = 0;
    if (n == 0)
    {
        c->flagC = Type == kRox ? c->flagX : 0;
        setNZ<S>(c, v);
        return;
    }
    const ShiftResult r = shift<Type, Left, S>(v, n, c->flagX);
    c->flagC = r.carry;
    c->flagV = r.overflow;
    if (r.setsX) c->flagX = r.carry;
    setNZ<S>(c, r.value);
    setLow<S>(d, r.value);
}

// The count from Dn (bit 5 set) or from bits 11-9 (0 meaning 8).
template <int Type, bool Left, int S, bool CountInRegister> void registerForm(M68kCpu* c)
{
    const uint32_t op = c->opcode;
    const uint32_t n = CountInRegister ? dreg(c, op >> 9) & 63 : (((op >> 9) - 1) & 7) + 1;
    shiftRegister<Type, Left, S>(c, n);
}

template <int Type, bool Left> void memoryForm(M68kCpu* c)
{
    modifyEA<2>(c,
                [c](uint32_t v)
                {
                    const ShiftResult r = shift<Type, Left, 2>(v, 1, c->flagX);
                    c->flagC = r.carry;
                    c->flagV = r.overflow;
                    if (r.setsX) c->flagX = r.carry;
                    setNZ<2>(c, r.value);
                    return r.value;
                });
    chargeTable(c);
}

// By size (byte, word, long) and count source (bits 11-9, Dn).
using RegisterForms = std::array<M68kHandler, 6>;
template <int Type, bool Left> constexpr RegisterForms registerForms()
{
    return {registerForm<Type, Left, 1, false>, registerForm<Type, Left, 1, true>,
            registerForm<Type, Left, 2, false>, registerForm<Type, Left, 2, true>,
            registerForm<Type, Left, 4, false>, registerForm<Type, Left, 4, true>};
}

constexpr std::array<RegisterForms, 8> kRegisterForms = {
    registerForms<kAs, false>(), registerForms<kAs, true>(),   registerForms<kLs, false>(),
    registerForms<kLs, true>(),  registerForms<kRox, false>(), registerForms<kRox, true>(),
    registerForms<kRo, false>(), registerForms<kRo, true>()};

constexpr std::array<M68kHandler, 8> kMemoryForms = {
    memoryForm<kAs, false>,  memoryForm<kAs, true>,  memoryForm<kLs, false>, memoryForm<kLs, true>,
    memoryForm<kRox, false>, memoryForm<kRox, true>, memoryForm<kRo, false>, memoryForm<kRo, true>};

} // namespace

M68kHandler shiftRegisterHandler(int type, bool left, int size, bool countInRegister)
{
    const size_t sizeIndex = size == 1 ? 0 : size == 2 ? 1 : 2;
    return kRegisterForms[size_t(type) * 2 + (left ? 1 : 0)][sizeIndex * 2 + (countInRegister ? 1 : 0)];
}

M68kHandler shiftMemoryHandler(int type, bool left)
{
    return kMemoryForms[size_t(type) * 2 + (left ? 1 : 0)];
}

} // namespace m68k
