/*
 * Turns mesh, procedural, clear and render target requests into calls on the current graphics
 * device, and where a function looks the device up itself, a null device makes the request a
 * no-op. Mesh draws with a matrix go through DrawMeshWithMatrix down to DrawMeshSubMeshes, which
 * fetches the buffers and issues the draw. The world, view and projection matrices are shared
 * device state: the mesh draws and the clear quad put back what they replace, while the GL loaders
 * leave their matrices in place. An immediate mesh draw also depends on the last recorded material
 * pass, so that pass has to be set first.
 */
#include "Runtime/Graphics/GraphicsDraw.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderProgram.h"

// Draws one sub-mesh with whatever shaders and matrices the device already holds. Nothing is drawn
// if the mesh can't supply buffers for `channels`.
void DrawMeshSubMeshes(uint32_t channels, Mesh& mesh, int subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    MeshBuffers buffers;
    if (device == nullptr || !mesh.GetMeshBuffers(buffers, channels, nullptr))
        return;
    // At least 1, so that `count - 1` can't wrap around for a mesh without sub-meshes.
    const uint32_t count = std::max(mesh.GetSubMeshCount(), 1u);
    // An index past the end draws the last sub-mesh: with 3 sub-meshes, index 7 becomes 2. A
    // negative index turns into a huge unsigned value and is clamped to the last one too.
    const uint32_t sub = std::min(uint32_t(subMeshIndex), count - 1);
    // An active hull or domain shader changes which index range the mesh is asked for, so the
    // shaders must be bound before this call.
    const bool tessellated = device->IsShaderActive(kShaderHull) || device->IsShaderActive(kShaderDomain);
    const SubMeshDrawRange range = mesh.GetSubMeshDrawRange(sub, tessellated);
    if (range.indexCount == 0)
        return;
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, channels);
}

// Draws with `matrix` as the world matrix and then restores the previous one. A `subMeshIndex` of
// -1 draws each sub-mesh in turn; other values go to DrawMeshSubMeshes, which clamps them.
void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int subMeshIndex, const Matrix4x4f& matrix, uint32_t transformType)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f saved = device->GetWorldMatrix();
    device->SetWorldMatrixAndType(matrix, transformType);
    if (subMeshIndex == -1)
    {
        // The loop uses the real count, so a mesh with no sub-meshes draws nothing here.
        for (uint32_t i = 0, n = mesh.GetSubMeshCount(); i < n; ++i)
            DrawMeshSubMeshes(channels, mesh, int(i));
    }
    else
        DrawMeshSubMeshes(channels, mesh, subMeshIndex);
    device->SetWorldMatrix(saved);
}

