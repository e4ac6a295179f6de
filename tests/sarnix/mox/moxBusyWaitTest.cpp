// Busy-wait skipping against the plain interpreter: each loop shape runs
// through a frame of the add-on's slices once with the skip off and once
// with it on, and after every slice both processors, the shared memory and
// the add-on's registers must be the same, to the cycle. Polls that only read
// must be found and skipped; loops that store or count must not be.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sarnix/bus/memSH2.h"
#include "sarnix/sarnixMox.h"
#include "tests/sarnix/mox/EnabledMox.h"
#include "tests/support/Hashes.h"

// Named: the folder's test files are compiled as one unit.
namespace mox_busy_wait
{

using testsupport::fnv1a;

constexpr uint32_t kMasterPc = 0x02001000, kSlavePc = 0x02001100, kHandler = 0x02001200, kVbr = 0x02001300;
constexpr uint32_t kComm = 0x20004020, kSdram = 0x26000000, kVdpRegs = 0x20004100, kPwm = 0x20004030;
constexpr int kSlicesPerFrame = 262 * 16;

// Idle tail: BRA to itself, NOP.
#define SPIN 0xAFFE, 0x0009
// After its wait: ADD #1,R7 then BRA back to it, NOP (counts, so never idle).
#define COUNT 0x7701, 0xAFFD, 0x0009

struct Shape
{
    const char* name;
    std::vector<uint16_t> master, slave;
    // Registers and on-chip set-up before the first slice.
    std::function<void(SuperMox&)> setUp;
    // Called before slice s; what the 68000 or a test does from outside.
    std::function<void(SuperMox&, int s)> event;
    // The loop start (PC, address + 4) each processor must prove idle; 0 = must never prove one.
    uint32_t masterIdle, slaveIdle;
    // The processor (0 master, 1 slave) whose wait ends, so that it counts in R7; -1 none.
    int waiter;
    // The master's program runs from SDRAM 0x1000 instead of ROM.
    bool masterInSdram;
};

void nothing(SuperMox&, int) {}

void regs(SH2Cpu& cpu, std::initializer_list<std::pair<int, uint32_t>> values)
{
    for (const auto& [r, v] : values)
        cpu.R[r] = v;
}

void onChip32(SuperMox& m, SH2Cpu& cpu, uint32_t address, uint32_t value)
{
    MemSH2SetActiveCPU(&cpu);
    cSH2_WriteReg32(&cpu, address, value);
    (void)m;
}

void onChip16(SH2Cpu& cpu, uint32_t address, uint32_t value)
{
    MemSH2SetActiveCPU(&cpu);
    cSH2_WriteReg16(&cpu, address, value);
}

// The master's watchdog as an interval timer at level 5 (interrupts taken):
// `vcr` its vector (VCRWDT), `csr` its clock (WTCSR).
void armWatchdog(SuperMox& m, uint32_t vcr, uint32_t csr)
{
    m.master.VBR = kVbr;
    m.master.I = 0;
    onChip16(m.master, 0xFFFFFEE2, 0x0050); // IPRA: the watchdog at level 5
    onChip16(m.master, 0xFFFFFEE4, vcr);
    onChip16(m.master, 0xFFFFFE80, csr);
}

// Packed pixels, buffer 1 to be shown at the next vertical blank: a swap
// that the frame-buffer status polls wait for.
void swapAtTheBlank(SuperMox& m)
{
    VdpMox::writeReg16(&m.vdp, 0x00, 1);
    VdpMox::writeReg16(&m.vdp, 0x0A, 1);
}

// The slave's DMA channel 0 moves four FIFO words to SDRAM 0x100 when the
// 68000 has pushed them (slice 1500).
void fifoDma(SuperMox& m)
{
    onChip32(m, m.slave, 0xFFFFFF80, 0x00004012);     // SAR0: the FIFO
    onChip32(m, m.slave, 0xFFFFFF84, kSdram + 0x100); // DAR0
    onChip32(m, m.slave, 0xFFFFFF88, 4);              // TCR0
    onChip32(m, m.slave, 0xFFFFFFB0, 1);              // DMAOR: on
    onChip32(m, m.slave, 0xFFFFFF8C, 0x4401);         // CHCR0: destination up, words, external request, on
    SuperMox::write16From68k(&m, 0x10, 4);
    SuperMox::write16From68k(&m, 0x06, 0x0004);
}
void pushFifo(SuperMox& m, int s)
{
    if (s != 1500) return;
    for (uint16_t w : {0x1234, 0x5678, 0x9ABC, 0xDEF0})
        SuperMox::write16From68k(&m, 0x12, w);
}
// The 68000 writes communication word 2 (slice 1800), or the right PWM
// width, which the register of both channels reads back OR'd with the left.
void commWordFrom68k(SuperMox& m, int s)
{
    if (s == 1800) SuperMox::write16From68k(&m, 0x24, 1);
}
void rightWidthFrom68k(SuperMox& m, int s)
{
    if (s == 1800) SuperMox::write16From68k(&m, 0x36, 0x0F0);
}
// At slice 1800 the master polls communication word 3 instead of 2: its
// R2 set, then its state saved and loaded, as whoever sets registers does;
// the 68000 writes word 3 at slice 2400.
void pollMovedByStateLoad(SuperMox& m, int s)
{
    if (s == 2400) SuperMox::write16From68k(&m, 0x26, 1);
    if (s != 1800) return;
    m.master.R[2] = kComm + 2;
    std::vector<uint8_t> block(kSH2StateSize);
    cSH2_GetState(&m.master, block.data());
    cSH2_SetState(&m.master, block.data());
}
// The slave's DMA channel 0 moves the word at SDRAM 0x100 (1) to
// communication word 2, auto-requested at slice 1800.
void commWordByDma(SuperMox& m, int s)
{
    if (s != 1800) return;
    m.sdram[0x80] = 1;
    onChip32(m, m.slave, 0xFFFFFF80, kSdram + 0x100); // SAR0
    onChip32(m, m.slave, 0xFFFFFF84, kComm + 4);      // DAR0: communication word 2
    onChip32(m, m.slave, 0xFFFFFF88, 1);              // TCR0
    onChip32(m, m.slave, 0xFFFFFFB0, 1);              // DMAOR: on
    onChip32(m, m.slave, 0xFFFFFF8C, 0x1601);         // CHCR0: source up, words, auto request, on
}

const Shape kShapes[] = {
    {"CommPortPollEndedByTheOtherProcessor",
     // MOV.B @(1,R2),R0; TST #1,R0; BT poll
     {0x8421, 0xC801, 0x89FC, COUNT},
     // DT R6; BF back; MOV #1,R0; MOV.B R0,@(1,R2)
     {0x4610, 0x8BFD, 0xE001, 0x8021, SPIN},
     [](SuperMox& m) {
         regs(m.master, {{2, kComm}});
         regs(m.slave, {{2, kComm}, {6, 30000}});
     },
     nothing, kMasterPc + 4, kSlavePc + 0xC, 0, false},
    {"SdramPollWithPcRelativeAddressEndedByTheOtherProcessor",
     // DT R6; BF back; MOV.L R5,@R1
     {0x4610, 0x8BFD, 0x2152, SPIN},
     // MOV.L @(lit,PC),R1; MOV.L @R1,R0; TST R0,R0; BT poll; count; lit
     {0xD103, 0x6012, 0x2008, 0x89FB, COUNT, 0x0009, 0x2600, 0x0000},
     [](SuperMox& m) { regs(m.master, {{1, kSdram}, {5, 1}, {6, 20000}}); }, nothing, kMasterPc + 0xA, kSlavePc + 4, 1,
     false},
    {"AlternatingRegisterPoll",
     // NOT R3,R3; MOV.B @(1,R2),R0; TST #1,R0; BT poll
     {0x6337, 0x8421, 0xC801, 0x89FB, COUNT},
     {0x4610, 0x8BFD, 0xE001, 0x8021, SPIN},
     [](SuperMox& m) {
         regs(m.master, {{2, kComm}, {3, 0x0F0F0F0F}});
         regs(m.slave, {{2, kComm}, {6, 30000}});
     },
     nothing, kMasterPc + 4, kSlavePc + 0xC, 0, false},
    {"FrameBufferStatusPollEndedByVerticalBlank",
     // MOV.W @(10,R1),R0 (flips FEN); TST #1,R0; BT poll
     {0x8515, 0xC801, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) {
         regs(m.master, {{1, kVdpRegs}});
         swapAtTheBlank(m);
     },
     nothing, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"FrameBufferStatusPolledTwiceAPassEndedByVerticalBlank",
     // MOV.W @(10,R1),R0; MOV R0,R3; MOV.W @(10,R1),R0 (each flips FEN); TST #1,R0; BT poll
     {0x8515, 0x6303, 0x8515, 0xC801, 0x89FA, COUNT},
     {SPIN},
     [](SuperMox& m) {
         regs(m.master, {{1, kVdpRegs}});
         swapAtTheBlank(m);
     },
     nothing, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"FrameBufferStatusPollUnderAWatchdogHandlerThatFlipsFen",
     // The handler reads the status word too: the wait's next flip turns the other way.
     {0x8515, 0xC801, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) {
         regs(m.master, {{1, kVdpRegs}, {15, kSdram + 0x3000}});
         swapAtTheBlank(m);
         armWatchdog(m, 0x4200, 0xA520); // vector 0x42, 2 cycles a count
     },
     nothing, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"PwmFullPollPacedByThePwmTimer",
     {SPIN},
     // MOV.W @(8,R1),R0; SHLL16 R0; CMP/PZ R0; BF poll; MOV R5,R0; MOV.W R0,@(8,R1); BRA poll; ADD #1,R5
     {0x8514, 0x4028, 0x4011, 0x8BFB, 0x6053, 0x8114, 0xAFF8, 0x7501},
     [](SuperMox& m) {
         regs(m.slave, {{1, kPwm}, {5, 0x100}});
         SuperMox::write16From68k(&m, 0x32, 1047);
         SuperMox::write16From68k(&m, 0x30, 0x0005);
     },
     nothing, kMasterPc + 4, kSlavePc + 4, -1, false},
    // Word polls, which the forward compares in place in the memory they read.
    {"CommWordPollEndedByThe68000",
     // MOV.W @(4,R2),R0; TST R0,R0; BT poll
     {0x8522, 0x2008, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) { regs(m.master, {{2, kComm}}); }, commWordFrom68k, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"CommWordPollEndedByTheOtherProcessor",
     {0x8522, 0x2008, 0x89FC, COUNT},
     // DT R6; BF back; MOV #1,R0; MOV.W R0,@(4,R2)
     {0x4610, 0x8BFD, 0xE001, 0x8122, SPIN},
     [](SuperMox& m) {
         regs(m.master, {{2, kComm}});
         regs(m.slave, {{2, kComm}, {6, 30000}});
     },
     nothing, kMasterPc + 4, kSlavePc + 0xC, 0, false},
    {"CommWordPollMovedByAStateLoadBetweenSlices",
     // Standing in the wait, the master is given another word to poll (set
     // then loaded as a state), which the 68000 sets later.
     {0x8522, 0x2008, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) { regs(m.master, {{2, kComm}}); },
     pollMovedByStateLoad, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"CommWordPollEndedByDma",
     {0x8522, 0x2008, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) { regs(m.master, {{2, kComm}}); }, commWordByDma, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"CommWordPollEndedByTheWatchdogHandler",
     {0x8522, 0x2008, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) {
         // The handler's long store puts 1 in communication word 2.
         regs(m.master, {{1, kComm + 4}, {2, kComm}, {5, 0x00010000}, {15, kSdram + 0x3000}});
         armWatchdog(m, 0x4000, 0xA522); // vector 0x40, 128 cycles a count
     },
     nothing, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"CommWordPollUnderAWatchdogHandlerThatCounts",
     // The wait goes on; each interrupt leaves R4 one higher where the wait stood.
     {0x8522, 0x2008, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) {
         regs(m.master, {{2, kComm}, {15, kSdram + 0x3000}});
         armWatchdog(m, 0x4100, 0xA520); // vector 0x41, 2 cycles a count
     },
     nothing, kMasterPc + 4, kSlavePc + 4, -1, false},
    {"BothWidthsPollEndedByTheRightWidth",
     {SPIN},
     // MOV.W @(8,R1),R0; CMP/EQ R0,R6; BT poll
     {0x8514, 0x3060, 0x89FC, COUNT},
     [](SuperMox& m) {
         SuperMox::write16From68k(&m, 0x34, 0x00F);
         SuperMox::write16From68k(&m, 0x36, 0x00F);
         regs(m.slave, {{1, kPwm}, {6, (uint32_t)(m.pwmLeft | m.pwmRight)}});
     },
     rightWidthFrom68k, kMasterPc + 4, kSlavePc + 4, 1, false},
    {"LeftWidthPollEndedByThePwmTimer",
     {SPIN},
     // MOV.W @(4,R1),R0; SHLL16 R0; CMP/PZ R0; BF poll: until the left ring has room
     {0x8512, 0x4028, 0x4011, 0x8BFB, COUNT},
     [](SuperMox& m) {
         regs(m.slave, {{1, kPwm}});
         SuperMox::write16From68k(&m, 0x32, 1047);
         for (int i = 0; i < 3; ++i)
             SuperMox::write16From68k(&m, 0x34, 0x100);
         SuperMox::write16From68k(&m, 0x30, 0x0005);
     },
     nothing, kMasterPc + 4, kSlavePc + 4, 1, false},
    {"RomWordPollNeverEnds",
     // MOV.W @R1,R0; TST R0,R0; BT poll (a zero ROM word)
     {0x6011, 0x2008, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) { regs(m.master, {{1, 0x22000800}}); }, nothing, kMasterPc + 4, kSlavePc + 4, -1, false},
    {"PollThatStoresInsideIsNotSkipped",
     {SPIN},
     // MOV.L R5,@R1 (the same value every pass); MOV.L @R1,R0; TST R0,R0; BF loop
     {0x2152, 0x6012, 0x2008, 0x8BFB},
     [](SuperMox& m) { regs(m.slave, {{1, kSdram}, {5, 1}}); }, nothing, kMasterPc + 4, 0, -1, false},
    {"PollWithATimeoutCounterIsNotSkipped",
     // MOV.B @(1,R2),R0; TST #1,R0; BF out; DT R6; BF poll; NOP; out: spin
     {0x8421, 0xC801, 0x8B02, 0x4610, 0x8BFA, 0x0009, SPIN},
     {SPIN},
     [](SuperMox& m) { regs(m.master, {{2, kComm}, {6, 1000000}}); }, nothing, 0, kSlavePc + 4, -1, false},
    {"SdramPollEndedByDma",
     {SPIN},
     // MOV.W @R1,R0; TST R0,R0; BT poll
     {0x6011, 0x2008, 0x89FC, COUNT},
     [](SuperMox& m) {
         regs(m.slave, {{1, kSdram + 0x100}});
         fifoDma(m);
     },
     pushFifo, kMasterPc + 4, kSlavePc + 4, 1, false},
    {"DmaEndFlagPoll",
     {SPIN},
     // MOV.L @R1,R0 (CHCR0); TST #2,R0; BT poll
     {0x6012, 0xC802, 0x89FC, COUNT},
     [](SuperMox& m) {
         regs(m.slave, {{1, 0xFFFFFF8C}});
         fifoDma(m);
     },
     pushFifo, kMasterPc + 4, kSlavePc + 4, 1, false},
    {"SdramPollEndedByTheWatchdogInterrupt",
     // MOV.L @R1,R0; TST R0,R0; BT poll
     {0x6012, 0x2008, 0x89FC, COUNT},
     {SPIN},
     [](SuperMox& m) {
         regs(m.master, {{1, kSdram + 0x200}, {5, 1}, {15, kSdram + 0x3000}});
         armWatchdog(m, 0x4000, 0xA522); // vector 0x40, 128 cycles a count
     },
     nothing, kMasterPc + 4, kSlavePc + 4, 0, false},
    {"SdramLiteralPollEndedByTheOtherProcessorRewritingIt",
     // At SDRAM 0x1000: MOV.W @(lit,PC),R0; TST R0,R0; BT poll; count; NOP; NOP; lit
     {0x9006, 0x2008, 0x89FC, COUNT, 0x0009, 0x0009, 0x0000},
     // DT R6; BF back; MOV.W R5,@R1 (the literal)
     {0x4610, 0x8BFD, 0x2151, SPIN},
     [](SuperMox& m) { regs(m.slave, {{1, kSdram + 0x1010}, {5, 1}, {6, 20000}}); }, nothing, kSdram + 0x1004,
     kSlavePc + 0xA, 0, true},
    {"SdramFarLiteralPollEndedByTheOtherProcessorRewritingIt",
     // At SDRAM 0x1000: MOV.L @(lit,PC),R0 with the literal 1020 bytes on, at 0x1400; TST R0,R0; BT poll
     {0xD0FF, 0x2008, 0x89FC, COUNT},
     // DT R6; BF back; MOV.L R5,@R1 (the literal)
     {0x4610, 0x8BFD, 0x2152, SPIN},
     [](SuperMox& m) { regs(m.slave, {{1, kSdram + 0x1400}, {5, 1}, {6, 20000}}); }, nothing, kSdram + 0x1004,
     kSlavePc + 0xA, 0, true},
};

struct Trace
{
    std::vector<uint64_t> slices;
    uint32_t provenPc[2];
    uint32_t counted[2];
    uint32_t tracedPc[2]; // the busy wait last recorded for forwarding
};

// Plain: every pass interpreted. Skip: proved waits skipped within their
// slice. Forward: recorded waits forwarded whole in later slices too.
enum class Mode { Plain, Skip, Forward };

uint64_t digest(SuperMox& m)
{
    // The words the shapes poll and store, and the watchdog handler's stack.
    uint64_t h = fnv1a(m.sdram, 0x400);
    h = fnv1a(reinterpret_cast<const uint8_t*>(m.sdram) + 0x2F00, 0x100, h);
    for (SH2Cpu* c : {&m.master, &m.slave})
    {
        h = fnv1a(c->R, sizeof c->R, h);
        const uint32_t v[] = {c->MACH, c->MACL, c->PR, c->PC, c->GBR, c->VBR, c->M, c->Q, c->I, c->S, c->T,
                              c->irqPending, (uint32_t)c->cycleBalance, (uint32_t)c->cyclesRun, c->sleeping,
                              c->stopped, c->onChipHeld};
        h = fnv1a(v, sizeof v, h);
        h = fnv1a(c->regs, sizeof c->regs, h);
    }
    h = fnv1a(m.commPorts, sizeof m.commPorts, h);
    const uint32_t v[] = {m.vdp.fbControl, m.vdp.displayFs,  m.pwmLeft,      m.pwmRight,    (uint32_t)m.pwmCount[0],
                          m.pwmCaptured,   m.fifoReadPos,    m.fifoReadBlock, m.dreqControl, m.irqCleared[kMoxIrqPwm]};
    return fnv1a(v, sizeof v, h);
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
    for (size_t i = 0; i < shape.slave.size(); ++i)
        word(0x1100 + 2 * (uint32_t)i, shape.slave[i]);
    // The watchdog handler stores R5 at @R1 and returns; vector 0x40 leads to it.
    word(0x1200, 0x2152);
    word(0x1202, 0x002B);
    word(0x1204, 0x0009);
    word(kVbr - 0x02000000 + 0x100, (uint16_t)(kHandler >> 16));
    word(kVbr - 0x02000000 + 0x102, (uint16_t)kHandler);
    // The handler of vector 0x41 counts in R4 and returns to where it came
    // from after 62 NOPs: most of a slice, so that the slice ends soon after.
    word(0x1210, 0x7401);
    for (uint32_t i = 0; i < 62; ++i)
        word(0x1212 + 2 * i, 0x0009);
    word(0x128E, 0x002B);
    word(0x1290, 0x0009);
    word(kVbr - 0x02000000 + 0x104, (uint16_t)((kHandler + 0x10) >> 16));
    word(kVbr - 0x02000000 + 0x106, (uint16_t)(kHandler + 0x10));
    // The handler of vector 0x42 reads the frame-buffer status at @(10,R1)
    // (a FEN flip) and returns.
    word(0x12A0, 0x8515);
    word(0x12A2, 0x002B);
    word(0x12A4, 0x0009);
    word(kVbr - 0x02000000 + 0x108, (uint16_t)((kHandler + 0xA0) >> 16));
    word(kVbr - 0x02000000 + 0x10A, (uint16_t)(kHandler + 0xA0));

    const std::unique_ptr<SuperMox> mox = moxtest::enabledMox(rom);
    SuperMox& m = *mox;
    for (SH2Cpu* cpu : {&m.master, &m.slave})
    {
        cpu->PC = (cpu->cpuId == 0 ? kMasterPc : kSlavePc) + 4;
        cpu->region = SH2ProgramRegion{rom.data(), 0x3FFFFF, nullptr};
        cpu->pcPage = 0x02;
        cSH2_SetIdleSkip(cpu, mode != Mode::Plain);
        cSH2_SetIdleForward(cpu, mode == Mode::Forward);
    }
    if (shape.masterInSdram)
    {
        for (size_t i = 0; i < shape.master.size(); ++i)
            m.sdram[0x800 + i] = shape.master[i];
        m.master.PC = kSdram + 0x1000 + 4;
        m.master.region = SH2ProgramRegion{reinterpret_cast<const uint8_t*>(m.sdram), kMoxSdramBytes - 1, nullptr};
        m.master.pcPage = kSdram >> 24;
    }
    shape.setUp(m);

    Trace r;
    SuperMox::frameStart(&m);
    for (int s = 0; s < kSlicesPerFrame; ++s)
    {
        if (s == 224 * 16 + 9)
        {
            VdpMox::vblankStart(&m.vdp);
            SuperMox::raiseVInt(&m);
        }
        shape.event(m, s);
        SuperMox::runSlice(&m, s % 16 == 15 ? 114 : 90);
        r.slices.push_back(digest(m));
    }
    r.provenPc[0] = m.master.idle.provenPc;
    r.provenPc[1] = m.slave.idle.provenPc;
    r.counted[0] = m.master.R[7];
    r.counted[1] = m.slave.R[7];
    r.tracedPc[0] = m.master.trace.pc;
    r.tracedPc[1] = m.slave.trace.pc;
    return r;
}

class BusyWait : public ::testing::TestWithParam<Shape>
{
};

TEST_P(BusyWait, SameStateAndCyclesAfterEverySliceAsThePlainInterpreter)
{
    const Shape& shape = GetParam();
    const Trace plain = run(shape, Mode::Plain);
    EXPECT_EQ(plain.provenPc[0], 0u);
    for (Mode mode : {Mode::Skip, Mode::Forward})
    {
        const Trace skipped = run(shape, mode);
        const char* name = mode == Mode::Skip ? "skip" : "forward";
        ASSERT_EQ(plain.slices.size(), skipped.slices.size());
        for (size_t s = 0; s < plain.slices.size(); ++s)
            ASSERT_EQ(plain.slices[s], skipped.slices[s]) << name << ": first slice that differs: " << s;
        EXPECT_EQ(skipped.provenPc[0], shape.masterIdle) << name << ", master";
        EXPECT_EQ(skipped.provenPc[1], shape.slaveIdle) << name << ", slave";
        if (shape.waiter >= 0)
        {
            EXPECT_GT(skipped.counted[shape.waiter], 0u) << name << ": the wait never ended";
        }
    }
}

// Forwarding takes the waits whose reads can be peeked (registers, ROM,
// literals, the frame-buffer status whose FEN flips on every read) and none
// that read SDRAM, whose reads move the alternating wait.
TEST(BusyWaitForward, RecordsPollsOfRegistersAndLiteralsOnly)
{
    const struct
    {
        const char* shape;
        uint32_t master, slave; // the loop start recorded last; 0 = none
    } kCases[] = {
        {"CommPortPollEndedByTheOtherProcessor", kMasterPc + 4, kSlavePc + 0xC},
        {"PwmFullPollPacedByThePwmTimer", kMasterPc + 4, kSlavePc + 4},
        {"FrameBufferStatusPollEndedByVerticalBlank", kMasterPc + 4, kSlavePc + 4},
        {"FrameBufferStatusPolledTwiceAPassEndedByVerticalBlank", kMasterPc + 4, kSlavePc + 4},
        {"SdramPollEndedByDma", kMasterPc + 4, 0},
        {"SdramLiteralPollEndedByTheOtherProcessorRewritingIt", kSdram + 0x1004, kSlavePc + 0xA},
    };
    for (const auto& c : kCases)
    {
        const Shape* shape = nullptr;
        for (const Shape& s : kShapes)
            if (std::string(s.name) == c.shape)
                shape = &s;
        ASSERT_NE(shape, nullptr) << c.shape;
        const Trace r = run(*shape, Mode::Forward);
        EXPECT_EQ(r.tracedPc[0], c.master) << c.shape << ", master";
        EXPECT_EQ(r.tracedPc[1], c.slave) << c.shape << ", slave";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BusyWait, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

} // namespace mox_busy_wait
