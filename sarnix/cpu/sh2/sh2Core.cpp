// SH-2 record, reset, run slices, exception entry, interrupts and delay slots.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>

#include "sarnix/EmuAssert.h"
#include "sarnix/cpu/sh2/sh2Internal.h"

namespace {

constexpr const char* kSource = "sarnix/cpu/cSH2";
// Arrivals a loop start that proved not to be a busy wait is left alone:
// doubled on each rejection in a row, up to the longest. A loop skipped in
// this slice is left alone until the slice ends.
constexpr int32_t kRejectArrivals = 64;
constexpr int32_t kMaxStrikes = 6;
constexpr int32_t kLongestReject = kRejectArrivals << kMaxStrikes;
constexpr int32_t kUntilSliceEnd = INT32_MAX;
// A recorded loop that refuses this many forwards in a row is interpreted
// for the next kRestArrivals arrivals at its start (the watch still proves
// it idle again there, which records it anew).
constexpr int32_t kMissesBeforeRest = 8;
constexpr int32_t kRestArrivals = 256;

// Unmapped pages read as the open-bus pattern.
uint32_t readUnmapped8(uint32_t) { return 0xA5u; }
uint32_t readUnmapped16(uint32_t) { return 0xA5A5u; }
uint32_t readUnmapped32(uint32_t) { return 0xA5A5A5A5u; }

// Where a stopped processor points its region so no fetch ever dereferences null.
const uint16_t kFaultWords[2] = {0, 0};

bool g_tableBuilt = false;

// Entries a descriptor row fills, by format: base + first*step .. in count steps.
struct FormatFill {
  uint32_t first, count, step;
};
constexpr FormatFill kFormatFills[14] = {
    {0, 1, 1},       // 0: no operand
    {0, 16, 0x100},  // 1: n
    {0, 16, 0x100},  // 2: m
    {0, 256, 0x10},  // 3: n, m
    {0, 256, 1},     // 4: m, disp4
    {0, 256, 1},     // 5: n, disp4
    {0, 4096, 1},    // 6: n, m, disp4
    {0, 256, 1},     // 7: disp8
    {0, 128, 1},     // 8: forward conditional branch
    {128, 128, 1},   // 9: backward conditional branch
    {0, 4096, 1},    // 10: disp12
    {0, 4096, 1},    // 11: n, disp8
    {0, 256, 1},     // 12: imm8
    {0, 4096, 1},    // 13: n, imm8
};

void buildOpcodeTable() {
  for (auto& entry : cSH2_OpcodeTable) entry = cSH2_IllegalInstruction;
  for (const SH2OpcodeDescriptor& row : cSH2_OpcodeDescriptors) {
    if (row.format > 13) continue;
    const FormatFill& fill = kFormatFills[row.format];
    for (uint32_t i = fill.first; i < fill.first + fill.count; ++i)
      cSH2_OpcodeTable[row.opcode + i * fill.step] = row.handler;
  }
  g_tableBuilt = true;
}

void stop(SH2Cpu* cpu) {
  cpu->stopped = 1;
  if (cpu->cycleBalance < 0) cpu->cycleBalance = 0;
  cpu->region = SH2ProgramRegion{reinterpret_cast<const uint8_t*>(kFaultWords), 0, nullptr};
  cpu->pcPage = 255;
}

// The registers R0 to T, one block in the record.
constexpr size_t kWatchedBytes = sizeof(SH2IdleWatch::state);
static_assert(offsetof(SH2Cpu, T) + sizeof(uint32_t) - offsetof(SH2Cpu, R) == kWatchedBytes);

// Without an early exit: the common answer is yes, and the loop vectorises.
bool sameState(const uint32_t* a, const uint32_t* b) {
  uint32_t differ = 0;
  for (size_t i = 0; i < kWatchedBytes / 4; ++i) differ |= a[i] ^ b[i];
  return differ == 0;
}

// Copied word by word: a copy the compiler sees the size of, not a call.
inline void copyState(uint32_t* to, const uint32_t* from) {
  for (size_t i = 0; i < kWatchedBytes / 4; ++i) to[i] = from[i];
}

// Where PC sits among R0..T.
constexpr size_t kStatePc = (offsetof(SH2Cpu, PC) - offsetof(SH2Cpu, R)) / 4;


uint32_t hiddenState(SH2Cpu* cpu) { return cpu->busHiddenState ? cpu->busHiddenState() : 0; }

const uint32_t* programVersion(SH2Cpu* cpu, uint32_t first, uint32_t last) {
  if (!cpu->bus.peek || !cpu->bus.repeatReads || !cpu->bus.programVersion) return nullptr;
  return cpu->bus.programVersion(first, last);
}

// From an instruction, the farthest byte a PC-relative literal of it or of
// its slot may read: (address + 2 + 4) AND NOT 3, plus 255 longs, plus the long.
constexpr uint32_t kLiteralReach = 2 + 4 + 255 * 4 + 3;

void dropTrace(SH2Cpu* cpu) {
  for (SH2TraceRead& read : cpu->trace.read) read = SH2TraceRead{};
  cpu->trace.pc = cpu->trace.refusedPc = 0;
  cpu->trace.at = -1;
  cpu->trace.recording = 0;
  cpu->trace.standing = 0;
}

// Runs the next pass of a loop just proved idle (at its start, with the
// balance still owed) as the run loop would, noting each step, and keeps it
// when it came back to the start with nothing stored, the same registers and
// the bus's hidden state as it was (a status bit that flips on every read
// takes two turns of the loop), every read one the bus can peek, and the
// reads that flip something all of one address.
void recordPass(SH2Cpu* cpu) {
  SH2IdleTrace& t = cpu->trace;
  const uint32_t start = cpu->PC;
  t.pc = 0;
  t.at = -1;
  t.standing = 0;
  if (!programVersion(cpu, start - 4, start - 4)) {
    t.refusedPc = start;
    return;
  }
  copyState(t.head, cpu->R);
  const uint32_t hidden = hiddenState(cpu);
  t.reads = 0;
  t.overflow = 0;
  t.recording = 1;
  const int32_t balance = cpu->cycleBalance;
  const uint32_t writes = cpu->busWrites, page = cpu->pcPage;
  int32_t n = 0;
  bool back = false, clean = true;
  while (cpu->cycleBalance < 0) {
    sh2::step(cpu);
    if (n == kSH2TraceSteps) {
      clean = false;
      break;
    }
    SH2TraceStep& step = t.step[n++];
    copyState(step.state, cpu->R);
    step.opcode = cpu->opcode;
    step.cycles = t.stepCycles[n - 1] = cpu->cycleBalance - balance;
    step.readsDone = t.reads;
    // A pass that leaves the page leaves what the page's version vouches for.
    if (cpu->busWrites != writes || cpu->sleeping || cpu->stopped || cpu->slotOpcode != sh2::kNoSlot ||
        cpu->pcPage != page) {
      clean = false;
      break;
    }
    if (cpu->PC == start && hiddenState(cpu) == hidden && sameState(t.head, cpu->R)) {
      back = true;
      break;
    }
  }
  t.recording = 0;
  // A pass cut short by the slice's end proves nothing against the loop.
  if (!back && clean) return;
  t.repeatables = 0;
  t.firstFlip = -1;
  for (int32_t i = 0; back && clean && i < t.reads; ++i) {
    SH2TraceRead& read = t.read[i];
    uint32_t value;
    if (read.kind == kSH2PeekNone) read.kind = cpu->bus.peek(read.address, read.size, &value);
    if (read.kind == kSH2PeekNone) clean = false;
    if (read.kind != kSH2PeekRepeatable) continue;
    if (t.firstFlip < 0) t.firstFlip = i;
    const SH2TraceRead& first = t.read[t.firstFlip];
    if (first.address != read.address || first.size != read.size) clean = false;
    ++t.repeatables;
  }
  // A turn that costs nothing could not be forwarded by its cycles.
  if (!back || !clean || t.overflow || t.step[n - 1].cycles <= 0) {
    t.refusedPc = start;
    return;
  }
  t.period = t.step[n - 1].cycles;
  // From each step: the flipping reads made so far, and the one that comes
  // next (the pass's first past its last).
  for (int32_t s = 0; s < n; ++s) {
    SH2TraceStep& step = t.step[s];
    step.flipsDone = 0;
    step.upcoming = t.firstFlip;
    for (int32_t i = t.repeatables > 0 ? t.reads - 1 : -1; i >= 0; --i) {
      if (t.read[i].kind != kSH2PeekRepeatable) continue;
      if (i < step.readsDone) ++step.flipsDone;
      else step.upcoming = i;
    }
  }
  // What the pass ran (all in one page): the loop's start, every step's next
  // instruction, their slots and literals. Nothing stored during the pass.
  uint32_t first = start - 4, last = first;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const uint32_t address = t.step[i].state[kStatePc] - 4;
    first = std::min(first, address);
    last = std::max(last, address);
  }
  last = last + kLiteralReach < last || ((last + kLiteralReach) >> 24) != (first >> 24) ? first | 0xFFFFFFu
                                                                                          : last + kLiteralReach;
  t.versionAt = programVersion(cpu, first, last);
  t.version = *t.versionAt;
  for (int32_t i = 0; i < t.reads; ++i) {
    SH2TraceRead& read = t.read[i];
    if (read.kind != kSH2PeekPure || read.words[0] != nullptr) continue;
    if (!cpu->bus.peekWords || !cpu->bus.peekWords(read.address, read.size, &read.words[0], &read.words[1]))
      read.words[0] = read.words[1] = nullptr;
  }

