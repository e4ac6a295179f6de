#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class GpuProgram;
class Mesh;
class ShaderPropertySheet;
struct RenderSurfaceBase;
namespace ShaderFX
{
class SubProgram;
struct ShaderPassState;
}

// Draws a mesh's sub-mesh (clamped to the last one) with the device's current
// state; nothing without buffers or indices.
void DrawMeshSubMeshes(uint32_t channels, Mesh& mesh, int subMeshIndex);
// The same under `matrix`; -1 draws every sub-mesh. The device's world matrix is kept.
void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int subMeshIndex, const Matrix4x4f& matrix, uint32_t transformType);

// A small mesh drawn from the device's dynamic vertex buffer on the devices
// that prefer that for short-lived geometry; elsewhere its first sub-mesh is
// drawn from its own buffers. Nothing without indices.
void DrawMeshThroughDynamicVBO(uint32_t channels, Mesh& mesh);

namespace Graphics
{
    // Draws with the pass the last Material.SetPass applied; logs and draws
    // nothing before a (successful) one.
    void DrawMeshNow(Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
    void DrawProcedural(int topology, int vertexCount, int instanceCount);
    void DrawProceduralIndirect(int topology, uint32_t bufferHandle, uint32_t argumentsOffset);
}

namespace GraphicsHelper
{
    enum ClearFlags : uint32_t
    {
        kClearColor = 1,
        kClearDepth = 2,
        kClearStencil = 4,
        kClearAll = 7,
    };
    // Clears the current target; within a viewport smaller than the target
    // (on devices whose clear ignores the viewport) by drawing a quad.
    void Clear(uint32_t flags, const float color[4], uint32_t stencil, ShaderFX::ShaderPassState& passContext, float depth = 1.0f);
    void DrawClearQuad(uint32_t flags, const float color[4], ShaderFX::ShaderPassState& passContext);

    // Each stage's parameter values for a pass, written one after another
    // into one buffer: a stage's program and the start and size of its block,
    // null and empty for the stages the pass does not use.
    struct StageParameters
    {
        const GpuProgram* programs[6] = {};
        const uint8_t* blocks[6] = {};
        size_t sizes[6] = {};
    };
    void PrepareShaderParameters(std::vector<uint8_t>& output, StageParameters& out, ShaderFX::SubProgram* const stages[6],
        const ShaderPropertySheet* sheet, const ShaderFX::ShaderPassState& passContext);
}

// A textured quad over the whole target (0..1 in x and y at depth 0.1).
void DrawFullTargetQuad(GfxDevice& device, uint32_t channels, bool flipV, const Rectf& uvRect);

// Script render buffers: a render texture's id and one of its surfaces.
struct ScriptRenderBuffer
{
    int32_t renderTextureID;
    RenderSurfaceBase* surface;
};
// The message of the argument exception Graphics.SetRenderTarget raises for
// these buffers, or null when they are usable.
const char* ValidateRenderBuffers(int count, const ScriptRenderBuffer* colors, const ScriptRenderBuffer* depth);
// Makes up to eight colour surfaces and an optional depth surface current,
// each surface's load and store actions taken into the setup (and cleared).
void SetRenderTargetsFromSurfaces(GfxDevice& device, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel,
    int cubeFace, int depthSlice, uint32_t flags);

// The immediate-mode GL matrix calls.
namespace GL
{
    void PushMatrix();
    void PopMatrix();
    void LoadIdentity();
    void LoadOrtho();
}
