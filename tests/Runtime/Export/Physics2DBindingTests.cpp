// The script 2D physics calls on the module's own world: ray casts into hit
// records and script arrays, the 3D ray's meetings with 2D colliders, 2D body
// poses and moves, the collision record as each side's script sees it, and
// the cameras' 2D hit test over a counting double.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "EngineBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineMouseEvents.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "tests/Runtime/Particles/ParticleFrames.h"
#include "tests/Runtime/Scripting/TestScripts.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

using namespace physics2dtest;

namespace
{
constexpr float kBinding2DInf = std::numeric_limits<float>::infinity();

// A quaternion holds half the angle: a quarter turn of 1.5707964 radians gives about (0, 0,
// 0.7071, 0.7071). The argument is in radians, while the script calls report degrees.
Quaternionf Binding2DTurnAboutZ(float radians)
{
    return Quaternionf(0, 0, std::sin(radians / 2), std::cos(radians / 2));
}

// Counts the 2D hit tests that reach physics; answers `hitObject` when set.
class CountingPhysics2D final : public IPhysics2D
{
public:
    void FixedUpdate() override {}
    void InterpolateRigidbodies() override {}
    // Keeps the arguments of the latest call for the test to inspect. The hit record is left
    // unfilled, which works because GetHitGameObject below ignores it and answers from hitObject.
    bool RaycastSingle(const Vector3f& o, const Vector3f& d, int32_t mask, RaycastHit2D&, float distance) override
    {
        ++calls;
        origin = o;
        direction = d;
        layerMask = mask;
        castDistance = distance;
        return hitObject != nullptr;
    }
    GameObject* GetHitGameObject(const RaycastHit2D&) override { return hitObject; }

    int calls = 0;
    Vector3f origin{ 0, 0, 0 };
    Vector3f direction{ 0, 0, 0 };
    int32_t layerMask = 0;
    float castDistance = 0;
    GameObject* hitObject = nullptr;
};
} // namespace

class Physics2DBindings : public Physics2DTest
{
protected:
    // The base fixture sets up first, and the script side is started on top of it.
    void SetUp() override
    {
        Physics2DTest::SetUp();
        StartLiveBindings();
    }
    // Asking again for the same engine object gives the same script object, so the tests can
    // compare the pointers to check identity.
    static ScriptRuntime::Object* Script(Object* o) { return Scripting::GetOrCreateScriptObject(o).Get(); }
    // Three unit boxes along +x at 3, 5 and 7.
    void Row()
    {
        // The boxes are one unit wide, so a ray from the origin along +x enters them at 2.5, 4.5
        // and 6.5. They land in made in this order, nearest first.
        for (float x : { 3.0f, 5.0f, 7.0f })
            AddBox(Vector3f(x, 0, 0));
    }
    // The element class comes from the class table, so the elements can be viewed in place as
    // RaycastHit2D through ArrayAt.
    ScriptRuntime::Array* HitArray(intptr_t length)
    {
        return ScriptRuntime::NewArray(GetPhysics2DScriptingClasses().raycastHit2D, length);
    }
};

TEST_F(Physics2DBindings, TheClassTableNamesTheHitRecord)
{
    ASSERT_NE(GetPhysics2DScriptingClasses().raycastHit2D, nullptr);
    EXPECT_NE(GetPhysics2DScriptingClasses().collision2D, nullptr);
}

