#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Networking/NetworkCallInvoker.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace invoker_tests
{
std::vector<std::string> g_Calls;

// "NetworkCallTests.dll": a component whose methods note what arrives.
struct Receiver : VororEngine::ScriptBehaviour
{
    void Take(bool flag, int32_t number, float ratio, ScriptRuntime::String* text)
    {
        g_Calls.push_back(std::string(flag ? "true " : "false ") + std::to_string(number) + " " + std::to_string(ratio) + " " +
                          ScriptRuntime::StringToUtf8(text));
    }
    void TakeInts(ScriptRuntime::Array* values)
    {
        std::string text = "ints";
        const auto* data = static_cast<const int32_t*>(ScriptRuntime::ArrayData(values));
        for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(values); ++i)
            text += " " + std::to_string(data[i]);
        g_Calls.push_back(text);
    }
    void TakeDouble(double value) { g_Calls.push_back("double " + std::to_string(value)); }
};

void DefineNetworkCallTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Receiver>("NetworkCallTests", "Receiver")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&Receiver::Take>("Take", {"flag", "number", "ratio", "text"})
        .Method<&Receiver::TakeInts>("TakeInts", {"values"}).ParamType(0, "System.Int32[]")
        .Method<&Receiver::TakeDouble>("TakeDouble", {"value"});
}

struct Invoker : ::testing::Test
{
    void SetUp() override
    {
        StartScriptingWith([] { ScriptRuntime::RegisterModule("NetworkCallTests.dll", &DefineNetworkCallTests); },
            {"VororEngine.dll", "NetworkCallTests.dll"});
        go = &CreateGameObjectWithHideFlags("Receiver", true, 0, "Transform", nullptr);
        klass = Scripting::FindClass("NetworkCallTests.dll", "NetworkCallTests", "Receiver");
        ASSERT_NE(klass, nullptr);
        component = Scripting::AddScriptComponent(*go, klass);
        ASSERT_NE(component, nullptr);
        g_Calls.clear();
    }
    void TearDown() override { DestroyObjectChecked(go); }
    bool Invoke(const char* method, int params, NetKit::BitStream& data)
    {
        return InvokeArrivingCall(*component, ScriptRuntime::FindMethod(klass, method, params), data, 1, 1500, NetworkViewID());
    }
    GameObject* go = nullptr;
    ScriptingClassPtr klass = nullptr;
    ScriptBehaviour* component = nullptr;
};

TEST_F(Invoker, ArgumentsArriveInTheirOrderAndKinds)
{
    NetKit::BitStream data;
    data.Write(true);
    data.Write(int32_t(-7));
    data.Write(0.5f);
    data.WriteCompressedString("hello");
    ASSERT_TRUE(Invoke("Take", 4, data));
    NetKit::BitStream ints;
    ints.Write(int32_t(3));
    for (int32_t v : {5, 6, 7})
        ints.WriteBytes(&v, sizeof v);
    ASSERT_TRUE(Invoke("TakeInts", 1, ints));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"true -7 0.500000 hello", "ints 5 6 7"}));
}

TEST_F(Invoker, UnmatchedParametersAreLoggedWithTheMethodAndClass)
{
    const struct
    {
        const char* method;
        int params;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"TakeDouble", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"Take", 4, {0x80}},                         // cut short
        {"TakeInts", 1, {0x7f, 0xff, 0xff, 0xff, 1}}, // a count beyond the bits left
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        NetKit::BitStream data(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(Invoke(c.method, c.params, data)) << c.method;
        EXPECT_EQ(console.Count(std::string("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '") +
                                c.method + "' of 'Receiver'."),
            1u)
            << console.Get();
    }
    EXPECT_TRUE(g_Calls.empty());
}
} // namespace invoker_tests
} // namespace
