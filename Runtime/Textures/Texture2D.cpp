/*
 * Owns the pixels of a 2D texture and puts them on the graphics device. InitTexture checks and
 * sizes a request, InitTextureInternal allocates the reference-counted pixel buffer, and Apply or
 * Awake leads to UploadTexture, which sends the data as it is or converts it first. A converted
 * texture can occupy two device ids: m_TexID for the image that fits the device and
 * m_UnscaledTexID for one that keeps the original pixels unstretched. m_Uploaded and
 * m_UnscaledCopy record which of them exist, so UnloadFromGfxDevice deletes just those. The buffer
 * may be shared, so code that writes to it calls UnshareTextureData first.
 */
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TypelessData.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Decompression/TextureDecompression.h"
#include "Runtime/Textures/SharedTextureData.h"

namespace
{
// Smallest e for which 2^e is at least n: 5 gives 3, 64 gives 6, and 1 or less gives 0.
// Differences of two such values tell how many halvings lie between two sizes.
int CeilLog2(int n)
{
    int e = 0;
    while ((1 << e) < n && e < 31)
        ++e;
    return e;
}


// The device's reference to uploaded pixels goes back through the device, so a
// threaded device drops it only after the render thread consumed them.
void HandToDevice(SharedTextureData* data)
{
    if (!data)
        return;
    // Without a device there is no render thread to wait for, so the reference is dropped
    // directly.
    if (GfxDevice* device = GetGfxDevice())
        device->ReleaseSharedTextureData(data);
    else
        data->Release();
}
} // namespace

// ---- Level extraction and conversion ----

bool ExtractMipLevel(SharedTextureData& source, const ImageView& destination, int blitMode, bool chooseLevel, int imageIndex)
{
    // An empty source would leave no valid level to read, so it is refused before any size
    // arithmetic.
    if (source.GetWidth() <= 0 || source.GetHeight() <= 0 || !source.HasPixels())
        return false;
    int mip = 0;
    if (chooseLevel)
    {
        // The axis that needs more halvings decides. A 256x64 source for a 64x64 destination gives
        // 2 and 0, so level 2 (64x16) is read; the clamp keeps the choice within the levels that
        // exist.
        const int skipW = CeilLog2(source.GetWidth()) - CeilLog2(destination.GetWidth());
        const int skipH = CeilLog2(source.GetHeight()) - CeilLog2(destination.GetHeight());
        mip = std::clamp(std::max(skipW, skipH), 0, source.GetMipCount() - 1);
    }
    const int w = std::max(source.GetWidth() >> mip, 1), h = std::max(source.GetHeight() >> mip, 1);
    ImageView level;
    ImageBuffer decoded;
    const int format = source.GetFormat();
    // Uncompressed levels are read in place, while compressed ones are decoded into a temporary
    // buffer. That buffer is declared outside the branch because the view in level still points
    // into it during the blit.
    if (!IsCompressedTextureFormat(format))
        level = source.GetImageReference(imageIndex, mip);
    else
    {
        const uint8_t* blocks = source.GetLevelData(imageIndex, mip);
        if (!blocks)
            return false;
        // Blocks decode as whole 4x4 units, so both sides are rounded up: a 50x1 level is decoded
        // into 52x4. The sub-image taken afterwards cuts the result back to the real 50x1.
        const int rw = (w + 3) & ~3, rh = (h + 3) & ~3;
        decoded.Reformat(rw, rh, kTexFormatRGBA32, true);
        const uint8_t* end = source.GetData() + source.GetPixelBytes();
        // The decoder is also told how many bytes remain from this level to the end of the pixel
        // data.
        if (!decoded.GetData() || !DecompressImage(format, w, h, blocks, size_t(end - blocks), rw, rh, decoded.GetData()))
            return false;
        level = decoded.GetSubImage(0, 0, w, h);
    }
    if (!level.IsValid())
        return false;
    ImageView target = destination;
    target.BlitFrom(level, blitMode);
    // A plain copy does not stretch, so a smaller level covers just a corner of the destination.
    // The padding receives the size of the part that was filled, limited to the destination.
    if (blitMode == kImageBlitCopy)
        PadImageByEdgeReplication(destination, std::min(w, destination.GetWidth()), std::min(h, destination.GetHeight()));
    return true;
}

