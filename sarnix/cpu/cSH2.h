#pragma once
// The SH-2 interpreter shared by the add-on's master and slave processors.
// One SH2Cpu per processor; the opcode table is shared by both. The add-on
// gives each processor its bus callbacks and its per-page read handlers, then
// runs it in cycle-budgeted slices.

#include <cstddef>
#include <cstdint>

struct SH2Cpu;

// Host memory that holds the code at PC: 16-bit words in host order (the byte
// at emulated address a sits at host byte a XOR 1). A fetch reads the word at
// base + (address AND mask AND NOT 1). A bus that has no program memory for an
// address leaves base null; the processor then stops instead of fetching.
// Kinds of read, for forwarding busy waits: one the bus cannot say about
// (or that takes something, a FIFO word), one without effect, one whose only
// effect is on the bus's hidden state and can be made for many reads at once.
enum SH2Peek : uint32_t { kSH2PeekNone = 0, kSH2PeekPure = 1, kSH2PeekRepeatable = 2 };

typedef void (*SH2Handler)(SH2Cpu* cpu);

// Beside the words, their decoded form: the handler of the word at base +
// offset sits at decoded[offset / 2], null until the word is first run. Its
// keeper sets an entry back to null whenever the word is written, so none
// is ever stale. Null for memory without one: each word is decoded afresh.
struct SH2ProgramRegion {
  const uint8_t* base;
  uint32_t mask;
  SH2Handler* decoded;
};

// One handler per 16 MiB page: takes the full address, returns the value.
typedef uint32_t (*SH2ReadHandler)(uint32_t address);
// And one per page for stores: the value already cut to the access's width.
typedef void (*SH2WriteHandler)(uint32_t address, uint32_t value);
// `count` stores of `size` bytes (1, 2 or 4) from `address` on in steps of
// `step` bytes, the value moving by `valueStep` from one to the next (cut to
// the width each time), each as the page's write handler of that size makes
// it (its charge included).
typedef void (*SH2StoreRun)(uint32_t size, uint32_t address, int32_t step, uint32_t value, uint32_t valueStep,
                            uint32_t count);

struct SH2Bus {
  void (*write8)(uint32_t address, uint32_t value);
  void (*write16)(uint32_t address, uint32_t value);
  void (*write32)(uint32_t address, uint32_t value);
  void (*getPR)(SH2ProgramRegion* region, uint32_t address);
  void (*irqAck)(int level);
  void (*activateCpu)(SH2Cpu* cpu);
  // Optional: an auto-request DMA of `units` units of `size` bytes (4 or 16)
  // moved in one call, with the very reads, writes and charges the unit by
  // unit transfer makes; false where the bus cannot, and nothing is moved.
  bool (*moveBlock)(uint32_t src, int32_t srcStep, uint32_t dst, int32_t dstStep, uint32_t size,
                    uint32_t units);
  // Optional, all three or none: what a read of `size` bytes would return,
  // without its charge or effect, and what kind of read it is (SH2Peek), a
  // kind that goes by the address and size alone while the processor is
  // attached.
  uint32_t (*peek)(uint32_t address, uint32_t size, uint32_t* value);
  // The effects of `count` reads of a kSH2PeekRepeatable kind, made at once.
  void (*repeatReads)(uint32_t address, uint32_t size, uint32_t count);
  // Where a count lies that moves whenever the program memory from `first`
  // to `last` (addresses of one page) may have been written from now on; null
  // for a page without one.
  const uint32_t* (*programVersion)(uint32_t first, uint32_t last);
  // Optional: for a kSH2PeekPure read of `size` bytes whose value is exactly
  // the OR of two 16-bit host-order words in memory (one word twice for a
  // communication word or a ROM word, both PWM widths for the register that
  // reads them together), where they lie, which stays put while the
  // processor is attached; false for any other read.
  bool (*peekWords)(uint32_t address, uint32_t size, const void** first, const void** second);
};

struct SH2Periodic {
  void (*callback)(void* context);
  void* context;
  int32_t period;
  int32_t accumulated;
  int32_t nextPoint;
  int32_t limit;
  uint8_t enabled;
};

