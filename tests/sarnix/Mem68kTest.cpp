#include "sarnix/bus/mem68k.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sarnix/bus/memZ80.h"
#include "sarnix/cpu/scZ80.h"
#include "tests/sarnix/ConsoleFixture.h"

namespace
{

// Points the Z80's 32 KiB window at the 68000 address `base` with the nine
// one-bit writes (bits 15 to 23, lowest first) the Z80 itself would make.
void selectZ80Bank(uint32_t base)
{
    for (int bit = 15; bit <= 23; ++bit)
        Mem68kZ80BankWrite((base >> bit) & 1);
}

class Mem68k : public testing::Test
{
protected:
    void SetUp() override
    {
        tc.setWord(0x1000, 0x1234); // 68000 bytes 0x1000 = 0x12, 0x1001 = 0x34
    }
    void grantZ80Area()
    {
        c().poke16(0xA11200, 0x0100);
        c().poke16(0xA11100, 0x0100);
    }
    SarnixConsole& c() { return *tc.console; }
    TestConsole tc;
};

struct ReadCase
{
    const char* name;
    uint32_t address;
    bool word;
    uint32_t expected;
};

class Mem68kReads : public Mem68k, public testing::WithParamInterface<ReadCase>
{
};

TEST_P(Mem68kReads, ReturnTheMappedValue)
{
    const ReadCase& r = GetParam();
    EXPECT_EQ(r.word ? c().peek16(r.address) : c().peek8(r.address), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Map, Mem68kReads,
    testing::Values(ReadCase{"RomByteEven", 0x1000, false, 0x12}, ReadCase{"RomByteOdd", 0x1001, false, 0x34},
                    ReadCase{"RomWord", 0x1000, true, 0x1234},
                    ReadCase{"RomMirrorAbove24Bits", 0xFF001000 & 0x00001000, true, 0x1234},
                    ReadCase{"RomAt0x200000WithoutBackup", 0x201000, true, 0},
                    ReadCase{"UnmappedByteEven", 0x400000, false, 0x71},
                    ReadCase{"UnmappedByteOdd", 0x400001, false, 0x4E},
                    ReadCase{"UnmappedWord", 0x9F0000, true, 0x4E00},
                    ReadCase{"Z80AreaUnavailableByte", 0xA00001, false, 0x4E},
                    ReadCase{"Z80AreaUnavailableWord", 0xA00000, true, 0x4E71},
                    ReadCase{"VersionRegister", 0xA10001, false, 0x81},
                    ReadCase{"VersionRegisterBothBytes", 0xA10000, false, 0x81},
                    ReadCase{"VersionRegisterWord", 0xA10000, true, 0x81},
                    ReadCase{"Port6", 0xA10007, false, 0x7F}, ReadCase{"Port0E", 0xA1000F, false, 0xFF},
                    ReadCase{"Port14", 0xA10015, false, 0xFF}, ReadCase{"OtherIoOffset", 0xA1000D, false, 0},
                    ReadCase{"AddOnIdByte0", 0xA130EC, false, 0x4D}, ReadCase{"AddOnIdByte1", 0xA130ED, false, 0x41},
                    ReadCase{"AddOnIdByte2", 0xA130EE, false, 0x52}, ReadCase{"AddOnIdByte3", 0xA130EF, false, 0x53},
                    ReadCase{"AddOnIdWordHigh", 0xA130EC, true, 0x4D41},
                    ReadCase{"AddOnIdWordLow", 0xA130EE, true, 0x5253},
                    ReadCase{"ControlOpenBusWord", 0xA11200, true, 0x4E00},
                    ReadCase{"VdpNonPortByte", 0xC00020, false, 0x71},
                    ReadCase{"VdpNonPortWord", 0xC10000, true, 0x4E00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mem68k, WorkRamIsMirroredEvery64KiB)
{
    c().poke16(0xFF0010, 0xBEEF);
    EXPECT_EQ(c().peek16(0xE00010), 0xBEEFu);
    EXPECT_EQ(c().peek8(0xE40010), 0xBEu);
    EXPECT_EQ(c().peek8(0xE40011), 0xEFu);
    c().poke32(0xFFFFFC, 0x01020304);
    EXPECT_EQ(c().peek32(0xFFFFFC), 0x01020304u);
    EXPECT_EQ(c().ram[0xFFFC ^ 1], 0x01); // host byte order
}

// Every page the 68000 reaches by host pointer must read as its handlers do,
// a handler's write must land where the pointer writes, and a page's program
// region must be the one the region callback gives.
void expectDirectPagesMatchTheHandlers(SarnixConsole& c)
{
    const M68kDirectPages& pages = *c.m68k.directPages;
    for (uint32_t page = 0; page < 256; ++page)
        for (uint32_t offset : {0x0000u, 0x0010u, 0x1001u, 0xFFFEu, 0xFFFFu})
        {
            const uint32_t a = page << 16 | offset;
            const auto word = [a](uintptr_t p)
            {
                uint16_t w;
                std::memcpy(&w, reinterpret_cast<const void*>(p + (a & ~1u)), 2);
                return uint32_t(w);
            };
            if (const uintptr_t p = pages.read[page])
            {
                EXPECT_EQ(*reinterpret_cast<const uint8_t*>(p + (a ^ 1)), c.peek8(a)) << std::hex << a;
                EXPECT_EQ(word(p), c.peek16(a)) << std::hex << a;
            }
            if (const uintptr_t p = pages.write[page])
            {
                c.poke16(a, 0xA55A ^ offset);
                EXPECT_EQ(word(p), 0xA55A ^ offset) << std::hex << a;
            }
            if (const M68kProgramRegion* r = pages.program[page])
            {
                EXPECT_EQ(r, c.m68k.getProgramRegion(a)) << std::hex << a;
            }
        }
}

TEST_F(Mem68k, DirectPagesMatchTheHandlers)
{
    EXPECT_NE(c().m68k.directPages->read[0xFF], 0u);
    expectDirectPagesMatchTheHandlers(c());
    tc.setWord(0x000000, 0x00FF);
    c().poke16(0xA15100, 0x0001); // the add-on's layout puts its vectors over page 0
    ASSERT_TRUE(c().moxMode);
    c().mox.vectors68k[0x10 / 2] = 0xCAFE;
    expectDirectPagesMatchTheHandlers(c());
}

// A long read is two word reads, the lower address first: a read of the
// data port steps the VDP's address, so the first word belongs in the high half.
// The same holds for the Z80's word read through the window, low byte first.
class Mem68kVdpReads : public Mem68k
{
protected:
    void SetUp() override
    {
        Mem68k::SetUp();
        c().poke16(0xC00004, 0x8104); // mode 5, so that register 15 is written
        c().poke16(0xC00004, 0x8F02); // auto-increment 2
        c().poke16(0xC00004, 0x4000); // VRAM write at 0
        c().poke16(0xC00004, 0x0000);
        c().poke16(0xC00000, 0x1234);
        c().poke16(0xC00000, 0x5678);
        c().poke16(0xC00004, 0x0000); // VRAM read at 0
        c().poke16(0xC00004, 0x0000);
    }
};

TEST_F(Mem68kVdpReads, LongReadOfTheDataPortTakesItsWordsInOrder)
{
    EXPECT_EQ(c().peek32(0xC00000), 0x12345678u);
}

TEST_F(Mem68kVdpReads, Z80WordReadOfTheDataPortTakesItsBytesInOrder)
{
    selectZ80Bank(0xC00000);
    EXPECT_EQ(MemZ80Read16(0x8000), 0x7812); // 0x12 of the first word, 0x78 of the second
}

// A long written to the VDP's page is its two words written in turn, at every
// port and past them: the record after it, the PSG's registers among it, is the
// one the two word writes leave. Each long goes to a VDP set up for a VRAM write.
struct LongWriteCase
{
    const char* name;
    uint32_t address;
    uint32_t value;
};

class Mem68kVdpLongWrites : public testing::TestWithParam<LongWriteCase>
{
protected:
    static std::vector<uint8_t> recordAfter(bool asLong)
    {
        TestConsole tc;
        SarnixConsole& c = *tc.console;
        c.poke16(0xC00004, 0x8104); // mode 5
        c.poke16(0xC00004, 0x8F02); // auto-increment 2
        c.poke32(0xC00004, 0x40000000); // VRAM write at 0
        const LongWriteCase& w = GetParam();
        if (asLong)
            c.poke32(w.address, w.value);
        else
        {
            c.poke16(w.address, w.value >> 16);
            c.poke16((w.address + 2) & 0xFFFFFF, w.value & 0xFFFF);
        }
        std::vector<uint8_t> record(consolestate::kRecordSize);
        c.getState(record.data());
        return record;
    }
};

TEST_P(Mem68kVdpLongWrites, AreTheirTwoWordsInTurn)
{
    EXPECT_EQ(recordAfter(true), recordAfter(false));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Mem68kVdpLongWrites,
    testing::Values(LongWriteCase{"Data", 0xC00000, 0x12345678}, LongWriteCase{"DataOdd", 0xC00001, 0x12345678},
                    LongWriteCase{"DataMirror", 0xC00002, 0x9ABCDEF0},
                    LongWriteCase{"DataIntoControl", 0xC00003, 0x8F048144},
                    LongWriteCase{"Control", 0xC00004, 0xC0020000}, LongWriteCase{"ControlOdd", 0xC00005, 0x81648F04},
                    LongWriteCase{"ControlRegisters", 0xC00004, 0x8F048174},
                    LongWriteCase{"ControlIntoCounter", 0xC00006, 0x8F040000},
                    LongWriteCase{"PageMirror", 0xC80004, 0x8F068164},
                    LongWriteCase{"Psg", 0xC00010, 0x00950096}, LongWriteCase{"PsgOdd", 0xC00011, 0x00950096},
                    LongWriteCase{"PsgIntoNothing", 0xC00016, 0x00970098},
                    LongWriteCase{"PastThePorts", 0xC0001E, 0x00990000},
                    LongWriteCase{"NotAPort", 0xC00020, 0x8F048164}),
    [](const auto& info) { return std::string(info.param.name); });

// A word written to the VDP's page reaches the port its address names, in
// every mirror: the data port (0-3) stores it in VRAM, the control port (4-7)
// takes it as a register write, the PSG's even words (0x10-0x17) reach the
// PSG, and the rest of the page changes nothing.
enum class Port
{
    Data,
    Control,
    Psg,
    None
};

struct WordWriteCase
{
    const char* name;
    uint32_t address;
    Port port;
};

class Mem68kVdpWordWrites : public testing::TestWithParam<WordWriteCase>
{
};

TEST_P(Mem68kVdpWordWrites, ReachThePortTheAddressNames)
{
    TestConsole tc;
    SarnixConsole& c = *tc.console;
    c.poke16(0xC00004, 0x8104);     // mode 5
    c.poke16(0xC00004, 0x8F02);     // auto-increment 2
    c.poke32(0xC00004, 0x40000000); // VRAM write at 0
    std::vector<uint8_t> before(consolestate::kRecordSize);
    c.getState(before.data());
    const WordWriteCase& w = GetParam();
    // A register write of 0x90 to register 15 as a command; as data, a word
    // of VRAM; as a PSG byte, channel 0's attenuation 0.
    c.poke16(w.address, 0x8F90);
    const uint16_t vramWord = uint16_t(c.vdp.vram[0] | c.vdp.vram[1] << 8);
    EXPECT_EQ(vramWord, w.port == Port::Data ? 0x8F90 : 0);
    EXPECT_EQ(c.vdp.regs[15], w.port == Port::Control ? 0x90 : 0x02);
    EXPECT_EQ(c.sound.psg.regs[1] & 0xF, w.port == Port::Psg ? 0 : 0xF);
    if (w.port == Port::None)
    {
        std::vector<uint8_t> after(consolestate::kRecordSize);
        c.getState(after.data());
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, Mem68kVdpWordWrites,
                         testing::Values(WordWriteCase{"Data", 0xC00000, Port::Data},
                                         WordWriteCase{"DataOdd", 0xC00001, Port::Data},
                                         WordWriteCase{"DataMirror", 0xC00002, Port::Data},
                                         WordWriteCase{"DataPageMirror", 0xD80000, Port::Data},
                                         WordWriteCase{"DataBlockMirror", 0xC0FF00, Port::Data},
                                         WordWriteCase{"Control", 0xC00004, Port::Control},
                                         WordWriteCase{"ControlOdd", 0xC00005, Port::Control},
                                         WordWriteCase{"ControlMirror", 0xC00006, Port::Control},
                                         WordWriteCase{"ControlPageMirror", 0xC80007, Port::Control},
                                         WordWriteCase{"Counter", 0xC00008, Port::None},
                                         WordWriteCase{"PsgEven", 0xC00010, Port::Psg},
                                         WordWriteCase{"PsgLast", 0xC00016, Port::Psg},
                                         WordWriteCase{"PsgOddWord", 0xC00011, Port::None},
                                         WordWriteCase{"PastThePorts", 0xC0001C, Port::None},
                                         WordWriteCase{"NotAPort", 0xC00020, Port::None},
                                         WordWriteCase{"NotAPortBit17", 0xC20004, Port::None},
                                         WordWriteCase{"OtherPage", 0xC10004, Port::None}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mem68k, RomWritesAreIgnored)
{
    c().poke16(0x1000, 0xFFFF);
    c().poke8(0x1001, 0xFF);
    EXPECT_EQ(c().peek16(0x1000), 0x1234u);
}

TEST_F(Mem68k, BankRegistersNeverChangeRomReads)
{
    for (uint32_t a = 0xA130F3; a <= 0xA130FF; a += 2)
        c().poke8(a, 0x3F);
    EXPECT_EQ(c().peek16(0x1000), 0x1234u);
    EXPECT_EQ(c().peek8(0xA130F5), 0x3Fu);
    EXPECT_EQ(Mem68kRegisters()->bank[2], 0x3F);
}

// The bus-grant bit reads 0 exactly while the 68000 can reach the Z80 area,
// on every read: a driver loader polls it and must never see a stray value.
struct BusGrantCase
{
    const char* name;
    uint16_t request; // word written to 0xA11100
    uint16_t reset;   // word written to 0xA11200
    uint32_t byte;    // every byte read of 0xA11100
    uint32_t word;    // every word read
};

class Mem68kBusGrant : public Mem68k, public testing::WithParamInterface<BusGrantCase>
{
};

TEST_P(Mem68kBusGrant, ReadsFollowTheZ80AreaOnEveryRead)
{
    const BusGrantCase& g = GetParam();
    c().poke16(0xA11200, g.reset);
    c().poke16(0xA11100, g.request);
    c().poke8(0xA00020, 0x77);
    const bool reachable = g.byte == 0;
    EXPECT_EQ(c().peek8(0xA00020), reachable ? 0x77u : 0x71u);
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_EQ(c().peek8(0xA11100), g.byte) << "byte read " << i;
        ASSERT_EQ(c().peek16(0xA11100), g.word) << "word read " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RequestAndReset, Mem68kBusGrant,
    testing::Values(BusGrantCase{"NotRequestedInReset", 0x0000, 0x0000, 1, 0x4F01},
                    BusGrantCase{"NotRequestedRunning", 0x0000, 0x0100, 1, 0x4F01},
                    BusGrantCase{"RequestedInReset", 0x0100, 0x0000, 1, 0x4F01},
                    BusGrantCase{"RequestedRunning", 0x0100, 0x0100, 0, 0x4C00},
                    // Only bit 8 of a word write counts.
                    BusGrantCase{"LowByteIgnored", 0x00FF, 0x0100, 1, 0x4F01},
                    BusGrantCase{"OtherHighBitsIgnored", 0xFE00, 0x0100, 1, 0x4F01},
                    BusGrantCase{"RequestBitAmongOthers", 0xFFFF, 0xFFFF, 0, 0x4C00}),
    [](const testing::TestParamInfo<BusGrantCase>& info) { return info.param.name; });

TEST_F(Mem68k, BusGrantReadsFollowARequestAndItsRelease)
{
    // The order a driver loader uses: the bit reads 1 until the request is
    // granted and 1 again once the bus is handed back.
    EXPECT_EQ(c().peek8(0xA11100), 1u);
    c().poke16(0xA11100, 0x0100);
    EXPECT_EQ(c().peek8(0xA11100), 1u);
    c().poke16(0xA11200, 0x0100);
    EXPECT_EQ(c().peek8(0xA11100), 0u);
    c().poke16(0xA11100, 0x0000);
    EXPECT_EQ(c().peek8(0xA11100), 1u);
    EXPECT_EQ(Mem68kRegisters()->z80Unavailable, 1);
}

TEST_F(Mem68k, ReleasingTheBusLetsTheZ80CatchUp)
{
    c().poke16(0xA11200, 0x0100);
    c().poke8(0xA11100, 1);
    const int32_t before = c().z80CyclesThisFrame;
    c().poke8(0xA11100, 0);
    EXPECT_EQ(c().z80CyclesThisFrame - before, 32);
}

TEST_F(Mem68k, Z80RamWordReadsGiveTheByteTwice)
{
    grantZ80Area();
    c().poke8(0xA00010, 0x5A);
    EXPECT_EQ(c().peek16(0xA00010), 0x5A5Au);
    c().poke16(0xA02011, 0xA5C3); // word writes store their high byte; 0x2000 mirrors 0
    EXPECT_EQ(c().peek8(0xA00011), 0xA5u);
    EXPECT_EQ(c().ram[kWorkRamSize + 0x11], 0xA5);
    EXPECT_EQ(c().peek8(0xA06000), 0xFFu);
    EXPECT_EQ(c().peek16(0xA07F00), 0x4E00u);
}

TEST_F(Mem68k, Z80BankRegisterShiftsInBitZero)
{
    grantZ80Area();
    // Nine writes set 68000 address bits 15 to 23, lowest first.
    const uint32_t target = 0x3F8000;
    for (int bit = 15; bit <= 23; ++bit)
        c().poke8(0xA06000, (target >> bit) & 1);
    EXPECT_EQ(static_cast<uint32_t>(Mem68kRegisters()->z80Bank), target);
    c().poke8(0xA06100, 1); // outside 0x6000-0x60FF: no effect
    EXPECT_EQ(static_cast<uint32_t>(Mem68kRegisters()->z80Bank), target);
}

TEST_F(Mem68k, Z80WindowSeesThe68000Bus)
{
    // Bank 0: ROM.
    EXPECT_EQ(Mem68kZ80WindowRead(0x1000), 0x12);
    EXPECT_EQ(Mem68kZ80WindowRead(0x1001), 0x34);
    // Bank 0xFF8000: work RAM, writable.
    selectZ80Bank(0xFF8000);
    Mem68kZ80WindowWrite(0x7FF1, 0x99);
    EXPECT_EQ(c().peek8(0xFFFFF1), 0x99u);
    EXPECT_EQ(Mem68kZ80WindowRead(0x7FF1), 0xFF); // work RAM reads are not wired
    // Bank 0xC00000: the VDP's status port reads 0xFC.
    selectZ80Bank(0xC00000);
    EXPECT_EQ(static_cast<uint32_t>(Mem68kRegisters()->z80Bank), 0xC00000u);
    EXPECT_EQ(Mem68kZ80WindowRead(0x0004), 0xFC);
    EXPECT_EQ(Mem68kZ80WindowRead(0x0011), 0xFF);
    EXPECT_EQ(Mem68kZ80WindowRead(0x0018), 0xFF);
    EXPECT_EQ(Mem68kZ80WindowRead(0x0019), 0x00);
    // Bank 0x400000: 0xFF at even, 0 at odd addresses.
    selectZ80Bank(0x400000);
    EXPECT_EQ(Mem68kZ80WindowRead(0x0000), 0xFF);
    EXPECT_EQ(Mem68kZ80WindowRead(0x0001), 0x00);
}

TEST_F(Mem68k, Z80WindowWritesControlTheZ80)
{
    selectZ80Bank(0xA10000);
    ASSERT_EQ(static_cast<uint32_t>(Mem68kRegisters()->z80Bank), 0xA10000u);
    EXPECT_EQ(Mem68kZ80WindowRead(0x0001), 0x81); // version register
    Mem68kZ80WindowWrite(0x1200, 1);
    EXPECT_EQ(Mem68kRegisters()->z80ResetReleased, 1);
    Mem68kZ80WindowWrite(0x1100, 1);
    EXPECT_EQ(Mem68kRegisters()->z80BusRequested, 1);
    EXPECT_FALSE(Mem68kZ80CanRun());
}

TEST_F(Mem68k, AddOnIdentificationReadsAsTheLongCartridgesCompare)
{
    EXPECT_EQ(c().peek32(0xA130EC), 0x4D415253u);
}

TEST_F(Mem68k, Z80WindowReadsTheAddOnRegistersAsThe68000Does)
{
    c().poke16(0xA15100, 0x0001); // add-on on
    c().poke16(0xA15120, 0x4D5F); // communication register 0
    c().poke16(0xA1512E, 0xBEEF); // communication register 14, the last
    selectZ80Bank(0xA10000);
    EXPECT_EQ(Mem68kZ80WindowRead(0x5120), 0x4D);
    EXPECT_EQ(Mem68kZ80WindowRead(0x5121), 0x5F);
    EXPECT_EQ(Mem68kZ80WindowRead(0x512E), 0xBE);
    EXPECT_EQ(Mem68kZ80WindowRead(0x512F), 0xEF);
    EXPECT_EQ(Mem68kZ80WindowRead(0x5101), static_cast<int>(c().peek8(0xA15101)));
    EXPECT_EQ(Mem68kZ80WindowRead(0x5140), 0xFF); // the video registers stay out of reach
}

TEST_F(Mem68k, HoldingTheZ80InResetResetsIt)
{
    c().poke16(0xA11200, 0x0100);
    z80.PC = 0x1234;
    c().poke16(0xA11200, 0x0000);
    EXPECT_EQ(z80.PC, 0);
    EXPECT_EQ(Mem68kRegisters()->z80Unavailable, 1);
}

// Latch writes 0x9n set channel 0's attenuation (PSG register 1) to n.
TEST_F(Mem68k, PsgTakesOddByteAndEvenWordWrites)
{
    const auto attenuation = [&] { return c().sound.psg.regs[1] & 0xF; };
    c().poke8(0xC00011, 0x95);
    EXPECT_EQ(attenuation(), 5);
    c().poke8(0xC00010, 0x96); // even byte: not the PSG
    EXPECT_EQ(attenuation(), 5);
    c().poke16(0xC00016, 0x0097);
    EXPECT_EQ(attenuation(), 7);
    c().poke16(0xC00011, 0x0098); // odd word: not the PSG
    EXPECT_EQ(attenuation(), 7);
    selectZ80Bank(0xC00000);
    Mem68kZ80WindowWrite(0x0013, 0x9A);
    EXPECT_EQ(attenuation(), 0xA);
}

TEST_F(Mem68k, CartridgeSelectToggles)
{
    c().poke8(0xA14101, 0);
    EXPECT_EQ(Mem68kRegisters()->cartridgeSelect, 1);
    c().poke8(0xA14101, 0);
    EXPECT_EQ(Mem68kRegisters()->cartridgeSelect, 1);
    c().poke8(0xA14101, 1);
    EXPECT_EQ(Mem68kRegisters()->cartridgeSelect, 0);
}

TEST_F(Mem68k, ProgramRegionsSplitOnAddressBits22And23)
{
    EXPECT_EQ(Mem68kGetProgramRegion(0x3FFFFE)->mask, 0x3FFFFFu);
    EXPECT_EQ(Mem68kGetProgramRegion(0x400000)->mask, 0xFFFFu);
    EXPECT_EQ(Mem68kGetProgramRegion(0xFF0000)->base, c().ram);
}

// A console whose save chip of `type` has `size` bytes at 0x200000 (filled
// with `fill`), with a ROM of `romEnd` bytes.
struct BackedConsole
{
    BackedConsole(int32_t type, size_t size, uint8_t fill, int32_t romEnd)
        : backup(size, fill), tc(kRegionOverseas, params(type, backup, romEnd))
    {
    }
    static ConsoleInitParams params(int32_t type, std::vector<uint8_t>& backup, int32_t romEnd)
    {
        ConsoleInitParams p;
        p.saveChipType = type;
        p.backupMemory = backup.data();
        p.backupStart = kBackupStart;
        p.backupEnd = kBackupStart + static_cast<int32_t>(backup.size());
        p.romEnd = romEnd;
        return p;
    }
    static constexpr int32_t kBackupStart = 0x200000;
    std::vector<uint8_t> backup; // before tc: the console keeps a pointer to it
    TestConsole tc;
};

// Battery-backed RAM at 0x200000-0x20FFFF over a 3 MiB ROM: visible only
// while the backup-enable register is set.
TEST(Mem68kBackup, OverlappingBatteryRamNeedsTheEnableRegister)
{
    BackedConsole bc(1, 0x10000, 0, 0x300000);
    std::vector<uint8_t>& backup = bc.backup;
    SarnixConsole& c = *bc.tc.console;
    bc.tc.rom[0x200001 ^ 1] = 0x77;
    backup[1 ^ 1] = 0x55;
    EXPECT_EQ(c.peek8(0x200001), 0x77u);
    c.poke8(0x200001, 0x11); // ignored while hidden
    EXPECT_EQ(backup[0], 0x55);
    c.poke8(0xA130F1, 1);
    EXPECT_EQ(c.peek8(0x200001), 0x55u);
    c.poke16(0x200002, 0xABCD);
    EXPECT_EQ(c.peek16(0x200002), 0xABCDu);
    EXPECT_TRUE(c.bram.written);
    EXPECT_EQ(c.peek8(0xA130F1), 1u);

    int reported = -1;
    static int* sink;
    sink = &reported;
    c.backupChangedCallback = [](int v) { *sink = v; };
    c.runFrame();
    EXPECT_EQ(reported, 0);
    EXPECT_FALSE(c.bram.written);
}

TEST(Mem68kBackup, BatteryRamPastTheRomEndIsAlwaysVisible)
{
    BackedConsole bc(1, 0x4000, 0, 0x100000);
    SarnixConsole& c = *bc.tc.console;
    c.poke8(0x203FFF, 0x9C);
    EXPECT_EQ(bc.backup[0x3FFF ^ 1], 0x9C);
    EXPECT_EQ(c.peek8(0x203FFF), 0x9Cu);
    EXPECT_EQ(c.peek8(0x204000), 0u); // past the end: ROM
}

// The serial EEPROM of save-chip type 4 takes its clock from bit 0 of writes
// to 0x200000 and its data from bit 0 of writes to 0x200001; types 2 and 3
// take both lines from every write.
struct EepromCase
{
    int32_t type;
    uint32_t address;
    uint32_t value;
    int32_t clock;
    int32_t data;
};

class Mem68kEeprom : public testing::TestWithParam<EepromCase>
{
};

TEST_P(Mem68kEeprom, WritesSetTheLineLatches)
{
    const EepromCase& e = GetParam();
    BackedConsole bc(e.type, 256, 0xFF, 0x100000);
    SarnixConsole& c = *bc.tc.console;
    c.poke8(e.address, e.value);
    EXPECT_EQ(Mem68kRegisters()->saveLines[0], e.clock);
    EXPECT_EQ(Mem68kRegisters()->saveLines[1], e.data);
    EXPECT_TRUE(c.bram.written);
    EXPECT_LE(c.peek8(0x200001), 1u); // only the data-out bit
}

INSTANTIATE_TEST_SUITE_P(Types, Mem68kEeprom,
                         testing::Values(EepromCase{2, 0x200001, 0x03, 2, 1},
                                         EepromCase{3, 0x200010, 0x02, 2, 0},
                                         EepromCase{4, 0x200000, 0x01, 2, 0},
                                         EepromCase{4, 0x200001, 0x01, 0, 1},
                                         EepromCase{4, 0x200002, 0x01, 0, 0}));

} // namespace
