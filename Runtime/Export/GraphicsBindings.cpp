// Bindings of the immediate draw calls: the GL matrix calls, clearing and
// drawing a mesh with the last applied pass.
#include "EngineBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/RenderLoops/CullingGroup.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
// The script primitive modes and the device topologies they draw as; -1: refused.
int DeviceTopologyOfMode(int32_t mode)
{
    // Topology 0 is a real value, triangles, so a refusal has to be negative, and GL_BeginInternal
    // tests for less than zero. Mode 7 gives 2, for instance, while 0, 3 and 6 lie in the gaps and
    // are refused like any other unlisted number.
    switch (mode)
    {
    case 1: return 3; // lines
    case 2: return 4; // line strip
    case 4: return 0; // triangles
    case 5: return 1; // triangle strip
    case 7: return 2; // quads
    default: return -1;
    }
}

// The script object's native culling group: destroyed once, the field cleared
// so that a second disposal finds nothing.
void DestroyCullingGroup(ScriptRuntime::Object* self)
{
    Binding::RaiseIfNull(self);
    // A reference to the first field behind the object header, so the assignment below changes the
    // script object itself. Deleting a null pointer does nothing, so a cleared field needs no
    // test.
    void*& native = *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize);
    delete static_cast<CullingGroup*>(native);
    native = nullptr;
}

// For arguments that may be of another kind: an object that is not a T gives null instead of an
// exception. Each caller decides what null means, such as no source texture or an error.
template <class T> T* EngineObjectOrNull(ScriptRuntime::Object* o) { return dynamic_object_cast<T>(static_cast<Object*>(Binding::CachedPtr(o))); }

// Reported to scripts so that they can split their batches; no call in these bindings checks a
// count against it.
constexpr int32_t kMaxDrawMeshInstanceCount = 1023;

// The script RenderBuffer: the render texture's instance ID (0 for the screen) and a surface.
struct RenderBufferRecord
{
    // Scripts hold this record by value, so its layout is shared with them. With 8-byte pointers
    // the ID is at byte 0 and the surface at 8, with four bytes of padding between.
    int32_t renderTextureInstanceID;
    RenderSurfaceBase* surface;
};

// Fills the script's copy of a colour or depth buffer record. The same record comes back later
// through Graphics_Internal_SetRTSimple, where LiveSurface compares it with what the texture holds
// by then.
void StoreRenderBuffer(ScriptRuntime::Object* self, void* out, bool color)
{
    RenderTexture& texture = Binding::EngineObjectOrRaise<RenderTexture>(self);
    RenderBufferRecord& record = Binding::ArgumentOrRaise(static_cast<RenderBufferRecord*>(out));
    // The texture is created on demand before its surfaces are read, since a surface pointer taken
    // before creation would not be the one that LiveSurface compares with later.
    if (!texture.IsCreated())
        texture.Create();
    record.renderTextureInstanceID = texture.GetInstanceID();
    record.surface = color ? texture.GetColorSurface() : texture.GetDepthSurface();
}

// A buffer's surface only when it is still what its render texture (or the
// screen) holds: script code can hand back any two words, and a stale or made-up
// surface address must never reach the device.
RenderSurfaceBase* LiveSurface(const RenderBufferRecord& buffer, bool color, RenderTexture** owner)
{
    *owner = nullptr;
    // Without this test a null record would match a texture whose own surface is null, and owner
    // would be set although there is no surface to use.
    if (buffer.surface == nullptr)
        return nullptr;
    // For the screen the only acceptable surface is the device's current back buffer, colour or
    // depth as asked. The owner stays null because no render texture is involved.
    if (buffer.renderTextureInstanceID == 0)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return nullptr;
        RenderSurfaceBase* screen = color ? device->GetBackBufferColorSurface() : device->GetBackBufferDepthSurface();
        return buffer.surface == screen ? screen : nullptr;
    }
    // An ID that leads to no object, or to one that is not a render texture, is refused like a
    // wrong surface.
    RenderTexture* texture = dynamic_object_cast<RenderTexture>(Object::IDToPointer(buffer.renderTextureInstanceID));
    if (texture == nullptr)
        return nullptr;
    RenderSurfaceBase* current = color ? texture->GetColorSurface() : texture->GetDepthSurface();
    // A texture that was released and created again can hold new surfaces, and a record taken
    // earlier then no longer matches. The script's pointer is only compared and never followed;
    // the pointer returned is the texture's own.
    if (buffer.surface != current)
        return nullptr;
    *owner = texture;
    return current;
}
} // namespace

