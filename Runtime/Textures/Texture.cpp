/*
 * Keeps what all texture kinds share: the device ID, the sampling settings, the streamed upload
 * and the table that finds a texture by ID. The setters store a value and push the settings to the
 * device through ApplySettings, where the global anisotropy limits are applied. Changing a global
 * limit therefore means visiting the live textures again, or uploading them again for the mip
 * limit. A streamed texture queues one upload command and later waits for it in
 * UploadStreamedData. The rest answers size and format questions from the device's capabilities
 * and chooses which levels to upload.
 */
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/SharedTextureData.h"

namespace
{
// Main-thread only, like every caller.
std::map<uint32_t, Texture*>& Registry()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::map<uint32_t, Texture*> registry;
    return registry;
}

struct SamplingState
{
    // The starting limits match mode 1 as SetAnisotropicFilteringForced would set them.
    int userMinAniso = 1, userMaxAniso = 16;
    int anisoMode = 1;
    int masterTextureLimit = 0;
} gSampling;

void ApplySettingsToAll()
{
    // The limits are read only when settings are applied, so textures keep their old anisotropy
    // until this runs.
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture>(), textures);
    for (Object* o : textures)
        static_cast<Texture*>(o)->ApplySettings();
}
} // namespace

// ---- GLTextureSettings ----

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

void GLTextureSettings::Apply(GfxDevice& device, uint32_t textureID, int dimension, bool hasMipMap, int colorSpace,
    int shadowSamplingMode, bool isNPOT) const
{
    (void)colorSpace, (void)shadowSamplingMode;
    int wrap = m_WrapMode;
    // Without full support for sizes that are not powers of two, wrap mode 1 is forced. Only the
    // local copy changes; the stored setting stays as the user chose it.
    if (isNPOT && dimension == kTexDim2D && GetGraphicsCaps().npot < 2)
        wrap = 1;
    int aniso = 1;
    // A level of 0, or filter mode 0, stays at 1 even when anisotropy is forced on. Otherwise the
    // limits apply: with 9 to 16, level 1 becomes 9 and 12 stays 12; with 1 to 1, level 8 becomes
    // 1.
    if (m_FilterMode != 0 && m_Aniso != 0)
        aniso = m_Aniso < gSampling.userMinAniso ? gSampling.userMinAniso : std::min(m_Aniso, gSampling.userMaxAniso);
    // The device reads the texture's own mip count for its minification filter.
    (void)hasMipMap;
    device.SetTextureParams(textureID, dimension, m_FilterMode, wrap, aniso, m_MipBias);
}

void ApplyTextureSettings(const GLTextureSettings& settings, uint32_t textureID, int dimension, bool hasMipMap, int colorSpace,
    int shadowSamplingMode, bool isNPOT)
{
    if (GfxDevice* device = GetGfxDevice())
        settings.Apply(*device, textureID, dimension, hasMipMap, colorSpace, shadowSamplingMode, isNPOT);
}

// ---- Texture ----

