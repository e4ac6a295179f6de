/*
 * Implements volume, 2D array and cube map array textures, which keep their pixels in one flat
 * buffer, and cube maps, which build on Texture2D and its shared pixel data. For the flat kinds,
 * creation checks the arguments, fills a separate buffer and passes it to Adopt; loading reads the
 * stored fields into locals and takes them over once they agree. UploadTexture then sends the
 * buffer to the device and ends in FinishUpload, which frees the CPU pixels of a texture that is
 * not readable. Code that needs pixels therefore has to cope with a null buffer while the
 * dimensions are still set.
 */
#include "Runtime/Textures/VolumeTextures.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TypelessData.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureStoredChecks.h"

namespace
{
// The largest signed 32-bit value, one byte short of 2 GB.
constexpr uint64_t kMaxBufferBytes = 0x7FFFFFFF;

// The stored fields of a volume or array texture, read into locals, checked
// against each other, then taken over (or the texture is left empty).
struct FlatStoredFields
{
    int32_t width = 0, height = 0, depth = 0, format = kTexFormatARGB32, mipCount = 1;
    uint32_t dataSize = 0;
};

// What a volume (or array) of these fields must hold; 0 when the fields are out of range.
template<bool kVolume>
uint64_t ExpectedFlatBytes(const FlatStoredFields& f, const char*& problem)
{
    // A null `problem` is the sign of success, and callers test it instead of the returned size.
    problem = nullptr;
    // The comparisons below are unsigned, so one test also catches negative values: -1 becomes
    // 4294967295. They come first in the chain, which keeps out-of-range sides away from
    // CalculateMipMapCount3D.
    const uint32_t maxSide = kVolume ? uint32_t(Texture3D::kMaxSize) : uint32_t(Texture2D::kMaxTextureSize);
    if (uint32_t(f.width) > maxSide || uint32_t(f.height) > maxSide || uint32_t(f.depth) > (kVolume ? maxSide : 65536u))
        problem = "size out of range";
    else if (!IsValidTextureFormat(f.format) && !IsCrunchTextureFormat(f.format))
        problem = "invalid texture format";
    else if (kVolume && IsCompressedTextureFormat(f.format))
        problem = "compressed volume";
    else if (f.mipCount < 1 || f.mipCount > CalculateMipMapCount3D(f.width, f.height, kVolume ? f.depth : 1))
        problem = "mip count does not fit the size";
    if (problem)
        return 0;
    // The size of crunched data does not follow from the dimensions, so the stored size is taken
    // as the expected one. Volumes do not reach this, as crunched formats count as compressed.
    if (IsCrunchTextureFormat(f.format))
        return f.dataSize;
    // A volume's depth shrinks with the mips and belongs inside the sum. Array elements each have
    // a full mip chain, so there the depth is a plain factor.
    return kVolume ? CalculateTexture3DDataSize(f.mipCount, f.width, f.height, f.depth, f.format)
                   : CalculateMipChainSize(f.width, f.height, f.format, f.mipCount) * uint64_t(f.depth);
}

enum FlatKind
{
    kFlatVolume,
    kFlatArray,
    kFlatCubeArray, // stores its cube map count; its elements are count × 6 square faces
};

// The part shared by the stored forms from "m_Width" on. Reading checks the
// fields before anything is allocated and reads the pixels only into a buffer
// of exactly the stored size.
template<FlatKind kKind, class T, class TransferFunction>
void TransferFlatTexture(T& texture, TransferFunction& transfer, int& width, int& height, int& depth, int& format, int& mipCount,
    OwnedTexturePixels& pixels, bool& readable, int32_t* colorSpace, GLTextureSettings& settings, StreamingInfo& stream,
    uint64_t* perSlice)
{
    constexpr bool kVolume = kKind == kFlatVolume;
    constexpr bool kTypeTree = std::is_same_v<TransferFunction, TypeTreeGenerator>;
    constexpr bool kChecked = std::is_same_v<TransferFunction, TypeTreeReader>;
    constexpr bool kReading = TransferFunction::IsReading();
    // Starts from the texture's present values: writing sends these out, and reading overwrites
    // them here without touching the texture. The transfers below follow the stored order and
    // cannot be rearranged.
    FlatStoredFields f{ width, height, depth, format, mipCount, uint32_t(pixels.size) };
    transfer.Transfer(f.width, "m_Width", 16);
    if constexpr (kKind == kFlatCubeArray)
    {
        // Depth counts faces in memory but cube maps in storage: 12 faces are stored as 2 and read
        // back as 2 * 6 = 12. A count that is too large or negative becomes depth -1, which
        // ExpectedFlatBytes refuses.
        int32_t count = f.depth / 6;
        transfer.Transfer(count, "m_CubemapCount", 16);
        // A count whose faces do not fit an int reads as out of range.
        f.height = f.width;
        f.depth = count >= 0 && count <= INT32_MAX / 6 ? count * 6 : -1;
    }
    else
    {
        transfer.Transfer(f.height, "m_Height", 16);
        transfer.Transfer(f.depth, "m_Depth", 16);
    }
    transfer.Transfer(f.format, "m_Format");
    if constexpr (kChecked && kVolume)
    {
        // Version 1 stored a flag in place of the mip count, so the count is derived from the
        // size. A negative side sets the top bit of the combined value, the unsigned comparison
        // fails, and the count falls back to 1; ExpectedFlatBytes reports the bad size later.
        if (transfer.IsVersionAtMost(1))
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap");
            f.mipCount = mipMap && uint32_t(f.width | f.height | f.depth) <= uint32_t(Texture3D::kMaxSize)
                ? CalculateMipMapCount3D(f.width, f.height, f.depth)
                : 1;
        }
        else
            transfer.Transfer(f.mipCount, "m_MipCount", 16);
    }
    else
        transfer.Transfer(f.mipCount, "m_MipCount", 16);
    transfer.Transfer(f.dataSize, "m_DataSize", 16);
    transfer.Transfer(settings, "m_TextureSettings");
    if (colorSpace)
        transfer.Transfer(*colorSpace, "m_ColorSpace");
    // Goes through a local so that `readable` is assigned in the reading branch alone.
    bool isReadable = readable;
    transfer.Transfer(isReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (kTypeTree)
    {
        transfer.TransferTypelessData("image data");
        transfer.TransferTypelessDataPayload();
        transfer.Transfer(stream, "m_StreamData");
    }
    else if constexpr (!kReading)
    {
        // A texture whose pixels were freed writes an empty payload.
        uint32_t bytes = pixels.data ? uint32_t(pixels.size) : 0;
        transfer.TransferTypelessDataHeader(bytes);
        transfer.TransferTypelessDataPayload(bytes, pixels.data);
        transfer.Transfer(stream, "m_StreamData");
    }
    else
    {
        readable = isReadable;
        uint32_t byteCount = 0;
        if constexpr (kChecked)
            transfer.TransferTypelessDataHeader(byteCount, "image data");
        else
            transfer.TransferTypelessDataHeader(byteCount);
        // The old device texture and pixels go before the new data is judged, so damaged input
        // ends in an empty texture and not in a mix of old and new.
        texture.DestroyGfxTexture();
        pixels.Free();
        const char* problem = nullptr;
        const uint64_t expected = ExpectedFlatBytes<kVolume>(f, problem);
        if (!problem && f.dataSize != expected)
            problem = "data size does not match the size, format and mip count";
        // A byte count of 0 is accepted, as the pixels may be streamed or absent. Otherwise it
        // must match exactly, because the payload is read into a buffer sized from `expected`.
        if (!problem && byteCount != 0 && byteCount != expected)
            problem = "image data size does not match the data size";
        // A buffer is made for pixels stored inline, for a readable texture, or when the transfer
        // carries the file-references flag. In other cases the fields are taken over without any
        // pixels in memory.
        const bool keep = byteCount != 0 || readable || (transfer.GetFlags() & kSerializeFileReferences) != 0;
        // Volumes get one spare pixel after the data, for readers that fetch a whole word at the
        // last pixel.
        const uint64_t spare = kVolume ? uint64_t(TextureFormatBytesPerPixel(f.format)) : 0;
        if (!problem && keep && !pixels.Allocate(expected + spare, 0))
            problem = "image data could not be allocated";
        // The size leaves out the spare pixel: a 4x4x4 RGBA32 volume with one mip allocates 260
        // bytes and records 256. It is recorded even when no buffer was kept.
        pixels.size = problem ? 0 : expected;
        // The payload is passed over on damaged data too, since the stream record follows it and
        // has to be read from the right place.
        transfer.TransferTypelessDataPayload(byteCount, !problem && byteCount ? pixels.data : nullptr);
        transfer.Transfer(stream, "m_StreamData");
        if (!problem)
            problem = CheckStreamData(stream, f.format, expected, byteCount);
        // The texture's own fields have not been assigned yet, but they may hold values from
        // before the load, so they are cleared together with the pixels and the stream record.
        if (problem)
        {
            pixels.Free();
            stream = StreamingInfo();
            width = height = depth = 0;
            mipCount = 1;
            if (perSlice)
                *perSlice = 0;
            DebugLogMessage(FormatString("Texture '%s' has damaged stored data (%s) and is left empty", texture.GetName(), problem).c_str(), 0,
                "", 0, kLogModeError, texture.GetInstanceID());
            return;
        }
        width = f.width;
        height = f.height;
        depth = f.depth;
        format = f.format;
        mipCount = f.mipCount;
        // The bytes of one element: 4096 bytes over 4 slices give 1024. A depth of 0 gives 0 and
        // avoids the division.
        if (perSlice)
            *perSlice = f.depth && f.dataSize ? f.dataSize / uint32_t(f.depth) : 0;
    }
}
} // namespace