// The busy-wait detector's record: the loop start it is watching, what the
// processor looked like when it last arrived there, and the loops it has
// proved idle or given up on.
struct SH2IdleWatch {
  uint32_t pc;         // loop start (as PC) being watched; 0 = none
  uint32_t provenPc;   // the last loop start proved idle
  uint32_t ignorePc;   // a loop start left alone for ignoreLeft arrivals
  int32_t ignoreLeft;  // INT32_MAX: until the slice ends (skipped already)
  uint32_t strikePc;   // the loop start rejected last, strikes times in a row
  int32_t strikes;
  int32_t arrivals;    // arrivals at pc since the snapshot
  int32_t balance;     // cycleBalance at the snapshot
  uint32_t writes;     // busWrites at the snapshot
  uint32_t hidden;     // busHiddenState() at the snapshot
  uint32_t state[29];  // R0..T at the snapshot
};

// One pass of a proved busy wait, recorded so that later slices can stand
// the processor where the interpreter would leave it without running the
// passes: the state after every step of the pass (steps are what the run
// loop dispatches: a branch with its slot is one) and the reads it made.
constexpr int kSH2TraceSteps = 32;
constexpr int kSH2TraceReads = 8;
constexpr int kSH2StepTable = 128;
struct SH2TraceStep {
  uint32_t state[29];  // R0..T after the step
  uint32_t opcode;
  int32_t cycles;     // from the loop start to the end of the step, bus waits included
  int32_t readsDone;  // reads from the loop start to the end of the step
  int32_t flipsDone;  // of them, reads of the kSH2PeekRepeatable kind
  int32_t upcoming;   // the flipping read that comes next from here (-1: none)
};
struct SH2TraceRead {
  uint32_t address, size, value, kind;
  const void* words[2];  // bus.peekWords() of a pure read, or null: compared in place of a peek
};
struct SH2IdleTrace {
  uint32_t pc;  // loop start (as PC) of the recorded pass; 0 = none
  uint32_t refusedPc;  // a loop start whose pass cannot be recorded
  uint32_t head[29];  // R0..T at the loop start
  // programVersion() of the memory the pass runs and reads literals from,
  // and the count there when it was recorded.
  const uint32_t* versionAt;
  uint32_t version;
  int32_t reads, period;
  int32_t repeatables;  // reads of the kSH2PeekRepeatable kind, all of one address
  int32_t firstFlip;    // the first of them (-1: none)
  int32_t at;  // the step the last slice ended after; -1 = none
  int32_t misses;     // forwards refused in a row at the loop start
  int32_t restLeft;   // arrivals at the loop start left to the interpreter
  uint8_t recording;
  uint8_t overflow;  // more reads than kSH2TraceReads
  // R0..T are still step[at].state as the last forward left them: nothing
  // has run or entered an exception since (see cSH2_Run).
  uint8_t standing;
  SH2TraceStep step[kSH2TraceSteps];
  SH2TraceRead read[kSH2TraceReads];
  int32_t stepCycles[kSH2TraceSteps];  // step[i].cycles, packed for the search
  // For a period of at most kSH2StepTable cycles, the step a forward that
  // ends `rest` cycles into a pass stops after, at stepFor[rest - 1].
  uint8_t stepFor[kSH2StepTable];
};

// The store loop run last (see sh2::storeLoop): where it lies and its
// words, by which it is known again, and what they say.
struct SH2StoreShape {
  const uint8_t* base;  // the program memory it was read from; null: none
  uint32_t start;       // the address of its store
  uint32_t words[2];    // the store and the word after it; the third (0 over two) and the slot
  uint32_t add, step, valueStep;  // the slot's add, the address's step a pass, the value's
  uint8_t over, n, m, k, j, size, instructions;
};

