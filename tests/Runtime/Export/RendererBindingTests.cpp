// Renderers, mesh filters, lights, fog, the colour space and
// RectOffset.Remove through the script calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/Runtime/Export/NativeObject.h"
#include "tests/support/ConsoleCapture.h"

// Nothing reads this array. The attribute keeps the compiler from dropping it, and the addresses
// in it make the linker bring in the object files that define the three registrars if they sit in
// a static library.
[[gnu::used]] static ModuleClassRegistrar* const kRendererBindingRegistrars[] = { &gRendererClasses, &gLightClasses, &gShaderObjectClasses };

namespace
{
// Holds one renderer object per test: RendererOn overwrites go, and TearDown destroys just the
// object it last pointed to, so a second call in the same test would leave the first object
// behind.
class RendererBindings : public DeviceBindingTest
{
protected:
    void SetUp() override
    {
        DeviceBindingTest::SetUp();
        InitializeShaderData();
    }
    void TearDown() override
    {
        // Tests that never call RendererOn leave go null. The object is destroyed before the base
        // class tears down what its own SetUp started.
        if (go != nullptr)
            DestroyObjectChecked(go);
        DeviceBindingTest::TearDown();
    }
    // A game object with the named renderer (and a mesh filter for a mesh renderer).
    ScriptRuntime::Object* RendererOn(const char* rendererClass)
    {
        // The nullptr ends the variable list of component class names. The renderer is named last,
        // which is why the component at count - 1 is the one returned.
        go = std::string(rendererClass) == "MeshRenderer" ? &CreateGameObject("renderer", "Transform", "MeshFilter", rendererClass, nullptr)
                                                          : &CreateGameObject("renderer", "Transform", rendererClass, nullptr);
        return Scripting::GetOrCreateScriptObject(go->GetComponentPtrAtIndex(go->GetComponentCount() - 1)).Get();
    }
    Material* NamedMaterial(const char* name)
    {
        // The material needs a shader to be created from, so a bare one is produced first. The
        // script objects of both are handed to Keep.
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Keep(Scripting::GetOrCreateScriptObject(shader).Get());
        Material* m = Material::CreateMaterial(shader, 0);
        m->SetName(name);
        Keep(Scripting::GetOrCreateScriptObject(m).Get());
        return m;
    }
    GameObject* go = nullptr;
};
} // namespace

TEST_F(RendererBindings, SortingOrdersKeepTheirLow16Bits)
{
    ScriptRuntime::Object* r = RendererOn("MeshRenderer");
    const struct
    {
        // The kept bits are read back as a signed number: 40000 is above 32767 and returns as
        // 40000 - 65536 = -25536, while 65541 returns as 5.
        int32_t set, read;
    } cases[] = { { 40000, -25536 }, { -1, -1 }, { 32767, 32767 }, { 65536 + 5, 5 } };
    for (const auto& c : cases)
    {
        EngineCall::Renderer_set_sortingOrder(r, c.set);
        EXPECT_EQ(EngineCall::Renderer_get_sortingOrder(r), c.read) << c.set;
    }
    EngineCall::Renderer_set_enabled(r, false);
    EXPECT_FALSE(Native<Renderer>(r)->GetEnabled());
}

TEST_F(RendererBindings, TheSharedMaterialSlotGrowsToOne)
{
    ScriptRuntime::Object* r = RendererOn("LineRenderer");
    Renderer& native = *Native<Renderer>(r);
    // With no slots at all the getter has to answer null instead of reading slot 0.
    native.SetMaterialCount(0);
    EXPECT_EQ(EngineCall::Renderer_get_sharedMaterial(r), nullptr);
    // Assigning null still creates the slot, and instance id 0 in it means no material.
    EngineCall::Renderer_set_sharedMaterial(r, nullptr);
    ASSERT_EQ(native.GetMaterialCount(), 1);
    EXPECT_EQ(native.GetMaterialID(0), 0);

    Material* glass = NamedMaterial("Glass");
    EngineCall::Renderer_set_sharedMaterial(r, Scripting::GetOrCreateScriptObject(glass).Get());
    EXPECT_EQ(native.GetMaterialID(0), glass->GetInstanceID());
    EXPECT_EQ(Native<Material>(EngineCall::Renderer_get_sharedMaterial(r)), glass);
}

TEST_F(RendererBindings, MaterialIsTheRenderersOwnCopyMadeOnce)
{
    ScriptRuntime::Object* r = RendererOn("MeshRenderer");
    Renderer& native = *Native<Renderer>(r);
    Material* glass = NamedMaterial("Glass");
    native.SetMaterialCount(1);
    native.SetSharedMaterial(glass->GetInstanceID(), 0);

    // The first read makes the copy, names it after the source, records this renderer as its owner
    // and stores its id in slot 0. The second read must return the same script object, or each
    // access from a script would add another material.
    ScriptRuntime::Object* first = Keep(EngineCall::Renderer_get_material(r));
    ScriptRuntime::Object* second = EngineCall::Renderer_get_material(r);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    Material* own = Native<Material>(first);
    EXPECT_NE(own, glass);
    EXPECT_STREQ(own->GetName(), "Glass (Instance)");
    EXPECT_EQ(own->GetOwnerRenderer(), native.GetInstanceID());
    EXPECT_EQ(native.GetMaterialID(0), own->GetInstanceID());
    // The source material keeps its name, so the suffix went to the copy alone.
    EXPECT_STREQ(glass->GetName(), "Glass");
    // Once the slot holds the copy, the shared material is that copy.
    EXPECT_EQ(EngineCall::Renderer_get_sharedMaterial(r), first);
}

