// The canvas renderer's and the camera's script calls over live components.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineFonts.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

// One array lets a single attribute keep the references to all the registrars, though nothing
// reads them.
[[gnu::used]] static ModuleClassRegistrar* const kUIBindingRegistrars[] = {&gUIClasses, &gShaderObjectClasses, &gCameraClasses};

namespace
{
// Makes a native object straight from its class, with no game object to own it, so whoever calls
// this must destroy the result.
template <class T> T* Produce() { return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)); }

// Gives each test a live canvas renderer, seen both natively and through its script object, and a
// material. The tests write on one side and read on the other. Components a test adds to the
// shared game object go away with it, but further game objects are the test's own to destroy.
class UIBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        m_GameObject = &CreateGameObject("graphic", "Transform", nullptr);
        m_Renderer = static_cast<UI::CanvasRenderer*>(AddComponent(*m_GameObject, TypeOf<UI::CanvasRenderer>()));
        m_Script = static_cast<VororEngine::CanvasRenderer*>(Scripting::GetOrCreateScriptObject(m_Renderer).Get());
        // A failure here skips the test body, so tests use the script pointer without checking it
        // again.
        ASSERT_NE(m_Script, nullptr);
        m_Material = Produce<Material>();
    }
    void TearDown() override
    {
        DestroyObjectChecked(m_GameObject);
        // The material belongs to no game object, so destroying the one above does not cover it.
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
    // Called before any count is set, so the call itself has to make the slot. The texture is null
    // because only the slot count matters here.
    m_Script->SetMaterialWithTexture(ScriptMaterial(), nullptr);
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 1) << "a renderer without slots gets one";

    m_Script->set_materialCount(3);
    // Slot 2 is the last valid one of 3, and a null material is accepted there.
    m_Script->SetMaterial(nullptr, 2);
    m_Script->SetMaterialWithTexture(ScriptMaterial(), nullptr);
    EXPECT_EQ(m_Script->get_materialCount(), 3) << "further slots stay";

    // Index 3 is one past the end of three slots. Only the start of the message is compared, so
    // the rest of its wording is left open.
    EXPECT_EQ(RaisedBy([&] { m_Script->SetMaterial(ScriptMaterial(), 3); }).rfind("System.ArgumentOutOfRangeException", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { m_Script->set_materialCount(-1); }).rfind("System.ArgumentOutOfRangeException", 0), 0u);
    EXPECT_EQ(m_Script->get_materialCount(), 3) << "refused before the engine";
}

TEST_F(UIBindings, ColourAndClippingCrossByReference)
{
    m_Script->SetColor(VororEngine::Color{0.25f, 0.5f, 0.75f, 1.0f});
    // Alpha goes from 1 to 0.5 while green must keep the 0.5 set with the colour.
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
    // The global qualifier picks the native camera, as the script side has a class of the same
    // name. The component sits on the fixture's object and is destroyed with it.
    auto* camera = static_cast<::Camera*>(AddComponent(*m_GameObject, TypeOf<::Camera>()));
    auto* script = static_cast<VororEngine::Camera*>(Scripting::GetOrCreateScriptObject(camera).Get());
    ASSERT_NE(script, nullptr);
    script->set_fieldOfView(40.0f);
    EXPECT_EQ(camera->GetFov(), 40.0f);
    EXPECT_EQ(script->get_fieldOfView(), 40.0f);

    script->set_rect(VororEngine::Rect{0.25f, 0.0f, 0.5f, 1.0f});
    VororEngine::Rect r = script->get_rect();
    EXPECT_EQ(r.x, 0.25f);
    // Changes the local value only; if the getter gave access to the camera's own rectangle, the
    // next read would show 0.75 instead of 0.25.
    r.x = 0.75f;
    EXPECT_EQ(script->get_rect().x, 0.25f) << "the getter hands out a copy";
    script->set_backgroundColor(VororEngine::Color{0.1f, 0.2f, 0.3f, 1.0f});
    EXPECT_EQ(script->get_backgroundColor().b, 0.3f);

    ScriptRuntime::Class* vector3 = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Vector3");
    // Three elements are one short of the four corners, and the whole message is compared, so this
    // must be the array check that raises.
    EXPECT_EQ(RaisedBy([&] { script->CalculateFrustumCorners(r, 1.0f, 0, ScriptRuntime::NewArray(vector3, 3)); }),
              "System.ArgumentException: outCorners minimum size is 4");
    EXPECT_EQ(RaisedBy([&] { script->CalculateFrustumCorners(r, 1.0f, 0, nullptr); }), "System.ArgumentNullException: Value cannot be null.");

    // Four corners reach the engine; a fifth element is left alone.
    ScriptRuntime::Array* corners = ScriptRuntime::NewArray(vector3, 5);
    // A marker in the fifth element, checked at the end to show that the call writes exactly four.
    ScriptRuntime::ArrayAt<VororEngine::Vector3>(corners, 4) = VororEngine::Vector3{7.0f, 7.0f, 7.0f};
    script->CalculateFrustumCorners(VororEngine::Rect{0.0f, 0.0f, 1.0f, 1.0f}, 2.0f, 2, corners);
    Vector3f expected[4];
    // The native call with the same rectangle and distance supplies the expected corners, so the
    // test needs no hand-computed numbers and can compare exactly.
    camera->CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 2.0f, expected);
    for (int i = 0; i < 4; ++i)
    {
        const VororEngine::Vector3& c = ScriptRuntime::ArrayAt<VororEngine::Vector3>(corners, i);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.y, expected[i].y);
        EXPECT_EQ(c.z, expected[i].z);
    }
    // Guards against an empty pass: if both calls left all corners equal, the comparisons above
    // would still succeed.
    EXPECT_NE(expected[0].x, expected[2].x) << "the corners span the frustum";
    EXPECT_EQ(ScriptRuntime::ArrayAt<VororEngine::Vector3>(corners, 4).x, 7.0f);
}

