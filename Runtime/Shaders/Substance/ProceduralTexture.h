#pragma once

// The texture that receives one generated output of a procedural material:
// generated pixels, stored baked pixels or a one-pixel placeholder.

#include <cstdint>
#include <vector>

#include "Runtime/Textures/Texture.h"

class ImageView;
class ProceduralMaterial;
class ProceduralTexture;
struct SubstanceOutputData;

// Size, mip count and format of a block of pixels.
struct TextureParameters
{
    int32_t width = 0, height = 0, mipLevels = 0;
    int32_t textureFormat = 64; // one past the last format: none yet
    static const char* GetTypeString() { return "TextureParameters"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

enum
{
    kProceduralTextureHasGpu = 0x2,
    kProceduralTextureRebind = 0x4,
    kProceduralUploadNothing = 0,
    kProceduralUploadPlaceholder = 1,
    kProceduralUploadBaked = 3,
    kProceduralUploadGenerated = 4,
};

// The output descriptor: which package output a texture receives and how.
struct ProceduralTextureOutput
{
    int32_t textureInstanceID = 0;
    int32_t type = 0;
    uint32_t textureFlags = 0;
    int32_t alphaSource = 0;
    uint32_t selectionIdentifier = 0;
    int32_t engineFormat = 0;
    int32_t format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int32_t mipmaps = 0;
    // [0] the identifier in the current linked block, [1] the one in the package.
    uint32_t textureUID[2] = {};
    uint32_t alphaSourceUID[2] = {};
    int32_t uploadState = kProceduralUploadNothing;
    bool present = false;
    int32_t usageMode = 0;

    uint32_t PackageID() const { return textureUID[1]; }
    // The texture's descriptor; for none every field 0 but the grayscale flag.
    static ProceduralTextureOutput FromTexture(const ProceduralTexture* texture);
};

// The engine's texture format of an output's "Format" (0-3).
int ProceduralEngineFormat(int format);
// The engine's texture format of a kit format; -1 for one the kit never makes.
int EngineFormatOfKitFormat(int kitFormat);

class ProceduralTexture : public Texture
{
    VR_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<ProceduralTexture>";
    ProceduralTexture(MemLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void AwakeOnLoadingThread() override;
    void CleanupBeforeDestroy() override;
    bool IgnoreInDependencyTracking() const override { return false; }
    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int GetMipmapCount() const override { return m_TextureParameters.mipLevels; }
    int GetDataWidth() const override { return m_TextureParameters.width; }
    int GetDataHeight() const override { return m_TextureParameters.height; }
    int GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override { ReleaseGpuTexture(); }
    void UploadToGfxDevice() override { UploadToGpu(); }
    bool ExtractImageInternal(ImageView& destination, int, bool, int) override { return ExtractImage(destination); }

    // A copy of `source` for `material` (or none), registered and awoken.
    static ProceduralTexture* CloneFor(const ProceduralTexture& source, ProceduralMaterial* material);

    // One generated output; false (after an error) when its pixels are fewer
    // than its size and format need.
    bool UploadGeneratedData(const SubstanceOutputData& data);
    void UploadBakedData();
    void UploadPlaceholder();
    void UploadToGpu();
    void ReleaseGpuTexture();
    void UpdateOutputFrom(const ProceduralTextureOutput& output);
    // The baked top level as RGBA32 pixels of the baked size.
    bool ReadBakedPixels(const ImageView& destination);
    bool ExtractImage(ImageView& image);

    ProceduralMaterial* GetOwner() const;
    const ProceduralTextureOutput& GetOutput() const { return m_Output; }
    ProceduralTextureOutput& GetOutput() { return m_Output; }
    const TextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    void SetBakedData(const std::vector<uint8_t>& data, const TextureParameters& parameters);
    bool HasGeneratedContent() const { return m_HasGeneratedContent; }
    void ForgetGeneratedContent() { m_HasGeneratedContent = false; }
    int32_t GetSubstanceMaterial() const { return m_SubstanceMaterial; }
    void SetSubstanceMaterial(int32_t material) { m_SubstanceMaterial = material; }
    int32_t GetOwnerMaterial() const { return m_OwnerMaterial; }
    void SetOwnerMaterial(int32_t material) { m_OwnerMaterial = material; }
    uint32_t GetSourceTextureID() const { return m_SourceTextureID; }

private:
    void CheckFormat();
    void DeriveFormatAndUsage();
    void RebindInMaterial();
    bool UploadPixels(const uint8_t* pixels, size_t size, const TextureParameters& parameters);

    int32_t m_SubstanceMaterial = 0;
    int32_t m_OwnerMaterial = 0;
    TextureParameters m_TextureParameters;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    uint32_t m_SourceTextureID = 0;
    ProceduralTextureOutput m_Output;
    bool m_HasGeneratedContent = false;
};
