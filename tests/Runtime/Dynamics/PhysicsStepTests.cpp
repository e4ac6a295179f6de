// The fixed step on the fake kit: when it simulates, the depth order of
// write-back, the delivery of collision and trigger reports, and the
// interpolation and extrapolation of poses between steps.
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"

using namespace physicstest;

namespace
{
namespace step_tests
{
// Plants poses, contacts and trigger pairs in the fake kit, runs PhysicsManager's step or
// interpolation by hand, and reads the outcome from transforms and from the lines PhysicsProbe
// logged. The log is one static list shared by all probes; TakeLog swaps it out and leaves it
// empty, so each check sees just the messages since the last one. Objects without a probe leave no
// lines, so a test must add one to each side it wants to hear from.
std::vector<std::string> TakeLog()
{
    std::vector<std::string> out;
    out.swap(PhysicsProbe::Log());
    return out;
}
} // namespace step_tests
} // namespace

using namespace step_tests;

TEST_F(PhysicsTest, OnlyStaticShapesNeitherStepNorReport)
{
    GameObject& ground = Make("ground");
    AddBox(ground);
    AddProbe(ground);
    // A report waits while the world holds only a static box; it must stay undelivered, null
    // shapes and all.
    Fake().pendingTriggers.push_back(PhysicsKit::TriggerPair{ PhysicsKit::kTouchFound, nullptr, nullptr });
    manager->FixedUpdate();
    EXPECT_EQ(Fake().steps, 0u);
    EXPECT_TRUE(TakeLog().empty());
    // Taken back before a body exists, because from then on FixedUpdate steps and would meet the
    // null shapes.
    Fake().pendingTriggers.clear();
    AddBody(Make("body"));
    manager->FixedUpdate();
    EXPECT_EQ(Fake().steps, 1u);
    // A step of no length moves nothing.
    time->m_FixedClock.m_DeltaTime = 0.0f;
    manager->FixedUpdate();
    EXPECT_EQ(Fake().steps, 1u);
}

TEST_F(PhysicsTest, DeepHierarchiesLogAndAreWrittenBackLast)
{
    struct Case
    {
        int depth;
        size_t messages;
    };
    // The edge lies between 62 and 63 ancestors above the body; 70 shows that going deeper still
    // logs one message, not one per level.
    const Case cases[] = { { 62, 0 }, { 63, 1 }, { 70, 1 } };
    for (const Case& c : cases)
    {
        GameObject& root = Make("root");
        Transform* parent = &root.GetTransform();
        for (int i = 0; i < c.depth; ++i)
            parent = &Make("link", parent).GetTransform();
        ConsoleCapture console;
        AddBody(parent->GetGameObject());
        EXPECT_EQ(console.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), c.messages)
            << c.depth;
    }
    // Write-back goes parents first: a child body lands where its own pose says
    // even when its parent moved in the same step.
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &parent.GetTransform());
    Rigidbody* parentBody = AddBody(parent);
    Rigidbody* childBody = AddBody(child);
    // Kit poses are in world space. With the parent written first to x = 10, the child's world x
    // of 1 becomes a local x of 1 - 10 = -9; written in the other order, the child would be
    // carried along to x = 11.
    Kit(parentBody)->pose.position = PhysicsKit::Vec3{ 10, 0, 0 };
    Kit(childBody)->pose.position = PhysicsKit::Vec3{ 1, 2, 3 };
    manager->FixedUpdate();
    EXPECT_FLOAT_EQ(child.GetTransform().GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(child.GetTransform().GetLocalPosition().x, -9.0f);
}

TEST_F(PhysicsTest, ATouchThatStartsAndEndsInOneStepSendsEnterThenExitToBothSides)
{
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    Rigidbody* bodyA = AddBody(a);
    BoxCollider* boxA = AddBox(a);
    BoxCollider* boxB = AddBox(b);
    AddProbe(a);
    AddProbe(b);
    Fake().pendingPoints = { PhysicsKit::ContactPoint{ { 0, 1, 0 }, { 0, 1, 0 }, -0.01f, 2.0f } };
    // Both touch bits are set in one pair, and the second body is null because b has only a
    // collider; b must still get its messages.
    Fake().pendingContacts.push_back(PhysicsKit::ContactPair{ bodyA->GetKitBody(), nullptr, boxA->GetShape(), boxB->GetShape(),
        PhysicsKit::kTouchFound | PhysicsKit::kTouchLost, nullptr, 1 });
    manager->FixedUpdate();
    // Both sides hear of the enter before either hears of the exit, and the second side gets the
    // record with flipped set.
    const std::vector<std::string> expected = { "a OnCollisionEnter flipped=0", "b OnCollisionEnter flipped=1", "a OnCollisionExit flipped=0",
        "b OnCollisionExit flipped=1" };
    EXPECT_EQ(TakeLog(), expected);
    // An ended touch must not stay in the list, or later steps would go on treating it as current.
    EXPECT_TRUE(manager->m_ContactEvents.empty());
}

