#include "sarnix/bus/mem68k.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "sarnix/EmuAssert.h"
#include "sarnix/bus/eeprom.h"
#include "sarnix/bus/memZ80.h"
#include "sarnix/cpu/scZ80.h"
#include "sarnix/sarnix.h"
#include "sarnix/sarnixMox.h"
#include "sarnix/video/vdpMox.h"

namespace
{

constexpr const char* kMem68kSource = "sarnix/bus/mem68k";
constexpr uint32_t kRomMask = 0x3FFFFF;

using Read8Handler = uint32_t (*)(uint32_t);
using Read16Handler = uint32_t (*)(uint32_t);
using Write8Handler = void (*)(uint32_t, uint32_t);
using Write16Handler = void (*)(uint32_t, uint32_t);

uint8_t* wram = nullptr;
uint8_t* rom = nullptr;
SarnixConsole* console = nullptr;
Read8Handler read8Table[256];
Read16Handler read16Table[256];
Write8Handler write8Table[256];
Write16Handler write16Table[256];
bool tablesBuilt = false;
M68kProgramRegion romRegion;
M68kProgramRegion ramRegion;
Mem68kBusRegisters regs;
// The pages whose handlers only read or write wram or rom, for the 68000 to
// reach without a call; worked out from the handler tables on each change.
M68kDirectPages directPages;

// Memory images hold 68000 words in host order: byte a lives at a ^ 1.
inline uint32_t loadWord(const uint8_t* base, uint32_t evenOffset)
{
    uint16_t w;
    std::memcpy(&w, base + evenOffset, 2);
    return w;
}
inline void storeWord(uint8_t* base, uint32_t evenOffset, uint32_t value)
{
    const uint16_t w = static_cast<uint16_t>(value);
    std::memcpy(base + evenOffset, &w, 2);
}

uint32_t openBus8(uint32_t address)
{
    return (address & 1) ? 0x4E : 0x71;
}

void ignoreWrite(uint32_t, uint32_t) {}
uint32_t unmappedRead16(uint32_t)
{
    return 0x4E00;
}

// --- ROM and backup memory -------------------------------------------------

uint32_t romRead8(uint32_t a)
{
    return rom[(a & kRomMask) ^ 1];
}
uint32_t romRead16(uint32_t a)
{
    return loadWord(rom, a & kRomMask & ~1u);
}

bool inBackup(uint32_t a)
{
    const BackupMemory& b = console->bram;
    return b.type != 0 && b.type != 5 && static_cast<int64_t>(a) >= b.start &&
           static_cast<int64_t>(a) < b.end;
}

bool batteryRamVisible()
{
    return !console->bram.overlap || regs.backupEnabled;
}

uint8_t* backupMemory()
{
    EMU_ASSERT(console != nullptr && console->bram.mem != nullptr, kMem68kSource,
               "console != NULL && console->bram.mem != NULL");
    return console->bram.mem;
}

uint32_t backupRead8(uint32_t a)
{
    if (!inBackup(a)) return romRead8(a);
    if (console->bram.type == 1)
    {
        if (!batteryRamVisible()) return romRead8(a);
        return backupMemory()[(a - console->bram.start) ^ 1];
    }
    return static_cast<uint32_t>(eepromDataOut(&console->eeprom) & 1);
}

uint32_t backupRead16(uint32_t a)
{
    if (!inBackup(a)) return romRead16(a);
    if (console->bram.type == 1)
    {
        if (!batteryRamVisible()) return romRead16(a);
        return loadWord(backupMemory(), (a - console->bram.start) & ~1u);
    }
    return static_cast<uint32_t>(eepromDataOut(&console->eeprom) & 1);
}

void eepromWrite(uint32_t a, uint32_t value)
{
    if (console->bram.type == 4)
    {
        if (a == 0x200000) regs.saveLines[0] = (value & 1) << 1;
        if (a == 0x200001) regs.saveLines[1] = value & 1;
    }
    else
    {
        regs.saveLines[0] = value & 2;
        regs.saveLines[1] = value & 1;
    }
    eepromClock(&console->eeprom, regs.saveLines[0], regs.saveLines[1]);
    console->bram.written = true;
}

void backupWrite8(uint32_t a, uint32_t value)
{
    if (!inBackup(a)) return;
    if (console->bram.type == 1)
    {
        if (!batteryRamVisible()) return;
        backupMemory()[(a - console->bram.start) ^ 1] = static_cast<uint8_t>(value);
        console->bram.written = true;
        return;
    }
    eepromWrite(a, value);
}

void backupWrite16(uint32_t a, uint32_t value)
{
    if (!inBackup(a)) return;
    if (console->bram.type == 1)
    {
        if (!batteryRamVisible()) return;
        storeWord(backupMemory(), (a - console->bram.start) & ~1u, value);
        console->bram.written = true;
        return;
    }
    eepromWrite(a, value);
}

// --- Z80 area ---------------------------------------------------------------

void updateZ80Availability()
{
    regs.z80Unavailable = !(regs.z80BusRequested && regs.z80ResetReleased);
}

void setBusRequested(bool requested)
{
    regs.z80BusRequested = requested;
    updateZ80Availability();
    // Releasing the bus lets the Z80 catch up at once.
    if (!requested && regs.z80ResetReleased) console->runZ80Slice(480);
}

void setResetReleased(bool released)
{
    regs.z80ResetReleased = released;
    updateZ80Availability();
    if (!released)
    {
        console->sound.resetFM();
        cZ80reset();
    }
}

void shiftZ80Bank(uint32_t bit)
{
    regs.z80Bank =
        static_cast<int32_t>(((static_cast<uint32_t>(regs.z80Bank) >> 1) | (bit << 23)) & 0xFF8000);
}

uint32_t z80AreaRead8(uint32_t a)
{
    if (regs.z80Unavailable) return openBus8(a);
    const uint32_t offset = a & 0xFFFF;
    switch (offset & 0x6000)
    {
    case 0x0000:
    case 0x2000:
        return static_cast<uint32_t>(MemZ80ReadRam(static_cast<int>(offset & 0x1FFF)));
    case 0x4000:
        return static_cast<uint32_t>(console->sound.readStatus()) & 0xFF;
    default:
        return offset >= 0x7F00 ? illegalMemoryRead(a) : 0xFF;
    }
}

uint32_t z80AreaRead16(uint32_t a)
{
    if (regs.z80Unavailable) return 0x4E71;
    const uint32_t offset = a & 0xFFFF;
    switch (offset & 0x6000)
    {
    case 0x0000:
    case 0x2000:
        return static_cast<uint32_t>(MemZ80ReadRam(static_cast<int>(offset & 0x1FFF))) * 0x0101;
    case 0x4000:
        return (static_cast<uint32_t>(console->sound.readStatus()) & 0xFF) * 0x0101;
    default:
        return offset >= 0x7F00 ? unmappedRead16(a) : 0xFFFF;
    }
}

void z80AreaWrite(uint32_t a, uint32_t byteValue, uint32_t bankBit)
{
    if (regs.z80Unavailable) return;
    const uint32_t offset = a & 0xFFFF;
    switch (offset & 0x6000)
    {
    case 0x0000:
    case 0x2000:
        MemZ80WriteRam(static_cast<int>(offset & 0x1FFF), static_cast<int>(byteValue & 0xFF));
        break;
    case 0x4000:
        console->sound.writeFM(static_cast<int>(offset & 3), static_cast<int>(byteValue));
        break;
    default:
        if (offset >= 0x6000 && offset <= 0x60FF) shiftZ80Bank(bankBit);
        break;
    }
}

void z80AreaWrite8(uint32_t a, uint32_t v)
{
    z80AreaWrite(a, v, v & 1);
}
void z80AreaWrite16(uint32_t a, uint32_t v)
{
    // A word store reaches the Z80's byte-wide RAM with its high byte.
    const uint32_t offset = a & 0xFFFF;
    const bool ram = (offset & 0x4000) == 0;
    z80AreaWrite(a, ram ? (v >> 8) : v, (v >> 8) & 1);
}

// --- I/O and control page ---------------------------------------------------

// The add-on's identification long at 0xA130EC, the value cartridges compare
// before they switch the add-on on.
constexpr uint8_t kAddOnId[4] = {0x4D, 0x41, 0x52, 0x53};

// The bus-grant bit reads 0 while the 68000 holds the Z80's bus and 1 while
// the Z80 owns it: drivers poll it for 0 after requesting the bus, and read
// it first to decide whether a request is needed at all.
uint32_t busGrantRead()
{
    return regs.z80Unavailable ? 1 : 0;
}

// --- The add-on's registers, palette and frame buffer --------------------------

SuperMox& mox()
{
    return console->mox;
}
// While the add-on's video belongs to the SH-2 side the 68000 cannot write it.
bool moxVideoWritable()
{
    return !mox().fbAccess;
}

bool isMoxSystem(uint32_t a)
{
    return a >= 0xA15100 && a <= 0xA1517F;
}
bool isMoxVideo(uint32_t a)
{
    return a >= 0xA15180 && a <= 0xA151FF;
}
bool isMoxPalette(uint32_t a)
{
    return a >= 0xA15200 && a <= 0xA153FF;
}

uint32_t ioRead8(uint32_t a)
{
    if (isMoxSystem(a)) return SuperMox::read8From68k(&mox(), a & 0x3F);
    if (isMoxVideo(a)) return VdpMox::readReg8(&mox().vdp, a);
    if (isMoxPalette(a)) return mox().vdp.palette[(a >> 1) & 0xFF] & 0xFF;
    if (a <= 0xA1001F) return console->readIo(a & 0x1F);
    if (a == 0xA11100) return busGrantRead();
    if (a >= 0xA130EC && a <= 0xA130EF) return kAddOnId[a - 0xA130EC];
    if (a == 0xA130F1) return regs.backupEnabled & 1;
    if (a >= 0xA130F3 && a <= 0xA130FF) return static_cast<uint32_t>(regs.bank[(a >> 1) & 7]) & 0xFF;
    return openBus8(a);
}

uint32_t ioRead16(uint32_t a)
{
    if (isMoxSystem(a)) return SuperMox::read16From68k(&mox(), a & 0x3F);
    if (isMoxVideo(a)) return VdpMox::readReg16(&mox().vdp, a);
    if (isMoxPalette(a)) return mox().vdp.palette[(a >> 1) & 0xFF];
    if (a <= 0xA1001F) return console->readIo(a & 0x1F);
    if (a == 0xA11100) return busGrantRead() ? 0x4F01 : 0x4C00;
    if (a == 0xA130EC || a == 0xA130EE)
    {
        const uint32_t i = a - 0xA130EC;
        return (static_cast<uint32_t>(kAddOnId[i]) << 8) | kAddOnId[i + 1];
    }
    return 0x4E00;
}

// Byte and word writes differ only in the bit a control flag is taken from
// and in the registers that only byte writes reach.
void ioWrite(uint32_t a, uint32_t v, bool word)
{
    const bool flag = ((word ? v >> 8 : v) & 1) != 0;
    if (isMoxSystem(a))
    {
        if (word)
        {
            SuperMox::write16From68k(&mox(), a & 0x3F, static_cast<uint16_t>(v));
        }
        else
        {
            SuperMox::write8From68k(&mox(), a & 0x3F, static_cast<uint8_t>(v));
        }
    }
    else if (isMoxVideo(a))
    {
        if (!moxVideoWritable()) return;
        if (word)
        {
            VdpMox::writeReg16(&mox().vdp, a, static_cast<uint16_t>(v));
        }
        else
        {
            VdpMox::writeReg8(&mox().vdp, a, static_cast<uint8_t>(v));
        }
    }
    else if (isMoxPalette(a))
    {
        if (moxVideoWritable()) mox().vdp.palette[(a & 0x1FE) >> 1] = static_cast<uint16_t>(v);
    }
    else if (a <= 0xA1001F)
    {
        console->writeIo(a & 0x1F, static_cast<uint8_t>(v));
    }
    else if (a == 0xA11100)
    {
        setBusRequested(flag);
    }
    else if (a == 0xA11200)
    {
        setResetReleased(flag);
    }
    else if (word)
    {
        return;
    }
    else if (a == 0xA130F1)
    {
        regs.backupEnabled = flag;
    }
    else if (a >= 0xA130F3 && a <= 0xA130FF)
    {
        // Kept and saved, but ROM is always read linearly.
        regs.bank[(a >> 1) & 7] = static_cast<int32_t>(v & 0x3F);
    }
    else if (a == 0xA14101)
    {
        if (!regs.cartridgeSelect && !flag)
        {
            regs.cartridgeSelect = 1;
        }
        else if (regs.cartridgeSelect && flag)
        {
            regs.cartridgeSelect = 0;
        }
    }
}

void ioWrite8(uint32_t a, uint32_t v)
{
    ioWrite(a, v, false);
}
void ioWrite16(uint32_t a, uint32_t v)
{
    ioWrite(a, v, true);
}

// --- VDP page ---------------------------------------------------------------

inline bool isVdpPort(uint32_t a)
{
    return (a & 0xE700E0) == 0xC00000;
}

uint32_t vdpRead8(uint32_t a)
{
    return isVdpPort(a) ? vdpReadByte(a & 0x1F) : illegalMemoryRead(a);
}
uint32_t vdpRead16(uint32_t a)
{
    return isVdpPort(a) ? vdpReadWord(a & 0x1F) : unmappedRead16(a);
}

// Byte writes to the odd and word writes to the even ports 0x10-0x17 reach the PSG.
bool isPsgWrite(uint32_t port, bool word)
{
    return port >= 0x10 && port <= 0x17 && ((port & 1) == 0) == word;
}

void vdpWrite8(uint32_t a, uint32_t v)
{
    if (!isVdpPort(a)) return illegalMemoryWrite(a, v);
    const uint32_t port = a & 0x1F;
    if (isPsgWrite(port, false)) return console->sound.writePSG(static_cast<int>(v & 0xFF));
    vdpWriteByte(port, static_cast<uint8_t>(v));
}

// The two ports a program writes most, each tested with one mask: words to
// the data port (0-3) and the control port (4-7).
inline bool isDataPort(uint32_t a)
{
    return (a & 0xE700FC) == 0xC00000;
}
inline bool isControlPort(uint32_t a)
{
    return (a & 0xE700FC) == 0xC00004;
}

void vdpWrite16(uint32_t a, uint32_t v)
{
    if (isDataPort(a)) return vdpWriteData(static_cast<uint16_t>(v));
    if (isControlPort(a)) return vdpWriteControl(static_cast<uint16_t>(v));
    if (!isVdpPort(a)) return illegalMemoryWrite(a, v);
    const uint32_t port = a & 0x1F;
    if (isPsgWrite(port, true)) return console->sound.writePSG(static_cast<int>(v & 0xFF));
    vdpWriteWord(port, static_cast<uint16_t>(v));
}

// A long is its two words, high first; apart, so that the callers' paths that
// end in it save no registers for it.
[[gnu::noinline]] void writeWords(Write16Handler h, uint32_t a, uint32_t value)
{
    h(a, value >> 16);
    h((a + 2) & 0xFFFFFF, value & 0xFFFF);
}

// A long at the data or control port (commands are sent as longs) is its two
// words there, high first, with one test of the address for both.
[[gnu::noinline]] void vdpWrite32(uint32_t a, uint32_t v)
{
    // Both words at the control port (4 or 5) or both at the data port (0 or 1).
    if ((a & 0xE700FE) == 0xC00004)
    {
        vdpWriteControl(static_cast<uint16_t>(v >> 16));
        return vdpWriteControl(static_cast<uint16_t>(v));
    }
    if ((a & 0xE700FE) == 0xC00000)
    {
        vdpWriteData(static_cast<uint16_t>(v >> 16));
        return vdpWriteData(static_cast<uint16_t>(v));
    }
    writeWords(vdpWrite16, a, v);
}

// --- Work RAM ---------------------------------------------------------------

uint32_t ramRead8(uint32_t a)
{
    return wram[(a & 0xFFFF) ^ 1];
}
uint32_t ramRead16(uint32_t a)
{
    return loadWord(wram, a & 0xFFFE);
}

// Word reads that repeat what the read before gave and did until the 68000's
// run ends: work RAM, which no other bus master writes within that run (they
// take turns with it), and the status port's bits that the VDP says hold.
bool readSteady(uint32_t a, uint32_t mask)
{
    const uint32_t page = (a >> 16) & 0xFF;
    if (read16Table[page] == ramRead16 && read8Table[page] == ramRead8) return true;
    return read16Table[page] == vdpRead16 && isVdpPort(a) && (a & 0x1C) == 0x04 &&
           vdpStatusSteady(uint16_t(mask));
}

void ramWrite8(uint32_t a, uint32_t v)
{
    wram[(a & 0xFFFF) ^ 1] = static_cast<uint8_t>(v);
}
void ramWrite16(uint32_t a, uint32_t v)
{
    storeWord(wram, a & 0xFFFE, v);
}

// --- The add-on's layout -------------------------------------------------------

uint8_t* moxVectors()
{
    return reinterpret_cast<uint8_t*>(mox().vectors68k);
}
uint32_t moxBankOffset()
{
    return static_cast<uint32_t>(mox().bankSet & 3) << 20;
}

uint32_t moxPage0Read8(uint32_t a)
{
    return a < 0x100 ? moxVectors()[a ^ 1] : romRead8(a);
}
uint32_t moxPage0Read16(uint32_t a)
{
    return a < 0x100 ? loadWord(moxVectors(), a & 0xFE) : romRead16(a);
}
// The level-4 vector lives in the add-on's copy.
bool isMoxLevel4Vector(uint32_t a)
{
    return a >= 0x70 && a <= 0x73;
}
void moxPage0Write8(uint32_t a, uint32_t v)
{
    if (isMoxLevel4Vector(a))
    {
        moxVectors()[a ^ 1] = static_cast<uint8_t>(v);
    }
    else
    {
        backupWrite8(a, v);
    }
}
void moxPage0Write16(uint32_t a, uint32_t v)
{
    if (isMoxLevel4Vector(a))
    {
        storeWord(moxVectors(), a & 0xFE, v);
    }
    else
    {
        backupWrite16(a, v);
    }
}

// 0x400000-0x47FFFF: the boot vectors; 0x480000-0x4FFFFF: the first 512 KiB of
// ROM with the boot vectors over its first 256 bytes.
uint32_t moxBootRead8(uint32_t a)
{
    const uint32_t offset = a < 0x480000 ? (a & 0xFF) : (a & 0x7FFFF);
    return offset < 0x100 ? moxVectors()[offset ^ 1] : rom[offset ^ 1];
}
uint32_t moxBootRead16(uint32_t a)
{
    const uint32_t offset = (a < 0x480000 ? (a & 0xFF) : (a & 0x7FFFF)) & ~1u;
    return offset < 0x100 ? loadWord(moxVectors(), offset) : loadWord(rom, offset);
}

uint32_t moxFbRead8(uint32_t a)
{
    return VdpMox::readFb8(&mox().vdp, a & 0x1FFFF);
}
uint32_t moxFbRead16(uint32_t a)
{
    return VdpMox::readFb16(&mox().vdp, a & 0x1FFFF);
}
// Byte writes of 0x800000-0x85FFFF and all writes of the overwrite image at
// 0x860000-0x87FFFF leave the pixel alone where the written byte is 0.
void moxFbWrite8(uint32_t a, uint32_t v)
{
    if (moxVideoWritable()) VdpMox::writeFb8(&mox().vdp, a & 0x1FFFF, static_cast<uint8_t>(v), true);
}
void moxFbWrite16(uint32_t a, uint32_t v)
{
    if (moxVideoWritable()) VdpMox::writeFb16(&mox().vdp, a & 0x1FFFF, static_cast<uint16_t>(v), false);
}
void moxFbOverwrite16(uint32_t a, uint32_t v)
{
    if (moxVideoWritable()) VdpMox::writeFb16(&mox().vdp, a & 0x1FFFF, static_cast<uint16_t>(v), true);
}

uint32_t moxRomRead8(uint32_t a)
{
    return romRead8(a - 0x880000);
}
uint32_t moxRomRead16(uint32_t a)
{
    return romRead16(a - 0x880000);
}
uint32_t moxBankRead8(uint32_t a)
{
    return romRead8((a - 0x900000) | moxBankOffset());
}
uint32_t moxBankRead16(uint32_t a)
{
    return romRead16((a - 0x900000) | moxBankOffset());
}

M68kProgramRegion moxVectorRegion;
M68kProgramRegion moxWindowRegion;
M68kProgramRegion moxBankRegion;

void setPages(int first, int last, Read8Handler r8, Read16Handler r16, Write8Handler w8, Write16Handler w16)
{
    for (int p = first; p <= last; ++p)
    {
        read8Table[p] = r8;
        read16Table[p] = r16;
        write8Table[p] = w8;
        write16Table[p] = w16;
    }
}

// A page is direct where both its handlers of a kind only read or write rom or
// wram. Entry + 24-bit address is the host byte those handlers use: ROM repeats
// every 4 MiB, work RAM every 64 KiB. The other pages' handlers are handed to
// the 68000 as they are, a long to the VDP's ports straight to its own.
void updateDirectPages()
{
    std::copy(std::begin(read8Table), std::end(read8Table), directPages.read8);
    std::copy(std::begin(read16Table), std::end(read16Table), directPages.read16);
    std::copy(std::begin(write8Table), std::end(write8Table), directPages.write8);
    std::copy(std::begin(write16Table), std::end(write16Table), directPages.write16);
    for (int p = 0; p < 256; ++p)
    {
        directPages.read32[p] = Mem68kRead32;
        directPages.write32[p] = write16Table[p] == vdpWrite16 ? vdpWrite32 : Mem68kWrite32;
    }
    const auto romBase = reinterpret_cast<uintptr_t>(rom);
    const auto ramBase = reinterpret_cast<uintptr_t>(wram);
    for (uintptr_t p = 0; p < 256; ++p)
    {
        const uintptr_t romEntry = romBase - ((p << 16) & ~uintptr_t(kRomMask));
        const uintptr_t ramEntry = ramBase - (p << 16);
        const bool romRead = read8Table[p] == romRead8 && read16Table[p] == romRead16;
        const bool ramRead = read8Table[p] == ramRead8 && read16Table[p] == ramRead16;
        directPages.read[p] = romRead ? romEntry : ramRead ? ramEntry : 0;
        directPages.write[p] = write8Table[p] == ramWrite8 && write16Table[p] == ramWrite16 ? ramEntry : 0;
    }
}

void buildTables()
{
    setPages(0x00, 0xFF, illegalMemoryRead, unmappedRead16, ignoreWrite, ignoreWrite);
    setPages(0x00, 0x1F, romRead8, romRead16, backupWrite8, backupWrite16);
    setPages(0x20, 0x2F, backupRead8, backupRead16, backupWrite8, backupWrite16);
    setPages(0x30, 0x3F, romRead8, romRead16, backupWrite8, backupWrite16);
    setPages(0xA0, 0xA0, z80AreaRead8, z80AreaRead16, z80AreaWrite8, z80AreaWrite16);
    setPages(0xA1, 0xA1, ioRead8, ioRead16, ioWrite8, ioWrite16);
    setPages(0xC0, 0xDF, vdpRead8, vdpRead16, vdpWrite8, vdpWrite16);
    setPages(0xE0, 0xFF, ramRead8, ramRead16, ramWrite8, ramWrite16);
    updateDirectPages();
    for (uint32_t p = 0; p < 256; ++p)
        directPages.program[p] = Mem68kGetProgramRegion(p << 16);
    tablesBuilt = true;
}

} // namespace