// Fills one level of one image in destination. With scale the picture is stretched over the whole
// level; without it the pixels keep their size and the remainder is padding. Compressed
// destinations can only be filled unscaled, by moving whole blocks.
void ConvertMipLevel(SharedTextureData& source, SharedTextureData& destination, int image, int mip, bool scale)
{
    if (source.GetWidth() <= 0 || source.GetHeight() <= 0)
        return;
    const int dw = std::max(destination.GetWidth() >> mip, 1), dh = std::max(destination.GetHeight() >> mip, 1);
    if (!scale && IsCompressedTextureFormat(destination.GetFormat()))
    {
        // The source level that fits, block rows copied into the top-left, the rest zeroed.
        const int skip = std::clamp(std::max(CeilLog2(source.GetWidth()) - CeilLog2(dw), CeilLog2(source.GetHeight()) - CeilLog2(dh)), 0,
            source.GetMipCount() - 1);
        const uint8_t* blocks = source.GetLevelData(image, skip);
        uint8_t* out = destination.GetLevelData(image, mip);
        // Blocks cannot be translated between formats here, so a format mismatch or a missing
        // level leaves the output level as it was.
        if (blocks && out && source.GetFormat() == destination.GetFormat())
            CopyCompressedImagePadded(source.GetFormat(), blocks, std::max(source.GetWidth() >> skip, 1),
                std::max(source.GetHeight() >> skip, 1), out, dw, dh, true);
        return;
    }
    ImageView target = destination.GetImageReference(image, mip);
    // The level choice is on, so each destination level is taken from the source level nearest its
    // own size and not always from level 0.
    if (target.IsValid())
        ExtractMipLevel(source, target, scale ? kImageBlitBilinear : kImageBlitCopy, true, image);
}

// ---- Texture2D ----

Texture2D::Texture2D(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    if (GfxDevice* device = GetGfxDevice())
        m_UnscaledTexID = device->CreateTextureID();
}

// After CleanupBeforeDestroy the second id is already 0 and the registry step is skipped.
// Otherwise the entry is removed only if it still names this object, so another texture registered
// under the same id keeps its entry.
Texture2D::~Texture2D()
{
    ReleaseImageData();
    if (m_UnscaledTexID != 0 && FindTextureByID(m_UnscaledTexID) == this)
        UnregisterTextureID(m_UnscaledTexID);
}

void Texture2D::LogError(const char* message) const
{
    DebugLogMessage(message, 0, "", 0, kLogModeError, GetInstanceID());
}

// The order matters: the device textures are deleted while their ids are still held, then the
// second id leaves the registry and is freed. Zeroing it keeps the destructor from touching an id
// that may have been handed out again.
void Texture2D::CleanupBeforeDestroy()
{
    UnloadFromGfxDevice(true);
    UnregisterTextureID(m_UnscaledTexID);
    if (m_UnscaledTexID)
        if (GfxDevice* device = GetGfxDevice())
            device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    Texture::CleanupBeforeDestroy();
}

void Texture2D::Awake(int awakeMode)
{
    Texture::Awake(awakeMode);
    if (awakeMode & 0x20)
        return;
    // Streamed data has priority. Pixels in memory are uploaded only when no streamed upload took
    // place, and a texture with neither is left alone without an error.
    if (!UploadStreamedData() && m_ImageData)
        UploadTexture();
}

