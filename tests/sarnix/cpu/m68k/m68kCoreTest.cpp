// The interpreter's own rules that single-step vectors cannot reach: the run
// loop and its overshoot, interrupt timing, STOP, undefined words, division
// edge cases, packed-decimal corrections, the cycle table and hostile programs.
#include "sarnix/cpu/m68k/m68kInternal.h"
#include "tests/sarnix/cpu/m68k/testBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using m68ktest::bus;

namespace
{

constexpr uint32_t kStackTop = 0x10000;
constexpr uint32_t kStart = 0x1000;
constexpr uint16_t kNop = 0x4E71;

// Handler of vector n: a run of NOPs at 0x8000 + 0x100 n.
constexpr uint32_t handlerOf(uint32_t n)
{
    return 0x8000 + 0x100 * n;
}

class M68kCore : public ::testing::Test
{
protected:
    M68kCpu cpu{};

    void SetUp() override
    {
        std::fill(bus().memory.begin(), bus().memory.end(), 0);
        bus().written.clear();
        bus().onWrite = nullptr;
        bus().pokeLong(0, kStackTop);
        bus().pokeLong(4, kStart);
        for (uint32_t n = 2; n < 64; ++n)
        {
            bus().pokeLong(n * 4, handlerOf(n));
            for (uint32_t i = 0; i < 0x100; i += 2)
                bus().pokeWord(handlerOf(n) + i, kNop);
        }
        m68ktest::attach(cpu);
    }

    void TearDown() override { bus().onWrite = nullptr; }

    void program(std::initializer_list<uint16_t> words, uint32_t at = kStart)
    {
        for (uint16_t w : words)
        {
            bus().pokeWord(at, w);
            at += 2;
        }
    }

    void nops(uint32_t count, uint32_t at = kStart)
    {
        for (uint32_t i = 0; i < count; ++i)
            bus().pokeWord(at + 2 * i, kNop);
    }

    // MOVE.B D0,(A0) at the start, with A0 at a port whose write raises the
    // given requests inside the instruction.
    static constexpr uint32_t kIrqPort = 0xFF0000;
    void moveThatRaises(const std::vector<int>& levels)
    {
        program({0x1080});
        cpu.registers[8] = kIrqPort;
        bus().onWrite = [this, levels](uint32_t a, uint32_t)
        {
            if (a == kIrqPort)
                for (int level : levels)
                    cM68k_SetIrq(&cpu, level);
        };
    }

