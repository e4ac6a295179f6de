// The colour value types of the script API: Color (four floats, never clamped)
// and Color32 (four bytes r, g, b, a in memory order, as vertex streams take them).
#pragma once

#include <cstdint>

#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Color
{
    float r, g, b, a;

    static Color Make(float r, float g, float b) { return {r, g, b, 1.0f}; }
    static Color get_red() { return {1, 0, 0, 1}; }
    static Color get_green() { return {0, 1, 0, 1}; }
    static Color get_white() { return {1, 1, 1, 1}; }
    static Color get_black() { return {0, 0, 0, 1}; }
    // A slightly warm yellow and not {1, 1, 0}: the constants are 235/255 for green and 4/255 for
    // blue.
    static Color get_yellow() { return {1, 0.921568632f, 0.0156862754f, 1}; }
    static Color get_grey() { return {0.5f, 0.5f, 0.5f, 1}; }
    // Black with zero alpha, so blending from it also darkens: halfway to white gives {0.5, 0.5,
    // 0.5, 0.5}, not half-transparent white.
    static Color get_transparent() { return {0, 0, 0, 0}; }

    // Only t is clamped, so there is no extrapolation past either end, yet channels outside 0..1
    // blend as they are. From 1 to 3 at t = 0.5 a channel gives 2.
    static Color Lerp(Color a, Color b, float t)
    {
        t = Mathf::Clamp01(t);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    // The weights add up to 1, so white gives about 1 and pure green 0.587. Alpha takes no part,
    // and the channels are weighted as stored, without a gamma conversion.
    float get_luminance() const { return (r * 0.299f + g * 0.587f) + b * 0.114f; }
    // Alpha is copied unchanged, here and in get_asGamma: the curve applies to the colour channels
    // alone.
    Color get_asLinear() const
    {
        return {Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a};
    }
    Color get_asGamma() const
    {
        return {Mathf::LinearToGammaSpace(r), Mathf::LinearToGammaSpace(g), Mathf::LinearToGammaSpace(b), a};
    }
    float get_maxChannel() const { return Mathf::Max(Mathf::Max(r, g), b); }
    Vector4 ToVector4() const { return {r, g, b, a}; }
    // Hashing and operator== both go through ToVector4, so the two work on the same four floats.
    int32_t GetHashCode() const { return ToVector4().GetHashCode(); }
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    friend Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    friend Color operator*(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a * f}; }
    friend Color operator*(float f, Color c) { return c * f; }
    friend bool operator==(Color x, Color y) { return x.ToVector4() == y.ToVector4(); }
    friend bool operator!=(Color x, Color y) { return !(x == y); }
};

struct Color32
{
    uint8_t r, g, b, a;

    // Each channel clamped to 0..1, times 255, truncated; NaN gives 0.
    static Color32 FromColor(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }
    // Dividing by 255 and not 256 makes the byte 255 come back as exactly 1.
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    // Always between the two ends: the step is taken from the signed difference.
    static Color32 Lerp(Color32 x, Color32 y, float t)
    {
        t = Mathf::Clamp01(t);
        // The difference is taken as int32_t so that it can be negative: from 200 to 100 at t =
        // 0.5 gives 200 - 50 = 150. The sum is truncated, so 0 to 255 at 0.5 gives 127.
        auto mix = [t](uint8_t from, uint8_t to) { return uint8_t(int32_t(float(from) + t * float(int32_t(to) - int32_t(from)))); };
        return {mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), mix(x.a, y.a)};
    }
    ScriptRuntime::String* ToString() const;

private:
    static uint8_t Channel(float value)
    {
        const float v = Mathf::Clamp01(value) * 255.0f;
        // A NaN is the one value not equal to itself, and it has to be caught before the cast,
        // because converting NaN to an integer is undefined. For an ordinary input, 0.5 becomes
        // 127.5 and then 127.
        return v == v ? uint8_t(int32_t(v)) : 0;
    }
};
static_assert(sizeof(Color32) == 4, "four bytes, r lowest");
} // namespace VororEngine