void Texture2D::AwakeOnLoadingThread()
{
    CreateAsyncUploadCommand(1, 0);
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

size_t Texture2D::GetMemoryUsage() const
{
    return sizeof(*this);
}

// While an unscaled copy exists, one texel is measured against the picture's own size, not the
// converted size that the base class would report.
void Texture2D::GetTexelSize(float& x, float& y) const
{
    if (m_UnscaledCopy && m_Width > 0 && m_Height > 0)
    {
        x = 1.0f / float(m_Width);
        y = 1.0f / float(m_Height);
        return;
    }
    Texture::GetTexelSize(x, y);
}

bool Texture2D::SupportsNPOT() const
{
    return FormatSupportsNPOT(EffectiveTextureFormat(m_TextureFormat), HasMipMap());
}

// m_NoReload overrides everything else. Without it, pixels in memory or a readable texture are
// enough, and otherwise the data must still be available on disk.
bool Texture2D::CanReload() const
{
    if (m_NoReload)
        return false;
    if (m_ImageData || m_IsReadable)
        return true;
    return IsPersistentAndAvailable();
}

int Texture2D::BlockMask() const
{
    const int format = GetCurrentFormat();
    return IsBlock4x4TextureFormat(format) ? 3 : 0;
}

// True when the stored pixels can go to the device without conversion. For 4x4 block formats the
// mask is 3, and OR-ing the sides tests both at once: 128 and 130 give 130, whose low bits are 2,
// so the test fails. A 2x2 block texture fails too, although it is a power of two.
bool Texture2D::UploadsUnchanged() const
{
    // The data size decides: the GPU size is a power of two on exactly the
    // devices where a non-power-of-two picture must be converted.
    const bool dataPowerOfTwo = IsPowerOfTwo(uint32_t(m_Width)) && IsPowerOfTwo(uint32_t(m_Height));
    return ((m_Width | m_Height) & BlockMask()) == 0 && (dataPowerOfTwo || SupportsNPOT());
}

// Must run after the GPU size changes. An empty side gets a texel size of 1, which avoids a
// division by zero.
void Texture2D::SetTexelAndPowerOfTwo()
{
    m_TexelSizeX = m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f;
    m_TexelSizeY = m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f;
    m_PowerOfTwo = IsPowerOfTwo(uint32_t(m_GPUWidth)) && IsPowerOfTwo(uint32_t(m_GPUHeight));
}

// Every check that can return false comes before the first change to the texture, so a refused
// request leaves the old contents in place. A mipCount of -1 means the count is derived from the
// flags.
bool Texture2D::InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture)
{
    // The unsigned casts also catch negative sizes, which turn into huge values.
    if (uint32_t(width) > kMaxTextureSize || uint32_t(height) > kMaxTextureSize)
    {
        LogError("Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogError("TextureFormat is invalid!");
        return false;
    }
    // The validity check above must come first, since format is used here as an array index.
    if (IsDeviceCheckedTextureFormat(format) && !GetGraphicsCaps().supportsTextureFormat[format])
    {
        DebugLogMessage(FormatString("TextureFormat %d is not supported on this platform", format).c_str(), 0, "", 0, kLogModeError,
            GetInstanceID());
        return false;
    }
    if (imageCount < 1)
        return false;
    const bool mips = (flags & kMipMapFlag) != 0;
    int64_t imageSize;
    if (mipCount == -1)
    {
        if (mips)
        {
            // Levels are counted from the size the device will accept, while the buffer below is
            // sized from the picture's own width and height.
            mipCount = CalculateMipMapCount3D(int(GetAllowedTextureSize(uint32_t(width), true, format)),
                int(GetAllowedTextureSize(uint32_t(height), true, format)), 1);
            imageSize = int64_t(CalculateMipChainSize(width, height, format, mipCount));
        }
        else
        {
            mipCount = 1;
            imageSize = int64_t(CalculateImageSize(width, height, format));
        }
    }
    else
    {
        // An explicit count without the mip-map flag still sizes that many levels,
        // so the stored count never runs past the buffer.
        imageSize = int64_t(CalculateMipChainSize(width, height, format, std::max(mipCount, 1)));
    }
    // The arithmetic is 64-bit so that the limit can be tested: two images of 1 GiB make
    // 2147483648 bytes, one more than INT32_MAX, and are refused. This path returns false without
    // logging.
    const int64_t total = imageSize * imageCount;
    if (imageSize > INT32_MAX || total > INT32_MAX || total + TextureFormatTailBytes(format) > INT32_MAX)
        return false;
    if (nativeTexture)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->RegisterNativeTexture(m_TexID, nativeTexture);
        // The flag stops InitTextureInternal from allocating pixels and later makes
        // UnloadFromGfxDevice unregister the native texture.
        flags |= kNativeTextureFlag;
    }
    InitTextureInternal(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, int format, int64_t imageSize, uint32_t flags, int imageCount, int mipCount)
{
    // Keeping the GPU texture drops only the pixels in memory; the other path deletes the device
    // textures as well.
    if (flags & kKeepGPUTextureFlag)
        DropImageData();
    else
        ReleaseImageData();
    // Stays after the release above, because UnloadFromGfxDevice reads the flags of the previous
    // setup to see whether a native texture was registered.
    m_InitFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = imageSize;
    m_ImageCount = imageCount;
    const bool mips = (flags & kMipMapFlag) != 0;
    m_GPUWidth = int(GetAllowedTextureSize(uint32_t(width), mips, format));
    m_GPUHeight = int(GetAllowedTextureSize(uint32_t(height), mips, format));
    const int maxMips = CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1);
    // A count of 0 or one beyond the full chain falls back to a single level. For a 64x64 GPU size
    // the full chain has 7 levels, so 7 is kept and 8 becomes 1.
    m_MipCount = (mipCount >= 1 && mipCount <= maxMips) ? mipCount : 1;
    if (!(flags & kNativeTextureFlag))
        m_ImageData = new SharedTextureData(ImageDataLabel(), width, height, format, imageSize, imageCount, m_MipCount, true,
            !(flags & kDontFillFlag));
    SetTexelAndPowerOfTwo();
}

