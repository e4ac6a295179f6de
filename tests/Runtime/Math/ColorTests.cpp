/*
 * Exercises colour gradients from key storage to evaluation, then HTML colours, colour
 * temperature, spherical harmonics, random numbers and SHA-1 digests. A gradient sorts and
 * quantises its keys when they are set; evaluation then reads them one time at a time, in four
 * lanes, or straight to bytes. The last test ties these together by comparing the four-lane
 * results with a reference evaluation on random keys. Fixed seeds and published digests make the
 * other expectations exact.
 */
#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <cstring>
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/SHA1.h"
#include "Runtime/Math/SphericalHarmonics.h"

TEST(Gradient, DefaultGradient)
{
    Gradient g;
    EXPECT_EQ(g.GetColorKeyCount(), 2);
    EXPECT_EQ(g.GetKey(1), ColorRGBAf(1, 1, 1, 1));
    // Key times are stored as 16-bit integers, where 65535 stands for time 1.
    EXPECT_EQ(g.GetColorTime(1), 65535);
    OptimizedGradient t;
    g.FillOptimized(t);
    // Key times 0 and 1 give a count of three, not two, and the entries after the first all read
    // 1.
    EXPECT_EQ(t.count, 3);
    const float times[4] = { 0, 1, 1, 1 };
    EXPECT_EQ(0, std::memcmp(t.times, times, sizeof(times)));
    EXPECT_EQ(t.colors[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(t.invDeltas[1], 1.0f);
}

TEST(Gradient, OneKeyIsDoubledAndTenAreCutToEight)
{
    Gradient g;
    GradientColorKey one = { ColorRGBAf(0.5f, 0.25f, 0.0f, 1), 0.3f };
    // A single key is stored at both ends and its own time of 0.3 is dropped, which gives a
    // constant colour.
    g.SetColorKeys(&one, 1);
    EXPECT_EQ(g.GetColorKeyCount(), 2);
    EXPECT_EQ(g.GetKey(1).g, 0.25f);
    EXPECT_EQ(g.GetColorTime(0), 0);
    EXPECT_EQ(g.GetColorTime(1), 65535);
    GradientColorKey ten[10];
    // Times fall from 1.0 to 0.1, the reverse of the stored order. The cut to eight happens before
    // sorting: keys 0 to 7 survive and key 7 leads. Sorting first would have put key 9 in front.
    for (int i = 0; i < 10; ++i)
        ten[i] = { ColorRGBAf(float(i), 0, 0, 1), 1.0f - i * 0.1f };
    g.SetColorKeys(ten, 10);
    EXPECT_EQ(g.GetColorKeyCount(), 8);
    // Sorted ascending by time: the eighth key given (time 0.3) comes first.
    EXPECT_EQ(g.GetKey(0).r, 7.0f);
    EXPECT_EQ(g.GetColorTime(7), 65535);
}

struct KeyTimeCase
{
    float time;
    uint16_t stored;
};

class GradientKeyTime : public testing::TestWithParam<KeyTimeCase> {};

TEST_P(GradientKeyTime, Quantised)
{
    Gradient g;
    // The second key clamps to 65535, so it can't sort ahead of the key under test with a smaller
    // time.
    GradientAlphaKey keys[2] = { { 1.0f, GetParam().time }, { 0.0f, 2.0f } };
    g.SetAlphaKeys(keys, 2);
    EXPECT_EQ(g.GetAlphaTime(0), GetParam().stored);
}

// 0.5 * 65535 = 32767.5 rounds up to 32768. Values outside 0 to 1 clamp, and NaN must land on 0
// instead of reaching an undefined integer conversion.
INSTANTIATE_TEST_SUITE_P(Gradient, GradientKeyTime,
    testing::Values(KeyTimeCase{ 0.5f, 32768 }, KeyTimeCase{ -1.0f, 0 }, KeyTimeCase{ 2.0f, 65535 }, KeyTimeCase{ NAN, 0 }));

TEST(Gradient, SixteenDistinctTimesKeepCountSixteen)
{
    Gradient g;
    GradientColorKey c[8];
    GradientAlphaKey a[8];
    // Colour times 0.05 to 0.75 interleave with alpha times 0.1 to 0.8, so no two coincide and the
    // table is completely full.
    for (int i = 0; i < 8; ++i)
    {
        c[i] = { ColorRGBAf(1, 1, 1, 1), 0.05f + i * 0.1f };
        a[i] = { 1.0f, 0.1f + i * 0.1f };
    }
    g.SetColorKeys(c, 8);
    g.SetAlphaKeys(a, 8);
    OptimizedGradient t;
    g.FillOptimized(t);
    EXPECT_EQ(t.count, 16);
    // The latest key is at 0.8, yet the last entry is 1.0, so the table covers the whole range
    // without needing a seventeenth entry.
    EXPECT_EQ(t.times[15], 1.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(t.times[i - 1], t.times[i]);
}

TEST(Gradient, BlendAndFixedEvaluation)
{
    Gradient g;
    GradientColorKey c[2] = { { ColorRGBAf(0, 0, 0, 1), 0.0f }, { ColorRGBAf(1, 1, 1, 1), 1.0f } };
    g.SetColorKeys(c, 2);
    const float times[4] = { 0.0f, 0.5f, 0.999f, 1.0f };
    ColorRGBA32 out[4];
    // Picks the blend or fixed form from the gradient's mode, so the same call gives different
    // bytes after SetMode. Blending at 0.5 gives 127.5, which rounds to 128.
    g.Evaluate4ToBytesByMode(times, out);
    EXPECT_EQ(out[1].r, 128);
    EXPECT_EQ(out[3].r, 255);
    g.SetMode(Gradient::kFixed);
    g.Evaluate4ToBytesByMode(times, out);
    EXPECT_EQ(out[0].r, 0);
    EXPECT_EQ(out[1].r, 255) << "a fixed key holds the segment that ends at it";
    EXPECT_EQ(out[2].r, 255);
    EXPECT_EQ(out[3].r, 255);
}

namespace
{
// Red and blue add up to 1 at every blended time, so one expected array serves both channels. The
// alpha keys keep their defaults.
Gradient RedToBlue()
{
    Gradient g;
    const GradientColorKey c[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    g.SetColorKeys(c, 2);
    return g;
}
}

TEST(Gradient, FourLanesBlendAndFixed)
{
    const Gradient g = RedToBlue();
    // The last two lanes lie outside 0 to 1 and must clamp to the end keys without disturbing
    // their neighbours.
    const float p[4] = {0.5f, 0.0f, -3.0f, 7.0f};
    GradientLanes blend, fixed;
    g.Evaluate4(p, blend);
    g.Evaluate4Fixed(p, fixed);
    const float blendR[4] = {0.5f, 1, 1, 0}, fixedR[4] = {0, 1, 1, 0};
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_NEAR(blendR[l], blend.r[l], 1e-4f) << l;
        EXPECT_NEAR(1 - blendR[l], blend.b[l], 1e-4f) << l;
        EXPECT_EQ(0.f, blend.g[l]);
        EXPECT_EQ(1.f, blend.a[l]) << "two white alpha keys";
        EXPECT_EQ(fixedR[l], fixed.r[l]) << l;
        EXPECT_EQ(1 - fixedR[l], fixed.b[l]) << l;
    }
}

TEST(Gradient, LanesInDifferentSegmentsAndEqualTimes)
{
    Gradient g;
    // Keys at 0, 0.25, 0.25 and 1: the two equal times make a step.
    const GradientColorKey c[4] = {{ColorRGBAf(0, 0, 0, 1), 0}, {ColorRGBAf(1, 0, 0, 1), 0.25f}, {ColorRGBAf(0, 1, 0, 1), 0.25f}, {ColorRGBAf(0, 0, 1, 1), 1}};
    g.SetColorKeys(c, 4);
    // Lane 0 is halfway to red, lane 1 sits exactly on the doubled time, lane 2 is the midpoint of
    // 0.25 to 1 and so half green, half blue, and lane 3 is the end. Each needs a different
    // segment in the same call.
    const float p[4] = {0.125f, 0.25f, 0.625f, 1.0f};
    GradientLanes out;
    g.Evaluate4(p, out);
    EXPECT_NEAR(0.5f, out.r[0], 1e-3f);
    EXPECT_NEAR(1.f, out.r[1], 1e-4f) << "done at the first key reaching its time";
    EXPECT_EQ(0.f, out.g[1]);
    EXPECT_NEAR(0.5f, out.g[2], 1e-3f);
    EXPECT_NEAR(0.5f, out.b[2], 1e-3f);
    EXPECT_EQ(1.f, out.b[3]);
    // The segment between the equal times has zero length, and dividing by it would give NaN.
    for (float v : out.r)
        EXPECT_FALSE(std::isnan(v));
}

TEST(Gradient, EvaluateColor32RoundsAndClamps)
{
    Gradient g;
    const GradientColorKey c[2] = {{ColorRGBAf(1.2f, -0.3f, 0.5f, 1), 0}, {ColorRGBAf(1.2f, -0.3f, 0.5f, 1), 1}};
    g.SetColorKeys(c, 2);
    // 1.2 clamps to 255, -0.3 to 0, and 0.5 * 255 = 127.5 rounds to 128. Both keys are alike, so
    // the time has no influence here.
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), g.EvaluateColor32(0.4f));
    g.SetMode(Gradient::kFixed);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), g.EvaluateColor32(NAN));
    const Gradient rb = RedToBlue();
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), rb.EvaluateColor32(0.0f));
    EXPECT_EQ(ColorRGBA32(128, 0, 128, 255), rb.EvaluateColor32(0.5f));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), rb.EvaluateColor32(NAN)) << "NaN reads as the first key";
}

