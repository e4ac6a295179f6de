/*
 * Carries script calls for compute buffers, gizmos, immediate drawing, blits, culling events and
 * render pipelines to the engine, and registers those classes with the script runtime. Most
 * methods only forward, passing structs by address; the logic sits in buffer lifetime, event
 * delivery and the pipeline manager. For a pipeline, DoRenderLoop_Internal has PrepareInstance
 * settle which source and instance are active, then calls the instance with a context wrapping the
 * engine's loop pointer. The active pair lives in two static fields, which CleanupRenderPipeline
 * releases and clears together. DefineGraphicsApi ties the C++ members to their script names and
 * signatures.
 */
#include "scripts/engine/EngineGraphicsApi.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
// Classes of static members only.
struct StaticHolder : ScriptRuntime::Object
{
};
// Has no enumerators because it only gives DefineEnum a C++ type with a 32-bit base; the names and
// values are supplied at registration.
enum ComputeBufferTypeTag : int32_t
{
};

// Used both to register the pipeline interfaces and to find them again in InterfaceMethod, so the
// two uses have to agree.
const char* kRendering = "VororEngine.Experimental.Rendering";

// Finds an interface method by name and parameter count. The names and counts passed in must match
// the AbstractMethod entries in DefineGraphicsApi: RenderCameras, for example, is looked up with 2
// and registered with two parameter types. The lookup is repeated on each call, as nothing is
// cached here.
const ScriptRuntime::Method* InterfaceMethod(const char* interfaceName, const char* method, int params)
{
    return ScriptRuntime::FindMethod(EngineApiClass(kRendering, interfaceName), method, params);
}
} // namespace

// Stays 0 until the class constructor asks the engine for the limit, after which the stored number
// is used.
int32_t Graphics::s_MaxDrawMeshInstanceCount = 0;
// The source and the instance it made belong together: when PrepareInstance switches away from a
// source, the cleanup drops both, so an instance does not outlive its source here.
ScriptRuntime::Object* RenderPipelineManager::s_ActiveSource = nullptr;
ScriptRuntime::Object* RenderPipelineManager::s_ActiveInstance = nullptr;

// ---- compute buffer ----------------------------------------------------------

void ComputeBuffer::Constructor(int32_t count, int32_t stride, int32_t type)
{
    // Both checks come before the engine call, so a rejected size allocates nothing. A count of 0
    // raises, while a stride of 0 passes, because only negative strides are refused.
    if (count <= 0)
        ThrowArgumentException("count", "Attempting to create a zero length compute buffer");
    if (stride < 0)
        ThrowArgumentException("stride", "Attempting to create a compute buffer with a negative stride");
    // The engine call is given the object itself and returns no handle, so the pointer field is
    // put into a known state first.
    m_NativePtr = nullptr;
    EngineCall::ComputeBuffer_InitBuffer(this, count, stride, type);
}

void ComputeBuffer::Dispose(bool disposing)
{
    // `disposing` tells the two callers apart: true from an explicit Dispose, false from the
    // finalizer. The explicit path destroys the native buffer. The finalizer path only logs a
    // warning, and only if the pointer is still set, so a buffer that was disposed earlier stays
    // quiet.
    if (disposing)
        EngineCall::ComputeBuffer_DestroyBuffer(this);
    else if (m_NativePtr != nullptr)
        DebugApi::LogWarning(ScriptRuntime::NewString("GarbageCollector disposing of ComputeBuffer. Please use ComputeBuffer.Release() or "
                                                      ".Dispose() to manually release the buffer."));
    // Cleared after the destroy call, which receives this object. A null pointer is also how
    // SetRandomWriteTarget recognises a disposed buffer.
    m_NativePtr = nullptr;
}

void ComputeBuffer::Dispose()
{
    Dispose(true);
    // Comes after the release, so if Dispose(true) raises, the finalizer stays registered and can
    // still give its warning.
    ScriptRuntime::SuppressFinalize(this);
}

void ComputeBuffer::Finalize() { Dispose(false); }