TEST_F(Physics2DBindings, ACollisionRecordBecomesTheCollision2DItsReceiverSees)
{
    // Colliders 11 (first) and 22 on bodies 33 and 44: one entry of two points
    // and one of one, normals from the second towards the first.
    Collision2D record;
    // The ids are plain numbers with no objects behind them; they differ so that a swapped side or
    // a body mistaken for a collider shows.
    record.firstCollider = 11;
    record.secondCollider = 22;
    record.firstRigidbody = 33;
    record.secondRigidbody = 44;
    record.enabled = true;
    Contact2DEntry entry;
    entry.pointCount = 2;
    entry.normal = Vector2f(0, 1);
    entry.points[0] = Vector2f(1, 0);
    entry.points[1] = Vector2f(2, 0);
    entry.relativeVelocities[0] = Vector2f(0, -3);
    entry.relativeVelocities[1] = Vector2f(0, -4);
    entry.separations[1] = -0.25f;
    entry.normalImpulses[1] = 5;
    record.contacts.push_back(entry);
    // The entry is reused, so the second copy keeps the normal and velocities of the first and
    // changes just its point count and first point. Together the two give 2 + 1 = 3 contacts.
    entry.pointCount = 1;
    entry.points[0] = Vector2f(9, 9);
    record.contacts.push_back(entry);
    // A view of one element in the script contact array. ArrayAt reads the array's memory through
    // this type, so the order and size of the fields must match the script structure exactly.
    struct ScriptPoint
    {
        Vector2f point, normal, relativeVelocity;
        float separation, normalImpulse, tangentImpulse;
        int32_t collider, otherCollider, rigidbody, otherRigidbody, enabled;
    };
    struct Case
    {
        int32_t receiver, other, otherBody, ownBody;
        float sign;
    };
    // The same record is turned into a collision once for each side. For receiver 22 the two sides
    // swap places and the sign flips normals and velocities: -3 becomes 3.
    for (const Case& c : { Case{ 11, 22, 44, 33, 1.0f }, Case{ 22, 11, 33, 44, -1.0f } })
    {
        SCOPED_TRACE(c.receiver);
        record.receiver = c.receiver;
        auto* collision = static_cast<VororEngine::Collision2D*>(GetPhysics2DManager()->CreateCollision2DObject(record));
        ASSERT_NE(collision, nullptr);
        // "collider" is the other side's, "otherCollider" the receiver's own.
        EXPECT_EQ(collision->m_ColliderID, c.other);
        EXPECT_EQ(collision->m_OtherColliderID, c.receiver);
        EXPECT_EQ(collision->m_RigidbodyID, c.otherBody);
        EXPECT_EQ(collision->m_OtherRigidbodyID, c.ownBody);
        // The collision as a whole takes the velocity of the first contact point, -3, and not the
        // -4 of the second.
        EXPECT_EQ(collision->m_RelativeVelocity.y, -3 * c.sign);
        EXPECT_TRUE(collision->get_enabled());
        ASSERT_EQ(ScriptRuntime::GetArrayLength(collision->m_Contacts), 3);
        // Contacts are flattened entry by entry: index 1 is the second point of the first entry,
        // and index 2 is the single point of the second.
        const ScriptPoint& second = ScriptRuntime::ArrayAt<ScriptPoint>(collision->m_Contacts, 1);
        EXPECT_EQ(second.point, Vector2f(2, 0));
        EXPECT_EQ(second.normal.y, c.sign) << "towards the receiver";
        EXPECT_EQ(second.relativeVelocity.y, -4 * c.sign);
        // Separation and impulse have no direction, so they are the same for both receivers and
        // are not multiplied by the sign.
        EXPECT_EQ(second.separation, -0.25f);
        EXPECT_EQ(second.normalImpulse, 5.0f);
        EXPECT_EQ(second.collider, c.other);
        EXPECT_EQ(second.otherRigidbody, c.ownBody);
        EXPECT_EQ(ScriptRuntime::ArrayAt<ScriptPoint>(collision->m_Contacts, 2).point, Vector2f(9, 9));
    }
    // No entries: no contacts and no relative velocity.
    record.contacts.clear();
    auto* empty = static_cast<VororEngine::Collision2D*>(GetPhysics2DManager()->CreateCollision2DObject(record));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(empty->m_Contacts), 0);
    EXPECT_EQ(empty->m_RelativeVelocity.x, 0.0f);
}

TEST_F(Physics2DBindings, ARaycastWritesItsNearestHitWithTheCollidersScriptObject)
{
    Row();
    struct Case
    {
        float distance;
        float fraction; // an infinite ray measures in units along the ray
    } cases[] = { { 10.0f, 0.25f }, { kBinding2DInf, 2.5f } };
    // The direction has length 2, yet the hit point and fraction come out as for a unit direction.
    // With a distance of 10 the fraction is 2.5 / 10 = 0.25; with an infinite one it is the 2.5
    // units travelled.
    for (const Case& c : cases)
    {
        Vector2f origin(0, 0), direction(2, 0);
        ContactFilter2D filter;
        RaycastHit2D hit{};
        EngineBinding::Physics2D_INTERNAL_CALL_Internal_Raycast(&origin, &direction, c.distance, &filter, &hit);
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-4f) << c.distance;
        EXPECT_NEAR(hit.point.x, 2.5f, 1e-4f);
        ScriptRuntime::Object* collider = nullptr;
        // The field holds a reference to the collider's script object, so its bytes are copied out
        // as a script object pointer before comparing.
        std::memcpy(&collider, &hit.collider, sizeof collider);
        EXPECT_EQ(collider, Script(made[0]->QueryComponent<Collider2D>()));
    }
    // Nothing on the ray: the record stays empty.
    Vector2f origin(0, 0), up(0, 1);
    ContactFilter2D filter;
    RaycastHit2D hit{};
    // A leftover value is planted so that the 0 below proves a miss resets the record instead of
    // leaving it untouched.
    hit.fraction = 9;
    EngineBinding::Physics2D_INTERNAL_CALL_Internal_Raycast(&origin, &up, 10.0f, &filter, &hit);
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_EQ(hit.fraction, 0.0f);
}

