// The 2D settings: the load-time clamps, the tuning values, the renamed
// fields, the layer matrix and gravity's effect on sleeping bodies.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using namespace physics2dtest;

namespace
{
namespace settings_tests
{
// Settings as older data stored them, under the old switch names.
struct OldSettings2D
{
    // Gives the settings' type name and not this struct's own, so that the stored data passes for
    // settings.
    static const char* GetTypeString() { return "Physics2DSettings"; }
    Vector2f gravity{ 0, -3 };
    bool hitTriggers = false;
    bool startInColliders = false;
    bool deleteStops = true;
    float penetration = 0.05f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(penetration, "m_MinPenetrationForPenalty");
        transfer.Transfer(hitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(startInColliders, "m_RaycastsStartInColliders");
        transfer.Transfer(deleteStops, "m_DeleteStopsCallbacks");
        transfer.Align();
    }
};

// Makes a body that is asleep from the start, straight in the world and unknown to the manager, so
// whoever calls this has to destroy it.
b2Body* SleepingBody(b2World& world, b2BodyType type, float gravityScale)
{
    b2BodyDef def;
    def.type = type;
    def.awake = false;
    def.gravityScale = gravityScale;
    return world.CreateBody(&def);
}
} // namespace settings_tests
} // namespace

using namespace settings_tests;

TEST_F(Physics2DTest, ConsistencyCheckClampsCountsAndTuningValues)
{
    struct Case
    {
        int32_t iterations;
        float offset, translation;
        // The bounds can be read from the rows: counts are held to 1 to 255, the contact offset to
        // 0.0001 to 1 and the translation speed to 0.0001 to 1000000. The last row's 0.5 and 50
        // are in range and stay as they are.
        int32_t wantIterations;
        float wantOffset, wantTranslation;
    };
    const Case cases[] = {
        { 0, 5, 2e6f, 1, 1, 1000000 },
        { -5, 0, 0, 1, 0.0001f, 0.0001f },
        { 300, 0.5f, 50, 255, 0.5f, 50 },
    };
    for (const Case& c : cases)
    {
        // Both counts get the same input because they share the same limits.
        settings->m_VelocityIterations = settings->m_PositionIterations = c.iterations;
        settings->m_DefaultContactOffset = c.offset;
        settings->m_MaxTranslationSpeed = c.translation;
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_VelocityIterations, c.wantIterations);
        EXPECT_EQ(settings->m_PositionIterations, c.wantIterations);
        EXPECT_FLOAT_EQ(settings->m_DefaultContactOffset, c.wantOffset);
        EXPECT_FLOAT_EQ(settings->m_MaxTranslationSpeed, c.wantTranslation);
    }
}

TEST_F(Physics2DTest, TuningTakesRadiansAndSquaresInSinglePrecision)
{
    settings->m_MaxRotationSpeed = 360;
    settings->m_MaxTranslationSpeed = 30;
    settings->m_DefaultContactOffset = 0.02f;
    settings->m_VelocityThreshold = 3;
    // Must come before the box is made. Box2D keeps the radius in the shape and the threshold in
    // the fixture, so ones made earlier would still hold the old values.
    settings->ApplyTuning();
    const Physics2DTuning& t = GetPhysics2DTuning();
    EXPECT_EQ(t.maxRotation, 6.2831855f);
    // Exact on purpose: squaring the rounded 6.2831855 in single precision gives 39.47842, while 4
    // * pi * pi worked out in double and then rounded gives the float just below it.
    EXPECT_EQ(t.maxRotationSquared, 39.47842f);
    EXPECT_EQ(t.maxTranslationSquared, 900.0f);
    // This is 2 degrees in radians, from a setting the test leaves alone.
    EXPECT_FLOAT_EQ(t.angularSleepTolerance, 2 * 0.017453292f);
    // New shapes take the skin, new fixtures the threshold.
    GameObject& go = Make("box");
    BoxCollider2D* box = AddComponent<BoxCollider2D>(go);
    ASSERT_EQ(box->GetFixtureCount(), 1u);
    EXPECT_FLOAT_EQ(box->GetFixture(0)->GetShape()->m_radius, 0.02f);
    EXPECT_FLOAT_EQ(box->GetFixture(0)->GetRestitutionThreshold(), 3.0f);
}

TEST_F(Physics2DTest, OldFieldNamesLoadIntoTheirNewFields)
{
    OldSettings2D old;
    // The values arrive under names the settings no longer use: m_RaycastsHitTriggers goes to
    // m_QueriesHitTriggers, m_DeleteStopsCallbacks to m_ChangeStopsCallbacks, and the old
    // penetration of 0.05 becomes the default contact offset.
    testsupport::ReadObjectThroughTypeTree(*settings, old);
    EXPECT_FALSE(settings->m_QueriesHitTriggers);
    EXPECT_FALSE(settings->m_QueriesStartInColliders);
    EXPECT_TRUE(settings->m_ChangeStopsCallbacks);
    EXPECT_FLOAT_EQ(settings->m_DefaultContactOffset, 0.05f);
    EXPECT_EQ(settings->m_Gravity, Vector2f(0, -3));
    EXPECT_EQ(settings->m_VelocityIterations, 8) << "absent fields keep their values";

    // A non-finite stored gravity keeps the one there was.
    old.gravity = Vector2f(std::numeric_limits<float>::quiet_NaN(), 0);
    // One NaN is enough to refuse the whole vector: y stays -3 and does not take the finite 0
    // stored beside the NaN.
    testsupport::ReadObjectThroughTypeTree(*settings, old);
    EXPECT_EQ(settings->m_Gravity, Vector2f(0, -3));
}

