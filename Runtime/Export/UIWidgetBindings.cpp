// Bindings the script-side widget library needs beyond the canvas components:
// the white texture, texture sizes and wrap mode, and the rect-transform
// geometry services (point-in-rect tests and pixel snapping).
#include <string>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/RectTransformUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

template <class T> T* ArgumentOrNull(const ScriptObject* o) { return dynamic_object_cast<T>(static_cast<Object*>(Binding::CachedPtr(o))); }

std::string NameOrRaise(ScriptRuntime::String* name)
{
    if (name == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("name"));
    return ScriptRuntime::StringToUtf8(name);
}
} // namespace

namespace EngineBinding
{
ScriptObject* Texture2D_get_whiteTexture()
{
    Texture2D* white = BuiltinTextures::GetWhiteTexture();
    return white ? Scripting::GetOrCreateScriptObject(white).Get() : nullptr;
}

int32_t Texture_GetDataWidth(ScriptObject* self) { return Binding::EngineObjectOrRaise<Texture>(self).GetDataWidth(); }
int32_t Texture_GetDataHeight(ScriptObject* self) { return Binding::EngineObjectOrRaise<Texture>(self).GetDataHeight(); }
int32_t Texture_get_wrapMode(ScriptObject* self) { return Binding::EngineObjectOrRaise<Texture>(self).GetSettings().m_WrapMode; }

bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptObject* rect, Vector2f* point, ScriptObject* camera)
{
    return UI::RectTransformUtility::RectangleContainsScreenPoint(ArgumentOrNull<UI::RectTransform>(rect), *point, ArgumentOrNull<Camera>(camera));
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(Vector2f* point, ScriptObject* element, ScriptObject* canvas, Vector2f* result)
{
    *result = UI::RectTransformUtility::PixelAdjustPoint(*point, ArgumentOrNull<Transform>(element), ArgumentOrNull<UI::Canvas>(canvas));
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(ScriptObject* rect, ScriptObject* canvas, float* result)
{
    const Vector4f r = UI::RectTransformUtility::PixelAdjustRect(ArgumentOrNull<UI::RectTransform>(rect), ArgumentOrNull<UI::Canvas>(canvas));
    result[0] = r.x;
    result[1] = r.y;
    result[2] = r.z;
    result[3] = r.w;
}
// Materials the widget library copies for stencil masking.
void Material_Internal_CreateWithMaterial(ScriptObject* self, ScriptObject* source)
{
    Binding::RaiseIfNull(self);
    Material& original = Binding::EngineObjectOrRaise<Material>(source);
    Material* copy = Material::CreateWithMaterial(original, 0);
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), copy);
}

bool Material_HasProperty(ScriptObject* self, ScriptRuntime::String* name)
{
    return Binding::EngineObjectOrRaise<Material>(self).HasProperty(FastPropertyName::IdOfName(NameOrRaise(name).c_str()));
}

void Material_SetInt(ScriptObject* self, ScriptRuntime::String* name, int32_t value)
{
    Binding::EngineObjectOrRaise<Material>(self).SetFloat(FastPropertyName::IdOfName(NameOrRaise(name).c_str()), float(value));
}

void Material_EnableKeyword(ScriptObject* self, ScriptRuntime::String* keyword)
{
    Binding::EngineObjectOrRaise<Material>(self).EnableKeyword(NameOrRaise(keyword).c_str());
}

ScriptObject* Material_get_mainTexture(ScriptObject* self)
{
    Material& material = Binding::EngineObjectOrRaise<Material>(self);
    Object* texture = Object::IDToPointer(material.GetTextureInstanceID(FastPropertyName::IdOfName("_MainTex")));
    return texture ? Scripting::GetOrCreateScriptObject(texture).Get() : nullptr;
}

void Material_DisableKeyword(ScriptObject* self, ScriptRuntime::String* keyword)
{
    Binding::EngineObjectOrRaise<Material>(self).DisableKeyword(NameOrRaise(keyword).c_str());
}
} // namespace EngineBinding