Texture::Texture(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    if (GfxDevice* device = GetGfxDevice())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture()
{
    // Objects deleted without their main-thread clean-up must not stay findable;
    // after it the ID is 0 and the delete thread leaves the table alone.
    if (m_TexID != 0 && FindTextureByID(m_TexID) == this)
        UnregisterTextureID(m_TexID);
}

void Texture::CleanupBeforeDestroy()
{
    // Must come while m_TexID still holds the ID, as do the clearing of shader globals and the
    // release to the device below.
    UnregisterTextureID(m_TexID);
    // A global texture property naming this texture would sample whatever takes its id next.
    if (ShaderFX::ShaderPassState* pass = ShaderFX::FindShaderPassState(); pass != nullptr && pass->globals != nullptr && m_TexID != 0)
        pass->globals->ClearTextureReferences(int32_t(m_TexID));
    // Geometry jobs still writing for this frame finish before its texture goes.
    SyncGlobalGeometryJobs();
    if (m_TexID)
        if (GfxDevice* device = GetGfxDevice())
            device->FreeTextureID(m_TexID);
    // Zero tells the destructor that the clean-up is done.
    m_TexID = 0;
    NamedObject::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

int Texture::GetActiveTextureColorSpace() const
{
    // The stored colour space counts only while the active one is 1; otherwise the texture is
    // treated as 0.
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    // Uses the size on the device, which may differ from the size of the data.
    const bool npot = !IsPowerOfTwo(uint32_t(GetGPUWidth())) || !IsPowerOfTwo(uint32_t(GetGPUHeight()));
    if (GfxDevice* device = GetGfxDevice())
        m_TextureSettings.Apply(*device, m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(), npot);
}

void Texture::SetFilterMode(int mode)
{
    // An unchanged value returns early and saves a device call; the setters below do the same.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_LightmapFormat == mode)
        return;
    // The mode travels to the device side in the packed settings of CreateAsyncUploadCommand.
    m_LightmapFormat = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

bool Texture::IsPersistentAndAvailable() const
{
    return IsPersistent() && GetPersistentManager().IsObjectAvailable(GetInstanceID());
}

bool Texture::ReloadFromDisk(SharedTextureData* imageData, bool isReadable)
{
    // With pixels in memory, or a readable texture, nothing is read from disk and the caller is
    // told so.
    if (imageData || isReadable)
        return false;
    // Loading the object again overwrites its sampling settings, so values set at run time are
    // saved here and put back afterwards.
    const GLTextureSettings kept = m_TextureSettings;
    if (IsPersistent())
        GetPersistentManager().ReloadFromDisk(*this);
    m_TextureSettings = kept;
    ApplySettings();
    return true;
}

namespace
{
// The ring a waiting texture asks for when none is kept (MiB).
constexpr int kSyncUploadBufferMB = 4;
} // namespace

bool Texture::UploadStreamedData()
{
    // False means the texture is not streamed. True means it is, even if no command was pending
    // and only an error was logged.
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TexID, this);
    if (m_AsyncCommand)
    {
        // The wait runs where the device does (the command is finished there);
        // a command already done returns at once.
        if (GfxDevice* device = GetGfxDevice())
            device->SyncAsyncResourceUpload(m_TexID, m_AsyncCommand, m_AsyncFence, kSyncUploadBufferMB);
        // The command goes back to the manager only after the wait. Clearing the pointer then lets
        // CreateAsyncUploadCommand queue a new one.
        GetAsyncUploadManager().ReleaseCommand(m_AsyncCommand, m_AsyncFence);
        m_AsyncCommand = nullptr;
        m_AsyncFence = 0;
    }
    else
        DebugLogMessage("No texture data available. Please mark the texture readable or don't instantiate it.", 0, "", 0,
            kLogModeError, GetInstanceID());
    return true;
}

void Texture::CreateAsyncUploadCommand(int first, int second)
{
    // At most one command is pending per texture; a second call changes nothing.
    if (m_StreamData.path.empty() || m_AsyncCommand)
        return;
    AsyncUploadManager& manager = GetAsyncUploadManager();
    AsyncUploadCommand* command = manager.GetCommand();
    command->textureID = m_TexID;
    command->name = GetName();
    command->dataWidth = GetDataWidth();
    command->dataHeight = GetDataHeight();
    command->first = first;
    command->second = second;
    command->mipBias = m_TextureSettings.m_MipBias;
    // Layout from the low bit: mip count 8 bits, anisotropy 6, dimension 4, usage mode 4, filter
    // 3, wrap 2, colour space 2. Five mips with anisotropy 4 start as 5 + 4 * 256 = 1029. The
    // masks keep a large value from spilling into the next field.
    uint32_t packed = uint32_t(m_MipCount & 0xFF);
    packed |= uint32_t(m_TextureSettings.m_Aniso & 0x3F) << 8;
    packed |= uint32_t(GetDimension() & 0xF) << 14;
    packed |= uint32_t(m_LightmapFormat & 0xF) << 18;
    packed |= uint32_t(m_TextureSettings.m_FilterMode & 0x7) << 22;
    packed |= uint32_t(m_TextureSettings.m_WrapMode & 0x3) << 25;
    packed |= uint32_t(GetActiveTextureColorSpace() & 0x3) << 27;
    command->packedSettings = packed;
    // The global mip limit is passed on only when first is not 0.
    FillAsyncUploadCommand(*command, first ? GetMasterTextureLimit() : 0);
    // The command is filled completely before it is queued, and its fence is kept because the
    // later wait and release need both.
    m_AsyncFence = manager.QueueUpload(command);
    m_AsyncCommand = command;
}

// ---- Registry ----

core::string TextureNotReadableMessage(const char* textureName)
{
    return FormatString("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                        "readable in the Texture Import Settings.",
        textureName);
}

Texture* FindTextureByID(uint32_t textureID)
{
    // A plain index would insert an empty entry for an unknown ID; find leaves the table as it is.
    auto it = Registry().find(textureID);
    return it == Registry().end() ? nullptr : it->second;
}

void RegisterTextureID(uint32_t textureID, Texture* texture)
{
    // ID 0 stands for no texture and is not stored. Registering an ID again replaces its texture.
    if (textureID)
        Registry()[textureID] = texture;
}

void UnregisterTextureID(uint32_t textureID)
{
    // Erasing an ID that is not there does nothing, so repeated calls do no harm.
    Registry().erase(textureID);
}

size_t GetRegisteredTextureIDCount()
{
    return Registry().size();
}

// ---- Sampling state ----

void SetAnisoLimits(int minimum, int maximum)
{
    // Values are stored as given and the messages only report them. Live textures are not updated
    // here; that is left to the caller.
    gSampling.userMinAniso = minimum;
    gSampling.userMaxAniso = maximum;
    if (minimum <= 0)
        DebugLogMessage("gUserMinAniso < 1", 0, "", 0, kLogModeError);
    if (maximum >= 17)
        DebugLogMessage("gUserMaxAniso > 16", 0, "", 0, kLogModeError);
}

void GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = gSampling.userMinAniso;
    maximum = gSampling.userMaxAniso;
}

void SetAnisotropicFilteringForced(int mode, bool force)
{
    // With force, the same mode is applied again to the limits and to the textures.
    if (mode == gSampling.anisoMode && !force)
        return;
    gSampling.anisoMode = mode;
    // Mode 0 caps each texture at 1, mode 2 raises any non-zero level to at least 9, and other
    // modes leave levels up to 16 as they are.
    if (mode == 0)
        SetAnisoLimits(1, 1);
    else if (mode == 2)
        SetAnisoLimits(9, 16);
    else
        SetAnisoLimits(1, 16);
    ApplySettingsToAll();
}

void SetAnisotropicFiltering(int mode)
{
    SetAnisotropicFilteringForced(mode, false);
}

int GetAnisotropicFiltering()
{
    return gSampling.anisoMode;
}

namespace
{
void (*gLimitReloadHook)(bool, bool) = nullptr;
}

void SetMasterTextureLimit(int limit, bool reloadTextures)
{
    // An unchanged limit returns before any reload, even if reloadTextures is set.
    if (limit == gSampling.masterTextureLimit)
        return;
    gSampling.masterTextureLimit = limit;
    if (!reloadTextures)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture>(), textures);
    for (Object* o : textures)
    {
        Texture* texture = static_cast<Texture*>(o);
        if (!texture->CanReload())
            continue;
        // Unloaded first, then uploaded again under the new limit; textures that cannot reload
        // keep what they have.
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    if (gLimitReloadHook)
        gLimitReloadHook(true, true);
}

void SetTextureLimitReloadHook(void (*hook)(bool unload, bool load))
{
    gLimitReloadHook = hook;
}

int GetMasterTextureLimit()
{
    return gSampling.masterTextureLimit;
}

void ReloadAllTextures(bool unload, bool reload, bool unloadArgument)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // IDs are collected instead of pointers, because a texture may be gone by the time its turn
    // comes. Its lookup then gives null and it is skipped.
    Object::FindInstanceIDsOfType(TypeOf<Texture>(), ids, true);
    for (int32_t id : ids)
    {
        Texture* texture = dynamic_object_cast<Texture>(Object::IDToPointer(id));
        if (!texture)
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(unloadArgument);
        if (reload)
            texture->UploadToGfxDevice();
    }
}

