// Physics ray queries' defaults over a double of their engine call, and the
// plane's own ray test.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scripts/engine/EnginePhysicsQueries.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Log shared by the tests of this fixture: the double below appends one string per call, and a
// test compares the whole list, so both the arguments and the number of calls are checked.
std::vector<std::string> g_RaycastCalls;

// A world of one collider on layer 2, ten units along +z from the origin.
bool FakeRaycastTest(Vector3* origin, Vector3* direction, float maxDistance, int32_t layerMask, int32_t trigger)
{
    // The record reads origin z, direction z, distance, mask, trigger. Infinity gets its own word
    // because converting it to int is undefined in C++; finite values are truncated, so a 20 unit
    // cast along +z from the origin gives "0 1 20 -5 0".
    g_RaycastCalls.push_back(std::to_string(int(origin->z)) + " " + std::to_string(int(direction->z)) + " " +
        (std::isinf(maxDistance) ? std::string("inf") : std::to_string(int(maxDistance))) + " " + std::to_string(layerMask) + " " +
        std::to_string(trigger));
    // The mask -5 has every bit set except bit 2 (binary ...11111011), so a cast with it misses at
    // any distance. With mask 4 from the origin, an infinite ray passes 10 - 0 and a ray of 5 does
    // not.
    return (layerMask & (1 << 2)) != 0 && direction->z > 0 && maxDistance >= 10.0f - origin->z;
}

class PhysicsQueryTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        BindEngineCallDoubles({ { "VororEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", EngineDouble::Double<&FakeRaycastTest>() } });
        // The log is a global that outlives the fixture object, so without this a test would also
        // see the records of the one before it.
        g_RaycastCalls.clear();
    }
};
} // namespace

TEST_F(PhysicsQueryTest, ShortRaycastsTakeTheDefaultsAndNeverHitLayerTwo)
{
    const Vector3 o{ 0, 0, 0 }, d{ 0, 0, 1 };
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Physics::Raycast(o, d));
    // The defaults spelled out. Its record must equal that of the short call above, which ties the
    // two-argument overload to infinity, -5 and 0.
    EXPECT_FALSE(Physics::Raycast(o, d, inf, -5, 0));
    EXPECT_FALSE(Physics::Raycast(Ray{ o, d }));
    EXPECT_FALSE(Physics::Raycast(o, d, 20.0f));
    // Compared before the layer 2 casts below, which add records of their own to the same log.
    EXPECT_EQ(g_RaycastCalls, (std::vector<std::string>{ "0 1 inf -5 0", "0 1 inf -5 0", "0 1 inf -5 0", "0 1 20 -5 0" }));
    // The same collider is met once layer 2 is asked for.
    EXPECT_TRUE(Physics::Raycast(o, d, inf, 1 << 2));
    // The layer matches this time, so only the length makes it miss: 5 is less than the 10 units
    // to the collider.
    EXPECT_FALSE(Physics::Raycast(Ray{ o, d }, 5.0f, 1 << 2));
}

TEST_F(PhysicsQueryTest, PlaneRaycastsMeetParallelAwayAndLongNormals)
{
    // Make takes the normal first, then a point on the plane: this is y = 0 facing up.
    const Plane floor = Plane::Make(Vector3{ 0, 1, 0 }, Vector3{ 0, 0, 0 });
    const struct
    {
        Ray ray;
        bool hit;
        float enter; // NaN: only its sign is checked, negative
    } cases[] = {
        { Ray{ { 0, 1, 0 }, { 1, 0, 0 } }, false, 0.0f },                                     // parallel
        { Ray{ { 0, 1, 0 }, { 0, 1, 0 } }, false, std::numeric_limits<float>::quiet_NaN() }, // away
        { Ray{ { 0, 3, 0 }, { 0, -1, 0 } }, true, 3.0f },
    };
    for (const auto& c : cases)
    {
        // A start value that no case expects, so a Raycast that returned false without writing
        // enter would fail the parallel case, which wants 0.
        float enter = 99.0f;
        EXPECT_EQ(floor.Raycast(c.ray, &enter), c.hit) << c.ray.origin.y;
        // NaN equals nothing, itself included, so it can only serve as a marker here. The ray
        // starts at height 1 and climbs, which puts the plane behind it and makes the distance
        // negative.
        if (std::isnan(c.enter))
            EXPECT_LT(enter, 0.0f);
        else
            EXPECT_EQ(enter, c.enter) << c.ray.origin.y;
    }
    // A normal of length 2 is made unit: the point is on the plane.
    const Vector3 p{ 1, 2, 3 };
    const Plane tilted = Plane::Make(Vector3{ 0, 0, 2 }, p);
    EXPECT_EQ(tilted.get_normal().z, 1.0f);
    float enter = 0.0f;
    // From z = 4 straight down to the plane at z = 3 is one unit.
    EXPECT_TRUE(tilted.Raycast(Ray{ Vector3{ 1, 2, 4 }, Vector3{ 0, 0, -1 } }, &enter));
    EXPECT_EQ(enter, 1.0f);
}

