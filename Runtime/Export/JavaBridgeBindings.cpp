// The Java bridge's engine calls. This host has no Java runtime: every call is
// inert. Calls that hand out a handle through an out parameter write the null
// handle over whatever the caller passed in; the others give zero, false, 0.0
// or null, and nothing is ever raised.
#include "EngineBindings.h"

#include <cstring>

namespace
{
void SetNull(void** handle)
{
    if (handle)
        *handle = nullptr;
}

// A jvalue is an 8-byte union whose members all start at its first byte.
constexpr size_t kJvalueSize = 8;

// The bytes a boxed value of a Java primitive type fills in its jvalue; 0 for
// any other argument (strings, wrappers, arrays and proxies become references).
size_t PrimitiveSize(ScriptRuntime::Object* argument)
{
    if (argument == nullptr)
        return 0;
    const ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(argument);
    static const struct
    {
        const char* name;
        size_t size;
    } kPrimitives[] = {{"Boolean", 1}, {"Byte", 1}, {"SByte", 1}, {"Char", 2}, {"Int16", 2},
                       {"Int32", 4},   {"Int64", 8}, {"Single", 4}, {"Double", 8}};
    for (const auto& p : kPrimitives)
        if (k == ScriptRuntime::FindCorlibClass("System", p.name))
            return p.size;
    return 0;
}
} // namespace

namespace EngineBinding
{
// One jvalue per argument: a primitive by its value; every other argument
// would be a Java reference, and each one made here is the null handle.
ScriptRuntime::Array* AndroidJNIHelper_CreateJNIArgArray(ScriptRuntime::Array* args)
{
    const intptr_t count = args ? ScriptRuntime::GetArrayLength(args) : 0;
    ScriptRuntime::Array* values =
        ScriptRuntime::NewArray(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "jvalue"), count);
    auto* bytes = static_cast<uint8_t*>(ScriptRuntime::ArrayData(values));
    for (intptr_t i = 0; i < count; ++i)
    {
        ScriptRuntime::Object* argument = ScriptRuntime::ArrayGetRef(args, i);
        if (const size_t size = PrimitiveSize(argument))
            std::memcpy(bytes + size_t(i) * kJvalueSize, ScriptRuntime::Unbox(argument), size);
    }
    return values;
}

// Releases the references the conversion made: none here, each was the null handle.
void AndroidJNIHelper_DeleteJNIArgArray(ScriptRuntime::Array*, ScriptRuntime::Array*) {}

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
