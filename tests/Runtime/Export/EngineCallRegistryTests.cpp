#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineMath.h"
#include "tests/scripts/engine/EngineApiFixture.h"

namespace
{
// The call names and aliases written in the checked-in list.
std::multiset<std::string> ListedNames()
{
    std::ifstream in(VR_SOURCE_DIR "/Runtime/Export/EngineCalls.txt");
    EXPECT_TRUE(in.good());
    std::multiset<std::string> names;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind, first, second;
        words >> kind >> first >> second;
        if (kind == "call")
            names.insert(second.substr(0, second.find('(')));
        else if (kind == "alias")
            names.insert(first);
    }
    return names;
}

int32_t g_Calls = 0;
int32_t CountingBinding(int32_t v)
{
    ++g_Calls;
    return v * 2;
}
int32_t OtherBinding(int32_t v) { return v * 3; }
} // namespace

TEST(EngineCallRegistry, RegisteredNamesEqualTheCheckedInList)
{
    const std::multiset<std::string> listed = ListedNames();
    std::multiset<std::string> registered;
    for (size_t i = 0; i < kEngineCallCount; ++i)
        registered.insert(kEngineCallTable[i].name);
    EXPECT_EQ(registered, listed);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size()) << "a name is listed twice";

    RegisterScriptInternalCalls();
    for (size_t i = 0; i < kEngineCallCount; ++i)
    {
        ASSERT_NE(kEngineCallTable[i].binding, nullptr) << kEngineCallTable[i].name;
        EXPECT_EQ(ScriptRuntime::ResolveInternalCall(kEngineCallTable[i].name), kEngineCallTable[i].binding) << kEngineCallTable[i].name;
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
        if (kind == "call" || kind == "pending")
            signatures.insert(signature);
    }
    for (const char* gone : { "VororEngine.Texture::GetDataWidth()", "VororEngine.Texture::GetDataHeight()",
             "VororEngine.Material::HasProperty(System.String)", "VororEngine.Material::SetInt(System.String,System.Int32)",
             "VororEngine.Material::get_mainTexture()" })
        EXPECT_EQ(signatures.count(gone), 0u) << gone;
    for (const char* kept : { "VororEngine.Shader::PropertyToID(System.String)", "VororEngine.Material::HasProperty(System.Int32)",
             "VororEngine.Material::SetIntImpl(System.Int32,System.Int32)", "VororEngine.Material::GetTextureImpl(System.Int32)",
             "VororEngine.Texture::Internal_GetWidth(VororEngine.Texture)", "VororEngine.Texture2D::EncodeToPNG()" })
        EXPECT_EQ(signatures.count(kept), 1u) << kept;
    RegisterScriptInternalCalls();
    EXPECT_NE(ScriptRuntime::ResolveInternalCall("VororEngine.Texture2D::EncodeToPNG()"), nullptr);
}

TEST(EngineCallRegistry, ResolutionByExactTextElseTheNameBeforeTheParameters)
{
    RegisterScriptInternalCalls();
    void* slerp = ScriptRuntime::ResolveInternalCall("VororEngine.Vector3::INTERNAL_CALL_Slerp");
    ASSERT_NE(slerp, nullptr);
    ScriptRuntime::AddInternalCall("Test.Exact::Call(System.Int32)", reinterpret_cast<void*>(&OtherBinding));

    const struct
    {
        const char* signature;
        void* expected;
    } cases[] = {
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp(VororEngine.Vector3&,VororEngine.Vector3&,System.Single,VororEngine.Vector3&)", slerp},
        // The parameter list never takes part in matching.
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp(System.String)", slerp},
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp()", slerp},
        // Without "(" only the whole text counts.
        {"VororEngine.Vector3::INTERNAL_CALL_Slerp", slerp},
        {"VororEngine.Vector3::INTERNAL_CALL_Sler", nullptr},
        {"VororEngine.Vector3::INTERNAL_CALL_SlerpX(System.Int32)", nullptr},
        // A name registered with its parameter list is found by the exact text only.
        {"Test.Exact::Call(System.Int32)", reinterpret_cast<void*>(&OtherBinding)},
        {"Test.Exact::Call(System.Single)", nullptr},
        // Names compare byte for byte.
        {"vororengine.vector3::INTERNAL_CALL_Slerp()", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptRuntime::ResolveInternalCall(c.signature), c.expected) << c.signature;
}

TEST(EngineCallRegistry, RegisteringANameAgainLeavesTheSecondBinding)
{
    ScriptRuntime::AddInternalCall("Test.Twice::Call", reinterpret_cast<void*>(&CountingBinding));
    ScriptRuntime::AddInternalCall("Test.Twice::Call", reinterpret_cast<void*>(&OtherBinding));
    EXPECT_EQ(ScriptRuntime::ResolveInternalCall("Test.Twice::Call(System.Int32)"), reinterpret_cast<void*>(&OtherBinding));
}

class EngineCallWrapperTest : public EngineApiTest
{
};

TEST_F(EngineCallWrapperTest, UnregisteredCallRaisesMissingMethodExceptionOnEveryCall)
{
    static ScriptRuntime::InternalCall<int32_t(int32_t)> call("Test.Late::Call(System.Int32)");
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(RaisedBy([] { call(1); }), "System.MissingMethodException: Test.Late::Call(System.Int32)") << attempt;

    // Nothing was cached for the failures: a binding registered later is found.
    ScriptRuntime::AddInternalCall("Test.Late::Call", reinterpret_cast<void*>(&CountingBinding));
    g_Calls = 0;
    EXPECT_EQ(call(21), 42);
    EXPECT_EQ(g_Calls, 1);

    // Once resolved, the slot keeps its binding: a later registration does not reach it.
    ScriptRuntime::AddInternalCall("Test.Late::Call", reinterpret_cast<void*>(&OtherBinding));
    EXPECT_EQ(call(1), 2);
}

TEST_F(EngineCallWrapperTest, GeneratedWrapperReachesItsBinding)
{
    EXPECT_EQ(EngineCall::Mathf_NextPowerOfTwo(5), 8);
    EXPECT_TRUE(EngineCall::Mathf_IsPowerOfTwo(64));
}

TEST_F(EngineCallWrapperTest, ValueResultOfAnInternalCallIsTheRecordTheBindingWrote)
{
    VororEngine::Vector3 axis{0, 0, 0};
    VororEngine::Quaternion q{9, 9, 9, 9};
    EngineCall::Quaternion_INTERNAL_CALL_AngleAxis(90.0f, &axis, &q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}