  if (t.period <= kSH2StepTable) {
    for (int32_t rest = 0, k = 0; rest < t.period; ++rest) {
      while (t.stepCycles[k] <= rest) ++k;
      t.stepFor[rest] = (uint8_t)k;
    }
  }
  t.pc = start;
  t.misses = t.restLeft = 0;
}

// Whether the program under the recorded pass and what it reads are as
// recorded, for a forward from step `at` (-1: the loop's start). The bus's
// hidden state is not compared as a whole: the other processor may have
// moved the bits the pass neither reads nor moves (its reads are all
// peeked), and the bits it flips show in the next flipping read.
inline bool readsAsRecorded(SH2Cpu* cpu, int32_t at) {
  const SH2IdleTrace& t = cpu->trace;
  if (*t.versionAt != t.version) return false;
  for (int32_t i = 0; i < t.reads; ++i) {
    const SH2TraceRead& read = t.read[i];
    if (read.kind == kSH2PeekRepeatable) continue;
    if (read.words[0] != nullptr) {
      uint16_t first, second;
      std::memcpy(&first, read.words[0], 2);
      std::memcpy(&second, read.words[1], 2);
      if ((uint32_t)(first | second) != read.value) return false;
      continue;
    }
    uint32_t value;
    if (cpu->bus.peek(read.address, read.size, &value) != kSH2PeekPure || value != read.value) return false;
  }
  // The next flipping read from where the processor stands.
  const int32_t upcoming = at < 0 ? t.firstFlip : t.step[at].upcoming;
  if (upcoming >= 0) {
    uint32_t value;
    const SH2TraceRead& read = t.read[upcoming];
    if (cpu->bus.peek(read.address, read.size, &value) != kSH2PeekRepeatable || value != read.value) return false;
  }
  return true;
}

