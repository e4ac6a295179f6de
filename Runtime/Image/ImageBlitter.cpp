/*
 * Copies, converts, scales, clears and flips images row by row through views of their pixels. A
 * blit first settles whether the sizes call for scaling, then takes a plain copy, a row conversion
 * or a scaler, with float and half formats on a path of their own. Integer conversions go through
 * a table of functions built once, one per pair of formats, while scaling walks 16.16 fixed-point
 * positions along both axes. Formats are handled by their descriptors: where each channel lies,
 * how wide it is and of what kind. Unsupported pairs leave the destination as it was.
 */
#include "Runtime/Image/ImageBlitter.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <utility>
#include <vector>

#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Image/PixelFormatDesc.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

namespace
{
bool IsFloatKind(const PixelFormatDesc& d) { return d.kind == PixelFormatDesc::kFloat || d.kind == PixelFormatDesc::kHalf; }

// Builds the value with the first byte lowest, matching the channel shifts. The three-byte case
// touches exactly three bytes, so the last pixel of a row does not read past its end. Any count
// other than 1 to 3 is taken as 4.
inline uint32_t LoadPixel(const uint8_t* p, int bytes)
{
    switch (bytes)
    {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

inline void StorePixel(uint8_t* p, int bytes, uint32_t v)
{
    switch (bytes)
    {
    case 1: p[0] = uint8_t(v); break;
    case 2: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); break;
    case 3: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); break;
    default: std::memcpy(p, &v, 4); break;
    }
}

// Widening replicates the top bits; a missing alpha is all ones, missing colour 0.
constexpr void UnpackToBytes(const PixelFormatDesc& d, uint32_t v, uint8_t out[4])
{
    for (int ch = 0; ch < 4; ++ch)
    {
        const int b = d.bits[ch];
        if (!b)
        {
            out[ch] = ch == kPixelChannelA ? 255 : 0;
            continue;
        }
        const uint32_t raw = (v >> d.shift[ch]) & ((1u << b) - 1u);
        // A 5-bit 16 becomes 128 | 4 = 132 and 31 becomes 255. The right shift by 2 * b - 8 needs
        // channels at least 4 bits wide.
        out[ch] = uint8_t(b == 8 ? raw : (raw << (8 - b)) | (raw >> (2 * b - 8)));
    }
}

// Narrowing keeps the top bits.
constexpr uint32_t PackFromBytes(const PixelFormatDesc& d, const uint8_t c[4])
{
    // Dropping low bits undoes the widening exactly: 132 >> 3 is 16 again. Other values round
    // down, so 7 becomes 0 in a 5-bit channel.
    uint32_t v = 0;
    for (int ch = 0; ch < 4; ++ch)
        if (d.bits[ch])
            v |= uint32_t(c[ch] >> (8 - d.bits[ch])) << d.shift[ch];
    return v;
}

// Formats whose channels are whole bytes convert by moving bytes.
constexpr bool HasByteChannels(const PixelFormatDesc& d)
{
    // The shift is checked for absent channels too, so a format passes just when all four shifts
    // are multiples of 8.
    for (int ch = 0; ch < 4; ++ch)
        if ((d.bits[ch] != 0 && d.bits[ch] != 8) || d.shift[ch] % 8 != 0)
            return false;
    return true;
}

// For each output byte: the input byte it copies, or -1 and the constant it takes.
struct ByteMap
{
    int8_t source[4] = { -1, -1, -1, -1 };
    uint8_t constant[4] = {};
};

constexpr ByteMap MakeByteMap(const PixelFormatDesc& in, const PixelFormatDesc& out)
{
    // Bytes that no output channel covers keep source -1 and constant 0, so padding is written as
    // zero.
    ByteMap m;
    for (int ch = 0; ch < 4; ++ch)
    {
        if (!out.bits[ch])
            continue;
        // With the lowest byte first in memory, a shift of 16 means byte 2 of the pixel.
        const int k = out.shift[ch] / 8;
        if (in.bits[ch])
            m.source[k] = int8_t(in.shift[ch] / 8);
        else
            m.constant[k] = ch == kPixelChannelA ? 255 : 0;
    }
    return m;
}

#if defined(__x86_64__)
// Four pixels of three or four bytes to four of four bytes by one byte
// shuffle: the machine's byte permute does it 16 bytes at a time.
template<int InBytes>
__attribute__((target("ssse3"))) size_t ShuffleBytesToFour(const uint8_t* s, uint8_t* d, size_t count, const ByteMap& m)
{
    // The shuffle writes zero wherever the control byte has its top bit set, so 0x80 marks the
    // constant bytes and the OR with fill then supplies them. With three-byte input, pixel 1
    // taking source byte 2 reads byte 1 * 3 + 2 = 5.
    alignas(16) uint8_t order[16], fill[16];
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 4; ++k)
        {
            order[q * 4 + k] = m.source[k] >= 0 ? uint8_t(q * InBytes + m.source[k]) : 0x80;
            fill[q * 4 + k] = m.source[k] >= 0 ? 0 : m.constant[k];
        }
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    const __m128i constants = _mm_load_si128(reinterpret_cast<const __m128i*>(fill));
    // For three-byte pixels the second test stops the loop early: 5 pixels are 15 bytes and get no
    // step, 6 pixels are 18 bytes and get one.
    size_t i = 0;
    // Each load takes 16 bytes, of which the four pixels use 4 × InBytes.
    for (; i + 4 <= count && i * InBytes + 16 <= count * InBytes; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * InBytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), _mm_or_si128(_mm_shuffle_epi8(v, shuffle), constants));
    }
    // The count done is a multiple of four and may fall short of count; the caller converts the
    // rest.
    return i;
}

