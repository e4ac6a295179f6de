// Whatever a cartridge writes to the ports, the VDP stays inside its memories
// and the picture. Run it in the sanitizer build as well: the checks here
// are the guard words; the bounds of every array are the sanitizer's.
#include <gtest/gtest.h>

#include <random>

#include "tests/sarnix/video/vdpHarness.h"

using vdptest::Harness;

namespace
{

class VdpFuzz : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(VdpFuzz, RandomPortTrafficStaysInBounds)
{
    Harness h;
    Vdp& v = *h.vdp;
    std::mt19937 rng(GetParam());
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    for (auto& b : h.rom)
        b = uint8_t(rng());
    for (auto& b : h.ram)
        b = uint8_t(rng());
    for (auto& b : v.vram)
        b = uint8_t(rng());
    Harness::standardMode(true);

    for (int step = 0; step < 20000; ++step)
    {
        switch (pick(10))
        {
        case 0:
        case 1:
        {
            // Register writes, DMA length kept moderate most of the time.
            int r = int(pick(32));
            int value = int(pick(256));
            if ((r == 19 || r == 20) && pick(8) != 0) value &= r == 20 ? 0x01 : 0xFF;
            if (r == 1 && pick(2)) value |= 0x14; // mode 5 with DMA
            Harness::reg(r, value);
            break;
        }
        case 2:
            vdpWriteControl(uint16_t(rng()));
            break;
        case 3:
            Harness::command(int(pick(64)), rng());
            break;
        case 4:
        case 5:
            vdpWriteData(uint16_t(rng()));
            break;
        case 6:
        {
            uint32_t port = pick(32);
            if (pick(2))
            {
                vdpWriteWord(port, uint16_t(rng()));
            }
            else
            {
                vdpWriteByte(port, uint8_t(rng()));
            }
            break;
        }
        case 7:
        {
            uint32_t port = pick(32);
            if (pick(2))
            {
                (void)vdpReadWord(port);
            }
            else
            {
                (void)vdpReadByte(port);
            }
            break;
        }
        case 8:
            h.lineCycles = int(pick(620)) - 10;
            v.currentLine = int(pick(330)) - 2;
            (void)vdpIsVBlank();
            vdpStepHInt();
            break;
        default:
        {
            if (pick(16) == 0)
            {
                vdpBeginFrame();
                vdpAckInterrupt(pick(2) ? 4 : 6);
            }
            int line = int(pick(kVdpFrameHeight));
            v.currentLine = line;
            if (pick(4) == 0)
            {
                vdpRenderLineMarked();
            }
            else
            {
                vdpRenderLine();
            }
            break;
        }
        }
        ASSERT_LE(v.spriteCount, kVdpMaxSprites);
        ASSERT_LT(v.lineSpriteLast, kVdpMaxLineSprites);
    }
    for (size_t i = kVdpFrameWidth * kVdpFrameHeight; i < h.frame.size(); ++i)
    {
        ASSERT_EQ(h.frame[i], Harness::kGuardValue) << "frame buffer overrun at " << i;
    }
    // A state written after all that loads back to the same state.
    std::vector<uint8_t> block(kVdpStateSize), again(kVdpStateSize);
    vdpGetState(block.data());
    vdpSetState(block.data());
    vdpGetState(again.data());
    EXPECT_EQ(block, again);
}

INSTANTIATE_TEST_SUITE_P(Seeds, VdpFuzz, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

} // namespace
