// Byte helpers shared by the online tests and benchmarks: hex texts, gzip
// data made with zlib, and a byte vector DamagedBytes.h can damage.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace onlinetest
{
using Bytes = std::vector<uint8_t>;

// "0f 03 0a" -> bytes; spaces are ignored.
inline Bytes Hex(std::string_view text)
{
    Bytes out;
    int high = -1;
    for (char c : text)
    {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (high < 0) high = v;
        else
        {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; ++i)
    {
        if (i) s += ' ';
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 15];
    }
    return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One gzip member holding `content`.
inline Bytes Gzip(const Bytes& content, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&z, uLong(content.size())) + 32);
    z.next_in = const_cast<Bytef*>(content.data());
    z.avail_in = uInt(content.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// zlib's own wrapper around the same content (what uncompress reads).
inline Bytes Zlib(const Bytes& content)
{
    uLongf size = compressBound(uLong(content.size()));
    Bytes out(size);
    if (compress(out.data(), &size, content.data(), uLong(content.size())) != Z_OK) throw std::runtime_error("compress");
    out.resize(size);
    return out;
}

// A byte vector with the member DamagedBytes.h's helper resizes through.
struct DamageableBytes : Bytes
{
    using Bytes::Bytes;
    DamageableBytes(const Bytes& b) : Bytes(b) {}
    void resize_uninitialized(size_t n) { resize(n); }
};

// A reproducible text of mixed content that compresses like real payloads do.
inline Bytes SamplePayload(size_t size, uint32_t seed)
{
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        out[i] = (x >> 24) % 3 == 0 ? uint8_t(x >> 16) : uint8_t('a' + (i / 7) % 13);
    }
    return out;
}
} // namespace onlinetest
