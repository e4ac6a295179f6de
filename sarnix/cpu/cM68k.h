#pragma once
// The console's 68000 interpreter. It executes whole instructions against bus
// callbacks a cycle budget at a time; instruction words come straight from host
// memory through a program region, data accesses always go through the bus.
#include <cstddef>
#include <cstdint>

// A window of host memory that holds 68000 words as native 16-bit values: the
// word at 68000 address a is the 16-bit value at byte offset (a & mask).
struct M68kProgramRegion
{
    const void* base;
    uint32_t mask;
};

// Bus callbacks. Addresses are passed whole (32 bits); the bus masks them to 24.
// Reads return zero-extended values.
using M68kRead8 = uint32_t (*)(uint32_t address);
using M68kRead16 = uint32_t (*)(uint32_t address);
using M68kSteadyRead = bool (*)(uint32_t address, uint32_t mask);
using M68kRead32 = uint32_t (*)(uint32_t address);
using M68kWrite8 = void (*)(uint32_t address, uint32_t value);
using M68kWrite16 = void (*)(uint32_t address, uint32_t value);
using M68kWrite32 = void (*)(uint32_t address, uint32_t value);
using M68kAckInterrupt = void (*)(int level);
// The returned region stays valid until the next lookup.
using M68kGetProgramRegion = const M68kProgramRegion* (*)(uint32_t address);

// 64 KiB pages of the data bus served straight from host memory, by address
// bits 16-23: the byte image of page entry e holds the word at 24-bit address a
// as the native 16-bit value at host address e + (a & ~1), byte a at e + (a ^ 1).
// A zero entry goes through the page's handler below. Long accesses within a
// page read or write their two words high first, as the callbacks would. A
// program entry is the region getProgramRegion gives for every address of its
// page (zero: ask it). The handlers are the ones the callbacks reach for the
// page, called with the 24-bit address (zero: the callbacks), so that an
// access to a port makes one call, not two.
struct M68kDirectPages
{
    uintptr_t read[256];
    uintptr_t write[256];
    const M68kProgramRegion* program[256];
    M68kRead8 read8[256];
    M68kRead16 read16[256];
    M68kRead32 read32[256];
    M68kWrite8 write8[256];
    M68kWrite16 write16[256];
    M68kWrite32 write32[256];
};

// All zeros: every access through the callbacks.
extern const M68kDirectPages cM68k_NoDirectPages;

// One emulated 68000. The first 168 bytes are the register block stored verbatim
// in the console state record, so their layout is fixed (checked below).
struct M68kCpu
{
    uint32_t registers[16]; // D0-D7, A0-A7; A7 is the active stack pointer
    uint32_t opcode;        // word being executed
    uint32_t pc;            // next instruction-stream word
    uint32_t otherSp;       // inactive stack pointer (USP in supervisor state, SSP otherwise)
    uint32_t flagC;
    uint32_t flagV;
    uint32_t zeroValue; // Z is set exactly when this is 0
    uint32_t flagN;
    uint32_t flagX;
    uint32_t flagS;
    uint32_t flagT;
    uint32_t intMask;
    uint32_t srWord; // SR last stacked by interrupt or exception entry
    uint32_t regionMask;
    uint32_t reserved116;
    int32_t cycles;
    uint32_t reserved124;
    uint32_t reserved128;
    int32_t targetCycles;
    uint32_t reserved136;
    int32_t deferredCycles; // budget left when a request arrived inside a run (-1: its last step)
    uint32_t reserved144[2];
    uint32_t irqLevel;
    uint8_t irqPending;
    uint8_t reserved157[3];
    uint8_t stopped;
    uint8_t tasNoWrite; // TAS leaves memory operands unwritten
    uint8_t hasAckCallback;
    uint8_t reserved163[2];
    uint8_t inRun;
    uint8_t reserved166[2];

