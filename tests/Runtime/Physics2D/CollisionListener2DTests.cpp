// The 2D contact reports: one record per collider pair, Enter/Stay/Exit for
// collisions and triggers to both sides and to a rigid body on another object,
// a rebuild that keeps Stay, sleep that stops it, the kinematic pass, and
// records that go with their collider on every destruction path.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <algorithm>

#include <box2d/b2_contact.h>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "tests/support/StoredForm.h"

using namespace physics2dtest;

namespace
{
namespace listener_tests
{
// Carries nothing but the trigger flag, under the circle's class name. Tests read it into a live
// circle and then call Recreate, so that the fixture is built with the flag set.
struct ListenerTriggerFlag
{
    static const char* GetTypeString() { return "CircleCollider2D"; }
    bool trigger = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(trigger, "m_IsTrigger");
    }
};

// Counts exact matches in the log that all probes share. A line names the receiver, the message
// and the other object, and for collisions the contact count, so each side of a pair is counted
// separately. Tests clear the log between phases to count one phase alone.
size_t CountLines(const std::string& line)
{
    const std::vector<std::string>& log = ContactProbe2D::Log();
    return size_t(std::count(log.begin(), log.end(), line));
}
} // namespace listener_tests
} // namespace

using namespace listener_tests;

class CollisionListener2DTest : public Physics2DTest
{
protected:
    // A static ground box 20 x 1 with its top at y 0.
    GameObject& Ground()
    {
        GameObject& ground = Make("ground", nullptr, Vector3f(0, -0.5f, 0));
        // Without a rigid body the box is static. A height of 1 around y -0.5 is what puts the top
        // at 0.
        AddComponent<BoxCollider2D>(ground)->SetSize(Vector2f(20, 1));
        AddComponent<ContactProbe2D>(ground);
        return ground;
    }
    // A dynamic unit box under gravity resting on the ground.
    GameObject& RestingBox(const char* name = "box")
    {
        // Half the box's height above the ground's top, so the two touch from the first step
        // without a fall.
        GameObject& box = Make(name, nullptr, Vector3f(0, 0.5f, 0));
        // Gravity is turned on here so that the box presses on the ground, which the impulse check
        // relies on.
        AddBody(box).owner->SetGravityScale(1);
        AddComponent<BoxCollider2D>(box);
        AddComponent<ContactProbe2D>(box);
        return box;
    }
    CollisionListener2D& Listener() { return *GetCollisionListener2D(); }
};

TEST_F(CollisionListener2DTest, ARestingBoxGetsEnterThenOneStayAStep)
{
    GameObject& ground = Ground();
    GameObject& box = RestingBox();
    Step();
    EXPECT_EQ(CountLines("box OnCollisionEnter2D ground contacts=1"), 1u);
    EXPECT_EQ(CountLines("ground OnCollisionEnter2D box contacts=1"), 1u);
    // Drops the Enter lines, so the counts below cover only the next two steps.
    ContactProbe2D::Log().clear();
    Step();
    Step();
    EXPECT_EQ(CountLines("box OnCollisionStay2D ground contacts=1"), 2u);
    // Two steps with one Stay to each of the two sides make four lines; a repeated Enter or an
    // early Exit would raise the total.
    EXPECT_EQ(ContactProbe2D::Log().size(), 4u);
    const Collision2D* record = Listener().FindRecord(box.QueryComponent<Collider2D>(), ground.QueryComponent<Collider2D>());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->contacts.size(), 1u);
    // A flat side resting on a flat top touches at two points, which belong to one contact. The
    // positive impulse shows that the solver's results reach the record.
    EXPECT_EQ(record->contacts[0].pointCount, 2);
    EXPECT_GT(record->contacts[0].normalImpulses[0], 0.0f);
}

TEST_F(CollisionListener2DTest, AColliderOfThreeFixturesGetsOneStayAStep)
{
    Ground();
    GameObject& triple = Make("triple", nullptr, Vector3f(0, 0.5f, 0));
    AddBody(triple).owner->SetGravityScale(1);
    AddComponent<TripleBoxCollider2D>(triple);
    AddComponent<ContactProbe2D>(triple);
    // The test means something only if the collider really has several fixtures that each touch
    // the ground.
    ASSERT_EQ(triple.QueryComponent<Collider2D>()->GetFixtureCount(), 3u);
    Step();
    ContactProbe2D::Log().clear();
    Step();
    // Each fixture has its own contact, but they share the record of the collider pair: one
    // message to each side that lists three contacts, and not three messages.
    EXPECT_EQ(CountLines("triple OnCollisionStay2D ground contacts=3"), 1u);
    EXPECT_EQ(CountLines("ground OnCollisionStay2D triple contacts=3"), 1u);
    EXPECT_EQ(Listener().GetRecordCount(), 1u);
}

