/*
 * Checks how 2D contact filters are put in order and how collision records read their stored
 * fields. The filter tests feed raw ranges to CheckConsistency, then build a legacy filter and
 * convert it with ContactFilter2DNative::From into the engine's form. The record tests set fields
 * directly on bare script objects and read them through the getters, including the exception
 * raised when a collider or its engine object is absent. The trigger setting comes from a double
 * that returns g_HitTriggers, so that flag has to be set before CreateLegacyFilter runs.
 */
#include <limits>

#include "scripts/engine/EnginePhysicsResults.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
const float kHitInf = std::numeric_limits<float>::infinity();
const float kHitNaN = std::numeric_limits<float>::quiet_NaN();

// Read by the double on every call, so a test can change the setting without binding the call
// again.
bool g_HitTriggers = false;
bool FakeQueriesHitTriggers() { return g_HitTriggers; }

class PhysicsResultTest : public EngineApiTest
{
};
} // namespace

TEST_F(PhysicsResultTest, CheckConsistencyReplacesInfinitiesClampsAnglesAndOrdersBothRanges)
{
    const struct
    {
        // The field decides what a non-finite depth becomes, not its sign: +inf as a minimum turns
        // into the lowest float, -inf as a maximum into the largest. Angles 400 and -10 are
        // clamped to 359.9999 and 0 and come out in ascending order.
        float minDepth, maxDepth, minAngle, maxAngle;
        float outMinDepth, outMaxDepth, outMinAngle, outMaxAngle;
    } cases[] = {
        {kHitInf, -kHitInf, 0, 10, -3.40282347e38f, 3.40282347e38f, 0, 10},
        {5, 1, 0, 10, 1, 5, 0, 10},
        {kHitNaN, kHitNaN, kHitNaN, kHitNaN, -3.40282347e38f, 3.40282347e38f, 0, 359.9999f},
        {-kHitInf, 2, 400, -10, -3.40282347e38f, 2, 0, 359.9999f},
        {0, 0, 30, 20, 0, 0, 20, 30},
    };
    for (const auto& c : cases)
    {
        ContactFilter2D f{};
        f.m_MinDepth = c.minDepth;
        f.m_MaxDepth = c.maxDepth;
        f.m_MinNormalAngle = c.minAngle;
        f.m_MaxNormalAngle = c.maxAngle;
        // Works in place on f, so the checks below read the same object.
        f.CheckConsistency();
        EXPECT_EQ(f.m_MinDepth, c.outMinDepth) << c.minDepth << "," << c.maxDepth;
        EXPECT_EQ(f.m_MaxDepth, c.outMaxDepth) << c.minDepth << "," << c.maxDepth;
        EXPECT_EQ(f.m_MinNormalAngle, c.outMinAngle) << c.minAngle << "," << c.maxAngle;
        EXPECT_EQ(f.m_MaxNormalAngle, c.outMaxAngle) << c.minAngle << "," << c.maxAngle;
    }
    // Floats near 360 lie about 0.00003 apart, so this literal and the 359.9999f in the table are
    // the same value.
    EXPECT_EQ(ContactFilter2D::kNormalAngleUpperLimit, 359.999908f) << "the limit is not 360";
}

TEST_F(PhysicsResultTest, LegacyFilterUsesLayerAndDepthWithTheTriggerSettingAndWidensFlagsForTheEngine)
{
    ScriptRuntime::AddInternalCall("VororEngine.Physics2D::get_queriesHitTriggers", EngineDouble::Double<&FakeQueriesHitTriggers>());
    g_HitTriggers = true;
    // The depths are given in reverse, 3 then 2, and must come back as minimum 2 and maximum 3.
    const ContactFilter2D f = ContactFilter2D::CreateLegacyFilter(0x30, 3, 2);
    EXPECT_TRUE(f.m_HitTriggers);
    EXPECT_TRUE(f.m_UseLayerMask);
    EXPECT_TRUE(f.m_UseDepth);
    EXPECT_FALSE(f.m_UseNormalAngle);
    EXPECT_EQ(f.m_LayerMask, 0x30);
    EXPECT_EQ(f.m_MinDepth, 2.0f);
    EXPECT_EQ(f.m_MaxDepth, 3.0f);
    EXPECT_EQ(f.m_MinNormalAngle, 0.0f);
    EXPECT_EQ(f.m_MaxNormalAngle, 0.0f);

    const ContactFilter2DNative n = ContactFilter2DNative::From(f);
    // The bools arrive as integers that are exactly 1 or 0.
    EXPECT_EQ(n.flags[0], 1);
    EXPECT_EQ(n.flags[2], 1);
    EXPECT_EQ(n.flags[4], 0);
    EXPECT_EQ(n.layerMask, 0x30);
    EXPECT_EQ(n.maxDepth, 3.0f);
}

TEST_F(PhysicsResultTest, RecordFlagsReadAsTheEngineStoresThem)
{
    auto* c2 = static_cast<Collision2D*>(ScriptRuntime::NewObject(EngineClass("Collision2D")));
    for (int32_t stored : {0, 1, 2, -1})
    {
        c2->m_ContactEnabled = stored;
        // Only a stored 1 counts as enabled; 2 and -1 read as false, unlike the push flag below.
        EXPECT_EQ(c2->get_enabled(), stored == 1) << stored;
    }
    auto* hit = static_cast<ControllerColliderHit*>(ScriptRuntime::NewObject(EngineClass("ControllerColliderHit")));
    // Any nonzero value reads as true here, while the setter writes just 1 or 0.
    hit->m_PushFlag = 7;
    EXPECT_TRUE(hit->get_pushFlag());
    hit->set_pushFlag(true);
    EXPECT_EQ(hit->m_PushFlag, 1);
    hit->set_pushFlag(false);
    EXPECT_EQ(hit->m_PushFlag, 0);
    EXPECT_EQ(RaisedBy([&] { hit->get_transform(); }), "System.NullReferenceException: Object reference not set to an instance of an object.")
        << "no collider";

    auto* collision = static_cast<Collision*>(ScriptRuntime::NewObject(EngineClass("Collision")));
    auto* collider = static_cast<Collider*>(ScriptRuntime::NewObject(EngineClass("Collider")));
    collision->m_Collider = collider;
    // The getter must return the very same object, not merely an equal one.
    EXPECT_EQ(collision->get_legacyOther(), collider);
    EXPECT_EQ(collision->get_legacyZeroVector().x, 0.0f);
}

TEST_F(PhysicsResultTest, TheBodyOfAColliderWithoutItsEngineObjectRaisesNullReference)
{
    auto* hit = static_cast<ControllerColliderHit*>(ScriptRuntime::NewObject(EngineClass("ControllerColliderHit")));
    // The script object exists but was made without an engine object, so the failure comes from
    // one step further than a null collider.
    hit->m_HitCollider = static_cast<Collider*>(ScriptRuntime::NewObject(EngineClass("Collider")));
    // Asked twice, so that a first failure cannot leave state behind that lets the second call
    // through. rfind with position 0 is a prefix test, which leaves the message after the type
    // name open.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RaisedBy([&] { hit->get_rigidbody(); }).rfind("System.NullReferenceException", 0), 0u) << i;
}
