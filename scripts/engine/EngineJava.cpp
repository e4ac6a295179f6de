/*
 * Lets scripts call Java methods through JNI and get script values back. A call builds a JNI
 * signature from its argument objects and the wanted return class, looks up the method, converts
 * the arguments, and lets the return class choose the JNI call and the conversion of its result.
 * Guarded surrounds these steps and turns a pending Java exception into a script exception.
 * Wrapper objects hold global references from construction until Dispose, while the local
 * references they are made from are deleted once taken over. The thin AndroidJNI functions only
 * turn the engine's out-handles into return values and do no exception check themselves.
 */
#include "scripts/engine/EngineJava.h"

#include <cstring>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::String;

Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }
// Looked up by name on each use. The comparisons with its result below are by pointer, so they
// depend on one class having one Class object.
Class* JavaClass(const char* name) { return EngineApiClass("VororEngine", name); }

// Enums are value types too but are refused here, so an enum return type is not treated as its
// underlying integer. Null, which stands for an unknown class, is not primitive either.
bool IsPrimitiveClass(const Class* k)
{
    if (k == nullptr || !ScriptRuntime::IsClassValueType(k) || ScriptRuntime::IsClassEnum(k))
        return false;
    const ScriptRuntime::TypeKind kind = ScriptRuntime::GetTypeKind(ScriptRuntime::GetClassType(k));
    // The range test relies on the kinds from Boolean to R8 being consecutive; the two native-size
    // integers lie outside that run and are tested separately.
    return (kind >= ScriptRuntime::kTypeBoolean && kind <= ScriptRuntime::kTypeR8) || kind == ScriptRuntime::kTypeI || kind == ScriptRuntime::kTypeU;
}

// ---- the guarded JNI wrappers ----

// A Java exception left pending by a JNI call becomes a script exception with its text.
void CheckJavaException()
{
    void* thrown = AndroidJNI::ExceptionOccurred();
    if (thrown == nullptr)
        return;
    // JNI permits very few calls while an exception is pending, so it is cleared before the class
    // and its text are asked for. The handle in thrown keeps the exception object reachable.
    EngineCall::AndroidJNI_ExceptionClear();
    void* klass = AndroidJNI::GetObjectClass(thrown);
    // These calls are made bare, since going through Guarded would lead back into this function.
    void* toString = AndroidJNI::GetMethodID(klass, ScriptRuntime::NewString("toString"), ScriptRuntime::NewString("()Ljava/lang/String;"));
    // toString takes no parameters, hence the empty argument array.
    String* text = EngineCall::AndroidJNI_CallStringMethod(thrown, toString, ScriptRuntime::NewArray(JavaClass("jvalue"), 0));
    // Both local references are released before the throw, because nothing after it runs.
    EngineCall::AndroidJNI_DeleteLocalRef(klass);
    EngineCall::AndroidJNI_DeleteLocalRef(thrown);
    ScriptRuntime::ExceptionObject* e = ScriptRuntime::NewException(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine",
                                                                    "AndroidJavaException", ScriptRuntime::StringToUtf8(text).c_str());
    ScriptRuntime::Throw(e);
}

// Runs the JNI call, then the pending-exception check, also after a failure of the call.
template <class F> auto Guarded(F call)
{
    try
    {
        // A void result cannot be stored in a variable, so that case needs its own branch, chosen
        // at compile time.
        if constexpr (std::is_void_v<decltype(call())>)
        {
            call();
            CheckJavaException();
        }
        else
        {
            // The result is held until the check is done: after a Java exception the returned
            // value means nothing and must not reach the caller.
            auto result = call();
            CheckJavaException();
            return result;
        }
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        // A Java exception pending behind the failed call replaces the script exception, as this
        // check then throws its own. When the throw came from the check above, that exception has
        // already been cleared, and the rethrow passes it on.
        CheckJavaException();
        throw;
    }
}

// ---- signatures ----

