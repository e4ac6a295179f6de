// The script physics calls over a counting query double (what reaches the
// query, and what never does), the bodies and colliders on the physics
// module's own world, the collision record as each side's script sees it, a
// click through the cameras' hit test, and the main module's start size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineBindings.h"
#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsScriptingClasses.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineMouseEvents.h"
#include "scripts/engine/EngineParticles.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/Runtime/Particles/ParticleFrames.h"
#include "tests/Runtime/Scripting/TestScripts.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

// The array refers to the registrar's symbol, so the linker has to bring in the object file that
// defines it, and the attribute keeps the array in the binary although nothing reads it. Without
// it the particle classes could be missing from a static link.
[[gnu::used]] static ModuleClassRegistrar* const kPhysicsBindingRegistrars[] = { &gParticleSystemClasses };
// The test colliders register with the classes, whichever part of the program starts the object model.
ModuleClassRegistrar gPhysicsBindingTestClasses(&physicstest::RegisterPhysicsTestClasses);

namespace
{
// Stands for "no bound" when a test passes a distance; the query is expected to receive the
// largest finite float in its place.
constexpr float kPhysicsBindingInf = std::numeric_limits<float>::infinity();

// Counts the queries that reach physics and keeps the last one's arguments;
// reports `hitCount` hits of `hit` (and `hitObject` as their game object).
class CountingRaycast final : public IRaycast
{
public:
    // Particle collision plays no part here. The bodies are empty because the interface requires
    // them; they add no hits and do not raise `calls`.
    void CollideParticles(const ParticleRayBatch*, size_t, uint32_t, dynamic_array<CollisionHit>&, uint32_t, bool, int32_t, int32_t, bool) override {}
    void CollideParticlesWithColliders(const ParticleRayBatch*, size_t, uint32_t, Collider* const*, size_t, dynamic_array<CollisionHit>&) override {}
    // `out` is written only when there is a hit, so on a miss the caller's struct keeps what it
    // held. The arguments are noted either way.
    bool Raycast(const Ray3f& r, float d, int32_t mask, int32_t trigger, RaycastHit& out) override
    {
        Note(r, d, mask, trigger);
        if (hitCount > 0)
            out = hit;
        return hitCount > 0;
    }
    bool RaycastTest(const Ray3f& r, float d, int32_t mask, int32_t trigger) override
    {
        Note(r, d, mask, trigger);
        return hitCount > 0;
    }
    // Appends to the list without clearing it first, so the caller must pass an empty list if the
    // count is to equal `hitCount`.
    void RaycastAll(const Ray3f& r, float d, int32_t mask, int32_t trigger, dynamic_array<RaycastHit>& out) override
    {
        Note(r, d, mask, trigger);
        for (size_t i = 0; i < hitCount; ++i)
            out.push_back(hit);
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return hitObject; }

    int calls = 0;
    Ray3f ray{};
    float distance = 0;
    int32_t layerMask = 0;
    // Starts at -1, which no test passes as a trigger rule, so a 0 read here shows that a query
    // wrote it.
    int32_t triggerInteraction = -1;
    size_t hitCount = 0;
    RaycastHit hit{};
    GameObject* hitObject = nullptr;

private:
    // The three ray queries all come through here before they answer, so `calls` counts them
    // together and the other fields describe the latest one only.
    void Note(const Ray3f& r, float d, int32_t mask, int32_t trigger)
    {
        ++calls;
        ray = r;
        distance = d;
        layerMask = mask;
        triggerInteraction = trigger;
    }
};

// Starts the bindings for each test, remembers the installed query interface and owns the game
// objects made through `Make`. A test works on the module's own world unless it calls `UseDouble`.
class PhysicsBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
                StartLiveBindings();
        // Read after the start, so that teardown puts back whatever interface is installed once
        // the bindings are live.
        m_Previous = GetRaycastInterface();
    }
    // The interface goes back first, because the double is a member of the fixture and a pointer
    // left to it would dangle. The objects then go in reverse order of creation, so a child made
    // after its parent is destroyed before it.
    void TearDown() override
    {
        SetRaycastInterface(m_Previous);
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyObjectChecked(*it);
    }
    void UseDouble() { SetRaycastInterface(&m_Double); }
    // Each object made here is destroyed at teardown. A test that destroys one itself must also
    // take it out of `m_Made`, or it would be destroyed twice.
    GameObject& Make(const char* name, Vector3f position = Vector3f(0, 0, 0))
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        go.GetTransform().SetPosition(position);
        m_Made.push_back(&go);
        return go;
    }
    // Gives the script object that stands for a native one, creating it on first use, so results
    // can be compared by pointer. The cast is unchecked: T has to fit the object's script class.
    template<class T>
    static T* Script(Object* o)
    {
        return static_cast<T*>(Scripting::GetOrCreateScriptObject(o).Get());
    }

    CountingRaycast m_Double;
    IRaycast* m_Previous = nullptr;
    std::vector<GameObject*> m_Made;
};

