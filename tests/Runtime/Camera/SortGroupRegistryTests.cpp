/*
 * Checks how renderers are tied to sorting groups: which index a renderer carries, what a group's
 * record holds and when a change takes effect. The fixture builds small trees of game objects; a
 * test then changes the tree or a group, calls Update on the registry and compares the renderer's
 * index with its group's. The registry is shared between tests, so SetUp and TearDown both update
 * it to keep one test's groups out of the next. The last test needs no objects and checks how
 * layer and order are packed into a sort key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/SortGroupRegistry.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

[[gnu::used]] static ModuleClassRegistrar* const kSortGroupRegistrars[] = { &gSortGroupClasses, &gRendererClasses };

namespace
{
class SortGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        registry().Update(); // what earlier tests left is settled
    }
    void TearDown() override
    {
        // Only roots are listed, and they go in reverse order of creation; children are destroyed
        // along with their root.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
        // Lets the registry drop the groups that were just destroyed.
        registry().Update();
    }
    static SortGroupRegistry& registry() { return GetSortGroupRegistry(); }

    // Builds one object with the components asked for. Without a parent it is a root and noted for
    // TearDown; with one it is left to its root, so it must not be detached and left without a
    // parent.
    GameObject& Object(const char* name, GameObject* parent, bool group, bool renderer)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go.GetTransformPtr()->SetParent(parent->GetTransformPtr());
        else
            made.push_back(&go);
        if (group)
            AddComponentByClassName(go, "SortGroup", nullptr);
        if (renderer)
            AddComponentByClassName(go, "MeshRenderer", nullptr);
        return go;
    }
    static SortGroup* GroupOf(GameObject& go) { return go.QueryComponent<SortGroup>(); }
    // Dereferences the result directly, so it may only be used on objects created with a renderer.
    static MeshRenderer& RendererOf(GameObject& go) { return *go.QueryComponent<MeshRenderer>(); }
    static uint32_t IndexOf(GameObject& go) { return SortGroupRegistry::GetRendererIndex(RendererOf(go)); }

    std::vector<GameObject*> made;
};
} // namespace

TEST_F(SortGroups, ARendererWithoutAGroupAboveItKeepsIndexNone)
{
    GameObject& root = Object("root", nullptr, false, false);
    GameObject& leaf = Object("leaf", &root, false, true);
    registry().Update();
    EXPECT_EQ(IndexOf(leaf), kSortGroupIndexNone);
    // The same state seen from the renderer's side: its own field holds a separate constant for no
    // group.
    EXPECT_EQ(RendererOf(leaf).m_SortingGroupIndex, kSortingGroupNone);
}

TEST_F(SortGroups, RenderersTakeTheirGroupsIndexAndTheRecordItsPlaceAndKey)
{
    GameObject& group = Object("group", nullptr, true, false);
    group.GetTransformPtr()->SetPosition(Vector3f(1, 2, 3));
    GroupOf(group)->SetSortingLayer(-1);
    GroupOf(group)->SetSortingOrder(5);
    GameObject& leaf = Object("leaf", &group, false, true);
    registry().Update();
    // The index is given out by Update, so it is read only afterwards.
    const uint32_t index = GroupOf(group)->GetIndex();
    ASSERT_NE(index, kSortGroupIndexNone);
    EXPECT_EQ(IndexOf(leaf), index);
    ASSERT_LT(index, registry().GetRecords().size());
    const SortGroupRecord& record = registry().GetRecords()[index];
    // The record's box is centred on the group's transform and has extents of 1, though no
    // renderer below it has a mesh.
    EXPECT_EQ(record.bounds.m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(record.bounds.m_Extent, Vector3f(1, 1, 1));
    // The key a renderer of layer value -1 and order 5 has itself.
    RendererOf(leaf).SetSortingLayer(-1);
    RendererOf(leaf).SetSortingOrder(5);
    EXPECT_EQ(record.sortingKey, RendererOf(leaf).GetSortingKey());
    std::vector<SortGroupRecord> copy;
    registry().CopyRecords(copy);
    ASSERT_EQ(copy.size(), registry().GetRecords().size());
    EXPECT_EQ(copy[index].sortingKey, record.sortingKey);
}

TEST_F(SortGroups, ADisabledGroupIsPassedOverForTheNextOneUp)
{
    GameObject& outer = Object("outer", nullptr, true, false);
    GameObject& inner = Object("inner", &outer, true, false);
    GameObject& leaf = Object("leaf", &inner, false, true);
    registry().Update();
    // Nested: the renderer sorts with the outermost group, whose record alone is written.
    EXPECT_EQ(IndexOf(leaf), GroupOf(outer)->GetIndex());
    // The inner group has no record of its own to sort by, but it still remembers the index of the
    // group above it.
    EXPECT_EQ(GroupOf(inner)->GetParentIndex(), GroupOf(outer)->GetIndex());
    // This search gives the nearest enabled group, while the index above belongs to the outermost
    // one.
    EXPECT_EQ(registry().FindGroupForRenderer(RendererOf(leaf)), GroupOf(inner));

    GroupOf(inner)->SetEnabled(false);
    // The search sees the disabled group at once, before any update.
    EXPECT_EQ(registry().FindGroupForRenderer(RendererOf(leaf)), GroupOf(outer));
    registry().Update();
    EXPECT_EQ(IndexOf(leaf), GroupOf(outer)->GetIndex());
}

// No index outlives its group: disabling or destroying one sends its
// renderers back to none (or to a group further up) at the next update.
TEST_F(SortGroups, AGroupThatGoesAwaySendsItsRenderersBackToNone)
{
    for (bool destroy : { false, true })
    {
        GameObject& group = Object("group", nullptr, true, false);
        GameObject& leaf = Object("leaf", &group, false, true);
        registry().Update();
        ASSERT_NE(IndexOf(leaf), kSortGroupIndexNone);
        // Only the component is destroyed. The object and the leaf below it stay, so the leaf's
        // index can still be read.
        if (destroy)
            DestroyObjectChecked(GroupOf(group));
        else
            GroupOf(group)->SetEnabled(false);
        registry().Update();
        EXPECT_EQ(IndexOf(leaf), kSortGroupIndexNone) << destroy;
        // Also zero on the second pass, where the first pass's object still exists with its group
        // disabled: a disabled group does not count.
        EXPECT_EQ(registry().GetGroupCount(), 0u) << destroy;
        EXPECT_TRUE(registry().GetRecords().empty()) << destroy;
    }
}

TEST_F(SortGroups, TheIndicesFollowWhenAnotherGroupGoes)
{
    // Group and renderer sit on the same object here: a group also covers the renderer beside it,
    // not just those below.
    GameObject& first = Object("first", nullptr, true, true);
    GameObject& second = Object("second", nullptr, true, true);
    GroupOf(second)->SetSortingOrder(7);
    registry().Update();
    EXPECT_EQ(IndexOf(second), GroupOf(second)->GetIndex());
    DestroyObjectChecked(GroupOf(first));
    registry().Update();
    EXPECT_EQ(IndexOf(first), kSortGroupIndexNone);
    // Indices are packed without gaps, so the only group left must have 0, whatever it had before.
    ASSERT_EQ(GroupOf(second)->GetIndex(), 0u);
    EXPECT_EQ(IndexOf(second), 0u);
    // The record has to move with the index; the order of 7 tells the second group's record from
    // the first one's.
    EXPECT_EQ(registry().GetRecords()[0].sortingKey, SortGroupRegistry::PackSortKey(GroupOf(second)->GetSortValue()));
}

TEST_F(SortGroups, MovingARendererInOrOutOfAGroupChangesItsIndex)
{
    GameObject& group = Object("group", nullptr, true, false);
    GameObject& elsewhere = Object("elsewhere", nullptr, false, false);
    GameObject& leaf = Object("leaf", &elsewhere, false, true);
    registry().Update();
    EXPECT_EQ(IndexOf(leaf), kSortGroupIndexNone);
    leaf.GetTransformPtr()->SetParent(group.GetTransformPtr());
    registry().Update();
    EXPECT_EQ(IndexOf(leaf), GroupOf(group)->GetIndex());
    leaf.GetTransformPtr()->SetParent(elsewhere.GetTransformPtr());
    // No update comes before this check: leaving a group resets the index at once, while entering
    // one takes effect at the update.
    EXPECT_EQ(IndexOf(leaf), kSortGroupIndexNone);
}

TEST_F(SortGroups, NegativeHalvesOfTheSortValueOrderBelowPositiveOnes)
{
    // (layer value, order) pairs in sort order.
    const int16_t ordered[][2] = { { -32768, 0 }, { -1, -32768 }, { -1, -1 }, { -1, 0 }, { 0, -5 }, { 0, 0 }, { 0, 5 }, { 1, -32768 }, { 32767, 32767 } };
    // Order goes into the upper half and layer into the lower. The casts to uint16_t stop a
    // negative layer from spreading its sign over the order: (-1, 5) gives 0x0005FFFF.
    auto value = [](const int16_t* p) { return (uint32_t(uint16_t(p[1])) << 16) | uint16_t(p[0]); };
    // Comparing neighbours is enough, as less-than carries over from pair to pair.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i)
        EXPECT_LT(SortGroupRegistry::PackSortKey(value(ordered[i])), SortGroupRegistry::PackSortKey(value(ordered[i + 1]))) << i;
    // Zero lies in the middle of both signed ranges. Swapping the halves and flipping the top bit
    // of each meets all these checks: (-1, 0) gives 0x7FFF8000, (0, -5) gives 0x80007FFB and (0,
    // 0) gives 0x80008000.
    EXPECT_EQ(SortGroupRegistry::PackSortKey(0), 0x80008000u);
}
