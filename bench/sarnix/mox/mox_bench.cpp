// Unpaced frames with the add-on on, real time being 60 frames a second:
// - the whole console through the C interface, running the busy add-on
//   cartridge (the master redraws pictures without pause, the slave feeds the
//   PWM), sound on;
// - the add-on's share alone: both SH-2s in a CPU-bound loop for the whole
//   frame in the frame loop's slices, the PWM timer, the H and V interrupts
//   and the frame-buffer compositor on every displayed line;
// - the add-on's share with the processors handing work to each other, each
//   polling a shared word or a register while the other works.
// Each runs with busy-wait skipping off (/0, the baseline of the same run)
// and on (/1).

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/sarnixMox.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace {

bool noBlank() { return false; }

void realTimeCounters(benchmark::State& state) {
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["x real time"] =
      benchmark::Counter((double)state.iterations() / 60.0, benchmark::Counter::kIsRate);
}

void BM_MoxConsoleFrameUnpaced(benchmark::State& state) {
  std::vector<uint8_t> rom, blob;
  std::string error;
  if (!ReadCartridgeFile(VR_MOX_BUSY_ROM, rom, error) ||
      !PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), {}, blob, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  EmuConfigure();
  EmuHost().DisableAudioDevice();
  if (!EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size()))) {
    state.SkipWithError("the busy add-on cartridge was refused");
    return;
  }
  EmuHost().Console().setBusyWaitSkip(state.range(0) != 0);
  for (int i = 0; i < 30; ++i) EmuRunFrameUnpaced();  // the add-on is on and drawing
  for (auto _ : state) EmuRunFrameUnpaced();
  realTimeCounters(state);
}
BENCHMARK(BM_MoxConsoleFrameUnpaced)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void romWord(std::vector<uint8_t>& rom, uint32_t address, uint16_t value) {
  rom[address ^ 1] = (uint8_t)(value >> 8);
  rom[(address + 1) ^ 1] = (uint8_t)value;
}

// Both processors start at their program in ROM with the given registers.
struct AddOn {
  std::vector<uint8_t> rom = std::vector<uint8_t>(4u << 20, 0);
  std::unique_ptr<SuperMox> mox = std::make_unique<SuperMox>();
  std::vector<uint32_t> frame = std::vector<uint32_t>(320 * 224);
  std::vector<int32_t> left = std::vector<int32_t>(800), right = std::vector<int32_t>(800);

  void program(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
      romWord(rom, address, w);
      address += 2;
    }
  }
  void start(bool skip, uint32_t masterPc, uint32_t slavePc) {
    SuperMox::init(mox.get(), rom.data(), true, 44100);
    VdpMox::init(&mox->vdp, noBlank, noBlank);
    SuperMox::reset(mox.get());
    SuperMox::write16From68k(mox.get(), 0x00, 0x8001);  // enabled, video to the SH-2s
    for (SH2Cpu* cpu : {&mox->master, &mox->slave}) {
      cpu->PC = (cpu->cpuId == 0 ? masterPc : slavePc) + 4;
      cpu->region = SH2ProgramRegion{rom.data(), 0x3FFFFF, nullptr};
      cpu->pcPage = 0x02;
      cpu->sleeping = 0;
      cSH2_SetIdleSkip(cpu, skip);
    }
    VdpMox::writeReg16(&mox->vdp, 0x00, 1);  // packed pixels
    SuperMox::write16From68k(mox.get(), 0x32, 1047);
    SuperMox::write16From68k(mox.get(), 0x30, 0x0005);
  }
  // One frame in the console's add-on slices.
  void frameOfSlices() {
    SuperMox::frameStart(mox.get());
    for (int line = 0; line < 262; ++line) {
      SuperMox::runSlice(mox.get(), 90 * 9);
      if (line < 224) VdpMox::renderLine(&mox->vdp, frame.data() + line * 320, line);
      SuperMox::stepHInt(mox.get());
      if (line == 224) {
        VdpMox::vblankStart(&mox->vdp);
        SuperMox::raiseVInt(mox.get());
      }
      for (int s = 0; s < 6; ++s) SuperMox::runSlice(mox.get(), 90);
      SuperMox::runSlice(mox.get(), 114);
    }
    SuperMox::mixPwm(mox.get(), left.data(), right.data());
  }
  bool running() const {
    return !mox->master.stopped && !mox->slave.stopped && !mox->master.sleeping && !mox->slave.sleeping;
  }
};

