#pragma once

// The base of every texture class, the sampler settings record, the
// engine-wide sampling limits, the registry from texture ids to textures and
// the device upload of 2D image data with mip skipping.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Textures/TextureFormat.h"

class GfxDevice;
class SharedTextureData;
class ImageView;
struct ModuleClassRegistrar;
struct AsyncUploadCommand;

// Texture dimensions passed with every texture.
enum TextureDimension
{
    kTexDimUnknown = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

// Sampler settings of one texture.
struct GLTextureSettings
{
    int32_t m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;
    float m_MipBias = 0;
    int32_t m_WrapMode = 0; // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
    void CheckConsistency();
    // The effective wrap and anisotropy reach the device; the stored values never change here.
    void Apply(GfxDevice& device, uint32_t textureID, int dimension, bool hasMipMap, int colorSpace, int shadowSamplingMode,
        bool isNPOT) const;
};

// ApplyTextureSettings: GLTextureSettings::Apply on the current device.
void ApplyTextureSettings(const GLTextureSettings& settings, uint32_t textureID, int dimension, bool hasMipMap, int colorSpace,
    int shadowSamplingMode, bool isNPOT);

class Texture : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Texture, NamedObject)
public:
    Texture(MemLabel label, ObjectCreationMode mode);
    ~Texture() override;

    // Object slots.
    void CleanupBeforeDestroy() override; // main-thread clean-up: registry, global sheet, texture id
    void CheckConsistency() override;
    void Reset() override;
    bool IgnoreInDependencyTracking() const override { return true; }

    // Texture slots.
    virtual void ApplySettings();
    virtual uint32_t GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual void GetTexelSize(float& x, float& y) const
    {
        x = m_TexelSizeX;
        y = m_TexelSizeY;
    }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    virtual int GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthFormat() const { return false; }
    virtual bool SupportsNPOT() const { return false; }
    virtual bool CanReload() const { return true; }
    virtual int GetDataWidth() const { return 0; }
    virtual int GetDataHeight() const { return 0; }
    virtual int GetImageCount() const { return 1; }
    virtual int GetDimension() const { return kTexDimUnknown; }
    virtual void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipLevels) { (void)command; (void)skipLevels; }
    virtual bool UploadStreamedData();
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) { (void)forceUnloadAll; }
    virtual void UploadToGfxDevice() {}
    virtual bool ExtractImageInternal(ImageView& destination, int blitMode, bool chooseLevel, int imageIndex)
    {
        (void)destination, (void)blitMode, (void)chooseLevel, (void)imageIndex;
        return false;
    }

    uint32_t GetTextureID() const { return m_TexID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForWriting() { return m_TextureSettings; }
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetUsageMode(int mode);
    int GetUsageMode() const { return m_LightmapFormat; }
    void SetStoredColorSpace(int space);
    void SetStoredColorSpaceNoDirty(int space) { m_ColorSpace = space; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    // The colour space handed to the device: the stored one under a linear project, else 0.
    int GetActiveTextureColorSpace() const;
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    bool IsPersistentAndAvailable() const;
    // False when the pixels are in memory or readable (the caller uploads from memory).
    bool ReloadFromDisk(SharedTextureData* imageData, bool isReadable);
    // The loading thread's half of a streamed upload.
    void CreateAsyncUploadCommand(int first, int second);
    // The pending streamed upload, if any.
    AsyncUploadCommand* GetPendingUpload() const { return m_AsyncCommand; }
    uint32_t GetPendingUploadFence() const { return m_AsyncFence; }

protected:
    GLTextureSettings m_TextureSettings;
    uint32_t m_TexID = 0;
    SharedTextureData* m_ImageData = nullptr;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f, m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadCommand* m_AsyncCommand = nullptr;
    uint32_t m_AsyncFence = 0;
};

// ---- Registry ----

Texture* FindTextureByID(uint32_t textureID);
// What scripts are told when they reach the pixels of a texture that keeps no CPU copy.
core::string TextureNotReadableMessage(const char* textureName);
void RegisterTextureID(uint32_t textureID, Texture* texture);
void UnregisterTextureID(uint32_t textureID);
size_t GetRegisteredTextureIDCount();

// ---- Engine-wide sampling state (main thread) ----

void SetAnisoLimits(int minimum, int maximum);
void GetAnisoLimits(int& minimum, int& maximum);
void SetAnisotropicFiltering(int mode);
void SetAnisotropicFilteringForced(int mode, bool force);
int GetAnisotropicFiltering();
void SetMasterTextureLimit(int limit, bool reloadTextures);
// Runs after a new limit reloaded the textures (procedural materials generate again).
void SetTextureLimitReloadHook(void (*hook)(bool unload, bool load));
int GetMasterTextureLimit();
// After the device lost or restored its resources.
void ReloadAllTextures(bool unload, bool reload, bool unloadArgument);

// ---- Sizes and formats ----

bool HasNPOTSupport(bool hasMipMaps);
uint32_t GetAllowedTextureSize(uint32_t size, bool hasMipMaps, int format);
// Whether a texture of this format may use non-power-of-two sizes on this device.
bool FormatSupportsNPOT(int format, bool hasMipMaps);
void AdjustFilterForFormat(GLTextureSettings& settings, int format);
void AdjustFilterForRenderTextureFormat(GLTextureSettings& settings, int renderTextureFormat);
bool IsDepthRenderTextureFormat(int format);
inline bool IsPowerOfTwo(uint32_t v) { return (v & (v - 1)) == 0; }
uint32_t NextPowerOfTwo(uint32_t v);

// ---- Upload of 2D image data with mip skipping ----

struct UploadTexture2DRecord
{
    uint32_t textureID;
    const uint8_t* pixels;
    uint64_t size;
    int width, height;
    int mipCount;
    int format;
    uint32_t uploadFlags;
    int usageMode;
    int colorSpace;
    int skipLevels;
    GfxDevice* device;
};

enum
{
    kUploadTexturePassPointer = 1,
    kUploadTextureReadable = 2,
};

// Lowers `skip` while skipping would make the top level smaller than 8 pixels on a side.
int SkipMipLevelsForUpload(int width, int height, int mipCount, int skip);
void UploadTexture2DData(const UploadTexture2DRecord& record);

// The registrar of the texture classes; naming it keeps them linked into a program.
extern ModuleClassRegistrar gTextureClasses;
