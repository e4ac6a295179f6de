#include "Runtime/Shaders/Substance/ProceduralTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Substance/ProceduralCache.h"
#include "Runtime/Shaders/Substance/ProceduralMaterial.h"

namespace
{
struct ProceduralMaterialReference
{
    int32_t& instanceID;
    static const char* GetTypeString() { return "PPtr<ProceduralMaterial>"; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

uint64_t JoinHalves(const uint32_t halves[2])
{
    return uint64_t(halves[0]) | uint64_t(halves[1]) << 32;
}

void SplitHalves(uint64_t value, uint32_t halves[2])
{
    halves[0] = uint32_t(value);
    halves[1] = uint32_t(value >> 32);
}

// The bytes a block of these parameters takes; 0 for parameters no upload may use.
uint64_t PixelBytes(const TextureParameters& p)
{
    if (p.width <= 0 || p.height <= 0 || p.textureFormat <= 0 || p.textureFormat >= 64 || p.mipLevels < 0 ||
        p.mipLevels > CalculateMipMapCount3D(p.width, p.height, 1))
        return 0;
    return CalculateMipChainSize(p.width, p.height, p.textureFormat, p.mipLevels ? p.mipLevels : 1);
}

bool IsFourBytesPerPixel(int format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32;
}
} // namespace

int ProceduralEngineFormat(int format)
{
    static const int kFormats[4] = { kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, kTexFormatPVRTC_RGB4, kTexFormatRGBA32 };
    return format >= 0 && format < 4 ? kFormats[format] : kFormats[0];
}

int EngineFormatOfKitFormat(int kitFormat)
{
    switch (kitFormat)
    {
        case 0: return kTexFormatRGBA32;
        case 1: return kTexFormatDXT1;
        case 7: return kTexFormatPVRTC_RGBA4;
        case 11: return kTexFormatETC_RGB4;
        case 17: return kTexFormatDXT5;
        default: return -1;
    }
}

ProceduralTextureOutput ProceduralTextureOutput::FromTexture(const ProceduralTexture* texture)
{
    if (!texture)
        return ProceduralTextureOutput();
    ProceduralTextureOutput output = texture->GetOutput();
    output.usageMode = texture->GetUsageMode();
    output.present = texture->HasGeneratedContent() && texture->GetTextureParameters().width != 0;
    return output;
}

ProceduralTexture::ProceduralTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
}

ProceduralTexture::~ProceduralTexture() = default;

// ---- Stored form ----

void ProceduralTexture::CheckFormat()
{
    if (uint32_t(m_Output.format) >= 4)
        m_Output.format = 0;
}

template<class T>
void ProceduralTexture::Transfer(T& transfer)
{
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (T::IsReading())
        SetName(name.c_str());

    ProceduralMaterialReference material{ m_SubstanceMaterial };
    transfer.Transfer(material, "m_SubstanceMaterial");
    uint64_t uid = JoinHalves(m_Output.textureUID);
    transfer.Transfer(uid, "m_SubstanceTextureUID");
    SplitHalves(uid, m_Output.textureUID);
    int32_t type = m_Output.type;
    transfer.Transfer(type, "Type");
    m_Output.type = type;
    int32_t alphaSource = m_Output.alphaSource;
    transfer.Transfer(alphaSource, "AlphaSource");
    m_Output.alphaSource = alphaSource;
    uint64_t alphaUID = JoinHalves(m_Output.alphaSourceUID);
    transfer.Transfer(alphaUID, "m_AlphaSourceUID");
    SplitHalves(alphaUID, m_Output.alphaSourceUID);
    transfer.Transfer(m_Output.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Output.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.mipmaps, "m_Mipmaps");
    int32_t format = m_Output.format;
    transfer.Transfer(format, "Format");
    m_Output.format = format;
    CheckFormat(); // a writer has written the value held
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_TextureParameters, "m_TextureParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}
VR_DEFINE_OBJECT_TRANSFERS(ProceduralTexture)

// ---- Life ----

void ProceduralTexture::DeriveFormatAndUsage()
{
    m_Output.engineFormat = ProceduralEngineFormat(m_Output.format);
    // Normal maps are generated uncompressed.
    if (m_LightmapFormat == 3)
        m_Output.engineFormat = kTexFormatRGBA32;
    m_Output.usageMode = m_LightmapFormat;
}

void ProceduralTexture::AwakeOnLoadingThread()
{
    DeriveFormatAndUsage();
}

void ProceduralTexture::Awake(int awakeMode)
{
    m_Output.textureInstanceID = GetInstanceID();
    if (!(awakeMode & 2))
        (void)Object::IDToPointerMaybeLoad(m_SubstanceMaterial, false);
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        if (m_Output.uploadState == kProceduralUploadNothing || m_Output.uploadState == kProceduralUploadPlaceholder)
            UploadBakedData();
    }
    else if (m_Output.uploadState == kProceduralUploadNothing)
        UploadPlaceholder();
    DeriveFormatAndUsage();
}

void ProceduralTexture::CleanupBeforeDestroy()
{
    ReleaseGpuTexture();
    Texture::CleanupBeforeDestroy();
}

ProceduralMaterial* ProceduralTexture::GetOwner() const
{
    return m_OwnerMaterial ? dynamic_cast<ProceduralMaterial*>(Object::IDToPointer(m_OwnerMaterial)) : nullptr;
}

void ProceduralTexture::ReleaseGpuTexture()
{
    if (m_Output.textureFlags & kProceduralTextureHasGpu)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteTexture(m_TexID);
        m_Output.textureFlags &= ~uint32_t(kProceduralTextureHasGpu);
    }
    m_Output.uploadState = kProceduralUploadNothing;
}