// Gives this texture its own copy if anyone else holds the buffer. m_ImageData may change, so
// pixel pointers must be fetched after this call; a pointer taken before it can still lead to the
// shared buffer.
void Texture2D::UnshareTextureData()
{
    if (!m_ImageData || m_ImageData->RefCount() == 1)
        return;
    SharedTextureData* copy = new SharedTextureData(*m_ImageData);
    m_ImageData->Release();
    m_ImageData = copy;
}

void Texture2D::DropImageData()
{
    if (m_ImageData)
        m_ImageData->Release();
    m_ImageData = nullptr;
}

void Texture2D::ReleaseImageData()
{
    DropImageData();
    UnloadFromGfxDevice(true);
}

// Needs at least GetImageSize bytes and ignores any surplus. Too little data changes nothing and
// returns false, while a texture without pixels in memory returns true and copies nothing.
bool Texture2D::LoadRawTextureData(const void* data, size_t length)
{
    if (!m_ImageData)
        return true;
    const int64_t bytes = m_ImageData->GetImageSize();
    if (bytes > int64_t(length))
        return false;
    UnshareTextureData();
    if (bytes > 0 && m_ImageData->HasPixels())
        std::memcpy(m_ImageData->GetData(), data, size_t(bytes));
    return true;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Both fields are set before the upload, since UploadTexture reads m_IsReadable to choose its
    // flags and to drop the pixels afterwards. m_NoReload then keeps an ordinary unload from
    // deleting the device texture, which may be the last copy.
    if (makeNoLongerReadable)
    {
        m_IsReadable = 0;
        m_NoReload = 1;
    }
    const int format = m_ImageData ? m_ImageData->GetFormat() : m_TextureFormat;
    if (!IsCompressedTextureFormat(format) && updateMipmaps)
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture();
}