using VororEngine::Physics;
using VororEngine::Vector3;

TEST_F(PhysicsBindings, RaycastTryWithNoDistanceOrNoDirectionNeverReachesPhysics)
{
    UseDouble();
    GameObject& go = Make("camera");
    Camera* camera = AddComponent<Camera>(go);
    auto* self = Script<ScriptRuntime::Object>(camera);
    // The double is set to report a hit, so a null result below can only mean that the query was
    // not asked.
    m_Double.hitCount = 1;
    m_Double.hitObject = &go;
    struct Case
    {
        Ray ray;
        float distance;
    } cases[] = {
        { Ray{ Vector3f(0, 0, 0), Vector3f(0, 0, 1) }, 0.0f },
        { Ray{ Vector3f(0, 0, 0), Vector3f(0, 0, 1) }, 1e-7f },
        { Ray{ Vector3f(0, 0, 0), Vector3f(0, 0, 0) }, 100.0f },
        { Ray{ Vector3f(0, 0, 0), Vector3f(1e-6f, 0, 0) }, 100.0f },
    };
    // Two cases have a usable direction but a distance of 0 or nearly 0; the other two have a
    // usable distance but a direction of length 0 or 1e-6.
    for (Case& c : cases)
        EXPECT_EQ(EngineBinding::Camera_INTERNAL_CALL_RaycastTry(self, &c.ray, c.distance, -1), nullptr);
    EXPECT_EQ(m_Double.calls, 0);

    // A real ray: unit direction, the camera's masks without layer 2, whatever the caller passed.
    camera->SetCullingMask(0x0F);
    camera->SetEventMask(0x3C);
    Ray ray{ Vector3f(0, 0, 0), Vector3f(0, 0, 5) };
    EXPECT_EQ(EngineBinding::Camera_INTERNAL_CALL_RaycastTry(self, &ray, 50.0f, -1), Script<ScriptRuntime::Object>(&go));
    EXPECT_EQ(m_Double.calls, 1);
    // The direction of length 5 is brought to length 1, while the distance stays at 50: it is a
    // world length and is not scaled with the direction.
    EXPECT_FLOAT_EQ(m_Double.ray.direction.z, 1.0f);
    // The two masks share 0x0F & 0x3C = 0x0C, that is layers 2 and 3. Taking out layer 2 (0x04)
    // leaves 0x08.
    EXPECT_EQ(m_Double.layerMask, 0x08);
    EXPECT_EQ(m_Double.triggerInteraction, 0);
    EXPECT_FLOAT_EQ(m_Double.distance, 50.0f);
}

TEST_F(PhysicsBindings, ShortDirectionsQueryNothing)
{
    UseDouble();
    m_Double.hitCount = 2;
    // The NaN direction has to count as too short as well. Comparisons with NaN are false, so a
    // check written as "length below the limit" would let it through; the check has to be "not
    // above the limit".
    for (Vector3 direction : { Vector3{ 0, 0, 0 }, Vector3{ 1e-6f, 0, 0 }, Vector3{ NAN, 0, 0 } })
    {
        ScriptRuntime::Array* all = Physics::RaycastAll(Vector3{ 0, 0, 0 }, direction, 10.0f, -1, 0);
        ASSERT_NE(all, nullptr) << "an empty array, not null";
        EXPECT_EQ(ScriptRuntime::GetArrayLength(all), 0);
        VororEngine::RaycastHit hit{};
        // Any non-null pointer will do, since it is only compared and not followed. It makes the
        // null below proof that the call wrote the field, even though no query ran.
        hit.m_Collider = reinterpret_cast<VororEngine::Collider*>(&hit);
        EXPECT_FALSE(Physics::Raycast(Vector3{ 0, 0, 0 }, direction, hit, 10.0f, -1, 0));
        EXPECT_EQ(hit.m_Collider, nullptr) << "the collider field is cleared first";
        EXPECT_FALSE(Physics::Raycast(Vector3{ 0, 0, 0 }, direction, 10.0f, -1, 0));
    }
    EXPECT_EQ(m_Double.calls, 0);
}