// The shuffle is compiled for SSSE3 regardless of the build's baseline, so it may run just after
// this check. The answer is looked up once and kept.
bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Row converters between integer formats, one instantiation per pair, so the
// channel layout folds into constants.
template<int In, int Out>
void ConvertIntegerRowOf(const uint8_t* s, uint8_t* d, size_t count)
{
    constexpr PixelFormatDesc in = DescribePixelFormat(In), out = DescribePixelFormat(Out);
    if constexpr (HasByteChannels(in) && HasByteChannels(out))
    {
        // A fixed shuffle of bytes, which the compiler turns into vector permutes.
        static constexpr ByteMap m = MakeByteMap(in, out);
        size_t i = 0;
#if defined(__x86_64__)
        // The vector shuffle writes 16 bytes per four pixels, which fits four-byte output alone.
        if constexpr ((in.bytes == 3 || in.bytes == 4) && out.bytes == 4)
            if (HasByteShuffle())
                i = ShuffleBytesToFour<in.bytes>(s, d, count, m);
#endif
        if constexpr (in.bytes == 3 && out.bytes == 4)
        {
            // Three-byte pixels are read four at a time as three words, and
            // each output pixel is one word built by shifts and masks.
            auto shuffle = [](uint32_t v) {
                uint32_t r = 0;
                for (int k = 0; k < 4; ++k)
                    r |= m.source[k] >= 0 ? ((v >> (8 * m.source[k])) & 0xFFu) << (8 * k) : uint32_t(m.constant[k]) << (8 * k);
                return r;
            };
            // Picks up where the vector shuffle stopped, or at 0 if it did not run.
            for (i -= i % 4; i + 4 <= count; i += 4)
            {
                // Pixel 1 is bytes 3 to 5: the top byte of w[0] followed by the low two of w[1].
                // The shifts rely on little-endian words. A neighbour's byte may sit in the top
                // byte of a word, but three-byte formats have their channels in bytes 0 to 2, so
                // it is not picked.
                uint32_t w[3], p[4];
                std::memcpy(w, s + i * 3, 12);
                p[0] = shuffle(w[0]);
                p[1] = shuffle(w[0] >> 24 | w[1] << 8);
                p[2] = shuffle(w[1] >> 16 | w[2] << 16);
                p[3] = shuffle(w[2] >> 8);
                std::memcpy(d + i * 4, p, 16);
            }
        }
        // Finishes the last pixels, and does the entire row for layouts the faster loops do not
        // take.
        for (; i < count; ++i)
            for (int k = 0; k < out.bytes; ++k)
                d[i * out.bytes + size_t(k)] = m.source[k] >= 0 ? s[i * in.bytes + size_t(m.source[k])] : m.constant[k];
        return;
    }
    // Packed formats go through four 8-bit channels, so a conversion between two packed formats
    // widens and then truncates.
    for (size_t i = 0; i < count; ++i, s += in.bytes, d += out.bytes)
    {
        uint8_t c[4];
        UnpackToBytes(in, LoadPixel(s, in.bytes), c);
        StorePixel(d, out.bytes, PackFromBytes(out, c));
    }
}

