#pragma once

#include <cstdint>
#include "Runtime/Math/Color.h"

struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

// Four evaluations side by side, one array per channel.
struct GradientLanes
{
    float r[4], g[4], b[4], a[4];
};

// A gradient reduced for batched byte lookups: the key times (padded to a
// multiple of four with 1.0), the colour at each, and 1 / the span before each.
struct OptimizedGradient
{
    ColorRGBA32 colors[16];
    float times[16];
    float invDeltas[16];
    int32_t count;
};

// Up to eight colour keys and eight alpha keys sharing one colour array;
// key times are fractions of 65535.
class Gradient
{
public:
    enum Mode { kBlend = 0, kFixed = 1 };
    enum { kMaxKeys = 8 };

    Gradient();

    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void ValidateColorKeys();
    void ValidateAlphaKeys();
    // The colour (red, green, blue) or alpha of one key, its time and the counts kept.
    void SetColorKeyValue(int index, const ColorRGBAf& color);
    void SetAlphaKeyValue(int index, float alpha);
    void FillOptimized(OptimizedGradient& table) const;

    // Four parameters at once in blend or fixed mode, whatever the gradient's own mode.
    void Evaluate4(const float times[4], GradientLanes& out) const;
    void Evaluate4Fixed(const float times[4], GradientLanes& out) const;
    // The scalar form of both, which the four-lane code must match bit for bit.
    void Evaluate4Reference(bool fixed, const float times[4], GradientLanes& out) const;
    // Four times at once, each channel clamped to [0, 1] and converted to a byte:
    // in blend mode, in fixed mode, and in the gradient's own mode.
    void Evaluate4ToBytes(const float times[4], ColorRGBA32 out[4]) const;
    void Evaluate4FixedToBytes(const float times[4], ColorRGBA32 out[4]) const;
    void Evaluate4ToBytesByMode(const float times[4], ColorRGBA32 out[4]) const;
    ColorRGBA32 EvaluateColor32(float time) const;
    ColorRGBAf Evaluate(float time) const;

    int GetColorKeyCount() const { return m_NumColorKeys; }
    int GetAlphaKeyCount() const { return m_NumAlphaKeys; }
    const ColorRGBAf& GetKey(int i) const { return m_Keys[i]; }
    uint16_t GetColorTime(int i) const { return m_ColorSpaceTime[i]; }
    uint16_t GetAlphaTime(int i) const { return m_AlphaTime[i]; }
    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }

    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeys[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(2);
        bool byteKeys = false;
        // JSON text carries no stored version, so only the stored-form readers ask.
        if constexpr (TransferFunction::IsReading() && requires { transfer.IsOldVersion(1); })
            byteKeys = transfer.IsOldVersion(1);
        for (int i = 0; i < kMaxKeys; ++i)
        {
            if (!byteKeys)
            {
                transfer.Transfer(m_Keys[i], kKeys[i]);
                continue;
            }
            // The first form kept 8 bits per channel.
            ColorRGBA32 key;
            transfer.Transfer(key, kKeys[i]);
            m_Keys[i] = ColorRGBAf(key.r / 255.0f, key.g / 255.0f, key.b / 255.0f, key.a / 255.0f);
        }
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_ColorSpaceTime[i], kColorTimes[i]);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_AlphaTime[i], kAlphaTimes[i]);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // Stored counts past the key arrays would read outside them.
            if (m_NumColorKeys > kMaxKeys)
                m_NumColorKeys = kMaxKeys;
            if (m_NumAlphaKeys > kMaxKeys)
                m_NumAlphaKeys = kMaxKeys;
            ValidateColorKeys();
            ValidateAlphaKeys();
        }
    }

private:
    void EvaluateAll(bool fixed, const float p[4], GradientLanes& out) const;

    ColorRGBAf m_Keys[kMaxKeys];
    uint16_t m_ColorSpaceTime[kMaxKeys];
    uint16_t m_AlphaTime[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};
