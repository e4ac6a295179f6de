// The console state record: where every block lands, what a load restores and
// what it refuses to take from a hostile record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>

#include "sarnix/bus/mem68k.h"
#include "sarnix/bus/pads.h"
#include "sarnix/cpu/scZ80.h"
#include "tests/sarnix/ConsoleFixture.h"
#include "tests/sarnix/state/StateTestSupport.h"

namespace
{

using statetest::capture;
using statetest::fnv1a;

// The Z80 area answers the 68000 only with the Z80's bus taken and its reset released.
void requestZ80Bus(SarnixConsole& c)
{
    // The FM cases run this pair once before each of their two pokes, so repeating it must leave
    // the Z80 area answering.
    c.poke16(0xA11100, 0x0100);
    c.poke16(0xA11200, 0x0100);
}

// The first word leaves a command half pending and the second completes it. Sent alone, the first
// would make the VDP take the next control word as its second half.
void vdpControl(SarnixConsole& c, uint16_t first, uint16_t second)
{
    c.poke16(0xC00004, first);
    c.poke16(0xC00004, second);
}

// One data word through the port after a two-word command picks its target.
std::function<void(SarnixConsole&)> vdpData(uint16_t first, uint16_t second, uint16_t word)
{
    // Captures by value: the function is stored in an OffsetCase and called long after this call's
    // parameters are gone.
    return [=](SarnixConsole& c)
    {
        vdpControl(c, first, second);
        c.poke16(0xC00000, word);
    };
}

std::function<void(SarnixConsole&)> z80AreaPoke(uint32_t address, uint8_t value)
{
    return [=](SarnixConsole& c)
    {
        requestZ80Bus(c);
        c.poke8(address, value);
    };
}

// One change to a fresh console and the bytes it must leave at an absolute offset in the record.
// Only the listed bytes are compared, so a case says nothing about its neighbours.
struct OffsetCase
{
    const char* name;
    std::function<void(SarnixConsole&)> set;
    size_t offset;
    std::vector<uint8_t> bytes;
};

class RecordOffsets : public testing::TestWithParam<OffsetCase>
{
};

TEST_P(RecordOffsets, PutEachFieldWhereTheLayoutSays)
{
    TestConsole t;
    const OffsetCase& c = GetParam();
    c.set(*t.console);
    const std::vector<uint8_t> record = capture(*t.console);
    // An assertion rather than an expectation: going on with a range past the end would form
    // invalid iterators below.
    ASSERT_LE(c.offset + c.bytes.size(), record.size());
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + c.offset, record.begin() + c.offset + c.bytes.size()),
              c.bytes);
}

