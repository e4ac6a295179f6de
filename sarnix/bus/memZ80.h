#pragma once
// The Z80's view of the console: 8 KiB sound RAM (mirrored once), the FM ports,
// the bank register, the PSG and a 32 KiB window onto the 68000 bus. The six bus
// handlers are the Z80's callbacks.
#include <cstdint>

struct SarnixConsole;

void MemZ80Init(uint8_t* zram, SarnixConsole* console);
int MemZ80Read8(int address);
void MemZ80Write8(int address, int value);
int MemZ80Read16(int address);
void MemZ80Write16(int address, int value);
int MemZ80PortRead(int port);
void MemZ80PortWrite(int port, int value);
// Direct sound RAM access for the 68000 side; index already within 0-0x1FFF.
int MemZ80ReadRam(int index);
void MemZ80WriteRam(int index, int value);
