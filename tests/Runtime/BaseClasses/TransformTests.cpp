/*
 * Tests transforms and the hierarchies that store them: entry layout, re-parenting, world maths,
 * change messages and dispatch, rect layout, path search, and the repair of damaged data. The
 * fixture starts the object model once, with a probe component that logs change messages into a
 * shared list which is cleared before each test. Make builds named objects and remembers those
 * created as roots, and TearDown destroys whichever of them still exist. Structural tests end in
 * ExpectConsistent, which compares a hierarchy's entries with the tree of transforms; the damage
 * tests link transforms by hand, past the checks in SetParent, and then run CheckConsistency.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// "<object>:<flags in hex>" for every "OnTransformChanged" a probe receives.
std::vector<std::string> s_Changes;

// Does nothing of its own; it is the receiver type for which the transform change handler is
// registered, so only objects carrying one show up in the log.
class ChangeProbe : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(ChangeProbe, Voror::Component)
public:
    ChangeProbe(MemLabel l, ObjectCreationMode m) : Voror::Component(l, m) {}
};

// The cast holds because the handler is registered for ChangeProbe alone. The message value
// carries the change flags, and eight hex digits with the terminator fit the buffer.
void RecordChange(Object* receiver, int, MessageData* data)
{
    char flags[16];
    std::snprintf(flags, sizeof flags, "%x", unsigned(data->value.intValue));
    s_Changes.push_back(std::string(static_cast<ChangeProbe*>(receiver)->GetName()) + ":" + flags);
}

// Leaves out the numbering step: StartObjectModel calls this first and numbers all types
// afterwards.
void RegisterProbe()
{
    TypeRegistration r = {};
    r.record = TypeRecord{TypeOf<Voror::Component>(), &ConstructObjectOfClass<ChangeProbe>, "ChangeProbe", "", 90200, int32_t(sizeof(ChangeProbe)),
        TypeRecord::kUnregistered, 0, false, false, nullptr, 0};
    r.slot = &TypeContainer<ChangeProbe>::rtti;
    TypeRegistry::RegisterType(r);
}

// Has to run before StartObjectModel calls ResolveCallbacks, which is why it is passed in as a
// callback and not called from a test.
void RegisterProbeHandlers()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<ChangeProbe>(), kOnTransformChanged, &RecordChange, kOnTransformChanged.parameterClass);
}

class TransformTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel(&RegisterProbeHandlers, &RegisterProbe); }
    void SetUp() override { s_Changes.clear(); }
    // The ID is looked up before the pointer is used, as a listed root may be gone already:
    // destroyed by the test itself, destroyed with a tree it was attached to, or listed twice. The
    // comparison only looks at the pointer's value, so a dangling one does no harm.
    void TearDown() override
    {
        for (size_t i = 0; i < m_Roots.size(); ++i)
            if (Object::IDToPointer(m_Ids[i]) == m_Roots[i])
                DestroyObjectChecked(m_Roots[i]);
    }
    // Only objects made without a parent are listed for TearDown; the others are destroyed
    // together with the tree they hang in. A test that detaches or links transforms by hand has to
    // list new roots itself.
    Transform& Make(const char* name, Transform* parent = nullptr, bool probe = false)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        if (probe)
            AddComponentUnchecked(go, TypeOf<ChangeProbe>());
        Transform& t = go.GetTransform();
        if (parent)
            EXPECT_TRUE(t.SetParent(parent));
        else
        {
            m_Roots.push_back(&go);
            m_Ids.push_back(go.GetInstanceID());
        }
        return t;
    }
    std::vector<GameObject*> m_Roots;
    std::vector<int32_t> m_Ids;
};

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Every transform's entry points back at it, and the depth-first list from
// entry 0 visits the tree in children order.
void ExpectConsistent(Transform& root)
{
    // Builds the hierarchy if the transform has none at the moment, so this can also be called
    // right after Dissolve or a repair.
    TransformHierarchy& h = *root.EnsureTransformHierarchy();
    ASSERT_EQ(root.GetHierarchyIndex(), 0);
    std::vector<Transform*> order, stack{&root};
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        order.push_back(t);
        // Pushed last to first, so that the first child is popped first and the order matches a
        // depth-first walk.
        for (int c = t->GetChildrenCount(); c-- > 0;)
            stack.push_back(&t->GetChild(c));
    }
    // Equal counts rule out entries left behind by transforms that have moved away. This is an
    // assert because the loop below follows one link per transform.
    ASSERT_EQ(h.UsedCount(), order.size());
    int e = 0;
    for (Transform* t : order)
    {
        EXPECT_EQ(t->GetHierarchy(), &h);
        EXPECT_EQ(t->GetHierarchyIndex(), e);
        EXPECT_EQ(h.m_Transforms[e], t);
        // The root has no parent entry and stores -1.
        EXPECT_EQ(h.m_ParentIndices[e], t->GetParent() ? t->GetParent()->GetHierarchyIndex() : -1);
        // The order comes from the links and not from the indices: after re-parenting, entry 3 may
        // well follow entry 1.
        e = h.m_NextIndices[e];
    }
}
} // namespace

TEST_F(TransformTest, CapacitiesFollowTheTreesTheyHold)
{
    Transform& root = Make("root");
    // A lone transform gets a hierarchy with no spare room.
    EXPECT_EQ(root.EnsureTransformHierarchy()->m_Capacity, 1u);

    // A tree of three attached to a lone root: twice (1 + 3).
    Transform& top = Make("top");
    Make("a", &top);
    Make("b", &top);
    ASSERT_TRUE(top.SetParent(&root));
    EXPECT_EQ(root.GetHierarchy()->m_Capacity, 8u);
    EXPECT_EQ(top.GetHierarchy(), root.GetHierarchy());
    ExpectConsistent(root);

    // A five-transform subtree detached gets a hierarchy of exactly its size.
    Transform& c = Make("c", &top);
    Make("d", &c);
    ASSERT_TRUE(top.SetParent(nullptr));
    // Make has listed this object before; TearDown's lookup by ID skips the second entry.
    m_Roots.push_back(top.GetGameObjectPtr());
    m_Ids.push_back(top.GetGameObject().GetInstanceID());
    EXPECT_EQ(top.GetHierarchy()->m_Capacity, 5u);
    EXPECT_EQ(top.GetHierarchyIndex(), 0);
    ExpectConsistent(top);
    ExpectConsistent(root);
    // The entries of the detached subtree were given back, leaving the root's own.
    EXPECT_EQ(root.GetHierarchy()->UsedCount(), 1u);

    // Rebuilt in one go, a tree larger than the walk's inline lists gets one
    // entry per transform in depth-first order.
    Transform& wide = Make("wide");
    for (int i = 0; i < 20; ++i)
        Make("leaf", &Make("mid", &wide));
    // Dropping the hierarchy makes the next call build it anew for the whole tree. The capacity is
    // then the exact count, 1 + 20 * 2 = 41, without the doubling seen when trees are attached.
    TransformHierarchy::Dissolve(wide);
    ExpectConsistent(wide);
    EXPECT_EQ(wide.GetHierarchy()->m_Capacity, 41u);
}

TEST_F(TransformTest, ReparentingInsideOneHierarchyKeepsEveryEntry)
{
    Transform& root = Make("root");
    Transform& a = Make("a", &root);
    Transform& b = Make("b", &root);
    Transform& c = Make("c", &a);
    // A TransformAccess refers to a transform by its entry index, so moving a transform within its
    // hierarchy must not change the index.
    const int before[] = {root.GetHierarchyIndex(), a.GetHierarchyIndex(), b.GetHierarchyIndex(), c.GetHierarchyIndex()};
    ASSERT_TRUE(c.SetParent(&b));
    // The tree is now the chain root, b, c, a: c left a first, so a can go under it without
    // forming a cycle.
    ASSERT_TRUE(a.SetParent(&c));
    const int after[] = {root.GetHierarchyIndex(), a.GetHierarchyIndex(), b.GetHierarchyIndex(), c.GetHierarchyIndex()};
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
    ExpectConsistent(root);
    // The count includes the entry itself: b, c and a.
    EXPECT_EQ(root.GetHierarchy()->m_DeepChildCount[b.GetHierarchyIndex()], 3u);

    // With c as the only child of b, the order stays the same whatever the index; the point is
    // that -1 does no damage.
    c.SetSiblingIndex(-1);
    a.SetParent(&root);
    // Moving a to the front puts it ahead of b, so the next links have to change while the indices
    // stay.
    a.SetSiblingIndex(0);
    ExpectConsistent(root);
    EXPECT_EQ(&root.GetChild(0), &a);
}

TEST_F(TransformTest, ParentingUnderOwnDescendantIsRefused)
{
    Transform& root = Make("root");
    Transform& child = Make("child", &root);
    Transform& grandchild = Make("grandchild", &child);
    // Accepting this would close a cycle. The refusal has to leave both parent links and all
    // entries as they were, which the checks below confirm.
    EXPECT_FALSE(root.SetParent(&grandchild));
    // A transform counts as its own descendant here.
    EXPECT_FALSE(child.SetParent(&child));
    EXPECT_EQ(grandchild.GetParent(), &child);
    EXPECT_EQ(root.GetParent(), nullptr);
    ExpectConsistent(root);
}

TEST_F(TransformTest, TransformTypesFollowTheScale)
{
    // In these cases 0 is no scale, 1 is uniform and 2 is non-uniform scale, with 4 added when an
    // odd number of axes is negative. So three negative axes give 2 + 4 = 6 and two give plain 2.
    // A deviation of 0.00005 from one still counts as no scale.
    struct Case
    {
        Vector3f scale;
        uint32_t type;
    } cases[] = {
        {Vector3f(1, 1, 1), 0},
        {Vector3f(-1, -1, -1), 6},
        {Vector3f(-1, -1, 1), 2},
        {Vector3f(2, 2, 2), 1},
        {Vector3f(1.00005f, 1, 1), 0},
        {Vector3f(1, 2, 1), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransformHierarchy::LocalTransformType(c.scale), c.type) << c.scale.x << "," << c.scale.y << "," << c.scale.z;

    Transform& parent = Make("parent");
    Transform& child = Make("child", &parent);
    parent.SetLocalScale(Vector3f(-1, -1, -1));
    child.SetLocalScale(Vector3f(-1, -1, -1));
    const TransformAccess access = child.GetTransformAccess();
    // Parent and child are both of type 6; the two mirrorings cancel and the non-uniform part
    // remains.
    EXPECT_EQ(TransformHierarchy::ComputeTransformType(*access.hierarchy, access.index), 2u);
    child.SetLocalScale(Vector3f(2, 2, 2));
    // Mirrored parent (6) and uniform child (1): the mirroring stays, and the uniform bit gives
    // way to the non-uniform one, so the result is 6 and not 7.
    EXPECT_EQ(TransformHierarchy::ComputeTransformType(*access.hierarchy, access.index), 6u);
}

TEST_F(TransformTest, BadRotationsStoreTheIdentity)
{
    Transform& t = Make("t");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // No length at all, a NaN component, and a length whose square (1e-40) is below the smallest
    // normal float: none can be normalised.
    for (const Quaternionf& q : {Quaternionf(0, 0, 0, 0), Quaternionf(nan, 0, 0, 1), Quaternionf(0, 0, 0, 1e-20f)})
    {
        // A valid half turn about y goes in first, so that an identity read back must come from
        // the bad value and not from an earlier state.
        t.SetLocalRotation(Quaternionf(0, 1, 0, 0));
        t.SetLocalRotation(q);
        const Quaternionf r = t.GetLocalRotation();
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.z, 0.0f);
        EXPECT_EQ(r.w, 1.0f);
    }
}

TEST_F(TransformTest, WorldMathsWalkTheParents)
{
    Transform& parent = Make("parent");
    Transform& child = Make("child", &parent);
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    parent.SetLocalRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f))); // 90 degrees about y
    parent.SetLocalScale(Vector3f(2, 2, 2));
    child.SetLocalPosition(Vector3f(1, 0, 0));
    // Scale first, then rotation, then translation: (1,0,0) becomes (2,0,0), the quarter turn
    // about y takes it to (0,0,-2), and adding (10,0,0) gives (10,0,-2).
    ExpectNear(child.GetPosition(), Vector3f(10, 0, -2));
    ExpectNear(child.GetLocalToWorldMatrix().GetPosition(), Vector3f(10, 0, -2));
    // That world point is the child's own origin, so the inverse must lead back to zero.
    ExpectNear(child.InverseTransformPoint(Vector3f(10, 0, -2)), Vector3f(0, 0, 0));
    ExpectNear(child.GetWorldScaleLossy(), Vector3f(2, 2, 2));

    // A zero scale inverts as one instead of infinity.
    parent.SetLocalScale(Vector3f(0, 1, 1));
    const Matrix4x4f m = child.GetWorldToLocalMatrix();
    // Every element is looked at, because a single infinite factor would spread through the
    // products as infinities or NaNs.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(m.m_Data[i]));

    // Keeping the world pose moves the local values instead.
    parent.SetLocalScale(Vector3f(2, 2, 2));
    Transform& other = Make("other");
    other.SetLocalPosition(Vector3f(0, 5, 0));
    // The new parent is neither turned nor scaled, so the local position is the difference
    // (10,0,-2) - (0,5,0).
    ASSERT_TRUE(child.SetParent(&other, Transform::kWorldPositionStays));
    ExpectNear(child.GetPosition(), Vector3f(10, 0, -2));
    ExpectNear(child.GetLocalPosition(), Vector3f(10, -5, -2));
}

void ExpectSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], 1e-4f) << what << " element " << i;
}

// Keeping the world pose keeps the whole local-to-world matrix, scale
// included: the new local scale takes up the parents' scales.
TEST_F(TransformTest, ReparentingWithTheWorldPoseKeptKeepsTheWorldScale)
{
    // Sine and cosine of 45 degrees, half the angle of a quarter turn, as a quaternion needs them.
    const float h = std::sqrt(0.5f);
    struct Pose
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    struct Case
    {
        const char* what;
        Pose oldParent, child, newParent;
        // When set, the child is detached to the root level and newParent plays no part.
        bool toRoot;
        Vector3f localScale; // the child's afterwards
    };
    const Pose identity{ Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1) };
    // The expected scales are measured along the child's own axes. In the third case the parent's
    // x axis, scaled by 2, lies along the child's z after the quarter turn, so z becomes 0.5. In
    // the fourth the world keeps a factor 4 on x and the new parent doubles y, leaving (4, 0.5, 1)
    // along the parent's axes; the child is turned about z, which swaps x and y to (0.5, 4, 1).
    const Case cases[] = {
        { "into a parent scaled twice", identity, identity, { Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2) }, false,
          Vector3f(0.5f, 0.5f, 0.5f) },
        { "out of a stretched parent to the root", { Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 3) }, identity, identity, true,
          Vector3f(1, 2, 3) },
        { "into a turned, stretched parent", identity, { Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1) },
          { Vector3f(0, 0, 5), Quaternionf(0, h, 0, h), Vector3f(2, 1, 1) }, false, Vector3f(1, 1, 0.5f) },
        { "a turned child between stretched parents", { Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(4, 1, 1) },
          { Vector3f(0, 0, 0), Quaternionf(0, 0, h, h), Vector3f(1, 1, 1) }, { Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 1) },
          false, Vector3f(0.5f, 4, 1) },
    };
    for (const Case& c : cases)
    {
        Transform& oldParent = Make("old parent");
        oldParent.SetLocalTRS(c.oldParent.position, c.oldParent.rotation, c.oldParent.scale);
        Transform& child = Make("child", &oldParent);
        child.SetLocalTRS(c.child.position, c.child.rotation, c.child.scale);
        Transform& newParent = Make("new parent");
        newParent.SetLocalTRS(c.newParent.position, c.newParent.rotation, c.newParent.scale);
        // Taken before the move, as the pose that has to survive it.
        const Matrix4x4f before = child.GetLocalToWorldMatrix();
        const Quaternionf rotation = child.GetRotation();

        ASSERT_TRUE(child.SetParent(c.toRoot ? nullptr : &newParent, Transform::kWorldPositionStays)) << c.what;
        ExpectSameMatrix(child.GetLocalToWorldMatrix(), before, c.what);
        const Quaternionf after = child.GetRotation();
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::fabs(after.x * rotation.x + after.y * rotation.y + after.z * rotation.z + after.w * rotation.w), 1.0f, 1e-5f) << c.what;
        // ExpectNear prints no case name of its own; the trace adds it to a failure.
        SCOPED_TRACE(c.what);
        ExpectNear(child.GetLocalScale(), c.localScale);
    }

    // Without the flag the local values stay and the world follows the parent.
    Transform& parent = Make("parent");
    Transform& child = Make("child", &parent);
    child.SetLocalScale(Vector3f(3, 3, 3));
    Transform& scaled = Make("scaled");
    scaled.SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_TRUE(child.SetParent(&scaled, Transform::kLocalPositionStays));
    ExpectNear(child.GetLocalScale(), Vector3f(3, 3, 3));
    // The child's own 3 times the new parent's 2.
    ExpectNear(child.GetWorldScaleLossy(), Vector3f(6, 6, 6));
}

// A rect transform re-parented with its world pose kept keeps its size and
// its pivot's world position; the size delta and the anchored position take
// up the new parent's rectangle instead.
TEST_F(TransformTest, ReparentingARectWithTheWorldPoseKeptKeepsItsSizeAndPlace)
{
    struct Case
    {
        const char* what;
        Vector2f anchorMin, anchorMax, sizeDelta, anchoredPosition;
        // Afterwards, under the new parent of size 300 x 200 at (20, 10).
        Vector2f newSizeDelta, newAnchoredPosition;
    };
    // The old parent keeps its default rectangle, 100 x 100 around the origin. Stretched: the
    // child is 100 x 100, so under 300 x 200 its size delta becomes -200, -100. Corner: the pivot
    // lies at (-50,-50), which is (-70,-60) from the new parent's pivot; that parent's corner is
    // at (-150,-100), leaving an anchored position of (80,40).
    const Case cases[] = {
        { "anchored at the centre", Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(40, 30), Vector2f(5, 5), Vector2f(40, 30), Vector2f(-15, -5) },
        { "stretched over its parent", Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 0), Vector2f(0, 0), Vector2f(-200, -100), Vector2f(-20, -10) },
        { "anchored at a corner", Vector2f(0, 0), Vector2f(0, 0), Vector2f(10, 10), Vector2f(0, 0), Vector2f(10, 10), Vector2f(80, 40) },
    };
    // The class name passed to CreateGameObject decides the kind of transform, which makes the
    // cast valid. The object is listed for TearDown like the roots from Make.
    auto makeRect = [&](const char* name) -> RectTransform& {
        GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
        m_Roots.push_back(&go);
        m_Ids.push_back(go.GetInstanceID());
        return static_cast<RectTransform&>(go.GetTransform());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RectTransform& oldParent = makeRect("old parent");
        RectTransform& newParent = makeRect("new parent");
        newParent.SetSizeDelta(Vector2f(300, 200));
        newParent.SetLocalPosition(Vector3f(20, 10, 0));
        // Not listed for TearDown, since it gets a parent at once and is destroyed with it.
        GameObject& childObject = CreateGameObject("item", "RectTransform", nullptr);
        RectTransform& child = static_cast<RectTransform&>(childObject.GetTransform());
        ASSERT_TRUE(child.SetParent(&oldParent));
        child.SetAnchorMin(c.anchorMin);
        child.SetAnchorMax(c.anchorMax);
        child.SetSizeDelta(c.sizeDelta);
        child.SetAnchoredPosition(c.anchoredPosition);
        const RectTransform::Rect before = child.GetRect();
        // With the size, this is what must stay: the pivot's place in the world. The rectangle's
        // own values are relative to that pivot.
        const Vector3f position = child.GetPosition();

        ASSERT_TRUE(child.SetParent(&newParent, Transform::kWorldPositionStays));
        const RectTransform::Rect after = child.GetRect();
        EXPECT_NEAR(after.width, before.width, 1e-4f);
        EXPECT_NEAR(after.height, before.height, 1e-4f);
        ExpectNear(child.GetPosition(), position);
        EXPECT_NEAR(child.GetSizeDelta().x, c.newSizeDelta.x, 1e-4f);
        EXPECT_NEAR(child.GetSizeDelta().y, c.newSizeDelta.y, 1e-4f);
        EXPECT_NEAR(child.GetAnchoredPosition().x, c.newAnchoredPosition.x, 1e-4f);
        EXPECT_NEAR(child.GetAnchoredPosition().y, c.newAnchoredPosition.y, 1e-4f);
    }
}

TEST_F(TransformTest, ChangesReachParentAndChildren)
{
    Transform& parent = Make("parent", nullptr, true);
    Transform& a = Make("a", &parent, true);
    Transform& b = Make("b", &parent, true);
    // Building the tree re-parents probes and so logs messages of its own.
    s_Changes.clear();

    parent.SetLocalPosition(Vector3f(1, 2, 3));
    // Flag 1 is the position change. The children get 0x11: the same flag with 0x10 added, since
    // the change came through an ancestor.
    EXPECT_EQ(s_Changes, (std::vector<std::string>{"parent:1", "a:11", "b:11"}));

    // The same value again announces nothing and leaves nothing pending.
    s_Changes.clear();
    parent.SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_TRUE(s_Changes.empty());
    // Sending the messages uses up the pending flags, and a write of an equal value sets none.
    EXPECT_EQ(parent.GetHierarchy()->m_PendingChangeFlags[0], 0);

    // A child's own pending rotation is kept and not marked as through an ancestor.
    TransformAccess access = a.GetTransformAccess();
    // Writing straight into the hierarchy leaves the rotation flag, 2, pending on a; the move of
    // the parent then sends it along.
    TransformHierarchy::WriteLocalRotation(*access.hierarchy, access.index, Quaternionf(0, 1, 0, 0));
    s_Changes.clear();
    parent.SetLocalPosition(Vector3f(0, 0, 0));
    // a reports its pending 2 with the new 1, making 3; b had nothing pending and gets the plain
    // 0x11.
    EXPECT_EQ(s_Changes, (std::vector<std::string>{"parent:1", "a:3", "b:11"}));

    // Re-parenting: 0x8B to the moved transform, 0x9B below it.
    Transform& other = Make("other", nullptr, true);
    Transform& leaf = Make("leaf", &a, true);
    s_Changes.clear();
    ASSERT_TRUE(a.SetParent(&other));
    // 0x9B is 0x8B with the ancestor flag 0x10 added. Neither the old nor the new parent is told,
    // though both carry a probe.
    EXPECT_EQ(s_Changes, (std::vector<std::string>{"a:8b", "leaf:9b"}));
    (void)b;
    (void)leaf;
}

TEST_F(TransformTest, DispatchRefusesThe33rdSystem)
{
    // A dispatch of its own, so that filling it up takes no places in the shared one used by the
    // gathering test.
    TransformChangeDispatch dispatch;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(dispatch.RegisterSystem(TransformChangeDispatch::kInterestPosition), i);
    ConsoleCapture console;
    EXPECT_EQ(dispatch.RegisterSystem(TransformChangeDispatch::kInterestPosition), -1);
    EXPECT_EQ(console.Count("Only up to 32 systems are supported in TransformChangeDispatch"), 1u);

    // The limit differs from the one above: 31 systems, with indices 0 to 30.
    TransformHierarchyChangeDispatch structure;
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(structure.RegisterSystem(kHierarchyParentChanged, [](const TransformAccess*, int) {}), i);
    EXPECT_EQ(structure.RegisterSystem(kHierarchyParentChanged, [](const TransformAccess*, int) {}), -1);
    EXPECT_EQ(console.Count("TransformHierarchyChangeDispatch only supports up to 31 systems"), 1u);
}

TEST_F(TransformTest, GatheringClearsOneSystemAndKeepsOthersQueued)
{
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    // Static, so that running the test repeatedly in one process registers the two systems once;
    // the shared dispatch has only 32 places.
    static const int systemA = dispatch.RegisterSystem(TransformChangeDispatch::kInterestPosition);
    static const int systemB = dispatch.RegisterSystem(TransformChangeDispatch::kInterestPosition);
    ASSERT_GE(systemA, 0);
    ASSERT_GE(systemB, 0);

    Transform& root = Make("root");
    Transform& child = Make("child", &root);
    TransformHierarchy& h = *root.GetHierarchy();
    // Changes of the transform system alone never queue a hierarchy.
    root.SetLocalPosition(Vector3f(1, 0, 0));
    // The index is the hierarchy's place in the dispatch queue, and -1 means that it is not
    // queued.
    EXPECT_EQ(h.m_DispatchIndex, -1);

    for (Transform* t : {&root, &child})
    {
        // Interest is set for one entry and one system at a time, so both transforms are marked
        // for both systems.
        dispatch.SetSystemInterested(h, t->GetHierarchyIndex(), systemA, true);
        dispatch.SetSystemInterested(h, t->GetHierarchyIndex(), systemB, true);
    }
    child.SetLocalPosition(Vector3f(2, 0, 0));
    ASSERT_GE(h.m_DispatchIndex, 0);

    struct Seen
    {
        std::vector<int> entries;
    } seen;
    // Captures nothing, so it can serve as a plain function; the list to fill arrives through the
    // user pointer. It adds to the list, which is why the list is cleared between gatherings.
    auto collect = [](void* user, int, const TransformAccess* pairs, int count) {
        for (int i = 0; i < count; ++i)
            static_cast<Seen*>(user)->entries.push_back(pairs[i].index);
    };
    dispatch.GetAndClearChangedAsBatchedJobs(systemA, collect, &seen, nullptr);
    EXPECT_EQ(seen.entries, std::vector<int>{child.GetHierarchyIndex()});
    EXPECT_GE(h.m_DispatchIndex, 0); // B's change is still waiting
    seen.entries.clear();
    // A second gathering for the same system finds nothing, although the hierarchy is still queued
    // for the other one.
    dispatch.GetAndClearChangedAsBatchedJobs(systemA, collect, &seen, nullptr);
    EXPECT_TRUE(seen.entries.empty());
    dispatch.GetAndClearChangedAsBatchedJobs(systemB, collect, &seen, nullptr);
    EXPECT_EQ(seen.entries, std::vector<int>{child.GetHierarchyIndex()});
    // With the last waiting change taken, the hierarchy leaves the queue.
    EXPECT_EQ(h.m_DispatchIndex, -1);
}

TEST_F(TransformTest, DefaultRectUnderItsParent)
{
    GameObject& parentObject = CreateGameObject("canvas", "RectTransform", nullptr);
    m_Roots.push_back(&parentObject);
    m_Ids.push_back(parentObject.GetInstanceID());
    RectTransform& parent = static_cast<RectTransform&>(parentObject.GetTransform());
    GameObject& childObject = CreateGameObject("item", "RectTransform", nullptr);
    RectTransform& child = static_cast<RectTransform&>(childObject.GetTransform());
    ASSERT_TRUE(child.SetParent(&parent));

    const RectTransform::Rect p = parent.GetRect();
    // The default size is 100 with the pivot in the middle, so the left edge is at -50.
    EXPECT_EQ(p.x, -50.0f);
    EXPECT_EQ(p.width, 100.0f);
    const RectTransform::Rect r = child.GetRect();
    EXPECT_EQ(r.x, -50.0f);
    EXPECT_EQ(r.y, -50.0f);
    EXPECT_EQ(r.width, 100.0f);
    EXPECT_EQ(r.height, 100.0f);
    ExpectNear(child.GetLocalPosition(), Vector3f(0, 0, 0));

    // Stretched anchors with no size delta take the parent's size.
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetSizeDelta(Vector2f(0, 0));
    // Set after the child's anchors, so the child has to follow a later change of its parent: (1 -
    // 0) * 300 + 0 = 300 wide and 200 high.
    parent.SetSizeDelta(Vector2f(300, 200));
    EXPECT_EQ(child.GetRect().width, 300.0f);
    EXPECT_EQ(child.GetRect().height, 200.0f);

    // A plain move feeds back into the anchored position and keeps the size;
    // the layout's own moves do not.
    child.SetAnchorMin(Vector2f(0.5f, 0.5f));
    child.SetAnchorMax(Vector2f(0.5f, 0.5f));
    child.SetSizeDelta(Vector2f(40, 30));
    child.SetAnchoredPosition(Vector2f(5, 5));
    // The anchors meet at the parent's centre, where its pivot is too, so the anchored position
    // equals the local x and y.
    child.SetLocalPosition(Vector3f(25, -10, 0));
    EXPECT_EQ(child.GetAnchoredPosition().x, 25.0f);
    EXPECT_EQ(child.GetAnchoredPosition().y, -10.0f);
    EXPECT_EQ(child.GetRect().width, 40.0f);
    // Shrinking the parent runs the layout again. Centred anchors do not move with the size, so
    // the child's anchored and local positions must both stay.
    parent.SetSizeDelta(Vector2f(100, 100));
    EXPECT_EQ(child.GetAnchoredPosition().x, 25.0f);
    ExpectNear(child.GetLocalPosition(), Vector3f(25, -10, 0));
}

TEST_F(TransformTest, PathSearch)
{
    // An unusual name, because GameObject::Find searches by name outside this tree as well.
    Transform& root = Make("FindRootQ9");
    Transform& a = Make("a", &root);
    Transform& b = Make("b", &root);
    Transform& inner = Make("inner", &a);
    Transform& deep = Make("deep", &inner);
    // Inactive on purpose: a path that goes through it must still resolve, even in the case that
    // asks for active objects.
    inner.GetGameObject().SetActive(false);

    // Find walks the path from the given transform: an empty path is the transform itself, ".."
    // goes up to the parent, and a name is looked for among direct children only.
    struct Case
    {
        Transform* from;
        const char* path;
        bool onlyActive;
        Transform* expected;
    } cases[] = {
        {&a, "", false, &a},
        {&a, "../b", false, &b},
        {&a, "..", false, &root},
        {&root, "a/inner", true, &inner}, // only the first component must be active
        {&root, "a/inner/deep", false, &deep},
        {&root, "inner", false, nullptr}, // no match at the first level
        {&root, "a/missing", false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->Find(c.path, c.onlyActive), c.expected) << c.path;

    EXPECT_EQ(GameObject::Find("FindRootQ9"), &root);
    EXPECT_EQ(GameObject::Find("FindRootQ9/b"), &b);
    // With a leading slash the first name must belong to a root.
    EXPECT_EQ(GameObject::Find("/FindRootQ9/a"), &a);
    EXPECT_EQ(GameObject::Find("/b"), nullptr); // b is not a root
    EXPECT_EQ(GameObject::Find(""), nullptr);
    // A name only has to be a prefix of the path.
    EXPECT_EQ(GameObject::Find("FindRootQ9b"), &b);

    // The path starts below the given ancestor, so that ancestor's own name is left out, and a
    // transform relative to itself has an empty path.
    EXPECT_EQ(deep.CalculateTransformPath(&a), "inner/deep");
    EXPECT_EQ(a.CalculateTransformPath(&a), "");
}

TEST_F(TransformTest, ConsistencyRepairsValuesAndChildLists)
{
    Transform& root = Make("root");
    Transform& a = Make("a", &root);
    Transform& stranger = Make("stranger");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without a hierarchy the transform can take serialized values and hand-made child links, as
    // it would while loading.
    TransformHierarchy::Dissolve(root);
    root.SetSerializedValues(Vector3f(nan, 1, 2), Quaternionf(0, 0, 0, 0), Vector3f(1, 1, 1));
    dynamic_array<Transform*>& children = root.GetChildrenInternal();
    // Two kinds of bad link: a is now listed twice, and stranger is listed without having root as
    // its parent.
    children.push_back(&a);
    children.push_back(&stranger);
    ConsoleCapture console;
    root.CheckConsistency();
    EXPECT_EQ(console.Count("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent"), 1u);
    EXPECT_EQ(console.Count("CheckConsistency: Transform child has another parent"), 1u);
    ASSERT_EQ(root.GetChildrenCount(), 1);
    // Only the NaN component is replaced by 0; its neighbours keep their values.
    ExpectNear(root.GetLocalPosition(), Vector3f(0, 1, 2));
    EXPECT_EQ(root.GetLocalRotation().w, 1.0f);
    ExpectConsistent(root);
}

// Damaged data may link parents in a cycle (a transform its own parent, two
// that parent each other). Walks up stay bounded before the repair; the
// repair after loading makes one transform of each cycle a root, so every
// tree has one again, and says so.
TEST_F(TransformTest, ConsistencyBreaksParentCycles)
{
    Transform& self = Make("self");
    Transform& a = Make("a");
    Transform& b = Make("b");
    Transform& below = Make("below"); // below -> a -> b -> a
    // Sets both sides of the link directly, because SetParent would refuse to close a cycle.
    auto link = [](Transform& child, Transform& parent) {
        child.SetParentInternal(&parent);
        parent.GetChildrenInternal().push_back(&child);
    };
    link(self, self);
    link(a, b);
    link(b, a);
    link(below, a);
    {
        ConsoleCapture console;
        // In a cycle there is no root to find, so the walk gives up, reports it and returns the
        // transform it was asked about; the depth is then 0.
        EXPECT_EQ(&self.GetRoot(), &self);
        EXPECT_EQ(&below.GetRoot(), &below);
        EXPECT_EQ(below.GetDepth(), 0);
        EXPECT_EQ(console.Count("Transform::GetRoot: the parent links run in a cycle"), 2u);
    }
    ConsoleCapture console;
    // Below hangs from the cycle without being part of it, and its check comes first, so the
    // repair must also cope when it is entered from outside.
    for (Transform* t : { &below, &a, &b, &self })
        t->CheckConsistency();
    // Two cycles give two reports: one for a and b, one for self. Afterwards b is the root, with a
    // under it and below at depth 2.
    EXPECT_EQ(console.Count("CheckConsistency: Transform parents run in a cycle; the transform was made a root"), 2u);
    EXPECT_EQ(self.GetParent(), nullptr);
    // The link has to go from both sides; otherwise self would still be listed as its own child.
    EXPECT_EQ(self.GetChildrenCount(), 0);
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(&below.GetRoot(), &b);
    EXPECT_EQ(below.GetDepth(), 2);
    ASSERT_EQ(b.GetChildrenCount(), 1);
    EXPECT_EQ(&b.GetChild(0), &a);
    ExpectConsistent(b);
    ExpectConsistent(self);
}

// A chain deeper than a scene nests, as damaged data links it: the repair
// after loading, run on every transform from the deepest up (each walk
// bounded, whatever the chain's length), leaves no transform deeper than the
// bound; and the pieces are destroyed without a walk that recurses per level.
TEST_F(TransformTest, ConsistencyCutsChainsDeeperThanAScene)
{
    // A tree may hold kMaxDepth + 1 transforms in a line, so three such pieces take 3 * kMaxDepth
    // + 3, and the 497 left over need a fourth. That makes three cuts.
    constexpr int kLength = 3 * Transform::kMaxDepth + 500;
    std::vector<Transform*> chain{ &Make("0") };
    for (int i = 1; i < kLength; ++i)
    {
        GameObject& go = CreateGameObject(std::to_string(i).c_str(), "Transform", nullptr);
        Transform& t = go.GetTransform();
        // Linked by hand on both sides, since this depth stands for damaged data and not for
        // something built through SetParent.
        t.SetParentInternal(chain.back());
        chain.back()->GetChildrenInternal().push_back(&t);
        chain.push_back(&t);
    }
    ConsoleCapture console;
    // Deepest first, so the first check already meets a chain beyond the bound.
    for (auto t = chain.rbegin(); t != chain.rend(); ++t)
        (*t)->CheckConsistency();
    EXPECT_EQ(console.Count("CheckConsistency: Transform lies deeper than a scene nests; its ancestor was made a root"), 3u);
    for (Transform* t : chain)
    {
        EXPECT_LE(t->GetDepth(), Transform::kMaxDepth);
        // The repair made these into roots, and TearDown does not know them yet; the first
        // transform was listed by Make.
        if (t->GetParent() == nullptr && t != chain.front())
        {
            m_Roots.push_back(t->GetGameObjectPtr());
            m_Ids.push_back(t->GetGameObjectPtr()->GetInstanceID());
        }
    }
}

// A chain as deep as a scene nests is kept whole by the repair and destroyed whole.
TEST_F(TransformTest, AChainAsDeepAsASceneNestsIsKeptAndDestroyed)
{
    std::vector<Transform*> chain{ &Make("0") };
    GameObject& root = *chain.front()->GetGameObjectPtr();
    // The loop includes kMaxDepth, so the last transform lies exactly on the bound, which must
    // still be accepted.
    for (int i = 1; i <= Transform::kMaxDepth; ++i)
        chain.push_back(&Make("link", chain.back()));
    ConsoleCapture console;
    for (auto t = chain.rbegin(); t != chain.rend(); ++t)
        (*t)->CheckConsistency();
    // The common prefix of the repair messages, so a report of any kind would count.
    EXPECT_EQ(console.Count("CheckConsistency"), 0u);
    EXPECT_EQ(chain.back()->GetDepth(), Transform::kMaxDepth);
    EXPECT_EQ(&chain.back()->GetRoot(), chain.front());
    // Read before the destruction; afterwards only the ID can tell whether the deepest object went
    // with its root. TearDown skips the root by the same kind of lookup.
    const int32_t leaf = chain.back()->GetGameObjectPtr()->GetInstanceID();
    DestroyObjectChecked(&root);
    EXPECT_EQ(Object::IDToPointer(leaf), nullptr);
}

// Stored layout values that would overflow any layout (the largest 64-bit
// number as a size, a NaN anchor) become 0 after loading, as the transform's
// own values do; values a layout holds are kept.
TEST_F(TransformTest, ConsistencyZeroesLayoutValuesNoLayoutHolds)
{
    GameObject& object = CreateGameObject("huge", "RectTransform", nullptr);
    m_Roots.push_back(&object);
    m_Ids.push_back(object.GetInstanceID());
    RectTransform& rect = static_cast<RectTransform&>(object.GetTransform());
    rect.SetAnchorMin(Vector2f(std::numeric_limits<float>::quiet_NaN(), 0.25f));
    rect.SetSizeDelta(Vector2f(9223372036854775808.0f, 60));
    // The first offending field is named, although the size delta is out of range as well.
    EXPECT_STREQ(rect.FindUnholdableLayoutField(), "m_AnchorMin");
    ConsoleCapture console;
    rect.CheckConsistency();
    // One report covers both damaged fields.
    EXPECT_EQ(console.Count("CheckConsistency: RectTransform layout value beyond what a layout holds became 0"), 1u);
    EXPECT_EQ(rect.FindUnholdableLayoutField(), nullptr);
    EXPECT_EQ(rect.GetAnchorMin().x, 0.0f);
    // Values are judged one component at a time: the NaN next to it becomes 0 and the 0.25 stays.
    EXPECT_EQ(rect.GetAnchorMin().y, 0.25f);
    EXPECT_EQ(rect.GetSizeDelta().x, 0.0f);
    EXPECT_EQ(rect.GetSizeDelta().y, 60.0f);
    // There is no parent for the anchors to span, so the height is the size delta alone.
    EXPECT_EQ(rect.GetRect().height, 60.0f);
}
