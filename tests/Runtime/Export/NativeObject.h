// The engine object behind a script object of the binding tests.
#pragma once

#include "Runtime/Scripting/ScriptingUtility.h"

template <class T> T* Native(ScriptRuntime::Object* script) { return static_cast<T*>(Scripting::GetCachedPtr(ScriptingObjectPtr(script))); }
