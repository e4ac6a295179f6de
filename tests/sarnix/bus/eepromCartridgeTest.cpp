// The save-chip cartridge on the whole console: a 68000 program drives the
// two lines through the cartridge area and the bytes land in the host's storage.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/CartridgeConsole.h"
#include "tests/support/Player.h"

namespace
{

TEST(EepromCartridge, CounterAndTextPersistInTheStorage)
{
    const std::string rom = testsupport::builtCartridge("video", "video_eeprom");
    ASSERT_GT(testsupport::readFile(rom).size(), 0x200u) << rom;
    std::vector<uint8_t> storage(128, 0xFF);
    storage[0] = 0x41;
    // Serial EEPROM kind 0 (128 bytes) above the program.
    const testsupport::SaveMemory save{2, &storage, 0x200000, 0x200080};

    for (int run = 0; run < 2; ++run)
    {
        testsupport::CartridgeConsole c(rom, kRegionOverseas, save);
        ASSERT_TRUE(c.loaded && c.initialised) << rom;
        for (int f = 0; f < 60 && c.console->peek8(0xFF0008) != 1; ++f)
            c.runFrames(1);
        ASSERT_EQ(c.console->peek8(0xFF0008), 1u) << "the cartridge did not finish";
        EXPECT_EQ(c.console->peek8(0xFF0000), 0x41u + uint32_t(run));
        EXPECT_EQ(c.console->peek32(0xFF0004), 0x53415645u); // "SAVE" read back
    }
    EXPECT_EQ(storage[0], 0x43);
    EXPECT_EQ(std::vector<uint8_t>(storage.begin() + 0x10, storage.begin() + 0x14),
              (std::vector<uint8_t>{'S', 'A', 'V', 'E'}));
    EXPECT_EQ(storage[0x14], 0xFF);
}

} // namespace
