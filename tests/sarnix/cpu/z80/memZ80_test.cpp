// The Z80 memory map: RAM mirror, FM status and ports, bank register, PSG port
// decoding and the window onto the 68000 bus.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sarnix/bus/mem68k.h"
#include "sarnix/bus/memZ80.h"
#include "sarnix/sarnix.h"

namespace {

class MemZ80Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        console = std::make_unique<SarnixConsole>();
        rom.assign(0x40000, 0);
        Mem68kInit(console->ram, rom.data(), console.get());
        Mem68kSoftReset();
        out.assign(2 * 1000, 0);
        console->sound.init(44100, 262, true, out.data());
        MemZ80Init(console->ram + 0x10000, console.get());
    }
    Soundsystem& sound() { return console->sound; }

    std::unique_ptr<SarnixConsole> console;
    std::vector<uint8_t> rom;
    std::vector<int16_t> out;
};

TEST_F(MemZ80Test, RamAppearsTwice)
{
    MemZ80Write8(0x2005, 0xAB);
    EXPECT_EQ(MemZ80Read8(0x0005), 0xAB);
    EXPECT_EQ(MemZ80ReadRam(5), 0xAB);
    MemZ80WriteRam(0x1FFF, 0x12);
    EXPECT_EQ(MemZ80Read8(0x3FFF), 0x12);
}

TEST_F(MemZ80Test, FmStatusAnywhereInItsRegion)
{
    sound().fm.status = 3;
    for (int a : {0x4000, 0x4001, 0x5FFF}) EXPECT_EQ(MemZ80Read8(a), 3) << std::hex << a;
    // Word reads decode each byte on its own.
    MemZ80WriteRam(0x1FFF, 0x34);
    EXPECT_EQ(MemZ80Read16(0x3FFF), 0x0334);
    MemZ80WriteRam(0, 0x56);
    sound().fm.status = 0;
    EXPECT_EQ(MemZ80Read16(0xFFFF) >> 8, 0x56);
}

TEST_F(MemZ80Test, FmPortsReachTheChip)
{
    MemZ80Write8(0x4000, 0x2B);
    MemZ80Write8(0x4001, 0x80);
    EXPECT_EQ(sound().fm.dacEnable, 0x80);
    MemZ80Write8(0x5FFE, 0xA4);  // port 2: part II address
    MemZ80Write8(0x5FFF, 0x22);
    EXPECT_EQ(sound().fm.regs[1][0xA4], 0x22);
}

struct PsgPortCase {
    int address;
    bool reaches;
};

class MemZ80PsgTest : public MemZ80Test, public ::testing::WithParamInterface<PsgPortCase> {};

TEST_P(MemZ80PsgTest, OnlyOddPortsOfTheTopPage)
{
    MemZ80Write8(GetParam().address, 0xC5);  // latch tone 2 period
    EXPECT_EQ(sound().psg.latch == 4, GetParam().reaches);
}

INSTANTIATE_TEST_SUITE_P(Ports, MemZ80PsgTest,
                         ::testing::Values(PsgPortCase{0x7F11, true}, PsgPortCase{0x7F31, true},
                                           PsgPortCase{0x7F17, true}, PsgPortCase{0x7F10, false},
                                           PsgPortCase{0x7F19, false}, PsgPortCase{0x7E11, false}));

TEST_F(MemZ80Test, BankRegisterShiftsBitZero)
{
    MemZ80Write8(0x6000, 0x01);
    EXPECT_EQ(Mem68kRegisters()->z80Bank, 0x800000);
    MemZ80Write8(0x6100, 0x01);
    EXPECT_EQ(Mem68kRegisters()->z80Bank, 0x800000);
    MemZ80Write16(0x6000, 0x0101);  // two bits, one per byte
    EXPECT_EQ(Mem68kRegisters()->z80Bank, 0xE00000);
}

TEST_F(MemZ80Test, UnmappedReadsAreZeroAndPortsFloat)
{
    for (int a : {0x6000, 0x60FF, 0x7F11, 0x7FFF}) EXPECT_EQ(MemZ80Read8(a), 0) << std::hex << a;
    EXPECT_EQ(MemZ80PortRead(0x1234), 0xFF);
}

TEST_F(MemZ80Test, WindowReadsTheBankedRom)
{
    rom[0x0010 ^ 1] = 0x5A;  // ROM is stored as host-order words
    for (int i = 0; i < 9; ++i) MemZ80Write8(0x6000, 0);
    EXPECT_EQ(MemZ80Read8(0x8010), 0x5A);
    rom[0x8010 ^ 1] = 0xA5;
    MemZ80Write8(0x6000, 1);  // bank bit 15 after eight more shifts
    for (int i = 0; i < 8; ++i) MemZ80Write8(0x6000, 0);
    EXPECT_EQ(MemZ80Read8(0x8010), 0xA5);
}

TEST(MemZ80, NullPointersAreAnAssertion)
{
    EXPECT_DEATH(MemZ80Init(nullptr, nullptr), "Zram!=NULL && Console!=NULL");
}

}  // namespace