uint32_t illegalMemoryRead(uint32_t address)
{
    return openBus8(address);
}
void illegalMemoryWrite(uint32_t, uint32_t) {}

void Mem68kInit(uint8_t* workRam, uint8_t* romImage, SarnixConsole* owner)
{
    EMU_ASSERT(workRam != nullptr && romImage != nullptr && owner != nullptr, kMem68kSource,
               "Ram!=NULL && Rom!=NULL && Console!=NULL");
    wram = workRam;
    rom = romImage;
    console = owner;
    directPages = {};
    owner->m68k.directPages = &directPages;
    owner->m68k.steadyRead = readSteady;
    romRegion = {rom, kRomMask};
    ramRegion = {wram, 0xFFFF};
    tablesBuilt = false;
}

void Mem68kEnterMoxMode(SuperMox* addOn)
{
    EMU_ASSERT(addOn == &console->mox, kMem68kSource, "mox == &console->mox");
    setPages(0x00, 0x00, moxPage0Read8, moxPage0Read16, moxPage0Write8, moxPage0Write16);
    setPages(0x01, 0x1F, romRead8, romRead16, backupWrite8, backupWrite16);
    setPages(0x21, 0x3F, romRead8, romRead16, backupWrite8, backupWrite16);
    setPages(0x40, 0x4F, moxBootRead8, moxBootRead16, ignoreWrite, ignoreWrite);
    setPages(0x80, 0x85, moxFbRead8, moxFbRead16, moxFbWrite8, moxFbWrite16);
    setPages(0x86, 0x87, moxFbRead8, moxFbRead16, moxFbWrite8, moxFbOverwrite16);
    setPages(0x88, 0x8F, moxRomRead8, moxRomRead16, ignoreWrite, ignoreWrite);
    setPages(0x90, 0x9F, moxBankRead8, moxBankRead16, ignoreWrite, ignoreWrite);
    updateDirectPages();
    moxVectorRegion = {moxVectors(), 0xFF};
    moxWindowRegion = {rom, 0x7FFFF};
    // Page 0 holds the vectors' region and ROM's, and the banked window moves.
    for (uint32_t p = 0; p < 256; ++p)
    {
        const bool oneRegion = p != 0 && (p < 0x90 || p > 0x9F);
        directPages.program[p] = oneRegion ? Mem68kMoxGetProgramRegion(p << 16) : nullptr;
    }
}