struct SH2Cpu {
  uint8_t cache[4096];  // cache data array, host-order 16-bit words
  uint32_t regs[128];   // on-chip registers 0xFFFFFE00.., big-endian within each word
  uint32_t R[16];
  uint32_t MACH, MACL, PR;
  uint32_t PC;      // address of the executing instruction + 4
  uint32_t pcPage;  // PC >> 24 for which region is valid; 255 = none
  uint32_t GBR, VBR;
  uint32_t SR;  // composed from the split bits only when needed
  uint32_t M, Q, I, S, T;
  uint32_t opcode;
  uint32_t slotOpcode;  // 0xFFFF when not executing a delay slot
  uint32_t irqPending;  // bit L = external level L requested
  int32_t cycleBalance;
  int32_t cyclesRun;
  uint8_t dreq[2];
  uint8_t sleeping;
  uint8_t stopped;
  SH2ProgramRegion region;
  SH2Bus bus;
  SH2Periodic periodic;
  int32_t wdtPeriod, wdtAccumulated;
  SH2ReadHandler readTable8[256];
  SH2ReadHandler readTable16[256];
  SH2ReadHandler readTable32[256];
  // Null entries go through bus.write8/16/32.
  SH2WriteHandler writeTable8[256];
  SH2WriteHandler writeTable16[256];
  SH2WriteHandler writeTable32[256];
  int32_t clockHz;
  int32_t cpuId;  // 0 master, 1 slave
  uint32_t faultsLogged;  // one log line per kind of guest fault until reset
  uint8_t dmaBusy[2];     // a transfer that writes its own channel's registers does not restart it
  uint8_t onChipHeld;     // bit per on-chip source (1 << source) raised while the mask kept it out
  // Busy-wait skipping: on (the default), a loop proved to repeat without
  // effect runs to the end of its slice at once, with the cycles it would
  // have taken. Off, every iteration is interpreted (the reference).
  uint8_t idleSkip;
  // Block DMA: on (the default), auto-request transfers go to the bus's
  // moveBlock where it takes them. Off, every unit goes through the read
  // handlers and write callbacks (the reference).
  uint8_t blockMoves;
  uint32_t busWrites;  // stores, and reads that consume (the FIFO), of this processor
  // State of the bus that plain reads change (an alternating wait, a status
  // bit that flips when read); null when there is none.
  uint32_t (*busHiddenState)();
  SH2IdleWatch idle;
  // Idle fast-forward: on (the default, with busy-wait skipping on), a busy
  // wait recorded once is forwarded whole in later slices while its state,
  // its reads and its program are as recorded. Off, each slice proves it anew.
  uint8_t idleForward;
  SH2IdleTrace trace;
  // Store loops: on (the default), the passes of a loop of a store, DT and
  // BF/S (slot: ADD #imm), with or without an ADD #imm to the stored value,
  // that end within the slice are made at once, with the same stores, cycles
  // and flags. Off, every pass is interpreted.
  uint8_t storeLoops;
  // Pages whose stores change nothing the processor runs, reads or is
  // interrupted by (the frame buffer), with their byte and word stores'
  // charge (twice it for a long): only those take the store loop. Null where
  // there is none.
  SH2StoreRun storeRuns[256];
  uint8_t storeRunCycles[256];
  SH2StoreShape storeShape;
  // Decoded words: on (the default), each word run is decoded once, while
  // it stays unwritten, where its memory keeps decoded forms. Off, every
  // fetch decodes (the reference).
  uint8_t decodedWords;
  // The decoded form of the cache data array's words (see SH2ProgramRegion).
  SH2Handler cacheDecoded[2048];
};

// On-chip register window and cache data array.
constexpr uint32_t REG_IO_BASE = 0xFFFFFE00u;
constexpr uint32_t CACHE_BASE = 0xC0000000u;
constexpr uint32_t CACHE_END = 0xC0001000u;

constexpr int kSH2DescriptorCount = 146;
struct SH2OpcodeDescriptor {
  uint32_t format;
  uint16_t opcode;
  SH2Handler handler;
};
extern SH2Handler cSH2_OpcodeTable[65536];
extern const SH2OpcodeDescriptor cSH2_OpcodeDescriptors[kSH2DescriptorCount];