TEST_F(PhysicsBindings, RaysReachTheQueryWithUnitDirectionsAndFiniteDistances)
{
    UseDouble();
    // The double has no hits here, so the call returns false, yet its arguments are still recorded
    // and can be checked.
    EXPECT_FALSE(Physics::Raycast(Vector3{ 1, 2, 3 }, Vector3{ 0, 0, 10 }, 7.0f, 0x30, 2));
    EXPECT_EQ(m_Double.ray.origin, Vector3f(1, 2, 3));
    EXPECT_EQ(m_Double.ray.direction, Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(m_Double.distance, 7.0f);
    EXPECT_EQ(m_Double.layerMask, 0x30);
    EXPECT_EQ(m_Double.triggerInteraction, 2);

    // The two-argument test: every layer but 2, the world's trigger rule, no bound.
    Physics::Raycast(Vector3{ 0, 0, 0 }, Vector3{ 0, 3, 0 });
    // -5 is ~(1 << 2) in two's complement: all bits set but bit 2.
    EXPECT_EQ(m_Double.layerMask, -5);
    EXPECT_EQ(m_Double.layerMask & (1 << 2), 0);
    EXPECT_EQ(m_Double.triggerInteraction, 0);
    EXPECT_EQ(m_Double.distance, std::numeric_limits<float>::max());

    VororEngine::RaycastHit hit{};
    // An infinite distance must be replaced before it reaches the query. The overload with a hit
    // and `RaycastAll` are checked separately, since each takes the distance as its own argument.
    Physics::Raycast(Vector3{ 0, 0, 0 }, Vector3{ 2, 0, 0 }, hit, kPhysicsBindingInf, -1, 1);
    EXPECT_EQ(m_Double.distance, std::numeric_limits<float>::max());
    EXPECT_EQ(m_Double.ray.direction, Vector3f(1, 0, 0));
    Physics::RaycastAll(Vector3{ 0, 0, 0 }, Vector3{ 0, 0, -4 }, kPhysicsBindingInf, -1, 0);
    EXPECT_EQ(m_Double.distance, std::numeric_limits<float>::max());
    EXPECT_EQ(m_Double.ray.direction, Vector3f(0, 0, -1));
    // Three single rays and one `RaycastAll`: each script call makes exactly one query.
    EXPECT_EQ(m_Double.calls, 3 + 1);
}

TEST_F(PhysicsBindings, HitsReachScriptsWithTheirCollidersScriptObjects)
{
    UseDouble();
    GameObject& go = Make("struck");
    BoxCollider* box = AddComponent<BoxCollider>(go);
    // The point, normal and distance cross over as plain values. The native collider pointer is
    // the field that has to be turned into a script object.
    m_Double.hit = RaycastHit{ Vector3f(1, 2, 3), Vector3f(0, 1, 0), -1, 4.5f, Vector2f(0, 0), box };
    // With this many hits, looking at the first and the last element shows a wrong element size or
    // a copy that stops early: an offset error too small to notice at index 0 grows with the
    // index.
    m_Double.hitCount = 100;
    ScriptRuntime::Array* all = Physics::RaycastAll(Vector3{ 0, 0, 0 }, Vector3{ 0, 0, 1 }, 10.0f, -1, 0);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(all), 100) << "exactly the list's count";
    // The array must be typed with the script's own hit class, or scripts could not use it as an
    // array of hits.
    EXPECT_EQ(ScriptRuntime::GetElementClass(ScriptRuntime::GetObjectClass(all)), GetPhysicsScriptingClasses().raycastHit);
    auto* scriptBox = Script<VororEngine::Collider>(box);
    for (int i : { 0, 99 })
    {
        const auto& h = ScriptRuntime::ArrayAt<VororEngine::RaycastHit>(all, i);
        EXPECT_EQ(h.m_Collider, scriptBox);
        EXPECT_FLOAT_EQ(h.m_Distance, 4.5f);
    }
    // The next, shorter list leaves nothing of the longer one behind.
    m_Double.hitCount = 1;
    EXPECT_EQ(ScriptRuntime::GetArrayLength(Physics::RaycastAll(Vector3{ 0, 0, 0 }, Vector3{ 0, 0, 1 }, 10.0f, -1, 0)), 1);

    VororEngine::RaycastHit one{};
    ASSERT_TRUE(Physics::Raycast(Vector3{ 0, 0, 0 }, Vector3{ 0, 0, 1 }, one, 10.0f, -1, 0));
    EXPECT_EQ(one.m_Collider, scriptBox);
    EXPECT_EQ(one.m_Point.y, 2.0f);
}

