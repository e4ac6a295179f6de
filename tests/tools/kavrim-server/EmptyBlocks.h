// Gzip payloads that cost the most to inflate for their length: empty
// blocks before their content (the game wire's tests and benchmarks).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace servertest
{
// Gzip of `content` after empty blocks of fixed codes (ten bits each, which
// make nothing) until it is `size` bytes long: the most work a payload of
// that size can cost to inflate.
inline std::string EmptyBlocksGzip(const std::string& content, size_t size)
{
    std::string out = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, '\xff'};
    const size_t tail = 5 + content.size() + 8 + 2; // the stored last block, the trailer, the last bits
    uint32_t bits = 0;
    int count = 0;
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
    // Not last (0), fixed codes (01, low bit first), the end of the block (code 256: seven zero bits).
    while (out.size() + tail < size) put(0b0000000'01'0, 10);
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