// Stands the processor where the balance owed runs out, from step `at`.
inline void forwardFrom(SH2Cpu* cpu, int32_t at) {
  SH2IdleTrace& t = cpu->trace;
  // Within 32 bits: a step's cycles are at most a period, the balance owed at most 2^31.
  const uint32_t from = at < 0 ? 0 : (uint32_t)t.step[at].cycles;
  const uint32_t period = (uint32_t)t.period;
  const uint32_t target = from + (uint32_t)(-(int64_t)cpu->cycleBalance);
  const uint32_t passes = (target - 1) / period;
  const uint32_t rest = target - passes * period;
  int32_t k = 0;
  if (period <= (uint32_t)kSH2StepTable) {
    k = t.stepFor[rest - 1];
  } else {
    while ((uint32_t)t.stepCycles[k] < rest) ++k;
  }
  cpu->cycleBalance += (int32_t)(passes * period + (uint32_t)t.step[k].cycles - from);
  // Stopping where it stands, the processor is already as the step left it.
  if (k != at) copyState(cpu->R, t.step[k].state);
  cpu->opcode = t.step[k].opcode;
  t.at = k;
  t.standing = 1;
  if (t.repeatables > 0) {
    // The flipping reads the forwarded steps made, made at once.
    const int64_t count =
        (int64_t)passes * t.repeatables + t.step[k].flipsDone - (at < 0 ? 0 : t.step[at].flipsDone);
    const SH2TraceRead& read = t.read[t.firstFlip];
    if (count > 0) cpu->bus.repeatReads(read.address, read.size, (uint32_t)count);
  }
}

