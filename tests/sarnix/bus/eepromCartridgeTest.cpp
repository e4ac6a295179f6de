// The save-chip cartridge on the whole console: a 68000 program drives the
// two lines through the cartridge area and the bytes land in the host's storage.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "sarnix/sarnix.h"

namespace
{

std::vector<uint8_t> loadRom(const std::string& path, int32_t& size)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size = int32_t(image.size());
    std::vector<uint8_t> rom(kVdpRomSize, 0);
    for (size_t i = 0; i < image.size() && i < rom.size(); ++i)
        rom[i ^ 1] = image[i];
    return rom;
}

TEST(EepromCartridge, CounterAndTextPersistInTheStorage)
{
    int32_t size = 0;
    std::vector<uint8_t> rom =
        loadRom(std::string(VR_BINARY_DIR) + "/cartridges/video/video_eeprom.bin", size);
    ASSERT_GT(size, 0x200);
    std::vector<uint8_t> storage(128, 0xFF);
    storage[0] = 0x41;
    std::vector<uint32_t> frame(kFramePixels + 1);
    std::vector<int16_t> sound(8192);

    for (int run = 0; run < 2; ++run)
    {
        auto console = std::make_unique<SarnixConsole>();
        ConsoleInitParams p;
        p.saveChipType = 2;
        p.backupMemory = storage.data();
        p.backupStart = 0x200000;
        p.backupEnd = 0x200080;
        p.romEnd = size;
        p.rom = rom.data();
        p.frameBuffer = frame.data();
        p.soundBuffer = sound.data();
        p.soundFlag = false;
        ASSERT_EQ(console->init(&p), 1);
        for (int f = 0; f < 60 && console->peek8(0xFF0008) != 1; ++f)
        {
            console->runFrame();
            console->endFrame();
        }
        ASSERT_EQ(console->peek8(0xFF0008), 1u) << "the cartridge did not finish";
        EXPECT_EQ(console->peek8(0xFF0000), 0x41u + uint32_t(run));
        EXPECT_EQ(console->peek32(0xFF0004), 0x53415645u); // "SAVE" read back
    }
    EXPECT_EQ(storage[0], 0x43);
    EXPECT_EQ(std::vector<uint8_t>(storage.begin() + 0x10, storage.begin() + 0x14),
              (std::vector<uint8_t>{'S', 'A', 'V', 'E'}));
    EXPECT_EQ(storage[0x14], 0xFF);
}

} // namespace