TEST_F(CollisionListener2DTest, TouchAndPartInOneStepReportsEnterThenExit)
{
    Ground();
    GameObject& box = RestingBox();
    Step();
    // A real contact from the step is borrowed and fed to the listener by hand. No further step
    // runs, so the pointer stays valid.
    b2Contact* contact = World().GetContactList();
    ASSERT_NE(contact, nullptr);
    // The pair parts and touches again, then parts for good, all before one
    // delivery: Enter and Exit, once each, in that order.
    Listener().RemoveCollider(box.QueryComponent<Collider2D>());
    // With the pair's record removed above and the log emptied, the Enter from the step can't be
    // mistaken for one from the calls below.
    ContactProbe2D::Log().clear();
    Listener().BeginContact(contact);
    Listener().EndContact(contact);
    Listener().BeginContact(contact);
    Listener().EndContact(contact);
    // One delivery covers all four calls, so the two touches are folded into a single Enter and a
    // single Exit.
    Listener().ProcessReports(nullptr, true);
    std::vector<std::string> log = ContactProbe2D::Log();
    // Either collider may be the pair's first; each sees Enter before Exit.
    for (const char* name : { "box", "ground" })
    {
        // The order between the two receivers is left open, so the log is split by the name each
        // line starts with and checked for each receiver.
        std::vector<std::string> own;
        for (const std::string& line : log)
            if (line.rfind(name, 0) == 0)
                own.push_back(line);
        ASSERT_EQ(own.size(), 2u) << name;
        EXPECT_NE(own[0].find("Enter"), std::string::npos) << name;
        EXPECT_NE(own[1].find("Exit"), std::string::npos) << name;
    }
    // Once Exit is delivered the pair is finished and its record is dropped.
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
}

TEST_F(CollisionListener2DTest, ATriggerEnterReachesBothSidesAndTheBodyOnTheParent)
{
    Ground();
    // The circle's default radius 0.5 around y 0.2 reaches down to -0.3, so the sensor overlaps
    // the ground from the first step.
    GameObject& holder = Make("holder", nullptr, Vector3f(0, 0.2f, 0));
    AddBody(holder);
    AddComponent<ContactProbe2D>(holder);
    GameObject& sensor = Make("sensor", &holder.GetTransform());
    sensor.GetTransform().SetLocalPosition(Vector3f(0, 0, 0));
    CircleCollider2D* circle = AddComponent<CircleCollider2D>(sensor);
    ListenerTriggerFlag flag;
    testsupport::ReadObjectThroughTypeTree(*circle, flag);
    // Reading only changes the field; the existing fixture must be rebuilt to become a sensor.
    circle->Recreate();
    AddComponent<ContactProbe2D>(sensor);
    Step();
    EXPECT_EQ(CountLines("sensor OnTriggerEnter2D ground"), 1u);
    // The body sits on the parent, so the parent is told as well as the collider's own object. The
    // ground is told once, and the other side it sees is the sensor and not the holder.
    EXPECT_EQ(CountLines("holder OnTriggerEnter2D ground"), 1u);
    EXPECT_EQ(CountLines("ground OnTriggerEnter2D sensor"), 1u);
    ContactProbe2D::Log().clear();
    Step();
    EXPECT_EQ(CountLines("sensor OnTriggerStay2D ground"), 1u);
    EXPECT_EQ(CountLines("ground OnTriggerStay2D sensor"), 1u);
}

TEST_F(CollisionListener2DTest, ARebuildWhileTouchingKeepsStay)
{
    Ground();
    GameObject& box = RestingBox();
    Step();
    Step();
    ContactProbe2D::Log().clear();
    // The new size replaces the fixture, and its contact goes with it. The height stays 1, so the
    // new fixture touches the ground at once.
    box.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(1.2f, 1));
    Step();
    EXPECT_EQ(CountLines("box OnCollisionStay2D ground contacts=1"), 1u);
    // One Stay to each side and nothing else: the loss of the old contact and the start of the new
    // one must not show up as Exit and Enter.
    EXPECT_EQ(ContactProbe2D::Log().size(), 2u);
}

TEST_F(CollisionListener2DTest, SleepStopsStayAndWakingBringsItBack)
{
    Ground();
    GameObject& box = RestingBox();
    Step();
    Rigidbody2D* body = box.QueryComponent<Rigidbody2D>();
    body->SetSleeping(true);
    ContactProbe2D::Log().clear();
    Step();
    Step();
    // Sleep silences the pair entirely. There is no Exit either, since the box still touches the
    // ground.
    EXPECT_TRUE(ContactProbe2D::Log().empty());
    body->SetSleeping(false);
    Step();
    // The pair goes on with Stay in the first step after waking, because its record lasted through
    // the sleep.
    EXPECT_EQ(CountLines("box OnCollisionStay2D ground contacts=1"), 1u);
}

