// The 2D colliders: the shapes each makes (size, scale, offset, edge radius,
// the degenerate cases), the load-time clamps and the old field name, the
// fixtures' material and placement, and when a collider is rebuilt.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Physics2D/Box2D/CapsuleShape2D.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using namespace physics2dtest;

namespace
{
namespace collider_tests
{
// A circle collider as data of version 1 stored it.
struct OldCircle
{
    // The data goes under the circle collider's class name, so it can be read into a live
    // CircleCollider2D.
    static const char* GetTypeString() { return "CircleCollider2D"; }
    Vector2f centre{ 0.25f, -0.5f };
    float radius = 2;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version stamp is what marks this as old data: the centre is stored as "m_Center"
        // here, where StoredCollider uses "m_Offset" for the same value.
        transfer.SetVersion(1);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(centre, "m_Center");
    }
};

// Collider fields as any collider class stores them.
struct StoredCollider
{
    // Shared by all instances and empty until a test sets it, so it has to be given the target
    // collider's class name before each read. GetTypeString is static and can't look at an
    // instance.
    static inline const char* type = "";
    static const char* GetTypeString() { return type; }
    float density = 1;
    bool composite = true;
    // An infinite x with a zero y: one bad component is enough to test how loading treats a
    // non-finite offset.
    Vector2f offset{ std::numeric_limits<float>::infinity(), 0 };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(composite, "m_UsedByComposite");
        // The flag before this is a single byte, so the stream is aligned again before the floats
        // of the offset.
        transfer.Align();
        transfer.Transfer(offset, "m_Offset");
    }
};

// Reads the first fixture with an unchecked cast. Callers must know that the collider has a
// fixture and that its shape is a polygon, which is why the tests assert the fixture count before
// calling it.
const b2PolygonShape& Polygon(const Collider2D& c)
{
    return *static_cast<const b2PolygonShape*>(c.GetFixture(0)->GetShape());
}
} // namespace collider_tests
} // namespace

using namespace collider_tests;

// Starts from a default box on an object without a rigid body, so its fixture belongs to the
// shared ground body, then sets an edge radius and looks at the rebuilt shape.
TEST_F(Physics2DTest, BoxMakesOnePolygonWithTheSkinAndEdgeRadius)
{
    GameObject& go = Make("box");
    BoxCollider2D* box = AddComponent<BoxCollider2D>(go);
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    EXPECT_EQ(box->GetFixture(0)->GetBody(), GetPhysics2DGroundBody());
    const b2PolygonShape& shape = Polygon(*box);
    ASSERT_EQ(shape.m_count, 4);
    // Only the absolute values are compared, so the test doesn't depend on which corner the
    // polygon starts from or on its winding.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(std::fabs(shape.m_vertices[i].x), 0.5f);
        EXPECT_FLOAT_EQ(std::fabs(shape.m_vertices[i].y), 0.5f);
    }
    // The polygon's radius is just the skin of 0.01 while the edge radius is zero. The area below
    // stays at 1 x 1, without that skin.
    EXPECT_FLOAT_EQ(shape.m_radius, 0.01f);
    EXPECT_FLOAT_EQ(box->GetShapeArea(), 1.0f);
    // No material anywhere: the defaults.
    EXPECT_FLOAT_EQ(box->GetFixture(0)->GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(box->GetFixture(0)->GetRestitution(), 0.0f);
    // The fixture's user data leads back to its collider, so code that is handed a fixture can
    // find the component it belongs to.
    EXPECT_EQ(box->GetFixture(0)->GetUserData().pointer, reinterpret_cast<uintptr_t>(box));

    // From here on the shape is fetched again through Polygon. The reference taken above may point
    // into a fixture that this setter has replaced.
    box->SetEdgeRadius(0.2f);
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    // The edge radius is added to the skin: 0.2 + 0.01 = 0.21.
    EXPECT_FLOAT_EQ(Polygon(*box).m_radius, 0.21f);
    EXPECT_NE(dynamic_cast<const RoundedPolygonShape2D*>(box->GetFixture(0)->GetShape()), nullptr);
    EXPECT_TRUE(box->OverlapPoint(Vector2f(0.45f, 0.45f)));
    // The point test ignores the radius. 0.6 is within 0.5 + 0.21 = 0.71 of the centre but beyond
    // the polygon's own side at 0.5, so it does not overlap.
    EXPECT_FALSE(box->OverlapPoint(Vector2f(0.6f, 0)));
}

