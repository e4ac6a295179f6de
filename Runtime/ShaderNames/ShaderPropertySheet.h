#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Threads/ThreadSharedObject.h"

enum SheetPropertyKind
{
    kSheetFloat = 0,
    kSheetVector = 1,
    kSheetMatrix = 2,
    kSheetTexture = 3,
    kSheetBuffer = 4,
    kSheetKindCount = 5
};

enum ShaderPropertyFlags
{
    kPropertyFlagGamma = 1,   // colour-like: stored linear in linear colour space
    kPropertyFlagNoLookup = 2 // always add, never look for an existing property
};

enum
{
    kSheetDescOffsetMask = 0xFFFFF,
    kSheetDescArrayShift = 20,
    kSheetDescArrayMask = 0x3FF,
    kSheetDescGamma = 1u << 30,
    kSheetDescCompanion = 1u << 31,
    kSheetMaxArraySize = 1023,
    kSheetMaxValueBytes = 1 << 20
};

// One texture binding as the sheet stores it (eight words).
struct SheetTextureEntry
{
    int32_t textureID;
    int32_t dimension;
    int32_t declaredDimension;
    int32_t usageWord;
    int32_t defaultTextureName;
    int32_t scaleOffsetIndex; // companions, counted from the first vector
    int32_t texelSizeIndex;
    int32_t hdrIndex;
};
static_assert(sizeof(SheetTextureEntry) == 32, "texture entries are 32 bytes");

struct TextureBindingRecord
{
    int32_t textureID;
    int32_t dimension;
    int32_t usageWord;
    float texelSize[4];
    float hdrDecode[4];
};

const char* TextureDimensionName(int dimension);

// Shader property values grouped by kind in three flat arrays (names,
// packed descriptors, value bytes), so a sheet hashes, copies and crosses to
// the render thread as plain memory. Not locked: one thread at a time.
class ShaderPropertySheet : private ThreadSharedObject
{
public:
    // Shared between threads: the last Release, on whichever thread, deletes.
    using ThreadSharedObject::AddRef;
    using ThreadSharedObject::Release;
    using ThreadSharedObject::RefCount;

    explicit ShaderPropertySheet(MemLabel label = kMemShader);
    ShaderPropertySheet(const ShaderPropertySheet&) = delete;
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;
    ~ShaderPropertySheet() override;

    static ShaderPropertySheet* CopyConstruct(const ShaderPropertySheet& source, MemLabel label);
    void CopyFrom(const ShaderPropertySheet& source);
    void Clear(bool keepStorage);
    void Reserve(int count);
    void ReserveValueBytes(size_t bytes);

    int GetRange(int k) const { return m_Ranges[k]; }
    int GetPropertyCount() const { return m_Ranges[5]; }
    int32_t GetName(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descs[index]; }
    int GetArraySize(int index) const { return (m_Descs[index] >> kSheetDescArrayShift) & kSheetDescArrayMask; }
    uint32_t GetValueOffset(int index) const { return m_Descs[index] & kSheetDescOffsetMask; }
    const uint8_t* GetValueBytes() const { return m_Values; }
    // For filling values in place (instancing arrays); a view becomes an
    // owned copy first, so the image it reads is never written.
    uint8_t* GetValueBytesForWrite();
    size_t GetValueBytesSize() const { return m_ValueSize; }
    int32_t GetContentHash() const { return m_ContentHash; }
    int32_t GetLayoutHash() const { return m_LayoutHash; }
    MemLabel GetMemoryLabel() const { return m_Label; }
    static int ElementSize(int kind);

    int FindPropertyIndex(int32_t name, int kind) const;
    int FindPropertyOffset(int32_t name, int kind) const;
    bool HasProperty(int32_t name) const;
    // -1 when the value buffer would pass what 20-bit offsets can address.
    int AddProperty(int32_t name, int kind, int arraySize);
    int GetOrAddProperty(int32_t name, int kind, int arraySize, uint32_t flags);

    void SetFloat(int32_t name, float value, uint32_t flags = 0);
    void SetVector(int32_t name, const float value[4], uint32_t flags = 0);
    void SetMatrix(int32_t name, const float value[16], uint32_t flags = 0);
    void SetBuffer(int32_t name, int32_t handle, uint32_t flags = 0);
    void SetVectorComponent(int32_t name, int component, const float defaultValue[4], uint32_t flags, float value);
    int SetArray(int32_t name, int kind, const void* source, int count);
    void EnsureArrayProperty(int32_t name, int kind, int count);

