// The kit seam over Bullet: one world, boxes and spheres, the engine's filter
// and the touch reports a test's sink collects step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shims/PhysicsKit/PhysicsKit.h"

namespace
{
namespace bullet_kit_tests
{
using namespace PhysicsKit;

constexpr Pose kIdentity{ { 0, 0, 0 }, { 0, 0, 0, 1 } };
Pose At(float x, float y, float z) { return Pose{ { x, y, z }, { 0, 0, 0, 1 } }; }

// Keeps every report in the order it came, across steps, so a test can tell found, kept and lost
// apart by index. Contacts are reduced to the fields the tests compare.
struct Sink : EventSink
{
    struct Touch
    {
        uint32_t events;
        Shape* a;
        Shape* b;
        size_t points;
    };
    std::vector<Touch> contacts;
    std::vector<TriggerPair> triggers;
    void OnContacts(const ContactPair* pairs, size_t count) override
    {
        for (size_t i = 0; i < count; ++i)
            contacts.push_back(Touch{ pairs[i].events, pairs[i].shape0, pairs[i].shape1, pairs[i].pointCount });
    }
    void OnTriggers(const TriggerPair* pairs, size_t count) override { triggers.insert(triggers.end(), pairs, pairs + count); }
};

// Layer 1 never meets layer 2; everything reports touches.
bool LayerFilter(const FilterData& a, bool aTrigger, const FilterData& b, bool bTrigger, uint32_t& flags)
{
    // The layer is the low byte of the first filter word. Both orders of the pair are tested, so
    // the result does not depend on which shape comes first.
    const uint32_t la = a.word0 & 0xFF, lb = b.word0 & 0xFF;
    if ((la == 1 && lb == 2) || (la == 2 && lb == 1))
        return false;
    // A trigger on either side turns the pair into one that is reported but not solved, so bodies
    // pass through. It does not ask for kTouchPersists, so a stay inside gives no report for each
    // step.
    flags = (aTrigger || bTrigger) ? (kTouchFound | kTouchLost | kDiscreteContact) : (kSolveContact | kDiscreteContact | kContactPoints | kTouchPersists);
    return true;
}

// Owns one world and whatever is recorded in its two lists. A test that creates a body or shape
// directly through the kit has to add it to the matching list, or it is not destroyed with the
// rest.
class BulletWorld
{
public:
    BulletWorld() : kit(GetKit()), world(kit.CreateWorld(Vec3{ 0, -9.81f, 0 }))
    {
        kit.SetPairFilter(world, &LayerFilter);
        kit.SetEventSink(world, &sink);
    }
    ~BulletWorld()
    {
        // The world goes last, since the shapes and bodies were created in it.
        for (Shape* s : shapes)
            kit.DestroyShape(s);
        for (Body* b : bodies)
            kit.DestroyBody(b);
        kit.DestroyWorld(world);
    }
    Body* Box(const Pose& pose, uint32_t layer = 0, bool trigger = false, float half = 0.5f)
    {
        Body* body = kit.CreateBody(world, nullptr);
        bodies.push_back(body);
        Shape* shape = kit.CreateBox(world, Vec3{ half, half, half }, nullptr);
        shapes.push_back(shape);
        kit.SetShapeFilter(shape, FilterData{ layer, 0, 0, 0 });
        kit.SetShapeTrigger(shape, trigger);
        kit.AttachShape(shape, body, kIdentity);
        // The mass is worked out from the attached shapes, so this has to follow AttachShape.
        kit.SetMassFromShapes(body, 1.0f, true);
        kit.SetPose(body, pose);
        kit.AddBody(body);
        return body;
    }
    Shape* Ground(uint32_t layer = 0, bool trigger = false)
    {
        Shape* shape = kit.CreateBox(world, Vec3{ 50, 0.5f, 50 }, nullptr);
        shapes.push_back(shape);
        kit.SetShapeFilter(shape, FilterData{ layer, 0, 0, 0 });
        kit.SetShapeTrigger(shape, trigger);
        // Attached to no body, the box is static. It is half a unit thick either way and centred
        // at -0.5, so its top face lies at y = 0.
        kit.AttachShape(shape, nullptr, At(0, -0.5f, 0));
        return shape;
    }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            // Simulate and FetchResults are always run as a pair. After a step the sink holds that
            // step's reports and the poses can be read.
            kit.Simulate(world, 0.02f);
            kit.FetchResults(world);
        }
    }
    // Members are initialised in the order they are declared, and world is created through kit, so
    // kit must stay above it.
    Kit& kit;
    World* world;
    Sink sink;
    std::vector<Body*> bodies;
    std::vector<Shape*> shapes;
};
} // namespace bullet_kit_tests
} // namespace

using namespace bullet_kit_tests;

