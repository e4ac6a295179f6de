// The cartridge's two-wire serial EEPROM: clock (SCL) and data (SDA) lines set
// by 68000 writes into the cartridge range, data out read back as bit 0.
#pragma once

#include <cstdint>

struct Eeprom
{
    int32_t kind; // 0: 7-bit word address (128 bytes); 1, 2: device byte + 8-bit address (256 bytes)
    uint8_t* storage;
    int32_t storageSize;
    int32_t wordAddress;
    int32_t deviceByte;
    int32_t bitCounter; // 0..8
    int32_t sdaLevel;
    int32_t sdaIn, sdaOut, sclPrev, sclIn; // SCL 0 or 2, SDA 0 or 1
    int32_t readFlag;
    int32_t busState; // 3 idle after init, 1 started, 2 stopped
    uint8_t data;
    uint8_t addressReceived, deviceReceived;
};

// kind: 0 for save-chip type 2, 1 for type 3, 2 for type 4. The storage
// belongs to the caller; bytes past storageSize read as 0xFF and are not written.
void eepromInit(Eeprom* e, int kind, uint8_t* storage, int storageSize);
// New line levels: scl 0 or 2, sda 0 or 1.
void eepromClock(Eeprom* e, int scl, int sda);
int eepromDataOut(const Eeprom* e);
