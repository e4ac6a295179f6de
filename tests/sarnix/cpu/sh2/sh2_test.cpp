// SH-2 interpreter: opcode table, instruction edge cases, timing, delay slots,
// exceptions and interrupts, on-chip modules, and cartridge code that must
// never bring down the host.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "sarnix/cpu/cSH2.h"
#include "tests/sarnix/cpu/sh2/sh2TestBus.h"

using namespace sh2test;

namespace {

constexpr uint32_t DVSR = 0xFFFFFF00, DVDNT = 0xFFFFFF04, DVCR = 0xFFFFFF08;
constexpr uint32_t DVDNTH = 0xFFFFFF10, DVDNTL = 0xFFFFFF14;
constexpr uint32_t SAR0 = 0xFFFFFF80, DAR0 = 0xFFFFFF84, TCR0 = 0xFFFFFF88, CHCR0 = 0xFFFFFF8C;
constexpr uint32_t VCRDMA0 = 0xFFFFFFA0, DMAOR = 0xFFFFFFB0;
constexpr uint32_t WTCSR = 0xFFFFFE80, WTCNT = 0xFFFFFE81, IPRA = 0xFFFFFEE2, VCRWDT = 0xFFFFFEE4;

// Channel control bits: DE enables the channel, TE reports the end of the transfer, IE asks for an
// interrupt at that end, and AR lets the channel run without an external request line.
constexpr uint32_t CHCR_DE = 1, CHCR_TE = 2, CHCR_IE = 4, CHCR_AR = 1 << 9;
constexpr uint32_t kSrcInc = 1 << 12, kDstInc = 1 << 14;
// The unit size sits in bits 10 and 11. Leaving both clear moves single bytes, which some tests
// below rely on.
constexpr uint32_t kLongs = 2 << 10, kSixteen = 3 << 10;

uint32_t handlerOf(uint32_t vector) { return kHandlerBase + vector * 16; }

class Sh2 : public ::testing::Test {
 protected:
  void SetUp() override { setUpMachine(&cpu); }

  // Runs one instruction (its delay slot included) and returns its cycles.
  int step() {
    // The balance is the overshoot past the slice. A 4-cycle instruction in a 1-cycle slice leaves
    // 3, and adding 1 gives its cost back. Without the zeroing, an overshoot left by the previous
    // step would cover this slice and no instruction would run.
    cpu.cycleBalance = 0;
    cSH2_Run(&cpu, 1);
    return cpu.cycleBalance + 1;
  }
  void code(std::initializer_list<uint16_t> words) { pokeWords(kCodeBase, words); }
  // The core keeps PC four bytes ahead of the instruction it runs next: after a reset to 0x1000 it
  // holds 0x1004. Tests that set PC by hand must add the same 4.
  uint32_t pc() const { return cpu.PC - 4; }
  uint32_t sr() const { return (cpu.M << 9) | (cpu.Q << 8) | (cpu.I << 4) | (cpu.S << 1) | cpu.T; }