TEST_F(UIBindings, CameraListsMainCopyAndPixelSizeReachTheEngine)
{
    GameObject& second = CreateGameObject("second", "Transform", nullptr);
    auto* first = static_cast<::Camera*>(AddComponent(*m_GameObject, TypeOf<::Camera>()));
    auto* other = static_cast<::Camera*>(AddComponent(second, TypeOf<::Camera>()));
    auto* script = static_cast<VororEngine::Camera*>(Scripting::GetOrCreateScriptObject(first).Get());
    auto* otherScript = static_cast<VororEngine::Camera*>(Scripting::GetOrCreateScriptObject(other).Get());

    // The main camera is the first enabled camera on an object tagged "MainCamera".
    EXPECT_EQ(VororEngine::Camera::get_main(), nullptr);
    // Only the second object is ever tagged. The first camera stays enabled throughout, so the
    // null result after disabling the other shows that an untagged camera does not step in.
    second.SetTag(kMainCameraTag);
    EXPECT_EQ(VororEngine::Camera::get_main(), otherScript);
    other->SetEnabled(false);
    EXPECT_EQ(VororEngine::Camera::get_main(), nullptr) << "a disabled camera is not the main one";
    other->SetEnabled(true);
    EXPECT_EQ(VororEngine::Camera::get_current(), nullptr) << "nothing renders now";

    // At least 2, not exactly 2, so cameras alive from elsewhere don't break the test. The sizes
    // below are derived from this count.
    const int32_t count = VororEngine::Camera::get_allCamerasCount();
    ASSERT_GE(count, 2);
    ScriptRuntime::Class* cameraClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Camera");
    // An array one element too short must be refused as a whole, with the full message.
    EXPECT_EQ(RaisedBy([&] { VororEngine::Camera::GetAllCameras(ScriptRuntime::NewArray(cameraClass, count - 1)); }),
              "System.ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. "
              "Use Camera.allCamerasCount to get the needed size.");
    EXPECT_EQ(RaisedBy([&] { VororEngine::Camera::GetAllCameras(nullptr); }), "System.NullReferenceException: (null)");
    ScriptRuntime::Array* all = ScriptRuntime::NewArray(cameraClass, count);
    EXPECT_EQ(VororEngine::Camera::GetAllCameras(all), count);
    // The order of the list is not part of the check, so each camera is just looked for anywhere
    // in the array.
    bool sawFirst = false, sawOther = false;
    for (int32_t i = 0; i < count; ++i)
    {
        sawFirst |= ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(all, i) == script;
        sawOther |= ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(all, i) == otherScript;
    }
    EXPECT_TRUE(sawFirst && sawOther);

    // Set natively on the source, with values the target does not get from anywhere else. The
    // position belongs to the transform and not to the camera, so the check on y shows that
    // copying also moves the target's object.
    other->SetFov(33.0f);
    other->SetCullingMask(0x5u);
    second.GetTransform().SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    script->CopyFrom(otherScript);
    EXPECT_EQ(first->GetFov(), 33.0f);
    EXPECT_EQ(first->GetCullingMask(), 0x5u);
    EXPECT_EQ(m_GameObject->GetTransform().GetLocalPosition().y, 2.0f);
    script->CopyFrom(nullptr); // logs an error, changes nothing, raises nothing
    EXPECT_EQ(first->GetFov(), 33.0f);

    // The size is compared with the native camera's viewport, not with fixed numbers, which would
    // tie the test to one screen size.
    const RectInt pixels = first->GetScreenViewportRectInt();
    EXPECT_EQ(script->get_pixelWidth(), pixels.width);
    EXPECT_EQ(script->get_pixelHeight(), pixels.height);
    // -1 has every bit set, so the event mask starts out excluding nothing.
    EXPECT_EQ(script->get_eventMask(), -1);
    first->SetEventMask(0x30);
    EXPECT_EQ(script->get_eventMask(), 0x30);
    EXPECT_FALSE(script->get_stereoEnabled());
    EXPECT_EQ(script->get_stereoActiveEye(), 2);
    // Made by this test and not known to the fixture, so it is destroyed here.
    DestroyObjectChecked(&second);
}