// A slice that ended in a forwarded busy wait may still be in it. Once it
// is not, the wait is over: the loop's start forwards it again if it comes
// back, so later slices need not ask.
void runSteps(SH2Cpu* cpu) {
  SH2IdleTrace& t = cpu->trace;
  if (t.pc != 0 && t.at >= 0 && cpu->PC == t.step[t.at].state[kStatePc]) {
    if (sh2::forwardIdle(cpu, t.at)) return;
    t.at = -1;
  }
  t.standing = 0;
  // A store loop that the last slice's end cut goes on from where it stands.
  if (cpu->storeShape.base == cpu->region.base) sh2::resumeStoreLoop(cpu);
  while (cpu->cycleBalance < 0) {
    sh2::step(cpu);
  }
}

// Stopping clears any debt of the slice, so the loop needs no test of its own.
// A loop watched in an earlier slice proves nothing here: the other
// processors, the 68000, DMA and interrupts act between slices.
inline void execute(SH2Cpu* cpu) {
  if (cpu->stopped) return;
  cpu->idle.pc = 0;
  if (cpu->idle.ignoreLeft > kLongestReject) cpu->idle.ignorePc = 0;
  // Standing as the last forward left it (whatever ran or entered an
  // exception since cleared that, and a trace standing was forwardable),
  // only what it reads and the program under it are looked at again.
  SH2IdleTrace& t = cpu->trace;
  if (t.standing && cpu->cycleBalance < 0 && readsAsRecorded(cpu, t.at)) {
    forwardFrom(cpu, t.at);
    return;
  }
  runSteps(cpu);
}

// Whether an interrupt may be taken at all: the slices' common answer is no.
inline bool irqWaiting(const SH2Cpu* cpu) { return (cpu->irqPending & 0xFFFE) != 0 || cpu->onChipHeld != 0; }

void snapshot(SH2Cpu* cpu) {
  SH2IdleWatch& w = cpu->idle;
  w.pc = cpu->PC;
  w.arrivals = 0;
  w.balance = cpu->cycleBalance;
  w.writes = cpu->busWrites;
  w.hidden = hiddenState(cpu);
  copyState(w.state, cpu->R);
}

}  // namespace

SH2Handler cSH2_OpcodeTable[65536];

