// On the tests' fake kit: a setter given the value it holds makes no kit
// call, and a fixed step over 1,000 sleeping bodies writes no transform.
#include <benchmark/benchmark.h>

#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"

namespace
{
// Lets a benchmark use the test fixture without the test runner: TestBody is overridden so the
// class can be instantiated, and Start and Stop must be called by hand around the work.
class CountsWorld : public physicstest::PhysicsTest
{
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using PhysicsTest::AddBody;
    using PhysicsTest::Make;
    using PhysicsTest::manager;
    using PhysicsTest::Kit;
};

void SameValueSetters(benchmark::State& state)
{
    CountsWorld world;
    world.Start();
    Rigidbody* body = world.AddBody(world.Make("body"));
    body->SetConstraints(Rigidbody::kFreezePositionX);
    body->SetCollisionDetectionMode(2);
    body->SetDetectCollisions(false);
    // Zeroed after the first round of setters, so just the repeated values are counted. The
    // counter is a total over the whole loop, not per iteration.
    physicstest::Fake().calls = 0;
    for (auto _ : state)
    {
        body->SetConstraints(Rigidbody::kFreezePositionX);
        body->SetCollisionDetectionMode(2);
        body->SetDetectCollisions(false);
    }
    state.counters["kit_calls"] = double(physicstest::Fake().calls);
    world.Stop();
}
BENCHMARK(SameValueSetters);

void SleepingBodiesStep(benchmark::State& state)
{
    CountsWorld world;
    world.Start();
    std::vector<GameObject*> bodies;
    for (int i = 0; i < 1000; ++i)
    {
        GameObject& go = world.Make("sleeper");
        Rigidbody* body = world.AddBody(go);
        CountsWorld::Kit(body)->sleeping = true;
        // The pose differs from the object's own position on purpose: if a step copied it to the
        // transform, x would become 1.
        CountsWorld::Kit(body)->pose.position = PhysicsKit::Vec3{ 1, 1, 1 };
        bodies.push_back(&go);
    }
    for (auto _ : state)
        world.manager->FixedUpdate();
    double writes = 0;
    for (GameObject* go : bodies)
        writes += go->GetTransform().GetPosition().x != 0.0f ? 1 : 0;
    state.counters["transform_writes"] = writes;
    world.Stop();
}
BENCHMARK(SleepingBodiesStep)->Unit(benchmark::kMicrosecond);
} // namespace