template<int kKind, class TransferFunction>
void FlatPixelTexture::TransferFlat(TransferFunction& transfer, int version, int32_t* colorSpace, uint64_t* perElement)
{
    // The version is set first because TransferFlatTexture asks for it when it chooses between the
    // mip flag and the mip count.
    transfer.SetVersion(version);
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());
    // A transfer that remaps object references skips these fields, which hold numbers, settings
    // and pixels.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        TransferFlatTexture<FlatKind(kKind)>(*this, transfer, m_Width, m_Height, m_Depth, m_Format, m_MipCount, m_Pixels, m_IsReadable,
            colorSpace, m_TextureSettings, m_StreamData, perElement);
    if constexpr (TransferFunction::IsReading())
    {
        // A texture left empty has width and height 0; the floor of 1 gives it a texel size of 1
        // instead of a division by zero.
        m_TexelSizeX = 1.0f / float(std::max(m_Width, 1));
        m_TexelSizeY = 1.0f / float(std::max(m_Height, 1));
    }
}

bool OwnedTexturePixels::Allocate(uint64_t bytes, uint8_t fill)
{
    // The old buffer is released before the new one is tried, so a failed call leaves the object
    // empty. To keep existing pixels on failure, callers allocate into a separate object and pass
    // it to Adopt.
    Free();
    // The 16 bytes of slack admit the spare pixel of a volume at the size limit; 16 is the largest
    // value TextureFormatBytesPerPixel returns.
    if (bytes > kMaxBufferBytes + 16)
        return false;
    // Asks for at least one byte, so a request for 0 bytes still gets a buffer while `size` stays
    // 0.
    data = static_cast<uint8_t*>(AllocateMemory(size_t(std::max<uint64_t>(bytes, 1)), 32, kMemTexture));
    if (!data)
        return false;
    std::memset(data, fill, size_t(bytes));
    size = bytes;
    return true;
}