    uint32_t stackedPc() const { return bus().peekLong(cpu.registers[15] + 2); }
    uint32_t sr() const { return m68k::composeSR(&cpu); }
};

TEST_F(M68kCore, ResetLoadsStackAndPcFromTheVectors)
{
    EXPECT_EQ(sr(), 0x2700u);
    EXPECT_EQ(cpu.registers[15], kStackTop);
    EXPECT_EQ(cpu.otherSp, kStackTop);
    EXPECT_EQ(cpu.pc, kStart);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(cpu.registers[i], 0u) << i;
    EXPECT_EQ(cpu.tasNoWrite, 1);
}

TEST(M68kCreate, MissingBusCallbackEndsTheProcess)
{
    M68kCpu cpu{};
    auto r = [](uint32_t) -> uint32_t { return 0; };
    auto w = [](uint32_t, uint32_t) {};
    auto region = [](uint32_t) -> const M68kProgramRegion* { return nullptr; };
    EXPECT_DEATH(createNewM68k(&cpu, r, r, r, w, nullptr, w, nullptr, region),
                 "createNewM68k.*sarnix/cpu/cM68k.*0");
    EXPECT_EQ(createNewM68k(&cpu, r, r, r, w, w, w, nullptr, region), 1);
    EXPECT_EQ(cpu.hasAckCallback, 0);
    EXPECT_EQ(cpu.tasNoWrite, 1);
}

TEST_F(M68kCore, RunStopsAtTheBudgetAndCarriesTheOvershoot)
{
    nops(25);
    EXPECT_EQ(cM68k_Run(&cpu, 100), 0);
    EXPECT_EQ(cpu.pc, kStart + 50);

    SetUp();
    nops(21);
    // Two BRA.S over one word each: 84 + 10 + 10 = 104.
    program({0x6002, 0xFFFF, 0x6002, 0xFFFF}, kStart + 42);
    EXPECT_EQ(cM68k_Run(&cpu, 100), 4);
    EXPECT_EQ(cpu.cycles, 104);
    cM68k_Run(&cpu, 100);
    EXPECT_EQ(cpu.targetCycles, 200);
}

TEST_F(M68kCore, RequestInsideAnInstructionIsTakenAfterOneMoreInstruction)
{
    moveThatRaises({4});
    nops(8, kStart + 2);
    cpu.intMask = 3;
    cM68k_Run(&cpu, 200);
    EXPECT_EQ(cpu.irqPending, 0);
    EXPECT_EQ(cpu.intMask, 4u);
    EXPECT_EQ(stackedPc(), kStart + 4); // after the MOVE and exactly one NOP
    EXPECT_EQ(cpu.irqLevel, 4u);
}

TEST_F(M68kCore, MaskedRequestWaitsUntilAnSrWriteAdmitsIt)
{
    moveThatRaises({4});
    program({kNop, kNop, 0x46FC, 0x2000, kNop}, kStart + 2);
    cpu.intMask = 4;
    cM68k_Run(&cpu, 8 + 4 + 4); // MOVE, then the two NOPs
    EXPECT_EQ(cpu.irqPending, 1);
    EXPECT_EQ(cpu.pc, kStart + 6);
    m68ktest::stepOne(cpu); // MOVE #0x2000,SR takes it at once
    EXPECT_EQ(cpu.irqPending, 0);
    EXPECT_EQ(cpu.pc, handlerOf(28));
    EXPECT_EQ(stackedPc(), kStart + 10);
}

TEST_F(M68kCore, LevelSevenIsTakenThroughMaskSeven)
{
    nops(4);
    cM68k_SetIrq(&cpu, 7);
    cM68k_Run(&cpu, 4);
    EXPECT_EQ(stackedPc(), kStart);
    EXPECT_EQ(cpu.intMask, 7u);
    // Entry credits 58 cycles, so the 4-cycle slice ran 16 NOPs after it.
    EXPECT_EQ(cpu.pc, handlerOf(31) + 2 * 16);
    EXPECT_EQ(cpu.cycles, -58 + 4 * 16);
}

TEST_F(M68kCore, TwoRequestsInOneInstructionEndTheRunWithoutTheExtraInstruction)
{
    moveThatRaises({4, 5});
    nops(8, kStart + 2);
    cpu.intMask = 3;
    cM68k_Run(&cpu, 200);
    EXPECT_EQ(cpu.pc, kStart + 2);
    EXPECT_EQ(cpu.irqPending, 1);
    bus().onWrite = nullptr;
    cM68k_Run(&cpu, 1);
    EXPECT_EQ(stackedPc(), kStart + 2);
    EXPECT_EQ(cpu.intMask, 5u);
}

TEST_F(M68kCore, InterruptInUserStateUsesTheSupervisorStack)
{
    nops(4);
    m68k::loadSR(&cpu, 0x0000);
    cpu.registers[15] = 0x5000; // user stack
    cM68k_SetIrq(&cpu, 2);
    cM68k_Run(&cpu, 1);
    EXPECT_EQ(cpu.flagS, 1u);
    EXPECT_EQ(cpu.otherSp, 0x5000u);
    EXPECT_EQ(cpu.registers[15], kStackTop - 6);
    EXPECT_EQ(bus().peekWord(kStackTop - 6), 0x0000u); // the stacked user SR
}

TEST_F(M68kCore, StopEndsTheSliceAndAnInterruptWakesIt)
{
    program({0x4E72, 0x2000, kNop}); // STOP #0x2000
    EXPECT_EQ(cM68k_Run(&cpu, 100), 4);
    EXPECT_EQ(cpu.stopped, 1);
    EXPECT_EQ(cpu.pc, kStart + 4);

    EXPECT_EQ(cM68k_Run(&cpu, 100), 0); // consumed whole, nothing executed
    EXPECT_EQ(cpu.pc, kStart + 4);
    EXPECT_EQ(cpu.cycles, 204);

    cM68k_SetIrq(&cpu, 1);
    cM68k_Run(&cpu, 8);
    EXPECT_EQ(cpu.stopped, 0);
    EXPECT_EQ(stackedPc(), kStart + 4);
    // 204 - 58 = 146 executed against a target of 208: the same run went on
    // for 16 NOPs of the handler.
    EXPECT_EQ(cpu.cycles, 210);
    EXPECT_EQ(cpu.pc, handlerOf(25) + 2 * 16);
}

TEST_F(M68kCore, StopInUserStateIsAPrivilegeViolation)
{
    program({0x4E72, 0x2700});
    m68k::loadSR(&cpu, 0x0015);
    cpu.registers[15] = 0x5000;
    m68ktest::stepOne(cpu);
    EXPECT_EQ(cpu.stopped, 0);
    EXPECT_EQ(cpu.pc, handlerOf(8));
    EXPECT_EQ(stackedPc(), kStart);
    EXPECT_EQ(bus().peekWord(cpu.registers[15]), 0x0015u);
    EXPECT_EQ(cpu.cycles, 34 + 4);
}

TEST_F(M68kCore, SrImmediatesInUserStateChargeTheirOwnWay)
{
    struct Row
    {
        uint16_t opcode;
        int32_t cycles;
    };
    for (Row row : {Row{0x007C, 54}, Row{0x0A7C, 54}, Row{0x027C, 34}})
    {
        SetUp();
        program({row.opcode, 0x0700});
        m68k::loadSR(&cpu, 0x0000);
        m68ktest::stepOne(cpu);
        EXPECT_EQ(cpu.cycles, row.cycles) << std::hex << row.opcode;
        EXPECT_EQ(stackedPc(), kStart) << std::hex << row.opcode;
    }
}

TEST_F(M68kCore, AndiToSrEntersUserStateAndAdmitsAPendingRequest)
{
    program({0x027C, 0xDAFF, kNop}); // ANDI #0xDAFF,SR: S cleared, mask 2
    cpu.registers[15] = 0x7000;
    cpu.otherSp = 0x5000;
    cpu.irqPending = 1;
    cpu.irqLevel = 3;
    m68ktest::stepOne(cpu);
    EXPECT_EQ(cpu.flagS, 1u); // back in supervisor state for the interrupt
    EXPECT_EQ(cpu.otherSp, 0x5000u);
    EXPECT_EQ(cpu.pc, handlerOf(27));
    EXPECT_EQ(stackedPc(), kStart + 4);
    EXPECT_EQ(bus().peekWord(cpu.registers[15]), 0x0200u);
}

// Words that no 68000 instruction encodes, served by the handler of their group.
struct UndefinedWord
{
    const char* name;
    std::initializer_list<uint16_t> words;
    int32_t cycles;
    uint32_t pcAfter; // relative to the opcode
    std::function<void(const M68kCpu&)> check;
};

TEST_F(M68kCore, UndefinedWordsBehaveAsTheirGroupSays)
{
    const UndefinedWord rows[] = {
        {"0x4848 (illegal copy)", {0x4848}, 4, 2, nullptr},
        {"0x0CC0 (CMPI size 11)", {0x0CC0}, 4, 2, nullptr},
        {"0x00C0 (ORI size 11)",
         {0x00C0},
         0,
         2,
         [](const M68kCpu& c)
         {
             EXPECT_EQ(c.zeroValue, 0u);
             EXPECT_EQ(c.flagV, 0u);
             EXPECT_EQ(c.flagC, 0u);
         }},
        {"0x0008 (MOVEP with bit 8 clear)", {0x0008, 0x1234}, 0, 4, nullptr},
        {"0x4940 (EXT opmode 5)",
         {0x4940},
         4,
         2,
         [](const M68kCpu& c)
         {
             EXPECT_EQ(c.registers[0], 0x12345680u);
             EXPECT_EQ(c.zeroValue, 0u);
             EXPECT_EQ(c.flagN, 1u);
         }},
        {"0x0E40 (BCHG #3,D0)",
         {0x0E40, 0x0003},
         12,
         4,
         [](const M68kCpu& c) { EXPECT_EQ(c.registers[0], 0x12345688u); }},
        {"0x0E10 (BTST #1,(A0))",
         {0x0E10, 0x0001},
         0,
         4,
         [](const M68kCpu& c) { EXPECT_EQ(c.zeroValue, 0u); }},
        {"0x42C0 (MOVE from CCR)",
         {0x42C0},
         0,
         2,
         [](const M68kCpu& c) { EXPECT_EQ(c.registers[0], 0x1234000Bu); }},
        {"0x4E74 (MOVE USP form)",
         {0x4E74},
         4,
         2,
         [](const M68kCpu& c) { EXPECT_EQ(c.otherSp, 0xA4A4A4A4u); }},
    };
    for (const UndefinedWord& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetUp();
        program(row.words);
        cpu.registers[0] = 0x12345680;
        cpu.registers[8] = 0x20000;
        cpu.registers[12] = 0xA4A4A4A4;
        m68k::loadCCR(&cpu, 0x0B); // N, V, C
        M68kCpu before = cpu;
        m68ktest::stepOne(cpu);
        EXPECT_EQ(cpu.cycles, row.cycles);
        EXPECT_EQ(cpu.pc, kStart + row.pcAfter);
        if (row.check)
            row.check(cpu);
        else
        {
            EXPECT_TRUE(std::equal(std::begin(before.registers), std::end(before.registers), cpu.registers));
            EXPECT_EQ(m68k::composeSR(&before), sr());
        }
        EXPECT_TRUE(bus().written.empty());
    }
}

TEST_F(M68kCore, TrappingWordsStackTheirOwnAddress)
{
    struct Row
    {
        uint16_t opcode;
        uint32_t vector;
    };
    for (Row row : {Row{0x4AFC, 4}, Row{0xA000, 10}, Row{0xF123, 11}})
    {
        SetUp();
        program({row.opcode});
        m68ktest::stepOne(cpu);
        EXPECT_EQ(cpu.pc, handlerOf(row.vector)) << std::hex << row.opcode;
        EXPECT_EQ(stackedPc(), kStart) << std::hex << row.opcode;
        EXPECT_EQ(cpu.cycles, cM68k_ExceptionCycles[row.vector]);
    }
}

TEST_F(M68kCore, DivisionEdgeCases)
{
    struct Row
    {
        const char* name;
        uint16_t opcode; // D1 divides D0
        uint32_t dividend, divisor;
        uint32_t result;
        bool overflow;
        int32_t cycles;
        uint32_t pcAfter;
    };
    const Row rows[] = {
        {"DIVS 0x80000000 by -1", 0x81C1, 0x80000000, 0xFFFF, 0x80000000, true, 80, kStart + 2},
        {"DIVS -7 by 2", 0x81C1, 0xFFFFFFF9, 2, 0xFFFFFFFD, false, 158, kStart + 2},
        {"DIVS 0x7FFFFFFF by 1", 0x81C1, 0x7FFFFFFF, 1, 0x7FFFFFFF, true, 80, kStart + 2},
        {"DIVU 0x10000 by 1", 0x80C1, 0x10000, 1, 0x10000, true, 74, kStart + 2},
        {"DIVU 100 by 7", 0x80C1, 100, 7, 0x0002000E, false, 140, kStart + 2},
        {"DIVU by zero", 0x80C1, 5, 0, 5, false, 38 + 14, handlerOf(5)},
        {"DIVS by zero", 0x81C1, 5, 0, 5, false, 38, handlerOf(5)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetUp();
        program({row.opcode});
        cpu.registers[0] = row.dividend;
        cpu.registers[1] = row.divisor;
        cpu.zeroValue = 1;
        m68ktest::stepOne(cpu);
        EXPECT_EQ(cpu.registers[0], row.result);
        EXPECT_EQ(cpu.flagV, row.overflow ? 1u : 0u);
        EXPECT_EQ(cpu.cycles, row.cycles);
        EXPECT_EQ(cpu.pc, row.pcAfter);
        if (row.overflow)
        {
            EXPECT_EQ(cpu.zeroValue, 1u); // flags other than V kept
        }
    }
}

// Packed-decimal arithmetic on every operand form. Addition corrects from the
// binary sum and subtraction a digit only where it borrowed, so non-decimal
// bytes come out as on the chip; Z is only ever cleared, and NBCD leaves V alone.
TEST_F(M68kCore, DecimalArithmeticFollowsTheCarriesAndBorrows)
{
    enum Op
    {
        kAbcd,
        kSbcd,
        kNbcd
    };
    struct Row
    {
        Op op;
        uint32_t dst, src; // NBCD negates dst
        bool x;
        uint32_t result;
        bool carry; // C and X after
        bool negative;
        bool overflow; // NBCD leaves V as it was (set)
    };
    const Row rows[] = {
        {kAbcd, 0x45, 0x38, false, 0x83, false, true, true},
        {kAbcd, 0x99, 0x01, false, 0x00, true, false, false},
        {kAbcd, 0x19, 0x29, true, 0x49, false, false, false},
        {kAbcd, 0x4A, 0x4A, true, 0x9B, false, true,
         false}, // binary 0x95: the high digit needs no correction
        {kAbcd, 0x05, 0x8F, false, 0x9A, false, true, false}, // binary 0x94
        {kAbcd, 0x9A, 0x9A, false, 0x9A, true, true, true},   // a binary carry and a low digit above 9
        {kAbcd, 0xCC, 0xBE, false, 0xF0, true, true, false},
        {kAbcd, 0x3D, 0x3D, false, 0x80, false, true, true},
        {kSbcd, 0x00, 0x01, false, 0x99, true, true, false},
        {kSbcd, 0x45, 0x38, true, 0x06, false, false, false},
        {kSbcd, 0x10, 0x0F, true, 0xFA, true, true, false},   // the correction borrows past the byte
        {kSbcd, 0x3F, 0x13, true, 0x2B, false, false, false}, // a low digit above 9 that did not borrow
        {kSbcd, 0xEE, 0x19, false, 0xD5, false, true, false}, // above 0x99 without a borrow
        {kSbcd, 0x6F, 0xB0, false, 0x5F, true, false, true},
        {kNbcd, 0x00, 0, false, 0x00, false, true, true}, // 0 - 0 - 0 sets N
        {kNbcd, 0x00, 0, true, 0x99, true, true, true},
        {kNbcd, 0x01, 0, false, 0x99, true, true, true},
        {kNbcd, 0x10, 0, false, 0x90, true, true, true},
        {kNbcd, 0x45, 0, true, 0x54, true, false, true},
        {kNbcd, 0x99, 0, true, 0x00, true, false, true},
        {kNbcd, 0xAF, 0, true, 0xEA, true, true, true}, // the low digit borrows: no second correction
        {kNbcd, 0xAF, 0, false, 0xEB, true, true, true},
        {kNbcd, 0x0F, 0, true, 0x8A, true, true, true},
        {kNbcd, 0xB0, 0, false, 0xF0, true, true, true},
        {kNbcd, 0x0A, 0, false, 0x90, true, true, true},
    };
    constexpr uint32_t kHigh = 0xA5A5A500;
    constexpr uint32_t kSrcAt = 0x3000, kDstAt = 0x4000;
    for (const Row& row : rows)
        for (bool memory : {false, true})
            for (bool zeroBefore : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "op " << row.op << std::hex << " dst 0x" << row.dst << " src 0x" << row.src
                             << " X " << row.x << (memory ? " memory" : " register") << " Z before "
                             << zeroBefore);
                SetUp();
                cpu.flagX = row.x;
                cpu.zeroValue = zeroBefore ? 0 : 1;
                cpu.flagV = 1;
                uint32_t pcAfter = kStart + 2;
                if (row.op == kNbcd && memory)
                {
                    // NBCD (0x24,A3,D2.W) with a negative index word.
                    program({0x4833, 0x2024});
                    cpu.registers[8 + 3] = kDstAt + 0x10 - 0x24;
                    cpu.registers[2] = 0x1234FFF0;
                    pcAfter = kStart + 4;
                }
                else if (row.op == kNbcd)
                {
                    program({0x4800}); // NBCD D0
                }
                else
                {
                    // Dy = D1, Dx = D0, or -(A1),-(A0).
                    const uint16_t base = row.op == kAbcd ? 0xC101 : 0x8101;
                    program({uint16_t(base | (memory ? 8 : 0))});
                    cpu.registers[1] = kHigh | row.src;
                    cpu.registers[8 + 1] = kSrcAt + 1;
                    cpu.registers[8 + 0] = kDstAt + 1;
                    bus().poke(kSrcAt, uint8_t(row.src));
                }
                cpu.registers[0] = kHigh | row.dst;
                bus().poke(kDstAt, uint8_t(row.dst));
                m68ktest::stepOne(cpu);

                if (memory)
                {
                    EXPECT_EQ(bus().peek(kDstAt), row.result);
                    EXPECT_EQ(bus().written, std::vector<uint32_t>{kDstAt});
                    EXPECT_EQ(cpu.registers[0], kHigh | row.dst);
                }
                else
                {
                    EXPECT_EQ(cpu.registers[0], kHigh | row.result);
                    EXPECT_TRUE(bus().written.empty());
                }
                if (memory && row.op != kNbcd)
                {
                    EXPECT_EQ(cpu.registers[8 + 1], kSrcAt);
                    EXPECT_EQ(cpu.registers[8 + 0], kDstAt);
                }
                EXPECT_EQ(cpu.pc, pcAfter);
                EXPECT_EQ(cpu.flagC, uint32_t(row.carry));
                EXPECT_EQ(cpu.flagX, uint32_t(row.carry));
                EXPECT_EQ(cpu.flagN, uint32_t(row.negative));
                EXPECT_EQ(cpu.zeroValue == 0, zeroBefore && row.result == 0);
                EXPECT_EQ(cpu.flagV, uint32_t(row.overflow));
            }
}

TEST_F(M68kCore, CycleTableHoldsThePublishedTimes)
{
    struct Row
    {
        const char* name;
        uint16_t opcode;
        uint8_t cycles;
    };
    const Row rows[] = {
        {"ORI.B #,D0", 0x0000, 8},
        {"ORI.B #,(A0)", 0x0010, 16},
        {"ORI.L #,d8(A0,Xn)", 0x00B0, 34},
        {"ANDI.L #,D0", 0x0280, 14},
        {"CMPI.L #,D0", 0x0C80, 14},
        {"BTST D0,D0", 0x0100, 6},
        {"BCLR #,D0", 0x0880, 14},
        {"CLR.L (A0)", 0x4290, 20},
        {"TST.L abs.L", 0x4AB9, 20},
        {"LEA d8(PC,Xn),A0", 0x41FB, 12},
        {"JSR (A0)", 0x4E90, 16},
        {"ADD.L #,D0", 0xD0BC, 16},
        {"DIVU D0,D0", 0x80C0, 140},
        {"DIVS D0,D0", 0x81C0, 158},
        {"TAS (A0)", 0x4AD0, 18},
        {"ORI size 11", 0x00C0, 0},
        {"CMPI.B d16(PC)", 0x0C3A, 0},
        {"RESET", 0x4E70, 0},
        {"MOVE from CCR", 0x42C0, 0},
        {"MOVEM.L (A0),regs", 0x4CD0, 12},
        {"MOVEM.W regs,-(A0)", 0x48A0, 8},
        {"ADD.L (A0),D0", 0xD090, 14},
        {"ADD.L D0,(A0)", 0xD190, 20},
        {"CMP.L D0,D0", 0xB080, 6},
        {"ADDA.W D0,A0", 0xD0C0, 8},
        {"ADDQ.L #1,(A0)", 0x5290, 20},
        {"NBCD (A0)", 0x4810, 12},
        {"MOVE from SR to (A0)", 0x40D0, 12},
        {"CHK (A0),D0", 0x4190, 14},
        {"ASL (A0)", 0xE1D0, 12},
        {"ASL (A0) with bit 11", 0xE9D0, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(cM68k_CycleTable[row.opcode], row.cycles) << row.name;
}

// Rules in which the interpreter departs from the chip on purpose (the vector
// runner leaves these out, so they are pinned here).
struct Rule
{
    const char* name;
    std::initializer_list<uint16_t> words;
    std::function<void(M68kCpu&)> setup;
    std::function<void(const M68kCpu&)> check;
};

TEST_F(M68kCore, DeliberateRulesHold)
{
    const Rule rows[] = {
        {"LINK A7,#-8 stacks the lowered A7",
         {0x4E57, 0xFFF8},
         [](M68kCpu& c) { c.registers[15] = 0x1000; },
         [](const M68kCpu& c)
         {
             EXPECT_EQ(bus().peekLong(0x0FFC), 0x0FFCu);
             EXPECT_EQ(c.registers[15], 0x0FF4u);
         }},
        {"UNLK A7 adds 4 to the loaded value",
         {0x4E5F},
         [](M68kCpu& c)
         {
             c.registers[15] = 0x5000;
             bus().pokeLong(0x5000, 0x2000);
         },
         [](const M68kCpu& c) { EXPECT_EQ(c.registers[15], 0x2004u); }},
        {"CHK compares unsigned: 0xFFFF against 100 traps with N clear",
         {0x4181}, // CHK D1,D0
         [](M68kCpu& c)
         {
             c.registers[0] = 0xFFFF;
             c.registers[1] = 100;
             c.flagN = 1;
         },
         [](const M68kCpu& c)
         {
             EXPECT_EQ(c.pc, handlerOf(6));
             EXPECT_EQ(c.flagN, 0u);
             EXPECT_EQ(c.cycles, 40 + 10);
         }},
        {"CHK admits 0x8001 under a bound of 0x8005",
         {0x4181},
         [](M68kCpu& c)
         {
             c.registers[0] = 0x8001;
             c.registers[1] = 0x8005;
         },
         [](const M68kCpu& c) { EXPECT_EQ(c.pc, kStart + 2); }},
        {"RESET in user state is a 4-cycle no-op",
         {0x4E70},
         [](M68kCpu& c) { m68k::loadSR(&c, 0); },
         [](const M68kCpu& c)
         {
             EXPECT_EQ(c.pc, kStart + 2);
             EXPECT_EQ(c.cycles, 4);
         }},
        {"STOP loading T raises the trace exception",
         {0x4E72, 0xA700},
         nullptr,
         [](const M68kCpu& c)
         {
             EXPECT_EQ(c.stopped, 0);
             EXPECT_EQ(c.pc, handlerOf(9));
             EXPECT_EQ(bus().peekLong(c.registers[15] + 2), kStart + 4);
         }},
        {"MOVEP.L D0,4(A1) writes the bytes high first",
         {0x01C9, 0x0004},
         [](M68kCpu& c)
         {
             c.registers[0] = 0x11223344;
             c.registers[9] = 0x3000;
         },
         [](const M68kCpu&)
         {
             const std::vector<uint32_t> order{0x3004, 0x3006, 0x3008, 0x300A};
             EXPECT_EQ(bus().written, order);
             EXPECT_EQ(bus().peek(0x3004), 0x11);
             EXPECT_EQ(bus().peek(0x300A), 0x44);
         }},
        {"TAS D0 sets bit 7 of the register",
         {0x4AC0},
         nullptr,
         [](const M68kCpu& c)
         {
             EXPECT_EQ(c.registers[0], 0x80u);
             EXPECT_EQ(c.zeroValue, 0u);
         }},
        {"MULU of 0xFFFF by 0xFFFF costs 70",
         {0xC0C1}, // MULU D1,D0
         [](M68kCpu& c)
         {
             c.registers[0] = 0xFFFF;
             c.registers[1] = 0xFFFF;
         },
         [](const M68kCpu& c)
         {
             EXPECT_EQ(c.registers[0], 0xFFFE0001u);
             EXPECT_EQ(c.flagN, 1u);
             EXPECT_EQ(c.cycles, 70);
         }},
    };
    for (const Rule& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetUp();
        program(row.words);
        if (row.setup) row.setup(cpu);
        m68ktest::stepOne(cpu);
        row.check(cpu);
    }
}

TEST_F(M68kCore, RestoredRegisterBlockResumesTheSameRun)
{
    program({0x7001, 0x5280, 0x60FC}); // moveq #1,d0; loop: addq.l #1,d0; bra.s loop
    cpu.intMask = 3;
    cM68k_Run(&cpu, 1000);
    cM68k_SetIrq(&cpu, 2); // masked: stays pending across the save
    uint8_t block[kM68kRegisterBlockSize];
    std::memcpy(block, &cpu, sizeof block);
    M68kCpu original = cpu;

    cM68k_Reset(&cpu);
    std::memcpy(&cpu, block, sizeof block);
    cM68k_RefreshProgramRegion(&cpu);
    cM68k_Run(&cpu, 1000);
    cM68k_Run(&original, 1000);
    EXPECT_EQ(cpu.registers[0], original.registers[0]);
    EXPECT_EQ(cpu.pc, original.pc);
    EXPECT_EQ(cpu.cycles, original.cycles);
    EXPECT_EQ(cpu.targetCycles, original.targetCycles);
    EXPECT_EQ(cpu.irqPending, 1);
}

// ADDQ to memory has a handler per addressing kind: each kind must reach the
// operand it names, update An and the pc as that kind does, and carry as the
// size says. A0 and D1 (index, word 0x000C) start as given; the operand is
// at 0x2000 (0x2001 for the last row).
TEST_F(M68kCore, AddqToMemoryReachesTheOperandOfEveryKind)
{
    struct Row
    {
        const char* name;
        std::initializer_list<uint16_t> words;
        int size;
        uint32_t a0, before, after, a0After, ccr; // ccr: X N Z V C
    };
    const Row rows[] = {
        {"ADDQ.B #1,(A0)", {0x5210}, 1, 0x2000, 0xFF, 0x00, 0x2000, 0x15},
        {"ADDQ.W #1,(A0)+", {0x5258}, 2, 0x2000, 0x7FFF, 0x8000, 0x2002, 0x0A},
        {"ADDQ.L #8,-(A0)", {0x50A0}, 4, 0x2004, 0xFFFFFFF8, 0, 0x2000, 0x15},
        {"ADDQ.B #1,d16(A0)", {0x5228, 0x0010}, 1, 0x1FF0, 0x7F, 0x80, 0x1FF0, 0x0A},
        {"ADDQ.W #1,d8(A0,D1.W)", {0x5270, 0x1004}, 2, 0x1FF0, 0x1234, 0x1235, 0x1FF0, 0x00},
        {"ADDQ.L #1,abs.W", {0x52B8, 0x2000}, 4, 0, 0x7FFFFFFF, 0x80000000, 0, 0x0A},
        {"ADDQ.B #8,abs.L", {0x5039, 0x0000, 0x2001}, 1, 0, 0xF8, 0x00, 0, 0x15},
    };
    for (const Row& row : rows)
    {
        const uint32_t at = row.size == 1 && row.words.size() == 3 ? 0x2001 : 0x2000;
        bus().pokeLong(0x2000, 0);
        if (row.size == 1)
            bus().poke(at, uint8_t(row.before));
        else if (row.size == 2)
            bus().pokeWord(at, uint16_t(row.before));
        else
            bus().pokeLong(at, row.before);
        program(row.words);
        cpu.pc = kStart;
        m68k::lookupRegion(&cpu);
        cpu.registers[8] = row.a0;
        cpu.registers[1] = 0xFFFF000C;
        m68k::loadCCR(&cpu, 0);
        m68ktest::stepOne(cpu);
        const uint32_t after = row.size == 1   ? bus().peek(at)
                               : row.size == 2 ? bus().peekWord(at)
                                               : bus().peekLong(at);
        EXPECT_EQ(after, row.after) << row.name;
        EXPECT_EQ(cpu.registers[8], row.a0After) << row.name;
        EXPECT_EQ(cpu.pc, kStart + 2 * uint32_t(row.words.size())) << row.name;
        EXPECT_EQ(sr() & 0x1F, row.ccr) << row.name;
    }
}

// An address register that is both the source's (An)+ or -(An) and the
// destination: CMPA compares the register as it was before the source moved
// it, ADDA, SUBA and MOVEA work on it as the source left it.
TEST_F(M68kCore, AddressDestinationsSeeTheSourceStepInTheirOwnOrder)
{
    struct Row
    {
        const char* name;
        uint16_t opcode;
        uint32_t a0, memoryAt, memory, a0After, ccr; // ccr: X N Z V C
    };
    const Row rows[] = {
        {"CMPA.W (A0)+,A0", 0xB0D8, 0x2000, 0x2000, 0x20000000, 0x2002, 0x04},
        {"CMPA.L -(A0),A0", 0xB1E0, 0x2004, 0x2000, 0x00002004, 0x2000, 0x04},
        {"ADDA.W (A0)+,A0", 0xD0D8, 0x2000, 0x2000, 0xFFF00000, 0x1FF2, 0x00},
        {"SUBA.L -(A0),A0", 0x91E0, 0x2004, 0x2000, 0x00000100, 0x1F00, 0x00},
        {"MOVEA.L (A0)+,A0", 0x2058, 0x2000, 0x2000, 0x12345678, 0x12345678, 0x00},
        {"LEA 4(A0),A0", 0x41E8, 0x2000, 0x2000, 0, 0x2004, 0x00},
    };
    for (const Row& row : rows)
    {
        program({row.opcode, 0x0004});
        bus().pokeLong(row.memoryAt, row.memory);
        cpu.pc = kStart;
        m68k::lookupRegion(&cpu);
        cpu.registers[8] = row.a0;
        m68k::loadCCR(&cpu, 0);
        m68ktest::stepOne(cpu);
        EXPECT_EQ(cpu.registers[8], row.a0After) << row.name;
        EXPECT_EQ(sr() & 0x1F, row.ccr) << row.name;
    }
}

TEST_F(M68kCore, TasLeavesMemoryAloneUnlessWriteBackIsEnabled)
{
    program({0x4AD0, 0x4AD0}); // TAS (A0) twice
    cpu.registers[8] = 0x20000;
    m68ktest::stepOne(cpu);
    EXPECT_EQ(bus().peek(0x20000), 0x00);
    EXPECT_EQ(cpu.zeroValue, 0u);
    cpu.tasNoWrite = 0;
    m68ktest::stepOne(cpu);
    EXPECT_EQ(bus().peek(0x20000), 0x80);
}

TEST_F(M68kCore, ZeroCostWordsCannotHoldTheHost)
{
    // A region full of words that cost nothing: the run must still end.
    for (uint32_t a = 0; a < 0x100000; a += 2)
        bus().pokeWord(a, 0x00C0);
    cpu.pc = 0;
    m68k::lookupRegion(&cpu);
    EXPECT_GE(cM68k_Run(&cpu, 1000), 0);
    EXPECT_GE(cpu.cycles, cpu.targetCycles);

    // JMP -(A0) costs nothing and jumps to 0xFFFFFFFF, where the odd fetch
    // (bytes 0xFFFFFE and 0x000001 of the wrapped region) is that JMP again.
    SetUp();
    bus().poke(0xFFFFFE, 0xE0);
    bus().poke(0x000001, 0x4E);
    cpu.pc = 0xFFFFFFFF;
    m68k::lookupRegion(&cpu);
    ASSERT_EQ(m68k::wordAt(&cpu, cpu.pc), 0x4EE0u);
    EXPECT_GE(cM68k_Run(&cpu, 1000), 0);
}

TEST_F(M68kCore, OddPcAtTheEndOfASmallRegionStaysInside)
{
    // A 64 KiB region sized exactly: an odd fetch at its last byte must wrap.
    static std::vector<uint8_t> ram(0x10000, 0);
    static M68kProgramRegion small{ram.data(), 0xFFFF};
    ram[0xFFFF] = 0x71; // 68000 byte 0xFFFE
    ram[0x0000] = 0x4E; // 68000 byte 0x0001
    cpu.getProgramRegion = [](uint32_t) -> const M68kProgramRegion* { return &small; };
    cpu.pc = 0xFFFFFF;
    m68k::lookupRegion(&cpu);
    EXPECT_EQ(m68k::wordAt(&cpu, cpu.pc), 0x4E71u);
}

// An odd pc (the processor would take an address error) reads each word as
// the host word at that odd offset of the region, the opcode and its
// extension words alike, with every cycle charged: MOVEQ #5,D0 then
// MOVE.W #$1234,D1.
TEST_F(M68kCore, RunExecutesTheWordsAtAnOddPc)
{
    const uint16_t words[] = {0x7005, 0x323C, 0x1234};
    uint32_t at = kStart + 1;
    for (uint16_t w : words)
    {
        bus().memory[at++] = uint8_t(w);
        bus().memory[at++] = uint8_t(w >> 8);
    }
    cpu.pc = kStart + 1;
    m68k::lookupRegion(&cpu);
    EXPECT_EQ(cM68k_Run(&cpu, 12), 0);
    EXPECT_EQ(cpu.registers[0], 5u);
    EXPECT_EQ(cpu.registers[1], 0x1234u);
    EXPECT_EQ(cpu.pc, kStart + 7);
    EXPECT_EQ(cpu.opcode, 0x323Cu);
    EXPECT_EQ(cpu.cycles, 12);
}

// Program regions sized exactly, as the console's are, so that any fetch past
// their end is caught by the address sanitizer.
std::vector<uint8_t> codeRegionMemory(0x40000);
std::vector<uint8_t> ramRegionMemory(0x10000);
const M68kProgramRegion kCodeRegion{codeRegionMemory.data(), 0x3FFFF};
const M68kProgramRegion kRamRegion{ramRegionMemory.data(), 0xFFFF};
const M68kProgramRegion* exactRegion(uint32_t a)
{
    return (a & 0xC00000) ? &kRamRegion : &kCodeRegion;
}

void randomize(std::vector<uint8_t>& memory, std::mt19937& rng)
{
    for (uint8_t& b : memory)
        b = uint8_t(rng());
}

void randomizeRegisters(M68kCpu& cpu, std::mt19937& rng)
{
    for (uint32_t& r : cpu.registers)
        r = rng();
    cpu.otherSp = rng();
    m68k::loadSR(&cpu, rng());
}

TEST_F(M68kCore, RandomProgramsAlwaysReturn)
{
    std::mt19937 rng(12345);
    cpu.getProgramRegion = exactRegion;
    for (int round = 0; round < 300; ++round)
    {
        randomize(codeRegionMemory, rng);
        randomize(ramRegionMemory, rng);
        for (uint32_t a = 0; a < 0x400; a += 2) // random vectors too
            bus().pokeWord(a, uint16_t(rng()));
        randomizeRegisters(cpu, rng);
        cpu.pc = rng();
        cpu.stopped = rng() % 4 == 0;
        m68k::lookupRegion(&cpu);
        cM68k_ResetCycles(&cpu);
        for (int run = 0; run < 4; ++run)
        {
            if (rng() % 3 == 0) cM68k_SetIrq(&cpu, int(rng() % 8));
            const int32_t overshoot = cM68k_Run(&cpu, int32_t(rng() % 3000));
            ASSERT_EQ(cpu.inRun, 0);
            ASSERT_GE(overshoot, 0) << "round " << round;
        }
    }
}

TEST_F(M68kCore, EveryOpcodeWordExecutesWithRandomOperands)
{
    std::mt19937 rng(777);
    cpu.getProgramRegion = exactRegion;
    randomize(codeRegionMemory, rng);
    for (uint32_t op = 0; op < 0x10000; ++op)
    {
        randomizeRegisters(cpu, rng);
        cpu.pc = (rng() & 0x3FFFE) | 0xC00000 * (op & 1);
        m68k::lookupRegion(&cpu);
        std::vector<uint8_t>& memory = (op & 1) ? ramRegionMemory : codeRegionMemory;
        const uint32_t off = cpu.pc & cpu.regionMask;
        std::memcpy(&memory[off], &op, 2); // host-order word, like the console's images
        m68ktest::stepOne(cpu);
    }
    SUCCEED();
}

// A branch to itself spends the rest of the run at once when no interrupt
// is pending, and a DBF to itself the passes left in the run (up to the one
// that finds its count expired); with the skip off each repeat is
// interpreted. Both must end every run on the same cycle and pc, with the
// same count (its high word untouched, whether it expires in the first run,
// a later one or between two), and interrupts must come as before.
TEST_F(M68kCore, LoopToItselfEndsEveryRunAsTheInterpretedRepeatsWould)
{
    constexpr uint16_t kDbfTail[] = {0x51CB, 0xFFFE, 0x5281, 0x60FE}; // 1: dbf d3,1b; addq.l #1,d1; bra.s *
    struct Row
    {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t mask;
        int irqBeforeRun; // level raised before the third run; 0 none
        bool raisingMove; // the program starts with a MOVE that raises level 4
        uint32_t d3 = 0;
    };
    auto dbf = [&](bool raisingMove)
    {
        std::vector<uint16_t> words(std::begin(kDbfTail), std::end(kDbfTail));
        if (raisingMove) words.insert(words.begin(), 0x1080);
        return words;
    };
    const Row rows[] = {
        {"BRA.W", {0x6000, 0xFFFE}, 7, 0, false},
        {"BRA.S", {0x60FE}, 7, 0, false},
        {"BRA.S with a masked request pending", {0x60FE}, 7, 3, false},
        {"BRA.S woken by a request between runs", {0x60FE}, 3, 4, false},
        {"BRA.W after a MOVE that raises a request", {0x1080, 0x6000, 0xFFFE}, 3, 0, true},
        {"DBF expired at once", dbf(false), 7, 0, false, 0x00000000},
        {"DBF one pass back", dbf(false), 7, 0, false, 0x00000001},
        {"DBF expiring in the first run", dbf(false), 7, 0, false, 0x00000007},
        {"DBF expiring some runs on", dbf(false), 7, 0, false, 0x0000012C},
        {"DBF's longest count, high word kept", dbf(false), 7, 0, false, 0xABCDFFFF},
        {"DBF of an exact run's worth", dbf(false), 7, 0, false, 0x00000031},
        {"DBF with a masked request pending", dbf(false), 7, 3, false, 0x00000FFF},
        {"DBF interrupted between runs", dbf(false), 3, 4, false, 0x00000FFF},
        {"DBF after a MOVE that raises a request", dbf(true), 3, 0, true, 0x00000FFF},
    };
    const int32_t budgets[] = {100, 7, 13, 1000, 1, 10, 488, 3000, 9, 20000};
    for (const Row& row : rows)
    {
        std::vector<std::vector<uint32_t>> seen[2];
        for (int skip = 0; skip < 2; ++skip)
        {
            SetUp();
            if (row.raisingMove)
                moveThatRaises({4});
            for (size_t w = row.raisingMove ? 1 : 0; w < row.words.size(); ++w)
                bus().pokeWord(kStart + 2 * uint32_t(w), row.words[w]);
            cpu.registers[3] = row.d3;
            cpu.idleSkip = uint8_t(skip);
            cpu.intMask = row.mask;
            for (size_t run = 0; run < std::size(budgets); ++run)
            {
                if (run == 2 && row.irqBeforeRun) cM68k_SetIrq(&cpu, row.irqBeforeRun);
                const int32_t overshoot = cM68k_Run(&cpu, budgets[run]);
                seen[skip].push_back({cpu.pc, uint32_t(cpu.cycles), uint32_t(overshoot), cpu.irqPending,
                                      cpu.intMask, cpu.registers[15], cpu.registers[1], cpu.registers[3]});
            }
        }
        EXPECT_EQ(seen[0], seen[1]) << row.name;
    }
}

// The wait for a status bit, `move.w (abs).l,d0; btst #3,d0; beq/bne` back,
// with the branch short or word: while the bus says the bit is steady, a run
// reads the port only for its last pass, and every run ends where the
// interpreted passes would, the bit flipping between runs.
namespace statuswait
{
constexpr uint32_t kPort = 0xC00004;
int reads = 0;
M68kRead16 busRead16 = nullptr;
uint32_t countingRead16(uint32_t a)
{
    if ((a & 0xFFFFFF) == kPort) ++reads;
    return busRead16(a);
}
bool steady(uint32_t a, uint32_t)
{
    return (a & 0xFFFFFF) == kPort;
}
} // namespace statuswait

TEST_F(M68kCore, StatusWaitEndsEveryRunAsTheInterpretedPassesWould)
{
    struct Row
    {
        const char* name;
        std::vector<uint16_t> branch;
        uint16_t waitingStatus; // the port while the loop waits
    };
    const Row rows[] = {
        {"BEQ.S", {0x67F4}, 0x0000},
        {"BNE.S", {0x66F4}, 0x0008},
        {"BEQ.W", {0x6700, 0xFFF4}, 0x0000},
        {"BNE.W", {0x6600, 0xFFF4}, 0x0008},
    };
    const int32_t budgets[] = {488, 1, 37, 3000, 100, 488, 488};
    constexpr size_t kFlipAfterRun = 3; // the bit the loop waits for comes then
    for (const Row& row : rows)
    {
        std::vector<std::vector<uint32_t>> seen[2];
        int longRunReads[2] = {};
        for (int skip = 0; skip < 2; ++skip)
        {
            SetUp();
            std::vector<uint16_t> words = {0x3039, uint16_t(statuswait::kPort >> 16), uint16_t(statuswait::kPort),
                                           0x0800, 0x0003};
            words.insert(words.end(), row.branch.begin(), row.branch.end());
            words.push_back(0x5281); // addq.l #1,d1: past the wait
            words.push_back(0x60FE);
            for (size_t w = 0; w < words.size(); ++w)
                bus().pokeWord(kStart + 2 * uint32_t(w), words[w]);
            bus().pokeWord(statuswait::kPort, row.waitingStatus);
            statuswait::busRead16 = cpu.read16;
            cpu.read16 = statuswait::countingRead16;
            cpu.steadyRead = statuswait::steady;
            cpu.idleSkip = uint8_t(skip);
            for (size_t run = 0; run < std::size(budgets); ++run)
            {
                statuswait::reads = 0;
                const int32_t overshoot = cM68k_Run(&cpu, budgets[run]);
                if (run == 3) longRunReads[skip] = statuswait::reads;
                if (run == kFlipAfterRun) bus().pokeWord(statuswait::kPort, row.waitingStatus ^ 0x0008);
                seen[skip].push_back({cpu.pc, uint32_t(cpu.cycles), uint32_t(overshoot), cpu.registers[0],
                                      cpu.registers[1]});
            }
        }
        EXPECT_EQ(seen[0], seen[1]) << row.name;
        EXPECT_EQ(seen[1].back()[4], 1u) << row.name << ": the wait ended";
        EXPECT_GT(longRunReads[0], 50) << row.name;
        EXPECT_LE(longRunReads[1], 3)
            << row.name << ": a steady bit is read for a run's first, next and last passes only";
    }
}

// A wait on a flag in work RAM, one test of it (tst, btst, cmpi, cmp <ea>,Dn;
// abs.w or abs.l) and a conditional branch back, short or word: while the bus
// says the flag is steady, a run reads it for its last pass only, and every
// run ends where the interpreted passes would, the register block the same
// after each (also for one restored from a block saved mid-wait), whether the
// flag is set by the V-blank handler, an H-interrupt's or another bus master
// between runs.
namespace flagwait
{
constexpr uint32_t kFlag = 0xFF8010; // a byte; 0x81 once set
int reads = 0;
M68kRead8 busRead8 = nullptr;
M68kRead16 busRead16 = nullptr;
M68kRead32 busRead32 = nullptr;
bool isFlag(uint32_t a, uint32_t bytes)
{
    a &= 0xFFFFFF;
    return a <= kFlag && kFlag < a + bytes;
}
uint32_t countingRead8(uint32_t a)
{
    reads += isFlag(a, 1);
    return busRead8(a);
}
uint32_t countingRead16(uint32_t a)
{
    reads += isFlag(a, 2);
    return busRead16(a);
}
uint32_t countingRead32(uint32_t a)
{
    reads += isFlag(a, 4);
    return busRead32(a);
}
bool workRam(uint32_t a, uint32_t)
{
    return (a & 0xFF0000) == 0xFF0000;
}
} // namespace flagwait

TEST_F(M68kCore, RamFlagWaitEndsEveryRunAsTheInterpretedPassesWould)
{
    enum class Setter
    {
        VBlankHandler,
        HIntHandler,
        OtherMaster
    };
    struct Row
    {
        const char* name;
        std::vector<uint16_t> words; // the wait, from kStart
        Setter setter;
        uint32_t d2 = 0;
        int maskedLevel = 0; // a request raised before the first run, below the mask of 3
    };
    const Row rows[] = {
        {"TST.B (abs).l, BEQ.S; the V-blank handler",
         {0x4A39, 0x00FF, 0x8010, 0x67F8},
         Setter::VBlankHandler},
        {"TST.W (abs).w, BEQ.W; an H-interrupt's handler",
         {0x4A78, 0x8010, 0x6700, 0xFFFA},
         Setter::HIntHandler},
        {"TST.B (abs).l, BPL.S; the other master", {0x4A39, 0x00FF, 0x8010, 0x6AF8}, Setter::OtherMaster},
        {"TST.L (abs).w, BEQ.S; the V-blank handler", {0x4AB8, 0x8010, 0x67FA}, Setter::VBlankHandler},
        {"BTST #7,(abs).l, BEQ.S; the other master",
         {0x0839, 0x0007, 0x00FF, 0x8010, 0x67F6},
         Setter::OtherMaster},
        {"CMPI.B #$81,(abs).w, BNE.S; an H-interrupt's handler",
         {0x0C38, 0x0081, 0x8010, 0x66F8},
         Setter::HIntHandler},
        {"CMPI.L #$81000000,(abs).l, BNE.W; the V-blank handler",
         {0x0CB9, 0x8100, 0x0000, 0x00FF, 0x8010, 0x6600, 0xFFF4},
         Setter::VBlankHandler},
        {"CMP.W (abs).l,D2, BNE.S; the other master",
         {0xB479, 0x00FF, 0x8010, 0x66F8},
         Setter::OtherMaster,
         0x8100},
        // A request that no run can take (it is masked when each begins) is
        // no reason to interpret the passes.
        {"TST.B (abs).l, BEQ.S; the other master, a masked request pending",
         {0x4A39, 0x00FF, 0x8010, 0x67F8},
         Setter::OtherMaster,
         0,
         2},
        {"TST.W (abs).w, BEQ.W; an H-interrupt's handler over a masked request",
         {0x4A78, 0x8010, 0x6700, 0xFFFA},
         Setter::HIntHandler,
         0,
         3},
    };
    const int32_t budgets[] = {488, 1, 37, 3000, 100, 488, 7, 488, 1000};
    constexpr size_t kSetAfterRun = 3;
    constexpr size_t kSavedAfterRun = 2;
    // move.b #$81,(kFlag).l; rte
    const std::vector<uint16_t> setFlag = {0x13FC, 0x0081, 0x00FF, 0x8010, 0x4E73};
    // The register block after a run, as words, and the run's overshoot.
    auto block = [](const M68kCpu& c, int32_t overshoot)
    {
        std::vector<uint32_t> words(kM68kRegisterBlockSize / 4 + 1);
        std::memcpy(words.data(), &c, kM68kRegisterBlockSize);
        words.back() = uint32_t(overshoot);
        return words;
    };
    for (const Row& row : rows)
    {
        // Interpreted, skipped, skipped and restored mid-wait into a new processor.
        std::vector<std::vector<uint32_t>> seen[3];
        int longRunReads[3] = {};
        for (int way = 0; way < 3; ++way)
        {
            SetUp();
            std::vector<uint16_t> words = row.words;
            words.push_back(0x5281); // addq.l #1,d1: past the wait
            words.push_back(0x60FE);
            for (size_t w = 0; w < words.size(); ++w)
                bus().pokeWord(kStart + 2 * uint32_t(w), words[w]);
            for (uint32_t vector : {28u, 30u})
                for (size_t w = 0; w < setFlag.size(); ++w)
                    bus().pokeWord(handlerOf(vector) + 2 * uint32_t(w), setFlag[w]);
            flagwait::busRead8 = cpu.read8;
            flagwait::busRead16 = cpu.read16;
            flagwait::busRead32 = cpu.read32;
            M68kCpu restored{};
            M68kCpu* c = &cpu;
            for (size_t run = 0; run < std::size(budgets); ++run)
            {
                if (run == 0 || (way == 2 && run == kSavedAfterRun + 1))
                {
                    if (run != 0)
                    {
                        m68ktest::attach(restored);
                        std::memcpy(&restored, &cpu, kM68kRegisterBlockSize);
                        m68k::lookupRegion(&restored);
                        c = &restored;
                    }
                    c->read8 = flagwait::countingRead8;
                    c->read16 = flagwait::countingRead16;
                    c->read32 = flagwait::countingRead32;
                    c->steadyRead = flagwait::workRam;
                    c->idleSkip = uint8_t(way != 0);
                }
                if (run == 0)
                {
                    c->intMask = 3;
                    c->registers[2] = row.d2;
                    if (row.maskedLevel) cM68k_SetIrq(c, row.maskedLevel);
                }
                if (run == kSetAfterRun + 1 && row.setter == Setter::VBlankHandler) cM68k_SetIrq(c, 6);
                if (run == kSetAfterRun + 1 && row.setter == Setter::HIntHandler) cM68k_SetIrq(c, 4);
                flagwait::reads = 0;
                const int32_t overshoot = cM68k_Run(c, budgets[run]);
                if (run == kSetAfterRun) longRunReads[way] = flagwait::reads;
                if (run == kSetAfterRun && row.setter == Setter::OtherMaster)
                    bus().poke(flagwait::kFlag, 0x81);
                seen[way].push_back(block(*c, overshoot));
            }
            EXPECT_EQ(c->registers[1], 1u) << row.name << ": the wait ended";
        }
        EXPECT_EQ(seen[0], seen[1]) << row.name;
        EXPECT_EQ(seen[0], seen[2]) << row.name << ": restored mid-wait";
        EXPECT_GT(longRunReads[0], 50) << row.name;
        EXPECT_LE(longRunReads[1], 4)
            << row.name << ": a steady flag is read for a run's first, next and last passes only";
    }
}

// A bus like the console's map: words at even addresses (an odd word access
// takes the word below), longs as two words high first, every access logged.
namespace evenbus
{
// Reads as (address << 8 | 0x100), hence with bit 8 set; writes as
// (address << 8 | byte): as a device would see them, in order.
std::vector<uint64_t> accesses;

uint32_t read8(uint32_t a)
{
    accesses.push_back(uint64_t(a & 0xFFFFFF) << 8 | 0x100);
    return bus().peek(a);
}
uint32_t read16(uint32_t a)
{
    accesses.push_back(uint64_t(a & 0xFFFFFE) << 8 | 0x100);
    return bus().peekWord(a & ~1u);
}
uint32_t read32(uint32_t a)
{
    return read16(a) << 16 | read16(a + 2);
}
void write8(uint32_t a, uint32_t v)
{
    bus().poke(a, uint8_t(v));
    accesses.push_back(uint64_t(a & 0xFFFFFF) << 8 | (v & 0xFF));
}
void write16(uint32_t a, uint32_t v)
{
    write8(a & ~1u, v >> 8);
    write8((a & ~1u) + 1, v);
}
void write32(uint32_t a, uint32_t v)
{
    write16(a, v >> 16);
    write16(a + 2, v);
}
const M68kProgramRegion* region(uint32_t)
{
    return &bus().region;
}
} // namespace evenbus

constexpr uint32_t kDevicePage = 0x01;

// What a run leaves: the register block, memory and the accesses to the page
// left to the callbacks (0x010000, as a device's would be).
struct Outcome
{
    std::vector<uint8_t> block;
    std::vector<uint8_t> memory;
    std::vector<uint64_t> deviceAccesses;
};

// Runs from kStart with every other page served from host memory or with none;
// memory from byte `from` on starts as `start` and is kept for as many bytes.
Outcome runFrom(bool direct, const std::vector<uint8_t>& start, size_t from, const uint32_t (&registers)[16],
                uint32_t sr, int runs, int32_t cycles)
{
    std::copy(start.begin(), start.end(), bus().memory.begin() + ptrdiff_t(from));
    evenbus::accesses.clear();
    static M68kDirectPages pages;
    const auto base = reinterpret_cast<uintptr_t>(bus().memory.data());
    for (uint32_t p = 0; p < 256; ++p)
        pages.read[p] = pages.write[p] = p == kDevicePage ? 0 : base;
    M68kCpu cpu{};
    cpu.directPages = direct ? &pages : nullptr;
    createNewM68k(&cpu, evenbus::read8, evenbus::read16, evenbus::read32, evenbus::write8, evenbus::write16,
                  evenbus::write32, nullptr, evenbus::region);
    cM68k_Init(&cpu);
    std::copy(std::begin(registers), std::end(registers), cpu.registers);
    m68k::loadSR(&cpu, sr);
    cpu.pc = kStart;
    m68k::lookupRegion(&cpu);
    for (int run = 0; run < runs; ++run)
        cM68k_Run(&cpu, cycles);
    Outcome o;
    const auto* block = reinterpret_cast<const uint8_t*>(&cpu);
    o.block.assign(block, block + kM68kRegisterBlockSize);
    o.memory.assign(bus().memory.begin() + ptrdiff_t(from),
                    bus().memory.begin() + ptrdiff_t(from + start.size()));
    for (uint64_t w : evenbus::accesses)
        if ((w >> 24) == kDevicePage) o.deviceAccesses.push_back(w);
    return o;
}

void expectSameOutcome(const Outcome& callbacks, const Outcome& direct, const std::string& what)
{
    ASSERT_EQ(callbacks.block, direct.block) << what;
    ASSERT_EQ(callbacks.deviceAccesses, direct.deviceAccesses) << what;
    ASSERT_TRUE(callbacks.memory == direct.memory) << what;
}

// Pages served from host memory must leave the registers, cycles, memory and
// the accesses to a callback-only page as the callbacks alone would: random
// programs run once each way, with accesses that straddle the device page.
TEST(M68kDirectPages, ActAsTheCallbacksWould)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round)
    {
        std::fill(bus().memory.begin(), bus().memory.end(), 0);
        for (uint32_t a = 0; a < 0x400; a += 4) // vectors into the program
            bus().pokeLong(a, kStart + (rng() & 0x7FE));
        for (uint32_t a = kStart; a < kStart + 0x800; a += 2)
            bus().pokeWord(a, uint16_t(rng()));
        for (uint32_t a = 0xFFF0; a < 0x10400; a += 2)
            bus().pokeWord(a, uint16_t(rng()));
        uint32_t registers[16];
        for (uint32_t& r : registers)
            r = rng();
        for (int n = 8; n < 16; ++n) // address registers around the device page's edges
            registers[n] = (rng() % 3 == 0 ? 0xFFF0 : 0x1FFF0) + (rng() & 0x1F);
        const uint32_t sr = rng();
        const std::vector<uint8_t> start = bus().memory;
        expectSameOutcome(runFrom(false, start, 0, registers, sr, 4, 500),
                          runFrom(true, start, 0, registers, sr, 4, 500), "round " + std::to_string(round));
    }
}

// MOVEM looks its page up once when the registers of its mask fit in it:
// each form and mask, with A0 from below to past the device page's edges and
// with odd addresses, must still act as the callbacks do.
TEST(M68kDirectPages, MovemActsAsTheCallbacksWouldAtPageEdges)
{
    constexpr uint16_t kForms[] = {
        0x48E0, // MOVEM.L list,-(A0)
        0x48A0, // MOVEM.W list,-(A0)
        0x48D0, // MOVEM.L list,(A0)
        0x4890, // MOVEM.W list,(A0)
        0x4CD8, // MOVEM.L (A0)+,list
        0x4C98, // MOVEM.W (A0)+,list
        0x4CD0, // MOVEM.L (A0),list
    };
    constexpr uint16_t kMasks[] = {0xFFFF, 0x8001, 0x000F, 0x0F00, 0x0000};
    // Where the masks' spans from A0 (or below it, for -(A0)) and the
    // registers' own bytes meet or cross an edge.
    constexpr int kOffsets[] = {-0x41, -0x40, -0x3F, -0x20, -0x11, -0x10, -0xF, -9, -8, -7, -2, -1, 0,
                                1,     2,     7,     8,     9,     0xF,   0x10, 0x11, 0x20, 0x3F, 0x40, 0x41};
    constexpr uint32_t kWindow = 0xFF00;
    uint32_t registers[16];
    for (uint32_t n = 0; n < 16; ++n)
        registers[n] = 0x11111111u * (n + 1);
    std::fill(bus().memory.begin(), bus().memory.end(), 0);
    for (uint32_t a = kWindow; a < 0x20100; a += 2)
        bus().pokeWord(a, uint16_t(a * 0x9E37 >> 3));
    const std::vector<uint8_t> start(bus().memory.begin() + kWindow, bus().memory.begin() + 0x20100);
    for (uint16_t form : kForms)
        for (uint16_t mask : kMasks)
            for (uint32_t edge : {0x10000u, 0x20000u})
                for (int offset : kOffsets)
                {
                    bus().pokeWord(kStart, form);
                    bus().pokeWord(kStart + 2, mask);
                    bus().pokeWord(kStart + 4, kNop);
                    registers[8] = edge + uint32_t(offset);
                    std::ostringstream what;
                    what << std::hex << form << " " << mask << " at " << registers[8];
                    expectSameOutcome(runFrom(false, start, kWindow, registers, 0x2700, 1, 1),
                                      runFrom(true, start, kWindow, registers, 0x2700, 1, 1), what.str());
                }
}

} // namespace
