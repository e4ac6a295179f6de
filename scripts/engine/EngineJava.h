// Java object calls through the engine's JNI bindings: the typed instance and
// static calls of AndroidJavaObject and the conversion of returned Java
// arrays. This host has no Java: the bindings return zero, false or null, so
// every path ends in a default value.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
// One JNI argument (the jvalue union).
struct jvalue
{
    int64_t j;
};

// The by-value forms of the bridge's calls that hand a handle out through an
// out parameter ("INTERNAL_CALL_" engine calls): each passes a local and returns it.
struct AndroidJNI : ScriptRuntime::Object
{
    static void* FindClass(ScriptRuntime::String* name);
    static void* FromReflectedMethod(void* method);
    static void* ExceptionOccurred();
    static void* NewGlobalRef(void* object);
    static void* GetObjectClass(void* object);
    static void* GetMethodID(void* jclass, ScriptRuntime::String* name, ScriptRuntime::String* signature);
    static void* GetStaticMethodID(void* jclass, ScriptRuntime::String* name, ScriptRuntime::String* signature);
    static void* NewStringUTF(ScriptRuntime::String* text);
    static void* CallObjectMethod(void* object, void* method, ScriptRuntime::Array* args);
    static void* CallStaticObjectMethod(void* jclass, void* method, ScriptRuntime::Array* args);
    static void* ToBooleanArray(ScriptRuntime::Array* array);
    static void* ToByteArray(ScriptRuntime::Array* array);
    static void* ToCharArray(ScriptRuntime::Array* array);
    static void* ToShortArray(ScriptRuntime::Array* array);
    static void* ToIntArray(ScriptRuntime::Array* array);
    static void* ToLongArray(ScriptRuntime::Array* array);
    static void* ToFloatArray(ScriptRuntime::Array* array);
    static void* ToDoubleArray(ScriptRuntime::Array* array);
    static void* ToObjectArray(ScriptRuntime::Array* array, void* elementClass);
    static void* NewObjectArray(int32_t size, void* elementClass, void* initial);
    static void* GetObjectArrayElement(void* array, int32_t index);
};

// A Java object: global references to the object and to its class.
struct AndroidJavaObject : ScriptRuntime::Object
{
    void* m_jobject;
    void* m_jclass;

    // Global references to the object and its class.
    void ConstructFromRef(void* jobject);
    void Dispose();

    // _Call<ReturnType> and _CallStatic<ReturnType>: ReturnType is passed as its
    // class; a primitive result comes back boxed. A null argument array stands
    // for one null argument. An unsupported ReturnType raises System.Exception
    // before the Java method is called; the JNI arguments are released in
    // every case.
    ScriptRuntime::Object* Call(ScriptRuntime::String* methodName, ScriptRuntime::Array* args, ScriptRuntime::Class* returnType);
    ScriptRuntime::Object* CallStatic(ScriptRuntime::String* methodName, ScriptRuntime::Array* args, ScriptRuntime::Class* returnType);

    // A wrapper of a local reference, which is deleted also when the wrapper cannot be made.
    static AndroidJavaObject* AndroidJavaObjectDeleteLocalRef(void* jobject);
};

// A Java class object: its class reference only.
struct AndroidJavaClass : AndroidJavaObject
{
    void ConstructFromClassRef(void* jclass);
    static AndroidJavaClass* AndroidJavaClassDeleteLocalRef(void* jclass);
};

// A Java object held by global references to it and to its class. Made from a
// raw handle: the null handle raises System.Exception (see kJniNullHandle).
// Disposing, explicitly or from the finaliser, runs once and deletes each
// reference that is not the null handle.
struct JniObjectWrapper : ScriptRuntime::Object
{
    bool m_Disposed;
    void* m_GlobalObject;
    void* m_GlobalClass;

    void ConstructFromObject(void* jobject);
    void Dispose();
    void Finalize() { Dispose(); }
};

// A Java class: the class reference only (the object reference stays 0).
struct JniClassWrapper : JniObjectWrapper
{
    void ConstructFromClass(void* jclass);
    // The class of that name (slashes or dots) through the name lookup of the
    // Java class class, whose wrapper is made once and kept. With no Java
    // runtime every lookup gives the null handle, so this raises.
    static JniClassWrapper* ForName(ScriptRuntime::String* name);
};

// The message of the wrappers' null-handle exception.
extern const char* const kJniNullHandle;

struct AndroidJNIHelper
{
    // A method id by name and the JNI signature of the arguments and ReturnType.
    static void* GetMethodID(void* jclass, ScriptRuntime::String* methodName, ScriptRuntime::Array* args, bool isStatic,
                             ScriptRuntime::Class* returnType);
    // ConvertFromJNIArray<ArrayType>: primitive, string and AndroidJavaObject
    // elements; any other element type raises System.Exception.
    static ScriptRuntime::Array* ConvertFromJNIArray(void* array, ScriptRuntime::Class* arrayType);
};

struct AndroidReflection
{
    static bool IsPrimitive(ScriptRuntime::Object* type);
    // Whether b is assignable to a.
    static bool IsAssignableFrom(ScriptRuntime::Object* a, ScriptRuntime::Object* b);
};
} // namespace VororEngine
