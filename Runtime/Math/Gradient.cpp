/*
 * Stores colour and alpha keys as two separately sorted lists, evaluates them for four times at
 * once, and adds helpers for gamma curves, colour temperature, HTML colours and the active colour
 * space. The key setters quantise, sort and then validate, which leaves ascending times and at
 * least two keys. Evaluation then runs through EvaluateAll, apart from the scalar reference, and
 * the batched byte forms hand its lanes to LanesToBytes. One slot of m_Keys serves both lists, its
 * alpha belonging to the alpha list, so the two parts must be moved separately.
 */
#include "Runtime/Math/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <emmintrin.h>
#include "Runtime/Math/EngineServices.h"

namespace
{
    // The single-precision value nearest to 1/65535.
    const float kInv65535 = 1.5259022e-05f;

    // NaN clamps to 0 so that it never reaches a float-to-integer cast.
    float Clamp01(float v)
    {
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }

    // Rounds to the nearest step: 0.5 gives 32767.5 + 0.5, stored as 32768. The clamp limits the
    // sum to 65535.5, which still truncates into 16 bits.
    uint16_t KeyTime(float t)
    {
        return uint16_t(Clamp01(t) * 65535.0f + 0.5f);
    }

    // Gnome sort: stable, and what the stored key order was built with.
    template<class Less, class Swap>
    void GnomeSort(int count, Less less, Swap swap)
    {
        int j = 0;
        while (j + 1 < count)
        {
            // The strict comparison leaves equal keys in order. After a swap j steps back, because
            // the moved element may belong further down: 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3.
            if (less(j + 1, j))
            {
                swap(j, j + 1);
                if (j > 0)
                    --j;
            }
            else
            {
                ++j;
            }
        }
    }
}

// The sRGB curve up to 1 and a plain 2.2 power for brighter values: 0.5 gives about 0.214 and 2
// about 4.6. Negative input stays negative through the linear part.
float GammaToLinearSpace(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// Undoes GammaToLinearSpace apart from rounding, except that negative input gives 0 here.
float LinearToGammaSpace(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return c * 12.92f;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 0.41666669f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 0.45454547f);
}

// Rounds to nearest, so 0.5 gives 128, while 1 gives 255.5 and truncates to 255. NaN fails the
// comparison and gives 0.
uint8_t NormalizedToByte(float v)
{
    return v > 0.0f ? uint8_t(std::min(v, 1.0f) * 255.0f + 0.5f) : uint8_t(0);
}

ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c)
{
    return ColorRGBA32(NormalizedToByte(c.r), NormalizedToByte(c.g), NormalizedToByte(c.b), NormalizedToByte(c.a));
}

Gradient::Gradient() : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(kBlend)
{
    m_Keys[0] = m_Keys[1] = ColorRGBAf(1, 1, 1, 1);
    // Transfer streams all eight slots whatever the counts are, so the unused ones need defined
    // values too.
    for (int i = 2; i < kMaxKeys; ++i)
        m_Keys[i] = ColorRGBAf(0, 0, 0, 0);
    std::memset(m_ColorSpaceTime, 0, sizeof(m_ColorSpaceTime));
    std::memset(m_AlphaTime, 0, sizeof(m_AlphaTime));
    m_ColorSpaceTime[1] = m_AlphaTime[1] = 65535;
}

// Keys past the eighth are dropped in input order, before sorting. With a count of 0 the former
// first colour stays in slot 0, and ValidateColorKeys spreads it over the whole range.
void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    count = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < count; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorSpaceTime[i] = KeyTime(keys[i].time);
    }
    m_NumColorKeys = uint8_t(count);
    // Swaps channel by channel, because exchanging whole slots would drag the alpha keys along
    // with the colours.
    GnomeSort(count, [&](int a, int b) { return m_ColorSpaceTime[a] < m_ColorSpaceTime[b]; }, [&](int a, int b) {
        std::swap(m_Keys[a].r, m_Keys[b].r);
        std::swap(m_Keys[a].g, m_Keys[b].g);
        std::swap(m_Keys[a].b, m_Keys[b].b);
        std::swap(m_ColorSpaceTime[a], m_ColorSpaceTime[b]);
    });
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    count = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < count; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTime[i] = KeyTime(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(count);
    GnomeSort(count, [&](int a, int b) { return m_AlphaTime[a] < m_AlphaTime[b]; }, [&](int a, int b) {
        std::swap(m_Keys[a].a, m_Keys[b].a);
        std::swap(m_AlphaTime[a], m_AlphaTime[b]);
    });
    ValidateAlphaKeys();
}