typedef void (*IntegerRowFunction)(const uint8_t*, uint8_t*, size_t);
// A format's position here is its row and column in the converter table. Each entry added brings a
// converter to and from all the others; 11 formats make 121 functions.
constexpr int kIntegerFormats[] = { 1, 2, 3, 4, 5, 7, 8, 13, 14, 62, 63 };
constexpr int kIntegerFormatCount = int(sizeof(kIntegerFormats) / sizeof(kIntegerFormats[0]));

int IntegerFormatSlot(int format)
{
    for (int i = 0; i < kIntegerFormatCount; ++i)
        if (kIntegerFormats[i] == format)
            return i;
    return -1;
}

// Fills one table row: the input format is fixed and the pack runs over the output slots.
template<int In, size_t... Out>
constexpr void FillConverterRow(IntegerRowFunction* row, std::index_sequence<Out...>)
{
    ((row[Out] = &ConvertIntegerRowOf<In, kIntegerFormats[Out]>), ...);
}

template<size_t... In>
constexpr void FillConverters(IntegerRowFunction (*table)[kIntegerFormatCount], std::index_sequence<In...>)
{
    (FillConverterRow<kIntegerFormats[In]>(table[In], std::make_index_sequence<kIntegerFormatCount>()), ...);
}

// Naming the functions' addresses here is what makes the compiler generate each pair.
struct IntegerConverterTable
{
    IntegerRowFunction entries[kIntegerFormatCount][kIntegerFormatCount] = {};
    IntegerConverterTable() { FillConverters(entries, std::make_index_sequence<kIntegerFormatCount>()); }
};

// The table is built on the first call, which the language makes thread-safe for a local static.
// If either format is not listed, nothing is written and no error is reported.
void ConvertIntegerRow(int inFormat, int outFormat, const uint8_t* s, uint8_t* d, size_t count)
{
    static const IntegerConverterTable table;
    const int i = IntegerFormatSlot(inFormat), o = IntegerFormatSlot(outFormat);
    if (i >= 0 && o >= 0)
        table.entries[i][o](s, d, count);
}

// ---- Float and half pixels ----

// Channels the format lacks read as 1.
inline void ReadFloats(const PixelFormatDesc& d, const uint8_t* p, float c[4])
{
    for (int ch = 0; ch < 4; ++ch)
    {
        // The index is the component's position in the pixel, negative if the format lacks it.
        // Missing colour reads as 1 here, whereas the integer path fills it with 0.
        const int i = d.index[ch];
        if (i < 0)
            c[ch] = 1.f;
        else if (d.kind == PixelFormatDesc::kHalf)
        {
            uint16_t h;
            // Copied by memcpy because the pixel address need not be aligned for the type.
            std::memcpy(&h, p + 2 * i, 2);
            c[ch] = HalfToFloat(h);
        }
        else
            std::memcpy(&c[ch], p + 4 * i, 4);
    }
}

