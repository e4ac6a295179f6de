// Scene queries on Bullet through the glue. Particles: 10,000 segments swept
// in batches of four (candidates gathered once) against one scene sweep of a
// sphere per particle on bare Bullet; target: batches at least 3x faster.
// Rays: the glue's nearest-hit raycast against bare btCollisionWorld::rayTest
// over the same 400 boxes; target: within 1.3x.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Dynamics/RaycastInterface.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
// The physics test fixture switched to the Bullet kit and driven by hand: Start before the first
// object is made, Stop after the last query.
class QueryWorld : public physicstest::PhysicsTest
{
public:
    void TestBody() override {}
    bool UseBulletKit() const override { return true; }
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using PhysicsTest::AddBox;
    using PhysicsTest::Make;
};

// CPU time of the calling thread, so waiting and other processes don't inflate it. Work done on
// other threads would not show up either.
double QueryThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 400 half-unit boxes on a 20 x 20 grid, two units apart.
Vector3f BoxSpot(int i)
{
    // Columns run along x and rows along z, and the height cycles through five steps from 0 to
    // 1.2. Box 23 is in column 3 of row 1: x 6, z 2, and 161 % 5 = 1 gives y 0.3.
    return Vector3f(float(i % 20) * 2.0f, float((i * 7) % 5) * 0.3f, float(i / 20) * 2.0f);
}
constexpr int kBoxes = 400;

void FillBoxes(QueryWorld& world)
{
    for (int i = 0; i < kBoxes; ++i)
        world.AddBox(world.Make("box", nullptr, BoxSpot(i)));
}

// The same boxes in a bare Bullet collision world.
struct BareBoxes
{
    // Declaration order matters: the dispatcher takes the configuration, and the world takes all
    // three members above it, so they must be constructed first and destroyed last.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{ &configuration };
    btDbvtBroadphase broadphase;
    btCollisionWorld world{ &dispatcher, &broadphase, &configuration };
    // Half extents, so each box is one unit wide. All objects share this one shape.
    btBoxShape box{ btVector3(0.5f, 0.5f, 0.5f) };
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    BareBoxes()
    {
        for (int i = 0; i < kBoxes; ++i)
        {
            objects.push_back(std::make_unique<btCollisionObject>());
            const Vector3f p = BoxSpot(i);
            objects.back()->setCollisionShape(&box);
            objects.back()->setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(p.x, p.y, p.z)));
            world.addCollisionObject(objects.back().get());
        }
    }
    // The world holds raw pointers, and objects, declared last, is destroyed first. Removing them
    // here keeps the world from reaching freed objects in its own destructor.
    ~BareBoxes()
    {
        for (auto& o : objects)
            world.removeCollisionObject(o.get());
    }
};

