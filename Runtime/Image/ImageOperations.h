#pragma once

// CPU-side pictures: a non-owning view of pixels, an owning buffer, the byte
// sizes of images and mip chains in every texture format, mip-chain
// generation, format conversion and scaling, padding helpers and pixel access.
// Rows are stored bottom row first.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Textures/TextureFormat.h"

// Formats whose pixels can be addressed one by one (1 to 8, 13 to 23, 62, 63, 1000).
bool IsAddressablePerPixel(int format);

enum ImageBlitMode
{
    kImageBlitCopy = 0,      // convert the overlapping top-left part without scaling
    kImageBlitPoint = 1,     // convert and scale, nearest sample
    kImageBlitBilinear = 2,  // convert and scale, bilinear
};

class ImageView
{
public:
    ImageView() = default;
    ImageView(int width, int height, int rowBytes, int format, void* data);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    int GetFormat() const { return m_Format; }
    uint8_t* GetData() const { return m_Data; }
    uint8_t* GetRow(int y) const { return m_Data + ptrdiff_t(y) * m_RowBytes; }
    bool IsValid() const { return m_Data && m_Width > 0 && m_Height > 0 && IsAddressablePerPixel(m_Format); }

    // The rectangle clipped to the image (an origin below 0 moves to 0 without shortening the extent).
    ImageView GetSubImage(int x, int y, int width, int height) const;
    // Converts (and in modes 1 and 2 scales) source into this view; nothing unless both have data.
    void BlitFrom(const ImageView& source, int mode);
    void FlipVertically();
    void Clear(const ColorRGBAf& color);

protected:
    int m_Format = 0;
    int m_Width = 0, m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

// An ImageView owning its block: height × rowBytes bytes and 16 zeroed spare bytes.
class ImageBuffer : public ImageView
{
public:
    ImageBuffer() = default;
    ImageBuffer(int width, int height, int format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ImageBuffer(ImageBuffer&& other) noexcept;

    // New size and format; the block is kept when large enough (or exactly equal with exactSize).
    void Reformat(int width, int height, int format, bool exactSize);

private:
    size_t SizeMeasure() const;
    void Free();
};

enum { kImageBufferTailBytes = 16 };

// ---- Sizes (64-bit arithmetic) ----

int CalculateMipMapCount3D(int width, int height, int depth);
uint64_t CalculateImageSize(int width, int height, int format);
uint64_t CalculateMipChainSize(int width, int height, int format, int count);
uint64_t CalculateFullMipChainSize(int width, int height, int format);
uint64_t CalculateMipLevelSize(int width, int height, int format, int level);

// ---- Mip chains and padding ----

// Builds levels 1 and up from level 0 in place (a volume when depth > 1).
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, int format);
// Copies block rows into the top-left of a larger block image; zeroPad clears the remaining blocks.
void CopyCompressedImagePadded(int format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
    int destinationWidth, int destinationHeight, bool zeroPad);
// Repeats the last used pixel of each row to the right and the last used row downwards.
void PadImageByEdgeReplication(const ImageView& image, int usedWidth, int usedHeight);

// ---- Pixel access ----

enum { kImageWrapRepeat = 0, kImageWrapClamp = 1 };

ColorRGBAf ReadPixel(const ImageView& image, int x, int y);
void WritePixel(const ImageView& image, int x, int y, const ColorRGBAf& color);
// Coordinates outside the image repeat (wrap 0) or clamp (wrap 1).
ColorRGBAf GetImagePixel(const ImageView& image, int wrapMode, int x, int y);
ColorRGBAf GetImagePixelBilinear(const ImageView& image, int wrapMode, float u, float v);
void SetImagePixel(const ImageView& image, int x, int y, int wrapMode, const ColorRGBAf& color);
// Rectangle access; each logs its error and answers false on a bad rectangle or format.
bool GetImagePixels(const ImageView& image, int x, int y, int width, int height, ColorRGBAf* out);
bool GetImagePixelsColor32(const ImageView& image, int x, int y, int width, int height, ColorRGBA32* out);
bool SetImagePixels(const ImageView& image, int x, int y, int width, int height, size_t count, const ColorRGBAf* colors);

// ---- Decode vectors of encoded HDR textures ----

// The (x, y, z, w) shaders use to decode a texture of this usage mode;
// srgbSampled when the device linearises its samples.
void GetTextureDecodeValues(int usageMode, bool srgbSampled, float out[4]);