void Mem68kLeaveMoxMode()
{
    buildTables();
}

const M68kProgramRegion* Mem68kMoxGetProgramRegion(uint32_t address)
{
    const uint32_t a = address & 0xFFFFFF;
    if (a < 0x100) return &moxVectorRegion;
    if (a < 0x400000) return &romRegion;
    if (a > 0x9FFFFF) return &ramRegion;
    if (a >= 0x900000)
    {
        moxBankRegion = {rom + moxBankOffset(), 0xFFFFF};
        return &moxBankRegion;
    }
    return &moxWindowRegion;
}

void Mem68kSoftReset()
{
    EMU_ASSERT(wram != nullptr, kMem68kSource, "wram!=NULL");
    std::memset(wram, 0, kWorkRamSize);
    regs.z80Bank = 0;
    regs.reserved[1] = 0;
    regs.saveLines[0] = regs.saveLines[1] = 0;
    regs.z80BusRequested = 0;
    regs.z80ResetReleased = 0;
    regs.backupEnabled = 0;
    regs.bankSwitching = 0;
    regs.cartridgeSelect = 0;
    regs.z80Unavailable = 1;
    if (!tablesBuilt) buildTables();
}

Mem68kBusRegisters* Mem68kRegisters()
{
    return &regs;
}

uint32_t Mem68kRead8(uint32_t address)
{
    const uint32_t a = address & 0xFFFFFF;
    return read8Table[a >> 16](a);
}