// Rebuilds the smaller levels of each image in place from its level 0. Textures with a single
// level or without pixels are skipped silently; compressed ones log an error, because their blocks
// cannot be averaged.
void Texture2D::RebuildMipMap()
{
    if (!(m_InitFlags & kMipMapFlag) && !HasMipMap())
        return;
    if (!m_ImageData)
        return;
    if (IsCompressedTextureFormat(m_ImageData->GetFormat()))
    {
        LogError("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (m_ImageData->GetMipCount() < 2)
        return;
    UnshareTextureData();
    for (int i = 0; i < m_ImageData->GetImageCount(); ++i)
        if (uint8_t* pixels = m_ImageData->GetLevelData(i, 0))
            CreateMipMap(pixels, m_ImageData->GetWidth(), m_ImageData->GetHeight(), 1, m_ImageData->GetFormat());
}

// Chooses two images, main for m_TexID and unscaled for m_UnscaledTexID. Each variable owns one
// reference, which must be given up exactly once before the end, whichever branch filled it.
void Texture2D::UploadTexture()
{
    if (!m_ImageData)
    {
        LogError("No texture data available to upload");
        return;
    }
    if (m_ImageData->GetWidth() == 0 || m_ImageData->GetHeight() == 0 || !m_ImageData->HasPixels())
        return;
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    const int format = m_ImageData->GetFormat();
    if (!UploadsUnchanged() && IsCompressedTextureFormat(format) && !CanDecompressTextureFormat(format))
    {
        // Converting needs the pixels decoded; without a decoder the device gets
        // a 1x1 placeholder rather than an image of unset bytes.
        DebugLogMessage(FormatString("Texture '%s' of format %d has no decoder on this platform; a 1x1 placeholder is uploaded instead",
                            GetName(), format).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        static const uint8_t kPlaceholder[4] = { 255, 128, 128, 255 };
        UploadTexture2DData({ m_TexID, kPlaceholder, 4, 1, 1, 1, kTexFormatARGB32, 0, m_LightmapFormat, GetActiveTextureColorSpace(), 0, device });
        RegisterTextureID(m_TexID, this);
        m_Uploaded = 1;
        return;
    }
    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
    if (UploadsUnchanged())
    {
        // Both variables name the same buffer here, so it gains two references, one for each
        // release further down.
        main = unscaled = m_ImageData;
        m_ImageData->AddRef();
        m_ImageData->AddRef();
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
    }
    else
    {
        const bool mips = HasMipMap();
        // Builds an empty image at the size the device accepts for that format, with a full mip
        // chain when the texture has mips.
        auto makeImage = [&](int imageFormat) {
            const int w = int(GetAllowedTextureSize(uint32_t(m_Width), mips, imageFormat));
            const int h = int(GetAllowedTextureSize(uint32_t(m_Height), mips, imageFormat));
            const int levels = mips ? CalculateMipMapCount3D(w, h, 1) : 1;
            return new SharedTextureData(kMemTexture, w, h, imageFormat, int64_t(CalculateMipChainSize(w, h, imageFormat, levels)),
                m_ImageData->GetImageCount(), levels, true, true);
        };
        // Stretching works on pixels, not blocks, so a compressed picture is decoded to RGBA32 for
        // main. The unscaled image keeps the original format.
        const int uploadFormat = IsCompressedTextureFormat(format) ? int(kTexFormatRGBA32) : format;
        unscaled = makeImage(format);
        if (m_LightmapFormat != 6)
            main = makeImage(uploadFormat);
        const int levels = std::min(m_MipCount, unscaled->GetMipCount());
        for (int i = 0; i < m_ImageData->GetImageCount(); ++i)
            for (int m = 0; m < levels; ++m)
            {
                if (main)
                    ConvertMipLevel(*m_ImageData, *main, i, m, true);
                ConvertMipLevel(*m_ImageData, *unscaled, i, m, false);
            }
        // In usage mode 6 no stretched image is made: the padded one becomes main. The original
        // buffer takes the place of unscaled with an added reference, so the release below stays
        // balanced.
        if (!main)
        {
            main = unscaled;
            unscaled = m_ImageData;
            m_ImageData->AddRef();
        }
    }
    // In this mode the texel size follows the uploaded image. If a 100x60 picture sits in a 128x64
    // image, a texel is 1/128 by 1/64 and the picture covers only 100/128 of the width.
    if (m_LightmapFormat == 6)
    {
        m_GPUWidth = main->GetWidth();
        m_GPUHeight = main->GetHeight();
        m_TexelSizeX = 1.0f / float(m_GPUWidth);
        m_TexelSizeY = 1.0f / float(m_GPUHeight);
    }
    int mipCount = std::min(m_MipCount, main->GetMipCount());
    const int renderer = device->GetRenderer();
    // OpenGL renderers without partial mip chains are asked for the full chain, 9 levels for
    // 256x256. The next limit cuts that to the levels main really holds, so the upload does not
    // read past them.
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore) &&
        !GetGraphicsCaps().hasPartialMipChains)
        mipCount = HasMipMap() ? CalculateMipMapCount3D(main->GetWidth(), main->GetHeight(), 1) : 1;
    mipCount = std::min(mipCount, main->GetMipCount());
    const int colorSpace = GetActiveTextureColorSpace();
    const uint32_t flags = m_IsReadable ? (kUploadTexturePassPointer | kUploadTextureReadable) : kUploadTexturePassPointer;
    UploadTexture2DData({ m_TexID, main->GetData(), uint64_t(main->GetImageSize()), main->GetWidth(), main->GetHeight(), mipCount,
        main->GetFormat(), flags, m_LightmapFormat, colorSpace, GetMasterTextureLimit(), device });
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.Apply(*device, m_TexID, GetDimension(), mipCount > 1, colorSpace, GetShadowSamplingMode(),
        !IsPowerOfTwo(uint32_t(main->GetWidth())) || !IsPowerOfTwo(uint32_t(main->GetHeight())));
    m_Uploaded = 1;
    // When the stored and GPU sizes agree, one device texture serves both purposes. The unscaled
    // reference is then released directly, as no upload of its own depends on it.
    const bool sameSize = m_ImageData->GetWidth() == m_GPUWidth && m_ImageData->GetHeight() == m_GPUHeight;
    HandToDevice(main);
    if (m_LightmapFormat == 6 || sameSize)
        unscaled->Release();
    else
    {
        // From here GetTexelSize reports the picture's own size, ApplySettings covers both ids,
        // and unloading deletes the second texture too.
        m_UnscaledCopy = 1;
        const int unscaledMips = std::min(m_MipCount, unscaled->GetMipCount());
        UploadTexture2DData({ m_UnscaledTexID, unscaled->GetData(), uint64_t(unscaled->GetImageSize()), unscaled->GetWidth(),
            unscaled->GetHeight(), unscaledMips, unscaled->GetFormat(), kUploadTexturePassPointer, m_LightmapFormat, colorSpace,
            GetMasterTextureLimit(), device });
        RegisterTextureID(m_UnscaledTexID, this);
        m_TextureSettings.Apply(*device, m_UnscaledTexID, GetDimension(), unscaledMips > 1, colorSpace, GetShadowSamplingMode(),
            !IsPowerOfTwo(uint32_t(unscaled->GetWidth())) || !IsPowerOfTwo(uint32_t(unscaled->GetHeight())));
        HandToDevice(unscaled);
    }
    device->SetTextureName(m_TexID, GetName());
    // An unreadable texture gives up its pixels once they are uploaded. GetCurrentFormat then
    // falls back to the declared format, and another UploadTexture call would only log an error.
    if (!m_IsReadable)
        DropImageData();
}

// Without force, a texture marked m_NoReload keeps its device copy, since UploadToGfxDevice would
// not bring it back. Clearing the two flags prevents a second delete on repeated calls; without a
// device they stay set.
void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_NoReload && !forceUnloadAll)
        return;
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    if ((m_InitFlags & kNativeTextureFlag) && m_TexID)
        device->UnregisterNativeTexture(m_TexID);
    if (m_Uploaded)
    {
        device->DeleteTexture(m_TexID);
        m_Uploaded = 0;
    }
    if (m_UnscaledCopy)
    {
        device->DeleteTexture(m_UnscaledTexID);
        m_UnscaledCopy = 0;
    }
}

