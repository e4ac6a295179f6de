/*
 * Holds the image views and buffers, the size arithmetic for textures and their mip chains, and
 * access to single pixels. An ImageView only points at pixels, while an ImageBuffer owns them and
 * reallocates in Reformat. Pixel access goes through ReadWithLayout and WriteWithLayout, which
 * turn stored bytes into float colors and back as the format's layout describes. Functions that
 * take a wrap mode fold coordinates into the image, those that take a rectangle reject one that
 * sticks out, and ReadPixel and WritePixel check nothing. Formats that IsAddressablePerPixel
 * refuses get no data pointer, which is how the other functions recognize them.
 */
#include "Runtime/Image/ImageOperations.h"

#include "Runtime/Image/ImageBlitter.h"
#include "Runtime/Image/PixelFormatDesc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

namespace
{
typedef PixelFormatDesc PixelLayout;
inline const PixelFormatDesc& Layouts(int format) { return GetPixelFormatDesc(format); }

inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// Channels the format lacks keep the starting values, so a format with only red reads as (r, 0, 0,
// 1).
ColorRGBAf ReadWithLayout(const PixelLayout& l, const uint8_t* p)
{
    float c[4] = { 0, 0, 0, 1 };
    if (l.kind == PixelLayout::kInteger)
    {
        uint32_t v = 0;
        // Builds the value with the lowest byte first, whatever the machine's byte order, so the
        // layout's shifts hold everywhere.
        for (int i = 0; i < l.bytes; ++i)
            v |= uint32_t(p[i]) << (8 * i);
        for (int ch = 0; ch < 4; ++ch)
            if (l.bits[ch])
            {
                const uint32_t max = (1u << l.bits[ch]) - 1;
                // Divides by the largest value the channel can hold: with 5 bits that is 31, so a
                // stored 31 reads as 1.0 and 15 as about 0.48.
                c[ch] = float((v >> l.shift[ch]) & max) / float(max);
            }
        if (!l.bits[0] && !l.bits[1] && !l.bits[2])
            c[0] = c[1] = c[2] = 1.f; // alpha-only formats read as white
    }
    else if (l.kind == PixelLayout::kHalf || l.kind == PixelLayout::kFloat)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            if (l.index[ch] < 0)
                continue;
            if (l.kind == PixelLayout::kHalf)
            {
                uint16_t h;
                // index counts components, not bytes. memcpy is used because the address need not
                // be aligned for the type.
                std::memcpy(&h, p + 2 * l.index[ch], 2);
                c[ch] = HalfToFloat(h);
            }
            else
                std::memcpy(&c[ch], p + 4 * l.index[ch], 4);
        }
    }
    return ColorRGBAf(c[0], c[1], c[2], c[3]);
}

// The reverse of ReadWithLayout. Channels the format lacks are dropped, and bits that belong to no
// channel become 0.
void WriteWithLayout(const PixelLayout& l, uint8_t* p, const ColorRGBAf& color)
{
    const float c[4] = { color.r, color.g, color.b, color.a };
    if (l.kind == PixelLayout::kInteger)
    {
        uint32_t v = 0;
        for (int ch = 0; ch < 4; ++ch)
            if (l.bits[ch])
            {
                const uint32_t max = (1u << l.bits[ch]) - 1;
                // Adding 0.5 rounds to the nearest step: 0.5 in 8 bits gives 127.5 + 0.5 = 128.
                // Without the clamp a value above 1 would spill into neighboring channels.
                v |= uint32_t(Clamp01(c[ch]) * float(max) + 0.5f) << l.shift[ch];
            }
        for (int i = 0; i < l.bytes; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    else if (l.kind == PixelLayout::kHalf || l.kind == PixelLayout::kFloat)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            if (l.index[ch] < 0)
                continue;
            if (l.kind == PixelLayout::kHalf)
            {
                // Half and float formats are not clamped, so values below 0 or above 1 survive.
                const uint16_t h = FloatToHalf(c[ch]);
                std::memcpy(p + 2 * l.index[ch], &h, 2);
            }
            else
                std::memcpy(p + 4 * l.index[ch], &c[ch], 4);
        }
    }
}

