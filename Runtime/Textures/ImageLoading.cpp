/*
 * Decodes a picture held in memory straight into the top level of a texture. The first byte picks
 * the decoder, the decoder's header gives the size, PrepareTextureForImageLoad sizes the texture
 * and hands out its pixels, and the decoder writes into them. Any failure on that path ends in the
 * placeholder, so callers learn of it only through the decoded flag. The upload to the device is a
 * separate last step in LoadImageIntoTextureAndApply.
 */
#include "Runtime/Textures/ImageLoading.h"

#include <cstring>

#include "Runtime/Image/ImageDecoder.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"

bool PrepareTextureForImageLoad(Texture2D& texture, int format, int width, int height, ImageView& outImage)
{
    // Read before InitTexture, so a texture that had mips is given them again at its new size.
    const bool mipmaps = (texture.GetInitFlags() & Texture2D::kMipMapFlag) != 0 || texture.GetMipmapCount() > 1;
    SharedTextureData* data = texture.GetImageData();
    const bool same = data && data->HasPixels() && texture.GetDataWidth() == width && texture.GetDataHeight() == height &&
        data->GetFormat() == format;
    if (!same &&
        !texture.InitTexture(width, height, format, (mipmaps ? uint32_t(Texture2D::kMipMapFlag) : 0u) | uint32_t(Texture2D::kDontFillFlag), 1, -1, nullptr))
        return false;
    // Other holders of the pixel record must not see it change while the decoder writes. The
    // record is fetched again afterwards, as the earlier pointer may no longer be the texture's.
    texture.UnshareTextureData();
    data = texture.GetImageData();
    if (!data)
        return false;
    outImage = data->GetImageReference(0, 0);
    return outImage.GetData() != nullptr;
}

namespace
{
bool LoadWithDecoder(Texture2D& texture, ImageDecoder& decoder, const uint8_t* bytes, size_t byteCount, int format)
{
    // The cursor counts in 32 bits, so a longer input is cut at 0xFFFFFFFF bytes.
    MemoryCursor cursor = { bytes, uint32_t(byteCount > 0xFFFFFFFFu ? 0xFFFFFFFFu : byteCount) };
    decoder.Open(&cursor, ReadFromMemoryCursor);
    // A bad header stops here, before the texture is resized; a failure in Decode comes after it.
    if (decoder.IsFailed())
        return false;
    ImageView image;
    if (!PrepareTextureForImageLoad(texture, format, int(decoder.GetWidth()), int(decoder.GetHeight()), image))
        return false;
    decoder.Decode(image.GetData(), image.GetRowBytes(), true, image.GetFormat());
    return !decoder.IsFailed();
}
} // namespace

bool LoadMemoryImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t byteCount, int /*compressRequest*/, bool markNonReadable,
    bool* decoded)
{
    // A compress request is served uncompressed: the picture stays whole and usable.
    texture.UnshareTextureData();
    bool loaded = false;
    if (bytes && byteCount)
    {
        // 0xFF opens a JPEG stream and 0x89 the PNG signature. The rest is left to the decoder to
        // check.
        if (bytes[0] == 0xFF)
        {
            JpegDecoder jpeg;
            loaded = LoadWithDecoder(texture, jpeg, bytes, byteCount, 3);
        }
        else if (bytes[0] == 0x89)
        {
            PngDecoder png;
            loaded = LoadWithDecoder(texture, png, bytes, byteCount, 5);
        }
    }
    if (decoded)
        *decoded = loaded;
    if (!loaded)
    {
        // This also replaces the size and pixels left by a decode that failed halfway.
        if (!texture.InitTexture(8, 8, 3, 0, 1, -1, nullptr))
            return false;
        texture.UnshareTextureData();
        SharedTextureData* data = texture.GetImageData();
        if (!data || data->GetBufferSize() < sizeof(kPlaceholderImagePixels))
            return false;
        std::memcpy(data->GetData(), kPlaceholderImagePixels, sizeof(kPlaceholderImagePixels));
    }
    if (markNonReadable)
    {
        // Done last, once the pixels, decoded or placeholder, are in place.
        texture.SetIsReadable(false);
        texture.MarkNotReloadable();
    }
    return true;
}

bool LoadImageIntoTextureAndApply(Texture2D& texture, const uint8_t* bytes, size_t byteCount, int compressRequest, bool markNonReadable,
    bool* decoded)
{
    if (!LoadMemoryImageIntoTexture(texture, bytes, byteCount, compressRequest, markNonReadable, decoded))
        return false;
    if (texture.HasMipMap())
        texture.UpdateImageData();
    else
        texture.UpdateImageDataDontTouchMipmap();
    return true;
}
