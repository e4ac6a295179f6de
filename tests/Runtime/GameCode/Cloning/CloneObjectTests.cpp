/*
 * Clones assets, components and whole game object hierarchies, and checks names, parents, poses,
 * references and object counts of the copies. Trees come from BuildLinkedTree, whose Link
 * components refer to their parents, so a wrongly remapped reference shows up as a wrong target.
 * Whatever a test creates as a root is passed to Keep, and the fixture destroys it at the end and
 * compares the number of registered objects with the number before the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/GameCode/Cloning/CloneObject.h"
#include "tests/Runtime/GameCode/Cloning/CloningTestClasses.h"

namespace
{
class Cloning : public ::testing::Test
{
protected:
    // Runs once for the whole suite, as the test classes need registering only once.
    static void SetUpTestSuite() { StartObjectModel(nullptr, &RegisterCloningTestClasses); }
    void SetUp() override { m_Before = Object::GetRegisteredObjectCount(); }
    void TearDown() override
    {
        // Roots are held as instance IDs, not pointers, so one that is already gone resolves to
        // null and is skipped.
        for (int32_t id : m_Roots)
            if (Object* o = Object::IDToPointer(id))
                DestroyObjectChecked(o);
        // Catches leaks: an object that a test made but neither kept nor hung under a kept root
        // makes the counts differ.
        EXPECT_EQ(m_Before, Object::GetRegisteredObjectCount());
    }
    template<class T>
    T& Keep(T& object)
    {
        m_Roots.push_back(object.GetInstanceID());
        return object;
    }
    // The result is dereferenced unchecked, so the game object must carry a Link.
    static Link& LinkOf(GameObject& go) { return *go.QueryComponent<Link>(); }
    static GameObject& Child(GameObject& go, int i) { return go.GetTransform().GetChild(i).GetGameObject(); }

    size_t m_Before = 0;
    std::vector<int32_t> m_Roots;
};

TEST_F(Cloning, HierarchyIsCopiedWithInternalReferencesRemapped)
{
    Blob& asset = Keep(*static_cast<Blob*>(Object::Produce(TypeOf<Blob>(), 0, kMemBaseObject, kCreateObjectDefault)));
    // Three levels with two children each: 1 + 2 + 4 = 7 game objects, each with a Link.
    GameObject& source = Keep(BuildLinkedTree("Tree", 3, 2, &asset));
    source.SetHideFlags(1);
    LinkOf(Child(source, 1)).SetTarget(&LinkOf(Child(Child(source, 0), 1))); // a reference across branches

    GameObject* clone = dynamic_object_cast<GameObject>(CloneObject(source));
    ASSERT_NE(nullptr, clone);
    Keep(*clone);
    EXPECT_STREQ("Tree(Clone)", clone->GetName());
    EXPECT_STREQ("Tree", Child(*clone, 0).GetName()); // only the result is renamed
    EXPECT_EQ(nullptr, clone->GetTransform().GetParent());
    EXPECT_EQ(0u, clone->GetHideFlags());
    ASSERT_EQ(2, clone->GetTransform().GetChildrenCount());
    ASSERT_EQ(2, Child(*clone, 0).GetTransform().GetChildrenCount());

    // References out of the island stay; references inside point at the copies.
    EXPECT_EQ(&asset, LinkOf(*clone).Target());
    // The source child pointed at the source root, so its copy must point at the root of the
    // clone.
    EXPECT_EQ(clone, LinkOf(Child(*clone, 0)).Target());
    EXPECT_EQ(&LinkOf(Child(Child(*clone, 0), 1)), LinkOf(Child(*clone, 1)).Target());
    // Link values count down from the depth of 3 at the root, so a child of the root carries 2.
    EXPECT_EQ(2, LinkOf(Child(*clone, 1)).value);
    // Every copy was awoken once all of them existed.
    EXPECT_EQ(4, LinkOf(Child(Child(*clone, 1), 0)).awakeMode);
    // The target is an ancestor of this copy. Had Awake run before the ancestor was registered,
    // the lookup by ID would have given null.
    EXPECT_TRUE(LinkOf(Child(Child(*clone, 1), 0)).targetResolvedAtAwake);
    // The source is untouched.
    EXPECT_EQ(&source, LinkOf(Child(source, 0)).Target());
    EXPECT_STREQ("Tree", source.GetName());
}

TEST_F(Cloning, ComponentAssetAndCloneOfAClone)
{
    GameObject& source = Keep(BuildLinkedTree("Node", 2, 1, nullptr));
    Link& sourceLink = LinkOf(Child(source, 0));
    // Cloning a component copies its game object's subtree and returns the
    // copied component; the source's parent is outside that island.
    Link* linkClone = dynamic_object_cast<Link>(CloneObject(sourceLink));
    ASSERT_NE(nullptr, linkClone);
    GameObject& root = linkClone->GetGameObject();
    // The whole copied subtree has to be cleaned up, so its root is kept and not just the
    // component that was returned.
    Keep(root);
    EXPECT_NE(&root, &Child(source, 0));
    EXPECT_EQ(nullptr, root.GetTransform().GetParent());
    EXPECT_EQ(&source, linkClone->Target());
    EXPECT_STREQ("Node(Clone)", linkClone->GetName());

    Blob& asset = Keep(*static_cast<Blob*>(Object::Produce(TypeOf<Blob>(), 0, kMemBaseObject, kCreateObjectDefault)));
    asset.SetName("Stone");
    asset.payload = 42;
    Blob* copy = dynamic_object_cast<Blob>(CloneObject(asset));
    ASSERT_NE(nullptr, copy);
    Keep(*copy);
    EXPECT_EQ(42, copy->payload);
    Blob* copyOfCopy = dynamic_object_cast<Blob>(CloneObject(*copy));
    ASSERT_NE(nullptr, copyOfCopy);
    Keep(*copyOfCopy);
    // The suffix is appended on each cloning, not replaced.
    EXPECT_STREQ("Stone(Clone)(Clone)", copyOfCopy->GetName());
}

TEST_F(Cloning, ParentAndPoses)
{
    GameObject& parent = Keep(CreateGameObject("Parent", "Transform", nullptr));
    parent.GetTransform().SetLocalPosition(Vector3f(10, 0, 0));
    parent.GetTransform().SetLocalScale(Vector3f(2, 2, 2));
    GameObject& source = Keep(CreateGameObject("Mover", "Transform", nullptr));
    source.GetTransform().SetLocalPosition(Vector3f(4, 6, 0));

    // With true the clone keeps its world pose under the new parent. The parent sits at x = 10
    // with scale 2, so local x becomes (4 - 10) / 2 = -3 and the local scale 1 / 2 = 0.5.
    GameObject* stays = dynamic_object_cast<GameObject>(CloneObject(source, parent.GetTransformPtr(), true));
    ASSERT_NE(nullptr, stays);
    EXPECT_EQ(parent.GetTransformPtr(), stays->GetTransform().GetParent());
    const Vector3f world = stays->GetTransform().GetLocalToWorldMatrix().GetPosition();
    EXPECT_NEAR(4.f, world.x, 1e-4f);
    EXPECT_NEAR(6.f, world.y, 1e-4f);
    EXPECT_NEAR(0.5f, stays->GetTransform().GetLocalScale().x, 1e-6f);

    // With false the local values are taken over as they are, so local x stays 4 and the clone
    // ends up elsewhere in the world.
    GameObject* local = dynamic_object_cast<GameObject>(CloneObject(source, parent.GetTransformPtr(), false));
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(4.f, local->GetTransform().GetLocalPosition().x);
    // Both clones hang under the kept parent and are destroyed with it, so neither is passed to
    // Keep.
    EXPECT_EQ(2, parent.GetTransform().GetChildrenCount());

    GameObject* placed = dynamic_object_cast<GameObject>(CloneObject(source, Vector3f(1, 2, 3), Quaternionf()));
    ASSERT_NE(nullptr, placed);
    Keep(*placed);
    EXPECT_EQ(3.f, placed->GetTransform().GetLocalPosition().z);
    // The position is given in world space: (12 - 10) / 2 = 1 in the parent's space.
    GameObject* placedUnder = dynamic_object_cast<GameObject>(CloneObject(source, parent.GetTransformPtr(), Vector3f(12, 0, 0), Quaternionf()));
    ASSERT_NE(nullptr, placedUnder);
    EXPECT_NEAR(1.f, placedUnder->GetTransform().GetLocalPosition().x, 1e-5f);
}

TEST_F(Cloning, LargeHierarchiesGiveTheSameResult)
{
    // 1 + 16 + 256 transforms: past any small fixed buffer.
    GameObject& source = Keep(BuildLinkedTree("Big", 3, 16, nullptr));
    // Taken after the source is built, so the difference counts the clone alone.
    const size_t before = Object::GetRegisteredObjectCount();
    GameObject* clone = dynamic_object_cast<GameObject>(CloneObject(source));
    ASSERT_NE(nullptr, clone);
    Keep(*clone);
    // Each of the 273 nodes consists of three objects: game object, Transform and Link.
    EXPECT_EQ(before + 273 * 3, Object::GetRegisteredObjectCount());
    GameObject& leaf = Child(Child(*clone, 15), 15);
    EXPECT_EQ(&Child(*clone, 15), LinkOf(leaf).Target());
}
}

namespace
{
TEST_F(Cloning, RectTransformsKeepTheirWholeLayout)
{
    GameObject& source = Keep(CreateGameObject("Rect", "RectTransform", nullptr));
    GameObject& child = CreateGameObject("Child", "RectTransform", nullptr);
    child.GetTransform().SetParent(source.GetTransformPtr());
    // The cast is valid because the child was created with a RectTransform as its transform.
    auto& rect = static_cast<RectTransform&>(child.GetTransform());
    rect.SetAnchorMin(Vector2f(0, 0.25f));
    rect.SetAnchorMax(Vector2f(1, 0.75f));
    rect.SetPivot(Vector2f(0.5f, 1));
    rect.SetSizeDelta(Vector2f(-20, 150));
    rect.SetAnchoredPosition(Vector2f(3, 2));

    GameObject* clone = dynamic_object_cast<GameObject>(CloneObject(source));
    ASSERT_NE(nullptr, clone);
    Keep(*clone);
    // The layout is compared on the child, since the parent it hangs under is part of the copy as
    // well.
    auto& copy = static_cast<RectTransform&>(Child(*clone, 0).GetTransform());
    EXPECT_EQ(Vector2f(0, 0.25f), copy.GetAnchorMin());
    EXPECT_EQ(Vector2f(1, 0.75f), copy.GetAnchorMax());
    EXPECT_EQ(Vector2f(0.5f, 1), copy.GetPivot());
    EXPECT_EQ(Vector2f(-20, 150), copy.GetSizeDelta());
    EXPECT_EQ(Vector2f(3, 2), copy.GetAnchoredPosition());
}
} // namespace