struct HtmlCase
{
    const char* text;
    bool ok;
    ColorRGBA32 color;
};

class HtmlColor : public testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlColor, Parses)
{
    // The starting colour matches no expected value. This proves that a failed parse still writes
    // its output, as opaque white.
    ColorRGBA32 c(1, 2, 3, 4);
    EXPECT_EQ(TryParseHtmlColor(GetParam().text, c), GetParam().ok) << GetParam().text;
    EXPECT_EQ(c, GetParam().color) << GetParam().text;
}

// Three or four digits are doubled, so a becomes 0xAA, and a fourth or eighth digit pair supplies
// alpha. Names ignore case; unknown names and other digit counts fail.
INSTANTIATE_TEST_SUITE_P(Color, HtmlColor,
    testing::Values(HtmlCase{ "#F00", true, { 255, 0, 0, 255 } }, HtmlCase{ "#ff000080", true, { 255, 0, 0, 128 } },
        HtmlCase{ "RED", true, { 255, 0, 0, 255 } }, HtmlCase{ "#12345", false, { 255, 255, 255, 255 } },
        HtmlCase{ "#abcd", true, { 0xAA, 0xBB, 0xCC, 0xDD } }, HtmlCase{ "#12G456", false, { 255, 255, 255, 255 } },
        HtmlCase{ "#1234567890", false, { 255, 255, 255, 255 } }, HtmlCase{ "LightBlue", true, { 173, 216, 230, 255 } },
        HtmlCase{ "gray", false, { 255, 255, 255, 255 } }, HtmlCase{ "#", false, { 255, 255, 255, 255 } }));

