// Multiply, divide and packed-decimal arithmetic.
#include "sarnix/cpu/m68k/m68kHandlers.h"

#include <climits>

namespace m68k
{
namespace
{

inline void setProduct(M68kCpu* c, uint32_t product)
{
    dreg(c, regX(c)) = product;
    setLogic<4>(c, product);
    charge(c, 70);
}

inline void setQuotient(M68kCpu* c, uint32_t quotient, uint32_t remainder, int cycles)
{
    dreg(c, regX(c)) = (remainder & 0xFFFF) << 16 | (quotient & 0xFFFF);
    setLogic<2>(c, quotient);
    charge(c, cycles);
}

// ABCD and SBCD operands: low bytes of Dy and Dx, or bytes at -(Ay) and -(Ax)
// with the destination address for the memory form.
struct BcdOperands
{
    uint32_t src;
    uint32_t dst;
    uint32_t address;
    bool memory;
};

inline BcdOperands bcdOperands(M68kCpu* c)
{
    BcdOperands o{};
    o.memory = c->opcode & 8;
    if (o.memory)
    {
        o.src = busRead<1>(c, addressOf<1, kPreDec, true>(c, eaReg(c)));
        o.address = addressOf<1, kPreDec, true>(c, regX(c));
        o.dst = busRead<1>(c, o.address);
    }
    else
    {
        o.src = dreg(c, eaReg(c)) & 0xFF;
        o.dst = dreg(c, regX(c)) & 0xFF;
    }
    return o;
}

// Flags and store of ABCD and SBCD; Z is only ever cleared.
inline void bcdFinish(M68kCpu* c, const BcdOperands& o, uint32_t result, bool carry, uint32_t overflow)
{
    c->flagC = c->flagX = carry;
    c->flagN = result >> 7;
    c->flagV = overflow;
    if (result) c->zeroValue = result;
    if (o.memory)
    {
        busWrite<1>(c, o.address, result);
        charge(c, 18);
    }
    else
    {
        setLow<1>(dreg(c, regX(c)), result);
        charge(c, 6);
    }
}

// dst - src - X in decimal. The chip takes 6 off the low digit when that digit
// borrowed and 0x60 off the byte when the whole subtraction did, whatever the
// digits' values; judging by the digits instead goes wrong for non-decimal
// bytes (0 - 0xAF - 1 gives 0xEA, not 0xF0). A correction that borrows past
// the byte counts as a borrow too.
struct DecimalDifference
{
    uint32_t result;
    bool borrow;
    uint32_t binary; // the uncorrected difference, for V
};

inline DecimalDifference decimalSubtract(uint32_t dst, uint32_t src, uint32_t x)
{
    const int32_t binary = int32_t(dst) - int32_t(src) - int32_t(x);
    int32_t corrected = binary;
    if (int32_t(dst & 0x0F) - int32_t(src & 0x0F) - int32_t(x) < 0) corrected -= 6;
    if (binary < 0) corrected -= 0x60;
    return {uint32_t(corrected) & 0xFF, corrected < 0, uint32_t(binary) & 0xFF};
}

template <int K> void mulu(M68kCpu* c)
{
    const uint32_t src = sourceOf<2, K>(c);
    setProduct(c, src * (dreg(c, regX(c)) & 0xFFFF));
}

} // namespace

void opMulu(M68kCpu* c)
{
    mulu<kAnyKind>(c);
}

M68kHandler muluHandler(int kind)
{
    return kind == kDn ? mulu<kDn> : kind == kImm ? mulu<kImm> : opMulu;
}

void opMuls(M68kCpu* c)
{
    const int32_t src = int16_t(uint16_t(fetchEA<2>(c)));
    const int32_t dst = int16_t(uint16_t(dreg(c, regX(c))));
    setProduct(c, uint32_t(src * dst));
}

void opDivu(M68kCpu* c)
{
    const uint32_t divisor = fetchEA<2>(c);
    if (divisor == 0)
    {
        cM68k_Exception(c, 5);
        charge(c, 14);
        return;
    }
    const uint32_t dividend = dreg(c, regX(c));
    const uint32_t quotient = dividend / divisor;
    if (quotient > 0xFFFF)
    {
        c->flagV = 1;
        charge(c, 74);
        return;
    }
    setQuotient(c, quotient, dividend % divisor, 140);
}

void opDivs(M68kCpu* c)
{
    const int32_t divisor = int16_t(uint16_t(fetchEA<2>(c)));
    if (divisor == 0)
    {
        cM68k_Exception(c, 5);
        return;
    }
    const int32_t dividend = int32_t(dreg(c, regX(c)));
    // 0x80000000 / -1 does not fit and must never reach the host divider.
    if (dividend == INT32_MIN && divisor == -1)
    {
        c->flagV = 1;
        charge(c, 80);
        return;
    }
    const int32_t quotient = dividend / divisor;
    if (quotient < -32768 || quotient > 32767)
    {
        c->flagV = 1;
        charge(c, 80);
        return;
    }
    setQuotient(c, uint32_t(quotient), uint32_t(dividend % divisor), 158);
}

// dst + src + X in decimal. The chip adds in binary, then adds 6 when the low
// digits' sum passed 9 and 0x60 when the binary sum passed 0x99 (which is also
// the carry). Judging the high digit after the low correction instead goes
// wrong for non-decimal bytes (0x4A + 0x4A + 1 gives 0x9B without a carry,
// not 0xFB with one).
void opAbcd(M68kCpu* c)
{
    const BcdOperands o = bcdOperands(c);
    const uint32_t x = c->flagX;
    const uint32_t binary = o.dst + o.src + x;
    const bool carry = binary > 0x99;
    uint32_t corrected = binary;
    if ((o.dst & 0x0F) + (o.src & 0x0F) + x > 9) corrected += 6;
    if (carry) corrected += 0x60;
    const uint32_t result = corrected & 0xFF;
    bcdFinish(c, o, result, carry, (result >> 7) & ~(binary >> 7) & 1);
}

void opSbcd(M68kCpu* c)
{
    const BcdOperands o = bcdOperands(c);
    const DecimalDifference d = decimalSubtract(o.dst, o.src, c->flagX);
    bcdFinish(c, o, d.result, d.borrow, (d.binary >> 7) & ~(d.result >> 7) & 1);
}

void opNbcd(M68kCpu* c)
{
    modifyEA<1>(c,
                [c](uint32_t v)
                {
                    const DecimalDifference d = decimalSubtract(0, v, c->flagX);
                    c->flagC = c->flagX = d.borrow;
                    if (d.borrow)
                    {
                        c->flagN = d.result >> 7;
                        if (d.result) c->zeroValue = d.result;
                    }
                    else
                    {
                        // 0 - 0 - 0: N set, Z unchanged.
                        c->flagN = 1;
                    }
                    return d.result;
                });
    chargeTable(c);
}

} // namespace m68k
