// The 2D manager: bodies made from their transforms and filed by depth, the
// fixed step's write-back (rotation about Z only, non-finite poses recovered),
// interpolation, ignored pairs and the scene-load rebuild of an empty world.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

using namespace physics2dtest;

namespace
{
namespace manager2d_tests
{
// Pi / 180, to turn degrees into the radians that Box2D and the sine and cosine take: 90 * kDeg is
// 1.5707964.
const float kDeg = 0.017453292f;

// A unit quaternion holds the sine and cosine of half the angle, hence the division by 2: 30
// degrees gives x = sin 15 = 0.2588 and w = cos 15 = 0.9659.
Quaternionf AboutX(float degrees)
{
    return Quaternionf(std::sin(degrees * kDeg / 2), 0, 0, std::cos(degrees * kDeg / 2));
}
Quaternionf AboutZ(float degrees)
{
    return Quaternionf(0, 0, std::sin(degrees * kDeg / 2), std::cos(degrees * kDeg / 2));
}
// A quaternion and its negation are the same rotation, so the test is on the absolute dot product
// and not on the four parts. For unit quaternions that product is the cosine of half the angle
// between them, so a slack of 1e-5 lets through about half a degree.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << a.x << " " << a.y << " " << a.z << " " << a.w;
}
} // namespace manager2d_tests
} // namespace

using namespace manager2d_tests;

TEST_F(Physics2DTest, BodiesAreFiledByDepthUpTo63)
{
    GameObject& root = Make("root");
    Transform* parent = &root.GetTransform();
    // The last link ends up 70 levels below the root, past the last list, so it has to share list
    // 63 with whatever else is that deep or deeper.
    for (int i = 0; i < 70; ++i)
        parent = &Make("link", parent).GetTransform();
    Rigidbody2DMotionState& deep = AddBody(parent->GetGameObject());
    Rigidbody2DMotionState& top = AddBody(root);
    EXPECT_EQ(manager->GetDepthListOf(deep), 63);
    EXPECT_EQ(manager->GetDepthListOf(top), 0);
    EXPECT_EQ(manager->FindMotionState(deep.owner), &deep);
    // Removal clears both ways of finding the body, the depth list and the lookup by owner, while
    // the state itself stays readable.
    manager->RemoveRigidbody(deep);
    EXPECT_EQ(manager->GetDepthListOf(deep), -1);
    EXPECT_EQ(manager->FindMotionState(deep.owner), nullptr);
}

TEST_F(Physics2DTest, BodiesStartFromTheTransformAndSettings)
{
    GameObject& go = Make("made", nullptr, Vector3f(2, 3, 7));
    // The rotation has to be set before AddBody, because the body takes its pose from the
    // transform when it is made.
    go.GetTransform().SetRotation(AboutZ(90));
    Rigidbody2DMotionState& state = AddBody(go, Rigidbody2DMotionState::kKinematic);
    ASSERT_NE(state.body, nullptr);
    EXPECT_EQ(state.body->GetType(), b2_kinematicBody);
    EXPECT_EQ(state.body->GetPosition(), b2Vec2(2, 3));
    EXPECT_NEAR(state.body->GetAngle(), 90 * kDeg, 1e-5f);
    EXPECT_EQ(state.body->GetUserData().pointer, reinterpret_cast<uintptr_t>(state.owner));
    // The body has no z, so the 7 survives in the pose kept beside it.
    EXPECT_EQ(state.currentPose.position, Vector3f(2, 3, 7));
    EXPECT_FALSE(state.previousPoseValid);
}

TEST_F(Physics2DTest, WriteBackTurnsOnlyAboutZ)
{
    GameObject& go = Make("tilted", nullptr, Vector3f(0, 0, 4));
    // The tilt about X is applied first and the turn about Z second, so the Z turn can be taken
    // off the front: the body starts at 10 degrees and the 30 degree tilt stays with the
    // transform.
    go.GetTransform().SetRotation(AboutZ(10) * AboutX(30));
    Rigidbody2DMotionState& state = AddBody(go);
    EXPECT_NEAR(state.body->GetAngle(), 10 * kDeg, 1e-5f);
    state.body->SetTransform(b2Vec2(1, 2), 45 * kDeg);
    manager->FixedUpdate();
    // The 45 degrees replace the 10 and are not added to them, and the tilt is the one from before
    // the step.
    ExpectSameRotation(go.GetTransform().GetRotation(), AboutZ(45) * AboutX(30));
    const Vector3f p = go.GetTransform().GetPosition();
    EXPECT_NEAR(p.x, 1, 1e-5f);
    EXPECT_NEAR(p.y, 2, 1e-5f);
    EXPECT_FLOAT_EQ(p.z, 4) << "z stays the transform's";
    // The helper sets an absolute angle as well: from -170 degrees the result is 20, not -150.
    ExpectSameRotation(SetRotationZAngle(AboutZ(-170), 20 * kDeg), AboutZ(20));
}