void ComputeBuffer::SetData(ScriptRuntime::Array* data)
{
    // The class is read from the array object on the next line, so a null array has to raise here.
    RequireObject(data);
    // The size comes from the array's runtime class, not from the buffer's stride: a float[] gives
    // 4 whatever stride the buffer was created with.
    const int32_t elementSize = ScriptRuntime::GetClassElementSize(ScriptRuntime::GetObjectClass(data));
    EngineCall::ComputeBuffer_InternalSetData(this, data, elementSize);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, int32_t destinationOffset)
{
    EngineCall::ComputeBuffer_CopyCount(source, destination, destinationOffset);
}

// ---- gizmos and GL ---------------------------------------------------------------

void Gizmos::DrawLine(Vector3 from, Vector3 to) { EngineCall::Gizmos_INTERNAL_CALL_DrawLine(&from, &to); }
// Structs are passed by address and scalars by value. The address is that of this function's own
// parameter copy, so it is valid only until the engine call returns.
void Gizmos::DrawWireSphere(Vector3 center, float radius) { EngineCall::Gizmos_INTERNAL_CALL_DrawWireSphere(&center, radius); }
void Gizmos::DrawSphere(Vector3 center, float radius) { EngineCall::Gizmos_INTERNAL_CALL_DrawSphere(&center, radius); }
void Gizmos::set_color(Color value) { EngineCall::Gizmos_INTERNAL_set_color(&value); }

void GL::Vertex3(float x, float y, float z) { EngineCall::GL_Vertex3(x, y, z); }
void GL::TexCoord2(float x, float y) { EngineCall::GL_TexCoord2(x, y); }
void GL::MultiTexCoord2(int32_t unit, float x, float y) { EngineCall::GL_MultiTexCoord2(unit, x, y); }
void GL::Begin(int32_t mode) { EngineCall::GL_BeginInternal(mode); }
void GL::End() { EngineCall::GL_End(); }
void GL::PushMatrix() { EngineCall::GL_PushMatrix(); }
void GL::PopMatrix() { EngineCall::GL_PopMatrix(); }
void GL::LoadIdentity() { EngineCall::GL_LoadIdentity(); }
void GL::LoadOrtho() { EngineCall::GL_LoadOrtho(); }
void GL::LoadProjectionMatrix(Matrix4x4 matrix) { EngineCall::GL_INTERNAL_CALL_LoadProjectionMatrix(&matrix); }

Matrix4x4 GL::GetGPUProjectionMatrix(Matrix4x4 projection, bool renderIntoTexture)
{
    // The engine writes the answer through the last pointer; starting from zero keeps the returned
    // matrix defined even if nothing is written.
    Matrix4x4 result{};
    EngineCall::GL_INTERNAL_CALL_GetGPUProjectionMatrix(&projection, renderIntoTexture, &result);
    return result;
}

void GL::Internal_Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    EngineCall::GL_INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, &backgroundColor, depth);
}
void GL::ClearWithSkybox(bool clearDepth, Object* camera) { EngineCall::GL_ClearWithSkybox(clearDepth, camera); }
void GL::InvalidateState() { EngineCall::GL_InvalidateState(); }

// ---- graphics ----------------------------------------------------------------------

void Graphics::ClassConstructor() { s_MaxDrawMeshInstanceCount = EngineCall::Graphics_Internal_GetMaxDrawMeshInstanceCount(); }

void Graphics::Blit(Texture* source, RenderTexture* destination) { EngineCall::Graphics_Blit(source, destination); }
// The material form uses a different engine call from the plain copy above; `pass` is handed on
// without a range check.
void Graphics::Blit(Texture* source, RenderTexture* destination, Object* material, int32_t pass)
{
    EngineCall::Graphics_Internal_BlitMaterial(source, destination, material, pass, true);
}
void Graphics::BlitMultiTap(Texture* source, RenderTexture* destination, Object* material, ScriptRuntime::Array* offsets)
{
    EngineCall::Graphics_Internal_BlitMultiTap(source, destination, material, offsets);
}

