// The character controller on Bullet: walking into a wall stops it with the
// wall's hit delivered as "OnControllerColliderHit", its collision flags,
// controllers meeting by the layer matrix, bodies landing on it, triggers it
// walks into, its transform placing it, short moves ignored, and its stored
// form read back and damaged.
#include <cmath>
#include <limits>

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/ControllerCallbacks.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Math/VectorTransfer.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/support/DamagedBytes.h"

using namespace physicstest;

namespace
{
namespace controller_tests
{
class ControllerTest : public PhysicsTest
{
protected:
    bool UseBulletKit() const override { return true; }
    // A floor whose top is at y 0 and a controller standing on it at (x, 0, 0)
    // (height 2, radius 0.5, skin 0.08), hearing its hits.
    CharacterController* Stand(const char* name, float x)
    {
        if (!floors++)
            AddBox(Make("floor", nullptr, Vector3f(0, -0.5f, 0)))->SetSize(Vector3f(100, 1, 100));
        GameObject& go = Make(name, nullptr, Vector3f(x, 1.1f, 0));
        CharacterController* controller = AddComponent<CharacterController>(go);
        AddProbe(go);
        return controller;
    }
    static size_t Count(const std::string& line) { return size_t(std::count(PhysicsProbe::Log().begin(), PhysicsProbe::Log().end(), line)); }
    static float X(Voror::Component& c) { return c.GetGameObject().GetTransform().GetPosition().x; }

    int floors = 0;
};

// A controller as it is stored, its numbers free to be anything.
struct StoredController
{
    static const char* GetTypeString() { return "CharacterController"; }
    bool enabled = true;
    bool trigger = false;
    float height = 2, radius = 0.5f, slope = 45, step = 0.3f, skin = 0.08f, least = 0.001f;
    Vector3f center{ 0, 0, 0 };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Align();
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(slope, "m_SlopeLimit");
        transfer.Transfer(step, "m_StepOffset");
        transfer.Transfer(skin, "m_SkinWidth");
        transfer.Transfer(least, "m_MinMoveDistance");
        transfer.Transfer(center, "m_Center");
    }
};
} // namespace controller_tests
} // namespace

using namespace controller_tests;

TEST_F(ControllerTest, WalkingIntoAWallStopsThereAndReportsTheWall)
{
    CharacterController* walker = Stand("walker", 0);
    // The wall's face at x 2.5.
    BoxCollider* wall = AddBox(Make("wall", nullptr, Vector3f(3, 1, 0)));
    wall->SetSize(Vector3f(1, 4, 4));
    uint32_t flags = 0;
    for (int i = 0; i < 40; ++i)
        flags = walker->Move(Vector3f(0.1f, -0.05f, 0));
    // Against the wall, the skin kept: radius 0.5 and skin 0.08 from the face.
    EXPECT_NEAR(X(*walker), 2.5f - 0.58f, 0.03f);
    EXPECT_NEAR(walker->GetGameObject().GetTransform().GetPosition().y, 1.08f, 0.03f) << "standing on the floor";
    EXPECT_EQ(flags, uint32_t(CharacterController::kCollidedSides | CharacterController::kCollidedBelow));
    EXPECT_TRUE(walker->IsGrounded());
    // The last move's hits: the floor below and the wall ahead, each once, each delivered.
    const dynamic_array<ControllerHitRecord>& hits = GetControllerHitReport().GetHits();
    ASSERT_EQ(hits.size(), 2u);
    const ControllerHitRecord& ahead = hits[0].collider == wall ? hits[0] : hits[1];
    ASSERT_EQ(ahead.collider, wall);
    EXPECT_NEAR(ahead.normal.x, -1.0f, 1e-3f);
    EXPECT_NEAR(ahead.point.x, 2.5f, 1e-3f);
    EXPECT_NEAR(ahead.direction.x, 0.1f / std::sqrt(0.0125f), 1e-4f);
    EXPECT_NEAR(ahead.length, std::sqrt(0.0125f), 1e-5f);
    EXPECT_GE(Count("walker OnControllerColliderHit"), 40u) << "the floor every move";

    // Walking along the wall slides; walking away meets nothing.
    const float z = walker->GetGameObject().GetTransform().GetPosition().z;
    walker->Move(Vector3f(0.1f, 0, 0.2f));
    EXPECT_NEAR(walker->GetGameObject().GetTransform().GetPosition().z - z, 0.2f, 0.02f);
    EXPECT_EQ(walker->Move(Vector3f(-0.1f, 0, 0)), 0u);
    EXPECT_TRUE(GetControllerHitReport().GetHits().empty());
}

TEST_F(ControllerTest, ControllersMeetByTheLayerMatrix)
{
    struct Case
    {
        const char* name;
        bool meet;
    };
    for (const Case& c : { Case{ "met", true }, Case{ "ignored", false } })
    {
        SCOPED_TRACE(c.name);
        manager->m_LayerCollisionMatrix[8] = c.meet ? 0xFFFFFFFFu : ~(1u << 9);
        manager->m_LayerCollisionMatrix[9] = c.meet ? 0xFFFFFFFFu : ~(1u << 8);
        const float x = c.meet ? 0 : 30;
        CharacterController* a = Stand("a", x);
        CharacterController* b = Stand("b", x + 3);
        a->GetGameObject().SetLayer(8);
        b->GetGameObject().SetLayer(9);
        for (int i = 0; i < 30; ++i)
            a->Move(Vector3f(0.1f, 0, 0));
        if (c.meet)
        {
            // Both skins between the two radii.
            EXPECT_NEAR(X(*a), x + 3 - 1.16f, 0.03f);
            const dynamic_array<ControllerHitRecord>& hits = GetControllerHitReport().GetHits();
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0].collider, b);
        }
        else
            EXPECT_NEAR(X(*a), x + 3, 1e-3f) << "walked through";
        EXPECT_NEAR(X(*b), x + 3, 1e-4f) << "never pushed";
    }
}