// Evaluation needs a segment with two ends. A lone key, say at 0.3, is copied to slot 1 and the
// pair stretched over 0 to 65535, giving one constant colour.
void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorSpaceTime[0] = 0;
    m_ColorSpaceTime[1] = 65535;
}

// The index is checked against the eight slots, not the key count, so a value past the count is
// stored but not evaluated.
void Gradient::SetColorKeyValue(int index, const ColorRGBAf& color)
{
    if (index < 0 || index >= kMaxKeys)
        return;
    m_Keys[index].r = color.r;
    m_Keys[index].g = color.g;
    m_Keys[index].b = color.b;
}

void Gradient::SetAlphaKeyValue(int index, float alpha)
{
    if (index >= 0 && index < kMaxKeys)
        m_Keys[index].a = alpha;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTime[0] = 0;
    m_AlphaTime[1] = 65535;
}

namespace
{
    // One key list (the colour part's three channels or the alpha part's one)
    // evaluated in four lanes; `value(key, channel)` reads a key's channel.
    template<int Channels, class Value>
    void EvaluateLanes(const uint16_t* times, int count, bool fixed, const float p[4], float* const out[Channels], Value value)
    {
        for (int c = 0; c < Channels; ++c)
            for (int l = 0; l < 4; ++l)
                out[c][l] = 1.0f;
        if (count < 2)
            return;
        const int last = count - 1;
        const float first = times[0], end = times[last];
        float s[4];
        for (int l = 0; l < 4; ++l)
        {
            s[l] = p[l] * 65535.0f;
            if (!(s[l] >= first)) // NaN evaluates as the first key
                s[l] = first;
            if (s[l] > end)
                s[l] = end;
        }
        if (fixed)
        {
            for (int l = 0; l < 4; ++l)
            {
                // Takes the first key at or after the time: with keys at 0, 32768 and 65535, a
                // time of 10000 gives key 1. A colour thus holds up to its key.
                int k = 0;
                while (k < last && times[k] < s[l])
                    ++k;
                for (int c = 0; c < Channels; ++c)
                    out[c][l] = value(k, c);
            }
            return;
        }
        int j = 1;
        while (j < last && !(s[0] <= times[j] || s[1] <= times[j] || s[2] <= times[j] || s[3] <= times[j]))
            ++j;
        bool done[4] = {false, false, false, false};
        for (; j <= last && !(done[0] && done[1] && done[2] && done[3]); ++j)
        {
            const float t0 = times[j - 1];
            // Two keys can share a time; the minimum span avoids a division by zero.
            const float span = std::max(float(times[j]) - t0, 1e-5f);
            for (int l = 0; l < 4; ++l)
            {
                if (done[l])
                    continue;
                // A lane that lies beyond this segment gets f capped at 1, a provisional value
                // that a later segment overwrites because the lane is not yet done.
                const float f = std::min((s[l] - t0) / span, 1.0f);
                for (int c = 0; c < Channels; ++c)
                    out[c][l] = value(j - 1, c) + f * (value(j, c) - value(j - 1, c));
                done[l] = times[j] >= s[l];
            }
        }
    }
}

