// The 2D rigid body: its load-time clamps and old fields, the stored record
// under damage, the setters' clamps and the auto-mass warning, our mass rules,
// the constraint joints, the kinematic moves and what happens to the colliders
// when the body goes.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using namespace physics2dtest;

namespace
{
namespace rigidbody_tests
{
// A body as data of an older version stored it.
struct OldBody
{
    // Gives the record the type name of the real class, while its fields are just the flags old
    // data held.
    static const char* GetTypeString() { return "Rigidbody2D"; }
    int version = 1;
    bool kinematic = true;
    bool fixedAngle = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is taken from the field and not fixed in code, so one struct can pose as
        // version 1 or version 3 data.
        transfer.SetVersion(version);
        transfer.Transfer(kinematic, "m_IsKinematic");
        transfer.Transfer(fixedAngle, "m_FixedAngle");
    }
};

// A collider's trigger flag alone, read by name into any collider.
struct TriggerFlag
{
    // Shared by all instances and read through GetTypeString, so a test has to set it to the class
    // of its target collider before reading the flag into it.
    static inline const char* type = "";
    static const char* GetTypeString() { return type; }
    bool trigger = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // With this single field in the record, the read brings in no other value of the collider.
        transfer.Transfer(trigger, "m_IsTrigger");
    }
};

// Converts radians to degrees without wrapping. Box2D keeps counting past a half turn, so a body
// turned from 170 by 20 degrees gives 190 here and not -170.
float Degrees(const b2Body* body)
{
    return body->GetAngle() * 57.29578f;
}
} // namespace rigidbody_tests
} // namespace

using namespace rigidbody_tests;

class Rigidbody2DTest : public Physics2DTest
{
protected:
    Rigidbody2D& Body(GameObject& go, int32_t type = Rigidbody2DMotionState::kDynamic)
    {
        // AddBody hands back the motion state, and its owner pointer leads to the component. The
        // body starts with gravity scale 0, so a test that needs a fall has to set the scale
        // itself.
        Rigidbody2DMotionState& state = AddBody(go, type);
        return *state.owner;
    }
};

TEST_F(Rigidbody2DTest, LoadingClampsEveryStoredField)
{
    GameObject& go = Make("clamps");
    Rigidbody2D& body = Body(go);
    // A reference to the live state: the writes below go past the setters and their clamps, as
    // loaded data would, which leaves CheckConsistency alone to repair them.
    Rigidbody2DMotionState& s = body.GetMotionState();
    // The body types end at 2, so 3 is the first value out of range. It falls back to dynamic and
    // not to the nearest valid type, which would be static.
    s.bodyType = 3;
    s.sleepingMode = 5;
    s.interpolate = 3;
    s.collisionDetection = 2;
    s.linearDrag = -1;
    // Drag is held between 0 and 1e6: the linear -1 above comes back as 0 and this 2e6 as 1e6.
    s.angularDrag = 2e6f;
    // An ordinary pair of range comparisons lets NaN through, since each comparison with it is
    // false, so this case needs its own check.
    s.gravityScale = std::numeric_limits<float>::quiet_NaN();
    body.CheckConsistency();
    EXPECT_EQ(s.bodyType, Rigidbody2DMotionState::kDynamic);
    EXPECT_EQ(s.sleepingMode, 1);
    EXPECT_EQ(s.interpolate, Rigidbody2DMotionState::kNone);
    EXPECT_EQ(s.collisionDetection, 0);
    EXPECT_EQ(s.linearDrag, 0.0f);
    EXPECT_EQ(s.angularDrag, 1e6f);
    EXPECT_TRUE(std::isfinite(s.gravityScale));
    // The highest valid values have to pass unchanged; a check that is off by one would reset them
    // too.
    s.bodyType = 2;
    s.sleepingMode = 2;
    body.CheckConsistency();
    EXPECT_EQ(s.bodyType, Rigidbody2DMotionState::kStatic);
    EXPECT_EQ(s.sleepingMode, 2);
}

