/*
 * Compares the generated table of engine calls with the checked-in list and pins down how a
 * signature is resolved to a binding. The path under test starts with a name being registered,
 * goes on to a lookup by signature, and ends in an InternalCall slot that checks the C++ type and
 * calls through. Registrations made by the tests use names under "Test.", a different one in each
 * test, so that they do not meet. The wrapper tests run on the script API's fixture because
 * failures there surface as script exceptions.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/Math/Vector.h"
#include "scripts/engine/EngineMath.h"
#include "tests/scripts/engine/EngineApiFixture.h"

namespace
{
// The call names and aliases written in the checked-in list.
std::multiset<std::string> ListedNames()
{
    // Read from the source tree, so the table built into the program is held against the file as
    // it stands there.
    std::ifstream in(VR_SOURCE_DIR "/Runtime/Export/EngineCalls.txt");
    EXPECT_TRUE(in.good());
    std::multiset<std::string> names;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind, first, second;
        words >> kind >> first >> second;
        // For "call static A::F(X) R" the second word is the signature, cut at "(" to give A::F.
        // For "alias B::G A::F" the first word is the new name. Pending lines and others add
        // nothing, since they have no table entry.
        if (kind == "call")
            names.insert(second.substr(0, second.find('(')));
        else if (kind == "alias")
            names.insert(first);
    }
    return names;
}

// Counts runs of CountingBinding, so a test can tell whether the binding was reached. Tests share
// it and set it to 0 before they rely on it.
int32_t g_Calls = 0;
int32_t CountingBinding(int32_t v)
{
    ++g_Calls;
    return v * 2;
}
// Triples where CountingBinding doubles, so the result tells which of the two ran.
int32_t OtherBinding(int32_t v) { return v * 3; }
void MoveBinding(ScriptRuntime::Object*, Vector3f* v) { v->x += 1; }
} // namespace

TEST(EngineCallRegistry, RegisteredNamesEqualTheCheckedInList)
{
    const std::multiset<std::string> listed = ListedNames();
    std::multiset<std::string> registered;
    // Multisets are compared, so the order of the table is free, but a missing, extra or repeated
    // name fails.
    for (size_t i = 0; i < kEngineCallCount; ++i)
        registered.insert(kEngineCallTable[i].name);
    EXPECT_EQ(registered, listed);
    // Turning the names into a set drops repeats, so the sizes agree only when each name occurs
    // once. The comparison above would not notice a name repeated in both places.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size()) << "a name is listed twice";

    RegisterScriptInternalCalls();
    for (size_t i = 0; i < kEngineCallCount; ++i)
    {
        ASSERT_NE(kEngineCallTable[i].binding.function, nullptr) << kEngineCallTable[i].name;
        // The bare table name is looked up here, and it must lead to the very function in the
        // table, not to one registered under the same name by something else.
        EXPECT_EQ(ScriptRuntime::ResolveInternalCall(kEngineCallTable[i].name).function, kEngineCallTable[i].binding.function)
            << kEngineCallTable[i].name;
    }
}

// The widget library reaches texture sizes and material properties through
// the API's own calls; the names that stood in for them are gone. The save
// slots' thumbnails have their real binding.
TEST(EngineCallRegistry, StandInsOfTheWidgetLibraryAreGone)
{
    std::ifstream in(VR_SOURCE_DIR "/Runtime/Export/EngineCalls.txt");
    std::set<std::string> signatures;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind, receiver, signature;
        words >> kind >> receiver >> signature;
        // Pending lines count as well, so a removed name cannot live on as a call that has only a
        // wrapper.
        if (kind == "call" || kind == "pending")
            signatures.insert(signature);
    }
    // Whole signatures are compared, parameters included: HasProperty taking a string must be gone
    // while HasProperty taking an integer stays in the list below.
    for (const char* gone : { "VororEngine.Texture::GetDataWidth()", "VororEngine.Texture::GetDataHeight()",
             "VororEngine.Material::HasProperty(System.String)", "VororEngine.Material::SetInt(System.String,System.Int32)",
             "VororEngine.Material::get_mainTexture()" })
        EXPECT_EQ(signatures.count(gone), 0u) << gone;
    for (const char* kept : { "VororEngine.Shader::PropertyToID(System.String)", "VororEngine.Material::HasProperty(System.Int32)",
             "VororEngine.Material::SetIntImpl(System.Int32,System.Int32)", "VororEngine.Material::GetTextureImpl(System.Int32)",
             "VororEngine.Texture::Internal_GetWidth(VororEngine.Texture)", "VororEngine.Texture2D::EncodeToPNG()" })
        EXPECT_EQ(signatures.count(kept), 1u) << kept;
    RegisterScriptInternalCalls();
    EXPECT_NE(ScriptRuntime::ResolveInternalCall("VororEngine.Texture2D::EncodeToPNG()").function, nullptr);
}

TEST(EngineCallRegistry, ResolutionByExactTextElseTheNameBeforeTheParameters)
{
    RegisterScriptInternalCalls();
    // Serves as the expected value below, so the cases do not need to name the bound function.
    const ScriptRuntime::InternalCallBinding slerp = ScriptRuntime::ResolveInternalCall("VororEngine.Vector3::INTERNAL_CALL_Slerp");
    ASSERT_NE(slerp.function, nullptr);
    // The parameter list is part of the registered name here, so the lookup that cuts the text at
    // "(" looks for "Test.Exact::Call" and does not find it.
    ScriptRuntime::AddInternalCall("Test.Exact::Call(System.Int32)", &OtherBinding);

    const struct
    {
        const char* signature;
        // An empty binding, written {}, means that nothing may be found.
        ScriptRuntime::InternalCallBinding expected;
    } cases[] = {
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp(VororEngine.Vector3&,VororEngine.Vector3&,System.Single,VororEngine.Vector3&)", slerp},
        // The parameter list never takes part in matching.
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp(System.String)", slerp},
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp()", slerp},
        // Without "(" only the whole text counts.
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp", slerp},
        {"VororEngine.Vector3::INTERNAL_CALL_Sler", {}},
        {"VororEngine.Vector3::INTERNAL_CALL_SlerpX(System.Int32)", {}},
        // A name registered with its parameter list is found by the exact text only.
        {"Test.Exact::Call(System.Int32)", &OtherBinding},
        {"Test.Exact::Call(System.Single)", {}},
        // Names compare byte for byte.
        {"vororengine.vector3::INTERNAL_CALL_Slerp()", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        const ScriptRuntime::InternalCallBinding found = ScriptRuntime::ResolveInternalCall(c.signature);
        EXPECT_EQ(found.function, c.expected.function) << c.signature;
        // The recorded type has to match along with the function, because callers are checked
        // against it before a call is made.
        EXPECT_EQ(found.type, c.expected.type) << c.signature;
    }
}

TEST(EngineCallRegistry, RegisteringANameAgainLeavesTheSecondBinding)
{
    ScriptRuntime::AddInternalCall("Test.Twice::Call", &CountingBinding);
    ScriptRuntime::AddInternalCall("Test.Twice::Call", &OtherBinding);
    // The expected function is wrapped in a binding too, so that both sides are compared in the
    // same stored form.
    EXPECT_EQ(ScriptRuntime::ResolveInternalCall("Test.Twice::Call(System.Int32)").function,
              ScriptRuntime::InternalCallBinding(&OtherBinding).function);
}

class EngineCallWrapperTest : public EngineApiTest
{
};

TEST_F(EngineCallWrapperTest, UnregisteredCallRaisesMissingMethodExceptionOnEveryCall)
{
    // Static, so that the lambda below can use it without a capture, and one slot, so that all the
    // attempts go through the same object.
    static ScriptRuntime::InternalCall<int32_t(int32_t)> call("Test.Late::Call(System.Int32)");
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(RaisedBy([] { call(1); }), "System.MissingMethodException: Test.Late::Call(System.Int32)") << attempt;

    // Nothing was cached for the failures: a binding registered later is found.
    ScriptRuntime::AddInternalCall("Test.Late::Call", &CountingBinding);
    g_Calls = 0;
    EXPECT_EQ(call(21), 42);
    EXPECT_EQ(g_Calls, 1);

    // Once resolved, the slot keeps its binding: a later registration does not reach it.
    ScriptRuntime::AddInternalCall("Test.Late::Call", &OtherBinding);
    // CountingBinding gives 1 * 2 = 2; a slot that looked the name up again would reach
    // OtherBinding and give 3.
    EXPECT_EQ(call(1), 2);
}

TEST_F(EngineCallWrapperTest, CallerOfAnotherTypeThanTheBindingIsRefusedOnEveryCall)
{
    ScriptRuntime::AddInternalCall("Test.Typed::Move", &MoveBinding);
    ScriptRuntime::AddInternalCall("Test.Typed::Twice", &CountingBinding);
    using ScriptRuntime::InternalCall;
    using ScriptRuntime::Object;
    const struct
    {
        // A plain function pointer, which lambdas without captures convert to. Each lambda keeps
        // its slot in a static local, so the second attempt meets the same slot as the first.
        void (*call)();
        const char* raised;
    } cases[] = {
        // The script's record against the engine's of the same layout.
        {[] {
             static InternalCall<void(Object*, VororEngine::Vector3*)> c("Test.Typed::Move(VororEngine.Vector3&)");
             VororEngine::Vector3 v{};
             c(nullptr, &v);
         },
         "System.MissingMethodException: Test.Typed::Move(VororEngine.Vector3&): bound as void (ScriptRuntime::Object*, "
         "Vector3f*), called as void (ScriptRuntime::Object*, VororEngine::Vector3*)"},
        {[] {
             static InternalCall<int32_t(uint32_t)> c("Test.Typed::Twice(System.UInt32)");
             c(1);
         },
         "System.MissingMethodException: Test.Typed::Twice(System.UInt32): bound as int (int), called as int (unsigned int)"},
        {[] {
             static InternalCall<float(int32_t)> c("Test.Typed::Twice(System.Int32)");
             c(1);
         },
         "System.MissingMethodException: Test.Typed::Twice(System.Int32): bound as int (int), called as float (int)"},
        {[] {
             static InternalCall<int32_t(int32_t, int32_t)> c("Test.Typed::Twice(System.Int32,System.Int32)");
             c(1, 2);
         },
         "System.MissingMethodException: Test.Typed::Twice(System.Int32,System.Int32): bound as int (int), called as int (int, int)"},
    };
    // Cleared here because an earlier test may have left a count; the check after the loop needs a
    // start at 0.
    g_Calls = 0;
    for (const auto& c : cases)
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(RaisedBy(c.call), c.raised) << attempt;
    EXPECT_EQ(g_Calls, 0) << "a refused binding was called";

    // The caller of the binding's own type reaches it.
    static InternalCall<void(Object*, Vector3f*)> move("Test.Typed::Move(VororEngine.Vector3&)");
    // MoveBinding adds 1 to x, so 1 becomes 2. This is the same registration that refused the
    // script's Vector3 above.
    Vector3f v(1, 2, 3);
    move(nullptr, &v);
    EXPECT_EQ(v.x, 2.0f);
}

TEST_F(EngineCallWrapperTest, GeneratedWrapperReachesItsBinding)
{
    // 5 lies between 4 and 8, so the next power of two is 8; 64 is one itself.
    EXPECT_EQ(EngineCall::Mathf_NextPowerOfTwo(5), 8);
    EXPECT_TRUE(EngineCall::Mathf_IsPowerOfTwo(64));
}

TEST_F(EngineCallWrapperTest, ValueResultOfAnInternalCallIsTheRecordTheBindingWrote)
{
    VororEngine::Vector3 axis{0, 0, 0};
    // Filled with 9s so that values left untouched would show. An axis of length zero gives the
    // identity rotation, whatever the angle, so x must read 0 and w must read 1.
    VororEngine::Quaternion q{9, 9, 9, 9};
    EngineCall::Quaternion_INTERNAL_CALL_AngleAxis(90.0f, &axis, &q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}