const char* TypeSignature(const Class* k)
{
    // A null argument has no class to inspect, so it is described as a Java Object.
    if (k == nullptr)
        return "Ljava/lang/Object;";
    switch (ScriptRuntime::GetTypeKind(ScriptRuntime::GetClassType(k)))
    {
    case ScriptRuntime::kTypeVoid: return "V";
    case ScriptRuntime::kTypeBoolean: return "Z";
    case ScriptRuntime::kTypeChar: return "C";
    // Java has one byte type, so signed and unsigned script bytes share the letter B.
    case ScriptRuntime::kTypeI1:
    case ScriptRuntime::kTypeU1: return "B";
    case ScriptRuntime::kTypeI2: return "S";
    case ScriptRuntime::kTypeI4: return "I";
    case ScriptRuntime::kTypeI8: return "J";
    case ScriptRuntime::kTypeR4: return "F";
    case ScriptRuntime::kTypeR8: return "D";
    case ScriptRuntime::kTypeString: return "Ljava/lang/String;";
    default: break;
    }
    // JNI matches descriptors exactly, so an AndroidJavaObject argument finds a Java method whose
    // parameter is declared as Object, not one declared with a more specific class.
    return k == JavaClass("AndroidJavaClass") ? "Ljava/lang/Class;" : "Ljava/lang/Object;";
}

void AppendSignature(std::string& out, const Class* k)
{
    // Adds one bracket per array level and then the innermost type: int[][] gives "[[I". The loop
    // ends because GetElementClass yields null for a class that is not an array.
    for (; k != nullptr && ScriptRuntime::GetElementClass(k) != nullptr; k = ScriptRuntime::GetElementClass(k))
        out += '[';
    out += TypeSignature(k);
}

std::string Signature(Array* args, const Class* returnType)
{
    // Arguments are described by their run-time classes. A boxed int and a string with a bool
    // result give "(ILjava/lang/String;)Z".
    std::string s = "(";
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(args); ++i)
    {
        ScriptRuntime::Object* a = ScriptRuntime::ArrayGetRef(args, i);
        AppendSignature(s, a ? ScriptRuntime::GetObjectClass(a) : nullptr);
    }
    s += ')';
    AppendSignature(s, returnType);
    return s;
}

// ---- typed calls ----

// The JNI calls of one kind (instance or static) by result type.
struct CallTable
{
    // The first parameter is the object for instance calls and the class for static ones; the
    // second is the method ID. The tables below fill these fields by position, and since each has
    // a different return type, entries in the wrong order do not compile.
    int32_t (*intCall)(void*, void*, Array*);
    bool (*boolCall)(void*, void*, Array*);
    uint8_t (*byteCall)(void*, void*, Array*);
    int16_t (*shortCall)(void*, void*, Array*);
    int64_t (*longCall)(void*, void*, Array*);
    float (*floatCall)(void*, void*, Array*);
    double (*doubleCall)(void*, void*, Array*);
    char16_t (*charCall)(void*, void*, Array*);
    String* (*stringCall)(void*, void*, Array*);
    void* (*objectCall)(void*, void*, Array*);
};

// The object entry is the by-value wrapper and not the engine call, because the engine returns
// handles through an out pointer.
const CallTable kInstanceCalls = {&EngineCall::AndroidJNI_CallIntMethod,    &EngineCall::AndroidJNI_CallBooleanMethod,
                                  &EngineCall::AndroidJNI_CallByteMethod,   &EngineCall::AndroidJNI_CallShortMethod,
                                  &EngineCall::AndroidJNI_CallLongMethod,   &EngineCall::AndroidJNI_CallFloatMethod,
                                  &EngineCall::AndroidJNI_CallDoubleMethod, &EngineCall::AndroidJNI_CallCharMethod,
                                  &EngineCall::AndroidJNI_CallStringMethod, &AndroidJNI::CallObjectMethod};
const CallTable kStaticCalls = {&EngineCall::AndroidJNI_CallStaticIntMethod,    &EngineCall::AndroidJNI_CallStaticBooleanMethod,
                                &EngineCall::AndroidJNI_CallStaticByteMethod,   &EngineCall::AndroidJNI_CallStaticShortMethod,
                                &EngineCall::AndroidJNI_CallStaticLongMethod,   &EngineCall::AndroidJNI_CallStaticFloatMethod,
                                &EngineCall::AndroidJNI_CallStaticDoubleMethod, &EngineCall::AndroidJNI_CallStaticCharMethod,
                                &EngineCall::AndroidJNI_CallStaticStringMethod, &AndroidJNI::CallStaticObjectMethod};