void OwnedTexturePixels::Free()
{
    if (data)
        FreeMemory(data, kMemTexture);
    // Both members are cleared, so a second call does nothing.
    data = nullptr;
    size = 0;
}

uint64_t CalculateTexture3DDataSize(int mipCount, int width, int height, int depth, int format)
{
    // Also serves as an offset: called with a mip number as the count, it sums the levels before
    // that mip. For 4x4x4 RGBA32 the levels take 256, 32 and 4 bytes, so a count of 3 gives 292
    // and mip 1 starts at 256. The limit of 32 levels keeps the shifts within the width of an int.
    uint64_t total = 0;
    for (int level = 0; level < mipCount && level < 32; ++level)
        total += uint64_t(TextureFormatBytesPerPixel(format)) * uint64_t(std::max(width >> level, 1)) *
            uint64_t(std::max(height >> level, 1)) * uint64_t(std::max(depth >> level, 1));
    return total;
}

// ---- Shared by volume and array textures ----

void FlatPixelTexture::LogWithID(const char* message) const
{
    DebugLogMessage(message, 0, "", 0, kLogModeError, GetInstanceID());
}

void FlatPixelTexture::CleanupBeforeDestroy()
{
    DestroyGfxTexture();
    Texture::CleanupBeforeDestroy();
}

void FlatPixelTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

void FlatPixelTexture::Awake(int awakeMode)
{
    Texture::Awake(awakeMode);
    // Modes 0 and 4 upload just when pixels are in memory, other modes in either case. Streamed
    // data is tried first, and the buffer is the fallback.
    if ((awakeMode | 4) != 4 || m_Pixels.data)
        if (!UploadStreamedData())
            UploadTexture();
}

void FlatPixelTexture::Apply(bool updateMipmaps)
{
    // The mips are rebuilt before the upload, both to send the new levels and because FinishUpload
    // may free the pixels they are made from.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void FlatPixelTexture::DestroyGfxTexture()
{
    // The flag guards against deleting a texture that was not uploaded or is already gone. It is
    // cleared below even when there is no device.
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void FlatPixelTexture::UnloadFromGfxDevice(bool force)
{
    // Such a texture stays on the device unless forced, because UploadToGfxDevice refuses to bring
    // it back.
    if (m_NoReload && !force)
        return;
    DestroyGfxTexture();
}

void FlatPixelTexture::UploadToGfxDevice()
{
    if (m_NoReload)
        return;
    // The CPU pixels may have been freed after the last upload, so the file is tried before the
    // buffer.
    if (!ReloadFromDisk(nullptr, m_Pixels.data != nullptr || m_IsReadable))
        UploadTexture();
}

void FlatPixelTexture::Adopt(OwnedTexturePixels& fresh, uint64_t size, int width, int height, int depth, int format, int mipCount)
{
    // Called once nothing can fail any more, since it discards the old pixels and the old device
    // texture. Free leaves the member null, so the swap hands over the buffer and leaves `fresh`
    // with a null pointer. `size` comes separately because the size recorded in `fresh` may
    // include a volume's spare pixel.
    m_Pixels.Free();
    DestroyGfxTexture();
    std::swap(m_Pixels.data, fresh.data);
    m_Pixels.size = size;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_TexelSizeX = 1.0f / float(std::max(width, 1));
    m_TexelSizeY = 1.0f / float(std::max(height, 1));
}

void FlatPixelTexture::FinishUpload(GfxDevice& device)
{
    // The common end of the flat uploads, run after the device has been given the pixels. Freeing
    // them comes last, and later calls such as SetPixels or a mip rebuild then find no data.
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        m_Pixels.Free();
}

void FlatPixelTexture::RebuildElementMipMaps(uint64_t perElement, const char* compressedMessage)
{
    // Tested before the format, so a compressed texture with a single mip or without pixels logs
    // nothing.
    if (m_MipCount == 1 || !m_Pixels.data)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        LogWithID(compressedMessage);
        return;
    }
    // Level 0 of element i starts at i * perElement, as each element is followed by its own
    // smaller levels. The depth argument of 1 keeps neighbouring elements from being treated as
    // one volume.
    for (int i = 0; i < m_Depth; ++i)
        CreateMipMap(m_Pixels.data + uint64_t(i) * perElement, m_Width, m_Height, 1, m_Format);
}

bool FlatPixelTexture::ExtractElement(ImageView& destination, int blitMode, int imageIndex, uint64_t perElement)
{
    if (!m_Pixels.data || imageIndex < 0 || imageIndex >= m_Depth)
        return false;
    // The view covers level 0 of the element alone.
    destination.BlitFrom(ImageView(m_Width, m_Height, TextureFormatRowBytes(m_Width, m_Format), m_Format,
                             m_Pixels.data + uint64_t(imageIndex) * perElement),
        blitMode);
    return true;
}

void FlatPixelTexture::FillFlatAsyncUploadCommand(AsyncUploadCommand& command)
{
    command.textureFormat = m_Format;
    command.filePath = GetFileSystem().ToAbsolute(m_StreamData.path);
    command.fileOffset = m_StreamData.offset;
    command.width = m_Width;
    command.height = m_Height;
    command.depth = m_Depth;
    // The flags are cleared first, because the command may carry bits set before this call.
    command.packedSettings &= ~(kAsyncConvert | kAsyncSecondTexture | kAsyncHasMipMaps);
    if (HasMipMap())
        command.packedSettings |= kAsyncHasMipMaps;
    // The asynchronous path does not pass through FinishUpload, so the flag is set here; without
    // it DestroyGfxTexture would not delete the texture.
    m_Uploaded = true;
}

// ---- Texture3D ----

bool Texture3D::InitTexture(int width, int height, int depth, int format, bool mipmaps)
{
    const bool pot = IsPowerOfTwo(uint32_t(width)) && IsPowerOfTwo(uint32_t(height)) && IsPowerOfTwo(uint32_t(depth));
    const int npot = GetGraphicsCaps().npot;
    // With mipmaps a size that is not a power of two needs support level 2, without them any level
    // above 0 will do. A 3x4x4 volume with mipmaps is refused at level 1.
    if (!pot && (mipmaps ? npot != 2 : npot <= 0))
    {
        LogWithID(FormatString("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth));
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogWithID(FormatString("Invalid texture format (%d) for Texture3D", format));
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        LogWithID(FormatString("Texture3D does not support compressed formats (format %d)", format));
        return false;
    }
    // The unsigned casts turn negative sizes into huge ones, so they fail here too. The size
    // calculation below relies on this.
    if (uint32_t(width) > kMaxSize || uint32_t(height) > kMaxSize || uint32_t(depth) > kMaxSize)
    {
        LogWithID(FormatString("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth,
                             int(kMaxSize)));
        return false;
    }
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = CalculateTexture3DDataSize(mipCount, width, height, depth, format);
    if (size >= (1ull << 31))
    {
        LogWithID(FormatString("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth));
        return false;
    }
    // Filled apart from the texture, so a failed allocation leaves the present pixels and device
    // texture in place. The extra pixel is the spare one that loading adds as well.
    OwnedTexturePixels fresh;
    if (!fresh.Allocate(size + uint64_t(TextureFormatBytesPerPixel(format)), 0xCD))
        return false;
    Adopt(fresh, size, width, height, depth, format, mipCount);
    return true;
}

void Texture3D::UploadTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !GetGraphicsCaps().has3DTexture)
        return;
    device->UploadTexture3D(m_TexID, m_Pixels.data, size_t(m_Pixels.size), m_Width, m_Height, m_Depth, m_Format, m_MipCount, 0);
    FinishUpload(*device);
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || !m_Pixels.data)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        LogWithID("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // Passes the real depth, unlike RebuildElementMipMaps, because the levels of a volume also
    // halve in depth.
    CreateMipMap(m_Pixels.data, m_Width, m_Height, m_Depth, m_Format);
}

bool Texture3D::SetPixels(size_t count, const ColorRGBAf* colors, int mip)
{
    if (count == 0 || !colors)
        return false;
    if (!m_Pixels.data)
    {
        LogWithID("Texture has no data");
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        LogWithID("Invalid mip level");
        return false;
    }
    const uint64_t offset = CalculateTexture3DDataSize(mip, m_Width, m_Height, m_Depth, m_Format);
    // The slices of a level lie back to back, so they are treated as one tall image: mip 1 of an
    // 8x8x4 volume is 4 wide and 4 * 2 = 8 high. The colors therefore run through slice 0 first,
    // then slice 1.
    const int w = std::max(m_Width >> mip, 1), h = std::max(m_Height >> mip, 1) * std::max(m_Depth >> mip, 1);
    ImageView level(w, h, TextureFormatRowBytes(w, m_Format), m_Format, m_Pixels.data + offset);
    return SetImagePixels(level, 0, 0, w, h, count, colors);
}

bool Texture3D::ExtractImageInternal(ImageView& destination, int blitMode, bool, int)
{
    if (!m_Pixels.data)
        return false;
    // The view is one slice high and starts at the buffer, so the result is slice 0 of level 0.
    destination.BlitFrom(ImageView(m_Width, m_Height, TextureFormatRowBytes(m_Width, m_Format), m_Format, m_Pixels.data), blitMode);
    return true;
}

void Texture3D::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    FillFlatAsyncUploadCommand(command);
    command.imageSize = IsCrunchTextureFormat(m_Format) ? int64_t(m_StreamData.size)
                                                        : int64_t(CalculateTexture3DDataSize(m_MipCount, m_Width, m_Height, m_Depth, m_Format));
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    // Version 2 is the form with a stored mip count. The null pointers mean that a volume stores
    // no color space and keeps no size per element.
    TransferFlat<kFlatVolume>(transfer, 2, nullptr, nullptr);
}

VR_DEFINE_OBJECT_TRANSFERS(Texture3D)

bool FlatPixelTexture::InitElements(const char* className, bool supported, int width, int height, int units, int elementsPerUnit,
    const char* unitName, int format, bool mipmaps, uint64_t& perElement)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!supported)
    {
        LogWithID(FormatString("%s is not supported on this platform/GPU", className));
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogWithID(FormatString("Invalid texture format (%i) for %s", format, className));
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        LogWithID(FormatString("%s has out of range width (got %i max supported %i)", className, width, caps.maxTextureSize));
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        LogWithID(FormatString("%s has out of range height (got %i max supported %i)", className, height, caps.maxTextureSize));
        return false;
    }
    // Whole units only: with 2048 slices and 6 faces per cube map, 341 cube maps fit. The limit
    // also keeps units * elementsPerUnit within an int below.
    const int maxUnits = caps.maxTextureArraySlices / elementsPerUnit;
    if (units < 1 || units > maxUnits)
    {
        LogWithID(FormatString("%s has out of range %s (got %i max supported %i)", className, unitName, units, maxUnits));
        return false;
    }
    const int elementHeight = elementsPerUnit == 6 ? width : height; // cube faces are square
    // Depth 1 is passed because the number of elements does not add mip levels.
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, elementHeight, 1) : 1;
    const uint64_t element = CalculateMipChainSize(width, elementHeight, format, mipCount);
    const uint64_t size = element * uint64_t(units) * uint64_t(elementsPerUnit);
    if (size > kMaxBufferBytes)
    {
        LogWithID(FormatString("%s is too large; only support up to 2GB sizes", className));
        return false;
    }
    OwnedTexturePixels fresh;
    if (!fresh.Allocate(size, 0xFF))
        return false;
    // The depth member receives elements, not units, so two cube maps are kept as depth 12.
    // `perElement` is written after this, so a failed call leaves the caller's value alone.
    Adopt(fresh, size, width, elementHeight, units * elementsPerUnit, format, mipCount);
    perElement = element;
    return true;
}