// Copies the mesh's vertices and indices into the device's dynamic buffer and draws them as one
// triangle list. This happens just for two renderers and a single-stream mesh; otherwise sub-mesh
// 0 is drawn from the mesh's own buffers.
void DrawMeshThroughDynamicVBO(uint32_t channels, Mesh& mesh)
{
    GfxDevice* device = GetGfxDevice();
    const SharedMeshData& data = mesh.GetSharedMeshData();
    const uint32_t indexCount = data.GetIndexCount();
    if (device == nullptr || indexCount == 0)
        return;
    constexpr int kDynamicGeometryRenderers[2] = { kGfxRendererMetal, 18 };
    const int renderer = device->GetRenderer();
    const VertexData& vertices = data.m_VertexData;
    const StreamInfo& stream = vertices.GetStream(0);
    // The copy takes the mesh's first stream as stored: a mesh spread over
    // several streams draws from its own buffers instead.
    const bool dynamic = (renderer == kDynamicGeometryRenderers[0] || renderer == kDynamicGeometryRenderers[1]) &&
                         stream.channelMask == vertices.GetChannelMask() && stream.stride != 0;
    // On the dynamic path only the vertex declaration is used from these buffers; the geometry
    // comes from the mapped chunk.
    MeshBuffers buffers;
    if (!dynamic || !mesh.GetMeshBuffers(buffers, channels, nullptr))
    {
        DrawMeshSubMeshes(channels, mesh, 0);
        return;
    }
    const uint32_t vertexCount = vertices.GetVertexCount();
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // If no chunk can be mapped the draw is dropped, with no fallback to the mesh's buffers.
    if (!vbo.MapChunk(stream.stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // Vertices are copied whole, stride included: 100 vertices of 32 bytes take 3200 bytes,
    // starting at the stream's offset.
    std::memcpy(chunk.vertexPtr, vertices.GetData() + stream.offset, size_t(vertexCount) * stream.stride);
    // Indices are 16-bit, so 300 of them take 600 bytes.
    std::memcpy(chunk.indexPtr, data.GetIndices(), size_t(indexCount) * 2);
    // The chunk is unmapped with the counts actually written before it is drawn.
    vbo.UnmapChunk(chunk, vertexCount, indexCount);
    vbo.DrawChunk(chunk, channels, vertices.GetChannelMask(), buffers.declaration, nullptr, 0);
}

// Appends the parameter values of up to six shader stages to `output` and records each stage's
// program, block pointer and size in `out`. Stages without a program or layout keep their default
// entries. The pointers lead into `output`, so they hold only until that vector grows again or is
// destroyed.
void GraphicsHelper::PrepareShaderParameters(std::vector<uint8_t>& output, StageParameters& out, ShaderFX::SubProgram* const stages[6],
    const ShaderPropertySheet* sheet, const ShaderFX::ShaderPassState& passContext)
{
    out = StageParameters();
    size_t starts[6] = {};
    const GfxDevice* device = GetGfxDevice();
    for (int s = 0; s < 6; ++s)
    {
        const GpuProgram* program = stages[s] != nullptr ? stages[s]->gpuProgram : nullptr;
        const GpuProgramParamLayout* layout = program != nullptr ? program->GetParamLayout() : nullptr;
        // Kept as an offset because a later stage may reallocate the vector. If `output` already
        // holds 16 bytes and stage 0 writes 64, stage 0 starts at 16 and stage 1 at 80.
        starts[s] = output.size();
        if (layout == nullptr)
            continue;
        out.programs[s] = program;
        WriteValuesFromSheets(*layout, sheet, passContext.globals, device, output);
        out.sizes[s] = output.size() - starts[s];
    }
    // The buffer has stopped growing: offsets become pointers.
    for (int s = 0; s < 6; ++s)
        if (out.programs[s] != nullptr)
            out.blocks[s] = output.data() + starts[s];
}

namespace Graphics
{
    // Draws a mesh at once with the material pass applied last, whose result doubles as the vertex
    // channel mask. The draw is refused with a logged error if no pass was set, its shader no
    // longer exists, or the pass failed with -1.
    void DrawMeshNow(Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
    {
        const LastSetPassRecord& last = GetLastSetPassRecord();
        if (last.shaderInstanceID == 0 || Object::IDToPointer(last.shaderInstanceID) == nullptr)
        {
            LogFormat(kLogModeError, 0, "DrawMesh requires material.SetPass before!");
            return;
        }
        if (last.result == -1)
        {
            LogFormat(kLogModeError, 0, "DrawMesh requires a successful material.SetPass before!");
            return;
        }
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        const Matrix4x4f savedView = device->GetViewMatrix();
        // With a current camera the mesh is seen through that camera; without one the device's
        // present view matrix stays in use.
        if (Camera* camera = GetCameraRegistry().GetCurrentCamera())
            device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        DrawMeshWithMatrix(uint32_t(last.result), mesh, subMeshIndex, matrix, 1);
        device->SetViewMatrix(savedView);
    }

    void DrawProcedural(int topology, int vertexCount, int instanceCount)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        // A single instance needs no instancing support, so only counts above 1 are refused.
        if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
        {
            LogFormat(kLogModeError, 0, "Can't do instanced Graphics.DrawProcedural");
            return;
        }
        device->DrawNullGeometry(topology, vertexCount, instanceCount);
        device->GetFrameStats().AddDrawRange(vertexCount, vertexCount, instanceCount, true);
    }

    // Draws with counts read from a GPU buffer at `argumentsOffset`. It needs both instancing and
    // indirect argument support, and handle 0 is rejected as invalid.
    void DrawProceduralIndirect(int topology, uint32_t bufferHandle, uint32_t argumentsOffset)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        if (!GetGraphicsCaps().hasInstancing || !GetGraphicsCaps().hasIndirectArguments)
        {
            LogFormat(kLogModeError, 0, "Can't do indirect Graphics.DrawProcedural");
            return;
        }
        if (bufferHandle == 0)
        {
            LogFormat(kLogModeError, 0, "Graphics.DrawProceduralIndirect with invalid buffer");
            return;
        }
        device->DrawNullGeometryIndirect(topology, bufferHandle, argumentsOffset);
        // The real counts sit in the buffer and aren't known here, so the statistics record one of
        // each.
        device->GetFrameStats().AddDrawRange(1, 1, 1, true);
    }
}

namespace GraphicsHelper
{
    // Clears through the device where possible and with a drawn quad otherwise. On devices whose
    // clear ignores the viewport, the quad is used as soon as the viewport differs from the full
    // target.
    void Clear(uint32_t flags, const float color[4], uint32_t stencil, ShaderFX::ShaderPassState& passContext, float depth)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (!caps.clearHonoursViewport)
        {
            const RectInt viewport = device->GetViewport();
            // The target size is scaled to the bound mip level before comparing: a width of 1024
            // at mip 3 gives 128. The minimum of 1 covers small mips, where 4 >> 3 would give 0.
            const int shift = device->GetActiveMipLevel();
            const int width = std::max(device->GetCurrentTargetWidth() >> shift, 1);
            const int height = std::max(device->GetCurrentTargetHeight() >> shift, 1);
            if (viewport.x != 0 || viewport.y != 0 || viewport.width != width || viewport.height != height)
            {
                DrawClearQuad(flags, color, passContext);
                return;
            }
        }
        else if (caps.alwaysClearWithQuad)
        {
            DrawClearQuad(flags, color, passContext);
            return;
        }
        device->Clear(flags, color, depth, stencil);
    }

    // Draws a unit quad in `color` with one pass of the clear shader. The checks come before the
    // matrices are pushed, so an early return leaves the matrix stack balanced.
    void DrawClearQuad(uint32_t flags, const float color[4], ShaderFX::ShaderPassState& passContext)
    {
        GfxDevice* device = GetGfxDevice();
        Shader* shader = Shader::GetClearShader();
        const ShaderFX::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (device == nullptr || runtime == nullptr || runtime->activeSubShader < 0 || size_t(runtime->activeSubShader) >= runtime->subShaders.size())
            return;
        ShaderFX::SubShader& sub = *runtime->subShaders[size_t(runtime->activeSubShader)];
        // The low three bits of `flags` pick the pass, 5 selecting pass 5, so the sub-shader must
        // have exactly eight.
        if (sub.GetPassCount() != 8)
            return;
        PushDeviceMatrices(*device);
        Matrix4x4f ortho;
        ortho.SetOrtho(0, 1, 0, 1, -1, 100);
        device->SetProjectionMatrix(ortho);
        // With an identity view and a 0 to 1 projection, the corners below span the whole
        // viewport.
        device->SetViewMatrix(Matrix4x4f::identity);
        const int channels = sub.passes[flags & 7]->Apply(0, nullptr, passContext, shader->GetInstanceID());
        const bool wire = device->GetWireframe();
        // Wireframe would draw just the quad's edges, so it is off for this draw and restored
        // afterwards.
        device->SetWireframe(false);
        device->ImmediateBegin(kPrimitiveQuads, channels < 0 ? 0 : channels);
        device->ImmediateColor(color[0], color[1], color[2], color[3]);
        device->ImmediateVertex(0, 0, -100);
        device->ImmediateVertex(0, 1, -100);
        device->ImmediateVertex(1, 1, -100);
        device->ImmediateVertex(1, 0, -100);
        device->ImmediateEnd();
        device->SetWireframe(wire);
        PopDeviceMatrices(*device);
    }
}