TEST_F(Physics2DBindings, RaycastNonAllocFillsNoMoreThanTheArrayHolds)
{
    Row();
    Vector2f origin(0, 0), direction(1, 0);
    ContactFilter2D filter;
    // A null array counts as one with no room: the call returns 0 and does not raise.
    EXPECT_EQ(EngineBinding::Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(&origin, &direction, 20.0f, &filter, nullptr), 0);
    EXPECT_EQ(EngineBinding::Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(&origin, &direction, 20.0f, &filter, HitArray(0)), 0);
    // No origin: an empty array never reaches the cast, so never reads it.
    EXPECT_EQ(EngineBinding::Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(nullptr, nullptr, 20.0f, nullptr, HitArray(0)), 0);

    // Three boxes lie on the ray. Arrays of 1 and 2 are filled to their length, and the array of 5
    // gets 3 hits.
    struct Case
    {
        intptr_t length;
        int32_t count;
    } cases[] = { { 1, 1 }, { 2, 2 }, { 5, 3 } };
    for (const Case& c : cases)
    {
        ScriptRuntime::Array* hits = HitArray(c.length);
        // This has to be an ASSERT: the loop below reads c.count elements and relies on the call
        // having filled that many.
        ASSERT_EQ(EngineBinding::Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(&origin, &direction, 20.0f, &filter, hits), c.count);
        for (int32_t i = 0; i < c.count; ++i)
        {
            RaycastHit2D& hit = ScriptRuntime::ArrayAt<RaycastHit2D>(hits, i);
            EXPECT_NEAR(hit.point.x, 2.5f + 2.0f * float(i), 1e-4f) << "nearest first";
            ScriptRuntime::Object* collider = nullptr;
            std::memcpy(&collider, &hit.collider, sizeof collider);
            EXPECT_EQ(collider, Script(made[size_t(i)]->QueryComponent<Collider2D>()));
        }
        // Elements past the returned count stay as the new array had them, with no collider.
        for (intptr_t i = c.count; i < c.length; ++i)
            EXPECT_EQ(ScriptRuntime::ArrayAt<RaycastHit2D>(hits, i).collider, nullptr);
    }
}

TEST_F(Physics2DBindings, GetRayIntersectionAllMeetsCollidersTheRayCrosses)
{
    // A 2D collider lies in the plane z = 5 of its transform, so a ray from the origin along z
    // meets it 5 units out.
    AddBox(Vector3f(0, 0, 5));
    struct Case
    {
        Vector3f direction;
        float distance;
        int32_t count;
    } cases[] = {
        { Vector3f(0, 0, 1), kBinding2DInf, 1 },
        { Vector3f(0, 0, 3), 20.0f, 1 },
        { Vector3f(0, 0, 1), 2.0f, 0 },  // stops short of the collider's plane
        { Vector3f(1, 0, 0), kBinding2DInf, 0 }, // along the plane
        { Vector3f(0, 1, 0), 50.0f, 0 },
    };
    for (const Case& c : cases)
    {
        Ray ray{ Vector3f(0, 0, 0), c.direction };
        ScriptRuntime::Array* hits = EngineBinding::Physics2D_INTERNAL_CALL_GetRayIntersectionAll(&ray, c.distance, -1);
        ASSERT_NE(hits, nullptr) << "an empty array, not null";
        ASSERT_EQ(ScriptRuntime::GetArrayLength(hits), c.count);
        if (c.count == 1)
        {
            ScriptRuntime::Object* collider = nullptr;
            std::memcpy(&collider, &ScriptRuntime::ArrayAt<RaycastHit2D>(hits, 0).collider, sizeof collider);
            EXPECT_EQ(collider, Script(made[0]->QueryComponent<Collider2D>()));
        }
    }
}

