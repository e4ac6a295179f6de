#pragma once

// The OpenGL ES device: runs every operation directly on the thread that owns
// the GL context, skipping GL calls whose state is already in place.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/BlitGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

class GlslGpuProgramGLES;
class TransformFeedbackSkinningGLES;

enum GLBarrierKind
{
    kBarrierVertexAttrib = 0,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kBarrierKindCount
};

// A device buffer: the pooled GL buffer behind it and the bytes of an open write.
struct BufferGLES : GfxBuffer
{
    DataBufferGLES* data = nullptr;
    std::vector<uint8_t> staging;
    size_t writeOffset = 0;
};

struct ComputeBufferGLES
{
    DataBufferGLES* data = nullptr;
    size_t size = 0;
    uint32_t flags = 0; // 0x2 append, 0x4 counter: the buffer has a counter
    uint64_t writeTime = 0;
    // The counter while it is not in the shared counter buffer.
    DataBufferGLES* counter = nullptr;
    int counterBinding = -1, counterOffset = 0;
    int counterSlot = -1; // its slot in the shared counter buffer, -1 none
    uint64_t counterWriteTime = 0;
};

struct ComputeProgramGLES
{
    GLuint program = 0;
};

class GfxDeviceGLES : public GfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Starts the device at a context level on the current GL context.
    bool Init(int level);
    static GfxDevice* CreateForRenderer(int renderer);

    GLWrapperGLES& Api() { return m_Api; }
    int GetContextLevel() const { return m_Api.Caps().level; }

    void InvalidateState() override;
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    // What was asked for, where the context lets the conversion be switched.
    bool GetSRGBWrite() override;
    // Pending GL errors are reported around a plug-in's work, and whatever
    // state it changed is forgotten afterwards.
    void BeginPluginEvent() override;
    void EndPluginEvent() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetInvertProjectionMatrix(bool) override {}
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetBackfaceMode(bool backface) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(uint32_t textureID, int dimension, int filter, int wrap, int anisoLevel, float mipBias) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    void SetShaderPropertiesFromSheets(const ShaderPropertySheet* material, const ShaderPropertySheet* globals) override;
    GpuProgram* CreateGpuProgram(int programType, const char* source, GpuProgramCreationRequest& request) override;
    void SetShadersMainThread(GpuProgram* const programs[6], const ShaderPropertySheet* sheet) override;
    bool IsShaderActive(int stage) const override;
    void DestroyGpuProgramParameters(void*) override {}
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int id, size_t size, const void* data) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
        int rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    GfxBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GfxBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const GPUSkinningInfo& skin, GfxBuffer* destination) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    // Draws a texture over the whole current target, or a rectangle of it
    // (source texels) into a rectangle of the target, with depth, stencil,
    // blending and culling off.
    void BlitTexture(uint32_t textureID, const float uvOffsetAndScale[4]);
    void BlitTextureRect(uint32_t textureID, int sourceWidth, int sourceHeight, const RectInt& source, const RectInt& destination);
    // A current target's contents go when the next targets come; any
    // surface's next pass starts without loading them.
    void DiscardContents(RenderSurfaceBase* surface) override;
    void DiscardDepthStencil() override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Active.setup.depth; }
    int GetActiveRenderTargetCount() const override { return int(m_Active.setup.colorCount); }
    size_t RenderSurfaceStructMemorySize(bool color) const override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    // The copy shares the surface's GL objects, and its texture id the GL texture.
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, uint32_t oldTextureID) override;
    void UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        int format, int mipCount, uint32_t flags, int colorSpace) override;
    void UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(uint32_t textureID, const uint8_t* data, size_t dataSize, int faceDataSize, int size, int format,
        int mipCount, uint32_t flags, int colorSpace) override;
    void UploadTexture3D(uint32_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth, int format,
        int mipCount, uint32_t flags) override;
    void DeleteTexture(uint32_t textureID) override;
    void CopyTexture(uint32_t source, uint32_t destination) override;
    void CopyTextureElement(uint32_t source, int sourceElement, int sourceMip, uint32_t destination, int destElement,
        int destMip) override;
    void CopyTextureRegion(uint32_t source, int sourceElement, int sourceMip, int x, int y, int width, int height,
        uint32_t destination, int destElement, int destMip, int destX, int destY) override;
    bool RendersOutsidePlayerLoop() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrameBackEnd() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ReleaseThreadOwnership() override;
    void FlushCommands() override { m_Api.Submit(0); }
    void FinishCommands() override { m_Api.Submit(1); }
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(int left, int bottom, int width, int height, int format, uint8_t* out) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void BeforeDrawCall() override;
    void ReloadResources() override;
    void* GetNativeTexturePointer(uint32_t textureID) override;
    // The texture a binding of the id samples: a registered native texture's own id, else the id.
    uint32_t SampledTextureID(uint32_t textureID) const;
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    void CreateComputeBuffer(uint32_t id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(uint32_t id) override;
    void SetComputeBufferData(uint32_t id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(uint32_t id, void* destination, size_t size, size_t offset) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int count, const uint32_t* ids) override;
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, const void* data) override;
    void SetComputeBufferCounterValue(uint32_t id, uint32_t value) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override;
    void* GetNativeComputeBufferPointer(uint32_t bufferID) override;
    // Random-write target i is bound at image unit i (textures) or storage
    // binding i (buffers); a buffer's counter lives at atomic counter binding
    // 0, byte offset 4 * i.
    void SetRandomWriteTargetTexture(int index, uint32_t textureID) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() const override { return m_HighestRandomWrite >= 0; }
    void* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void SetComputeProgram(void* program) override;
    void DispatchComputeProgram(void* program, int x, int y, int z) override;
    // Arguments come from a compute buffer, as the GPU may have written them.
    void DispatchComputeProgramIndirect(void* program, uint32_t argsBufferID, uint32_t offset) override;
    void DrawNullGeometryIndirect(int topology, uint32_t argsBufferID, uint32_t offset) override;
    void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, uint32_t argsBufferID, uint32_t offset) override;

    // Binds a texture on a unit with one of the default samplers: mode 0
    // point and clamp, 1 bilinear and clamp, 2 point and repeat, 3 bilinear
    // and repeat, 4 and above no sampler object.
    void SetTextureState(GLuint name, GLenum target, int unit, int samplerMode);
    // Makes a program current: bound when it differs from the current one,
    // or bound again through 0 where the context needs that; then its patch
    // size (with tessellation) and clip distances.
    void SetProgramState(GLuint program, bool hasTessellation, int patchVertices, uint32_t clipDistanceMask);
    // The framebuffer table of the GL contexts the device has run on.
    const ContextTableGLES& Contexts() const { return m_Contexts; }
    // The texture record of an id, or null.
    TextureGLES* FindTexture(uint32_t textureID) const;
    // Binds the vertex channels of `mask` to the locations the active program
    // gave them, or those of a program with the inputs `programInputs`.
    void BindVertexAttributes(uint32_t mask, const VertexChannelLayout& layout, const VertexStreamSource* streams,
        int baseVertex, int streamCount, uint32_t programInputs = 0);
    uint64_t BarrierCounter() const { return m_BarrierCounter; }

