#pragma once
/* The emulator's flat C interface. Every function forwards to the one global
 * host object; none takes a handle. Call EmuConfigure once, then EmuLoadGame,
 * then one frame function per displayed frame (pads before, picture after),
 * and EmuShutdown at the end. Booleans are returned as int (non-zero true). */
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Set-up and frames. */
    int EmuConfigure(void);
    int EmuLoadGame(const uint8_t* blob, int32_t length);
    void EmuSetSixButton(int sixButton);
    void EmuSetSoundEnabled(int enabled);
    void EmuRunFrame(void);
    void EmuRunFrameWithPeriod(int32_t periodMicros);
    void EmuRunFrameUnpaced(void);
    void EmuPause(void);
    void EmuResume(void);
    void EmuSetAudioActive(int active);
    void EmuShutdown(void);

    /* Picture and pads. A pad record is 12 bytes, one per button (A, B, C, X, Y,
     * Z, Start, Mode, Up, Down, Left, Right), 1 when pressed. */
    void EmuCopyFrameRGB24(uint8_t* destination, int32_t pitchPixels);
    void EmuGetFirstPixelRGB(uint8_t* destination);
    void EmuSetInputs(const uint8_t* pad1, const uint8_t* pad2);
    void EmuSetPad1(const uint8_t* pad);
    void EmuSetPad2(const uint8_t* pad);

    /* LZ4 block compression for the front end's own data. */
    int EmuCompress(const char* source, char* destination, int sourceLength, int capacity);
    int EmuDecompress(const char* source, char* destination, int compressedLength, int capacity);

    /* Memory, through the 68000 memory map with its side effects. */
    uint8_t EmuRead8(uint32_t address);
    void EmuWrite8(uint32_t address, uint8_t value);
    uint32_t EmuReadMemory(uint32_t address, int word, int raw);
    void EmuWriteMemory(uint32_t address, uint32_t value, int word);
    /* The cartridge buffer as stored: index i holds the 68000's byte at i ^ 1. */
    void EmuWriteRomByte(uint32_t index, uint8_t value);
    uint8_t EmuReadRomByte(uint32_t index);
    /* Work RAM byte at 68000 address 0xFF0000 + index, without side effects. */
    uint8_t EmuReadWorkRam(uint32_t index);
    void EmuWriteWorkRam(uint32_t index, uint8_t value);

#ifdef __cplusplus
}
#endif