TEST_F(RendererBindings, AFiltersMeshIsACopyOfTheSharedMeshKeepingTheBatchRange)
{
    ScriptRuntime::Object* r = RendererOn("MeshRenderer");
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(Native<Renderer>(r));
    // Index 1 is the mesh filter because RendererOn lists Transform, MeshFilter and MeshRenderer
    // in that order.
    MeshFilter& filter = *static_cast<MeshFilter*>(go->GetComponentPtrAtIndex(1));
    ScriptRuntime::Object* filterScript = Scripting::GetOrCreateScriptObject(&filter).Get();

    Mesh* shared = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    Keep(Scripting::GetOrCreateScriptObject(shared).Get());
    shared->SetName("Quad");
    const Vector3f vertices[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
    shared->SetVertices(vertices, 3);
    EngineCall::MeshFilter_set_mesh(filterScript, Scripting::GetOrCreateScriptObject(shared).Get());
    EXPECT_EQ(filter.GetSharedMeshID(), shared->GetInstanceID());
    EXPECT_EQ(EngineCall::MeshFilter_get_sharedMesh(filterScript), Scripting::GetOrCreateScriptObject(shared).Get());
    renderer.SetMaterialCount(2);
    // The range is set after the shared mesh is assigned and before the copy is made, so the
    // checks below show that swapping in the copy leaves first submesh 1 and count 2 alone.
    renderer.SetStaticBatchInfo(1, 2);

    ScriptRuntime::Object* own = Keep(EngineCall::MeshFilter_get_mesh(filterScript));
    Mesh* copy = Native<Mesh>(own);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Quad Instance");
    // The copy carries the filter's instance id as its owner, and the filter now refers to the
    // copy. A further read of mesh or sharedMesh therefore gives the same object.
    EXPECT_EQ(copy->GetOwnerInstanceID(), filter.GetInstanceID());
    EXPECT_EQ(copy->GetVertexCount(), 3u);
    EXPECT_EQ(filter.GetSharedMeshID(), copy->GetInstanceID());
    EXPECT_EQ(renderer.GetStaticBatchInfo().firstSubMesh, 1);
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 2);
    EXPECT_EQ(EngineCall::MeshFilter_get_mesh(filterScript), own);
    EXPECT_EQ(EngineCall::MeshFilter_get_sharedMesh(filterScript), own);

    // Null is accepted here: it clears the stored id to 0, and the getter then returns null.
    EngineCall::MeshFilter_set_sharedMesh(filterScript, nullptr);
    EXPECT_EQ(filter.GetSharedMeshID(), 0);
    EXPECT_EQ(EngineCall::MeshFilter_get_sharedMesh(filterScript), nullptr);
}

TEST_F(RendererBindings, ShadowStrengthIsClampedAndSaysSo)
{
    ScriptRuntime::Object* light = MakeKept<Light>();
    const struct
    {
        // NaN has its own row because comparisons with it are false, so it is neither below 0 nor
        // above 1. It is expected to end as 1 and to warn like a value out of range.
        float set, stored;
        bool warns;
    } cases[] = { { 1.5f, 1.0f, true }, { 0.5f, 0.5f, false }, { -1.0f, 0.0f, true }, { std::numeric_limits<float>::quiet_NaN(), 1.0f, true } };
    for (const auto& c : cases)
    {
        // A new capture for each row keeps the warnings of earlier rows out of the count.
        ConsoleCapture console;
        EngineCall::Light_set_shadowStrength(light, c.set);
        EXPECT_EQ(EngineCall::Light_get_shadowStrength(light), c.stored) << c.set;
        EXPECT_EQ(console.Count(" was clamped to 0..1 range."), c.warns ? 1u : 0u) << c.set << console.Get();
    }
    ConsoleCapture console;
    EngineCall::Light_set_shadowStrength(light, 1.5f);
    // The value is printed with six decimals, so 1.5 appears as 1.500000.
    EXPECT_EQ(console.Count("Shadow strength 1.500000 was clamped to 0..1 range."), 1u) << console.Get();

    // The colour crosses the call as four consecutive floats. These values have exact binary
    // forms, so plain equality holds after the round trip.
    float color[4] = { 0.25f, 0.5f, 0.75f, 1.0f };
    EngineCall::Light_INTERNAL_set_color(light, reinterpret_cast<VororEngine::Color*>(color));
    float read[4] = {};
    EngineCall::Light_INTERNAL_get_color(light, reinterpret_cast<VororEngine::Color*>(read));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read[i], color[i]) << i;
    EngineCall::Light_set_intensity(light, 2.5f);
    EXPECT_EQ(EngineCall::Light_get_intensity(light), 2.5f);
    // Reading the native light data as well shows that the setter reached the field itself, not
    // just something the getter reads.
    EXPECT_EQ(Native<Light>(light)->GetLightData().m_Intensity, 2.5f);
}