void DrawFullTargetQuad(GfxDevice& device, uint32_t channels, bool flipV, const Rectf& uvRect)
{
    const float left = uvRect.x, right = uvRect.x + uvRect.width;
    float bottom = uvRect.y, top = uvRect.y + uvRect.height;
    if (flipV)
        std::swap(bottom, top);
    device.ImmediateBegin(kPrimitiveQuads, int(channels));
    device.ImmediateColor(1, 1, 1, 1);
    // Each row holds u, v, x, y.
    const float corners[4][4] = { { left, bottom, 0, 0 }, { left, top, 0, 1 }, { right, top, 1, 1 }, { right, bottom, 1, 0 } };
    for (const auto& c : corners)
    {
        device.ImmediateTexCoordAll(c[0], c[1], 0);
        device.ImmediateVertex(c[2], c[3], 0.1f);
    }
    device.ImmediateEnd();
}

// Returns the message for the first problem found, or null if the set can be bound. Depth is
// required, and colour and depth surfaces must all be from the screen or all from textures.
// Entries beyond kMaxColorTargets aren't looked at, matching the clamp in
// SetRenderTargetsFromSurfaces.
const char* ValidateRenderBuffers(int count, const ScriptRenderBuffer* colors, const ScriptRenderBuffer* depth)
{
    if (count <= 0 || colors == nullptr)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    if (depth == nullptr || depth->surface == nullptr)
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    for (int i = 0; i < std::min(count, int(kMaxColorTargets)); ++i)
    {
        const RenderSurfaceBase* s = colors[i].surface;
        if (s == nullptr)
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        if (colors[0].surface != nullptr && s->isBackBuffer != colors[0].surface->isBackBuffer)
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
        if (s->isBackBuffer != depth->surface->isBackBuffer)
            return s->isBackBuffer ? "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"
                                   : "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
    }
    return nullptr;
}

