#pragma once
// A console with a cartridge that loops forever with interrupts masked, for
// tests of the driver, the memory map and the pads.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/CartridgeConsole.h"

struct TestConsole : testsupport::CartridgeConsole
{
    explicit TestConsole(int32_t region = kRegionOverseas, ConsoleInitParams params = {})
        : CartridgeConsole(loopImage(), region, params)
    {
    }
    // Puts a 68000 word into the cartridge buffer (host order).
    void setWord(uint32_t address, uint16_t w)
    {
        rom[address] = static_cast<uint8_t>(w);
        rom[address + 1] = static_cast<uint8_t>(w >> 8);
    }
    // Takes the Z80 out of reset with its bus free: it runs from now on.
    void releaseZ80() { console->poke16(0xA11200, 0x0100); }

private:
    // SSP 0xFFFF00, PC 0x200; "bra.s *" at 0x200.
    static std::vector<uint8_t> loopImage()
    {
        std::vector<uint8_t> image(0x202);
        const uint8_t vectors[] = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00};
        std::copy(std::begin(vectors), std::end(vectors), image.begin());
        image[0x200] = 0x60;
        image[0x201] = 0xFE;
        return image;
    }
};
