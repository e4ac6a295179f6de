// Colour over life and by speed: the byte lookups at and between keys, the
// random mix, the two byte products, the one-particle path, the speed range
// and its check, the animatable channels.
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// Runs the colour modules over small hand-filled particle storages and compares the resulting
// bytes. A test sets a gradient, sizes the storage and calls Update, which multiplies the
// gradient's colour into the caller's buffer in place, so an expected value depends on the bytes
// put there first. UpdateParticleColor does the same for one colour, with age or velocity taken
// from a ParticleRecord instead of the storage. The gradient helper holds alpha at 1 on both ends,
// so an alpha byte of 255 survives; the storage helper zeroes both velocities, so a speed test
// must set its own.
void SetTwoKeyGradient(Gradient& g, ColorRGBAf from, ColorRGBAf to, int mode)
{
    const GradientColorKey keys[2] = { { from, 0.0f }, { to, 1.0f } };
    const GradientAlphaKey alphas[2] = { { 1.0f, 0.0f }, { 1.0f, 1.0f } };
    g.SetColorKeys(keys, 2);
    g.SetAlphaKeys(alphas, 2);
    g.SetMode(mode);
}

// Ages are percentages from 0 to 100, not fractions. Seeds are fixed multiples of the index, so
// random draws repeat from run to run and a test can recompute them. A failed ASSERT_TRUE returns
// from this helper only; the calling test carries on.
void ColorStorage(ParticleStorage& s, std::initializer_list<float> ages)
{
    ASSERT_TRUE(s.Resize(ages.size()));
    size_t i = 0;
    for (float age : ages)
    {
        s.agePercent[i] = age;
        s.randomSeed[i] = uint32_t(i * 7919u);
        for (int a = 0; a < 3; ++a)
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
        ++i;
    }
}

TEST(ColorModule, BlackToWhiteBlendOverLife)
{
    ColorModule module;
    SetTwoKeyGradient(module.gradient.GetOrCreateMaxGradient(), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), Gradient::kBlend);
    ParticleStorage s;
    // Five ages make one group of four plus one left over. At age 50 the gradient is mid grey, so
    // red 200 becomes about 100; the tolerance of 1 covers byte rounding.
    ColorStorage(s, { 0.0f, 100.0f, 50.0f, 100.0f, 0.0f });
    ColorRGBA32 colors[5];
    for (ColorRGBA32& c : colors)
        c = ColorRGBA32(200, 100, 50, 255);
    module.Update(s, colors);
    EXPECT_EQ(colors[0], ColorRGBA32(0, 0, 0, 255)) << "black at birth";
    EXPECT_EQ(colors[1], ColorRGBA32(200, 100, 50, 255)) << "the closing key repeats white: the zero span gives f = 0";
    EXPECT_EQ(colors[3], ColorRGBA32(200, 100, 50, 255));
    EXPECT_EQ(colors[4], ColorRGBA32(0, 0, 0, 255)) << "the fifth particle, past the first group of four";
    EXPECT_NEAR(colors[2].r, 100, 1);
}

TEST(ColorModule, LookupsAtKeysAndAcrossTheClosingSpan)
{
    // Keys at 0, 0.5 (red) and 1, with the closing key at 1.0 again.
    OptimizedGradient table{};
    table.count = 4;
    const float times[4] = { 0.0f, 0.5f, 1.0f, 1.0f };
    const ColorRGBA32 keys[4] = { { 0, 0, 0, 255 }, { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 255, 0, 255 } };
    for (int k = 0; k < 4; ++k)
    {
        table.times[k] = times[k];
        table.colors[k] = keys[k];
        // An entry is the inverse of the span that ends at its key: 1 / (0.5 - 0) = 2 for key 1.
        // For key 3 the span is zero and the float division gives infinity, which the blend must
        // survive at t = 1.0.
        table.invDeltas[k] = k == 0 ? 0.0f : 1.0f / (times[k] - times[k - 1]);
    }
    // The four times are deliberately out of order, so each lane has to find its own key.
    const float t[4] = { 0.5f, 1.0f, 0.0f, 0.25f };
    ColorRGBA32 out[4];
    GradientFixedLookup4(table, t, out);
    EXPECT_EQ(out[0], keys[2]) << "a time equal to a key time takes the next key";
    EXPECT_EQ(out[1], keys[3]);
    EXPECT_EQ(out[2], keys[1]);
    EXPECT_EQ(out[3], keys[1]);
    GradientBlendLookup4(table, t, out);
    EXPECT_EQ(out[0], keys[1]);
    EXPECT_EQ(out[1], keys[3]) << "1.0 lands in the zero span and keeps the last key";
    EXPECT_EQ(out[2], keys[0]);
    // Time 0.25 lies halfway to the red key: 0.25 × 2 = 0.5, and 0.5 × 255 = 127.5, which is cut
    // to 127 and not rounded up.
    EXPECT_EQ(out[3].r, 127);
    // The last key is green, so white here shows that times beyond the table select no key. White
    // is also neutral in the later multiplication: the particle keeps its colour.
    const float beyond[4] = { 2.0f, 2.0f, 2.0f, 2.0f };
    GradientBlendLookup4(table, beyond, out);
    EXPECT_EQ(out[0], ColorRGBA32(255, 255, 255, 255)) << "all lanes past the last key stay white";
}

