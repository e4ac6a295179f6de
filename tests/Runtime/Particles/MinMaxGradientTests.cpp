// The colour parameter: the four-lane byte evaluation against its scalar
// form, the modes' gradient use, the byte lookup and the stored form.
#include <gtest/gtest.h>

#include <random>

#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

namespace
{
// Gives all four lanes the same input and returns the first. Depending on the mode, t or r is the
// place sampled in a gradient.
ColorRGBA32 Lane0(const MinMaxGradient& g, float t, float r)
{
    const float times[4] = {t, t, t, t}, randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    g.Evaluate4(times, randoms, out);
    return out[0];
}

// Only the colour keys are replaced. Alpha comes from the keys the gradient already has, so the
// alpha of 255 expected below rests on the default ones.
void BlackToWhite(Gradient& g)
{
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
}

TEST(MinMaxGradient, ModeCases)
{
    struct Case
    {
        uint16_t mode;
        float t, r;
        ColorRGBA32 expected;
    };
    // The blend of black and white works in bytes and falls just short of the upper colour: r =
    // 0.5 gives 127 and r = 1 gives 254, not 255.
    const Case cases[] = {
        {kMinMaxGradientRandomBetweenColors, 0.9f, 0.5f, ColorRGBA32(127, 127, 127, 255)},
        {kMinMaxGradientRandomBetweenColors, 0.9f, 1.0f, ColorRGBA32(254, 254, 254, 255)},
        {kMinMaxGradientRandomBetweenColors, 0.9f, 0.0f, ColorRGBA32(0, 0, 0, 255)},
        // Sampled at r, whatever the time.
        {kMinMaxGradientRandomColorFromGradient, 0.9f, 0.0f, ColorRGBA32(0, 0, 0, 255)},
        {kMinMaxGradientSingleGradient, 1.0f, 0.0f, ColorRGBA32(255, 255, 255, 255)},
        {kMinMaxGradientSingleColor, 0.5f, 0.5f, ColorRGBA32(255, 255, 255, 255)},
        // A stored mode past the five needs no gradient: the max colour.
        {7, 0.5f, 0.5f, ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        MinMaxGradient g;
        g.Reset(kMinMaxGradientSingleColor);
        g.minColor = ColorRGBAf(0, 0, 0, 1);
        // The mode is changed after the colours are set: SetMode makes the gradients a mode needs
        // and leaves both colours as they are.
        g.SetMode(c.mode);
        // Modes without a gradient may have a null pointer here, so it is followed only when the
        // mode uses it.
        if (g.UsesMaxGradient())
            BlackToWhite(*g.maxGradient);
        EXPECT_EQ(Lane0(g, c.t, c.r), c.expected) << c.mode << " r " << c.r;
    }
    MinMaxGradient hot;
    hot.Reset(kMinMaxGradientSingleColor);
    // 1.2 × 255 is 306, which would wrap to 50 in a byte. The colour has to be clamped first.
    hot.maxColor = ColorRGBAf(1.2f, 0, 0, 1);
    EXPECT_EQ(Lane0(hot, 0, 0).r, 255);
}

TEST(MinMaxGradient, FixedMaxGradientHoldsKeys)
{
    MinMaxGradient g;
    g.Reset(kMinMaxGradientSingleGradient);
    BlackToWhite(*g.maxGradient);
    g.maxGradient->SetMode(Gradient::kFixed);
    // Fixed mode takes the colour of the next key at or after the time: the black key at 0 for
    // time 0, the white key at 1 for time 0.4.
    EXPECT_EQ(Lane0(g, 0.0f, 0).r, 0);
    EXPECT_EQ(Lane0(g, 0.4f, 0).r, 255) << "no blending in fixed mode";
}

TEST(MinMaxGradient, SseMatchesTheScalarReference)
{
    std::mt19937 rng(3);
    // The range reaches a little past 0 and 1 on purpose, so both forms must also agree on how
    // they treat inputs outside it.
    std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
    // Modes 0 to 4 are the real ones; 5 stands for an unknown stored mode.
    for (uint16_t mode = 0; mode < 6; ++mode)
        for (int fixedBits = 0; fixedBits < 4; ++fixedBits)
        {
            MinMaxGradient g;
            g.Reset(mode);
            g.minColor = ColorRGBAf(0.1f, 0.9f, 0.3f, 0.0f);
            g.maxColor = ColorRGBAf(0.8f, 0.2f, 1.0f, 0.6f);
            // These calls make the gradients even for modes that do not use them, so the set-up is
            // the same in each round.
            Gradient& max = g.GetOrCreateMaxGradient();
            Gradient& min = g.GetOrCreateMinGradient();
            const GradientColorKey keys[3] = {{ColorRGBAf(1, 0, 0.5f, 1), 0.0f}, {ColorRGBAf(0, 1, 0.2f, 1), 0.4f}, {ColorRGBAf(0.3f, 0.3f, 1, 1), 1.0f}};
            max.SetColorKeys(keys, 3);
            // The min gradient gets only the last two keys, starting at 0.4, so the two gradients
            // differ in length and one has no key at 0.
            min.SetColorKeys(keys + 1, 2);
            // Bit 0 fixes the max gradient and bit 1 the min gradient, so the values 0 to 3 cover
            // each combination. With 2, max blends and min is fixed.
            max.SetMode(fixedBits & 1);
            min.SetMode((fixedBits >> 1) & 1);
            for (int i = 0; i < 100; ++i)
            {
                const float t[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
                const float r[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
                ColorRGBA32 a[4], b[4];
                g.Evaluate4(t, r, a);
                g.Evaluate4Reference(t, r, b);
                // Bytes must match exactly; a difference of one in rounding counts as a failure.
                for (int l = 0; l < 4; ++l)
                    ASSERT_EQ(a[l], b[l]) << "mode " << mode << " fixed " << fixedBits;
            }
        }
}

TEST(MinMaxGradient, GradientsAppearWithTheirModeAndStay)
{
    MinMaxGradient g;
    g.Reset(kMinMaxGradientRandomBetweenGradients);
    ASSERT_NE(g.minGradient, nullptr);
    ASSERT_NE(g.maxGradient, nullptr);
    BlackToWhite(*g.maxGradient);
    // Leaving a gradient mode keeps the objects and their keys, so going back would not lose them.
    g.SetMode(kMinMaxGradientSingleColor);
    EXPECT_NE(g.maxGradient, nullptr);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(g, bytes, 0));
    MinMaxGradient read;
    read.Reset(kMinMaxGradientSingleColor);
    read.SetMode(kMinMaxGradientRandomBetweenGradients);
    // SetMode has made the reader's gradients; writing the field then puts the mode back without
    // touching them.
    read.minMaxState = kMinMaxGradientSingleColor;
    bytes[0] = kMinMaxGradientSingleGradient;
    ASSERT_TRUE(ReadValueFromBytes(read, bytes, 0));
    // The black first key of g was not written, because its mode did not use the gradient. The
    // patched mode byte makes the reader take up what was stored in its place.
    EXPECT_EQ(read.maxGradient->GetKey(0), ColorRGBAf(1, 1, 1, 1)) << "written as the default gradient";

    OptimizedGradient a, b;
    // -1 is a count no build produces, so finding it afterwards proves that a mode without
    // gradients leaves both outputs untouched.
    a.count = b.count = -1;
    g.SetMode(kMinMaxGradientRandomBetweenColors);
    g.BuildOptimized(a, b);
    EXPECT_EQ(a.count, -1);
    EXPECT_EQ(b.count, -1);
}

TEST(Gradient, FillOptimizedPadsToFourAndEndsAtOne)
{
    Gradient g;
    const GradientColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 3);
    // The alpha key at 0.25 has no colour key beside it, so the two key lists must be merged into
    // one list of times.
    const GradientAlphaKey alpha[2] = {{1.0f, 0.0f}, {0.0f, 0.25f}};
    g.SetAlphaKeys(alpha, 2);
    OptimizedGradient o;
    g.FillOptimized(o);
    // Times 0, 0.25, 0.5, 1 and the closing 1.0: five, padded to eight.
    EXPECT_EQ(o.count, 5);
    EXPECT_EQ(o.times[o.count - 1], 1.0f);
    // The slots up to the next multiple of four hold 1.0 too, so a four-wide comparison of times
    // meets no leftover values.
    for (int i = o.count; i < 8; ++i)
        EXPECT_EQ(o.times[i], 1.0f);
    // At 0.5 the colour is green, and alpha has already reached 0 at 0.25 and stays there.
    EXPECT_EQ(o.colors[2], ColorRGBA32(0, 255, 0, 0));
    // Key times are held in 16 bits, and 0.25 × 65535 is not a whole number, so the result is only
    // near 4.
    EXPECT_NEAR(o.invDeltas[1], 4.0f, 1e-3f) << "1 / 0.25 in 16-bit key time";
}

struct MinMaxGradientV1
{
    uint16_t minMaxState = kMinMaxGradientRandomBetweenColors;
    ColorRGBA32 minColor = ColorRGBA32(0, 0, 255, 128);
    ColorRGBA32 maxColor = ColorRGBA32(1, 2, 3, 4);
    // When false, the field is left out of both the layout and the data, giving a record without a
    // max colour.
    bool withMax = true;
    Gradient maxGradient, minGradient;
    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(minColor, "minColor");
        if (withMax)
            transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
    }
};

TEST(MinMaxGradientStoredForm, VersionOneColorsAreBytes)
{
    MinMaxGradientV1 old;
    MinMaxGradient g;
    g.Reset(kMinMaxGradientSingleColor);
    testsupport::ReadThroughTypeTree(g, old);
    EXPECT_FLOAT_EQ(g.minColor.b, 1.0f);
    // Bytes become floats by dividing by 255: 128 / 255 is about 0.50196.
    EXPECT_NEAR(g.minColor.a, 0.50196f, 1e-5f);
    EXPECT_EQ(g.minColor.r, 0.0f);
    EXPECT_FLOAT_EQ(g.maxColor.g, 2.0f / 255.0f);

    old.withMax = false;
    MinMaxGradient white;
    white.Reset(kMinMaxGradientSingleColor);
    // The colour is cleared first, so the white expected below must come from reading a record
    // that lacks the field and not from Reset.
    white.maxColor = ColorRGBAf(0, 0, 0, 0);
    testsupport::ReadThroughTypeTree(white, old);
    EXPECT_EQ(white.maxColor, ColorRGBAf(1, 1, 1, 1));
}

TEST(MinMaxGradientStoredForm, TruncatedRecordIsOneErrorAndDamageIsHarmless)
{
    MinMaxGradient g;
    // This mode uses both gradients, so both are written in full and the damage can reach the keys
    // of either.
    g.Reset(kMinMaxGradientRandomBetweenGradients);
    BlackToWhite(*g.maxGradient);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(g, bytes, 0));
    dynamic_array<uint8_t> cut(bytes);
    cut.resize_uninitialized(bytes.size() / 2);
    MinMaxGradient read;
    EXPECT_FALSE(ReadValueFromBytes(read, cut, 0));
    TypeTree tree;
    GenerateTypeTreeOf(g, tree, 0);
    testsupport::ForEachDamagedCopy(bytes, "VR_PARTICLE_PARAMS_FUZZ_RUNS", 300, 17u, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind = 0; kind < 3; ++kind)
        {
            MinMaxGradient r;
            r.Reset(kMinMaxGradientSingleColor);
            testsupport::ReadStoredBytes(r, damaged, kind, tree);
            const float t[4] = {0, 0.3f, 0.7f, 1}, rr[4] = {0, 0.5f, 1, 0.25f};
            ColorRGBA32 out[4];
            r.Evaluate4(t, rr, out);
            // Flattening walks the key lists as well, so damaged counts and times are exercised
            // here in addition to the evaluation.
            OptimizedGradient a, b;
            r.BuildOptimized(a, b);
        }
    });
}
}