// ---- Sizes and formats ----

uint32_t NextPowerOfTwo(uint32_t v)
{
    // Returned early, since the decrement would wrap round to the largest value.
    if (v == 0)
        return 0;
    // Taking one off first lets a power of two map to itself: 8 becomes 7, fills to 7 and gives 8,
    // while 5 becomes 4, fills to 7 and also gives 8. Above 2^31 the final addition wraps to 0.
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

bool HasNPOTSupport(bool hasMipMaps)
{
    const int npot = GetGraphicsCaps().npot;
    // Level 2 covers textures with mips, level 1 only those without.
    return hasMipMaps ? npot == 2 : npot >= 1;
}

uint32_t GetAllowedTextureSize(uint32_t size, bool hasMipMaps, int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(format))
    {
        // Rounds up to whole blocks, so 10 becomes 12. Without support for such sizes the last
        // line then makes it 16.
        if (IsBlock4x4TextureFormat(format))
            size = (size + 3) & ~3u;
        if (caps.npot < 2 && caps.npotCompressedNeedsPowerOfTwo)
            size = NextPowerOfTwo(size);
    }
    return HasNPOTSupport(hasMipMaps) ? size : NextPowerOfTwo(size);
}

bool FormatSupportsNPOT(int format, bool hasMipMaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npot == 0)
        return false;
    if (caps.npot == 1 && caps.npotCompressedNeedsPowerOfTwo && IsCompressedTextureFormat(format))
        return false;
    return HasNPOTSupport(hasMipMaps);
}

