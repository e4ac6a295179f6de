// The box collider on Bullet: its world box under scaled, negatively scaled
// and flattened transforms, as the shape description gives it and as rays
// meet it; the negative-scale warning, once per collider at the next fixed
// step; its stored form read back (and damaged) and hit by a ray.
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/VectorTransfer.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/support/DamagedBytes.h"

using namespace physicstest;

namespace
{
namespace box_collider_tests
{
// The test looks for this text as a substring followed directly by the hierarchy path, so the
// wording, line breaks and final full stop must agree with what the collider logs.
const char* const kNegativeWarning =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give "
    "unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";

class BoxTest : public PhysicsTest
{
protected:
    bool UseBulletKit() const override { return true; }
    // How far along -axis a ray from `from` travels to the first collider
    // (-1 for none).
    static float DistanceAlong(const Vector3f& from, const Vector3f& direction)
    {
        RaycastHit hit{};
        // A hit's distance is not negative, so -1 can stand for a miss. The ray ends after 100
        // units, and anything farther away counts as a miss as well.
        return GetRaycastInterface()->Raycast(Ray3f{ from, direction }, 100.0f, -1, 2, hit) ? hit.distance : -1.0f;
    }
};

void ExpectNearVector(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A box collider as it is stored, with the size's numbers free to be anything.
struct StoredBox
{
    // The struct takes the collider's type name and field names so that its data can be read as a
    // stored BoxCollider. That brings in values such as NaN without going through the collider's
    // setters.
    static const char* GetTypeString() { return "BoxCollider"; }
    bool enabled = true;
    bool trigger = false;
    Vector3f size{ 1, 1, 1 };
    Vector3f center{ 0, 0, 0 };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(trigger, "m_IsTrigger");
        // The two bools end off a float's boundary, so the stream is aligned before the vectors.
        // The order of the calls is the order of the stored fields.
        transfer.Align();
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(center, "m_Center");
    }
};
} // namespace box_collider_tests
} // namespace

using namespace box_collider_tests;

TEST_F(BoxTest, TheWorldBoxFollowsTheLossyScaleAndTheCentre)
{
    // Twice the float epsilon, about 2.4e-7: the thickness expected for a box flattened to zero,
    // which leaves one epsilon on either side of its centre.
    const float least = 2 * 1.1920929e-7f;
    struct Case
    {
        const char* name;
        Vector3f parentScale;
        Vector3f localPosition;
        Vector3f localScale;
        Vector3f size;
        Vector3f center;
        Vector3f worldSize;
        Vector3f worldCenter; // from the root
        bool rays;            // a sliver is only described
        bool body = false;
    };
    // The world size is the product of scale and size without its sign, while the centre keeps the
    // sign. In "scaled", (2, 1, 0.5) times (1, 2, 4) gives (2, 2, 2). In "mirrored", the x size is
    // 2 but the centre goes to -2 * 0.5 = -1. In "child", the parent's scale of 3 also moves the
    // local position from 1 to 3.
    const Case cases[] = {
        { "plain", Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 2, 3), Vector3f(0.5f, 0, 0), Vector3f(1, 2, 3),
            Vector3f(0.5f, 0, 0), true },
        { "scaled", Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(2, 1, 0.5f), Vector3f(1, 2, 4), Vector3f(0.5f, 0, 1), Vector3f(2, 2, 2),
            Vector3f(1, 0, 0.5f), true },
        { "mirrored", Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(-2, 1, 1), Vector3f(1, 1, 1), Vector3f(0.5f, 0, 0), Vector3f(2, 1, 1),
            Vector3f(-1, 0, 0), true },
        { "inside out", Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(-1, 2, 2), Vector3f(0, 0, 0), Vector3f(1, 2, 2),
            Vector3f(0, 0, 0), true },
        { "child", Vector3f(3, 3, 3), Vector3f(1, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(3, 3, 3),
            Vector3f(3, 0, 0), true },
        { "flat", Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(1, least, 1),
            Vector3f(0, 0, 0), false },
        { "on a body", Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(2, 2, 2), Vector3f(1, 1, 1), Vector3f(0, 0.5f, 0), Vector3f(2, 2, 2),
            Vector3f(0, 1, 0), true, true },
    };
    float x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case well away from the others.
        x += 100;
        GameObject& root = Make("root", nullptr, Vector3f(x, 0, 0));
        root.GetTransform().SetLocalScale(c.parentScale);
        GameObject& go = Make(c.name, &root.GetTransform());
        go.GetTransform().SetLocalPosition(c.localPosition);
        go.GetTransform().SetLocalScale(c.localScale);
        if (c.body)
            AddBody(go)->SetUseGravity(false);
        BoxCollider* box = AddBox(go);
        box->SetSize(c.size);
        box->SetCenter(c.center);
        EXPECT_EQ(box->GetAttachedRigidbody() != nullptr, c.body);
        ColliderShapeDescription d;
        // No physics step runs in this test, so the scale, size and centre set above must already
        // show both in the description and in the ray queries below.
        ASSERT_TRUE(GetPhysicsInterface()->GetColliderShape(box, d));
        EXPECT_EQ(d.shapeType, ColliderShapeDescription::kBox);
        ExpectNearVector(d.size, c.worldSize, 1e-9f + 1e-6f * c.worldSize.x);
        const Vector3f center = Vector3f(x, 0, 0) + c.worldCenter;
        ExpectNearVector(d.center, center);
        if (!c.rays)
            continue;
        // Rays from 20 out along each axis meet the faces.
        EXPECT_NEAR(DistanceAlong(center + Vector3f(20, 0, 0), Vector3f(-1, 0, 0)), 20 - c.worldSize.x / 2, 1e-3f);
        // For "plain", the y size is 2, so the ray travels 20 - 1 = 19 before it meets the top.
        EXPECT_NEAR(DistanceAlong(center + Vector3f(0, 20, 0), Vector3f(0, -1, 0)), 20 - c.worldSize.y / 2, 1e-3f);
        EXPECT_NEAR(DistanceAlong(center + Vector3f(0, 0, -20), Vector3f(0, 0, 1)), 20 - c.worldSize.z / 2, 1e-3f);
        // Just past the edge, nothing.
        EXPECT_EQ(DistanceAlong(center + Vector3f(c.worldSize.x / 2 + 0.05f, 20, 0), Vector3f(0, -1, 0)), -1.0f);
    }
}

