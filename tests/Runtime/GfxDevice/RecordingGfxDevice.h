/*
 * Implements the graphics device interface in plain memory, so device code can run in tests
 * without a GPU and be checked by what it asked for. RecordingGfxDevice is the hub: the setters
 * defined here store a value, append to a public log or do nothing, and the getters answer from
 * the stored values. Buffers, surfaces, vertex declarations and dynamic vertex chunks have
 * recording types of their own, which the device hands out through the base interfaces. Logs grow
 * in call order and nothing here trims them, so a test reads them after the calls or clears them
 * itself between steps. A few public flags let a test choose the answers, such as making surface
 * creation fail.
 */
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

// A dynamic vertex buffer in plain memory that remembers what was drawn.
class RecordingDynamicVBO : public DynamicVBO
{
public:
    // The max fields and stride mirror what MapChunk is asked for, the used fields mirror the
    // counts given to UnmapChunk. Both are kept because a caller may reserve more than it fills.
    struct Chunk
    {
        uint32_t stride = 0, maxVertices = 0, maxIndices = 0;
        int topology = 0;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint32_t usedVertices = 0, usedIndices = 0;
        bool open = false;
    };
    // Holds its own copy of the ranges, so the array passed to DrawChunk may be gone when a test
    // looks. The declaration is a borrowed pointer. The chunk is a plain int and not a pointer,
    // which would go stale when the chunks vector grows.
    struct Draw
    {
        int chunk;
        uint32_t channelsA, channelsB;
        VertexDeclaration* declaration;
        std::vector<DrawBuffersRange> ranges;
    };

    bool MapChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology, DynamicVBOChunkHandle& handle) override;
    void UnmapChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t channelsA, uint32_t channelsB, VertexDeclaration* declaration,
        const DrawBuffersRange* ranges, int rangeCount) override;
    // Only notes the frame number. Chunks and draws of earlier frames stay readable.
    void NewFrame(uint32_t frame) override { frames.push_back(frame); }

    // Growth moves the Chunk objects, so references to them go stale, but the heap blocks behind
    // vertices and indices keep their addresses across such a move.
    std::vector<Chunk> chunks;
    std::vector<Draw> draws;
    std::vector<uint32_t> frames;
    bool failMaps = false;
};

struct RecordingDeclaration : VertexDeclaration
{
    VertexChannelLayout layout;
};

class RecordingDeclarationCache : public VertexDeclarationCache
{
public:
    // DestroyAll has to run here: once this destructor is done, virtual calls no longer reach the
    // DestroyVertexDeclaration override below, so the base destructor would be too late.
    ~RecordingDeclarationCache() override { DestroyAll(); }
    int created = 0, destroyed = 0;
    bool makeNull = false;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& key) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

struct RecordingBuffer : GfxBuffer
{
    std::vector<uint8_t> data;
    // EndBufferWrite raises this, so a write that was begun but not ended does not count there.
    int writes = 0;
};

// RenderSurfaceStructMemorySize reports the size of this type, so fields added here also enlarge
// the memory callers are told to reserve for a surface.
struct RecordingSurface : RenderSurfaceBase
{
    int platformID;
};

// A device that answers every operation from memory and records the calls
// tests look at.
class RecordingGfxDevice : public GfxDevice
{
public:
    explicit RecordingGfxDevice(int renderer = kGfxRendererOpenGLES3x);
    ~RecordingGfxDevice() override;

    // The streams are reduced to their number, while the ranges are kept by value. The buffer and
    // the declaration are borrowed pointers, good for comparing identity even after the objects
    // are deleted, but not for reading through.
    struct DrawCall
    {
        GfxBuffer* indexBuffer;
        int streamCount;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* declaration;
        uint32_t channelMask;
    };