void Graphics::SetRenderTarget(RenderTexture* rt, int32_t mipLevel, int32_t face, int32_t depthSlice)
{
    // Tests for a living object, not just for null, so a destroyed texture also selects the null
    // target. In that case mipLevel, face and depthSlice are ignored.
    if (!ObjectIsAlive(rt))
    {
        EngineCall::Graphics_Internal_SetNullRT();
        return;
    }
    // The engine binds colour and depth as separate buffers, so both are fetched from the same
    // texture first. They are small local descriptors, needed only until Internal_SetRTSimple
    // returns.
    RenderBuffer color{}, depth{};
    EngineCall::RenderTexture_GetColorBuffer(rt, &color);
    EngineCall::RenderTexture_GetDepthBuffer(rt, &depth);
    EngineCall::Graphics_Internal_SetRTSimple(&color, &depth, mipLevel, face, depthSlice);
}

void Graphics::DrawMeshNow(Object* mesh, Matrix4x4 matrix, int32_t materialIndex)
{
    // The engine takes the material index before the matrix, the reverse of this method's own
    // order.
    EngineCall::Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(mesh, materialIndex, &matrix);
}

void Graphics::DrawProceduralIndirect(int32_t topology, ComputeBuffer* bufferWithArgs, int32_t argsOffset)
{
    EngineCall::Graphics_DrawProceduralIndirect(topology, bufferWithArgs, argsOffset);
}

void Graphics::SetRandomWriteTarget(int32_t index, ComputeBuffer* buffer, bool preserveCounterValue)
{
    // The null test must come before m_NativePtr is read. The two cases raise different errors: a
    // missing buffer is a null argument, a disposed one an object-disposed error. Both name "uav",
    // the parameter name that scripts see, and not the C++ name `buffer`.
    if (buffer == nullptr)
        ThrowArgumentNull("uav");
    if (buffer->m_NativePtr == nullptr)
        ThrowObjectDisposed("uav");
    EngineCall::Graphics_Internal_SetRandomWriteTargetBuffer(index, buffer, preserveCounterValue);
}

void Graphics::ClearRandomWriteTargets() { EngineCall::Graphics_ClearRandomWriteTargets(); }

// ---- culling group and context menu ---------------------------------------------------------

void CullingGroup::Dispose() { EngineCall::CullingGroup_Dispose(this); }

void CullingGroup::Finalize()
{
    // Reports to the engine only when the native pointer is still set, meaning the group reached
    // the finalizer with its native side attached.
    if (m_NativePtr != nullptr)
        EngineCall::CullingGroup_FinalizerFailure(this);
}

// Delivers a batch of state changes to the script handler, one call per record and in array order;
// a count of 2 calls it with records[0] and then records[1].
void CullingGroup::SendEvents(CullingGroup* group, void* events, int32_t count)
{
    RequireObject(group);
    // With no handler or no records there is nothing to deliver, so this returns before `events`
    // is checked. A null `events` is therefore accepted when count is 0, but raises when there is
    // a handler and count is positive.
    if (group->m_StateChangedHandler == nullptr || count <= 0)
        return;
    RequireObject(events);
    // The records are read in place from the engine's memory, so the size and layout of
    // CullingGroupEvent must match what the engine writes; the size is also the step from one
    // record to the next.
    const auto* records = static_cast<const CullingGroupEvent*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        // Read again each time: a handler may take itself away.
        ScriptRuntime::DelegateObject* handler = group->m_StateChangedHandler;
        // If the handler field was cleared by an earlier call in the same batch, this raises and
        // the remaining records are not delivered.
        RequireObject(handler);
        ScriptRuntime::CallDelegate<void>(handler, records[i]);
    }
}

void ContextMenu::Constructor(ScriptRuntime::String* itemName, bool isValidateFunction, int32_t itemPriority)
{
    m_ItemText = itemName;
    m_IsValidator = isValidateFunction;
    m_Priority = itemPriority;
}

// ---- render pipeline ---------------------------------------------------------------------

void RenderPipelineManager::CleanupRenderPipeline()
{
    // The source is told to release its instances while it is still stored, since it is the
    // receiver of the call. The fields are cleared afterwards, and clearing them is harmless when
    // no source was active.
    if (s_ActiveSource != nullptr)
        ScriptRuntime::CallVirtual<void>(s_ActiveSource, InterfaceMethod("IPipelineSource", "ReleaseInstances", 0));
    s_ActiveSource = nullptr;
    s_ActiveInstance = nullptr;
}