// No double here, so the rays go to the interface that the physics module installed.
TEST_F(PhysicsBindings, TheModulesWorldAnswersScriptRays)
{
    ASSERT_NE(GetRaycastInterface(), nullptr);
    GameObject& go = Make("target", Vector3f(0, 0, 5));
    BoxCollider* box = AddComponent<BoxCollider>(go);
    VororEngine::RaycastHit hit{};
    ASSERT_TRUE(Physics::Raycast(Vector3{ 0, 0, 0 }, Vector3{ 0, 0, 1 }, hit));
    EXPECT_EQ(hit.m_Collider, Script<VororEngine::Collider>(box));
    // The box is centred at z = 5 and its near face is hit at 4.5, so its default depth is 1. The
    // tolerance leaves room for the physics engine's rounding.
    EXPECT_NEAR(hit.m_Distance, 4.5f, 1e-3f);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(Physics::RaycastAll(Vector3{ 0, 0, 0 }, Vector3{ 0, 0, 1 })), 1);
    // Layer 2 is left out of the short forms.
    GameObject& hidden = Make("hidden", Vector3f(3, 0, 5));
    hidden.SetLayer(2);
    AddComponent<BoxCollider>(hidden);
    // The ray at x = 3 passes well clear of the first target, so only the hidden box could answer
    // it.
    EXPECT_FALSE(Physics::Raycast(Vector3{ 3, 0, 0 }, Vector3{ 0, 0, 1 }));
    // The same ray with layer 2 asked for explicitly. The hit shows that the collider is in the
    // world and that only the default mask kept it out above.
    EXPECT_TRUE(Physics::Raycast(Vector3{ 3, 0, 0 }, Vector3{ 0, 0, 1 }, kPhysicsBindingInf, 1 << 2));
}

TEST_F(PhysicsBindings, BodiesMoveOnlyByUnitRotationsAndCollidersNameTheirBody)
{
    GameObject& go = Make("body");
    Rigidbody* body = AddComponent<Rigidbody>(go);
    BoxCollider* box = AddComponent<BoxCollider>(go);
    auto* scriptBody = Script<VororEngine::Rigidbody>(body);
    EXPECT_EQ(Script<VororEngine::Collider>(box)->get_attachedRigidbody(), scriptBody);
    GameObject& alone = Make("alone", Vector3f(10, 0, 0));
    // A collider with no body on its object answers null rather than raising.
    EXPECT_EQ(Script<VororEngine::Collider>(AddComponent<BoxCollider>(alone))->get_attachedRigidbody(), nullptr);

    scriptBody->MovePosition(Vector3{ 1, 2, 3 });
    // The new position can be read back at once, with no simulation step in between.
    EXPECT_EQ(scriptBody->get_position(), (Vector3{ 1, 2, 3 }));

    // A quaternion with z = w = s is a quarter turn about z, since s² + s² = 1. Scaled by 1.005
    // its length is 1.005 and it is still accepted; a length of 1.02 is refused, so the tolerance
    // lies between the two.
    const float s = std::sqrt(0.5f);
    struct Case
    {
        VororEngine::Quaternion q;
        bool accepted;
    } cases[] = {
        { { 0, 0, s * 1.005f, s * 1.005f }, true },
        { { 0, 0, 0, 1.02f }, false },
        { { 0, 0, 0, NAN }, false },
    };
    for (const Case& c : cases)
    {
        // Back to no rotation before each case, so that a refused value leaves z at 0. This is
        // done before the console capture starts, so that only the case's own message is counted.
        scriptBody->MoveRotation(VororEngine::Quaternion{ 0, 0, 0, 1 });
        ConsoleCapture console;
        scriptBody->MoveRotation(c.q);
        EXPECT_EQ(console.Count("Rotation quaternions must be unit length."), c.accepted ? 0u : 1u);
        const VororEngine::Quaternion r = scriptBody->get_rotation();
        // An accepted quarter turn gives |z| of about 0.71, a refused one leaves 0. The absolute
        // value is taken because q and -q are the same rotation.
        EXPECT_EQ(std::fabs(r.z) > 0.5f, c.accepted) << "moved only when accepted";
    }

    ScriptRuntime::Object* noBody = nullptr;
    Vector3f p(0, 0, 0);
    // The binding is called directly, because a null script object cannot be passed through a
    // member call. `rfind(text, 0)` returns 0 only when the message starts with that text.
    EXPECT_EQ(RaisedBy([&] { EngineBinding::Rigidbody_INTERNAL_CALL_MovePosition(noBody, &p); }).rfind("System.NullReferenceException", 0), 0u);
}

