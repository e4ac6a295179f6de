#include "Runtime/Graphics/CommandBuffer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
    RenderTexture* (*s_BuiltinTargetSource)(int type) = nullptr;

    size_t Align(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
    bool BlockOnEightBytes(uint32_t kind) { return kind == kCommandCopyComputeBufferCount || kind >= kCommandIssuePluginEvent; }
    bool ConsumesNode(uint32_t kind)
    {
        return kind == kCommandDrawRenderer || kind == kCommandDrawMesh || kind == kCommandDrawMeshInstanced || kind == kCommandDrawMeshInstancedIndirect;
    }

    // Bytes of a record's argument block; the kinds with a count read it from
    // `block`. False when the block does not fit `available` bytes.
    bool ArgumentBytes(uint32_t kind, const uint8_t* block, size_t available, size_t& size)
    {
        static const uint16_t kFixed[kCommandKindCount] = { 12, 80, 88, 88, 16, 24, 12, 24, 16, 28, 20, 24, 124, 16, 68, 30, 28, 49, 8, 20, 68, 16,
            8, 8, 8, 8, 130, 16, 8, 5, 12, 8, 8 };
        size = kFixed[kind];
        if (size > available)
            return false;
        uint64_t extra = 0;
        int32_t n = 0;
        switch (kind)
        {
            case kCommandSetComputeValueParam:
                std::memcpy(&n, block + 8, 4);
                extra = n < 0 ? UINT64_MAX : uint64_t(n);
                break;
            case kCommandSetGlobalFloatArray:
            case kCommandSetGlobalVectorArray:
            case kCommandSetGlobalMatrixArray:
                std::memcpy(&n, block + 4, 4);
                extra = n < 0 ? UINT64_MAX : uint64_t(n) * (kind == kCommandSetGlobalFloatArray ? 4 : kind == kCommandSetGlobalVectorArray ? 16 : 64);
                break;
            default:
                break;
        }
        if (extra > available - size)
            return false;
        size += size_t(extra);
        return true;
    }

    // Reads the fields of one argument block in order.
    struct Fields
    {
        const uint8_t* p;
        template<class T>
        T Get()
        {
            T v;
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            return v;
        }
        Matrix4x4f GetMatrix()
        {
            Matrix4x4f m;
            std::memcpy(m.m_Data, p, 64);
            p += 64;
            return m;
        }
        const uint8_t* Skip(size_t bytes)
        {
            const uint8_t* at = p;
            p += bytes;
            return at;
        }
    };

    struct TargetRef
    {
        int32_t objectID, type, nameID;
    };
    TargetRef GetTargetRef(Fields& f)
    {
        TargetRef r;
        r.objectID = f.Get<int32_t>();
        r.type = f.Get<int32_t>();
        r.nameID = f.Get<int32_t>();
        return r;
    }

    template<class T>
    T* ObjectByID(int32_t id)
    {
        return id != 0 ? dynamic_object_cast<T>(Object::IDToPointer(id)) : nullptr;
    }

    const char* const kInvalidPassTexts[6] = {
        "RenderingCommandBuffer: invalid pass index %i in DrawRenderer",
        "RenderingCommandBuffer: invalid pass index %i in DrawMesh",
        "RenderingCommandBuffer: invalid pass index %i in DrawProcedural",
        "RenderingCommandBuffer: invalid pass index %i in DrawProceduralIndirect",
        "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstanced",
        "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstancedIndirect",
    };

    void ClearNode(RenderNode& node)
    {
        node.cleanupCallback = nullptr;
        node.materials = nullptr;
        node.materialCount = 0;
        node.drawCallback = nullptr;
        node.typeData = nullptr;
    }
}

void SetCommandBufferBuiltinTargetSource(RenderTexture* (*source)(int type))
{
    s_BuiltinTargetSource = source;
}

// ---- The object ----

RenderingCommandBuffer::RenderingCommandBuffer(const char* name) : m_Name(name != nullptr ? name : "")
{
}

RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& other)
    : ThreadSharedObject(), m_Commands(other.m_Commands), m_NodeCount(other.m_NodeCount), m_PropertySheets(other.m_PropertySheets), m_Name(other.m_Name)
{
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->AddRef();
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
}

void RenderingCommandBuffer::Clear()
{
    m_Commands.clear();
    m_NodeCount = 0;
    for (ShaderPropertySheet*& sheet : m_PropertySheets)
    {
        if (sheet != nullptr)
            sheet->Release();
        sheet = nullptr;
    }
    m_PropertySheets.clear();
    m_PropertySheets.shrink_to_fit();
}

void RenderingCommandBuffer::AppendRecord(CommandKind kind, const void* arguments, size_t size, ShaderPropertySheet* sheet)
{
    // A block of the wrong length would shift every later record: refused.
    size_t expected = 0;
    if (kind < kCommandKindCount && (!ArgumentBytes(kind, static_cast<const uint8_t*>(arguments), size, expected) || expected != size))
    {
        LogFormat(kLogModeError, 0, "RenderingCommandBuffer: command %d of %zu bytes refused in %s", int(kind), size, m_Name.c_str());
        return;
    }
    size_t at = Align(m_Commands.size(), 4);
    m_Commands.resize(at + 4, 0);
    const uint32_t k = kind;
    std::memcpy(m_Commands.data() + at, &k, 4);
    at += 4;
    if (BlockOnEightBytes(kind))
        at = Align(at, 8);
    m_Commands.resize(at + size, 0);
    if (size != 0)
        std::memcpy(m_Commands.data() + at, arguments, size);
    if (ConsumesNode(kind))
        ++m_NodeCount;
    if (sheet != nullptr && size >= 4)
    {
        sheet->AddRef();
        const int32_t index = int32_t(m_PropertySheets.size());
        m_PropertySheets.push_back(sheet);
        std::memcpy(m_Commands.data() + at + size - 4, &index, 4);
    }
}

