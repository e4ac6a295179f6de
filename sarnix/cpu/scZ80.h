#pragma once
// The console's sound processor: one Z80 interpreter over a single static record.
// Entry points are plain functions that act on that record; there is exactly one
// Z80 in the system, so no context is passed.
#include <cstdint>

using Z80Read8Fn = int (*)(int address);
using Z80Read16Fn = int (*)(int address);
using Z80PortReadFn = int (*)(int port);
using Z80Write8Fn = void (*)(int address, int value);
using Z80Write16Fn = void (*)(int address, int value);
using Z80PortWriteFn = void (*)(int port, int value);

struct Z80Cpu {
    uint8_t reserved0, reserved1;
    uint8_t irqLine;  // maskable request: 1 = asserted
    uint8_t nmiLine;  // non-maskable request: 1 = pending
    // The flag bytes are the truth; F is recomposed only where the whole byte is visible.
    uint8_t flagS, flagZ, flagH, flagPV, flagN, flagC, flag3, flag5;
    int32_t PC, I, R, IM, IFF1, IFF2;
    int32_t A, F, B, C, D, E, H, L;
    int32_t AF2, BC2, DE2, HL2;
    int32_t IX, IY;
    int32_t indexWork;  // IX or IY while a DD/FD instruction runs
    int32_t SP;
    int32_t memptrHigh;
    int32_t cycleBalance;  // negative = cycles still owed to the current slice
    Z80Read8Fn read8;
    Z80Read16Fn read16;
    Z80PortReadFn portRead;
    Z80Write8Fn write8;
    Z80Write16Fn write16;
    Z80PortWriteFn portWrite;
    // Non-null: 0x0000-0x3FFF are these 8 KiB twice over, read and written
    // here without the callbacks (the console's sound RAM, which has no side
    // effects); null: every access goes through the callbacks.
    uint8_t* ram;
    int32_t ramEnd;  // 0x4000 with the direct RAM, else 0: one compare tells a direct access
};

// Size of the Z80 part of the console state record.
constexpr int Z80_STATE_SIZE = 104;

extern Z80Cpu z80;
// Set whenever cZ80setIrq touches a line, cleared when a maskable interrupt is taken.
extern uint8_t z80IrqRaised;

// Power on: every register and line cleared, as in a process that has run no
// console before; the callbacks and the direct RAM are left to be set.
void cZ80powerOn();
void cZ80reset();
int cZ80setCallbacks(Z80Read8Fn read8, Z80Read16Fn read16, Z80PortReadFn portRead,
                     Z80Write8Fn write8, Z80Write16Fn write16, Z80PortWriteFn portWrite);
// The 8 KiB RAM behind 0x0000-0x3FFF taken directly, or null for the callbacks.
void cZ80setDirectRam(uint8_t* ram);
// line 0 = maskable, 1 = non-maskable.
void cZ80setIrq(int line, int value);
// Runs until at least `cycles` more T-states have been spent; overshoot carries over.
void cZ80run(int cycles);
void cZ80getState(uint8_t* state);
void cZ80setState(const uint8_t* state);
// The older big-endian save: `offset` is where the Z80 block starts inside `image`.
void cZ80setStateOld(const uint8_t* image, int offset, int length);

// The executors; only the run loop and the executors themselves call these.
void cZ80execute();
void cZ80execCB(int opcode);
void cZ80execIndex(int opcode);
