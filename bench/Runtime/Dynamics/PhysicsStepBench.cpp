// One fixed step of 500 falling boxes over a ground box through the whole
// glue (the step on a job, the report diff, write-back into 500 transforms)
// against bare Bullet stepping the same scene; target: within 1.3x.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <ctime>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

// Builds the same scene twice, once as engine objects stepped by PhysicsManager and once as raw
// Bullet bodies in BareWorld, then times both in turn on one thread. Spot and kBodies feed both
// sides, so the ratio compares equal numbers of boxes at equal places. Both managers are produced,
// reset and put in the manager table before the first collider exists, and teardown destroys the
// objects first, then the managers. The array here refers to the class registrars, and the used
// attribute makes the compiler emit it although nothing reads it.
[[gnu::used]] static ModuleClassRegistrar* const kBenchRegistrars[] = { &gPhysicsClasses, &gPhysicsModule, &gTimeManagerClass };

class BenchBoxCollider : public Collider
{
    VR_DECLARE_OBJECT_CLASS(BenchBoxCollider, Collider)
public:
    BenchBoxCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    // Half extents, so the default box is 0.8 wide and neighbours on Spot's grid of 1.0 start 0.2
    // apart. CreateKitShape reads the value when it builds a shape, so a later change needs a
    // Recreate. BareWorld's box must keep the same size.
    PhysicsKit::Vec3 half{ 0.4f, 0.4f, 0.4f };

protected:
    PhysicsKit::Shape* CreateKitShape(PhysicsKit::World* world) override { return PhysicsKit::GetKit().CreateBox(world, half, this); }
};

namespace
{
constexpr int kBodies = 500;

// This thread's processor time: both worlds step on it (no job queue here), and
// a busy machine's preemption stays out of the ratio.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Vector3f Spot(int i)
{
    // Fills five layers of 10 by 10, x first, then z, then height. For i = 237, x is 7, z is 23 %
    // 10 = 3 and y is 1 + 2 = 3. The lowest centres are at y = 1, so those boxes fall 0.6 before
    // they touch the ground at 0.
    return Vector3f(float(i % 10) * 1.0f, 1.0f + float(i / 100) * 1.0f, float((i / 10) % 10) * 1.0f);
}

struct BareWorld
{
    // The order of the members matters: the dispatcher, the world and the bodies point at members
    // declared above them, and destruction runs in reverse, so the bodies go before the shapes and
    // the world.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{ &configuration };
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &configuration };
    btBoxShape box{ btVector3(0.4f, 0.4f, 0.4f) };
    btBoxShape ground{ btVector3(50, 0.5f, 50) };
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    // The glue's settings for the same scene: six solver iterations, the
    // sleep speed of the default threshold, the default material.
    void Configure(btRigidBody& body)
    {
        body.setSleepingThresholds(0.1f, 0.1f);
        body.setFriction(0.6f);
        body.setRestitution(0.0f);
        world.addRigidBody(&body);
    }
    BareWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 6;
        // Mass 0 makes the body static in Bullet. With a half height of 0.5 and its centre at y =
        // -0.5, its top lies at y = 0, as the engine scene's ground does.
        btRigidBody::btRigidBodyConstructionInfo floor(0, nullptr, &ground);
        bodies.push_back(std::make_unique<btRigidBody>(floor));
        bodies.back()->setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(0, -0.5f, 0)));
        Configure(*bodies.back());
        btVector3 inertia;
        // One inertia, computed for mass 1, serves all the boxes because they share shape and
        // mass. A new mass must be changed here and in the construction info together.
        box.calculateLocalInertia(1, inertia);
        for (int i = 0; i < kBodies; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &box, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            const Vector3f p = Spot(i);
            // The position is set before Configure adds the body, because Bullet takes the
            // broadphase bounds from the transform at that moment.
            bodies.back()->setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(p.x, p.y, p.z)));
            Configure(*bodies.back());
        }
    }
    ~BareWorld()
    {
        // The world holds plain pointers, so each body is taken out while it is still alive; the
        // vector frees them only after this destructor's body has run.
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }
};

void StepFiveHundredBodies(benchmark::State& state)
{
    // The other benchmarks of this program use the tests' classes.
    StartObjectModel(&physicstest::RegisterPhysicsProbeHandlers, [] {
        RegisterNativeClass<BenchBoxCollider, Collider>("BenchBoxCollider", "", 1000201, false);
        physicstest::RegisterPhysicsTestClasses();
    });
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerInTable(kTimeManagerIndex, time);
    PhysicsManager* manager = static_cast<PhysicsManager*>(Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetManagerInTable(kPhysicsManagerIndex, manager);
    manager->Awake(kAwakeFromLoad);
    std::vector<GameObject*> objects;
    GameObject& ground = CreateGameObject("ground", "Transform", nullptr);
    ground.GetTransform().SetPosition(Vector3f(0, -0.5f, 0));
    BenchBoxCollider* floor = static_cast<BenchBoxCollider*>(AddComponent(ground, TypeOf<BenchBoxCollider>()));
    floor->half = PhysicsKit::Vec3{ 50, 0.5f, 50 };
    // AddComponent ran while half still held the default size, so the shape is built again with
    // the ground's extents.
    floor->Recreate();
    objects.push_back(&ground);
    for (int i = 0; i < kBodies; ++i)
    {
        GameObject& go = CreateGameObject("box", "Transform", nullptr);
        go.GetTransform().SetPosition(Spot(i));
        AddComponent(go, TypeOf<Rigidbody>());
        AddComponent(go, TypeOf<BenchBoxCollider>());
        objects.push_back(&go);
    }
    BareWorld bare;
    std::vector<double> ratios, glueTimes, bareTimes;
    for (auto _ : state)
    {
        const double glueStart = ThreadSeconds();
        // Each side advances five steps a round, so a ratio compares the same stage of the fall.
        for (int i = 0; i < 5; ++i)
            manager->FixedUpdate();
        const double glue = ThreadSeconds() - glueStart;
        const double bareStart = ThreadSeconds();
        // With zero substeps allowed, Bullet takes the given 0.02 s as one single step and carries
        // no leftover time over.
        for (int i = 0; i < 5; ++i)
            bare.world.stepSimulation(0.02f, 0, 0.02f);
        const double plain = ThreadSeconds() - bareStart;
        ratios.push_back(glue / plain);
        // Seconds for five steps become milliseconds for one: times 1000, divided by 5. A round of
        // 0.01 s gives 2 ms.
        glueTimes.push_back(glue * 200.0);
        bareTimes.push_back(plain * 200.0);
    }
    state.counters["glue_over_bare"] = testsupport::MedianOf(ratios);
    // Milliseconds of one step, the median round.
    state.counters["glue_step_ms"] = testsupport::MedianOf(glueTimes);
    state.counters["bare_step_ms"] = testsupport::MedianOf(bareTimes);
    for (GameObject* go : objects)
        DestroyObjectChecked(go);
    Object::DestroySingle(manager);
    SetManagerInTable(kPhysicsManagerIndex, nullptr);
    Object::DestroySingle(time);
    SetManagerInTable(kTimeManagerIndex, nullptr);
}
// The scene moves on from round to round, so a fixed count makes each run cover the same 200
// steps, whatever the machine's speed.
BENCHMARK(StepFiveHundredBodies)->Iterations(40)->Unit(benchmark::kMillisecond);
} // namespace