  SH2Cpu cpu{};
};

TEST(Sh2OpcodeTable, RowsFillDistinctEntriesAndLeaveTheRestIllegal) {
  SH2Cpu cpu{};
  cSH2_Init(&cpu, 0, 23011360);
  // Entries one row fills, by format.
  const int kFormatSizes[14] = {1, 16, 16, 256, 256, 256, 4096, 256, 128, 128, 4096, 4096, 256, 4096};
  int claimed = 0;
  for (const SH2OpcodeDescriptor& row : cSH2_OpcodeDescriptors) {
    // Fatal on purpose, because the format indexes the 14-entry array on the next line.
    ASSERT_LE(row.format, 13u);
    claimed += kFormatSizes[row.format];
  }
  int legal = 0;
  for (uint32_t op = 0; op < 65536; ++op) legal += cSH2_OpcodeTable[op] != cSH2_IllegalInstruction;
  // As many legal entries as the rows claim: no two rows share an entry.
  EXPECT_EQ(claimed, 53752);
  EXPECT_EQ(legal, 53752);
  EXPECT_EQ(65536 - legal, 11784);
  EXPECT_EQ(cSH2_OpcodeTable[0xFFFF], cSH2_IllegalInstruction);
  EXPECT_EQ(cSH2_OpcodeTable[0x0000], cSH2_IllegalInstruction);
  for (const SH2OpcodeDescriptor& row : cSH2_OpcodeDescriptors) {
    // A format 0 row has no operand bits, so its opcode is itself the one table index it fills and
    // can be compared directly.
    if (row.format == 0) {
      EXPECT_EQ(cSH2_OpcodeTable[row.opcode], row.handler) << std::hex << row.opcode;
    }
  }
}

// One instruction, or a branch with its slot, run from the reset state. The words go to kCodeBase,
// setup may then change registers, memory or PC, and check sees the processor after one step. A
// null setup means the reset state is enough.
struct InstructionCase {
  const char* name;
  std::vector<uint16_t> words;
  std::function<void(SH2Cpu&)> setup;
  std::function<void(const SH2Cpu&)> check;
  int cycles;
};

// Branch and PC-relative cases count from the instruction's address plus 4. The load at 0x1002
// therefore sees 0x1006, aligns it down to 0x1004 and adds 1 * 4 to reach 0x1008. The largest
// forward BT adds 0x7F * 2 = 254 to 0x1004.
const InstructionCase kInstructionCases[] = {
    {"MovLongPostIncrementIntoItsOwnRegister", {0x6336},
     [](SH2Cpu& c) { c.R[3] = 0x2000; poke32(0x2000, 0x11223344); },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[3], 0x11223344u); }, 1},
    {"MovLongPreDecrementStoresTheLoweredRegister", {0x2336},
     [](SH2Cpu& c) { c.R[3] = 0x2004; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[3], 0x2000u); EXPECT_EQ(peek32(0x2000), 0x2000u); }, 1},
    {"MovLongPcRelativeFromAnOddWordAddress", {},
     [](SH2Cpu& c) { pokeWords(0x1002, {0xD101}); c.PC = 0x1006; poke32(0x1008, 0xCAFEBABE); },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[1], 0xCAFEBABEu); }, 1},
    {"UnmappedByteLoad", {0x6010}, [](SH2Cpu& c) { c.R[1] = 0x90000000; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[0], 0xFFFFFFA5u); }, 1},
    {"UnmappedWordLoad", {0x6011}, [](SH2Cpu& c) { c.R[1] = 0x90000000; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[0], 0xFFFFA5A5u); }, 1},
    {"UnmappedLongLoad", {0x6012}, [](SH2Cpu& c) { c.R[1] = 0x90000000; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[0], 0xA5A5A5A5u); }, 1},
    {"UnmappedTstByteReadsA5", {0xCC5A}, [](SH2Cpu& c) { c.GBR = 0x90000000; c.R[0] = 0; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.T, 1u); }, 3},  // 0xA5 & 0x5A == 0
    {"AddcWithoutCarryOut", {0x321E}, [](SH2Cpu& c) { c.R[2] = 0xFFFFFFFE; c.R[1] = 0; c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[2], 0xFFFFFFFFu); EXPECT_EQ(c.T, 0u); }, 1},
    {"AddcWithCarryOut", {0x321E}, [](SH2Cpu& c) { c.R[2] = 0xFFFFFFFF; c.R[1] = 0; c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[2], 0u); EXPECT_EQ(c.T, 1u); }, 1},
    {"MacLongSaturatesAt48Bits", {0x021F},
     [](SH2Cpu& c) {
       // The product is 1 * -1 = -1 and the accumulator already holds -2^47, the lowest 48-bit
       // value, so the sum must stay there. MACH shows it sign-extended as 0xFFFF8000.
       c.R[2] = 0x2000; c.R[1] = 0x2004; poke32(0x2000, 1); poke32(0x2004, 0xFFFFFFFF);
       c.MACH = 0xFFFF8000; c.MACL = 0; c.S = 1;
     },
     [](const SH2Cpu& c) {
       // The accumulator is unchanged, yet both pointers still move on by one long each.
       EXPECT_EQ(c.MACH, 0xFFFF8000u); EXPECT_EQ(c.MACL, 0u);
       EXPECT_EQ(c.R[2], 0x2004u); EXPECT_EQ(c.R[1], 0x2008u);
     }, 3},
    {"MacLongWithoutSaturationIsFull64Bits", {0x021F},
     [](SH2Cpu& c) {
       // 0x7FFFFFFF squared is 0x3FFFFFFF00000001; adding 0x7FFFFFFF00000000 gives
       // 0xBFFFFFFE00000001. The sum passes the signed 64-bit maximum and must wrap, not clamp,
       // while S is 0.
       c.R[2] = 0x2000; c.R[1] = 0x2004; poke32(0x2000, 0x7FFFFFFF); poke32(0x2004, 0x7FFFFFFF);
       c.MACH = 0x7FFFFFFF; c.MACL = 0; c.S = 0;
     },
     [](const SH2Cpu& c) { EXPECT_EQ(c.MACH, 0xBFFFFFFEu); EXPECT_EQ(c.MACL, 1u); }, 3},
    {"MacWordSaturatesMaclAndKeepsMach", {0x421F},
     [](SH2Cpu& c) {
       // 0x7FFFFFFF + 1 * 1 would overflow the 32-bit MACL, so with S set it clamps. The marker in
       // MACH shows that the word form leaves that register alone here.
       c.R[2] = 0x2000; c.R[1] = 0x2002; poke16(0x2000, 1); poke16(0x2002, 1);
       c.MACH = 0x1234; c.MACL = 0x7FFFFFFF; c.S = 1;
     },
     [](const SH2Cpu& c) { EXPECT_EQ(c.MACL, 0x7FFFFFFFu); EXPECT_EQ(c.MACH, 0x1234u); }, 3},
    {"DmulsCostsFourEvenForSmallOperands", {0x321D},
     [](SH2Cpu& c) { c.R[2] = 3; c.R[1] = 0xFFFFFFFE; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.MACH, 0xFFFFFFFFu); EXPECT_EQ(c.MACL, 0xFFFFFFFAu); }, 4},
    {"MulLongCostsThree", {0x0217}, [](SH2Cpu& c) { c.R[2] = 3; c.R[1] = 5; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.MACL, 15u); }, 3},
    {"DtReachingZero", {0x4110}, [](SH2Cpu& c) { c.R[1] = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[1], 0u); EXPECT_EQ(c.T, 1u); }, 1},
    {"DtFromZero", {0x4110}, [](SH2Cpu& c) { c.R[1] = 0; c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[1], 0xFFFFFFFFu); EXPECT_EQ(c.T, 0u); }, 1},
    {"AndImmediateClearsTheUpperBits", {0xC90F}, [](SH2Cpu& c) { c.R[0] = 0xFFFFFFFF; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[0], 0x0Fu); }, 1},
    {"OrImmediateKeepsTheUpperBits", {0xCB80}, [](SH2Cpu& c) { c.R[0] = 0x12345678; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[0], 0x123456F8u); }, 1},
    {"TasOnZero", {0x411B}, [](SH2Cpu& c) { c.R[1] = 0x2001; poke16(0x2000, 0x1100); },
     [](const SH2Cpu& c) { EXPECT_EQ(c.T, 1u); EXPECT_EQ(peek32(0x2000) >> 16, 0x1180u); }, 4},
    {"TasOnSetByte", {0x411B}, [](SH2Cpu& c) { c.R[1] = 0x2001; poke16(0x2000, 0x1180); c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.T, 0u); EXPECT_EQ(peek32(0x2000) >> 16, 0x1180u); }, 4},
    {"RotclCarriesThrough", {0x4124}, [](SH2Cpu& c) { c.R[1] = 0x80000000; c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[1], 1u); EXPECT_EQ(c.T, 1u); }, 1},
    {"SharKeepsTheSign", {0x4121}, [](SH2Cpu& c) { c.R[1] = 0x80000001; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[1], 0xC0000000u); EXPECT_EQ(c.T, 1u); }, 1},
    {"Shlr16LeavesT", {0x4129}, [](SH2Cpu& c) { c.R[1] = 0xABCD1234; c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[1], 0xABCDu); EXPECT_EQ(c.T, 1u); }, 1},
    {"BtLargestForward", {0x897F}, [](SH2Cpu& c) { c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.PC - 4, 0x1004u + 254); }, 3},
    {"BtLargestBackward", {0x8980}, [](SH2Cpu& c) { c.T = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.PC - 4, 0x1004u - 256); }, 3},
    {"BtNotTaken", {0x8980}, [](SH2Cpu& c) { c.T = 0; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.PC - 4, 0x1002u); }, 1},
    {"BraWithNopSlot", {0xA004, 0x0009}, nullptr,
     [](const SH2Cpu& c) { EXPECT_EQ(c.PC - 4, 0x100Cu); }, 3},
    {"BraWithAddSlot", {0xA004, 0x321C}, [](SH2Cpu& c) { c.R[1] = 2; c.R[2] = 5; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[2], 7u); EXPECT_EQ(c.PC - 4, 0x100Cu); }, 3},
    {"BsrSlotSeesTheReturnAddress", {0xB004, 0x002A}, nullptr,
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[0], 0x1004u); EXPECT_EQ(c.PR, 0x1004u); }, 3},
    {"MovaInADelaySlotSeesTheTargetPlusTwo", {0xA004, 0xC701}, nullptr,
     // The slot runs with PC = target + 2 = 0x100E: (0x100E & ~3) + 1 * 4.
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[0], 0x1010u); }, 3},
    {"LdcSrTakesTheTenStatusBits", {0x410E}, [](SH2Cpu& c) { c.R[1] = 0xFFFFFFFF; },
     [](const SH2Cpu& c) {
       EXPECT_EQ(c.I, 15u); EXPECT_EQ(c.T, 1u); EXPECT_EQ(c.S, 1u); EXPECT_EQ(c.Q, 1u); EXPECT_EQ(c.M, 1u);
     }, 1},
    {"StcSrComposesTheStatusBits", {0x0102}, [](SH2Cpu& c) { c.I = 3; c.T = 1; c.M = 1; },
     [](const SH2Cpu& c) { EXPECT_EQ(c.R[1], 0x231u); }, 1},
    {"TrapaThroughVbrStacksTheNextInstruction", {0xC320},
     [](SH2Cpu& c) { c.VBR = 0x06000000; },
     [](const SH2Cpu& c) {
       // VBR lies in a RAM mirror, so its low 16 bits select the same table at address 0. Vector
       // 0x20 leads to 0x4200. SR is pushed first and PC below it, hence the 8 bytes, and the
       // interrupt mask keeps its reset value of 15.
       EXPECT_EQ(c.PC - 4, handlerOf(32)); EXPECT_EQ(peek32(c.R[15]), 0x1002u);
       EXPECT_EQ(c.R[15], kStackTop - 8); EXPECT_EQ(c.I, 15u);
     }, 8},
    {"IllegalOpcodeStacksItselfAndStops", {0xFFFF}, nullptr,
     [](const SH2Cpu& c) {
       // Unlike TRAPA, the stacked address is that of the faulting opcode itself. The stacked SR
       // of 0xF0 is the reset state: mask 15 in bits 4 to 7 and every flag clear.
       EXPECT_EQ(c.PC - 4, handlerOf(4)); EXPECT_EQ(peek32(c.R[15]), 0x1000u);
       EXPECT_EQ(peek32(c.R[15] + 4), 0xF0u); EXPECT_TRUE(c.stopped);
     }, 14},
};

