// Bindings of the immediate draw calls: the GL matrix calls, clearing and
// drawing a mesh with the last applied pass.
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace EngineBinding
{
void GL_PushMatrix() { GL::PushMatrix(); }
void GL_PopMatrix() { GL::PopMatrix(); }
void GL_LoadIdentity() { GL::LoadIdentity(); }
void GL_LoadOrtho() { GL::LoadOrtho(); }

void GL_InvalidateState()
{
    GL::PushMatrix();
    if (GfxDevice* device = GetGfxDevice())
        device->InvalidateState();
    GL::PopMatrix();
}

void GL_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, float* color, float depth)
{
    // Depth clears take the stencil with them.
    const uint32_t flags = (clearColor ? uint32_t(GraphicsHelper::kClearColor) : 0u) |
                           (clearDepth ? uint32_t(GraphicsHelper::kClearDepth | GraphicsHelper::kClearStencil) : 0u);
    const float black[4] = { 0, 0, 0, 0 };
    GraphicsHelper::Clear(flags, color != nullptr ? color : black, 0, ShaderFX::GetShaderPassState(), depth);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptRuntime::Object* mesh, int32_t subMeshIndex, Matrix4x4f* matrix)
{
    Mesh& m = Binding::EngineObjectOrRaise<Mesh>(mesh);
    Graphics::DrawMeshNow(m, matrix != nullptr ? *matrix : Matrix4x4f::identity, subMeshIndex);
}
} // namespace EngineBinding
