#include "sarnix/bus/eeprom.h"

#include "sarnix/EmuAssert.h"

namespace
{

uint8_t loadByte(const Eeprom& e, int address)
{
    return address < e.storageSize ? e.storage[address] : 0xFF;
}

void storeByte(Eeprom& e, int address, uint8_t value)
{
    if (address < e.storageSize) e.storage[address] = value;
}

// The next address inside the current 4-byte page.
int pageAdvance(int address, int mask)
{
    return (address & (mask & ~3)) | ((address + 1) & 3);
}

// The first byte after a start: seven bits into `target`, the read/write
// bit, then the acknowledge, which sets `received`.
void headerBit(Eeprom& e, int bit, int32_t& target, uint8_t& received)
{
    const int b = e.bitCounter;
    if (b < 7)
    {
        target = ((target << 1) | bit) & 0x7F;
    }
    else if (b == 7)
    {
        e.readFlag = bit;
        e.data = e.readFlag ? loadByte(e, e.wordAddress) : 0;
        e.sdaOut = 0;
    }
    else
    {
        received = 1;
        e.sdaOut = 0;
    }
}

// A data byte being written: eight bits, then at the acknowledge the byte
// is stored and the address moves on within its page.
void writeDataBit(Eeprom& e, int bit, int addressMask)
{
    if (e.bitCounter < 8)
    {
        e.data = uint8_t((e.data << 1) | bit);
        return;
    }
    e.sdaOut = 0;
    storeByte(e, e.wordAddress, e.data);
    e.data = 0;
    e.wordAddress = pageAdvance(e.wordAddress, addressMask);
}

// Kind 0: the first byte is a 7-bit word address and the read/write bit.
void clockKind0(Eeprom& e, int bit)
{
    if (!e.addressReceived) return headerBit(e, bit, e.wordAddress, e.addressReceived);
    if (!e.readFlag) return writeDataBit(e, bit, 0x7F);
    const int b = e.bitCounter;
    if (b < 8)
    {
        e.sdaOut = (e.data >> (7 - b)) & 1;
    }
    else if (e.sdaIn == 0)
    {
        e.wordAddress = (e.wordAddress + 1) & 0x7F;
        e.data = loadByte(e, e.wordAddress);
    }
}

// Kinds 1 and 2: a device byte with the read/write bit, then an 8-bit word address.
void clockKind12(Eeprom& e, int bit)
{
    if (!e.deviceReceived) return headerBit(e, bit, e.deviceByte, e.deviceReceived);
    const int b = e.bitCounter;
    if (e.readFlag)
    {
        if (b < 7)
        {
            e.sdaOut = (e.data >> (6 - b)) & 1;
        }
        else if (b == 7)
        {
            e.sdaOut = 0;
        }
        else
        {
            e.wordAddress = (e.wordAddress + 1) & 0xFF;
            if (e.sdaIn == 0)
            {
                e.data = loadByte(e, e.wordAddress);
                e.sdaOut = (e.data >> 7) & 1;
            }
        }
        return;
    }
    if (e.addressReceived) return writeDataBit(e, bit, 0xFF);
    if (b < 8)
    {
        e.wordAddress = ((e.wordAddress << 1) | bit) & 0xFF;
    }
    else
    {
        e.addressReceived = 1;
        e.sdaOut = 0;
    }
}

} // namespace

void eepromInit(Eeprom* e, int kind, uint8_t* storage, int storageSize)
{
    EMU_ASSERT(e != nullptr && kind >= 0 && kind <= 2, "sarnix/bus/eeprom", "eeprom!=NULL && kind<=2");
    *e = Eeprom{};
    e->kind = kind;
    e->storage = storage;
    e->storageSize = storage && storageSize > 0 ? storageSize : 0;
    e->sdaOut = 1;
    e->busState = 3;
}

void eepromClock(Eeprom* e, int scl, int sda)
{
    e->sclIn = scl ? 2 : 0;
    e->sdaIn = sda ? 1 : 0;
    if (e->sclIn == 2 && e->sclPrev == 0 && e->busState == 1)
    {
        if (e->kind == 0)
        {
            clockKind0(*e, e->sdaLevel);
        }
        else
        {
            clockKind12(*e, e->sdaLevel);
        }
        e->bitCounter = (e->bitCounter + 1) % 9;
    }
    if (e->sclPrev == 2 && e->sclIn == 2 && e->sdaIn != e->sdaLevel)
    {
        if (e->sdaIn)
        {
            e->busState = 2;
            e->wordAddress = 0;
            e->addressReceived = 0;
        }
        else
        {
            e->busState = 1;
        }
        e->deviceReceived = 0;
        e->deviceByte = 0;
        e->bitCounter = 0;
    }
    e->sdaLevel = e->sdaIn;
    e->sclPrev = e->sclIn;
}

int eepromDataOut(const Eeprom* e)
{
    return e->sdaOut;
}