// ---- Texture2DArray ----

bool Texture2DArray::InitTexture(int width, int height, int depth, int format, bool mipmaps)
{
    // One slice per unit, so the depth limit is the device's slice limit itself.
    return InitElements("Texture2DArray", GetGraphicsCaps().has2DArrayTexture, width, height, depth, 1, "depth", format, mipmaps,
        m_DataSizePerSlice);
}

void Texture2DArray::UploadTexture()
{
    GfxDevice* device = GetGfxDevice();
    // The slice size is 0 after a load that found damaged data, and such a texture is not sent.
    if (!device || !GetGraphicsCaps().has2DArrayTexture || !m_Pixels.data || m_DataSizePerSlice == 0)
        return;
    device->UploadTexture2DArray(m_TexID, m_Pixels.data, size_t(m_DataSizePerSlice), m_Width, m_Height, m_Depth, m_Format, m_MipCount, 0,
        GetActiveTextureColorSpace());
    FinishUpload(*device);
}

void Texture2DArray::RebuildMipMap()
{
    RebuildElementMipMaps(m_DataSizePerSlice, "Rebuilding mipmaps of compressed 2DArray textures is not supported");
}

bool Texture2DArray::ExtractImageInternal(ImageView& destination, int blitMode, bool, int imageIndex)
{
    return ExtractElement(destination, blitMode, imageIndex, m_DataSizePerSlice);
}

