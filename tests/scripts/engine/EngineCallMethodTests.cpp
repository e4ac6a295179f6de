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
    // Calls whose signature names a type the script API does not define (its
    // wrapper takes the integer of an enum, or the class is not there): they
    // stay engine calls only.
    const std::string withoutTheirTypes = "VororEngine.Object::get_hideFlags\nVororEngine.Object::set_hideFlags\n"
        "VororEngine.Mesh::PrintErrorCantAccessMesh\nVororEngine.Mesh::SetArrayForChannelImpl\nVororEngine.Mesh::GetAllocArrayFromChannelImpl\n"
        "VororEngine.Mesh::HasChannel\nVororEngine.Input::set_imeCompositionMode\nVororEngine.SystemInfo::SupportsRenderTextureFormat\n"
        "VororEngine.Texture::set_filterMode\nVororEngine.Texture::set_wrapMode\nVororEngine.Texture2D::Internal_Create\n"
        "VororEngine.Texture3D::Internal_Create\nVororEngine.RenderTexture::set_format\nVororEngine.RenderTexture::GetTemporary\n"
        "VororEngine.Sprite::INTERNAL_CALL_Create\nVororEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp\n"
        "VororEngine.Physics::INTERNAL_CALL_Internal_RaycastTest\nVororEngine.Physics::INTERNAL_CALL_Internal_Raycast\n"
        "VororEngine.Physics::INTERNAL_CALL_RaycastAll\nVororEngine.Graphics::Internal_SetRTSimple\nVororEngine.Graphics::DrawProceduralIndirect\n"
        "VororEngine.Camera::set_clearFlags\nVororEngine.Camera::set_depthTextureMode\nVororEngine.Camera::INTERNAL_CALL_GetStereoViewMatrix\n"
        "VororEngine.Camera::INTERNAL_CALL_GetStereoProjectionMatrix\nVororEngine.Camera::INTERNAL_CALL_CalculateFrustumCornersInternal\n"
        "VororEngine.Canvas::set_renderMode\nVororEngine.SortingLayer::GetLayerValueFromID\nVororEngine.GUIStyle::set_imagePosition\n"
        "VororEngine.GUIStyle::set_alignment\nVororEngine.GUIStyle::set_clipping\nVororEngine.GUIStyle::set_fontStyle\n"
        "VororEngine.GUILayer::INTERNAL_CALL_HitTest\nVororEngine.Application::get_systemLanguage\n"
        "VororEngine.Application::get_internetReachability\nVororEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy\n"
        "VororEngine.Handheld::INTERNAL_CALL_PlayFullScreenMovie\n";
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

