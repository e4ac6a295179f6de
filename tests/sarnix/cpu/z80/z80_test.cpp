// Z80 interpreter: interrupt acceptance, timing and flag corner cases, the two
// state formats, and hostile programs that must neither hang nor run away.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sarnix/cpu/scZ80.h"

namespace {

uint8_t mem[0x10000];
struct PortAccess {
    int port;
    int value;
};
std::vector<PortAccess> portWrites;

int rd8(int a) { return mem[a & 0xFFFF]; }
int rd16(int a) { return mem[a & 0xFFFF] | (mem[(a + 1) & 0xFFFF] << 8); }
void wr8(int a, int v) { mem[a & 0xFFFF] = static_cast<uint8_t>(v); }
void wr16(int a, int v)
{
    wr8(a, v);
    wr8(a + 1, v >> 8);
}
int portIn(int port) { return (port & 0xFF) ^ 0x5A; }
void portOut(int port, int value) { portWrites.push_back({port, value}); }

// Runs exactly one instruction step (with its own interrupt checks only) and returns its cycles.
int step()
{
    z80.cycleBalance = 0;
    cZ80execute();
    return z80.cycleBalance;
}

int F()
{
    uint8_t s[Z80_STATE_SIZE];
    cZ80getState(s);
    return s[4];
}

class Z80Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(mem, 0, sizeof mem);
        portWrites.clear();
        cZ80setCallbacks(rd8, rd16, portIn, wr8, wr16, portOut);
        uint8_t zero[Z80_STATE_SIZE] = {};
        cZ80setState(zero);
        cZ80reset();
        z80.SP = 0xF000;
    }
    static void load(int at, const std::vector<int>& bytes)
    {
        for (int b : bytes) mem[at++ & 0xFFFF] = static_cast<uint8_t>(b);
    }
};

TEST_F(Z80Test, MaskedInterruptWaitsUntilEiThenIsTakenOnce)
{
    load(0, {0x00, 0x00, 0x00, 0xFB, 0x00, 0x00});  // NOP x3, EI, NOP, NOP
    z80.IM = 1;
    cZ80setIrq(0, 1);
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(z80.irqLine, 1);
    EXPECT_EQ(z80.PC, 3);
    // EI and its follower run in one step; the interrupt is then taken with the
    // address after the follower pushed.
    z80.cycleBalance = 0;
    cZ80run(1);
    EXPECT_EQ(z80.PC, 0x38);
    EXPECT_EQ(rd16(z80.SP), 5);
    EXPECT_EQ(z80.cycleBalance, 4 + 4 + 13 - 1);
    EXPECT_EQ(z80.irqLine, 0);
    EXPECT_EQ(z80.IFF1, 0);
}

// Interrupts enabled and pending before a zero-cycle slice: the slice only
// accepts them, the non-maskable one first, and runs no instruction.
struct AcceptCase {
    const char* name;
    int im;
    bool halted;  // the CPU sits on a HALT at 0x200, else on an INC A
    bool nmi;     // a non-maskable request besides the maskable one
    int expectedPc;
    int expectedPushed;
    int expectedCost;
};