class Sh2Instruction : public Sh2, public ::testing::WithParamInterface<InstructionCase> {};

TEST_P(Sh2Instruction, ResultAndCycles) {
  const InstructionCase& c = GetParam();
  // The words are stored before setup runs, so a case can leave them empty and place its own code
  // elsewhere.
  for (size_t i = 0; i < c.words.size(); ++i) poke16(kCodeBase + 2 * i, c.words[i]);
  if (c.setup) c.setup(cpu);
  EXPECT_EQ(step(), c.cycles);
  c.check(cpu);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Sh2Instruction, ::testing::ValuesIn(kInstructionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sh2, BranchToItselfCostsThreeCyclesAnIteration) {
  // The displacement -2 counts words: 0x1004 - 4 is the branch's own address. Two cycles for BRA
  // and one for the NOP slot make 30 whole iterations in 90 cycles, with no overshoot.
  code({0xAFFE, 0x0009});
  cSH2_Run(&cpu, 90);
  EXPECT_EQ(cpu.cycleBalance, 0);
  EXPECT_EQ(pc(), kCodeBase);
  EXPECT_EQ(cpu.cyclesRun, 90);
}

TEST_F(Sh2, SliceOvershootIsCarriedIntoTheNextSlice) {
  code({0x321D, 0x321D, 0x321D, 0x321D, 0x321D, 0x321D});  // DMULS.L, 4 cycles each
  // Three instructions cost 12 cycles, 2 over the slice. The next slice therefore has 8 left to
  // spend, which is exactly two more instructions.
  cSH2_Run(&cpu, 10);
  EXPECT_EQ(pc(), kCodeBase + 6);
  EXPECT_EQ(cpu.cycleBalance, 2);
  cSH2_Run(&cpu, 10);
  EXPECT_EQ(pc(), kCodeBase + 10);
  EXPECT_EQ(cpu.cycleBalance, 0);
}

TEST_F(Sh2, ConditionalDelayedBranchNotTakenRunsItsSlotOnce) {
  // With T set, BF/S falls through and the ADD runs as the ordinary next instruction. R1 would be
  // 2 if the ADD ran both as a slot and on its own.
  code({0x8F01, 0x7101, 0x0009});  // BF/S; ADD #1,R1
  cpu.T = 1;
  cpu.R[1] = 0;
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(cpu.R[1], 1u);
  EXPECT_EQ(pc(), kCodeBase + 4);
}

TEST_F(Sh2, SleepEndsTheSliceAndAnInterruptWakesAfterIt) {
  code({0x001B});
  cSH2_Run(&cpu, 50);
  EXPECT_TRUE(cpu.sleeping);
  EXPECT_EQ(cpu.cycleBalance, 0);
  EXPECT_EQ(cpu.cyclesRun, 50);
  cSH2_Run(&cpu, 50);
  EXPECT_EQ(cpu.cyclesRun, 50);  // a sleeping processor does not count slices
  cpu.I = 0;
  // irqPending holds one bit per level, so this is level 10. The return address stacked on waking
  // is the one after SLEEP, otherwise the handler's return would put the processor back to sleep.
  cpu.irqPending = 1 << 10;
  cSH2_Run(&cpu, 50);
  EXPECT_FALSE(cpu.sleeping);
  EXPECT_EQ(peek32(kStackTop - 8), kCodeBase + 2);
  EXPECT_EQ(g_irqAcks, std::vector<int>{10});
}

TEST_F(Sh2, InterruptsAreTakenHighestFirstAndOnlyAboveTheMask) {
  code({0xAFFE, 0x0009});
  cpu.irqPending = (1 << 5) | (1 << 9);
  // Level 9 against a mask of 9 is held back, since a request must be strictly above the mask.
  cpu.I = 9;
  cSH2_Run(&cpu, 3);
  EXPECT_TRUE(g_irqAcks.empty());
  cpu.I = 0;
  cSH2_Run(&cpu, 3);
  EXPECT_EQ(g_irqAcks, std::vector<int>{9});
  EXPECT_EQ(cpu.I, 9u);
  // The pending bit stays until the add-on clears it.
  EXPECT_EQ(cpu.irqPending, (1u << 5) | (1u << 9));
  cpu.irqPending = 1 << 5;
  // Entering level 9 raised the mask to 9, so level 5 has to wait until the mask is lowered again.
  cSH2_Run(&cpu, 3);
  EXPECT_EQ(g_irqAcks.size(), 1u);
  cpu.I = 0;
  cSH2_Run(&cpu, 3);
  EXPECT_EQ(g_irqAcks, (std::vector<int>{9, 5}));
  // The first entry's 13 cycles covered the slices in between, so the second
  // interrupt came before the first handler ran an instruction.
  EXPECT_EQ(peek32(cpu.R[15]), handlerOf(64 + 9 / 2));
}

TEST_F(Sh2, LoweringTheMaskWithLdcTakesAWaitingInterruptAtOnce) {
  code({0x400E});  // LDC R0,SR
  cpu.R[0] = 0;
  cpu.irqPending = 1 << 12;
  // The reset mask of 15 held level 12 back until this LDC. One cycle for the LDC and 13 for the
  // interrupt entry fall in the same step, so the check comes right after the instruction and not
  // at the next slice.
  EXPECT_EQ(step(), 1 + 13);
  EXPECT_EQ(pc(), handlerOf(70));
  EXPECT_EQ(peek32(cpu.R[15]), kCodeBase + 2);
  EXPECT_EQ(cpu.I, 12u);
}

TEST_F(Sh2, LdcInADelaySlotLeavesTheInterruptToTheNextSlice) {
  code({0xA004, 0x400E});  // BRA; LDC R0,SR in the slot
  cpu.R[0] = 0;
  cpu.irqPending = 1 << 12;
  EXPECT_EQ(step(), 3);
  EXPECT_TRUE(g_irqAcks.empty());
  // The branch completes first: 0x1004 + 4 * 2 = 0x100C. Taking the interrupt inside the slot
  // would come between the branch and its target.
  EXPECT_EQ(pc(), kCodeBase + 12);
  step();
  EXPECT_EQ(g_irqAcks, std::vector<int>{12});
}

TEST_F(Sh2, RteLeavesAWaitingInterruptToTheNextSlice) {
  code({0x002B, 0x0009});
  // Builds the frame RTE pops: the return address at R15 and SR above it. The SR of 0 drops the
  // mask, which makes level 12 eligible as soon as RTE is done.
  cpu.R[15] = kStackTop - 8;
  poke32(kStackTop - 8, 0x1100);
  poke32(kStackTop - 4, 0);
  cpu.irqPending = 1 << 12;
  EXPECT_EQ(step(), 5);
  EXPECT_EQ(pc(), 0x1100u);
  EXPECT_EQ(cpu.I, 0u);
  EXPECT_TRUE(g_irqAcks.empty());
  step();
  EXPECT_EQ(g_irqAcks, std::vector<int>{12});
  // The stacked address equals the return target, so the interrupt came before any instruction
  // there ran.
  EXPECT_EQ(peek32(cpu.R[15]), 0x1100u);
}

TEST_F(Sh2, StoppedProcessorRunsNothingUntilReset) {
  code({0xFFFF});
  step();
  ASSERT_TRUE(cpu.stopped);
  // A stopped processor must leave both counters as they were, not merely refuse to execute.
  int32_t balance = cpu.cycleBalance, run = cpu.cyclesRun;
  cSH2_Run(&cpu, 100);
  EXPECT_EQ(cpu.cycleBalance, balance);
  EXPECT_EQ(cpu.cyclesRun, run);
  cSH2_Reset(&cpu, false);
  EXPECT_FALSE(cpu.stopped);
  EXPECT_EQ(pc(), kCodeBase);
  EXPECT_EQ(cpu.R[15], kStackTop);
}

TEST_F(Sh2, PeriodicCallbackNeedsACallbackAndALimit) {
  code({0xAFFE, 0x0009});
  int calls = 0;
  auto count = [](void* context) { ++*static_cast<int*>(context); };
  // Asking for enabled is not enough: a null callback, or a limit of 0 in the second call, leaves
  // the feature off, and cSH2_RunSynced() then just runs its slices.
  cSH2_SetPeriodicCallback(&cpu, nullptr, &calls, 100, 1000, true);
  EXPECT_FALSE(cpu.periodic.enabled);
  cSH2_SetPeriodicCallback(&cpu, count, &calls, 100, 0, true);
  EXPECT_FALSE(cpu.periodic.enabled);
  for (int i = 0; i < 10; ++i) cSH2_RunSynced(&cpu, 30);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cpu.cyclesRun, 300);

  cSH2_SetPeriodicCallback(&cpu, count, &calls, 100, 1000, true);
  for (int i = 0; i < 10; ++i) cSH2_RunSynced(&cpu, 30);
  // A period of 100 over ten slices of 30 cycles gives three calls, although no slice boundary
  // falls on 100 or 200.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(cpu.cyclesRun, 600);
  // It keeps its pace while the processor sleeps.
  cpu.sleeping = 1;
  for (int i = 0; i < 10; ++i) cSH2_RunSynced(&cpu, 30);
  EXPECT_EQ(calls, 6);
}

