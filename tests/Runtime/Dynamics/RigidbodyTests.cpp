// Rigid bodies on the fake kit: clamps and refusals, inertia, rotations,
// force modes, constraints as axis factors, the stored form, and setters that
// leave the kit alone when nothing changes.
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"

#include <cmath>

#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Math/VectorTransfer.h"

using namespace physicstest;

namespace
{
namespace rigidbody_tests
{
// A body as the first stored version wrote it: rotation frozen by one flag.
struct VersionOneBody
{
    // Bears the current class's name, so the generated type tree looks like an earlier
    // Rigidbody's.
    static const char* GetTypeString() { return "Rigidbody"; }
    bool freeze = false;
    // When false the field is left out of the type tree altogether, which is not the same as
    // storing false.
    bool writeFreeze = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored form and lets the reader pick its conversion.
        transfer.SetVersion(1);
        float mass = 2.0f;
        transfer.Transfer(mass, "m_Mass");
        if (writeFreeze)
            transfer.Transfer(freeze, "m_FreezeRotation");
    }
};
} // namespace rigidbody_tests
} // namespace

using namespace rigidbody_tests;

TEST_F(PhysicsTest, MassIsClampedAndNonFiniteValuesAreRefused)
{
    Rigidbody* body = AddBody(Make("body"));
    struct Case
    {
        float set, stored;
    };
    // Finite masses are clamped to the range 1e-7 to 1e9, while NaN and infinity are refused. The
    // last two rows expect the 4 set by the row before them, so the order of the rows matters.
    const Case cases[] = { { 0.0f, 1e-7f }, { -5.0f, 1e-7f }, { 2e9f, 1e9f }, { 4.0f, 4.0f }, { NAN, 4.0f }, { INFINITY, 4.0f } };
    for (const Case& c : cases)
    {
        body->SetMass(c.set);
        EXPECT_FLOAT_EQ(body->GetMass(), c.stored) << c.set;
        EXPECT_FLOAT_EQ(Kit(body)->mass, c.stored) << c.set;
    }
    const Vector3f before = body->GetVelocity();
    // One bad component refuses the whole vector: y = 1 is finite but must not be taken either.
    body->SetVelocity(Vector3f(NAN, 1, 0));
    EXPECT_EQ(body->GetVelocity().y, before.y);
    body->AddForce(Vector3f(INFINITY, 0, 0), Rigidbody::kForce);
    EXPECT_TRUE(Kit(body)->forces.empty());
}

TEST_F(PhysicsTest, AZeroInertiaComponentIsRefusedButTurnsAutomaticInertiaOff)
{
    Rigidbody* body = AddBody(Make("body"));
    const PhysicsKit::Vec3 before = Kit(body)->inertia;
    ConsoleCapture console;
    // The zero y refuses the whole tensor, yet the call still counts as a choice by hand and ends
    // automatic inertia.
    body->SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_EQ(console.Count("Inertia tensor must be larger then zero in all coordinates."), 1u);
    EXPECT_EQ(Kit(body)->inertia.y, before.y);
    // Mass changes now leave the tensor alone.
    body->SetMass(3.0f);
    EXPECT_EQ(Kit(body)->inertia.x, before.x);
    // A valid tensor is still taken after the refused one.
    body->SetInertiaTensor(Vector3f(2, 3, 4));
    EXPECT_FLOAT_EQ(Kit(body)->inertia.z, 4.0f);
}

TEST_F(PhysicsTest, RotationsMustBeWithinAHundredthOfUnitLength)
{
    Rigidbody* body = AddBody(Make("body"));
    struct Case
    {
        Quaternionf q;
        bool accepted;
    };
    // 0.995 is off by 0.005 in length, and by just under 0.01 in squared length, so it passes by
    // either measure; 0.98 is off by 0.02. The third row has the usual rounding of a quarter turn.
    // NaN fails every comparison, so the check must be one that refuses in that case.
    const Case cases[] = {
        { Quaternionf(0, 0, 0, 0.995f), true },
        { Quaternionf(0, 0, 0, 0.98f), false },
        { Quaternionf(0, 0.7071f, 0, 0.7071f), true },
        { Quaternionf(0, NAN, 0, 1), false },
    };
    for (const Case& c : cases)
    {
        // A marker with x = 1, which none of the cases has: if x is still 1 after the call, the
        // rotation was refused.
        Kit(body)->pose.rotation = PhysicsKit::Quat{ 1, 0, 0, 0 };
        ConsoleCapture console;
        body->MoveRotation(c.q);
        EXPECT_EQ(console.Count("Rotation quaternions must be unit length."), c.accepted ? 0u : 1u);
        EXPECT_EQ(Kit(body)->pose.rotation.x == 1.0f, !c.accepted);
    }
}

