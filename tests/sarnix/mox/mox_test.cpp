// The Mox add-on: enabling and the SH-2 reset release, the boot programs, the
// FIFO with its DMA, the SH-2 bus map and costs, interrupts, PWM sound and the
// frame-buffer video.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <random>
#include <vector>

#include "sarnix/bus/memSH2.h"
#include "sarnix/sarnixMox.h"
#include "utils/CartridgeHeader.h"

namespace {

constexpr uint32_t SAR0 = 0xFFFFFF80, DAR0 = 0xFFFFFF84, TCR0 = 0xFFFFFF88, CHCR0 = 0xFFFFFF8C;
constexpr uint32_t DMAOR = 0xFFFFFFB0;

bool noBlank() { return false; }

class Mox : public ::testing::Test {
 protected:
  void SetUp() override {
    rom.assign(4u << 20, 0);
    mox = std::make_unique<SuperMox>();
    SuperMox::init(mox.get(), rom.data(), true, 44100);
    VdpMox::init(&mox->vdp, noBlank, noBlank);
    mox->onEnable = [](void* c) { ++*static_cast<int*>(c); };
    mox->onEnableContext = &enables;
    SuperMox::reset(mox.get());
  }

  void romWord(uint32_t address, uint16_t value) {
    rom[address ^ 1] = (uint8_t)(value >> 8);
    rom[(address + 1) ^ 1] = (uint8_t)value;
  }
  void romLong(uint32_t address, uint32_t value) {
    romWord(address, (uint16_t)(value >> 16));
    romWord(address + 2, (uint16_t)value);
  }
  uint16_t sdramWord(uint32_t offset) const { return mox->sdram[(offset & 0x3FFFF) >> 1]; }

  // A bus access made by one processor, with the cycles it cost.
  uint32_t read(SH2Cpu* cpu, int size, uint32_t address, int* cost = nullptr) {
    MemSH2SetActiveCPU(cpu);
    int32_t before = cpu->cycleBalance;
    uint32_t v = size == 1   ? cpu->readTable8[address >> 24](address)
                 : size == 2 ? cpu->readTable16[address >> 24](address)
                             : cpu->readTable32[address >> 24](address);
    if (cost) *cost = cpu->cycleBalance - before;
    return v;
  }
  void write16(SH2Cpu* cpu, uint32_t address, uint16_t value) {
    MemSH2SetActiveCPU(cpu);
    MemSH2Write16(address, value);
  }
  void enable() {
    SuperMox::write16From68k(mox.get(), 0x00, 0x0001);
    SuperMox::write8From68k(mox.get(), 0x01, 0x03);
  }
  void runFrames(int frames) {
    for (int f = 0; f < frames; ++f) {
      SuperMox::frameStart(mox.get());
      for (int s = 0; s < 262 * 16; ++s) SuperMox::runSlice(mox.get(), 90);
    }
  }

