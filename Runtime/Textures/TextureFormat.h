#pragma once

// The texture-format numbering. The numbers are stored in serialized files and
// passed to the graphics device, so they never change. Header-only: the image
// operations, the decoders and the device layer all read this one table.

#include <cstdint>

enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_Other = 60,
    kTexFormatETC_RGBA8_Other = 61,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatCount = 64,
    // Engine-internal per-pixel format of the image operations (four floats, RGBA).
    kTexFormatInternalRGBAFloat = 1000,
};

constexpr int kNoTextureFormat = -1; // read as ARGB32 where a format is asked of an empty texture

constexpr int32_t TextureFormatBytesPerPixel(int format)
{
    switch (format)
    {
    case 1: case 63: return 1;
    case 2: case 7: case 9: case 13: case 15: case 21: case 62: return 2;
    case 3: case 8: return 3;
    case 4: case 5: case 14: case 16: case 18: case 22: return 4;
    case 17: case 19: return 8;
    case 23: return 12;
    case 6: case 20: case 1000: return 16;
    default: return 0;
    }
}

constexpr bool IsCompressedTextureFormat(int f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59);
}
constexpr bool IsPVRTCTextureFormat(int f) { return f >= 30 && f <= 33; }
constexpr bool IsETCTextureFormat(int f) { return f == 34 || (f >= 45 && f <= 47); }
constexpr bool IsASTCTextureFormat(int f) { return f >= 48 && f <= 59; }
constexpr bool IsCrunchTextureFormat(int f) { return f == 28 || f == 29; }
// Dimensions of these formats are rounded to multiples of 4.
constexpr bool IsBlock4x4TextureFormat(int f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 29) || (f >= 34 && f <= 36) || (f >= 41 && f <= 47);
}
constexpr int GetTextureFormatBlockSize(int f) { return IsBlock4x4TextureFormat(f) ? 4 : 1; }
// Side of an ASTC block in pixels (4, 5, 6, 8, 10, 12), 0 for other formats.
constexpr int ASTCBlockSide(int f)
{
    constexpr int kSides[6] = { 4, 5, 6, 8, 10, 12 };
    return IsASTCTextureFormat(f) ? kSides[(f - 48) % 6] : 0;
}
constexpr bool IsValidTextureFormat(int f) { return (f >= 1 && f <= 27) || (f >= 30 && f <= 36) || (f >= 41 && f <= 63); }
// Creation asks the device about these only.
constexpr bool IsDeviceCheckedTextureFormat(int f) { return f >= 15 && f <= 22; }
constexpr bool IsHalfTextureFormat(int f) { return f >= 15 && f <= 17; }
constexpr bool IsFloatTextureFormat(int f) { return f == 6 || (f >= 18 && f <= 20) || f == 23; }
constexpr bool IsHDRTextureFormat(int f) { return f == 6 || (f >= 15 && f <= 20) || f == 22 || f == 23 || f == 24; }
constexpr bool HasAlphaTextureFormat(int f)
{
    switch (f)
    {
    case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17: case 20: case 25:
    case 31: case 33: case 36: case 46: case 47: case 61:
        return true;
    default:
        return f >= 54 && f <= 59;
    }
}
constexpr int32_t TextureFormatRowBytes(int width, int format) { return width * TextureFormatBytesPerPixel(format); }
// Spare bytes after every pixel buffer, so per-pixel readers may fetch a whole word at the last pixel.
constexpr int32_t TextureFormatTailBytes(int format) { return IsCompressedTextureFormat(format) ? 0 : TextureFormatBytesPerPixel(format); }
// The format an empty texture reports.
constexpr int EffectiveTextureFormat(int format) { return format == kNoTextureFormat ? int(kTexFormatARGB32) : format; }