// V must have the size of the script type being boxed, since Box reads the value through its
// address. The switch in Dispatch keeps each pair together, such as kTypeI8 with longCall.
template <class V> ScriptRuntime::Object* BoxedCall(V (*call)(void*, void*, Array*), Class* type, void* target, void* method, Array* jniArgs)
{
    const V value = Guarded([&] { return call(target, method, jniArgs); });
    return ScriptRuntime::Box(type, &value);
}

ScriptRuntime::Object* Dispatch(const CallTable& calls, void* target, void* method, Array* jniArgs, Class* r)
{
    // Tests the return class from primitives to String, wrappers and arrays; whatever fits none of
    // them ends in the exception at the bottom.
    if (IsPrimitiveClass(r))
    {
        const ScriptRuntime::TypeKind kind = ScriptRuntime::GetTypeKind(ScriptRuntime::GetClassType(r));
        switch (kind)
        {
        case ScriptRuntime::kTypeI4: return BoxedCall(calls.intCall, r, target, method, jniArgs);
        case ScriptRuntime::kTypeBoolean: return BoxedCall(calls.boolCall, r, target, method, jniArgs);
        case ScriptRuntime::kTypeU1: return BoxedCall(calls.byteCall, r, target, method, jniArgs);
        case ScriptRuntime::kTypeI2: return BoxedCall(calls.shortCall, r, target, method, jniArgs);
        case ScriptRuntime::kTypeI8: return BoxedCall(calls.longCall, r, target, method, jniArgs);
        case ScriptRuntime::kTypeR4: return BoxedCall(calls.floatCall, r, target, method, jniArgs);
        case ScriptRuntime::kTypeR8: return BoxedCall(calls.doubleCall, r, target, method, jniArgs);
        case ScriptRuntime::kTypeChar: return BoxedCall(calls.charCall, r, target, method, jniArgs);
        default:
        {
            // Eight bytes of zero, enough for the widest primitive that Box may read from here.
            const uint64_t zero = 0; // the default value of any other primitive
            return ScriptRuntime::Box(r, &zero);
        }
        }
    }
    // Strings have their own JNI call that returns a script string at once, so there is no
    // reference to wrap or release.
    if (r == Corlib("String"))
        return Guarded([&] { return calls.stringCall(target, method, jniArgs); });
    if (r == JavaClass("AndroidJavaClass") || r == JavaClass("AndroidJavaObject"))
    {
        void* reference = Guarded([&] { return calls.objectCall(target, method, jniArgs); });
        // A Java null becomes a script null here, before a wrapper is built around it.
        if (reference == nullptr)
            return nullptr;
        // The reference changes hands: the factory makes its own global reference and deletes this
        // one, so it must not be used afterwards.
        if (r == JavaClass("AndroidJavaClass"))
            return AndroidJavaClass::AndroidJavaClassDeleteLocalRef(reference);
        return AndroidJavaObject::AndroidJavaObjectDeleteLocalRef(reference);
    }
    // System.Array is the base of all array classes, so this single test covers every element
    // type; ConvertFromJNIArray sorts them out.
    if (ScriptRuntime::IsAssignableFrom(Corlib("Array"), r))
    {
        void* reference = Guarded([&] { return calls.objectCall(target, method, jniArgs); });
        return reference != nullptr ? AndroidJNIHelper::ConvertFromJNIArray(reference, r) : nullptr;
    }
    const std::string text = "JNI: Unknown return type '" + ScriptRuntime::GetClassFullName(r) + "'";
    // The exception passes through the catch block of TypedCall, so the converted arguments are
    // released in this case too.
    ScriptRuntime::ThrowSystemException("Exception", text.c_str());
}

ScriptRuntime::Object* TypedCall(const CallTable& calls, void* target, void* jclass, bool isStatic, String* methodName, Array* args, Class* returnType)
{
    // A null array counts as one null argument, so the signature becomes "(Ljava/lang/Object;)"
    // plus the return type. A call without arguments needs an empty array instead.
    if (args == nullptr)
        args = ScriptRuntime::NewArray(Corlib("Object"), 1);
    // Looked up anew on every call, before the arguments are converted: if the method is not
    // found, there is no argument array to release yet.
    void* method = AndroidJNIHelper::GetMethodID(jclass, methodName, args, isStatic, returnType);
    // Must be given back together with args, which DeleteJNIArgArray takes as well.
    Array* jniArgs = EngineCall::AndroidJNIHelper_CreateJNIArgArray(args);
    ScriptRuntime::Object* result = nullptr;
    try
    {
        result = Dispatch(calls, target, method, jniArgs, returnType);
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        // Frees the converted arguments on the failure path; the line after the try block does so
        // on success, so each call frees them once.
        EngineCall::AndroidJNIHelper_DeleteJNIArgArray(args, jniArgs);
        throw;
    }
    EngineCall::AndroidJNIHelper_DeleteJNIArgArray(args, jniArgs);
    // The cast comes after the clean-up, so an exception from it leaves no argument references
    // behind.
    return ScriptRuntime::CastClass(result, returnType);
}