TEST_F(ControllerTest, BodiesLandOnItAndTriggersHearIt)
{
    CharacterController* walker = Stand("walker", 0);
    // A ball dropped onto the controller's top (y 2.16 with its skin) rests there.
    GameObject& ball = Make("ball", nullptr, Vector3f(0, 4, 0));
    AddBody(ball);
    AddComponent<SphereCollider>(ball);
    for (int i = 0; i < 80; ++i)
        manager->FixedUpdate();
    EXPECT_NEAR(ball.GetTransform().GetPosition().y, 2.16f + 0.5f, 0.06f);
    DestroyObjectChecked(&ball);
    made.erase(std::find(made.begin(), made.end(), &ball));

    // A trigger zone ahead hears the controller enter and leave.
    GameObject& zone = Make("zone", nullptr, Vector3f(3, 1, 0));
    AddBox(zone, true);
    AddProbe(zone);
    PhysicsProbe::Log().clear();
    for (int i = 0; i < 60; ++i)
    {
        walker->Move(Vector3f(0.1f, 0, 0));
        manager->FixedUpdate();
    }
    EXPECT_EQ(Count("zone OnTriggerEnter walker"), 1u);
    EXPECT_EQ(Count("zone OnTriggerExit walker"), 1u);
    EXPECT_NEAR(X(*walker), 6.0f, 1e-3f) << "a trigger is no obstacle";
}

TEST_F(ControllerTest, ItsTransformPlacesItAndShortMovesAreIgnored)
{
    CharacterController* walker = Stand("walker", 0);
    walker->GetGameObject().GetTransform().SetPosition(Vector3f(20, 1.1f, 5));
    const Vector3f at = KitConversions::FromKit(PhysicsKit::GetKit().GetControllerPosition(walker->GetShape()));
    EXPECT_NEAR(at.x, 20.0f, 1e-5f);
    EXPECT_NEAR(at.z, 5.0f, 1e-5f);
    RaycastHit hit{};
    ASSERT_TRUE(GetRaycastInterface()->Raycast(Ray3f{ Vector3f(20, 10, 5), Vector3f(0, -1, 0) }, 20.0f, -1, 2, hit));
    EXPECT_EQ(hit.collider, walker);
    // Shorter than "m_MinMoveDistance" (0.001): nothing moves, nothing is heard.
    PhysicsProbe::Log().clear();
    EXPECT_EQ(walker->Move(Vector3f(0.0005f, 0, 0)), 0u);
    EXPECT_NEAR(X(*walker), 20.0f, 1e-6f);
    EXPECT_TRUE(PhysicsProbe::Log().empty());
    // Not a shape the descriptions know.
    ColliderShapeDescription d;
    EXPECT_FALSE(GetPhysicsInterface()->GetColliderShape(walker, d));
}

TEST_F(ControllerTest, AStoredControllerReadsBackAndDamagedOnesStayUsable)
{
    CharacterController* source = Stand("source", 0);
    StoredController stored;
    stored.height = 3;
    stored.radius = 0.25f;
    stored.slope = 30;
    stored.step = 0.5f;
    stored.skin = 0.02f;
    stored.least = 0.01f;
    stored.center = Vector3f(0, 0.5f, 0);
    testsupport::ReadObjectThroughTypeTree(*source, stored);
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    testsupport::WriteObjectBytes(*source, tree, bytes, kSkipOwnerLinks);
    CharacterController* copy = Stand("copy", 10);
    for (int kind : { 0, 2 })
    {
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*copy, bytes, kind, tree, kSkipOwnerLinks));
        EXPECT_EQ(copy->GetHeight(), 3.0f);
        EXPECT_EQ(copy->GetRadius(), 0.25f);
        EXPECT_EQ(copy->GetSlopeLimit(), 30.0f);
        EXPECT_EQ(copy->GetStepOffset(), 0.5f);
        EXPECT_EQ(copy->GetSkinWidth(), 0.02f);
        EXPECT_EQ(copy->GetMinMoveDistance(), 0.01f);
        EXPECT_EQ(copy->GetCenter(), Vector3f(0, 0.5f, 0));
    }
    StoredController odd;
    odd.height = std::numeric_limits<float>::quiet_NaN();
    odd.center = Vector3f(0, std::numeric_limits<float>::infinity(), 0);
    testsupport::ReadObjectThroughTypeTree(*copy, odd);
    EXPECT_EQ(copy->GetHeight(), 3.0f);
    EXPECT_EQ(copy->GetCenter(), Vector3f(0, 0.5f, 0));
    {
        ConsoleCapture quiet;
        testsupport::ForEachDamagedCopy(bytes, "VR_PHYSICS_FUZZ_RUNS", 100, 3068, [&](const dynamic_array<uint8_t>& damaged) {
            for (int kind : { 0, 1, 2 })
                testsupport::ReadObjectStoredBytes(*copy, damaged, kind, tree, kSkipOwnerLinks);
        });
    }
    // Whatever was read, the controller is made and moves by finite steps.
    copy->Recreate();
    ASSERT_NE(copy->GetShape(), nullptr);
    copy->Move(Vector3f(0.1f, -0.1f, 0));
    EXPECT_TRUE(KitConversions::IsFinite(copy->GetGameObject().GetTransform().GetPosition()));
}
