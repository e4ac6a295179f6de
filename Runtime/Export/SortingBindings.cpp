// Sorting layers and renderer sorting for scripts: the order value of a
// sorting layer ID, a renderer's layer ID and order within it, and its
// enabled switch.
#include "EngineBindings.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// Without a tag manager every layer is the default one, at value 0.
int32_t LayerValue(uint32_t uniqueID)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags ? tags->GetSortingLayerValueFromUniqueID(uniqueID) : 0;
}

Renderer& RendererOrRaise(ScriptRuntime::Object* self)
{
    Renderer* r = dynamic_object_cast<Renderer>(&Binding::EngineObjectOrRaise<Object>(self));
    if (r == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "");
    return *r;
}
} // namespace

namespace EngineBinding
{
int32_t SortingLayer_GetLayerValueFromID(int32_t id) { return LayerValue(uint32_t(id)); }

int32_t Renderer_get_sortingLayerID(ScriptRuntime::Object* self)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags ? int32_t(tags->GetSortingLayerUniqueIDFromValue(RendererOrRaise(self).GetSortingLayer())) : 0;
}

int32_t Renderer_get_sortingOrder(ScriptRuntime::Object* self) { return RendererOrRaise(self).GetSortingOrder(); }
void Renderer_set_sortingOrder(ScriptRuntime::Object* self, int32_t order) { RendererOrRaise(self).SetSortingOrder(order); }
bool Renderer_get_enabled(ScriptRuntime::Object* self) { return RendererOrRaise(self).GetEnabled(); }
void Renderer_set_enabled(ScriptRuntime::Object* self, bool enabled) { RendererOrRaise(self).SetEnabled(enabled); }
} // namespace EngineBinding