void Texture2D::UploadToGfxDevice()
{
    if (m_NoReload)
        return;
    if (!ReloadFromDisk(m_ImageData, m_IsReadable != 0))
        UploadTexture();
}

bool Texture2D::ExtractImageInternal(ImageView& destination, int blitMode, bool chooseLevel, int imageIndex)
{
    if (!m_ImageData)
    {
        LogError("Texture is not accessible.");
        return false;
    }
    return ExtractMipLevel(*m_ImageData, destination, blitMode, chooseLevel, imageIndex);
}

// Gives the caller a view of the texture's own pixels instead of a copy. The buffer is unshared
// first, so writes through the view do not reach other holders, and the view must not be used once
// the pixels are dropped.
bool Texture2D::ExtractImage(ImageView& view, int imageIndex, int mip)
{
    if (!m_ImageData)
        return false;
    UnshareTextureData();
    view = m_ImageData->GetImageReference(imageIndex, mip);
    return view.IsValid();
}

void Texture2D::ApplySettings()
{
    // This adjusts the stored settings themselves and happens even when there is no device.
    AdjustFilterForFormat(m_TextureSettings, GetCurrentFormat());
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const int colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(*device, m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), !m_PowerOfTwo);
    if (m_UnscaledCopy)
        m_TextureSettings.Apply(*device, m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), !m_PowerOfTwo);
}