    float GetFloat(int index) const;
    void GetVector(int index, float out[4]) const;
    const float* GetStoredValue(int index) const { return reinterpret_cast<const float*>(m_Values + GetValueOffset(index)); }

    // Textures: entries are addressed by value offset, since adding a
    // property may move the value buffer.
    int GetOrAddTextureOffset(int32_t name);
    // Declared dimension 1 is "any"; a null default name stores none (-1).
    int AddTextureProperty(int32_t name, int declaredDimension = 1, const char* defaultTextureName = nullptr);
    SheetTextureEntry* TextureEntryAt(int offset) { return reinterpret_cast<SheetTextureEntry*>(GetValueBytesForWrite() + offset); }
    const SheetTextureEntry* TextureEntryAt(int offset) const { return reinterpret_cast<const SheetTextureEntry*>(m_Values + offset); }
    void AssignTextureEntry(int offset, int32_t textureID, int32_t dimension, int32_t usageWord, int32_t name);
    void SetTextureWithID(int32_t name, int32_t textureID, int32_t dimension, int32_t usageWord);
    void SetTexture2D(int32_t name, int32_t textureID, int width, int height, float texelWidth, float texelHeight);
    void SetTextureFromRecord(int32_t name, const TextureBindingRecord* record);
    void SetTextureScaleOffset(int32_t name, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(int32_t name, int component, float value);
    void SetTextureEntry(int32_t name, const SheetTextureEntry& entry);
    void ClearTextureReferences(int32_t textureID);
    void CopyTexturePropertyFrom(const ShaderPropertySheet& source, int32_t name);
    void CopyVectorPropertyFrom(const ShaderPropertySheet& source, int sourceIndex);
    void SetScaleOffsetCompanion(int offset, int32_t name, const float v[4]) { SetCompanion(offset, name, kCompanionST, v); }
    void SetTexelSizeCompanion(int offset, int32_t name, const float v[4]) { SetCompanion(offset, name, kCompanionTexelSize, v); }
    void SetHDRCompanion(int offset, int32_t name, const float v[4]) { SetCompanion(offset, name, kCompanionHDR, v); }
    void StoreScaleOffset(int offset, int32_t name, float sx, float sy, float ox, float oy);

    void ComputeHashes();
    size_t GetFlatSize() const { return 32 + 8 * size_t(m_Ranges[5]) + m_ValueSize; }
    void WriteFlat(void* destination) const;
    // The sheet becomes a non-owning view of the image, which must outlive
    // it. False (and an empty sheet) for an image whose sizes do not add up.
    bool ReadFlatView(const void* image, size_t size);

    virtual bool HasPendingEntries() const { return false; }

protected:
    enum Companion
    {
        kCompanionST = 5,
        kCompanionTexelSize = 6,
        kCompanionHDR = 7
    };
    void SetCompanion(int offset, int32_t name, Companion which, const float v[4]);
    int AddCompanionVector(int32_t textureName, const char* suffix);
    void StoreGammaValue(int index, const float* value, int components);
    uint8_t* GrowValues(size_t bytes); // returns the new bytes, exactly sized
    void EnsureBlock(size_t bytes, bool doubling);
    void Rebase();
    void FreeArrays();
    void MakeOwned();

    // Names, descriptors and values share one block laid out as in the flat
    // image ([names N][descriptors N][values V]), so the image is one copy.
    int32_t m_Ranges[6] = { 0, 0, 0, 0, 0, 0 };
    uint8_t* m_Block = nullptr;
    size_t m_BlockCapacity = 0;
    int32_t* m_Names = nullptr;  // m_Block
    uint32_t* m_Descs = nullptr; // m_Block + 4N
    uint8_t* m_Values = nullptr; // m_Block + 8N
    size_t m_ValueSize = 0;
    bool m_OwnsArrays = true;
    int32_t m_ContentHash = 0;
    int32_t m_LayoutHash = 0;
    MemLabel m_Label;
};

struct PendingVectorEntry
{
    int32_t kind;
    int32_t name;
    uint32_t descriptor;
};

// Per-draw sheet: new vectors are appended to a pending list and join the
// main arrays in one merge before the sheet goes to the device.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    explicit DynamicPropertySheet(MemLabel label = kMemShader) : ShaderPropertySheet(label) {}
    ~DynamicPropertySheet() override;
    void SetVector(int32_t name, const float value[4], uint32_t flags = 0);
    bool HasPendingEntries() const override { return m_PendingCount != 0; }
    void MergePendingEntries();

private:
    PendingVectorEntry* m_Pending = nullptr;
    size_t m_PendingCount = 0;
    size_t m_PendingCapacity = 0;
};
