// Bindings of renderers for scripts: enabling, the first material slot (shared
// or the renderer's own copy), sorting, mesh filters' meshes and the colours
// at a line's two ends.
#include "EngineBindings.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "Runtime/Shaders/Objects/Material.h"

namespace
{
// Resolves a script object to its native renderer, mesh filter or line renderer, then reads or
// writes one property of it. Materials and meshes are referred to by instance ID: the shared
// getters turn the ID into an object and wrap it for the script, and the setters store the ID,
// with 0 for none. The plain material and mesh getters ask the component for its own copy instead
// and log an error outside play mode.
typedef ScriptRuntime::Object ScriptObject;

using Binding::ArgumentOrNull;
using Binding::ScriptObjectOf;
template <class T> T& ComponentOrRaise(const ScriptObject* self) { return Binding::ReceiverOrRaise<T>(self); }

// Outside play mode a copy made for a script is never cleaned up.
void WarnOfEditModeCopy(const char* text, int32_t instanceID)
{
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    // Without hooks, or without an isPlayMode hook, nothing is logged; the message needs a hook
    // that is present and answers false.
    if (hooks != nullptr && hooks->isPlayMode != nullptr && !hooks->isPlayMode())
        DebugLogMessage(text, 0, "", 0, kLogModeError, instanceID);
}

Material* SharedMaterialOf(const Renderer& r)
{
    // The count is tested first because a renderer without slots has no slot 0 to ask for. An ID
    // that does not lead to a Material gives null too.
    return r.GetMaterialCount() > 0 ? dynamic_object_cast<Material>(Object::IDToPointerMaybeLoad(r.GetMaterialID(0), false)) : nullptr;
}

ColorRGBAf ColorAt(const float* c) { return ColorRGBAf(c[0], c[1], c[2], c[3]); }
} // namespace

namespace EngineBinding
{
bool Renderer_get_enabled(ScriptObject* self) { return ComponentOrRaise<Renderer>(self).GetEnabled(); }
void Renderer_set_enabled(ScriptObject* self, bool value) { ComponentOrRaise<Renderer>(self).SetEnabled(value); }

ScriptObject* Renderer_get_material(ScriptObject* self)
{
    Renderer& renderer = ComponentOrRaise<Renderer>(self);
    // This only logs: the call carries on, and the material is still fetched and returned. The
    // instance ID ties the message to this renderer.
    WarnOfEditModeCopy("Instantiating material due to calling renderer.material during edit mode. This will leak materials into the scene. You "
                       "most likely want to use renderer.sharedMaterial instead.",
        renderer.GetInstanceID());
    return ScriptObjectOf(renderer.GetMaterial(0));
}

ScriptObject* Renderer_get_sharedMaterial(ScriptObject* self) { return ScriptObjectOf(SharedMaterialOf(ComponentOrRaise<Renderer>(self))); }

void Renderer_set_sharedMaterial(ScriptObject* self, ScriptObject* value)
{
    Renderer& renderer = ComponentOrRaise<Renderer>(self);
    // Slot 0 has to exist before it is written, so a renderer with no slots first grows to one.
    // With three slots the count stays three and only the first is assigned.
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    const Material* material = ArgumentOrNull<Material>(value);
    renderer.SetSharedMaterial(material != nullptr ? material->GetInstanceID() : 0, 0);
}

int32_t Renderer_get_sortingLayerID(ScriptObject* self)
{
    const TagManager* tags = GetTagManagerPtr();
    // The renderer's layer value is translated into the layer's unique ID, which is what scripts
    // see. With no tag manager the answer is 0 and self is not resolved at all.
    return tags ? int32_t(tags->GetSortingLayerUniqueIDFromValue(ComponentOrRaise<Renderer>(self).GetSortingLayer())) : 0;
}

int32_t Renderer_get_sortingOrder(ScriptObject* self) { return ComponentOrRaise<Renderer>(self).GetSortingOrder(); }
void Renderer_set_sortingOrder(ScriptObject* self, int32_t value) { ComponentOrRaise<Renderer>(self).SetSortingOrder(value); }

ScriptObject* MeshFilter_get_mesh(ScriptObject* self)
{
    MeshFilter& filter = ComponentOrRaise<MeshFilter>(self);
    WarnOfEditModeCopy("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use MeshFilter.sharedMesh "
                       "instead.",
        filter.GetInstanceID());
    return ScriptObjectOf(filter.GetMesh());
}

// Assigning makes no copy: the given mesh itself is referenced, just as through sharedMesh.
void MeshFilter_set_mesh(ScriptObject* self, ScriptObject* value) { MeshFilter_set_sharedMesh(self, value); }

ScriptObject* MeshFilter_get_sharedMesh(ScriptObject* self)
{
    return ScriptObjectOf(dynamic_object_cast<Mesh>(Object::IDToPointerMaybeLoad(ComponentOrRaise<MeshFilter>(self).GetSharedMeshID(), false)));
}

void MeshFilter_set_sharedMesh(ScriptObject* self, ScriptObject* value)
{
    const Mesh* mesh = ArgumentOrNull<Mesh>(value);
    ComponentOrRaise<MeshFilter>(self).SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

void LineRenderer_INTERNAL_set_startColor(ScriptObject* self, float* color)
{
    // The colour must point to four floats, since ColorAt reads indices 0 to 3.
    ComponentOrRaise<LineRenderer>(self).GetParametersForWrite().SetStartColor(ColorAt(color));
}

void LineRenderer_INTERNAL_set_endColor(ScriptObject* self, float* color)
{
    ComponentOrRaise<LineRenderer>(self).GetParametersForWrite().SetEndColor(ColorAt(color));
}
} // namespace EngineBinding