TEST_F(Rigidbody2DTest, OldDataBecomesBodyTypeAndRotationConstraint)
{
    struct Case
    {
        int version;
        bool kinematic, fixedAngle;
        int32_t bodyType, constraints;
    };
    // Each row gives the stored version and flags, then the body type and constraints expected
    // after the read. In the first row both flags are set, giving a kinematic body with frozen
    // rotation.
    const Case cases[] = {
        { 1, true, true, Rigidbody2DMotionState::kKinematic, Rigidbody2D::kFreezeRotation },
        { 1, false, false, Rigidbody2DMotionState::kDynamic, 0 },
        // Version 3 had no fixed-angle flag any more: the constraints stay.
        { 3, true, false, Rigidbody2DMotionState::kKinematic, Rigidbody2D::kFreezePositionX },
    };
    for (const Case& c : cases)
    {
        GameObject& go = Make("old");
        Rigidbody2D* body = AddComponent<Rigidbody2D>(go);
        // The old record has no constraints field, so the value set here is what the read starts
        // from. For version 3 it has to survive, although the record still carries a false
        // fixed-angle flag.
        body->GetMotionState().constraints = c.version == 3 ? Rigidbody2D::kFreezePositionX : 0;
        OldBody old;
        old.version = c.version;
        old.kinematic = c.kinematic;
        old.fixedAngle = c.fixedAngle;
        testsupport::ReadObjectThroughTypeTree(*body, old);
        EXPECT_EQ(body->GetBodyType(), c.bodyType) << c.version;
        EXPECT_EQ(body->GetConstraints(), c.constraints) << c.version;
    }
}

TEST_F(Rigidbody2DTest, StoredBodiesRoundTripAndSurviveDamage)
{
    GameObject& go = Make("stored");
    Rigidbody2D& body = Body(go, Rigidbody2DMotionState::kKinematic);
    body.SetMass(3);
    body.SetGravityScale(-2);
    body.SetSleepMode(2);
    body.SetConstraints(Rigidbody2D::kFreezePositionY);
    body.SetUseFullKinematicContacts(true);
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    // The reads below pass the same flag as this write, so both sides agree on which fields the
    // bytes hold.
    testsupport::WriteObjectBytes(body, tree, bytes, kSkipOwnerLinks);
    GameObject& other = Make("other");
    other.Deactivate(kNormalDeactivate);
    Rigidbody2D* copy = AddComponent<Rigidbody2D>(other);
    // Both kinds have to read the intact bytes successfully and give the same values. Kind 1 is
    // tried with the damaged copies alone.
    for (int kind : { 0, 2 })
    {
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*copy, bytes, kind, tree, kSkipOwnerLinks));
        EXPECT_EQ(copy->GetBodyType(), Rigidbody2DMotionState::kKinematic);
        EXPECT_EQ(copy->GetMass(), 3.0f);
        EXPECT_EQ(copy->GetGravityScale(), -2.0f);
        EXPECT_EQ(copy->GetSleepMode(), 2);
        EXPECT_EQ(copy->GetConstraints(), Rigidbody2D::kFreezePositionY);
        EXPECT_TRUE(copy->GetUseFullKinematicContacts());
    }
    // The same component takes one damaged copy after another, so each read starts from whatever
    // the previous one left. A failed ASSERT in the lambda leaves that call and not the whole
    // test.
    testsupport::ForEachDamagedCopy(bytes, "VR_PHYSICS2D_FUZZ_RUNS", 200, 3355, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind : { 0, 1, 2 })
        {
            // The result is ignored on purpose: a damaged record may be refused or partly read.
            // What counts is that the consistency check afterwards gives a usable body.
            testsupport::ReadObjectStoredBytes(*copy, damaged, kind, tree, kSkipOwnerLinks);
            copy->CheckConsistency();
            // This also catches a NaN mass, because a comparison with NaN is false.
            ASSERT_GE(copy->GetMass(), 0.0001f);
            // The cast turns a negative type into a huge number, so one comparison checks both
            // ends of the range 0 to 2.
            ASSERT_LE(uint32_t(copy->GetBodyType()), 2u);
        }
    });
}

