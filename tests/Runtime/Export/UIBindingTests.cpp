// The canvas renderer's and the camera's script calls over live components.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

[[gnu::used]] static ModuleClassRegistrar* const kUIBindingRegistrars[] = {&gUIClasses, &gShaderObjectClasses, &gCameraClasses};

namespace
{
template <class T> T* Produce() { return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)); }

class UIBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        m_GameObject = &CreateGameObject("graphic", "Transform", nullptr);
        m_Renderer = static_cast<UI::CanvasRenderer*>(AddComponent(*m_GameObject, TypeOf<UI::CanvasRenderer>()));
        m_Script = static_cast<VororEngine::CanvasRenderer*>(Scripting::GetOrCreateScriptObject(m_Renderer).Get());
        ASSERT_NE(m_Script, nullptr);
        m_Material = Produce<Material>();
    }
    void TearDown() override
    {
        DestroyObjectChecked(m_GameObject);
        DestroyObjectChecked(m_Material);
    }
    VororEngine::Object* ScriptMaterial() { return static_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(m_Material).Get()); }

    GameObject* m_GameObject = nullptr;
    UI::CanvasRenderer* m_Renderer = nullptr;
    VororEngine::CanvasRenderer* m_Script = nullptr;
    Material* m_Material = nullptr;
};
} // namespace

TEST_F(UIBindings, SetMaterialWithATextureKeepsFurtherSlotsAndMakesOneWhenThereIsNone)
{
    m_Script->SetMaterialWithTexture(ScriptMaterial(), nullptr);
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 1) << "a renderer without slots gets one";

    m_Script->set_materialCount(3);
    m_Script->SetMaterial(nullptr, 2);
    m_Script->SetMaterialWithTexture(ScriptMaterial(), nullptr);
    EXPECT_EQ(m_Script->get_materialCount(), 3) << "further slots stay";

    EXPECT_EQ(RaisedBy([&] { m_Script->SetMaterial(ScriptMaterial(), 3); }).rfind("System.ArgumentOutOfRangeException", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { m_Script->set_materialCount(-1); }).rfind("System.ArgumentOutOfRangeException", 0), 0u);
    EXPECT_EQ(m_Script->get_materialCount(), 3) << "refused before the engine";
}

TEST_F(UIBindings, ColourAndClippingCrossByReference)
{
    m_Script->SetColor(VororEngine::Color{0.25f, 0.5f, 0.75f, 1.0f});
    m_Script->SetAlpha(0.5f);
    const VororEngine::Color c = m_Script->GetColor();
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.a, 0.5f) << "alpha alone changes";
    m_Script->set_cull(true);
    EXPECT_TRUE(m_Script->get_cull());
    EXPECT_EQ(m_Script->get_absoluteDepth(), -1) << "not drawn by a canvas yet";
}

TEST_F(UIBindings, CameraValuesCrossAsCopiesAndShortCornerArraysAreRefusedFirst)
{
    auto* camera = static_cast<::Camera*>(AddComponent(*m_GameObject, TypeOf<::Camera>()));
    auto* script = static_cast<VororEngine::Camera*>(Scripting::GetOrCreateScriptObject(camera).Get());
    ASSERT_NE(script, nullptr);
    script->set_fieldOfView(40.0f);
    EXPECT_EQ(camera->GetFov(), 40.0f);
    EXPECT_EQ(script->get_fieldOfView(), 40.0f);

    script->set_rect(VororEngine::Rect{0.25f, 0.0f, 0.5f, 1.0f});
    VororEngine::Rect r = script->get_rect();
    EXPECT_EQ(r.x, 0.25f);
    r.x = 0.75f;
    EXPECT_EQ(script->get_rect().x, 0.25f) << "the getter hands out a copy";
    script->set_backgroundColor(VororEngine::Color{0.1f, 0.2f, 0.3f, 1.0f});
    EXPECT_EQ(script->get_backgroundColor().b, 0.3f);

    ScriptRuntime::Class* vector3 = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Vector3");
    EXPECT_EQ(RaisedBy([&] { script->CalculateFrustumCorners(r, 1.0f, 0, ScriptRuntime::NewArray(vector3, 3)); }),
              "System.ArgumentException: outCorners minimum size is 4");
    EXPECT_EQ(RaisedBy([&] { script->CalculateFrustumCorners(r, 1.0f, 0, nullptr); }), "System.ArgumentNullException: Value cannot be null.");
    EXPECT_EQ(RaisedBy([&] { script->CalculateFrustumCorners(r, 1.0f, 0, ScriptRuntime::NewArray(vector3, 4)); }),
              "System.MissingMethodException: VororEngine.Camera::INTERNAL_CALL_CalculateFrustumCornersInternal(VororEngine.Camera,VororEngine.Rect&,"
              "System.Single,VororEngine.Camera/MonoOrStereoscopicEye,VororEngine.Vector3[])")
        << "four corners reach the engine call, whose engine is not bound yet";
}
