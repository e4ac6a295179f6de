// The engine records behind script Gradient, RectOffset and GUIStyle objects:
// made by Init, freed by Cleanup or with their owner (see OwnedRecords).
#include <string>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/ScriptingMessages.h"

namespace
{
template<class T>
Binding::OwnedRecords<T>& Owned()
{
    static Binding::OwnedRecords<T> records;
    return records;
}

template<class T>
void Init(ScriptRuntime::Object* self)
{
    Binding::RaiseIfNull(self);
    Owned<T>().Adopt(self, new T());
}

// The field is cleared, so that a second cleanup or a later call cannot reach freed memory.
template<class T>
void Cleanup(ScriptRuntime::Object* self)
{
    if (self != nullptr)
        Owned<T>().Release(self);
}
} // namespace

namespace EngineBinding
{
void Gradient_Init(ScriptRuntime::Object* self) { Init<Gradient>(self); }
void Gradient_Cleanup(ScriptRuntime::Object* self) { Cleanup<Gradient>(self); }
void RectOffset_Init(ScriptRuntime::Object* self) { Init<RectOffset>(self); }
void RectOffset_Cleanup(ScriptRuntime::Object* self) { Cleanup<RectOffset>(self); }
void GUIStyle_Init(ScriptRuntime::Object* self) { Init<GUIStyle>(self); }
void GUIStyle_Cleanup(ScriptRuntime::Object* self) { Cleanup<GUIStyle>(self); }

// A rectangle offset's own record or a view into a style's: the four edges.
int32_t RectOffset_get_left(ScriptRuntime::Object* self) { return Binding::RecordOrRaise<RectOffset>(self).left; }
void RectOffset_set_left(ScriptRuntime::Object* self, int32_t value) { Binding::RecordOrRaise<RectOffset>(self).left = value; }
int32_t RectOffset_get_right(ScriptRuntime::Object* self) { return Binding::RecordOrRaise<RectOffset>(self).right; }
void RectOffset_set_right(ScriptRuntime::Object* self, int32_t value) { Binding::RecordOrRaise<RectOffset>(self).right = value; }
int32_t RectOffset_get_top(ScriptRuntime::Object* self) { return Binding::RecordOrRaise<RectOffset>(self).top; }
void RectOffset_set_top(ScriptRuntime::Object* self, int32_t value) { Binding::RecordOrRaise<RectOffset>(self).top = value; }
int32_t RectOffset_get_bottom(ScriptRuntime::Object* self) { return Binding::RecordOrRaise<RectOffset>(self).bottom; }
void RectOffset_set_bottom(ScriptRuntime::Object* self, int32_t value) { Binding::RecordOrRaise<RectOffset>(self).bottom = value; }

int32_t RectOffset_get_horizontal(ScriptRuntime::Object* self)
{
    const RectOffset& o = Binding::RecordOrRaise<RectOffset>(self);
    return int32_t(uint32_t(o.left) + uint32_t(o.right));
}

int32_t RectOffset_get_vertical(ScriptRuntime::Object* self)
{
    const RectOffset& o = Binding::RecordOrRaise<RectOffset>(self);
    return int32_t(uint32_t(o.top) + uint32_t(o.bottom));
}

// Each edge is made a float before its own step, as the script side expects.
void RectOffset_INTERNAL_CALL_Remove(ScriptRuntime::Object* self, float* rect, float* out)
{
    const RectOffset& o = Binding::RecordOrRaise<RectOffset>(self);
    out[0] = rect[0] + float(o.left);
    out[1] = rect[1] + float(o.top);
    out[2] = (rect[2] - float(o.left)) - float(o.right);
    out[3] = (rect[3] - float(o.top)) - float(o.bottom);
}

// ScriptableObject.CreateInstance(string): a new scriptable object of the named script, or null (logged).
ScriptRuntime::Object* ScriptableObject_CreateInstance(ScriptRuntime::String* className)
{
    const std::string name = className != nullptr ? ScriptRuntime::StringToUtf8(className) : std::string();
    return Scripting::CreateScriptableObjectByName(name.c_str()).Get();
}

// ScriptableObject.CreateInstance(Type): a new scriptable object of the script class, or null.
ScriptRuntime::Object* ScriptableObject_CreateInstanceFromType(ScriptRuntime::Object* type)
{
    return Scripting::CreateScriptableObjectFromType(ScriptingObjectPtr(type), true).Get();
}

// A scriptable object made by a script constructor gets its engine object.
void ScriptableObject_Internal_CreateScriptableObject(ScriptRuntime::Object* self)
{
    Binding::RaiseIfNull(self);
    Scripting::CreateScriptableObjectForScriptConstructor(ScriptingObjectPtr(self));
}
} // namespace EngineBinding
