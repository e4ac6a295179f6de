#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GfxDevice;

enum
{
    kMaxComputeBindings = 16,
    kComputeBufferAppendFlag = 2,
    kComputeBufferCounterFlag = 4,
    // Stands for whatever device is running.
    kComputeCurrentDevice = 23,
};

// A value parameter inside a constant buffer, or among a kernel's own values
// (then `offset` is the device's uniform location).
struct ComputeValueParam
{
    int nameID = -1;
    int offset = 0;
    int arraySize = 0;
    int rowCount = 1;
    int columnCount = 1;
};

struct ComputeConstantBufferDesc
{
    int nameID = -1;
    uint32_t byteSize = 0;
    std::vector<ComputeValueParam> params;
};

struct ComputeKernelDesc
{
    int nameID = -1;
    std::string code; // the device's program source
    std::vector<ComputeValueParam> values;
    std::vector<int> textures, samplers, buffers, randomWrites; // name ids
    // Bind slot of each of the variant's constant buffers, negative when unused.
    std::vector<int> constantBufferSlots;
};

struct ComputeShaderVariant
{
    int deviceType = 0;
    int level = 0;
    std::vector<ComputeKernelDesc> kernels;
    std::vector<ComputeConstantBufferDesc> constantBuffers;
};

struct ComputeTextureBinding
{
    uint32_t textureID = 0;
    int dimension = 0;
};

// Bit 31 of `flags` set: a texture is bound, clear: a buffer.
struct ComputeRandomWriteBinding
{
    uint32_t value = 0;
    int dimension = 0;
    uint32_t flags = 0;
};

struct ComputeKernelRuntime
{
    void* program = nullptr;
    int constantBufferSlots[kMaxComputeBindings];
    ComputeTextureBinding textures[kMaxComputeBindings];
    uint32_t buffers[kMaxComputeBindings] = {};
    ComputeRandomWriteBinding randomWrites[kMaxComputeBindings];
    ComputeKernelRuntime();
};

// Compiled kernels for one or more devices with their bindings and constant
// data. Not thread-safe: one command stream drives it.
class ComputeShader
{
public:
    // A non-zero instance id makes the shader findable by it until destroyed.
    explicit ComputeShader(int instanceID = 0);
    ~ComputeShader();
    static ComputeShader* FindByInstanceID(int instanceID);
    ComputeShader(const ComputeShader&) = delete;
    ComputeShader& operator=(const ComputeShader&) = delete;

    int GetInstanceID() const { return m_InstanceID; }
    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    ComputeShaderVariant& FindVariant(int deviceType, int level);

    // Builds the kernels' device programs and constant buffers from the
    // current device's variant; a kernel whose program fails keeps none.
    void CreateRuntime();
    void ReleaseRuntime();

    bool SetValueParam(int nameID, size_t byteCount, const void* data);
    bool SetTextureParam(int kernel, int nameID, uint32_t textureID, int dimension);
    bool SetBufferParam(int kernel, int nameID, uint32_t bufferHandle);
    bool Dispatch(int kernel, int x, int y, int z);
    bool DispatchIndirect(int kernel, uint32_t argsBuffer, uint32_t byteOffset);

    int KernelCount() const { return int(m_Kernels.size()); }
    const ComputeKernelRuntime& Kernel(int index) const { return m_Kernels[size_t(index)]; }
    uint32_t DirtyMask() const { return m_DirtyMask; }
    const std::vector<uint8_t>& ConstantData() const { return m_ConstantData; }

private:
    ComputeShaderVariant* CurrentVariant();
    bool CheckKernel(int kernel, bool needProgram);
    bool PrepareDispatch(int kernel);
    void ClearUsedDirtyBits(int kernel);
    void Error(const char* message) const;

    int m_InstanceID;
    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<ComputeKernelRuntime> m_Kernels;
    std::vector<uint8_t> m_ConstantData;
    std::vector<uint32_t> m_ConstantOffsets;
    std::vector<uint32_t> m_ConstantIDs;
    uint32_t m_DirtyMask = 0;
    int m_RuntimeVariant = -1;
};

// A typed GPU buffer that kernels and shaders read and write; every live one
// is in a process-wide list.
class ComputeBuffer
{
public:
    ComputeBuffer(uint32_t count, uint32_t stride, int type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Writes the whole elements that fit; returns the bytes written.
    size_t SetData(const void* data, size_t length);
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t byteOffset);
    // Frees the device buffer early; later calls do nothing.
    void Release();

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetStride() const { return m_Stride; }
    int GetType() const { return m_Type; }
    uint32_t GetBufferID() const { return m_BufferID; }
    static size_t LiveCount();
    // Whether `buffer` is a buffer not yet destroyed (records keep raw pointers).
    static bool IsLive(const ComputeBuffer* buffer);

private:
    bool HasCounter() const { return m_BufferID && (m_Type & (kComputeBufferAppendFlag | kComputeBufferCounterFlag)); }

    uint32_t m_Count, m_Stride;
    int m_Type;
    uint32_t m_BufferID = 0;
public:
    struct Link
    {
        Link* prev;
        Link* next;
    };

private:
    Link m_Link = { nullptr, nullptr };
    [[maybe_unused]] ComputeBuffer* m_Self;
};

// The native side of the script call that binds a buffer as random-write
// target. Returns the exception text, empty on success.
std::string SetRandomWriteTargetBuffer(int index, ComputeBuffer* buffer, bool keepCounter);