TEST_F(Physics2DTest, ShapesFollowTheTransformAndDegenerateOnesAreNotMade)
{
    GameObject& flat = Make("flat");
    // With x scaled to zero the left and right corners fall together at (0, 0.5) and (0, -0.5),
    // which is too few points for a polygon.
    flat.GetTransform().SetLocalScale(Vector3f(0, 1, 1));
    EXPECT_EQ(AddComponent<BoxCollider2D>(flat)->GetFixtureCount(), 0u) << "the welded corners leave two points";

    GameObject& moved = Make("moved", nullptr, Vector3f(3, 4, 0));
    moved.GetTransform().SetLocalScale(Vector3f(2, 1, 1));
    BoxCollider2D* box = AddComponent<BoxCollider2D>(moved);
    // The offset is in local units and gets scaled with the object: 1 x 2 = 2, which puts the
    // centre at x 3 + 2 = 5.
    box->SetOffset(Vector2f(1, 0));
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    b2AABB bounds;
    // An identity transform is enough, because a collider on the ground body has its world
    // position built into the shape's vertices.
    box->GetFixture(0)->GetShape()->ComputeAABB(&bounds, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
    // Centre 5, less the scaled half width 1, less the skin gives 3.99. The upper y is 4 plus the
    // unscaled half height 0.5 plus the skin.
    EXPECT_NEAR(bounds.lowerBound.x, 3 + 2 - 1 - 0.01f, 1e-5f);
    EXPECT_NEAR(bounds.upperBound.y, 4.5f + 0.01f, 1e-5f);
}

TEST_F(Physics2DTest, CapsuleKeepsItsLengthAndBecomesANearCircleWhenShort)
{
    struct Case
    {
        Vector2f size;
        int32_t direction;
        bool made;
        float radius;
        b2Vec2 centre1, centre2;
    };
    // The radius is half the size across the direction, and each centre lies half the length minus
    // the radius from the middle: for 1 x 3 vertical, 1.5 - 0.5 = 1. For 2 x 1 vertical that would
    // be 0.5 - 1, below zero, so the centres are held 0.0001 apart instead. The last case is too
    // thin and makes no fixture.
    const Case cases[] = {
        { { 1, 3 }, CapsuleCollider2D::kVertical, true, 0.5f, { 0, -1 }, { 0, 1 } },
        { { 2, 1 }, CapsuleCollider2D::kVertical, true, 1.0f, { 0, -0.00005f }, { 0, 0.00005f } },
        { { 3, 1 }, CapsuleCollider2D::kHorizontal, true, 0.5f, { -1, 0 }, { 1, 0 } },
        { { 0.004f, 3 }, CapsuleCollider2D::kVertical, false, 0, {}, {} },
    };
    for (const Case& c : cases)
    {
        GameObject& go = Make("capsule");
        CapsuleCollider2D* capsule = AddComponent<CapsuleCollider2D>(go);
        capsule->SetDirection(c.direction);
        capsule->SetSize(c.size);
        ASSERT_EQ(capsule->GetFixtureCount(), c.made ? 1u : 0u) << c.size.x << " x " << c.size.y;
        if (!c.made)
            continue;
        // The checked cast proves that the short case is still a capsule and not a circle shape.
        const auto* shape = dynamic_cast<const CapsuleShape2D*>(capsule->GetFixture(0)->GetShape());
        ASSERT_NE(shape, nullptr);
        EXPECT_FLOAT_EQ(shape->m_radius, c.radius);
        // The absolute tolerance is far below the 0.00005 of the short capsule, so two centres
        // that had merged into one would fail in y.
        EXPECT_NEAR(shape->GetCentre1().x, c.centre1.x, 1e-6f);
        EXPECT_NEAR(shape->GetCentre1().y, c.centre1.y, 1e-6f);
        EXPECT_NEAR(shape->GetCentre2().x, c.centre2.x, 1e-6f);
        EXPECT_NEAR(shape->GetCentre2().y, c.centre2.y, 1e-6f);
        EXPECT_NEAR(capsule->GetShapeArea(), shape->ComputeArea(), 1e-6f);
    }
}

TEST_F(Physics2DTest, CircleRadiusTakesTheLargerScale)
{
    GameObject& go = Make("circle");
    // The sign of the scale must not matter: the larger of |2| and |-3| is 3, and the default
    // radius 0.5 x 3 gives 1.5.
    go.GetTransform().SetLocalScale(Vector3f(2, -3, 1));
    CircleCollider2D* circle = AddComponent<CircleCollider2D>(go);
    ASSERT_EQ(circle->GetFixtureCount(), 1u);
    EXPECT_FLOAT_EQ(circle->GetFixture(0)->GetShape()->m_radius, 1.5f);
}

TEST_F(Physics2DTest, LoadingClampsTheColliderFields)
{
    GameObject& go = Make("clamped");
    Collider2D* colliders[] = { AddComponent<BoxCollider2D>(go), AddComponent<CapsuleCollider2D>(go), AddComponent<CircleCollider2D>(go) };
    struct Case
    {
        float density, want;
    };
    // The density is held between 0 and 1e6: -3 becomes 0, 2e6 becomes 1e6, and 0.5 passes
    // unchanged. Each of the three collider classes must give the same results.
    for (Collider2D* collider : colliders)
        for (const Case& c : { Case{ -3, 0 }, Case{ 2e6f, 1e6f }, Case{ 0.5f, 0.5f } })
        {
            StoredCollider stored;
            // This sets the static name for the read that follows. Taking it from the collider's
            // own type record lets one stored struct serve all three classes.
            stored.type = collider->GetTypeRecord()->className;
            stored.density = c.density;
            testsupport::ReadObjectThroughTypeTree(*collider, stored);
            // The values are judged only after the read and the consistency check together.
            collider->CheckConsistency();
            EXPECT_FLOAT_EQ(collider->GetDensity(), c.want);
            // The infinite x does not survive loading: the offset ends up as zero.
            EXPECT_EQ(collider->GetOffset(), Vector2f(0, 0));
            // Only the box's shapes can be merged: the others drop the flag.
            EXPECT_EQ(collider->IsUsedByComposite(), collider->CompositeSupport() == 1);
        }
}

TEST_F(Physics2DTest, OldCircleDataTakesItsOffsetFromTheCentre)
{
    GameObject& go = Make("old");
    CircleCollider2D* circle = AddComponent<CircleCollider2D>(go);
    OldCircle old;
    // The type tree describes the old layout, so the fields are matched by name and version and
    // not by today's order.
    testsupport::ReadObjectThroughTypeTree(*circle, old);
    EXPECT_EQ(circle->GetOffset(), Vector2f(0.25f, -0.5f));
    EXPECT_FLOAT_EQ(circle->GetRadius(), 2.0f);
    old.centre = Vector2f(std::numeric_limits<float>::quiet_NaN(), 1);
    testsupport::ReadObjectThroughTypeTree(*circle, old);
    // A NaN in x drops the whole offset: y was a valid 1 and still comes back as 0. No
    // CheckConsistency call is needed for this.
    EXPECT_EQ(circle->GetOffset(), Vector2f(0, 0));
}

TEST_F(Physics2DTest, StoredCollidersRoundTripAndSurviveDamage)
{
    GameObject& go = Make("stored");
    BoxCollider2D* box = AddComponent<BoxCollider2D>(go);
    box->SetSize(Vector2f(2, 3));
    box->SetEdgeRadius(0.25f);
    // Values given to the tiling property here make the SameTiling check after the read
    // meaningful.
    box->m_SpriteTilingProperty.drawMode = 2;
    box->m_SpriteTilingProperty.adaptiveModeThreshold = 0.5f;
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    // The same skip flag goes to this write and to every read below, so both sides agree on which
    // fields are in the bytes. The copy sits on another object and keeps its own owner.
    testsupport::WriteObjectBytes(*box, tree, bytes, kSkipOwnerLinks);
    GameObject& other = Make("other");
    BoxCollider2D* copy = AddComponent<BoxCollider2D>(other);
    ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*copy, bytes, 2, tree, kSkipOwnerLinks));
    EXPECT_EQ(copy->GetSize(), Vector2f(2, 3));
    EXPECT_FLOAT_EQ(copy->GetEdgeRadius(), 0.25f);
    EXPECT_TRUE(ColliderTilingExtension::SameTiling(copy->m_SpriteTilingProperty, box->m_SpriteTilingProperty));
    // One copy takes every damaged read in turn, so whatever one read leaves behind is there for
    // the next. The read's result is ignored, since it may rightly fail on such bytes; the
    // collider must still come through CheckConsistency.
    testsupport::ForEachDamagedCopy(bytes, "VR_PHYSICS2D_FUZZ_RUNS", 200, 2765, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind : { 0, 2 })
        {
            testsupport::ReadObjectStoredBytes(*copy, damaged, kind, tree, kSkipOwnerLinks);
            copy->CheckConsistency();
        }
    });
    // Whatever the last damaged bytes held, the width is still at least the smallest size. A NaN
    // would fail this comparison too.
    EXPECT_GE(copy->GetSize().x, 0.0001f);
}