class Z80AcceptTest : public Z80Test, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(Z80AcceptTest, EntersHandlerWithoutExecuting)
{
    const AcceptCase& tc = GetParam();
    z80.PC = 0x0200;
    mem[0x0200] = tc.halted ? 0x76 : 0x3C;
    z80.I = 0x12;
    wr16(0x12FF, 0x4567);
    z80.IM = tc.im;
    z80.IFF1 = z80.IFF2 = 1;
    cZ80setIrq(0, 1);
    if (tc.nmi) cZ80setIrq(1, 1);
    z80.cycleBalance = 0;
    cZ80run(0);
    EXPECT_EQ(z80.PC, tc.expectedPc);
    EXPECT_EQ(rd16(z80.SP), tc.expectedPushed);
    EXPECT_EQ(z80.cycleBalance, tc.expectedCost);
    EXPECT_EQ(z80.A, 0);
    EXPECT_EQ(z80.nmiLine, 0);
    EXPECT_EQ(z80.IFF1, 0);
    // Taking the NMI keeps IFF1 in IFF2 and leaves the maskable request waiting.
    EXPECT_EQ(z80.IFF2, tc.nmi ? 1 : 0);
    EXPECT_EQ(z80.irqLine, tc.nmi ? 1 : 0);
    EXPECT_EQ(z80IrqRaised, tc.nmi ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Z80AcceptTest,
    ::testing::Values(AcceptCase{"mode0_is_rst38", 0, false, false, 0x38, 0x200, 13},
                      AcceptCase{"mode1", 1, false, false, 0x38, 0x200, 13},
                      AcceptCase{"mode2_vector_at_I_FF", 2, false, false, 0x4567, 0x200, 19},
                      AcceptCase{"halt_skip", 1, true, false, 0x38, 0x201, 13},
                      AcceptCase{"nmi_before_maskable", 1, false, true, 0x66, 0x200, 15},
                      AcceptCase{"nmi_halt_skip", 1, true, true, 0x66, 0x201, 15}),
    [](const auto& info) { return info.param.name; });

TEST_F(Z80Test, ResetKeepsRegistersSpAndBalance)
{
    struct Field {
        const char* name;
        int32_t* value;
        int32_t before;
        int32_t afterReset;
    };
    const Field fields[] = {
        // Kept.
        {"SP", &z80.SP, 0x1234, 0x1234},
        {"B", &z80.B, 0x56, 0x56},
        {"IX", &z80.IX, 0x9ABC, 0x9ABC},
        {"cycleBalance", &z80.cycleBalance, 7, 7},
        // Cleared.
        {"PC", &z80.PC, 0x4000, 0},
        {"I", &z80.I, 3, 0},
        {"IM", &z80.IM, 2, 0},
        {"IFF1", &z80.IFF1, 1, 0},
        {"IFF2", &z80.IFF2, 1, 0},
    };
    for (const Field& f : fields) *f.value = f.before;
    cZ80reset();
    for (const Field& f : fields) EXPECT_EQ(*f.value, f.afterReset) << f.name;
}

// One instruction from a given state: bytes at 0x100, then checks.
struct StepCase {
    const char* name;
    std::vector<int> code;
    void (*setup)();
    int cycles;
    int pc;
    void (*check)();
};

class Z80StepTest : public Z80Test, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Z80StepTest, Executes)
{
    const StepCase& tc = GetParam();
    load(0x100, tc.code);
    z80.PC = 0x100;
    if (tc.setup) tc.setup();
    EXPECT_EQ(step(), tc.cycles);
    EXPECT_EQ(z80.PC, tc.pc);
    if (tc.check) tc.check();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Z80StepTest,
    ::testing::Values(
        // The prefix costs 4 and leaves PC on the NOP; the NOP then runs as a step of its own.
        StepCase{"dd_nop_prefix_part", {0xDD, 0x00}, nullptr, 4, 0x101,
                 [] {
                     EXPECT_EQ(z80.R, 2);
                     EXPECT_EQ(step(), 4);
                     EXPECT_EQ(z80.PC, 0x102);
                     EXPECT_EQ(z80.R, 3);
                 }},
        StepCase{"dd_eb_is_nop", {0xDD, 0xEB}, [] { z80.D = 1; z80.E = 2; z80.H = 3; z80.L = 4; }, 8, 0x102,
                 [] { EXPECT_EQ((z80.D << 24) | (z80.E << 16) | (z80.H << 8) | z80.L, 0x01020304); }},
        StepCase{"ddcb_set_memory_only", {0xDD, 0xCB, 0x05, 0xC6}, [] { z80.IX = 0x1000; z80.B = 0x77; }, 23,
                 0x104,
                 [] {
                     EXPECT_EQ(mem[0x1005], 0x01);
                     EXPECT_EQ(z80.B, 0x77);
                     EXPECT_EQ(z80.IX, 0x1000);
                 }},
        StepCase{"ddcb_set_memory_and_b", {0xDD, 0xCB, 0x05, 0xC0}, [] { z80.IX = 0x1000; mem[0x1005] = 0x80; },
                 23, 0x104,
                 [] {
                     EXPECT_EQ(mem[0x1005], 0x81);
                     EXPECT_EQ(z80.B, 0x81);
                 }},
        StepCase{"ld_b_ix_d_19", {0xDD, 0x46, 0xFE}, [] { z80.IX = 0x2002; mem[0x2000] = 0x42; }, 19, 0x103,
                 [] {
                     EXPECT_EQ(z80.B, 0x42);
                     EXPECT_EQ(z80.memptrHigh, 0x20);
                 }},
        StepCase{"ld_c_iy_d_19", {0xFD, 0x4E, 0x01}, [] { z80.IY = 0x3000; mem[0x3001] = 0x24; }, 19, 0x103,
                 [] { EXPECT_EQ(z80.C, 0x24); }},
        StepCase{"cp_takes_bits_3_5_from_operand", {0xFE, 0x28}, [] { z80.A = 0x00; }, 7, 0x102,
                 [] { EXPECT_EQ(F() & 0x28, 0x28); }},
        StepCase{"bit7_a", {0xCB, 0x7F}, [] { z80.A = 0x80; }, 8, 0x102,
                 [] { EXPECT_EQ(F() & 0xFE, 0x90); }},  // S and H; Z, P/V, 3, 5 and N clear
        StepCase{"bit_hl_uses_memptr", {0xCB, 0x46}, [] { z80.memptrHigh = 0x28; }, 12, 0x102,
                 [] { EXPECT_EQ(F() & 0x28, 0x28); }},
        StepCase{"ldir_bc1_single_transfer", {0xED, 0xB0},
                 [] { z80.H = 0x20; z80.L = 0; z80.D = 0x30; z80.E = 0; z80.B = 0; z80.C = 1; mem[0x2000] = 9; },
                 16, 0x102,
                 [] {
                     EXPECT_EQ(mem[0x3000], 9);
                     EXPECT_EQ(z80.C, 0);
                 }},
        StepCase{"ldir_repeats_by_moving_pc_back", {0xED, 0xB0},
                 [] { z80.H = 0x20; z80.D = 0x30; z80.C = 2; }, 21, 0x100, nullptr},
        StepCase{"daa_after_sub", {0xD6, 0x01}, [] { z80.A = 0x10; }, 7, 0x102,
                 [] {
                     EXPECT_EQ(z80.A, 0x0F);
                     EXPECT_EQ(z80.flagH, 1);
                     mem[0x102] = 0x27;
                     step();
                     EXPECT_EQ(z80.A, 0x09);
                     EXPECT_EQ(z80.flagC, 0);
                 }},
        StepCase{"ed_4e_selects_mode0", {0xED, 0x4E}, [] { z80.IM = 2; }, 8, 0x102,
                 [] { EXPECT_EQ(z80.IM, 0); }},
        StepCase{"retn_takes_pending_nmi", {0xED, 0x45},
                 [] {
                     wr16(0xF000, 0x1234);
                     z80.IFF2 = 1;
                     cZ80setIrq(1, 1);
                 },
                 14 + 15, 0x66,
                 [] {
                     EXPECT_EQ(rd16(z80.SP), 0x1234);
                     EXPECT_EQ(z80.IFF2, 1);
                 }},
        StepCase{"reti_keeps_iff", {0xED, 0x4D},
                 [] {
                     wr16(0xF000, 0x1234);
                     z80.IFF2 = 1;
                     z80.IM = 1;
                     cZ80setIrq(0, 1);
                 },
                 14, 0x1234, [] { EXPECT_EQ(z80.IFF1, 0); }},
        StepCase{"out_n_a_port_is_a_n", {0xD3, 0x7F}, [] { z80.A = 0x12; }, 11, 0x102,
                 [] {
                     ASSERT_EQ(portWrites.size(), 1u);
                     EXPECT_EQ(portWrites[0].port, 0x127F);
                 }},
        StepCase{"outi_uses_b_after_decrement", {0xED, 0xA3},
                 [] { z80.B = 0x10; z80.C = 0x34; z80.H = 0x20; mem[0x2000] = 0xAB; }, 16, 0x102,
                 [] {
                     ASSERT_EQ(portWrites.size(), 1u);
                     EXPECT_EQ(portWrites[0].port, 0x0F34);
                     EXPECT_EQ(portWrites[0].value, 0xAB);
                 }},
        StepCase{"halt_stays", {0x76}, nullptr, 4, 0x100, nullptr},
        StepCase{"ex_af_composes_and_loads_flags", {0x08}, [] { z80.AF2 = 0x12FF; z80.flagC = 1; z80.A = 0x34; },
                 4, 0x101,
                 [] {
                     EXPECT_EQ(z80.A, 0x12);
                     EXPECT_EQ(z80.flagS + z80.flagZ + z80.flagH + z80.flagPV + z80.flagN + z80.flagC, 6);
                     EXPECT_EQ(z80.AF2, 0x3401);
                 }}),
    [](const auto& info) { return info.param.name; });

