/*
 * Turns data-port writes into a TH level and builds each read from the buttons that level selects.
 * With a six-button pad, write() also counts TH falls, and read() uses the count to reach the
 * extra buttons. Button levels come from setFromRecord() and stay until the next record or
 * reset().
 */
#include "sarnix/bus/pads.h"

#include "sarnix/sarnix.h"

namespace
{
// A six-button pad forgets its TH pulses after this many lines without a write.
constexpr int64_t kPulseWindowLines = 16;
} // namespace

PadState* PadState::create(const SarnixConsole* console)
{
    auto* pad = new PadState;
    pad->console = console;
    pad->reset();
    return pad;
}

void PadState::reset()
{
    dataLatch = 0x7F;
    control = 0;
    thLevel = 0;
    previousTh = 0;
    for (uint8_t& b : buttons)
        b = 1;
    pulseCount = 0;
    counterStamp = 0;
}

void PadState::write(uint8_t value)
{
    previousTh = thLevel;
    dataLatch = value;
    thLevel = (value >> 6) & 1;
    if (!sixButton) return;
    const int64_t now = console ? console->getCycleCount() : 0;
    // The stamp moves only here, so the window runs from the write that opened it; a difference of
    // 16 keeps the count, 17 clears it.
    if (now - counterStamp > kPulseWindowLines)
    {
        counterStamp = now;
        pulseCount = 0;
    }
    // Counted after the expiry check, so a fall that opens a new window leaves the count at 1, not
    // 0.
    if (previousTh == 1 && thLevel == 0) ++pulseCount;
}

uint8_t PadState::read() const
{
    if (!present) return 0xFF;
    const int count = sixButton ? pulseCount : 0;
    auto bit = [this](Button b, int position) { return buttons[b] << position; };
    int input;
    int andMask = 0xFF;
    int orMask = 0;
    if (thLevel)
    {
        if (count == 3)
        {
            input = bit(kC, 5) | bit(kB, 4) | bit(kMode, 3) | bit(kX, 2) | bit(kY, 1) | bit(kZ, 0);
        }
        else
        {
            input = bit(kC, 5) | bit(kB, 4) | bit(kRight, 3) | bit(kLeft, 2) | bit(kDown, 1) | bit(kUp, 0);
        }
    }
    else
    {
        input = bit(kStart, 5) | bit(kA, 4);
        // The third fall clears the low nibble, TH high then shows Mode, X, Y and Z, and the
        // fourth fall sets the nibble to 0x0F.
        if (count == 3)
        {
            andMask = 0xF0;
        }
        else if (count == 4)
        {
            orMask = 0x0F;
        }
        else
        {
            input |= bit(kDown, 1) | bit(kUp, 0);
        }
    }
    // Bits set in control read back the latch, the others the pad.
    const int result = (dataLatch & control) | (input & ~control & 0xFF);
    return static_cast<uint8_t>((result & andMask) | orMask);
}

void PadState::setFromRecord(const uint8_t* record)
{
    static constexpr Button kFromRecord[kPadRecordSize] = {kA,     kB,    kC,  kX,    kY,    kZ,
                                                           kStart, kMode, kUp, kDown, kLeft, kRight};
    for (int i = 0; i < kPadRecordSize; ++i)
        buttons[kFromRecord[i]] = static_cast<uint8_t>(1 - record[i]);
}
