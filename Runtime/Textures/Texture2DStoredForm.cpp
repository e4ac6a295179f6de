// The stored form of a 2D texture, the streamed-pixel side of its upload, and
// the registration of the texture classes.

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TypelessData.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureStoredChecks.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
// What a stored texture claims, checked against itself before anything is
// allocated or read. An empty answer means the fields agree.
struct StoredImageFields
{
    int32_t width = 0, height = 0, imageSize = 0, format = 0, imageCount = 0, mipCount = 1;
};

const char* CheckStoredImage(const StoredImageFields& f, uint32_t byteCount)
{
    if (f.width == 0 && f.height == 0 && f.imageCount == 0 && byteCount == 0)
        return nullptr; // an empty texture
    if (uint32_t(f.width) > Texture2D::kMaxTextureSize || uint32_t(f.height) > Texture2D::kMaxTextureSize || f.width == 0 || f.height == 0)
        return "width or height out of range";
    if (!IsValidTextureFormat(f.format) && !IsCrunchTextureFormat(f.format))
        return "invalid texture format";
    if (f.mipCount < 1 || f.mipCount > CalculateMipMapCount3D(f.width, f.height, 1))
        return "mip count does not fit the size";
    // A 2D texture holds one image (a cube map six).
    if (f.imageCount < 0 || f.imageCount > 6 || f.imageSize < 0)
        return "image size or count out of range";
    if (!IsCrunchTextureFormat(f.format) && uint64_t(f.imageSize) != CalculateMipChainSize(f.width, f.height, f.format, f.mipCount))
        return "image size does not match the size, format and mip count";
    if (byteCount != 0 && uint64_t(byteCount) != uint64_t(f.imageSize) * uint64_t(f.imageCount))
        return "image data size does not match the image size and count";
    if (int64_t(f.imageSize) * f.imageCount + TextureFormatTailBytes(f.format) > INT32_MAX)
        return "image data too large";
    return nullptr;
}

} // namespace

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    constexpr bool kTypeTree = std::is_same_v<TransferFunction, TypeTreeGenerator>;
    constexpr bool kChecked = std::is_same_v<TransferFunction, TypeTreeReader>;
    constexpr bool kRemap = TransferFunction::IsRemapPPtrTransfer();
    constexpr bool kReading = TransferFunction::IsReading();

    UnshareTextureData();
    transfer.SetVersion(2);
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (kReading)
        SetName(name.c_str());
    if constexpr (kRemap)
        return;

    StoredImageFields f;
    if (!m_ImageData && !kReading && !m_StreamData.path.empty())
    {
        // A streamed texture keeps no pixels after its upload; its stored sizes
        // still describe the streamed data, so saving it again loses nothing.
        f = { m_Width, m_Height, int32_t(m_CompleteImageSize), m_TextureFormat, m_ImageCount, m_MipCount };
    }
    else if (m_ImageData && !kReading)
    {
        f.width = m_ImageData->GetWidth();
        f.height = m_ImageData->GetHeight();
        f.imageSize = int32_t(m_ImageData->GetImageSize());
        f.format = m_ImageData->GetFormat();
        f.imageCount = m_ImageData->GetImageCount();
        f.mipCount = m_ImageData->GetMipCount();
    }
    transfer.Transfer(f.width, "m_Width");
    transfer.Transfer(f.height, "m_Height");
    transfer.Transfer(f.imageSize, "m_CompleteImageSize");
    transfer.Transfer(f.format, "m_TextureFormat");
    if constexpr (kChecked)
    {
        if (transfer.IsVersionAtMost(1))
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap");
            f.mipCount = 1;
            if (mipMap && uint32_t(f.width) <= kMaxTextureSize && uint32_t(f.height) <= kMaxTextureSize)
                f.mipCount = CalculateMipMapCount3D(int(GetAllowedTextureSize(uint32_t(f.width), true, f.format)),
                    int(GetAllowedTextureSize(uint32_t(f.height), true, f.format)), 1);
        }
        else
            transfer.Transfer(f.mipCount, "m_MipCount");
    }
    else
        transfer.Transfer(f.mipCount, "m_MipCount");
    bool readable = m_IsReadable != 0;
    transfer.Transfer(readable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(f.imageCount, "m_ImageCount");
    transfer.Transfer(m_TextureDimension, "m_TextureDimension");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    if constexpr (kTypeTree)
    {
        transfer.TransferTypelessData("image data");
        transfer.TransferTypelessDataPayload();
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
    else if constexpr (!kReading)
    {
        uint32_t bytes = m_ImageData && m_ImageData->HasPixels() ? uint32_t(m_ImageData->GetPixelBytes()) : 0;
        transfer.TransferTypelessDataHeader(bytes);
        transfer.TransferTypelessDataPayload(bytes, bytes ? m_ImageData->GetData() : nullptr);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
    else
    {
        m_IsReadable = readable;
        uint32_t byteCount = 0;
        if constexpr (kChecked)
            transfer.TransferTypelessDataHeader(byteCount, "image data");
        else
            transfer.TransferTypelessDataHeader(byteCount);
        const char* problem = CheckStoredImage(f, byteCount);
        ReleaseImageData();
        m_TextureFormat = kNoTextureFormat;
        m_Width = m_Height = m_ImageCount = 0;
        m_CompleteImageSize = 0;
        m_MipCount = 1;
        SharedTextureData* data = nullptr;
        if (!problem)
        {
            const bool keep = byteCount != 0 || m_IsReadable || (transfer.GetFlags() & kSerializeFileReferences) != 0;
            data = new SharedTextureData(ImageDataLabel(), f.width, f.height, f.format, f.imageSize, f.imageCount, f.mipCount,
                keep, false);
            if (keep && !data->IsAllocated())
                problem = "image data could not be allocated";
        }
        transfer.TransferTypelessDataPayload(byteCount, !problem && byteCount ? data->GetData() : nullptr);
        transfer.Transfer(m_StreamData, "m_StreamData");
        if (!problem)
            problem = CheckStreamData(m_StreamData, f.format, uint64_t(f.imageSize) * uint64_t(f.imageCount), byteCount);
        if (problem)
        {
            if (data)
                data->Release();
            m_StreamData = StreamingInfo();
            DebugLogMessage(FormatString("Texture '%s' has damaged stored data (%s) and is left empty", GetName(), problem).c_str(), 0, "", 0,
                kLogModeError, GetInstanceID());
            return;
        }
        if (transfer.ConvertEndianess() && byteCount)
            SwapPixelBytes(data->GetData(), byteCount, f.format);
        m_ImageData = data;
        m_Width = f.width;
        m_Height = f.height;
        m_TextureFormat = f.format;
        m_CompleteImageSize = f.imageSize;
        m_ImageCount = f.imageCount;
        m_MipCount = f.mipCount;
        m_GPUWidth = int(GetAllowedTextureSize(uint32_t(f.width), f.mipCount > 1, f.format));
        m_GPUHeight = int(GetAllowedTextureSize(uint32_t(f.height), f.mipCount > 1, f.format));
        m_InitFlags = f.mipCount > 1 ? uint32_t(kMipMapFlag) : 0u;
        SetTexelAndPowerOfTwo();
    }
}

VR_DEFINE_OBJECT_TRANSFERS(Texture2D)

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Texture2D::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(Cubemap)

// ---- Streamed pixels ----

void Texture2D::FillAsyncUploadCommand(AsyncUploadCommand& command, int skipLevels)
{
    int mipCount = m_MipCount, width = m_Width, height = m_Height;
    int64_t offset = m_StreamData.offset;
    const int format = EffectiveTextureFormat(m_TextureFormat);
    if (skipLevels != 0 && m_TextureDimension != kTexDimCube)
    {
        const int skip = SkipMipLevelsForUpload(width, height, mipCount, std::min(skipLevels, mipCount - 1));
        for (int i = 0; i < skip; ++i)
        {
            offset += int64_t(CalculateImageSize(width, height, format));
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
        }
        mipCount -= skip;
    }
    command.textureFormat = format;
    command.filePath = GetFileSystem().ToAbsolute(m_StreamData.path);
    command.fileOffset = offset;
    command.width = width;
    command.height = height;
    const bool mips = HasMipMap();
    command.imageSize = IsCrunchTextureFormat(format) ? int64_t(m_StreamData.size)
        : int64_t(mips ? CalculateMipChainSize(width, height, format, mipCount) : CalculateImageSize(width, height, format));
    command.imageCount = std::max(m_ImageCount, 1);
    if (mips)
        command.packedSettings |= kAsyncHasMipMaps;
    command.uploadFlags = 0;
    if (UploadsUnchanged())
    {
        m_TexelSizeX = 1.0f / float(std::max(m_Width, 1));
        m_TexelSizeY = 1.0f / float(std::max(m_Height, 1));
    }
    else
    {
        command.packedSettings |= kAsyncConvert;
        auto describe = [&](AsyncConvertedImages& images, int imageFormat) {
            images.format = imageFormat;
            images.width = int(GetAllowedTextureSize(uint32_t(width), mips, imageFormat));
            images.height = int(GetAllowedTextureSize(uint32_t(height), mips, imageFormat));
            images.imageSize = int64_t(mips ? CalculateFullMipChainSize(images.width, images.height, imageFormat)
                                            : CalculateImageSize(images.width, images.height, imageFormat));
            images.imageCount = command.imageCount;
        };
        describe(command.convertedA, IsCompressedTextureFormat(format) ? int(kTexFormatRGBA32) : format);
        describe(command.convertedB, format);
        if (m_LightmapFormat == 6)
        {
            m_GPUWidth = command.convertedB.width;
            m_GPUHeight = command.convertedB.height;
        }
    }
    command.packedSettings = (command.packedSettings & ~0xFFu) | uint32_t(mipCount & 0xFF);
    if (uint32_t(m_GPUWidth) != GetAllowedTextureSize(uint32_t(m_Width), mips, format) ||
        uint32_t(m_GPUHeight) != GetAllowedTextureSize(uint32_t(m_Height), mips, format) ||
        (m_GPUWidth != m_Width || m_GPUHeight != m_Height))
    {
        if (m_LightmapFormat != 6 && (m_GPUWidth != m_Width || m_GPUHeight != m_Height))
        {
            command.packedSettings |= kAsyncSecondTexture;
            m_UnscaledCopy = 1;
            command.secondTextureID = m_UnscaledTexID;
        }
    }
    m_Uploaded = 1;
    if (m_LightmapFormat == 6 && m_GPUWidth > 0 && m_GPUHeight > 0)
    {
        m_TexelSizeX = 1.0f / float(m_GPUWidth);
        m_TexelSizeY = 1.0f / float(m_GPUHeight);
    }
}

bool Texture2D::UploadStreamedData()
{
    if (m_StreamData.path.empty())
        return false;
    if (m_ImageData && (m_ImageData->GetWidth() != m_GPUWidth || m_ImageData->GetHeight() != m_GPUHeight) && m_LightmapFormat != 6)
        RegisterTextureID(m_UnscaledTexID, this);
    Texture::UploadStreamedData();
    DropImageData();
    return true;
}

void ConvertAsyncUploadImages(AsyncUploadCommand& c)
{
    if (c.width <= 0 || c.height <= 0 || !c.data || c.imageSize <= 0)
        return;
    const int mipCount = std::max(c.MipCount(), 1);
    for (int i = 0; i < c.imageCount; ++i)
    {
        // One image of the read bytes as a record, for the level choice and decoding.
        SharedTextureData source(kMemTexture, c.width, c.height, c.textureFormat, c.imageSize, 1, mipCount, true, false);
        if (!source.HasPixels())
            return;
        std::memcpy(source.GetData(), c.data + i * c.imageSize, size_t(c.imageSize));
        for (AsyncConvertedImages* images : { &c.convertedA, &c.convertedB })
        {
            if (!images->data || (images == &c.convertedA && c.UsageMode() == 6))
                continue;
            const int levels = std::min(mipCount, CalculateMipMapCount3D(images->width, images->height, 1));
            SharedTextureData target(kMemTexture, images->width, images->height, images->format, images->imageSize, 1, levels, true, true);
            if (!target.HasPixels())
                continue;
            for (int m = 0; m < levels; ++m)
                ConvertMipLevel(source, target, 0, m, images == &c.convertedA);
            std::memcpy(images->data + i * images->imageSize, target.GetData(), size_t(images->imageSize));
        }
    }
}

// ---- Class registration ----

ModuleClassRegistrar gTextureClasses([] {
    RegisterNativeClass<Texture, NamedObject>("Texture", "", 27, true);
    RegisterNativeClass<Texture2D, Texture>("Texture2D", "", 28, false);
    RegisterNativeClass<Texture3D, Texture>("Texture3D", "", 117, false);
    RegisterNativeClass<Texture2DArray, Texture>("Texture2DArray", "", 187, false);
    RegisterNativeClass<Cubemap, Texture2D>("Cubemap", "", 89, false);
    RegisterNativeClass<CubemapArray, Texture>("CubemapArray", "", 188, false);
});