ShaderPropertySheet* RenderingCommandBuffer::GetPropertySheet(int index) const
{
    return index >= 0 && size_t(index) < m_PropertySheets.size() ? m_PropertySheets[size_t(index)] : nullptr;
}

SharedMaterialData* RenderingCommandBuffer::AcquireMaterial(int32_t materialID)
{
    Material* material = ObjectByID<Material>(materialID);
    if (material == nullptr)
        return nullptr;
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    m_AcquiredMaterials.push_back(data);
    return data;
}

RenderTexture* RenderingCommandBuffer::FindTempRT(int32_t nameID)
{
    if (m_ActiveTempRTs == nullptr)
    {
        LogFormat(kLogModeError, 0, "CommandBuffer %s FindTempRT %s called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
            m_Name.c_str(), FastPropertyName::NameOf(nameID));
        return nullptr;
    }
    for (const TempRTEntry& e : *m_ActiveTempRTs)
        if (e.nameID == nameID)
            return e.texture;
    return nullptr;
}

bool RenderingCommandBuffer::ResolveTarget(int32_t type, int32_t nameID, const char* context, RenderTexture*& inOut)
{
    if (type == kBuiltinTargetCurrentActive)
    {
        inOut = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= 2 && type < kBuiltinTargetCount)
    {
        inOut = m_BuiltinTargets[type];
        if (inOut != nullptr || type == kBuiltinTargetCameraTarget)
            return true;
        char text[512];
        std::snprintf(text, sizeof(text), "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", int(type),
            m_Name.c_str(), context);
        LogMessageOnce(text, kLogModeWarning, 0);
        return false;
    }
    if (nameID == -1)
        return true;
    inOut = FindTempRT(nameID);
    if (inOut != nullptr)
        return true;
    char text[512];
    std::snprintf(text, sizeof(text), "CommandBuffer: temporary render texture %s not found while executing %s (%s)", FastPropertyName::NameOf(nameID),
        m_Name.c_str(), context);
    LogMessageOnce(text, kLogModeWarning, 0);
    return false;
}

void RenderingCommandBuffer::ReleaseAfterExecution()
{
    TempBufferPool* pool = GetTempBufferPool();
    for (const TempRTEntry& e : m_TempRTs)
        if (pool != nullptr && e.texture != nullptr)
            pool->ReleaseTempBuffer(e.texture);
    m_TempRTs.clear();
    m_ActiveTempRTs = nullptr;
    for (SharedMaterialData* data : m_AcquiredMaterials)
        if (data != nullptr)
            data->Release();
    m_AcquiredMaterials.clear();
}

// ---- Execution ----

// What one execution changes and puts back.
struct RenderingCommandBuffer::Walk
{
    RenderingCommandBuffer& buffer;
    GfxDevice& device;
    ShaderFX::ShaderPassState& context;
    RenderNodeQueue& queue;
    uint32_t nextNode;
    bool targetsChanged = false;
    // The shadow map a sampling-mode record changed (by id) and its filter before.
    int32_t shadowMapID = 0;
    int shadowMapFilter = 0;

    // The passes to draw: one, or every pass when -1; false (after the
    // message, once) for an index outside the shader's passes.
    bool PassRange(Material& material, int pass, int kindIndex, int& first, int& last)
    {
        const int count = material.GetPassCount();
        if (pass == -1)
        {
            first = 0;
            last = count - 1;
            return true;
        }
        if (pass < 0 || pass >= count)
        {
            char text[160];
            std::snprintf(text, sizeof(text), kInvalidPassTexts[kindIndex], pass);
            LogMessageOnce(text, kLogModeError, material.GetInstanceID());
            return false;
        }
        first = last = pass;
        return true;
    }

    int ApplyPass(Material& material, int pass, ShaderFX::SubProgram* stages[6] = nullptr)
    {
        Shader* shader = material.GetShader();
        return material.SetPass(pass, context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, stages);
    }

    void ApplySheet(int32_t index)
    {
        if (ShaderPropertySheet* sheet = buffer.GetPropertySheet(index))
            device.SetShaderPropertiesShared(*sheet);
    }

    RenderNode* TakeNode()
    {
        const uint32_t index = nextNode++;
        return index < queue.GetSize() ? &queue.GetNode(index) : nullptr;
    }

