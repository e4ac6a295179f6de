// Two overlapping transparent strips in two sort groups, drawn by a camera on
// the software rasteriser: the groups' orders decide which is on top.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/SortGroupRegistry.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"

namespace
{
// Taking the addresses refers to each registrar, so the linker brings in the classes the scene
// needs.
void RegisterSortGroupTestClasses()
{
    (void)&gCameraClasses;
    (void)&gRendererClasses;
    (void)&gShaderObjectClasses;
    (void)&gSortGroupClasses;
}

// Starts a renderer scene for each test and keeps the groups it creates, so that TearDown can
// destroy them.
class SortGroupGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        material = StartRendererScene(&RegisterSortGroupTestClasses);
        ASSERT_NE(material, nullptr);
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        // Runs after the groups are destroyed and before the base class tears down, so the
        // registry sees their removal while the engine is still up.
        GetSortGroupRegistry().Update();
        EngineGLESTest::TearDown();
    }
    // A group at the origin with an opaque strip of one colour across the view below it.
    LineRenderer& StripInGroup(int16_t groupOrder, int16_t ownOrder, const ColorRGBAf& color)
    {
        GameObject& group = CreateGameObject("group", "Transform", "SortGroup", nullptr);
        // Just the group is recorded, not its strip, so index 0 is the first call's group and
        // index 1 the second's. The test below relies on that order.
        objects.push_back(&group);
        group.QueryComponent<SortGroup>()->SetSortingOrder(groupOrder);
        GameObject& strip = CreateGameObject("strip", "Transform", "LineRenderer", nullptr);
        // The strip joins the group by being its child; nothing else connects the two.
        strip.GetTransformPtr()->SetParent(group.GetTransformPtr());
        LineRenderer& line = *strip.QueryComponent<LineRenderer>();
        line.SetMaterialCount(1);
        line.SetSharedMaterial(material->GetInstanceID(), 0);
        const Vector3f ends[2] = { Vector3f(-3, 0, 0), Vector3f(3, 0, 0) };
        line.SetPositions(ends, 2);
        // Start and end get the same colour, so any pixel along the strip shows it unblended.
        line.GetParametersForWrite().SetStartColor(color);
        line.GetParametersForWrite().SetEndColor(color);
        line.SetSortingOrder(ownOrder);
        line.RefreshSceneState();
        return line;
    }

    Material* material = nullptr;
    std::vector<GameObject*> objects;
};
} // namespace

TEST_F(SortGroupGLESTest, OverlappingStripsDrawInTheirGroupsOrderNotTheirOwn)
{
    ComponentOnObject<Camera> camera;
    MakeOrthographicView(camera, 5, ColorRGBAf(0, 1, 0, 1));

    // The red strip's own order would put it on top; its group's puts it below.
    LineRenderer& red = StripInGroup(0, 10, ColorRGBAf(1, 0, 0, 1));
    LineRenderer& blue = StripInGroup(5, 0, ColorRGBAf(0, 0, 1, 1));
    ASSERT_TRUE(red.IsInScene());
    ASSERT_TRUE(blue.IsInScene());
    // With groups 0 and 5 blue wins although red's own order is 10. Swapping them puts red on top
    // although blue was created last, so neither own order nor creation order explains both
    // pictures.
    struct
    {
        int16_t redGroup, blueGroup;
        int r, b;
    } cases[] = { { 0, 5, 0, 255 }, { 5, 0, 255, 0 } };
    for (const auto& c : cases)
    {
        objects[0]->QueryComponent<SortGroup>()->SetSortingOrder(c.redGroup);
        objects[1]->QueryComponent<SortGroup>()->SetSortingOrder(c.blueGroup);
        GetSortGroupRegistry().Update(); // the player-loop step before rendering
        // Confirms that the strip really belongs to a group; otherwise the picture would say
        // nothing about group order.
        ASSERT_NE(SortGroupRegistry::GetRendererIndex(red), kSortGroupIndexNone);
        GetCameraRegistry().RenderCamerasForDisplay(0);
        const std::vector<uint8_t> pixels = ReadMain();
        // Both strips cross the middle of the view, so this pixel shows whichever is drawn on top.
        // Pixels are four bytes each, in rows of kSize.
        const uint8_t* centre = &pixels[(size_t(kSize / 2) * kSize + size_t(kSize / 2)) * 4];
        EXPECT_EQ(centre[0], c.r) << c.redGroup << " " << c.blueGroup;
        // The background is pure green, so a zero here shows that a strip covers it completely.
        EXPECT_EQ(centre[1], 0) << c.redGroup << " " << c.blueGroup;
        EXPECT_EQ(centre[2], c.b) << c.redGroup << " " << c.blueGroup;
    }
}