TEST_F(PhysicsBindings, ACollisionRecordBecomesTheCollisionEachSideSees)
{
    GameObject& a = Make("a", Vector3f(0, 1, 0));
    GameObject& b = Make("b", Vector3f(0, 0, 0));
    Rigidbody* bodyA = AddComponent<Rigidbody>(a);
    BoxCollider* boxA = AddComponent<BoxCollider>(a);
    BoxCollider* boxB = AddComponent<BoxCollider>(b);
    // A falls onto the static B: the normal from B towards A, A's velocity less B's.
    Collision record;
    // Only A has a body. The second body stays unset, which is why the receiver on A's side is
    // given a null body below.
    record.body0 = bodyA;
    record.collider0 = boxA;
    record.collider1 = boxB;
    record.impulse = Vector3f(0, 2, 0);
    record.relativeVelocity = Vector3f(0, -5, 0);
    record.contacts.push_back(ContactNode{ boxA, boxB, Vector3f(0, 0.5f, 0), Vector3f(0, 1, 0), -0.01f });
    // Mirrors the memory layout of the script's contact point, because the array's elements are
    // read in place through it. The order and size of the fields must match the script type; the
    // colliders are held as instance IDs, not pointers.
    struct ScriptPoint
    {
        Vector3f point, normal;
        int32_t thisCollider, otherCollider;
        float separation;
    };
    // What one receiver should see. `flipped` 0 is A receiving, so the other side is B; 1 is B
    // receiving, so the other side is A. `sign` turns the normal and the relative velocity round.
    struct Case
    {
        uint8_t flipped;
        ScriptRuntime::Object* body;
        ScriptRuntime::Object* collider;
        float sign;
        int32_t self, other;
    };
    const Case cases[] = { { 0, nullptr, Script<ScriptRuntime::Object>(boxB), 1.0f, boxA->GetInstanceID(), boxB->GetInstanceID() },
        { 1, Script<ScriptRuntime::Object>(bodyA), Script<ScriptRuntime::Object>(boxA), -1.0f, boxB->GetInstanceID(), boxA->GetInstanceID() } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.flipped));
        record.flipped = c.flipped;
        auto* collision = static_cast<VororEngine::Collision*>(GetPhysicsInterface()->CreateCollisionObject(record));
        ASSERT_NE(collision, nullptr);
        // The other side's body and collider; the impulse as it is; the
        // relative velocity the other side's less the receiver's.
        EXPECT_EQ(static_cast<ScriptRuntime::Object*>(collision->m_Rigidbody), c.body);
        EXPECT_EQ(static_cast<ScriptRuntime::Object*>(collision->m_Collider), c.collider);
        EXPECT_EQ(collision->m_Impulse.y, 2.0f);
        // For A: B's 0 less A's -5 gives 5. For B: A's -5 less B's 0 gives -5. The record holds
        // A's less B's, so it is negated for A and taken as it is for B.
        EXPECT_EQ(collision->m_RelativeVelocity.y, 5 * c.sign);
        ASSERT_EQ(ScriptRuntime::GetArrayLength(collision->m_Contacts), 1);
        const ScriptPoint& point = ScriptRuntime::ArrayAt<ScriptPoint>(collision->m_Contacts, 0);
        EXPECT_EQ(point.point, Vector3f(0, 0.5f, 0));
        // The stored normal points up, from B to A, so A sees +1 and B sees -1.
        EXPECT_EQ(point.normal.y, c.sign) << "towards the receiver";
        EXPECT_EQ(point.thisCollider, c.self);
        EXPECT_EQ(point.otherCollider, c.other);
        EXPECT_EQ(point.separation, -0.01f);
    }
}