// Modes other than clamp repeat the image. With size 4, column -1 becomes 0 when clamped and 3
// when repeated. The size must be above 0 because of the modulo.
inline int Wrap(int v, int size, int wrapMode)
{
    if (wrapMode == kImageWrapClamp)
        return v < 0 ? 0 : (v >= size ? size - 1 : v);
    const int m = v % size;
    // The remainder of a negative number is negative or zero in C++, so it is shifted back into
    // range.
    return m < 0 ? m + size : m;
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// Coordinates are in pixels, and a whole number hits a pixel exactly: x = 2.25 takes three
// quarters of column 2 and one quarter of column 3.
ColorRGBAf SampleBilinearAt(const ImageView& image, int wrapMode, float x, float y)
{
    // floor rather than a cast, since a cast rounds toward zero: -0.25 has to give column -1 with
    // weight 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = int(fx), y0 = int(fy);
    const float tx = x - fx, ty = y - fy;
    // Each neighbor is wrapped on its own, so with repeat the last column blends into the first.
    const ColorRGBAf a = GetImagePixel(image, wrapMode, x0, y0), b = GetImagePixel(image, wrapMode, x0 + 1, y0);
    const ColorRGBAf c = GetImagePixel(image, wrapMode, x0, y0 + 1), d = GetImagePixel(image, wrapMode, x0 + 1, y0 + 1);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

// Logs the reason when it refuses. Callers rely on a true answer before they use the unchecked
// ReadPixel and WritePixel.
bool CheckPixelRect(const ImageView& image, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        LogError("Width and height must be positive");
        return false;
    }
    // Asked before the general test, so that compressed images get their own message.
    if (IsCompressedTextureFormat(image.GetFormat()) && !image.GetData())
    {
        LogError("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
        return false;
    }
    if (!image.IsValid())
    {
        LogError("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
        return false;
    }
    // Every check runs; the last one that applies names the fault.
    char message[255] = "";
    if (x < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    // The sum is taken in 64 bits, since x + width could overflow an int and seem to fit.
    if (int64_t(x) + width > image.GetWidth())
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, width, image.GetWidth());
    if (int64_t(y) + height > image.GetHeight())
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, height, image.GetHeight());
    if (!message[0])
        return true;
    LogError(message);
    return false;
}
} // namespace

// Views, buffers and mip creation all ask this. A format admitted here also needs a layout that
// ReadWithLayout and WriteWithLayout can use.
bool IsAddressablePerPixel(int format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 23) || format == 62 || format == 63 || format == 1000;
}

// ---- ImageView ----

ImageView::ImageView(int width, int height, int rowBytes, int format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    // The sizes are stored in any case, but the pointer only for a usable image, so code has to
    // test the data and not the width.
    if (IsAddressablePerPixel(format) && width > 0 && height > 0)
        m_Data = static_cast<uint8_t*>(data);
}

// The result shares this image's memory and row stride, so writing to it changes this image, and
// it must not outlive the pixels.
ImageView ImageView::GetSubImage(int x, int y, int width, int height) const
{
    if (!m_Data)
        return ImageView(0, 0, m_RowBytes, m_Format, nullptr);
    const int cx = std::clamp(x, 0, m_Width), cy = std::clamp(y, 0, m_Height);
    // Width counts from the clamped start and is cut at the edge: in an image 10 wide, x = 8 with
    // width 5 leaves 2. The 64-bit sum allows huge widths.
    int w = int(std::min<int64_t>(int64_t(cx) + width, m_Width) - cx);
    int h = int(std::min<int64_t>(int64_t(cy) + height, m_Height) - cy);
    w = w < 1 ? 0 : w;
    h = h < 1 ? 0 : h;
    return ImageView(w, h, m_RowBytes, m_Format, m_Data + ptrdiff_t(cx) * TextureFormatBytesPerPixel(m_Format) + ptrdiff_t(cy) * m_RowBytes);
}

void ImageView::BlitFrom(const ImageView& source, int mode)
{
    BlitImage(source, *this, mode);
}

void ImageView::FlipVertically()
{
    FlipImageVertically(*this);
}

void ImageView::Clear(const ColorRGBAf& color)
{
    if (!IsValid())
        return;
    // Stops at m_Width, so padding at the end of a row keeps its bytes.
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            WritePixel(*this, x, y, color);
}

// ---- ImageBuffer ----

ImageBuffer::ImageBuffer(int width, int height, int format)
{
    Reformat(width, height, format, true);
}

ImageBuffer::ImageBuffer(ImageBuffer&& other) noexcept : ImageView(other)
{
    // The base copy above took over the pointer; without this both destructors would free the same
    // memory.
    other.m_Data = nullptr;
}

ImageBuffer::~ImageBuffer()
{
    Free();
}

// A number for comparing buffers in Reformat, not the allocated size: 4 rows of 16 bytes with
// 4-byte pixels measure 68.
size_t ImageBuffer::SizeMeasure() const
{
    return size_t(m_Height) * size_t(m_RowBytes) + size_t(TextureFormatBytesPerPixel(m_Format));
}