namespace sh2 {

void logFault(SH2Cpu* cpu, Fault kind, const char* format, uint32_t value) {
  if (cpu->faultsLogged & kind) return;
  cpu->faultsLogged |= kind;
  std::fprintf(stderr, "SH-2 %s: ", cpu->cpuId == 0 ? "master" : "slave");
  std::fprintf(stderr, format, value);
  std::fputc('\n', stderr);
}

uint32_t composeSR(SH2Cpu* cpu) {
  cpu->SR = (cpu->M << 9) | (cpu->Q << 8) | (cpu->I << 4) | (cpu->S << 1) | cpu->T;
  return cpu->SR;
}

void setSR(SH2Cpu* cpu, uint32_t value) {
  cpu->SR = value & 0x3F3;
  cpu->T = value & 1;
  cpu->S = (value >> 1) & 1;
  cpu->I = (value >> 4) & 15;
  cpu->Q = (value >> 8) & 1;
  cpu->M = (value >> 9) & 1;
}

void refreshRegion(SH2Cpu* cpu) {
  uint32_t address = cpu->PC - 4;
  cpu->region.decoded = nullptr;  // for a bus that keeps no decoded words
  cpu->bus.getPR(&cpu->region, address);
  if (cpu->region.base == nullptr) {
    logFault(cpu, kFaultNoProgram, "no program memory at %08X, processor stopped", address);
    stop(cpu);
    return;
  }
  if (!cpu->decodedWords) cpu->region.decoded = nullptr;
  cpu->pcPage = address >> 24;
}

void enterException(SH2Cpu* cpu, uint32_t vector, uint32_t returnAddress, int cycles) {
  cpu->trace.standing = 0;
  uint32_t sr = composeSR(cpu);
  cpu->R[15] -= 4;
  write32(cpu, cpu->R[15], sr);
  cpu->R[15] -= 4;
  write32(cpu, cpu->R[15], returnAddress);
  cpu->PC = read32(cpu, cpu->VBR + vector * 4) + 4;
  cpu->sleeping = 0;
  refreshRegionIfMoved(cpu);
  cpu->cycleBalance += cycles;
}

void noteRead(SH2Cpu* cpu, uint32_t address, uint32_t size, uint32_t value) {
  SH2IdleTrace& t = cpu->trace;
  if (t.reads == kSH2TraceReads) {
    t.overflow = 1;
    return;
  }
  // The same read as the last pass recorded made here keeps what the bus
  // said of it: its kind and words go by the address alone.
  SH2TraceRead& read = t.read[t.reads++];
  if (read.address == address && read.size == size) {
    read.value = value;
    return;
  }
  read = SH2TraceRead{address, size, value, kSH2PeekNone, {nullptr, nullptr}};
}

// Every pass of the recorded loop from the same state, with the same values
// read and the same program, repeats the recorded one step for step, so the
// step after which the balance first reaches zero, and the state there, are
// found by arithmetic on the pass's cycle counts.
bool forwardIdle(SH2Cpu* cpu, int32_t at) {
  SH2IdleTrace& t = cpu->trace;
  if (!cpu->idleForward || !cpu->idleSkip || t.recording || cpu->slotOpcode != kNoSlot || cpu->cycleBalance >= 0)
    return false;
  const uint32_t* state = at < 0 ? t.head : t.step[at].state;
  if (!(at >= 0 && t.standing) && !sameState(state, cpu->R)) return false;
  if (!readsAsRecorded(cpu, at)) return false;
  forwardFrom(cpu, at);
  return true;
}

bool forwardAtLoopStart(SH2Cpu* cpu) {
  SH2IdleTrace& t = cpu->trace;
  if (t.restLeft > 0) {
    --t.restLeft;
    return false;
  }
  if (forwardIdle(cpu, -1)) {
    t.misses = 0;
    return true;
  }
  // A wait that did some work and came back with other registers (the
  // slave's refill of the PWM FIFO) is recorded again at once where the
  // slice leaves room for a pass: the pass proves itself, without the
  // watch's pass of comparison first. Refused, it leaves the watch as it
  // was. One whose reads differ is about to work.
  if (cpu->idleForward && cpu->idleSkip && !t.recording && cpu->slotOpcode == kNoSlot &&
      -(int64_t)cpu->cycleBalance > t.period && !sameState(t.head, cpu->R)) {
    const uint32_t pc = cpu->PC, refused = t.refusedPc;
    recordPass(cpu);
    if (t.pc == pc) {
      SH2IdleWatch& w = cpu->idle;
      w.provenPc = pc;
      w.strikePc = 0;
      w.pc = 0;
      forwardIdle(cpu, -1);
      return true;
    }
    t.refusedPc = refused;
    return cpu->PC != pc;  // elsewhere the pass's end is no arrival to watch
  }
  if (++t.misses == kMissesBeforeRest) {
    t.misses = 0;
    t.restLeft = kRestArrivals;
  }
  return false;
}

// Within one slice nothing but the processor itself changes what it reads,
// so a stretch of code that leaves the registers and the bus's hidden state
// as it found them, without a store, repeats exactly, at the same cost,
// until the slice ends. A pass that leaves the hidden state changed (a
// status bit that flips on every read, the alternating SDRAM wait) is
// compared over two passes, which bring it back. The skip stops short of
// the slice's end; the last passes are interpreted, so the slice ends on
// the same instruction with the same balance.
void watchLoop(SH2Cpu* cpu) {
  SH2IdleWatch& w = cpu->idle;
  const uint32_t pc = cpu->PC;
  if (cpu->trace.recording) return;  // the pass being recorded must run as it is
  if (pc == w.ignorePc) w.ignorePc = 0;  // its arrivals are used up
  if (pc != w.pc) {
    snapshot(cpu);
    return;
  }
  ++w.arrivals;
  if (cpu->busWrites == w.writes && sameState(w.state, cpu->R)) {
    const uint32_t hidden = hiddenState(cpu);
    if (hidden == w.hidden) {
      if (cpu->idleForward && pc != cpu->trace.refusedPc) {
        recordPass(cpu);
        w.provenPc = pc;
        w.strikePc = 0;
        w.pc = 0;
        if (cpu->trace.pc == pc) forwardIdle(cpu, -1);
        return;
      }
      const int32_t period = cpu->cycleBalance - w.balance;
      if (period > 0 && cpu->cycleBalance < 0)
        cpu->cycleBalance += (-cpu->cycleBalance - 1) / period * period;
      w.provenPc = w.ignorePc = pc;
      w.ignoreLeft = kUntilSliceEnd;
      w.strikePc = 0;
      w.pc = 0;
      return;
    }
    if (w.arrivals < 2) return;
  } else if (w.arrivals < 2 && cpu->busWrites == w.writes) {
    return;  // registers that alternate come back on the second pass
  }
  // Not idle: a loop that once was (it waits again after doing its work)
  // is watched afresh at once, any other is left alone for a while.
  if (pc == w.provenPc) {
    snapshot(cpu);
    return;
  }
  if (pc == w.strikePc) {
    if (w.strikes < kMaxStrikes) ++w.strikes;
  } else {
    w.strikePc = pc;
    w.strikes = 0;
  }
  w.ignorePc = pc;
  w.ignoreLeft = kRejectArrivals << w.strikes;
  w.pc = 0;
}

void afterLoad(SH2Cpu* cpu) {
  cpu->idle = SH2IdleWatch{};
  dropTrace(cpu);
  cSH2_ForgetCacheDecoded(cpu);
  cpu->pcPage = 255;
  cpu->bus.activateCpu(cpu);
  if (cpu->stopped) {
    stop(cpu);
    return;
  }
  refreshRegion(cpu);
}

void branchInSlot(SH2Cpu* cpu, uint32_t target, bool registerTarget) {
  cpu->PC = target + 4;
  if (registerTarget) refreshRegionIfMoved(cpu);
}

}  // namespace sh2