void ProceduralTexture::UploadPlaceholder()
{
    ReleaseGpuTexture();
    static const uint8_t kRed[4] = { 0xFF, 0x00, 0x00, 0xFF };
    if (GfxDevice* device = GetGfxDevice())
        device->UploadTexture2D(m_TexID, kTexDim2D, kRed, sizeof(kRed), 1, 1, kTexFormatARGB32, 1, 0, 0);
    RegisterTextureID(m_TexID, this);
    m_Output.textureFlags |= kProceduralTextureHasGpu;
    m_Output.uploadState = kProceduralUploadPlaceholder;
    ApplyTextureSettings(m_TextureSettings, m_TexID, kTexDim2D, false, GetActiveTextureColorSpace(), GetShadowSamplingMode(), false);
}

bool ProceduralTexture::UploadPixels(const uint8_t* pixels, size_t size, const TextureParameters& p)
{
    m_TexelSizeX = 1.0f / float(p.width);
    m_TexelSizeY = 1.0f / float(p.height);
    if (GfxDevice* device = GetGfxDevice())
        device->UploadTexture2D(m_TexID, kTexDim2D, pixels, size, p.width, p.height, p.textureFormat, p.mipLevels, 0,
            GetActiveTextureColorSpace());
    RegisterTextureID(m_TexID, this);
    m_Output.textureFlags |= kProceduralTextureHasGpu;
    return true;
}

void ProceduralTexture::UploadBakedData()
{
    ReleaseGpuTexture();
    // Stored data: the parameters must be usable and the bytes must cover them.
    const uint64_t size = PixelBytes(m_BakedParameters);
    if (size == 0 || m_BakedData.size() < size)
    {
        DebugLogMessage(FormatString("Baked data of procedural texture %s does not hold its %dx%d pixels", GetName(),
                            m_BakedParameters.width, m_BakedParameters.height).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        m_BakedData.clear();
        m_BakedParameters = TextureParameters();
        UploadPlaceholder();
        return;
    }
    UploadPixels(m_BakedData.data(), size_t(size), m_BakedParameters);
    m_Output.uploadState = kProceduralUploadBaked;
    ApplyTextureSettings(m_TextureSettings, m_TexID, kTexDim2D, m_BakedParameters.mipLevels != 1, GetActiveTextureColorSpace(),
        GetShadowSamplingMode(), false);
    m_TextureParameters = m_BakedParameters;
    m_BakedData.clear();
}

void ProceduralTexture::UploadToGpu()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        // The baked pixels were dropped after their upload: they come back with the object from disk.
        ReloadFromDisk(nullptr, false);
        return;
    }
    UploadBakedData();
}