namespace
{
    // The same steps as EvaluateLanes on four lanes at once: every segment is
    // visited and each lane keeps the first one that ends at or after its time,
    // so the results are bit-identical and no lane branches.
    template<int Channels, class Value>
    void EvaluateLanesSse(const uint16_t* times, int count, bool fixed, const float p[4], float* const out[Channels], Value value)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        if (count < 2)
        {
            for (int c = 0; c < Channels; ++c)
                _mm_storeu_ps(out[c], one);
            return;
        }
        const int last = count - 1;
        const __m128 first = _mm_set1_ps(float(times[0])), end = _mm_set1_ps(float(times[last]));
        __m128 s = _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(65535.0f));
        const __m128 inside = _mm_cmpge_ps(s, first); // false for NaN
        // Lanes below the first key and NaN lanes take the first key's time, before _mm_min_ps can
        // see a NaN.
        s = _mm_or_ps(_mm_and_ps(inside, s), _mm_andnot_ps(inside, first));
        s = _mm_min_ps(s, end);
        __m128 result[Channels];
        if (fixed)
        {
            for (int c = 0; c < Channels; ++c)
                result[c] = _mm_set1_ps(value(last, c));
            // Going down from the last key, each earlier key at or after the time overwrites the
            // later one, which leaves the first match, as in the scalar search.
            for (int k = last - 1; k >= 0; --k)
            {
                const __m128 at = _mm_cmple_ps(s, _mm_set1_ps(float(times[k])));
                for (int c = 0; c < Channels; ++c)
                    result[c] = _mm_or_ps(_mm_and_ps(at, _mm_set1_ps(value(k, c))), _mm_andnot_ps(at, result[c]));
            }
        }
        else
        {
            for (int c = 0; c < Channels; ++c)
                result[c] = one;
            __m128 done = _mm_setzero_ps();
            for (int j = 1; j <= last; ++j)
            {
                const float t0 = times[j - 1];
                const float span = std::max(float(times[j]) - t0, 1e-5f);
                // Selects the lanes this segment reaches and no earlier one did. Since s is
                // limited to the last key's time, the last segment catches the rest.
                const __m128 here = _mm_andnot_ps(done, _mm_cmple_ps(s, _mm_set1_ps(float(times[j]))));
                // std::min(x, 1) keeps x unless 1 < x: _mm_min_ps(x, 1) does the same.
                const __m128 f = _mm_min_ps(_mm_div_ps(_mm_sub_ps(s, _mm_set1_ps(t0)), _mm_set1_ps(span)), one);
                for (int c = 0; c < Channels; ++c)
                {
                    const float a = value(j - 1, c), b = value(j, c);
                    // Keeps the scalar order a + f * (b - a); another arrangement could round
                    // differently and break the bit-for-bit match.
                    const __m128 v = _mm_add_ps(_mm_set1_ps(a), _mm_mul_ps(f, _mm_set1_ps(b - a)));
                    result[c] = _mm_or_ps(_mm_and_ps(here, v), _mm_andnot_ps(here, result[c]));
                }
                done = _mm_or_ps(done, here);
            }
        }
        for (int c = 0; c < Channels; ++c)
            _mm_storeu_ps(out[c], result[c]);
    }
}

void Gradient::EvaluateAll(bool fixed, const float p[4], GradientLanes& out) const
{
    float* const rgb[3] = {out.r, out.g, out.b};
    EvaluateLanesSse<3>(m_ColorSpaceTime, m_NumColorKeys, fixed, p, rgb, [&](int k, int c) {
        const ColorRGBAf& key = m_Keys[k];
        return c == 0 ? key.r : c == 1 ? key.g : key.b;
    });
    float* const alpha[1] = {out.a};
    EvaluateLanesSse<1>(m_AlphaTime, m_NumAlphaKeys, fixed, p, alpha, [&](int k, int) { return m_Keys[k].a; });
}

void Gradient::Evaluate4Reference(bool fixed, const float p[4], GradientLanes& out) const
{
    float* const rgb[3] = {out.r, out.g, out.b};
    EvaluateLanes<3>(m_ColorSpaceTime, m_NumColorKeys, fixed, p, rgb, [&](int k, int c) {
        const ColorRGBAf& key = m_Keys[k];
        return c == 0 ? key.r : c == 1 ? key.g : key.b;
    });
    float* const alpha[1] = {out.a};
    EvaluateLanes<1>(m_AlphaTime, m_NumAlphaKeys, fixed, p, alpha, [&](int k, int) { return m_Keys[k].a; });
}

void Gradient::Evaluate4(const float times[4], GradientLanes& out) const
{
    EvaluateAll(false, times, out);
}

void Gradient::Evaluate4Fixed(const float times[4], GradientLanes& out) const
{
    EvaluateAll(true, times, out);
}

// Fills four lanes with one time and reads lane 0, so it agrees with the batched forms. Modes
// other than kBlend evaluate as fixed.
ColorRGBAf Gradient::Evaluate(float t) const
{
    const float p[4] = {t, t, t, t};
    GradientLanes lanes;
    EvaluateAll(m_Mode != kBlend, p, lanes);
    return ColorRGBAf(lanes.r[0], lanes.g[0], lanes.b[0], lanes.a[0]);
}