void cSH2_Init(SH2Cpu* cpu, int cpuId, int clockHz) {
  EMU_ASSERT(cpu != nullptr, kSource, "cpu!=NULL");
  if (!g_tableBuilt) buildOpcodeTable();
  std::memset(cpu, 0, sizeof(*cpu));
  cpu->cpuId = cpuId;
  cpu->clockHz = clockHz;
  for (int page = 0; page < 256; ++page) {
    cpu->readTable8[page] = readUnmapped8;
    cpu->readTable16[page] = readUnmapped16;
    cpu->readTable32[page] = readUnmapped32;
  }
  cpu->slotOpcode = sh2::kNoSlot;
  cpu->idleSkip = 1;
  cpu->blockMoves = 1;
  cpu->idleForward = 1;
  cpu->storeLoops = 1;
  cpu->decodedWords = 1;
  dropTrace(cpu);
  // Nothing runs before the first reset gives the processor a PC.
  stop(cpu);
}

void cSH2_Reset(SH2Cpu* cpu, bool manual) {
  EMU_ASSERT(cpu->bus.activateCpu, kSource, "cpu->bus.activateCpu");
  EMU_ASSERT(cpu->bus.getPR, kSource, "cpu->bus.getPR");
  EMU_ASSERT(cpu->bus.irqAck, kSource, "cpu->bus.irqAck");
  EMU_ASSERT(cpu->bus.write8, kSource, "cpu->bus.write8");
  EMU_ASSERT(cpu->bus.write16, kSource, "cpu->bus.write16");
  EMU_ASSERT(cpu->bus.write32, kSource, "cpu->bus.write32");
  cpu->bus.activateCpu(cpu);
  uint32_t base = manual ? 8 : 0;
  cpu->PC = sh2::read32(cpu, base) + 4;
  cpu->R[15] = sh2::read32(cpu, base + 4);
  cpu->MACH = cpu->MACL = cpu->PR = cpu->GBR = cpu->VBR = 0;
  cpu->irqPending = 0;
  cpu->cycleBalance = 0;
  std::memset(cpu->regs, 0, sizeof(cpu->regs));
  cpu->dreq[0] = cpu->dreq[1] = 0;
  cpu->onChipHeld = 0;
  cpu->sleeping = 0;
  cpu->stopped = 0;
  cpu->faultsLogged = 0;
  cpu->slotOpcode = sh2::kNoSlot;
  dropTrace(cpu);
  sh2::setSR(cpu, 0xF0);
  cpu->pcPage = 255;
  cpu->region = SH2ProgramRegion{reinterpret_cast<const uint8_t*>(kFaultWords), 0, nullptr};
  if (((cpu->PC - 4) >> 24) != 255) sh2::refreshRegion(cpu);
}