inline void WriteFloats(const PixelFormatDesc& d, uint8_t* p, const float c[4])
{
    for (int ch = 0; ch < 4; ++ch)
    {
        const int i = d.index[ch];
        if (i < 0)
            continue;
        if (d.kind == PixelFormatDesc::kHalf)
        {
            const uint16_t h = FloatToHalf(c[ch]);
            std::memcpy(p + 2 * i, &h, 2);
        }
        else
            std::memcpy(p + 4 * i, &c[ch], 4);
    }
}

inline uint8_t FloatToByte(float v)
{
    if (!(v > 0.f)) // negative and NaN
        return 0;
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The cap at 1 comes before the
    // cast, so large values and infinity become 255.
    return uint8_t(std::min(v, 1.f) * 255.f + 0.5f);
}

// Converts one row between any two described formats. Two integer formats use the table; otherwise
// each pixel passes through four floats. Float to float skips the byte stage, so values outside 0
// to 1 are not clamped here.
void ConvertAnyRow(int inFormat, int outFormat, const uint8_t* s, uint8_t* d, size_t count)
{
    const PixelFormatDesc& in = GetPixelFormatDesc(inFormat);
    const PixelFormatDesc& out = GetPixelFormatDesc(outFormat);
    const bool fin = IsFloatKind(in), fout = IsFloatKind(out);
    if (!fin && !fout)
        return ConvertIntegerRow(inFormat, outFormat, s, d, count);
    const float kInv255 = 1.f / 255.f;
    for (size_t i = 0; i < count; ++i, s += in.bytes, d += out.bytes)
    {
        float f[4];
        uint8_t c[4];
        if (fin)
            ReadFloats(in, s, f);
        else
        {
            UnpackToBytes(in, LoadPixel(s, in.bytes), c);
            for (int ch = 0; ch < 4; ++ch)
                f[ch] = float(c[ch]) * kInv255;
        }
        if (fout)
            WriteFloats(out, d, f);
        else
        {
            for (int ch = 0; ch < 4; ++ch)
                c[ch] = FloatToByte(f[ch]);
            StorePixel(d, out.bytes, PackFromBytes(out, c));
        }
    }
}

void ConvertRows(const ImageView& source, const ImageView& destination)
{
    // Sizes may differ: the common area is converted and the rest of the destination stays as it
    // was.
    const int w = std::min(source.GetWidth(), destination.GetWidth());
    const int h = std::min(source.GetHeight(), destination.GetHeight());
    for (int y = 0; y < h; ++y)
        ConvertAnyRow(source.GetFormat(), destination.GetFormat(), source.GetRow(y), destination.GetRow(y), size_t(w));
}

// ---- Scaling ----

// 16.16 start and step along one axis of s source and d destination pixels.
void AxisSteps(int s, int d, bool bilinear, uint32_t& start, uint32_t& step)
{
    // Point sampling, and shrinking with blending, sample at the centre of each destination pixel.
    // Going from 4 to 2 pixels the step is 2.0; point sampling starts at 1.0 and takes pixels 1
    // and 3, while blending starts at 0.5 and mixes 0 with 1, then 2 with 3.
    if (!bilinear || d < s)
    {
        step = uint32_t((uint64_t(s) << 16) / uint64_t(d));
        // The subtraction cannot wrap: blending gets here just when d < s, so the step is at least
        // 65536 and half of it at least 32768.
        start = step / 2 - (bilinear ? 32768u : 0u);
        return;
    }
    start = 0;
    // Enlarging pins the first and last pixels of both images together: from 2 to 3 pixels the
    // step is 0.5 and the positions are 0, 0.5 and 1. A single destination pixel divides by 1
    // instead of 0.
    step = uint32_t((uint64_t(s - 1) << 16) / uint64_t(d > 1 ? d - 1 : 1));
}

// The whole part is the pixel, clamped to the last one. It has 16 bits, so an axis must stay below
// 65536 source pixels.
inline int SourceIndex(uint32_t position, int size)
{
    return std::min(int(position >> 16), size - 1);
}

