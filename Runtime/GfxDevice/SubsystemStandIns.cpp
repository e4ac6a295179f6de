#include "Runtime/GfxDevice/SubsystemStandIns.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}

// ---- Property sheets ----

int ShaderPropertySheet::ElementSize(int kind)
{
    switch (kind)
    {
    case kShaderPropFloat: return 4;
    case kShaderPropVector: return 16;
    case kShaderPropMatrix: return 64;
    case kShaderPropTexture: return int(sizeof(ShaderTextureValue));
    default: return 4;
    }
}

void ShaderPropertySheet::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int ShaderPropertySheet::Find(int32_t name, int kind) const
{
    for (size_t i = 0; i < m_Props.size(); ++i)
        if (m_Props[i].name == name && m_Props[i].kind == kind)
            return int(i);
    return -1;
}

int ShaderPropertySheet::Add(int32_t name, int kind, int count)
{
    int i = Find(name, kind);
    if (i >= 0 && m_Props[size_t(i)].arraySize >= count)
        return i;
    Property p{ name, kind, count, int32_t(m_Values.size()) };
    m_Values.resize(m_Values.size() + size_t(ElementSize(kind)) * size_t(count), 0);
    if (i >= 0)
    {
        m_Props[size_t(i)] = p;
        return i;
    }
    m_Props.push_back(p);
    return int(m_Props.size() - 1);
}

void ShaderPropertySheet::SetFloat(int32_t name, float value)
{
    int i = Add(name, kShaderPropFloat, 1);
    std::memcpy(&m_Values[size_t(m_Props[size_t(i)].offset)], &value, 4);
}

void ShaderPropertySheet::SetVector(int32_t name, const float value[4])
{
    int i = Add(name, kShaderPropVector, 1);
    std::memcpy(&m_Values[size_t(m_Props[size_t(i)].offset)], value, 16);
}

void ShaderPropertySheet::SetMatrix(int32_t name, const Matrix4x4f& value)
{
    int i = Add(name, kShaderPropMatrix, 1);
    std::memcpy(&m_Values[size_t(m_Props[size_t(i)].offset)], value.m_Data, 64);
}

void ShaderPropertySheet::SetTexture(int32_t name, uint32_t textureID, int dimension)
{
    int i = Add(name, kShaderPropTexture, 1);
    ShaderTextureValue v{ textureID, dimension };
    std::memcpy(&m_Values[size_t(m_Props[size_t(i)].offset)], &v, sizeof(v));
}

void ShaderPropertySheet::SetBuffer(int32_t name, uint32_t handle)
{
    int i = Add(name, kShaderPropBuffer, 1);
    std::memcpy(&m_Values[size_t(m_Props[size_t(i)].offset)], &handle, 4);
}

int ShaderPropertySheet::AddArrayProperty(int32_t name, int kind, int count)
{
    if (count > kMaxPropertyArraySize)
    {
        LogFormat(kLogModeWarning, __LINE__, "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
            GetPropertyName(name), count, int(kMaxPropertyArraySize));
        count = kMaxPropertyArraySize;
    }
    return Add(name, kind, count < 1 ? 1 : count);
}

void ShaderPropertySheet::SetArray(int32_t name, int kind, const void* data, int count)
{
    int i = AddArrayProperty(name, kind, count);
    const Property& p = m_Props[size_t(i)];
    int n = count < p.arraySize ? count : p.arraySize;
    if (n > 0)
        std::memcpy(&m_Values[size_t(p.offset)], data, size_t(n) * size_t(ElementSize(kind)));
}

// ---- Lookups ----

namespace
{
const float kZeroValue[16] = {};

// The sheet first, then the globals.
int FindInSheets(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals, int32_t name, int kind,
    const ShaderPropertySheet::Property*& property, const ShaderPropertySheet*& from)
{
    const ShaderPropertySheet* sources[2] = { sheet, globals };
    for (int s = 0; s < 2; ++s)
    {
        const int i = sources[s] ? sources[s]->Find(name, kind) : -1;
        if (i < 0)
            continue;
        property = &sources[s]->Properties()[size_t(i)];
        from = sources[s];
        return s == 0 ? kPropertyFromSheet : kPropertyFromGlobals;
    }
    return kPropertyMissing;
}
}