TEST_F(Physics2DTest, OnlyAChangedTilingPropertyRebuildsTheBox)
{
    GameObject& go = Make("tiled");
    BoxCollider2D* box = AddComponent<BoxCollider2D>(go);
    // A copy is edited and sent with the message, so the box can compare it with the property it
    // still holds.
    SpriteTilingProperty property = box->m_SpriteTilingProperty;
    // The counter is static and runs on across colliders and tests, so the tests compare
    // differences and never its absolute value.
    const uint64_t before = Collider2D::GetFixturesCreated();
    // A change of 5e-7 is within the comparison's tolerance, so the property counts as the same
    // and the fixture is left alone.
    property.adaptiveModeThreshold += 5e-7f;
    go.SendMessage(kOnSpriteTilingPropertyChange, MessageData::FromObject(&property));
    EXPECT_EQ(Collider2D::GetFixturesCreated(), before);
    property.drawMode = 1;
    go.SendMessage(kOnSpriteTilingPropertyChange, MessageData::FromObject(&property));
    // A new draw mode is a real change and costs exactly one new fixture; the box then holds the
    // new mode.
    EXPECT_EQ(Collider2D::GetFixturesCreated(), before + 1);
    EXPECT_EQ(box->m_SpriteTilingProperty.drawMode, 1);
}

