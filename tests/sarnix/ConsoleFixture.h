#pragma once
// A console on the heap with a 4 MiB cartridge buffer holding a program that
// loops forever with interrupts masked, for tests of the driver, the memory
// map and the pads.
#include <memory>
#include <vector>

#include "sarnix/sarnix.h"

struct TestConsole
{
    explicit TestConsole(int32_t region = kRegionOverseas, ConsoleInitParams params = {})
        : rom(4 * 1024 * 1024), frame(kFramePixels + 1), sound(48000 / 50 * 2 * 2)
    {
        // SSP 0xFFFF00, PC 0x200; "bra.s *" at 0x200 (words in host order).
        const uint16_t words[] = {0x00FF, 0xFF00, 0x0000, 0x0200};
        for (int i = 0; i < 4; ++i)
            setWord(2 * i, words[i]);
        setWord(0x200, 0x60FE);
        params.rom = rom.data();
        params.frameBuffer = frame.data();
        params.soundBuffer = sound.data();
        params.regionCode = region;
        console = std::make_unique<SarnixConsole>();
        console->init(&params);
    }
    void setWord(uint32_t address, uint16_t w)
    {
        rom[address] = static_cast<uint8_t>(w);
        rom[address + 1] = static_cast<uint8_t>(w >> 8);
    }
    // Takes the Z80 out of reset with its bus free: it runs from now on.
    void releaseZ80() { console->poke16(0xA11200, 0x0100); }

    std::vector<uint8_t> rom;
    std::vector<uint32_t> frame;
    std::vector<int16_t> sound;
    std::unique_ptr<SarnixConsole> console;
};