namespace
{
    // NormalizedToByte on sixteen channels: clamped (NaN to 0), × 255 + 0.5,
    // truncated, then the four channel rows turned into four RGBA colours.
    void LanesToBytes(const GradientLanes& lanes, ColorRGBA32 out[4])
    {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
        auto convert = [&](const float* channel) {
            const __m128 v = _mm_loadu_ps(channel);
            // _mm_min_ps returns its second operand for NaN, here 1, so without this mask a NaN
            // would become 255.
            const __m128 positive = _mm_cmpgt_ps(v, zero);
            const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_min_ps(v, one), scale), half);
            return _mm_and_si128(_mm_cvttps_epi32(x), _mm_castps_si128(positive));
        };
        const __m128i rg = _mm_packs_epi32(convert(lanes.r), convert(lanes.g));
        const __m128i ba = _mm_packs_epi32(convert(lanes.b), convert(lanes.a));
        const __m128i rows = _mm_packus_epi16(rg, ba); // r0..r3 g0..g3 b0..b3 a0..a3
        // Interleaving bytes gives r0 g0 r1 g1 and so on, and the same for blue and alpha;
        // interleaving those pairs then gives r0 g0 b0 a0 first.
        const __m128i rgPairs = _mm_unpacklo_epi8(rows, _mm_srli_si128(rows, 4));
        const __m128i baPairs = _mm_unpacklo_epi8(_mm_srli_si128(rows, 8), _mm_srli_si128(rows, 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rgPairs, baPairs));
    }
}

void Gradient::Evaluate4ToBytes(const float times[4], ColorRGBA32 out[4]) const
{
    GradientLanes lanes;
    EvaluateAll(false, times, lanes);
    LanesToBytes(lanes, out);
}

void Gradient::Evaluate4FixedToBytes(const float times[4], ColorRGBA32 out[4]) const
{
    GradientLanes lanes;
    EvaluateAll(true, times, lanes);
    LanesToBytes(lanes, out);
}

void Gradient::Evaluate4ToBytesByMode(const float times[4], ColorRGBA32 out[4]) const
{
    GradientLanes lanes;
    EvaluateAll(m_Mode != kBlend, times, lanes);
    LanesToBytes(lanes, out);
}

ColorRGBA32 Gradient::EvaluateColor32(float t) const
{
    return ToColorRGBA32(Evaluate(t));
}

void Gradient::FillOptimized(OptimizedGradient& table) const
{
    float* times = table.times;
    int n = 0;
    for (int i = 0; i < m_NumColorKeys; ++i)
        times[n++] = m_ColorSpaceTime[i] * kInv65535;
    for (int i = 0; i < m_NumAlphaKeys; ++i)
        times[n++] = m_AlphaTime[i] / 65535.0f;

    // Drops duplicates by swapping in the last entry and shrinking n: 0, 1, 0, 1 ends as 0, 1. j
    // stays put because the entry brought in is unchecked. This loses the order, so sorting comes
    // later.
    for (int i = 0; i < n - 1; ++i)
    {
        int j = i + 1;
        while (j < n)
        {
            if (times[j] == times[i])
                std::swap(times[j], times[--n]);
            else
                ++j;
        }
    }
    // A fixed colour holds up to and including its key, so a sample one step earlier still gets it
    // if the previous key is further back. A time of 0 turns negative and evaluates as the first
    // key.
    if (m_Mode == kFixed)
        for (int i = 0; i < n; ++i)
            times[i] -= kInv65535;
    if (n >= 2)
        GnomeSort(n, [&](int a, int b) { return times[a] < times[b]; }, [&](int a, int b) { std::swap(times[a], times[b]); });
    // With 16 distinct times the table has no room to append, so the closing 1.0 replaces the
    // largest.
    if (n <= 15)
        times[n++] = 1.0f;
    else
        times[n - 1] = 1.0f;
    // Evaluation works on four entries at a time, so 5 becomes 8. n is at most 16, which keeps the
    // padding inside the arrays.
    const int padded = (n + 3) & ~3;
    for (int i = n; i < padded; ++i)
        times[i] = 1.0f;
    for (int g = 0; g < padded; g += 4)
        Evaluate4ToBytesByMode(times + g, table.colors + g);
    table.count = n;
    if (n >= 2)
        for (int i = 1; i < padded; ++i)
            table.invDeltas[i] = 1.0f / (times[i] - times[i - 1]);
}

