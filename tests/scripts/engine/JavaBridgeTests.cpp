// Java object calls over doubles of the JNI bindings: typed results,
// argument arrays, refused return types, wrapped references, converted arrays
// and a pending Java exception.
#include <string>
#include <vector>

#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineJava.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// What every JNI double returns (the stubs of this host return 0).
int64_t g_Value = 0;
// Reference handed back by the object call doubles. Null plays a Java method that returned null;
// SetUp puts it back to null.
void* g_ObjectRef = nullptr;
// Plays the single pending exception slot of a JNI environment: Call or a test fills it,
// ExceptionOccurred reads it and ExceptionClear empties it.
void* g_PendingException = nullptr;
bool g_ThrowInCall = false; // a called Java method leaves an exception pending
// Calls in the order they happened. Method look-ups, exception checks and array reads leave no
// entry, so a new Record in one of those doubles would change the lists that the tests compare
// whole.
std::vector<std::string> g_Jni;
// Signature of the last method looked up, leaving out toString, which belongs to the handling of a
// throwable.
std::string g_Signature;

void Record(const std::string& what) { g_Jni.push_back(what); }
// Writes a reference in decimal, which is how it shows in the expected lists: 0x20 is 32, 0x55 is
// 85 and 0x99 is 153.
std::string Ref(void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
// A prefix and a text (appended: GCC 12 misreads operator+ on a literal here).
std::string Join(const char* prefix, const std::string& text) { return std::string(prefix).append(text); }

// Serves the primitive call bindings for instance and static methods alike. The recorded target is
// what tells the two apart: the object's reference is 1 and the class's is 2.
template <class V> V Call(void* target, void*, ScriptRuntime::Array*)
{
    Record(Join("call on ", Ref(target)));
    // The exception is left pending and a value is still returned, as JNI does, so the caller has
    // to look for an exception before it uses the result.
    if (g_ThrowInCall)
        g_PendingException = reinterpret_cast<void*>(0x99);
    // One g_Value feeds each result type: 7 becomes 7, true, 7.0f or char16_t(7).
    return static_cast<V>(g_Value);
}
// Has to stay equal to the address that Call leaves pending, since CallString recognises the
// throwable by it.
void* const kThrowable = reinterpret_cast<void*>(0x99);
ScriptRuntime::String* CallString(void* target, void*, ScriptRuntime::Array*)
{
    // The guard asks a pending throwable for its text.
    if (target == kThrowable)
        return ScriptRuntime::NewString("java.lang.RuntimeException: boom");
    // The question to the throwable returned earlier, so it is not recorded and g_Jni keeps the
    // calls on the object under test.
    Record(Join("call on ", Ref(target)));
    return g_Value == 0 ? nullptr : ScriptRuntime::NewString("text");
}
// Gives no sign of an exception and no new reference: two calls in a row return the same
// g_ObjectRef.
void* CallObject(void* target, void*, ScriptRuntime::Array*)
{
    Record(Join("call on ", Ref(target)));
    return g_ObjectRef;
}
void* MethodID(void*, ScriptRuntime::String* name, ScriptRuntime::String* signature)
{
    // Handling an exception looks up toString on the throwable. Keeping that signature would
    // overwrite the one of the method under test.
    if (ScriptRuntime::StringToUtf8(name) != "toString")
        g_Signature = ScriptRuntime::StringToUtf8(signature);
    return reinterpret_cast<void*>(0x10);
}
// Logs one word per argument, so the list shows both how many arrived and which were null: an
// Int32, a string and a null give "args value value null". The jvalue elements are left unfilled,
// as the call doubles ignore them.
ScriptRuntime::Array* CreateArgs(ScriptRuntime::Array* args)
{
    std::string text = "args";
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(args); ++i)
        text += ScriptRuntime::ArrayGetRef(args, i) ? " value" : " null";
    Record(text);
    return ScriptRuntime::NewArray(EngineApiClass("VororEngine", "jvalue"), ScriptRuntime::GetArrayLength(args));
}
// Tells a release with an argument array from one without, so a path that releases before the
// array exists would show in the list.
void DeleteArgs(ScriptRuntime::Array*, ScriptRuntime::Array* jniArgs) { Record(jniArgs ? "release args" : "release no args"); }
// Returns the address it was given, which lets a test recognise the wrapped reference. In real JNI
// the global reference is a different handle.
void* NewGlobalRef(void* ref)
{
    Record(Join("global ", Ref(ref)));
    return ref;
}
void DeleteLocalRef(void* ref) { Record(Join("delete local ", Ref(ref))); }
// Any object has the class reference 0x20, which appears as 32 in the recorded calls.
void* ObjectClass(void*) { return reinterpret_cast<void*>(0x20); }
void* ExceptionOccurred() { return g_PendingException; }
void ExceptionClear() { g_PendingException = nullptr; }
// Any object array has three elements. ArrayElement numbers them 0x100 to 0x102, in decimal 256 to
// 258.
int32_t ArrayLength(void*) { return 3; }
void* ArrayElement(void*, int32_t i) { return reinterpret_cast<void*>(0x100 + i); }
// Derives the text from the reference, so element 0 at 0x100 reads "s256" and a mixed-up order of
// elements would be seen.
ScriptRuntime::String* UtfChars(void* ref) { return ScriptRuntime::NewString((Join("s", Ref(ref))).c_str()); }
// The out-handle forms of the doubles.
void CallObjectOut(void* target, void* method, ScriptRuntime::Array* args, void** out) { *out = CallObject(target, method, args); }
void MethodIDOut(void* jclass, ScriptRuntime::String* name, ScriptRuntime::String* signature, void** out) { *out = MethodID(jclass, name, signature); }
void NewGlobalRefOut(void* ref, void** out) { *out = NewGlobalRef(ref); }
void ObjectClassOut(void* ref, void** out) { *out = ObjectClass(ref); }
void ExceptionOccurredOut(void** out) { *out = ExceptionOccurred(); }
void ArrayElementOut(void* array, int32_t i, void** out) { *out = ArrayElement(array, i); }
// Has two elements where ArrayLength reports three, so a result of length 2 shows that the whole
// array was converted at once and not element by element.
ScriptRuntime::Array* IntArray(void*)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 2);
    ScriptRuntime::ArrayAt<int32_t>(a, 0) = 7;
    ScriptRuntime::ArrayAt<int32_t>(a, 1) = 8;
    return a;
}

class JavaBridgeTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // Bindings whose names begin with INTERNAL_CALL_ give their reference back through a
        // trailing pointer and take the Out doubles; the others return their result directly.
        const struct
        {
            const char* name;
            ScriptRuntime::InternalCallBinding fn;
        } jni[] = {
            {"CallIntMethod", EngineDouble::Double<&Call<int32_t>>()},      {"CallBooleanMethod", EngineDouble::Double<&Call<bool>>()},
            {"CallByteMethod", EngineDouble::Double<&Call<uint8_t>>()},     {"CallShortMethod", EngineDouble::Double<&Call<int16_t>>()},
            {"CallLongMethod", EngineDouble::Double<&Call<int64_t>>()},     {"CallFloatMethod", EngineDouble::Double<&Call<float>>()},
            {"CallDoubleMethod", EngineDouble::Double<&Call<double>>()},    {"CallCharMethod", EngineDouble::Double<&Call<char16_t>>()},
            {"CallStringMethod", EngineDouble::Double<&CallString>()},      {"INTERNAL_CALL_CallObjectMethod", EngineDouble::Double<&CallObjectOut>()},
            {"CallStaticIntMethod", EngineDouble::Double<&Call<int32_t>>()}, {"CallStaticStringMethod", EngineDouble::Double<&CallString>()},
            {"INTERNAL_CALL_CallStaticObjectMethod", EngineDouble::Double<&CallObjectOut>()},
            {"INTERNAL_CALL_GetMethodID", EngineDouble::Double<&MethodIDOut>()}, {"INTERNAL_CALL_GetStaticMethodID", EngineDouble::Double<&MethodIDOut>()},
            {"INTERNAL_CALL_NewGlobalRef", EngineDouble::Double<&NewGlobalRefOut>()},        {"DeleteLocalRef", EngineDouble::Double<&DeleteLocalRef>()},
            {"INTERNAL_CALL_GetObjectClass", EngineDouble::Double<&ObjectClassOut>()}, {"INTERNAL_CALL_ExceptionOccurred", EngineDouble::Double<&ExceptionOccurredOut>()},
            {"ExceptionClear", EngineDouble::Double<&ExceptionClear>()},    {"GetArrayLength", EngineDouble::Double<&ArrayLength>()},
            {"INTERNAL_CALL_GetObjectArrayElement", EngineDouble::Double<&ArrayElementOut>()},
            {"GetStringUTFChars", EngineDouble::Double<&UtfChars>()},       {"FromIntArray", EngineDouble::Double<&IntArray>()},
        };
        // After the engine's own (inert) bindings, which they replace: the JNI class's calls by their short names.
        EngineApiTest::SetUp();
        // The table leaves out the class, so "CallIntMethod" is registered as
        // "VororEngine.AndroidJNI::CallIntMethod".
        for (const auto& f : jni)
            ScriptRuntime::AddInternalCall((std::string("VororEngine.AndroidJNI::") + f.name).c_str(), f.fn);
        // These two belong to AndroidJNIHelper, a different class from the table's, and are bound
        // by their full names.
        BindEngineCallDoubles({{"VororEngine.AndroidJNIHelper::CreateJNIArgArray", EngineDouble::Double<&CreateArgs>()},
                               {"VororEngine.AndroidJNIHelper::DeleteJNIArgArray", EngineDouble::Double<&DeleteArgs>()}});
        // The references are written straight into the new object, with no Java constructor call.
        // That keeps g_Jni free of set-up calls and gives the object (1) and its class (2)
        // different targets.
        m_Object = static_cast<AndroidJavaObject*>(ScriptRuntime::NewObject(EngineClass("AndroidJavaObject")));
        m_Object->m_jobject = reinterpret_cast<void*>(1);
        m_Object->m_jclass = reinterpret_cast<void*>(2);
        // These globals outlive a test, so they are reset here. The default result of 7 can be
        // told from the zero of an inert binding.
        g_Value = 7;
        g_ObjectRef = nullptr;
        g_PendingException = nullptr;
        g_ThrowInCall = false;
        g_Jni.clear();
        g_Signature.clear();
    }
    // Builds a script object array. An empty list gives an array of length 0, which the bridge
    // treats differently from a null array.
    ScriptRuntime::Array* Args(std::initializer_list<ScriptRuntime::Object*> values)
    {
        ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), intptr_t(values.size()));
        intptr_t i = 0;
        for (ScriptRuntime::Object* v : values)
            ScriptRuntime::ArraySetRef(a, i++, v);
        return a;
    }
    ScriptRuntime::Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }
    ScriptRuntime::Object* CallMethod(ScriptRuntime::Array* args, ScriptRuntime::Class* returnType)
    {
        return m_Object->Call(ScriptRuntime::NewString("method"), args, returnType);
    }

    AndroidJavaObject* m_Object = nullptr;
};