TEST_F(Physics2DBindings, ABodysPoseComesFromItsBodyElseFromItsTransform)
{
    // An inactive object's body is not in the world: the transform answers.
    GameObject& flat = Make("flat", nullptr, Vector3f(1, 2, 3));
    flat.SetActive(false);
    flat.GetTransform().SetRotation(Binding2DTurnAboutZ(1.5707964f));
    Rigidbody2D* loose = AddComponent<Rigidbody2D>(flat);
    // The test depends on this: with no body in the world, the two getters below can answer only
    // from the transform.
    ASSERT_EQ(loose->GetBody(), nullptr);
    EXPECT_NEAR(EngineBinding::Rigidbody2D_get_rotation(Script(loose)), 90.0f, 1e-3f);
    Vector2f position(0, 0);
    EngineBinding::Rigidbody2D_INTERNAL_get_position(Script(loose), &position);
    // The transform stands at (1, 2, 3); a 2D position drops the z.
    EXPECT_EQ(position, Vector2f(1, 2));

    GameObject& go = Make("body", nullptr, Vector3f(4, 5, 0));
    // The turn is set before AddBody, so the body is created with the pose of the transform. The
    // getter reports degrees: -0.5 radians is about -28.65.
    go.GetTransform().SetRotation(Binding2DTurnAboutZ(-0.5f));
    AddBody(go);
    auto* self = Script(go.QueryComponent<Rigidbody2D>());
    EngineBinding::Rigidbody2D_INTERNAL_get_position(self, &position);
    EXPECT_NEAR(position.x, 4.0f, 1e-5f);
    EXPECT_NEAR(position.y, 5.0f, 1e-5f);
    EXPECT_NEAR(EngineBinding::Rigidbody2D_get_rotation(self), -0.5f * 57.29578f, 1e-3f);

    ScriptRuntime::Object* none = nullptr;
    EXPECT_EQ(RaisedBy([&] { EngineBinding::Rigidbody2D_get_rotation(none); }).rfind("System.NullReferenceException", 0), 0u);
    // The out pointer is checked as well as self: a live body with nowhere to write the result
    // raises the same exception as a null self.
    EXPECT_EQ(RaisedBy([&] { EngineBinding::Rigidbody2D_INTERNAL_get_position(self, nullptr); }).rfind("System.NullReferenceException", 0), 0u);
}

TEST_F(Physics2DBindings, MovesReachTheBodyByTheNextStepAndStaticBodiesWarn)
{
    GameObject& go = Make("mover");
    AddBody(go);
    auto* self = Script(go.QueryComponent<Rigidbody2D>());
    Vector2f target(1, 0);
    EngineBinding::Rigidbody2D_INTERNAL_CALL_MovePosition(self, &target);
    EngineBinding::Rigidbody2D_INTERNAL_CALL_MoveRotation(self, 30.0f);
    // The pose is read after one step, by which both moves must have arrived. The world steps the
    // body there, so the results are compared with a tolerance.
    Step();
    Vector2f position(0, 0);
    EngineBinding::Rigidbody2D_INTERNAL_get_position(self, &position);
    EXPECT_NEAR(position.x, 1.0f, 1e-3f);
    EXPECT_NEAR(EngineBinding::Rigidbody2D_get_rotation(self), 30.0f, 1e-2f);

    GameObject& wall = Make("wall", nullptr, Vector3f(0, 3, 0));
    AddBody(wall, Rigidbody2DMotionState::kStatic);
    auto* fixed = Script(wall.QueryComponent<Rigidbody2D>());
    // Opened after the moves of the dynamic body, so the counts below belong to the static one:
    // one warning for each call.
    ConsoleCapture console;
    EngineBinding::Rigidbody2D_INTERNAL_CALL_MovePosition(fixed, &target);
    EngineBinding::Rigidbody2D_INTERNAL_CALL_MoveRotation(fixed, 45.0f);
    Step();
    EXPECT_EQ(console.Count("Cannot use 'MovePosition' on a static body."), 1u);
    EXPECT_EQ(console.Count("Cannot use 'MoveRotation' on a static body."), 1u);
    EngineBinding::Rigidbody2D_INTERNAL_get_position(fixed, &position);
    // The static body ignored both calls, so its pose is compared exactly, without the tolerance
    // used for the moving body.
    EXPECT_EQ(position, Vector2f(0, 3));
    EXPECT_EQ(EngineBinding::Rigidbody2D_get_rotation(fixed), 0.0f);

    ScriptRuntime::Object* none = nullptr;
    EXPECT_EQ(RaisedBy([&] { EngineBinding::Rigidbody2D_INTERNAL_CALL_MoveRotation(none, 1.0f); }).rfind("System.NullReferenceException", 0), 0u);
}