void BM_MoxFramesPerSecond(benchmark::State& state) {
  AddOn a;
  // Both processors run from ROM, drawing into the frame buffer and SDRAM:
  //   MOV.L @R1,R2; ADD R2,R3; MOV.W R3,@R4; ADD #2,R4; MOV.L R3,@R5; DT R6; BRA top; XOR R3,R7
  a.program(0x1000, {0x6212, 0x332C, 0x2431, 0x7402, 0x2532, 0x4610, 0xAFF8, 0x273A});
  a.start(state.range(0) != 0, 0x02001000, 0x02001000);
  for (SH2Cpu* cpu : {&a.mox->master, &a.mox->slave}) {
    cpu->R[1] = 0x26000000;
    cpu->R[4] = 0x24000200;
    cpu->R[5] = 0x26001000 + 0x100 * (uint32_t)cpu->cpuId;
  }
  for (auto _ : state) a.frameOfSlices();
  benchmark::DoNotOptimize(a.frame.data());
  if (!a.running()) state.SkipWithError("an SH-2 left the benchmark loop");
  realTimeCounters(state);
}
BENCHMARK(BM_MoxFramesPerSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MoxHandshakeFrames(benchmark::State& state) {
  AddOn a;
  // The master counts a round in R8, hands it to the slave through an SDRAM
  // word (R1), polls the flag byte in communication port 0 (its address
  // loaded PC-relative on every pass), clears it and draws 40 pixels.
  a.program(0x1000, {
                        0x7801,          // top:  ADD #1,R8
                        0x2182,          //       MOV.L R8,@R1
                        0xD207,          // wait: MOV.L @(port,PC),R2
                        0x8421,          //       MOV.B @(1,R2),R0
                        0xC801,          //       TST #1,R0
                        0x89FB,          //       BT wait
                        0xE000,          //       MOV #0,R0
                        0x8021,          //       MOV.B R0,@(1,R2)
                        0x6493,          //       MOV R9,R4
                        0xE628,          //       MOV #40,R6
                        0x2431,          // draw: MOV.W R3,@R4
                        0x7402,          //       ADD #2,R4
                        0x4610,          //       DT R6
                        0x8BFB,          //       BF draw
                        0xAFF0, 0x0009,  //       BRA top; NOP
                        0x0009, 0x0009,  //
                        0x2000, 0x4020,  // port: communication port 0
                    });
  // The slave polls the SDRAM word for a new round, fills 40 longs of SDRAM
  // and raises the flag.
  a.program(0x1100, {
                        0x6012,          // wait: MOV.L @R1,R0
                        0x3080,          //       CMP/EQ R8,R0
                        0x89FC,          //       BT wait
                        0x6803,          //       MOV R0,R8
                        0xE628,          //       MOV #40,R6
                        0x2532,          // fill: MOV.L R3,@R5
                        0x336C,          //       ADD R6,R3
                        0x4610,          //       DT R6
                        0x8BFB,          //       BF fill
                        0xD203,          //       MOV.L @(port,PC),R2
                        0xE001,          //       MOV #1,R0
                        0x8021,          //       MOV.B R0,@(1,R2)
                        0xAFF2, 0x0009,  //       BRA wait; NOP
                        0x0009, 0x0009,  //
                        0x2000, 0x4020,  // port: communication port 0
                    });
  a.start(state.range(0) != 0, 0x02001000, 0x02001100);
  for (SH2Cpu* cpu : {&a.mox->master, &a.mox->slave}) {
    cpu->R[1] = 0x26000000;
    cpu->R[5] = 0x26001000;
    cpu->R[8] = 0;
    cpu->R[9] = 0x24000200;
  }
  for (auto _ : state) a.frameOfSlices();
  benchmark::DoNotOptimize(a.frame.data());
  if (!a.running() || a.mox->master.R[8] < 2 * state.iterations())
    state.SkipWithError("the processors stopped handing work over");
  state.counters["rounds/frame"] = (double)a.mox->master.R[8] / (double)state.iterations();
  realTimeCounters(state);
}
BENCHMARK(BM_MoxHandshakeFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