void cSH2_Init(SH2Cpu* cpu, int cpuId, int clockHz);
void cSH2_Reset(SH2Cpu* cpu, bool manual);
void cSH2_MapRead8(SH2Cpu* cpu, int firstPage, int lastPage, SH2ReadHandler handler);
void cSH2_MapRead16(SH2Cpu* cpu, int firstPage, int lastPage, SH2ReadHandler handler);
void cSH2_MapRead32(SH2Cpu* cpu, int firstPage, int lastPage, SH2ReadHandler handler);
// Stores of a page straight to its handler instead of the bus's write callbacks.
void cSH2_MapWrite(SH2Cpu* cpu, int size, int page, SH2WriteHandler handler);
// Runs a slice. Between slices the registers are the processor's own: a
// caller that sets them while the processor may stand in a forwarded busy
// wait first resets it, loads a state or sets the idle skip or forward anew.
void cSH2_Run(SH2Cpu* cpu, int cycles);
void cSH2_RunSynced(SH2Cpu* cpu, int cycles);
void cSH2_SetPeriodicCallback(SH2Cpu* cpu, void (*callback)(void*), void* context, int period,
                              int limit, bool enable);
void cSH2_CheckIrq(SH2Cpu* cpu);
void cSH2_IllegalInstruction(SH2Cpu* cpu);
void cSH2_SetIdleSkip(SH2Cpu* cpu, bool on);
void cSH2_SetBlockMoves(SH2Cpu* cpu, bool on);
void cSH2_SetIdleForward(SH2Cpu* cpu, bool on);
void cSH2_SetStoreLoops(SH2Cpu* cpu, bool on);
void cSH2_MapStoreRun(SH2Cpu* cpu, int page, SH2StoreRun run, int wordCycles);
// Decoded words on or off; a running processor's program region is looked
// up again through the bus, which is left serving that processor.
void cSH2_SetDecodedWords(SH2Cpu* cpu, bool on);
// Drops every decoded word of the cache data array, for whoever replaced it whole.
void cSH2_ForgetCacheDecoded(SH2Cpu* cpu);

// The processor's state as the add-on saves it: registers, on-chip modules,
// cache, timers and its run slice's balance, but not its wiring to the bus
// nor what the busy-wait detector has learnt (which only makes it faster).
// kSH2StateSize bytes in host order.
constexpr size_t kSH2StateSize = 4776;
void cSH2_GetState(const SH2Cpu* cpu, uint8_t* block);
// Loads a block of any bytes: every field is held to the range the processor
// itself gives it, the detector starts afresh and the program region is
// looked up again through the bus, which must be attached (and is made this
// processor's for the lookup).
void cSH2_SetState(SH2Cpu* cpu, const uint8_t* block);

// On-chip peripherals.
uint32_t cSH2_ReadReg8(SH2Cpu* cpu, uint32_t address);
uint32_t cSH2_ReadReg16(SH2Cpu* cpu, uint32_t address);
uint32_t cSH2_ReadReg32(SH2Cpu* cpu, uint32_t address);
void cSH2_WriteReg8(SH2Cpu* cpu, uint32_t address, uint32_t value);
void cSH2_WriteReg16(SH2Cpu* cpu, uint32_t address, uint32_t value);
void cSH2_WriteReg32(SH2Cpu* cpu, uint32_t address, uint32_t value);
uint32_t cSH2_ReadCache8(SH2Cpu* cpu, uint32_t address);
uint32_t cSH2_ReadCache16(SH2Cpu* cpu, uint32_t address);
uint32_t cSH2_ReadCache32(SH2Cpu* cpu, uint32_t address);
void cSH2_WriteCache8(SH2Cpu* cpu, uint32_t address, uint32_t value);
void cSH2_WriteCache16(SH2Cpu* cpu, uint32_t address, uint32_t value);
void cSH2_WriteCache32(SH2Cpu* cpu, uint32_t address, uint32_t value);
void cSH2_SetDreq(SH2Cpu* cpu, int channel, int level);
void cSH2_Dma(SH2Cpu* cpu, int channel);
void cSH2_UpdateIrq(SH2Cpu* cpu, int source);