TEST_F(Physics2DTest, CollidersOnABodyRebuildWhenScaledNotWhenMoved)
{
    GameObject& go = Make("body", nullptr, Vector3f(1, 2, 0));
    Rigidbody2DMotionState& body = AddBody(go);
    BoxCollider2D* box = AddComponent<BoxCollider2D>(go);
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    EXPECT_EQ(box->GetFixture(0)->GetBody(), body.body);
    EXPECT_FLOAT_EQ(std::fabs(Polygon(*box).m_vertices[0].x), 0.5f) << "built in the body's frame";
    EXPECT_EQ(box->GetAttachedRigidbody(false), body.owner);
    EXPECT_FLOAT_EQ(body.body->GetMass(), 1.0f) << "density 1 without automatic mass";

    const uint64_t before = Collider2D::GetFixturesCreated();
    go.GetTransform().SetPosition(Vector3f(5, 5, 0));
    // Sine and cosine of the half angle 0.3 make a turn of 0.6 radians about z. Neither this nor
    // the move changes the shape relative to the body, so no fixture is made.
    go.GetTransform().SetRotation(Quaternionf(0, 0, std::sin(0.3f), std::cos(0.3f)));
    EXPECT_EQ(Collider2D::GetFixturesCreated(), before);
    // The scale is built into the vertices, so the body can't follow it by moving: the box is
    // rebuilt once and its half width goes from 0.5 to 1.
    go.GetTransform().SetLocalScale(Vector3f(2, 2, 1));
    EXPECT_EQ(Collider2D::GetFixturesCreated(), before + 1);
    EXPECT_FLOAT_EQ(std::fabs(Polygon(*box).m_vertices[0].x), 1.0f);

    // A child collider moves relative to its body: rebuilt; the parent moving is not.
    GameObject& child = Make("child", &go.GetTransform(), Vector3f(6, 5, 0));
    CircleCollider2D* circle = AddComponent<CircleCollider2D>(child);
    EXPECT_EQ(circle->GetFixture(0)->GetBody(), body.body);
    const uint64_t withChild = Collider2D::GetFixturesCreated();
    go.GetTransform().SetPosition(Vector3f(0, 0, 0));
    // At this distance floats are coarse, and a child's position worked out relative to the body
    // can differ by rounding alone. That must not be taken for a real move.
    go.GetTransform().SetPosition(Vector3f(5000.3f, -3000.7f, 0));
    EXPECT_EQ(Collider2D::GetFixturesCreated(), withChild) << "far from the origin too";
    child.GetTransform().SetLocalPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(Collider2D::GetFixturesCreated(), withChild + 1);
}

