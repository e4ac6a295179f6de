#pragma once

// The least of the shader, mesh and host layers that the device needs and that
// are not built yet, behind the names their owners will use; each owner
// replaces its piece here.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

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

// ---- Dynamic vertex buffer (mesh layer) ----

struct DynamicVBOChunkHandle
{
    void* vertexPtr = nullptr;
    uint16_t* indexPtr = nullptr;
    int32_t id = -1;
    uint32_t frameTag = 0; // the frame the id was issued in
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

// What a sprite render node carries to the batched draw.
struct SpriteRenderNodeData
{
    uint32_t textureKey;
    float rect[4];
    float color[4];
    uint8_t flipX, flipY;
};

