// Arithmetic: add/subtract with carry and overflow, compares, step division,
// multiplies and multiply-accumulates, DT, NEG(C), extensions.

#include "sarnix/cpu/sh2/sh2Internal.h"
#include "sarnix/cpu/sh2/sh2Ops.h"

namespace sh2::op {
namespace {

inline uint64_t mac(const SH2Cpu* cpu) { return ((uint64_t)cpu->MACH << 32) | cpu->MACL; }
inline void setMac(SH2Cpu* cpu, uint64_t v) {
  cpu->MACH = (uint32_t)(v >> 32);
  cpu->MACL = (uint32_t)v;
}

// The signed product of the MAC operands: R[n]'s first, then R[m]'s, each
// register stepping past its operand (so with m = n they are consecutive).
template <int Size> int64_t macProduct(SH2Cpu* cpu) {
  // The register steps before the read, but the read uses the address saved beforehand.
  auto operand = [cpu](uint32_t r) -> int64_t {
    uint32_t address = cpu->R[r];
    cpu->R[r] += Size;
    return Size == 4 ? (int64_t)(int32_t)read32(cpu, address) : (int64_t)(int16_t)read16(cpu, address);
  };
  // C++ leaves the evaluation order of a product's factors open, so R[n]'s operand gets its own
  // statement. With m = n, Size 4 and the register at 0x100, the reads are at 0x100 and 0x104 and
  // it ends at 0x108.
  int64_t a = operand(fieldN(cpu));
  return a * operand(fieldM(cpu));
}

inline void compare(SH2Cpu* cpu, bool result) {
  cpu->T = result ? 1 : 0;
  next(cpu, 1);
}

}  // namespace

void add(SH2Cpu* cpu) {
  rn(cpu) += rm(cpu);
  next(cpu, 1);
}

void addImm(SH2Cpu* cpu) {
  rn(cpu) += simm8(cpu);
  next(cpu, 1);
}

void addc(SH2Cpu* cpu) {
  uint32_t& n = rn(cpu);
  uint32_t sum = n + rm(cpu);
  uint32_t result = sum + cpu->T;
  // Either addition may carry, and both tests need the old n, so T is set before n is written. For
  // n = 0xFFFFFFFF, m = 0, T = 1 the second wraps to 0 and T stays 1.
  cpu->T = (n > sum) || (sum > result);
  n = result;
  next(cpu, 1);
}

void addv(SH2Cpu* cpu) {
  uint32_t& n = rn(cpu);
  uint32_t m = rm(cpu), result = n + m;
  // Signed overflow needs operands of equal sign and a result of the other: 0x7FFFFFFF + 1 gives
  // 0x80000000 and T = 1.
  cpu->T = ((~(n ^ m) & (n ^ result)) >> 31) & 1;
  n = result;
  next(cpu, 1);
}

void cmpEq(SH2Cpu* cpu) { compare(cpu, rn(cpu) == rm(cpu)); }
void cmpGe(SH2Cpu* cpu) { compare(cpu, (int32_t)rn(cpu) >= (int32_t)rm(cpu)); }
void cmpGt(SH2Cpu* cpu) { compare(cpu, (int32_t)rn(cpu) > (int32_t)rm(cpu)); }
// Unsigned, unlike cmpGt: 0xFFFFFFFF against 1 is higher here but not greater there.
void cmpHi(SH2Cpu* cpu) { compare(cpu, rn(cpu) > rm(cpu)); }
void cmpHs(SH2Cpu* cpu) { compare(cpu, rn(cpu) >= rm(cpu)); }
void cmpPl(SH2Cpu* cpu) { compare(cpu, (int32_t)rn(cpu) > 0); }
void cmpPz(SH2Cpu* cpu) { compare(cpu, (int32_t)rn(cpu) >= 0); }
void cmpEqImm(SH2Cpu* cpu) { compare(cpu, cpu->R[0] == simm8(cpu)); }

void cmpStr(SH2Cpu* cpu) {
  // Equal bytes XOR to zero, so T is set when at least one of the four byte positions matches.
  uint32_t x = rn(cpu) ^ rm(cpu);
  compare(cpu, !(x & 0xFF000000u) || !(x & 0x00FF0000u) || !(x & 0x0000FF00u) || !(x & 0xFFu));
}

void div0s(SH2Cpu* cpu) {
  cpu->Q = rn(cpu) >> 31;
  cpu->M = rm(cpu) >> 31;
  cpu->T = cpu->Q ^ cpu->M;
  next(cpu, 1);
}

void div0u(SH2Cpu* cpu) {
  cpu->M = cpu->Q = cpu->T = 0;
  next(cpu, 1);
}

// One step of the non-restoring division, exactly as the manual defines it.
void div1(SH2Cpu* cpu) {
  uint32_t& n = rn(cpu);
  // Copied before n changes, since m and n may name the same register.
  uint32_t divisor = rm(cpu);
  uint32_t oldQ = cpu->Q;
  cpu->Q = n >> 31;
  // T enters at bit 0 and leaves as the quotient bit. With n = 3, T = 1, divisor 5 and Q = M = 0,
  // n becomes 7, then 2 without a borrow, so Q = 0 and T = 1.
  n = (n << 1) | cpu->T;
  uint32_t before = n;
  // A step that went too far leaves Q different from M, and the next step then adds the divisor
  // back instead of subtracting.
  bool subtract = (oldQ == cpu->M);
  bool carry;
  if (subtract) {
    n -= divisor;
    carry = n > before;
  } else {
    n += divisor;
    carry = n < before;
  }
  // The new Q is the old top bit corrected by the borrow or carry, flipped
  // when M is set.
  cpu->Q = (cpu->Q ^ (carry ? 1 : 0) ^ cpu->M) & 1;
  cpu->T = (cpu->Q == cpu->M) ? 1 : 0;
  next(cpu, 1);
}

void dmuls(SH2Cpu* cpu) {
  setMac(cpu, (uint64_t)((int64_t)(int32_t)rn(cpu) * (int64_t)(int32_t)rm(cpu)));
  next(cpu, 4);
}

void dmulu(SH2Cpu* cpu) {
  setMac(cpu, (uint64_t)rn(cpu) * rm(cpu));
  next(cpu, 4);
}

void dt(SH2Cpu* cpu) {
  uint32_t& n = rn(cpu);
  // A count of 0 wraps to 0xFFFFFFFF and leaves T clear.
  --n;
  compare(cpu, n == 0);
}

void extsB(SH2Cpu* cpu) {
  rn(cpu) = sext8(rm(cpu));
  next(cpu, 1);
}
void extsW(SH2Cpu* cpu) {
  rn(cpu) = sext16(rm(cpu));
  next(cpu, 1);
}
void extuB(SH2Cpu* cpu) {
  rn(cpu) = rm(cpu) & 0xFF;
  next(cpu, 1);
}
void extuW(SH2Cpu* cpu) {
  rn(cpu) = rm(cpu) & 0xFFFF;
  next(cpu, 1);
}

void macL(SH2Cpu* cpu) {
  int64_t product = macProduct<4>(cpu);
  if (cpu->S) {
    // 48-bit saturation: the sum cannot overflow 128 bits.
    __int128 sum = (__int128)(int64_t)mac(cpu) + product;
    const __int128 lo = -((__int128)1 << 47), hi = ((__int128)1 << 47) - 1;
    if (sum < lo) sum = lo;
    if (sum > hi) sum = hi;
    // Narrowing to 64 bits keeps the sign, so a negative result fills the upper half of MACH with
    // ones.
    setMac(cpu, (uint64_t)(int64_t)sum);
  } else {
    // Unsigned addition wraps modulo 2^64, where a signed sum could overflow, which C++ leaves
    // undefined.
    setMac(cpu, mac(cpu) + (uint64_t)product);
  }
  next(cpu, 3);
}

void macW(SH2Cpu* cpu) {
  int64_t product = macProduct<2>(cpu);
  if (cpu->S) {
    // With S set only MACL accumulates, clamped to 32 bits, and MACH keeps its value. The sum is
    // formed in 64 bits so that the clamp sees it unwrapped.
    int64_t sum = (int64_t)(int32_t)cpu->MACL + product;
    if (sum > INT32_MAX) sum = INT32_MAX;
    if (sum < INT32_MIN) sum = INT32_MIN;
    cpu->MACL = (uint32_t)(int32_t)sum;
  } else {
    setMac(cpu, mac(cpu) + (uint64_t)(int64_t)product);
  }
  next(cpu, 3);
}

void mulL(SH2Cpu* cpu) {
  // The low 32 bits of a product are the same for signed and unsigned operands.
  cpu->MACL = rn(cpu) * rm(cpu);
  next(cpu, 3);
}

void mulsW(SH2Cpu* cpu) {
  cpu->MACL = (uint32_t)((int32_t)(int16_t)rn(cpu) * (int32_t)(int16_t)rm(cpu));
  next(cpu, 3);
}

void muluW(SH2Cpu* cpu) {
  cpu->MACL = (rn(cpu) & 0xFFFF) * (rm(cpu) & 0xFFFF);
  next(cpu, 3);
}

void neg(SH2Cpu* cpu) {
  rn(cpu) = 0u - rm(cpu);
  next(cpu, 1);
}

void negc(SH2Cpu* cpu) {
  uint32_t negated = 0u - rm(cpu);
  uint32_t result = negated - cpu->T;
  // Negating anything but 0 borrows; for 0 the borrow comes only from T, as 0 - 1 gives
  // 0xFFFFFFFF.
  cpu->T = (negated != 0) || (negated < result);
  rn(cpu) = result;
  next(cpu, 1);
}

void sub(SH2Cpu* cpu) {
  rn(cpu) -= rm(cpu);
  next(cpu, 1);
}

void subc(SH2Cpu* cpu) {
  uint32_t& n = rn(cpu);
  uint32_t difference = n - rm(cpu);
  uint32_t result = difference - cpu->T;
  // Either subtraction may borrow: 0 - 0 with T = 1 borrows only in the second.
  cpu->T = (n < difference) || (difference < result);
  n = result;
  next(cpu, 1);
}

void subv(SH2Cpu* cpu) {
  uint32_t& n = rn(cpu);
  uint32_t m = rm(cpu), result = n - m;
  // Overflow needs operands of different sign and a result whose sign differs from n's: 0x80000000
  // - 1 gives 0x7FFFFFFF and T = 1.
  cpu->T = (((n ^ m) & (n ^ result)) >> 31) & 1;
  n = result;
  next(cpu, 1);
}

}  // namespace sh2::op
