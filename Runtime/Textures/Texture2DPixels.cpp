// Pixel access, read-back of the current render target, of a 2D texture.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Decompression/TextureDecompression.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const ColorRGBAf kWhite(1, 1, 1, 1);

// Smallest level a compressed format decodes (the block or minimum size).
int MinimumDecodeSize(int format)
{
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33 || format == 60 || format == 61)
        return 8;
    if (IsBlock4x4TextureFormat(format) && format != 28 && format != 29)
        return 4;
    return 1;
}
} // namespace

bool Texture2D::CheckPixelAccess() const
{
    if (m_ImageData && m_ImageData->GetWidth() != 0 && m_ImageData->GetHeight() != 0)
        return true;
    core::string message;
    if (m_ImageData)
        message = FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_ImageData->GetWidth(), m_ImageData->GetHeight());
    else if (m_IsReadable)
        message = FormatString("Texture '%s' has no data", GetName());
    else
        message = NotReadableMessage();
    LogMessageOnce(message, kLogModeError, GetInstanceID());
    return false;
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess())
        return;
    if (image < 0 || image >= m_ImageData->GetImageCount())
    {
        DebugLogMessage(FormatString("SetPixel called on an undefined image (valid values are 0 - %d", m_ImageData->GetImageCount() - 1).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    ImageView view;
    if (!ExtractImage(view, image, 0))
    {
        LogError(IsCompressedTextureFormat(m_ImageData->GetFormat())
                ? "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"
                : "Unable to retrieve image reference");
        return;
    }
    SetImagePixel(view, x, y, m_TextureSettings.m_WrapMode, color);
}

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!CheckPixelAccess())
        return kWhite;
    if (image < 0 || image >= m_ImageData->GetImageCount())
    {
        DebugLogMessage(FormatString("GetPixel called on an undefined image (valid values are 0 - %d", m_ImageData->GetImageCount() - 1).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return kWhite;
    }
    const ImageView view = m_ImageData->GetImageReference(image, 0);
    return view.IsValid() ? GetImagePixel(view, m_TextureSettings.m_WrapMode, x, y) : kWhite;
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckPixelAccess())
        return kWhite;
    if (image < 0 || image >= m_ImageData->GetImageCount())
    {
        DebugLogMessage(
            FormatString("GetPixelBilinear called on an undefined image (valid values are 0 - %d", m_ImageData->GetImageCount() - 1).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return kWhite;
    }
    const ImageView view = m_ImageData->GetImageReference(image, 0);
    return view.IsValid() ? GetImagePixelBilinear(view, m_TextureSettings.m_WrapMode, u, v) : kWhite;
}

bool Texture2D::CheckLevelAccess(int mip, int image, const char* callName) const
{
    if (mip < 0 || mip >= m_ImageData->GetMipCount())
    {
        LogError("Invalid mip level");
        return false;
    }
    if (image < 0 || image >= m_ImageData->GetImageCount())
    {
        DebugLogMessage(FormatString("%s called on an undefined image (valid values are 0 - %d", callName, m_ImageData->GetImageCount() - 1).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    return true;
}

void Texture2D::SetPixels(int x, int y, int width, int height, size_t colorCount, const ColorRGBAf* colors, int mip, int image)
{
    if (width == 0 || height == 0 || !CheckPixelAccess() || !CheckLevelAccess(mip, image, "SetPixels"))
        return;
    UnshareTextureData();
    SetImagePixels(m_ImageData->GetImageReference(image, mip), x, y, width, height, colorCount, colors);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckPixelAccess() || !CheckLevelAccess(mip, image, "GetPixels"))
        return false;
    return GetImagePixels(m_ImageData->GetImageReference(image, mip), x, y, width, height, colors);
}

bool Texture2D::GetPixelsColor32(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckPixelAccess() || !CheckLevelAccess(mip, image, "GetPixels"))
        return false;
    return GetImagePixelsColor32(m_ImageData->GetImageReference(image, mip), x, y, width, height, colors);
}

