/*
 * Exercises renderer state, scene registration and animation bindings by calling them directly,
 * with no camera or animation player involved. Tests that need a renderer get it from
 * RendererOnObject, which also cleans up at scope end; the bounds test builds and destroys its
 * objects by hand. Construction leaves a renderer out of the scene table, so the scene tests call
 * RefreshSceneState first. In the binding tests a path becomes a packed attribute in
 * GenerateBinding, then a BoundCurve in BindValue, and values are read and written through that
 * curve. The scene table and the GI interface outlive a single renderer, so table counts are
 * compared with a starting count and the interface is reset after use.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"

TEST(Renderer, DefaultsOfANewRenderer)
{
    RendererOnObject<MeshRenderer> o;
    const Renderer& r = *o.renderer;
    EXPECT_EQ(r.GetRendererType(), kRendererMesh);
    EXPECT_EQ(r.GetCastShadows(), 1);
    EXPECT_TRUE(r.GetReceiveShadows());
    // Motion vectors, reflection probes and light probes each take a two-bit field in the flags,
    // so the value is shifted down and masked with 3.
    EXPECT_EQ((r.GetFlags() >> kMotionVectorsShift) & 3, 1u);
    EXPECT_EQ((r.GetFlags() >> kReflectionProbeUsageShift) & 3, 1u);
    EXPECT_EQ((r.GetFlags() >> kLightProbeUsageShift) & 3, 1u);
    EXPECT_FALSE(r.IsVisibleInScene());
    // Layer 0 and order 0 are each stored with 0x8000 added, which is why the neutral key is not
    // zero.
    EXPECT_EQ(r.GetSortingKey(), 0x80008000u);
    EXPECT_EQ(r.m_SortingGroupIndex, 0xFFFFF000u);
    EXPECT_EQ(r.m_LightmapIndex, 0xFFFF);
    // A handle of -1 means the renderer is not in the scene table. The fixture activates the
    // object but does not register it.
    EXPECT_EQ(r.GetSceneHandle(), -1);
}

// The key holds layer + 0x8000 in its upper 16 bits and order + 0x8000 in its lower 16. The offset
// makes signed values sort correctly under an unsigned compare: layer -1 gives 0x7FFF, just below
// the 0x8000 of layer 0.
TEST(Renderer, SortingKeyPacksLayerThenOrder)
{
    struct Case
    {
        int16_t layer;
        int32_t order;
        // What GetSortingOrder returns after the order is narrowed to 16 bits: 70000 - 65536 =
        // 4464, or 0x1170, which appears in the key as 0x9170.
        int16_t storedOrder;
        uint32_t key;
    };
    const Case cases[] = {
        { 0, 0, 0, 0x80008000u },
        { -1, 0, 0, 0x7FFF8000u },
        { 0, -32768, -32768, 0x80000000u },
        { 0, 70000, 4464, 0x80009170u }, // stored modulo 2^16 as a signed 16-bit number
        { 32767, 32767, 32767, 0xFFFFFFFFu },
        { -32768, -1, -1, 0x00007FFFu },
    };
    for (const Case& c : cases)
    {
        // A new renderer for each case, so no layer or order carries over from the previous one.
        RendererOnObject<MeshRenderer> o;
        o.renderer->SetSortingLayer(c.layer);
        o.renderer->SetSortingOrder(c.order);
        EXPECT_EQ(o.renderer->GetSortingOrder(), c.storedOrder) << c.order;
        EXPECT_EQ(o.renderer->GetSortingKey(), c.key) << c.layer << " " << c.order;
    }
    // A higher layer always sorts after a lower one, whatever the orders.
    RendererOnObject<MeshRenderer> low, high;
    // These are the closest keys two neighbouring layers can have: layer 0 with the highest order
    // gives 0x8000FFFF, layer 1 with the lowest gives 0x80010000.
    low.renderer->SetSortingLayer(0);
    low.renderer->SetSortingOrder(32767);
    high.renderer->SetSortingLayer(1);
    high.renderer->SetSortingOrder(-32768);
    EXPECT_LT(low.renderer->GetSortingKey(), high.renderer->GetSortingKey());
}

TEST(Renderer, SubsetIndexAndConsistencyFollowTheStaticBatch)
{
    RendererOnObject<MeshRenderer> o;
    Renderer& r = *o.renderer;
    r.SetMaterialCount(4);
    // The batch starts at submesh 5 and covers 2, so material 0 maps to 5 and material 1 to 6.
    // Material 3 lies past the batch and is clamped to its last submesh, 6.
    r.SetStaticBatchInfo(5, 2);
    EXPECT_EQ(r.GetSubsetIndex(0), 5);
    EXPECT_EQ(r.GetSubsetIndex(1), 6);
    EXPECT_EQ(r.GetSubsetIndex(3), 6);
    // A submesh count of 0 means no static batch, and the material index is then used as the
    // subset index unchanged.
    r.SetStaticBatchInfo(0, 0);
    EXPECT_EQ(r.GetSubsetIndex(3), 3);
    r.SetStaticBatchInfo(0, 4);
    // Reducing the materials to 2 also cuts the batch's submesh count from 4 to 2, so a batch does
    // not cover more submeshes than there are materials.
    r.SetMaterialCount(2);
    EXPECT_EQ(r.GetStaticBatchInfo().subMeshCount, 2);
    // The count is set above the two materials again, this time to show that CheckConsistency
    // brings it back down by itself.
    r.SetStaticBatchInfo(0, 4);
    r.CheckConsistency();
    EXPECT_EQ(r.GetStaticBatchInfo().subMeshCount, 2);
}

// The first material sits inside the renderer, further ones on the heap: the
// IDs must survive each move between the two, and new slots start empty.
TEST(Renderer, MaterialIDsSurviveGrowingAndShrinking)
{
    RendererOnObject<MeshRenderer> o;
    Renderer& r = *o.renderer;
    r.SetMaterialCount(1);
    r.SetSharedMaterial(7, 0);
    r.SetMaterialCount(3);
    r.SetSharedMaterial(8, 1);
    r.SetSharedMaterial(9, 2);
    ASSERT_EQ(r.GetMaterialCount(), 3);
    EXPECT_EQ(r.GetMaterialID(0), 7);
    // Dropping to one slot must forget IDs 8 and 9. If growing again exposed the old storage,
    // slots 1 and 2 would read them instead of 0.
    r.SetMaterialCount(1);
    r.SetMaterialCount(3);
    EXPECT_EQ(r.GetMaterialID(0), 7);
    EXPECT_EQ(r.GetMaterialID(1), 0);
    EXPECT_EQ(r.GetMaterialID(2), 0);
    // The slot inside the renderer follows the same rule: after passing through zero materials, ID
    // 7 must not come back.
    r.SetMaterialCount(0);
    r.SetMaterialCount(1);
    EXPECT_EQ(r.GetMaterialID(0), 0);
}

TEST(Renderer, SceneRegistrationFollowsEnabledAndActive)
{
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> a, b;
    // Read after both renderers exist and compared relatively, because the table is shared and may
    // already hold other entries.
    const int32_t before = table.GetCount();
    a.renderer->RefreshSceneState();
    b.renderer->RefreshSceneState();
    ASSERT_EQ(table.GetCount(), before + 2);
    EXPECT_EQ(table.GetEntry(a.renderer->GetSceneHandle()).renderer, a.renderer);
    // Removing the first entry moves the last one; its handle follows.
    a.renderer->SetEnabled(false);
    EXPECT_EQ(a.renderer->GetSceneHandle(), -1);
    EXPECT_EQ(table.GetCount(), before + 1);
    EXPECT_EQ(table.GetEntry(b.renderer->GetSceneHandle()).renderer, b.renderer);
    // While a camera renders an add is queued and lands when the render ends.
    table.BeginRendering();
    a.renderer->SetEnabled(true);
    // The handle stays -1 while the add is only queued, so a caller can't use it to look up an
    // entry until EndRendering has run.
    EXPECT_EQ(a.renderer->GetSceneHandle(), -1);
    table.EndRendering();
    EXPECT_NE(a.renderer->GetSceneHandle(), -1);
    // A queued add is dropped when the renderer is deactivated first.
    a.renderer->SetEnabled(false);
    table.BeginRendering();
    a.renderer->SetEnabled(true);
    a.renderer->Deactivate(0);
    table.EndRendering();
    EXPECT_EQ(a.renderer->GetSceneHandle(), -1);
}

TEST(Renderer, DisablingAVisibleRendererMakesItInvisibleOnce)
{
    RendererOnObject<MeshRenderer> o;
    Renderer& r = *o.renderer;
    r.RefreshSceneState();
    ASSERT_TRUE(r.IsInScene());
    // Visibility is set by a direct call, since no camera culls anything here. Disabling must then
    // undo both the visibility and the scene registration.
    r.RendererBecameVisible();
    EXPECT_TRUE(r.IsVisibleInScene());
    r.SetEnabled(false);
    EXPECT_FALSE(r.IsVisibleInScene());
    EXPECT_FALSE(r.IsInScene());
}

TEST(RendererAnimationBinding, MaterialSlotPaths)
{
    struct Case
    {
        const char* path;
        bool objectCurve;
        bool accepted;
        int32_t slot;
    };
    // A slot path is accepted only for an object curve, because a material slot holds a reference
    // and not a number. The index must be a non-negative decimal that fits the slot type and is
    // closed by a bracket: empty, negative, unclosed, oversized and trailing-letter forms are
    // refused.
    const Case cases[] = {
        { "m_Materials.Array.data[2]", true, true, 2 },
        { "m_Materials.Array.data[2]", false, false, 0 },
        { "m_Materials.Array.data[-1]", true, false, 0 },
        { "m_Materials.Array.data[-5]", true, false, 0 },
        { "m_Materials.Array.data[3", true, false, 0 },
        { "m_Materials.Array.data[]", true, false, 0 },
        { "m_Materials.Array.data[99999999999]", true, false, 0 },
        { "m_Materials.Array.data[1x]", true, false, 0 },
        { "material._Color", true, false, 0 },
    };
    RendererAnimationBinding binding;
    for (const Case& c : cases)
    {
        animation::GenericBinding generated;
        EXPECT_EQ(binding.GenerateBinding(c.path, c.objectCurve, generated), c.accepted) << c.path;
        if (c.accepted)
        {
            // For a material slot the attribute is the slot index itself, without hashing or
            // packing.
            EXPECT_EQ(generated.attribute, uint32_t(c.slot)) << c.path;
        }
    }
}

TEST(RendererAnimationBinding, SlotsPastTheCountAreIgnored)
{
    RendererOnObject<MeshRenderer> o;
    Renderer& r = *o.renderer;
    r.SetMaterialCount(2);
    RendererAnimationBinding binding;
    BoundCurve slot1, slot5, negative;
    // The curves are filled by hand, so slots that are out of range reach the getter and setter
    // directly. Only the first element spells out the pair type; the braced ones after it take
    // their type from it.
    for (auto [bound, slot] : { std::pair<BoundCurve*, int32_t>{ &slot1, 1 }, { &slot5, 5 }, { &negative, -3 } })
    {
        bound->customValue = slot;
        bound->targetObject = &r;
    }
    binding.SetObjectReferenceValue(slot1, 42);
    EXPECT_EQ(binding.GetObjectReferenceValue(slot1), 42);
    binding.SetObjectReferenceValue(slot5, 7);
    binding.SetObjectReferenceValue(negative, 7);
    // With two materials the valid slots are 0 and 1. A write to slot 5 or -3 is dropped without
    // growing the array, and a read there gives 0.
    EXPECT_EQ(binding.GetObjectReferenceValue(slot5), 0);
    EXPECT_EQ(binding.GetObjectReferenceValue(negative), 0);
    EXPECT_EQ(r.GetMaterialCount(), 2);
    EXPECT_EQ(r.GetMaterialID(0), 0);
}

TEST(RendererAnimationBinding, MaterialPropertyPaths)
{
    struct Case
    {
        const char* path;
        bool objectCurve;
        bool accepted;
        const char* name;
        // kind is 0 for an x/y/z/w suffix, 1 for r/g/b/a and 2 for a path with no suffix.
        // component is the position of the letter, 0 to 3, and stays 0 without a suffix.
        uint32_t kind, component;
    };
    const Case cases[] = {
        { "material._Color", false, true, "_Color", 2, 0 },
        { "material._Color.g", false, true, "_Color", 1, 1 },
        { "material._Color.a", false, true, "_Color", 1, 3 },
        { "material._Tint.y", false, true, "_Tint", 0, 1 },
        { "material._Tint.w", false, true, "_Tint", 0, 3 },
        { "material._Color.rg", false, false, "", 0, 0 },
        { "material._Color.q", false, false, "", 0, 0 },
        { "material._Color.", false, false, "", 0, 0 },
        { "material._Color", true, false, "", 0, 0 },
        { "materials._Color", false, false, "", 0, 0 },
        { "m_Materials.Array.data[0]", false, false, "", 0, 0 },
    };
    RendererMaterialAnimationBinding binding;
    for (const Case& c : cases)
    {
        animation::GenericBinding generated;
        // Stops the test on a mismatch, because the checks below read an attribute that is only
        // meaningful for an accepted path.
        ASSERT_EQ(binding.GenerateBinding(c.path, c.objectCurve, generated), c.accepted) << c.path;
        if (!c.accepted)
            continue;
        // The attribute packs the kind in bits 30-31, the component in bits 28-29 and the name
        // hash in the low 28 bits. For "_Color.g", kind 1 and component 1 make the top four bits
        // 0101, so the attribute reads 0x5 followed by the hash.
        EXPECT_EQ(generated.attribute & 0x0FFFFFFFu, PropertyNameHash(c.name)) << c.path;
        EXPECT_EQ(generated.attribute >> 30, c.kind) << c.path;
        EXPECT_EQ((generated.attribute >> 28) & 3u, c.component) << c.path;
        // Bound, the hash becomes the name's id; kind and component stay.
        RendererOnObject<MeshRenderer> o;
        BoundCurve bound;
        ASSERT_EQ(binding.BindValue(*o.renderer, generated, bound), TypeOf<float>()) << c.path;
        EXPECT_EQ(uint32_t(bound.customValue) & 0x0FFFFFFFu, uint32_t(FastPropertyName::IdOfName(c.name))) << c.path;
        EXPECT_EQ(uint32_t(bound.customValue) >> 28, generated.attribute >> 28) << c.path;
    }
}

namespace
{
// Stands in for the GI backend and records each emissive update, so a test can count the updates
// and see which renderer they name.
struct EmissionUpdates : IEnlighten
{
    void SceneLoaded(int32_t) override {}
    void UpdateSceneData(const char*) override {}
    bool UpdateRendererEmissiveColor(int32_t renderer, const float colour[4]) override
    {
        // The components are copied out of the array, so the record does not depend on the
        // caller's memory after the call returns. Alpha is not recorded.
        calls.push_back({ renderer, colour[0], colour[1], colour[2] });
        return true;
    }
    struct Call
    {
        int32_t renderer;
        float r, g, b;
    };
    std::vector<Call> calls;
};

// Runs both binding steps for a float curve. It uses EXPECT and not ASSERT because a fatal gtest
// assertion can only be used in a function returning void.
BoundCurve BindMaterialProperty(const RendererMaterialAnimationBinding& binding, Renderer& renderer, const char* path)
{
    animation::GenericBinding generated;
    BoundCurve bound;
    EXPECT_TRUE(binding.GenerateBinding(path, false, generated)) << path;
    EXPECT_EQ(binding.BindValue(renderer, generated, bound), TypeOf<float>()) << path;
    return bound;
}
} // namespace

// Animated values go to the renderer's own sheet (its materials stay as
// they are) and read back from it; a property nothing has reads 0. The
// emissive colour reaches realtime GI after its blue is written, unless the
// renderer has no dynamic lightmap.
TEST(RendererAnimationBinding, MaterialPropertiesWriteTheRenderersSheet)
{
    RendererOnObject<MeshRenderer> o;
    Renderer& r = *o.renderer;
    RendererMaterialAnimationBinding binding;
    const BoundCurve green = BindMaterialProperty(binding, r, "material._Color.g");
    const BoundCurve glossiness = BindMaterialProperty(binding, r, "material._Glossiness");
    const BoundCurve tint = BindMaterialProperty(binding, r, "material._Tint.z");
    EXPECT_EQ(binding.GetFloatValue(green), 0.0f);
    binding.SetFloatValue(green, 0.25f);
    binding.SetFloatValue(glossiness, 0.75f);
    binding.SetFloatValue(tint, 2.0f);
    EXPECT_EQ(binding.GetFloatValue(green), 0.25f);
    EXPECT_EQ(binding.GetFloatValue(glossiness), 0.75f);
    EXPECT_EQ(binding.GetFloatValue(tint), 2.0f);
    const ShaderPropertySheet* sheet = r.GetCustomPropertySheet();
    ASSERT_NE(sheet, nullptr);
    const int color = sheet->FindPropertyIndex(FastPropertyName::IdOfName("_Color"), kSheetVector);
    ASSERT_GE(color, 0);
    float v[4];
    sheet->GetVector(color, v);
    // Only green was animated, yet the sheet holds a whole vector. The components not written
    // start at 0, as no other source supplies this property.
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.25f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_GE(sheet->FindPropertyIndex(FastPropertyName::IdOfName("_Glossiness"), kSheetFloat), 0);

    EmissionUpdates gi;
    SetEnlightenInterface(&gi);
    struct Case
    {
        uint16_t dynamicLightmap;
        size_t calls;
    };
    // The top two 16-bit values count as having no dynamic lightmap, so 0xFFFD is the highest
    // index that still sends an update. The second case writes the same colour as the first and
    // still expects a call, so an update does not depend on the value changing.
    for (const Case& c : { Case{ 0, 1 }, Case{ 0xFFFD, 1 }, Case{ 0xFFFE, 0 }, Case{ 0xFFFF, 0 } })
    {
        gi.calls.clear();
        r.m_LightmapIndexDynamic = c.dynamicLightmap;
        binding.SetFloatValue(BindMaterialProperty(binding, r, "material._EmissionColor.r"), 0.5f);
        binding.SetFloatValue(BindMaterialProperty(binding, r, "material._EmissionColor.g"), 0.25f);
        // Red and green alone send nothing. Writing in the order r, g, b lets a single update
        // carry the finished colour, and the alpha written afterwards must not add a second one.
        EXPECT_TRUE(gi.calls.empty()) << c.dynamicLightmap;
        binding.SetFloatValue(BindMaterialProperty(binding, r, "material._EmissionColor.b"), 1.0f);
        binding.SetFloatValue(BindMaterialProperty(binding, r, "material._EmissionColor.a"), 1.0f);
        ASSERT_EQ(gi.calls.size(), c.calls) << c.dynamicLightmap;
        if (c.calls == 1)
        {
            EXPECT_EQ(gi.calls[0].renderer, r.GetInstanceID());
            EXPECT_EQ(gi.calls[0].b, 1.0f);
        }
    }
    // gi is a local of this test, so the interface is cleared before it goes out of scope.
    SetEnlightenInterface(nullptr);
}

TEST(RendererAnimationBinding, ReceiveShadowsThreshold)
{
    RendererOnObject<MeshRenderer> o;
    BoundCurve curve;
    curve.targetObject = o.renderer;
    // The float becomes a bool by its distance from zero: 0.0005 is close enough to count as off,
    // while -0.5 counts as on despite its sign. Reading back gives exactly 0 or 1.
    SetRendererReceiveShadows(o.renderer, curve, 0.0005f);
    EXPECT_FALSE(o.renderer->GetReceiveShadows());
    EXPECT_EQ(GetRendererReceiveShadows(o.renderer, curve), 0.0f);
    SetRendererReceiveShadows(o.renderer, curve, -0.5f);
    EXPECT_TRUE(o.renderer->GetReceiveShadows());
    EXPECT_EQ(GetRendererReceiveShadows(o.renderer, curve), 1.0f);

    // Through the animation module's binding, by name.
    GenericPropertyBinding binding;
    // Registers the renderer properties with the binding, which must happen before GenerateBinding
    // can resolve "m_ReceiveShadows".
    AddRendererGenericProperties(binding);
    animation::GenericBinding generated;
    ASSERT_TRUE(binding.GenerateBinding("m_ReceiveShadows", false, generated));
    BoundCurve bound;
    // The property reports its own type, bool, although its values still pass through the float
    // getter and setter.
    ASSERT_EQ(binding.BindValue(*o.renderer, generated, bound), TypeOf<bool>());
    binding.SetFloatValue(bound, 0.0f);
    EXPECT_FALSE(o.renderer->GetReceiveShadows());
    EXPECT_EQ(binding.GetFloatValue(bound), 0.0f);
}

TEST(Renderer, BoundsInTransformSpace)
{
    // No RendererOnObject is constructed here, only its static Make is used, so the object model
    // has to be started explicitly.
    StartObjectModel();
    GameObject& bare = *RendererOnObject<MeshRenderer>::Make<GameObject>();
    // Starts with a non-zero extent, so the check below proves that a failed call resets the
    // output and does not leave it untouched.
    AABB out(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(GetRendererBoundsInTransformSpace(bare, out));
    EXPECT_EQ(out.m_Extent, Vector3f(0, 0, 0));

    GameObject& go = *RendererOnObject<MeshRenderer>::Make<GameObject>();
    Transform& own = *RendererOnObject<MeshRenderer>::Make<Transform>();
    Renderer& renderer = *RendererOnObject<MeshRenderer>::Make<MeshRenderer>();
    go.AppendComponent(own);
    go.AppendComponent(renderer);
    // The transform and renderer are attached, but no local bounds have been set yet, and the call
    // still reports failure.
    EXPECT_FALSE(GetRendererBoundsInTransformSpace(go, out));
    Transform& parent = *RendererOnObject<MeshRenderer>::Make<Transform>();
    // The parent's offset and scale, with the child's rotation and uneven scale, keep world space
    // well apart from local space. The centre's y of 0 becomes (0 * 3 + 2) * 2 = 4 in the world,
    // and the y extent of 2 becomes 2 * 3 * 2 = 12, so returning world bounds would fail.
    parent.SetLocalTRS(Vector3f(3, 0, 0), Quaternionf(), Vector3f(2, 2, 2));
    own.SetParent(&parent);
    own.SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0, 0.5f, 0), 0), Vector3f(1, 3, 1));
    renderer.SetLocalAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(1, 2, 3)));
    ASSERT_TRUE(GetRendererBoundsInTransformSpace(go, out));
    // The world matrix of the renderer is its own transform's: back in that
    // transform's space the local bounds come out unchanged.
    for (int i = 0; i < 3; ++i)
    {
        // Compared with a tolerance because going through the world matrix and back leaves small
        // float rounding errors.
        EXPECT_NEAR(out.m_Center[i], Vector3f(0.5f, 0, 0)[i], 1e-5f);
        EXPECT_NEAR(out.m_Extent[i], Vector3f(1, 2, 3)[i], 1e-5f);
    }
    // These objects have no fixture to destroy them, so each is released here, including the
    // parent transform, which belongs to no game object.
    for (Object* o : std::initializer_list<Object*>{ &bare, &go, &own, &renderer, &parent })
        Object::DestroySingle(o);
}