TEST(ColorModule, ByteProducts)
{
    struct Case
    {
        float maxColor;
        // Products round to the nearest byte: half of 201 is 100.5 and comes out as 101, while a
        // factor of 1 returns 77 unchanged.
        uint8_t in, out;
    } cases[] = { { 0.5f, 200, 100 }, { 0.5f, 201, 101 }, { 1.0f, 77, 77 }, { 0.0f, 255, 0 } };
    for (const Case& c : cases)
    {
        ColorModule module;
        module.gradient.SetMode(kMinMaxGradientSingleColor);
        module.gradient.maxColor = ColorRGBAf(c.maxColor, c.maxColor, c.maxColor, 1.0f);
        ParticleStorage s;
        ColorStorage(s, { 30.0f });
        // The buffer is a single colour, so Update must write exactly one element even though it
        // works in groups of four.
        ColorRGBA32 color(c.in, c.in, c.in, 255);
        module.Update(s, &color);
        EXPECT_EQ(color, ColorRGBA32(c.out, c.out, c.out, 255)) << c.maxColor << " × " << int(c.in);
    }
    ColorRGBA32 p(255, 255, 0, 7);
    // Alpha is multiplied like the other channels: 7 × 0 gives 0. A byte of 255 is the neutral
    // factor on either side.
    MultiplyColorOneParticle(p, ColorRGBA32(128, 255, 255, 0));
    EXPECT_EQ(p, ColorRGBA32(128, 255, 0, 0));
}

TEST(ColorModule, OneParticlePathUsesTheRecordsAge)
{
    ColorModule module;
    SetTwoKeyGradient(module.gradient.GetOrCreateMaxGradient(), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), Gradient::kBlend);
    ParticleRecord record{};
    record.startLifetime = 4.0f;
    // Remaining time equal to the full lifetime means an age of 0, so the black end applies.
    record.remainingLifetime = 4.0f;
    ColorRGBA32 c(255, 255, 255, 255);
    module.UpdateParticleColor(record, c);
    EXPECT_EQ(c, ColorRGBA32(0, 0, 0, 255));
    record.startLifetime = 0.0f; // no life: t 0, no division
    // The previous call left black in c, and black times anything stays black, so white has to be
    // restored for the second check to mean something.
    c = ColorRGBA32(255, 255, 255, 255);
    module.UpdateParticleColor(record, c);
    EXPECT_EQ(c.r, 0);
}

TEST(ColorModule, RandomBetweenGradientsAtRandomOneIsTheMaxGradient)
{
    EXPECT_EQ(MixColorBytes(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 200, 10, 255), 1.0f), ColorRGBA32(254, 199, 10, 254))
        << "one step of rounding below the max colour";
    EXPECT_EQ(MixColorBytes(ColorRGBA32(10, 20, 30, 40), ColorRGBA32(255, 200, 10, 255), 0.0f), ColorRGBA32(10, 20, 30, 40));
    ColorModule module;
    module.gradient.SetMode(kMinMaxGradientRandomBetweenGradients);
    // Both ends of each gradient have the same colour, so age has no influence and the result is
    // the random mix alone. The two gradients also use different modes, blend and fixed, within
    // one update.
    SetTwoKeyGradient(module.gradient.GetOrCreateMinGradient(), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1), Gradient::kBlend);
    SetTwoKeyGradient(module.gradient.GetOrCreateMaxGradient(), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), Gradient::kFixed);
    ParticleStorage s;
    ColorStorage(s, { 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f });
    ColorRGBA32 colors[6];
    for (ColorRGBA32& c : colors)
        c = ColorRGBA32(255, 255, 255, 255);
    module.Update(s, colors);
    for (size_t i = 0; i < 6; ++i)
    {
        // Mixing black to white by r gives r × 255, and the white buffer passes it on unchanged.
        // The constant must equal the one the module draws with; changing it on one side only
        // breaks the comparison.
        const int expected = int(ParticleRandom(s.randomSeed[i], 0x591BC05Cu) * 255.0f);
        EXPECT_NEAR(colors[i].r, expected, 1) << i;
    }
}

TEST(ColorModule, EmptySystemLeavesTheBuffer)
{
    ColorModule module;
    module.gradient.SetMode(kMinMaxGradientSingleColor);
    // Transparent black would wipe the colour if even one element were processed. The storage is
    // never resized, so it holds no particles.
    module.gradient.maxColor = ColorRGBAf(0, 0, 0, 0);
    ParticleStorage s;
    ColorRGBA32 untouched(1, 2, 3, 4);
    module.Update(s, &untouched);
    EXPECT_EQ(untouched, ColorRGBA32(1, 2, 3, 4));
}

