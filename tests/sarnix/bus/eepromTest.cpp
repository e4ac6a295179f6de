// The two-wire save chip driven line by line as a 68000 program would.
#include <gtest/gtest.h>

#include <vector>

#include "sarnix/bus/eeprom.h"

namespace
{

// Bit-level bus master for the tests.
struct Master
{
    Eeprom chip{};
    std::vector<uint8_t> storage;

    Master(int kind, int size) : storage(size_t(size), 0) { eepromInit(&chip, kind, storage.data(), size); }

    void lines(int scl, int sda) { eepromClock(&chip, scl ? 2 : 0, sda); }
    void start()
    {
        lines(0, 1);
        lines(1, 1);
        lines(1, 0);
        lines(0, 0);
    }
    void stop()
    {
        lines(0, 0);
        lines(1, 0);
        lines(1, 1);
    }
    // One clock: data set while SCL is low, sampled on the rising edge.
    int bit(int value)
    {
        lines(0, value);
        lines(1, value);
        int out = eepromDataOut(&chip);
        lines(0, value);
        return out;
    }
    // Eight bits, most significant first, then the acknowledge slot; returns the ack seen.
    int sendByte(int value)
    {
        for (int i = 7; i >= 0; --i)
            bit((value >> i) & 1);
        return bit(1);
    }
    // Eight bits read back (the chip drives SDA), then our acknowledge (0 = more).
    int readByte(int ack)
    {
        int value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 1) | bit(1);
        bit(ack);
        return value;
    }
};

TEST(Eeprom, InitialLines)
{
    Master m(0, 128);
    EXPECT_EQ(eepromDataOut(&m.chip), 1);
    EXPECT_EQ(m.chip.busState, 3);
}

struct WriteCase
{
    const char* name;
    int kind;
    int start;
    std::vector<uint8_t> bytes;
    std::vector<int> addresses; // where each byte lands
};

class EepromWrites : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(EepromWrites, StoreWithinThePage)
{
    const WriteCase& c = GetParam();
    Master m(c.kind, c.kind == 0 ? 128 : 256);
    m.start();
    if (c.kind == 0)
    {
        EXPECT_EQ(m.sendByte(c.start << 1 | 0), 0);
    }
    else
    {
        EXPECT_EQ(m.sendByte(0xA0), 0);
        EXPECT_EQ(m.sendByte(c.start), 0);
    }
    for (uint8_t b : c.bytes)
        EXPECT_EQ(m.sendByte(b), 0);
    m.stop();
    std::vector<uint8_t> expected(m.storage.size(), 0);
    for (size_t i = 0; i < c.bytes.size(); ++i)
        expected[size_t(c.addresses[i])] = c.bytes[i];
    EXPECT_EQ(m.storage, expected);
    EXPECT_EQ(m.chip.wordAddress, 0); // a stop resets the word address
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EepromWrites,
    ::testing::Values(WriteCase{"OneByteAt5", 0, 5, {0x5A}, {5}},
                      WriteCase{"FiveBytesWrapInPage", 0, 2, {1, 2, 3, 4, 5}, {2, 3, 0, 1, 2}},
                      WriteCase{"HighAddress", 0, 0x7E, {9, 8}, {0x7E, 0x7F}},
                      WriteCase{"Kind1OneByte", 1, 0xC5, {0x77}, {0xC5}},
                      WriteCase{"Kind2PageWrap", 2, 0xFE, {1, 2, 3}, {0xFE, 0xFF, 0xFC}}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(Eeprom, Kind0ReadsSequentially)
{
    Master m(0, 128);
    for (int i = 0; i < 128; ++i)
        m.storage[size_t(i)] = uint8_t(i * 3 + 1);
    m.start();
    m.sendByte(0x7F << 1 | 1); // read from 0x7F
    EXPECT_EQ(m.readByte(0), m.storage[0x7F]);
    EXPECT_EQ(m.readByte(0), m.storage[0]); // the address wraps at 128
    EXPECT_EQ(m.readByte(1), m.storage[1]);
    m.stop();
}

TEST(Eeprom, Kind1RandomRead)
{
    Master m(1, 256);
    m.storage[0x40] = 0x5C; // bit 7 clear: the first byte's top bit is never shown
    m.storage[0x41] = 0xA5;
    m.start();
    m.sendByte(0xA0);
    m.sendByte(0x40);
    m.start(); // repeated start keeps the word address
    m.sendByte(0xA1);
    // The data bits come out one slot early: bit (6 - b) at clock b, the next byte's bit 7 at the ack.
    int first = 0;
    for (int i = 0; i < 7; ++i)
        first = (first << 1) | m.bit(1);
    EXPECT_EQ(first, 0x5C & 0x7F);
    m.bit(1);
    EXPECT_EQ(m.bit(0), 1); // ack slot shows bit 7 of 0xA5
    m.stop();
}

TEST(Eeprom, StorageSmallerThanTheChipIsNeverOverrun)
{
    Master m(1, 16); // a 16-byte buffer for a 256-byte chip: the sanitizer build checks the bounds
    m.start();
    m.sendByte(0xA0);
    m.sendByte(0x80);
    m.sendByte(0x11);
    m.start();
    m.sendByte(0xA1);
    int value = 0;
    for (int i = 0; i < 7; ++i)
        value = (value << 1) | m.bit(1);
    EXPECT_EQ(value, 0x7F); // missing bytes read as 0xFF
    m.stop();
    EXPECT_EQ(m.storage, std::vector<uint8_t>(16, 0));
}

} // namespace
