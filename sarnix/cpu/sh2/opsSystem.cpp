// System control: T and MAC clears, loads and stores of control and system
// registers, RTE, SLEEP, TRAPA. SR lives split into M, Q, I, S, T and is
// composed only when read.

#include "sarnix/cpu/sh2/sh2Internal.h"
#include "sarnix/cpu/sh2/sh2Ops.h"

namespace sh2::op {
namespace {

using Reg = uint32_t SH2Cpu::*;

template <Reg R> void loadControl(SH2Cpu* cpu) {
  cpu->*R = rn(cpu);
  next(cpu, 1);
}

template <Reg R> void loadInc(SH2Cpu* cpu, int cycles) {
  uint32_t& m = rn(cpu);
  cpu->*R = read32(cpu, m);
  m += 4;
  next(cpu, cycles);
}

template <Reg R> void storeReg(SH2Cpu* cpu) {
  rn(cpu) = cpu->*R;
  next(cpu, 1);
}

inline void storeDec(SH2Cpu* cpu, uint32_t value, int cycles) {
  uint32_t& n = rn(cpu);
  n -= 4;
  uint32_t address = n;
  next(cpu, cycles);
  write32(cpu, address, value);
}

// Lowering the mask lets a waiting interrupt in before the next instruction,
// except inside a delay slot.
inline void afterSrLoad(SH2Cpu* cpu) {
  if (cpu->slotOpcode == kNoSlot) cSH2_CheckIrq(cpu);
}

}  // namespace

void clrmac(SH2Cpu* cpu) {
  cpu->MACH = cpu->MACL = 0;
  next(cpu, 1);
}
void clrt(SH2Cpu* cpu) {
  cpu->T = 0;
  next(cpu, 1);
}
void sett(SH2Cpu* cpu) {
  cpu->T = 1;
  next(cpu, 1);
}
void nop(SH2Cpu* cpu) { next(cpu, 1); }

void ldcSr(SH2Cpu* cpu) {
  setSR(cpu, rn(cpu));
  next(cpu, 1);
  afterSrLoad(cpu);
}
void ldcSrInc(SH2Cpu* cpu) {
  uint32_t& m = rn(cpu);
  uint32_t value = read32(cpu, m);
  m += 4;
  setSR(cpu, value);
  next(cpu, 3);
  afterSrLoad(cpu);
}
void ldcGbr(SH2Cpu* cpu) { loadControl<&SH2Cpu::GBR>(cpu); }
void ldcVbr(SH2Cpu* cpu) { loadControl<&SH2Cpu::VBR>(cpu); }
void ldcGbrInc(SH2Cpu* cpu) { loadInc<&SH2Cpu::GBR>(cpu, 3); }
void ldcVbrInc(SH2Cpu* cpu) { loadInc<&SH2Cpu::VBR>(cpu, 3); }
void ldsMach(SH2Cpu* cpu) { loadControl<&SH2Cpu::MACH>(cpu); }
void ldsMacl(SH2Cpu* cpu) { loadControl<&SH2Cpu::MACL>(cpu); }
void ldsPr(SH2Cpu* cpu) { loadControl<&SH2Cpu::PR>(cpu); }
void ldsMachInc(SH2Cpu* cpu) { loadInc<&SH2Cpu::MACH>(cpu, 1); }
void ldsMaclInc(SH2Cpu* cpu) { loadInc<&SH2Cpu::MACL>(cpu, 1); }
void ldsPrInc(SH2Cpu* cpu) { loadInc<&SH2Cpu::PR>(cpu, 1); }

void stcSr(SH2Cpu* cpu) {
  composeSR(cpu);
  storeReg<&SH2Cpu::SR>(cpu);
}
void stcGbr(SH2Cpu* cpu) { storeReg<&SH2Cpu::GBR>(cpu); }
void stcVbr(SH2Cpu* cpu) { storeReg<&SH2Cpu::VBR>(cpu); }
void stsMach(SH2Cpu* cpu) { storeReg<&SH2Cpu::MACH>(cpu); }
void stsMacl(SH2Cpu* cpu) { storeReg<&SH2Cpu::MACL>(cpu); }
void stsPr(SH2Cpu* cpu) { storeReg<&SH2Cpu::PR>(cpu); }
void stcSrDec(SH2Cpu* cpu) { storeDec(cpu, composeSR(cpu), 2); }
void stcGbrDec(SH2Cpu* cpu) { storeDec(cpu, cpu->GBR, 2); }
void stcVbrDec(SH2Cpu* cpu) { storeDec(cpu, cpu->VBR, 2); }
void stsMachDec(SH2Cpu* cpu) { storeDec(cpu, cpu->MACH, 1); }
void stsMaclDec(SH2Cpu* cpu) { storeDec(cpu, cpu->MACL, 1); }
void stsPrDec(SH2Cpu* cpu) { storeDec(cpu, cpu->PR, 1); }

// Pending interrupts are left to the next run slice.
void rte(SH2Cpu* cpu) {
  uint32_t target = read32(cpu, cpu->R[15]);
  setSR(cpu, read32(cpu, cpu->R[15] + 4));
  cpu->R[15] += 8;
  cpu->cycleBalance += 4;
  delayedBranch(cpu, target, true);
}

// Ends the slice at once without charging it.
void sleep(SH2Cpu* cpu) {
  cpu->sleeping = 1;
  cpu->PC += 2;
  cpu->cycleBalance = 0;
}

void trapa(SH2Cpu* cpu) { enterException(cpu, imm8(cpu), cpu->PC - 2, 8); }

}  // namespace sh2::op