// Reads the boxed bytes as V without checking the box's class, so V has to match the return type
// that was asked for.
template <class V> V Unboxed(ScriptRuntime::Object* o) { return *static_cast<V*>(ScriptRuntime::Unbox(o)); }
} // namespace

TEST_F(JavaBridgeTest, PrimitiveResultsComeBackBoxedAsTheReturnType)
{
    for (int64_t value : {int64_t(7), int64_t(0)}) // a Java method returning 7, and the host's stubs
    {
        g_Value = value;
        EXPECT_EQ(Unboxed<int32_t>(CallMethod(Args({}), Corlib("Int32"))), value);
        EXPECT_EQ(Unboxed<bool>(CallMethod(Args({}), Corlib("Boolean"))), value != 0);
        EXPECT_EQ(Unboxed<uint8_t>(CallMethod(Args({}), Corlib("Byte"))), value);
        EXPECT_EQ(Unboxed<int16_t>(CallMethod(Args({}), Corlib("Int16"))), value);
        EXPECT_EQ(Unboxed<int64_t>(CallMethod(Args({}), Corlib("Int64"))), value);
        EXPECT_EQ(Unboxed<float>(CallMethod(Args({}), Corlib("Single"))), float(value));
        EXPECT_EQ(Unboxed<double>(CallMethod(Args({}), Corlib("Double"))), double(value));
        EXPECT_EQ(Unboxed<char16_t>(CallMethod(Args({}), Corlib("Char"))), char16_t(value));
        // On the first pass g_Value is 7, so a result of 0 shows that it was not used.
        EXPECT_EQ(Unboxed<uint32_t>(CallMethod(Args({}), Corlib("UInt32"))), 0u) << "another primitive: its default, no call";
    }
    // The loop ended with g_Value at 0, which makes CallString return null.
    EXPECT_EQ(CallMethod(Args({}), Corlib("String")), nullptr) << "the stubs' null string";
    g_Value = 7;
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(CallMethod(Args({}), Corlib("String")))), "text");
    g_Value = 1;
    // Drops the instance calls made so far, so the list below holds the static call alone.
    g_Jni.clear();
    EXPECT_EQ(Unboxed<int32_t>(m_Object->CallStatic(ScriptRuntime::NewString("method"), Args({}), Corlib("Int32"))), 1);
    EXPECT_EQ(g_Jni, (std::vector<std::string>{"args", "call on 2", "release args"})) << "a static call goes to the class";
}

