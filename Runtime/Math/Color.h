#pragma once

#include <cstdint>

struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() : r(0), g(0), b(0), a(0) {}
    ColorRGBAf(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const ColorRGBAf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

// Bytes r, g, b, a in that memory order.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    ColorRGBA32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const ColorRGBA32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    // Stored as one word with r in the low byte, so a byte-swapped file keeps its channels.
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t rgba = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
        transfer.Transfer(rgba, "rgba");
        r = uint8_t(rgba);
        g = uint8_t(rgba >> 8);
        b = uint8_t(rgba >> 16);
        a = uint8_t(rgba >> 24);
    }
};

// Clamped to 0…1 (not above 0, NaN included, gives 0), scaled to 255, plus 0.5, truncated.
uint8_t NormalizedToByte(float v);
ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c);

// sRGB transfer curve inside 0…1; above 1 a plain 2.2 power, so HDR values keep growing.
float GammaToLinearSpace(float c);
float LinearToGammaSpace(float c);

ColorRGBAf ColorTemperatureToRGB(float kelvin);
// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the named colours (ASCII
// case ignored); out is white on entry and stays so when the text is refused.
bool TryParseHtmlColor(const char* text, ColorRGBA32& out);
// 0 gamma, 1 linear, −1 without player settings.
int GetActiveColorSpace();
// The player settings' module, above this one, says how their colour space is read.
void SetColorSpaceReader(int (*reader)(const void* playerSettings));