// ---- Script-facing ----

Texture2D* Texture2D::CreateFromScript(int width, int height, int format, bool mipmap, bool linear, void* nativeTexture)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (!texture)
        return nullptr;
    texture->Reset();
    if (!texture->InitTexture(width, height, format, mipmap ? uint32_t(kMipMapFlag) : 0u, 1, -1, nativeTexture))
    {
        Object::DestroySingle(texture);
        return nullptr;
    }
    // Has to precede Awake, which may upload at once and pass the colour space to the device.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    texture->Awake(kAwakeCreated);
    return texture;
}

int Texture2D::GetCurrentFormat() const
{
    return m_ImageData ? m_ImageData->GetFormat() : EffectiveTextureFormat(m_TextureFormat);
}

bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& output)
{
    const int format = GetCurrentFormat();
    if (IsCompressedTextureFormat(format))
    {
        LogError("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.");
        return false;
    }
    if (!m_ImageData || !m_ImageData->HasPixels())
    {
        LogError("Unable to retrieve image reference");
        return false;
    }
    // Room for four bytes a pixel: the encoder's output then never moves while it grows.
    const ImageView stored = m_ImageData->GetImageReference(0, 0);
    // The size_t casts keep the product from overflowing int, and existing output is kept in
    // front. A 100x50 picture reserves 20000 + 1024 bytes beyond the current size.
    output.reserve(output.size() + size_t(stored.GetWidth()) * 4 * size_t(stored.GetHeight()) + 1024);
    if (!ConvertImageToPNG(stored, output))
    {
        LogError("Failed to encode to PNG");
        return false;
    }
    return true;
}

// The result has no pixels yet, so Awake finds nothing in memory to upload; InitTexture gives it a
// size and a buffer.
Texture2D* NewTexture2D(int awakeMode, MemLabel label)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, label, kCreateObjectDefault));
    if (!texture)
        return nullptr;
    texture->Reset();
    texture->Awake(awakeMode);
    return texture;
}

core::string Texture2D::NotReadableMessage() const
{
    return TextureNotReadableMessage(GetName());
}

// The returned text is the message for the script, empty when there is none. Missing input is
// logged instead and also returns an empty string, so an empty result alone does not prove that
// data was copied.
core::string Texture2D::ScriptLoadRawTextureData(const void* data, size_t length)
{
    if (!IsReadable())
        return NotReadableMessage();
    if (!data || length == 0)
    {
        LogError("No texture data provided to LoadRawTextureData");
        return core::string();
    }
    if (!LoadRawTextureData(data, length))
        return core::string("LoadRawTextureData: not enough data provided (will result in overread).");
    return core::string();
}

core::string Texture2D::ScriptApply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Checked before Apply, because Apply itself may clear m_IsReadable.
    if (!IsReadable())
        return NotReadableMessage();
    Apply(updateMipmaps, makeNoLongerReadable);
    return core::string();
}
