#pragma once

// Textures of BGRA pixel buffers for the graphics device. With no shared
// surfaces on this host the cache uploads the picture through the device
// into the texture id it is given (the device stores BGRA as it is where the
// context has GL_EXT_texture_format_BGRA8888 and swizzles it otherwise); that
// id is the "native" texture handed back.

#include <cstdint>

#include "shims/MediaFramework/MediaFramework.h"

class GfxDevice;

namespace media
{
class TextureCache
{
public:
    // Null without a device.
    static TextureCache* Create(GfxDevice* device);
    ~TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Plane 0 of the buffer as w × h into `textureID`; 0 when the buffer is
    // not of that size.
    uint32_t CreateTextureFromImage(const PixelBuffer& buffer, uint32_t width, uint32_t height,
                                    uint32_t textureID);
    // The pictures' texture stays with the cache until it goes; nothing to flush.
    void Flush() {}

private:
    explicit TextureCache(GfxDevice& device) : m_Device(device) {}
    GfxDevice& m_Device;
};
} // namespace media