TEST_F(Rigidbody2DTest, MassIsClampedAndRefusedUnderAutoMass)
{
    GameObject& go = Make("mass");
    Rigidbody2D& body = Body(go);
    BoxCollider2D* box = AddComponent<BoxCollider2D>(go);
    // The area is 2, which makes the automatic mass below easy to tell from the 7 that is set
    // last.
    box->SetSize(Vector2f(2, 1));
    // Zero and negative masses rise to 0.0001, 2e6 drops to 1e6, and 7 lies in range and stays.
    const struct
    {
        float set, expected;
    } cases[] = { { 0, 0.0001f }, { -5, 0.0001f }, { 2e6f, 1e6f }, { 7, 7 } };
    for (const auto& c : cases)
    {
        body.SetMass(c.set);
        EXPECT_EQ(body.GetMass(), c.expected) << c.set;
        // The component's value and the Box2D body's mass are stored apart, so the clamped mass
        // has to show in both.
        EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), c.expected) << c.set;
    }
    body.SetUseAutoMass(true);
    const float computed = body.GetMass();
    // The mass now comes from the collider: about 2 for the 2 by 1 box, no longer the 7 set
    // before.
    EXPECT_NEAR(computed, 2.0f, 0.05f);
    // Created just before the refused call, so the count below covers that call alone.
    ConsoleCapture console;
    body.SetMass(5);
    EXPECT_EQ(console.Count("Mass cannot be set on the rigid-body when it is using auto-mass."), 1u);
    // Exact equality is right here, as a refused call must leave the number untouched and not
    // compute it again.
    EXPECT_EQ(body.GetMass(), computed);
}

TEST_F(Rigidbody2DTest, MassRulesScaleTheInertiaAndSkipTriggers)
{
    GameObject& go = Make("inertia");
    Rigidbody2D& body = Body(go);
    BoxCollider2D* box = AddComponent<BoxCollider2D>(go);
    box->SetSize(Vector2f(1, 1));
    // A child without a body of its own, so its circle belongs to the parent's body. If it counted
    // towards the mass, the centre would shift towards x 5.
    GameObject& sensor = Make("sensor", &go.GetTransform(), Vector3f(5, 0, 0));
    CircleCollider2D* trigger = AddComponent<CircleCollider2D>(sensor);
    TriggerFlag flag;
    // Has to come before the read, which takes the type name from this static.
    TriggerFlag::type = "CircleCollider2D";
    testsupport::ReadObjectThroughTypeTree(*trigger, flag);
    ASSERT_TRUE(trigger->IsTrigger());
    // The flag is already set at this point; the fixtures are made again so that they and the
    // body's mass follow it.
    trigger->Recreate();
    body.SetMass(3);
    b2MassData box1;
    // The fixture's own mass and inertia are the yardstick. At density 1 a unit box has mass 1 and
    // inertia 1/6, so a body mass of 3 should give 0.5.
    box->GetFixture(0)->GetMassData(&box1);
    // The trigger far out moves neither the centre nor the inertia.
    EXPECT_NEAR(body.GetBody()->GetLocalCenter().x, 0.0f, 1e-5f);
    EXPECT_NEAR(body.GetBody()->GetInertia(), box1.I * 3.0f / box1.mass, 1e-4f);
    body.SetConstraints(Rigidbody2D::kFreezeRotation);
    // Zero inertia is how Box2D represents a body that cannot turn; the mass of 3 has to stay,
    // since the body can still be pushed.
    EXPECT_EQ(body.GetBody()->GetInertia(), 0.0f);
    EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 3.0f);
}