// The number of weight bits used when blending in a format; the narrow packed formats use coarser
// weights than the 8-bit default.
inline int FractionBits(int format)
{
    switch (format)
    {
    case 7: return 5;
    case 2: case 13: return 4;
    default: return 8;
    }
}

// Copies whole pixels without looking at their channels, so it works for any pixel size.
void PointRow(int bytes, const uint8_t* s, uint8_t* d, int srcWidth, int count, uint32_t x, uint32_t step)
{
    for (int i = 0; i < count; ++i, x += step, d += bytes)
        std::memcpy(d, s + size_t(SourceIndex(x, srcWidth)) * bytes, size_t(bytes));
}

// Blends channels in their packed widths, each step truncating.
void BilinearRow(const PixelFormatDesc& f, int fracBits, const uint8_t* r0, const uint8_t* r1, uint8_t* d, int srcWidth,
    int count, uint32_t x, uint32_t step, uint32_t weight)
{
    // Weights run from 0 to one - 1 and each pair sums to one, so a blend cannot exceed its larger
    // input or spill into the next channel.
    const uint32_t one = 1u << fracBits;
    // Just the fraction of the row position counts; with 8 bits, a fraction of 0x8000 becomes 128
    // of 256.
    const uint32_t fy = (weight & 0xFFFF) >> (16 - fracBits);
    for (int i = 0; i < count; ++i, x += step, d += f.bytes)
    {
        const int x0 = SourceIndex(x, srcWidth);
        // At the right edge the last pixel is blended with itself, which avoids reading beyond the
        // row.
        const int x1 = std::min(x0 + 1, srcWidth - 1);
        const uint32_t fx = (x & 0xFFFF) >> (16 - fracBits);
        const uint32_t a = LoadPixel(r0 + size_t(x0) * f.bytes, f.bytes), b = LoadPixel(r0 + size_t(x1) * f.bytes, f.bytes);
        const uint32_t c = LoadPixel(r1 + size_t(x0) * f.bytes, f.bytes), e = LoadPixel(r1 + size_t(x1) * f.bytes, f.bytes);
        uint32_t v = 0;
        for (int ch = 0; ch < 4; ++ch)
        {
            if (!f.bits[ch])
                continue;
            const uint32_t m = (1u << f.bits[ch]) - 1u, sh = f.shift[ch];
            // Blending 10 and 21 at half weight gives (1280 + 2688) >> 8 = 15, not 16. Rounding
            // down happens in both rows and again between them.
            const uint32_t top = (((a >> sh) & m) * (one - fx) + ((b >> sh) & m) * fx) >> fracBits;
            const uint32_t bottom = (((c >> sh) & m) * (one - fx) + ((e >> sh) & m) * fx) >> fracBits;
            v |= ((top * (one - fy) + bottom * fy) >> fracBits) << sh;
        }
        StorePixel(d, f.bytes, v);
    }
}

// Formats 62 and 63 can be converted but are not blended directly, so bilinear scaling of them
// goes through another format.
bool HasBilinearScaler(int format)
{
    switch (format)
    {
    case 1: case 7: case 3: case 8: case 2: case 13: case 5: case 14: case 4: return true;
    default: return false;
    }
}

// Chooses the format in which rows are scaled. Conversion happens before scaling, after it, or on
// both sides, depending on which image differs from it.
int WorkingFormat(const ImageView& source, const ImageView& destination, int mode)
{
    const int s = source.GetFormat(), d = destination.GetFormat();
    int w = s;
    if (s != d)
    {
        // Converts whichever row is shorter: when the width shrinks, scale first and convert the
        // result; otherwise convert the source row once and reuse it.
        if (mode == kImageBlitPoint)
            w = destination.GetWidth() < source.GetWidth() ? s : d;
        else
        {
            // The first listed format that either image uses wins, so blending 7 into 4 works in 4
            // and widens the source before mixing. If neither is listed, 5 stays.
            w = 5;
            for (int f : { 5, 14, 4, 3, 8, 7, 2, 13, 1 })
                if (f == s || f == d)
                {
                    w = f;
                    break;
                }
        }
    }
    if (mode == kImageBlitBilinear ? !HasBilinearScaler(w) : GetPixelFormatDesc(w).bytes > 4)
        w = 5;
    return w;
}

