#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

class GfxDeviceWorker;
class ThreadedDisplayList;

enum
{
    kMaxTextureBindings = 64,
    kMaxDrawRanges = 1024,
    kMaxComputeEntries = 16,
};

// Client records: handed out at once, their real object filled in by the
// worker's create command.
template<class Desc, class Real>
struct ClientStateRecord
{
    Desc desc;
    Real* real;
};
using ClientBlendState = ClientStateRecord<GfxBlendState, DeviceBlendState>;
using ClientDepthState = ClientStateRecord<GfxDepthState, DeviceDepthState>;
using ClientStencilState = ClientStateRecord<GfxStencilState, DeviceStencilState>;
using ClientRasterState = ClientStateRecord<GfxRasterState, DeviceRasterState>;

struct ThreadedBuffer : GfxBuffer
{
    GfxBuffer* real = nullptr;
};

// The main thread's record of a render surface: its own description, and the
// real device's surface behind it, which only the thread owning the real
// device touches (the worker's allocation command fills it in).
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* real;
};
inline RenderSurfaceBase* RealSurface(RenderSurfaceBase* surface)
{
    return surface ? static_cast<ClientRenderSurface*>(surface)->real : nullptr;
}

// A compute program handed out at once; the worker's create fills it in.
struct ComputeProgramHandle
{
    void* real = nullptr;
};
inline void* RealComputeProgram(const void* handle)
{
    return handle ? static_cast<const ComputeProgramHandle*>(handle)->real : nullptr;
}

class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    explicit ThreadedVertexDeclaration(const VertexChannelLayout& layout) : m_Layout(layout) {}
    // On the thread that owns the real device.
    VertexDeclaration* Resolve(GfxDevice& real)
    {
        if (!m_Real)
            m_Real = real.GetVertexDeclaration(m_Layout);
        return m_Real;
    }
    const VertexChannelLayout& GetLayout() const { return m_Layout; }

private:
    VertexChannelLayout m_Layout;
    VertexDeclaration* m_Real = nullptr;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The device all main-thread rendering talks to when the real device runs
// behind it: each call becomes a command for the worker, is answered from
// state mirrored here, or (off the hot path) runs on the real device while
// the main thread briefly holds it.
class GfxDeviceClient : public GfxDevice
{
public:
    GfxDeviceClient(bool threaded, uint32_t flags, uint32_t queueSize = gfxcmd::kQueueSize);
    ~GfxDeviceClient() override;

    // Takes the real device (the worker owns it from here) and, when
    // threaded, starts the worker thread.
    void AttachRealDevice(GfxDevice* real);
    GfxDevice* GetRealDevice() const { return m_Real; }
    GfxDeviceWorker& GetWorker() { return *m_Worker; }
    bool IsThreaded() const { return m_IsThreaded; }
    bool IsSerializing() const { return m_IsSerializing; }
    bool IsRecording() const { return m_RecordingDepth > 0; }
    ThreadedStreamBuffer& GetCurrentStream() { return *m_CurrentStream; }
    ThreadedStreamBuffer& GetCommandQueue() { return *m_Contexts[0].stream; }
    void SetStageActive(const uint8_t active[6]);
    void AddCalledList(ThreadedDisplayList* list) { m_CurrentContext->calledLists.push_back(list); }

    // One level only: a begin while recording is refused.
    virtual bool BeginDisplayListRecording();
    // The new list (played once already, with `properties` when given), or
    // null when what was recorded cannot be replayed.
    virtual bool EndDisplayListRecording(ThreadedDisplayList*& list, const ShaderPropertySheet* properties = nullptr);