// Takes the engine function as a pointer so that all eight element types share one guarded call.
Array* PrimitiveArray(Array* (*from)(void*), void* array) { return Guarded([&] { return from(array); }); }
} // namespace

// ---- the by-value forms of the out-handle calls ----

namespace
{
template<class Call> void* OutHandle(Call call)
{
    // Starts as null, so an engine call that writes nothing yields a null handle.
    void* handle = nullptr;
    call(&handle);
    return handle;
}
} // namespace

// This wrapper and those below leave a Java exception pending. Code in this file puts them inside
// Guarded where a failure has to surface, while scripts that call them directly get the bare
// behaviour.
void* AndroidJNI::FindClass(String* name) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_FindClass(name, out); }); }
void* AndroidJNI::FromReflectedMethod(void* method) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_FromReflectedMethod(method, out); }); }
// Must stay unguarded: CheckJavaException calls it to find out whether anything is pending.
void* AndroidJNI::ExceptionOccurred() { return OutHandle([](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ExceptionOccurred(out); }); }
void* AndroidJNI::NewGlobalRef(void* object) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_NewGlobalRef(object, out); }); }
void* AndroidJNI::GetObjectClass(void* object) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_GetObjectClass(object, out); }); }
void* AndroidJNI::GetMethodID(void* jclass, String* name, String* signature)
{
    return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_GetMethodID(jclass, name, signature, out); });
}
void* AndroidJNI::GetStaticMethodID(void* jclass, String* name, String* signature)
{
    return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_GetStaticMethodID(jclass, name, signature, out); });
}
void* AndroidJNI::NewStringUTF(String* text) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_NewStringUTF(text, out); }); }
void* AndroidJNI::CallObjectMethod(void* object, void* method, Array* args)
{
    return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_CallObjectMethod(object, method, args, out); });
}
void* AndroidJNI::CallStaticObjectMethod(void* jclass, void* method, Array* args)
{
    return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_CallStaticObjectMethod(jclass, method, args, out); });
}
void* AndroidJNI::ToBooleanArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToBooleanArray(a, out); }); }
void* AndroidJNI::ToByteArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToByteArray(a, out); }); }
void* AndroidJNI::ToCharArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToCharArray(a, out); }); }
void* AndroidJNI::ToShortArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToShortArray(a, out); }); }
void* AndroidJNI::ToIntArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToIntArray(a, out); }); }
void* AndroidJNI::ToLongArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToLongArray(a, out); }); }
void* AndroidJNI::ToFloatArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToFloatArray(a, out); }); }
void* AndroidJNI::ToDoubleArray(Array* a) { return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToDoubleArray(a, out); }); }
void* AndroidJNI::ToObjectArray(Array* a, void* elementClass)
{
    return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_ToObjectArray(a, elementClass, out); });
}
void* AndroidJNI::NewObjectArray(int32_t size, void* elementClass, void* initial)
{
    return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_NewObjectArray(size, elementClass, initial, out); });
}
// JNI hands out a new local reference for each element read, which the caller has to delete, as
// ConvertFromJNIArray does.
void* AndroidJNI::GetObjectArrayElement(void* array, int32_t index)
{
    return OutHandle([&](void** out) { EngineCall::AndroidJNI_INTERNAL_CALL_GetObjectArrayElement(array, index, out); });
}

// ---- AndroidJavaObject and AndroidJavaClass ----