bool ProceduralTexture::UploadGeneratedData(const SubstanceOutputData& d)
{
    TextureParameters p;
    p.width = d.width;
    p.height = d.height;
    p.mipLevels = d.mipCount ? d.mipCount : (d.width && d.height ? CalculateMipMapCount3D(d.width, d.height, 1) : 1);
    p.textureFormat = EngineFormatOfKitFormat(d.kitFormat);
    if (p.textureFormat < 0)
    {
        DebugLogMessage(FormatString("Substance output format %d is not supposed to be generated by the Substance engine", d.kitFormat).c_str(),
            0, "", 0, kLogModeError);
        p.textureFormat = kTexFormatRGBA32;
    }
    const uint64_t size = PixelBytes(p);
    if (size == 0 || d.pixels.size() < size)
    {
        DebugLogMessage(FormatString("Generated output of %s holds %zu bytes where its %dx%d pixels need %llu", GetName(),
                            d.pixels.size(), p.width, p.height, (unsigned long long)size).c_str(),
            0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    if (!m_HasGeneratedContent || p.width != m_TextureParameters.width || p.height != m_TextureParameters.height ||
        p.mipLevels != m_TextureParameters.mipLevels || p.textureFormat != m_TextureParameters.textureFormat)
        ReleaseGpuTexture();
    UploadPixels(d.pixels.data(), size_t(size), p);
    m_TextureParameters = p;
    m_HasGeneratedContent = p.width != 0;
    ProceduralMaterial* owner = GetOwner();
    if (owner && IsFourBytesPerPixel(p.textureFormat) && owner->IsReadable())
    {
        m_BakedData.assign(d.pixels.begin(), d.pixels.begin() + ptrdiff_t(size_t(p.width) * size_t(p.height) * 4));
        m_BakedParameters = p;
    }
    if (m_Output.textureFlags & kProceduralTextureRebind)
        RebindInMaterial();
    ApplyTextureSettings(m_TextureSettings, m_TexID, kTexDim2D, p.mipLevels != 1, GetActiveTextureColorSpace(), GetShadowSamplingMode(),
        false);
    m_Output.uploadState = kProceduralUploadGenerated;
    return true;
}

void ProceduralTexture::RebindInMaterial()
{
    if (ProceduralMaterial* owner = GetOwner())
    {
        owner->BuildProperties();
        owner->UnshareSharedData();
        const ShaderPropertySheet& sheet = owner->PeekSharedMaterialData()->sheet;
        std::vector<int32_t> names;
        for (int i = sheet.GetRange(kSheetTexture); i < sheet.GetRange(kSheetTexture + 1); ++i)
            if (uint32_t(sheet.TextureEntryAt(int(sheet.GetValueOffset(i)))->textureID) == m_SourceTextureID)
                names.push_back(sheet.GetName(i));
        for (int32_t name : names)
            owner->SetTexture(name, this);
    }
    m_Output.textureFlags &= ~uint32_t(kProceduralTextureRebind);
}

void ProceduralTexture::UpdateOutputFrom(const ProceduralTextureOutput& output)
{
    const uint32_t flags = m_Output.textureFlags;
    const int32_t state = m_Output.uploadState;
    m_Output = output;
    m_Output.textureFlags = flags;
    m_Output.uploadState = state;
    m_Output.present = m_HasGeneratedContent && m_TextureParameters.width != 0;
}

void ProceduralTexture::SetBakedData(const std::vector<uint8_t>& data, const TextureParameters& parameters)
{
    m_BakedData = data;
    m_BakedParameters = parameters;
}

ProceduralTexture* ProceduralTexture::CloneFor(const ProceduralTexture& source, ProceduralMaterial* material)
{
    ProceduralTexture* copy = static_cast<ProceduralTexture*>(ConstructObjectOfClass<ProceduralTexture>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateInstanceIDAndRegister(copy);
    copy->Reset();
    copy->Awake(4);
    copy->m_SubstanceMaterial = copy->m_OwnerMaterial = material ? material->GetInstanceID() : 0;
    copy->m_Output = ProceduralTextureOutput::FromTexture(&source);
    copy->m_Output.textureInstanceID = copy->GetInstanceID();
    copy->m_SourceTextureID = source.GetTextureID();
    copy->SetName(source.GetName());
    copy->m_Output.textureFlags = (copy->m_Output.textureFlags & ~uint32_t(0x8 | kProceduralTextureRebind)) | kProceduralTextureRebind;
    copy->SetUsageMode(source.GetUsageMode());
    copy->SetStoredColorSpaceNoDirty(source.GetStoredColorSpace());
    return copy;
}

// ---- Pixel read-back ----

bool ProceduralTexture::ReadBakedPixels(const ImageView& destination)
{
    ProceduralMaterial* owner = GetOwner();
    const char* ownerName = owner ? owner->GetName() : "";
    if (m_Output.format != 1)
    {
        DebugLogMessage(FormatString("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", ownerName).c_str(),
            0, "", 0, kLogModeWarning);
        return false;
    }
    if (owner && !owner->IsReadable())
    {
        DebugLogMessage(FormatString("The isReadable property of Substance %s should be set to true in order to use GetPixels32 on its "
                                     "texture outputs.", ownerName).c_str(),
            0, "", 0, kLogModeWarning);
        return false;
    }
    const TextureParameters& p = m_BakedParameters;
    if (m_BakedData.empty() || !IsFourBytesPerPixel(p.textureFormat) || p.width <= 0 || p.height <= 0 ||
        m_BakedData.size() < size_t(p.width) * size_t(p.height) * 4 || destination.GetWidth() != p.width ||
        destination.GetHeight() != p.height)
        return false;
    ImageView source(p.width, p.height, p.width * 4, p.textureFormat, const_cast<uint8_t*>(m_BakedData.data()));
    ImageView target = destination;
    target.BlitFrom(source, kImageBlitCopy);
    return true;
}

bool ProceduralTexture::ExtractImage(ImageView& image)
{
    bool read = false;
    const bool baked = m_BakedParameters.width > 0 && m_BakedParameters.height > 0;
    const bool sameSize = image.GetWidth() == m_BakedParameters.width && image.GetHeight() == m_BakedParameters.height;
    // Without baked pixels the read still runs: it says why there are none.
    if (!baked || (image.GetFormat() == kTexFormatRGBA32 && sameSize))
        read = ReadBakedPixels(image);
    else
    {
        ImageBuffer buffer(m_BakedParameters.width, m_BakedParameters.height, kTexFormatRGBA32);
        read = ReadBakedPixels(buffer);
        if (read)
            image.BlitFrom(buffer, kImageBlitBilinear);
    }
    if (!read)
        DebugLogMessage("Texture data not accessible.", 0, "", 0, kLogModeError, GetInstanceID());
    return read;
}
