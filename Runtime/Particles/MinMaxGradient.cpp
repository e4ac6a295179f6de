/*
 * Evaluates a colour parameter for four particles at once into 8-bit colours and manages the two
 * gradients behind it. Gradients come into being through SetMode or the GetOrCreate methods;
 * evaluation is const, creates nothing and falls back to a default gradient. SelectEvaluate4 reads
 * the gradients' blend or fixed state and returns one template instance, which then switches on
 * the mode at each call. The SSE2 and the scalar mixing give the same bytes, so a change to one
 * has to be made in the other too.
 */
#include "Runtime/Particles/MinMaxGradient.h"

#include <cstring>
#include <emmintrin.h>
#include "Runtime/Allocator/MemoryManager.h"

MinMaxGradient::~MinMaxGradient()
{
    // The record owns both gradients; the GetOrCreate methods allocate them under this same label.
    DeleteWithLabel(minGradient, kMemParticles);
    minGradient = nullptr;
    DeleteWithLabel(maxGradient, kMemParticles);
    maxGradient = nullptr;
}

void MinMaxGradient::Reset(uint16_t mode)
{
    minColor = maxColor = ColorRGBAf(1, 1, 1, 1);
    // Assigning through the pointer keeps the allocation, so references handed out earlier by the
    // GetOrCreate methods stay valid across a reset.
    if (minGradient)
        *minGradient = Gradient();
    if (maxGradient)
        *maxGradient = Gradient();
    SetMode(mode);
}

void MinMaxGradient::SetMode(uint16_t mode)
{
    // Stored before the two tests below, which read it through GetMode. A value outside the five
    // modes is kept as given but counts as a single colour, so it creates no gradient.
    minMaxState = mode;
    if (UsesMaxGradient())
        GetOrCreateMaxGradient();
    if (UsesMinGradient())
        GetOrCreateMinGradient();
}

Gradient& MinMaxGradient::GetOrCreateMaxGradient()
{
    if (maxGradient == nullptr)
        maxGradient = VR_NEW(Gradient, kMemParticles)();
    return *maxGradient;
}

Gradient& MinMaxGradient::GetOrCreateMinGradient()
{
    if (minGradient == nullptr)
        minGradient = VR_NEW(Gradient, kMemParticles)();
    return *minGradient;
}

void MinMaxGradient::BuildOptimized(OptimizedGradient& max, OptimizedGradient& min) const
{
    // If the mode uses a gradient that does not exist, its output is left untouched rather than
    // filled with a default.
    if (UsesMaxGradient() && maxGradient)
        maxGradient->FillOptimized(max);
    if (UsesMinGradient() && minGradient)
        minGradient->FillOptimized(min);
}

namespace
{
    void ColorTo4(const ColorRGBAf& color, ColorRGBA32 out[4])
    {
        const ColorRGBA32 c = ToColorRGBA32(color);
        for (int l = 0; l < 4; ++l)
            out[l] = c;
    }

    void GradientToBytes(const Gradient* gradient, bool fixed, const float times[4], ColorRGBA32 out[4])
    {
        // Stands in for a gradient that the mode reads but nobody made. IsFixed gives false for
        // null, so the default goes through the blending evaluator.
        static const Gradient kDefault;
        const Gradient& g = gradient ? *gradient : kDefault;
        if (fixed)
            g.Evaluate4FixedToBytes(times, out);
        else
            g.Evaluate4ToBytes(times, out);
    }

    int MixWeight(float r)
    {
        // NaN and values outside [0, 1] would make the fixed-point weight leave 0…255.
        return r > 0.0f ? int((r < 1.0f ? r : 1.0f) * 255.0f) : 0;
    }

