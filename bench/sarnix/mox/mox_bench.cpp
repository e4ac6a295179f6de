// Unpaced frames with the add-on on, real time being 60 frames a second:
// - the whole console through the C interface, running the busy add-on
//   cartridge (the master redraws pictures without pause, the slave feeds the
//   PWM), sound on;
// - the add-on's share alone: both SH-2s in a CPU-bound loop for the whole
//   frame in the frame loop's slices, the PWM timer, the H and V interrupts
//   and the frame-buffer compositor on every displayed line.

#include <benchmark/benchmark.h>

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
  for (int i = 0; i < 30; ++i) EmuRunFrameUnpaced();  // the add-on is on and drawing
  for (auto _ : state) EmuRunFrameUnpaced();
  realTimeCounters(state);
}
BENCHMARK(BM_MoxConsoleFrameUnpaced)->Unit(benchmark::kMillisecond);

void romWord(std::vector<uint8_t>& rom, uint32_t address, uint16_t value) {
  rom[address ^ 1] = (uint8_t)(value >> 8);
  rom[(address + 1) ^ 1] = (uint8_t)value;
}

void BM_MoxFramesPerSecond(benchmark::State& state) {
  std::vector<uint8_t> rom(4u << 20, 0);
  // Both processors run from ROM, drawing into the frame buffer and SDRAM:
  //   MOV.L @R1,R2; ADD R2,R3; MOV.W R3,@R4; ADD #2,R4; MOV.L R3,@R5; DT R6; BRA top; XOR R3,R7
  const uint16_t loop[] = {0x6212, 0x332C, 0x2431, 0x7402, 0x2532, 0x4610, 0xAFF8, 0x273A};
  for (uint32_t i = 0; i < 8; ++i) romWord(rom, 0x1000 + 2 * i, loop[i]);
  auto mox = std::make_unique<SuperMox>();
  SuperMox::init(mox.get(), rom.data(), true, 44100);
  VdpMox::init(&mox->vdp, noBlank, noBlank);
  SuperMox::reset(mox.get());
  SuperMox::write16From68k(mox.get(), 0x00, 0x8001);  // enabled, video to the SH-2s
  for (SH2Cpu* cpu : {&mox->master, &mox->slave}) {
    cpu->PC = 0x02001000 + 4;
    cpu->region = SH2ProgramRegion{rom.data(), 0x3FFFFF};
    cpu->pcPage = 0x02;
    cpu->sleeping = 0;
    cpu->R[1] = 0x26000000;
    cpu->R[4] = 0x24000200;
    cpu->R[5] = 0x26001000 + 0x100 * (uint32_t)cpu->cpuId;
  }
  VdpMox::writeReg16(&mox->vdp, 0x00, 1);  // packed pixels
  SuperMox::write16From68k(mox.get(), 0x32, 1047);
  SuperMox::write16From68k(mox.get(), 0x30, 0x0005);
  std::vector<uint32_t> frame(320 * 224);
  std::vector<int32_t> left(800), right(800);
  for (auto _ : state) {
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
  benchmark::DoNotOptimize(frame.data());
  if (mox->master.stopped || mox->slave.stopped || mox->master.sleeping || mox->slave.sleeping)
    state.SkipWithError("an SH-2 left the benchmark loop");
  realTimeCounters(state);
}
BENCHMARK(BM_MoxFramesPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
