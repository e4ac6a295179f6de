#pragma once

// Volume textures and 2D texture arrays, which keep their pixels in one flat
// buffer of their own, and cube maps (six faces of a 2D texture).

#include <cstdint>

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Texture2D.h"

class GfxDevice;

// The one pixel buffer of a volume or array texture (label Texture, 32-byte aligned).
struct OwnedTexturePixels
{
    uint8_t* data = nullptr;
    uint64_t size = 0;

    // A fresh buffer of `bytes` filled with `fill`; false when it cannot be had.
    bool Allocate(uint64_t bytes, uint8_t fill);
    void Free();
    ~OwnedTexturePixels() { Free(); }
};

// Bytes of every level (sides halved per level, at least 1) of a volume.
uint64_t CalculateTexture3DDataSize(int mipCount, int width, int height, int depth, int format);

// What volume and array textures share: one flat buffer of their own, the GPU
// texture's life cycle and the readable and no-reload flags.
class FlatPixelTexture : public Texture
{
public:
    FlatPixelTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    ~FlatPixelTexture() override { DestroyGfxTexture(); }

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void AwakeOnLoadingThread() override { CreateAsyncUploadCommand(0, m_MipCount); }
    void Reset() override;
    size_t GetMemoryUsage() const override { return size_t(m_Pixels.size); }
    bool CanReload() const override { return m_Pixels.data || IsPersistentAndAvailable(); }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCount() const override { return m_Depth; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;

    virtual void UploadTexture() = 0;
    virtual void RebuildMipMap() = 0;
    void Apply(bool updateMipmaps);
    void DestroyGfxTexture();
    int GetDepth() const { return m_Depth; }
    int GetFormat() const { return m_Format; }
    const uint8_t* GetPixelData() const { return m_Pixels.data; }
    uint8_t* GetPixelDataForWriting() { return m_Pixels.data; }
    uint64_t GetDataSize() const { return m_Pixels.size; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // The CPU copy is dropped after the next upload, for good.
    void MakeNoLongerReadable() { m_IsReadable = false, m_NoReload = true; }

protected:
    // Takes over a freshly allocated buffer and the sizes it was made for.
    void Adopt(OwnedTexturePixels& fresh, uint64_t size, int width, int height, int depth, int format, int mipCount);
    // The common part of the streamed upload command.
    void FillFlatAsyncUploadCommand(AsyncUploadCommand& command);
    // What follows a device upload: registry entry, settings, name, the CPU
    // copy dropped when not readable.
    void FinishUpload(GfxDevice& device);
    // Sizes a buffer of `units` × `elementsPerUnit` equal elements (cube faces
    // are square) after the checks of array textures, in `className`'s words.
    bool InitElements(const char* className, bool supported, int width, int height, int units, int elementsPerUnit, const char* unitName,
        int format, bool mipmaps, uint64_t& perElement);
    void RebuildElementMipMaps(uint64_t perElement, const char* compressedMessage);
    // The stored form of the flat textures (name, sizes, settings, pixels, streamed data).
    template<int kKind, class TransferFunction>
    void TransferFlat(TransferFunction& transfer, int version, int32_t* colorSpace, uint64_t* perElement);
    bool ExtractElement(ImageView& destination, int blitMode, int imageIndex, uint64_t perElement);
    void LogWithID(const char* message) const;
    void LogWithID(const core::string& message) const { LogWithID(message.c_str()); }

    int m_Width = 0, m_Height = 0, m_Depth = 0;
    int m_Format = kTexFormatARGB32;
    OwnedTexturePixels m_Pixels;
    bool m_Uploaded = false, m_IsReadable = true, m_NoReload = false;
};

class Texture3D : public FlatPixelTexture
{
    VR_DECLARE_OBJECT_CLASS(Texture3D, Texture)
public:
    enum { kMaxSize = 2048 };

    Texture3D(MemLabel label, ObjectCreationMode mode) : FlatPixelTexture(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    int GetDimension() const override { return kTexDim3D; }
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipLevels) override;
    bool ExtractImageInternal(ImageView& destination, int blitMode, bool chooseLevel, int imageIndex) override;

    bool InitTexture(int width, int height, int depth, int format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;
    bool SetPixels(size_t count, const ColorRGBAf* colors, int mip);
};

class Texture2DArray : public FlatPixelTexture
{
    VR_DECLARE_OBJECT_CLASS(Texture2DArray, Texture)
public:
    Texture2DArray(MemLabel label, ObjectCreationMode mode) : FlatPixelTexture(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    int GetDimension() const override { return kTexDim2DArray; }
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipLevels) override;
    bool ExtractImageInternal(ImageView& destination, int blitMode, bool chooseLevel, int imageIndex) override;

    bool InitTexture(int width, int height, int depth, int format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;
    uint64_t GetDataSizePerSlice() const { return m_DataSizePerSlice; }

private:
    uint64_t m_DataSizePerSlice = 0;
};

// Cube maps in one buffer: cube c, face f is element 6c + f.
class CubemapArray : public FlatPixelTexture
{
    VR_DECLARE_OBJECT_CLASS(CubemapArray, Texture)
public:
    CubemapArray(MemLabel label, ObjectCreationMode mode) : FlatPixelTexture(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    int GetDimension() const override { return kTexDimCubeArray; }
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipLevels) override;
    bool ExtractImageInternal(ImageView& destination, int blitMode, bool chooseLevel, int imageIndex) override;

    // `height` is checked, then faces are `width` square.
    bool InitTexture(int width, int height, int cubemapCount, int format, bool mipmaps);
    void UploadTexture() override;
    void RebuildMipMap() override;
    int GetCubemapCount() const { return m_Depth / 6; }
    uint64_t GetDataSizePerFace() const { return m_DataSizePerFace; }

private:
    uint64_t m_DataSizePerFace = 0;
};

class Cubemap : public Texture2D
{
    VR_DECLARE_OBJECT_CLASS(Cubemap, Texture2D)
public:
    Cubemap(MemLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(6) {}
    VR_DECLARE_OBJECT_TRANSFERS()
    // The 2D textures the faces were made from; kept with the cube map, read by nothing else.
    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }
    std::vector<PPtr<Texture2D>>& GetSourceTexturesForWriting() { return m_SourceTextures; }
    bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture) override;
    void UploadTexture() override;
    void RebuildMipMap() override;

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};