namespace {
// A null handler maps the pages back to the open-bus pattern.
void mapPages(SH2ReadHandler* table, int firstPage, int lastPage, SH2ReadHandler handler,
              SH2ReadHandler unmapped) {
  if (firstPage < 0) firstPage = 0;
  if (lastPage > 255) lastPage = 255;
  for (int page = firstPage; page <= lastPage; ++page) table[page] = handler ? handler : unmapped;
}
}  // namespace

void cSH2_MapRead8(SH2Cpu* cpu, int firstPage, int lastPage, SH2ReadHandler handler) {
  mapPages(cpu->readTable8, firstPage, lastPage, handler, readUnmapped8);
}
void cSH2_MapRead16(SH2Cpu* cpu, int firstPage, int lastPage, SH2ReadHandler handler) {
  mapPages(cpu->readTable16, firstPage, lastPage, handler, readUnmapped16);
}
void cSH2_MapRead32(SH2Cpu* cpu, int firstPage, int lastPage, SH2ReadHandler handler) {
  mapPages(cpu->readTable32, firstPage, lastPage, handler, readUnmapped32);
}

void cSH2_MapWrite(SH2Cpu* cpu, int size, int page, SH2WriteHandler handler) {
  if (page < 0 || page > 255) return;
  SH2WriteHandler* table = size == 1 ? cpu->writeTable8 : size == 2 ? cpu->writeTable16 : cpu->writeTable32;
  table[page] = handler;
}

void cSH2_Run(SH2Cpu* cpu, int cycles) {
  if (cpu->stopped) return;
  cpu->bus.activateCpu(cpu);
  if (cpu->wdtPeriod > 0) sh2::stepWatchdog(cpu, cycles);  // none without a period
  if (irqWaiting(cpu)) cSH2_CheckIrq(cpu);
  if (cpu->sleeping) return;
  cpu->cyclesRun += cycles;
  cpu->cycleBalance -= cycles;
  execute(cpu);
}