TEST(PhysicsKitBullet, AFreeBodyFallsBySemiImplicitSteps)
{
    BulletWorld w;
    Body* body = w.kit.CreateBody(w.world, nullptr);
    w.bodies.push_back(body);
    w.kit.SetPose(body, At(0, 10, 0));
    w.kit.AddBody(body);
    for (int n = 1; n <= 50; ++n)
    {
        w.Step();
        // Velocity is updated before position, so step k falls 9.81 * 0.02 * 0.02 * k and n steps
        // sum to n(n + 1) / 2 of these. After the first step y is 9.996076; after 50 it is about
        // 4.997, where the exact parabola would give 5.095.
        const double expected = 10.0 - 9.81 * 0.02 * 0.02 * n * (n + 1) / 2.0;
        ASSERT_NEAR(w.kit.GetPose(body).position.y, expected, 1e-3) << n;
    }
    EXPECT_EQ(w.kit.CountDynamicBodies(w.world), 1u);
}

TEST(PhysicsKitBullet, TouchesAreFoundKeptAndLostAndTheFilterKeepsLayersApart)
{
    struct Case
    {
        uint32_t bodyLayer;
        bool touches;
    };
    for (const Case c : { Case{ 0, true }, Case{ 1, false } })
    {
        BulletWorld w;
        w.Ground(2);
        // With a half size of 0.5 the bottom starts at -0.01, already 0.01 into the ground, so the
        // very first step finds the touch.
        Body* box = w.Box(At(0, 0.49f, 0), c.bodyLayer);
        w.Step();
        if (!c.touches)
        {
            // After 31 steps of free fall the box is near y = -1.46, well below the surface.
            w.Step(30);
            EXPECT_TRUE(w.sink.contacts.empty());
            EXPECT_LT(w.kit.GetPose(box).position.y, 0.0f) << "falls through the ground";
            continue;
        }
        ASSERT_EQ(w.sink.contacts.size(), 1u);
        EXPECT_EQ(w.sink.contacts[0].events, uint32_t(kTouchFound));
        EXPECT_GT(w.sink.contacts[0].points, 0u);
        w.Step();
        ASSERT_EQ(w.sink.contacts.size(), 2u);
        EXPECT_EQ(w.sink.contacts[1].events, uint32_t(kTouchPersists));
        // Lifted away: the touch is lost.
        w.kit.SetGravityEnabled(box, false);
        // Speed and gravity are taken away as well, so that the box stays where it is put and
        // cannot come back to the ground.
        w.kit.SetLinearVelocity(box, Vec3{ 0, 0, 0 });
        w.kit.SetPose(box, At(0, 5, 0));
        w.Step();
        ASSERT_EQ(w.sink.contacts.size(), 3u);
        EXPECT_EQ(w.sink.contacts[2].events, uint32_t(kTouchLost));
    }
}

TEST(PhysicsKitBullet, TriggersLetBodiesThroughAndReportEntryAndExit)
{
    BulletWorld w;
    Shape* zone = w.Ground(0, true);
    Body* box = w.Box(At(0, 1.0f, 0));
    // At 20 units a second the box moves about 0.4 a step, while it overlaps the zone over 2 units
    // of travel, so no step can jump across the zone unseen.
    w.kit.SetLinearVelocity(box, Vec3{ 0, -20, 0 });
    w.Step(30);
    EXPECT_LT(w.kit.GetPose(box).position.y, -2.0f) << "a trigger does not hold it";
    // One entry and one exit, with nothing for the steps between.
    ASSERT_EQ(w.sink.triggers.size(), 2u);
    EXPECT_EQ(w.sink.triggers[0].status, uint32_t(kTouchFound));
    EXPECT_EQ(w.sink.triggers[0].trigger, zone);
    EXPECT_EQ(w.sink.triggers[1].status, uint32_t(kTouchLost));
    EXPECT_TRUE(w.sink.contacts.empty());
}

TEST(PhysicsKitBullet, ARemovedBodyLeavesNoReportBehind)
{
    BulletWorld w;
    w.Ground();
    Body* box = w.Box(At(0, 0.49f, 0));
    w.Step();
    ASSERT_EQ(w.sink.contacts.size(), 1u);
    w.kit.RemoveBody(box);
    // Cleared after the removal, so that whatever is found below comes from later steps. Not even
    // a lost touch may be reported for a removed body.
    w.sink.contacts.clear();
    w.Step(3);
    EXPECT_TRUE(w.sink.contacts.empty());
    // The body has left the world but still exists, and the destructor of BulletWorld destroys it.
    EXPECT_EQ(w.kit.CountDynamicBodies(w.world), 0u);
    EXPECT_EQ(w.kit.CountStaticShapes(w.world), 1u);
}

TEST(PhysicsKitBullet, FrozenAxesStayAndKinematicTargetsAreReached)
{
    BulletWorld w;
    Body* frozen = w.Box(At(0, 10, 0));
    // A factor of 0 on y stops gravity from moving the body, while x and z stay free.
    w.kit.SetLinearFactor(frozen, Vec3{ 1, 0, 1 });
    Body* driven = w.Box(At(5, 10, 0));
    w.kit.SetKinematic(driven, true);
    // The target is set once. It is reached and then held for the remaining steps, without the
    // body falling.
    w.kit.SetKinematicTarget(driven, At(6, 10, 0));
    w.Step(5);
    EXPECT_FLOAT_EQ(w.kit.GetPose(frozen).position.y, 10.0f);
    EXPECT_FLOAT_EQ(w.kit.GetPose(driven).position.x, 6.0f);
    EXPECT_FLOAT_EQ(w.kit.GetPose(driven).position.y, 10.0f);
}