void ImageBuffer::Free()
{
    if (m_Data)
        FreeMemory(m_Data, kMemNewDelete);
    m_Data = nullptr;
}

// Changes size and format and may keep the memory. Old pixels are neither converted nor cleared,
// and views into the buffer may dangle afterwards.
void ImageBuffer::Reformat(int width, int height, int format, bool exactSize)
{
    // Has to be taken before the members change, because SizeMeasure reads them.
    const size_t oldMeasure = m_Data ? SizeMeasure() : 0;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = width > 0 ? TextureFormatRowBytes(width, format) : 0;
    const bool usable = IsAddressablePerPixel(format) && width > 0 && height > 0;
    const size_t newMeasure = usable ? SizeMeasure() : 0;
    // An exact request keeps the block only at an equal measure, otherwise a larger one will do.
    // The measure follows the current size, so after shrinking, the former capacity is forgotten
    // and growing again reallocates.
    if (m_Data && usable && (exactSize ? oldMeasure == newMeasure : oldMeasure >= newMeasure))
        return;
    Free();
    if (!usable)
        return;
    const size_t bytes = size_t(height) * size_t(m_RowBytes);
    // The tail past the last row is zeroed below, while the pixels stay uninitialized. If the
    // allocation fails, the data pointer stays null.
    m_Data = static_cast<uint8_t*>(AllocateMemory(bytes + kImageBufferTailBytes, 16, kMemNewDelete));
    if (m_Data)
        std::memset(m_Data + bytes, 0, kImageBufferTailBytes);
}

// ---- Sizes ----

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // The level count is the number of bits in the largest side: 256 gives 9, and 100 gives 7 for
    // 100, 50, 25, 12, 6, 3, 1.
    uint32_t m = uint32_t(std::max(std::max(width, height), std::max(depth, 1)));
    int n = 0;
    while (m)
    {
        ++n;
        m >>= 1;
    }
    return std::max(n, 1);
}

uint64_t CalculateImageSize(int w, int h, int format)
{
    if (w < 1 || h < 1)
        return 0;
    const uint64_t W = uint64_t(w), H = uint64_t(h);
    // Sides round up to whole blocks, so a 5x5 image needs 2 * 2 = 4 blocks.
    const uint64_t b4 = ((W + 3) / 4) * ((H + 3) / 4);
    // Blocks of 16 bytes for other square sizes: 10x10 with side 6 takes 2 * 2 * 16 = 64 bytes.
    auto blocks = [&](uint64_t side) { return ((W + side - 1) / side) * ((H + side - 1) / side) * 16; };
    switch (format)
    {
    case 10: case 26: case 35: return b4 * 8;
    case 11: case 12: case 24: case 25: case 27: case 36: case 48: case 54: return b4 * 16;
    // Two bits per pixel with a smallest size of 16x8, so even a 1x1 level takes 32 bytes. The
    // next line works alike with four bits and 8x8, again at least 32.
    case 30: case 31: return (std::max<uint64_t>(W, 16) * std::max<uint64_t>(H, 8) * 2 + 7) / 8;
    case 32: case 33: return (std::max<uint64_t>(W, 8) * std::max<uint64_t>(H, 8) * 4 + 7) / 8;
    // ETC and EAC are stored in whole 4x4 blocks, also when a side is not a multiple of 4.
    case 34: case 41: case 42: case 45: case 46: case 60: return b4 * 8;
    case 43: case 44: case 47: case 61: return b4 * 16;
    case 49: case 55: return blocks(5);
    case 50: case 56: return blocks(6);
    case 51: case 57: return blocks(8);
    case 52: case 58: return blocks(10);
    case 53: case 59: return blocks(12);
    case 21: return W * H * 2;
    // The crunched formats are stored as their whole stream; a level has no fixed size.
    default: return H * W * uint64_t(TextureFormatBytesPerPixel(format));
    }
}

// Adds up the first count levels: 4x2 with 4 bytes per pixel and 3 levels gives 32 + 8 + 4 = 44.
uint64_t CalculateMipChainSize(int width, int height, int format, int count)
{
    if (width == 0 || height == 0)
        return 0;
    uint64_t total = 0;
    // The cap keeps the shift below the width of an int, beyond which it would be undefined.
    for (int i = 0; i < count && i < 32; ++i)
        total += CalculateImageSize(std::max(width >> i, 1), std::max(height >> i, 1), format);
    return total;
}

uint64_t CalculateFullMipChainSize(int width, int height, int format)
{
    return CalculateMipChainSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

uint64_t CalculateMipLevelSize(int width, int height, int format, int level)
{
    // A side never drops below 1, so a long thin image keeps valid levels until its longer side
    // reaches 1 as well.
    return CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format);
}