// Makes `asset` the active source and sees that it has a usable instance. A first call with A
// makes an instance; a second call with A reuses it unless it reports itself released. A call with
// B then releases A's instances and makes one from B. A call with null releases B's and returns
// false.
bool RenderPipelineManager::PrepareInstance(ScriptRuntime::Object* asset)
{
    if (asset != s_ActiveSource)
    {
        // The cleanup has to run before the new source is stored; otherwise ReleaseInstances would
        // go to the newcomer, and the old source would never be told.
        if (s_ActiveSource != nullptr)
            CleanupRenderPipeline();
        s_ActiveSource = asset;
    }
    // Reached with null when the caller passes no asset, which means that there is no script
    // pipeline to render with.
    if (s_ActiveSource == nullptr)
        return false;
    // The null test comes first so that get_isReleased is not called without an instance.
    if (s_ActiveInstance != nullptr && !ScriptRuntime::CallVirtual<bool>(s_ActiveInstance, InterfaceMethod("IPipelineInstance", "get_isReleased", 0)))
        return true;
    // Covers both a source with no instance yet and an instance that was released from outside;
    // the old reference is simply overwritten.
    s_ActiveInstance = ScriptRuntime::CallVirtual<ScriptRuntime::Object*>(s_ActiveSource, InterfaceMethod("IPipelineSource", "MakeInstance", 0));
    return true;
}

bool RenderPipelineManager::DoRenderLoop_Internal(ScriptRuntime::Object* asset, ScriptRuntime::Array* cameras, void* loopPtr)
{
    // False tells the caller that nothing was rendered here, and RenderCameras is not called.
    if (!PrepareInstance(asset))
        return false;
    // The context holds just the engine's loop pointer, so copying it is cheap and each copy
    // refers to the same loop.
    const ScriptableRenderContext context{loopPtr};
    // The instance is a script object known only through its interface, so the call goes through
    // virtual dispatch. The arguments follow the registered order: context first, then the camera
    // array.
    ScriptRuntime::CallVirtual<void>(s_ActiveInstance, InterfaceMethod("IPipelineInstance", "RenderCameras", 2), context, cameras);
    return true;
}

void ScriptableRenderContext::SetupCameraProperties(Object* camera)
{
    EngineCall::Experimental_Rendering_ScriptableRenderContext_SetupCameraProperties_Internal(m_Ptr, camera);
}

void ScriptableRenderContext::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    EngineCall::Experimental_Rendering_ScriptableRenderContext_ClearRenderTarget_Internal(m_Ptr, clearDepth, clearColor, &backgroundColor, depth);
}

void ScriptableRenderContext::DrawRenderers(CullResults results)
{
    // Only the native pointer inside the results is passed on, so `results` should come from Cull.
    EngineCall::Experimental_Rendering_ScriptableRenderContext_DrawRenderers_Internal(m_Ptr, results.m_Ptr);
}

void ScriptableRenderContext::Submit()
{
    EngineCall::Experimental_Rendering_ScriptableRenderContext_Submit_Internal(m_Ptr);
}

CullResults CullResults::Cull(Object* camera, ScriptableRenderContext context)
{
    // Needs the context's pointer as well as the camera, so culling happens inside a render loop,
    // between receiving the context and drawing with the results.
    return CullResults{ EngineCall::Experimental_Rendering_CullResults_Internal_Cull(camera, context.m_Ptr) };
}