namespace
{
// Log for the body doubles, which ignore the object they are called on; the test can therefore use
// bare objects.
std::vector<std::string> g_BodyCalls;
void FakeMoveRotation(ScriptRuntime::Object*, Quaternion* q)
{
    // The four components are joined without separators, so an all-zero quaternion reads "0000".
    g_BodyCalls.push_back("3D rotation " + std::to_string(int(q->x)) + std::to_string(int(q->y)) + std::to_string(int(q->z)) + std::to_string(int(q->w)));
}
void FakeMoveRotation2D(ScriptRuntime::Object*, float angle) { g_BodyCalls.push_back("2D rotation " + std::to_string(int(angle))); }
// Reads the vector as it comes in and never writes to it, so the record shows what get_position
// hands over before an engine would fill it.
void FakePosition2D(ScriptRuntime::Object*, Vector2* v) { g_BodyCalls.push_back("2D position in " + std::to_string(int(v->x + v->y))); }
} // namespace

TEST_F(PhysicsQueryTest, BodiesPassTheirMovesOnAsTheyCame)
{
    BindEngineCallDoubles({ { "VororEngine.Rigidbody::INTERNAL_CALL_MoveRotation", EngineDouble::Double<&FakeMoveRotation>() },
        { "VororEngine.Rigidbody2D::INTERNAL_CALL_MoveRotation", EngineDouble::Double<&FakeMoveRotation2D>() },
        { "VororEngine.Rigidbody2D::INTERNAL_get_position", EngineDouble::Double<&FakePosition2D>() } });
    // SetUp clears only the raycast log, so this one is cleared here.
    g_BodyCalls.clear();
    auto* body = static_cast<Rigidbody*>(ScriptRuntime::NewObject(EngineClass("Rigidbody")));
    auto* body2D = static_cast<Rigidbody2D*>(ScriptRuntime::NewObject(EngineClass("Rigidbody2D")));
    // The zeros must reach the double unchanged: a wrapper that normalised or replaced the
    // quaternion would alter the "0000" record.
    body->MoveRotation(Quaternion{ 0, 0, 0, 0 }); // the engine refuses it: not of unit length
    body2D->MoveRotation(90.0f);                 // degrees, converted by the engine
    // The result is dropped, since only the "2D position in 0" record matters: the vector is zero
    // on entry.
    body2D->get_position();
    EXPECT_EQ(g_BodyCalls, (std::vector<std::string>{ "3D rotation 0000", "2D rotation 90", "2D position in 0" }));
}