// ---- Mip chains ----

void CreateMipMap(uint8_t* pixels, int width, int height, int depth, int format)
{
    if (width == 0 || height == 0)
    {
        LogFormat(kLogModeWarning, 0, "Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    // Level 0 is the input, and the others are written right behind it, so pixels must have room
    // for the whole chain: 64 + 16 + 4 = 84 bytes for 4x4 with 4-byte pixels.
    const int levels = CalculateMipMapCount3D(width, height, depth);
    if (levels < 2 || !IsAddressablePerPixel(format))
        return;
    const int bpp = TextureFormatBytesPerPixel(format);
    const PixelLayout& layout = Layouts(format);
    int w = width, h = height, d = std::max(depth, 1);
    uint8_t* level = pixels;
    ImageBuffer scratch;
    for (int i = 0; i + 1 < levels; ++i)
    {
        const int w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1), d2 = std::max(d / 2, 1);
        // Levels are packed with no row padding. Starting the product with size_t keeps it from
        // overflowing an int.
        uint8_t* next = level + size_t(bpp) * w * h * d;
        const size_t slice = size_t(bpp) * w * h, slice2 = size_t(bpp) * w2 * h2;
        if (d < 2)
            ImageView(w2, h2, w2 * bpp, format, next).BlitFrom(ImageView(w, h, w * bpp, format, level), kImageBlitBilinear);
        else
        {
            // Levels only get smaller, so a non-exact request lets them all share the first
            // allocation.
            scratch.Reformat(w2, h2, format, false);
            for (int j = 0; j < d2; ++j)
            {
                ImageView out(w2, h2, w2 * bpp, format, next + j * slice2);
                out.BlitFrom(ImageView(w, h, w * bpp, format, level + (2 * j) * slice), kImageBlitBilinear);
                // The second slice of each pair is scaled into scratch and then averaged into the
                // first. For a depth of 5 two slices come out, made from slices 0 to 3.
                scratch.BlitFrom(ImageView(w, h, w * bpp, format, level + (2 * j + 1) * slice), kImageBlitBilinear);
                for (int y = 0; y < h2; ++y)
                    for (int x = 0; x < w2; ++x)
                    {
                        uint8_t* a = out.GetRow(y) + x * bpp;
                        const uint8_t* b = scratch.GetRow(y) + x * bpp;
                        if (layout.kind == PixelLayout::kInteger)
                            for (int k = 0; k < bpp; ++k)
                                a[k] = uint8_t((a[k] + b[k]) >> 1);
                        else
                        {
                            const ColorRGBAf ca = ReadWithLayout(layout, a), cb = ReadWithLayout(layout, b);
                            WriteWithLayout(layout, a, Lerp(ca, cb, 0.5f));
                        }
                    }
            }
        }
        level = next;
        w = w2;
        h = h2;
        d = d2;
    }
}

// Copies whole blocks, so sizes are compared in blocks and not in pixels. A smaller destination
// crops the picture, a larger one leaves room at the right and at the end.
void CopyCompressedImagePadded(int format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
    int destinationWidth, int destinationHeight, bool zeroPad)
{
    const int side = IsASTCTextureFormat(format) ? ASTCBlockSide(format) : 4;
    int blockBytes = 16;
    switch (format)
    {
    case 10: case 26: case 34: case 35: case 41: case 42: case 45: case 46: blockBytes = 8; break;
    default: break;
    }
    // A partly used block counts in full: width 10 with side 4 makes 3 blocks, or 48 bytes at 16
    // bytes each.
    const size_t srcRow = size_t((sourceWidth + side - 1) / side) * blockBytes;
    const size_t dstRow = size_t((destinationWidth + side - 1) / side) * blockBytes;
    const int srcRows = (sourceHeight + side - 1) / side, dstRows = (destinationHeight + side - 1) / side;
    const size_t copy = std::min(srcRow, dstRow);
    for (int r = 0; r < dstRows; ++r)
    {
        uint8_t* d = destination + r * dstRow;
        if (r < srcRows)
        {
            std::memcpy(d, source + r * srcRow, copy);
            // Without zeroPad the blocks beyond the source keep whatever the destination held.
            if (zeroPad)
                std::memset(d + copy, 0, dstRow - copy);
        }
        else if (zeroPad)
            std::memset(d, 0, dstRow);
    }
}

// Fills the unused right and upper part with the nearest used pixel, so that filtering across the
// border picks up no stray color.
void PadImageByEdgeReplication(const ImageView& image, int usedWidth, int usedHeight)
{
    if (!image.IsValid() || usedWidth < 1 || usedHeight < 1)
        return;
    // Limits the used area to the image, so the source column and row below exist.
    usedWidth = std::min(usedWidth, image.GetWidth());
    usedHeight = std::min(usedHeight, image.GetHeight());
    const int bpp = TextureFormatBytesPerPixel(image.GetFormat());
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRow(y);
        for (int x = usedWidth; x < image.GetWidth(); ++x)
            std::memcpy(row + x * bpp, row + (usedWidth - 1) * bpp, size_t(bpp));
    }
    // Runs after the columns are filled, so the copied row is complete and the corner gets its
    // value too.
    for (int y = usedHeight; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRow(y), image.GetRow(usedHeight - 1), size_t(image.GetWidth()) * bpp);
}

