#pragma once

// Field settings inside engine records that script objects hold (a GUI skin's
// styles), for the description writer.

#include <string>
#include "Runtime/Scripting/ScriptingTypes.h"

// Sets "inner" of the record the field slot holds (a GUIStyle: "m_FixedHeight",
// "m_Normal.m_TextColor", ...), first giving an empty slot a new object of the
// field's class. False when the class holds no such record or field, or the
// value does not fit.
bool SetScriptRecordField(ScriptRuntime::Object*& slot, ScriptingClassPtr klass, const std::string& inner, const std::string& value);
