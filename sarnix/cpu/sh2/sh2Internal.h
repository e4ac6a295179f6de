#pragma once
// Helpers shared by the SH-2 instruction handlers and the on-chip modules.
// Handlers finish their own bookkeeping (PC, cycles) before any store, so that
// an on-chip interrupt raised by the store (a DMA end) stacks the address of
// the next instruction and its new PC is not moved afterwards.

#include <cstring>

#include "sarnix/cpu/cSH2.h"

namespace sh2 {

constexpr uint32_t kNoSlot = 0xFFFF;
constexpr uint32_t kOpNop = 0x0009;
// BF/S back over two or three instructions: a store loop's branch.
constexpr uint32_t kOpBfsOverTwo = 0x8FFC, kOpBfsOverThree = 0x8FFB;

// Guest faults: cartridge code doing something the model cannot honour. Each
// kind is logged once per reset; the processor stops or the access is ignored.
enum Fault : uint32_t {
  kFaultNoProgram = 1u << 0,
  kFaultRegAddress = 1u << 1,
  kFaultCacheAddress = 1u << 2,
  kFaultDmaFixed = 1u << 3,
};
void logFault(SH2Cpu* cpu, Fault kind, const char* format, uint32_t value);

inline uint32_t fieldN(const SH2Cpu* cpu) { return (cpu->opcode >> 8) & 15; }
inline uint32_t fieldM(const SH2Cpu* cpu) { return (cpu->opcode >> 4) & 15; }
// The registers an opcode's n and m fields name.
inline uint32_t& rn(SH2Cpu* cpu) { return cpu->R[fieldN(cpu)]; }
inline uint32_t rm(const SH2Cpu* cpu) { return cpu->R[fieldM(cpu)]; }
inline uint32_t imm8(const SH2Cpu* cpu) { return cpu->opcode & 0xFF; }
inline uint32_t simm8(const SH2Cpu* cpu) { return (uint32_t)(int32_t)(int8_t)(cpu->opcode & 0xFF); }

inline uint32_t sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
inline uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

// Reads are noted only while a busy wait's pass is recorded.
void noteRead(SH2Cpu* cpu, uint32_t address, uint32_t size, uint32_t value);
inline uint32_t noted(SH2Cpu* cpu, uint32_t a, uint32_t size, uint32_t value) {
  if (__builtin_expect(cpu->trace.recording, 0)) noteRead(cpu, a, size, value);
  return value;
}
inline uint32_t read8(SH2Cpu* cpu, uint32_t a) { return noted(cpu, a, 1, cpu->readTable8[a >> 24](a) & 0xFF); }
inline uint32_t read16(SH2Cpu* cpu, uint32_t a) {
  return noted(cpu, a, 2, cpu->readTable16[a >> 24](a) & 0xFFFF);
}
inline uint32_t read32(SH2Cpu* cpu, uint32_t a) { return noted(cpu, a, 4, cpu->readTable32[a >> 24](a)); }
template <int Size> inline void writeSized(SH2Cpu* cpu, uint32_t a, uint32_t v) {
  ++cpu->busWrites;
  SH2WriteHandler* const table =
      Size == 1 ? cpu->writeTable8 : Size == 2 ? cpu->writeTable16 : cpu->writeTable32;
  if (SH2WriteHandler direct = table[a >> 24]) {
    direct(a, v);
    return;
  }
  if constexpr (Size == 1) cpu->bus.write8(a, v);
  else if constexpr (Size == 2) cpu->bus.write16(a, v);
  else cpu->bus.write32(a, v);
}
inline void write8(SH2Cpu* cpu, uint32_t a, uint32_t v) { writeSized<1>(cpu, a, v & 0xFF); }
inline void write16(SH2Cpu* cpu, uint32_t a, uint32_t v) { writeSized<2>(cpu, a, v & 0xFFFF); }
inline void write32(SH2Cpu* cpu, uint32_t a, uint32_t v) { writeSized<4>(cpu, a, v); }

// A word straight from the program region (instruction fetch, slot fetch and
// PC-relative literals): never through the bus.
inline uint32_t fetch16(const SH2Cpu* cpu, uint32_t address) {
  uint16_t w;
  std::memcpy(&w, cpu->region.base + (address & cpu->region.mask & ~1u), 2);
  return w;
}

// The handler of the word `opcode` fetched from `address` of the program
// region: its decoded form, made now if it has none yet.
inline SH2Handler handlerAt(const SH2Cpu* cpu, uint32_t address, uint32_t opcode) {
  SH2Handler* const decoded = cpu->region.decoded;
  if (decoded == nullptr) return cSH2_OpcodeTable[opcode];
  SH2Handler& handler = decoded[(address & cpu->region.mask) >> 1];
  if (__builtin_expect(handler == nullptr, 0)) handler = cSH2_OpcodeTable[opcode];
  return handler;
}

// Fetches, decodes and runs the instruction at PC - 4.
inline void step(SH2Cpu* cpu) {
  const uint32_t address = cpu->PC - 4;
  cpu->opcode = fetch16(cpu, address);
  handlerAt(cpu, address, cpu->opcode)(cpu);
}

// Adds the instruction's cycles and steps past it.
inline void next(SH2Cpu* cpu, int cycles) {
  cpu->PC += 2;
  cpu->cycleBalance += cycles;
}

uint32_t composeSR(SH2Cpu* cpu);
void setSR(SH2Cpu* cpu, uint32_t value);
// Reloads the program region for the page of the next fetch (PC - 4).
void refreshRegion(SH2Cpu* cpu);
// After a state load: the busy-wait records and the cache array's decoded
// words are dropped (they vouch for a run that is gone) and the program
// region is found again, or the processor stays stopped.
void afterLoad(SH2Cpu* cpu);
inline void refreshRegionIfMoved(SH2Cpu* cpu) {
  if (((cpu->PC - 4) >> 24) != cpu->pcPage) refreshRegion(cpu);
}
void enterException(SH2Cpu* cpu, uint32_t vector, uint32_t returnAddress, int cycles);
// A branch in a slot is illegal on the chip; here it jumps without running
// a slot of its own, so a chain of slot branches cannot nest without bound.
void branchInSlot(SH2Cpu* cpu, uint32_t target, bool registerTarget);
// Jumps to target after running the slot at PC - 2; registerTarget reloads
// the region for targets not reached PC-relatively. Inline: every loop of a
// program closes with one.
inline void delayedBranch(SH2Cpu* cpu, uint32_t target, bool registerTarget) {
  if (cpu->slotOpcode != kNoSlot) {
    branchInSlot(cpu, target, registerTarget);
    return;
  }
  const uint32_t slotAddress = cpu->PC - 2;
  cpu->slotOpcode = fetch16(cpu, slotAddress);
  if (cpu->slotOpcode == kOpNop) {
    cpu->PC = target + 4;
    if (registerTarget) refreshRegionIfMoved(cpu);
    cpu->cycleBalance += 1;
  } else {
    // Decoded from the slot's region, before the target's replaces it.
    const SH2Handler slot = handlerAt(cpu, slotAddress, cpu->slotOpcode);
    cpu->PC = target + 4;
    if (registerTarget) refreshRegionIfMoved(cpu);
    cpu->PC = target + 2;
    cpu->opcode = cpu->slotOpcode;
    slot(cpu);
  }
  cpu->slotOpcode = kNoSlot;
}

// Called after every taken backward branch (its slot run): skips the rest
// of the slice when the loop it closes is proved to be a busy wait.
void watchLoop(SH2Cpu* cpu);
// Stands the processor where the interpreter would end the slice when it is
// at the recorded busy wait's start (or after step `at` of its pass) as
// recorded; false, and nothing changed, otherwise.
bool forwardIdle(SH2Cpu* cpu, int32_t at);
// forwardIdle from the recorded loop's start, offered there less often
// while it keeps refusing: a loop that is idle now and then but mostly works
// would pay for a refused forward on every pass.
bool forwardAtLoopStart(SH2Cpu* cpu);
inline void loopedBack(SH2Cpu* cpu) {
  if (cpu->PC == cpu->trace.pc && forwardAtLoopStart(cpu)) return;
  // A loop that does work comes here on every pass, and so does a skipped
  // one for its last passes: leaving them alone must be cheap.
  if (cpu->PC == cpu->idle.ignorePc && --cpu->idle.ignoreLeft > 0) return;
  if (cpu->idleSkip && cpu->slotOpcode == kNoSlot) watchLoop(cpu);
}

// Called after a taken BF/S back over `over` instructions (two or three; PC
// at the loop's start + 4): when they are MOV.x Rm,@Rn, DT Rk (and ADD
// #imm,Rm) and the slot ADD #imm, runs the following passes in one go, each
// as the interpreter would, to the same end (the slice's, the count's, a
// store off the plain pages or the busy-wait watch's next look at the loop).
void storeLoop(SH2Cpu* cpu, uint32_t over);
// At a slice's start inside the store loop run last, its words unchanged:
// runs it on as storeLoop does from where the last slice left it; false,
// and nothing run, elsewhere.
bool resumeStoreLoop(SH2Cpu* cpu);

// On-chip modules.
void stepWatchdog(SH2Cpu* cpu, int cycles);
// Enters the held on-chip request of highest priority if it beats both the
// mask and the pending external level; true when it did.
bool takeHeldOnChip(SH2Cpu* cpu, uint32_t externalLevel);

}  // namespace sh2
