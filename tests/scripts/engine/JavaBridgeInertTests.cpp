// The Java bridge on this host, over the engine's own bindings (its own
// program: the JavaBridge tests bind doubles under the same names): every
// call is inert, and the wrappers refuse the null handle.
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineJava.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Handles passed to the delete call, in order. It is global because the double is a plain
// function.
std::vector<void*> g_Deleted;
// Only records the handle, so made-up pointer values can be used as references.
void CountingDeleteGlobalRef(void* ref) { g_Deleted.push_back(ref); }

// Binds no doubles in its set-up, so calls reach the engine's own bindings. Only the disposal test
// replaces one of them.
class JavaBridgeInertTest : public EngineApiTest
{
protected:
    // A one-element argument list for the Call methods, whose contents do not matter to these
    // tests.
    ScriptRuntime::Array* Jvalues() { return ScriptRuntime::NewArray(EngineClass("jvalue"), 1); }
    // Takes the short name of a System type, such as "Int32", and makes a two-element array. The
    // conversions therefore get real, non-empty input and must still give null.
    ScriptRuntime::Array* Of(const char* element) { return ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", element), 2); }
};
} // namespace

TEST_F(JavaBridgeInertTest, EveryOutHandleCallWritesTheNullHandle)
{
    ScriptRuntime::String* name = ScriptRuntime::NewString("java/lang/Object");
    // A made-up, non-null handle. It serves both as input and as the starting value of each
    // output, so a null afterwards proves that the call wrote it.
    void* const x = reinterpret_cast<void*>(0x1234);
    // The lambdas capture the locals by reference, so the table must be run inside this test, as
    // the loop below does.
    const std::vector<std::pair<const char*, std::function<void(void**)>>> calls = {
        {"CreateJavaProxy", [&](void** h) { EngineCall::AndroidJNIHelper_INTERNAL_CALL_CreateJavaProxy(1, nullptr, h); }},
        {"FindClass", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_FindClass(name, h); }},
        {"FromReflectedMethod", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_FromReflectedMethod(x, h); }},
        {"ExceptionOccurred", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ExceptionOccurred(h); }},
        {"NewGlobalRef", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_NewGlobalRef(x, h); }},
        {"GetObjectClass", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_GetObjectClass(x, h); }},
        {"GetMethodID", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_GetMethodID(x, name, name, h); }},
        {"GetStaticMethodID", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_GetStaticMethodID(x, name, name, h); }},
        {"NewStringUTF", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_NewStringUTF(name, h); }},
        {"CallObjectMethod", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_CallObjectMethod(x, x, Jvalues(), h); }},
        {"CallStaticObjectMethod", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_CallStaticObjectMethod(x, x, Jvalues(), h); }},
        {"ToBooleanArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToBooleanArray(Of("Boolean"), h); }},
        {"ToByteArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToByteArray(Of("Byte"), h); }},
        {"ToCharArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToCharArray(Of("Char"), h); }},
        {"ToShortArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToShortArray(Of("Int16"), h); }},
        {"ToIntArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToIntArray(Of("Int32"), h); }},
        {"ToLongArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToLongArray(Of("Int64"), h); }},
        {"ToFloatArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToFloatArray(Of("Single"), h); }},
        {"ToDoubleArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToDoubleArray(Of("Double"), h); }},
        {"ToObjectArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_ToObjectArray(Of("IntPtr"), x, h); }},
        {"NewObjectArray", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_NewObjectArray(2, x, x, h); }},
        {"GetObjectArrayElement", [&](void** h) { EngineCall::AndroidJNI_INTERNAL_CALL_GetObjectArrayElement(x, 0, h); }},
    };
    // Guards the table itself: a row removed or added by accident fails here.
    EXPECT_EQ(calls.size(), 22u);
    for (const auto& [call, run] : calls)
    {
        // Set again for each row, so that the null from one call cannot pass for the result of the
        // next.
        void* handle = x;
        run(&handle);
        EXPECT_EQ(handle, nullptr) << call;
    }
    // The by-value script forms pass a local and return it.
    EXPECT_EQ(AndroidJNI::NewGlobalRef(x), nullptr);
    // This class name gives null even though java/lang/Object exists in any Java runtime, because
    // nothing is looked up on this host.
    EXPECT_EQ(AndroidJNI::FindClass(name), nullptr);
}

// Calls that return a value directly have no output to overwrite, so the test checks for the
// neutral value of each return type: zero, false or null.
TEST_F(JavaBridgeInertTest, ValueCallsGiveZeroFalseAndNull)
{
    void* const x = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(EngineCall::AndroidJNI_CallIntMethod(x, x, Jvalues()), 0);
    EXPECT_FALSE(EngineCall::AndroidJNI_CallStaticBooleanMethod(x, x, Jvalues()));
    EXPECT_EQ(EngineCall::AndroidJNI_CallLongMethod(x, x, Jvalues()), 0);
    EXPECT_EQ(EngineCall::AndroidJNI_GetArrayLength(x), 0);
    for (float f : {EngineCall::AndroidJNI_CallFloatMethod(x, x, Jvalues()), EngineCall::AndroidJNI_CallStaticFloatMethod(x, x, Jvalues())})
        EXPECT_EQ(f, 0.0f);
    for (double d : {EngineCall::AndroidJNI_CallDoubleMethod(x, x, Jvalues()), EngineCall::AndroidJNI_CallStaticDoubleMethod(x, x, Jvalues())})
        EXPECT_EQ(d, 0.0);
    EXPECT_EQ(EngineCall::AndroidJNI_GetStringUTFChars(x), nullptr);
    EXPECT_EQ(EngineCall::AndroidJNI_CallStringMethod(x, x, Jvalues()), nullptr);
    EXPECT_EQ(EngineCall::AndroidJNI_CallStaticStringMethod(x, x, Jvalues()), nullptr);
    // The array conversions give null and not an empty array, so callers have to check before
    // asking for a length.
    EXPECT_EQ(EngineCall::AndroidJNI_FromIntArray(x), nullptr);
    EXPECT_EQ(EngineCall::AndroidJNI_FromDoubleArray(x), nullptr);
    // No effect, and nothing raised.
    EngineCall::AndroidJNIHelper_set_debug(true);
    // These calls have no result to compare. An exception escaping from one of them would fail the
    // test.
    EngineCall::AndroidJNI_ExceptionClear();
    EngineCall::AndroidJNI_CallStaticVoidMethod(x, x, Jvalues());
    EngineCall::AndroidJNI_SetObjectArrayElement(x, 0, x);
}

TEST_F(JavaBridgeInertTest, WrappersRefuseTheNullHandle)
{
    // The full text is compared, so both wrappers must raise the same exception type with the same
    // shared message.
    const std::string expected = std::string("System.Exception: ") + kJniNullHandle;
    // ForName fails here because the class look-up gives the null handle on this host, which the
    // wrapper refuses to hold.
    EXPECT_EQ(RaisedBy([] { JniClassWrapper::ForName(ScriptRuntime::NewString("java/lang/String")); }), expected);
    auto* object = static_cast<JniObjectWrapper*>(ScriptRuntime::NewObject(EngineClass("JniObjectWrapper")));
    // Here the null is passed in directly, so the refusal does not depend on a look-up.
    EXPECT_EQ(RaisedBy([&] { object->ConstructFromObject(nullptr); }), expected);
}

TEST_F(JavaBridgeInertTest, DisposingDeletesEachReferenceOnceAndNeverTheNullHandle)
{
    // Replaces the delete call for this test, so that each deletion can be seen.
    BindEngineCallDoubles({{"VororEngine.AndroidJNI::DeleteGlobalRef", EngineDouble::Double<&CountingDeleteGlobalRef>()}});
    // The list outlives a single test, so it is emptied before use.
    g_Deleted.clear();
    auto* object = static_cast<JniObjectWrapper*>(ScriptRuntime::NewObject(EngineClass("JniObjectWrapper")));
    // The fields are filled by hand because every handle obtained on this host is null and the
    // wrappers refuse to be built from one.
    object->m_GlobalObject = reinterpret_cast<void*>(0x10);
    object->m_GlobalClass = reinterpret_cast<void*>(0x20);
    object->Dispose();
    // The second Dispose and the Finalize after it must add nothing: the first Dispose has already
    // deleted both references.
    object->Dispose();
    object->Finalize();
    auto* klass = static_cast<JniClassWrapper*>(ScriptRuntime::NewObject(EngineClass("JniClassWrapper")));
    // Only the class reference is set, so exactly one deletion is expected from this wrapper.
    klass->m_GlobalClass = reinterpret_cast<void*>(0x30);
    klass->Dispose();
    // Comparing the whole list checks three things at once: the object reference goes before the
    // class reference, nothing is deleted twice, and no null handle is passed.
    EXPECT_EQ(g_Deleted, (std::vector<void*>{reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x20), reinterpret_cast<void*>(0x30)}));
}

// The argument list of a Java call: one jvalue per argument, a primitive by its
// value in the union's first bytes, anything else the null handle; releasing
// it has nothing to release.
TEST_F(JavaBridgeInertTest, ArgumentArraysHoldPrimitivesByValueAndNullHandlesElse)
{
    // Box receives only an address, so the C++ type in each row must have the size of the named
    // script type: uint8_t for Boolean, char16_t for Char, and so on.
    auto boxed = [](const char* type, const auto& value) {
        return ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", type), &value);
    };
    const struct
    {
        const char* what;
        ScriptRuntime::Object* argument;
        // Bytes beyond the primitive's own size must be zero, with no sign extension: the SByte -2
        // is 0xfe and the Int16 -1 is 0xffff. Floating values appear as their IEEE bits, so 1.5 is
        // 0x3fc00000 as a float and 0x3ff8000000000000 as a double.
        uint64_t bytes; // the jvalue's 8 bytes, little-endian
    } cases[] = {
        {"bool", boxed("Boolean", uint8_t(1)), 0x01},
        {"byte", boxed("SByte", int8_t(-2)), 0xfe},
        {"char", boxed("Char", char16_t(u'A')), 0x41},
        {"short", boxed("Int16", int16_t(-1)), 0xffff},
        {"int", boxed("Int32", int32_t(7)), 0x07},
        {"long", boxed("Int64", int64_t(-1)), ~uint64_t(0)},
        {"float", boxed("Single", 1.5f), 0x3fc00000},
        {"double", boxed("Double", 1.5), 0x3ff8000000000000},
        {"string", ScriptRuntime::NewString("text"), 0},
        {"java object", ScriptRuntime::NewObject(EngineClass("AndroidJavaObject")), 0},
        {"array", ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 2), 0},
        {"null", nullptr, 0},
    };
    const intptr_t count = intptr_t(std::size(cases));
    // An Object array can hold boxed primitives, references and null side by side, as the script's
    // argument list does.
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), count);
    for (intptr_t i = 0; i < count; ++i)
        ScriptRuntime::ArraySetRef(args, i, cases[i].argument);
    ScriptRuntime::Array* values = EngineCall::AndroidJNIHelper_CreateJNIArgArray(args);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(ScriptRuntime::GetElementClass(ScriptRuntime::GetObjectClass(values)), EngineClass("jvalue"));
    // Fatal on a mismatch, because the loop below reads the raw data for count elements.
    ASSERT_EQ(ScriptRuntime::GetArrayLength(values), count);
    for (intptr_t i = 0; i < count; ++i)
    {
        uint64_t bytes = 0;
        // Elements are 8 bytes apart, so the third argument starts at byte 16. Copying the bytes
        // out avoids reading the union through a pointer of another type.
        std::memcpy(&bytes, static_cast<const uint8_t*>(ScriptRuntime::ArrayData(values)) + i * 8, 8);
        EXPECT_EQ(bytes, cases[i].bytes) << cases[i].what;
    }
    // A null argument list gives an empty array and not null, so a call without arguments still
    // has a list to pass.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(EngineCall::AndroidJNIHelper_CreateJNIArgArray(nullptr)), 0);
    // Takes both the original arguments and the converted values. The empty text means that
    // nothing was raised.
    EXPECT_EQ(RaisedBy([&] { EngineCall::AndroidJNIHelper_DeleteJNIArgArray(args, values); }), "");
}
