// The older 141,163-byte save image: big-endian fields at their old places,
// loaded into the console and seen again through the current record.
#include <gtest/gtest.h>

#include <random>

#include "tests/sarnix/ConsoleFixture.h"
#include "tests/sarnix/state/StateTestSupport.h"

namespace
{

// One field's trip through the loader: bytes placed in an otherwise zero old image, and the bytes
// expected back from getState. Position and width can both change, so each side has its own offset
// and bytes.
struct OldCase
{
    // Becomes the gtest case name, so it must be unique in the table and hold only letters, digits
    // and underscores.
    const char* name;
    // Used without a bounds check: offset plus length must stay within kOldSaveSize. The last row,
    // 141159 + 4, ends exactly at 141163.
    size_t oldOffset;
    std::vector<uint8_t> oldBytes;
    size_t recordOffset;
    // Can be longer than oldBytes when a field widens: opcode bytes 4E 71 come back as 71 4E 00
    // 00.
    std::vector<uint8_t> recordBytes;
};

class OldSave : public testing::TestWithParam<OldCase>
{
};

TEST_P(OldSave, LandsInTheRecord)
{
    const OldCase& c = GetParam();
    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    std::copy(c.oldBytes.begin(), c.oldBytes.end(), image.begin() + c.oldOffset);
    TestConsole t;
    t.console->setStateWithOldSaveType(image.data());
    std::vector<uint8_t> record(consolestate::kRecordSize);
    t.console->getState(record.data());
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + c.recordOffset,
                                   record.begin() + c.recordOffset + c.recordBytes.size()),
              c.recordBytes);
}

// Sums are a block's start plus an offset in it: A7 is the sixteenth four-byte register, so 60
// past D0 on both sides. Colour and scroll entries shrink from four bytes to two, so old offset 8
// becomes 4 and 4 becomes 2. SR splits into separate fields: 0x0001 gives carry 1 at 76 and, with
// Z clear, a nonzero value at 84.
INSTANTIATE_TEST_SUITE_P(
    Fields, OldSave,
    testing::Values(OldCase{"FrameCounter", 4, {0, 0, 1, 2}, 140612, {2, 1, 0, 0}},
                    OldCase{"D0", 12, {0x11, 0x22, 0x33, 0x44}, 0, {0x44, 0x33, 0x22, 0x11}},
                    OldCase{"A7", 12 + 60, {0x00, 0xFF, 0xFE, 0x00}, 60, {0x00, 0xFE, 0xFF, 0x00}},
                    OldCase{"Pc", 76, {0, 0, 0x02, 0x00}, 68, {0x00, 0x02, 0, 0}},
                    OldCase{"Opcode", 88, {0x4E, 0x71}, 64, {0x71, 0x4E, 0, 0}},
                    // SR 0x2704: supervisor, mask 7, Z set (so the zero value is 0).
                    OldCase{"SrZero", 90, {0x27, 0x04}, 84, {0, 0, 0, 0}},
                    OldCase{"SrSupervisor", 90, {0x27, 0x04}, 96, {1, 0, 0, 0}},
                    OldCase{"SrMask", 90, {0x23, 0x00}, 104, {3, 0, 0, 0}},
                    OldCase{
                        "SrCarryAndZeroClear", 90, {0x00, 0x01}, 76, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
                    OldCase{"ReservedBytes", 93, {0xAB, 0xCD}, 157, {0xAB, 0xCD, 0}},
                    OldCase{"Stopped", 95, {1}, 160, {1}},
                    OldCase{"WorkRamWord", 96, {0x12, 0x34}, 66884, {0x34, 0x12}},
                    OldCase{"Z80BusRequested", 65632, {0, 0, 0, 1}, 66820 + 56, {1}},
                    OldCase{"Z80Bank", 65644, {0, 0x11, 0x80, 0x00}, 66820 + 32, {0x00, 0x80, 0x11, 0x00}},
                    OldCase{"BankRegister2", 65653 + 8, {0, 0, 0, 7}, 66820 + 8, {7, 0, 0, 0}},
                    OldCase{"Z80Ram", 65685 + 0x1FFF, {0xAB}, 132420 + 0x1FFF, {0xAB}},
                    OldCase{"Vram", 73877 + 0x100, {0xCA, 0xFE}, 272 + 0x100, {0xFE, 0xCA}},
                    OldCase{"CramColour1", 139413 + 8, {0, 0, 0x0E, 0xEE}, 272 + 65536 + 4, {0xEE, 0x0E}},
                    OldCase{"Vsram1", 139925 + 4, {0, 0, 0x01, 0x23}, 272 + 65792 + 2, {0x23, 0x01}},
                    OldCase{"VdpRegister15", 140501 + 15, {2}, 272 + 65952 + 15, {2}},
                    OldCase{"Z80A", 140525, {0, 0, 0, 0x5A}, 168, {0x5A, 0, 0, 0}},
                    OldCase{"FmRegister30", 140619 + 0x30, {0x71}, 66268 + 40 + 0x30, {0x71}},
                    OldCase{"PsgTone0", 141131, {0, 0, 0, 0x0A}, 66268, {0x0A, 0, 0, 0}},
                    // Noise control in the low half, noise shift register in the high half.
                    OldCase{"SoundWord68",
                            141155,
                            {0xBE, 0xEF, 0x00, 0x03},
                            66268 + 24,
                            {3, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0xBE, 0, 0}},
                    OldCase{"SoundWord79",
                            141159,
                            {0x00, 0x0F, 0x00, 0x05},
                            66268 + 28,
                            {5, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OldSaveImage, ClearsAPendingControlWordAndRuns)
{
    TestConsole t;
    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    // Top bits 01 make this the first half of a two-word VDP command, leaving the port waiting for
    // the second.
    t.console->poke16(0xC00004, 0x4000);
    t.console->setStateWithOldSaveType(image.data());
    // Taken as a first word, 0x8704 writes 4 to register 7. Were the port still waiting, it would
    // be used up as the second half and the register would keep the image's zero.
    t.console->poke16(0xC00004, 0x8704);
    EXPECT_EQ(t.console->vdp.regs[7], 4);
}

} // namespace