// Cartridge faults: the processor stops or the access is ignored, never the host.
TEST_F(Sh2, JumpIntoAPageWithoutProgramMemoryStopsTheProcessor) {
  code({0x412B, 0x0009});  // JMP @R1
  cpu.R[1] = 0x90000000;
  // The page has no program region, so there is nothing to fetch from; the processor has to stop
  // before it uses the null base.
  cSH2_Run(&cpu, 100);
  EXPECT_TRUE(cpu.stopped);
  cSH2_Run(&cpu, 100);
  EXPECT_TRUE(cpu.stopped);
}

TEST_F(Sh2, BranchesInDelaySlotsCannotNestWithoutBound) {
  // Each branch's slot is a branch whose slot is itself.
  code({0xAFFF, 0xAFFF});
  cSH2_Run(&cpu, 1000);
  // Getting here shows that the run returned, and a balance of at least 0 shows that the whole
  // slice was used up.
  EXPECT_GE(cpu.cycleBalance, 0);
}

TEST_F(Sh2, FuzzedProgramsNeverEndTheHost) {
  // --gtest_random_seed varies the programs for longer local runs.
  std::mt19937 rng(1234u + (uint32_t)::testing::UnitTest::GetInstance()->random_seed());
  // Random registers would seldom hit the small special windows, so three of five draws aim at
  // one. The rest are arbitrary 32-bit values, many of them unmapped or misaligned.
  auto pick = [&]() -> uint32_t {
    switch (rng() % 5) {
      case 0: return 0xFFFFFE00u + (rng() & 0x1FF);  // on-chip registers
      case 1: return 0xC0000000u + (rng() & 0x1FFF);  // cache array and beyond
      case 2: return rng() & 0xFFFF;                  // RAM
      default: return rng();
    }
  };
  // Each program logs its faults once; keep them out of the test output.
  ::testing::internal::CaptureStderr();
  for (int program = 0; program < 200; ++program) {
    setUpMachine(&cpu);
    // Comes after the set-up so that the reset still reads valid vectors. The vector table is then
    // overwritten too, which sends exceptions to random addresses.
    for (uint32_t a = 0; a <= kRamMask; a += 2) poke16(a, rng() & 0xFFFF);
    for (int slice = 0; slice < 200; ++slice) {
      // A stopped program would do nothing for its remaining slices, so it is restarted at once;
      // running ones get new registers every 50 slices.
      if (cpu.stopped || slice % 50 == 0) {
        for (auto& r : cpu.R) r = pick();
        cpu.PC = (rng() & kRamMask) + 4;
        cpu.stopped = 0;
        // PC is written directly here and no jump looks up its program region, so the region and
        // page must be set by hand to match an address in RAM.
        cpu.region = SH2ProgramRegion{g_ram, kRamMask, nullptr};
        cpu.pcPage = 0;
        cpu.GBR = pick();
        // Keeps the table on a 1 KiB boundary, so its 256 vectors of 4 bytes fit below the end of
        // RAM.
        cpu.VBR = rng() & 0xFC00;
        cpu.I = rng() & 15;
      }
      // The negated comparison is all ones about one time in four and zero otherwise, so most
      // slices have no request pending. The 0xFFFE mask leaves out level 0.
      cpu.irqPending = rng() & 0xFFFE & -(uint32_t)(rng() % 4 == 0);
      if (rng() % 8 == 0) cSH2_SetDreq(&cpu, rng() & 1, rng() & 1);
      cSH2_Run(&cpu, 90);
    }
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  // Guards the test itself: if no program had logged a fault, the random code would not be
  // reaching the error paths.
  EXPECT_NE(log.find("SH-2 master: "), std::string::npos);
}

// On-chip modules.
struct DivisionCase {
  const char* name;
  int32_t divisor, dividendHigh, dividendLow;
  bool wide;  // 64 by 32, started by a write to DVDNTL
  uint32_t quotient, remainder;
  bool overflow;
  int cycles;
};

// Quotients round toward zero and the remainder takes the dividend's sign: -20 / 7 gives -2 and
// -6. An overflow puts 0x7FFFFFFF in both results. The most negative value by -1 overflows in the
// 64-bit form, while the 32-bit form returns 0x80000000 without the flag.
const DivisionCase kDivisionCases[] = {
    {"ThirtyTwoBitSigned", 7, 0, -20, false, 0xFFFFFFFE, 0xFFFFFFFA, false, 39},
    {"ThirtyTwoBitByZero", 0, 0, -20, false, 0x7FFFFFFF, 0x7FFFFFFF, true, 6},
    {"ThirtyTwoBitMostNegativeByMinusOne", -1, 0, INT32_MIN, false, 0x80000000, 0, false, 39},
    {"SixtyFourBit", 3, 0, 100, true, 33, 1, false, 39},
    {"SixtyFourBitNegative", 7, -1, -20, true, 0xFFFFFFFE, 0xFFFFFFFA, false, 39},
    {"SixtyFourBitQuotientOutOfRange", 1, 0x10, 0, true, 0x7FFFFFFF, 0x7FFFFFFF, true, 6},
    {"SixtyFourBitMostNegativeByMinusOne", -1, INT32_MIN, 0, true, 0x7FFFFFFF, 0x7FFFFFFF, true, 6},
};

class Sh2Division : public Sh2, public ::testing::WithParamInterface<DivisionCase> {};

TEST_P(Sh2Division, ResultsAndCost) {
  const DivisionCase& c = GetParam();
  cSH2_WriteReg32(&cpu, DVSR, (uint32_t)c.divisor);
  // Cleared after the divisor is written, so that the final check covers the division and the
  // reading of its results.
  cpu.cycleBalance = 0;
  if (c.wide) {
    // The high half must go first, because the write to DVDNTL starts the division with whatever
    // DVDNTH holds.
    cSH2_WriteReg32(&cpu, DVDNTH, (uint32_t)c.dividendHigh);
    cSH2_WriteReg32(&cpu, DVDNTL, (uint32_t)c.dividendLow);
  } else {
    cSH2_WriteReg32(&cpu, DVDNT, (uint32_t)c.dividendLow);
  }
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DVDNTL), c.quotient);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DVDNTH), c.remainder);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DVCR) & 1, c.overflow ? 1u : 0u);
  EXPECT_EQ(cpu.cycleBalance, c.cycles);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sh2Division, ::testing::ValuesIn(kDivisionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sh2, OverflowFlagClearsOnlyWhenWrittenZero) {
  cSH2_WriteReg32(&cpu, DVSR, 0);
  // Dividing by zero raises the overflow flag in bit 0. Writing 3 then keeps that flag and sets
  // bit 1, which must survive the word write further down.
  cSH2_WriteReg32(&cpu, DVDNT, 5);
  cSH2_WriteReg32(&cpu, DVCR, 3);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DVCR), 3u);
  cSH2_WriteReg16(&cpu, DVCR + 2, 0xFFFF);  // any word write to the lower half clears OVF
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DVCR), 2u);
}