TEST_F(Physics2DTest, GroundCollidersRebuildWhenMovedAndDisablingRemovesFixtures)
{
    GameObject& go = Make("ground");
    CapsuleCollider2D* capsule = AddComponent<CapsuleCollider2D>(go);
    const uint64_t before = Collider2D::GetFixturesCreated();
    // The ground body does not move with the object, so a new position means new vertices and one
    // new fixture.
    go.GetTransform().SetPosition(Vector3f(2, 0, 0));
    EXPECT_EQ(Collider2D::GetFixturesCreated(), before + 1);
    // The point lies just under the capsule's top at its new place, x 2, which shows that the
    // rebuilt shape moved along.
    EXPECT_TRUE(capsule->OverlapPoint(Vector2f(2, 0.45f)));
    capsule->SetEnabled(false);
    EXPECT_EQ(capsule->GetFixtureCount(), 0u);
    // The ground body is shared, so an empty list shows that the fixture really left the body and
    // not just the collider's own list.
    EXPECT_EQ(GetPhysics2DGroundBody()->GetFixtureList(), nullptr);
    capsule->SetEnabled(true);
    EXPECT_EQ(capsule->GetFixtureCount(), 1u);
    // The component is still enabled here; deactivating its object is enough to take the fixture
    // away.
    go.Deactivate(kNormalDeactivate);
    EXPECT_EQ(capsule->GetFixtureCount(), 0u);
}

TEST_F(Physics2DTest, ReparentingMovesTheFixturesToTheNewBody)
{
    GameObject& first = Make("first");
    GameObject& second = Make("second", nullptr, Vector3f(10, 0, 0));
    Rigidbody2DMotionState& a = AddBody(first);
    Rigidbody2DMotionState& b = AddBody(second);
    // The child has no rigid body of its own, so its collider attaches to the one on its parent.
    GameObject& child = Make("child", &first.GetTransform());
    CircleCollider2D* circle = AddComponent<CircleCollider2D>(child);
    ASSERT_EQ(circle->GetFixture(0)->GetBody(), a.body);
    child.GetTransform().SetParent(&second.GetTransform());
    ASSERT_EQ(circle->GetFixtureCount(), 1u);
    EXPECT_EQ(circle->GetFixture(0)->GetBody(), b.body);
    // The old body must be left without the fixture, or the circle would collide in two places.
    EXPECT_EQ(a.body->GetFixtureList(), nullptr);
    // With no body above it the collider lands on the ground body.
    child.GetTransform().SetParent(nullptr);
    // The child no longer goes away with a parent, so it has to be added by hand to the list of
    // objects the test has made.
    made.push_back(&child);
    ASSERT_EQ(circle->GetFixtureCount(), 1u);
    EXPECT_EQ(circle->GetFixture(0)->GetBody(), GetPhysics2DGroundBody());
}
