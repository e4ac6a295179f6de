#pragma once

// Channel layouts of the per-pixel formats, shared by the blitters and pixel access.

#include <cstdint>

enum { kPixelChannelR, kPixelChannelG, kPixelChannelB, kPixelChannelA };

// Channel layout of one format. Integer formats: bit count and shift of each
// channel in the pixel read as a little-endian integer. Float and half
// formats: the component index of each channel, -1 when absent.
struct PixelFormatDesc
{
    enum Kind : uint8_t { kUnknown, kInteger, kFloat, kHalf };
    Kind kind;
    uint8_t bytes;
    uint8_t bits[4];
    uint8_t shift[4];
    int8_t index[4];
    constexpr uint32_t Mask(int ch) const { return bits[ch] ? ((1u << bits[ch]) - 1u) << shift[ch] : 0u; }
};

constexpr PixelFormatDesc DescribePixelFormat(int format)
{
    typedef PixelFormatDesc D;
    switch (format)
    {
    case 1: return { D::kInteger, 1, { 0, 0, 0, 8 }, { 0, 0, 0, 0 }, {} };
    case 2: return { D::kInteger, 2, { 4, 4, 4, 4 }, { 8, 4, 0, 12 }, {} };
    case 3: return { D::kInteger, 3, { 8, 8, 8, 0 }, { 0, 8, 16, 0 }, {} };
    case 4: return { D::kInteger, 4, { 8, 8, 8, 8 }, { 0, 8, 16, 24 }, {} };
    case 5: return { D::kInteger, 4, { 8, 8, 8, 8 }, { 8, 16, 24, 0 }, {} };
    case 7: return { D::kInteger, 2, { 5, 6, 5, 0 }, { 11, 5, 0, 0 }, {} };
    case 8: return { D::kInteger, 3, { 8, 8, 8, 0 }, { 16, 8, 0, 0 }, {} };
    case 13: return { D::kInteger, 2, { 4, 4, 4, 4 }, { 12, 8, 4, 0 }, {} };
    case 14: return { D::kInteger, 4, { 8, 8, 8, 8 }, { 16, 8, 0, 24 }, {} };
    case 62: return { D::kInteger, 2, { 8, 8, 0, 0 }, { 0, 8, 0, 0 }, {} };
    case 63: return { D::kInteger, 1, { 8, 0, 0, 0 }, { 0, 0, 0, 0 }, {} };
    case 18: return { D::kFloat, 4, {}, {}, { 0, -1, -1, -1 } };
    case 19: return { D::kFloat, 8, {}, {}, { 0, 1, -1, -1 } };
    case 23: return { D::kFloat, 12, {}, {}, { 0, 1, 2, -1 } };
    case 20: case 1000: return { D::kFloat, 16, {}, {}, { 0, 1, 2, 3 } };
    case 6: return { D::kFloat, 16, {}, {}, { 1, 2, 3, 0 } };
    case 15: return { D::kHalf, 2, {}, {}, { 0, -1, -1, -1 } };
    case 16: return { D::kHalf, 4, {}, {}, { 0, 1, -1, -1 } };
    case 17: return { D::kHalf, 8, {}, {}, { 0, 1, 2, 3 } };
    default: return { D::kUnknown, 0, {}, {}, {} };
    }
}

// Looked up once per blit; built once.
inline const PixelFormatDesc& GetPixelFormatDesc(int format)
{
    static const struct Table
    {
        PixelFormatDesc entries[64];
        PixelFormatDesc internal;
        Table()
        {
            for (int f = 0; f < 64; ++f)
                entries[f] = DescribePixelFormat(f);
            internal = DescribePixelFormat(1000);
        }
    } table;
    static const PixelFormatDesc unknown = DescribePixelFormat(0);
    if (format >= 0 && format < 64)
        return table.entries[format];
    return format == 1000 ? table.internal : unknown;
}