    // a + floor(((b − a)·w + 128) / 256), written as (a·(256 − w) + b·w + 128) / 256
    // so every term stays unsigned below 2^16: eight 16-bit lanes per register.
    void Mix4(const ColorRGBA32 a[4], const ColorRGBA32 b[4], const float randoms[4], ColorRGBA32 out[4])
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        // A random value of 0.5 gives int(127.5) = 127 and 1 gives 255. The weight stops short of
        // 256, so at a random value of 1 a channel going from 0 to 255 ends at 254.
        const int w[4] = {MixWeight(randoms[0]), MixWeight(randoms[1]), MixWeight(randoms[2]), MixWeight(randoms[3])};
        // Each weight fills the four channel lanes of one colour: the low unpack below widens
        // colours 0 and 1, the high one 2 and 3.
        const __m128i wLow = _mm_setr_epi16(short(w[0]), short(w[0]), short(w[0]), short(w[0]), short(w[1]), short(w[1]), short(w[1]), short(w[1]));
        const __m128i wHigh = _mm_setr_epi16(short(w[2]), short(w[2]), short(w[2]), short(w[2]), short(w[3]), short(w[3]), short(w[3]), short(w[3]));
        const __m128i full = _mm_set1_epi16(256);
        const __m128i half = _mm_set1_epi16(128);
        auto mix = [&](__m128i a16, __m128i b16, __m128i w16) {
            // The sum is at most 255 · 256 + 128 = 65408, so the wrapping 16-bit operations lose
            // nothing. The shift must be the logical one, because sums from 32768 up have the sign
            // bit set. With a = 100, b = 200, w = 127: 38428 / 256 gives 150.
            __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a16, _mm_sub_epi16(full, w16)), _mm_mullo_epi16(b16, w16));
            return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
        };
        const __m128i low = mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), wLow);
        const __m128i high = mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), wHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
    }

    void Mix4Reference(const ColorRGBA32 a[4], const ColorRGBA32 b[4], const float randoms[4], ColorRGBA32 out[4])
    {
        for (int l = 0; l < 4; ++l)
        {
            const int w = MixWeight(randoms[l]);
            // Channels are reached as consecutive bytes from r on, the same layout Mix4 loads.
            const uint8_t* pa = &a[l].r;
            const uint8_t* pb = &b[l].r;
            uint8_t* po = &out[l].r;
            for (int c = 0; c < 4; ++c)
            {
                // Arithmetic shift: floor for the negative products too.
                po[c] = uint8_t(pa[c] + (((pb[c] - pa[c]) * w + 128) >> 8));
            }
        }
    }

    // The fixed flags are baked into the instance, so a function pointer picked before a gradient
    // changes between blend and fixed no longer fits it.
    template<bool MinFixed, bool MaxFixed, bool Reference>
    void Evaluate4Impl(const MinMaxGradient& g, const float times[4], const float randoms[4], ColorRGBA32 out[4])
    {
        switch (g.GetMode())
        {
        case kMinMaxGradientSingleGradient:
            GradientToBytes(g.maxGradient, MaxFixed, times, out);
            return;
        case kMinMaxGradientRandomBetweenColors:
        {
            ColorRGBA32 a[4], b[4];
            ColorTo4(g.minColor, a);
            ColorTo4(g.maxColor, b);
            Reference ? Mix4Reference(a, b, randoms, out) : Mix4(a, b, randoms, out);
            return;
        }
        case kMinMaxGradientRandomBetweenGradients:
        {
            ColorRGBA32 a[4], b[4];
            GradientToBytes(g.minGradient, MinFixed, times, a);
            GradientToBytes(g.maxGradient, MaxFixed, times, b);
            Reference ? Mix4Reference(a, b, randoms, out) : Mix4(a, b, randoms, out);
            return;
        }
        case kMinMaxGradientRandomColorFromGradient:
            // The random values take the place of the times, so a particle's colour does not move
            // with its age.
            GradientToBytes(g.maxGradient, MaxFixed, randoms, out);
            return;
        default:
            ColorTo4(g.maxColor, out);
            return;
        }
    }

    bool IsFixed(const Gradient* g)
    {
        return g != nullptr && g->GetMode() != Gradient::kBlend;
    }
}

MinMaxGradientEvaluate4 MinMaxGradient::SelectEvaluate4() const
{
    // A gradient left over from an earlier mode has no say in the choice, since the current mode
    // does not read it.
    const bool maxFixed = UsesMaxGradient() && IsFixed(maxGradient);
    const bool minFixed = UsesMinGradient() && IsFixed(minGradient);
    if (minFixed)
        return maxFixed ? &Evaluate4Impl<true, true, false> : &Evaluate4Impl<true, false, false>;
    return maxFixed ? &Evaluate4Impl<false, true, false> : &Evaluate4Impl<false, false, false>;
}

void MinMaxGradient::Evaluate4Reference(const float times[4], const float randoms[4], ColorRGBA32 out[4]) const
{
    // Must choose the instance by the same tests as SelectEvaluate4, or the two results are no
    // longer comparable.
    const bool maxFixed = UsesMaxGradient() && IsFixed(maxGradient);
    const bool minFixed = UsesMinGradient() && IsFixed(minGradient);
    if (minFixed)
        maxFixed ? Evaluate4Impl<true, true, true>(*this, times, randoms, out) : Evaluate4Impl<true, false, true>(*this, times, randoms, out);
    else
        maxFixed ? Evaluate4Impl<false, true, true>(*this, times, randoms, out) : Evaluate4Impl<false, false, true>(*this, times, randoms, out);
}
