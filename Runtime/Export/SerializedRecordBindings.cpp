// The engine records behind script Gradient, RectOffset and GUIStyle objects:
// made by Init, freed by Cleanup or with their owner (see OwnedRecords).
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Gradient.h"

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
} // namespace EngineBinding