void AndroidJavaObject::ConstructFromRef(void* jobject)
{
    // Takes its own global reference, because a local one is valid only on its thread and until
    // the native call returns. The reference passed in still belongs to the caller.
    m_jobject = Guarded([&] { return AndroidJNI::NewGlobalRef(jobject); });
    // This is the object's run-time class, so later method lookups also see what a subclass adds.
    void* klass = Guarded([&] { return AndroidJNI::GetObjectClass(jobject); });
    m_jclass = Guarded([&] { return AndroidJNI::NewGlobalRef(klass); });
    // Only the class reference obtained here is released; the global copy made just before keeps
    // the class usable.
    EngineCall::AndroidJNI_DeleteLocalRef(klass);
}

void AndroidJavaObject::Dispose()
{
    // The handles are copied and the fields cleared before anything is deleted, so a second
    // Dispose finds nulls and releases nothing twice.
    void* object = m_jobject;
    void* klass = m_jclass;
    m_jobject = m_jclass = nullptr;
    // Null for an AndroidJavaClass, which holds only a class reference.
    if (object != nullptr)
        EngineCall::AndroidJNI_DeleteGlobalRef(object);
    if (klass != nullptr)
        EngineCall::AndroidJNI_DeleteGlobalRef(klass);
}

ScriptRuntime::Object* AndroidJavaObject::Call(String* methodName, Array* args, Class* returnType)
{
    // The object is the call target, and its class serves the method lookup.
    return TypedCall(kInstanceCalls, m_jobject, m_jclass, false, methodName, args, returnType);
}

ScriptRuntime::Object* AndroidJavaObject::CallStatic(String* methodName, Array* args, Class* returnType)
{
    // The class is passed twice, as call target and as the place to look the method up, so this
    // works on object wrappers and class wrappers alike.
    return TypedCall(kStaticCalls, m_jclass, m_jclass, true, methodName, args, returnType);
}

namespace
{
// Takes over a local reference: it is deleted whether or not the construction succeeds, so the
// caller must neither use nor delete it after this call.
template <class W, void (W::*Construct)(void*)> W* WrapLocalRef(void* reference, const char* className)
{
    try
    {
        // NewObject does not run a script constructor here; the member function given as template
        // argument does that work next.
        auto* wrapper = static_cast<W*>(ScriptRuntime::NewObject(JavaClass(className)));
        (wrapper->*Construct)(reference);
        // Only after the constructor has made its global reference; deleting earlier would leave
        // it an invalid handle to copy.
        EngineCall::AndroidJNI_DeleteLocalRef(reference);
        return wrapper;
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        EngineCall::AndroidJNI_DeleteLocalRef(reference);
        throw;
    }
}
} // namespace

AndroidJavaObject* AndroidJavaObject::AndroidJavaObjectDeleteLocalRef(void* jobject)
{
    return WrapLocalRef<AndroidJavaObject, &AndroidJavaObject::ConstructFromRef>(jobject, "AndroidJavaObject");
}

void AndroidJavaClass::ConstructFromClassRef(void* jclass)
{
    // The reference is already the class to call into. Asking for its class, as the object
    // constructor does, would give java.lang.Class instead.
    m_jclass = Guarded([&] { return AndroidJNI::NewGlobalRef(jclass); });
    // There is no instance behind a class wrapper; static calls use m_jclass alone.
    m_jobject = nullptr;
}

AndroidJavaClass* AndroidJavaClass::AndroidJavaClassDeleteLocalRef(void* jclass)
{
    return WrapLocalRef<AndroidJavaClass, &AndroidJavaClass::ConstructFromClassRef>(jclass, "AndroidJavaClass");
}

// ---- helpers ----

void* AndroidJNIHelper::GetMethodID(void* jclass, String* methodName, Array* args, bool isStatic, Class* returnType)
{
    // The argument array must not be null here, as its length is read; TypedCall replaces a null
    // array beforehand.
    String* signature = ScriptRuntime::NewString(Signature(args, returnType).c_str());
    // JNI keeps static and instance methods apart, so an ID looked up one way must be used with
    // the matching call table.
    if (isStatic)
        return Guarded([&] { return AndroidJNI::GetStaticMethodID(jclass, methodName, signature); });
    return Guarded([&] { return AndroidJNI::GetMethodID(jclass, methodName, signature); });
}

