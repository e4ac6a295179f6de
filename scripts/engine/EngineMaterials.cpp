/*
 * Forwards shader and material operations to the engine's native calls and registers them as
 * script classes. A by-name material accessor turns its name into a property id and hands over to
 * the overload that takes the id, which makes the engine call. The main texture and colour
 * accessors do the same with fixed property names. Nothing is cached here, so the id is looked up
 * again on each by-name call. DefineMaterials at the end binds the script-visible names to these
 * functions.
 */
#include "scripts/engine/EngineMaterials.h"

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
// Shortens the by-name overloads below. Its int32_t result also selects the id overload, so a call
// such as SetInt(Id(name), value) cannot recurse into the by-name form.
int32_t Id(ScriptRuntime::String* name) { return Shader::PropertyToID(name); }
// The fixed property behind mainTexture and its offset and scale. The literal selects the const
// char* overload of PropertyToID, so each use creates a script string and looks the id up.
int32_t MainTextureId() { return Shader::PropertyToID("_MainTex"); }
// The property behind get_color and set_color. A shader that names its colour differently has to
// be reached through GetColor and SetColor with that name.
int32_t MainColorId() { return Shader::PropertyToID("_Color"); }
} // namespace

// The cast does no type check at run time and leaves a null result null, so callers have to test
// for a shader that was not found.
Shader* Shader::Find(ScriptRuntime::String* name) { return static_cast<Shader*>(EngineCall::Shader_Find(name)); }
bool Shader::get_isSupported() { return EngineCall::Shader_get_isSupported(this); }
int32_t Shader::PropertyToID(ScriptRuntime::String* name) { return EngineCall::Shader_PropertyToID(name); }
// Wraps the text in a new script string and goes on to the String* overload. Code that sets a
// property often can keep the id and use the id overloads, which avoids both the string and the
// lookup.
int32_t Shader::PropertyToID(const char* name) { return PropertyToID(ScriptRuntime::NewString(name)); }

// Runs on a script object that already exists: the engine call receives this and attaches the
// native material to it. DefineMaterials registers this form as .ctor.
void Material::ConstructorWithShader(Shader* shader) { EngineCall::Material_Internal_CreateWithShader(this, shader); }
// The counterpart that starts from another material. DefineMaterials does not register it, so it
// is reached from C++ only.
void Material::ConstructorWithMaterial(Material* source) { EngineCall::Material_Internal_CreateWithMaterial(this, source); }

Shader* Material::get_shader() { return static_cast<Shader*>(EngineCall::Material_get_shader(this)); }
void Material::set_shader(Shader* shader) { EngineCall::Material_set_shader(this, shader); }
// Equal to GetTexture("_MainTex"). The offset and scale accessors below use the same id, so all of
// them refer to one texture slot.
Texture* Material::get_mainTexture() { return GetTexture(MainTextureId()); }
void Material::set_mainTexture(Texture* texture) { SetTexture(MainTextureId(), texture); }
Color Material::get_color() { return GetColor(MainColorId()); }
void Material::set_color(Color color) { SetColor(MainColorId(), color); }
Vector2 Material::get_mainTextureOffset() { return GetTextureOffset(MainTextureId()); }
void Material::set_mainTextureOffset(Vector2 offset) { SetTextureOffset(MainTextureId(), offset); }
Vector2 Material::get_mainTextureScale() { return GetTextureScale(MainTextureId()); }
void Material::set_mainTextureScale(Vector2 scale) { SetTextureScale(MainTextureId(), scale); }
int32_t Material::get_passCount() { return EngineCall::Material_get_passCount(this); }
// Passes the index on without a range check here; get_passCount gives the number of passes. The
// engine's bool result is returned unchanged, so the caller has to look at it.
bool Material::SetPass(int32_t pass) { return EngineCall::Material_SetPass(this, pass); }

