#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Texture.h"

class ImageView;
struct AsyncUploadCommand;

// The texture that keeps its pixels on the CPU side (when readable) and on the
// device. The front end loads its picture into one every frame
// (LoadRawTextureData, then Apply).
class Texture2D : public Texture
{
    VR_DECLARE_OBJECT_CLASS(Texture2D, Texture)
public:
    enum InitFlags : uint32_t
    {
        kMipMapFlag = 1,
        kDontFillFlag = 4,
        kKeepGPUTextureFlag = 8,
        kNativeTextureFlag = 16,
    };
    enum { kMaxTextureSize = 16384 };

    Texture2D(MemLabel label, ObjectCreationMode mode);
    ~Texture2D() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void AwakeOnLoadingThread() override;
    void Reset() override;
    size_t GetMemoryUsage() const override;

    void ApplySettings() override;
    uint32_t GetUnscaledTextureID() const override { return m_UnscaledCopy ? m_UnscaledTexID : m_TexID; }
    int GetGPUWidth() const override { return m_GPUWidth; }
    int GetGPUHeight() const override { return m_GPUHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool SupportsNPOT() const override;
    bool CanReload() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCount() const override { return m_ImageCount; }
    int GetDimension() const override { return m_TextureDimension; }
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipLevels) override;
    bool UploadStreamedData() override;
    bool IsReadable() const override { return m_IsReadable != 0; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageInternal(ImageView& destination, int blitMode, bool chooseLevel, int imageIndex) override;

    virtual void UploadTexture();
    virtual int GetTextureFormat() const { return m_TextureFormat; }
    virtual bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap() { UploadTexture(); }
    virtual void RebuildMipMap();

    // ---- Image data ----

    SharedTextureData* GetImageData() const { return m_ImageData; }
    // The format of the pixels, else the one asked for (none read as ARGB32).
    int GetCurrentFormat() const;
    // Copy-on-write: makes the pixels this texture's own before they change.
    void UnshareTextureData();
    void ReleaseImageData();
    // False when the image data holds more bytes than given; copies one image.
    bool LoadRawTextureData(const void* data, size_t length);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool ExtractImage(ImageView& view, int imageIndex, int mip);
    bool IsUploaded() const { return m_Uploaded != 0; }
    bool HasUnscaledCopy() const { return m_UnscaledCopy != 0; }
    uint32_t GetInitFlags() const { return m_InitFlags; }
    bool IsPowerOfTwoTexture() const { return m_PowerOfTwo != 0; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // A texture without its CPU copy cannot be reloaded onto the device.
    void MarkNotReloadable() { m_NoReload = 1; }

    // ---- Script-facing checks ----

    // The script layer's creation call: nullptr when the parameters are refused
    // (the binding raises "Failed to create texture because of invalid parameters.").
    static Texture2D* CreateFromScript(int width, int height, int format, bool mipmap, bool linear, void* nativeTexture);
    // The checks of the script calls; an empty text means success, anything
    // else is the exception the binding raises.
    core::string ScriptLoadRawTextureData(const void* data, size_t length);
    core::string ScriptApply(bool updateMipmaps, bool makeNoLongerReadable);
    core::string NotReadableMessage() const;
    // PNG bytes of image 0, level 0 appended to `output`; false, with the
    // reason logged, for a compressed format, missing pixels or an encoder failure.
    bool EncodeToPNG(dynamic_array<uint8_t>& output);

    // ---- Pixel access ----

    bool CheckPixelAccess() const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    void SetPixels(int x, int y, int width, int height, size_t colorCount, const ColorRGBAf* colors, int mip, int image);
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const;
    bool GetPixelsColor32(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const;
    bool GetPixels32(int mip, ColorRGBA32* buffer, size_t bufferPixels) const;
    // Copies a rectangle of the current render target into the image.
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip, bool rebuildMipMaps);

protected:
    void InitTextureInternal(int width, int height, int format, int64_t imageSize, uint32_t flags, int imageCount, int mipCount);
    void LogError(const char* message) const;
    // The mip and image of a pixel call exist; else one error naming the call.
    bool CheckLevelAccess(int mip, int image, const char* callName) const;
    // Under the texture-cache label when the object is, else Texture.
    MemLabel ImageDataLabel() const { return GetMemoryLabel() == kMemTextureCache ? MemLabel(kMemTextureCache) : MemLabel(kMemTexture); }
    // Drops this texture's reference to its pixels (the device keeps its own).
    void DropImageData();
    void SetTexelAndPowerOfTwo();
    int BlockMask() const;
    bool UploadsUnchanged() const;

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0, m_Height = 0;
    int32_t m_TextureFormat = kNoTextureFormat;
    int64_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GPUWidth = 0, m_GPUHeight = 0;
    uint32_t m_InitFlags = 0;
    uint8_t m_PowerOfTwo = 1;
    uint8_t m_Uploaded = 0;
    uint8_t m_UnscaledCopy = 0;
    uint8_t m_IsReadable = 1;
    uint8_t m_NoReload = 0;
    uint32_t m_UnscaledTexID = 0;
};

// A new registered, reset and awoken texture made at run time, 0 x 0 until
// InitTexture sizes it; its maker owns it until it is destroyed.
Texture2D* NewTexture2D(int awakeMode = kAwakeCreated, MemLabel label = kMemTexture);

// The level of a source whose size best fits the destination, and that level
// as RGBA-convertible pixels blitted into the destination (mode 0: copied and
// edge-extended). False when a compressed level cannot be decoded.
bool ExtractMipLevel(SharedTextureData& source, const ImageView& destination, int blitMode, bool chooseLevel, int imageIndex);
// Fills one level of `destination` from the same level of `source`: scaled
// (scaling mode) or copied to the top-left and extended.
void ConvertMipLevel(SharedTextureData& source, SharedTextureData& destination, int image, int mip, bool scale);