namespace EngineBinding
{
void GL_PushMatrix() { GL::PushMatrix(); }
void GL_PopMatrix() { GL::PopMatrix(); }
void GL_LoadIdentity() { GL::LoadIdentity(); }
void GL_LoadOrtho() { GL::LoadOrtho(); }

void GL_InvalidateState()
{
    // The push and pop bracket the invalidation, so the matrices in force before it are restored
    // afterwards. They stay paired even when there is no device.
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
    // Stands in when the script passes no colour, which gives black with zero alpha. With
    // clearDepth alone the flags hold depth and stencil but not colour.
    const float black[4] = { 0, 0, 0, 0 };
    GraphicsHelper::Clear(flags, color != nullptr ? color : black, 0, ShaderFX::GetShaderPassState(), depth);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptRuntime::Object* mesh, int32_t subMeshIndex, Matrix4x4f* matrix)
{
    // A missing mesh raises, whereas a missing matrix only means that the mesh is drawn with the
    // identity.
    Mesh& m = Binding::EngineObjectOrRaise<Mesh>(mesh);
    Graphics::DrawMeshNow(m, matrix != nullptr ? *matrix : Matrix4x4f::identity, subMeshIndex);
}

void GL_Vertex3(float x, float y, float z)
{
    // Without a device the vertex is dropped silently, as in the other immediate calls. Vertices
    // belong between GL_BeginInternal and GL_End.
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateVertex(x, y, z);
}
void GL_TexCoord2(float x, float y)
{
    // Sets the coordinate for all texture units at once, whereas GL_MultiTexCoord2 sets the one
    // unit named. Scripts give two components here, so the third is 0.
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordAll(x, y, 0.0f);
}
void GL_MultiTexCoord2(int32_t unit, float x, float y)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(unit, x, y, 0.0f);
}
void GL_BeginInternal(int32_t mode)
{
    // The mode is tested before the device is asked for, so a bad mode raises even when there is
    // no device.
    const int topology = DeviceTopologyOfMode(mode);
    if (topology < 0)
        Binding::RaiseVororException("Invalid mode for GL.Begin");
    // The device gets the result of the last pass that was set, so a material pass has to be
    // applied before the script begins its primitives.
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateBegin(topology, GetLastSetPassRecord().result);
}
void GL_End()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateEnd();
}
void GL_INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4f* matrix)
{
    const Matrix4x4f& projection = Binding::ArgumentOrRaise(matrix);
    if (GfxDevice* device = GetGfxDevice())
    {
        // The combined view-projection matrix depends on the projection, so it is updated after
        // the new one is set. In the other order it would still be built from the old projection.
        device->SetProjectionMatrix(projection);
        device->UpdateViewProjectionMatrix();
    }
}
void GL_ClearWithSkybox(bool clearDepth, ScriptRuntime::Object* camera)
{
    ::ClearWithSkybox(clearDepth, dynamic_object_cast<Camera>(static_cast<Object*>(Binding::CachedPtr(camera))));
}

void GL_INTERNAL_CALL_GetGPUProjectionMatrix(Matrix4x4f* projection, bool renderIntoTexture, Matrix4x4f* out)
{
    // Works on a copy: the script's input stays unchanged, and out may even be the same matrix as
    // projection. Without a device the copy is returned as it came.
    Matrix4x4f m = Binding::ArgumentOrRaise(projection);
    Matrix4x4f& result = Binding::ArgumentOrRaise(out);
    if (GfxDevice* device = GetRealGfxDevice())
        device->CalculateDeviceProjectionMatrix(m, GetGraphicsCaps().usesOpenGLClipSpace, renderIntoTexture);
    result = m;
}

int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount() { return kMaxDrawMeshInstanceCount; }

void Graphics_ClearRandomWriteTargets()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ClearRandomWriteTargets();
}

void Graphics_Internal_SetNullRT() { RenderTexture::SetActive(nullptr, 0, -1, 0, 0); }

void Graphics_Blit(ScriptRuntime::Object* source, ScriptRuntime::Object* destination)
{
    Texture* from = EngineObjectOrNull<Texture>(source);
    RenderTexture* to = EngineObjectOrNull<RenderTexture>(destination);
    // Compared as Texture pointers because the two arguments have different types. Copying a
    // texture onto itself would read and write the same image, so nothing is done; two nulls
    // compare equal as well and also return here.
    if (static_cast<Texture*>(to) == from)
        return;
    if (from == nullptr)
    {
        // Only the target changes: nothing to copy.
        RenderTexture::SetActive(to, 0, -1, 0, 0);
        return;
    }
    ImageBlit::BlitCopy(from, to);
}

void Graphics_Internal_BlitMaterial(ScriptRuntime::Object* source, ScriptRuntime::Object* destination, ScriptRuntime::Object* material, int32_t pass,
                                    bool setRenderTarget)
{
    Material* mat = EngineObjectOrNull<Material>(material);
    // A missing material raises, and the code below relies on that raise not returning, since it
    // goes on to dereference mat.
    if (mat == nullptr)
        Scripting::RaiseArgumentException("material is null");
    const int passCount = mat->GetPassCount();
    // -1 is let through as a special value; any other number must name an existing pass. With 2
    // passes, -1, 0 and 1 go on, while 2 and -2 are logged as errors and nothing is drawn. Unlike
    // a missing material, this raises no exception.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        LogFormat(kLogModeError, 0, "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, mat->GetName(), passCount);
        return;
    }
    ImageBlit::Blit(EngineObjectOrNull<Texture>(source), EngineObjectOrNull<RenderTexture>(destination), 0, *mat, pass,
                    setRenderTarget ? uint32_t(kBlitSetRenderTarget) : 0u);
}