TEST_F(BoxTest, NegativeScaleOrSizeWarnsOncePerColliderAtTheNextStep)
{
    // The record of messages already given outlasts a single collider, so it is emptied first; an
    // entry left from before could swallow the warning counted here.
    ClearLogMessageOnceSet();
    ConsoleCapture console;
    GameObject& shelf = Make("shelf");
    GameObject& crate = Make("crate", &shelf.GetTransform());
    // The negative y scale is enough by itself: the crate's box has a positive size in all the
    // calls below.
    crate.GetTransform().SetLocalScale(Vector3f(1, -1, 1));
    BoxCollider* box = AddBox(crate);
    ColliderShapeDescription d;
    ASSERT_TRUE(GetPhysicsInterface()->GetColliderShape(box, d));
    box->SetSize(Vector3f(2, 1, 1));
    // Nothing before the step; then the one warning with the path.
    EXPECT_EQ(console.Count("BoxColliders does not support"), 0u);
    manager->FixedUpdate();
    EXPECT_EQ(console.Count("BoxColliders does not support"), 1u) << console.Get();
    // The path runs from the root down to the collider's object, so the parent "shelf" must appear
    // in it.
    EXPECT_NE(console.Get().find(std::string(kNegativeWarning) + " Scene hierarchy path \"shelf/crate\""), std::string::npos) << console.Get();
    // Queued again, it is not said again.
    box->SetSize(Vector3f(3, 1, 1));
    manager->FixedUpdate();
    EXPECT_EQ(console.Count("BoxColliders does not support"), 1u);

    // Another collider has its own; a positive box none; one destroyed while
    // queued is passed over.
    GameObject& mirror = Make("mirror");
    mirror.GetTransform().SetLocalScale(Vector3f(-1, 1, 1));
    AddBox(mirror);
    AddBox(Make("plain"));
    GameObject& gone = Make("gone");
    BoxCollider* doomed = AddComponent<BoxCollider>(gone);
    doomed->SetSize(Vector3f(-1, 1, 1));
    // The negative size was set just before this, so the next step meets a collider that no longer
    // exists. It must drop it without a warning.
    DestroyObjectChecked(doomed);
    manager->FixedUpdate();
    // The capture still holds the crate's warning, so two means that one was added, for "mirror".
    EXPECT_EQ(console.Count("BoxColliders does not support"), 2u) << console.Get();
    EXPECT_EQ(console.Count("\"mirror\""), 1u);
    EXPECT_EQ(console.Count("\"plain\""), 0u);
    EXPECT_EQ(console.Count("\"gone\""), 0u);
}

