// Bindings of shaders (lookup by name, support, property ids) and materials:
// creation, the shader, properties by id, keywords and the pass that
// immediate drawing uses.
#include <cstdint>
#include <string>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Binding::ArgumentOrNull;
using Binding::ScriptObjectOf;
typedef ScriptRuntime::Object ScriptObject;

std::string KeywordOrRaise(ScriptRuntime::String* keyword)
{
    // Tested before the conversion, so a null keyword surfaces as an argument exception that
    // carries the parameter's name.
    if (keyword == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("keyword"));
    return ScriptRuntime::StringToUtf8(keyword);
}

Material& MaterialOf(const ScriptObject* self) { return Binding::EngineObjectOrRaise<Material>(self); }

// Ties a freshly made native material to the script object that asked for it; both creation
// functions end here.
void ConnectNewMaterial(ScriptObject* self, Material* material) { Scripting::ConnectScriptObject(ScriptingObjectPtr(self), material); }
} // namespace

namespace EngineBinding
{
ScriptObject* Shader_Find(ScriptRuntime::String* name)
{
    // A null name gives null without a lookup. The converted string is a temporary that lives
    // until the whole expression ends, so the pointer from c_str() stays valid during the search.
    return name ? ScriptObjectOf(FindShaderByName(ScriptRuntime::StringToUtf8(name).c_str())) : nullptr;
}

bool Shader_get_isSupported(ScriptObject* self) { return Binding::EngineObjectOrRaise<Shader>(self).IsSupported(); }

int32_t Shader_PropertyToID(ScriptRuntime::String* name)
{
    // A null name raises nothing: it gives -1 in place of an id.
    if (name == nullptr)
        return -1;
    // Property names are short ASCII words: they skip the general conversion
    // and its allocation, the bulk of this call's time.
    char ascii[128];
    // The length counts UTF-16 units, which equals the byte count only while each unit is ASCII.
    const int32_t length = ScriptRuntime::GetStringLength(name);
    const char16_t* chars = ScriptRuntime::Chars(name);
    // The strict comparison keeps one byte for the terminator: 127 characters still fit, with the
    // zero at ascii[127], while 128 take the general path.
    bool plain = length < int32_t(sizeof(ascii));
    for (int32_t i = 0; plain && i < length; ++i)
    {
        // Zero would end the C string early and units from 0x80 up need several bytes in UTF-8, so
        // either one clears plain and ends the loop. The truncated byte stored for it is never
        // used, since the buffer is then abandoned.
        plain = chars[i] != 0 && chars[i] < 0x80;
        ascii[i] = char(chars[i]);
    }
    if (!plain)
        return FastPropertyName::IdOfName(ScriptRuntime::StringToUtf8(name).c_str());
    // The script string's length carries no terminator, so it is added here. ASCII text has the
    // same bytes in UTF-8, so both paths look up the same name.
    ascii[length] = 0;
    return FastPropertyName::IdOfName(ascii);
}

ScriptObject* Material_get_shader(ScriptObject* self) { return ScriptObjectOf(MaterialOf(self).GetShader()); }
// The shader is optional here: a missing one is handed on as null, whereas
// Material_Internal_CreateWithShader insists on having one.
void Material_set_shader(ScriptObject* self, ScriptObject* shader) { MaterialOf(self).SetShader(ArgumentOrNull<Shader>(shader)); }

void Material_SetFloatImpl(ScriptObject* self, int32_t name, float value) { MaterialOf(self).SetFloat(name, value); }
// Integers are stored as floats.
void Material_SetIntImpl(ScriptObject* self, int32_t name, int32_t value) { MaterialOf(self).SetFloat(name, float(value)); }
// Also reads back what Material_SetIntImpl stored. A float holds whole numbers exactly up to
// 16777216; 16777217 comes back as 16777216.
float Material_GetFloatImpl(ScriptObject* self, int32_t name) { return MaterialOf(self).GetFloat(name); }

// Colours and vectors share one store.
void Material_INTERNAL_CALL_SetColorImpl(ScriptObject* self, int32_t name, float* color) { MaterialOf(self).SetColor(name, color); }
// The address of x stands for an array of four floats, which relies on the vector's components
// lying next to each other in memory.
void Material_INTERNAL_CALL_SetVectorImpl(ScriptObject* self, int32_t name, Vector4f* vector) { MaterialOf(self).SetColor(name, &vector->x); }
void Material_INTERNAL_CALL_GetColorImpl(ScriptObject* self, int32_t name, float* color) { MaterialOf(self).GetColor(name, color); }
void Material_INTERNAL_CALL_GetVectorImpl(ScriptObject* self, int32_t name, Vector4f* vector) { MaterialOf(self).GetColor(name, &vector->x); }

void Material_INTERNAL_CALL_SetMatrixImpl(ScriptObject* self, int32_t name, Matrix4x4f* matrix) { MaterialOf(self).SetMatrix(name, matrix->m_Data); }

void Material_SetTextureImpl(ScriptObject* self, int32_t name, ScriptObject* texture)
{
    MaterialOf(self).SetTexture(name, ArgumentOrNull<Texture>(texture));
}

ScriptObject* Material_GetTextureImpl(ScriptObject* self, int32_t name)
{
    // The material gives an instance ID and not a pointer, so the object is looked up first, then
    // cast to Texture, and only then turned into its script object.
    return ScriptObjectOf(dynamic_object_cast<Texture>(Object::IDToPointer(MaterialOf(self).GetTextureInstanceID(name))));
}

void Material_SetBufferImpl(ScriptObject* self, int32_t name, ScriptObject* buffer)
{
    Material& material = MaterialOf(self);
    // The cast is unchecked: the script object must be one whose cached pointer is a
    // ComputeBuffer.
    const ComputeBuffer* record = static_cast<const ComputeBuffer*>(Binding::CachedPtr(buffer));
    // A buffer object without a record sets buffer ID 0.
    material.SetBuffer(name, record ? int32_t(record->GetBufferID()) : 0);
}

void Material_INTERNAL_CALL_GetTextureScaleAndOffsetImpl(ScriptObject* self, int32_t name, Vector4f* result)
{
    // The four floats are the scale in x and y, then the offset in z and w, the layout the two
    // setters below depend on.
    MaterialOf(self).GetTextureScaleAndOffset(name, &result->x);
}

void Material_INTERNAL_CALL_SetTextureOffsetImpl(ScriptObject* self, int32_t name, Vector2f* offset)
{
    Material& material = MaterialOf(self);
    float st[4];
    // Scale and offset are stored together, so the current pair is read first and its scale
    // written back unchanged. With (2, 2, 0, 0) stored, an offset of (0.5, 0) leaves (2, 2, 0.5,
    // 0).
    material.GetTextureScaleAndOffset(name, st);
    const float newOffset[2] = { offset->x, offset->y };
    material.SetTextureScaleAndOffset(name, st, newOffset);
}

void Material_INTERNAL_CALL_SetTextureScaleImpl(ScriptObject* self, int32_t name, Vector2f* scale)
{
    Material& material = MaterialOf(self);
    float st[4];
    material.GetTextureScaleAndOffset(name, st);
    const float newScale[2] = { scale->x, scale->y };
    // The mirror of the offset setter: st + 2 points at the offset just read, so only the scale
    // changes.
    material.SetTextureScaleAndOffset(name, newScale, st + 2);
}

bool Material_HasProperty(ScriptObject* self, int32_t name) { return MaterialOf(self).HasProperty(name); }
int32_t Material_get_passCount(ScriptObject* self) { return MaterialOf(self).GetPassCount(); }
bool Material_SetPass(ScriptObject* self, int32_t pass) { return MaterialOf(self).ScriptSetPass(pass); }

void Material_Internal_CreateWithShader(ScriptObject* self, ScriptObject* shader)
{
    // Checked before anything is created, since a native material made for a null script object
    // would have nothing to be connected to.
    Binding::RaiseIfNull(self);
    ConnectNewMaterial(self, Material::CreateMaterial(&Binding::EngineObjectOrRaise<Shader>(shader), 0));
}

// Materials the widget library copies for stencil masking.
void Material_Internal_CreateWithMaterial(ScriptObject* self, ScriptObject* source)
{
    Binding::RaiseIfNull(self);
    // The source is resolved while the arguments are evaluated, so a bad source raises before a
    // new material exists.
    ConnectNewMaterial(self, Material::CreateWithMaterial(Binding::EngineObjectOrRaise<Material>(source), 0));
}

void Material_EnableKeyword(ScriptObject* self, ScriptRuntime::String* keyword) { MaterialOf(self).EnableKeyword(KeywordOrRaise(keyword).c_str()); }
void Material_DisableKeyword(ScriptObject* self, ScriptRuntime::String* keyword) { MaterialOf(self).DisableKeyword(KeywordOrRaise(keyword).c_str()); }
} // namespace EngineBinding