// ---- Pixel access ----

ColorRGBAf ReadPixel(const ImageView& image, int x, int y)
{
    const PixelLayout& l = Layouts(image.GetFormat());
    // No range check: the caller must have wrapped or tested the coordinates and made sure that
    // there is data.
    return ReadWithLayout(l, image.GetRow(y) + x * l.bytes);
}

void WritePixel(const ImageView& image, int x, int y, const ColorRGBAf& color)
{
    const PixelLayout& l = Layouts(image.GetFormat());
    WriteWithLayout(l, image.GetRow(y) + x * l.bytes, color);
}

// Takes any coordinates, since Wrap folds them into the image; without usable pixels the answer is
// white.
ColorRGBAf GetImagePixel(const ImageView& image, int wrapMode, int x, int y)
{
    if (!image.IsValid())
        return ColorRGBAf(1, 1, 1, 1);
    return ReadPixel(image, Wrap(x, image.GetWidth(), wrapMode), Wrap(y, image.GetHeight(), wrapMode));
}

ColorRGBAf GetImagePixelBilinear(const ImageView& image, int wrapMode, float u, float v)
{
    if (!image.IsValid())
        return ColorRGBAf(1, 1, 1, 1);
    // Scales 0..1 to pixel units with no half-pixel shift: in an image 4 wide, u = 0.5 is exactly
    // column 2, and u = 1 is column 0 when repeating or 3 when clamping.
    return SampleBilinearAt(image, wrapMode, u * float(image.GetWidth()), v * float(image.GetHeight()));
}

void SetImagePixel(const ImageView& image, int x, int y, int wrapMode, const ColorRGBAf& color)
{
    if (!image.IsValid())
        return;
    WritePixel(image, Wrap(x, image.GetWidth(), wrapMode), Wrap(y, image.GetHeight(), wrapMode), color);
}

// Writes width * height colors, row y first and each from left to right. On false, out has not
// been touched.
bool GetImagePixels(const ImageView& image, int x, int y, int width, int height, ColorRGBAf* out)
{
    if (!CheckPixelRect(image, x, y, width, height))
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            *out++ = ReadPixel(image, x + i, y + j);
    return true;
}

bool GetImagePixelsColor32(const ImageView& image, int x, int y, int width, int height, ColorRGBA32* out)
{
    if (!CheckPixelRect(image, x, y, width, height))
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            *out++ = ToColorRGBA32(ReadPixel(image, x + i, y + j));
    return true;
}

bool SetImagePixels(const ImageView& image, int x, int y, int width, int height, size_t count, const ColorRGBAf* colors)
{
    // Sizes that are not positive skip this test, because their product would mean nothing as a
    // size_t; CheckPixelRect reports them.
    if (width > 0 && height > 0 && count < size_t(width) * size_t(height))
    {
        LogError("Array size must be at least width*height");
        return false;
    }
    if (!CheckPixelRect(image, x, y, width, height))
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            WritePixel(image, x + i, y + j, *colors++);
    return true;
}

// Fills all four values for every mode; modes not listed get 1, 1, 0, 0. Only modes 1, 2, 5 and 7
// depend on srgbSampled.
void GetTextureDecodeValues(int usageMode, bool srgbSampled, float out[4])
{
    float v[4] = { 1, 1, 0, 0 };
    switch (usageMode)
    {
    case 1: case 7: v[0] = srgbSampled ? 4.594794f : 2.0f; break; // 2^2.2 when sampled as sRGB
    case 2: case 5:
        v[0] = srgbSampled ? 34.493244f : 5.0f; // 5^2.2
        v[1] = srgbSampled ? 2.2f : 1.0f;
        v[3] = 1;
        break;
    case 4: v[0] = 2; v[2] = -1; break;
    default: break;
    }
    std::memcpy(out, v, sizeof(v));
}