TEST_F(PhysicsTest, ForceModesBecomeForcesOrImpulses)
{
    Rigidbody* body = AddBody(Make("body"));
    // A mass other than 1 makes the scaling by mass visible.
    body->SetMass(4.0f);
    struct Case
    {
        int32_t mode;
        float scale;
        PhysicsKit::ForceKind kind;
    };
    // A velocity change becomes an impulse and an acceleration a force, both multiplied by the
    // mass: y = 2 arrives as 2 * 4 = 8. Modes 3 and 4 act as an unscaled force.
    const Case cases[] = {
        { Rigidbody::kForce, 1, PhysicsKit::kForce },
        { Rigidbody::kImpulse, 1, PhysicsKit::kImpulse },
        { Rigidbody::kVelocityChange, 4, PhysicsKit::kImpulse },
        { Rigidbody::kAcceleration, 4, PhysicsKit::kForce },
        { 3, 1, PhysicsKit::kForce },
        { 4, 1, PhysicsKit::kForce },
    };
    for (const Case& c : cases)
    {
        Kit(body)->forces.clear();
        body->AddForce(Vector3f(1, 2, 0), c.mode);
        ASSERT_EQ(Kit(body)->forces.size(), 1u) << c.mode;
        EXPECT_FLOAT_EQ(Kit(body)->forces[0].first.y, 2 * c.scale) << c.mode;
        EXPECT_EQ(Kit(body)->forces[0].second, c.kind) << c.mode;
    }
    Kit(body)->forces.clear();
    // The zero force is tried while the body is still dynamic, so the two reasons for taking none
    // are covered separately.
    body->AddForce(Vector3f(0, 0, 0), Rigidbody::kForce);
    body->SetIsKinematic(true);
    body->AddForce(Vector3f(1, 0, 0), Rigidbody::kForce);
    EXPECT_TRUE(Kit(body)->forces.empty()) << "zero forces and kinematic bodies take none";
}

TEST_F(PhysicsTest, ConstraintsFreezeAxesAndClearingOneWakesTheBody)
{
    Rigidbody* body = AddBody(Make("body"));
    // A frozen axis gets the factor 0 and a free one keeps 1, for movement and turning alike.
    body->SetConstraints(Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotation);
    EXPECT_EQ(Kit(body)->linearFactor.y, 0.0f);
    EXPECT_EQ(Kit(body)->linearFactor.x, 1.0f);
    EXPECT_EQ(Kit(body)->angularFactor.z, 0.0f);
    body->SetVelocity(Vector3f(1, 2, 3));
    // The y of 2 is dropped before it reaches the kit, since that axis is frozen.
    EXPECT_EQ(Kit(body)->velocity.y, 0.0f);
    Kit(body)->sleeping = true;
    body->SetConstraints(Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotation | Rigidbody::kFreezePositionX);
    EXPECT_EQ(Kit(body)->wakeUps, 0) << "setting a bit leaves it asleep";
    // Frees position X and all rotation in one call, which wakes the body once and not once per
    // bit.
    body->SetConstraints(Rigidbody::kFreezePositionY);
    EXPECT_EQ(Kit(body)->wakeUps, 1);
    EXPECT_EQ(Kit(body)->angularFactor.x, 1.0f);
}

TEST_F(PhysicsTest, SameValueSettersMakeNoKitCalls)
{
    Rigidbody* body = AddBody(Make("body"));
    body->SetConstraints(Rigidbody::kFreezePositionX);
    body->SetCollisionDetectionMode(1);
    body->SetDetectCollisions(false);
    // The first round of setters may reach the kit; the count starts after it, so only the
    // repeated values are measured.
    Fake().calls = 0;
    body->SetConstraints(Rigidbody::kFreezePositionX);
    body->SetCollisionDetectionMode(1);
    body->SetDetectCollisions(false);
    // The product is 0, the drag the body already has.
    body->SetDrag(body->GetMass() * 0);
    EXPECT_EQ(Fake().calls, 0u);
}

