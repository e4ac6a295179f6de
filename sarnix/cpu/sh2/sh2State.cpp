// The SH-2's saved state: one list of fields, written and read by the same walk.

#include <algorithm>

#include "sarnix/EmuAssert.h"
#include "sarnix/StateFields.h"
#include "sarnix/cpu/sh2/sh2Internal.h"

namespace {

constexpr const char* kSource = "sarnix/cpu/cSH2";
// Between slices a balance is at most a slice's overshoot and the run count a
// frame's cycles; far outside that they could only overflow later arithmetic.
constexpr int32_t kCycleLimit = 1 << 24;
// The longest watchdog count step (the on-chip module's own table).
constexpr int32_t kWatchdogLongest = 8192;
// A timer period is a 12-bit PWM cycle.
constexpr int32_t kPeriodLimit = 0xFFF;

template <class Io, class Cpu> void fields(Io& io, Cpu& c) {
  io(c.cache);
  io(c.regs);
  io(c.R);
  io(c.MACH);
  io(c.MACL);
  io(c.PR);
  io(c.PC);
  io(c.GBR);
  io(c.VBR);
  io(c.SR);
  io(c.M);
  io(c.Q);
  io(c.I);
  io(c.S);
  io(c.T);
  io(c.opcode);
  io(c.slotOpcode);
  io(c.irqPending);
  io(c.cycleBalance);
  io(c.cyclesRun);
  io(c.dreq);
  io(c.sleeping);
  io(c.stopped);
  io(c.periodic.period);
  io(c.periodic.accumulated);
  io(c.periodic.nextPoint);
  io(c.periodic.enabled);
  io(c.wdtPeriod);
  io(c.wdtAccumulated);
  io(c.faultsLogged);
  io(c.dmaBusy);
  io(c.onChipHeld);
  io(c.busWrites);
}

uint8_t flag(uint32_t v) { return v != 0 ? 1 : 0; }

void holdToRange(SH2Cpu& c) {
  c.M &= 1;
  c.Q &= 1;
  c.S &= 1;
  c.T &= 1;
  c.I &= 15;
  c.SR &= 0x3F3;
  c.opcode &= 0xFFFF;
  if (c.slotOpcode != sh2::kNoSlot) c.slotOpcode &= 0xFFFF;
  c.cycleBalance = std::clamp(c.cycleBalance, -kCycleLimit, kCycleLimit);
  c.cyclesRun = std::clamp(c.cyclesRun, -kCycleLimit, kCycleLimit);
  for (uint8_t& line : c.dreq) line = flag(line);
  for (uint8_t& busy : c.dmaBusy) busy = flag(busy);
  c.sleeping = flag(c.sleeping);
  c.stopped = flag(c.stopped);
  SH2Periodic& p = c.periodic;
  p.period = std::clamp(p.period, 0, kPeriodLimit);
  p.accumulated = std::clamp(p.accumulated, -kCycleLimit, kCycleLimit);
  p.nextPoint = std::clamp(p.nextPoint, -kCycleLimit, kCycleLimit);
  // Only a processor wired to a timer has one to run.
  p.enabled = p.callback != nullptr && p.limit != 0 ? flag(p.enabled) : 0;
  c.wdtPeriod = std::clamp(c.wdtPeriod, 0, kWatchdogLongest);
  c.wdtAccumulated = c.wdtPeriod > 0 ? std::clamp(c.wdtAccumulated, 0, c.wdtPeriod - 1) : 0;
}

}  // namespace

void cSH2_GetState(const SH2Cpu* cpu, uint8_t* block) {
  EMU_ASSERT(cpu != nullptr && block != nullptr, kSource, "cpu!=NULL && block!=NULL");
  statefields::Writer out(block);
  fields(out, *cpu);
  EMU_ASSERT(out.at() == block + kSH2StateSize, kSource, "kSH2StateSize");
}

void cSH2_SetState(SH2Cpu* cpu, const uint8_t* block) {
  EMU_ASSERT(cpu != nullptr && block != nullptr, kSource, "cpu!=NULL && block!=NULL");
  EMU_ASSERT(cpu->bus.activateCpu && cpu->bus.getPR, kSource, "cpu->bus.activateCpu && cpu->bus.getPR");
  statefields::Reader in(block);
  fields(in, *cpu);
  EMU_ASSERT(in.at() == block + kSH2StateSize, kSource, "kSH2StateSize");
  holdToRange(*cpu);
  sh2::afterLoad(cpu);
}
