// Store loops against the plain interpreter: each loop runs through a frame
// of the add-on's slices with store loops off, on, and on under the
// busy-wait watch, and after every slice the processors must be the same, to
// the cycle, and the frame buffers the same at the end. Fills of the frame
// buffer must be made as runs; stores elsewhere and counts that move the
// address must be interpreted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sarnix/bus/memSH2.h"
#include "sarnix/sarnixMox.h"
#include "tests/sarnix/mox/EnabledMox.h"
#include "tests/support/Hashes.h"

// Named: the folder's test files are compiled as one unit.
namespace mox_store_loop
{

using testsupport::fnv1a;

constexpr uint32_t kMasterPc = 0x02001000, kSlavePc = 0x02001100;
constexpr int kSlicesPerFrame = 262 * 16;

// MOV R8,R9 (the count); MOV R10,R0 (the address); then the loop; then
// ADD #1,R7 (the next value) and BRA back to the first, NOP.
#define SPANS(store, count, slot) 0x6983, 0x60A3, store, count, 0x8FFC, slot, 0x7701, 0xAFF7, 0x0009
// The same with a third instruction in the loop (the value's add) and BF/S
// back over three.
#define RAMPS(store, first, second, slot) 0x6983, 0x60A3, store, first, second, 0x8FFB, slot, 0x7701, 0xAFF6, 0x0009
#define FILL_R7_AT_R0 0x2071
#define FILL_BYTE_R7_AT_R0 0x2070
#define FILL_LONG_R7_AT_R0 0x2072
#define ADD_1_R7 0x7701
#define DT_R9 0x4910
#define SPIN 0xAFFE, 0x0009

struct Shape
{
    const char* name;
    std::vector<uint16_t> master;
    uint32_t count, address, value; // R8 (R9 for a loop without the outer one), R10 (and R0), R7
    bool madeAsRuns;
    // The program runs from SDRAM 0x1000, R11 holding the address of its
    // word 5 (a span's slot) and R12 3, so that it can rewrite its loop.
    bool inSdram = false;
    // The slave's program (a spin without one), with the master's R11 and R12.
    std::vector<uint16_t> slave = {};
};

const Shape kShapes[] = {
    {"SpansUpTheFrameBuffer", {SPANS(FILL_R7_AT_R0, DT_R9, 0x7002)}, 37, 0x24000200, 0x1234, true},
    // Overwrite stores skip zero bytes: one of each value's is.
    {"SpansDownTheOverwriteImage", {SPANS(FILL_R7_AT_R0, DT_R9, 0x70FE)}, 50, 0x24021000, 0x0100, true},
    {"LongSpansAcrossSlicesInLongSteps", {SPANS(FILL_R7_AT_R0, DT_R9, 0x7004)}, 5000, 0x04000000, 0x00FF, true},
    // ADD #3,R3: the address stays, another register counts.
    {"SlotAddsToAnotherRegister", {SPANS(FILL_R7_AT_R0, DT_R9, 0x7303)}, 25, 0x24000400, 0x4321, true},
    // A count from zero runs 2^32 passes: the slices end it, never the count.
    {"CountFromZeroNeverEnds", {0x60A3, FILL_R7_AT_R0, DT_R9, 0x8FFC, 0x7002, SPIN}, 0, 0x24000000, 0x5A5A, true},
    {"SpansInSdramAreInterpreted", {SPANS(FILL_R7_AT_R0, DT_R9, 0x7002)}, 20, 0x26000100, 0x1111, false},
    // DT R0 counts on the address register.
    {"CountOnTheAddressIsInterpreted", {SPANS(FILL_R7_AT_R0, 0x4010, 0x7002)}, 0, 0x24000010, 0x2222, false},
    // MOV.W R0,@R0: the value moves with the address.
    {"StoredValueMovesIsInterpreted", {SPANS(0x2001, DT_R9, 0x7002)}, 30, 0x24000800, 0, false},
    {"BytesUpTheFrameBuffer", {SPANS(FILL_BYTE_R7_AT_R0, DT_R9, 0x7001)}, 41, 0x24000201, 0x77, true},
    {"LongsAcrossSlices", {SPANS(FILL_LONG_R7_AT_R0, DT_R9, 0x7004)}, 3000, 0x24000400, 0x12345678, true},
    // Shaded spans: the value rises a step a pixel, wrapping in its byte.
    {"ByteRampsUpTheFrameBuffer", {RAMPS(FILL_BYTE_R7_AT_R0, ADD_1_R7, DT_R9, 0x7001)}, 300, 0x24000203, 0xF0, true},
    {"ByteRampsAfterTheCount", {RAMPS(FILL_BYTE_R7_AT_R0, DT_R9, 0x77FD, 0x7001)}, 90, 0x24001000, 0x10, true},
    // Into the overwrite image, where the ramp's zero bytes are skipped.
    {"WordRampsDownTheOverwriteImage", {RAMPS(FILL_R7_AT_R0, 0x7780, DT_R9, 0x70FE)}, 200, 0x24022000, 0x7F00, true},
    {"ByteRampsUpTheOverwriteImage", {RAMPS(FILL_BYTE_R7_AT_R0, ADD_1_R7, DT_R9, 0x7001)}, 300, 0x24020203, 0xF0, true},
    // ADD #1,R0: the value's add on the address register.
    {"RampOnTheAddressIsInterpreted", {RAMPS(FILL_BYTE_R7_AT_R0, 0x7001, DT_R9, 0x7301)}, 40, 0x24000300, 0x33, false},
    {"RampsInSdramAreInterpreted", {RAMPS(FILL_BYTE_R7_AT_R0, ADD_1_R7, DT_R9, 0x7001)}, 20, 0x26000100, 0x44, false},
    // After each span the program turns its slot's ADD #1,R0 into ADD #2,R0
    // and back (MOV.W @R11,R2; XOR R12,R2; MOV.W R2,@R11): the next span's
    // run must step as the words now say.
    {"SpansWhoseSlotIsRewrittenBetweenThem",
     {0x6983, 0x60A3, FILL_BYTE_R7_AT_R0, DT_R9, 0x8FFC, 0x7001, 0x7701, 0x62B1, 0x22CA, 0x2B21, 0xAFF4, 0x0009}, 20,
     0x24000200, 0x10, true, true},
    // The slave turns the master's slot from ADD #1,R0 to ADD #2,R0 and back
    // all the while, so that a span a slice's end cut goes on as the words
    // say when the next slice starts.
    {"SpansWhoseSlotTheOtherProcessorRewrites",
     {SPANS(FILL_BYTE_R7_AT_R0, DT_R9, 0x7001)}, 60, 0x24000200, 0x10, true, true,
     {0x62B1, 0x22CA, 0x2B21, 0xAFFB, 0x0009}},
};

enum class Mode { Plain, Runs, RunsWatched };

struct Trace
{
    std::vector<uint64_t> slices;
    uint64_t frameBuffers;
    uint32_t runs;
};

// Counts the runs the master's page makes and hands them to the bus.
SH2StoreRun g_busRun = nullptr;
uint32_t g_runs = 0;
void countedRun(uint32_t size, uint32_t address, int32_t step, uint32_t value, uint32_t valueStep, uint32_t count)
{
    ++g_runs;
    g_busRun(size, address, step, value, valueStep, count);
}

uint64_t digest(const SuperMox& m)
{
    uint64_t h = fnv1a(m.sdram, 0x400);
    for (const SH2Cpu* c : {&m.master, &m.slave})
    {
        h = fnv1a(c->R, sizeof c->R, h);
        const uint32_t v[] = {c->PC, c->T, c->opcode, (uint32_t)c->cycleBalance, (uint32_t)c->cyclesRun, c->busWrites};
        h = fnv1a(v, sizeof v, h);
    }
    return h;
}

Trace run(const Shape& shape, Mode mode)
{
    std::vector<uint8_t> rom(4u << 20, 0);
    auto word = [&](uint32_t address, uint16_t value) {
        rom[address ^ 1] = (uint8_t)(value >> 8);
        rom[(address + 1) ^ 1] = (uint8_t)value;
    };
    for (size_t i = 0; i < shape.master.size(); ++i)
        word(0x1000 + 2 * (uint32_t)i, shape.master[i]);
    const std::vector<uint16_t> slave = shape.slave.empty() ? std::vector<uint16_t>{SPIN} : shape.slave;
    for (size_t i = 0; i < slave.size(); ++i)
        word(0x1100 + 2 * (uint32_t)i, slave[i]);

    const std::unique_ptr<SuperMox> mox = moxtest::enabledMox(rom);
    SuperMox& m = *mox;
    for (SH2Cpu* cpu : {&m.master, &m.slave})
    {
        cpu->PC = (cpu->cpuId == 0 ? kMasterPc : kSlavePc) + 4;
        cpu->region = SH2ProgramRegion{rom.data(), 0x3FFFFF, nullptr};
        cpu->pcPage = 0x02;
        cSH2_SetIdleSkip(cpu, mode == Mode::RunsWatched);
        cSH2_SetStoreLoops(cpu, mode != Mode::Plain);
    }
    SH2Cpu& master = m.master;
    if (shape.inSdram)
    {
        constexpr uint32_t kCode = 0x26001000;
        for (size_t i = 0; i < shape.master.size(); ++i)
            m.sdram[0x800 + i] = shape.master[i];
        master.PC = kCode + 4;
        master.region = SH2ProgramRegion{reinterpret_cast<const uint8_t*>(m.sdram), kMoxSdramBytes - 1, nullptr};
        master.pcPage = kCode >> 24;
        for (SH2Cpu* cpu : {&m.master, &m.slave})
        {
            cpu->R[11] = kCode + 10;
            cpu->R[12] = 3;
        }
    }
    master.R[8] = master.R[9] = shape.count;
    master.R[10] = master.R[0] = shape.address;
    master.R[7] = shape.value;
    const uint32_t page = shape.address >> 24;
    g_busRun = master.storeRuns[page];
    if (g_busRun != nullptr)
        cSH2_MapStoreRun(&master, page, countedRun, master.storeRunCycles[page]);
    g_runs = 0;

    Trace r;
    SuperMox::frameStart(&m);
    for (int s = 0; s < kSlicesPerFrame; ++s)
    {
        SuperMox::runSlice(&m, s % 16 == 15 ? 114 : 90);
        r.slices.push_back(digest(m));
    }
    r.frameBuffers = fnv1a(m.vdp.frameBuffers, sizeof m.vdp.frameBuffers);
    r.runs = g_runs;
    return r;
}

class StoreLoop : public ::testing::TestWithParam<Shape>
{
};

TEST_P(StoreLoop, SameStateCyclesAndPixelsAsThePlainInterpreter)
{
    const Shape& shape = GetParam();
    const Trace plain = run(shape, Mode::Plain);
    EXPECT_EQ(plain.runs, 0u);
    for (Mode mode : {Mode::Runs, Mode::RunsWatched})
    {
        const Trace fast = run(shape, mode);
        const char* name = mode == Mode::Runs ? "runs" : "runs under the watch";
        ASSERT_EQ(plain.slices.size(), fast.slices.size());
        for (size_t s = 0; s < plain.slices.size(); ++s)
            ASSERT_EQ(plain.slices[s], fast.slices[s]) << name << ": first slice that differs: " << s;
        EXPECT_EQ(plain.frameBuffers, fast.frameBuffers) << name;
        if (shape.madeAsRuns)
            EXPECT_GT(fast.runs, 0u) << name;
        else
            EXPECT_EQ(fast.runs, 0u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, StoreLoop, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

} // namespace mox_store_loop
