// Gzip payloads that cost the most to inflate for their length: empty
// blocks before their content (the game wire's tests and benchmarks).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace servertest
{
// Gzip of `content` after empty blocks until it is about `size` bytes long:
// of fixed codes (ten bits each, which make nothing: the most bytes read for
// the least made), or each with codes of its own (twelve bytes each, which a
// server must build tables for).
inline std::string EmptyBlocksGzip(const std::string& content, size_t size, bool ownCodes = false)
{
    std::string out = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, '\xff'};
    const size_t tail = 5 + content.size() + 8 + 2; // the stored last block, the trailer, the last bits
    uint32_t bits = 0;
    int count = 0;
    // Fields go low bit first; codes high bit first.
    auto put = [&](uint32_t value, int n) {
        bits |= value << count;
        count += n;
        while (count >= 8)
        {
            out += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    auto code = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) put(value >> i & 1, 1);
    };
    if (!ownCodes)
        // Not last (0), fixed codes (01, low bit first), the end of the block (code 256: seven zero bits).
        while (out.size() + tail < size) put(0b0000000'01'0, 10);
    while (ownCodes && out.size() + tail + 12 < size)
    {
        // Not last, codes of its own (10); 257 literal and length codes, one distance code, 18 code length codes.
        put(0b10'0, 3);
        put(0, 5);
        put(0, 5);
        put(14, 4);
        // Code lengths of the code length alphabet, in its order: 18 one bit, 0 and 1 two bits.
        static const int kOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        for (int symbol : kOrder) put(symbol == 18 ? 1 : symbol == 0 || symbol == 1 ? 2 : 0, 3);
        // 256 zero lengths (18: 138 of them, then 118), the end of the block's length 1, the distance code's 0.
        code(0, 1);
        put(138 - 11, 7);
        code(0, 1);
        put(118 - 11, 7);
        code(0b11, 2);
        code(0b10, 2);
        code(0, 1); // the end of the block, the code's one symbol
    }
    put(0b00'1, 3); // the last block, stored
    if (count) put(0, 8 - count);
    const uint16_t length = uint16_t(content.size());
    for (uint16_t v : {length, uint16_t(~length)}) out += {char(v & 0xff), char(v >> 8)};
    out += content;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    for (uint32_t v : {crc, uint32_t(content.size())})
        for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xff);
    return out;
}
} // namespace servertest