Array* AndroidJNIHelper::ConvertFromJNIArray(void* array, Class* arrayType)
{
    Class* element = ScriptRuntime::GetElementClass(arrayType);
    // Primitive arrays are converted whole by one engine call per element type; strings and
    // objects are fetched one by one further down.
    if (IsPrimitiveClass(element))
    {
        Array* converted = nullptr;
        switch (ScriptRuntime::GetTypeKind(ScriptRuntime::GetClassType(element)))
        {
        case ScriptRuntime::kTypeI4: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromIntArray, array); break;
        case ScriptRuntime::kTypeBoolean: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromBooleanArray, array); break;
        case ScriptRuntime::kTypeU1: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromByteArray, array); break;
        case ScriptRuntime::kTypeI2: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromShortArray, array); break;
        case ScriptRuntime::kTypeI8: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromLongArray, array); break;
        case ScriptRuntime::kTypeR4: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromFloatArray, array); break;
        case ScriptRuntime::kTypeR8: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromDoubleArray, array); break;
        case ScriptRuntime::kTypeChar: converted = PrimitiveArray(&EngineCall::AndroidJNI_FromCharArray, array); break;
        // Element kinds without a Java counterpart in this list give null, not an exception.
        default: return nullptr;
        }
        // Checks that the engine's array really is of the type the caller asked for.
        return static_cast<Array*>(ScriptRuntime::CastClass(converted, arrayType));
    }
    // The match is exact. Nested arrays such as int[][] have an array as element class, so they
    // end in the exception, as do arrays of AndroidJavaClass.
    const bool strings = element == Corlib("String");
    if (!strings && element != JavaClass("AndroidJavaObject"))
    {
        const std::string text = "JNI: Unknown generic array type '" + ScriptRuntime::GetClassFullName(element) + "'";
        ScriptRuntime::ThrowSystemException("Exception", text.c_str());
    }
    // An empty Java array gives an empty script array, not null.
    const int32_t count = Guarded([&] { return EngineCall::AndroidJNI_GetArrayLength(array); });
    Array* out = ScriptRuntime::NewArray(element, count);
    for (int32_t i = 0; i < count; ++i)
    {
        void* item = Guarded([&] { return AndroidJNI::GetObjectArrayElement(array, i); });
        ScriptRuntime::Object* converted = nullptr;
        if (strings)
            converted = Guarded([&] { return EngineCall::AndroidJNI_GetStringUTFChars(item); });
        else
        {
            // Done by hand and without WrapLocalRef, because the item is released at the end of
            // the pass, for strings and objects alike.
            auto* wrapper = static_cast<AndroidJavaObject*>(ScriptRuntime::NewObject(element));
            wrapper->ConstructFromRef(item);
            converted = wrapper;
        }
        ScriptRuntime::ArraySetRef(out, i, converted);
        // Released on each pass: the local reference table is limited, and a long array would
        // otherwise hold one entry per element until the native call returns.
        EngineCall::AndroidJNI_DeleteLocalRef(item);
    }
    return out;
}

bool AndroidReflection::IsPrimitive(ScriptRuntime::Object* type) { return IsPrimitiveClass(ScriptRuntime::ClassFromSystemType(type)); }

bool AndroidReflection::IsAssignableFrom(ScriptRuntime::Object* a, ScriptRuntime::Object* b)
{
    Class* target = ScriptRuntime::ClassFromSystemType(a);
    Class* source = ScriptRuntime::ClassFromSystemType(b);
    // The first argument is the target and the second the source, so Object and String in that
    // order give true. A type that yields no class makes the answer false.
    return target != nullptr && source != nullptr && ScriptRuntime::IsAssignableFrom(target, source);
}