void ScaleIntegerImage(const ImageView& source, const ImageView& destination, int mode)
{
    const int work = WorkingFormat(source, destination, mode);
    const PixelFormatDesc& w = GetPixelFormatDesc(work);
    // At most one of source and destination needs no conversion when their formats differ; with
    // equal formats both flags are usually false and rows are scaled in place of any copy.
    const bool convertIn = work != source.GetFormat(), convertOut = work != destination.GetFormat();
    const bool bilinear = mode == kImageBlitBilinear;
    const int sw = source.GetWidth(), sh = source.GetHeight(), dw = destination.GetWidth(), dh = destination.GetHeight();

    // Two converted source rows at most, reused while consecutive destination rows need them.
    const size_t rowBytes = size_t(std::max(sw, dw) + 1) * w.bytes;
    // Holds two converted source rows, then one scaled row, each part present just when needed.
    // Rows are sized for the wider image so that either kind fits.
    std::vector<uint8_t> temp(rowBytes * ((convertIn ? 2 : 0) + (convertOut ? 1 : 0)));
    int held[2] = { -1, -1 };
    // Returns row r in the working format, converting it if it is not held. The argument keep
    // names the other row the caller needs at the same time, whose slot must not be overwritten.
    auto sourceRow = [&](int r, int keep) -> const uint8_t* {
        if (!convertIn)
            return source.GetRow(r);
        for (int k = 0; k < 2; ++k)
            if (held[k] == r)
                return temp.data() + k * rowBytes;
        // With rows 3 and 4 held and 4 and 5 wanted, row 4 is found in slot 1 and row 5 replaces
        // row 3 in slot 0. Without the check, a pointer already returned could change contents.
        const int slot = held[0] == keep ? 1 : 0;
        ConvertIntegerRow(source.GetFormat(), work, source.GetRow(r), temp.data() + slot * rowBytes, size_t(sw));
        held[slot] = r;
        return temp.data() + slot * rowBytes;
    };
    uint8_t* scaled = convertOut ? temp.data() + (convertIn ? 2 : 0) * rowBytes : nullptr;

    uint32_t x0, xStep, y, yStep;
    AxisSteps(sw, dw, bilinear, x0, xStep);
    AxisSteps(sh, dh, bilinear, y, yStep);
    const int fracBits = FractionBits(work);
    for (int row = 0; row < dh; ++row, y += yStep)
    {
        const int r0 = SourceIndex(y, sh);
        // On the last source row both rows are the same, so the blend leaves it unchanged.
        const int r1 = std::min(r0 + 1, sh - 1);
        uint8_t* target = convertOut ? scaled : destination.GetRow(row);
        if (bilinear)
        {
            // Each call names the other row as the one to keep, so both pointers stay valid for
            // the blend below.
            const uint8_t* a = sourceRow(r0, r1);
            const uint8_t* b = sourceRow(r1, r0);
            BilinearRow(w, fracBits, a, b, target, sw, dw, x0, xStep, y);
        }
        else
            PointRow(w.bytes, sourceRow(r0, -1), target, sw, dw, x0, xStep);
        if (convertOut)
            ConvertIntegerRow(work, destination.GetFormat(), scaled, destination.GetRow(row), size_t(dw));
    }
}