TEST_F(PhysicsBindings, APressOnAColliderReachesItsScriptThroughTheCamerasHitTest)
{
    auto* input = static_cast<InputManagerImpl*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The mouse events read input through the manager table, so the test has to fill this slot
    // itself and empty it again at the end.
    SetManagerInTable(kInputManagerIndex, input);
    GameObject& eye = Make("eye");
    Camera* camera = AddComponent<Camera>(eye);
    camera->SetClearFlags(2);
    GameObject& target = Make("target", Vector3f(0, 0, 5));
    AddComponent<BoxCollider>(target);
    ScriptBehaviour* listener = Scripting::AddScriptComponent(target, TestClass("MouseListener"));
    // The id prefixes each line this listener logs, which tells its messages from those of the
    // second listener below.
    static_cast<TestScripts::MouseListener*>(listener->GetInstance().Get())->id = 7;
    const Rectf view = camera->GetCameraRect();
    // The middle of the camera's view: from the origin the pointer's ray runs straight along z and
    // meets the target at z = 5.
    input->SetMousePosition(view.x + view.width / 2, view.y + view.height / 2);
    TestScripts::Log().clear();

    input->SetKeyState(kFirstMouseButtonKey, true);
    VororEngine::SendMouseEvents::DoSendMouseEvents(true);
    // Ends the frame, so that the press does not count as new in the second one. The release then
    // lands on the same object that took the press, which is what brings "UpAsButton" before "Up".
    input->ClearFrameState();
    input->SetKeyState(kFirstMouseButtonKey, false);
    VororEngine::SendMouseEvents::DoSendMouseEvents(true);
    input->ClearFrameState();
    EXPECT_EQ(TestScripts::Log(), (std::vector<std::string>{ "7 Down", "7 Enter", "7 Over", "7 UpAsButton", "7 Up", "7 Over" }));

    // Layer 2 never answers the pointer: the ray goes through to the target.
    GameObject& screen = Make("screen", Vector3f(0, 0, 3));
    screen.SetLayer(2);
    // This box stands between the camera and the target, so a pointer ray that took layer 2 would
    // log messages from listener 8.
    AddComponent<BoxCollider>(screen);
    ScriptBehaviour* screenListener = Scripting::AddScriptComponent(screen, TestClass("MouseListener"));
    static_cast<TestScripts::MouseListener*>(screenListener->GetInstance().Get())->id = 8;
    TestScripts::Log().clear();
    VororEngine::SendMouseEvents::DoSendMouseEvents(true);
    // No button changed and the pointer is still on the target, so neither a new "Enter" nor a
    // button message is due.
    EXPECT_EQ(TestScripts::Log(), (std::vector<std::string>{ "7 Over" }));
    // The slot is emptied before the manager is destroyed, so that the table does not hold a
    // pointer to a dead object.
    SetManagerInTable(kInputManagerIndex, nullptr);
    Object::DestroySingle(input);
}

TEST_F(PhysicsBindings, TwoDimensionalLookUpsByInstanceID)
{
    using VororEngine::Physics2D;
    EXPECT_EQ(Physics2D::GetRigidbodyFromInstanceID(0), nullptr);
    EXPECT_EQ(Physics2D::GetColliderFromInstanceID(0), nullptr);
    GameObject& go = Make("flat");
    Object* component = go.GetComponentPtrAtIndex(0);
    // The component at index 0 is the Transform made by `Make`. The look-up goes by ID alone and
    // returns the script object of whichever component that ID names.
    EXPECT_EQ(Physics2D::GetColliderFromInstanceID(component->GetInstanceID()), Script<VororEngine::Component>(component));
    // Kept aside now, since the component cannot be asked for its ID once its object is destroyed.
    const int32_t gone = component->GetInstanceID();
    DestroyObjectChecked(&go);
    // This object was the last one made, so it is at the back of the list; teardown must not
    // destroy it again.
    m_Made.pop_back();
    EXPECT_EQ(Physics2D::GetRigidbodyFromInstanceID(gone), nullptr);
    // No 2D settings here: the legacy filter takes the settings' default.
    EXPECT_TRUE(VororEngine::ContactFilter2D::CreateLegacyFilter(-1, -kPhysicsBindingInf, kPhysicsBindingInf).m_HitTriggers);
}

// The main module's start size, from each form of the script value.
class MainModuleStartSize : public PhysicsBindings
{
protected:
    void SetUp() override
    {
        // The base fixture has to start the bindings first, since the lines after it create
        // components and script objects.
        PhysicsBindings::SetUp();
        m_System = AddComponent<ParticleSystem>(Make("particles"));
        m_Module = Script<VororEngine::ParticleSystem>(m_System)->get_main();
    }
    // Reads the native value that the script setter writes, so each check looks at the state the
    // particle system itself uses.
    const MinMaxCurve& Size() { return m_System->GetModules().initial.startSize; }
    void Set(VororEngine::ParticleSystemMinMaxCurve c) { m_Module.set_startSizeX(c); }

