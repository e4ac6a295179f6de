// The Java bridge's engine calls. This host has no Java runtime: every call is
// inert. Calls that hand out a handle through an out parameter write the null
// handle over whatever the caller passed in; the others give zero, false, 0.0
// or null, and nothing is ever raised.
#include "EngineBindings.h"

namespace
{
void SetNull(void** handle)
{
    if (handle)
        *handle = nullptr;
}
} // namespace

namespace EngineBinding
{
// No effect.
void AndroidJNIHelper_set_debug(bool) {}
void AndroidJNI_ExceptionClear() {}
void AndroidJNI_DeleteGlobalRef(void*) {}
void AndroidJNI_DeleteLocalRef(void*) {}
void AndroidJNI_CallStaticVoidMethod(void*, void*, ScriptRuntime::Array*) {}
void AndroidJNI_SetObjectArrayElement(void*, int32_t, void*) {}

// The out handle is the null handle.
void AndroidJNIHelper_INTERNAL_CALL_CreateJavaProxy(int32_t, ScriptRuntime::Object*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_FindClass(ScriptRuntime::String*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_FromReflectedMethod(void*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ExceptionOccurred(void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_NewGlobalRef(void*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_GetObjectClass(void*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_GetMethodID(void*, ScriptRuntime::String*, ScriptRuntime::String*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_GetStaticMethodID(void*, ScriptRuntime::String*, ScriptRuntime::String*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_NewStringUTF(ScriptRuntime::String*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_CallObjectMethod(void*, void*, ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_CallStaticObjectMethod(void*, void*, ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToBooleanArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToByteArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToCharArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToShortArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToIntArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToLongArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToFloatArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToDoubleArray(ScriptRuntime::Array*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_ToObjectArray(ScriptRuntime::Array*, void*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_NewObjectArray(int32_t, void*, void*, void** out) { SetNull(out); }
void AndroidJNI_INTERNAL_CALL_GetObjectArrayElement(void*, int32_t, void** out) { SetNull(out); }

// Zero and false.
int32_t AndroidJNI_CallIntMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
bool AndroidJNI_CallBooleanMethod(void*, void*, ScriptRuntime::Array*) { return false; }
int16_t AndroidJNI_CallShortMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
uint8_t AndroidJNI_CallByteMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
uint16_t AndroidJNI_CallCharMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
int64_t AndroidJNI_CallLongMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
int32_t AndroidJNI_CallStaticIntMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
bool AndroidJNI_CallStaticBooleanMethod(void*, void*, ScriptRuntime::Array*) { return false; }
int16_t AndroidJNI_CallStaticShortMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
uint8_t AndroidJNI_CallStaticByteMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
uint16_t AndroidJNI_CallStaticCharMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
int64_t AndroidJNI_CallStaticLongMethod(void*, void*, ScriptRuntime::Array*) { return 0; }
int32_t AndroidJNI_GetArrayLength(void*) { return 0; }

// 0.0.
float AndroidJNI_CallFloatMethod(void*, void*, ScriptRuntime::Array*) { return 0.0f; }
double AndroidJNI_CallDoubleMethod(void*, void*, ScriptRuntime::Array*) { return 0.0; }
float AndroidJNI_CallStaticFloatMethod(void*, void*, ScriptRuntime::Array*) { return 0.0f; }
double AndroidJNI_CallStaticDoubleMethod(void*, void*, ScriptRuntime::Array*) { return 0.0; }

// Null, not an empty string or array.
ScriptRuntime::String* AndroidJNI_GetStringUTFChars(void*) { return nullptr; }
ScriptRuntime::String* AndroidJNI_CallStringMethod(void*, void*, ScriptRuntime::Array*) { return nullptr; }
ScriptRuntime::String* AndroidJNI_CallStaticStringMethod(void*, void*, ScriptRuntime::Array*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromBooleanArray(void*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromByteArray(void*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromCharArray(void*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromShortArray(void*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromIntArray(void*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromLongArray(void*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromFloatArray(void*) { return nullptr; }
ScriptRuntime::Array* AndroidJNI_FromDoubleArray(void*) { return nullptr; }
} // namespace EngineBinding