// Quotients of polynomials in thousands of kelvin, with the input held to 1000 to 40000. Red is
// full below 6570 K and blue above it; 6500 K gives about 1, 0.94, 0.98.
ColorRGBAf ColorTemperatureToRGB(float kelvin)
{
    const float T = kelvin < 1000.0f ? 1.0f : std::min(kelvin, 40000.0f) / 1000.0f;
    const float T2 = T * T;
    ColorRGBAf c(1, 1, 1, 1);
    if (T < 6.57f)
    {
        c.r = 1.0f;
        c.g = Clamp01((414.271f * T - 399.809f + 111.543f * T2) / (164.143f * T + 2779.24f + 84.7356f * T2));
    }
    else
    {
        c.r = Clamp01((0.216422f * T + 1.35651f + 0.000633715f * T2) / (0.918711f * T - 3.24223f));
        c.g = Clamp01((734.616f * T + 1370.38f + 0.689955f * T2) / (1699.87f * T - 4625.69f));
    }
    if (T <= 6.57f)
        c.b = Clamp01((348.963f - 523.53f * T + 183.62f * T2) / (2848.82f - 214.52f * T + 78.8614f * T2));
    else
        c.b = 1.0f;
    return c;
}

namespace
{
    struct NamedColor
    {
        const char* name;
        ColorRGBA32 color;
    };

    const NamedColor kNamedColors[] = {
        { "red", { 255, 0, 0, 255 } }, { "cyan", { 0, 255, 255, 255 } }, { "blue", { 0, 0, 255, 255 } },
        { "darkblue", { 0, 0, 160, 255 } }, { "lightblue", { 173, 216, 230, 255 } }, { "purple", { 128, 0, 128, 255 } },
        { "yellow", { 255, 255, 0, 255 } }, { "lime", { 0, 255, 0, 255 } }, { "fuchsia", { 255, 0, 255, 255 } },
        { "white", { 255, 255, 255, 255 } }, { "silver", { 192, 192, 192, 255 } }, { "grey", { 128, 128, 128, 255 } },
        { "black", { 0, 0, 0, 255 } }, { "orange", { 255, 165, 0, 255 } }, { "brown", { 165, 42, 42, 255 } },
        { "maroon", { 128, 0, 0, 255 } }, { "green", { 0, 128, 0, 255 } }, { "olive", { 128, 128, 0, 255 } },
        { "navy", { 0, 0, 128, 255 } }, { "teal", { 0, 128, 128, 255 } }, { "aqua", { 0, 255, 255, 255 } },
        { "magenta", { 255, 0, 255, 255 } },
    };

    // The loop stops when either string ends, so the last comparison holds only if both do: "dark"
    // does not match "darkblue".
    bool EqualsIgnoringAsciiCase(const char* a, const char* b)
    {
        for (; *a && *b; ++a, ++b)
        {
            char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
            char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
            if (x != y)
                return false;
        }
        return *a == *b;
    }

    int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
}

// out becomes opaque white first and keeps that value on each failure path. Text without a leading
// # is looked up by name.
bool TryParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;
    if (text[0] != '#')
    {
        for (const NamedColor& n : kNamedColors)
            if (EqualsIgnoringAsciiCase(text, n.name))
            {
                out = n.color;
                return true;
            }
        return false;
    }
    const size_t length = std::strlen(text);
    // A # with eight digits is the longest form; the limit also keeps the writes inside digits.
    if (length > 9)
        return false;
    int digits[8];
    for (size_t i = 1; i < length; ++i)
        if ((digits[i - 1] = HexDigit(text[i])) < 0)
            return false;
    const int count = int(length) - 1;
    if (count != 3 && count != 4 && count != 6 && count != 8)
        return false;
    // One digit per channel (#rgb, #rgba) or two (#rrggbb, #rrggbbaa).
    const bool pairs = count > 4;
    const int channels = pairs ? count / 2 : count;
    uint8_t bytes[4] = { 255, 255, 255, 255 };
    // Multiplying by 17 doubles a digit, so #f80 gives 255, 136, 0, just like #ff8800. Alpha stays
    // 255 unless given.
    for (int i = 0; i < channels && i < 4; ++i)
        bytes[i] = uint8_t(pairs ? digits[2 * i] * 16 + digits[2 * i + 1] : digits[i] * 17);
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

namespace
{
    typedef int (*ColorSpaceReader)(const void* playerSettings);
    // constinit sets the null before dynamic start-up code runs, so a reader installed during
    // start-up is not overwritten.
    constinit ColorSpaceReader s_ColorSpaceReader = nullptr;
}

void SetColorSpaceReader(int (*reader)(const void* playerSettings))
{
    s_ColorSpaceReader = reader;
}

// Gives -1 while there is no settings manager and 0 when no reader is installed.
int GetActiveColorSpace()
{
    const void* settings = GetManagerFromTable(kPlayerSettingsManagerIndex);
    if (settings == nullptr)
        return -1;
    return s_ColorSpaceReader != nullptr ? s_ColorSpaceReader(settings) : 0;
}