TEST_F(JavaBridgeTest, ANullArgumentArrayIsOneNullArgument)
{
    const int32_t five = 5;
    const struct
    {
        ScriptRuntime::Array* args;
        std::string passed;
        std::string signature;
    } cases[] = {
        {nullptr, "args null", "(Ljava/lang/Object;)I"},
        {Args({}), "args", "()I"},
        {Args({ScriptRuntime::Box(Corlib("Int32"), &five), ScriptRuntime::NewString("s"), nullptr}), "args value value null",
         "(ILjava/lang/String;Ljava/lang/Object;)I"},
    };
    for (const auto& c : cases)
    {
        g_Jni.clear();
        CallMethod(c.args, Corlib("Int32"));
        EXPECT_EQ(g_Jni, (std::vector<std::string>{c.passed, "call on 1", "release args"}));
        EXPECT_EQ(g_Signature, c.signature);
    }
}

TEST_F(JavaBridgeTest, AnUnsupportedReturnTypeThrowsBeforeTheCallAndReleasesTheArguments)
{
    for (ScriptRuntime::Class* type : {EngineClass("Object"), EngineClass("Vector3")})
    {
        g_Jni.clear();
        // The argument array is made before the return type is refused, so the path that throws
        // has to release it too.
        EXPECT_EQ(RaisedBy([&] { CallMethod(Args({nullptr}), type); }),
                  "System.Exception: JNI: Unknown return type '" + ScriptRuntime::GetClassFullName(type) + "'");
        EXPECT_EQ(g_Jni, (std::vector<std::string>{"args null", "release args"})) << "no Java method was called";
    }
}

TEST_F(JavaBridgeTest, ObjectResultsWrapTheirReferenceOrGiveNull)
{
    EXPECT_EQ(CallMethod(Args({}), EngineClass("AndroidJavaObject")), nullptr);
    EXPECT_EQ(g_Jni, (std::vector<std::string>{"args", "call on 1", "release args"})) << "the Java null makes no wrapper";

    g_ObjectRef = reinterpret_cast<void*>(0x55);
    g_Jni.clear();
    auto* wrapped = static_cast<AndroidJavaObject*>(CallMethod(Args({}), EngineClass("AndroidJavaObject")));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->m_jobject, reinterpret_cast<void*>(0x55));
    EXPECT_EQ(wrapped->m_jclass, reinterpret_cast<void*>(0x20));
    // The global references to the object (85) and its class (32) are made before the local ones
    // are deleted, because a deleted local reference can no longer be promoted. The wrapper lives
    // on with the global ones.
    EXPECT_EQ(g_Jni, (std::vector<std::string>{"args", "call on 1", "global 85", "global 32", "delete local 32", "delete local 85", "release args"}));

    auto* klass = static_cast<AndroidJavaClass*>(CallMethod(Args({}), EngineClass("AndroidJavaClass")));
    ASSERT_NE(klass, nullptr);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(klass), EngineClass("AndroidJavaClass"));
    // Asked for as a class, the returned reference itself is the class, so it goes into m_jclass
    // and there is no object.
    EXPECT_EQ(klass->m_jclass, reinterpret_cast<void*>(0x55));
    EXPECT_EQ(klass->m_jobject, nullptr);
}