// A body whose box sits beside its origin: about the box's own centre (the
// automatic centre of mass) it lands flat and rests; held about its origin,
// outside what it stands on, it tips over. Its pose stays its origin's.
TEST(PhysicsKitBullet, ABodyTurnsAboutItsCentreOfMass)
{
    const struct
    {
        bool automatic;
        bool restsFlat;
    } cases[] = { { true, true }, { false, false } };
    for (const auto& c : cases)
    {
        BulletWorld w;
        w.Ground();
        Body* body = w.kit.CreateBody(w.world, nullptr);
        w.bodies.push_back(body);
        Shape* box = w.kit.CreateBox(w.world, Vec3{ 0.5f, 0.5f, 0.5f }, nullptr);
        w.shapes.push_back(box);
        // The box spans x from 1.5 to 2.5 in the body's frame, so a centre of mass at the origin
        // has nothing beneath it.
        w.kit.AttachShape(box, body, At(2, 0, 0));
        w.kit.SetPose(body, At(0, 0.6f, 0));
        w.kit.SetMassFromShapes(body, 1.0f, c.automatic);
        const Pose center = w.kit.GetCenterOfMass(body);
        EXPECT_NEAR(center.position.x, c.automatic ? 2.0f : 0.0f, 1e-5) << c.automatic;
        EXPECT_NEAR(w.kit.GetPose(body).position.y, 0.6f, 1e-5) << "the pose is the origin's";
        w.kit.AddBody(body);
        // The box starts with its bottom 0.1 above the ground; 150 steps are 3 seconds, enough to
        // land and then rest or tip.
        w.Step(150);
        const Pose pose = w.kit.GetPose(body);
        // The rotation is compared by absolute value because q and -q are the same turn. Above
        // 0.999 the tilt is within about 5 degrees, and a box lying flat has its centre at 0.5.
        const bool flat = std::fabs(pose.rotation.w) > 0.999f && std::fabs(pose.position.y - 0.5f) < 0.02f;
        EXPECT_EQ(flat, c.restsFlat) << c.automatic << " y=" << pose.position.y << " w=" << pose.rotation.w;
        EXPECT_NEAR(pose.position.x, 0.0f, c.restsFlat ? 0.02f : 3.0f);
    }
}

// A box on a 20 degree slope (tan 0.36): it holds while its static friction
// is above that, whatever the dynamic one; pushed down the slope it slides by
// its dynamic friction.
TEST(PhysicsKitBullet, StaticFrictionHoldsAResterAndDynamicFrictionSlowsASlider)
{
    const struct
    {
        float staticFriction, dynamicFriction, push;
        bool holds;
    } cases[] = {
        { 0.6f, 0.1f, 0, true },
        { 0.2f, 0.1f, 0, false },
        { 0.6f, 0.6f, 0, true },
        { 0.6f, 0.1f, 3, false },
    };
    const float angle = 20.0f * float(M_PI) / 180.0f;
    // A quaternion takes half the angle. The turn about z raises the positive x side, so downhill
    // is towards negative x.
    const Quat tilt{ 0, 0, std::sin(angle / 2), std::cos(angle / 2) };
    for (const auto& c : cases)
    {
        BulletWorld w;
        // The dynamic friction comes before the static one in Material, the reverse of the order
        // in the table above.
        w.kit.SetMaterial(w.world, Material{ c.dynamicFriction, c.staticFriction, 0, 0, 0 });
        Shape* slope = w.kit.CreateBox(w.world, Vec3{ 20, 0.5f, 5 }, nullptr);
        w.shapes.push_back(slope);
        w.kit.AttachShape(slope, nullptr, Pose{ { 0, -0.5f, 0 }, tilt });
        // On the surface: the slope's top face centre plus half a box along the normal.
        const Vec3 normal{ -std::sin(angle), std::cos(angle), 0 };
        // Half the slope's thickness and half the box add up to one whole unit along the normal,
        // measured from the slope's centre.
        Body* box = w.Box(Pose{ { normal.x, -0.5f + normal.y, 0 }, tilt });
        const Vec3 down{ -std::cos(angle), -std::sin(angle), 0 };
        // Set before the first step, so a pushed box is sliding from the start. Dynamic friction
        // of 0.1 is below the slope's 0.36 and cannot stop it, though static friction of 0.6 would
        // have held it at rest.
        w.kit.SetLinearVelocity(box, Vec3{ down.x * c.push, down.y * c.push, 0 });
        const Vec3 start = w.kit.GetPose(box).position;
        w.Step(100);
        const Vec3 end = w.kit.GetPose(box).position;
        const float moved = std::hypot(end.x - start.x, end.y - start.y);
        // Up to 0.05 of movement in 2 seconds still counts as holding, which leaves room for the
        // box to settle.
        EXPECT_EQ(moved < 0.05f, c.holds) << c.staticFriction << "/" << c.dynamicFriction << " push " << c.push << " moved " << moved;
    }
}
