#pragma once

// The least of the shader, mesh and host layers that the device needs and that
// are not built yet, behind the names their owners will use; each owner
// replaces its piece here.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/ShaderNames/FastPropertyName.h"

// ---- Capabilities (shader layer) ----

struct GraphicsCaps
{
    bool usesOpenGLClipSpace = false;
    bool usesReversedZBuffer = false;
    bool hasInstancing = true;
    int maxRenderBufferSize = 4096;
    int activeTier = 0;
    uint32_t defaultVertexChannelMask = 0xFF;
    int supportedProgramTypeCount = 0;
    int supportedProgramTypes[10] = {};
    // Textures.
    int npot = 2; // non-power-of-two support: 0 none, 1 restricted, 2 full
    bool npotCompressedNeedsPowerOfTwo = false;
    int maxTextureSize = 16384;
    int maxCubeMapSize = 16384;
    int max3DTextureSize = 2048;
    int maxTextureArraySlices = 2048;
    bool has3DTexture = true, has2DArrayTexture = true, hasCubeArrayTexture = true;
    bool hasHalfFilter = true, hasFloatFilter = true, hasDepthFilter = true;
    bool hasPartialMipChains = true;
    bool supportsTextureFormat[64] = { false, true, true, true, true, true, true, true, true, true, false, false, false, true,
        true, true, true, true, true, true, true, false, true, true };
    // Render textures.
    int maxRenderTextureSize = 16384;
    bool hasMultisampledRenderTextures = true;
};

GraphicsCaps& GetGraphicsCaps();

// ---- Property names ----

// The device's spelling of the shared property-name ids.
enum
{
    kPropertyBuiltinVector = kPropertyNameBuiltinVector,
    kPropertyBuiltinMatrix = kPropertyNameBuiltinMatrix,
    kPropertyBuiltinTexture = kPropertyNameBuiltinTexture,
    kPropertyKindMask = int32_t(0xC0000000u),
};

inline int32_t GetPropertyNameID(const char* name) { return FastPropertyName::IdOfName(name); }
inline const char* GetPropertyName(int32_t id) { return FastPropertyName::NameOf(id); }

// ---- Property sheets (shader layer) ----

enum ShaderPropertyKind
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
};

enum { kMaxPropertyArraySize = 1023 };

struct ShaderTextureValue
{
    uint32_t textureID;
    int32_t dimension;
};

class ShaderPropertySheet
{
public:
    struct Property
    {
        int32_t name;
        int32_t kind;
        int32_t arraySize;
        int32_t offset; // into the value bytes
    };

    ShaderPropertySheet() = default;
    // A copy is a new sheet with one reference.
    ShaderPropertySheet(const ShaderPropertySheet& o) : m_Props(o.m_Props), m_Values(o.m_Values) {}
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the sheet when the last reference goes; sheets made on the stack
    // are never released.
    void Release();

    void Reserve(int count) { m_Props.reserve(size_t(count)); }
    void ReserveValueBytes(size_t bytes) { m_Values.reserve(bytes); }

    void SetFloat(int32_t name, float value);
    void SetVector(int32_t name, const float value[4]);
    void SetMatrix(int32_t name, const Matrix4x4f& value);
    void SetTexture(int32_t name, uint32_t textureID, int dimension);
    void SetBuffer(int32_t name, uint32_t handle);
    // Finds or adds an array property of n elements (capped at 1023); returns its index.
    int AddArrayProperty(int32_t name, int kind, int count);
    void SetArray(int32_t name, int kind, const void* data, int count);

    // Index of the property of that kind, -1 when absent.
    int Find(int32_t name, int kind) const;
    int FindFloatOffset(int32_t name) const { return OffsetOf(name, kShaderPropFloat); }
    int FindVectorOffset(int32_t name) const { return OffsetOf(name, kShaderPropVector); }
    int FindMatrixOffset(int32_t name) const { return OffsetOf(name, kShaderPropMatrix); }
    int FindPropertyOffset(int32_t name) const { return OffsetOf(name, kShaderPropTexture); }

    const std::vector<Property>& Properties() const { return m_Props; }
    const uint8_t* ValueBytes() const { return m_Values.data(); }
    uint8_t* ValueBytes() { return m_Values.data(); }
    size_t ValueBytesSize() const { return m_Values.size(); }
    bool IsEmpty() const { return m_Props.empty(); }

