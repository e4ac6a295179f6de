// Branches. PC holds the branch's address + 4, so a PC-relative target is
// PC + disp * 2. Conditional branches have a forward handler (no sign
// extension) and a backward one.

#include <algorithm>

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
void bfsBackward(SH2Cpu* cpu) {
  // Back over two or three instructions: a store loop's shape.
  const uint32_t over = cpu->opcode == kOpBfsOverTwo ? 2 : cpu->opcode == kOpBfsOverThree ? 3 : 0;
  const bool storeLoopShape = over != 0 && cpu->slotOpcode == kNoSlot;
  const uint32_t target = backwardTarget(cpu);
  branchIfDelayed<true>(cpu, !cpu->T, target);
  // Not when the watch's look at the loop ran on past its start.
  if (storeLoopShape && cpu->storeLoops && cpu->cycleBalance < 0 && cpu->PC == target + 4) storeLoop(cpu, over);
}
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

namespace sh2 {

namespace {

// What the words of a loop of `over` instructions after its store say,
// false where they are not a store loop's.
bool readStoreLoop(SH2StoreShape& shape, uint32_t store, uint32_t count, uint32_t third, uint32_t slot,
                   uint32_t over) {
  // Three: the stored value's ADD #imm and DT in either order.
  uint32_t valueAdd = 0x7000;
  if (over == 3) {
    valueAdd = count;
    count = third;
    if ((valueAdd & 0xF000) != 0x7000) std::swap(valueAdd, count);
    if ((valueAdd & 0xF000) != 0x7000) return false;
  }
  // MOV.B, MOV.W or MOV.L Rm,@Rn.
  const uint32_t sizeCode = store & 0xF00F;
  if (sizeCode < 0x2000 || sizeCode > 0x2002 || (count & 0xF0FF) != 0x4010 || (slot & 0xF000) != 0x7000) return false;
  const uint32_t n = (store >> 8) & 15, m = (store >> 4) & 15, k = (count >> 8) & 15, j = (slot >> 8) & 15;
  // Only the address may move from pass to pass (by the slot's add), and the
  // value by its own add.
  if (k == n || k == m || j == m || j == k) return false;
  const bool valueMoves = over == 3;
  if (valueMoves && (((valueAdd >> 8) & 15) != m || m == n)) return false;
  shape.n = (uint8_t)n;
  shape.m = (uint8_t)m;
  shape.k = (uint8_t)k;
  shape.j = (uint8_t)j;
  shape.size = (uint8_t)(1u << (sizeCode & 3));
  shape.instructions = (uint8_t)(5 + (valueMoves ? 1 : 0));
  shape.add = sext8(slot & 0xFF);
  shape.step = j == n ? shape.add : 0;
  shape.valueStep = valueMoves ? sext8(valueAdd & 0xFF) : 0;
  return true;
}

// The passes from the loop's start that end with the balance still owed, in
// one run of stores, where the watch and the count allow.
[[gnu::always_inline]] inline void storePasses(SH2Cpu* cpu, const SH2StoreShape& shape) {
  const uint32_t n = shape.n, m = shape.m, k = shape.k, j = shape.j, size = shape.size;
  uint32_t* const R = cpu->R;
  const uint32_t address = R[n], page = address >> 24;
  const SH2StoreRun run = cpu->storeRuns[page];
  if (run == nullptr || page == cpu->pcPage) return;
  // Each pass: the store (1 and its charge), the value's add (1), DT (1),
  // BF/S taken (2) and its slot (1). Passes that end with the balance still
  // owed end with it owed after each of their instructions too.
  const int64_t charge = cpu->storeRunCycles[page] * (size == 4 ? 2 : 1);
  const int64_t instructions = shape.instructions;
  // In 32 bits (the balance owed is below 2^31): a narrower division.
  int64_t passes = (uint32_t)(-(int64_t)cpu->cycleBalance - 1) / (uint32_t)(instructions + charge);
  // DT must not reach zero (that pass's branch falls through).
  passes = std::min<int64_t>(passes, (int64_t)(uint32_t)(R[k] - 1));
  // Nor may the busy-wait watch want to look at the loop at any pass's end.
  SH2IdleWatch& w = cpu->idle;
  const bool watched = cpu->PC == w.ignorePc;
  if (cpu->idleSkip) passes = watched ? std::min<int64_t>(passes, (int64_t)w.ignoreLeft - 1) : 0;
  const uint32_t add = shape.add, step = shape.step, valueStep = shape.valueStep;
  if (passes <= 0 || ((address + (uint32_t)(passes - 1) * step) >> 24) != page) return;
  cpu->busWrites += (uint32_t)passes;
  cpu->cycleBalance += (int32_t)(passes * instructions);
  run(size, address, (int32_t)step, R[m], valueStep, (uint32_t)passes);
  R[k] -= (uint32_t)passes;
  R[m] += (uint32_t)passes * valueStep;
  R[j] += (uint32_t)passes * add;
  cpu->T = 0;
  cpu->opcode = shape.words[1] >> 16;
  if (watched) w.ignoreLeft -= (int32_t)passes;
}

// The loop's instructions from step `at` of a pass (0 the store, `over` the
// branch) as the interpreter runs them, the passes between in runs, until
// the balance is paid or the processor leaves the loop's path: a branch
// that falls through, a store off the pages runs take, the watch moving it.
// The interpreter goes on from where it stands.
void runStoreShape(SH2Cpu* cpu, uint32_t at) {
  const SH2StoreShape& shape = cpu->storeShape;
  uint32_t* const R = cpu->R;
  const uint32_t start = shape.start, over = shape.over;
  while (cpu->cycleBalance < 0) {
    if (at == 0) {
      const uint32_t address = R[shape.n], value = R[shape.m], page = address >> 24;
      if (cpu->storeRuns[page] == nullptr || page == cpu->pcPage) return;
      cpu->opcode = shape.words[0] & 0xFFFF;
      next(cpu, 1);
      if (shape.size == 1) write8(cpu, address, value);
      else if (shape.size == 2) write16(cpu, address, value);
      else write32(cpu, address, value);
      at = 1;
      continue;
    }
    if (at < over) {
      const uint32_t word = at == 1 ? shape.words[0] >> 16 : shape.words[1] & 0xFFFF;
      uint32_t& r = R[(word >> 8) & 15];
      cpu->opcode = word;
      if ((word & 0xF000) == 0x7000) {
        r += sext8(word & 0xFF);
      } else {
        --r;
        cpu->T = r == 0 ? 1 : 0;
      }
      next(cpu, 1);
      ++at;
      continue;
    }
    // BF/S: done counting, its slot runs next as an ordinary instruction.
    if (cpu->T) {
      cpu->opcode = over == 2 ? kOpBfsOverTwo : kOpBfsOverThree;
      next(cpu, 1);
      return;
    }
    cpu->cycleBalance += 2;
    R[shape.j] += shape.add;
    cpu->opcode = shape.words[1] >> 16;
    cpu->PC = start + 4;
    cpu->cycleBalance += 1;
    loopedBack(cpu);
    if (cpu->PC != start + 4) return;
    if (cpu->cycleBalance < 0 && !cpu->trace.recording && cpu->PC != cpu->trace.pc) storePasses(cpu, shape);
    at = 0;
  }
}

}  // namespace

void storeLoop(SH2Cpu* cpu, uint32_t over) {
  const uint32_t start = cpu->PC - 4;
  const uint32_t store = fetch16(cpu, start), count = fetch16(cpu, start + 2);
  const uint32_t third = over == 3 ? fetch16(cpu, start + 4) : 0, slot = fetch16(cpu, start + 2 * over + 2);
  // Read once, known again by its words wherever they lie.
  SH2StoreShape& shape = cpu->storeShape;
  const uint32_t words[2] = {store | count << 16, third | slot << 16};
  if (shape.base != cpu->region.base || shape.start != start || shape.over != over || shape.words[0] != words[0] ||
      shape.words[1] != words[1]) {
    shape.base = nullptr;
    if (!readStoreLoop(shape, store, count, third, slot, over)) return;
    shape.base = cpu->region.base;
    shape.start = start;
    shape.over = (uint8_t)over;
    shape.words[0] = words[0];
    shape.words[1] = words[1];
  }
  if (cpu->trace.recording || cpu->PC == cpu->trace.pc) return;
  storePasses(cpu, shape);
  runStoreShape(cpu, 0);
}

bool resumeStoreLoop(SH2Cpu* cpu) {
  const SH2StoreShape& shape = cpu->storeShape;
  const uint32_t at = (cpu->PC - 4 - shape.start) / 2;
  if (shape.base != cpu->region.base || shape.base == nullptr || ((cpu->PC - shape.start) & 1) || at > shape.over ||
      !cpu->storeLoops)
    return false;
  const uint32_t start = shape.start, over = shape.over;
  const uint32_t words[2] = {fetch16(cpu, start) | fetch16(cpu, start + 2) << 16,
                             (over == 3 ? fetch16(cpu, start + 4) : 0) | fetch16(cpu, start + 2 * over + 2) << 16};
  if (words[0] != shape.words[0] || words[1] != shape.words[1] ||
      fetch16(cpu, start + 2 * over) != (over == 2 ? kOpBfsOverTwo : kOpBfsOverThree))
    return false;
  runStoreShape(cpu, at);
  return true;
}

}  // namespace sh2