uint32_t Mem68kRead16(uint32_t address)
{
    const uint32_t a = address & 0xFFFFFF;
    return read16Table[a >> 16](a);
}

uint32_t Mem68kRead32(uint32_t address)
{
    const uint32_t a = address & 0xFFFFFF;
    const Read16Handler h = read16Table[a >> 16];
    const uint32_t high = h(a); // first: a port read may step what the second returns
    return (high << 16) | h((a + 2) & 0xFFFFFF);
}

void Mem68kWrite8(uint32_t address, uint32_t value)
{
    const uint32_t a = address & 0xFFFFFF;
    write8Table[a >> 16](a, value & 0xFF);
}

void Mem68kWrite16(uint32_t address, uint32_t value)
{
    const uint32_t a = address & 0xFFFFFF;
    write16Table[a >> 16](a, value & 0xFFFF);
}

void Mem68kWrite32(uint32_t address, uint32_t value)
{
    const uint32_t a = address & 0xFFFFFF;
    const Write16Handler h = write16Table[a >> 16];
    if (h == vdpWrite16) return vdpWrite32(a, value);
    writeWords(h, a, value);
}

const M68kProgramRegion* Mem68kGetProgramRegion(uint32_t address)
{
    return (address & 0xC00000) ? &ramRegion : &romRegion;
}

