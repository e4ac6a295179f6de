// Bindings of the UI canvas components: canvases, canvas groups and canvas
// renderers, over the canvas module.
#include "EngineBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIShaderProperties.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

using Binding::ArgumentOrNull;
using Binding::ReceiverOrRaise;
using Binding::ScriptObjectOf;

// Valid slots run from 0 to count - 1. With a count of 3, index 2 passes and index 3 raises; with
// a count of 0 no index passes. The throw does not return, so a caller may use the index straight
// after this call.
void RequireIndex(int32_t index, int32_t count)
{
    if (index < 0 || index >= count)
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "The index is outside the material slots");
}

// Zero passes, since a renderer without slots is a valid request; -1 raises.
void RequireCount(int32_t count)
{
    if (count < 0)
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "A slot count cannot be negative");
}

using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasRenderer;
} // namespace

namespace EngineBinding
{
// The accessors below share one shape: ReceiverOrRaise turns the script object into a native
// reference first, so the member call is not reached when that raises. The mode crosses as a plain
// int32_t and is not range-checked at this level.
int32_t Canvas_get_renderMode(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetRenderMode(); }
void Canvas_set_renderMode(ScriptObject* self, int32_t mode) { ReceiverOrRaise<Canvas>(self).SetRenderMode(mode); }
bool Canvas_get_isRootCanvas(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).IsRootCanvas(); }
ScriptObject* Canvas_get_worldCamera(ScriptObject* self) { return ScriptObjectOf(ReceiverOrRaise<Canvas>(self).GetCamera()); }
// Only the receiver goes through ReceiverOrRaise. The camera is an argument, so it goes through
// ArgumentOrNull and is handed to SetCamera as a pointer, with no test here of what came out.
void Canvas_set_worldCamera(ScriptObject* self, ScriptObject* camera) { ReceiverOrRaise<Canvas>(self).SetCamera(ArgumentOrNull<Camera>(camera)); }
float Canvas_get_scaleFactor(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetScaleFactor(); }
// The value is passed on as given; this layer neither clamps nor rounds it, so any limit has to
// come from SetScaleFactor.
void Canvas_set_scaleFactor(ScriptObject* self, float value) { ReceiverOrRaise<Canvas>(self).SetScaleFactor(value); }
float Canvas_get_referencePixelsPerUnit(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(ScriptObject* self, float value) { ReceiverOrRaise<Canvas>(self).SetReferencePixelsPerUnit(value); }
bool Canvas_get_pixelPerfect(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).IsPixelPerfect(); }
int32_t Canvas_get_renderOrder(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetRenderOrder(); }
bool Canvas_get_overrideSorting(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetOverrideSorting(); }
void Canvas_set_overrideSorting(ScriptObject* self, bool value) { ReceiverOrRaise<Canvas>(self).SetOverrideSorting(value); }
int32_t Canvas_get_sortingOrder(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetSortingOrder(); }
void Canvas_set_sortingOrder(ScriptObject* self, int32_t value) { ReceiverOrRaise<Canvas>(self).SetSortingOrder(value); }
int32_t Canvas_get_targetDisplay(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetTargetDisplay(); }
int32_t Canvas_get_sortingLayerID(ScriptObject* self) { return ReceiverOrRaise<Canvas>(self).GetSortingLayerID(); }
void Canvas_set_sortingLayerID(ScriptObject* self, int32_t value) { ReceiverOrRaise<Canvas>(self).SetSortingLayerID(value); }
// GetRootCanvas returns a reference, so its address is taken to suit ScriptObjectOf, which works
// on pointers. The getter therefore has no null case of its own, unlike the camera getter, which
// passes on whatever pointer it is given.
ScriptObject* Canvas_get_rootCanvas(ScriptObject* self) { return ScriptObjectOf(&ReceiverOrRaise<Canvas>(self).GetRootCanvas()); }
// The two material getters belong to no canvas: they take no receiver, so nothing can raise for a
// destroyed object here.
ScriptObject* Canvas_GetDefaultCanvasMaterial() { return ScriptObjectOf(UI::GetDefaultCanvasMaterial()); }
ScriptObject* Canvas_GetETC1SupportedCanvasMaterial() { return ScriptObjectOf(UI::GetETC1SupportedCanvasMaterial()); }

float CanvasGroup_get_alpha(ScriptObject* self) { return ReceiverOrRaise<CanvasGroup>(self).GetAlpha(); }
// The alpha reaches the group unchanged, without clamping to a range at this level.
void CanvasGroup_set_alpha(ScriptObject* self, float value) { ReceiverOrRaise<CanvasGroup>(self).SetAlpha(value); }
bool CanvasGroup_get_interactable(ScriptObject* self) { return ReceiverOrRaise<CanvasGroup>(self).GetInteractable(); }
bool CanvasGroup_get_blocksRaycasts(ScriptObject* self) { return ReceiverOrRaise<CanvasGroup>(self).GetBlocksRaycasts(); }
bool CanvasGroup_get_ignoreParentGroups(ScriptObject* self) { return ReceiverOrRaise<CanvasGroup>(self).GetIgnoreParentGroups(); }

// The color arrives as the address of four consecutive floats, read in the order x, y, z, w. The
// caller must supply all four, because only the pointer itself can be tested.
void CanvasRenderer_INTERNAL_CALL_SetColor(ScriptObject* self, float* color)
{
    // The receiver is resolved before the pointer is tested, so when both are bad the script sees
    // the receiver's error.
    CanvasRenderer& r = ReceiverOrRaise<CanvasRenderer>(self);
    Binding::RaiseIfNull(color);
    r.SetColor(Vector4f(color[0], color[1], color[2], color[3]));
}