// Both images share one float or half format.
void BlitBilinearFloat(const ImageView& source, const ImageView& destination)
{
    const PixelFormatDesc& f = GetPixelFormatDesc(source.GetFormat());
    const bool half = f.kind == PixelFormatDesc::kHalf;
    // Components are blended by position, so it does not matter which channel each one is.
    const int unit = half ? 2 : 4, components = f.bytes / unit;
    const int sw = source.GetWidth(), sh = source.GetHeight(), dw = destination.GetWidth(), dh = destination.GetHeight();
    auto load = [&](const uint8_t* p) {
        if (half)
        {
            uint16_t h;
            std::memcpy(&h, p, 2);
            return HalfToFloat(h);
        }
        float v;
        std::memcpy(&v, p, 4);
        return v;
    };
    uint32_t x0, xStep, y, yStep;
    AxisSteps(sw, dw, true, x0, xStep);
    AxisSteps(sh, dh, true, y, yStep);
    for (int row = 0; row < dh; ++row, y += yStep)
    {
        const int r0 = SourceIndex(y, sh), r1 = std::min(r0 + 1, sh - 1);
        // Weights keep the full 16-bit fraction, unlike the integer scaler, which cuts it to the
        // format's precision.
        const float fy = float(y & 0xFFFF) * (1.f / 65536.f);
        const uint8_t* a = source.GetRow(r0);
        const uint8_t* c = source.GetRow(r1);
        uint8_t* d = destination.GetRow(row);
        uint32_t x = x0;
        for (int i = 0; i < dw; ++i, x += xStep)
        {
            const int p0 = SourceIndex(x, sw), p1 = std::min(p0 + 1, sw - 1);
            const float fx = float(x & 0xFFFF) * (1.f / 65536.f);
            for (int k = 0; k < components; ++k)
            {
                const size_t o0 = size_t(p0) * f.bytes + size_t(k) * unit, o1 = size_t(p1) * f.bytes + size_t(k) * unit;
                const float v = (1.f - fy) * ((1.f - fx) * load(a + o0) + fx * load(a + o1)) +
                    fy * ((1.f - fx) * load(c + o0) + fx * load(c + o1));
                uint8_t* out = d + size_t(i) * f.bytes + size_t(k) * unit;
                if (half)
                {
                    // This uses a different conversion from WriteFloats, so scaled and merely
                    // converted pixels need not round alike.
                    const uint16_t h = FloatToHalfTruncate(v);
                    std::memcpy(out, &h, 2);
                }
                else
                    std::memcpy(out, &v, 4);
            }
        }
    }
}

// Scaling here is bilinear even for a point request, since the mode is not passed in. Mixed pairs
// go through a temporary image so that blending takes place in the float format.
void BlitImageFloat(const ImageView& source, const ImageView& destination, bool scale)
{
    if (!scale)
        return ConvertRows(source, destination);
    const bool floatIn = IsFloatKind(GetPixelFormatDesc(source.GetFormat())), floatOut = IsFloatKind(GetPixelFormatDesc(destination.GetFormat()));
    if (floatIn && floatOut)
    {
        if (source.GetFormat() != destination.GetFormat())
        {
            LogError("Bilinear floating-point blitter is not supported for different pixel formats");
            return;
        }
        return BlitBilinearFloat(source, destination);
    }
    // A float source is scaled first at full precision, into a temporary of the destination's
    // size, and reduced to integers afterwards.
    if (floatIn)
    {
        ImageBuffer temp(destination.GetWidth(), destination.GetHeight(), source.GetFormat());
        if (!temp.GetData())
            return;
        BlitBilinearFloat(source, temp);
        return ConvertRows(temp, destination);
    }
    // An integer source is converted first, so the temporary has the source's size and the
    // destination's float format. If it has no data, the destination is left untouched.
    ImageBuffer temp(source.GetWidth(), source.GetHeight(), destination.GetFormat());
    if (!temp.GetData())
        return;
    ConvertRows(source, temp);
    BlitBilinearFloat(temp, destination);
}
} // namespace

