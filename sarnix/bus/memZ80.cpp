// Z80 address decoding by 8 KiB region (address bits 13-15).
#include "sarnix/bus/memZ80.h"

#include "sarnix/EmuAssert.h"
#include "sarnix/bus/mem68k.h"
#include "sarnix/sarnix.h"

namespace {

uint8_t* Zram = nullptr;
SarnixConsole* Console = nullptr;

// Only the low five address bits select the PSG inside 0x7F00-0x7FFF.
bool isPsgPort(int address)
{
    if ((address & 0xFF00) != 0x7F00) return false;
    int low = address & 0x1F;
    return low == 0x11 || low == 0x13 || low == 0x15 || low == 0x17;
}

}  // namespace

void MemZ80Init(uint8_t* zram, SarnixConsole* console)
{
    EMU_ASSERT(zram != nullptr && console != nullptr, "sarnix/bus/memZ80", "Zram!=NULL && Console!=NULL");
    Zram = zram;
    Console = console;
}

int MemZ80Read8(int address)
{
    address &= 0xFFFF;
    switch (address >> 13) {
    case 0:
    case 1: return Zram[address & 0x1FFF];
    case 2: return Console->sound.readStatus() & 0xFF;
    case 3: return 0;
    default: return Mem68kZ80WindowRead(address & 0x7FFF) & 0xFF;
    }
}

void MemZ80Write8(int address, int value)
{
    address &= 0xFFFF;
    value &= 0xFF;
    switch (address >> 13) {
    case 0:
    case 1: Zram[address & 0x1FFF] = static_cast<uint8_t>(value); break;
    case 2: Console->sound.writeFM(address & 3, value); break;
    case 3:
        if (address < 0x6100) Mem68kZ80BankWrite(value & 1);
        else if (isPsgPort(address)) Console->sound.writePSG(value);
        break;
    default: Mem68kZ80WindowWrite(address & 0x7FFF, value); break;
    }
}

int MemZ80Read16(int address)
{
    // Each byte decodes on its own; 0xFFFF takes its high byte from 0x0000.
    // The low byte first: a read through the window may step what the next returns.
    const int low = MemZ80Read8(address);
    return low | (MemZ80Read8((address + 1) & 0xFFFF) << 8);
}

void MemZ80Write16(int address, int value)
{
    MemZ80Write8(address, value & 0xFF);
    MemZ80Write8((address + 1) & 0xFFFF, (value >> 8) & 0xFF);
}

int MemZ80PortRead(int) { return 0xFF; }

void MemZ80PortWrite(int, int) {}

int MemZ80ReadRam(int index) { return Zram[index & 0x1FFF]; }

void MemZ80WriteRam(int index, int value) { Zram[index & 0x1FFF] = static_cast<uint8_t>(value); }