TEST_F(PhysicsTest, CollisionDetectionModesAndDetectionWriteTheShapesWord2)
{
    GameObject& go = Make("body");
    Rigidbody* body = AddBody(go);
    BoxCollider* box = AddBox(go);
    // The filter words are written to the shapes attached to the body, so the rows below mean
    // nothing unless the box belongs to it.
    ASSERT_EQ(box->GetAttachedRigidbody(), body);
    struct Case
    {
        int32_t mode;
        bool detect;
        uint32_t word2;
    };
    // Modes 1 and 2 set 0x4, mode 2 adds 0x8, and detection turned off adds 0x10: mode 2 without
    // detection gives 0x4 + 0x8 + 0x10 = 0x1C. The last row returns to 0 and so proves that the
    // bits are cleared as well as set.
    const Case cases[] = { { 1, true, 0x4 }, { 2, true, 0xC }, { 0, false, 0x10 }, { 2, false, 0x1C }, { 0, true, 0 } };
    for (const Case& c : cases)
    {
        body->SetCollisionDetectionMode(c.mode);
        body->SetDetectCollisions(c.detect);
        EXPECT_EQ(Fake().GetShapeFilter(box->GetShape()).word2, c.word2) << c.mode << c.detect;
        // Continuous detection follows the mode alone; turning detection off does not change it.
        EXPECT_EQ(Kit(body)->continuous, c.mode != 0);
    }
}

TEST_F(PhysicsTest, VersionOneFreezeRotationBecomesAllRotationConstraints)
{
    Rigidbody* body = AddBody(Make("body"));
    struct Case
    {
        bool freeze, written;
        int32_t constraints;
    };
    // 0x70 is the three rotation bits. In the last row the flag is true in the struct but not
    // written, so the reader must take a missing field as not frozen.
    const Case cases[] = { { true, true, 0x70 }, { false, true, 0 }, { true, false, 0 } };
    for (const Case& c : cases)
    {
        // A constraint from before the read must not survive it: the results hold no position bit.
        body->SetConstraints(Rigidbody::kFreezePositionZ);
        VersionOneBody old;
        old.freeze = c.freeze;
        old.writeFreeze = c.written;
        ReadOldForm(*body, old);
        EXPECT_EQ(body->GetConstraints(), c.constraints);
        EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
    }
}

TEST_F(PhysicsTest, ABodyWithOnlyTriggersKeepsItsMassAndUnitInertia)
{
    GameObject& go = Make("body");
    Rigidbody* body = AddBody(go);
    body->SetMass(5.0f);
    // A trigger adds nothing to the mass properties, and without a solid shape the inertia stays 1
    // on each axis instead of being worked out from mass 5.
    AddBox(go, true);
    EXPECT_FLOAT_EQ(Kit(body)->mass, 5.0f);
    EXPECT_FLOAT_EQ(Kit(body)->inertia.x, 1.0f);
    // The box is on a child without a body of its own, so it counts towards the parent's body and
    // brings in the kit's inertia.
    AddBox(Make("part", &go.GetTransform()), false);
    EXPECT_FLOAT_EQ(Kit(body)->inertia.x, 2.0f) << "solid shapes give the kit's inertia";
}

TEST_F(PhysicsTest, MovePositionTeleportsWithoutResettingInterpolationAndSetPositionResets)
{
    Rigidbody* body = AddBody(Make("body"));
    body->SetInterpolation(Rigidbody::kInterpolate);
    ASSERT_NE(body->GetInterpolationRecord(), nullptr);
    // Cleared by hand so that a change made by either call below can be seen.
    body->GetInterpolationRecord()->skip = 0;
    body->MovePosition(Vector3f(1, 2, 3));
    EXPECT_EQ(body->GetInterpolationRecord()->skip, 0);
    EXPECT_FLOAT_EQ(Kit(body)->pose.position.y, 2.0f);
    // Unlike MovePosition this marks the record, so the jump is not smoothed from the old place.
    body->SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(body->GetInterpolationRecord()->skip, 1);
    body->SetInterpolation(Rigidbody::kNoInterpolation);
    // The record exists only while a mode is on, so its users must expect null.
    EXPECT_EQ(body->GetInterpolationRecord(), nullptr);
}