// T-states of one instruction per group, including both outcomes of conditionals.
struct TimingCase {
    std::vector<int> code;
    int flags;  // F before the instruction
    int cycles;
};

class Z80TimingTest : public Z80Test, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(Z80TimingTest, TakesManualCycles)
{
    const TimingCase& tc = GetParam();
    load(0x100, tc.code);
    uint8_t s[Z80_STATE_SIZE];
    cZ80getState(s);
    s[4] = static_cast<uint8_t>(tc.flags);
    s[64] = 0x00;
    s[65] = 0x01;  // PC 0x100
    s[8] = 2;      // B: DJNZ taken once
    cZ80setState(s);
    EXPECT_EQ(step(), tc.cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, Z80TimingTest,
    ::testing::Values(TimingCase{{0x00}, 0, 4}, TimingCase{{0x01, 0, 0}, 0, 10}, TimingCase{{0x09}, 0, 11},
                      TimingCase{{0x10, 0}, 0, 13}, TimingCase{{0x20, 0}, 0, 12}, TimingCase{{0x20, 0}, 0x40, 7},
                      TimingCase{{0x22, 0, 0x20}, 0, 16}, TimingCase{{0x34}, 0, 11}, TimingCase{{0x46}, 0, 7},
                      TimingCase{{0x86}, 0, 7}, TimingCase{{0xC0}, 0, 11}, TimingCase{{0xC0}, 0x40, 5},
                      TimingCase{{0xC4, 0, 0}, 0, 17}, TimingCase{{0xC4, 0, 0}, 0x40, 10},
                      TimingCase{{0xC5}, 0, 11}, TimingCase{{0xCD, 0, 0}, 0, 17}, TimingCase{{0xE3}, 0, 19},
                      TimingCase{{0xCB, 0x00}, 0, 8}, TimingCase{{0xCB, 0x46}, 0, 12}, TimingCase{{0xCB, 0xC6}, 0, 15},
                      TimingCase{{0xED, 0x42}, 0, 15}, TimingCase{{0xED, 0x43, 0, 0x20}, 0, 20},
                      TimingCase{{0xED, 0x44}, 0, 8}, TimingCase{{0xED, 0x57}, 0, 9}, TimingCase{{0xED, 0x6F}, 0, 18},
                      TimingCase{{0xED, 0x00}, 0, 8}, TimingCase{{0xDD, 0x21, 0, 0}, 0, 14},
                      TimingCase{{0xDD, 0x34, 1}, 0, 23}, TimingCase{{0xDD, 0x36, 1, 2}, 0, 19},
                      TimingCase{{0xDD, 0x86, 1}, 0, 19}, TimingCase{{0xDD, 0x84}, 0, 8},
                      TimingCase{{0xDD, 0x26, 1}, 0, 11}, TimingCase{{0xDD, 0xE3}, 0, 23},
                      TimingCase{{0xDD, 0xE5}, 0, 15}, TimingCase{{0xDD, 0xE9}, 0, 8},
                      TimingCase{{0xDD, 0xCB, 1, 0x46}, 0, 20}, TimingCase{{0xDD, 0xCB, 1, 0x06}, 0, 23}));

TEST_F(Z80Test, LdirWithBcZeroMoves64KiB)
{
    load(0x100, {0xED, 0xB0});
    z80.PC = 0x100;
    z80.H = 0x80;  // copying onto itself keeps the program intact
    z80.D = 0x80;
    int transfers = 0;
    do {
        step();
        ++transfers;
    } while (z80.PC == 0x100 && transfers < 70000);
    EXPECT_EQ(transfers, 65536);
}

TEST_F(Z80Test, StateRecordLayout)
{
    z80.A = 0x11;
    z80.flagS = 1;
    z80.flagC = 1;
    z80.PC = 0xBEEF;
    z80.IX = 0x1234;
    z80.cycleBalance = -5;
    z80.irqLine = 1;
    z80IrqRaised = 1;
    z80.reserved1 = 0x77;
    uint8_t s[Z80_STATE_SIZE];
    std::memset(s, 0xEE, sizeof s);
    cZ80getState(s);
    struct Field {
        int offset;
        int value;
    };
    const Field layout[] = {
        {0, 0x11},                // A
        {4, 0x81},                // F from the S and C flags
        {48, 0x34}, {49, 0x12},   // IX, little-endian
        {64, 0xEF}, {65, 0xBE},   // PC
        {92, 0xFB}, {95, 0xFF},   // cycle balance -5
        {96, 1},                  // irqLine
        {98, 1},                  // z80IrqRaised
        {100, 0x77},              // reserved1
        {101, 0},                 // no EI waiting for its follower
        {102, 0xEE},              // not written
    };
    for (const Field& f : layout) EXPECT_EQ(s[f.offset], f.value) << "offset " << f.offset;

    uint8_t zero[Z80_STATE_SIZE] = {};
    cZ80setState(zero);
    cZ80setState(s);
    EXPECT_EQ(z80.flagS, 1);
    EXPECT_EQ(z80.flagZ, 0);
    EXPECT_EQ(z80.flagC, 1);
    EXPECT_EQ(z80.PC, 0xBEEF);
    EXPECT_EQ(z80.cycleBalance, -5);
}

TEST_F(Z80Test, StateLoadMasksOutOfRangeRegisters)
{
    uint8_t s[Z80_STATE_SIZE];
    std::memset(s, 0xFF, sizeof s);
    cZ80setState(s);
    EXPECT_EQ(z80.A, 0xFF);
    EXPECT_EQ(z80.PC, 0xFFFF);
    EXPECT_EQ(z80.IFF1, 1);
    load(0xFFFF, {0x00});
    step();  // must not index outside the 16-bit space
    EXPECT_EQ(z80.PC, 0);
}

TEST_F(Z80Test, OldLayoutIsBigEndianAndKeepsBalance)
{
    std::vector<uint8_t> image(200, 0);
    const int at = 50;
    auto be32 = [&](int off, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    be32(0, 0x42);      // A
    be32(4, 0x41);      // F: Z and C
    be32(48, 0xABCD);   // IX
    be32(64, 0x1234);   // PC
    be32(76, 2);        // IM
    image[at + 92] = 7;  // irqLine, any non-zero
    z80.cycleBalance = 11;
    z80IrqRaised = 1;
    cZ80setStateOld(image.data(), at, static_cast<int>(image.size()));
    EXPECT_EQ(z80.A, 0x42);
    EXPECT_EQ(z80.flagZ, 1);
    EXPECT_EQ(z80.flagC, 1);
    EXPECT_EQ(z80.IX, 0xABCD);
    EXPECT_EQ(z80.PC, 0x1234);
    EXPECT_EQ(z80.IM, 2);
    EXPECT_EQ(z80.irqLine, 1);
    EXPECT_EQ(z80.cycleBalance, 11);
    EXPECT_EQ(z80IrqRaised, 1);

    // Fields past the end of the image read as 0.
    cZ80setStateOld(image.data(), at, at + 66);
    EXPECT_EQ(z80.IX, 0xABCD);
    EXPECT_EQ(z80.PC, 0);
}

TEST_F(Z80Test, NullStateIsAnAssertion)
{
    EXPECT_DEATH(cZ80getState(nullptr), "state!=NULL");
    EXPECT_DEATH(cZ80setState(nullptr), "state!=NULL");
}

// A slice that ends inside a run of EIs leaves the last one's follower to the
// next slice: a state taken there brings that back, so the next slices run
// (and take the interrupt) as they would have.
TEST_F(Z80Test, AnEiWaitingForItsFollowerAtASliceEndIsInTheState)
{
    std::memset(mem, 0xFB, 0x200);  // EI x 512, then NOPs
    z80.IM = 1;
    cZ80setIrq(0, 1);
    cZ80run(40);
    uint8_t s[Z80_STATE_SIZE] = {};
    cZ80getState(s);
    ASSERT_EQ(s[101], 1) << "the slice did not end on an EI waiting for its follower";
    std::vector<uint8_t> memory(mem, mem + sizeof mem);
    auto run = [] {
        std::vector<int> pcs;
        for (int slice = 0; slice < 4; ++slice) {
            cZ80run(228);
            pcs.push_back(z80.PC);
        }
        return pcs;
    };
    const std::vector<int> straight = run();
    std::memcpy(mem, memory.data(), sizeof mem);
    uint8_t zero[Z80_STATE_SIZE] = {};
    cZ80setState(zero);
    cZ80setState(s);
    EXPECT_EQ(run(), straight);
}

// Memory full of one opcode: every slice must end close to its budget.
class Z80HostileFillTest : public Z80Test, public ::testing::WithParamInterface<int> {};

TEST_P(Z80HostileFillTest, SliceEndsNearBudget)
{
    std::memset(mem, GetParam(), sizeof mem);
    z80.IM = 1;
    cZ80setIrq(0, 1);
    for (int slice = 0; slice < 200; ++slice) {
        cZ80run(228);
        ASSERT_GE(z80.cycleBalance, 0);
        ASSERT_LT(z80.cycleBalance, 64);
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, Z80HostileFillTest, ::testing::Values(0xFB, 0xDD, 0xFD, 0xED, 0xCB, 0x76, 0x00));

TEST_F(Z80Test, RandomProgramsStayBoundedAndInRange)
{
    std::mt19937 rng(12345);
    for (int program = 0; program < 300; ++program) {
        for (uint8_t& b : mem) b = static_cast<uint8_t>(rng());
        uint8_t s[Z80_STATE_SIZE];
        for (uint8_t& b : s) b = static_cast<uint8_t>(rng());
        cZ80setState(s);
        z80.cycleBalance = 0;
        for (int slice = 0; slice < 20; ++slice) {
            if (rng() % 4 == 0) cZ80setIrq(rng() % 2, 1);
            cZ80run(500);
            ASSERT_GE(z80.cycleBalance, 0);
            ASSERT_LT(z80.cycleBalance, 64);
        }
        for (int32_t r : {z80.A, z80.B, z80.C, z80.D, z80.E, z80.H, z80.L}) ASSERT_LE(static_cast<uint32_t>(r), 0xFFu);
        for (int32_t r : {z80.PC, z80.SP, z80.IX, z80.IY}) ASSERT_LE(static_cast<uint32_t>(r), 0xFFFFu);
    }
}

// The console's map: 8 KiB of RAM twice over below 0x4000, and above it a
// device whose every byte access is logged. The interpreter may take the RAM
// directly; it must then run as through the callbacks, byte for byte, and
// call them only for the words that reach past 0x3FFF.
namespace sound_ram {

uint8_t ram[0x2000];
std::vector<PortAccess> device;  // address, value (-1 for a read)
int ramCallbacks = 0;

int byteAt(int a)
{
    a &= 0xFFFF;
    if (a < 0x4000) {
        ++ramCallbacks;
        return ram[a & 0x1FFF];
    }
    device.push_back({a, -1});
    return 0x80 | (a & 0x7F);
}
void putByte(int a, int v)
{
    a &= 0xFFFF;
    if (a < 0x4000) {
        ++ramCallbacks;
        ram[a & 0x1FFF] = static_cast<uint8_t>(v);
        return;
    }
    device.push_back({a, v & 0xFF});
}
int word(int a) { return byteAt(a) | (byteAt(a + 1) << 8); }
void putWord(int a, int v)
{
    putByte(a, v);
    putByte(a + 1, v >> 8);
}

struct Run {
    uint8_t state[Z80_STATE_SIZE];
    uint8_t ram[0x2000];
    std::vector<PortAccess> device;
    int ramCallbacks;
};

Run run(bool direct)
{
    // Words across 0x3FFF (a push and a load) and across the mirror's end at
    // 0x1FFF, bytes through the mirror at 0x2000-0x3FFF, a byte of the device.
    const std::vector<int> program = {
        0x31, 0x01, 0x40,  // ld sp,0x4001
        0x21, 0x34, 0x12,  // ld hl,0x1234
        0xE5,              // push hl
        0x22, 0xFF, 0x1F,  // ld (0x1FFF),hl
        0x2A, 0xFF, 0x3F,  // ld hl,(0x3FFF)
        0x3A, 0x05, 0x20,  // ld a,(0x2005)
        0x32, 0x10, 0x30,  // ld (0x3010),a
        0x3A, 0x00, 0x40,  // ld a,(0x4000)
        0x47,              // ld b,a
        0x76,              // halt
    };
    std::memset(ram, 0, sizeof ram);
    for (size_t i = 0; i < program.size(); ++i) ram[i] = static_cast<uint8_t>(program[i]);
    device.clear();
    ramCallbacks = 0;
    cZ80setCallbacks(byteAt, word, portIn, putByte, putWord, portOut);
    if (direct) cZ80setDirectRam(ram);
    uint8_t zero[Z80_STATE_SIZE] = {};
    cZ80setState(zero);
    cZ80reset();
    cZ80run(300);
    Run r{};
    cZ80getState(r.state);
    std::memcpy(r.ram, ram, sizeof ram);
    r.device = device;
    r.ramCallbacks = ramCallbacks;
    cZ80setCallbacks(rd8, rd16, portIn, wr8, wr16, portOut);
    return r;
}

}  // namespace sound_ram

TEST(Z80DirectRam, RunsAsThroughTheCallbacks)
{
    const sound_ram::Run plain = sound_ram::run(false);
    const sound_ram::Run direct = sound_ram::run(true);
    EXPECT_EQ(std::memcmp(plain.state, direct.state, Z80_STATE_SIZE), 0);
    EXPECT_EQ(std::memcmp(plain.ram, direct.ram, sizeof plain.ram), 0);
    ASSERT_EQ(plain.device.size(), direct.device.size());
    for (size_t i = 0; i < plain.device.size(); ++i) {
        EXPECT_EQ(plain.device[i].port, direct.device[i].port) << i;
        EXPECT_EQ(plain.device[i].value, direct.device[i].value) << i;
    }
    // The program ran: B holds the device's byte, 0x3FFF the pushed low byte.
    EXPECT_EQ(z80.B, 0x80);
    EXPECT_EQ(direct.ram[0x1FFF], 0x34);
    EXPECT_EQ(plain.device.size(), 3u);  // the push's high byte, the load's, the byte read
    // Only the two words that reach past 0x3FFF touched RAM through the callbacks.
    EXPECT_EQ(direct.ramCallbacks, 2);
    EXPECT_GT(plain.ramCallbacks, 20);
}

}  // namespace
