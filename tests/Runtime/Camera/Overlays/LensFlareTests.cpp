/*
 * Tests lens flares: how visibility fades, where quads and texture rectangles lie, how draws are
 * grouped, and how lights and flare layers register. The fixture tests go through the single
 * FlareManager, which keeps a visibility value for each pair of camera and flare, so a camera has
 * to be added before its values mean anything. The manager finds assets and occluders through two
 * callbacks, which the fixture points at a local map and a flag. Setup and teardown both reset the
 * manager, as its state would otherwise pass from test to test.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Overlays/LensFlares.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/Overlays/OverlayTestSupport.h"

[[gnu::used]] static ModuleClassRegistrar* const kFlareTextureRegistrar = &gTextureClasses;
[[gnu::used]] static ModuleClassRegistrar* const kFlareLightRegistrar = &gLightClasses;

namespace
{
// A std::map keeps its elements in place as others are added, so pointers handed out by
// ResolveTestAsset stay valid until the map is cleared.
std::map<int32_t, FlareAsset>& Assets()
{
    static std::map<int32_t, FlareAsset> s_Assets;
    return s_Assets;
}

// An id that is not in the map gives null, as does the 0 that AddFlareAt passes by default.
const FlareAsset* ResolveTestAsset(int32_t id)
{
    auto it = Assets().find(id);
    return it != Assets().end() ? &it->second : nullptr;
}

bool s_Blocked = false;
// Ignores the ray and answers with s_Blocked, so a test turns occlusion on by setting the flag,
// without any colliders.
bool TestRaycast(const Vector3f&, const Vector3f&, float, int32_t)
{
    return s_Blocked;
}

class FlareTest : public overlaytest::OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        SetCameraScreenSize(100, 100);
        FlareManager::Get().Reset();
        FlareManager::Get().SetAssetResolver(&ResolveTestAsset);
        FlareManager::Get().SetRaycast(&TestRaycast);
        s_Blocked = false;
        Assets().clear();
    }
    // The callbacks are taken out because they read this file's map and flag, which tests
    // elsewhere know nothing about.
    void TearDown() override
    {
        FlareManager::Get().Reset();
        FlareManager::Get().SetAssetResolver(nullptr);
        FlareManager::Get().SetRaycast(nullptr);
        Assets().clear();
        OverlayTest::TearDown();
    }
    // AddFlare only hands out the handle; the flare gets its position and fade speed from the
    // update. With a speed of 1, a single visibility update outside play mode brings the flare
    // from 0 to 1.
    int AddFlareAt(const Vector3f& position, float fadeSpeed, bool directional = false, int32_t asset = 0)
    {
        FlareManager& m = FlareManager::Get();
        const int h = m.AddFlare();
        m.UpdateFlare(h, asset, position, directional, ColorRGBAf(1, 1, 1, 1), 1, 0, 1, fadeSpeed);
        return h;
    }
    // The texture belongs to `made`, while the asset names it by instance ID only. Each call makes
    // a new texture, so two assets never share one and always split a draw between them.
    int32_t MakeAsset(int elements)
    {
        Texture2D* t = Texture2D::CreateFromScript(4, 4, 4, false, true, nullptr);
        made.push_back(t);
        FlareAsset& a = Assets()[t->GetInstanceID()];
        a.texture = t->GetInstanceID();
        a.elements.resize(size_t(elements));
        for (FlareElement& e : a.elements)
            e.size = 10;
        return t->GetInstanceID(); // the asset shares its texture's id here
    }
};
} // namespace

TEST(FlareVisibility, StepsFadeInAtFullSpeedAndOutAtHalf)
{
    // The step is speed * time = 3 * 0.1 = 0.3 when fading in, giving 0.6, and half of it when
    // fading out, giving 0.15.
    EXPECT_NEAR(StepFlareVisibility(0.3f, true, 3, 0.1f), 0.6f, 1e-6f);
    EXPECT_NEAR(StepFlareVisibility(0.3f, false, 3, 0.1f), 0.15f, 1e-6f);
    // Both ends are clamped: 0.9 + 0.3 = 1.2 stops at 1, and 0.1 - 0.15 = -0.05 stops at 0.
    EXPECT_EQ(StepFlareVisibility(0.9f, true, 3, 0.1f), 1.0f);
    EXPECT_EQ(StepFlareVisibility(0.1f, false, 3, 0.1f), 0.0f);
    EXPECT_EQ(StepFlareVisibility(1.0f, true, 3, 0.1f), 1.0f);
}

TEST_F(FlareTest, VisibilityFollowsTheFlareOverFrames)
{
    ComponentOnObject<Camera> camera;
    camera.component->SetOrthographic(true);
    // The orthographic size is half the view's height. The 100 by 100 screen makes the width equal
    // to it, so the view reaches from -5 to 5 and x = -5 lands exactly on the left edge.
    camera.component->SetOrthographicSize(5);
    FlareManager& m = FlareManager::Get();
    const int32_t id = camera.component->GetInstanceID();
    m.AddCamera(id);
    const int centre = AddFlareAt(Vector3f(0, 0, 10), 0.25f);
    // Exactly on the left edge: viewport x = 0 counts as off screen.
    const Vector3f edge(-5, 0, 10);
    ASSERT_EQ(camera.component->WorldToViewportPoint(edge).x, 0.0f);
    const int border = AddFlareAt(edge, 0.25f);
    const int far = AddFlareAt(Vector3f(0, 0, 5000), 0.25f);
    const int sun = AddFlareAt(Vector3f(0, 0, 1), 0.25f, true);
    // Outside play mode a frame steps by the whole fade speed.
    const float expectedIn[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f };
    // Four steps of 0.25 reach 1, and the fifth frame shows that the value stays there.
    for (float e : expectedIn)
    {
        m.UpdateVisibility(*camera.component);
        EXPECT_NEAR(m.GetVisibility(id, centre), e, 1e-6f);
        EXPECT_NEAR(m.GetVisibility(id, sun), e, 1e-6f) << "a directional flare ignores the far plane";
        EXPECT_EQ(m.GetVisibility(id, far), 0.0f) << "beyond the far plane";
        EXPECT_EQ(m.GetVisibility(id, border), 0.0f) << "on the border";
    }
    // From here the flare fades out at half speed, 0.125 a frame, starting from the 1 reached
    // above: 0.875, 0.75, 0.625.
    s_Blocked = true;
    const float expectedOut[] = { 0.875f, 0.75f, 0.625f };
    for (float e : expectedOut)
    {
        m.UpdateVisibility(*camera.component);
        EXPECT_NEAR(m.GetVisibility(id, centre), e, 1e-6f) << "occluded";
    }
}

TEST_F(FlareTest, ReusedHandlesStartInvisibleAndBadHandlesAreRefused)
{
    ComponentOnObject<Camera> camera;
    FlareManager& m = FlareManager::Get();
    const int32_t id = camera.component->GetInstanceID();
    m.AddCamera(id);
    const int a = AddFlareAt(Vector3f(0, 0, 10), 1);
    AddFlareAt(Vector3f(0, 0, 10), 1);
    m.UpdateVisibility(*camera.component);
    ASSERT_EQ(m.GetVisibility(id, a), 1.0f);
    // Deleting frees the slot, and the next AddFlare takes it over, so the list stays at two
    // records. The stored visibility has to go back to 0 with it, or the new flare would appear at
    // the old one's brightness.
    m.DeleteFlare(a);
    EXPECT_EQ(m.AddFlare(), a);
    EXPECT_EQ(m.GetVisibility(id, a), 0.0f);
    EXPECT_EQ(m.Records().size(), 2u);

    // With two records the valid handles are 0 and 1. Both -1 and 2 are refused, and the list does
    // not grow to fit them.
    EXPECT_FALSE(m.UpdateFlare(-1, 0, Vector3f(), false, ColorRGBAf(), 1, 0, 1, 1));
    EXPECT_FALSE(m.UpdateFlare(2, 0, Vector3f(), false, ColorRGBAf(), 1, 0, 1, 1));
    EXPECT_FALSE(m.DeleteFlare(-3));
    // The answer -1 lies outside the range of 0 to 1, which tells an unknown handle from a flare
    // that is merely invisible.
    EXPECT_EQ(m.GetVisibility(id, -1), -1.0f);
    EXPECT_EQ(m.Records().size(), 2u);
}

TEST(FlareLayout, ElementRectanglesByLayout)
{
    // Each rectangle is left, lower, right, upper, drawn in by 0.01 across and 0.02 up. Layout 0,
    // image 0 is the lower half, 0 to 1 by 0 to 0.5, and becomes 0.01, 0.02, 0.99, 0.48. In layout
    // 1 the images that touch the left or lower border are not drawn in on that side.
    const struct
    {
        int layout, image;
        float rect[4];
    } cases[] = {
        { 0, 0, { 0.01f, 0.02f, 0.99f, 0.48f } },
        { 0, 3, { 0.01f, 0.77f, 0.49f, 0.98f } },
        { 1, 0, { 0.0f, 0.0f, 0.99f, 0.48f } },
        { 1, 2, { 0.0f, 0.75f, 0.49f, 0.98f } },
        { 1, 4, { 0.76f, 0.52f, 0.99f, 0.605f } },
        { 3, 3, { 0.51f, 0.52f, 0.99f, 0.98f } },
    };
    for (const auto& c : cases)
    {
        float r[4];
        FlareElementRect(c.layout, c.image, 0.01f, 0.02f, r);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], c.rect[i], 1e-5f) << c.layout << "/" << c.image << " edge " << i;
    }
}

TEST(FlareQuads, ElementsLieOnTheLineThroughTheCentre)
{
    FlareElement elements[2];
    elements[0].position = 0;
    elements[0].size = 10;
    elements[1].position = 2;
    elements[1].size = 10;
    elements[1].color = ColorRGBAf(1, 0, 0, 1);
    FlareQuadInput in;
    in.view = Matrix4x4f::identity;
    in.brightness = 1;
    in.color = ColorRGBAf(1, 1, 1, 1);
    // The view matrix is the identity, so this is also the view space position, 10 units in front
    // of the camera.
    in.position = Vector3f(2, 1, -10);
    in.elements = elements;
    in.elementCount = 2;
    // Four vertices for each element, so element 1 starts at v[4]. Corners 0 and 2 lie opposite
    // each other, which makes their mean the centre of the quad.
    FlareVertex v[8];
    BuildFlareQuads(in, v);
    // Element 0 centred on the flare, element 1 mirrored through the screen centre.
    EXPECT_NEAR((v[0].position.x + v[2].position.x) / 2, 2.0f, 1e-5f);
    EXPECT_NEAR((v[4].position.x + v[6].position.x) / 2, -2.0f, 1e-5f);
    EXPECT_NEAR((v[4].position.y + v[6].position.y) / 2, -1.0f, 1e-5f);
    EXPECT_EQ(v[0].position.z, -10.0f);
    // Works out as -2: the quad is 2 units wide, and the negative view z puts corner 2 to the left
    // of corner 0.
    EXPECT_NEAR(v[2].position.x - v[0].position.x, 2 * -10 * 10 * 0.01f, 1e-4f) << "size grows with depth";
    EXPECT_EQ(v[4].color, ColorRGBA32(255, 0, 0, 255));
}

TEST_F(FlareTest, TextureChangesAloneSplitDraws)
{
    UseBuiltinShader(kBuiltinShaderLensFlare, 1);
    ComponentOnObject<Camera> camera;
    FlareManager& m = FlareManager::Get();
    m.AddCamera(camera.component->GetInstanceID());
    const int32_t a = MakeAsset(2), b = MakeAsset(1);
    AddFlareAt(Vector3f(0, 0, 10), 1, false, a);
    AddFlareAt(Vector3f(1, 0, 10), 1, false, b);
    AddFlareAt(Vector3f(0, 1, 10), 1, false, a);
    AddFlareAt(Vector3f(0, 1, 10), 1, false, a);
    // The textures arrive as a, b, a, a. Only neighbours are joined, so the first flare stays
    // apart from the last two although they share its texture.
    EXPECT_EQ(m.RenderFlares(*camera.component, camera.component->GetWorldToCameraMatrix()), 3);
    RecordingDynamicVBO& vbo = device->Vbo();
    ASSERT_EQ(vbo.draws.size(), 3u);
    // Two elements of 6 indices make 12. The next draw starts 12 indices of 2 bytes further on,
    // and the last holds 2 flares * 2 elements * 6 = 24.
    EXPECT_EQ(vbo.draws[0].ranges[0].indexCount, 12);
    EXPECT_EQ(vbo.draws[1].ranges[0].firstIndexByte, 12 * 2);
    EXPECT_EQ(vbo.draws[2].ranges[0].indexCount, 24) << "the last two flares share a texture and a draw";
}

TEST_F(FlareTest, LightsRegisterTheirFlareWhileActive)
{
    const int32_t asset = MakeAsset(1);
    ComponentOnObject<Light> light;
    light.component->Reset();
    light.component->SetFlareInstanceID(asset);
    const int handle = light.component->GetFlareHandle();
    // Flare handles are list indices and start at 0, so -1 stands for none; halo handles use 0 for
    // that.
    ASSERT_GE(handle, 0);
    const FlareRecord& r = FlareManager::Get().Records()[size_t(handle)];
    EXPECT_EQ(r.asset, asset);
    EXPECT_EQ(r.ignoreLayers, 6);
    EXPECT_TRUE(r.used);
    light.component->SetEnabled(false);
    EXPECT_EQ(light.component->GetFlareHandle(), -1);
    // The record stays in the list and is only marked as unused, which keeps the handles of other
    // flares valid.
    EXPECT_FALSE(FlareManager::Get().Records()[size_t(handle)].used);
}

TEST_F(FlareTest, AFlareLayerGivesItsCameraFlareVisibilityWhileActiveAndEnabled)
{
    FlareManager& m = FlareManager::Get();
    ComponentOnObject<Camera> camera;
    const int32_t id = camera.component->GetInstanceID();
    FlareLayer* layer = MakeObject<FlareLayer>();
    // The layer is attached to the camera's object by hand, so the test also has to call Awake and
    // Deactivate itself at the right moments.
    camera.go->AppendComponent(*layer);
    layer->Awake(0);
    EXPECT_TRUE(m.HasCamera(id));
    layer->SetEnabled(false);
    EXPECT_FALSE(m.HasCamera(id));
    layer->SetEnabled(true);
    EXPECT_TRUE(m.HasCamera(id));
    layer->Deactivate(0);
    EXPECT_FALSE(m.HasCamera(id));
    layer->Awake(0);
    ASSERT_TRUE(m.HasCamera(id));
    // The layer is still active here, so its end alone must drop the camera. It leaves the object
    // before it is destroyed; otherwise the object would keep a pointer to a dead component.
    camera.go->RemoveComponentAtIndex(camera.go->GetComponentIndex(layer));
    Object::DestroySingle(layer);
    EXPECT_FALSE(m.HasCamera(id));
}
