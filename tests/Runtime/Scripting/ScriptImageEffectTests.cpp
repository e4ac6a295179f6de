/*
 * Adds scripts to a game object with a camera and checks how they show up as image effects of that
 * camera. The fixture supplies the object, the camera and an emptied shared log. The test then
 * reads the camera's two filter lists, calls one filter's callback by hand and compares what the
 * script wrote to the log, so no frame has to be rendered.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

[[gnu::used]] static ModuleClassRegistrar* const kImageEffectClasses[] = { &gCameraClasses, &gRenderTargetClasses };

namespace
{
class ScriptImageEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartScripting();
        TestScripts::Log().clear();
        go = &CreateGameObjectWithHideFlags("effects", true, 0, "Transform", "Camera", nullptr);
        camera = go->QueryComponent<Camera>();
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override { DestroyObjectChecked(go); }
    ScriptBehaviour& Add(const char* className)
    {
        ScriptBehaviour* b = Scripting::AddScriptComponent(*go, TestClass(className));
        EXPECT_NE(b, nullptr);
        return *b;
    }
    GameObject* go = nullptr;
    Camera* camera = nullptr;
};
} // namespace

TEST_F(ScriptImageEffects, AnEnabledScriptWithOnRenderImageIsAnEffectOfItsCamera)
{
    ScriptBehaviour& final = Add("ImageEffect");
    ScriptBehaviour& opaque = Add("OpaqueImageEffect");
    ASSERT_EQ(GetFinalImageFilters(*camera).size(), 1u);
    EXPECT_EQ(GetFinalImageFilters(*camera)[0].component, &final);
    ASSERT_EQ(GetOpaqueImageFilters(*camera).size(), 1u) << "the class attribute picks the list";
    EXPECT_EQ(GetOpaqueImageFilters(*camera)[0].component, &opaque);

    RenderTexture* source = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    source->SetName("picture");
    const ImageFilter& filter = GetFinalImageFilters(*camera)[0];
    // The callback gets the component and both textures; the null destination reaches the script
    // as null, hence "picture null" in the log.
    filter.callback(*filter.component, source, nullptr);
    EXPECT_EQ(TestScripts::Log(), std::vector<std::string>{ "ImageEffect picture null" });

    // Disabling takes the effect out of the list and enabling puts it back, with the component
    // staying on the object.
    final.SetEnabled(false);
    EXPECT_TRUE(GetFinalImageFilters(*camera).empty());
    final.SetEnabled(true);
    EXPECT_EQ(GetFinalImageFilters(*camera).size(), 1u);
    Object::DestroySingle(source);
}
