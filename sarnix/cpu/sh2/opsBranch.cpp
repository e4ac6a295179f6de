// Branches. PC holds the branch's address + 4, so a PC-relative target is
// PC + disp * 2. Conditional branches have a forward handler (no sign
// extension) and a backward one.

#include "sarnix/cpu/sh2/sh2Internal.h"
#include "sarnix/cpu/sh2/sh2Ops.h"

namespace sh2::op {
namespace {

inline uint32_t forwardTarget(const SH2Cpu* cpu) { return cpu->PC + (cpu->opcode & 0xFF) * 2; }
inline uint32_t backwardTarget(const SH2Cpu* cpu) {
  return cpu->PC + (uint32_t)((int32_t)(int8_t)(cpu->opcode & 0xFF) * 2);
}
inline uint32_t disp12Target(const SH2Cpu* cpu) {
  int32_t disp = (int32_t)((cpu->opcode & 0xFFF) << 20) >> 20;
  return cpu->PC + (uint32_t)(disp * 2);
}

// BT and BF: no slot.
template <bool Backward> inline void branchIf(SH2Cpu* cpu, bool taken, uint32_t target) {
  if (taken) {
    cpu->PC = target + 4;
    cpu->cycleBalance += 3;
    if (Backward) loopedBack(cpu);
  } else {
    next(cpu, 1);
  }
}

// BT/S and BF/S: not taken, the slot runs next as an ordinary instruction.
template <bool Backward> inline void branchIfDelayed(SH2Cpu* cpu, bool taken, uint32_t target) {
  if (taken) {
    cpu->cycleBalance += 2;
    delayedBranch(cpu, target, false);
    if (Backward) loopedBack(cpu);
  } else {
    next(cpu, 1);
  }
}

inline void branch(SH2Cpu* cpu, uint32_t target, bool registerTarget) {
  cpu->cycleBalance += 2;
  delayedBranch(cpu, target, registerTarget);
}

}  // namespace

void bfForward(SH2Cpu* cpu) { branchIf<false>(cpu, !cpu->T, forwardTarget(cpu)); }
void bfBackward(SH2Cpu* cpu) { branchIf<true>(cpu, !cpu->T, backwardTarget(cpu)); }
void btForward(SH2Cpu* cpu) { branchIf<false>(cpu, cpu->T, forwardTarget(cpu)); }
void btBackward(SH2Cpu* cpu) { branchIf<true>(cpu, cpu->T, backwardTarget(cpu)); }
void bfsForward(SH2Cpu* cpu) { branchIfDelayed<false>(cpu, !cpu->T, forwardTarget(cpu)); }
void bfsBackward(SH2Cpu* cpu) { branchIfDelayed<true>(cpu, !cpu->T, backwardTarget(cpu)); }
void btsForward(SH2Cpu* cpu) { branchIfDelayed<false>(cpu, cpu->T, forwardTarget(cpu)); }
void btsBackward(SH2Cpu* cpu) { branchIfDelayed<true>(cpu, cpu->T, backwardTarget(cpu)); }

void bra(SH2Cpu* cpu) {
  const bool backward = (cpu->opcode & 0x800) != 0;
  branch(cpu, disp12Target(cpu), false);
  if (backward) loopedBack(cpu);
}

void bsr(SH2Cpu* cpu) {
  uint32_t target = disp12Target(cpu);
  cpu->PR = cpu->PC;
  branch(cpu, target, false);
}

void braf(SH2Cpu* cpu) { branch(cpu, cpu->PC + rn(cpu), true); }

void bsrf(SH2Cpu* cpu) {
  uint32_t target = cpu->PC + rn(cpu);
  cpu->PR = cpu->PC;
  branch(cpu, target, true);
}

void jmp(SH2Cpu* cpu) { branch(cpu, rn(cpu), true); }

void jsr(SH2Cpu* cpu) {
  uint32_t target = rn(cpu);
  cpu->PR = cpu->PC;
  branch(cpu, target, true);
}

void rts(SH2Cpu* cpu) { branch(cpu, cpu->PR, true); }

}  // namespace sh2::op