TEST_F(Physics2DTest, ANonFiniteBodyIsPutBackAtTheOriginAndStopped)
{
    GameObject& go = Make("lost", nullptr, Vector3f(5, 5, 3));
    Rigidbody2DMotionState& state = AddBody(go);
    // One infinite coordinate is enough to give up the whole pose. The finite y and the angle of 1
    // radian go back to 0 too, and both velocities are cleared so that the body does not drift off
    // again.
    state.body->SetTransform(b2Vec2(std::numeric_limits<float>::infinity(), 0), 1.0f);
    state.body->SetLinearVelocity(b2Vec2(3, 0));
    state.body->SetAngularVelocity(2);
    manager->FixedUpdate();
    // The z of 3 comes from the transform, which the bad pose never reached.
    EXPECT_EQ(go.GetTransform().GetPosition(), Vector3f(0, 0, 3));
    EXPECT_EQ(state.body->GetPosition(), b2Vec2(0, 0));
    EXPECT_EQ(state.body->GetAngle(), 0.0f);
    EXPECT_EQ(state.body->GetLinearVelocity(), b2Vec2(0, 0));
    EXPECT_EQ(state.body->GetAngularVelocity(), 0.0f);
}

TEST_F(Physics2DTest, OnlyAwakeOrNestedStaticBodiesAreWrittenBack)
{
    GameObject& root = Make("root", nullptr, Vector3f(1, 1, 0));
    GameObject& nested = Make("nested", &root.GetTransform(), Vector3f(2, 2, 0));
    Rigidbody2DMotionState& rootStatic = AddBody(root, Rigidbody2DMotionState::kStatic);
    Rigidbody2DMotionState& nestedStatic = AddBody(nested, Rigidbody2DMotionState::kStatic);
    // Both bodies are moved behind the transforms' backs, so a transform that changes shows that
    // its body was written back.
    rootStatic.body->SetTransform(b2Vec2(-1, 0), 0);
    nestedStatic.body->SetTransform(b2Vec2(-2, 0), 0);
    manager->FixedUpdate();
    // The write-back is in world space: the child lands on (-2, 0) although its parent stays at
    // (1, 1).
    EXPECT_EQ(nested.GetTransform().GetPosition(), Vector3f(-2, 0, 0)) << "nested: every step";
    EXPECT_EQ(root.GetTransform().GetPosition(), Vector3f(1, 1, 0)) << "a sleeping root body is left";
}

TEST_F(Physics2DTest, InterpolationStartsAfterTheFirstStepAndMovesTheTransform)
{
    GameObject& go = Make("smooth");
    Rigidbody2DMotionState& state = AddBody(go);
    state.interpolate = Rigidbody2DMotionState::kExtrapolate;
    // The mode was changed on a body the manager already held, so the state is taken out and added
    // again under the new mode.
    manager->RemoveRigidbody(state);
    manager->AddRigidbody(state);
    state.body->SetLinearVelocity(b2Vec2(1, 0));
    // One step is not enough for a previous pose; the second one, below, makes it valid.
    manager->FixedUpdate();
    EXPECT_FALSE(state.previousPoseValid) << "not yet in the interpolated list when it stepped";
    manager->FixedUpdate();
    EXPECT_TRUE(state.previousPoseValid);
    // Without a time manager there is no frame time: the pose shown is the current one.
    const Vector3f before = go.GetTransform().GetPosition();
    manager->InterpolateRigidbodies();
    EXPECT_EQ(go.GetTransform().GetPosition(), before);
    EXPECT_EQ(state.currentPose.position, before);
}

TEST_F(Physics2DTest, IgnoredPairsAreUnorderedAndForgottenWithTheCollider)
{
    GameObject& go = Make("pair");
    BoxCollider2D* a = AddComponent<BoxCollider2D>(go);
    CircleCollider2D* b = AddComponent<CircleCollider2D>(go);
    EXPECT_FALSE(manager->IsIgnoringCollision(a, a));
    EXPECT_FALSE(manager->IsIgnoringCollision(a, nullptr));
    // The pair is entered as (b, a) and asked for both ways round, so an entry kept in call order
    // would fail one of the two checks.
    manager->IgnoreCollision(b, a, true);
    EXPECT_TRUE(manager->IsIgnoringCollision(a, b));
    EXPECT_TRUE(manager->IsIgnoringCollision(b, a));
    // Deactivating the collider drops its pairs, so no entry is left naming a collider that has
    // gone.
    a->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(manager->IsIgnoringCollision(a, b));
}

TEST_F(Physics2DTest, AnEmptyWorldIsRebuiltAfterASceneLoadWithTheSettingsGravity)
{
    settings->SetGravity(Vector2f(1, -2));
    GameObject& go = Make("kept");
    CircleCollider2D* circle = AddComponent<CircleCollider2D>(go);
    b2World* before = GetPhysics2DWorld();
    Physics2DState::RecreateEmptyWorld();
    EXPECT_EQ(GetPhysics2DWorld(), before) << "a collider keeps the world";
    // With its one collider switched off the world counts as empty, although the game object still
    // exists.
    circle->SetEnabled(false);
    Physics2DState::RecreateEmptyWorld();
    // The new world is known by its gravity and its lone ground body. Its address is not compared
    // with the old one, because an allocator may hand the same address out again.
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity(), b2Vec2(1, -2));
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
    EXPECT_EQ(GetPhysics2DGroundBody()->GetType(), b2_staticBody);
}