TEST_F(PhysicsTest, TriggersSendEnterAndStayInOneStepAndNoStayAfterExit)
{
    GameObject& zone = Make("zone");
    GameObject& mover = Make("mover");
    BoxCollider* trigger = AddBox(zone, true);
    AddBody(mover);
    BoxCollider* other = AddBox(mover);
    // Only the zone declares support for the stay message; that is enough for both sides to
    // receive it, as the mover's lines below show.
    AddProbe(zone, PhysicsProbe::Bit(kOnTriggerStay));
    AddProbe(mover);
    Fake().pendingTriggers.push_back(PhysicsKit::TriggerPair{ PhysicsKit::kTouchFound, trigger->GetShape(), other->GetShape() });
    manager->FixedUpdate();
    std::vector<std::string> expected = { "zone OnTriggerEnter mover", "mover OnTriggerEnter zone", "zone OnTriggerStay mover",
        "mover OnTriggerStay zone" };
    EXPECT_EQ(TakeLog(), expected);
    // No new pair is planted, so these stays come from the pair the manager keeps in
    // m_TriggerStayPairs.
    manager->FixedUpdate();
    expected = { "zone OnTriggerStay mover", "mover OnTriggerStay zone" };
    EXPECT_EQ(TakeLog(), expected);
    // The exit removes the kept pair before stays are sent, so this step has no stay line.
    Fake().pendingTriggers.push_back(PhysicsKit::TriggerPair{ PhysicsKit::kTouchLost, trigger->GetShape(), other->GetShape() });
    manager->FixedUpdate();
    expected = { "zone OnTriggerExit mover", "mover OnTriggerExit zone" };
    EXPECT_EQ(TakeLog(), expected);
    manager->FixedUpdate();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(manager->m_TriggerStayPairs.empty());
}

TEST_F(PhysicsTest, ATriggerOnABodysChildReachesTheBodysGameObjectAndARemovedShapeEndsItsPairSilently)
{
    GameObject& zone = Make("zone");
    GameObject& ship = Make("ship");
    GameObject& hull = Make("hull", &ship.GetTransform());
    BoxCollider* trigger = AddBox(zone, true);
    AddBody(ship);
    // The collider sits on hull while body and probe sit on ship: the zone is told of the
    // collider's object, but the message for that side goes to the body's.
    BoxCollider* part = AddBox(hull);
    AddProbe(zone, PhysicsProbe::Bit(kOnTriggerStay));
    AddProbe(ship);
    Fake().pendingTriggers.push_back(PhysicsKit::TriggerPair{ PhysicsKit::kTouchFound, trigger->GetShape(), part->GetShape() });
    manager->FixedUpdate();
    std::vector<std::string> log = TakeLog();
    // At least two, because stay messages may follow the enters in the same step.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "zone OnTriggerEnter hull");
    EXPECT_EQ(log[1], "ship OnTriggerEnter zone");
    // Destroying the part ends the pair without a message; nothing names it after.
    DestroyObjectChecked(part);
    manager->FixedUpdate();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(manager->m_TriggerStayPairs.empty());
}

TEST_F(PhysicsTest, InterpolationIsHalfwayAfterHalfAStepAndExtrapolationRunsAhead)
{
    GameObject& smooth = Make("smooth");
    GameObject& ahead = Make("ahead");
    Rigidbody* interpolated = AddBody(smooth);
    Rigidbody* extrapolated = AddBody(ahead);
    interpolated->SetInterpolation(Rigidbody::kInterpolate);
    extrapolated->SetInterpolation(Rigidbody::kExtrapolate);
    // Not moved before a step has run.
    Kit(interpolated)->pose.position = PhysicsKit::Vec3{ 7, 7, 7 };
    manager->InterpolateRigidbodies();
    EXPECT_FLOAT_EQ(smooth.GetTransform().GetPosition().x, 0.0f);
    // Back at the origin before the step, since this is the pose the halfway check starts from.
    Kit(interpolated)->pose.position = PhysicsKit::Vec3{ 0, 0, 0 };
    manager->FixedUpdate();
    // The step's result, and half a step of 0.02 s since it.
    Kit(interpolated)->pose.position = PhysicsKit::Vec3{ 2, 4, 0 };
    Kit(extrapolated)->pose.position = PhysicsKit::Vec3{ 1, 0, 0 };
    Kit(extrapolated)->velocity = PhysicsKit::Vec3{ 3, 0, 0 };
    // The frame is 0.01 s past a step of 0.02 s, a fraction of 0.5: x goes from 0 to 2 and shows
    // 1, y from 0 to 4 and shows 2. The extrapolated body adds its velocity for the same time: 1 +
    // 3 * 0.01 = 1.03.
    time->m_FixedClock.m_ClockTime = 1.0;
    time->m_FrameClock.m_ClockTime = 1.01;
    manager->InterpolateRigidbodies();
    EXPECT_NEAR(smooth.GetTransform().GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(smooth.GetTransform().GetPosition().y, 2.0f, 1e-5f);
    EXPECT_NEAR(ahead.GetTransform().GetPosition().x, 1.03f, 1e-5f);
    // Undone before the next steps.
    manager->ResetInterpolatedTransforms();
    EXPECT_NEAR(smooth.GetTransform().GetPosition().x, 2.0f, 1e-5f);
    // Without a step length the last pose is shown.
    time->m_FixedClock.m_DeltaTime = 0.0f;
    manager->InterpolateRigidbodies();
    EXPECT_NEAR(smooth.GetTransform().GetPosition().x, 2.0f, 1e-5f);
}

TEST_F(PhysicsTest, SleepingBodiesAreNotWrittenBack)
{
    GameObject& go = Make("sleeper");
    Rigidbody* body = AddBody(go);
    Kit(body)->sleeping = true;
    Kit(body)->pose.position = PhysicsKit::Vec3{ 5, 5, 5 };
    manager->FixedUpdate();
    EXPECT_FLOAT_EQ(go.GetTransform().GetPosition().x, 0.0f);
    // The pose is unchanged, so its arrival now shows that sleep alone held it back.
    Kit(body)->sleeping = false;
    manager->FixedUpdate();
    EXPECT_FLOAT_EQ(go.GetTransform().GetPosition().x, 5.0f);
}