void cSH2_RunSynced(SH2Cpu* cpu, int cycles) {
  SH2Periodic& p = cpu->periodic;
  if (!p.enabled) {
    cSH2_Run(cpu, cycles);
    return;
  }
  if (cpu->stopped) return;
  cpu->bus.activateCpu(cpu);
  if (cpu->wdtPeriod > 0) sh2::stepWatchdog(cpu, cycles);  // none without a period
  cpu->cyclesRun += cycles;
  p.accumulated += cycles;
  int32_t d = p.accumulated - p.nextPoint;
  if (d >= 0) {
    // A timer that fell behind (a period shorter than the slice) still splits
    // the slice within it rather than running the processor far ahead.
    if (d > cycles) d = cycles;
    cycles -= d;
    if (!cpu->sleeping) {
      cpu->cycleBalance -= d;
      execute(cpu);
    }
    p.callback(p.context);
    p.nextPoint += p.period;
    if (p.accumulated > p.limit) {
      p.accumulated -= p.limit;
      p.nextPoint -= p.limit;
    }
  }
  if (irqWaiting(cpu)) cSH2_CheckIrq(cpu);
  if (!cpu->sleeping) {
    cpu->cycleBalance -= cycles;
    execute(cpu);
  }
}

void cSH2_SetPeriodicCallback(SH2Cpu* cpu, void (*callback)(void*), void* context, int period,
                              int limit, bool enable) {
  SH2Periodic& p = cpu->periodic;
  p.enabled = 0;
  p.accumulated = 0;
  p.nextPoint = 0;
  if (callback == nullptr || limit == 0) return;
  p.enabled = enable ? 1 : 0;
  p.callback = callback;
  p.context = context;
  p.period = period;
  p.nextPoint = period;
  p.limit = limit;
}

void cSH2_CheckIrq(SH2Cpu* cpu) {
  if (cpu->stopped) return;
  uint32_t pending = cpu->irqPending & 0xFFFE;
  uint32_t level = pending ? 31 - __builtin_clz(pending) : 0;
  if (cpu->onChipHeld && sh2::takeHeldOnChip(cpu, level)) return;
  if (level == 0 || level <= cpu->I) return;
  sh2::enterException(cpu, 64 + level / 2, cpu->PC - 4, 13);
  cpu->I = level;
  cpu->bus.irqAck((int)level);
}

void cSH2_SetIdleSkip(SH2Cpu* cpu, bool on) {
  cpu->idleSkip = on ? 1 : 0;
  cpu->idle = SH2IdleWatch{};
  dropTrace(cpu);
}

void cSH2_SetIdleForward(SH2Cpu* cpu, bool on) {
  cpu->idleForward = on ? 1 : 0;
  dropTrace(cpu);
}

void cSH2_SetStoreLoops(SH2Cpu* cpu, bool on) { cpu->storeLoops = on ? 1 : 0; }

void cSH2_MapStoreRun(SH2Cpu* cpu, int page, SH2StoreRun run, int wordCycles) {
  if (page < 0 || page > 255) return;
  cpu->storeRuns[page] = run;
  cpu->storeRunCycles[page] = (uint8_t)wordCycles;
}

void cSH2_SetDecodedWords(SH2Cpu* cpu, bool on) {
  cpu->decodedWords = on ? 1 : 0;
  if (cpu->stopped || cpu->pcPage == 255) return;
  cpu->bus.activateCpu(cpu);
  sh2::refreshRegion(cpu);
}

void cSH2_ForgetCacheDecoded(SH2Cpu* cpu) { std::memset(cpu->cacheDecoded, 0, sizeof(cpu->cacheDecoded)); }

void cSH2_SetBlockMoves(SH2Cpu* cpu, bool on) { cpu->blockMoves = on ? 1 : 0; }

void cSH2_IllegalInstruction(SH2Cpu* cpu) {
  cpu->stopped = 1;
  sh2::enterException(cpu, 4, cpu->PC - 4, 14);
  if (cpu->cycleBalance < 0) cpu->cycleBalance = 0;
}