TEST_F(RendererBindings, FogAndColourSpaceComeFromTheSettings)
{
    EXPECT_EQ(EngineCall::RenderSettings_get_fogEndDistance(), 0.0f); // no scene settings
    auto* fog = static_cast<RenderSettings*>(ConstructObjectOfClass<RenderSettings>(kMemBaseObject, kCreateObjectDefault));
    fog->m_FogMode = kFogLinear;
    fog->m_FogDensity = 0.25f;
    fog->m_LinearFogStart = 12.5f;
    fog->m_LinearFogEnd = 80.0f;
    // The getters find the settings through the manager table, so the object has to be placed in
    // its slot before they are called.
    SetManagerInTable(kRenderSettingsIndex, fog);
    auto* player = static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    player->m_ActiveColorSpace = 1;
    SetManagerInTable(kPlayerSettingsManagerIndex, player);

    EXPECT_EQ(EngineCall::RenderSettings_get_fogMode(), kFogLinear);
    EXPECT_EQ(EngineCall::RenderSettings_get_fogDensity(), 0.25f);
    EXPECT_EQ(EngineCall::RenderSettings_get_fogStartDistance(), 12.5f);
    EXPECT_EQ(EngineCall::RenderSettings_get_fogEndDistance(), 80.0f);
    EXPECT_EQ(EngineCall::QualitySettings_get_activeColorSpace(), 1);

    // Both slots are emptied before the objects go, so the table never points at a destroyed
    // manager.
    SetManagerInTable(kPlayerSettingsManagerIndex, nullptr);
    SetManagerInTable(kRenderSettingsIndex, nullptr);
    // The two objects were made in different ways and leave in different ways: player came from
    // Object::Produce, fog from ConstructObjectOfClass.
    Object::DestroySingle(player);
    Object::DeleteUnregistered(fog);
}

TEST_F(RendererBindings, RectOffsetRemoveShrinksTheRectangleByItsEdges)
{
    ScriptRuntime::Object* offset = ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RectOffset"));
    // Init comes before the setters, and Cleanup at the end pairs with it.
    EngineCall::RectOffset_Init(offset);
    EngineCall::RectOffset_set_left(offset, 1);
    EngineCall::RectOffset_set_right(offset, 2);
    EngineCall::RectOffset_set_top(offset, 3);
    EngineCall::RectOffset_set_bottom(offset, 4);
    float rect[4] = { 0, 0, 100, 50 };
    float out[4] = {};
    // Four different edges make a swapped pair visible. Left and top move the corner to 1 and 3;
    // the width is 100 - 1 - 2 = 97 and the height 50 - 3 - 4 = 43.
    EngineCall::RectOffset_INTERNAL_CALL_Remove(offset, reinterpret_cast<VororEngine::Rect*>(rect), reinterpret_cast<VororEngine::Rect*>(out));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], 97.0f);
    EXPECT_EQ(out[3], 43.0f);
    EngineCall::RectOffset_Cleanup(offset);
}

TEST_F(RendererBindings, CopiesMadeOutsidePlayModeSayTheyLeak)
{
    ScriptRuntime::Object* r = RendererOn("MeshRenderer");
    ScriptRuntime::Object* filter = Scripting::GetOrCreateScriptObject(go->GetComponentPtrAtIndex(1)).Get();
    Native<Renderer>(r)->SetSharedMaterial(NamedMaterial("Glass")->GetInstanceID(), 0);
    const ScriptingPlayerHooks* playing = GetScriptingPlayerHooks();
    // A copy of the current hooks with one function replaced makes the engine believe it is
    // outside play mode, while the other hooks keep working.
    ScriptingPlayerHooks editing = *playing;
    editing.isPlayMode = [] { return false; };
    SetScriptingPlayerHooks(&editing);
    ConsoleCapture console;
    Keep(EngineCall::Renderer_get_material(r));
    // No mesh was assigned to this filter, and the read is still expected to give the warning.
    Keep(EngineCall::MeshFilter_get_mesh(filter));
    // The previous hooks return before editing goes out of scope and before TearDown destroys the
    // objects.
    SetScriptingPlayerHooks(playing);
    EXPECT_EQ(console.Count("Instantiating material due to calling renderer.material during edit mode."), 1u) << console.Get();
    EXPECT_EQ(console.Count("Instantiating mesh due to calling MeshFilter.mesh during edit mode."), 1u) << console.Get();
}