TEST_F(Physics2DBindings, TheCamerasTwoDimensionalHitTestUsesItsOwnMask)
{
    CountingPhysics2D counting;
    // The double lives on this test's stack, so the real interface has to be put back before the
    // test returns. The checks are EXPECTs, which carry on after a failure and so still reach the
    // restore at the end.
    IPhysics2D* previous = GetPhysics2DInterface();
    SetPhysics2DInterface(&counting);
    GameObject& go = Make("eye");
    Camera* camera = AddComponent<Camera>(go);
    auto* self = Script(camera);
    // Set before the refused rays: physics would report a hit if it were asked, so a null result
    // together with a count of 0 shows that the call stopped earlier.
    counting.hitObject = &go;
    // The first two rays have a zero or tiny distance, the last two a zero or tiny direction that
    // cannot be normalised meaningfully.
    struct Case
    {
        Ray ray;
        float distance;
    } refused[] = {
        { Ray{ Vector3f(0, 0, 0), Vector3f(0, 0, 1) }, 0.0f },
        { Ray{ Vector3f(0, 0, 0), Vector3f(0, 0, 1) }, 1e-7f },
        { Ray{ Vector3f(0, 0, 0), Vector3f(0, 0, 0) }, 100.0f },
        { Ray{ Vector3f(0, 0, 0), Vector3f(1e-6f, 0, 0) }, 100.0f },
    };
    for (Case& c : refused)
        EXPECT_EQ(EngineBinding::Camera_INTERNAL_CALL_RaycastTry2D(self, &c.ray, c.distance, -1), nullptr);
    EXPECT_EQ(counting.calls, 0);

    // The two masks share bits 2 and 3: 0x0F & 0x3C = 0x0C. Layer 2 is always taken out for
    // pointer tests, which removes 0x04 and leaves the 0x08 expected below. The -1 passed in has
    // every bit set and narrows nothing.
    camera->SetCullingMask(0x0F);
    camera->SetEventMask(0x3C);
    Ray ray{ Vector3f(1, 2, 3), Vector3f(0, 0, 4) };
    EXPECT_EQ(EngineBinding::Camera_INTERNAL_CALL_RaycastTry2D(self, &ray, 50.0f, -1), Script(&go));
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(counting.origin, Vector3f(1, 2, 3));
    // The direction (0, 0, 4) reaches physics at unit length, while the distance stays at 50 and
    // is not scaled by the 4.
    EXPECT_EQ(counting.direction, Vector3f(0, 0, 1));
    EXPECT_EQ(counting.layerMask, 0x08);
    EXPECT_FLOAT_EQ(counting.castDistance, 50.0f);
    counting.hitObject = nullptr;
    EXPECT_EQ(EngineBinding::Camera_INTERNAL_CALL_RaycastTry2D(self, &ray, 50.0f, -1), nullptr);
    SetPhysics2DInterface(previous);
}

TEST_F(Physics2DBindings, TheCamerasTwoDimensionalHitTestFindsTheColliderInFront)
{
    GameObject& eye = Make("eye", nullptr, Vector3f(0, 0, -10));
    Camera* camera = AddComponent<Camera>(eye);
    AddBox(Vector3f(0, 0, 0));
    // The ray starts at the eye, 10 units in front of the box's plane at z = 0, and runs straight
    // at its centre. This time the real 2D physics answers, not the double.
    Ray ray{ Vector3f(0, 0, -10), Vector3f(0, 0, 1) };
    EXPECT_EQ(EngineBinding::Camera_INTERNAL_CALL_RaycastTry2D(Script(camera), &ray, kBinding2DInf, -1), Script(made.back()));
    // Layer 2 never answers the pointer.
    made.back()->SetLayer(2);
    EXPECT_EQ(EngineBinding::Camera_INTERNAL_CALL_RaycastTry2D(Script(camera), &ray, kBinding2DInf, -1), nullptr);
}

