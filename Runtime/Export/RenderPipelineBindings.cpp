// Bindings of the scriptable render context: the script records into the
// context of the running render call and submits it. The context arrives as
// a raw pointer kept in a script value, so every call checks that it names a
// context whose render call is still running.
#include "EngineBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ScriptableRenderContext.h"
#include "Runtime/Export/BindingConventions.h"

namespace
{
ScriptableRenderContext& LiveContextOrRaise(void* pointer)
{
    ScriptableRenderContext* context = ScriptableRenderContext::FromScriptPointer(pointer);
    if (context == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException",
            "The ScriptableRenderContext is not valid: it is used outside the render call it was given to.");
    return *context;
}

Camera& PipelineCameraOrRaise(ScriptRuntime::Object* camera)
{
    Camera* c = dynamic_object_cast<Camera>(static_cast<Object*>(Binding::CachedPtr(camera)));
    if (c == nullptr)
        ScriptRuntime::ThrowSystemException("ArgumentNullException", "camera");
    return *c;
}
} // namespace

namespace EngineBinding
{
void Experimental_Rendering_ScriptableRenderContext_SetupCameraProperties_Internal(void* context, ScriptRuntime::Object* camera)
{
    ScriptableRenderContext& c = LiveContextOrRaise(context);
    c.SetupCameraProperties(PipelineCameraOrRaise(camera));
}

void Experimental_Rendering_ScriptableRenderContext_ClearRenderTarget_Internal(void* context, bool clearDepth, bool clearColor, float* color,
    float depth)
{
    ScriptableRenderContext& c = LiveContextOrRaise(context);
    Binding::RaiseIfNull(color);
    c.ClearRenderTarget(clearDepth, clearColor, ColorRGBAf(color[0], color[1], color[2], color[3]), depth);
}

void Experimental_Rendering_ScriptableRenderContext_DrawRenderers_Internal(void* context, void* results)
{
    LiveContextOrRaise(context).DrawRenderers(static_cast<const CullingResults*>(results));
}

void Experimental_Rendering_ScriptableRenderContext_Submit_Internal(void* context)
{
    LiveContextOrRaise(context).Submit();
}

void* Experimental_Rendering_CullResults_Internal_Cull(ScriptRuntime::Object* camera, void* context)
{
    ScriptableRenderContext& c = LiveContextOrRaise(context);
    return c.Cull(PipelineCameraOrRaise(camera));
}
} // namespace EngineBinding
