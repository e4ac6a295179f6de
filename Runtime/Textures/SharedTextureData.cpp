/*
 * Holds the pixels of a texture in one buffer and finds images and levels inside it. When nothing
 * is allocated the geometry is still recorded but the buffer stays empty, and the accessors then
 * give a null pointer or an invalid view.
 */
#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int64_t kMaxPixelBufferBytes = 0x7FFFFFFF;
}

SharedTextureData::SharedTextureData(MemLabel label, int width, int height, int format, int64_t imageSize, int imageCount,
    int mipCount, bool allocate, bool fill)
    : m_Pixels(label), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize), m_ImageCount(imageCount),
      m_MipCount(mipCount)
{
    if (!allocate || imageSize <= 0 || imageCount <= 0)
        return;
    const int64_t total = imageSize * imageCount + TextureFormatTailBytes(format);
    if (imageSize > kMaxPixelBufferBytes / imageCount || total > kMaxPixelBufferBytes)
        return;
    if (fill)
        m_Pixels.resize_initialized(size_t(total), uint8_t(0xCD), true);
    else
        m_Pixels.resize_initialized(size_t(total), uint8_t(0), true);
}

// The base is built anew and not copied, so the copy does not take over the other record's sharing
// state.
SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : ThreadSharedObject(), m_Pixels(other.m_Pixels), m_Width(other.m_Width), m_Height(other.m_Height), m_Format(other.m_Format),
      m_ImageSize(other.m_ImageSize), m_ImageCount(other.m_ImageCount), m_MipCount(other.m_MipCount)
{
}

uint8_t* SharedTextureData::GetLevelData(int image, int mip)
{
    if (!HasPixels() || image < 0 || image >= m_ImageCount || mip < 0 || mip >= m_MipCount)
        return nullptr;
    // Skips the whole images in front, then the levels larger than this one; mip 0 adds nothing.
    return m_Pixels.data() + int64_t(image) * m_ImageSize + int64_t(CalculateMipChainSize(m_Width, m_Height, m_Format, mip));
}

ImageView SharedTextureData::GetImageReference(int image, int mip)
{
    uint8_t* data = GetLevelData(image, mip);
    if (!data || IsCompressedTextureFormat(m_Format))
        return ImageView();
    // A side never shrinks below 1: 16x4 at mip 3 is 2x1, as 4 >> 3 is 0.
    const int w = std::max(m_Width >> mip, 1), h = std::max(m_Height >> mip, 1);
    return ImageView(w, h, TextureFormatRowBytes(w, m_Format), m_Format, data);
}
