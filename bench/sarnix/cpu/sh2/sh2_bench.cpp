// SH-2 interpreter speed on a CPU-bound loop: loads, stores, arithmetic and a
// delayed branch, run in the add-on's 90-cycle slices; with busy-wait
// skipping off (/0) and on (/1), which this loop must not slow down.

#include <benchmark/benchmark.h>

#include "sarnix/cpu/cSH2.h"
#include "tests/sarnix/cpu/sh2/sh2TestBus.h"

namespace {

// Nine instructions, ten cycles a pass.
constexpr uint16_t kLoop[] = {
    0x6212,  // MOV.L @R1,R2
    0x332C,  // ADD R2,R3
    0x4300,  // SHLL R3
    0x263A,  // XOR R3,R6
    0x2432,  // MOV.L R3,@R4
    0x4510,  // DT R5
    0x372E,  // ADDC R2,R7
    0xAFF7,  // BRA to the top
    0x7201,  // ADD #1,R2 (slot)
};
constexpr int kSlice = 90;
constexpr int kSlicesPerFrame = 16 * 262;  // an add-on line is 16 slices

void BM_Sh2InstructionsPerSecond(benchmark::State& state) {
  static SH2Cpu cpu;
  sh2test::setUpMachine(&cpu);
  cSH2_SetIdleSkip(&cpu, state.range(0) != 0);
  uint32_t address = sh2test::kCodeBase;
  for (uint16_t word : kLoop) {
    sh2test::poke16(address, word);
    address += 2;
  }
  cpu.R[1] = 0x2000;
  cpu.R[4] = 0x3000;
  int64_t cycles = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSlicesPerFrame; ++i) cSH2_Run(&cpu, kSlice);
    cycles += (int64_t)kSlicesPerFrame * kSlice;
  }
  benchmark::DoNotOptimize(cpu.R[3]);
  state.counters["instructions/s"] =
      benchmark::Counter((double)cycles * 9 / 10, benchmark::Counter::kIsRate);
  state.counters["cycles/s"] = benchmark::Counter((double)cycles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sh2InstructionsPerSecond)->Arg(0)->Arg(1);

}  // namespace