PropertyLookup LookupValueProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int kind, const GfxDevice* device)
{
    int kindBits = name & kPropertyKindMask;
    if (device && kindBits == kPropertyBuiltinVector && kind != kShaderPropMatrix)
    {
        int slot = name & ~kPropertyKindMask;
        return { &device->GetBuiltinParamValues().vectors[slot], slot, 1, kPropertyFromBuiltin };
    }
    if (device && kindBits == kPropertyBuiltinMatrix && kind == kShaderPropMatrix)
    {
        int slot = name & ~kPropertyKindMask;
        return { device->GetBuiltinParamValues().matrices[slot].m_Data, slot, 1, kPropertyFromBuiltin };
    }
    const ShaderPropertySheet::Property* p;
    const ShaderPropertySheet* from;
    if (int source = FindInSheets(sheet, globals, name, kind, p, from); source != kPropertyMissing)
        return { from->ValueBytes() + p->offset, p->offset, p->arraySize, source };
    return { kZeroValue, -1, 1, kPropertyMissing };
}

namespace
{
uint32_t gDefaultTextures[8] = {};
}

uint32_t GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension < 8 ? gDefaultTextures[dimension] : 0;
}

void SetDefaultTextureID(int dimension, uint32_t id)
{
    if (dimension >= 0 && dimension < 8)
        gDefaultTextures[dimension] = id;
}

TextureLookup LookupTextureProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int dimension, const GfxDevice* device)
{
    const ShaderPropertySheet::Property* p;
    const ShaderPropertySheet* from;
    if (int source = FindInSheets(sheet, globals, name, kShaderPropTexture, p, from); source != kPropertyMissing)
    {
        ShaderTextureValue v;
        std::memcpy(&v, from->ValueBytes() + p->offset, sizeof(v));
        return { v, p->offset, source };
    }
    if (device && (name & kPropertyKindMask) == kPropertyBuiltinTexture)
    {
        int slot = name & ~kPropertyKindMask;
        const BuiltinTextureValue& t = device->GetBuiltinParamValues().textures[slot];
        return { { uint32_t(t.words[0]), dimension }, slot, kPropertyFromBuiltin };
    }
    return { { GetDefaultTextureID(dimension), dimension }, -1, kPropertyMissing };
}

BufferLookup LookupBufferProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals, int32_t name)
{
    const ShaderPropertySheet::Property* p;
    const ShaderPropertySheet* from;
    if (int source = FindInSheets(sheet, globals, name, kShaderPropBuffer, p, from); source != kPropertyMissing)
    {
        uint32_t h;
        std::memcpy(&h, from->ValueBytes() + p->offset, 4);
        return { h, p->offset, source };
    }
    return { 0, -1, kPropertyMissing };
}

// ---- Dynamic buffer frames ----

namespace
{
std::atomic<uint32_t> gDynamicVBOFrame{ 0 };
}

uint32_t NextDynamicVBOFrame() { return gDynamicVBOFrame.fetch_add(1, std::memory_order_relaxed); }

// ---- Host ----

bool IsInteractiveRun()
{
    static const char* const kBatchOptions[] = { "batchmode", "runTests", "runEditorTests", "automated" };
    for (const char* o : kBatchOptions)
        if (HasCommandLineOption(o))
            return false;
    return true;
}

uint64_t GetHostTicks()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

GraphicsJobsSettings& GetGraphicsJobsSettings()
{
    static GraphicsJobsSettings settings;
    return settings;
}

// ---- Native plug-ins ----

namespace
{
std::vector<NativePluginEventCallback>& PluginCallbacks()
{
    static std::vector<NativePluginEventCallback> callbacks;
    return callbacks;
}
} // namespace

void RegisterNativePluginEventCallback(NativePluginEventCallback callback) { PluginCallbacks().push_back(callback); }
void ClearNativePluginEventCallbacks() { PluginCallbacks().clear(); }

void InvokeNativePluginEvents(int eventId)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    for (NativePluginEventCallback cb : PluginCallbacks())
    {
        if (!cb)
            continue;
        device->BeginPluginEvent();
        cb(eventId);
        device->EndPluginEvent();
    }
}