// Lets a caller test for a property before using it; the getters and setters here make no such
// test themselves.
bool Material::HasProperty(int32_t nameID) { return EngineCall::Material_HasProperty(this, nameID); }
bool Material::HasProperty(ScriptRuntime::String* name) { return HasProperty(Id(name)); }
void Material::SetInt(int32_t nameID, int32_t value) { EngineCall::Material_SetIntImpl(this, nameID, value); }
void Material::SetInt(ScriptRuntime::String* name, int32_t value) { SetInt(Id(name), value); }
void Material::SetFloat(int32_t nameID, float value) { EngineCall::Material_SetFloatImpl(this, nameID, value); }
void Material::SetFloat(ScriptRuntime::String* name, float value) { SetFloat(Id(name), value); }
float Material::GetFloat(int32_t nameID) { return EngineCall::Material_GetFloatImpl(this, nameID); }
float Material::GetFloat(ScriptRuntime::String* name) { return GetFloat(Id(name)); }
// The INTERNAL_CALL_ engine calls take structures by address. The address is that of the by-value
// parameter, so it is valid only during the call and the caller's own colour cannot be changed
// through it.
void Material::SetColor(int32_t nameID, Color color) { EngineCall::Material_INTERNAL_CALL_SetColorImpl(this, nameID, &color); }
void Material::SetColor(ScriptRuntime::String* name, Color color) { SetColor(Id(name), color); }
Color Material::GetColor(int32_t nameID)
{
    // The engine call returns its result through the pointer. Starting from an initialised value
    // means that the caller gets a defined colour even if the call writes nothing. GetVector and
    // GetTextureScaleAndOffset follow the same pattern.
    Color c{};
    EngineCall::Material_INTERNAL_CALL_GetColorImpl(this, nameID, &c);
    return c;
}
Color Material::GetColor(ScriptRuntime::String* name) { return GetColor(Id(name)); }
void Material::SetVector(int32_t nameID, Vector4 vector) { EngineCall::Material_INTERNAL_CALL_SetVectorImpl(this, nameID, &vector); }
Vector4 Material::GetVector(int32_t nameID)
{
    Vector4 v{};
    EngineCall::Material_INTERNAL_CALL_GetVectorImpl(this, nameID, &v);
    return v;
}
void Material::SetVector(ScriptRuntime::String* name, Vector4 vector) { SetVector(Id(name), vector); }
Vector4 Material::GetVector(ScriptRuntime::String* name) { return GetVector(Id(name)); }
void Material::SetMatrix(int32_t nameID, Matrix4x4 matrix) { EngineCall::Material_INTERNAL_CALL_SetMatrixImpl(this, nameID, &matrix); }
void Material::SetMatrix(ScriptRuntime::String* name, Matrix4x4 matrix) { SetMatrix(Id(name), matrix); }
// Only the buffer object is handed on, with no copy of its contents made here. Neither SetBuffer
// overload is registered in DefineMaterials.
void Material::SetBuffer(int32_t nameID, ComputeBuffer* buffer) { EngineCall::Material_SetBufferImpl(this, nameID, buffer); }
void Material::SetBuffer(ScriptRuntime::String* name, ComputeBuffer* buffer) { SetBuffer(Id(name), buffer); }
void Material::SetTexture(int32_t nameID, Texture* texture) { EngineCall::Material_SetTextureImpl(this, nameID, texture); }
void Material::SetTexture(ScriptRuntime::String* name, Texture* texture) { SetTexture(Id(name), texture); }
// As with Shader::Find, the cast is unchecked and null stays null.
Texture* Material::GetTexture(int32_t nameID) { return static_cast<Texture*>(EngineCall::Material_GetTextureImpl(this, nameID)); }
Texture* Material::GetTexture(ScriptRuntime::String* name) { return GetTexture(Id(name)); }
// Offset and scale are written by separate engine calls, so setting one needs no read of the
// other. Reading differs: both come from one combined vector.
void Material::SetTextureOffset(int32_t nameID, Vector2 offset) { EngineCall::Material_INTERNAL_CALL_SetTextureOffsetImpl(this, nameID, &offset); }
void Material::SetTextureScale(int32_t nameID, Vector2 scale) { EngineCall::Material_INTERNAL_CALL_SetTextureScaleImpl(this, nameID, &scale); }
void Material::SetTextureOffset(ScriptRuntime::String* name, Vector2 offset) { SetTextureOffset(Id(name), offset); }
void Material::SetTextureScale(ScriptRuntime::String* name, Vector2 scale) { SetTextureScale(Id(name), scale); }
Vector2 Material::GetTextureOffset(int32_t nameID)
{
    const Vector4 v = GetTextureScaleAndOffset(nameID);
    // The offset is in the last two components. For a combined vector of (2, 3, 0.5, 0.25) this
    // returns (0.5, 0.25).
    return Vector2{ v.z, v.w };
}
Vector2 Material::GetTextureOffset(ScriptRuntime::String* name) { return GetTextureOffset(Id(name)); }
Vector2 Material::GetTextureScale(int32_t nameID)
{
    const Vector4 v = GetTextureScaleAndOffset(nameID);
    // The scale is in the first two components, so the same vector (2, 3, 0.5, 0.25) gives (2, 3).
    return Vector2{ v.x, v.y };
}
Vector2 Material::GetTextureScale(ScriptRuntime::String* name) { return GetTextureScale(Id(name)); }
// The one place that reads the packed vector: x and y hold the scale, z and w the offset. Both
// getters above depend on this order and must change together with it.
Vector4 Material::GetTextureScaleAndOffset(int32_t nameID)
{
    Vector4 v{};
    EngineCall::Material_INTERNAL_CALL_GetTextureScaleAndOffsetImpl(this, nameID, &v);
    return v;
}
void Material::EnableKeyword(ScriptRuntime::String* keyword) { EngineCall::Material_EnableKeyword(this, keyword); }
void Material::DisableKeyword(ScriptRuntime::String* keyword) { EngineCall::Material_DisableKeyword(this, keyword); }

