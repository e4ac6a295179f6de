// The demo cartridge on the whole machine: 68000 program, memory map, pads,
// V-interrupt and frame loop together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace
{

// Work RAM of the demo (cartridges/demo/demo.s).
constexpr uint32_t kFrameCount = 0xFF0000;
constexpr uint32_t kPad1State = 0xFF0004;
constexpr uint32_t kPad2State = 0xFF0006;

class DemoCartridge : public testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<uint8_t> rom;
        std::string error;
        ASSERT_TRUE(ReadCartridgeFile(VR_BINARY_DIR "/cartridges/demo/demo.bin", rom, error)) << error;
        std::vector<uint8_t> blob;
        ASSERT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), {}, blob, error));
        EmuConfigure();
        EmuHost().DisableAudioDevice();
        ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
        // Past the start-up (clearing VRAM takes a few frames) to the first V-interrupt.
        for (int i = 0; i < 60 && EmuReadMemory(kFrameCount, 0, 0) == 0; ++i)
            EmuRunFrameUnpaced();
        ASSERT_NE(EmuReadMemory(kFrameCount, 0, 0), 0u) << "the demo never took a V-interrupt";
    }
};

TEST_F(DemoCartridge, CountsOneFramePerFrame)
{
    uint32_t previous = EmuReadMemory(kFrameCount, 0, 0);
    for (int i = 0; i < 50; ++i)
    {
        EmuRunFrameUnpaced();
        const uint32_t count = EmuReadMemory(kFrameCount, 0, 0);
        ASSERT_EQ(count, previous + 1) << "frame " << i;
        previous = count;
    }
}

struct PadCase
{
    const char* name;
    bool sixButton;
    std::vector<int> pad1; // pad-record indexes held
    std::vector<int> pad2;
    uint16_t expected1; // ReadPad bits: 0 Up 1 Down 2 Left 3 Right 4 B 5 C 6 A 7 Start
    uint16_t expected2; //   8 Z 9 Y 10 X 11 Mode, 15 six-button pad
};

class DemoPads : public DemoCartridge, public testing::WithParamInterface<PadCase>
{
};

TEST_P(DemoPads, ReadsFollowThePadProtocol)
{
    const PadCase& c = GetParam();
    EmuSetSixButton(c.sixButton ? 1 : 0);
    uint8_t r1[12] = {};
    uint8_t r2[12] = {};
    for (int i : c.pad1)
        r1[i] = 1;
    for (int i : c.pad2)
        r2[i] = 1;
    EmuSetInputs(r1, r2);
    EmuRunFrameUnpaced();
    EmuRunFrameUnpaced();
    EXPECT_EQ(EmuReadMemory(kPad1State, 1, 0), c.expected1);
    EXPECT_EQ(EmuReadMemory(kPad2State, 1, 0), c.expected2);
}

// Record indexes: 0 A, 1 B, 2 C, 3 X, 4 Y, 5 Z, 6 Start, 7 Mode, 8 Up, 9 Down, 10 Left, 11 Right.
INSTANTIATE_TEST_SUITE_P(
    Buttons, DemoPads,
    testing::Values(PadCase{"SixIdle", true, {}, {}, 0x8000, 0x8000},
                    PadCase{"SixFaceAndExtra", true, {0, 6}, {3, 8}, 0x80C0, 0x8401},
                    PadCase{"SixAllExtra", true, {3, 4, 5, 7}, {1, 2, 11}, 0x8F00, 0x8038},
                    PadCase{"ThreeIgnoresExtra", false, {0, 6, 3}, {8, 7}, 0x00C0, 0x0001},
                    PadCase{"ThreeDirections", false, {9, 10}, {11, 2}, 0x0006, 0x0028}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoCartridge, StartTurnsTheBackdropRed)
{
    uint8_t start[12] = {};
    start[6] = 1;
    EmuSetPad1(start);
    EmuRunFrameUnpaced();
    EmuRunFrameUnpaced();
    uint8_t rgb[3];
    EmuGetFirstPixelRGB(rgb);
    EXPECT_EQ(rgb[0], 0xE0);
    EXPECT_EQ(rgb[1], 0x00);
    EXPECT_EQ(rgb[2], 0x00);
}

} // namespace