    void DrawRenderer(Fields f)
    {
        const int32_t rendererID = f.Get<int32_t>(), materialID = f.Get<int32_t>();
        const int16_t subMesh = f.Get<int16_t>(), pass = f.Get<int16_t>();
        const uint32_t nodeIndex = nextNode;
        RenderNode* node = TakeNode();
        Renderer* renderer = ObjectByID<Renderer>(rendererID);
        Material* material = ObjectByID<Material>(materialID);
        if (node == nullptr)
            return;
        if (renderer == nullptr || material == nullptr)
        {
            ClearNode(*node);
            return;
        }
        buffer.AcquireMaterial(materialID);
        renderer->PrepareForRender();
        RenderNodeMemoryCursor cursor = queue.MakeCursor();
        RenderNodeBuildItem item{ renderer, 0.0f, nodeIndex, &cursor };
        if (renderer->AddAsRenderNode(queue, item) == -1)
        {
            ClearNode(*node);
            return;
        }
        device.SetWorldMatrixAndType(node->worldMatrix, node->transformType);
        int sub = subMesh;
        if (node->subMeshCount != 0 && sub >= node->subMeshCount)
            sub = node->subMeshCount - 1;
        sub += node->firstSubMesh;
        int first = 0, last = -1;
        if (!PassRange(*material, pass, 0, first, last))
            return;
        for (int i = first; i <= last; ++i)
        {
            const int channels = ApplyPass(*material, i);
            if (channels != -1 && node->drawCallback != nullptr)
            {
                const RenderNodePass info{ uint32_t(channels) };
                node->drawCallback(queue, nodeIndex, &info, sub);
            }
        }
    }