TEST_F(Physics2DBindings, APressOnA2DColliderReachesItsScriptThroughTheMouseDispatch)
{
    auto* input = static_cast<InputManagerImpl*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kInputManagerIndex, input);
    GameObject& eye = Make("eye", nullptr, Vector3f(0, 0, -10));
    Camera* camera = AddComponent<Camera>(eye);
    camera->SetClearFlags(2);
    // The box is 4 units wide and stands directly ahead of the camera, so the pointer placed at
    // the centre of the view below falls on it.
    BoxCollider2D& box = AddBox(Vector3f(0, 0, 0), Vector2f(4, 4));
    ScriptBehaviour* listener = Scripting::AddScriptComponent(box.GetGameObject(), TestClass("MouseListener"));
    static_cast<TestScripts::MouseListener*>(listener->GetInstance().Get())->id = 4;
    const Rectf view = camera->GetCameraRect();
    input->SetMousePosition(view.x + view.width / 2, view.y + view.height / 2);
    TestScripts::Log().clear();

    // Two frames, a press and a release. The frame state is cleared between them, or the press of
    // the first would still count in the second.
    input->SetKeyState(kFirstMouseButtonKey, true);
    VororEngine::SendMouseEvents::DoSendMouseEvents(true);
    input->ClearFrameState();
    input->SetKeyState(kFirstMouseButtonKey, false);
    VororEngine::SendMouseEvents::DoSendMouseEvents(true);
    input->ClearFrameState();
    // Press and release both land on the box, so the click, UpAsButton, arrives before Up. The log
    // covers both frames: three messages from each.
    EXPECT_EQ(TestScripts::Log(), (std::vector<std::string>{ "4 Down", "4 Enter", "4 Over", "4 UpAsButton", "4 Up", "4 Over" }));
    SetManagerInTable(kInputManagerIndex, nullptr);
    Object::DestroySingle(input);
}

// Nothing reads this array. The attribute keeps it in the object file together with its reference
// to gParticleSystemClasses, so the linker has to bring in that definition.
[[gnu::used]] static ModuleClassRegistrar* const kParticle2DRegistrars[] = { &gParticleSystemClasses };

// A world-space emitter on a dynamic 2D body takes the body's velocity (z 0)
// in place of the part of its own move the body explains; a kinematic or a
// static body's velocity is not used.
TEST_F(Physics2DBindings, AWorldSpaceEmitterTakesTheVelocityOfIts2DBody)
{
    struct Case
    {
        const char* what;
        int32_t bodyType;
        Vector3f emitterVelocity;
    };
    // The emitter moves 0.2 units in a step of 0.02 seconds, which is 10 units per second along x.
    // The kinematic and static cases expect that; the dynamic case expects the body's own (3, 4)
    // with z 0.
    const Case cases[] = {
        { "a dynamic body", Rigidbody2DMotionState::kDynamic, Vector3f(3, 4, 0) },
        { "a kinematic body", Rigidbody2DMotionState::kKinematic, Vector3f(10, 0, 0) },
        { "a static body", Rigidbody2DMotionState::kStatic, Vector3f(10, 0, 0) },
    };
    const float dt = 0.02f;
    ParticleFrameTime time;
    for (const Case& c : cases)
    {
        GameObject& go = Make("emitter");
        Rigidbody2DMotionState& body = AddBody(go, c.bodyType);
        ASSERT_NE(body.body, nullptr) << c.what;
        // The same velocity is requested for each body type, so the expected difference comes from
        // the type and not from the setup.
        body.body->SetLinearVelocity(b2Vec2(3, 4));
        ParticleSystem* system = AddComponent<ParticleSystem>(go);
        system->GetMainSettings().moveWithTransform = kSimulationSpaceWorld;
        system->Play(true);
        // The first frame gives the system a position to measure from; the second, after the move,
        // turns the change into a velocity.
        particletest::RunParticleFrame(time, dt);
        go.GetTransform().SetPosition(go.GetTransform().GetPosition() + Vector3f(0.2f, 0, 0));
        particletest::RunParticleFrame(time, dt);
        const Vector3f v = system->GetRunState().emitterVelocity;
        EXPECT_NEAR(v.x, c.emitterVelocity.x, 1e-3f) << c.what;
        EXPECT_NEAR(v.y, c.emitterVelocity.y, 1e-3f) << c.what;
        EXPECT_NEAR(v.z, c.emitterVelocity.z, 1e-3f) << c.what;
    }
}