bool Texture2D::GetPixels32(int mip, ColorRGBA32* buffer, size_t bufferPixels) const
{
    if (!m_ImageData)
        return false;
    if (m_ImageData->GetWidth() == 0 || m_ImageData->GetHeight() == 0)
    {
        DebugLogMessage(FormatString("GetPixels32 called on a degenerate image (dimensions %dx%d)", m_ImageData->GetWidth(),
                            m_ImageData->GetHeight()).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= m_ImageData->GetMipCount())
        return false;
    const int w = std::max(m_ImageData->GetWidth() >> mip, 1), h = std::max(m_ImageData->GetHeight() >> mip, 1);
    const int format = m_ImageData->GetFormat();
    auto tooSmall = [&](size_t needed, int nw, int nh) {
        if (bufferPixels >= needed)
            return false;
        DebugLogMessage(FormatString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", int(bufferPixels), nw,
                            nh).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return true;
    };
    const ImageView view = m_ImageData->GetImageReference(0, mip);
    if (view.IsValid())
    {
        if (tooSmall(size_t(w) * size_t(h), w, h))
            return false;
        ImageView out(w, h, w * 4, kTexFormatRGBA32, buffer);
        out.BlitFrom(view, kImageBlitCopy);
        return true;
    }
    if (!IsCompressedTextureFormat(format))
        return false;
    const int minimum = MinimumDecodeSize(format);
    const int dw = std::max(w, minimum), dh = std::max(h, minimum);
    if (tooSmall(size_t(dw) * size_t(dh), dw, dh))
        return false;
    const uint8_t* blocks = m_ImageData->GetLevelData(0, mip);
    if (!blocks)
        return false;
    const size_t available = size_t(m_ImageData->GetData() + m_ImageData->GetPixelBytes() - blocks);
    if (dw % minimum == 0 && dh % minimum == 0)
        return DecompressImage(format, dw, dh, blocks, available, dw, dh, reinterpret_cast<uint8_t*>(buffer));
    const int rw = (dw + minimum - 1) / minimum * minimum, rh = (dh + minimum - 1) / minimum * minimum;
    ImageBuffer temp(rw, rh, kTexFormatRGBA32);
    if (!temp.GetData() || !DecompressImage(format, w, h, blocks, available, rw, rh, temp.GetData()))
        return false;
    ImageView out(dw, dh, dw * 4, kTexFormatRGBA32, buffer);
    out.BlitFrom(temp, kImageBlitCopy);
    return true;
}

void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip, bool rebuildMipMaps)
{
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        LogError("Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        LogError("Negative read pixels rectangle width|height");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    if (!device->IsInsideFrame() && device->IsCurrentTargetBackBuffer())
        LogError("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    if (!m_ImageData || image < 0 || image >= m_ImageData->GetImageCount())
    {
        DebugLogMessage(FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                            m_ImageData ? m_ImageData->GetImageCount() - 1 : -1).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    const int format = m_ImageData->GetFormat();
    const int renderer = device->GetRenderer();
    const bool alphaOk = format == 1 && (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererMetal);
    if (!(format == 3 || format == 4 || format == 5 || format == 6 || format == 17 || format == 20 || alphaOk))
    {
        LogError("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageView view;
    if (!ExtractImage(view, image, 0))
    {
        LogError("Unable to retrieve image reference");
        return;
    }
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    width = std::min(width, m_Width - destX);
    height = std::min(height, m_Height - destY);
    if (width <= 0 || height <= 0)
        return;
    // The device reads RGBA bytes; other formats go through a conversion.
    ImageBuffer rgba(width, height, kTexFormatRGBA32);
    if (!rgba.GetData() || !device->ReadbackImage(sourceX, sourceY, width, height, kTexFormatRGBA32, rgba.GetData()))
        return;
    ImageView target = view.GetSubImage(destX, destY, width, height);
    target.BlitFrom(rgba, kImageBlitCopy);
    if (flip)
        target.FlipVertically();
    if (rebuildMipMaps && ((m_InitFlags & kMipMapFlag) || HasMipMap()))
        RebuildMipMap();
}