TEST_F(Sh2, WatchdogWriteProtocol) {
  // Control and counter share this word address, and the high byte selects between them: 0xA5
  // writes the low byte to WTCSR, 0x5A writes it to WTCNT. Any other high byte, such as the 0x12
  // below, must change neither.
  cSH2_WriteReg16(&cpu, WTCSR, 0xA503);
  EXPECT_EQ(cpu.wdtPeriod, 256);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCSR), 3u);
  cSH2_WriteReg16(&cpu, WTCSR, 0x5A7F);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCNT), 0x7Fu);
  cSH2_WriteReg16(&cpu, WTCSR, 0x5A00);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCNT), 0u);
  cSH2_WriteReg16(&cpu, WTCSR, 0x1234);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCSR), 3u);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCNT), 0u);
}

TEST_F(Sh2, WatchdogOverflowRaisesTheIntervalInterrupt) {
  code({0xAFFE, 0x0009});
  cSH2_WriteReg16(&cpu, VCRWDT, 0x5000);
  // Puts the watchdog at priority 5, in bits 4 to 7. The mask takes that value once the interrupt
  // is entered.
  cSH2_WriteReg16(&cpu, IPRA, 0x0050);
  // Starting at 0xFE leaves two counts to the overflow. At 2 cycles a count, the first slice
  // reaches 0xFF and the second wraps to 0.
  cSH2_WriteReg16(&cpu, WTCSR, 0x5AFE);
  cSH2_WriteReg16(&cpu, WTCSR, 0xA520);  // TME, 2 cycles a count
  cpu.I = 0;
  cSH2_Run(&cpu, 2);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCNT), 0xFFu);
  cSH2_Run(&cpu, 2);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCNT), 0u);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCSR) & 0x80, 0x80u);
  EXPECT_EQ(cpu.I, 5u);
  EXPECT_EQ(peek32(cpu.R[15]), kCodeBase);
}