TEST_F(Rigidbody2DTest, FrozenXHoldsWhileTheBodyFallsAndTurns)
{
    GameObject& go = Make("frozen", nullptr, Vector3f(1, 4, 0));
    Rigidbody2D& body = Body(go);
    AddComponent<BoxCollider2D>(go);
    // Undoes the zero gravity scale from the helper, because the body has to fall here.
    body.SetGravityScale(1);
    body.SetConstraints(Rigidbody2D::kFreezePositionX);
    // Index 0 is the joint for x and index 1 the one for y, so freezing x alone must leave the
    // second empty.
    ASSERT_NE(body.GetConstraintJoint(0), nullptr);
    EXPECT_EQ(body.GetConstraintJoint(1), nullptr);
    // A sideways push that the joint has to cancel. Without it, 30 steps of 0.02 s at speed 3
    // would carry the body 1.8 units along x.
    body.GetBody()->SetLinearVelocity(b2Vec2(3, 0));
    // At 2 radians per second the 0.6 s of the loop give about 1.2 radians, well over the 0.5
    // asked for below, so a joint that also held the rotation would show.
    body.GetBody()->SetAngularVelocity(2);
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_NEAR(body.GetBody()->GetPosition().x, 1.0f, 1e-3f);
    EXPECT_LT(body.GetBody()->GetPosition().y, 3.0f);
    EXPECT_GT(std::fabs(body.GetBody()->GetAngle()), 0.5f);
    EXPECT_NEAR(go.GetTransform().GetPosition().x, 1.0f, 1e-3f);

    // A static body gets no joint; back to dynamic, the joint returns.
    body.SetBodyType(Rigidbody2DMotionState::kStatic);
    // The constraint itself stays set while the joint is gone, which is why the switch back to
    // dynamic can bring the joint back without a new SetConstraints call.
    EXPECT_EQ(body.GetConstraintJoint(0), nullptr);
    body.SetBodyType(Rigidbody2DMotionState::kDynamic);
    EXPECT_NE(body.GetConstraintJoint(0), nullptr);
    // A kinematic body made with the constraint gets its joint too.
    GameObject& mover = Make("mover");
    // Deactivated first, so that type and constraint are in place before Activate makes the body.
    // This tests the joint made along with the body, where the lines above test the setters.
    mover.Deactivate(kNormalDeactivate);
    Rigidbody2D* kinematic = AddComponent<Rigidbody2D>(mover);
    kinematic->GetMotionState().bodyType = Rigidbody2DMotionState::kKinematic;
    kinematic->GetMotionState().constraints = Rigidbody2D::kFreezePositionY;
    mover.Activate();
    ASSERT_NE(kinematic->GetBody(), nullptr);
    EXPECT_NE(kinematic->GetConstraintJoint(1), nullptr);
}

TEST_F(Rigidbody2DTest, MoveRotationTurnsTheShortWay)
{
    GameObject& go = Make("turn");
    Rigidbody2D& body = Body(go, Rigidbody2DMotionState::kKinematic);
    // From 170 to -170 degrees the plain difference is -340. Brought into the half-turn range it
    // is +20, so the body should turn forwards across 180.
    body.GetBody()->SetTransform(b2Vec2(0, 0), 170.0f / 57.29578f);
    body.MoveRotation(-170);
    // The move is carried out as an angular velocity; times the step of 0.02 s it gives back the
    // turn of 20 degrees.
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity() * 0.02f * 57.29578f, 20.0f, 1e-3f);
    Step();
    // The angle runs on to 190, the same direction as -170, because the body passed 180 and was
    // not set to the target.
    EXPECT_NEAR(Degrees(body.GetBody()), 190.0f, 1e-2f);
    // The move lasted one step.
    EXPECT_EQ(body.GetBody()->GetAngularVelocity(), 0.0f);
    EXPECT_FALSE(body.GetMotionState().moveRotationActive);
}

TEST_F(Rigidbody2DTest, OfTwoMovePositionCallsTheSecondWinsAndTheFirstVelocityReturns)
{
    GameObject& go = Make("move");
    Rigidbody2D& body = Body(go);
    // This is the velocity that has to be back once the move is over.
    body.GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    // Within the library's largest translation of a step (2).
    body.MovePosition(Vector2f(0.5f, 1.5f));
    // The distance is about 1.8, just under the limit of 2. The second call must not take the
    // velocity of the first move for the body's own, or that one would be restored after the step.
    body.MovePosition(Vector2f(1.5f, -1));
    EXPECT_EQ(body.GetMotionState().savedVelocity, Vector2f(1, 0));
    // While a move is pending, the manager reports the saved velocity and not the one that drives
    // the body to its target.
    EXPECT_EQ(manager->GetRigidbodyVelocity(body), Vector2f(1, 0));
    Step();
    EXPECT_NEAR(body.GetPosition().x, 1.5f, 1e-4f);
    EXPECT_NEAR(body.GetPosition().y, -1.0f, 1e-4f);
    EXPECT_NEAR(go.GetTransform().GetPosition().x, 1.5f, 1e-4f);
    const b2Vec2 v = body.GetBody()->GetLinearVelocity();
    // The driving velocity of the move is gone after one step and the saved one is in place again.
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_EQ(body.GetBody()->GetLinearDamping(), 0.0f);
}

