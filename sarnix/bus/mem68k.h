#pragma once
// The 68000's 24-bit address space: cartridge ROM, backup memory or save chip,
// the Z80 area, I/O and control registers, VDP ports and work RAM, dispatched
// per 64 KiB page through four handler tables. One map per process.
#include <cstdint>

#include "sarnix/cpu/cM68k.h"

struct SarnixConsole;
struct SuperMox;

// The memory map's bus registers (saved with the console state).
struct Mem68kBusRegisters
{
    int32_t bank[8]; // ROM bank registers, 6 bits each
    int32_t z80Bank; // 68000 address bits 15-23 of the Z80's window
    int32_t reserved[3];
    int32_t saveLines[2]; // EEPROM clock and data latches
    uint8_t z80BusRequested;
    uint8_t z80ResetReleased;
    uint8_t z80Unavailable; // not (bus requested and reset released)
    uint8_t backupEnabled;
    uint8_t bankSwitching;
    uint8_t cartridgeSelect;
    uint8_t reserved2[2];
};
static_assert(sizeof(Mem68kBusRegisters) == 64);

void Mem68kInit(uint8_t* workRam, uint8_t* rom, SarnixConsole* console);
void Mem68kSoftReset();
Mem68kBusRegisters* Mem68kRegisters();

// The 68000's bus callbacks (addresses are masked to 24 bits here).
uint32_t Mem68kRead8(uint32_t address);
uint32_t Mem68kRead16(uint32_t address);
uint32_t Mem68kRead32(uint32_t address);
void Mem68kWrite8(uint32_t address, uint32_t value);
void Mem68kWrite16(uint32_t address, uint32_t value);
void Mem68kWrite32(uint32_t address, uint32_t value);
const M68kProgramRegion* Mem68kGetProgramRegion(uint32_t address);

// Open-bus fall-backs for accesses no handler serves.
uint32_t illegalMemoryRead(uint32_t address);
void illegalMemoryWrite(uint32_t address, uint32_t value);

// Overwrites the tables with the Mox add-on's layout (its enable calls this).
void Mem68kEnterMoxMode(SuperMox* mox);
const M68kProgramRegion* Mem68kMoxGetProgramRegion(uint32_t address);
// Back to the console's own layout (a state saved before the add-on was on).
void Mem68kLeaveMoxMode();

// True while the Z80 may run: its reset released and its bus not requested.
bool Mem68kZ80CanRun();

// The Z80's window onto the 68000 bus (offset 0..0x7FFF within the bank).
void Mem68kZ80BankWrite(int value);
int Mem68kZ80WindowRead(int offset);
void Mem68kZ80WindowWrite(int offset, int value);
