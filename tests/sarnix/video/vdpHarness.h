// A VDP on its own, with a stand-in console: the tests and the benchmark drive
// its ports and lines directly, no 68000 needed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sarnix/video/vdp.h"

namespace vdptest
{

struct Harness
{
    static constexpr int kGuard = 64; // frame-buffer words after the picture, must stay untouched
    static constexpr uint32_t kGuardValue = 0xDEADBEEF;

    std::unique_ptr<Vdp> vdp = std::make_unique<Vdp>();
    std::vector<uint8_t> rom = std::vector<uint8_t>(kVdpRomSize);
    std::vector<uint8_t> ram = std::vector<uint8_t>(kVdpRamSize);
    std::vector<uint32_t> frame =
        std::vector<uint32_t>(kVdpFrameWidth * kVdpFrameHeight + kGuard, kGuardValue);

    // What the stand-in console saw.
    int lineCycles = 0;
    std::vector<int> freezes;
    std::vector<int> interrupts;

    Harness()
    {
        current() = this;
        vdp->consoleRef = reinterpret_cast<SarnixConsole*>(this);
        vdpInit(vdp.get(), rom.data(), ram.data(), frame.data(), &getCycles, &freeze, &interrupt);
        vdpBeginFrame();
    }
    ~Harness() { current() = nullptr; }

    static Harness*& current()
    {
        static Harness* h = nullptr;
        return h;
    }
    static Harness& of(SarnixConsole* c) { return *reinterpret_cast<Harness*>(c); }
    static int getCycles(SarnixConsole* c) { return of(c).lineCycles; }
    static void freeze(SarnixConsole* c, int cycles) { of(c).freezes.push_back(cycles); }
    static void interrupt(SarnixConsole* c, int level) { of(c).interrupts.push_back(level); }

    static void reg(int r, int value) { vdpWriteControl(uint16_t(0x8000 | r << 8 | (value & 0xFF))); }
    // Access code CD5..CD0 and a 16-bit address as the two command words.
    static void command(int code, uint32_t address)
    {
        vdpWriteControl(uint16_t((code & 3) << 14 | (address & 0x3FFF)));
        vdpWriteControl(uint16_t(((code >> 2) & 0xF) << 4 | ((address >> 14) & 3)));
    }
    static void writeVram(uint32_t address, const std::vector<uint16_t>& words)
    {
        reg(15, 2);
        command(1, address);
        for (uint16_t w : words)
            vdpWriteData(w);
    }
    static void writeCram(int index, uint16_t colour)
    {
        reg(15, 2);
        command(3, uint32_t(index * 2));
        vdpWriteData(colour);
    }
    static void writeVsram(int index, uint16_t value)
    {
        reg(15, 2);
        command(5, uint32_t(index * 2));
        vdpWriteData(value);
    }
    uint8_t vramByte(uint32_t address) const { return vdp->vram[(address & 0xFFFF) ^ 1]; }
    // Puts a 68000 word into the ROM image (host order, like the cartridge buffer).
    void romWord(uint32_t address, uint16_t value)
    {
        rom[address] = uint8_t(value);
        rom[address + 1] = uint8_t(value >> 8);
    }
    void ramWord(uint32_t address, uint16_t value)
    {
        ram[address & 0xFFFF] = uint8_t(value);
        ram[(address & 0xFFFF) + 1] = uint8_t(value >> 8);
    }

    // The common display set-up: mode 5, display on, 40 or 32 columns, the
    // usual table bases (A 0xC000, B 0xE000, window 0xB000, sprites 0xD800,
    // H-scroll 0xDC00), 64x32 planes, increment 2.
    static void standardMode(bool wide = true)
    {
        reg(0, 0x04);
        reg(1, 0x44);
        reg(2, 0xC000 >> 10);
        reg(3, 0xB000 >> 10);
        reg(4, 0xE000 >> 13);
        reg(5, 0xD800 >> 9);
        reg(7, 0);
        reg(10, 0xFF);
        reg(11, 0);
        reg(12, wide ? 0x81 : 0x00);
        reg(13, 0xDC00 >> 10);
        reg(15, 2);
        reg(16, 0x01);
        reg(17, 0);
        reg(18, 0);
    }

    // Draws one whole frame's visible lines into the frame buffer.
    void renderFrame()
    {
        vdpBeginFrame();
        for (int line = 0; line < vdp->visibleLines; ++line)
        {
            vdp->currentLine = line;
            vdpRenderLine();
            vdpStepHInt();
        }
    }
    uint32_t pixel(int x, int y) const { return frame[size_t(y) * kVdpFrameWidth + size_t(x)]; }
};

} // namespace vdptest