private:
    struct BlendStateGLES;
    struct DepthStateGLES;
    struct StencilStateGLES;
    struct RasterStateGLES;

    TextureGLES& GetOrCreateTexture(uint32_t textureID, int dimension);
    // Built-in matrices, constant buffers, random-write targets and barriers
    // (draws and dispatches; draws bind their targets first).
    void PrepareResources();
    bool CheckCopyTextures(uint32_t source, uint32_t destination, TextureGLES*& src, TextureGLES*& dst);
    void ImmediateBarrier(int kind, uint64_t time);
    void FlushPendingBarriers();
    // One of the two ids at an index, the other cleared.
    void SetRandomWriteTarget(int index, uint32_t textureID, uint32_t bufferID);
    void BindRandomWriteTargets();
    void BindImage(uint32_t textureID, int unit);
    // Puts a buffer's counter into the shared counter buffer at a binding
    // point and byte offset, saving the counter that held the slot before.
    void BindCounter(ComputeBufferGLES& buffer, int binding, int offset);
    void ReleaseCounterSlot(ComputeBufferGLES& buffer);
    void ApplyBlend(const BlendStateGLES* state);
    void ApplyFrontFace();
    void SendBuiltinMatrices();
    void WriteBuiltinMatrixToBuffer(const GpuProgramParamLayout& layout, const BuiltinMatrixParamSlot& slot, const Matrix4x4f& value);
    // Applies one block of value records; false when the block is malformed.
    void ApplyWrittenValues(const GpuProgramParamLayout& layout);
    bool ApplyValueBlock(const std::vector<ProgramValueParam>& values, uint32_t floats, uint32_t vectors, int bufferIndex,
        const uint8_t* data, size_t size, size_t& position);
    bool TargetSize(int& width, int& height) const;
    // The buffer holding `bytes` of indirect arguments at `offset`, made
    // visible to commands; null (with an error) when they do not lie inside it.
    const ComputeBufferGLES* IndirectArguments(uint32_t bufferID, uint32_t offset, size_t bytes);
    GLObjectBinding MainFramebuffer() const;
    // The clear itself, without looking at pending load actions.
    void ClearNow(uint32_t flags, const float color[4], float depth, uint32_t stencil);
    // Binds the targets set last with the viewport and scissor asked for and
    // carries out their load actions, when not done yet (before draws,
    // clears, reads, copies out of the target and plug-in events).
    void PrepareForDraw();
    // Makes a setup the active one; it is bound when next needed.
    void ApplySetup(const RenderTargetSetup& setup);
    // The main display as the active targets.
    void ApplyBackBufferSetup();
    // Sends the viewport and scissor asked for where GL holds others.
    void ApplyViewportAndScissor();
    // GL state was reset or changed behind the device: the next preparation
    // binds the active targets and sends viewport and scissor again.
    void InvalidateBindings();
    // Colour targets (bit per index) and depth whose contents the first
    // operation on the active targets need not load.
    void PendingLoads(uint32_t& colorMask, bool& depth) const;
    // Drops the contents the targets being left do not keep.
    void StoreAttachments();
    // Invalidates colour attachments (bit per index) and depth with stencil
    // of the bound draw framebuffer, where the context can.
    void InvalidateAttachments(uint32_t colorMask, bool depth);
    // The framebuffer object of a set of surfaces, made on first use.
    GLObjectBinding FramebufferFor(const RenderTargetSetup& setup);
    void LabelFramebuffer(GLuint framebuffer, const std::vector<std::pair<GLenum, GLuint>>& attachments);
    // The record of the current GL context, its postponed releases done.
    ContextRecordGLES& CurrentContext();

    GLWrapperGLES m_Api;
    std::map<std::string, std::unique_ptr<BlendStateGLES>> m_BlendCache;
    std::map<std::string, std::unique_ptr<DepthStateGLES>> m_DepthCache;
    std::map<std::string, std::unique_ptr<StencilStateGLES>> m_StencilCache;
    std::map<std::string, std::unique_ptr<RasterStateGLES>> m_RasterCache;
    const BlendStateGLES* m_CurrentBlend = nullptr;
    const DepthStateGLES* m_CurrentDepth = nullptr;
    const StencilStateGLES* m_CurrentStencil = nullptr;
    const RasterStateGLES* m_CurrentRaster = nullptr;
    int m_StencilRef = -1;
    bool m_BackfaceMode = false, m_UserBackface = false;
    bool m_ScissorEnabled = false, m_SRGBRequested = false, m_SRGBActive = false;
    RectInt m_Viewport{ 0, 0, 0, 0 }, m_Scissor{ 0, 0, 0, 0 };
    bool m_TransformDirty = true;
    GlslGpuProgramGLES* m_ActiveProgram = nullptr;
    const GlslGpuProgramGLES* m_MatricesSentTo = nullptr;
    UniformBufferSetGLES m_ConstantBuffers;
    std::vector<uint8_t> m_ValueScratch;
    std::vector<float> m_UniformScratch;
    std::vector<GLint> m_UniformIntScratch;

    std::unordered_map<uint32_t, TextureGLES*> m_Textures;
    // GL textures named by more than one id: the count of the other ids.
    std::unordered_map<GLuint, int> m_SharedTextureNames;
    VertexDeclarationCacheGLES m_Declarations;

    // The targets asked for last (active) and those bound (current). Binding,
    // viewport, scissor and load actions wait for the first operation that
    // touches the targets, so targets set and replaced unused cost no GL work.
    TargetSetupGLES m_Active, m_Current;
    bool m_ApplyPending = true;
    RectInt m_AppliedViewport{ 0, 0, 0, 0 }, m_AppliedScissor{ 0, 0, 0, 0 };
    ContextTableGLES m_Contexts;
    uint32_t m_ClipDistanceMask = 0;
    int m_PatchVertices = -1;
    BlitProgramGLES m_Blit;
    // Render textures whose mips are rebuilt at the next target switch, so a
    // texture drawn in several passes regenerates once.
    std::vector<RenderSurfaceBase*> m_PendingMips;

    std::unordered_map<uint32_t, ComputeBufferGLES> m_ComputeBuffers;
    std::unordered_map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    ComputeProgramGLES* m_ComputeProgram = nullptr;
    int m_HighestRandomWrite = -1;
    uint32_t m_RandomWriteBuffers[8] = {};
    uint32_t m_RandomWriteTextures[8] = {};
    DataBufferGLES* m_CounterBuffer = nullptr;
    enum { kCounterBufferSize = 1024 };
    ComputeBufferGLES* m_CounterOwners[kCounterBufferSize / 4] = {};
    enum { kMaxComputeConstantBuffers = 16 };
    GLuint m_BoundComputeConstants[kMaxComputeConstantBuffers] = {};
    uint64_t m_LastBarrier[kBarrierKindCount] = {};
    uint64_t m_BarrierCounter = 1;
    uint32_t m_PendingBarriers = 0;
    uint32_t m_BarrierMask = 0;

    GLuint m_DefaultSamplers[4] = {};
    std::unique_ptr<TransformFeedbackSkinningGLES> m_Skinning;
    bool m_Initialised = false;
    // The host said the context was reset: until its resources are made
    // again the device is not in a state to render.
    bool m_ContextReset = false;
    // Init took the host's master context (rather than one current already).
    bool m_HoldsHostContext = false;
};

// The shared capability record from what a GL context offers (the sampled
// texture formats aside, which need the context's extension answers).
void FillGraphicsCapsFromGLES(const GraphicsCapsGLES& caps, GraphicsCaps& shared);
// Registers the device with device creation for the OpenGL ES renderers.
void RegisterGfxDeviceGLES();
// The GL level a renderer code asks for; the ES 3 renderer follows the host's
// rendering API (2 to 5), other renderers get kGLLevelNone.
int GLLevelForRenderer(int renderer, int hostAPI);
