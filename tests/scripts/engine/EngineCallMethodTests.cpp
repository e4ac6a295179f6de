// Every engine call of Runtime/Export/EngineCalls.txt is a method of its
// script class under its call name and signature (static or not as the call
// is), so that what looks script methods up by name (persistent calls,
// messages, reflection) finds it; and a method a class defines by hand with
// the same signature is the one found.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scripts/engine/EngineApiFixture.h"

namespace
{
namespace engine_call_methods
{
struct ListedCall
{
    bool instance;
    std::string className, method;
    std::vector<std::string> params;
    std::string result;
};

std::vector<ListedCall> ListedCalls()
{
    std::vector<ListedCall> calls;
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/Runtime/Export/EngineCalls.txt");
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string kind, receiver, signature, result;
        if (!(words >> kind >> receiver >> signature >> result) || kind != "call")
            continue;
        const size_t colons = signature.find("::"), open = signature.find('(');
        ListedCall call{receiver == "this", signature.substr(0, colons), signature.substr(colons + 2, open - colons - 2), {}, result};
        std::istringstream params(signature.substr(open + 1, signature.size() - open - 2));
        for (std::string p; std::getline(params, p, ',');)
            call.params.push_back(p);
        calls.push_back(call);
    }
    return calls;
}

const ScriptRuntime::Method* FindListed(ScriptRuntime::Image* image, const ListedCall& call)
{
    const size_t dot = call.className.substr(0, call.className.find('/')).rfind('.');
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(image, call.className.substr(0, dot).c_str(), call.className.substr(dot + 1).c_str());
    for (size_t i = 0; k != nullptr && ScriptRuntime::GetClassMethod(k, i) != nullptr; ++i)
    {
        const ScriptRuntime::Method* m = ScriptRuntime::GetClassMethod(k, i);
        if (call.method != ScriptRuntime::GetMethodName(m) || ScriptRuntime::IsMethodInstance(m) != call.instance ||
            ScriptRuntime::GetMethodParamCount(m) != int(call.params.size()))
            continue;
        bool same = true;
        for (size_t p = 0; p < call.params.size(); ++p)
            same = same && ScriptRuntime::GetTypeName(ScriptRuntime::GetMethodParamType(m, int(p))) == call.params[p];
        if (same)
            return m;
    }
    return nullptr;
}
} // namespace engine_call_methods
} // namespace

TEST_F(EngineApiTest, EveryEngineCallIsAMethodOfItsClass)
{
    // Calls whose signature names a type the script API does not define: a
    // class it does not have (SortingLayer, GUIElement, AndroidJavaProxy) or a
    // nested enumeration the list spells with a dot (Mesh's channels, which the
    // class defines as Mesh/InternalShaderChannel). They stay engine calls only.
    const std::string withoutTheirTypes = "VororEngine.Mesh::PrintErrorCantAccessMesh\nVororEngine.Mesh::SetArrayForChannelImpl\n"
        "VororEngine.Mesh::GetAllocArrayFromChannelImpl\nVororEngine.Mesh::HasChannel\nVororEngine.SortingLayer::GetLayerValueFromID\n"
        "VororEngine.GUILayer::INTERNAL_CALL_HitTest\nVororEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy\n";
    const std::vector<engine_call_methods::ListedCall> calls = engine_call_methods::ListedCalls();
    ASSERT_GT(calls.size(), 800u);
    std::string missing;
    for (const auto& call : calls)
        if (engine_call_methods::FindListed(m_Image, call) == nullptr)
            missing += call.className + "::" + call.method + "\n";
    EXPECT_EQ(missing, withoutTheirTypes);
}

TEST_F(EngineApiTest, AnEngineCallAsAMethodCallsItsEngineAndGivesWayToOneWrittenByHand)
{
    // GameObject.SetActive has no method of its own: the call's method reaches the engine.
    static bool s_Active = true;
    static ScriptRuntime::Object* s_Receiver = nullptr;
    BindEngineCallDoubles({{"VororEngine.GameObject::SetActive", ScriptRuntime::InternalCallBinding(+[](ScriptRuntime::Object* self, bool value) {
                                s_Receiver = self;
                                s_Active = value;
                            })}});
    const ScriptRuntime::Method* setActive = engine_call_methods::FindListed(m_Image, {true, "VororEngine.GameObject", "SetActive", {"System.Boolean"}, ""});
    ASSERT_NE(setActive, nullptr);
    ScriptRuntime::Object* go = ScriptRuntime::NewObject(EngineClass("GameObject"));
    bool value = false;
    void* args[] = {&value};
    ScriptRuntime::Invoke(setActive, go, args, nullptr);
    EXPECT_EQ(s_Receiver, go);
    EXPECT_FALSE(s_Active);

    // Behaviour.get_enabled is written by hand: one method of that name and signature.
    int found = 0;
    ScriptRuntime::Class* behaviour = EngineClass("Behaviour");
    for (size_t i = 0; ScriptRuntime::GetClassMethod(behaviour, i) != nullptr; ++i)
        found += std::string(ScriptRuntime::GetMethodName(ScriptRuntime::GetClassMethod(behaviour, i))) == "get_enabled";
    EXPECT_EQ(found, 1);
}

