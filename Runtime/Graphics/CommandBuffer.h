#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>
#include "Runtime/Threads/ThreadSharedObject.h"

class RenderNodeQueue;
class RenderTexture;
class ShaderPropertySheet;
class SharedMaterialData;
namespace ShaderFX
{
struct ShaderPassState;
}

// The kinds of recorded rendering commands.
enum CommandKind : uint32_t
{
    kCommandDrawRenderer = 0,
    kCommandDrawMesh,
    kCommandDrawProcedural,
    kCommandDrawProceduralIndirect,
    kCommandDrawMeshInstanced,
    kCommandDrawMeshInstancedIndirect,
    kCommandSetComputeValueParam,
    kCommandSetComputeTextureParam,
    kCommandSetComputeBufferParam,
    kCommandDispatchCompute,
    kCommandCopyComputeBufferCount,
    kCommandSetRenderTarget,
    kCommandSetRenderTargetMulti,
    kCommandSetViewport,
    kCommandCopyTexture,
    kCommandBlit,
    kCommandClearRenderTarget,
    kCommandGetTempRT,
    kCommandSetGlobalFloat,
    kCommandSetGlobalVector,
    kCommandSetGlobalMatrix,
    kCommandSetGlobalTexture,
    kCommandSetGlobalBuffer,
    kCommandSetGlobalFloatArray,
    kCommandSetGlobalVectorArray,
    kCommandSetGlobalMatrixArray,
    kCommandSetViewProjectionMatrices,
    kCommandSetShadowSamplingMode,
    kCommandSetGlobalDepthBias,
    kCommandSetShaderKeyword,
    kCommandIssuePluginEvent,
    kCommandReserved31,
    kCommandReserved32,
    kCommandKindCount
};

// Built-in render targets a record may name instead of an object.
constexpr int kBuiltinTargetCount = 20;
enum BuiltinTargetType : int32_t
{
    kBuiltinTargetNone = 0,
    kBuiltinTargetCurrentActive = 1,
    kBuiltinTargetCameraTarget = 2,
};

struct TempRTEntry
{
    int32_t nameID;
    RenderTexture* texture;
};

// A counted list of packed command records that a camera or a light runs at
// one of its events. Records sit back to back, each at a 4-byte boundary
// (8 for the kinds carrying pointers), little-endian.
class RenderingCommandBuffer : public ThreadSharedObject
{
public:
    explicit RenderingCommandBuffer(const char* name = "");
    // A copy of the records, node count, sheets (one more reference each) and
    // name; nothing of an execution.
    RenderingCommandBuffer(const RenderingCommandBuffer& other);
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;
    ~RenderingCommandBuffer() override;

    // Drops the records, the node count and the sheets; the name stays.
    void Clear();
    // Appends one record: the kind and its argument block at the aligned
    // position. A draw record naming a sheet (`sheet` non-null) stores its
    // index in the last four bytes of the block.
    void AppendRecord(CommandKind kind, const void* arguments, size_t size, ShaderPropertySheet* sheet = nullptr);

    // Runs the records on the current device, then (unless `keepState`)
    // puts matrices, targets and depth bias back.
    void Execute(ShaderFX::ShaderPassState& passContext, RenderNodeQueue& queue, bool keepState = false,
        std::vector<TempRTEntry>* temporaries = nullptr);
    RenderTexture* FindTempRT(int32_t nameID);
    bool ResolveTarget(int32_t type, int32_t nameID, const char* context, RenderTexture*& inOut);
    // Gives the temporaries back and drops the materials of the last execution.
    void ReleaseAfterExecution();

    const std::string& GetName() const { return m_Name; }
    size_t GetCommandBytes() const { return m_Commands.size(); }
    const uint8_t* GetCommands() const { return m_Commands.data(); }
    uint32_t GetNodeCount() const { return m_NodeCount; }
    size_t GetPropertySheetCount() const { return m_PropertySheets.size(); }
    ShaderPropertySheet* GetPropertySheet(int index) const;

private:
    struct Walk;
    SharedMaterialData* AcquireMaterial(int32_t materialID);

    std::vector<uint8_t> m_Commands;
    uint32_t m_NodeCount = 0;
    std::vector<ShaderPropertySheet*> m_PropertySheets;
    std::vector<SharedMaterialData*> m_AcquiredMaterials;
    RenderTexture* m_BuiltinTargets[kBuiltinTargetCount] = {};
    std::vector<TempRTEntry> m_TempRTs;
    std::vector<TempRTEntry>* m_ActiveTempRTs = nullptr;
    [[maybe_unused]] RenderTexture* m_ShadowMap = nullptr;
    std::string m_Name;
};

// The command buffers of a camera (23 events) or a light (6 events), each
// with the mask of shadow passes it runs for.
class CameraEventCommandBuffers
{
public:
    explicit CameraEventCommandBuffers(int eventCount);
    // Deep copies of every buffer; masks copied.
    CameraEventCommandBuffers(const CameraEventCommandBuffers& other);
    CameraEventCommandBuffers& operator=(const CameraEventCommandBuffers&) = delete;
    ~CameraEventCommandBuffers();

    void RemoveAll();
    int GetTotalCount() const;
    int GetEventCount() const { return int(m_Buffers.size()); }
    // Runs the buffers of `event` whose mask shares a bit with `mask`.
    void Execute(int event, uint32_t mask, ShaderFX::ShaderPassState& passContext, RenderNodeQueue& queue);
    void ReleaseAfterExecution();
    // Attaches a copy of `buffer` (how buffers reach a camera or a light).
    void AddCopy(int event, const RenderingCommandBuffer& buffer, uint32_t mask = 0xFFFFFFFFu);
    const std::vector<RenderingCommandBuffer*>& GetBuffers(int event) const { return m_Buffers[size_t(event)]; }

private:
    std::vector<std::vector<RenderingCommandBuffer*>> m_Buffers;
    std::vector<std::vector<uint32_t>> m_Masks;
};

constexpr int kCameraEventCount = 23;
constexpr int kLightEventCount = 6;

// The render loop's table of built-in targets (types 3 to 19), read at the
// start of each execution; the camera event hooks install the running loop's
// table. None installed: those types name nothing.
void SetCommandBufferBuiltinTargetSource(RenderTexture* (*source)(int type));

// The command buffers attached to cameras, by camera instance id; the camera
// runs them at its events through the hooks of Runtime/Camera/CameraEvents.h.
CameraEventCommandBuffers& GetCameraCommandBuffers(int32_t cameraID);
void RemoveCameraCommandBuffers(int32_t cameraID);
void InstallCameraEventHooks();
