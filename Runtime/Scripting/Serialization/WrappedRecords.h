// Fields whose script object owns one engine record: the record type of each
// kind, and the copies in and out through which every transfer kind moves it.
#pragma once

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"

namespace ManagedSerialization
{
template<class T>
struct RecordTag
{
    typedef T Type;
};

// Calls visit(RecordTag<T>()) with the engine record of a wrapped kind.
template<class Visit>
void VisitRecordType(ValueType type, Visit&& visit)
{
    switch (type)
    {
        case kValueAnimationCurve: visit(RecordTag<AnimationCurve>()); break;
        case kValueGradient: visit(RecordTag<Gradient>()); break;
        case kValueRectOffset: visit(RecordTag<RectOffset>()); break;
        case kValueGUIStyle: visit(RecordTag<GUIStyle>()); break;
        default: break;
    }
}

// The record behind the object; null for no object, or one whose constructor made none.
template<class T>
T* RecordOf(ScriptRuntime::Object* object)
{
    return object ? *reinterpret_cast<T**>(reinterpret_cast<char*>(object) + ScriptRuntime::kObjectHeaderSize) : nullptr;
}

// A copy of the object's record; the default record for none.
template<class T>
T CopyOfRecord(ScriptRuntime::Object* object)
{
    const T* record = RecordOf<T>(object);
    return record ? *record : T();
}

// Copies the value into the slot's record, first giving a null slot a new
// constructed object of the class.
template<class T>
void StoreRecord(ScriptRuntime::Object*& slot, ScriptingClassPtr klass, const T& value)
{
    if (slot == nullptr)
        slot = NewConstructedObject(klass).Get();
    if (T* record = RecordOf<T>(slot))
        *record = value;
}
// After a reader filled a style: the style class's own hook, looked up at
// every call; nothing when the class has none.
inline void AfterRecordRead(ValueType type, ScriptRuntime::Object* object)
{
    if (type != kValueGUIStyle || object == nullptr)
        return;
    if (ScriptingMethodPtr hook = Scripting::FindMethodInHierarchy(ScriptRuntime::GetObjectClass(object), "InternalOnAfterDeserialize",
                                                                   Scripting::kFilterInstanceOnly))
        InvokeCallback(hook, object, nullptr);
}
} // namespace ManagedSerialization