void AdjustFilterForFormat(GLTextureSettings& settings, int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Filter mode 0 is the fallback where the device cannot filter the format. The caller's
    // settings are changed in place.
    if ((IsHalfTextureFormat(format) && !caps.hasHalfFilter) || (IsFloatTextureFormat(format) && !caps.hasFloatFilter))
        settings.m_FilterMode = 0;
}

void AdjustFilterForRenderTextureFormat(GLTextureSettings& settings, int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool half = format == 1 || format == 2 || format == 3 || format == 13 || format == 15;
    const bool floating = format == 11 || format == 12 || format == 14;
    // Format 1 needs both the half and the depth capability to keep its filter.
    if ((half && !caps.hasHalfFilter) || (format == 1 && !caps.hasDepthFilter) || (floating && !caps.hasFloatFilter))
        settings.m_FilterMode = 0;
}

bool IsDepthRenderTextureFormat(int format)
{
    return format == 1 || format == 3;
}

// ---- Upload with mip skipping ----

int SkipMipLevelsForUpload(int width, int height, int mipCount, int skip)
{
    // Skipping stops before a side would fall under 8: for 64x16 and skip 3, the height gives 2,
    // then 4, then 8, so one level is skipped. The result also leaves at least one level to
    // upload.
    while (skip >= 1 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    return std::max(0, std::min(skip, mipCount - 1));
}

void UploadTexture2DData(const UploadTexture2DRecord& r)
{
    GfxDevice* device = r.device ? r.device : GetGfxDevice();
    if (!device)
        return;
    int width = r.width, height = r.height;
    const int requested = std::min(r.skipLevels, r.mipCount - 1);
    int skipped = SkipMipLevelsForUpload(width, height, r.mipCount, requested);
    uint64_t offset = 0;
    for (int i = 0; i < skipped; ++i)
    {
        // Levels lie from the largest down, so the sizes of the skipped ones add up to the start
        // of the first one sent.
        offset += CalculateImageSize(width, height, r.format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Levels the device cannot hold are dropped as well, without the 8-pixel floor. A 4096x4096
    // texture with 13 levels on a 2048 device starts at level 1 and sends 12.
    while (skipped < r.mipCount - 1 && (width > maxSize || height > maxSize))
    {
        offset += CalculateImageSize(width, height, r.format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    }
    // The offset test keeps the unsigned subtraction for the remaining size from wrapping. A
    // single level that is too large has nothing smaller to fall back to and gets the 1x1
    // placeholder.
    if (width <= maxSize && height <= maxSize && offset <= r.size)
    {
        device->UploadTexture2D(r.textureID, kTexDim2D, r.pixels + offset, size_t(r.size - offset), width, height, r.format,
            r.mipCount - skipped, r.uploadFlags, r.colorSpace);
        return;
    }
    static const uint8_t kPlaceholder[4] = { 255, 128, 128, 255 };
    // The pointer flag is masked off because the bytes sent are this static array and not the
    // record's buffer.
    device->UploadTexture2D(r.textureID, kTexDim2D, kPlaceholder, 4, 1, 1, kTexFormatARGB32, 1, r.uploadFlags & ~uint32_t(kUploadTexturePassPointer),
        r.colorSpace);
}