TEST(ColorModule, BindingsWriteOneChannelAndNothingPastTheTable)
{
    ColorModule module;
    module.gradient.SetMode(kMinMaxGradientSingleColor);
    // Index 5 is maxColor.r and index 7 is maxColor.b. Green and alpha keep their default of 1,
    // which is why 201 passes through the update below unchanged.
    ColorModulePropertyBindings::SetFloatValue(nullptr, module, 5, 0.5f);
    ColorModulePropertyBindings::SetFloatValue(nullptr, module, 7, 0.0f);
    EXPECT_EQ(module.gradient.maxColor, ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(module.gradient.GetMode(), kMinMaxGradientSingleColor) << "a colour write keeps the mode";
    ParticleStorage s;
    ColorStorage(s, { 30.0f });
    ColorRGBA32 color(200, 201, 202, 255);
    module.Update(s, &color);
    EXPECT_EQ(color, ColorRGBA32(100, 201, 0, 255));

    // Indices on both sides of the table are ignored on write, and reading past its end gives 0.
    ColorModulePropertyBindings::SetFloatValue(nullptr, module, 9, 0.25f);
    ColorModulePropertyBindings::SetFloatValue(nullptr, module, -1, 0.25f);
    EXPECT_EQ(module.gradient.maxColor, ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(module.gradient.minColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(ColorModulePropertyBindings::GetFloatValue(module, 9), 0.0f);
    EXPECT_EQ(ColorModulePropertyBindings::GetFloatValue(module, 1), 1.0f) << "minColor.r";

    ColorModulePropertyBindings::SetFloatValue(nullptr, module, 0, 1.0f);
    EXPECT_TRUE(module.enabled);
    // The enabled flag is animated as a float, and a tiny value such as 0.0005 counts as off, not
    // merely exact zero.
    ColorModulePropertyBindings::SetFloatValue(nullptr, module, 0, 0.0005f);
    EXPECT_FALSE(module.enabled);
}

TEST(ColorBySpeedModule, LoadedRangesAreKeptApart)
{
    const struct
    {
        // The upper end stays fixed and the lower one is moved to 0.001 below it when the two meet
        // or cross: (3, 1) becomes (0.999, 1). A range already in order is unchanged.
        Vector2f in, out;
    } cases[] = { { { 5, 5 }, { 4.999f, 5 } }, { { 3, 1 }, { 0.999f, 1 } }, { { 0, 1 }, { 0, 1 } } };
    for (const auto& c : cases)
    {
        ColorBySpeedModule module;
        module.range = c.in;
        module.CheckConsistency();
        EXPECT_FLOAT_EQ(module.range.x, c.out.x);
        EXPECT_EQ(module.range.y, c.out.y);
    }
}

TEST(ColorBySpeedModule, SpeedMapsThroughTheRange)
{
    struct Case
    {
        // The position is (speed - x) / (y - x), held to 0..1. For range (2, 1) and speed 1 that
        // is -1 / -1 = 1, so red keeps its 200.
        Vector2f range;
        float speed;
        uint8_t red;
    } cases[] = {
        { { 0, 1 }, 0.0f, 0 },     // at rest: the gradient at 0
        { { 0, 1 }, 7.0f, 200 },   // faster than the range: the gradient at 1
        { { 2, 1 }, 1.0f, 200 },   // an inverted range: speed 1 maps to 1
        { { 2, 1 }, 2.0f, 0 },     // …and speed 2 to 0
        { { 3, 3 }, 3.5f, 200 },   // equal ends: above the end gives 1
        { { 3, 3 }, 2.5f, 0 },     // below it 0, not a NaN
    };
    for (const Case& c : cases)
    {
        // Through the bindings, which leave the range unchecked.
        ColorBySpeedModule module;
        ColorBySpeedModulePropertyBindings::SetFloatValue(nullptr, module, 9, c.range.x);
        ColorBySpeedModulePropertyBindings::SetFloatValue(nullptr, module, 10, c.range.y);
        ASSERT_EQ(module.range, c.range);
        SetTwoKeyGradient(module.gradient.GetOrCreateMaxGradient(), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), Gradient::kBlend);
        ParticleStorage s;
        // An age of 50 would give a red near 100, which matches no case, so a lookup by age
        // instead of speed would fail.
        ColorStorage(s, { 50.0f });
        // For speed 7 the parts are 8 and -1, which add up to 7; using either velocity alone would
        // give a different speed.
        s.velocity[0][0] = c.speed + 1.0f;
        s.animatedVelocity[0][0] = -1.0f; // the speed is of both velocities together
        ColorRGBA32 color(200, 200, 200, 255);
        module.Update(s, &color);
        EXPECT_NEAR(color.r, c.red, 1) << c.range.x << ".." << c.range.y << " at " << c.speed;
        ParticleRecord record{};
        record.velocity = Vector3f(c.speed + 1.0f, 0, 0);
        record.animatedVelocity = Vector3f(-1.0f, 0, 0);
        ColorRGBA32 one(200, 200, 200, 255);
        module.UpdateParticleColor(record, one);
        EXPECT_NEAR(one.r, c.red, 1) << "one-particle path";
    }
}
}