void BlitImage(const ImageView& source, const ImageView& destination, int mode)
{
    if (!source.IsValid() || !destination.IsValid())
        return;
    const PixelFormatDesc& in = GetPixelFormatDesc(source.GetFormat());
    const PixelFormatDesc& out = GetPixelFormatDesc(destination.GetFormat());
    // Any other mode never scales: images of different sizes are then clipped to their common
    // area.
    const bool scale = (mode == kImageBlitPoint || mode == kImageBlitBilinear) &&
        (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight());
    if (!scale && source.GetFormat() == destination.GetFormat())
    {
        // Equal formats need no channel knowledge, so this comes before the descriptor checks.
        // memmove allows a row to overlap itself, as when both views share pixels.
        const size_t bytes = size_t(std::min(source.GetWidth(), destination.GetWidth())) * TextureFormatBytesPerPixel(source.GetFormat());
        const int h = std::min(source.GetHeight(), destination.GetHeight());
        for (int y = 0; y < h; ++y)
            std::memmove(destination.GetRow(y), source.GetRow(y), bytes);
        return;
    }
    // Formats without a channel description (packed shared-exponent and the
    // like) are only ever copied as they are.
    if (in.kind == PixelFormatDesc::kUnknown || out.kind == PixelFormatDesc::kUnknown)
        return;
    if (IsFloatKind(in) || IsFloatKind(out))
        return BlitImageFloat(source, destination, scale);
    if (!scale)
        return ConvertRows(source, destination);
    ScaleIntegerImage(source, destination, mode);
}

void BlitImageAt(const ImageView& source, const ImageView& destination, int x, int y)
{
    if (!source.IsValid() || !destination.IsValid())
        return;
    // Sums are taken in 64 bits because x plus the width may exceed an int. A 10-wide source at x
    // = -3 on an 8-wide destination covers 0 to 7, so 7 pixels are copied starting at source
    // column 3.
    const int64_t left = std::max<int64_t>(x, 0), bottom = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + source.GetWidth(), destination.GetWidth());
    const int64_t top = std::min<int64_t>(int64_t(y) + source.GetHeight(), destination.GetHeight());
    if (right <= left || top <= bottom)
        return;
    const int w = int(right - left), h = int(top - bottom);
    // Both views have the same size, so this is a copy or a format conversion without scaling.
    BlitImage(source.GetSubImage(int(left - x), int(bottom - y), w, h), destination.GetSubImage(int(left), int(bottom), w, h),
        kImageBlitCopy);
}

// Bit 0 of channels selects the colour channels and bit 1 alpha; the rest of each pixel is
// preserved.
void ClearImage(const ImageView& image, const uint8_t color[4], int channels)
{
    if (!image.IsValid())
        return;
    const PixelFormatDesc& d = GetPixelFormatDesc(image.GetFormat());
    if (IsFloatKind(d))
    {
        LogError("Clearing float images not supported in player");
        return;
    }
    if (d.kind != PixelFormatDesc::kInteger)
        return;
    uint32_t value = 0, mask = 0;
    for (int ch = 0; ch < 4; ++ch)
    {
        if (!d.bits[ch])
            continue;
        value |= uint32_t(color[ch] >> (8 - d.bits[ch])) << d.shift[ch];
        if ((ch == kPixelChannelA ? channels & 2 : channels & 1) != 0)
            mask |= d.Mask(ch);
    }
    // Bits of unselected channels must be removed, or the OR below would mix them into the pixels
    // being kept.
    value &= mask;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = image.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += d.bytes)
            StorePixel(p, d.bytes, value | (LoadPixel(p, d.bytes) & ~mask));
    }
}

void FlipImageVertically(const ImageView& image)
{
    if (!image.IsValid())
        return;
    // Counts pixel bytes alone, so any padding between rows is not swapped.
    const size_t bytes = size_t(image.GetWidth()) * TextureFormatBytesPerPixel(image.GetFormat());
    // The two rows move towards each other and stop before meeting, so an odd height leaves the
    // middle row in place and a single row is unchanged.
    for (int top = 0, bottom = image.GetHeight() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.GetRow(top), image.GetRow(top) + bytes, image.GetRow(bottom));
}