    static int ElementSize(int kind);

private:
    int OffsetOf(int32_t name, int kind) const
    {
        int i = Find(name, kind);
        return i < 0 ? -1 : m_Props[size_t(i)].offset;
    }
    int Add(int32_t name, int kind, int count);

    std::vector<Property> m_Props;
    std::vector<uint8_t> m_Values;
    std::atomic<int> m_RefCount{ 1 };
};

enum PropertySource
{
    kPropertyFromSheet = 0,
    kPropertyFromGlobals = 1,
    kPropertyFromBuiltin = 2,
    kPropertyMissing = 4,
};

struct PropertyLookup
{
    const void* data;
    int32_t offset;
    int32_t count;
    int32_t source;
};

class GfxDevice;

// Sheet, then the global sheet, then the device's built-in values; a missing
// value answers one default element.
PropertyLookup LookupValueProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int kind, const GfxDevice* device);
// Texture entry by sheet, globals, device built-ins; the default texture of the
// dimension when found nowhere.
struct TextureLookup
{
    ShaderTextureValue value;
    int32_t offset;
    int32_t source;
};
TextureLookup LookupTextureProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int dimension, const GfxDevice* device);
struct BufferLookup
{
    uint32_t handle;
    int32_t offset;
    int32_t source;
};
BufferLookup LookupBufferProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals, int32_t name);

// Default texture id of a texture dimension (1 any, 2 2D, 3 3D, 4 cube, ...).
uint32_t GetDefaultTextureID(int dimension);
void SetDefaultTextureID(int dimension, uint32_t id);

// ---- Dynamic vertex buffer (mesh layer) ----

struct DynamicVBOChunkHandle
{
    void* vertexPtr = nullptr;
    uint16_t* indexPtr = nullptr;
    int32_t id = -1;
    bool IsValid() const { return id != -1; }
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    // Reserves room for a chunk; false when it cannot.
    virtual bool MapChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology,
        DynamicVBOChunkHandle& handle) = 0;
    virtual void UnmapChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) = 0;
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t channelsA, uint32_t channelsB,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount) = 0;
    virtual void NewFrame(uint32_t frame) = 0;
};

// The dynamic-buffer frame counter; returns it and advances it.
uint32_t NextDynamicVBOFrame();

// ---- Host ----

// The rendering API, the graphics-up notice and the time base come from the
// host layer (shims/GfxHost).
// False in batch, test and automated runs.
bool IsInteractiveRun();
// Monotonic ticks (nanoseconds) for batching times.
uint64_t GetHostTicks();

// ---- Player settings (managers) ----

struct GraphicsJobsSettings
{
    bool enabled = false;
    int mode = 0; // 0 native, 1 legacy
};
GraphicsJobsSettings& GetGraphicsJobsSettings();

// ---- Native plug-ins (player layer) ----

typedef void (*NativePluginEventCallback)(int eventId);
void RegisterNativePluginEventCallback(NativePluginEventCallback callback);
void ClearNativePluginEventCallbacks();
// Brackets each plug-in's callback with the device's plug-in events.
void InvokeNativePluginEvents(int eventId);

// ---- Render nodes (camera layer) and mesh draw buffers (mesh layer) ----

struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxVertexStreams] = {};
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range{};
};

struct SpriteRenderData
{
    uint32_t textureKey;
    float rect[4];
    float color[4];
    uint8_t flipX, flipY;
};

struct RenderNode;
// Fills the draw buffers of a node's mesh for a submesh; false when it cannot be drawn.
typedef bool (*PrepareMeshDrawBuffersFunc)(const RenderNode& node, int subMesh, uint32_t channelMask, MeshDrawBuffers& out);

struct RenderNode
{
    Matrix4x4f worldMatrix;
    uint32_t flags = 0; // bit 2: winding inverted
    const ShaderPropertySheet* sheet = nullptr;
    uint32_t drawStateKey = 0;
    float lodFade = 0;
    uint32_t customPropertiesKey = 0;
    const SpriteRenderData* sprite = nullptr;
    PrepareMeshDrawBuffersFunc prepare = nullptr;
    const void* mesh = nullptr;
};