    // Names in the order of arrival, which lets a test check nesting: an empty plugin event leaves
    // "BeginPluginEvent" followed by "EndPluginEvent". The state setters below add no entry.
    std::vector<std::string> calls;
    std::vector<DrawCall> drawCalls;
    std::deque<ShaderPropertySheet> appliedSheets; // sheets neither copy nor move: built in place
    // One entry per SetShadersMainThread call. Its index does not match an index in appliedSheets:
    // a call without a sheet adds nothing there, and SetShaderPropertiesCopied adds sheets of its
    // own.
    struct ShaderSet
    {
        std::array<GpuProgram*, 6> programs;
        bool withSheet;
    };
    std::vector<ShaderSet> shaderSets;
    // Keyed by buffer ID. The length of the vector is the size of the buffer, and updates rely on
    // it to know how many bytes to take.
    std::map<uint32_t, std::vector<uint8_t>> constantBuffers;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) override
    {
        for (int i = 0; i < count; ++i)
        {
            // A nonzero ID on entry is kept, so the caller must initialise outIDs. With outIDs {
            // 0, 9 } the first buffer gets a new ID and the second is created, or reset, as 9.
            if (outIDs[i] == 0)
                outIDs[i] = CreateComputeBufferID();
            // Assigning replaces old contents, so creating again under the same ID gives zeros at
            // the new size.
            constantBuffers[outIDs[i]].assign(sizes[i], 0);
        }
    }
    void DestroyComputeConstantBuffers(int count, const uint32_t* ids) override
    {
        // Erasing an unknown ID does nothing. The caller's IDs are const and keep their values.
        for (int i = 0; i < count; ++i)
            constantBuffers.erase(ids[i]);
    }
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, const void* data) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // The data is one packed run without gaps: for buffers of 16 and 32 bytes the first takes
        // bytes 0 to 15 and the second bytes 16 to 47. Null data ends the loop before the first
        // step.
        for (int i = 0; i < count && p; ++i)
        {
            // An unknown ID gets an empty entry here, copies nothing and leaves the read position
            // where it was.
            std::vector<uint8_t>& b = constantBuffers[ids[i]];
            std::copy(p, p + b.size(), b.begin());
            p += b.size();
        }
    }
    // One inner list per SetTextures call, so a test can tell one call with two bindings from two
    // calls with one.
    std::vector<std::vector<GfxTextureBinding>> textureBinds;
    std::vector<int> renderMarkers;
    // A copy of the last setup, which the GetActiveRender getters answer from. The surfaces it
    // points to are borrowed.
    RenderTargetSetup lastTargets{};
    int setTargetsCount = 0;
    bool shaderActive = true;
    // Makes both the colour and the depth surface creation report failure.
    bool failSurfaces = false;
    bool backface = false;
    RecordingDynamicVBO* vbo = nullptr;
    RecordingDeclarationCache declarations;

    void Clear(uint32_t, const float*, float, uint32_t) override { calls.push_back("Clear"); }
    // The state setters ignore their pointers, so null is enough for the states created here.
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool enable) override { m_SRGB = enable; }
    bool GetSRGBWrite() override { return m_SRGB; }
    // This field and m_ForcedCullMode belong to the base class, so base code sees the values as
    // well.
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int mode) override { m_ForcedCullMode = mode; }
    void SetWireframe(bool wire) override { m_Wire = wire; }
    bool GetWireframe() const override { return m_Wire; }
    void SetBackfaceMode(bool b) override { backface = b; }
    void SetViewport(const RectInt& r) override { m_Viewport = r; }
    RectInt GetViewport() const override { return m_Viewport; }
    // Disabling the scissor clears only the flag. GetScissorRect still answers the last rectangle
    // afterwards.
    void SetScissorRect(const RectInt& r) override { m_Scissor = r; m_ScissorOn = true; }
    void DisableScissor() override { m_ScissorOn = false; }
    bool IsScissorEnabled() const override { return m_ScissorOn; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetTextures(int, int count, const GfxTextureBinding* b) override { textureBinds.emplace_back(b, b + count); }
    void SetTextureParams(uint32_t, int, int, int, int, float) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override { appliedSheets.emplace_back().CopyFrom(sheet); }
    void SetShadersMainThread(GpuProgram* const* programs, const ShaderPropertySheet* sheet) override
    {
        // Reads six entries whatever they hold, so the array must have six. Null entries are fine,
        // since the pointers are copied and not followed.
        shaderSets.push_back({ { programs[0], programs[1], programs[2], programs[3], programs[4], programs[5] }, sheet != nullptr });
        if (sheet)
            appliedSheets.emplace_back().CopyFrom(*sheet);
    }
    bool IsShaderActive(int) const override { return shaderActive; }
    void DestroyGpuProgramParameters(void*) override {}
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t) override { static_cast<RecordingBuffer*>(buffer)->writes++; }
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override { return declarations.GetVertexDeclaration(layout); }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
        int rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    // The discard is left as a mark on the surface itself, where a test can read it. Null is
    // ignored.
    void DiscardContents(RenderSurfaceBase* s) override { if (s) s->loadAction = 2; }
    // Slots at or past the colour count answer null, even if the setup's array still holds a
    // pointer there.
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override { return index < int(lastTargets.colorCount) ? lastTargets.color[index] : nullptr; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return lastTargets.depth; }
    int GetActiveRenderTargetCount() const override { return int(lastTargets.colorCount); }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RecordingSurface); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int) override { return !failSurfaces; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int) override { return !failSurfaces; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { calls.push_back("DestroyRenderSurfacePlatform"); }
    void UploadTexture2D(uint32_t, int, const uint8_t*, size_t, int, int, int, int, uint32_t, int) override {}
    void UploadTextureSubData2D(uint32_t, const uint8_t*, size_t, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(uint32_t, const uint8_t*, size_t, int, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(uint32_t, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(uint32_t) override {}
    bool RendersOutsidePlayerLoop() const override { return false; }
    // Sets the flag and does not count, so a single EndFrame leaves the frame however often it was
    // begun.
    void BeginFrame() override { m_InsideFrame = 1; }
    void EndFrame() override { m_InsideFrame = 0; }
    void PresentFrameBackEnd() override { calls.push_back("Present"); }
    bool IsValidState() override { return true; }
    void FinishCommands() override {}
    // Reports failure and leaves the caller's pixels untouched, as does ReadbackImage.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(int, int, int, int, int, uint8_t*) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReloadResources() override {}
    void SetRenderMarker(int kind) override { renderMarkers.push_back(kind); }
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        lastTargets = setup;
        ++setTargetsCount;
    }
    void BeginPluginEvent() override { calls.push_back("BeginPluginEvent"); }
    void EndPluginEvent() override { calls.push_back("EndPluginEvent"); }

    // The cast is unchecked. It holds as long as CreateDynamicVBO makes a RecordingDynamicVBO.
    RecordingDynamicVBO& Vbo() { return static_cast<RecordingDynamicVBO&>(GetDynamicVBO()); }
    size_t CountCalls(const std::string& name) const;

private:
    bool m_SRGB = false, m_Wire = false, m_ScissorOn = false;
    RectInt m_Viewport{}, m_Scissor{};
    RecordingSurface m_BackColor{}, m_BackDepth{};
};

// The host's rendering API as the host layer's hooks report it, and how often
// the device told the host it is up.
void SetHostRenderingAPIForTests(int api);
int GetHostGfxInitedCountForTests();