TEST(Color, TemperatureBranchesAndClamps)
{
    // 6570 K: green from the hot branch (0.9517; the cool one gives 0.9496),
    // blue still from the cool one.
    ColorRGBAf c = ColorTemperatureToRGB(6570);
    EXPECT_NEAR(c.g, 0.9517f, 5e-4f);
    EXPECT_LT(c.b, 1.0f);
    // Input is clamped to 1000 to 40000 kelvin, so values beyond either end equal the value at
    // that end.
    EXPECT_EQ(ColorTemperatureToRGB(500), ColorTemperatureToRGB(1000));
    EXPECT_EQ(ColorTemperatureToRGB(50000), ColorTemperatureToRGB(40000));
    ColorRGBAf warm = ColorTemperatureToRGB(2000);
    EXPECT_EQ(warm.r, 1.0f);
    EXPECT_GT(warm.g, warm.b);
    EXPECT_EQ(ColorTemperatureToRGB(10000).b, 1.0f);
}

TEST(Color, ActiveColorSpaceNeedsPlayerSettings)
{
    EXPECT_EQ(GetActiveColorSpace(), -1);
}

TEST(SphericalHarmonics, ShaderConstantsOfConstantTerm)
{
    SphericalHarmonicsL2 sh;
    // The Add calls accumulate, so the coefficients have to start from zero.
    sh.SetZero();
    sh.AddAmbient(ColorRGBAf(1, 1, 1, 1));
    Vector4f c[7];
    sh.GetShaderConstants(c);
    // Ambient light has no direction: it shows up only in w of the first three vectors, one per
    // colour channel, and the higher terms stay zero.
    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_EQ(c[ch], Vector4f(0, 0, 0, 1));
        EXPECT_EQ(c[3 + ch], Vector4f(0, 0, 0, 0));
    }
    EXPECT_EQ(c[6], Vector4f(0, 0, 0, 1));
}