TEST_F(JavaBridgeTest, ArrayResultsConvertEachElementAndReleaseItsReference)
{
    g_ObjectRef = reinterpret_cast<void*>(0x77);
    auto* strings = static_cast<ScriptRuntime::Array*>(CallMethod(Args({}), ScriptRuntime::GetArrayClass(Corlib("String"), 1)));
    ASSERT_EQ(ScriptRuntime::GetArrayLength(strings), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(ScriptRuntime::ArrayGetRef(strings, i))), Join("s", std::to_string(0x100 + i)));
    // The prefix 25 matches the elements 256 to 258, but not 119, the array itself (0x77).
    int deleted = 0;
    for (const std::string& call : g_Jni)
        deleted += call.rfind("delete local 25", 0) == 0; // 0x100..0x102
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(g_Signature, "()[Ljava/lang/String;");

    auto* ints = static_cast<ScriptRuntime::Array*>(CallMethod(Args({}), ScriptRuntime::GetArrayClass(Corlib("Int32"), 1)));
    ASSERT_EQ(ScriptRuntime::GetArrayLength(ints), 2);
    EXPECT_EQ(ScriptRuntime::ArrayAt<int32_t>(ints, 1), 8);
    // A primitive element type without a converter gives null quietly, whereas the unsupported
    // reference type below raises.
    EXPECT_EQ(CallMethod(Args({}), ScriptRuntime::GetArrayClass(Corlib("UInt16"), 1)), nullptr) << "another primitive element: null";
    EXPECT_EQ(RaisedBy([&] { CallMethod(Args({}), ScriptRuntime::GetArrayClass(EngineClass("Object"), 1)); }),
              "System.Exception: JNI: Unknown generic array type 'VororEngine.Object'");
    // A null Java array gives a null script array, not an empty one.
    g_ObjectRef = nullptr;
    EXPECT_EQ(CallMethod(Args({}), ScriptRuntime::GetArrayClass(Corlib("String"), 1)), nullptr);
}

TEST_F(JavaBridgeTest, APendingJavaExceptionBecomesAScriptExceptionAndTheArgumentsAreReleased)
{
    g_ThrowInCall = true;
    EXPECT_EQ(RaisedBy([&] { CallMethod(Args({}), Corlib("Int32")); }), "VororEngine.AndroidJavaException: java.lang.RuntimeException: boom");
    EXPECT_EQ(g_PendingException, nullptr) << "cleared";
    // The ends of the list are compared because reading the throwable adds entries of its own
    // between them. The release comes last even though the call threw.
    EXPECT_EQ(g_Jni.front(), "args");
    EXPECT_EQ(g_Jni.back(), "release args");

    // One left pending before the call is found by the method look-up: nothing else runs.
    g_ThrowInCall = false;
    g_PendingException = kThrowable;
    g_Jni.clear();
    EXPECT_EQ(RaisedBy([&] { CallMethod(Args({}), Corlib("Int32")); }), "VororEngine.AndroidJavaException: java.lang.RuntimeException: boom");
    // 32 is the throwable's class and 153 the throwable (0x99). There is no "args" entry, as the
    // look-up fails before the argument array is made.
    EXPECT_EQ(g_Jni, (std::vector<std::string>{"delete local 32", "delete local 153"})) << "only the throwable's own references";
}