    void DrawMesh(Fields f, bool instancedIndirect, bool instanced)
    {
        const Matrix4x4f matrix = (instanced || instancedIndirect) ? Matrix4x4f::identity : f.GetMatrix();
        const int32_t meshID = f.Get<int32_t>(), materialID = f.Get<int32_t>();
        const int16_t subMesh = f.Get<int16_t>(), pass = f.Get<int16_t>();
        uint32_t argsBuffer = 0, argsOffset = 0;
        if (instancedIndirect)
        {
            argsBuffer = f.Get<uint32_t>();
            argsOffset = f.Get<uint32_t>();
        }
        const int32_t sheet = f.Get<int32_t>();
        const uint32_t nodeIndex = nextNode;
        RenderNode* node = TakeNode();
        Mesh* mesh = ObjectByID<Mesh>(meshID);
        Material* material = ObjectByID<Material>(materialID);
        if (node != nullptr)
            ClearNode(*node);
        if (node == nullptr || mesh == nullptr || material == nullptr)
            return;
        SharedMaterialData* data = buffer.AcquireMaterial(materialID);
        if (instanced && (data == nullptr || (data->flags & SharedMaterialData::kInstancing) == 0))
        {
            char text[512];
            std::snprintf(text, sizeof(text), "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                material->GetName());
            LogMessageOnce(text, kLogModeError, material->GetInstanceID());
            return;
        }
        if (instanced && sheet == -1)
            return;
        const int kindIndex = instanced ? 4 : instancedIndirect ? 5 : 1;
        int first = 0, last = -1;
        if (!PassRange(*material, pass, kindIndex, first, last))
            return;
        RenderNodeMemoryCursor cursor = queue.MakeCursor();
        WriteMeshDrawNode(*node, cursor, *mesh);
        // The node's own sheet goes on after each pass, as a renderer's does.
        if (ShaderPropertySheet* properties = buffer.GetPropertySheet(sheet))
        {
            properties->AddRef();
            node->customProperties = properties;
        }
        const ShaderKeywordSet saved = context.keywords;
        if (instanced)
            context.keywords.Enable(25);
        if (instancedIndirect)
            context.keywords.Enable(26);
        if (!instanced && !instancedIndirect)
            device.SetWorldMatrixAndType(matrix, uint32_t(ClassifyMatrixScale(matrix, 0.00001f)));
        for (int i = first; i <= last; ++i)
        {
            ShaderFX::SubProgram* stages[6] = {};
            const int channels = ApplyPass(*material, i, stages);
            if (channels == -1)
                continue;
            if (instanced)
            {
                // The record's sheet carries the per-instance arrays; the pass
                // says which it reads and how many instances a draw takes.
                InstancingLayout layout;
                ShaderFX::BuildPassInstancingLayout(stages, layout);
                MeshDrawBuffers buffers;
                const ShaderPropertySheet* arrays = buffer.GetPropertySheet(sheet);
                if (layout.maxInstances > 0 && arrays != nullptr && node->GetMeshDrawData()->prepare(*node, subMesh, uint32_t(channels), buffers))
                {
                    ApplySheet(sheet);
                    DrawInstancedFromArrays(device, layout, *arrays, buffers, uint32_t(channels));
                }
                continue;
            }
            if (instancedIndirect)
            {
                MeshDrawBuffers buffers;
                if (!node->GetMeshDrawData()->prepare(*node, subMesh, uint32_t(channels), buffers))
                    continue;
                ApplySheet(sheet);
                device.DrawBuffersIndirect(buffers.indexBuffer, buffers.streams, buffers.streamCount, kPrimitiveTriangles, argsBuffer, argsOffset,
                    buffers.declaration, uint32_t(channels));
            }
            else
            {
                const RenderNodePass info{ uint32_t(channels) };
                MeshNodeDraw(queue, nodeIndex, &info, subMesh);
            }
        }
        context.keywords = saved;
    }

    void DrawProcedural(Fields f, bool indirect)
    {
        const Matrix4x4f matrix = f.GetMatrix();
        const int32_t materialID = f.Get<int32_t>(), pass = f.Get<int32_t>(), topology = f.Get<int32_t>();
        const uint32_t a = f.Get<uint32_t>(), b = f.Get<uint32_t>();
        const int32_t sheet = f.Get<int32_t>();
        Material* material = ObjectByID<Material>(materialID);
        if (material == nullptr)
            return;
        buffer.AcquireMaterial(materialID);
        int first = 0, last = -1;
        if (!PassRange(*material, pass, indirect ? 3 : 2, first, last))
            return;
        device.SetWorldMatrixAndType(matrix, 1);
        for (int i = first; i <= last; ++i)
        {
            if (ApplyPass(*material, i) == -1)
                continue;
            ApplySheet(sheet);
            if (indirect)
                Graphics::DrawProceduralIndirect(topology, a, b);
            else
                Graphics::DrawProcedural(topology, int(a), int(b));
        }
    }

    void SetRenderTarget(Fields f)
    {
        const TargetRef t = GetTargetRef(f);
        const int32_t mip = f.Get<int32_t>(), face = f.Get<int32_t>(), slice = f.Get<int32_t>();
        RenderTexture* texture = ObjectByID<RenderTexture>(t.objectID);
        if (!buffer.ResolveTarget(t.type, t.nameID, "SetRenderTarget", texture))
            return;
        RenderTexture::SetActive(texture, mip, face, slice, 0);
        targetsChanged = true;
    }

    void SetRenderTargetMulti(Fields f)
    {
        const int32_t count = f.Get<int32_t>();
        int32_t ids[8], types[8], names[8];
        for (int32_t& v : ids)
            v = f.Get<int32_t>();
        for (int32_t& v : types)
            v = f.Get<int32_t>();
        for (int32_t& v : names)
            v = f.Get<int32_t>();
        const TargetRef depthRef = GetTargetRef(f);
        const int32_t mip = f.Get<int32_t>(), face = f.Get<int32_t>(), slice = f.Get<int32_t>();
        if (count < 1 || count > 8)
        {
            LogFormat(kLogModeError, 0, "CommandBuffer: SetRenderTarget with %d color targets in %s (1 to 8 allowed)", int(count), buffer.m_Name.c_str());
            return;
        }
        RenderSurfaceBase* colors[8] = {};
        RenderTexture* textures[8] = {};
        for (int i = 0; i < count; ++i)
        {
            RenderTexture* t = ObjectByID<RenderTexture>(ids[i]);
            if (!buffer.ResolveTarget(types[i], names[i], "SetRenderTarget color buffer", t))
                return;
            t = t != nullptr ? RenderTexture::CreateIfNeeded(t) : nullptr;
            textures[i] = t;
            colors[i] = t != nullptr ? t->GetColorSurface() : device.GetBackBufferColorSurface();
        }
        RenderTexture* depthTexture = ObjectByID<RenderTexture>(depthRef.objectID);
        if (!buffer.ResolveTarget(depthRef.type, depthRef.nameID, "SetRenderTarget depth buffer", depthTexture))
            return;
        depthTexture = depthTexture != nullptr ? RenderTexture::CreateIfNeeded(depthTexture) : nullptr;
        RenderSurfaceBase* depth = depthTexture != nullptr ? depthTexture->GetDepthSurface() : device.GetBackBufferDepthSurface();
        RenderTexture::SetActiveSurfaces(count, colors, depth, textures, mip, face, slice, 0);
        targetsChanged = true;
    }

    // A texture by id, else the reference resolved; null when neither names one.
    Texture* SourceTexture(const TargetRef& t, const char* context)
    {
        if (Texture* texture = ObjectByID<Texture>(t.objectID))
            return texture;
        RenderTexture* rt = nullptr;
        return buffer.ResolveTarget(t.type, t.nameID, context, rt) ? rt : nullptr;
    }

    void CopyTexture(Fields f)
    {
        const TargetRef s = GetTargetRef(f);
        int32_t sv[6];
        for (int32_t& v : sv)
            v = f.Get<int32_t>();
        const TargetRef d = GetTargetRef(f);
        int32_t dv[4];
        for (int32_t& v : dv)
            v = f.Get<int32_t>();
        const int32_t mode = f.Get<int32_t>();
        Texture* source = SourceTexture(s, "Copy source");
        Texture* destination = SourceTexture(d, "Copy destination");
        if (source == nullptr || destination == nullptr)
            return;
        switch (mode)
        {
            case 1: device.CopyTexture(source->GetTextureID(), destination->GetTextureID()); break;
            case 2: device.CopyTextureElement(source->GetTextureID(), sv[0], 0, destination->GetTextureID(), dv[0], 0); break;
            case 3: device.CopyTextureElement(source->GetTextureID(), sv[0], sv[1], destination->GetTextureID(), dv[0], dv[1]); break;
            case 4:
                device.CopyTextureRegion(source->GetTextureID(), sv[0], sv[1], sv[2], sv[3], sv[4], sv[5], destination->GetTextureID(), dv[0], dv[1], dv[2],
                    dv[3]);
                break;
            default: break;
        }
    }

    void Blit(Fields f)
    {
        const TargetRef s = GetTargetRef(f), d = GetTargetRef(f);
        const int32_t materialID = f.Get<int32_t>();
        const int16_t pass = f.Get<int16_t>();
        Texture* source = SourceTexture(s, "Blit source");
        RenderTexture* destination = ObjectByID<RenderTexture>(d.objectID);
        if (!buffer.ResolveTarget(d.type, d.nameID, "Blit destination", destination))
            return;
        const int slice = d.type == kBuiltinTargetCurrentActive ? device.GetActiveDepthSlice() : 0;
        Material* material = ObjectByID<Material>(materialID);
        if (material == nullptr)
            ImageBlit::BlitCopy(source, destination, slice);
        else
        {
            buffer.AcquireMaterial(materialID);
            static const int32_t mainTex = FastPropertyName::IdOfName("_MainTex");
            const uint32_t flags = kBlitSetRenderTarget | (source != nullptr && material->HasProperty(mainTex) ? kBlitSetMainTexture : 0u);
            ImageBlit::Blit(source, destination, slice, *material, pass, flags);
        }
        targetsChanged = true;
    }

    void GetTempRT(Fields f)
    {
        const int32_t nameID = f.Get<int32_t>();
        RenderTextureDesc desc;
        desc.width = f.Get<int32_t>();
        desc.height = f.Get<int32_t>();
        desc.antiAliasing = f.Get<int32_t>();
        desc.volumeDepth = f.Get<int32_t>();
        desc.colorFormat = f.Get<int32_t>();
        desc.depthFormat = f.Get<int32_t>();
        desc.dimension = f.Get<int32_t>();
        desc.shadowSamplingMode = f.Get<int32_t>();
        desc.vrUsage = f.Get<int32_t>();
        desc.flags = f.Get<uint32_t>();
        const int32_t filter = f.Get<int32_t>();
        const uint8_t stereo = f.Get<uint8_t>();
        TempBufferPool* pool = GetTempBufferPool();
        if (pool == nullptr)
            return;
        if (stereo != 0)
            desc.vrUsage = pool->GetStereoMode() == 2 ? 2 : 0;
        RenderTexture* texture = pool->GetTempBuffer(desc);
        if (texture == nullptr)
            return;
        texture->SetFilterMode(filter);
        buffer.m_ActiveTempRTs->push_back(TempRTEntry{ nameID, texture });
        if (context.globals != nullptr)
            context.globals->SetTextureWithID(nameID, int32_t(texture->GetTextureID()), texture->GetDimension(), -1);
    }

    void SetGlobalTexture(Fields f)
    {
        const int32_t nameID = f.Get<int32_t>(), textureID = f.Get<int32_t>(), type = f.Get<int32_t>(), tempName = f.Get<int32_t>();
        Texture* texture = ObjectByID<Texture>(textureID);
        if (type != -1)
        {
            RenderTexture* rt = dynamic_object_cast<RenderTexture>(static_cast<Object*>(texture));
            if (!buffer.ResolveTarget(type, tempName, "SetGlobalTexture", rt))
                return;
            texture = rt;
        }
        if (context.globals != nullptr)
            context.globals->SetTextureWithID(nameID, texture != nullptr ? int32_t(texture->GetTextureID()) : 0, texture != nullptr ? texture->GetDimension() : 0, -1);
    }

    void SetGlobalVectorOrMatrix(Fields f, bool matrix)
    {
        const int32_t nameID = f.Get<int32_t>();
        const uint32_t top = uint32_t(nameID) >> 30, index = uint32_t(nameID) & 0x3FFFFFFFu;
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        if (!matrix)
        {
            float v[4];
            std::memcpy(v, f.Skip(16), 16);
            if (top == 1 && index < uint32_t(kBuiltinVectorCount))
                std::memcpy(&builtins.vectors[index], v, 16);
            else if (context.globals != nullptr)
                context.globals->SetVector(nameID, v);
            return;
        }
        const Matrix4x4f m = f.GetMatrix();
        if (top == 2 && index < uint32_t(kBuiltinMatrixCount))
            builtins.matrices[index] = m;
        else if (context.globals != nullptr)
            context.globals->SetMatrix(nameID, m.m_Data);
    }

    void SetViewProjection(Fields f)
    {
        const Matrix4x4f projection = f.GetMatrix(), view = f.GetMatrix();
        const bool hasProjection = f.Get<uint8_t>() != 0, hasView = f.Get<uint8_t>() != 0;
        if (hasProjection)
        {
            device.SetProjectionMatrix(projection);
            if (hasView)
                device.SetViewMatrix(view);
            else
                device.UpdateViewProjectionMatrix();
        }
        else if (hasView)
            device.SetViewMatrix(view);
        UpdateDeviceCullingPlanes(device);
    }

    // ---- Compute ----

    void SetComputeValue(Fields f)
    {
        const int32_t shaderID = f.Get<int32_t>(), nameID = f.Get<int32_t>(), count = f.Get<int32_t>();
        if (ComputeShader* shader = ComputeShader::FindByInstanceID(shaderID))
            shader->SetValueParam(nameID, size_t(count), f.p);
    }

    void SetComputeTexture(Fields f)
    {
        const int32_t shaderID = f.Get<int32_t>(), kernel = f.Get<int32_t>(), nameID = f.Get<int32_t>();
        const TargetRef t = GetTargetRef(f);
        ComputeShader* shader = ComputeShader::FindByInstanceID(shaderID);
        if (shader == nullptr)
            return;
        Texture* texture = ObjectByID<Texture>(t.objectID);
        if (texture == nullptr)
        {
            RenderTexture* rt = nullptr;
            if (buffer.ResolveTarget(t.type, t.nameID, "SetComputeTextureParam", rt))
                texture = rt;
        }
        if (texture != nullptr)
            shader->SetTextureParam(kernel, nameID, texture->GetTextureID(), texture->GetDimension());
    }

    void SetComputeBuffer(Fields f)
    {
        const int32_t shaderID = f.Get<int32_t>(), kernel = f.Get<int32_t>(), nameID = f.Get<int32_t>();
        const uint32_t handle = f.Get<uint32_t>();
        if (ComputeShader* shader = ComputeShader::FindByInstanceID(shaderID))
            shader->SetBufferParam(kernel, nameID, handle);
    }

    void DispatchCompute(Fields f)
    {
        const int32_t shaderID = f.Get<int32_t>(), kernel = f.Get<int32_t>();
        const int32_t x = f.Get<int32_t>(), y = f.Get<int32_t>(), z = f.Get<int32_t>();
        const uint32_t argsBuffer = f.Get<uint32_t>(), argsOffset = f.Get<uint32_t>();
        ComputeShader* shader = ComputeShader::FindByInstanceID(shaderID);
        if (shader == nullptr)
            return;
        if (argsBuffer == 0)
            shader->Dispatch(kernel, x, y, z);
        else
            shader->DispatchIndirect(kernel, argsBuffer, argsOffset);
    }

    void CopyComputeBufferCount(Fields f)
    {
        ComputeBuffer *source = nullptr, *destination = nullptr;
        std::memcpy(&source, f.Skip(8), sizeof(source));
        std::memcpy(&destination, f.Skip(8), sizeof(destination));
        const uint32_t offset = f.Get<uint32_t>();
        // The record holds raw pointers: a buffer destroyed since recording is skipped.
        if (ComputeBuffer::IsLive(source) && ComputeBuffer::IsLive(destination))
            ComputeBuffer::CopyCount(source, destination, offset);
    }

    // ---- Shadow maps ----

    void SetShadowSamplingMode(Fields f)
    {
        const TargetRef t = GetTargetRef(f);
        const int32_t mode = f.Get<int32_t>();
        RenderTexture* texture = ObjectByID<RenderTexture>(t.objectID);
        if (!buffer.ResolveTarget(t.type, t.nameID, "Shadowmap", texture) || texture == nullptr)
            return;
        constexpr int kShadowMapFormat = 3;
        if (texture->GetColorFormat() != kShadowMapFormat)
            return;
        shadowMapID = texture->GetInstanceID();
        shadowMapFilter = texture->GetSettings().m_FilterMode;
        texture->SetShadowSamplingMode(mode);
        if (mode == 1)
            texture->SetFilterMode(0);
    }

    void RestoreShadowMap()
    {
        if (RenderTexture* texture = ObjectByID<RenderTexture>(shadowMapID))
        {
            texture->SetShadowSamplingMode(0);
            texture->SetFilterMode(shadowMapFilter);
        }
    }

    // False when the record ends the walk.
    bool Run(uint32_t kind, Fields f)
    {
        switch (kind)
        {
            case kCommandDrawRenderer: DrawRenderer(f); break;
            case kCommandDrawMesh: DrawMesh(f, false, false); break;
            case kCommandDrawProcedural: DrawProcedural(f, false); break;
            case kCommandDrawProceduralIndirect: DrawProcedural(f, true); break;
            case kCommandDrawMeshInstanced: DrawMesh(f, false, true); break;
            case kCommandDrawMeshInstancedIndirect: DrawMesh(f, true, false); break;
            case kCommandSetRenderTarget: SetRenderTarget(f); break;
            case kCommandSetRenderTargetMulti: SetRenderTargetMulti(f); break;
            case kCommandSetViewport:
            {
                RectInt r;
                r.x = f.Get<int32_t>();
                r.y = f.Get<int32_t>();
                r.width = f.Get<int32_t>();
                r.height = f.Get<int32_t>();
                device.SetViewport(r);
                break;
            }
            case kCommandCopyTexture: CopyTexture(f); break;
            case kCommandBlit: Blit(f); break;
            case kCommandClearRenderTarget:
            {
                float color[4];
                std::memcpy(color, f.Skip(16), 16);
                const uint32_t flags = f.Get<uint32_t>();
                const float depth = f.Get<float>();
                const uint32_t stencil = f.Get<uint32_t>();
                GraphicsHelper::Clear(flags, color, stencil, context, depth);
                break;
            }
            case kCommandGetTempRT: GetTempRT(f); break;
            case kCommandSetGlobalFloat:
            {
                const int32_t nameID = f.Get<int32_t>();
                const float value = f.Get<float>();
                if (context.globals != nullptr)
                    context.globals->SetFloat(nameID, value);
                break;
            }
            case kCommandSetGlobalVector: SetGlobalVectorOrMatrix(f, false); break;
            case kCommandSetGlobalMatrix: SetGlobalVectorOrMatrix(f, true); break;
            case kCommandSetGlobalTexture: SetGlobalTexture(f); break;
            case kCommandSetGlobalBuffer:
            {
                const int32_t nameID = f.Get<int32_t>(), handle = f.Get<int32_t>();
                if (context.globals != nullptr)
                    context.globals->SetBuffer(nameID, handle);
                break;
            }
            case kCommandSetGlobalFloatArray:
            case kCommandSetGlobalVectorArray:
            case kCommandSetGlobalMatrixArray:
            {
                const int32_t nameID = f.Get<int32_t>(), count = f.Get<int32_t>();
                const int sheetKind = kind == kCommandSetGlobalFloatArray ? kSheetFloat : kind == kCommandSetGlobalVectorArray ? kSheetVector : kSheetMatrix;
                if (context.globals != nullptr && count > 0)
                    context.globals->SetArray(nameID, sheetKind, f.p, std::min(count, int32_t(kSheetMaxArraySize)));
                break;
            }
            case kCommandSetViewProjectionMatrices: SetViewProjection(f); break;
            case kCommandSetGlobalDepthBias:
            {
                const float bias = f.Get<float>(), slope = f.Get<float>();
                device.SetGlobalDepthBias(bias, slope);
                break;
            }
            case kCommandSetShaderKeyword:
            {
                const int32_t index = f.Get<int32_t>();
                const uint8_t enable = f.Get<uint8_t>();
                if (index < 0 || index >= 256)
                {
                    LogFormat(kLogModeError, 0, "CommandBuffer: shader keyword index %d out of range in %s", int(index), buffer.m_Name.c_str());
                    break;
                }
                if (enable != 0)
                    context.keywords.Enable(index);
                else
                    context.keywords.Disable(index);
                break;
            }
            case kCommandIssuePluginEvent:
            {
                CustomPluginCallback callback;
                std::memcpy(&callback, f.Skip(sizeof(callback)), sizeof(callback));
                const int32_t eventID = f.Get<int32_t>();
                if (callback != nullptr)
                    device.InsertCustomPluginEvent(callback, eventID);
                break;
            }
            case kCommandSetComputeValueParam: SetComputeValue(f); break;
            case kCommandSetComputeTextureParam: SetComputeTexture(f); break;
            case kCommandSetComputeBufferParam: SetComputeBuffer(f); break;
            case kCommandDispatchCompute: DispatchCompute(f); break;
            case kCommandCopyComputeBufferCount: CopyComputeBufferCount(f); break;
            case kCommandSetShadowSamplingMode: SetShadowSamplingMode(f); break;
            default:
                // The reserved kinds have no effect.
                break;
        }
        return true;
    }
};

void RenderingCommandBuffer::Execute(ShaderFX::ShaderPassState& passContext, RenderNodeQueue& queue, bool keepState, std::vector<TempRTEntry>* temporaries)
{
    GfxDevice* device = GetGfxDevice();
    if (m_Commands.empty() || device == nullptr)
        return;
    m_ActiveTempRTs = temporaries != nullptr ? temporaries : &m_TempRTs;
    Camera* camera = GetCameraRegistry().GetCurrentCamera();
    for (int i = 0; i < kBuiltinTargetCount; ++i)
        m_BuiltinTargets[i] = nullptr;
    if (camera != nullptr)
    {
        m_BuiltinTargets[kBuiltinTargetCurrentActive] = RenderTexture::GetActive(0);
        m_BuiltinTargets[kBuiltinTargetCameraTarget] = camera->GetTargetTexture();
        if (s_BuiltinTargetSource != nullptr)
            for (int i = 3; i < kBuiltinTargetCount; ++i)
                m_BuiltinTargets[i] = s_BuiltinTargetSource(i);
    }

    float bias = 0, slopeBias = 0;
    device->GetGlobalDepthBias(bias, slopeBias);
    const Matrix4x4f view = device->GetViewMatrix(), world = device->GetWorldMatrix(), projection = device->GetProjectionMatrix();
    RenderSurfaceBase* colors[kMaxColorTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    const int colorCount = std::min(device->GetActiveRenderSurfaces(colors, depth), int(kMaxColorTargets));
    RenderTexture* owners[kMaxColorTargets] = {};
    for (int i = 0; i < colorCount; ++i)
        owners[i] = RenderTexture::GetActive(i);
    const int cubeFace = device->GetActiveCubeFace();
    const uint8_t savedFlag = passContext.commandBufferRunning;
    passContext.commandBufferRunning = 1;

    const size_t firstNode = queue.GetSize();
    queue.Reserve(firstNode + m_NodeCount);
    if (m_NodeCount != 0)
        std::memset(static_cast<void*>(queue.GetNodes() + firstNode), 0, sizeof(RenderNode) * m_NodeCount);
    queue.SetSize(firstNode + m_NodeCount);

    Walk walk{ *this, *device, passContext, queue, uint32_t(firstNode) };
    uint32_t previous = kCommandKindCount;
    size_t position = 0;
    while (position < m_Commands.size())
    {
        position = Align(position, 4);
        if (position + 4 > m_Commands.size())
            break; // padding after the last record
        uint32_t kind = 0;
        std::memcpy(&kind, m_Commands.data() + position, 4);
        if (kind >= kCommandKindCount)
        {
            LogFormat(kLogModeError, 0, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", int(kind), int(previous), m_Name.c_str());
            break;
        }
        size_t block = position + 4;
        if (BlockOnEightBytes(kind))
            block = Align(block, 8);
        size_t size = 0;
        if (block > m_Commands.size() || !ArgumentBytes(kind, m_Commands.data() + block, m_Commands.size() - block, size))
        {
            LogFormat(kLogModeError, 0, "RenderingCommandBuffer: command %d runs past the end of %s", int(kind), m_Name.c_str());
            break;
        }
        walk.Run(kind, Fields{ m_Commands.data() + block });
        previous = kind;
        position = block + size;
    }

    if (keepState)
        return;
    walk.RestoreShadowMap();
    if (walk.targetsChanged)
        RenderTexture::SetActiveSurfaces(colorCount, colors, depth, owners, 0, cubeFace, 0, 0);
    passContext.commandBufferRunning = savedFlag;
    device->SetGlobalDepthBias(bias, slopeBias);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    UpdateDeviceCullingPlanes(*device);
}

// ---- Event lists ----

CameraEventCommandBuffers::CameraEventCommandBuffers(int eventCount) : m_Buffers(size_t(std::max(eventCount, 0))), m_Masks(size_t(std::max(eventCount, 0)))
{
}

CameraEventCommandBuffers::CameraEventCommandBuffers(const CameraEventCommandBuffers& other) : m_Buffers(other.m_Buffers.size()), m_Masks(other.m_Masks)
{
    for (size_t e = 0; e < other.m_Buffers.size(); ++e)
        for (RenderingCommandBuffer* b : other.m_Buffers[e])
            m_Buffers[e].push_back(new RenderingCommandBuffer(*b));
}

CameraEventCommandBuffers::~CameraEventCommandBuffers()
{
    RemoveAll();
}

void CameraEventCommandBuffers::RemoveAll()
{
    for (size_t e = 0; e < m_Buffers.size(); ++e)
    {
        for (RenderingCommandBuffer* b : m_Buffers[e])
            b->Release();
        m_Buffers[e].clear();
        m_Masks[e].clear();
    }
}

int CameraEventCommandBuffers::GetTotalCount() const
{
    size_t total = 0;
    for (const auto& list : m_Buffers)
        total += list.size();
    return int(total);
}

void CameraEventCommandBuffers::Execute(int event, uint32_t mask, ShaderFX::ShaderPassState& passContext, RenderNodeQueue& queue)
{
    if (event < 0 || size_t(event) >= m_Buffers.size())
        return;
    for (size_t i = 0; i < m_Buffers[size_t(event)].size(); ++i)
        if ((m_Masks[size_t(event)][i] & mask) != 0)
            m_Buffers[size_t(event)][i]->Execute(passContext, queue, false, nullptr);
}

void CameraEventCommandBuffers::ReleaseAfterExecution()
{
    for (const auto& list : m_Buffers)
        for (RenderingCommandBuffer* b : list)
            b->ReleaseAfterExecution();
}

void CameraEventCommandBuffers::AddCopy(int event, const RenderingCommandBuffer& buffer, uint32_t mask)
{
    if (event < 0 || size_t(event) >= m_Buffers.size())
        return;
    m_Buffers[size_t(event)].push_back(new RenderingCommandBuffer(buffer));
    m_Masks[size_t(event)].push_back(mask);
}

// ---- Cameras ----

namespace
{
    std::map<int32_t, CameraEventCommandBuffers>& CameraBuffers()
    {
        static std::map<int32_t, CameraEventCommandBuffers> s_Buffers;
        return s_Buffers;
    }

    void ExecuteForCamera(Camera& camera, int event, RenderNodeQueue* queue)
    {
        auto it = CameraBuffers().find(camera.GetInstanceID());
        if (it == CameraBuffers().end() || it->second.GetTotalCount() == 0)
            return;
        if (queue != nullptr)
        {
            it->second.Execute(event, 0xFFFFFFFFu, ShaderFX::GetShaderPassState(), *queue);
            return;
        }
        RenderNodeQueue own;
        it->second.Execute(event, 0xFFFFFFFFu, ShaderFX::GetShaderPassState(), own);
    }

    void FinishForCamera(Camera& camera)
    {
        auto it = CameraBuffers().find(camera.GetInstanceID());
        if (it != CameraBuffers().end())
            it->second.ReleaseAfterExecution();
    }
}

CameraEventCommandBuffers& GetCameraCommandBuffers(int32_t cameraID)
{
    return CameraBuffers().try_emplace(cameraID, kCameraEventCount).first->second;
}

void RemoveCameraCommandBuffers(int32_t cameraID)
{
    CameraBuffers().erase(cameraID);
}

void InstallCameraEventHooks()
{
    CameraEventHooks hooks;
    hooks.execute = &ExecuteForCamera;
    hooks.finish = &FinishForCamera;
    SetCameraEventHooks(hooks);
    SetCommandBufferBuiltinTargetSource(&GetCurrentRenderLoopBuiltinTexture);
}
