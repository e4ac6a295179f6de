// Data transfer: MOV in every addressing mode, MOVA, MOVT, SWAP, XTRCT.

#include "sarnix/cpu/sh2/sh2Internal.h"
#include "sarnix/cpu/sh2/sh2Ops.h"

namespace sh2::op {
namespace {

// Loads sign-extend byte and word results.
template <int Size> uint32_t load(SH2Cpu* cpu, uint32_t address) {
  // A byte of 0x80 arrives in the register as 0xFFFFFF80.
  if constexpr (Size == 1) return sext8(read8(cpu, address));
  else if constexpr (Size == 2) return sext16(read16(cpu, address));
  else return read32(cpu, address);
}

template <int Size> void store(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  if constexpr (Size == 1) write8(cpu, address, value);
  else if constexpr (Size == 2) write16(cpu, address, value);
  else write32(cpu, address, value);
}

}  // namespace

void mov(SH2Cpu* cpu) {
  cpu->R[fieldN(cpu)] = cpu->R[fieldM(cpu)];
  next(cpu, 1);
}

template <int Size> void movStore(SH2Cpu* cpu) {
  uint32_t address = cpu->R[fieldN(cpu)], value = cpu->R[fieldM(cpu)];
  // Address and value are already copied out, and the cycles are charged before the write, as in
  // the other stores here.
  next(cpu, 1);
  store<Size>(cpu, address, value);
}

template <int Size> void movLoad(SH2Cpu* cpu) {
  cpu->R[fieldN(cpu)] = load<Size>(cpu, cpu->R[fieldM(cpu)]);
  next(cpu, 1);
}

template <int Size> void movStoreDec(SH2Cpu* cpu) {
  uint32_t n = fieldN(cpu);
  cpu->R[n] -= Size;
  // With m = n the lowered value is the one stored.
  uint32_t address = cpu->R[n], value = cpu->R[fieldM(cpu)];
  next(cpu, 1);
  store<Size>(cpu, address, value);
}

template <int Size> void movLoadInc(SH2Cpu* cpu) {
  uint32_t n = fieldN(cpu), m = fieldM(cpu);
  uint32_t value = load<Size>(cpu, cpu->R[m]);
  // With m = n the loaded value replaces the address, so the increment is skipped; otherwise Rm
  // moves on by the operand size.
  if (m != n) cpu->R[m] += Size;
  cpu->R[n] = value;
  next(cpu, 1);
}

template <int Size> void movStoreR0(SH2Cpu* cpu) {
  uint32_t address = cpu->R[fieldN(cpu)] + cpu->R[0], value = cpu->R[fieldM(cpu)];
  next(cpu, 1);
  store<Size>(cpu, address, value);
}

template <int Size> void movLoadR0(SH2Cpu* cpu) {
  cpu->R[fieldN(cpu)] = load<Size>(cpu, cpu->R[fieldM(cpu)] + cpu->R[0]);
  next(cpu, 1);
}

void movImm(SH2Cpu* cpu) {
  cpu->R[fieldN(cpu)] = simm8(cpu);
  next(cpu, 1);
}

// PC-relative literals come from the program region, not the bus.
void movPcWord(SH2Cpu* cpu) {
  // The displacement counts words from the instruction's address + 4: at 0x1000 with displacement
  // 3, the word at 0x100A is read and sign-extended.
  cpu->R[fieldN(cpu)] = sext16(fetch16(cpu, cpu->PC + imm8(cpu) * 2));
  next(cpu, 1);
}

void movPcLong(SH2Cpu* cpu) {
  // PC is rounded down to a long boundary first: an instruction at 0x1002 has PC 0x1006, so
  // displacement 1 gives 0x1008.
  uint32_t address = (cpu->PC & ~3u) + imm8(cpu) * 4;
  // The high half comes first. The address is a multiple of 4, so OR 2 reaches the second word.
  cpu->R[fieldN(cpu)] = (fetch16(cpu, address) << 16) | fetch16(cpu, address | 2);
  next(cpu, 1);
}

template <int Size> void movLoadGbr(SH2Cpu* cpu) {
  // The displacement is unsigned and scaled by the operand size, so longs reach from GBR to GBR +
  // 1020.
  cpu->R[0] = load<Size>(cpu, cpu->GBR + imm8(cpu) * Size);
  next(cpu, 1);
}

template <int Size> void movStoreGbr(SH2Cpu* cpu) {
  uint32_t address = cpu->GBR + imm8(cpu) * Size, value = cpu->R[0];
  next(cpu, 1);
  store<Size>(cpu, address, value);
}

// The byte and word @(disp,Rn) forms carry their register in bits 4..7.
template <int Size> void movStoreDisp4R0(SH2Cpu* cpu) {
  // R0 is always the data register here, as the opcode has room for only one register field. For
  // words, displacement 15 means 30 bytes.
  uint32_t address = cpu->R[fieldM(cpu)] + (cpu->opcode & 15) * Size, value = cpu->R[0];
  next(cpu, 1);
  store<Size>(cpu, address, value);
}

template <int Size> void movLoadDisp4R0(SH2Cpu* cpu) {
  cpu->R[0] = load<Size>(cpu, cpu->R[fieldM(cpu)] + (cpu->opcode & 15) * Size);
  next(cpu, 1);
}

void movStoreDispLong(SH2Cpu* cpu) {
  // The long form has both register fields, so any register can be stored, up to 60 bytes past Rn.
  uint32_t address = cpu->R[fieldN(cpu)] + (cpu->opcode & 15) * 4, value = cpu->R[fieldM(cpu)];
  next(cpu, 1);
  store<4>(cpu, address, value);
}

void movLoadDispLong(SH2Cpu* cpu) {
  cpu->R[fieldN(cpu)] = load<4>(cpu, cpu->R[fieldM(cpu)] + (cpu->opcode & 15) * 4);
  next(cpu, 1);
}

void mova(SH2Cpu* cpu) {
  // The same address arithmetic as movPcLong, but the address itself goes to R0 and no memory is
  // read.
  cpu->R[0] = (cpu->PC & ~3u) + imm8(cpu) * 4;
  next(cpu, 1);
}

void movt(SH2Cpu* cpu) {
  cpu->R[fieldN(cpu)] = cpu->T;
  next(cpu, 1);
}

void swapB(SH2Cpu* cpu) {
  uint32_t v = cpu->R[fieldM(cpu)];
  // Only the low two bytes trade places: 0x12345678 becomes 0x12347856.
  cpu->R[fieldN(cpu)] = (v & 0xFFFF0000u) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
  next(cpu, 1);
}

void swapW(SH2Cpu* cpu) {
  uint32_t v = cpu->R[fieldM(cpu)];
  cpu->R[fieldN(cpu)] = (v << 16) | (v >> 16);
  next(cpu, 1);
}

void xtrct(SH2Cpu* cpu) {
  uint32_t n = fieldN(cpu);
  // The middle 32 bits of the pair Rm:Rn: Rm = 0x11112222 and Rn = 0x33334444 give 0x22223333.
  cpu->R[n] = (cpu->R[n] >> 16) | (cpu->R[fieldM(cpu)] << 16);
  next(cpu, 1);
}

// The template bodies stand in this source file, so the sizes other files link against must be
// instantiated here; a new sized handler needs its own line.
#define SH2_SIZED(handler) \
  template void handler<1>(SH2Cpu*); \
  template void handler<2>(SH2Cpu*); \
  template void handler<4>(SH2Cpu*);
SH2_SIZED(movStore)
SH2_SIZED(movLoad)
SH2_SIZED(movStoreDec)
SH2_SIZED(movLoadInc)
SH2_SIZED(movStoreR0)
SH2_SIZED(movLoadR0)
SH2_SIZED(movLoadGbr)
SH2_SIZED(movStoreGbr)
#undef SH2_SIZED
template void movStoreDisp4R0<1>(SH2Cpu*);
// Bytes and words only: longs have movStoreDispLong and movLoadDispLong.
template void movStoreDisp4R0<2>(SH2Cpu*);
template void movLoadDisp4R0<1>(SH2Cpu*);
template void movLoadDisp4R0<2>(SH2Cpu*);

}  // namespace sh2::op