    // ---- GfxDevice ----
    void InvalidateState() override;
    void BeginPluginEvent() override {}
    void EndPluginEvent() override {}
    const void* GetDeviceLevel() const override { return m_Real ? m_Real->GetDeviceLevel() : nullptr; }
    void SetMaxFramesInFlight(int frames) override;
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool flag) override;
    void BlendBarrier() override;
    int GetGraphicsJobsWorkerCount() const override { return m_Real->GetGraphicsJobsWorkerCount(); }
    int GetConstantLimit() const override { return m_Real->GetConstantLimit(); }
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetRecordedFlag(int flag) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetBackfaceMode(bool backface) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    RectInt GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(uint32_t textureID, int dimension, int filter, int wrap, int anisoLevel, float mipBias) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override;
    // While recording, the global values become patches of the list: each
    // call of the list takes them from the sheet it is called with.
    void SetShaderPropertiesFromSheets(const ShaderPropertySheet* material, const ShaderPropertySheet* globals) override;
    GpuProgram* CreateGpuProgram(int programType, const char* source, GpuProgramCreationRequest& request) override;
    void SetShadersMainThread(GpuProgram* const programs[6], const ShaderPropertySheet* sheet) override;
    bool IsShaderActive(int stage) const override;
    void DestroyGpuProgramParameters(void* holder) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data) override;
    // Pose buffers are client buffer records too; poses and requests travel
    // as copies, so the caller may reuse its memory at once.
    GfxBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GfxBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const GPUSkinningInfo& skin, GfxBuffer* destination) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void AddBatchingStat() override;
    void ReleaseThreadSharedObject(ThreadSharedObject* object) override;
    void ReleaseSharedTextureData(ThreadSharedObject* object) override;
    void ReleaseSharedObjectDefault(ThreadSharedObject* object) override;
    // Surfaces are client records (created, aliased and destroyed through
    // the base's steps below); every command carries the record and the
    // worker uses the real surface behind it.
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, uint32_t oldTextureID) override;
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* handle) override { return RealSurface(handle); }
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Targets.depth; }
    int GetActiveRenderTargetCount() const override { return int(m_Targets.colorCount); }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(ClientRenderSurface); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    bool IsValidRenderTextureSize(int width, int height) const override { return m_Real->IsValidRenderTextureSize(width, height); }
    void UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        int format, int mipCount, uint32_t flags, int colorSpace) override;
    void UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(uint32_t textureID, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
        int format, int mipCount, uint32_t flags, int colorSpace) override;
    void UploadTexture3D(uint32_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t flags) override;
    void DeleteTexture(uint32_t textureID) override;
    void CopyTexture(uint32_t source, uint32_t destination) override;
    bool RendersOutsidePlayerLoop() const override { return m_IsThreaded || m_Real->RendersOutsidePlayerLoop(); }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrameBackEnd() override { PresentFrame(); }
    void PresentFrame() override;
    bool IsValidState() override { return m_Real->IsValidState(); }
    bool HandleInvalidState() override;
    void FlushCommands() override;
    void FinishCommands() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int mode, int channelMask) override;
    void ImmediateEnd() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(int left, int bottom, int width, int height, int format, uint8_t* out) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    void BeforeDrawCall() override {}
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(uint32_t textureID, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void ReloadResources() override {}
    void WakeRenderThread() override;
    void InsertPluginEvent(int eventId) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, uint32_t argsBufferID, uint32_t offset) override;
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex) override;
    void* GetNativeComputeBufferPointer(uint32_t bufferID) override;
    void CreateComputeBuffer(uint32_t id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(uint32_t id) override;
    void SetComputeBufferData(uint32_t id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(uint32_t id, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(uint32_t id, uint32_t value) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, uint32_t textureID) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() const override { return m_RandomWriteBound; }
    // The handle is the client's record; its real program is filled in by the worker.
    void* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void PrepareComputeResources(void* program) override;
    // The client picks the ids and keeps the sizes, so none of these waits.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int count, const uint32_t* ids) override;
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, const void* data) override;
    void SetComputeProgram(void* program) override;
    void DispatchComputeProgram(void* program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(void* program, uint32_t argsBufferID, uint32_t offset) override;
    void SetStereoActiveEye(int eye) override;
    void DiscardDepthStencil() override;
    void SetCachedIntState(int value) override;
    void NotifyOptionalModule(int a, int b) override;
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, int stopTextureID) override;
    void SyncAsyncResourceUpload(uint32_t textureID, void* command, uint32_t notedCounter, int bufferSizeMB) override;
    bool GetEnabledFlag() const override { return m_Real->GetEnabledFlag(); }
    void* GetNativeDevicePointer() override;
    void* GetNativeTexturePointer(uint32_t textureID) override;
    DynamicVBO* CreateDynamicVBO() override;
    void AdvanceDynamicVBOFrame(uint32_t frame) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    // Publishes what has been written, unless it goes into a recording.
    void SubmitCommands() { Submit(); }

    // Runs `call` on the real device: at once when it is the main thread's,
    // else after taking it from the worker for the call.
    void Direct(const std::function<void(GfxDevice&)>& call);

private:
    struct RecordingContext
    {
        ThreadedStreamBuffer* stream = nullptr;
        bool recordInvalid = false;
        bool shadersSet = false;
        uint8_t stageActive[6] = {};
        int32_t recordedFlagValue = 0;
        std::vector<ThreadedDisplayList*> calledLists;
        std::vector<ParamPatch> patches;
    };

    bool GateOpen(gfxcmd::Gate gate) const
    {
        switch (gate)
        {
        case gfxcmd::S: return m_IsSerializing;
        case gfxcmd::T: return m_IsThreaded;
        default: return m_IsSerializing || m_IsThreaded;
        }
    }
    template<class C, class... V>
    void Send(const V&... values)
    {
        gfxcmd::Write<C>(*m_CurrentStream, values...);
        if constexpr (C::kAfter == gfxcmd::Publish)
            Submit();
        else if constexpr (C::kAfter == gfxcmd::Wait)
            SubmitAndWait();
    }
    __attribute__((noinline)) void DrawBuffersSlowly(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask);
    __attribute__((noinline)) void DrawBuffersDirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask);
    void SubmitAndWait();
    // A recording stream has no reader, so it is never published.
    void Submit()
    {
        if (m_RecordingDepth == 0)
            m_CurrentStream->WriteSubmitData();
    }
    // Sends the sheet; the offset of its image in the current stream, or -1
    // when it went to the device directly.
    int64_t SendSheet(const ShaderPropertySheet& sheet);
    // A surface's description as the command that makes it carries it.
    void SendDescription(const RenderSurfaceBase& surface);
    // Upload data by pointer, streamed, or inline (while recording).
    void WriteBufferData(const void* data, size_t size, bool byPointer);
    void InvalidateRecording() { m_CurrentContext->recordInvalid = true; }
    bool OnWriterThread() const { return pthread_equal(m_WriterThread, pthread_self()) != 0; }
    // Calls that would write the ring from another thread wait for the writer.
    bool DeferToWriter(std::function<void()> call);
    void RunDeferred();
    template<class Record, class Cmd, class Desc>
    Record* FindOrCreateState(std::map<std::array<uint8_t, sizeof(Desc)>, std::unique_ptr<Record>>& cache, const Desc& desc);

    [[maybe_unused]] uint32_t m_CreationFlags;
    std::unique_ptr<GfxDeviceWorker> m_Worker;
    GfxDevice* m_Real = nullptr;
    bool m_IsThreaded;
    bool m_IsSerializing;
    int m_RecordingDepth = 0;
    RecordingContext m_Contexts[2];
    RecordingContext* m_CurrentContext;
    ThreadedStreamBuffer* m_CurrentStream;
    std::map<std::array<uint8_t, sizeof(GfxBlendState)>, std::unique_ptr<ClientBlendState>> m_BlendStates;
    std::map<std::array<uint8_t, sizeof(GfxDepthState)>, std::unique_ptr<ClientDepthState>> m_DepthStates;
    std::map<std::array<uint8_t, sizeof(GfxStencilState)>, std::unique_ptr<ClientStencilState>> m_StencilStates;
    std::map<std::array<uint8_t, sizeof(GfxRasterState)>, std::unique_ptr<ClientRasterState>> m_RasterStates;
    std::map<std::array<uint8_t, sizeof(VertexChannelLayout)>, std::unique_ptr<ThreadedVertexDeclaration>> m_Declarations;
    RectInt m_Viewport{}, m_ScissorRect{};
    int m_ScissorState = -1;
    RenderTargetSetup m_Targets{};
    int m_OwnershipDepth = 0;
    uint32_t m_FenceCounter = 0;
    int m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_RandomWriteBound = false;
    // Staging blocks of BeginBufferWrite, by buffer.
    std::map<GfxBuffer*, std::pair<size_t, std::vector<uint8_t>>> m_BufferWrites;
    std::map<uint32_t, uint32_t> m_ComputeConstantSizes;
    ClientRenderSurface m_BackBufferRecords[2] = {};
    pthread_t m_WriterThread;
    std::mutex m_DeferredMutex;
    std::vector<std::function<void()>> m_Deferred;
};

#pragma GCC diagnostic pop

// Installs the client into device creation.
void RegisterGfxDeviceClient();