// Runs both forms in each iteration over the same segments and times them separately, so the
// figures to read are the counters, not the library's own time, which covers both.
void ParticleBatchesAgainstSingleSweeps(benchmark::State& state)
{
    QueryWorld world;
    world.Start();
    FillBoxes(world);
    IRaycast& queries = *GetRaycastInterface();
    constexpr uint32_t kParticles = 10000;
    std::mt19937 rng(7);
    // Starts spread one unit past the outer box centres and from the lowest box bottom, -0.5, to
    // above the highest top, 1.7, so the sweeps include both hits and misses.
    std::uniform_real_distribution<float> across(-1.0f, 39.0f), up(-0.5f, 2.5f), step(-0.1f, 0.1f);
    dynamic_array<ParticleRayBatch> batches(kMemTempAlloc);
    // Relies on kParticles being a multiple of four: 10,000 gives exactly 2,500 batches, whereas a
    // remainder would have no batch to go into.
    batches.resize_initialized(kParticles / 4);
    for (uint32_t i = 0; i < kParticles; ++i)
    {
        // Particle 10 goes to batch 2, lane 2. The timed single loop unpacks with the same
        // arithmetic.
        ParticleRayBatch& b = batches[i / 4];
        const uint32_t lane = i % 4;
        b.index[lane] = i;
        // The commas fix the order of the random draws, so the segments depend on the seed and not
        // on how the compiler orders calls.
        b.startX[lane] = across(rng), b.startY[lane] = up(rng), b.startZ[lane] = across(rng);
        b.endX[lane] = b.startX[lane] + step(rng), b.endY[lane] = b.startY[lane] - 0.2f, b.endZ[lane] = b.startZ[lane] + step(rng);
        b.radius[lane] = 0.05f;
    }
    // The single form: one scene sweep of a sphere per particle, on bare
    // Bullet over the same boxes.
    BareBoxes bare;
    // Must equal the radius given to the batches, or the two forms sweep different volumes.
    btSphereShape sphere(0.05f);
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    std::vector<double> ratios, batchedTimes, singleTimes;
    size_t batchHits = 0, singleHits = 0;
    for (auto _ : state)
    {
        // Cleared before the clock is read, here and ahead of the single sweeps, so this cost
        // falls outside both timings.
        hits.clear();
        const double batchStart = QueryThreadSeconds();
        queries.CollideParticles(batches.data(), batches.size(), kParticles, hits, 0xFFFFFFFF, false, 1024, 0, false);
        const double batched = QueryThreadSeconds() - batchStart;
        batchHits = hits.size();
        hits.clear();
        const double singleStart = QueryThreadSeconds();
        singleHits = 0;
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            const ParticleRayBatch& b = batches[i / 4];
            const uint32_t lane = i % 4;
            const btVector3 from(b.startX[lane], b.startY[lane], b.startZ[lane]), to(b.endX[lane], b.endY[lane], b.endZ[lane]);
            // A new callback per sweep, because it remembers the closest fraction so far; reused,
            // it would cut the next sweep short.
            btCollisionWorld::ClosestConvexResultCallback result(from, to);
            bare.world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                result);
            // A sweep that starts inside reports fraction 0: not a hit here either.
            singleHits += result.hasHit() && result.m_closestHitFraction > 0 ? 1 : 0;
        }
        const double single = QueryThreadSeconds() - singleStart;
        // Dividing within one round lets a slow spell of the machine affect both sides alike. 12
        // ms single over 3 ms batched gives 4, and higher is better.
        ratios.push_back(single / batched);
        batchedTimes.push_back(batched * 1e3);
        singleTimes.push_back(single * 1e3);
    }
    // The median keeps one disturbed round from shifting the result.
    state.counters["batched_ms"] = testsupport::MedianOf(batchedTimes);
    state.counters["single_ms"] = testsupport::MedianOf(singleTimes);
    state.counters["single_over_batched"] = testsupport::MedianOf(ratios);
    // Hit counts come from the last round and allow a check that both forms found comparable work.
    state.counters["hits_batched"] = double(batchHits);
    state.counters["hits_single"] = double(singleHits);
    world.Stop();
}
BENCHMARK(ParticleBatchesAgainstSingleSweeps)->Iterations(10);

// Sends the same 2,000 downward rays through the glue and through bare Bullet, timing each side
// within the same iteration.
void RaycastAgainstBareRayTest(benchmark::State& state)
{
    QueryWorld world;
    world.Start();
    FillBoxes(world);
    IRaycast& queries = *GetRaycastInterface();

    BareBoxes boxes;
    btCollisionWorld& bare = boxes.world;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> across(-1.0f, 39.0f);
    std::vector<Vector3f> origins;
    for (int i = 0; i < 2000; ++i)
        origins.push_back(Vector3f(across(rng), 10.0f, across(rng)));
    const Vector3f down(0, -1, 0);
    std::vector<double> ratios;
    size_t glueHits = 0, bareHits = 0;
    for (auto _ : state)
    {
        glueHits = bareHits = 0;
        const double glueStart = QueryThreadSeconds();
        for (const Vector3f& o : origins)
        {
            RaycastHit hit;
            glueHits += queries.Raycast(Ray3f{ o, down }, 20.0f, -1, 0, hit) ? 1 : 0;
        }
        const double glue = QueryThreadSeconds() - glueStart;
        const double bareStart = QueryThreadSeconds();
        for (const Vector3f& o : origins)
        {
            // The end point spells out the glue's direction and length of 20; change them
            // together.
            const btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 20.0f, o.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            // Selects Bullet's GJK convex cast in place of its default sub-simplex cast for convex
            // shapes such as these boxes.
            result.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest | btTriangleRaycastCallback::kF_FilterBackfaces;
            bare.rayTest(from, to, result);
            bareHits += result.hasHit() ? 1 : 0;
        }
        const double plain = QueryThreadSeconds() - bareStart;
        // The glue is on top here, so lower is better: 1.2 meets the target and 1.4 misses it.
        ratios.push_back(glue / plain);
    }
    state.counters["glue_over_bare"] = testsupport::MedianOf(ratios);
    state.counters["hits_glue"] = double(glueHits);
    state.counters["hits_bare"] = double(bareHits);
    world.Stop();
}
// Fixes the rounds at 20, so the median is taken over 20 ratios.
BENCHMARK(RaycastAgainstBareRayTest)->Iterations(20);
} // namespace