    ParticleSystem* m_System = nullptr;
    VororEngine::ParticleSystemMainModule m_Module{};
};

TEST_F(MainModuleStartSize, AModuleWithoutItsSystemRaises)
{
    // A default module has no particle system behind it. The setter must raise before it writes,
    // as there is nowhere to write to.
    VororEngine::ParticleSystemMainModule lone{};
    EXPECT_EQ(RaisedBy([&] { lone.set_startSizeX(VororEngine::ParticleSystemMinMaxCurve::FromConstant(1)); }),
        "System.NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance");
}

TEST_F(MainModuleStartSize, EachModeOfTheScriptValue)
{
    Set(VororEngine::ParticleSystemMinMaxCurve::FromConstant(3.5f));
    EXPECT_EQ(Size().minMaxState, kMinMaxCurveScalar);
    EXPECT_EQ(Size().scalar, 3.5f);
    // Setting the size also marks the running system as changed.
    EXPECT_TRUE(m_System->GetRunState().parametersChanged);

    // The fields are mode, multiplier, minimum curve, maximum curve, minimum constant, maximum
    // constant. The multiplier is 0 here, and the constants still arrive as 2 and 5, so it does
    // not scale them.
    Set(VororEngine::ParticleSystemMinMaxCurve{ 3, 0, nullptr, nullptr, 2, 5 });
    EXPECT_EQ(Size().minMaxState, kMinMaxCurveRandomBetweenScalars);
    EXPECT_EQ(Size().minScalar, 2.0f);
    EXPECT_EQ(Size().scalar, 5.0f);

    // A mode outside the known ones takes its two constants in the same way as mode 3.
    Set(VororEngine::ParticleSystemMinMaxCurve{ 7, 0, nullptr, nullptr, 4, 6 });
    EXPECT_EQ(Size().minMaxState, 7) << "kept as given";
    EXPECT_EQ(Size().minScalar, 4.0f);
    EXPECT_EQ(Size().scalar, 6.0f);

    // A curve mode without its curve: one key of 1, scaled by the multiplier.
    Set(VororEngine::ParticleSystemMinMaxCurve{ 1, 2.5f, nullptr, nullptr, 0, 0 });
    ASSERT_NE(Size().maxCurve, nullptr);
    ASSERT_EQ(Size().maxCurve->curve.GetKeyCount(), 1u);
    EXPECT_EQ(Size().maxCurve->curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(Size().maxCurve->curve.GetKey(0).value, 1.0f);
    // In the curve modes `scalar` holds the multiplier and not a size of its own, so the value is
    // curve times scalar: 1 x 2.5 at any time.
    EXPECT_EQ(Size().scalar, 2.5f);
    EXPECT_FLOAT_EQ(Size().Evaluate(0.7f, 0.0f), 2.5f);

    // Two curves: the script curves' keys are copied.
    VororEngine::AnimationCurve* ramp = VororEngine::AnimationCurve::Linear(0, 0, 1, 1);
    VororEngine::AnimationCurve* flat = VororEngine::AnimationCurve::Linear(0, 1, 1, 1);
    Set(VororEngine::ParticleSystemMinMaxCurve{ 2, 2.0f, ramp, flat, 0, 0 });
    EXPECT_EQ(Size().minCurve->curve.GetKeyCount(), 2u);
    // The second argument blends between the curves: 0 takes the minimum, 1 the maximum. At time
    // 0.5 the ramp gives 0.5 and the flat curve 1, each then multiplied by 2.
    EXPECT_FLOAT_EQ(Size().Evaluate(0.5f, 0.0f), 1.0f) << "minimum 0.5 x 2";
    EXPECT_FLOAT_EQ(Size().Evaluate(0.5f, 1.0f), 2.0f) << "maximum 1 x 2";
    EXPECT_TRUE(Size().IsOptimized());
}
} // namespace

namespace
{
namespace particle_body_tests
{
// Adds a particle clock to the fixture. `m_Time` is carried from one `Frame` call to the next, so
// the frames of a test follow one another on a single timeline.
class ParticleBodies : public PhysicsBindings
{
protected:
    void Frame(float dt) { particletest::RunParticleFrame(m_Time, dt); }
    ParticleFrameTime m_Time;
};
} // namespace particle_body_tests
} // namespace