TEST_F(Sh2, WatchdogStepIsBoundedForAnySliceAndPeriod) {
  cpu.sleeping = 1;  // only the watchdog steps
  // The byte write sets the enable bit without choosing a period, so the step must cope with a
  // period of zero and leave the count alone.
  cSH2_WriteReg8(&cpu, WTCSR, 0x20);  // enabled without a period
  cSH2_Run(&cpu, 1 << 30);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCNT), 0u);
  cSH2_WriteReg16(&cpu, WTCSR, 0xA520);
  cSH2_Run(&cpu, 1 << 30);
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCNT), 0u);  // 2^29 counts: a multiple of 256
  EXPECT_EQ(cSH2_ReadReg8(&cpu, WTCSR) & 0x80, 0x80u);
}

class Sh2Dma : public Sh2 {
 protected:
  // Loads the channel without starting it. Tests write CHCR0 afterwards, since setting the enable
  // bit there can run the whole transfer at once.
  void channel0(uint32_t src, uint32_t dst, uint32_t count) {
    cSH2_WriteReg32(&cpu, SAR0, src);
    cSH2_WriteReg32(&cpu, DAR0, dst);
    cSH2_WriteReg32(&cpu, TCR0, count);
  }
  uint32_t chcr() { return cSH2_ReadReg32(&cpu, CHCR0); }
  // Channel 0's end interrupt at vector 0x60, priority 3, over a branch loop.
  void armEndInterrupt() {
    code({0xAFFE, 0x0009});
    cSH2_WriteReg32(&cpu, VCRDMA0, 0x60);
    // Bits 8 to 11 hold the DMA priority, here 3.
    cSH2_WriteReg16(&cpu, IPRA, 0x0300);
    cSH2_WriteReg32(&cpu, DMAOR, 1);
  }
};

