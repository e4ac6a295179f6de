// Logic (AND, OR, XOR, NOT, TST, TAS) and the single-register shifts and rotates.

#include "sarnix/cpu/sh2/sh2Internal.h"
#include "sarnix/cpu/sh2/sh2Ops.h"

namespace sh2::op {
namespace {

// Read-modify-write of the byte at GBR + R0 (3 cycles).
template <typename Op> void gbrByte(SH2Cpu* cpu, Op op) {
  uint32_t address = cpu->GBR + cpu->R[0];
  uint32_t value = op(read8(cpu, address), imm8(cpu)) & 0xFF;
  // The cycles are charged before the byte is written, so the write handler runs with the
  // instruction already accounted for.
  next(cpu, 3);
  write8(cpu, address, value);
}

// One-bit shift: T takes the bit shifted out.
inline void shiftOut(SH2Cpu* cpu, uint32_t result, uint32_t bitOut) {
  rn(cpu) = result;
  // Right shifts pass the whole register as bitOut; the mask keeps T at 0 or 1, which the rotates
  // through T rely on.
  cpu->T = bitOut & 1;
  next(cpu, 1);
}

}  // namespace

void andReg(SH2Cpu* cpu) {
  rn(cpu) &= rm(cpu);
  next(cpu, 1);
}
void andImm(SH2Cpu* cpu) {
  // The immediate is zero-extended, so this also clears bits 8 to 31 of R0; the OR and XOR forms
  // leave those bits alone.
  cpu->R[0] &= imm8(cpu);
  next(cpu, 1);
}
void andByte(SH2Cpu* cpu) {
  gbrByte(cpu, [](uint32_t a, uint32_t b) { return a & b; });
}
void notReg(SH2Cpu* cpu) {
  rn(cpu) = ~rm(cpu);
  next(cpu, 1);
}
void orReg(SH2Cpu* cpu) {
  rn(cpu) |= rm(cpu);
  next(cpu, 1);
}
void orImm(SH2Cpu* cpu) {
  cpu->R[0] |= imm8(cpu);
  next(cpu, 1);
}
void orByte(SH2Cpu* cpu) {
  gbrByte(cpu, [](uint32_t a, uint32_t b) { return a | b; });
}
void xorReg(SH2Cpu* cpu) {
  rn(cpu) ^= rm(cpu);
  next(cpu, 1);
}
void xorImm(SH2Cpu* cpu) {
  cpu->R[0] ^= imm8(cpu);
  next(cpu, 1);
}
void xorByte(SH2Cpu* cpu) {
  gbrByte(cpu, [](uint32_t a, uint32_t b) { return a ^ b; });
}

void tst(SH2Cpu* cpu) {
  cpu->T = (rn(cpu) & rm(cpu)) == 0;
  next(cpu, 1);
}
void tstImm(SH2Cpu* cpu) {
  cpu->T = (cpu->R[0] & imm8(cpu)) == 0;
  next(cpu, 1);
}
void tstByte(SH2Cpu* cpu) {
  cpu->T = (read8(cpu, cpu->GBR + cpu->R[0]) & imm8(cpu)) == 0;
  next(cpu, 3);
}

// Two plain bus accesses: no bus lock is modelled.
void tas(SH2Cpu* cpu) {
  uint32_t address = rn(cpu);
  uint32_t value = read8(cpu, address);
  // T reports the byte as it was before bit 7 is set: 0x00 gives T = 1 and stores 0x80.
  cpu->T = value == 0;
  next(cpu, 4);
  write8(cpu, address, value | 0x80);
}

// Both arguments are worked out before shiftOut changes Rn or T, so the old T enters at bit 0:
// 0x80000000 with T = 1 becomes 0x00000001 and leaves T = 1.
void rotcl(SH2Cpu* cpu) { shiftOut(cpu, (rn(cpu) << 1) | cpu->T, rn(cpu) >> 31); }
void rotcr(SH2Cpu* cpu) { shiftOut(cpu, (rn(cpu) >> 1) | (cpu->T << 31), rn(cpu)); }
void rotl(SH2Cpu* cpu) { shiftOut(cpu, (rn(cpu) << 1) | (rn(cpu) >> 31), rn(cpu) >> 31); }
void rotr(SH2Cpu* cpu) { shiftOut(cpu, (rn(cpu) >> 1) | (rn(cpu) << 31), rn(cpu)); }
void shll(SH2Cpu* cpu) { shiftOut(cpu, rn(cpu) << 1, rn(cpu) >> 31); }
void shal(SH2Cpu* cpu) { shll(cpu); }
// The signed shift copies bit 31: 0x80000001 becomes 0xC0000000 with T = 1, where SHLR gives
// 0x40000000.
void shar(SH2Cpu* cpu) { shiftOut(cpu, (uint32_t)((int32_t)rn(cpu) >> 1), rn(cpu)); }
void shlr(SH2Cpu* cpu) { shiftOut(cpu, rn(cpu) >> 1, rn(cpu)); }

// The multi-bit shifts are logical and leave T alone.
template <int Left, int Right> void shiftBy(SH2Cpu* cpu) {
  // Each use below leaves one count at zero, so only the other shift has an effect.
  rn(cpu) = (rn(cpu) << Left) >> Right;
  next(cpu, 1);
}
void shll2(SH2Cpu* cpu) { shiftBy<2, 0>(cpu); }
void shll8(SH2Cpu* cpu) { shiftBy<8, 0>(cpu); }
void shll16(SH2Cpu* cpu) { shiftBy<16, 0>(cpu); }
void shlr2(SH2Cpu* cpu) { shiftBy<0, 2>(cpu); }
void shlr8(SH2Cpu* cpu) { shiftBy<0, 8>(cpu); }
void shlr16(SH2Cpu* cpu) { shiftBy<0, 16>(cpu); }

}  // namespace sh2::op