TEST_F(UIBindings, VertexStreamsSplitAndJoinThroughTheListRule)
{
    ScriptRuntime::Image* engine = ScriptRuntime::FindLoadedImage("VororEngine.dll");
    // Makes a script list from the element's class name; the capacity sets how long its backing
    // array is before the call, which the list rule checks depend on.
    auto list = [&](const char* element, int32_t capacity) {
        return ScriptRuntime::NewList(ScriptRuntime::FindClass(engine, "VororEngine", element), capacity);
    };
    ScriptRuntime::ListObject* verts = list("UIVertex", 0);
    // Vertex i carries i in a different component of each stream: position x, red, uv1 y and
    // tangent w. A mixed-up stream or a wrong index then shows as a wrong number, and the zeroed
    // rest stays predictable.
    for (int i = 0; i < 6; ++i)
    {
        VororEngine::UIVertex v{};
        v.position = VororEngine::Vector3{float(i), 0.0f, 0.0f};
        v.color = VororEngine::Color32{uint8_t(i), 0, 0, 255};
        v.uv1 = VororEngine::Vector2{0.0f, float(i)};
        v.tangent = VororEngine::Vector4{0.0f, 0.0f, 0.0f, float(i)};
        ScriptRuntime::ListAdd(verts, &v);
    }
    // The capacities cover both cases for 6 vertices: 4 and 0 are too short and need a new array,
    // while 16 is long enough to keep.
    ScriptRuntime::ListObject* positions = list("Vector3", 4);
    ScriptRuntime::ListObject* colors = list("Color32", 4);
    ScriptRuntime::ListObject* uv0 = list("Vector2", 16);
    ScriptRuntime::ListObject* uv1 = list("Vector2", 0);
    ScriptRuntime::ListObject* normals = list("Vector3", 0);
    ScriptRuntime::ListObject* tangents = list("Vector4", 0);
    ScriptRuntime::ListObject* indices = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Int32"), 0);
    // Array and version are noted before the call, since afterwards there would be nothing to
    // compare them with.
    ScriptRuntime::Array* largeUv0 = uv0->items;
    const int32_t version = positions->version;

    VororEngine::CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
    EXPECT_EQ(positions->size, 6);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(positions->items), 6) << "a short array is replaced by one of exactly the count";
    EXPECT_EQ(uv0->items, largeUv0) << "a long enough array is kept";
    EXPECT_GT(positions->version, version);
    EXPECT_EQ(static_cast<VororEngine::Vector3*>(ScriptRuntime::ListElementAddress(positions, 5))->x, 5.0f);
    EXPECT_EQ(static_cast<VororEngine::Color32*>(ScriptRuntime::ListElementAddress(colors, 3))->r, 3);
    EXPECT_EQ(static_cast<VororEngine::Vector2*>(ScriptRuntime::ListElementAddress(uv1, 2))->y, 2.0f);
    EXPECT_EQ(static_cast<VororEngine::Vector4*>(ScriptRuntime::ListElementAddress(tangents, 4))->w, 4.0f);
    ASSERT_EQ(indices->size, 6);
    // Splitting writes one index per vertex in order, so the last of six is 5.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::ListElementAddress(indices, 5)), 5);

    // Joining in a different order picks each vertex's streams by index.
    *static_cast<int32_t*>(ScriptRuntime::ListElementAddress(indices, 0)) = 4;
    // The first index is now 4, so vertex 0 must take its position and colour from entry 4 of the
    // streams. No stream is passed for uv2, which is why it must come out as zero.
    ScriptRuntime::ListObject* joined = list("UIVertex", 0);
    VororEngine::CanvasRenderer::CreateUIVertexStream(joined, positions, colors, uv0, uv1, normals, tangents, indices);
    ASSERT_EQ(joined->size, 6);
    const auto* first = static_cast<VororEngine::UIVertex*>(ScriptRuntime::ListElementAddress(joined, 0));
    EXPECT_EQ(first->position.x, 4.0f);
    EXPECT_EQ(first->color.r, 4);
    EXPECT_EQ(first->uv2.x, 0.0f);

    // An index past the streams is refused and the vertex list is left alone.
    *static_cast<int32_t*>(ScriptRuntime::ListElementAddress(indices, 1)) = 6;
    // The streams have 6 entries, so 5 is the last valid index and 6 is just past it. The joined
    // list still holds the earlier result, so its first x must remain 4.
    EXPECT_EQ(RaisedBy([&] { VororEngine::CanvasRenderer::CreateUIVertexStream(joined, positions, colors, uv0, uv1, normals, tangents, indices); })
                  .rfind("System.ArgumentOutOfRangeException", 0),
              0u);
    EXPECT_EQ(static_cast<VororEngine::UIVertex*>(ScriptRuntime::ListElementAddress(joined, 0))->position.x, 4.0f);
    // Colours and positions are swapped on purpose: the first output has to be a Vector3 list, and
    // the message names the element that was expected.
    EXPECT_EQ(RaisedBy([&] { VororEngine::CanvasRenderer::SplitUIVertexStreams(verts, colors, positions, uv0, uv1, normals, tangents, indices); }),
              "System.ArgumentException: The list must be a list of Vector3")
        << "a list of the wrong element is refused";
}