// The counterpart of the setter: the result goes back through the caller's buffer of four floats,
// in the same x, y, z, w order, so a color read here can be passed to SetColor as it is.
void CanvasRenderer_INTERNAL_CALL_GetColor(ScriptObject* self, float* color)
{
    // A const reference serves whether GetColor returns a reference or a value, since a temporary
    // bound to it lives until the end of the function.
    const Vector4f& c = ReceiverOrRaise<CanvasRenderer>(self).GetColor();
    // Tested before the first write, so a bad pointer raises with nothing written.
    Binding::RaiseIfNull(color);
    color[0] = c.x;
    color[1] = c.y;
    color[2] = c.z;
    color[3] = c.w;
}

void CanvasRenderer_SetAlpha(ScriptObject* self, float alpha) { ReceiverOrRaise<CanvasRenderer>(self).SetAlpha(alpha); }

// Takes the rectangle as four consecutive floats and forwards them in order without interpreting
// them. Clipping is turned off by its own call, CanvasRenderer_DisableRectClipping, not by a
// special rectangle.
void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(ScriptObject* self, float* rect)
{
    CanvasRenderer& r = ReceiverOrRaise<CanvasRenderer>(self);
    Binding::RaiseIfNull(rect);
    r.EnableRectClipping(Vector4f(rect[0], rect[1], rect[2], rect[3]));
}

void CanvasRenderer_DisableRectClipping(ScriptObject* self) { ReceiverOrRaise<CanvasRenderer>(self).DisableRectClipping(); }
void CanvasRenderer_set_hasPopInstruction(ScriptObject* self, bool value) { ReceiverOrRaise<CanvasRenderer>(self).SetHasPopInstruction(value); }
// This is the count CanvasRenderer_SetMaterial tests its index against, so a script that loops
// from 0 to this value minus one stays in range.
int32_t CanvasRenderer_get_materialCount(ScriptObject* self) { return ReceiverOrRaise<CanvasRenderer>(self).GetMaterialCount(); }

void CanvasRenderer_set_materialCount(ScriptObject* self, int32_t count)
{
    CanvasRenderer& r = ReceiverOrRaise<CanvasRenderer>(self);
    // Raises before the renderer is touched, so a negative count leaves the existing slots as they
    // were.
    RequireCount(count);
    r.SetMaterialCount(count);
}

// Fills a slot that must already exist; it does not add one. With a material count of 2, indices 0
// and 1 are accepted and 2 raises, so a script sets materialCount before it assigns materials.
void CanvasRenderer_SetMaterial(ScriptObject* self, ScriptObject* material, int32_t index)
{
    CanvasRenderer& r = ReceiverOrRaise<CanvasRenderer>(self);
    // The count is read from the renderer at each call rather than remembered, so the test follows
    // later changes to materialCount.
    RequireIndex(index, r.GetMaterialCount());
    r.SetMaterial(ArgumentOrNull<Material>(material), index);
}

void CanvasRenderer_set_popMaterialCount(ScriptObject* self, int32_t count)
{
    CanvasRenderer& r = ReceiverOrRaise<CanvasRenderer>(self);
    // The pop slots have a count of their own, under the same rule as materialCount: zero is
    // accepted, a negative value raises before the renderer changes.
    RequireCount(count);
    r.SetPopMaterialCount(count);
}

void CanvasRenderer_SetPopMaterial(ScriptObject* self, ScriptObject* material, int32_t index)
{
    CanvasRenderer& r = ReceiverOrRaise<CanvasRenderer>(self);
    if (index < 0)
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "The index is outside the material slots");
    r.SetPopMaterial(ArgumentOrNull<Material>(material), index);
}

void CanvasRenderer_SetTexture(ScriptObject* self, ScriptObject* texture) { ReceiverOrRaise<CanvasRenderer>(self).SetTexture(ArgumentOrNull<Texture>(texture)); }
void CanvasRenderer_SetAlphaTexture(ScriptObject* self, ScriptObject* texture)
{
    // The texture is an argument, not the receiver, so it goes through ArgumentOrNull and reaches
    // the renderer as a pointer.
    ReceiverOrRaise<CanvasRenderer>(self).SetAlphaTexture(ArgumentOrNull<Texture>(texture));
}
void CanvasRenderer_SetMesh(ScriptObject* self, ScriptObject* mesh) { ReceiverOrRaise<CanvasRenderer>(self).SetMesh(ArgumentOrNull<Mesh>(mesh)); }
void CanvasRenderer_Clear(ScriptObject* self) { ReceiverOrRaise<CanvasRenderer>(self).Clear(); }
bool CanvasRenderer_get_cull(ScriptObject* self) { return ReceiverOrRaise<CanvasRenderer>(self).GetCull(); }
void CanvasRenderer_set_cull(ScriptObject* self, bool value) { ReceiverOrRaise<CanvasRenderer>(self).SetCull(value); }
int32_t CanvasRenderer_get_absoluteDepth(ScriptObject* self) { return ReceiverOrRaise<CanvasRenderer>(self).GetAbsoluteDepth(); }
bool CanvasRenderer_get_hasMoved(ScriptObject* self) { return ReceiverOrRaise<CanvasRenderer>(self).GetHasMoved(); }
} // namespace EngineBinding