namespace
{
// One log for the 3D and 2D doubles, so the final comparison also fixes the order of the calls
// across both.
std::vector<std::string> g_HitCalls;
// The filter stores unbounded depths as the largest floats.
std::string Distance(float d) { return d > 1e30f ? std::string("inf") : d < -1e30f ? std::string("-inf") : std::to_string(int(d)); }
bool FakeRaycastHit(Vector3* origin, Vector3*, RaycastHit* hit, float maxDistance, int32_t layerMask, int32_t trigger)
{
    g_HitCalls.push_back("3D hit " + std::to_string(int(origin->z)) + " " + Distance(maxDistance) + " " + std::to_string(layerMask) + " " +
        std::to_string(trigger));
    // Gives the test a value to read back through get_distance: an origin at z = 2 yields 8. The
    // double reports a hit whatever the distance and mask.
    hit->m_Distance = 10.0f - origin->z;
    return true;
}
ScriptRuntime::Array* FakeRaycastAll(Vector3*, Vector3*, float maxDistance, int32_t layerMask, int32_t trigger)
{
    // Only the arguments are of interest, so no array is built and the test ignores the null
    // result.
    g_HitCalls.push_back("3D all " + Distance(maxDistance) + " " + std::to_string(layerMask) + " " + std::to_string(trigger));
    return nullptr;
}
void FakeRaycast2D(Vector2*, Vector2*, float distance, ContactFilter2DNative* filter, RaycastHit2D* hit)
{
    // The fraction is logged before the next statement overwrites it, so "record 0" shows that the
    // caller passes in a cleared record.
    g_HitCalls.push_back("2D " + Distance(distance) + " mask " + std::to_string(filter->layerMask) + " depth " + Distance(filter->minDepth) + " " +
        Distance(filter->maxDepth) + " record " + std::to_string(int(hit->m_Fraction)));
    // The value that Physics2D::Raycast must carry back to its caller, checked through
    // get_fraction.
    hit->m_Fraction = 0.25f;
}
// As PhysicsResultTests binds it (a call resolves once per process).
bool FakeHitsTriggers() { return true; }
ScriptRuntime::Array* FakeRayIntersectionAll(Ray*, float distance, int32_t layerMask)
{
    g_HitCalls.push_back("2D all " + Distance(distance) + " " + std::to_string(layerMask));
    return nullptr;
}
} // namespace

TEST_F(PhysicsQueryTest, HitRecordOverloadsTakeTheSameDefaults)
{
    BindEngineCallDoubles({ { "VororEngine.Physics::INTERNAL_CALL_Internal_Raycast", EngineDouble::Double<&FakeRaycastHit>() },
        { "VororEngine.Physics::INTERNAL_CALL_RaycastAll", EngineDouble::Double<&FakeRaycastAll>() },
        { "VororEngine.Physics2D::INTERNAL_CALL_Internal_Raycast", EngineDouble::Double<&FakeRaycast2D>() },
        { "VororEngine.Physics2D::get_queriesHitTriggers", EngineDouble::Double<&FakeHitsTriggers>() },
        { "VororEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll", EngineDouble::Double<&FakeRayIntersectionAll>() } });
    g_HitCalls.clear();
    // Starting at z = 2 instead of 0 makes the origin visible in the log and in the distance.
    const Vector3 o{ 0, 0, 2 }, d{ 0, 0, 1 };
    RaycastHit hit{};
    EXPECT_TRUE(Physics::Raycast(o, d, hit));
    EXPECT_EQ(hit.get_distance(), 8.0f);
    // Still true although the collider would be 8 units away, because this double does not compare
    // distances; the call is here for its record "3D hit 2 5 -5 0".
    EXPECT_TRUE(Physics::Raycast(Ray{ o, d }, hit, 5.0f));
    Physics::RaycastAll(Ray{ o, d });
    Physics::RaycastAll(o, d, 3.0f, 1 << 2);
    // Called without distance, mask or depth. The log must then show an infinite ray, mask -5 and
    // a depth range open at both ends.
    const RaycastHit2D hit2D = Physics2D::Raycast(Vector2{ 0, 0 }, Vector2{ 1, 0 });
    EXPECT_EQ(hit2D.get_fraction(), 0.25f);
    Physics2D::GetRayIntersectionAll(Ray{ o, d });
    // The mask 1 << 2 is logged as 4. The ray intersection call has no trigger argument, so its
    // record ends at the mask.
    EXPECT_EQ(g_HitCalls, (std::vector<std::string>{ "3D hit 2 inf -5 0", "3D hit 2 5 -5 0", "3D all inf -5 0", "3D all 3 4 0",
                              "2D inf mask -5 depth -inf inf record 0", "2D all inf -5" }));
}