    // Host-only fields, never saved.
    const uint8_t* regionBase;
    const uint8_t* vectorBase;
    M68kRead8 read8;
    M68kRead16 read16;
    M68kRead32 read32;
    M68kWrite8 write8;
    M68kWrite16 write16;
    M68kWrite32 write32;
    M68kAckInterrupt ackInterrupt;
    M68kGetProgramRegion getProgramRegion;
    // Set by the memory map that owns the pages; createNewM68k keeps it and
    // points a null one at cM68k_NoDirectPages.
    const M68kDirectPages* directPages;
    // 1 (the default): a branch to itself with no interrupt pending spends
    // the rest of the run at once, as its repeats would have; so does a wait
    // on a status bit that steadyRead says cannot change before the run ends.
    uint8_t idleSkip;
    // Set by the memory map (null: never steady): true when word reads of
    // address keep the bits of mask until the run ends, and a repeated read
    // changes nothing that the read before it did not.
    M68kSteadyRead steadyRead;
};

inline constexpr size_t kM68kRegisterBlockSize = 168;

static_assert(offsetof(M68kCpu, opcode) == 64);
static_assert(offsetof(M68kCpu, pc) == 68);
static_assert(offsetof(M68kCpu, otherSp) == 72);
static_assert(offsetof(M68kCpu, flagC) == 76);
static_assert(offsetof(M68kCpu, flagV) == 80);
static_assert(offsetof(M68kCpu, zeroValue) == 84);
static_assert(offsetof(M68kCpu, flagN) == 88);
static_assert(offsetof(M68kCpu, flagX) == 92);
static_assert(offsetof(M68kCpu, flagS) == 96);
static_assert(offsetof(M68kCpu, flagT) == 100);
static_assert(offsetof(M68kCpu, intMask) == 104);
static_assert(offsetof(M68kCpu, srWord) == 108);
static_assert(offsetof(M68kCpu, regionMask) == 112);
static_assert(offsetof(M68kCpu, cycles) == 120);
static_assert(offsetof(M68kCpu, targetCycles) == 132);
static_assert(offsetof(M68kCpu, deferredCycles) == 140);
static_assert(offsetof(M68kCpu, irqLevel) == 152);
static_assert(offsetof(M68kCpu, irqPending) == 156);
static_assert(offsetof(M68kCpu, stopped) == 160);
static_assert(offsetof(M68kCpu, tasNoWrite) == 161);
static_assert(offsetof(M68kCpu, hasAckCallback) == 162);
static_assert(offsetof(M68kCpu, inRun) == 165);
static_assert(offsetof(M68kCpu, reserved166) == 166);
static_assert(offsetof(M68kCpu, regionBase) == kM68kRegisterBlockSize);

// Stores the callbacks; the six bus callbacks are required, ackInterrupt may be
// null. Registers are left alone. Returns 1.
int createNewM68k(M68kCpu* cpu, M68kRead8 read8, M68kRead16 read16, M68kRead32 read32, M68kWrite8 write8,
                  M68kWrite16 write16, M68kWrite32 write32, M68kAckInterrupt ackInterrupt,
                  M68kGetProgramRegion getProgramRegion);
// Builds the process-wide opcode table on first use, then resets.
void cM68k_Init(M68kCpu* cpu);
// Reset: registers cleared, SSP and PC from the vectors at 0 and 4, SR 0x2700.
void cM68k_Reset(M68kCpu* cpu);
// Looks up the program region for pc (after a register block was restored).
void cM68k_RefreshProgramRegion(M68kCpu* cpu);
// Level 1-7 raises a request, 0 withdraws it. May be called from a bus callback.
void cM68k_SetIrq(M68kCpu* cpu, int level);
// The processor loses n cycles (e.g. while DMA holds the bus).
void cM68k_ConsumeCycles(M68kCpu* cpu, int n);
int32_t cM68k_GetCycles(const M68kCpu* cpu);
void cM68k_ResetCycles(M68kCpu* cpu);
// Memory laid out as a program region from which the vectors are read.
void cM68k_SetVectorBase(M68kCpu* cpu, const void* image);
// Runs until n more cycles have been executed; returns the overshoot.
int32_t cM68k_Run(M68kCpu* cpu, int32_t n);