void Texture2DArray::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    FillFlatAsyncUploadCommand(command);
    // Computed from the dimensions, not taken from m_DataSizePerSlice. Crunched data uses the
    // streamed size for the total instead.
    const uint64_t perSlice = CalculateMipChainSize(m_Width, m_Height, m_Format, m_MipCount);
    command.arrayDataSize = IsCrunchTextureFormat(m_Format) ? int64_t(m_StreamData.size) : int64_t(perSlice * uint64_t(m_Depth));
    command.imageSize = command.arrayDataSize;
    command.faceSize = int32_t(perSlice);
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    TransferFlat<kFlatArray>(transfer, 1, &m_ColorSpace, &m_DataSizePerSlice);
}

VR_DEFINE_OBJECT_TRANSFERS(Texture2DArray)

// ---- CubemapArray ----

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, int format, bool mipmaps)
{
    if (!InitElements("TextureCubeArray", GetGraphicsCaps().hasCubeArrayTexture, width, height, cubemapCount, 6, "cubemap count", format,
            mipmaps, m_DataSizePerFace))
        return false;
    m_TexelSizeX = m_TexelSizeY = 1.0f / float(width);
    return true;
}

void CubemapArray::UploadTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !GetGraphicsCaps().hasCubeArrayTexture || !m_Pixels.data || m_DataSizePerFace == 0)
        return;
    device->UploadTextureCubeArray(m_TexID, m_Pixels.data, size_t(m_Pixels.size), int(m_DataSizePerFace), m_Width, GetCubemapCount(), m_Format,
        m_MipCount, 0, GetActiveTextureColorSpace());
    FinishUpload(*device);
}