using particle_body_tests::ParticleBodies;

// A script that adds a particle system gets its renderer with it, once,
// so that the system draws.
TEST_F(ParticleBodies, AParticleSystemAScriptAddsBringsItsRenderer)
{
    ScriptRuntime::Class* systemClass = Scripting::FindClass("VororEngine.dll", "VororEngine", "ParticleSystem");
    ASSERT_NE(systemClass, nullptr);
    // Both orders: with no renderer on the object one must be added, and with one already there no
    // second may appear.
    for (bool rendererFirst : { false, true })
    {
        GameObject& go = Make("particles");
        if (rendererFirst)
            AddComponent<ParticleSystemRenderer>(go);
        // Goes through the script's own call, since a renderer that arrives only with a native add
        // would not help scripts.
        VororEngine::Component* added = Script<VororEngine::GameObject>(&go)->AddComponentGeneric(systemClass);
        ASSERT_NE(added, nullptr) << rendererFirst;
        ASSERT_NE(go.QueryComponent<ParticleSystem>(), nullptr) << rendererFirst;
        int renderers = 0;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            renderers += dynamic_object_cast<ParticleSystemRenderer>(&go.GetComponentAtIndex(i)) != nullptr;
        EXPECT_EQ(renderers, 1) << rendererFirst;
    }
}

// A world-space emitter on a moving body: the emitter's velocity is the
// body's, plus whatever the emitter moved that the body's own move does not
// explain. A kinematic body, a local-space system or no body leave it to the
// emitter's own move.
TEST_F(ParticleBodies, AWorldSpaceEmitterTakesTheVelocityOfItsBody)
{
    struct Case
    {
        const char* what;
        bool body, onParent, kinematic, worldSpace;
        Vector3f emitterVelocity;
    };
    const float dt = 0.02f;
    // The move of 0.2 in a frame of 0.02 s is 10 units a second, deliberately different from the
    // body's 5, so the result tells which source was used.
    const Vector3f bodyVelocity(5, 0, 0), move(0.2f, 0, 0); // the emitter's object moves by `move` in the frame
    // With a moving body the 0.2 is the body object's own move, so nothing is added to its 5. The
    // kinematic body's velocity is ignored in favour of the measured 10, and a local-space system
    // reports 0.
    const Case cases[] = {
        { "a body on the emitter", true, false, false, true, Vector3f(5, 0, 0) },
        { "a body on the emitter's parent", true, true, false, true, Vector3f(5, 0, 0) },
        { "a kinematic body", true, false, true, true, Vector3f(10, 0, 0) },
        { "no body", false, false, false, true, Vector3f(10, 0, 0) },
        { "a local-space system", true, false, false, false, Vector3f(0, 0, 0) },
    };
    for (const Case& c : cases)
    {
        // The carrier is made first, so that the emitter goes first at the end.
        GameObject* carrier = c.onParent ? &Make("carrier") : nullptr;
        GameObject& go = Make("emitter");
        if (carrier != nullptr)
            go.GetTransform().SetParent(&carrier->GetTransform());
        // The object that carries the body is the one moved later; when it is the parent, the
        // emitter goes along as its child.
        GameObject* bodyObject = carrier != nullptr ? carrier : &go;
        if (c.body)
        {
            Rigidbody* body = AddComponent<Rigidbody>(*bodyObject);
            // Without gravity nothing adds a downward part to the velocity, and the expected y
            // stays 0.
            body->SetUseGravity(false);
            body->SetIsKinematic(c.kinematic);
            body->SetVelocity(bodyVelocity);
        }
        ParticleSystem* system = AddComponent<ParticleSystem>(go);
        system->GetMainSettings().moveWithTransform = c.worldSpace ? kSimulationSpaceWorld : kSimulationSpaceLocal;
        system->Play(true);
        // The first frame gives the system a position to measure from; only the second, after the
        // move, can see the emitter's displacement.
        Frame(dt);
        bodyObject->GetTransform().SetPosition(bodyObject->GetTransform().GetPosition() + move);
        Frame(dt);
        const Vector3f v = system->GetRunState().emitterVelocity;
        EXPECT_NEAR(v.x, c.emitterVelocity.x, 1e-3f) << c.what;
        EXPECT_NEAR(v.y, c.emitterVelocity.y, 1e-3f) << c.what;
        EXPECT_NEAR(v.z, c.emitterVelocity.z, 1e-3f) << c.what;
    }
}
