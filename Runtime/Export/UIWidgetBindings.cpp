// Bindings the script-side widget library needs beyond the canvas components:
// the white texture, the wrap mode, and the rect-transform
// geometry services (point-in-rect tests and pixel snapping).
#include "EngineBindings.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/RectTransformUtility.h"

namespace
{
using Binding::ArgumentOrNull;
typedef ScriptRuntime::Object ScriptObject;

} // namespace

namespace EngineBinding
{
// A static property, so there is no receiver to resolve. The texture is native, and its script
// object is fetched or made when a script asks for it.
ScriptObject* Texture2D_get_whiteTexture()
{
    Texture2D* white = BuiltinTextures::GetWhiteTexture();
    // Without a native texture the script gets null, and no script object is requested for it.
    return white ? Scripting::GetOrCreateScriptObject(white).Get() : nullptr;
}

// Reads the field straight out of the texture's settings, so scripts see the stored number without
// any translation.
int32_t Texture_get_wrapMode(ScriptObject* self) { return Binding::EngineObjectOrRaise<Texture>(self).GetSettings().m_WrapMode; }

// The point crosses by address, as small structs do in these INTERNAL_CALL bindings, and is read
// here; the rectangle and the camera are resolved to native pointers.
bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptObject* rect, Vector2f* point, ScriptObject* camera)
{
    return UI::RectTransformUtility::RectangleContainsScreenPoint(ArgumentOrNull<UI::RectTransform>(rect), *point, ArgumentOrNull<Camera>(camera));
}

// The result is returned through an address. It is written after the calculation has finished, so
// point and result may be the same variable.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(Vector2f* point, ScriptObject* element, ScriptObject* canvas, Vector2f* result)
{
    *result = UI::RectTransformUtility::PixelAdjustPoint(*point, ArgumentOrNull<Transform>(element), ArgumentOrNull<UI::Canvas>(canvas));
}

// The caller's buffer must have room for four floats, filled in the order x, y, z, w.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(ScriptObject* rect, ScriptObject* canvas, float* result)
{
    const Vector4f r = UI::RectTransformUtility::PixelAdjustRect(ArgumentOrNull<UI::RectTransform>(rect), ArgumentOrNull<UI::Canvas>(canvas));
    result[0] = r.x;
    result[1] = r.y;
    result[2] = r.z;
    result[3] = r.w;
}
} // namespace EngineBinding