void CubemapArray::RebuildMipMap()
{
    RebuildElementMipMaps(m_DataSizePerFace, "Rebuilding mipmaps of compressed CubemapArray textures is not supported");
}

bool CubemapArray::ExtractImageInternal(ImageView& destination, int blitMode, bool, int)
{
    // Face 0, level 0 stands for the whole array.
    return ExtractElement(destination, blitMode, 0, m_DataSizePerFace);
}

void CubemapArray::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    // Has to come first: it sets the command's depth to the face count, which is replaced at the
    // end. Two cube maps give cubeCount 2, imageCount 12 and depth 1.
    FillFlatAsyncUploadCommand(command);
    const uint64_t perFace = CalculateMipChainSize(m_Width, m_Width, m_Format, m_MipCount);
    command.arrayDataSize = IsCrunchTextureFormat(m_Format) ? int64_t(m_StreamData.size) : int64_t(perFace * uint64_t(m_Depth));
    command.imageSize = command.arrayDataSize;
    command.faceSize = int32_t(perFace);
    command.cubeCount = GetCubemapCount();
    command.imageCount = m_Depth;
    command.depth = 1;
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    TransferFlat<kFlatCubeArray>(transfer, 1, &m_ColorSpace, &m_DataSizePerFace);
}

VR_DEFINE_OBJECT_TRANSFERS(CubemapArray)