TEST_F(CollisionListener2DTest, AKinematicBodyTouchesStaticsOnlyWhenAskedOrAsATrigger)
{
    // Box2D makes no contact between two bodies unless one is dynamic, so a kinematic body on
    // static ground gets reports only through full kinematic contacts or as a trigger. A null name
    // means that the log must stay empty.
    const struct
    {
        bool full, trigger;
        const char *enter, *stay, *exit;
    } cases[] = {
        { false, false, nullptr, nullptr, nullptr },
        { true, false, "mover OnCollisionEnter2D ground contacts=1", "mover OnCollisionStay2D ground contacts=1", "mover OnCollisionExit2D ground contacts=0" },
        { false, true, "mover OnTriggerEnter2D ground", "mover OnTriggerStay2D ground", "mover OnTriggerExit2D ground" },
    };
    for (const auto& c : cases)
    {
        GameObject& ground = Ground();
        // The circle's lowest point is at 0.4 - 0.5 = -0.1, so it starts inside the ground's top.
        GameObject& mover = Make("mover", nullptr, Vector3f(0, 0.4f, 0));
        Rigidbody2D* body = AddBody(mover, Rigidbody2DMotionState::kKinematic).owner;
        body->SetUseFullKinematicContacts(c.full);
        CircleCollider2D* circle = AddComponent<CircleCollider2D>(mover);
        if (c.trigger)
        {
            ListenerTriggerFlag flag;
            testsupport::ReadObjectThroughTypeTree(*circle, flag);
            circle->Recreate();
        }
        AddComponent<ContactProbe2D>(mover);
        ContactProbe2D::Log().clear();
        Step();
        Step();
        // At y 2 the circle's bottom is at 1.5, well clear of the ground. The move is carried out
        // by the steps that follow.
        body->MovePosition(Vector2f(0, 2));
        Step();
        Step();
        const std::vector<std::string>& log = ContactProbe2D::Log();
        if (c.enter == nullptr)
            EXPECT_TRUE(log.empty());
        else
        {
            EXPECT_EQ(CountLines(c.enter), 1u) << c.enter;
            // Counted over all four steps: the second gives the one Stay, and the steps after the
            // move must add none.
            EXPECT_EQ(CountLines(c.stay), 1u) << c.stay;
            EXPECT_EQ(CountLines(c.exit), 1u) << c.exit;
        }
        EXPECT_EQ(Listener().GetRecordCount(), 0u);
        // Both objects go before the next case builds its own pair of the same names in the same
        // place. The list is then cleared so that it holds no destroyed objects.
        DestroyObjectChecked(&mover);
        DestroyObjectChecked(&ground);
        made.clear();
    }
}

TEST_F(CollisionListener2DTest, RecordsGoWithTheirColliderOnEveryPath)
{
    // Each path is one way for the collider or its contact to end while the two boxes touch.
    // Lambdas without captures convert to the plain function pointer.
    struct Path
    {
        const char* what;
        void (*end)(GameObject& box);
    };
    const Path paths[] = {
        { "component destroyed", [](GameObject& box) { DestroyObjectChecked(box.QueryComponent<BoxCollider2D>()); } },
        { "object destroyed", [](GameObject& box) { DestroyObjectChecked(&box); } },
        { "object deactivated", [](GameObject& box) { box.Deactivate(kNormalDeactivate); } },
        { "collider disabled", [](GameObject& box) { box.QueryComponent<BoxCollider2D>()->SetEnabled(false); } },
        { "body removed", [](GameObject& box) { DestroyObjectChecked(box.QueryComponent<Rigidbody2D>()); } },
    };
    for (const Path& path : paths)
    {
        GameObject& ground = Ground();
        GameObject& box = RestingBox();
        Step();
        // Every path must start from a live record, or the zero at the end would prove nothing.
        ASSERT_EQ(Listener().GetRecordCount(), 1u) << path.what;
        path.end(box);
        // A step later nothing names the collider that went (ASan checks the rest).
        Step();
        Step();
        // This holds for "body removed" too, where the collider itself lives on: without its body
        // it is static, and two static colliders make no contact.
        EXPECT_EQ(Listener().GetRecordCount(), 0u) << path.what;
        DestroyObjectChecked(&ground);
        // That one path has already destroyed the box, so destroying it here would be a second
        // time.
        if (std::string(path.what) != "object destroyed")
            DestroyObjectChecked(&box);
        made.clear();
        ContactProbe2D::Log().clear();
    }
}