TEST_F(Sh2Dma, AutoRequestCompletesInsideTheEnablingWrite) {
  for (uint32_t i = 0; i < 4; ++i) poke32(0x2000 + 4 * i, 0x11111111 * (i + 1));
  cSH2_WriteReg32(&cpu, DMAOR, 1);
  channel0(0x2000, 0x3000, 4);
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | kLongs | CHCR_AR | CHCR_DE);
  // The data is checked with no cSH2_Run() in between, so the transfer must have finished within
  // the register write. Four longs move the source from 0x2000 to 0x2010.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(peek32(0x3000 + 4 * i), 0x11111111 * (i + 1));
  EXPECT_EQ(cSH2_ReadReg32(&cpu, TCR0), 0u);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, SAR0), 0x2010u);
  EXPECT_EQ(chcr() & CHCR_TE, CHCR_TE);
  // TE written as 1 keeps it set; written as 0 clears it.
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | kLongs | CHCR_AR | CHCR_TE);
  EXPECT_EQ(chcr() & CHCR_TE, CHCR_TE);
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | kLongs | CHCR_AR);
  EXPECT_EQ(chcr() & CHCR_TE, 0u);
}

TEST_F(Sh2Dma, EmptyAutoRequestStillEndsWithItsInterrupt) {
  armEndInterrupt();
  channel0(0x2000, 0x3000, 0);
  // One below the channel's priority of 3, so the interrupt is entered during the CHCR0 write
  // itself and PC is already at the handler, 0x4600.
  cpu.I = 2;
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | CHCR_AR | CHCR_IE | CHCR_DE);
  EXPECT_EQ(chcr() & CHCR_TE, CHCR_TE);
  EXPECT_EQ(pc(), handlerOf(0x60));
  EXPECT_EQ(cpu.I, 3u);
}

TEST_F(Sh2Dma, EndInterruptAtOrBelowTheMaskWaitsUntilTheMaskDrops) {
  armEndInterrupt();
  channel0(0x2000, 0x3000, 1);
  cpu.I = 3;
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | CHCR_AR | CHCR_IE | CHCR_DE);
  // The one-byte transfer is over, but its priority equals the mask. An unchanged stack pointer
  // shows that no exception was entered during these slices.
  cSH2_Run(&cpu, 9);
  EXPECT_EQ(cpu.R[15], kStackTop);  // still masked
  cpu.I = 0;
  cSH2_Run(&cpu, 1);
  EXPECT_EQ(pc(), handlerOf(0x60));
  EXPECT_EQ(cpu.I, 3u);
  EXPECT_EQ(peek32(cpu.R[15]), kCodeBase);
  // Taken once: back at the loop with the mask down, nothing more comes.
  cpu.I = 0;
  cpu.PC = kCodeBase + 4;
  const uint32_t stack = cpu.R[15];
  cSH2_Run(&cpu, 9);
  EXPECT_EQ(cpu.R[15], stack);
  EXPECT_TRUE(g_irqAcks.empty());  // on-chip requests are not acknowledged on the bus
}

TEST_F(Sh2Dma, HeldEndInterruptIsWithdrawnWithItsFlag) {
  armEndInterrupt();
  channel0(0x2000, 0x3000, 1);
  cpu.I = 3;
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | CHCR_AR | CHCR_IE | CHCR_DE);
  // Clears the end flag and leaves the channel disabled, so no new transfer starts. The waiting
  // request must vanish with the flag, even when the mask drops to 0.
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | CHCR_AR | CHCR_IE);  // TE written 0
  cpu.I = 0;
  cSH2_Run(&cpu, 9);
  EXPECT_EQ(cpu.R[15], kStackTop);
}

TEST_F(Sh2Dma, HeldEndInterruptYieldsToAHigherExternalLevel) {
  armEndInterrupt();
  channel0(0x2000, 0x3000, 1);
  cpu.I = 15;
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | CHCR_AR | CHCR_IE | CHCR_DE);
  cpu.irqPending = 1 << 8;
  cpu.I = 0;
  cSH2_Run(&cpu, 1);
  // Level 8 wins over the DMA's 3 and goes through vector 64 + 8 / 2 = 68. The DMA request stays
  // held and is taken once the level is gone and the mask is back at 0.
  EXPECT_EQ(pc(), handlerOf(64 + 4));
  cpu.irqPending = 0;
  cpu.I = 0;
  cSH2_Run(&cpu, 1);
  EXPECT_EQ(pc(), handlerOf(0x60));
}

TEST_F(Sh2Dma, BothAddressesFixedIsIgnored) {
  cSH2_WriteReg32(&cpu, DMAOR, 1);
  channel0(0x2000, 0x3000, 5);
  // Neither increment bit is set, so the transfer is refused: the count stays at 5 and no end is
  // reported.
  cSH2_WriteReg32(&cpu, CHCR0, CHCR_AR | CHCR_DE);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, TCR0), 5u);
  EXPECT_EQ(chcr() & CHCR_TE, 0u);
}

TEST_F(Sh2Dma, SixteenByteUnitsEndOnACountThatIsNotAMultipleOfFour) {
  cSH2_WriteReg32(&cpu, DMAOR, 1);
  channel0(0x2000, 0x3000, 6);
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | kSixteen | CHCR_AR | CHCR_DE);
  // The count is in longs and each unit uses four: 6 goes to 2, and the second unit passes zero.
  // The count must end at 0 rather than wrap, after two units of 16 bytes, which puts the
  // destination at 0x3020.
  EXPECT_EQ(cSH2_ReadReg32(&cpu, TCR0), 0u);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DAR0), 0x3020u);
}

