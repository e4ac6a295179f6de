/*
 * Declares the interface through which state, buffers, textures, draws and compute work reach the
 * GPU, with the records passed across it. Pure operations come from the concrete device, while
 * optional ones have bodies that do nothing or return null, so a back end overrides what it
 * supports. Matrices and built-in values gather in one base record, which can be copied out and
 * put back as a whole. Buffer writes, geometry jobs, dynamic batches and immediate drawing are
 * each opened and later closed by a matching call. The texture layer plugs in through installed
 * hooks, so this header needs none of its types.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class GpuProgram;
struct GpuProgramCreationRequest;
// The device holds these two records by pointer only, so their definitions stay out of this
// header. Code that creates or deletes them has to include the full types.
struct ImmediateModeState;
struct GeometryJobSet;

struct GfxTextureBinding
{
    int32_t bindIndex;
    int32_t samplerIndex;
    uint32_t textureID;
};
// Three 4-byte fields without padding. Widening one or adding another stops the build here, so
// arrays of bindings keep their 12-byte step.
static_assert(sizeof(GfxTextureBinding) == 12, "texture binding layout");

// Everything a device restores with GetDeviceState / SetDeviceState.
struct GfxDeviceState
{
    BuiltinShaderParamValues builtins;
    // projectionMatrix is the matrix as the caller gave it. The converted one, like the view
    // matrix, is inside builtins, so the two have to be saved and restored together.
    Matrix4x4f worldMatrix, projectionMatrix, worldViewMatrix;
    // Nonzero means worldViewMatrix is out of date and has to be multiplied again before use.
    uint8_t worldViewDirty;
    uint8_t insideFrame;
    int32_t activeCubeFace, activeMipLevel, activeDepthSlice, activeTargetExtra, cachedIntState;
    uint8_t invertProjection, userBackfaceMode;
    // Starts at -1 in the device, and InvalidateState returns it to -1.
    int32_t forcedCullMode;
    float globalDepthBias, globalSlopeDepthBias;
};

// Input of BeginGeometryJobs (one job mapping one vertex and one index range).
struct GeometryJobOutput
{
    void* vertices;
    void* indices;
    int32_t vertexBytes;
    int32_t indexBytes;
};

struct GeometryJobDesc
{
    // Comes from AllocateGeometryJobHandle and is later given to EndGeometryJob, which frees it; a
    // handle therefore serves one job from begin to end.
    uint32_t handle;
    GeometryJobOutput* output;
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset, vertexBytes;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset, indexBytes;
};

// One job of ScheduleDynamicGeometryJobs; the device fills the two pointers.
struct DynamicGeometryJob
{
    void* vertices;
    // A 16-bit index reaches vertex 65535 at most, so one job's indices cannot address more than
    // 65536 vertices.
    uint16_t* indices;
    int32_t vertexCount;
    int32_t indexCount;
    int32_t stride;
    int32_t user;
};

typedef void (*GeometryJobFunc)(void* userData);
// The same userData goes with every index, so an implementation has to tell its share of the work
// from the index alone.
typedef void (*GeometryForEachFunc)(void* userData, unsigned index);
// Takes a fence and gives one back, which lets the caller chain further work behind the first and
// have the new fence waited for instead.
typedef JobFence (*GeometryPostFunc)(const JobFence& fence);
typedef void (*CustomPluginCallback)(int eventId);

// Most default bodies ignore their arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The one interface all rendering reaches the GPU through. The base holds the
// state every device shares and gives most operations their default body;
// the rest are pure and each concrete device supplies them.
class GfxDevice
{
public:
    GfxDevice();
    // Concrete devices call EndAllGeometryJobs and ReleaseDeviceObjects in
    // their own destructors, while their buffers can still be ended.
    virtual ~GfxDevice();

    // The base forgets only its own values: user backface mode, forced culling and the current
    // immediate-mode attributes. A device that caches more GPU state has to extend this, since the
    // plugin events below depend on it.
    virtual void InvalidateState();
    // A plugin may change GPU state behind the device's back, so the cached state is dropped at
    // both ends of the event.
    virtual void BeginPluginEvent() { InvalidateState(); }
    virtual void EndPluginEvent() { InvalidateState(); }
    virtual const void* GetDeviceLevel() const { return nullptr; }
    virtual void SetActiveTier(int tier);
    // Only records the number; a device that limits its queued frames has to read it or override
    // this.
    virtual void SetMaxFramesInFlight(int frames) { m_MaxFramesInFlight = frames; }
    virtual void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool flag);
    virtual void BlendBarrier() {}
    virtual int GetGraphicsJobsWorkerCount() const;
    virtual int GetConstantLimit() const { return 128; }
    // State objects are built from a description and afterwards bound by pointer through the
    // matching setters. The interface has no call that destroys them, so callers just keep the
    // pointer and pass it back.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    // The reference value is passed apart from the state object, so one object can serve draws
    // with different references.
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetRecordedFlag(int flag) { m_RecordedFlag = flag; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    // Pure, although the base holds m_UserBackfaceMode. An override has to store the value there,
    // or GetUserBackfaceMode and GetDeviceState report an old one. The same holds for
    // SetForceCullMode and m_ForcedCullMode.
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int mode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const { return m_Builtins.matrices[kShaderMatView]; }
    // Returns the matrix as the caller set it. GetDeviceProjectionMatrix returns the one converted
    // for the device's clip space and possibly flipped, which is what GPU programs read.
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_Builtins.matrices[kShaderMatProj]; }
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLClipSpace, bool invertY) const;
    virtual void SetBackfaceMode(bool backface) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;
    virtual void SetTextures(int stage, int count, const GfxTextureBinding* bindings) = 0;
    virtual void SetTextureParams(uint32_t textureID, int dimension, int filter, int wrap, int anisoLevel, float mipBias) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) = 0;
    // The base makes no difference between shared and copied sheets; only an override can use the
    // shared form to avoid the copy.
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) { SetShaderPropertiesCopied(sheet); }
    // Every parameter of the active programs: the material's value, else the
    // global one, else the device's built-in value, else the default. The
    // base applies the two sheets one after the other.
    virtual void SetShaderPropertiesFromSheets(const ShaderPropertySheet* material, const ShaderPropertySheet* globals)
    {
        // The order decides which value wins: a property present in both sheets is written twice,
        // and the material's write comes last. Either sheet may be null.
        if (globals)
            SetShaderPropertiesCopied(*globals);
        if (material)
            SetShaderPropertiesCopied(*material);
    }
    virtual GpuProgram* CreateGpuProgram(int programType, const char* source, GpuProgramCreationRequest& request);
    // The 6 is not enforced, since an array parameter is really a pointer. The caller has to
    // supply six entries, one for each stage slot.
    virtual void SetShadersMainThread(GpuProgram* const programs[6], const ShaderPropertySheet* sheet) = 0;
    virtual bool IsShaderActive(int stage) const = 0;
    virtual void DestroyGpuProgramParameters(void* holder) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void UpdateConstantBuffer(int id, size_t size, const void* data) {}
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) = 0;
    // The returned pointer is for writing until the matching EndBufferWrite, which is told how
    // many bytes were written; that may be fewer than were asked for here.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    // Null here, and the two DrawBuffers bodies below are empty. A device that really draws from
    // buffers has to override them, and declaration then carries its own object from this call to
    // the draw.
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) { return nullptr; }
    virtual void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask) {}
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
        int topology, uint32_t argsBufferID, uint32_t argsOffset, VertexDeclaration* declaration, uint32_t channelMask) {}
    virtual void BeginGeometryJobs(GeometryJobFunc function, GeometryJobDesc* jobs, int count);
    // The jobs write through pointers into memory the device has opened for them, so
    // FinishDynamicGeometryJobs has to run before the chunk behind chunkOut is drawn.
    virtual JobFence ScheduleDynamicGeometryJobs(GeometryForEachFunc function, GeometryJobFunc combine, GeometryPostFunc post,
        DynamicGeometryJob* jobs, int count, int topology, DynamicVBOChunkHandle& chunkOut);
    virtual void EndGeometryJob(uint32_t handle);
    // A live handle for BeginGeometryJobs; EndGeometryJob frees it.
    uint32_t AllocateGeometryJobHandle();
    virtual void EndAllGeometryJobs();
    virtual void ReleaseGeometryJobFences();
    // One batch is this call, then a DynamicBatchMesh for each mesh, then EndDynamicBatching. Its
    // progress is kept in m_Batch, of which a device has one, so batches cannot be nested. The
    // limits given here have to cover the sum of the meshes, not the largest one.
    virtual void BeginDynamicBatching(uint32_t channelsA, uint32_t channelsB, uint32_t stride, VertexDeclaration* declaration,
        uint32_t maxVertices, uint32_t maxIndices, int topology);
    // The struct keyword declares BatchVertexSource on the spot, because its definition comes only
    // after the class. Dropping the keyword would need a forward declaration earlier.
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const struct BatchVertexSource& source, uint32_t firstVertex,
        uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t passA, uint32_t passB);
    virtual void EndDynamicBatching(uint32_t transformType);
    virtual void AddBatchingStat() { m_FrameStats.counters.batchingEvents++; }
    // This and the next two calls share one body here: null is ignored, otherwise one reference is
    // given up. They are separate so that a device can override one without the others.
    virtual void ReleaseThreadSharedObject(ThreadSharedObject* object) { if (object) object->Release(); }
    virtual void ReleaseSharedTextureData(ThreadSharedObject* object) { if (object) object->Release(); }
    virtual void ReleaseSharedObjectDefault(ThreadSharedObject* object) { if (object) object->Release(); }
    // Without an override there is no GPU skinning: no pose buffer is created, and the calls that
    // would fill or use one do nothing.
    virtual GfxBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    virtual void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) {}
    virtual void UpdateSkinPoseBuffer(GfxBuffer* buffer, const Matrix4x4f* bones, int boneCount) {}
    virtual void SkinOnGPU(const GPUSkinningInfo& skin, GfxBuffer* destination) {}
    virtual RenderSurfaceBase* CreateRenderColorSurface(uint32_t textureID, int width, int height, int samples, int depth,
        int dimension, int format, uint32_t flags);
    virtual RenderSurfaceBase* CreateRenderDepthSurface(uint32_t textureID, int width, int height, int samples, int depth,
        int dimension, int format, uint32_t flags);
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface);
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}
    virtual void DiscardContents(RenderSurfaceBase* surface) = 0;
    virtual void ResetActiveTargetsState() {}
    virtual void ResetSurfaceState(RenderSurfaceBase* surface) {}
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetActiveRenderSurfaces(RenderSurfaceBase** colors, RenderSurfaceBase*& depth) const;
    virtual int GetCurrentTargetWidth() const;
    virtual int GetCurrentTargetHeight() const;
    virtual bool IsCurrentTargetBackBuffer() const;
    virtual RenderSurfaceBase* GetBackBufferColorSurface() const { return m_BackBufferColor; }
    virtual RenderSurfaceBase* GetBackBufferDepthSurface() const { return m_BackBufferDepth; }
    virtual void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
    // Concrete devices may extend RenderSurfaceBase by different amounts, so code that knows only
    // the base type has to ask for the size, separately for color and depth.
    virtual size_t RenderSurfaceStructMemorySize(bool color) const = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool color);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) = 0;
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int format) = 0;
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const;
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, uint32_t oldTextureID) {}
    virtual bool IsValidRenderTextureSize(int width, int height) const;
    virtual void SetSurfaceParameter(RenderSurfaceBase* surface, int parameter, int value) {}
    // Ids are handed out apart from uploads, so a texture can be referred to before its data
    // reaches the device. Likewise, DeleteTexture and FreeTextureID are two calls: one for the
    // texture, the other for the id.
    virtual uint32_t CreateTextureID();
    virtual void FreeTextureID(uint32_t textureID) {}
    virtual void RegisterNativeTexture(uint32_t textureID, void* nativeHandle);
    virtual bool UnregisterNativeTexture(uint32_t textureID);
    virtual void UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        int format, int mipCount, uint32_t flags, int colorSpace) = 0;
    virtual void UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, int colorSpace) = 0;
    virtual void UploadTextureCube(uint32_t textureID, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
        int format, int mipCount, uint32_t flags, int colorSpace) = 0;
    virtual void UploadTexture3D(uint32_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t flags) = 0;
    virtual void DeleteTexture(uint32_t textureID) = 0;
    virtual void UploadTexture2DArray(uint32_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t flags, int colorSpace) {}
    virtual void UploadTextureCubeArray(uint32_t textureID, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
        int count, int format, int mipCount, uint32_t flags, int colorSpace) {}
    virtual void GenerateMips(RenderSurfaceBase* surface) {}
    virtual void CopyTexture(uint32_t source, uint32_t destination) {}
    virtual void CopyTextureElement(uint32_t source, int sourceElement, int sourceMip, uint32_t destination, int destElement, int destMip) {}
    virtual void CopyTextureRegion(uint32_t source, int sourceElement, int sourceMip, int x, int y, int width, int height,
        uint32_t destination, int destElement, int destMip, int destX, int destY) {}
    // Both outputs are written even when nothing is created, so a caller that divides by the tile
    // size gets a defined result: width 256 gives 256 tiles across.
    virtual void CreateSparseTexture(uint32_t textureID, int width, int height, int format, int mipCount, int colorSpace,
        int& tileWidth, int& tileHeight) { tileWidth = 1; tileHeight = 1; }
    virtual void UploadSparseTextureTile(uint32_t textureID, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize, int unused) {}
    virtual bool RendersOutsidePlayerLoop() const = 0;
    virtual void FlushVertexDeclarationCache() {}
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrameBackEnd() = 0;
    // The entry point for clients, separate from the back end's own present so that a device can
    // do something else around or instead of it.
    virtual void PresentFrame() { PresentFrameBackEnd(); }
    virtual void AdvanceDynamicVBOFrame(uint32_t frame);
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void SyncRealDeviceHook() {}
    virtual void FlushCommands() {}
    virtual void FinishCommands() = 0;
    // Without overrides there is nothing to wait for: the fence calls return 0, and WaitOnCPUFence
    // comes back at once for whatever value it is given.
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t fence) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    // Vertices belong between this call and ImmediateEnd, and attributes have to be set before the
    // vertex that uses them. The state behind these calls is m_Immediate, which
    // ReleaseDeviceObjects deletes, so immediate drawing has to be finished by then.
    virtual void ImmediateBegin(int mode, int channelMask);
    virtual void ImmediateEnd();
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) = 0;
    virtual bool ReadbackImage(int left, int bottom, int width, int height, int format, uint8_t* out) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    virtual void SetActiveContext(void* context) {}
    virtual void ResetFrameStats() { m_FrameStats.ResetCounters(); }
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    // There is one saved copy, so a second SaveStats overwrites the first and pairs cannot be
    // nested. RestoreStats brings back just the fields that CopySavedFieldsFrom handles; the
    // others go on counting.
    virtual void SaveStats() { m_SavedFrameStats.CopySavedFieldsFrom(m_FrameStats); }
    virtual void RestoreStats() { m_FrameStats.CopySavedFieldsFrom(m_SavedFrameStats); }
    virtual void SynchronizeStats() {}
    // Only records the pair, which then travels with GetDeviceState and SetDeviceState. A device
    // has to apply it to the GPU itself.
    virtual void SetGlobalDepthBias(float bias, float slopeBias) { m_GlobalDepthBias = bias; m_GlobalSlopeDepthBias = slopeBias; }
    virtual void GetGlobalDepthBias(float& bias, float& slopeBias) const { bias = m_GlobalDepthBias; slopeBias = m_GlobalSlopeDepthBias; }
    virtual void SetTextureName(uint32_t textureID, const char* name) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
    virtual void SetBufferName(GfxBuffer* buffer, const char* name) {}
    virtual void SetGpuProgramName(GpuProgram* program, const char* name) {}
    virtual void SetRenderMarker(int kind) {}
    virtual void BeforeComputeDispatch(const void* shader, int kernel, int x, int y, int z) {}
    virtual void ReloadResources() = 0;
    virtual void WakeRenderThread() {}
    virtual int GetDefaultRenderTextureFormat() const { return 0; }
    virtual int GetDefaultHDRRenderTextureFormat() const { return 2; }
    virtual void* GetNativeDevicePointer() { return nullptr; }
    virtual void* GetNativeTexturePointer(uint32_t textureID) { return nullptr; }
    virtual void* GetNativeVertexBufferPointer(GfxBuffer* buffer) { return nullptr; }
    virtual void* GetNativeIndexBufferPointer(GfxBuffer* buffer) { return nullptr; }
    virtual void* GetNativeComputeBufferPointer(uint32_t bufferID) { return nullptr; }
    virtual RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* handle) { return handle; }
    virtual void InsertPluginEvent(int eventId);
    virtual void InsertCustomPluginEvent(CustomPluginCallback callback, int eventId);
    virtual uint32_t CreateComputeBufferID();
    virtual void FreeComputeBufferID(uint32_t id) {}
    virtual void SetComputeBufferData(uint32_t id, const void* data, size_t size, size_t offset) {}
    virtual void GetComputeBufferData(uint32_t id, void* destination, size_t size, size_t offset) {}
    virtual void SetComputeBufferCounterValue(uint32_t id, uint32_t value) {}
    virtual void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) {}
    virtual void SetRandomWriteTargetTexture(int index, uint32_t textureID) {}
    virtual void SetRandomWriteTargetBuffer(int index, uint32_t bufferID) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTargets() const { return false; }
    virtual void* CreateComputeProgram(const uint8_t* code, size_t size) { return nullptr; }
    // The pointer is taken by reference so that an override can clear the caller's copy; this body
    // leaves it as it is.
    virtual void DestroyComputeProgram(void*& program) {}
    virtual void PrepareComputeResources(void* program) {}
    // Ids already set in outIDs are kept (a client chooses them ahead of the
    // device); zero entries get new ids. At most 16 buffers a call.
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) {}
    virtual void DestroyComputeConstantBuffers(int count, const uint32_t* ids) {}
    virtual void CreateComputeBuffer(uint32_t id, size_t count, size_t stride, uint32_t flags) {}
    virtual void DestroyComputeBuffer(uint32_t id) {}
    virtual void SetComputeProgramUniform(void* program, int location, const void* data, size_t size) {}
    // `data` holds each buffer's whole contents in turn; buffer i is bound at
    // uniform block binding i for the next dispatch.
    virtual void UpdateComputeConstantBuffers(int count, const uint32_t* ids, const void* data) {}
    virtual void UpdateComputeResources(void* program) {}
    virtual void SetComputeProgram(void* program) {}
    virtual void DispatchComputeProgram(void* program, int x, int y, int z) {}
    virtual void DispatchComputeProgramIndirect(void* program, uint32_t argsBufferID, uint32_t offset) {}
    // These four draws take no vertex streams, so the vertex program has to build its vertices
    // from the vertex and instance numbers or from buffers it reads itself. The indirect forms
    // read their counts from a GPU buffer at the given offset instead of from arguments.
    virtual void DrawNullGeometry(int topology, int vertexCount, int instanceCount) {}
    virtual void DrawNullGeometryIndirect(int topology, uint32_t argsBufferID, uint32_t offset) {}
    virtual void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex) {}
    virtual void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, uint32_t argsBufferID, uint32_t offset) {}
    virtual void SetStereoActiveEye(int eye) {}
    virtual void DiscardDepthStencil() {}
    virtual void SetCachedIntState(int value) {}
    virtual void SetStereoScaleOffset(const float scale[2], const float offset[2]);
    virtual void NotifyOptionalModule(int a, int b) {}
    virtual bool GetEnabledFlag() const { return true; }
    virtual void* GetFrameHandle() { return nullptr; }
    virtual void* GetOptionalHandle() { return nullptr; }
    virtual bool SelectDisplay(int displayIndex) { return false; }
    // One time-sliced pass of the texture layer's upload manager on this
    // device; stops after the command of stopTextureID.
    virtual void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, int stopTextureID);
    // Runs the manager's passes until an upload command, noted at
    // `notedCounter` when it was queued, is done; returns with it done.
    virtual void SyncAsyncResourceUpload(uint32_t textureID, void* command, uint32_t notedCounter, int bufferSizeMB);
    virtual bool NeedsGeometryJobLock() const { return false; }
    virtual bool AdvancesFrameInPlayerLoop() const { return true; }
    // Both halves are virtual, so a device with extra state can add it. An override still has to
    // call the base, or the shared fields are left out of the record.
    virtual void GetDeviceState(GfxDeviceState& state) const;
    virtual void SetDeviceState(const GfxDeviceState& state);
    virtual void CopyStateFrom(const GfxDevice& other);
    virtual void ExecuteAsync(int count, void (*function)(ThreadSharedObject* command, void* userData),
        ThreadSharedObject** commands, void* userData, const JobFence& fence);
    // In the base a handle is the surface pointer itself, so there is nothing to allocate and null
    // is returned. Binding assigns the pointer, and GetRealRenderSurface gives it back unchanged.
    // Freeing a handle only clears the pointer; the surface has to be destroyed separately.
    virtual void* AllocRenderSurfaceHandle() { return nullptr; }
    virtual void BindRenderSurfaceHandle(RenderSurfaceBase*& handle, RenderSurfaceBase* surface) { handle = surface; }
    virtual void FreeRenderSurfaceHandle(RenderSurfaceBase*& handle) { handle = nullptr; }
    virtual DynamicVBO* CreateDynamicVBO() = 0;
    // Meant to be reached through SetRenderTargets, which checks the setup first; a direct call
    // skips those checks.
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) = 0;

    // ---- Non-virtual base operations ----

    // Checks the setup and hands it to the back end; refuses misuse with an error.
    void SetRenderTargets(const RenderTargetSetup& setup);
    RenderSurfaceBase* CreateAliasedRenderSurface(uint32_t newTextureID, const RenderSurfaceBase* source);
    DynamicVBO& GetDynamicVBO();
    GfxBuffer* GetDefaultStreamBuffer(int kind, uint32_t vertexCount, uint32_t& stride);
    // Not virtual, but it calls the pure DeleteBuffer, which is why a concrete destructor has to
    // call it and the base destructor cannot.
    void ReleaseDeviceObjects();
    void ReleaseDynamicVBO();
    void LinkBuffer(GfxBuffer* buffer);
    void UnlinkBuffer(GfxBuffer* buffer);
    size_t GetLinkedBufferCount() const;
    // Waits for the jobs of ScheduleDynamicGeometryJobs and closes their chunk.
    void FinishDynamicGeometryJobs() { FinishSharedGeometryChunk(); }

    // ---- Accessors of the base record ----

    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_Builtins; }
    // Writing matrices through this reference goes round the setters: world-view is not marked
    // stale, no dirty flag is set and view-projection keeps its old value until
    // UpdateViewProjectionMatrix is called.
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_Builtins; }
    GfxDeviceStats& GetFrameStats() { return m_FrameStats; }
    const GfxDeviceStats& GetFrameStats() const { return m_FrameStats; }
    GfxDeviceStats& GetSavedFrameStats() { return m_SavedFrameStats; }
    bool IsInsideFrame() const { return m_InsideFrame != 0; }
    bool IsThreadable() const { return m_IsThreadable != 0; }
    int GetRenderer() const { return m_Renderer; }
    bool GetInvertProjection() const { return m_InvertProjection != 0; }
    uint32_t GetMatrixDirtyFlags() const { return m_MatrixDirtyFlags; }
    int GetMaxFramesInFlight() const { return m_MaxFramesInFlight; }
    int GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    int GetForcedCullMode() const { return m_ForcedCullMode; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode != 0; }
    int GetRecordedFlag() const { return m_RecordedFlag; }

protected:
    uint32_t m_MemLabel = 0;
    // The view, inverse view, device projection and view-projection matrices live only in here, so
    // this block is both what the getters return and what GPU programs read.
    BuiltinShaderParamValues m_Builtins;
    Matrix4x4f m_WorldMatrix, m_ProjectionMatrix;
    // Holds view * world and is refilled by the const GetWorldViewMatrix, hence mutable. Even that
    // getter can write, so two threads must not call it at the same time on one device.
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable uint8_t m_WorldViewDirty = 0;
    GfxDeviceStats m_FrameStats, m_SavedFrameStats;
    uint8_t m_InsideFrame = 0;
    uint8_t m_ClientByte = 0;
    uint8_t m_IsThreadable = 0;
    int32_t m_ActiveCubeFace = -1, m_ActiveMipLevel = 0, m_ActiveDepthSlice = 0, m_ActiveTargetExtra = 0, m_CachedIntState = 0;
    // Released by ReleaseDeviceObjects, which nulls each entry. They have to be gone before the
    // concrete device is, as only that device can delete them.
    GfxBuffer* m_DefaultStreamBuffers[3] = {};
    float m_GlobalDepthBias = 0, m_GlobalSlopeDepthBias = 0;
    int32_t m_RecordedFlag = 0;
    // Says whether the device projection in m_Builtins is currently flipped. Changing it without
    // flipping the matrix would make the next SetInvertProjectionMatrix flip the wrong way.
    uint8_t m_InvertProjection = 0;
    uint8_t m_UserBackfaceMode = 0;
    int32_t m_ForcedCullMode = -1;
    // SetViewMatrix sets bit 0, while SetProjectionMatrix and SetInvertProjectionMatrix set bit 1,
    // so a new view and a new projection give 3. Those setters only add bits; clearing them is
    // left to whoever consumes the flags.
    uint32_t m_MatrixDirtyFlags = 0;
    // The concrete device has to replace this default, since CreateGpuProgram chooses its factory
    // by it and refuses the program types of other renderers.
    int32_t m_Renderer = kGfxRendererNull;
    int32_t m_MaxFramesInFlight = 0;
    int32_t m_BackEndFrameValue = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    ImmediateModeState* m_Immediate = nullptr;
    // Owned, and kept until the base destructor, which still waits for the fences in it after the
    // concrete part of the device is gone.
    GeometryJobSet* m_GeometryJobs = nullptr;
    // Null after construction: CreateDynamicVBO is pure here, so the base constructor cannot call
    // it and creation has to wait until the concrete device exists.
    std::atomic<DynamicVBO*> m_DynamicVBO{ nullptr };
    GfxBuffer m_BufferList; // sentinel

    // Carries one dynamic batch from its begin to its end call: the limits and format it was
    // opened with, the chunk it writes to and how much has been added so far.
    struct DynamicBatchState
    {
        uint64_t startTicks = 0;
        uint32_t channelsA = 0, channelsB = 0;
        uint32_t maxVertices = 0, maxIndices = 0, stride = 0;
        VertexDeclaration* declaration = nullptr;
        int topology = 0;
        DynamicVBOChunkHandle chunk;
        uint8_t* vertexWrite = nullptr;
        // Since indices are 16-bit, the vertices of a whole batch share the range 0 to 65535,
        // which agrees with kDynamicBatchTotalVertices, 65536.
        uint16_t* indexWrite = nullptr;
        uint32_t vertices = 0, indices = 0, meshes = 0;
        bool active = false;
    } m_Batch;

private:
    // Takes a position in the job table, unlike the public EndGeometryJob, which takes a handle.
    void EndGeometryJobEntry(uint32_t index);
    // Reached from outside through FinishDynamicGeometryJobs.
    void FinishSharedGeometryChunk();
    void SubmitImmediateChunk(bool reopen);
};

#pragma GCC diagnostic pop

// ---- Free helpers of batching ----

// Where a mesh's vertices are read for dynamic batching.
struct BatchVertexSource
{
    VertexChannelLayout layout;
    // Borrowed, not owned: BatchMesh::Source points it into the mesh's vertexData, so it holds
    // only while that vector exists and is not resized. A mesh that keeps no CPU copy has no bytes
    // here to read, whatever vertexCount says.
    const uint8_t* data;
    // Bytes from one vertex to the next: with a stride of 32, vertex 3 starts at byte 96.
    uint32_t stride;
    uint32_t vertexCount;
};

// Appends `count` indices rebased onto `baseVertex`; joins strips with two
// repeated indices and pads odd strips. Returns the indices written.
uint32_t CopyBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t sourceFirstVertex,
    uint32_t baseVertex, bool joinStrips);
// Appends `count` vertices of `source` from firstVertex, positions (and normals,
// tangents) transformed, other selected channels copied. Returns count.
uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const BatchVertexSource& source,
    uint32_t firstVertex, uint32_t count, uint32_t channelMask);
// Byte size of one vertex with the channels of `mask` packed as the batch writes them.
uint32_t BatchVertexStride(const VertexChannelLayout& layout, uint32_t mask);

// Releases the geometry-job fences of the global device.
void SyncGlobalGeometryJobs();

// Re-creates resources after the host context came back: bit 2 reloads every
// texture, bit 1 asks for shaders (which this platform cannot reload), bit 0
// re-creates every render texture.
void ReloadDeviceResources(int flags);
// Takes no device argument, unlike the upload hooks below, so the installed function has to find
// the device itself.
typedef void (*ResourceReloadHook)();
// The texture layer installs its upload manager's pass and wait, which the
// base device's AsyncResourceUpload and SyncAsyncResourceUpload run on the
// device that executes.
typedef void (*AsyncResourceUploadHook)(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureID);
typedef void (*AsyncResourceSyncHook)(GfxDevice& device, uint32_t textureID, void* command, uint32_t notedCounter, int bufferSizeMB);
// Replaces both hooks together, so passing null for one removes it even if the other is only being
// updated.
void SetAsyncResourceUploadHooks(AsyncResourceUploadHook pass, AsyncResourceSyncHook sync);
// The texture layer installs how textures and render textures are reloaded.
void SetResourceReloadHooks(ResourceReloadHook textures, ResourceReloadHook renderTextures);
