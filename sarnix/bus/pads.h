#pragma once
// The two controller ports: a three- or six-button pad each, emulated at the
// level of the port's data and control registers, including the six-button
// pad's count of TH-line pulses.
#include <cstdint>

struct SarnixConsole;

// Index of each button in a front-end pad record (12 bytes, 1 = pressed).
enum PadRecordButton
{
    kPadRecordA,
    kPadRecordB,
    kPadRecordC,
    kPadRecordX,
    kPadRecordY,
    kPadRecordZ,
    kPadRecordStart,
    kPadRecordMode,
    kPadRecordUp,
    kPadRecordDown,
    kPadRecordLeft,
    kPadRecordRight,
    kPadRecordSize
};

struct PadState
{
    // Index of each button in `buttons` (the port's own order).
    enum Button
    {
        kA,
        kB,
        kC,
        kUp,
        kDown,
        kLeft,
        kRight,
        kX,
        kZ,
        kY,
        kStart,
        kMode,
        kButtonCount
    };

    uint8_t dataLatch = 0x7F;
    uint8_t control = 0;
    uint8_t thLevel = 0;
    uint8_t previousTh = 0;
    uint8_t buttons[kButtonCount]; // 0 pressed, 1 released
    bool sixButton = false;
    bool present = true;
    int64_t counterStamp = 0;
    int32_t pulseCount = 0;
    const SarnixConsole* console = nullptr;

    // A pad in its reset state that takes line counts from `console`.
    static PadState* create(const SarnixConsole* console);
    void reset();
    void write(uint8_t value);
    uint8_t read() const;
    // Buttons from a 12-byte front-end record.
    void setFromRecord(const uint8_t* record);
};