TEST_F(Sh2Dma, ExternalRequestStopsAtAZeroCountEvenWithItsLineRaised) {
  poke32(0x2000, 0xAABBCCDD);
  cSH2_WriteReg32(&cpu, DMAOR, 1);
  channel0(0x2000, 0x3000, 3);
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | CHCR_DE);  // bytes, fixed source
  // The line is never lowered, so the count alone has to end the transfer after three bytes.
  cSH2_SetDreq(&cpu, 0, 1);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, TCR0), 0u);
  EXPECT_EQ(peek32(0x3000), 0xAAAAAA09u);  // three bytes, then the NOP filler
  EXPECT_EQ(chcr() & CHCR_TE, CHCR_TE);
}

// Programs wait in a loop for the end of a transfer fed from outside: its end
// interrupt must come whenever the channel enables it.
TEST_F(Sh2Dma, ExternalRequestEndRaisesItsInterrupt) {
  armEndInterrupt();
  channel0(0x2000, 0x3000, 2);
  cpu.I = 0;
  cSH2_WriteReg32(&cpu, CHCR0, kDstInc | kSrcInc | CHCR_IE | CHCR_DE);
  // Without CHCR_AR the channel waits for this line. Raising it moves both bytes and enters the
  // handler before the call returns, with no slice run.
  cSH2_SetDreq(&cpu, 0, 1);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, TCR0), 0u);
  EXPECT_EQ(chcr() & CHCR_TE, CHCR_TE);
  EXPECT_EQ(pc(), handlerOf(0x60));
  EXPECT_EQ(cpu.I, 3u);
}

TEST_F(Sh2, CacheArrayBytesAreBigEndianWithinWords) {
  // The odd byte is written first, so the second write also shows that it leaves its neighbour
  // alone.
  cSH2_WriteCache8(&cpu, CACHE_BASE + 1, 0x5A);
  cSH2_WriteCache8(&cpu, CACHE_BASE, 0xA5);
  EXPECT_EQ(cSH2_ReadCache16(&cpu, CACHE_BASE), 0xA55Au);
  cSH2_WriteCache32(&cpu, CACHE_BASE + 4, 0x12345678);
  EXPECT_EQ(cSH2_ReadCache16(&cpu, CACHE_BASE + 6), 0x5678u);
}

// Code in the cache array rewritten between its runs: ADD #1,R1 becomes
// SHLR R1 (0x4101) at CACHE_BASE + 2, the second word of its long, as each
// hand writes it; what the processor runs next must be the new word, the
// same with decoded words as with every fetch decoded.
struct CacheRewrite {
  const char* name;
  void (*rewrite)(SH2Cpu& cpu);
};
// The first word of the long is the NOP already there, so the long write changes just the second.
// One byte is enough in the third case, as 0x7101 and 0x4101 differ in the high byte alone.
const CacheRewrite kCacheRewrites[] = {
    {"Word", [](SH2Cpu& c) { cSH2_WriteCache16(&c, CACHE_BASE + 2, 0x4101); }},
    {"SecondWordOfALong", [](SH2Cpu& c) { cSH2_WriteCache32(&c, CACHE_BASE, 0x00094101); }},
    {"HighByte", [](SH2Cpu& c) { cSH2_WriteCache8(&c, CACHE_BASE + 2, 0x41); }},
    {"StateLoad",
     [](SH2Cpu& c) {
       // The block is taken from the running processor and patched in one word, so loading it
       // changes the code and keeps R1 and PC.
       std::vector<uint8_t> block(kSH2StateSize);
       cSH2_GetState(&c, block.data());
       const uint16_t shlr = 0x4101;
       std::memcpy(block.data() + 2, &shlr, 2);  // the array leads the block, in host order
       cSH2_SetState(&c, block.data());
     }},
};

class Sh2CacheCode : public Sh2, public ::testing::WithParamInterface<CacheRewrite> {
 protected:
  // R1 after the loop ran, was rewritten and ran again.
  uint32_t run(bool decoded) {
    setUpMachine(&cpu);
    cSH2_SetDecodedWords(&cpu, decoded);
    code({0x422B, 0x0009});  // JMP @R2
    // Enters at the ADD, past the leading NOP. The BRA at offset 4 comes back to offset 2: 4 + 4 -
    // 3 * 2.
    cpu.R[2] = CACHE_BASE + 2;
    const uint16_t loop[] = {0x0009, 0x7101, 0xAFFD, 0x0009};  // ADD #1,R1; BRA back; NOP
    for (uint32_t i = 0; i < 4; ++i) cSH2_WriteCache16(&cpu, CACHE_BASE + 2 * i, loop[i]);
    // High enough to tell the two instructions apart: a stale ADD keeps R1 above this value, while
    // a single SHLR takes it to about half.
    cpu.R[1] = 0x40000000;
    cSH2_Run(&cpu, 40);
    GetParam().rewrite(cpu);
    cSH2_Run(&cpu, 40);
    return cpu.R[1];
  }
};

TEST_P(Sh2CacheCode, RunsTheWordLastWritten) {
  const uint32_t plain = run(false);
  EXPECT_LT(plain, 0x40000000u);  // shifted, not counted on
  EXPECT_EQ(run(true), plain);
}

INSTANTIATE_TEST_SUITE_P(Hands, Sh2CacheCode, ::testing::ValuesIn(kCacheRewrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sh2, StrayWindowAndCacheAccessesAreIgnored) {
  cSH2_WriteReg32(&cpu, DVSR, 9);
  // A long write that is not on a long boundary must be dropped whole; a partial one would disturb
  // the 9 in the divisor.
  cSH2_WriteReg32(&cpu, DVSR + 2, 1);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DVSR), 9u);
  EXPECT_EQ(cSH2_ReadReg32(&cpu, DVSR + 2), 0u);
  // The address lies in page 0xFF but below the registers, so it reads as 0.
  EXPECT_EQ(cSH2_ReadReg16(&cpu, 0xFF000000), 0u);
  cSH2_WriteCache32(&cpu, CACHE_END, 1);
  EXPECT_EQ(cSH2_ReadCache32(&cpu, CACHE_END), 0u);
}

}  // namespace