// Sums start from a block's place: 168 Z80, 272 VDP, 66268 sound, 66820 bus, 66884 work RAM,
// 132420 Z80 RAM, 140612 frame counter. Multi-byte values lie low byte first, so VRAM word 0xABCD
// reads CD AB. A CRAM entry takes four bytes, which puts CRAM address 2 (entry 1) at +4, while
// VSRAM address 2 stays at +2. Work RAM keeps its words in that order too, so the byte at 0xFFFFFF
// lands at 0xFFFE; Z80 RAM is not swapped and 0x1FFF stays 0x1FFF.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RecordOffsets,
    testing::Values(
        OffsetCase{"M68kD0",
                   [](SarnixConsole& c) { c.m68k.registers[0] = 0xDEADBEEF; },
                   0,
                   {0xEF, 0xBE, 0xAD, 0xDE}},
        OffsetCase{"M68kPc", [](SarnixConsole& c) { c.m68k.pc = 0x00012344; }, 68, {0x44, 0x23, 0x01, 0x00}},
        OffsetCase{"M68kStopped", [](SarnixConsole& c) { c.m68k.stopped = 1; }, 160, {1}},
        OffsetCase{"Z80A", [](SarnixConsole&) { z80.A = 0x5A; }, 168, {0x5A, 0, 0, 0}},
        OffsetCase{"Z80Pc", [](SarnixConsole&) { z80.PC = 0x1234; }, 168 + 64, {0x34, 0x12, 0, 0}},
        OffsetCase{"Vram", vdpData(0x4100, 0x0000, 0xABCD), 272 + 0x100, {0xCD, 0xAB}},
        OffsetCase{"CramSlot1", vdpData(0xC002, 0x0000, 0x0ACE), 272 + 65536 + 4, {0xCE, 0x0A}},
        OffsetCase{"Vsram", vdpData(0x4002, 0x0010, 0x0123), 272 + 65792 + 2, {0x23, 0x01}},
        OffsetCase{
            "VdpRegister7", [](SarnixConsole& c) { c.poke16(0xC00004, 0x8702); }, 272 + 65952 + 7, {2}},
        OffsetCase{
            "VdpAddress", [](SarnixConsole& c) { vdpControl(c, 0x4567, 0x0000); }, 272 + 65990, {0x67, 0x05}},
        OffsetCase{"PsgTone0", [](SarnixConsole& c) { c.poke8(0xC00011, 0x8A); }, 66268, {0x0A, 0, 0, 0}},
        OffsetCase{"FmRegister30",
                   [](SarnixConsole& c)
                   {
                       // The first poke selects FM register 0x30 and the second writes its value,
                       // so the order matters.
                       z80AreaPoke(0xA04000, 0x30)(c);
                       z80AreaPoke(0xA04001, 0x71)(c);
                   },
                   66268 + 40 + 0x30,
                   {0x71}},
        OffsetCase{"FmLatches",
                   [](SarnixConsole& c)
                   {
                       // Two address writes with no data after them, so both latches still hold
                       // what was written when the record is taken.
                       z80AreaPoke(0xA04000, 0x2A)(c);
                       z80AreaPoke(0xA04002, 0xB6)(c);
                   },
                   66268 + 40 + 256,
                   {0x2A, 0xB6, 1}},
        OffsetCase{"FmTimerA",
                   [](SarnixConsole& c) { c.sound.fm.timerACount = 0x00123456; },
                   66268 + 40 + 256 + 4,
                   {0x56, 0x34, 0x12, 0x00}},
        OffsetCase{"VdpOddFrameAndSpriteOverflow",
                   [](SarnixConsole& c)
                   {
                       // The expected byte is 3 with oddFrame at 0, so the odd-frame bit is stored
                       // inverted. A byte of 0 thus means an odd frame without overflow, which is
                       // how a record with that byte clear loads.
                       c.vdp.oddFrame = 0;
                       c.vdp.spriteOverflow = 1;
                   },
                   272 + 65994,
                   {3}},
        OffsetCase{"Pad1Port",
                   [](SarnixConsole& c)
                   {
                       c.poke8(0xA10009, 0x40);
                       c.poke8(0xA10003, 0x40);
                   },
                   66820 + 36,
                   {0x40, 0x40, 1, 0}},
        OffsetCase{"Pad2Control", [](SarnixConsole& c) { c.poke8(0xA1000B, 0x7F); }, 66820 + 42, {0x7F, 0x7F}},
        OffsetCase{"PortsMark", [](SarnixConsole&) {}, 66820 + 62, {1, 0}},
        OffsetCase{
            "BankRegister1", [](SarnixConsole& c) { c.poke8(0xA130F3, 0x05); }, 66820 + 4, {5, 0, 0, 0}},
        OffsetCase{"Z80Bank",
                   [](SarnixConsole&) { Mem68kRegisters()->z80Bank = 0x118000; },
                   66820 + 32,
                   {0x00, 0x80, 0x11, 0x00}},
        OffsetCase{"Z80BusRequested", [](SarnixConsole& c) { requestZ80Bus(c); }, 66820 + 56, {1}},
        OffsetCase{"WorkRamWord", [](SarnixConsole& c) { c.poke16(0xFF0000, 0x1234); }, 66884, {0x34, 0x12}},
        OffsetCase{"WorkRamLast", [](SarnixConsole& c) { c.poke8(0xFFFFFF, 0x99); }, 66884 + 0xFFFE, {0x99}},
        OffsetCase{"Z80Ram", z80AreaPoke(0xA01FFF, 0x77), 132420 + 0x1FFF, {0x77}},
        OffsetCase{
            "FrameCounter", [](SarnixConsole& c) { c.frameCounter = 0x01020304; }, 140612, {4, 3, 2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tail names the console's game, or none (0) for a console given no identity.
TEST(StateRecord, NamesItsGameInTheTail)
{
    TestConsole t;
    // Filled with 0xAA so that the four zeros expected at the end must have been written by
    // getState, not left over from a fresh buffer.
    std::vector<uint8_t> record(consolestate::kRecordSize, 0xAA);
    t.console->getState(record.data());
    EXPECT_EQ(std::vector<uint8_t>(record.end() - 4, record.end()), std::vector<uint8_t>(4, 0));
    t.console->gameIdentity = 0xDD2809F8u;
    t.console->getState(record.data());
    EXPECT_EQ(std::vector<uint8_t>(record.end() - 4, record.end()), (std::vector<uint8_t>{0xF8, 0x09, 0x28, 0xDD}));
    // The same four bytes read through the accessor, which must agree with the low-byte-first
    // order checked above.
    EXPECT_EQ(consolestate::RecordGameIdentity(record.data()), 0xDD2809F8u);
}

TEST(StateRecord, RoundTripsExactly)
{
    statetest::CartridgeConsole a(statetest::cartridgePath("demo"));
    ASSERT_TRUE(a.loaded);
    a.runFrames(100);
    const std::vector<uint8_t> saved = capture(*a.console);
    // The record goes back into the console that made it, so this checks that the limits a load
    // applies leave values from a real run unchanged.
    a.console->setState(saved.data());
    EXPECT_EQ(capture(*a.console), saved);
}

TEST(StateRecord, CapturedAfterResetLeavesTheNextFrameAsItWas)
{
    TestConsole plain;
    plain.console->runFrame();
    const uint64_t expected = fnv1a(plain.console->getFrameBuffer(), sizeof(uint32_t) * kFramePixels);
    // Taken before the second console exists: the Z80 is a global shared by all consoles, so
    // building and running another would overwrite the state this one ended with.
    const std::vector<uint8_t> afterFrame = capture(*plain.console);

    TestConsole reloaded;
    // The temporary vector lives until the end of the full statement, so the pointer stays valid
    // for the whole load.
    reloaded.console->setState(capture(*reloaded.console).data());
    reloaded.console->runFrame();
    EXPECT_EQ(fnv1a(reloaded.console->getFrameBuffer(), sizeof(uint32_t) * kFramePixels), expected);
    EXPECT_EQ(capture(*reloaded.console), afterFrame);
}

TEST(StateRecord, LoadingClearsAHalfWrittenControlWord)
{
    TestConsole t;
    const std::vector<uint8_t> record = capture(*t.console);
    // The record was taken before this write, so no half command belongs to it. Were the half to
    // survive the load, 0x8704 would be taken as the second command word and register 7 would not
    // become 4.
    t.console->poke16(0xC00004, 0x4000); // first half of a two-word command
    t.console->setState(record.data());
    // A register write is taken as such only when no first half is pending.
    t.console->poke16(0xC00004, 0x8704);
    EXPECT_EQ(t.console->vdp.regs[7], 4);
}

TEST(StateRecord, RestoresTheFrameCounterAndRam)
{
    TestConsole t;
    t.console->poke16(0xFF1000, 0xBEEF);
    t.console->frameCounter = 1234;
    const std::vector<uint8_t> record = capture(*t.console);
    // The reset comes between save and load, so the load works on a console that has moved on from
    // the saved state.
    t.console->reset();
    t.console->setState(record.data());
    EXPECT_EQ(t.console->peek16(0xFF1000), 0xBEEFu);
    EXPECT_EQ(t.console->frameCounter, 1234u);
}

// A hostile record loads with every field held to what the console can hold.
TEST(StateRecord, MasksOutOfRangeFields)
{
    TestConsole t;
    std::vector<uint8_t> record = capture(*t.console);
    // Copies in the host's byte order, which matches the record's low-byte-first layout on a
    // little-endian host. memcpy also avoids any demand on alignment.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(record.data() + at, &v, 4); };
    put32(64, 0xFFFFFFFF);         // opcode
    put32(76, 0x12345678);         // flag C
    put32(104, 0xFF);              // interrupt mask
    // Only an upper bound is checked for this one, 1 << 24 or 16,777,216 cycles, while the
    // deferred cycles must come back as exactly 0.
    put32(120, 0x7FFFFFFF);        // cycles
    put32(140, 0x7FFFFFFF);        // deferred cycles
    // Only the low three bits count: 0x1234567F gives level 7.
    put32(152, 0x1234567F);        // interrupt level
    record[156] = 0xFF;            // interrupt pending
    // A load happens between runs, so this flag must come back as 0 whatever the record says.
    record[165] = 1;               // inside a run
    // As a signed value this is -2,147,483,648; the load must raise it to -65,536 or more.
    put32(168 + 92, 0x80000000);   // Z80 cycle balance: a debt of two billion cycles
    record[168 + 96] = 0xFF;       // Z80 interrupt line
    put32(66820, 0xFFFFFFFF);      // bank register 0
    // Comes back as 0xFF8000: a 24-bit address with its low 15 bits clear, the start of a 32 KB
    // bank.
    put32(66820 + 32, 0xFFFFFFFF); // Z80 bank address
    put32(66820 + 48, 0xFFFFFFFF); // save-chip clock latch
    // A flag byte of 0x80 must come back as 1, not as 0x80 and not as 0 from a mask of the lowest
    // bit.
    record[66820 + 56] = 0x80;     // Z80 bus requested
    t.console->setState(record.data());

    const M68kCpu& m = t.console->m68k;
    EXPECT_EQ(m.opcode, 0xFFFFu);
    EXPECT_EQ(m.flagC, 0u);
    EXPECT_EQ(m.intMask, 7u);
    EXPECT_LE(m.cycles, 1 << 24);
    EXPECT_EQ(m.deferredCycles, 0);
    EXPECT_EQ(m.irqLevel, 7u);
    EXPECT_EQ(m.irqPending, 1);
    EXPECT_EQ(m.inRun, 0);
    EXPECT_GE(z80.cycleBalance, -(1 << 16));
    EXPECT_EQ(z80.irqLine, 1);
    const Mem68kBusRegisters& bus = *Mem68kRegisters();
    EXPECT_EQ(bus.bank[0], 0x3F);
    EXPECT_EQ(bus.z80Bank, 0xFF8000);
    EXPECT_EQ(bus.saveLines[0], 2);
    EXPECT_EQ(bus.z80BusRequested, 1);
    EXPECT_EQ(bus.z80Unavailable, 1);
    // Checks that the limited values also work together, not just one by one: the frame has to
    // finish.
    t.console->runFrame(); // and it runs
}

TEST(StateRecord, KeepsTheProcessorWiring)
{
    TestConsole t;
    std::vector<uint8_t> record = capture(*t.console);
    // These two describe how the console set up its processor, not what the game did, so a record
    // must not be able to switch them off.
    record[161] = 0; // TAS writes memory
    record[162] = 0; // no acknowledge callback
    t.console->setState(record.data());
    EXPECT_EQ(t.console->m68k.tasNoWrite, 1);
    EXPECT_EQ(t.console->m68k.hasAckCallback, 1);
}

} // namespace

namespace earlier_records
{

// A record as versions before the ports, the FM's latches and timers and the
// status bits were kept wrote it: the bus block's reserved words and mark clear, part II's
// unstored register bytes 0xFF, the VDP's reserved byte and the Z80 block's
// tail clear.
std::vector<uint8_t> asEarlierVersionsWroteIt(std::vector<uint8_t> record)
{
    // Takes the record by value, so the caller's copy stays whole for comparison. The cleared mark
    // is what tells a load that no port bytes were kept; zeroed ports alone could be real
    // contents.
    std::memset(record.data() + consolestate::kPortsOffset, 0, 2 * consolestate::kPortBytes);
    record[consolestate::kPortsMarkOffset] = 0;
    std::memset(record.data() + consolestate::kSoundOffset + PSG_STATE_SIZE + OPN2_STATE_KEPT_FIRST, 0xFF,
                OPN2_STATE_KEPT_END - OPN2_STATE_KEPT_FIRST);
    record[consolestate::kVdpOffset + 65994] = 0;
    record[consolestate::kZ80Offset + 101] = 0;
    return record;
}

// The values an earlier record lacks, gathered so that one comparison covers them. A new field has
// to be added to kept(), operator== and PrintTo as well, or it goes unset, uncompared or
// unprinted.
struct Kept
{
    uint8_t dataLatch, control, thLevel;
    int32_t pulseCount;
    int32_t latch0, latch1;
    uint8_t oddFrame, spriteOverflow;
};

Kept kept(const SarnixConsole& c)
{
    return {c.pad1->dataLatch, c.pad1->control,  c.pad1->thLevel,  c.pad1->pulseCount,
            c.sound.fm.addrLatch[0], c.sound.fm.addrLatch[1], c.vdp.oddFrame, c.vdp.spriteOverflow};
}

bool operator==(const Kept& a, const Kept& b)
{
    return std::tie(a.dataLatch, a.control, a.thLevel, a.pulseCount, a.latch0, a.latch1, a.oddFrame, a.spriteOverflow) ==
           std::tie(b.dataLatch, b.control, b.thLevel, b.pulseCount, b.latch0, b.latch1, b.oddFrame, b.spriteOverflow);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Kept.
// The int() casts print numbers where a uint8_t would come out as a character.
void PrintTo(const Kept& k, std::ostream* out)
{
    *out << "pad 1 latch " << int(k.dataLatch) << " control " << int(k.control) << " TH " << int(k.thLevel) << " pulses "
         << k.pulseCount << ", FM latches " << k.latch0 << " " << k.latch1 << ", odd frame " << int(k.oddFrame)
         << ", sprite overflow " << int(k.spriteOverflow);
}

// A record of this version brings the ports, the latches and the status bits
// back; one of an earlier version loads as every load did then (the ports as
// reset, both latches at 0xFF, an odd frame without overflow) and plays on.
TEST(StateRecord, KeepsThePortsAndLatchesAndLoadsEarlierRecordsAsBefore)
{
    ConsoleInitParams params;
    params.pad1SixButton = params.pad2SixButton = true;
    statetest::CartridgeConsole a(testsupport::readFile(testsupport::builtCartridge("sound", "stream")), kRegionOverseas, params);
    ASSERT_TRUE(a.loaded);
    a.runFrames(601);
    const std::vector<uint8_t> record = statetest::capture(*a.console);
    const Kept saved = kept(*a.console);
    // Both guards make the two loads tell apart: an earlier record yields control 0 and latches
    // 0xFF, so a game that left those values would let a load that ignores the kept bytes pass.
    ASSERT_EQ(saved.control, 0x40) << "the game makes TH an output";
    ASSERT_NE(saved.latch0, 0xFF) << "the game's driver has set an address";

    for (const bool earlier : {false, true})
    {
        SCOPED_TRACE(earlier ? "an earlier version's record" : "this version's record");
        // A fresh console with the same cartridge and pads for each turn, so nothing from the
        // first load reaches the second.
        statetest::CartridgeConsole b(testsupport::readFile(testsupport::builtCartridge("sound", "stream")), kRegionOverseas, params);
        b.console->setState((earlier ? asEarlierVersionsWroteIt(record) : record).data());
        EXPECT_EQ(kept(*b.console), (earlier ? Kept{0x7F, 0, 0, 0, 0xFF, 0xFF, 1, 0} : saved));
        // Only this version's record can be compared whole; the earlier one comes back with reset
        // ports and latches, so its capture differs from the original.
        if (!earlier)
        {
            EXPECT_EQ(statetest::capture(*b.console), record);
        }
        b.runFrames(60);
        // 601 frames from the record plus the 60 just run, so the count went on from the loaded
        // value instead of starting again.
        EXPECT_EQ(b.console->frameCounter, 661u);
    }
}

} // namespace earlier_records