bool Mem68kZ80CanRun()
{
    return regs.z80ResetReleased && !regs.z80BusRequested;
}

void Mem68kZ80BankWrite(int value)
{
    shiftZ80Bank(static_cast<uint32_t>(value) & 1);
}

int Mem68kZ80WindowRead(int offset)
{
    const uint32_t a = static_cast<uint32_t>(regs.z80Bank) | (static_cast<uint32_t>(offset) & 0x7FFF);
    const int evenFF = (a & 1) ? 0 : 0xFF;
    switch ((a >> 21) & 7)
    {
    case 0:
    case 1:
        return static_cast<int>(romRead8(a));
    case 2:
    case 3:
        return evenFF;
    case 5:
    {
        if (a < 0xA10000) return 0xFF;
        if (a <= 0xA1001F) return console->readIo(a & 0x1F);
        // Sound drivers poll the add-on's communication registers.
        if (a >= 0xA15100 && a <= 0xA1513F) return SuperMox::read8From68k(&mox(), a & 0x3F);
        const uint32_t page = a >> 8;
        if (a <= 0xA100FF || page == 0xA110 || page == 0xA112 || page == 0xA113 || page == 0xA120 ||
            page == 0xA130)
            return evenFF;
        return 0xFF;
    }
    case 6:
    {
        if (!isVdpPort(a)) return 0xFF;
        const uint32_t port = a & 0x1F;
        if (port >= 0x10 && port <= 0x17) return 0xFF;
        if (port >= 0x18) return evenFF;
        if (port == 0x04 || port == 0x06) return 0xFC;
        return vdpReadByte(port);
    }
    case 4:
        if (!console->moxMode) return 0xFF;
        return static_cast<int>(a >= 0x900000 ? moxBankRead8(a) : romRead8(a & 0x7FFFF));
    default: // 7
        return 0xFF;
    }
}

void Mem68kZ80WindowWrite(int offset, int value)
{
    const uint32_t a = static_cast<uint32_t>(regs.z80Bank) | (static_cast<uint32_t>(offset) & 0x7FFF);
    const uint32_t v = static_cast<uint32_t>(value) & 0xFF;
    switch ((a >> 21) & 7)
    {
    case 5:
        if (console->moxMode && (a >> 8) == 0xA151)
            SuperMox::write8From68k(&mox(), a & 0x3F, static_cast<uint8_t>(v));
        if ((a & 1) == 0 && (a >> 8) == 0xA111) setBusRequested(v & 1);
        if ((a & 1) == 0 && (a >> 8) == 0xA112) setResetReleased(v & 1);
        break;
    case 6:
        if (isVdpPort(a))
        {
            const uint32_t port = a & 0x1F;
            if (port <= 0x07)
            {
                vdpWriteByte(port, static_cast<uint8_t>(v));
            }
            else if (isPsgWrite(port, false))
            {
                console->sound.writePSG(static_cast<int>(v));
            }
        }
        break;
    case 7:
        ramWrite8(a, v);
        break;
    default:
        break;
    }
}
