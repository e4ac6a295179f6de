#pragma once

#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Threads/ThreadSharedObject.h"

// The pixels of every image and mip level of one texture, shared by reference
// with the render thread and jobs. Images lie one after another, each with its
// levels from the largest down, each level packed row after row.
class SharedTextureData : public ThreadSharedObject
{
public:
    // With allocate, the buffer holds imageSize × imageCount bytes plus the
    // format's tail bytes (0xCD-filled with fill). Allocation fails (IsAllocated
    // false) when the size does not fit below 2^31 bytes.
    SharedTextureData(MemLabel label, int width, int height, int format, int64_t imageSize, int imageCount, int mipCount,
        bool allocate, bool fill);
    // A private copy of another record's pixels and geometry.
    explicit SharedTextureData(const SharedTextureData& other);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetFormat() const { return m_Format; }
    int64_t GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    uint8_t* GetData() { return m_Pixels.data(); }
    const uint8_t* GetData() const { return m_Pixels.data(); }
    size_t GetBufferSize() const { return m_Pixels.size(); }
    // Bytes of all images (without the tail bytes).
    int64_t GetPixelBytes() const { return m_ImageSize * m_ImageCount; }
    bool IsAllocated() const { return !m_Pixels.empty() || GetPixelBytes() == 0; }
    bool HasPixels() const { return m_Pixels.size() >= size_t(GetPixelBytes()) && GetPixelBytes() > 0; }

    // A view of one image and mip level; invalid for compressed formats and an empty buffer.
    ImageView GetImageReference(int image, int mip);
    // Start of one image's level in the buffer.
    uint8_t* GetLevelData(int image, int mip);

private:
    dynamic_array<uint8_t, 32> m_Pixels;
    int m_Width, m_Height, m_Format;
    int64_t m_ImageSize;
    int m_ImageCount, m_MipCount;
};
