// 2D physics: a step of 200 capsules against the same scene of 200 boxes (a
// ratio of one run; target: within 1.3x), and moving a body that carries 20
// colliders (target: no fixture rebuilt).
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "Runtime/Physics2D/Box2D/CapsuleShape2D.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
// CPU time of the calling thread in seconds, so time spent waiting for a processor does not count.
// Only the difference of two readings means anything.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 200 bodies dropped in a pile on a ground box, each a capsule or a box of the
// same extent (1 x 0.5), settled for a second before the measured steps.
struct PileWorld
{
    explicit PileWorld(bool capsules) : world(b2Vec2(0, -9.81f))
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        b2PolygonShape floor;
        // SetAsBox takes half extents, so the ground is 40 x 1 and its top lies at y = 0.5.
        floor.SetAsBox(20, 0.5f);
        ground->CreateFixture(&floor, 0);
        CapsuleShape2D capsule;
        // Two centres 0.5 apart with a radius of 0.25 at each end give a length of 1 and a height
        // of 0.5, the extent of the box below.
        capsule.Set(b2Vec2(-0.25f, 0), b2Vec2(0.25f, 0), 0.25f);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.25f);
        for (int i = 0; i < 200; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            // Ten rows of 20, with gaps of 0.1 both ways so that nothing overlaps at the start.
            // Body 45 is column 5 of row 2 and starts at (-5.5, 2.2).
            def.position.Set(float(i % 20) * 1.1f - 11.0f, 1.0f + float(i / 20) * 0.6f);
            b2Body* body = world.CreateBody(&def);
            // CreateFixture clones the shape, so one local capsule and one local box serve all
            // bodies.
            body->CreateFixture(capsules ? static_cast<b2Shape*>(&capsule) : &box, 1);
        }
        for (int i = 0; i < 50; ++i)
            world.Step(0.02f, 8, 3);
    }
    b2World world;
};

void StepTwoHundredCapsules(benchmark::State& state)
{
    PileWorld capsules(true), boxes(false);
    std::vector<double> ratios, capsuleTimes, boxTimes;
    for (auto _ : state)
    {
        // Both worlds are stepped in each iteration and compared there, so a change in the
        // machine's speed affects both sides of a ratio; the median then discounts odd rounds.
        const double capsuleStart = ThreadSeconds();
        for (int i = 0; i < 5; ++i)
            capsules.world.Step(0.02f, 8, 3);
        const double capsule = ThreadSeconds() - capsuleStart;
        const double boxStart = ThreadSeconds();
        for (int i = 0; i < 5; ++i)
            boxes.world.Step(0.02f, 8, 3);
        const double box = ThreadSeconds() - boxStart;
        ratios.push_back(capsule / box);
        // Seconds for five steps to milliseconds per step: times 1000, divided by 5.
        capsuleTimes.push_back(capsule * 200.0);
        boxTimes.push_back(box * 200.0);
    }
    state.counters["capsules_over_boxes"] = testsupport::MedianOf(ratios);
    state.counters["capsule_step_ms"] = testsupport::MedianOf(capsuleTimes);
    state.counters["box_step_ms"] = testsupport::MedianOf(boxTimes);
}
BENCHMARK(StepTwoHundredCapsules)->Iterations(40)->Unit(benchmark::kMillisecond);

// Lets a test fixture be used outside the test runner. The empty TestBody makes the class
// concrete, Start and Stop open up the set-up and tear-down, and the using lines make the helpers
// public.
class MoveWorld : public physics2dtest::Physics2DTest
{
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using Physics2DTest::AddBody;
    using Physics2DTest::Make;
};

void MoveBodyWithTwentyColliders(benchmark::State& state)
{
    MoveWorld world;
    world.Start();
    GameObject& body = world.Make("body");
    world.AddBody(body);
    for (int i = 0; i < 20; ++i)
    {
        GameObject& child = world.Make("part", &body.GetTransform(), Vector3f(float(i), 0, 0));
        // Odd children get boxes and even ones capsules, ten of each, placed 1 apart under the
        // moving body.
        if (i % 2)
            AddComponent<BoxCollider2D>(child);
        else
            AddComponent<CapsuleCollider2D>(child);
    }
    // Read after all colliders exist, so that the counter reports only fixtures created during the
    // moves, summed over all iterations.
    const uint64_t before = Collider2D::GetFixturesCreated();
    float x = 0;
    for (auto _ : state)
    {
        // The position differs from the last one, so no iteration sets a place the body already
        // has.
        x += 0.01f;
        body.GetTransform().SetPosition(Vector3f(x, 1, 0));
    }
    state.counters["fixtures_rebuilt"] = double(Collider2D::GetFixturesCreated() - before);
    world.Stop();
}
BENCHMARK(MoveBodyWithTwentyColliders);
} // namespace