TEST_F(Rigidbody2DTest, NonFiniteMovesAndMovesOfStaticBodiesAreRefused)
{
    GameObject& go = Make("refuse");
    Rigidbody2D& body = Body(go);
    ConsoleCapture console;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN in x and infinity in y are tried in separate calls, so each component has to be checked.
    body.MovePosition(Vector2f(nan, 0));
    body.MovePosition(Vector2f(0, std::numeric_limits<float>::infinity()));
    body.MoveRotation(nan);
    EXPECT_FALSE(body.GetMotionState().movePositionActive);
    EXPECT_FALSE(body.GetMotionState().moveRotationActive);
    Step();
    // Exact zero is expected: nothing was pending and gravity is off, so the step has no reason to
    // move the body.
    EXPECT_EQ(body.GetPosition(), Vector2f(0, 0));
    EXPECT_TRUE(std::isfinite(body.GetRotation()));

    body.SetBodyType(Rigidbody2DMotionState::kStatic);
    // The targets are finite this time, so it is the static type that gets these calls refused.
    // The capture has run since the start, so a count of 1 also shows that the non-finite calls
    // did not log this message.
    body.MovePosition(Vector2f(1, 1));
    body.MoveRotation(10);
    EXPECT_EQ(console.Count("Cannot use 'MovePosition' on a static body."), 1u);
    EXPECT_EQ(console.Count("Cannot use 'MoveRotation' on a static body."), 1u);
    EXPECT_FALSE(body.GetMotionState().movePositionActive);
}

TEST_F(Rigidbody2DTest, ARemovedBodysCollidersMoveToTheNextBodyOrTheGround)
{
    GameObject& root = Make("root");
    Rigidbody2D& outer = Body(root);
    GameObject& child = Make("child", &root.GetTransform(), Vector3f(2, 0, 0));
    Rigidbody2D& inner = Body(child);
    BoxCollider2D* box = AddComponent<BoxCollider2D>(child);
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    // Both the child and its parent have a body; the collider goes to the nearest one.
    EXPECT_EQ(box->GetFixture(0)->GetBody(), inner.GetBody());

    // Destroys the component and leaves its game object and box alive, so the box has to find a
    // new body further up.
    DestroyObjectChecked(&inner);
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    EXPECT_EQ(box->GetFixture(0)->GetBody(), outer.GetBody());
    EXPECT_EQ(box->GetAttachedRigidbody(false), &outer);

    DestroyObjectChecked(&outer);
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    // With no rigid body left above it, the box falls back to the shared ground body and keeps its
    // one fixture.
    EXPECT_EQ(box->GetFixture(0)->GetBody(), GetPhysics2DGroundBody());
    // The one body left is the ground body, so both components took theirs out of the world.
    EXPECT_EQ(World().GetBodyCount(), 1);
    EXPECT_EQ(World().GetJointCount(), 0);
}

TEST_F(Rigidbody2DTest, SettingsReachTheBody)
{
    GameObject& go = Make("settings");
    Rigidbody2D& body = Body(go);
    // Mode 0 forbids sleep altogether, while mode 1 lets the explicit request below put the body
    // to sleep.
    body.SetSleepMode(0);
    EXPECT_FALSE(body.GetBody()->IsSleepingAllowed());
    EXPECT_TRUE(body.GetBody()->IsAwake());
    body.SetSleepMode(1);
    body.SetSleeping(true);
    EXPECT_FALSE(body.GetBody()->IsAwake());
    EXPECT_TRUE(IsRigidbodySleeping(body));
    // Checks two things at once: the value is clamped to 1e6, and the change wakes the body that
    // was just put to sleep.
    body.SetGravityScale(3e6f);
    EXPECT_EQ(body.GetBody()->GetGravityScale(), 1e6f);
    EXPECT_TRUE(body.GetBody()->IsAwake());
    body.SetBodyType(Rigidbody2DMotionState::kKinematic);
    EXPECT_EQ(body.GetBody()->GetType(), b2_kinematicBody);
    // Box2D gives a body that is not dynamic no mass, whatever the component stores.
    EXPECT_EQ(body.GetBody()->GetMass(), 0.0f);
}