TEST(SphericalHarmonics, DirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0, 1));
    // The first index is the colour channel, the second the coefficient. Light along z fills
    // coefficient 2 and leaves 1 at zero, and a red light leaves channel 1 empty.
    EXPECT_FLOAT_EQ(sh.Get(0, 0), 0.2820948f * 0.28209478f * 2.956793f);
    EXPECT_FLOAT_EQ(sh.Get(0, 2), 0.48860252f * 0.32573497f * 2.956793f);
    EXPECT_EQ(sh.Get(0, 1), 0.0f);
    EXPECT_EQ(sh.Get(1, 0), 0.0f);
    SphericalHarmonicsL2 twice = sh;
    twice.AddWeighted(sh, 1.0f);
    // Adding an object to itself must double it, so source and destination may be the same. The
    // result has to match the weighted form bit for bit.
    sh.Add(sh);
    EXPECT_EQ(0, std::memcmp(&twice, &sh, sizeof(sh)));
}

TEST(Random, SeedsAndSequence)
{
    Rand r;
    r.SetSeed(0);
    // Each state word is the previous one times 1812433253 plus 1, modulo 2^32. Seed 0 therefore
    // gives 0, 1, 1812433254 and so on, and the state is never all zero.
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 1812433254u);
    EXPECT_EQ(r.w, uint32_t(1812433253u * 1812433254u + 1u));
    Rand4 four(10);
    // Lane 3 of the four-lane generator runs the scalar sequence seeded 1101 higher, so its first
    // output must equal this one's.
    Rand lane3(10 + 1101);
    uint32_t out[4];
    four.Next(out);
    EXPECT_EQ(out[3], lane3.Next());
    for (int i = 0; i < 100; ++i)
    {
        float f = r.GetFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
    Rand& global = GetGlobalRand();
    // Each call returns the same object, so all users of it advance one shared sequence.
    EXPECT_EQ(&global, &GetGlobalRand());
}

struct ShaCase
{
    const char* text;
    const char* hex;
};

class Sha1Text : public testing::TestWithParam<ShaCase> {};

TEST_P(Sha1Text, KnownDigests)
{
    core::string s = ComputeSHA1Hex(GetParam().text, std::strlen(GetParam().text));
    EXPECT_EQ(s.size(), 40u);
    EXPECT_STREQ(s.c_str(), GetParam().hex);
}

// The last text has 56 bytes. With the padding byte and the 8-byte length that makes 65, one more
// than a 64-byte block, so it forces a second block.
INSTANTIATE_TEST_SUITE_P(SHA1, Sha1Text,
    testing::Values(ShaCase{ "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        ShaCase{ "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        ShaCase{ "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1" }));

TEST(Gradient, FourLaneEvaluationMatchesTheScalarForm)
{
    std::mt19937 rng(9);
    // Reaches past 0 and 1 on both sides, so clamping of times and colours is exercised along with
    // blending.
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    for (int round = 0; round < 200; ++round)
    {
        Gradient g;
        GradientColorKey c[8];
        GradientAlphaKey a[8];
        // Counts run from 0 to 8 inclusive, so the zero-key and one-key cases are drawn as well.
        const int nc = int(rng() % 9), na = int(rng() % 9);
        for (int i = 0; i < 8; ++i)
        {
            // Repeated times now and then: zero-length segments.
            c[i] = {ColorRGBAf(unit(rng), unit(rng), unit(rng), 1), (rng() % 4 == 0) ? 0.5f : unit(rng)};
            a[i] = {unit(rng), unit(rng)};
        }
        g.SetColorKeys(c, nc);
        g.SetAlphaKeys(a, na);
        float t[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
        // Every tenth round puts NaN into lane 0 or 2. The other lanes must still match the
        // reference.
        if (round % 10 == 0)
            t[round % 4] = NAN;
        for (bool fixed : {false, true})
        {
            GradientLanes sse, ref;
            fixed ? g.Evaluate4Fixed(t, sse) : g.Evaluate4(t, sse);
            g.Evaluate4Reference(fixed, t, ref);
            // Compares bits, with no tolerance: the order of floating-point operations has to be
            // the same in both forms, and even the sign of a zero counts.
            ASSERT_EQ(0, std::memcmp(&sse, &ref, sizeof(sse))) << round << " fixed " << fixed;
            ColorRGBA32 bytes[4];
            fixed ? g.Evaluate4FixedToBytes(t, bytes) : g.Evaluate4ToBytes(t, bytes);
            // The byte forms must equal the float reference rounded per channel, so they can't
            // take a shortcut with different rounding.
            for (int l = 0; l < 4; ++l)
                ASSERT_EQ(bytes[l], ColorRGBA32(NormalizedToByte(ref.r[l]), NormalizedToByte(ref.g[l]), NormalizedToByte(ref.b[l]), NormalizedToByte(ref.a[l]))) << round;
        }
    }
}