  std::vector<uint8_t> rom;
  std::unique_ptr<SuperMox> mox;
  int enables = 0;
};

TEST_F(Mox, EnablingThenReleasingTheResetStartsBothProcessorsOnce) {
  SuperMox::write16From68k(mox.get(), 0x00, 0x0001);
  EXPECT_EQ(enables, 1);
  EXPECT_EQ(SuperMox::readSysReg16(mox.get(), 0x4000) & 0x0200, 0x0200);  // ADEN seen by the SH-2s
  mox->master.R[0] = 0x1234;
  SuperMox::write8From68k(mox.get(), 0x01, 0x03);
  // Both start from their manual-reset vectors in the built boot programs.
  EXPECT_EQ(mox->master.PC - 4, (uint32_t)mox->bootRomMaster[5]);
  EXPECT_EQ(mox->master.R[15], 0x06040000u);
  EXPECT_EQ(mox->slave.R[15], 0x0603F000u);
  mox->master.R[15] = 0;
  SuperMox::write8From68k(mox.get(), 0x01, 0x03);
  EXPECT_EQ(mox->master.R[15], 0u);  // the second release does nothing
  SuperMox::write16From68k(mox.get(), 0x00, 0x0001);
  EXPECT_EQ(enables, 1);
}

// The cartridge header the boot programs read at ROM 0x3C0.
struct BootHeader {
  uint32_t source = 0x1000, destination = 0x06000000, length = 0x20;
  uint32_t masterEntry = 0x06000000, slaveEntry = 0x06000010;
  uint32_t masterVbr = 0x06000100, slaveVbr = 0x06000200;
};

constexpr uint32_t kMOk = 0x4D5F4F4B, kSOk = 0x535F4F4B, kSder = 0x53444552, kSqer = 0x53514552;

class MoxBoot : public Mox {
 protected:
  void SetUp() override {
    Mox::SetUp();
    const uint16_t program[] = {
        // master: MOV #0x11,R0; MOV.L @(2,PC),R1; MOV.W R0,@R1; BRA self; NOP; pad; .long 0x2000402C
        0xE011, 0xD102, 0x2101, 0xAFFE, 0x0009, 0x0009, 0x2000, 0x402C,
        // slave: the same with #0x22 into 0x2000402E
        0xE022, 0xD102, 0x2101, 0xAFFE, 0x0009, 0x0009, 0x2000, 0x402E};
    for (uint32_t i = 0; i < 16; ++i) romWord(0x1000 + 2 * i, program[i]);
  }
  void header(const BootHeader& h) {
    const uint32_t fields[] = {h.source, h.destination, h.length, h.masterEntry, h.slaveEntry, h.masterVbr, h.slaveVbr};
    for (uint32_t i = 0; i < 7; ++i) romLong(0x3D4 + 4 * i, fields[i]);
  }
  uint32_t comm(uint32_t offset) const {
    return ((uint32_t)mox->commPorts[offset / 2] << 16) | mox->commPorts[offset / 2 + 1];
  }
};

TEST_F(MoxBoot, BootProgramsCopyTheCartridgeProgramAndStartBothProcessors) {
  header(BootHeader{});
  runFrames(1);  // powered on, asleep until the release
  EXPECT_TRUE(mox->master.sleeping);
  enable();
  runFrames(1);
  EXPECT_EQ(comm(0), kMOk);
  EXPECT_EQ(comm(4), kSOk);
  EXPECT_EQ(mox->commPorts[6], 0x11);
  EXPECT_EQ(mox->commPorts[7], 0x22);
  EXPECT_EQ(sdramWord(0), 0xE011);
  EXPECT_EQ(sdramWord(0x1E), 0x402E);
  EXPECT_EQ(sdramWord(0x20), 0u);  // no more than the header says
  EXPECT_EQ(mox->master.VBR, 0x06000100u);
  EXPECT_EQ(mox->slave.VBR, 0x06000200u);
  EXPECT_EQ(mox->master.I, 15u);
  EXPECT_EQ(mox->slave.I, 15u);
  EXPECT_EQ(mox->master.R[15], 0x06040000u);
  EXPECT_EQ(mox->slave.R[15], 0x0603F000u);
  EXPECT_FALSE(mox->master.stopped);
  EXPECT_FALSE(mox->slave.stopped);
  // Neither the frame buffer nor the video was touched.
  EXPECT_EQ(mox->shControl & 0x8000, 0);
  EXPECT_EQ(mox->vdp.mode, 0u);
}

TEST_F(MoxBoot, AProgramReachingTheTopOfSdramGetsItsStacksBelowIt) {
  BootHeader h;
  h.destination = 0x0603E800;  // the SDRAM offset is what counts
  h.length = 0x1000;
  h.masterEntry = 0x0603E800;
  h.slaveEntry = 0x0603E810;
  header(h);
  enable();
  runFrames(1);
  EXPECT_EQ(sdramWord(0x3E800), 0xE011);
  EXPECT_EQ(mox->master.R[15], 0x0603E800u);
  EXPECT_EQ(mox->slave.R[15], 0x0603D800u);
  EXPECT_EQ(mox->commPorts[6], 0x11);
  EXPECT_EQ(mox->commPorts[7], 0x22);
}

// Fields that describe no program: the master reports "SDER" before anything
// is copied, and both processors sleep for good.
TEST_F(MoxBoot, HeaderFieldsOutsideRomAndSdramAreReportedAndNothingRuns) {
  struct Case {
    const char* name;
    void (*change)(BootHeader&);
  };
  const Case cases[] = {
      {"no length", [](BootHeader& h) { h.length = 0; }},
      {"odd source", [](BootHeader& h) { h.source = 0x1001; }},
      {"source past the ROM", [](BootHeader& h) { h.source = 0x3FFFF0; }},
      {"length past the ROM", [](BootHeader& h) { h.length = 0xFFFFFFF0; }},
      {"length past the SDRAM", [](BootHeader& h) { h.destination = 0x0603FFF0; }},
      {"master entry off the bus", [](BootHeader& h) { h.masterEntry = 0x04000000; }},
      {"odd slave entry", [](BootHeader& h) { h.slaveEntry = 0x06000011; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuperMox::reset(mox.get());
    BootHeader h;
    c.change(h);
    header(h);
    enable();
    runFrames(1);
    EXPECT_EQ(comm(0), kSder);
    EXPECT_EQ(comm(4), 0u);
    EXPECT_EQ(sdramWord(0), 0u);
    EXPECT_EQ(mox->commPorts[6], 0);
    EXPECT_TRUE(mox->master.sleeping);
    EXPECT_TRUE(mox->slave.sleeping);
  }
}

// With the ROM's checksum word set, the master hands over the sum of the
// ROM's words from 0x200 to the ROM end and waits until the 68000 takes it.
TEST_F(MoxBoot, ChecksumIsHandedToThe68000BeforeTheProgramStarts) {
  header(BootHeader{});
  romWord(0x18E, 0xFFFF);
  romLong(0x1A4, 0x1FFF);  // the ROM's last byte
  uint16_t sum = 0;
  for (uint32_t a = 0x200; a < 0x2000; a += 2) sum = (uint16_t)(sum + ((rom[a ^ 1] << 8) | rom[(a + 1) ^ 1]));
  romWord(0x1F0, 0x7777);  // below the range: not summed
  ASSERT_NE(sum, 0);
  enable();
  runFrames(2);
  EXPECT_EQ(mox->commPorts[4], sum);  // communication register 8
  EXPECT_NE(comm(0), kMOk);
  EXPECT_EQ(mox->commPorts[6], 0);
  SuperMox::write16From68k(mox.get(), 0x28, 0);  // taken
  runFrames(1);
  EXPECT_EQ(comm(0), kMOk);
  EXPECT_EQ(mox->commPorts[6], 0x11);
  EXPECT_EQ(mox->commPorts[7], 0x22);
}

TEST_F(MoxBoot, AChecksumRangeOutsideTheRomIsReported) {
  header(BootHeader{});
  romWord(0x18E, 0x1234);
  for (uint32_t end : {0x400000u, 0x100u}) {
    SuperMox::reset(mox.get());
    romLong(0x1A4, end);
    enable();
    runFrames(1);
    EXPECT_EQ(comm(0), kSqer) << end;
    EXPECT_EQ(mox->commPorts[4], 0) << end;
    EXPECT_TRUE(mox->slave.sleeping) << end;
  }
}

int bootFuzzRuns(int normal) {
  const char* env = std::getenv("VR_MOX_BOOT_FUZZ_RUNS");
  return env ? std::max(1, std::atoi(env)) : normal;
}

// Headers of any content: the master starts the program only from fields that
// fit ROM and SDRAM, reports the rest, and the host never suffers.
TEST_F(MoxBoot, RandomHeadersEitherBootOrAreReported) {
  std::mt19937 rng(48);
  // Mostly values near the edges (the first ones fit), now and then anything.
  auto pick = [&](std::initializer_list<uint32_t> edges) {
    if (rng() % 4 == 0) return (uint32_t)rng();
    return edges.begin()[rng() % 3 ? 0 : rng() % edges.size()];
  };
  int booted = 0, reported = 0;
  const int runs = bootFuzzRuns(120);
  for (int run = 0; run < runs; ++run) {
    SuperMox::reset(mox.get());
    BootHeader h;
    h.source = pick({0x1000, 0, 0x3FFFE0, 0x400000, 0x1001});
    h.destination = pick({0x06000000, 0x0603FFE0, 0x26000000, 0x0603E800, 0});
    h.length = rng() % 3 ? rng() % 0x400 : pick({0, 1, 0x20, 0x40000, 0x40001, 0x400000, 0xFFFFFFFF});
    h.masterEntry = pick({0x06000000, 0x02001000, 0x22001000, 0x04000000, 0x06000001, 0});
    h.slaveEntry = pick({0x06000010, 0x26000010, 0xC0000000, 0xFFFFFFFE});
    header(h);
    romWord(0x18E, (uint16_t)(rng() % 4 ? 0 : rng()));
    romLong(0x1A4, pick({0x1FFF, 0x1FF, 0x200, 0x3FFFFF, 0x400000}));
    enable();
    runFrames(1);
    const uint32_t said = comm(0);
    ASSERT_TRUE(said == kMOk || said == kSder || said == kSqer || said == 0) << std::hex << said << " run " << run;
    // The app's own check of the header gives the boot program's verdict
    // (0: the master waits for the 68000's checksum answer after its checks).
    std::vector<uint8_t> head(kAddOnHeaderEnd);
    for (uint32_t i = 0; i < kAddOnHeaderEnd; ++i) head[i] = rom[i ^ 1];
    std::string reason;
    bool checksumRange = false;
    const bool accepted = CheckAddOnHeader(head.data(), head.size(), reason, &checksumRange);
    EXPECT_EQ(accepted, said == kMOk || said == 0) << std::hex << said << " run " << std::dec << run << ": " << reason;
    if (!accepted) { EXPECT_EQ(checksumRange, said == kSqer) << "run " << run << ": " << reason; }
    booted += said == kMOk;
    reported += said == kSder || said == kSqer;
    if (said == kMOk) {
      const uint64_t rounded = ((uint64_t)h.length + 1) & ~1ull;
      auto entryOk = [](uint32_t e) { return (e & 1) == 0 && (((e >> 24) & 0xDF) == 0x02 || ((e >> 24) & 0xDF) == 0x06); };
      EXPECT_TRUE(rounded != 0 && h.source + rounded <= 0x400000 && (h.destination & 0x3FFFF) + rounded <= 0x40000 &&
                  ((h.source | h.destination) & 1) == 0 && entryOk(h.masterEntry) && entryOk(h.slaveEntry))
          << "run " << run;
      EXPECT_EQ(sdramWord(h.destination & 0x3FFFF), (uint32_t)((rom[h.source ^ 1] << 8) | rom[(h.source + 1) ^ 1]))
          << "run " << run;
    } else if (said == kSder) {
      EXPECT_TRUE(mox->master.sleeping);
      for (uint32_t a = 0; a < 0x40000; a += 0x1000) ASSERT_EQ(sdramWord(a), 0u) << "run " << run;
    }
    for (uint32_t a : {0x18Eu, 0x1A4u, 0x1A6u}) romWord(a, 0);
  }
  EXPECT_GT(booted, runs / 20);
  EXPECT_GT(reported, runs / 20);
}

TEST_F(Mox, BootImagesLoadFromAFolderOrAreRefusedWhole) {
  const auto folder = std::filesystem::temp_directory_path() / ("mox_boot_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto put = [&](const char* name, size_t size, char fill) {
    std::ofstream(folder / name, std::ios::binary) << std::string(size, fill);
  };
  put("mox_master.bin", 0x800, '\x11');
  put("mox_slave.bin", 0x400, '\x22');
  put("mox_vectors.bin", 0x101, '\x33');  // one byte too many
  const uint16_t before = mox->bootRomMaster[0];
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(SuperMox::loadBootImages(mox.get(), folder.c_str()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("too large"), std::string::npos);
  EXPECT_EQ(mox->bootRomMaster[0], before);  // nothing taken from a refused set

  put("mox_vectors.bin", 0x100, '\x33');
  EXPECT_TRUE(SuperMox::loadBootImages(mox.get(), folder.c_str()));
  EXPECT_EQ(mox->bootRomMaster[0], 0x1111);
  EXPECT_EQ(mox->bootRomSlave[0x1FF], 0x2222);
  EXPECT_EQ(mox->vectors68k[0], 0x3333);
  std::filesystem::remove_all(folder);

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(SuperMox::loadBootImages(mox.get(), folder.c_str()));  // gone
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
  EXPECT_TRUE(SuperMox::loadBootImages(mox.get(), nullptr));  // the built ones again
  EXPECT_EQ(mox->bootRomMaster[0], before);
}

TEST_F(Mox, WithoutACartridgeHeaderTheProcessorsSleep) {
  enable();
  runFrames(1);
  EXPECT_TRUE(mox->master.sleeping);
  EXPECT_TRUE(mox->slave.sleeping);
  EXPECT_FALSE(mox->master.stopped);
  EXPECT_EQ(mox->commPorts[0], 0x5344);  // "SD" of the error word
  EXPECT_LE(mox->master.cyclesRun, 90 * 4);  // asleep within a few slices
}

TEST_F(Mox, FourthFifoWordLandsInSdramBeforeTheWriteReturns) {
  SH2Cpu* master = &mox->master;
  cSH2_WriteReg32(master, DMAOR, 1);
  cSH2_WriteReg32(master, SAR0, 0x20004012);
  cSH2_WriteReg32(master, DAR0, 0x06000100);
  cSH2_WriteReg32(master, TCR0, 8);
  cSH2_WriteReg32(master, CHCR0, (1u << 14) | (1u << 10) | 1);  // dst inc, words, external, DE
  SuperMox::write16From68k(mox.get(), 0x10, 8);                 // length
  SuperMox::write16From68k(mox.get(), 0x06, 0x0004);            // 68S
  for (uint16_t i = 1; i <= 3; ++i) SuperMox::write16From68k(mox.get(), 0x12, (uint16_t)(0x1110 * i));
  EXPECT_EQ(sdramWord(0x100), 0u);
  SuperMox::write16From68k(mox.get(), 0x12, 0x4440);
  EXPECT_EQ(sdramWord(0x100), 0x1110u);
  EXPECT_EQ(sdramWord(0x106), 0x4440u);
  EXPECT_EQ(SuperMox::read16From68k(mox.get(), 0x06) & 0x80, 0u);  // FULL reads clear
  EXPECT_EQ(SuperMox::read16From68k(mox.get(), 0x10), 4u);
  EXPECT_EQ(cSH2_ReadReg32(master, TCR0), 4u);
  EXPECT_FALSE(master->dreq[0]);
}

// A long read at 0x10 is the length word, then a word taken out of the FIFO
// (which counts the length down): the length read comes first.
TEST_F(Mox, LongReadOfLengthAndFifoReadsTheLengthFirst) {
  SuperMox::write16From68k(mox.get(), 0x10, 8);       // length
  SuperMox::write16From68k(mox.get(), 0x06, 0x0004);  // 68S
  for (uint16_t i = 1; i <= 4; ++i) SuperMox::write16From68k(mox.get(), 0x12, (uint16_t)(0x1110 * i));
  EXPECT_EQ(read(&mox->master, 4, 0x20004010), (8u << 16) | 0x1110u);
  EXPECT_EQ(SuperMox::read16From68k(mox.get(), 0x10), 7u);
}

// A program waits for its "transfer done" flag, set only in the end
// interrupt of the channel that drains the FIFO.
TEST_F(Mox, FifoTransferEndsWithTheChannelsInterrupt) {
  SH2Cpu* master = &mox->master;
  cSH2_Reset(master, false);
  master->sleeping = 0;
  master->I = 0;
  master->VBR = 0x06001000;
  master->R[15] = 0x06002000;
  mox->sdram[(0x1000 + 0x60 * 4) / 2] = 0x0600;  // vector 0x60 -> 0x06003000
  mox->sdram[(0x1000 + 0x60 * 4) / 2 + 1] = 0x3000;
  cSH2_WriteReg32(master, 0xFFFFFFA0, 0x60);  // VCRDMA0
  cSH2_WriteReg16(master, 0xFFFFFEE2, 0x0500);  // IPRA: DMA priority 5
  cSH2_WriteReg32(master, DMAOR, 1);
  cSH2_WriteReg32(master, SAR0, 0x20004012);
  cSH2_WriteReg32(master, DAR0, 0x06000100);
  cSH2_WriteReg32(master, TCR0, 4);
  cSH2_WriteReg32(master, CHCR0, (1u << 14) | (1u << 10) | 4 | 1);  // dst inc, words, IE, external, DE
  SuperMox::write16From68k(mox.get(), 0x10, 4);
  SuperMox::write16From68k(mox.get(), 0x06, 0x0004);
  for (uint16_t i = 1; i <= 4; ++i) SuperMox::write16From68k(mox.get(), 0x12, (uint16_t)(0x1110 * i));
  EXPECT_EQ(sdramWord(0x106), 0x4440u);
  EXPECT_EQ(master->PC - 4, 0x06003000u);
  EXPECT_EQ(master->I, 5u);
  EXPECT_EQ(master->R[15], 0x06002000u - 8);
}

// Auto-request DMA moved in one block by the bus and unit by unit must leave
// the same pictures, registers, cycles and SDRAM wait behind, including the
// transfers the block path hands back (another page, SDRAM to SDRAM).
TEST(MoxDma, BlockMovesMatchTheUnitByUnitTransfer) {
  struct Case {
    const char* name;
    uint32_t src, dst, chcrModes, count;
    bool fm, oddWait;
  };
  constexpr uint32_t kFixedSrcIncDst = 1u << 14, kIncBoth = (1u << 14) | (1u << 12);
  constexpr uint32_t kIncSrcDecDst = (2u << 14) | (1u << 12), kLongs = 2u << 10, kLines = 3u << 10;
  const Case cases[] = {
      {"clear from a fixed long", 0x26000100, 0x24000200, kFixedSrcIncDst | kLongs, 17920, true, false},
      {"copy after an odd wait", 0x06000000, 0x04000000, kIncBoth | kLongs, 301, true, true},
      {"16-byte units, count not a multiple", 0x26000010, 0x24000400, kIncBoth | kLines, 37, true, false},
      {"SDRAM wrap into the overwrite image", 0x0603FF00, 0x24020000, kIncBoth | kLongs, 200, true, true},
      {"destination going down", 0x06000000, 0x24000400, kIncSrcDecDst | kLongs, 64, true, false},
      {"without the frame buffer", 0x06000000, 0x04000000, kIncBoth | kLongs, 50, false, false},
      {"out of the page", 0x06000000, 0x24FFFFF0, kIncBoth | kLongs, 16, true, false},
      {"down from the page's end in 16-byte units", 0x06000000, 0x24FFFFF8, kIncSrcDecDst | kLines, 8, true,
       false},
      {"SDRAM to SDRAM", 0x06000000, 0x06010000, kIncBoth | kLongs, 16, true, false},
  };
  struct Outcome {
    std::vector<uint16_t> frames, sdram;
    std::vector<uint32_t> channel;
    int32_t balance;
    uint32_t busWrites;
    int nextSdramCost;
  };
  std::vector<uint8_t> rom(4u << 20, 0);
  auto run = [&](const Case& c, bool block) {
    auto mox = std::make_unique<SuperMox>();
    SuperMox::init(mox.get(), rom.data(), true, 44100);
    VdpMox::init(&mox->vdp, noBlank, noBlank);
    SuperMox::reset(mox.get());
    for (size_t i = 0; i < kMoxSdramBytes / 2; ++i) mox->sdram[i] = (uint16_t)(i * 0x9E37u & 0xFF0F);
    for (auto& buffer : mox->vdp.frameBuffers)
      for (size_t i = 0; i < kMoxFrameBufferBytes / 2; ++i) buffer[i] = (uint16_t)(i * 7);
    SH2Cpu* master = &mox->master;
    cSH2_SetBlockMoves(master, block);
    MemSH2SetActiveCPU(master);
    if (c.fm) MemSH2Write16(0x20004000, 0x8000);
    if (c.oddWait) master->readTable16[0x06](0x06000000);
    master->cycleBalance = 0;
    master->busWrites = 0;
    cSH2_WriteReg32(master, DMAOR, 1);
    cSH2_WriteReg32(master, SAR0, c.src);
    cSH2_WriteReg32(master, DAR0, c.dst);
    cSH2_WriteReg32(master, TCR0, c.count);
    cSH2_WriteReg32(master, CHCR0, c.chcrModes | (1u << 9) | 1);  // auto request, enabled
    Outcome o;
    for (const auto& buffer : mox->vdp.frameBuffers) o.frames.insert(o.frames.end(), buffer, buffer + kMoxFrameBufferBytes / 2);
    o.sdram.assign(mox->sdram, mox->sdram + kMoxSdramBytes / 2);
    for (uint32_t r : {SAR0, DAR0, TCR0, CHCR0}) o.channel.push_back(cSH2_ReadReg32(master, r));
    o.balance = master->cycleBalance;
    o.busWrites = master->busWrites;
    const int32_t before = master->cycleBalance;
    master->readTable16[0x06](0x06000000);
    o.nextSdramCost = master->cycleBalance - before;
    return o;
  };
  for (const Case& c : cases) {
    const Outcome unit = run(c, false), block = run(c, true);
    EXPECT_EQ(unit.channel[3] & 2, 2u) << c.name << ": the transfer did not end";
    EXPECT_TRUE(unit.frames == block.frames) << c.name;
    EXPECT_TRUE(unit.sdram == block.sdram) << c.name;
    EXPECT_EQ(unit.channel, block.channel) << c.name;
    EXPECT_EQ(unit.balance, block.balance) << c.name;
    EXPECT_EQ(unit.busWrites, block.busWrites) << c.name;
    EXPECT_EQ(unit.nextSdramCost, block.nextSdramCost) << c.name;
  }
}

TEST_F(Mox, SdramReadsAlternateTheirCostAcrossProcessors) {
  mox->sdram[0] = 0xABCD;
  int cost1 = 0, cost2 = 0, cost3 = 0;
  EXPECT_EQ(read(&mox->master, 1, 0x06000001, &cost1), 0xCDu);
  EXPECT_EQ(read(&mox->slave, 2, 0x06000000, &cost2), 0xABCDu);
  read(&mox->master, 4, 0x06000000, &cost3);
  EXPECT_EQ(cost1 + cost2, 3);
  EXPECT_NE(cost1, cost2);
  EXPECT_EQ(cost3, 2 * cost1);
}

TEST_F(Mox, EachProcessorRunsCodeFromItsOwnCacheArray) {
  for (SH2Cpu* cpu : {&mox->master, &mox->slave}) {
    const uint16_t code[] = {(uint16_t)(0xE010 + cpu->cpuId), 0xAFFE, 0x0009};  // MOV #id+16,R0; BRA self
    for (uint32_t i = 0; i < 3; ++i) cSH2_WriteCache16(cpu, CACHE_BASE + 2 * i, code[i]);
    MemSH2SetActiveCPU(cpu);
    cpu->PC = CACHE_BASE + 4;
    MemSH2GetProgramRegion(&cpu->region, CACHE_BASE);
    cpu->pcPage = CACHE_BASE >> 24;
    cpu->sleeping = 0;
  }
  SuperMox::runSlice(mox.get(), 30);
  EXPECT_EQ(mox->master.R[0], 0x10u);
  EXPECT_EQ(mox->slave.R[0], 0x11u);
  EXPECT_EQ(mox->master.PC - 4, CACHE_BASE + 2);
  // A page with no program memory gives no region: the processor stops.
  SH2ProgramRegion region{};
  MemSH2GetProgramRegion(&region, 0x04000000);
  EXPECT_EQ(region.base, nullptr);
  MemSH2GetProgramRegion(&region, 0x00004000);
  EXPECT_EQ(region.base, nullptr);
}

TEST_F(Mox, UnmappedPagesReadTheOpenBusPatternForFree) {
  int cost = -1;
  EXPECT_EQ(read(&mox->master, 2, 0x10000000, &cost), 0xA5A5u);
  EXPECT_EQ(cost, 0);
  write16(&mox->master, 0x10000000, 0x1234);  // ignored
  EXPECT_EQ(read(&mox->master, 4, 0x10000000), 0xA5A5A5A5u);
}

TEST_F(Mox, StrayWritesInTheRegisterPageAreIgnored) {
  write16(&mox->master, 0x20004400, 0x1234);
  write16(&mox->master, 0x00000100, 0x1234);  // boot ROM
  EXPECT_EQ(read(&mox->master, 2, 0x00000100), (uint32_t)mox->bootRomMaster[0x80]);
}

TEST_F(Mox, VideoBelongsToTheSh2sOnlyWithFm) {
  mox->vdp.drawBuffer[0] = 0x1111;
  write16(&mox->master, 0x04000000, 0x2222);
  write16(&mox->master, 0x20004200, 0x3333);  // palette entry 0
  write16(&mox->master, 0x20004100, 0x0001);  // packed mode
  EXPECT_EQ(mox->vdp.drawBuffer[0], 0x1111);
  EXPECT_EQ(mox->vdp.palette[0], 0);
  EXPECT_EQ(mox->vdp.mode, 0u);
  EXPECT_EQ(read(&mox->master, 2, 0x04000000), 0x1111u);

  write16(&mox->master, 0x20004000, 0x8000);  // FM
  write16(&mox->master, 0x04000000, 0x2222);
  write16(&mox->master, 0x20004200, 0x3333);
  write16(&mox->master, 0x20004100, 0x0001);
  EXPECT_EQ(mox->vdp.drawBuffer[0], 0x2222);
  EXPECT_EQ(mox->vdp.palette[0], 0x3333);
  EXPECT_EQ(mox->vdp.mode, 1u);
  // The overwrite image skips zero bytes.
  write16(&mox->master, 0x04020000, 0x00FF);
  EXPECT_EQ(mox->vdp.drawBuffer[0], 0x22FF);
}

TEST_F(Mox, InterruptClearsActOnTheWritingProcessorOnly) {
  mox->master.irqPending = mox->slave.irqPending = 0x1000 | 0x400;
  write16(&mox->slave, 0x20004016, 0);
  EXPECT_EQ(mox->slave.irqPending, 0x400u);
  EXPECT_EQ(mox->master.irqPending, 0x1400u);
  EXPECT_EQ(mox->irqCleared[kMoxIrqV], 1);
}

TEST_F(Mox, InterruptsReachOnlyProcessorsThatEnabledThem) {
  write16(&mox->master, 0x20004000, 0x000A);  // V and CMD
  write16(&mox->slave, 0x20004000, 0x0004);   // H
  SuperMox::raiseVInt(mox.get());
  SuperMox::write16From68k(mox.get(), 0x02, 0x0003);
  mox->hCount = 1;
  SuperMox::reloadHCounter(mox.get());
  for (int line = 0; line < 3; ++line) SuperMox::stepHInt(mox.get());
  EXPECT_EQ(mox->master.irqPending, 0x1000u | 0x100u);
  EXPECT_EQ(mox->slave.irqPending, 0x400u);
  EXPECT_EQ(mox->irqCleared[kMoxIrqV], 0);
  EXPECT_EQ(SuperMox::read16From68k(mox.get(), 0x02), 0u);
  // The SH-2s read their own enables.
  MemSH2SetActiveCPU(&mox->slave);
  EXPECT_EQ(SuperMox::readSysReg16(mox.get(), 0x4000) & 0xF, 0x4u);
}

TEST_F(Mox, PwmTableTimerAndInterrupt) {
  write16(&mox->slave, 0x20004000, 0x0001);  // PWM interrupt on the slave
  SuperMox::write16From68k(mox.get(), 0x32, 1047);
  write16(&mox->master, 0x20004030, 0x0105);
  EXPECT_EQ(mox->slave.periodic.period, 1046);
  EXPECT_TRUE(mox->slave.periodic.enabled);
  EXPECT_EQ(mox->pwmTable[(524 - 1) & 0xFFF], -63);
  EXPECT_EQ(mox->pwmTable[0], 32767);
  EXPECT_EQ(mox->pwmTable[1], -32768);
  EXPECT_EQ(mox->pwmSamplesPerFrame, 735u);
  pwmTimerUpdate(mox.get());
  EXPECT_EQ(mox->slave.irqPending & 0x40, 0x40u);
  // A cycle of 1 switches the timer off.
  write16(&mox->master, 0x20004032, 1);
  EXPECT_FALSE(mox->slave.periodic.enabled);
}

TEST_F(Mox, PwmRingsFillAndDrain) {
  for (uint16_t w : {100, 200, 300}) SuperMox::write16From68k(mox.get(), 0x34, w);
  EXPECT_EQ(mox->pwmLeft & 0x8000, 0x8000);
  EXPECT_EQ(mox->pwmCount[0], 3);
  pwmTimerUpdate(mox.get());
  EXPECT_EQ(mox->pwmLeft & 0x8000, 0);
  pwmTimerUpdate(mox.get());
  EXPECT_EQ(mox->pwmLeft & 0x4000, 0);
  pwmTimerUpdate(mox.get());
  EXPECT_EQ(mox->pwmLeft & 0x4000, 0x4000);
  // The both-channels register pushes the same width into both rings and marks both registers.
  SuperMox::write16From68k(mox.get(), 0x38, 0x123);
  EXPECT_EQ(mox->pwmLeft, 0x123);
  EXPECT_EQ(mox->pwmRight, 0x123);
  EXPECT_EQ(SuperMox::read16From68k(mox.get(), 0x38), 0x123);
}

TEST_F(Mox, MixStretchesTheCapturedSamplesOverTheFrame) {
  SuperMox::write16From68k(mox.get(), 0x32, 1047);
  SuperMox::write16From68k(mox.get(), 0x30, 0x0005);
  // 367 samples over 735 outputs: the last one is heard only at the frame's end.
  mox->pwmCaptured = 367;
  for (int i = 0; i < 367; ++i) {
    mox->pwmCapture[0][i] = i == 366 ? 10000 : 0;
    mox->pwmCapture[1][i] = 7;  // a constant level from the start adds nothing
  }
  std::vector<int32_t> left(735, 0), right(735, 0);
  SuperMox::mixPwm(mox.get(), left.data(), right.data());
  for (int i = 0; i < 732; ++i) ASSERT_EQ(left[i], 0) << i;
  EXPECT_GT(left[734], 9990);
  EXPECT_LE(left[734], 10000);
  for (int32_t v : right) EXPECT_EQ(v, 0);
  EXPECT_EQ(mox->pwmCaptured, 0u);
}

// A program whose idle width sits far from the middle: the constant part of
// its output dies away instead of eating the headroom, the tone stays.
TEST_F(Mox, MixRemovesTheConstantPartOfTheOutput) {
  SuperMox::write16From68k(mox.get(), 0x32, 1047);
  SuperMox::write16From68k(mox.get(), 0x30, 0x0005);
  std::vector<int32_t> left(735), right(735);
  double firstPeak = 0, lastMean = 0, lastSwing = 0;
  for (int frame = 0; frame < 60; ++frame) {
    mox->pwmCaptured = 367;
    for (int i = 0; i < 367; ++i) {
      const int16_t square = (i / 25) % 2 ? 4000 : -4000;  // about 440 Hz
      mox->pwmCapture[0][i] = mox->pwmCapture[1][i] = (int16_t)(frame == 0 && i == 0 ? 0 : 23400 + square);
    }
    std::fill(left.begin(), left.end(), 0);
    std::fill(right.begin(), right.end(), 0);
    SuperMox::mixPwm(mox.get(), left.data(), right.data());
    if (frame == 0) firstPeak = *std::max_element(left.begin(), left.end());
    lastMean = 0;
    for (int32_t v : left) lastMean += v;
    lastMean /= 735.0;
    lastSwing = *std::max_element(left.begin(), left.end()) - *std::min_element(left.begin(), left.end());
  }
  EXPECT_GT(firstPeak, 20000);  // the step into the offset is heard at first...
  EXPECT_LT(std::fabs(lastMean), 200.0);  // ...then dies away
  EXPECT_GT(lastSwing, 7500.0);  // the square wave keeps its size
  EXPECT_EQ(left, right);

  // Silence after that: the output returns to zero and stays there.
  for (int frame = 0; frame < 60; ++frame) {
    std::fill(left.begin(), left.end(), 0);
    SuperMox::mixPwm(mox.get(), left.data(), right.data());
  }
  for (int32_t v : left) EXPECT_EQ(v, 0);
}

TEST_F(Mox, SlaveRunTicksThePwmTimer) {
  SuperMox::write16From68k(mox.get(), 0x32, 901);  // P = 900
  SuperMox::write16From68k(mox.get(), 0x30, 0x0005);
  enable();
  runFrames(1);
  // A frame of slave time is 262 * 16 * 90 cycles.
  EXPECT_NEAR((double)mox->pwmCaptured, 262.0 * 16 * 90 / 900, 2.0);
}

TEST_F(Mox, FuzzedProgramsAndRegisterWritesNeverEndTheHost) {
  std::mt19937 rng(99u + (uint32_t)::testing::UnitTest::GetInstance()->random_seed());
  ::testing::internal::CaptureStderr();
  uint32_t row[320];
  std::vector<int32_t> left(800), right(800);
  for (int program = 0; program < 12; ++program) {
    SuperMox::reset(mox.get());
    for (auto& w : mox->sdram) w = (uint16_t)rng();
    for (auto& w : mox->vdp.frameBuffers[0]) w = (uint16_t)rng();
    SuperMox::write16From68k(mox.get(), 0x00, 0x8001);
    for (int frame = 0; frame < 3; ++frame) {
      SuperMox::frameStart(mox.get());
      for (int line = 0; line < 262; ++line) {
        for (SH2Cpu* cpu : {&mox->master, &mox->slave}) {
          if (cpu->stopped || cpu->sleeping || rng() % 64 == 0) {
            // Somewhere in SDRAM, with registers pointing anywhere on the bus.
            cSH2_Reset(cpu, false);
            cpu->PC = 0x06000000 + (rng() & 0x3FFFE) + 4;
            cpu->region = SH2ProgramRegion{reinterpret_cast<const uint8_t*>(mox->sdram), 0x3FFFF, nullptr};
            cpu->pcPage = 0x06;
            for (auto& r : cpu->R) r = (rng() & 1) ? rng() : (0x20004000u | (rng() & 0x3FF));
            cpu->R[15] = 0x06000000 + (rng() & 0x3FFFC);
            cpu->I = rng() & 15;
          }
        }
        SuperMox::write16From68k(mox.get(), rng() & 0x3E, (uint16_t)rng());
        SuperMox::write8From68k(mox.get(), rng() & 0x3F, (uint8_t)rng());
        for (int s = 0; s < 16; ++s) SuperMox::runSlice(mox.get(), 90);
        if (line < 224) VdpMox::renderLine(&mox->vdp, row, line);
        SuperMox::stepHInt(mox.get());
        if (line == 224) {
          VdpMox::vblankStart(&mox->vdp);
          SuperMox::raiseVInt(mox.get());
        }
      }
      SuperMox::mixPwm(mox.get(), left.data(), right.data());
    }
  }
  ::testing::internal::GetCapturedStderr();
}

// Frame-buffer video --------------------------------------------------------------

TEST_F(Mox, AutoFillWrapsWithinItsRow) {
  VdpMox& v = mox->vdp;
  VdpMox::writeReg16(&v, 0x04, 0xFF);
  VdpMox::writeReg16(&v, 0x06, 0x12F0);
  VdpMox::writeReg16(&v, 0x08, 0xBEEF);
  for (uint32_t w = 0x1200; w < 0x1300; ++w) ASSERT_EQ(v.drawBuffer[w], 0xBEEF) << w;
  EXPECT_EQ(v.drawBuffer[0x11FF], 0);
  EXPECT_EQ(v.drawBuffer[0x1300], 0);
  EXPECT_EQ(v.fillAddress, 0x12F0);
}

TEST_F(Mox, BufferSwapWaitsForVerticalBlankWhileDisplaying) {
  VdpMox& v = mox->vdp;
  VdpMox::writeReg16(&v, 0x00, 1);  // packed
  VdpMox::frameStart(&v);
  VdpMox::writeReg16(&v, 0x0A, 1);
  EXPECT_EQ(VdpMox::readReg16(&v, 0x0A) & 1, 0);
  VdpMox::vblankStart(&v);
  EXPECT_EQ(VdpMox::readReg16(&v, 0x0A) & 1, 1);
  EXPECT_EQ(v.displayBuffer, v.frameBuffers[1]);
  // In blank mode it swaps at once.
  VdpMox::writeReg16(&v, 0x00, 0);
  VdpMox::frameStart(&v);
  VdpMox::writeReg16(&v, 0x0A, 0);
  EXPECT_EQ(VdpMox::readReg16(&v, 0x0A) & 1, 0);
}

TEST_F(Mox, FrameBufferControlReadsToggleFen) {
  uint16_t a = VdpMox::readReg16(&mox->vdp, 0x0A), b = VdpMox::readReg16(&mox->vdp, 0x0A);
  EXPECT_EQ(a ^ b, 0x0002);
}

TEST_F(Mox, RunLengthLinesAreCutAtTheirEnd) {
  VdpMox& v = mox->vdp;
  VdpMox::writeReg16(&v, 0x00, 3);
  v.palette[1] = 0x001F;  // red
  v.palette[3] = 0x7C00;  // blue
  v.palette[5] = 0x03E0;  // green
  uint16_t* fb = v.displayBuffer;
  fb[0] = 0x100;  // line 0 at byte 0x200
  fb[0x100] = 0x0203;
  fb[0x101] = 0xFF01;
  fb[0x102] = 0xFF05;
  uint32_t row[320];
  VdpMox::renderLine(&v, row, 0);
  EXPECT_EQ(row[0], 0x0000F8u);
  EXPECT_EQ(row[2], 0x0000F8u);
  EXPECT_EQ(row[3], 0xF80000u);
  EXPECT_EQ(row[258], 0xF80000u);
  EXPECT_EQ(row[259], 0x00F800u);
  EXPECT_EQ(row[319], 0x00F800u);
}

TEST_F(Mox, PackedAndDirectModes) {
  VdpMox& v = mox->vdp;
  uint16_t* fb = v.displayBuffer;
  fb[5] = 0x100;  // line 5 at byte 0x200
  fb[0x100] = 0x0102;
  v.palette[1] = 0x001F;
  v.palette[2] = 0x03E0;
  uint32_t row[320];
  VdpMox::writeReg16(&v, 0x00, 1);
  VdpMox::renderLine(&v, row, 5);
  EXPECT_EQ(row[0], 0xF80000u);
  EXPECT_EQ(row[1], 0x00F800u);
  VdpMox::writeReg16(&v, 0x02, 1);  // screen shift: one byte on
  VdpMox::renderLine(&v, row, 5);
  EXPECT_EQ(row[0], 0x00F800u);
  VdpMox::writeReg16(&v, 0x00, 2);
  fb[0x100] = 0x801F;
  VdpMox::renderLine(&v, row, 5);
  EXPECT_EQ(row[0], 0xF80000u);
}

// Lines start anywhere in the buffer, on either byte with the shift, and
// wrap at its end; each pixel is the palette's colour of its own byte.
TEST_F(Mox, PackedLinesFromAnyOffsetWrapAtTheBufferEnd) {
  VdpMox& v = mox->vdp;
  uint16_t* fb = v.displayBuffer;
  for (uint32_t w = 0; w < kMoxFrameBufferBytes / 2; ++w) fb[w] = (uint16_t)(w * 0x9E37u + (w >> 7) + 0x5A5Au);
  for (int i = 0; i < 256; ++i) v.palette[i] = (uint16_t)(i * 0x0123u);
  VdpMox::writeReg16(&v, 0x00, 1);
  const struct {
    uint16_t lineWord;  // the line's start, in words
    uint16_t shift;
  } cases[] = {{0x0100, 0}, {0x0100, 1}, {0xFF60, 0}, {0xFF60, 1}, {0xFFA0, 0}, {0xFFF0, 1}, {0xFFFF, 1}};
  for (const auto& c : cases) {
    fb[7] = c.lineWord;
    VdpMox::writeReg16(&v, 0x02, c.shift);
    uint32_t row[320];
    VdpMox::renderLine(&v, row, 7);
    for (uint32_t x = 0; x < 320; ++x) {
      const uint32_t at = (c.lineWord * 2u + c.shift + x) & (kMoxFrameBufferBytes - 1);
      const uint8_t byte = (at & 1) ? (uint8_t)fb[at >> 1] : (uint8_t)(fb[at >> 1] >> 8);
      ASSERT_EQ(row[x], g_moxColourLut[v.palette[byte]]) << std::hex << c.lineWord << " shift " << c.shift << " x " << x;
    }
  }
}

}  // namespace