// ---- Cubemap ----

bool Cubemap::InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture)
{
    (void)imageCount;
    const bool mips = mipCount != -1 ? mipCount > 1 : false;
    if ((!IsPowerOfTwo(uint32_t(width)) || !IsPowerOfTwo(uint32_t(height))) && !HasNPOTSupport(mips))
    {
        LogError("NPOT Cubemaps are not supported");
        return false;
    }
    if (width != height)
    {
        LogError("Cubemap faces must be square");
        return false;
    }
    // Six images are requested whatever the caller passed, since the upload and the mip rebuild
    // both refuse another count.
    if (!Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture))
        return false;
    m_TextureDimension = kTexDimCube;
    return true;
}

void Cubemap::UploadTexture()
{
    GfxDevice* device = GetGfxDevice();
    // The upload addresses six square faces of equal size in one block, so other shapes are
    // reported and not sent.
    if (m_GPUWidth != m_GPUHeight || !m_ImageData || m_ImageData->GetImageCount() != 6)
    {
        DebugLogMessage("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", 0, "", 0, kLogModeError);
        return;
    }
    if (!device || !m_ImageData->HasPixels())
        return;
    UnshareTextureData();
    const int64_t faceSize = m_ImageData->GetImageSize();
    // The device is given the pointer to the pixels, so an extra reference is taken before the
    // upload and handed back through ReleaseSharedTextureData. It keeps the pixels alive when
    // DropImageData gives up this texture's own hold below.
    m_ImageData->AddRef();
    device->UploadTextureCube(m_TexID, m_ImageData->GetData(), size_t(6 * faceSize), int(faceSize), m_GPUWidth, m_ImageData->GetFormat(),
        m_MipCount, kUploadTexturePassPointer, GetActiveTextureColorSpace());
    device->ReleaseSharedTextureData(m_ImageData);
    RegisterTextureID(m_TexID, this);
    // Overrides the wrap mode for cube maps, and has to precede ApplySettings to take effect
    // there.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_Uploaded = 1;
    device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        DropImageData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    // Without image data the format comes from the texture itself, where an unset format counts as
    // ARGB32. The compressed check can then run before the data is known to exist.
    const int format = m_ImageData ? m_ImageData->GetFormat() : EffectiveTextureFormat(m_TextureFormat);
    if (IsCompressedTextureFormat(format))
    {
        LogError("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (!m_ImageData || m_ImageData->GetImageCount() != 6)
    {
        LogError("Cubemap must have 6 faces");
        return;
    }
    UnshareTextureData();
    // Each face has its own mip chain and is rebuilt separately from its level 0. The width serves
    // for both sides because faces are square.
    for (int face = 0; face < 6; ++face)
        if (uint8_t* pixels = m_ImageData->GetLevelData(face, 0))
            CreateMipMap(pixels, m_ImageData->GetWidth(), m_ImageData->GetWidth(), 1, format);
}