void Graphics_Internal_BlitMultiTap(ScriptRuntime::Object* source, ScriptRuntime::Object* destination, ScriptRuntime::Object* material,
                                    ScriptRuntime::Array* offsets)
{
    Material* mat = EngineObjectOrNull<Material>(material);
    if (mat == nullptr)
        Scripting::RaiseArgumentException("material is null");
    // Vector2 elements: two packed floats, as Vector2f.
    const int32_t count = ScriptRuntime::GetArrayLength(offsets);
    // The offsets are read in place from the script array without a copy, so the array has to stay
    // alive and unchanged until BlitMultiTap returns. An empty array gives a null pointer with a
    // count of 0.
    const auto* taps = count > 0 ? static_cast<const Vector2f*>(ScriptRuntime::ArrayData(offsets)) : nullptr;
    ImageBlit::BlitMultiTap(EngineObjectOrNull<Texture>(source), EngineObjectOrNull<RenderTexture>(destination), 0, *mat, count, taps);
}

void Graphics_DrawProceduralIndirect(int32_t topology, ScriptRuntime::Object* bufferWithArgs, int32_t argsOffset)
{
    const auto* buffer = static_cast<const ComputeBuffer*>(Binding::CachedPtr(bufferWithArgs));
    // A missing buffer is logged and the draw skipped, whereas a negative offset raises.
    if (buffer == nullptr)
    {
        LogFormat(kLogModeError, 0, "Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    // Tested while the value is still signed: the cast below would turn -4 into 4294967292, an
    // offset far outside the buffer.
    if (argsOffset < 0)
        Scripting::RaiseArgumentException("argsOffset must not be negative");
    Graphics::DrawProceduralIndirect(topology, buffer->GetBufferID(), uint32_t(argsOffset));
}

void RenderTexture_GetColorBuffer(ScriptRuntime::Object* self, void* out) { StoreRenderBuffer(self, out, true); }
void RenderTexture_GetDepthBuffer(ScriptRuntime::Object* self, void* out) { StoreRenderBuffer(self, out, false); }

void Graphics_Internal_SetRTSimple(void* color, void* depth, int32_t mipLevel, int32_t face, int32_t depthSlice)
{
    const RenderBufferRecord& colorRecord = Binding::ArgumentOrRaise(static_cast<const RenderBufferRecord*>(color));
    const RenderBufferRecord& depthRecord = Binding::ArgumentOrRaise(static_cast<const RenderBufferRecord*>(depth));
    RenderTexture* depthTexture = nullptr;
    // Depth is looked up before colour, so when both records are bad the script sees the message
    // about depth.
    RenderSurfaceBase* depthSurface = LiveSurface(depthRecord, false, &depthTexture);
    if (depthSurface == nullptr)
        Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with bad depth RenderBuffer.");
    RenderTexture* colorTexture = nullptr;
    RenderSurfaceBase* colorSurface = LiveSurface(colorRecord, true, &colorTexture);
    if (colorSurface == nullptr)
        Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with bad color RenderBuffer.");
    // Colour and depth must both come from the screen or both from render textures. The test
    // compares only that origin, so surfaces of two different render textures pass it.
    if (colorSurface->isBackBuffer != depthSurface->isBackBuffer)
        Scripting::RaiseArgumentException(colorSurface->isBackBuffer
                                              ? "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"
                                              : "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture");
    // Binds exactly one colour surface. Its owning texture goes along, and is null when the
    // surface is the screen's; the owner of the depth surface is not passed on.
    RenderTexture::SetActiveSurfaces(1, &colorSurface, depthSurface, &colorTexture, mipLevel, face, depthSlice, 0);
}

// Gizmos are not drawn in this player.
void Gizmos_INTERNAL_CALL_DrawLine(Vector3f*, Vector3f*) {}
void Gizmos_INTERNAL_CALL_DrawWireSphere(Vector3f*, float) {}
void Gizmos_INTERNAL_CALL_DrawSphere(Vector3f*, float) {}
void Gizmos_INTERNAL_set_color(float*) {}

void CullingGroup_Dispose(ScriptRuntime::Object* self) { DestroyCullingGroup(self); }
// Logs the missed disposal as an error and then destroys the group just as CullingGroup_Dispose
// does, so the native object is still released.
void CullingGroup_FinalizerFailure(ScriptRuntime::Object* self)
{
    DebugLogMessage("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.", 0,
                    "", 0, kLogModeError);
    DestroyCullingGroup(self);
}
} // namespace EngineBinding