// Binds the surfaces as the device's render targets. Null entries are passed on as they are, and a
// negative mip level counts as 0.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel,
    int cubeFace, int depthSlice, uint32_t flags)
{
    RenderTargetSetup setup{};
    const int n = std::clamp(count, 0, int(kMaxColorTargets));
    for (int i = 0; i < n; ++i)
    {
        setup.color[i] = colors[i];
        if (colors[i] != nullptr)
        {
            setup.colorLoadAction[i] = colors[i]->loadAction;
            // A load action applies to one binding: it is moved into the setup and reset on the
            // surface, so binding the same surface again uses 0 unless it is set anew.
            colors[i]->loadAction = 0;
        }
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        depth->loadAction = 0;
    }
    setup.colorCount = uint32_t(n);
    setup.mipLevel = uint32_t(std::max(mipLevel, 0));
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}

namespace GL
{
    // Saves the device matrices; pair it with PopMatrix to undo what LoadIdentity or LoadOrtho
    // change in between.
    void PushMatrix()
    {
        if (GfxDevice* device = GetGfxDevice())
            PushDeviceMatrices(*device);
    }

    void PopMatrix()
    {
        if (GfxDevice* device = GetGfxDevice())
            PopDeviceMatrices(*device);
    }

    // Resets the view matrix alone; the projection stays as it was.
    void LoadIdentity()
    {
        if (GfxDevice* device = GetGfxDevice())
            device->SetViewMatrix(Matrix4x4f::identity);
    }

    // Replaces both projection and view so that x and y from 0 to 1 cover the viewport. Nothing is
    // saved here, so call PushMatrix first if the old matrices are still needed.
    void LoadOrtho()
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        Matrix4x4f ortho;
        ortho.SetOrtho(0, 1, 0, 1, -1, 100);
        device->SetProjectionMatrix(ortho);
        device->SetViewMatrix(Matrix4x4f::identity);
    }
}