TEST_F(Physics2DTest, StoredSettingsRoundTripAndDamagedCopiesDoNotCrash)
{
    settings->m_Gravity = Vector2f(1, -2);
    settings->m_VelocityIterations = 12;
    settings->m_LayerCollisionMatrix[3] = 0x5u;
    TypeTree tree, swappedTree;
    dynamic_array<uint8_t> bytes, swapped;
    testsupport::WriteObjectBytes(*settings, tree, bytes);
    testsupport::WriteObjectBytes(*settings, swappedTree, swapped, kSwapEndianess);
    // Kind 1 reads the byte-swapped copy with the tree written along with it; kinds 0 and 2 share
    // the unswapped bytes.
    for (int kind = 0; kind < 3; ++kind)
    {
        // Without the reset, a read that did nothing would pass on the values left by the pass
        // before.
        settings->Reset();
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*settings, kind == 1 ? swapped : bytes, kind, kind == 1 ? swappedTree : tree));
        EXPECT_EQ(settings->m_Gravity, Vector2f(1, -2)) << kind;
        EXPECT_EQ(settings->m_VelocityIterations, 12) << kind;
        EXPECT_EQ(settings->m_LayerCollisionMatrix[3], 0x5u) << kind;
    }
    testsupport::ForEachDamagedCopy(bytes, "VR_PHYSICS2D_FUZZ_RUNS", 200, 2611, [&](const dynamic_array<uint8_t>& damaged) {
        // The damaged copies are made from the unswapped bytes, so the kind that reads swapped
        // ones is left out.
        for (int kind : { 0, 2 })
        {
            // The result is ignored, since a damaged copy may load or be refused; what matters is
            // that the calls after it still work on whatever was loaded.
            testsupport::ReadObjectStoredBytes(*settings, damaged, kind, tree);
            settings->CheckConsistency();
            // Asks for the last bit of the last word, the one a matrix loaded too short would
            // lack.
            settings->GetIgnoreLayerCollision(31, 31);
        }
    });
}

TEST_F(Physics2DTest, LayerMatrixIgnoresClearedBitsAndCollidesOutsideItsRange)
{
    // Clears bit 0 of word 31, so (31, 0) is ignored. The reverse question reads bit 31 of word 0,
    // which is untouched.
    settings->m_LayerCollisionMatrix[31] &= ~1u;
    ConsoleCapture console;
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(31, 0));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(0, 31)) << "only word a's bit b counts";
    EXPECT_EQ(console.Count("Failed GetIgnoreLayerCollision"), 0u);
    // A layer of 32 or of -1 answers that the pair collides and logs one error, hence the count of
    // two; the valid lookups above logged none.
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(32, 0));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(0, -1));
    EXPECT_EQ(console.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 2u);
    // Words missing from a short stored matrix collide.
    settings->m_LayerCollisionMatrix.resize_initialized(4, 0u);
    // Word 3 is present and all clear, so its pairs are ignored. Layer 20 has no word among the
    // four, and a missing word must not be read as a cleared one.
    settings->m_LayerCollisionMatrix[3] = 0u;
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 0));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(20, 0));
}

TEST_F(Physics2DTest, GravityWakesOnlyTheDynamicBodiesItActsOn)
{
    // The three bodies differ in one condition at a time: the first is dynamic and feels gravity,
    // the second has a gravity scale of 0, and the third is kinematic, which gravity does not
    // move.
    b2Body* falling = SleepingBody(World(), b2_dynamicBody, 1);
    b2Body* floating = SleepingBody(World(), b2_dynamicBody, 0);
    b2Body* kinematic = SleepingBody(World(), b2_kinematicBody, 1);
    // Zero gravity comes first: it reaches the world but wakes nothing, so the waking below is due
    // to the pull of (0, -1).
    settings->SetGravity(Vector2f(0, 0));
    EXPECT_FALSE(falling->IsAwake());
    EXPECT_EQ(World().GetGravity(), b2Vec2(0, 0));
    settings->SetGravity(Vector2f(0, -1));
    EXPECT_TRUE(falling->IsAwake());
    EXPECT_FALSE(floating->IsAwake());
    EXPECT_FALSE(kinematic->IsAwake());
    EXPECT_EQ(World().GetGravity(), b2Vec2(0, -1));
    settings->SetGravity(Vector2f(std::numeric_limits<float>::quiet_NaN(), 0));
    EXPECT_EQ(settings->m_Gravity, Vector2f(0, -1)) << "a non-finite gravity is refused";
    // These bodies were made directly in the world, so they are destroyed by hand and not left for
    // the objects' own clean-up.
    for (b2Body* body : { falling, floating, kinematic })
        World().DestroyBody(body);
}