// Binds script method names to the C++ functions. Property accessors are registered under their
// get_ and set_ names, and the lists in braces name the parameters in order, so they must match
// the signatures.
void DefineMaterials(ScriptRuntime::ModuleBuilder& m)
{
    typedef ScriptRuntime::String String;
    const char* ns = "VororEngine";
    // PropertyToID has two overloads, so the cast to a function pointer type picks the String*
    // one. The const char* form is for C++ callers only. The casts in the Material list do the
    // same for its overloaded members, where a bare &Material::SetFloat would be ambiguous.
    m.DefineClass<Shader>(ns, "Shader")
        .Parent<Object>()
        .Method<&Shader::Find>("Find", {"name"})
        .Method<&Shader::get_isSupported>("get_isSupported")
        .Method<static_cast<int32_t (*)(String*)>(&Shader::PropertyToID)>("PropertyToID", {"name"});
    // By-name members are the ones registered: compiled code calls the id forms directly.
    m.DefineClass<Material>(ns, "Material")
        .Parent<Object>()
        .Method<&Material::ConstructorWithShader>(".ctor", {"shader"})
        .Method<&Material::get_shader>("get_shader")
        .Method<&Material::set_shader>("set_shader", {"value"})
        .Method<&Material::get_mainTexture>("get_mainTexture")
        .Method<&Material::set_mainTexture>("set_mainTexture", {"value"})
        .Method<&Material::get_color>("get_color")
        .Method<&Material::set_color>("set_color", {"value"})
        .Method<&Material::get_mainTextureOffset>("get_mainTextureOffset")
        .Method<&Material::set_mainTextureOffset>("set_mainTextureOffset", {"value"})
        .Method<&Material::get_mainTextureScale>("get_mainTextureScale")
        .Method<&Material::set_mainTextureScale>("set_mainTextureScale", {"value"})
        .Method<static_cast<void (Material::*)(String*, Vector4)>(&Material::SetVector)>("SetVector", {"propertyName", "vector"})
        .Method<static_cast<Vector4 (Material::*)(String*)>(&Material::GetVector)>("GetVector", {"propertyName"})
        .Method<static_cast<void (Material::*)(String*, Matrix4x4)>(&Material::SetMatrix)>("SetMatrix", {"propertyName", "matrix"})
        .Method<static_cast<void (Material::*)(String*, Vector2)>(&Material::SetTextureOffset)>("SetTextureOffset", {"propertyName", "offset"})
        .Method<static_cast<void (Material::*)(String*, Vector2)>(&Material::SetTextureScale)>("SetTextureScale", {"propertyName", "scale"})
        .Method<static_cast<Vector2 (Material::*)(String*)>(&Material::GetTextureOffset)>("GetTextureOffset", {"propertyName"})
        .Method<static_cast<Vector2 (Material::*)(String*)>(&Material::GetTextureScale)>("GetTextureScale", {"propertyName"})
        .Method<&Material::get_passCount>("get_passCount")
        .Method<&Material::SetPass>("SetPass", {"pass"})
        .Method<static_cast<bool (Material::*)(String*)>(&Material::HasProperty)>("HasProperty", {"propertyName"})
        .Method<static_cast<void (Material::*)(String*, int32_t)>(&Material::SetInt)>("SetInt", {"propertyName", "value"})
        .Method<static_cast<void (Material::*)(String*, float)>(&Material::SetFloat)>("SetFloat", {"propertyName", "value"})
        .Method<static_cast<float (Material::*)(String*)>(&Material::GetFloat)>("GetFloat", {"propertyName"})
        .Method<static_cast<void (Material::*)(String*, Color)>(&Material::SetColor)>("SetColor", {"propertyName", "color"})
        .Method<static_cast<Color (Material::*)(String*)>(&Material::GetColor)>("GetColor", {"propertyName"})
        .Method<static_cast<void (Material::*)(String*, Texture*)>(&Material::SetTexture)>("SetTexture", {"propertyName", "texture"})
        .Method<static_cast<Texture* (Material::*)(String*)>(&Material::GetTexture)>("GetTexture", {"propertyName"})
        .Method<&Material::EnableKeyword>("EnableKeyword", {"keyword"})
        .Method<&Material::DisableKeyword>("DisableKeyword", {"keyword"});
}
} // namespace VororEngine