void DefineJavaBridge(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.DefineValueType<jvalue>("VororEngine", "jvalue").Field("j", &jvalue::j);
    // The C++ signatures say only Array*, so ParamType supplies the element type the script side
    // sees. Its index counts from 0: in CallObjectMethod, 2 is args.
    m.DefineClass<AndroidJNI>("VororEngine", "AndroidJNI")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&AndroidJNI::FindClass>("FindClass", {"name"})
        .Method<&AndroidJNI::FromReflectedMethod>("FromReflectedMethod", {"refMethod"})
        .Method<&AndroidJNI::ExceptionOccurred>("ExceptionOccurred")
        .Method<&AndroidJNI::NewGlobalRef>("NewGlobalRef", {"obj"})
        .Method<&AndroidJNI::GetObjectClass>("GetObjectClass", {"obj"})
        .Method<&AndroidJNI::GetMethodID>("GetMethodID", {"clazz", "name", "sig"})
        .Method<&AndroidJNI::GetStaticMethodID>("GetStaticMethodID", {"clazz", "name", "sig"})
        .Method<&AndroidJNI::NewStringUTF>("NewStringUTF", {"bytes"})
        .Method<&AndroidJNI::CallObjectMethod>("CallObjectMethod", {"obj", "methodID", "args"}).ParamType(2, "VororEngine.jvalue[]")
        .Method<&AndroidJNI::CallStaticObjectMethod>("CallStaticObjectMethod", {"clazz", "methodID", "args"}).ParamType(2, "VororEngine.jvalue[]")
        .Method<&AndroidJNI::ToBooleanArray>("ToBooleanArray", {"array"}).ParamType(0, "System.Boolean[]")
        .Method<&AndroidJNI::ToByteArray>("ToByteArray", {"array"}).ParamType(0, "System.Byte[]")
        .Method<&AndroidJNI::ToCharArray>("ToCharArray", {"array"}).ParamType(0, "System.Char[]")
        .Method<&AndroidJNI::ToShortArray>("ToShortArray", {"array"}).ParamType(0, "System.Int16[]")
        .Method<&AndroidJNI::ToIntArray>("ToIntArray", {"array"}).ParamType(0, "System.Int32[]")
        .Method<&AndroidJNI::ToLongArray>("ToLongArray", {"array"}).ParamType(0, "System.Int64[]")
        .Method<&AndroidJNI::ToFloatArray>("ToFloatArray", {"array"}).ParamType(0, "System.Single[]")
        .Method<&AndroidJNI::ToDoubleArray>("ToDoubleArray", {"array"}).ParamType(0, "System.Double[]")
        .Method<&AndroidJNI::ToObjectArray>("ToObjectArray", {"array", "arrayClass"}).ParamType(0, "System.IntPtr[]")
        .Method<&AndroidJNI::NewObjectArray>("NewObjectArray", {"size", "clazz", "obj"})
        .Method<&AndroidJNI::GetObjectArrayElement>("GetObjectArrayElement", {"array", "index"});
    // Call and CallStatic are not among the registered methods here; they are the C++ way in.
    // Listing IDisposable ties Dispose to the script-side disposal pattern.
    m.DefineClass<AndroidJavaObject>("VororEngine", "AndroidJavaObject")
        .Implements("System.IDisposable")
        .Field("m_jobject", &AndroidJavaObject::m_jobject, kFieldPrivate)
        .Field("m_jclass", &AndroidJavaObject::m_jclass, kFieldPrivate)
        .Method<&AndroidJavaObject::ConstructFromRef>(".ctor", {"jobject"})
        .Method<&AndroidJavaObject::Dispose>("Dispose")
        .Method<&AndroidJavaObject::AndroidJavaObjectDeleteLocalRef>("AndroidJavaObjectDeleteLocalRef", {"jobject"});
    // Inherits the two reference fields and Dispose from its parent, so only the construction from
    // a class reference is added.
    m.DefineClass<AndroidJavaClass>("VororEngine", "AndroidJavaClass")
        .Parent<AndroidJavaObject>()
        .Method<&AndroidJavaClass::ConstructFromClassRef>(".ctor", {"jclass"})
        .Method<&AndroidJavaClass::AndroidJavaClassDeleteLocalRef>("AndroidJavaClassDeleteLocalRef", {"jclass"});
    // Registered as a type without methods; the helper functions above are called from C++.
    m.DefineClass<ScriptRuntime::Object>("VororEngine", "AndroidJNIHelper").Flags(ScriptRuntime::kTypeSealed);
    m.DefineClass<ScriptRuntime::Object>("VororEngine", "AndroidReflection")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&AndroidReflection::IsPrimitive>("IsPrimitive", {"t"})
        .ParamType(0, "System.Type")
        .Method<&AndroidReflection::IsAssignableFrom>("IsAssignableFrom", {"t", "from"})
        .ParamType(0, "System.Type")
        .ParamType(1, "System.Type");
    // CheckJavaException creates its exception by this namespace and name, so the two places must
    // change together.
    m.DefineClass<ScriptRuntime::ExceptionObject>("VororEngine", "AndroidJavaException").Parent("System.Exception");
}
} // namespace VororEngine