TEST_F(Rigidbody2DTest, ATinyMoveOfAnInterpolatedBodyIsNoTeleport)
{
    GameObject& go = Make("tiny", nullptr, Vector3f(1, 1, 0));
    Rigidbody2D& body = Body(go);
    body.SetInterpolation(Rigidbody2DMotionState::kInterpolate);
    // Interpolation needs a pose from before the latest step; the assertion makes sure that one is
    // recorded.
    Step();
    Step();
    ASSERT_TRUE(body.GetMotionState().previousPoseValid);
    // A shift of 0.00005 is below the threshold, so the body keeps exactly x 1.
    go.GetTransform().SetPosition(Vector3f(1.00005f, 1, 0));
    EXPECT_EQ(body.GetBody()->GetPosition().x, 1.0f);
    go.GetTransform().SetPosition(Vector3f(1.5f, 1, 0));
    EXPECT_EQ(body.GetBody()->GetPosition().x, 1.5f);
    // A real move drops the earlier pose; otherwise the drawn object would glide from the old
    // place to the new one.
    EXPECT_FALSE(body.GetMotionState().previousPoseValid);
}

TEST_F(Rigidbody2DTest, RootMotionMovesAKinematicBodyOnceAndSteersADynamicOne)
{
    GameObject& go = Make("animated", nullptr, Vector3f(1, 1, 0));
    Rigidbody2D& body = Body(go, Rigidbody2DMotionState::kKinematic);
    RootMotionData motion;
    // The z part of 3 has no place in 2D. From (1, 1) the body should reach (1.5, 0.75).
    motion.deltaPosition = Vector3f(0.5f, -0.25f, 3);
    // 30 degrees about z, given with a negative w: the same turn.
    motion.targetRotation = Quaternionf(0, 0, -0.2588190f, -0.9659258f);
    go.SendMessage(kOnAnimatorMoveBuiltin, MessageData::FromObject(&motion));
    EXPECT_TRUE(motion.applied);
    // No step has run, so a kinematic body is placed while the message is handled.
    EXPECT_NEAR(body.GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(body.GetPosition().y, 0.75f, 1e-5f);
    // Twice the arc tangent of z over w, taken with both signs negative, is -330 degrees, so the
    // sign has to be dealt with to arrive at 30.
    EXPECT_NEAR(body.GetRotation(), 30.0f, 1e-3f);
    // Taken once: an applied record moves nothing.
    go.SendMessage(kOnAnimatorMoveBuiltin, MessageData::FromObject(&motion));
    // Taking the same record twice would have put x at 2.
    EXPECT_NEAR(body.GetPosition().x, 1.5f, 1e-5f);

    // A dynamic body keeps its own fall with gravity weight 1, and turns by MoveRotation.
    body.SetBodyType(Rigidbody2DMotionState::kDynamic);
    body.GetBody()->SetLinearVelocity(b2Vec2(0, -3));
    RootMotionData walk;
    walk.targetRotation = Quaternionf(0, 0, 0.2588190f, 0.9659258f);
    // Weight 1 leaves the vertical velocity to the body, so the fall at -3 must not be replaced by
    // the animation's own.
    walk.gravityWeight = 1;
    go.SendMessage(kOnAnimatorMoveBuiltin, MessageData::FromObject(&walk));
    EXPECT_TRUE(walk.applied);
    // Unlike the kinematic body, this one has its turn still pending and makes it during the next
    // step.
    EXPECT_TRUE(body.GetMotionState().moveRotationActive);
    EXPECT_NEAR(body.GetBody()->GetLinearVelocity().y, -3.0f, 1e-4f);
}