// The animator's root motion reaches a body through "OnAnimatorMoveBuiltin":
// a kinematic body is moved and turned there; a dynamic one gets the
// animation's velocity, keeping the gravity weight's share of its own
// vertical speed, and the rest of gravity taken away whatever its mass, and
// is turned. The first taker marks the motion used; a used one moves nothing.
TEST_F(PhysicsTest, RootMotionMovesAKinematicBodyAndSetsADynamicOnesVelocity)
{
    // Sine and cosine of 45 degrees, which make the target rotation a quarter turn about y.
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        bool kinematic, useGravity, alreadyApplied;
        float gravityWeight;
        Vector3f position, velocity, acceleration; // afterwards; the added acceleration
    };
    const Vector3f start(1, 2, 3), own(0, -3, 0), delta(0.1f, 0.05f, 0);
    // The animation's velocity is the delta over 0.02 s: 0.1 / 0.02 = 5 and 0.05 / 0.02 = 2.5.
    // Weight w keeps w of the body's own -3 and takes 1 - w of 2.5, so 0.5 gives -1.5 + 1.25 =
    // -0.25. The push against gravity is (1 - w) * 9.81, here 4.905, and is left out when the body
    // uses no gravity.
    const Case cases[] = {
        { "kinematic", true, true, false, 0, Vector3f(1.1f, 2.05f, 3), Vector3f(0, 0, 0), Vector3f(0, 0, 0) },
        { "dynamic, gravity weight 0", false, true, false, 0, start, Vector3f(5, 2.5f, 0), Vector3f(0, 9.81f, 0) },
        { "dynamic, gravity weight 1", false, true, false, 1, start, Vector3f(5, -3, 0), Vector3f(0, 0, 0) },
        { "dynamic, gravity weight 0.5", false, true, false, 0.5f, start, Vector3f(5, -0.25f, 0), Vector3f(0, 4.905f, 0) },
        { "dynamic without gravity", false, false, false, 0, start, Vector3f(5, 2.5f, 0), Vector3f(0, 0, 0) },
        { "already used", false, true, true, 0, start, own, Vector3f(0, 0, 0) },
    };
    time->m_ActiveClock.m_DeltaTime = 0.02f;
    for (const Case& c : cases)
    {
        GameObject& go = Make("body", nullptr, start);
        Rigidbody* body = AddBody(go);
        body->SetMass(2.0f);
        body->SetUseGravity(c.useGravity);
        body->SetIsKinematic(c.kinematic);
        if (!c.kinematic)
            body->SetVelocity(own);
        // Drops what the setup recorded, so that only forces from the message are counted.
        Kit(body)->forces.clear();
        RootMotionData motion;
        motion.deltaPosition = delta;
        motion.targetRotation = Quaternionf(0, s, 0, s);
        motion.gravityWeight = c.gravityWeight;
        motion.applied = c.alreadyApplied;
        // The message carries a pointer to the struct, which is how the applied flag comes back to
        // the sender.
        go.SendMessage(kOnAnimatorMoveBuiltin, MessageData::FromObject(&motion));

        EXPECT_TRUE(motion.applied) << c.what;
        const Vector3f p = body->GetPosition(), v = body->GetVelocity();
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(p[k], c.position[k], 1e-5f) << c.what << " position " << k;
            EXPECT_NEAR(v[k], c.velocity[k], 1e-4f) << c.what << " velocity " << k;
        }
        const bool turned = !c.alreadyApplied;
        // The absolute value is compared because a quaternion and its negative are the same
        // rotation.
        EXPECT_NEAR(std::fabs(body->GetRotation().y), turned ? s : 0.0f, 1e-5f) << c.what;
        const bool pushed = c.acceleration.y != 0;
        // Expects no call at all when there is nothing to cancel, not a call with a zero force.
        ASSERT_EQ(Kit(body)->forces.size(), pushed ? 1u : 0u) << c.what;
        if (pushed)
        {
            // The kit takes an acceleration as its force on the body's mass.
            EXPECT_NEAR(Kit(body)->forces[0].first.y, c.acceleration.y * 2.0f, 1e-4f) << c.what;
            EXPECT_EQ(Kit(body)->forces[0].second, PhysicsKit::kForce) << c.what;
        }
    }
}