// Registers the classes above under their script names. ParamType and Attribute apply to the entry
// just before them, so their place in the chain matters. ParamType counts from 0 without the
// object itself: index 2 on the three-argument buffer constructor is `type`. It is needed where
// the C++ type is wider than the script type, such as Object* for a Material. The static_casts
// choose one overload, because the bare name would be ambiguous.
void DefineGraphicsApi(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    const char* ns = "VororEngine";
    m.DefineValueType<RenderBuffer>(ns, "RenderBuffer")
        .Field("m_RenderTextureInstanceID", &RenderBuffer::m_RenderTextureInstanceID, kFieldPrivate)
        .Field("m_BufferPtr", &RenderBuffer::m_BufferPtr, kFieldPrivate);
    m.DefineClass<ComputeBuffer>(ns, "ComputeBuffer")
        .Field("m_NativePtr", &ComputeBuffer::m_NativePtr, kFieldPrivate)
        .Method<static_cast<void (ComputeBuffer::*)(int32_t, int32_t)>(&ComputeBuffer::Constructor)>(".ctor", {"count", "stride"})
        .Method<static_cast<void (ComputeBuffer::*)(int32_t, int32_t, int32_t)>(&ComputeBuffer::Constructor)>(".ctor", {"count", "stride", "type"})
        .ParamType(2, "VororEngine.ComputeBufferType")
        .Method<static_cast<void (ComputeBuffer::*)()>(&ComputeBuffer::Dispose)>("Dispose")
        .Method<&ComputeBuffer::Release>("Release")
        .Method<&ComputeBuffer::Finalize>("Finalize")
        .Method<&ComputeBuffer::SetData>("SetData", {"data"})
        .ParamType(0, "System.Array")
        .Method<&ComputeBuffer::CopyCount>("CopyCount", {"src", "dst", "dstOffset"});
    // DrawIndirect and IndirectArguments share the value 256, so the old name still selects the
    // same buffer type. The obsolete attribute has to stay directly after DrawIndirect, the member
    // its message is about.
    m.DefineEnum<ComputeBufferTypeTag>(ns, "ComputeBufferType")
        .Value("Default", 0)
        .Value("Raw", 1)
        .Value("Append", 2)
        .Value("Counter", 4)
        .Value("DrawIndirect", 256)
        .Attribute("System.ObsoleteAttribute",
                   {"Enum member DrawIndirect has been deprecated. Use IndirectArguments instead (VororUpgradable) -> IndirectArguments"})
        .Value("IndirectArguments", 256)
        .Value("GPUMemory", 512);
    m.DefineClass<StaticHolder>(ns, "Gizmos")
        .Method<&Gizmos::DrawLine>("DrawLine", {"from", "to"})
        .Method<&Gizmos::DrawWireSphere>("DrawWireSphere", {"center", "radius"})
        .Method<&Gizmos::DrawSphere>("DrawSphere", {"center", "radius"})
        .Method<&Gizmos::set_color>("set_color", {"value"});
    m.DefineClass<StaticHolder>(ns, "GL")
        .Method<&GL::Vertex3>("Vertex3", {"x", "y", "z"})
        .Method<&GL::TexCoord2>("TexCoord2", {"x", "y"})
        .Method<&GL::MultiTexCoord2>("MultiTexCoord2", {"unit", "x", "y"})
        .Method<&GL::Begin>("Begin", {"mode"})
        .Method<&GL::End>("End")
        .Method<&GL::PushMatrix>("PushMatrix")
        .Method<&GL::PopMatrix>("PopMatrix")
        .Method<&GL::LoadIdentity>("LoadIdentity")
        .Method<&GL::LoadOrtho>("LoadOrtho")
        .Method<&GL::LoadProjectionMatrix>("LoadProjectionMatrix", {"mat"})
        .Method<&GL::GetGPUProjectionMatrix>("GetGPUProjectionMatrix", {"proj", "renderIntoTexture"})
        .Method<static_cast<void (*)(bool, bool, Color)>(&GL::Clear)>("Clear", {"clearDepth", "clearColor", "backgroundColor"})
        .Method<static_cast<void (*)(bool, bool, Color, float)>(&GL::Clear)>("Clear", {"clearDepth", "clearColor", "backgroundColor", "depth"})
        .Method<&GL::Internal_Clear>("Internal_Clear", {"clearDepth", "clearColor", "backgroundColor", "depth"})
        .Method<&GL::ClearWithSkybox>("ClearWithSkybox", {"clearDepth", "camera"})
        .ParamType(1, "VororEngine.Camera")
        .Method<&GL::InvalidateState>("InvalidateState");
    // The C++ class has only static members, so StaticHolder stands in as the instance type, as it
    // does for Gizmos, GL and RenderPipelineManager.
    m.DefineClass<StaticHolder>(ns, "Graphics")
        .StaticField("s_MaxDrawMeshInstanceCount", &Graphics::s_MaxDrawMeshInstanceCount, kFieldPrivate)
        .ClassConstructor(&Graphics::ClassConstructor)
        .Method<static_cast<void (*)(Texture*, RenderTexture*)>(&Graphics::Blit)>("Blit", {"source", "dest"})
        .Method<static_cast<void (*)(Texture*, RenderTexture*, Object*)>(&Graphics::Blit)>("Blit", {"source", "dest", "mat"})
        .ParamType(2, "VororEngine.Material")
        .Method<static_cast<void (*)(Texture*, RenderTexture*, Object*, int32_t)>(&Graphics::Blit)>("Blit", {"source", "dest", "mat", "pass"})
        .ParamType(2, "VororEngine.Material")
        .Method<&Graphics::BlitMultiTap>("BlitMultiTap", {"source", "dest", "mat", "offsets"})
        .ParamType(2, "VororEngine.Material")
        .ParamType(3, "VororEngine.Vector2[]")
        .Method<static_cast<void (*)(RenderTexture*)>(&Graphics::SetRenderTarget)>("SetRenderTarget", {"rt"})
        .Method<static_cast<void (*)(RenderTexture*, int32_t, int32_t, int32_t)>(&Graphics::SetRenderTarget)>(
            "SetRenderTarget", {"rt", "mipLevel", "face", "depthSlice"})
        .Method<static_cast<void (*)(Object*, Matrix4x4)>(&Graphics::DrawMeshNow)>("DrawMeshNow", {"mesh", "matrix"})
        .Method<static_cast<void (*)(Object*, Matrix4x4, int32_t)>(&Graphics::DrawMeshNow)>("DrawMeshNow", {"mesh", "matrix", "materialIndex"})
        .Method<&Graphics::DrawProceduralIndirect>("DrawProceduralIndirect", {"topology", "bufferWithArgs", "argsOffset"})
        .Method<static_cast<void (*)(int32_t, ComputeBuffer*)>(&Graphics::SetRandomWriteTarget)>("SetRandomWriteTarget", {"index", "uav"})
        .Method<static_cast<void (*)(int32_t, ComputeBuffer*, bool)>(&Graphics::SetRandomWriteTarget)>(
            "SetRandomWriteTarget", {"index", "uav", "preserveCounterValue"})
        .Method<&Graphics::ClearRandomWriteTargets>("ClearRandomWriteTargets");
    // The handle is kept because the delegate type below is nested in this class. The handler
    // field names that type as a string, so it can be registered before the delegate itself is
    // defined.
    ScriptRuntime::Class* group = m.DefineClass<CullingGroup>(ns, "CullingGroup")
                                      .Field("m_NativePtr", &CullingGroup::m_NativePtr, kFieldPrivate)
                                      .Field("m_StateChangedHandler", &CullingGroup::m_StateChangedHandler, "VororEngine.CullingGroup/StateChangeHandler", kFieldPrivate)
                                      .Method<&CullingGroup::Dispose>("Dispose")
                                      .Method<&CullingGroup::Finalize>("Finalize")
                                      .Method<&CullingGroup::SendEvents>("SendEvents", {"cullingGroup", "eventsPtr", "count"})
                                      .Get();
    // The namespace is empty because a nested type is named through its outer class; this name and
    // that of the group must together spell the handler field's type string.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "StateChangeHandler").NestedIn(group).Parent("System.MulticastDelegate");
    m.DefineValueType<CullingGroupEvent>(ns, "CullingGroupEvent")
        .Field("m_Index", &CullingGroupEvent::m_Index, kFieldPrivate)
        .Field("m_PrevState", &CullingGroupEvent::m_PrevState, kFieldPrivate)
        .Field("m_ThisState", &CullingGroupEvent::m_ThisState, kFieldPrivate);
    // The three fields are registered without kFieldPrivate, unlike the other fields in this
    // function, so scripts can read them from the attribute.
    m.DefineClass<ContextMenu>(ns, "ContextMenu")
        .Parent("System.Attribute")
        .Field("m_ItemText", &ContextMenu::m_ItemText)
        .Field("m_IsValidator", &ContextMenu::m_IsValidator)
        .Field("m_Priority", &ContextMenu::m_Priority)
        .Method<static_cast<void (ContextMenu::*)(ScriptRuntime::String*)>(&ContextMenu::Constructor)>(".ctor", {"itemName"})
        .Method<static_cast<void (ContextMenu::*)(ScriptRuntime::String*, bool)>(&ContextMenu::Constructor)>(".ctor", {"itemName", "isValidateFunction"})
        .Method<static_cast<void (ContextMenu::*)(ScriptRuntime::String*, bool, int32_t)>(&ContextMenu::Constructor)>(
            ".ctor", {"itemName", "isValidateFunction", "priority"});

    m.DefineValueType<ScriptableRenderContext>(kRendering, "ScriptableRenderContext")
        .Field("m_Ptr", &ScriptableRenderContext::m_Ptr, kFieldPrivate)
        .Method<&ScriptableRenderContext::SetupCameraProperties>("SetupCameraProperties", {"camera"})
        .ParamType(0, "VororEngine.Camera")
        .Method<static_cast<void (ScriptableRenderContext::*)(bool, bool, Color)>(&ScriptableRenderContext::ClearRenderTarget)>(
            "ClearRenderTarget", {"clearDepth", "clearColor", "backgroundColor"})
        .Method<static_cast<void (ScriptableRenderContext::*)(bool, bool, Color, float)>(&ScriptableRenderContext::ClearRenderTarget)>(
            "ClearRenderTarget", {"clearDepth", "clearColor", "backgroundColor", "depth"})
        .Method<&ScriptableRenderContext::DrawRenderers>("DrawRenderers", {"results"})
        .ParamType(0, "VororEngine.Experimental.Rendering.CullResults")
        .Method<&ScriptableRenderContext::Submit>("Submit");
    m.DefineValueType<CullResults>(kRendering, "CullResults")
        .Field("m_Ptr", &CullResults::m_Ptr, kFieldPrivate)
        .Method<&CullResults::Cull>("Cull", {"camera", "context"})
        .ParamType(0, "VororEngine.Camera")
        .ParamType(1, "VororEngine.Experimental.Rendering.ScriptableRenderContext");
    // The interfaces have no C++ struct behind them: script classes implement them, and the
    // manager reaches them through InterfaceMethod. Renaming a method or changing its parameters
    // here means changing the matching lookup too.
    m.DefineInterface(kRendering, "IPipelineSource")
        .AbstractMethod("MakeInstance", "VororEngine.Experimental.Rendering.IPipelineInstance")
        .AbstractMethod("ReleaseInstances", "System.Void");
    m.DefineInterface(kRendering, "IPipelineInstance")
        .AbstractMethod("get_isReleased", "System.Boolean")
        .AbstractMethod("RenderCameras", "System.Void", {"VororEngine.Experimental.Rendering.ScriptableRenderContext", "VororEngine.Camera[]"});
    // Both static fields are plain Object pointers in C++, so their interface types are given by
    // name; without that, scripts would see them as the base object type.
    m.DefineClass<StaticHolder>(kRendering, "RenderPipelineManager")
        .StaticField("s_ActiveSource", &RenderPipelineManager::s_ActiveSource, "VororEngine.Experimental.Rendering.IPipelineSource",
                     kFieldPrivate)
        .StaticField("s_ActiveInstance", &RenderPipelineManager::s_ActiveInstance, "VororEngine.Experimental.Rendering.IPipelineInstance",
                     kFieldPrivate)
        .Method<&RenderPipelineManager::get_activeInstance>("get_activeInstance")
        .Method<&RenderPipelineManager::set_activeInstance>("set_activeInstance", {"value"})
        .Method<&RenderPipelineManager::CleanupRenderPipeline>("CleanupRenderPipeline")
        .Method<&RenderPipelineManager::DoRenderLoop_Internal>("DoRenderLoop_Internal", {"pipe", "cameras", "loopPtr"})
        .ParamType(0, "VororEngine.Experimental.Rendering.IPipelineSource")
        .ParamType(1, "VororEngine.Camera[]")
        .Method<&RenderPipelineManager::PrepareInstance>("PrepareInstance", {"pipe"})
        .ParamType(0, "VororEngine.Experimental.Rendering.IPipelineSource");
}
} // namespace VororEngine
