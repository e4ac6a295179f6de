/*
 * Checks that a pixel buffer has exactly the size asked for and uploads it into the caller's
 * texture, with 0 as the answer for anything else.
 */
#include "shims/MediaFramework/TextureCache.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/TextureFormat.h"

namespace media
{
TextureCache* TextureCache::Create(GfxDevice* device)
{
    return device ? new TextureCache(*device) : nullptr;
}

uint32_t TextureCache::CreateTextureFromImage(const PixelBuffer& buffer, uint32_t width, uint32_t height,
                                              uint32_t textureID)
{
    // The upload gets no row size, so rows must be packed: 640 by 480 needs 2560 bytes a row and
    // 1228800 in all.
    if (textureID == 0 || width == 0 || height == 0 || buffer.width != width || buffer.height != height ||
        buffer.bytesPerRow != width * 4 || buffer.bgra.size() < size_t(buffer.bytesPerRow) * height)
        return 0;
    m_Device.UploadTexture2D(textureID, 2, buffer.bgra.data(), size_t(buffer.bytesPerRow) * height,
                             int(width), int(height), kTexFormatBGRA32, 1, 0, 0);
    return textureID;
}
} // namespace media
