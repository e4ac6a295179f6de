#pragma once

// The particle system's colour parameter: one colour, one gradient, two
// colours, two gradients, or one gradient sampled at the particle's random
// value. Gradients are made on first use and kept for the record's life.

#include <cstdint>
#include <initializer_list>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"

enum MinMaxGradientMode : uint16_t
{
    kMinMaxGradientSingleColor = 0,
    kMinMaxGradientSingleGradient = 1,
    kMinMaxGradientRandomBetweenColors = 2,
    kMinMaxGradientRandomBetweenGradients = 3,
    kMinMaxGradientRandomColorFromGradient = 4,
};

class MinMaxGradient;

// One of the four evaluators, chosen once per batch by the gradients' blend or fixed modes.
typedef void (*MinMaxGradientEvaluate4)(const MinMaxGradient& gradient, const float times[4], const float randoms[4], ColorRGBA32 out[4]);

class MinMaxGradient
{
public:
    MinMaxGradient() = default;
    ~MinMaxGradient();
    MinMaxGradient(const MinMaxGradient&) = delete;
    MinMaxGradient& operator=(const MinMaxGradient&) = delete;

    // Both colours white, existing gradients back to the default, then SetMode.
    void Reset(uint16_t mode);
    // Creates the gradients the mode uses; never frees one.
    void SetMode(uint16_t mode);
    Gradient& GetOrCreateMaxGradient();
    Gradient& GetOrCreateMinGradient();

    // A stored mode outside the five is read as a single colour: no gradient
    // need exist for it.
    uint16_t GetMode() const { return minMaxState <= kMinMaxGradientRandomColorFromGradient ? minMaxState : uint16_t(kMinMaxGradientSingleColor); }
    bool UsesMaxGradient() const { return ((0x1Au >> GetMode()) & 1u) != 0; }
    bool UsesMinGradient() const { return GetMode() == kMinMaxGradientRandomBetweenGradients; }

    // Fills the byte lookup of each gradient the mode uses (max into the first).
    void BuildOptimized(OptimizedGradient& max, OptimizedGradient& min) const;

    // Four colours for four times and random values: the SSE2 evaluator for
    // the current gradient modes, and the scalar form the evaluators must match.
    MinMaxGradientEvaluate4 SelectEvaluate4() const;
    void Evaluate4(const float times[4], const float randoms[4], ColorRGBA32 out[4]) const { SelectEvaluate4()(*this, times, randoms, out); }
    void Evaluate4Reference(const float times[4], const float randoms[4], ColorRGBA32 out[4]) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Gradient* minGradient = nullptr;
    Gradient* maxGradient = nullptr;
    ColorRGBAf minColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf maxColor = ColorRGBAf(1, 1, 1, 1);
    uint16_t minMaxState = kMinMaxGradientSingleColor;
};

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    bool byteColors = false;
    if constexpr (TransferFunction::IsReading())
        byteColors = transfer.IsVersionAtMost(1);
    if (byteColors)
    {
        // The first form kept 8 bits per channel; a missing one reads as opaque white.
        for (ColorRGBAf* color : {&minColor, &maxColor})
        {
            ColorRGBA32 bytes(255, 255, 255, 255);
            transfer.Transfer(bytes, color == &minColor ? "minColor" : "maxColor");
            *color = ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
        }
    }
    else
    {
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        SetMode(minMaxState);
    // Gradients the mode does not use go through this stand-in: written as
    // the default, read and discarded.
    Gradient unused;
    if constexpr (TransferFunction::IsReading())
    {
        transfer.Transfer(UsesMaxGradient() ? GetOrCreateMaxGradient() : unused, "maxGradient");
        transfer.Transfer(UsesMinGradient() ? GetOrCreateMinGradient() : unused, "minGradient");
    }
    else
    {
        transfer.Transfer(UsesMaxGradient() && maxGradient ? *maxGradient : unused, "maxGradient");
        transfer.Transfer(UsesMinGradient() && minGradient ? *minGradient : unused, "minGradient");
    }
}
