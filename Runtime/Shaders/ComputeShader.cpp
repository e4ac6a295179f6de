/*
 * Runs compute kernels on the current graphics device and manages the GPU buffers they work on.
 * CreateRuntime picks the variant for the device, creates its programs and lays its constant
 * buffers end to end in one CPU byte block. The parameter setters write into that block or into
 * per-kernel binding tables, so they need CreateRuntime first; a dispatch then hands the state to
 * the device and runs the program. A mask with one bit per constant buffer records what changed
 * since it was last sent. Shaders with an id and live compute buffers are also tracked in
 * process-wide registries, each under its own mutex.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
constexpr uint32_t kRandomWriteTextureBit = 0x80000000u;

bool IsGLDevice(int type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

// Levels 1 to 4 are the ES family, 5 to 12 desktop GL.
bool SameGLFamily(int a, int b)
{
    return (a <= 4) == (b <= 4);
}

// Bytes the parameter takes in its constant buffer. Matrices use 16 bytes per column and array
// elements 16 bytes each, while a lone scalar or vector is packed: a 4-column matrix gives 64, an
// array of 5 floats 80, a single 3-component vector 12.
size_t ParamByteSize(const ComputeValueParam& p)
{
    if (p.rowCount >= 2)
        return size_t(p.columnCount) * 16 * (p.arraySize > 0 ? size_t(p.arraySize) : 1);
    if (p.arraySize <= 0)
        return size_t(p.columnCount) * 4;
    return size_t(p.arraySize) * 16;
}
} // namespace

ComputeKernelRuntime::ComputeKernelRuntime()
{
    // Slot 0 is a real bind slot, so unused entries have to be negative.
    std::fill(std::begin(constantBufferSlots), std::end(constantBufferSlots), -1);
}

namespace
{
std::mutex gShaderListLock;
std::unordered_map<int, ComputeShader*> gShadersByID;
} // namespace

ComputeShader::ComputeShader(int instanceID) : m_InstanceID(instanceID)
{
    if (instanceID == 0)
        return;
    std::lock_guard<std::mutex> lock(gShaderListLock);
    gShadersByID[instanceID] = this;
}

ComputeShader::~ComputeShader()
{
    ReleaseRuntime();
    if (m_InstanceID == 0)
        return;
    std::lock_guard<std::mutex> lock(gShaderListLock);
    auto it = gShadersByID.find(m_InstanceID);
    // The entry may by now belong to a newer shader with the same id, which must stay findable.
    if (it != gShadersByID.end() && it->second == this)
        gShadersByID.erase(it);
}

// The lock covers the lookup alone, so the caller must make sure the shader outlives its use of
// the pointer.
ComputeShader* ComputeShader::FindByInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(gShaderListLock);
    auto it = gShadersByID.find(instanceID);
    return it != gShadersByID.end() ? it->second : nullptr;
}

void ComputeShader::Error(const char* message) const
{
    DebugLogMessage(message, 0, "", 0, kLogModeError, m_InstanceID);
}

// Adds an empty variant when none matches, so the result may have no kernels. That addition can
// reallocate m_Variants, which ends earlier references into it. Only GL devices are matched on
// level as well.
ComputeShaderVariant& ComputeShader::FindVariant(int deviceType, int level)
{
    bool fallback = false;
    if (deviceType == kComputeCurrentDevice)
    {
        GfxDevice* device = GetGfxDevice();
        deviceType = device ? device->GetRenderer() : kGfxRendererNull;
        if (IsGLDevice(deviceType))
        {
            level = GetGraphicsCaps().glLevel;
            // Only a request for the running device may settle for a lower level; a GL type and
            // level named by the caller must match exactly.
            fallback = true;
        }
    }
    if (IsGLDevice(deviceType))
    {
        ComputeShaderVariant* best = nullptr;
        for (ComputeShaderVariant& v : m_Variants)
        {
            if (v.deviceType != deviceType)
                continue;
            if (v.level == level)
                return v;
            // Keeps the highest level below the running one in the same family. With level 8
            // running and variants at 3, 6 and 7, the 7 wins and the 3, an ES level, is passed
            // over.
            if (fallback && v.level < level && SameGLFamily(v.level, level) && (!best || v.level > best->level))
                best = &v;
        }
        if (best)
            return *best;
    }
    else
    {
        for (ComputeShaderVariant& v : m_Variants)
            if (v.deviceType == deviceType)
                return v;
    }
    ComputeShaderVariant empty;
    empty.deviceType = deviceType;
    empty.level = level;
    m_Variants.push_back(std::move(empty));
    return m_Variants.back();
}

// Null before CreateRuntime and after ReleaseRuntime. An index, unlike a pointer, survives a
// reallocation of m_Variants.
ComputeShaderVariant* ComputeShader::CurrentVariant()
{
    if (m_RuntimeVariant < 0 || size_t(m_RuntimeVariant) >= m_Variants.size())
        return nullptr;
    return &m_Variants[size_t(m_RuntimeVariant)];
}

// Releasing first lets a second call rebuild instead of appending to the old offsets. Without a
// device the CPU side is still set up, with null programs, so values can be set but dispatches are
// refused.
void ComputeShader::CreateRuntime()
{
    ReleaseRuntime();
    ComputeShaderVariant& variant = FindVariant(kComputeCurrentDevice, 0);
    m_RuntimeVariant = int(&variant - m_Variants.data());
    GfxDevice* device = GetGfxDevice();
    const size_t cbCount = std::min<size_t>(variant.constantBuffers.size(), kMaxComputeBindings);
    uint32_t sizes[kMaxComputeBindings] = {};
    uint32_t total = 0;
    for (size_t i = 0; i < cbCount; ++i)
    {
        // Sizes of 64 and 32 give offsets 0 and 64 and a total of 96.
        m_ConstantOffsets.push_back(total);
        sizes[i] = variant.constantBuffers[i].byteSize;
        total += sizes[i];
    }
    m_ConstantData.assign(total, 0);
    m_ConstantIDs.assign(cbCount, 0);
    if (device && cbCount)
        device->CreateComputeConstantBuffers(int(cbCount), sizes, m_ConstantIDs.data());
    // Every buffer starts dirty, so the first dispatch uploads the zeroed block; three buffers
    // give binary 111.
    m_DirtyMask = cbCount ? uint32_t((uint64_t(1) << cbCount) - 1) : 0;

    // m_Kernels matches the variant's kernels index for index. Other methods use one index for
    // both, so the variant's list must not shrink while the runtime exists.
    m_Kernels.resize(variant.kernels.size());
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        const ComputeKernelDesc& desc = variant.kernels[k];
        ComputeKernelRuntime& kernel = m_Kernels[k];
        for (size_t i = 0; i < desc.constantBufferSlots.size() && i < kMaxComputeBindings; ++i)
            kernel.constantBufferSlots[i] = desc.constantBufferSlots[i];
        if (device && !desc.code.empty())
            kernel.program =
                device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(desc.code.data()), desc.code.size());
    }
}

// May be called with nothing built. If the device is already gone, its handles are dropped and
// just the CPU state is cleared.
void ComputeShader::ReleaseRuntime()
{
    GfxDevice* device = GetGfxDevice();
    for (ComputeKernelRuntime& kernel : m_Kernels)
        if (kernel.program && device)
            device->DestroyComputeProgram(kernel.program);
    if (device && !m_ConstantIDs.empty())
        device->DestroyComputeConstantBuffers(int(m_ConstantIDs.size()), m_ConstantIDs.data());
    m_Kernels.clear();
    m_ConstantData.clear();
    m_ConstantOffsets.clear();
    m_ConstantIDs.clear();
    m_DirtyMask = 0;
    m_RuntimeVariant = -1;
}

// The first constant buffer that declares the name takes the value, which reaches the device at
// the next dispatch. A name in no constant buffer is tried as a program uniform and set at once in
// the kernels that declare it. True means the data was accepted, not that the name was found.
bool ComputeShader::SetValueParam(int nameID, size_t byteCount, const void* data)
{
    ComputeShaderVariant* variant = CurrentVariant();
    if (!variant || !data)
        return false;
    for (size_t b = 0; b < m_ConstantOffsets.size(); ++b)
    {
        const ComputeConstantBufferDesc& cb = variant->constantBuffers[b];
        for (const ComputeValueParam& p : cb.params)
        {
            if (p.nameID != nameID)
                continue;
            // A parameter reaching past its buffer (damaged description) takes only what fits.
            const size_t offset = size_t(std::max(p.offset, 0));
            const size_t room = offset < cb.byteSize ? cb.byteSize - offset : 0;
            // The smallest of the parameter's size, the caller's bytes and the room left. A
            // 64-byte matrix at offset 48 of an 80-byte buffer takes 32 bytes.
            const size_t n = std::min({ ParamByteSize(p), byteCount, room });
            if (n)
                std::memcpy(m_ConstantData.data() + m_ConstantOffsets[b] + offset, data, n);
            m_DirtyMask |= 1u << b;
            return true;
        }
    }
    GfxDevice* device = GetGfxDevice();
    for (size_t k = 0; k < m_Kernels.size() && device; ++k)
        for (const ComputeValueParam& p : variant->kernels[k].values)
            if (p.nameID == nameID && m_Kernels[k].program)
                device->SetComputeProgramUniform(m_Kernels[k].program, p.offset, data, byteCount);
    return true;
}

bool ComputeShader::CheckKernel(int kernel, bool needProgram)
{
    // Negative indices are refused with the same message as those past the end.
    if (kernel < 0 || size_t(kernel) >= m_Kernels.size())
    {
        Error(FormatString("Kernel index (%i) out of range", kernel).c_str());
        return false;
    }
    if (needProgram && !m_Kernels[size_t(kernel)].program)
    {
        Error(FormatString("Kernel at index (%i) is invalid", kernel).c_str());
        return false;
    }
    return true;
}

// A bad kernel index is refused without a log message, unlike in SetBufferParam. The name may fill
// several texture slots but just the first random-write slot that carries it.
bool ComputeShader::SetTextureParam(int kernel, int nameID, uint32_t textureID, int dimension)
{
    ComputeShaderVariant* variant = CurrentVariant();
    if (!variant || kernel < 0 || size_t(kernel) >= m_Kernels.size())
        return false;
    const ComputeKernelDesc& desc = variant->kernels[size_t(kernel)];
    ComputeKernelRuntime& rt = m_Kernels[size_t(kernel)];
    for (size_t i = 0; i < desc.textures.size() && i < kMaxComputeBindings; ++i)
        if (desc.textures[i] == nameID)
            rt.textures[i] = { textureID, dimension };
    for (size_t i = 0; i < desc.randomWrites.size() && i < kMaxComputeBindings; ++i)
        if (desc.randomWrites[i] == nameID)
        {
            rt.randomWrites[i] = { textureID, dimension, rt.randomWrites[i].flags | kRandomWriteTextureBit };
            break;
        }
    return true;
}

bool ComputeShader::SetBufferParam(int kernel, int nameID, uint32_t bufferHandle)
{
    ComputeShaderVariant* variant = CurrentVariant();
    if (!variant || !CheckKernel(kernel, false))
        return false;
    const ComputeKernelDesc& desc = variant->kernels[size_t(kernel)];
    ComputeKernelRuntime& rt = m_Kernels[size_t(kernel)];
    for (size_t i = 0; i < desc.buffers.size() && i < kMaxComputeBindings; ++i)
        if (desc.buffers[i] == nameID)
        {
            rt.buffers[i] = bufferHandle;
            break;
        }
    for (size_t i = 0; i < desc.randomWrites.size() && i < kMaxComputeBindings; ++i)
        if (desc.randomWrites[i] == nameID)
        {
            // Left set from an earlier texture, the bit would make PrepareDispatch bind this
            // buffer handle as a texture.
            rt.randomWrites[i] = { bufferHandle, 0, rt.randomWrites[i].flags & ~kRandomWriteTextureBit };
            break;
        }
    return true;
}

// The common first half of both dispatch calls. The checks come before the first device call that
// changes state, so a refusal leaves the bindings as they were. A missing device or runtime is
// refused without a log message; the other refusals log one.
bool ComputeShader::PrepareDispatch(int kernel)
{
    if (!GetGraphicsCaps().hasComputeShaders)
    {
        Error("Platform does not support compute shaders");
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (!device || !CurrentVariant() || !CheckKernel(kernel, true))
        return false;
    const ComputeKernelDesc& desc = CurrentVariant()->kernels[size_t(kernel)];
    ComputeKernelRuntime& rt = m_Kernels[size_t(kernel)];
    device->SetComputeProgram(rt.program);
    if (!m_ConstantIDs.empty())
    {
        // The device uploads every buffer or none; skip the upload when nothing changed.
        const bool dirty = m_DirtyMask != 0;
        device->UpdateComputeConstantBuffers(
            int(m_ConstantIDs.size()), m_ConstantIDs.data(), dirty ? m_ConstantData.data() : nullptr);
    }
    // Random-write slot i is storage binding i or image unit i on the device.
    const size_t writes = std::min<size_t>(desc.randomWrites.size(), kMaxComputeBindings);
    // Targets from earlier work could otherwise stay bound in slots this kernel does not fill.
    device->ClearRandomWriteTargets();
    for (size_t i = 0; i < writes; ++i)
    {
        const ComputeRandomWriteBinding& w = rt.randomWrites[i];
        if (w.flags & kRandomWriteTextureBit)
            device->SetRandomWriteTargetTexture(int(i), w.value);
        else
            device->SetRandomWriteTargetBuffer(int(i), w.value);
    }
    device->UpdateComputeResources(rt.program);
    return true;
}

// Expects an index PrepareDispatch has checked. A buffer this kernel has no slot for stays dirty,
// so a later dispatch uploads the block again: mask binary 11 with a kernel using buffer 0 leaves
// 10.
void ComputeShader::ClearUsedDirtyBits(int kernel)
{
    const ComputeKernelRuntime& rt = m_Kernels[size_t(kernel)];
    for (size_t i = 0; i < m_ConstantIDs.size(); ++i)
        if (rt.constantBufferSlots[i] >= 0)
            m_DirtyMask &= ~(1u << i);
}

bool ComputeShader::Dispatch(int kernel, int x, int y, int z)
{
    if (!PrepareDispatch(kernel))
        return false;
    GfxDevice& device = GetGfxDeviceRef();
    ComputeKernelRuntime& rt = m_Kernels[size_t(kernel)];
    device.BeforeComputeDispatch(this, kernel, x, y, z);
    device.DispatchComputeProgram(rt.program, x, y, z);
    device.ClearRandomWriteTargets();
    ClearUsedDirtyBits(kernel);
    return true;
}

bool ComputeShader::DispatchIndirect(int kernel, uint32_t argsBuffer, uint32_t byteOffset)
{
    if (!PrepareDispatch(kernel))
        return false;
    GfxDevice& device = GetGfxDeviceRef();
    ComputeKernelRuntime& rt = m_Kernels[size_t(kernel)];
    // The group counts lie in the argument buffer, so zeros are passed here.
    device.BeforeComputeDispatch(this, kernel, 0, 0, 0);
    device.DispatchComputeProgramIndirect(rt.program, argsBuffer, byteOffset);
    device.ClearRandomWriteTargets();
    ClearUsedDirtyBits(kernel);
    return true;
}

namespace
{
std::mutex gBufferListLock;
// The head of the circular list of live buffers; empty, it points to itself.
ComputeBuffer::Link gBufferList = { &gBufferList, &gBufferList };
} // namespace

// Joins the live list at its tail, just before the head, and drops the lock before calling the
// device. Without a device m_BufferID stays 0, which the other methods treat as having no device
// buffer.
ComputeBuffer::ComputeBuffer(uint32_t count, uint32_t stride, int type) : m_Count(count), m_Stride(stride), m_Type(type), m_Self(this)
{
    {
        std::lock_guard<std::mutex> lock(gBufferListLock);
        m_Link.prev = gBufferList.prev;
        m_Link.next = &gBufferList;
        gBufferList.prev->next = &m_Link;
        gBufferList.prev = &m_Link;
    }
    if (GfxDevice* device = GetGfxDevice())
    {
        m_BufferID = device->CreateComputeBufferID();
        device->CreateComputeBuffer(m_BufferID, count, stride, uint32_t(type));
    }
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
    std::lock_guard<std::mutex> lock(gBufferListLock);
    m_Link.prev->next = m_Link.next;
    m_Link.next->prev = m_Link.prev;
}

size_t ComputeBuffer::LiveCount()
{
    std::lock_guard<std::mutex> lock(gBufferListLock);
    size_t n = 0;
    for (const ComputeBuffer::Link* l = gBufferList.next; l != &gBufferList; l = l->next)
        ++n;
    return n;
}

// Compares addresses without reading from `buffer`, so a pointer to a destroyed buffer may be
// passed.
bool ComputeBuffer::IsLive(const ComputeBuffer* buffer)
{
    if (buffer == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(gBufferListLock);
    for (const ComputeBuffer::Link* l = gBufferList.next; l != &gBufferList; l = l->next)
        if (l == &buffer->m_Link)
            return true;
    return false;
}

// Zeroing the id makes a second call, such as the destructor's, return at once. The object stays
// in the live list until it is destroyed.
void ComputeBuffer::Release()
{
    if (!m_BufferID)
        return;
    if (GfxDevice* device = GetGfxDevice())
    {
        device->DestroyComputeBuffer(m_BufferID);
        device->FreeComputeBufferID(m_BufferID);
    }
    m_BufferID = 0;
}

size_t ComputeBuffer::SetData(const void* data, size_t length)
{
    if (!data || length == 0 || !m_BufferID || m_Stride == 0)
        return 0;
    // Cuts to the buffer's size, then to whole elements: 10 elements of 12 bytes given 50 bytes
    // take 48. The division is why a zero stride is refused above.
    const size_t bytes = std::min(size_t(m_Count) * m_Stride, length) / m_Stride * m_Stride;
    if (bytes)
        GetGfxDeviceRef().SetComputeBufferData(m_BufferID, data, bytes, 0);
    return bytes;
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (HasCounter())
        GetGfxDeviceRef().SetComputeBufferCounterValue(m_BufferID, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t byteOffset)
{
    if (!source || !destination || !source->HasCounter() || !destination->m_BufferID)
        return;
    GetGfxDeviceRef().CopyComputeBufferCount(source->m_BufferID, destination->m_BufferID, byteOffset);
}

// The counter is reset only after the checks, so a refused call leaves it alone. For a buffer
// without a counter the reset does nothing.
std::string SetRandomWriteTargetBuffer(int index, ComputeBuffer* buffer, bool keepCounter)
{
    if (index < 0)
        return "index must be positive";
    const int targets = GetGraphicsCaps().maxRandomWriteTargets;
    if (index >= targets)
        return FormatString("index (%d) must be less than the number of random write targets (%d)", index, targets).c_str();
    if (!buffer)
        return "GetRef";
    if (!keepCounter)
        buffer->SetCounterValue(0);
    GetGfxDeviceRef().SetRandomWriteTargetBuffer(index, buffer->GetBufferID());
    return std::string();
}
