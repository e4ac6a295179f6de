// Shared helpers of the EngineGUI*.cpp files: the GUI's script classes,
// resolved once per domain, and small construction helpers.
#pragma once

#include "scripts/engine/EngineGUI.h"

namespace VororEngine
{
enum GUIClassId
{
    kGUIClassObject,
    kGUIClassInt32,
    kGUIClassSingle,
    kGUIClassObjectStack,
    kGUIClassContent,
    kGUIClassRectOffset,
    kGUIClassStyleState,
    kGUIClassStyle,
    kGUIClassSettings,
    kGUIClassSkin,
    kGUIClassExitSignal,
    kGUIClassTargetAttribute,
    kGUIClassConstraint,
    kGUIClassLayoutItem,
    kGUIClassLayoutStack,
    kGUIClassScrollStack,
    kGUIClassWrapItem,
    kGUIClassLayoutStore,
    kGUIClassScrollAreaState,
    kGUIClassTextEditor,
    kGUIClassSliderState,
    kGUIClassInvocationWrapper, // null when the runtime has none
    kGUIClassCount
};

ScriptRuntime::Class* GUIClass(GUIClassId id);

void DefineTextEditor(ScriptRuntime::ModuleBuilder& m);

template<class T>
T* NewGUIObject(GUIClassId id)
{
    return static_cast<T*>(ScriptRuntime::NewObject(GUIClass(id)));
}

// A new instance of the class through its parameterless constructor (none
// registered: the zeroed object); abstract classes cannot be created.
ScriptRuntime::Object* NewConstructed(ScriptRuntime::Class* klass);

inline ScriptRuntime::String* Literal(const char* text) { return ScriptRuntime::InternString(text); }
[[noreturn]] void ThrowArgument(const std::string& message);

ScriptRuntime::Object* BoxInt(int32_t value);
ScriptRuntime::Object* BoxFloat(float value);
} // namespace VororEngine