TEST_F(BoxTest, AStoredBoxReadsBackAndIsHitWhereItWasPut)
{
    BoxCollider* source = AddBox(Make("source"));
    source->SetSize(Vector3f(2, 4, 6));
    source->SetCenter(Vector3f(0, 1, 0));
    source->SetIsTrigger(true);
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    testsupport::WriteObjectBytes(*source, tree, bytes, kSkipOwnerLinks);
    for (int kind : { 0, 2 })
    {
        SCOPED_TRACE(kind);
        // Kind 0 lands at x 10 and kind 2 at x 50, so the loaded boxes, 2 wide, overlap neither
        // each other nor the source at the origin.
        const float x = 10.0f + 20.0f * float(kind);
        GameObject& go = Make("loaded", nullptr, Vector3f(x, 0, 0));
        BoxCollider* loaded = AddBox(go);
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*loaded, bytes, kind, tree, kSkipOwnerLinks));
        loaded->Awake(kAwakeFromLoad);
        EXPECT_EQ(loaded->GetSize(), Vector3f(2, 4, 6));
        EXPECT_EQ(loaded->GetCenter(), Vector3f(0, 1, 0));
        EXPECT_TRUE(loaded->IsTrigger());
        EXPECT_TRUE(loaded->GetEnabled());
        // The top at y 1 + 2, the side at x + 1.
        RaycastHit hit{};
        ASSERT_TRUE(GetRaycastInterface()->Raycast(Ray3f{ Vector3f(x + 0.5f, 20, 0), Vector3f(0, -1, 0) }, 100.0f, -1, 2, hit));
        EXPECT_EQ(hit.collider, loaded);
        // The centre is at y 1 and half of the height 4 is 2, so the top is at 3 and a ray from 20
        // travels 17. The ray below, at 1.1 from the centre, passes the half width of 1.
        EXPECT_NEAR(hit.distance, 17.0f, 1e-3f);
        EXPECT_FALSE(GetRaycastInterface()->RaycastTest(Ray3f{ Vector3f(x + 1.1f, 20, 0), Vector3f(0, -1, 0) }, 100.0f, -1, 2));
    }
}

TEST_F(BoxTest, StoredNumbersThatAreNotFiniteAndDamagedBytesLeaveAUsableBox)
{
    GameObject& go = Make("box");
    BoxCollider* box = AddBox(go);
    box->SetSize(Vector3f(2, 2, 2));
    StoredBox stored;
    stored.size = Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, 1);
    stored.center = Vector3f(0, std::numeric_limits<float>::infinity(), 0);
    testsupport::ReadObjectThroughTypeTree(*box, stored);
    // One bad number rejects the whole vector: the stored y and z were a valid 1, yet the size
    // stays (2, 2, 2) and does not become (2, 1, 1).
    EXPECT_EQ(box->GetSize(), Vector3f(2, 2, 2));
    EXPECT_EQ(box->GetCenter(), Vector3f(0, 0, 0));

    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    testsupport::WriteObjectBytes(*box, tree, bytes, kSkipOwnerLinks);
    // The damaged copies go one after another into the same box, so what one read leaves is the
    // start of the next. The result of a read is ignored, as it may fail or succeed; what counts
    // is the state left behind.
    testsupport::ForEachDamagedCopy(bytes, "VR_PHYSICS_FUZZ_RUNS", 200, 3065, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind : { 0, 1, 2 })
            testsupport::ReadObjectStoredBytes(*box, damaged, kind, tree, kSkipOwnerLinks);
    });
    EXPECT_TRUE(KitConversions::IsFinite(box->GetSize()));
    EXPECT_TRUE(KitConversions::IsFinite(box->GetCenter()));
    // Builds the shape anew from whatever numbers the last read left, which shows that they can
    // still make a box.
    box->Recreate();
    EXPECT_NE(box->GetShape(), nullptr);
}
