// 2D queries against their library baselines in the same run: a ray cast
// through the contact filter against bare b2World::RayCast visiting the same
// fixtures (target: within 1.3x; also reported with the start-in-colliders
// point test, which adds a tree query), and the 2D particle query on 10,000
// particles against a time-of-impact loop over every particle and every
// collider (target: at least 5x faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include <box2d/b2_time_of_impact.h>

#include "Runtime/Physics2D/ParticleIntersectQuery2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
// Seconds of CPU time used by the calling thread; work done on other threads would not show up in
// it.
double QueryBenchSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A field of 20 x 20 unit boxes, 3 apart, as colliders on the ground body.
class QueryBenchWorld : public physics2dtest::Physics2DTest
{
public:
    void TestBody() override {}
    void Start()
    {
        SetUp();
        // The world's setting is off, but the ray casts below pass their own flag and so measure
        // both cases.
        settings->m_QueriesStartInColliders = false;
        // Makes 400 boxes with centres from 0 to 57 on both axes. None gets a body of its own,
        // which is why the particle benchmark can collect their fixtures from the ground body.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                AddComponent<BoxCollider2D>(Make("box", nullptr, Vector3f(float(x) * 3.0f, float(y) * 3.0f, 0)));
    }
    void Stop() { TearDown(); }
};

// What the bare cast does for every fixture it crosses: keep the nearest.
struct BareNearest final : b2RayCastCallback
{
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        if (fraction < best)
            best = fraction, nearest = fixture;
        // Returning 1 tells Box2D to go on with the full ray. Returning the fraction would clip
        // the ray at that hit and spare the cast fixtures further on, so it would no longer visit
        // everything the ray crosses.
        return 1.0f;
    }
    // Starts at the end of the ray, so a hit at fraction 1 exactly is not taken; nearest stays
    // null when nothing is hit.
    float best = 1.0f;
    b2Fixture* nearest = nullptr;
};

// Each iteration times three passes over the same rays: the filtered cast, the filtered cast with
// the start test, and the bare cast. Both ratios divide by the bare time of the same iteration.
void RaycastAgainstBareLibraryCast(benchmark::State& state)
{
    QueryBenchWorld world;
    world.Start();
    b2World& b2 = *GetPhysics2DWorld();
    // Rays across the field in many directions, each crossing several boxes.
    std::vector<Vector2f> origins, directions;
    for (int i = 0; i < 256; ++i)
    {
        // The angle used is a quarter of this, from 0 at the first ray to about 1.56 radians, just
        // under a right angle, at the last. Origins lie at x = -2, left of the field, with y from
        // 0 to 56.
        const float a = float(i) * 0.0245f;
        origins.push_back(Vector2f(-2.0f, float(i % 57)));
        directions.push_back(Vector2f(std::cos(a * 0.25f), std::sin(a * 0.25f)));
    }
    std::vector<double> ratios, insideRatios, oursTimes, bareTimes;
    size_t sink = 0;
    for (auto _ : state)
    {
        const double oursStart = QueryBenchSeconds();
        // 20 rounds of 256 rays make 5120 casts per timing, enough to make the cost of reading the
        // clock negligible.
        for (int r = 0; r < 20; ++r)
            for (size_t i = 0; i < origins.size(); ++i)
            {
                RaycastHit2D hit;
                sink += Physics2DQuery::Raycast(origins[i], directions[i], ContactFilter2D(), nullptr, false, &hit, 1, 80.0f);
            }
        const double ours = QueryBenchSeconds() - oursStart;
        // The same casts with the start-in-colliders point test first (the settings' default).
        const double insideStart = QueryBenchSeconds();
        for (int r = 0; r < 20; ++r)
            for (size_t i = 0; i < origins.size(); ++i)
            {
                RaycastHit2D hit;
                sink += Physics2DQuery::Raycast(origins[i], directions[i], ContactFilter2D(), nullptr, true, &hit, 1, 80.0f);
            }
        const double inside = QueryBenchSeconds() - insideStart;
        const double bareStart = QueryBenchSeconds();
        for (int r = 0; r < 20; ++r)
            for (size_t i = 0; i < origins.size(); ++i)
            {
                BareNearest nearest;
                const b2Vec2 p1(origins[i].x, origins[i].y);
                // The end point is 80 units along the direction, the same reach that the filtered
                // casts are given.
                b2.RayCast(&nearest, p1, p1 + 80.0f * b2Vec2(directions[i].x, directions[i].y));
                sink += nearest.nearest != nullptr;
            }
        const double bare = QueryBenchSeconds() - bareStart;
        ratios.push_back(ours / bare);
        insideRatios.push_back(inside / bare);
        // Seconds per pass to microseconds per ray: a pass of 0.00512 s over 5120 casts comes to
        // 1.
        oursTimes.push_back(ours * 1e6 / (20.0 * double(origins.size())));
        bareTimes.push_back(bare * 1e6 / (20.0 * double(origins.size())));
    }
    // Using the summed hit counts keeps the compiler from discarding the casts.
    benchmark::DoNotOptimize(sink);
    state.counters["ours_over_bare"] = testsupport::MedianOf(ratios);
    state.counters["with_start_test_over_bare"] = testsupport::MedianOf(insideRatios);
    state.counters["ours_us_per_ray"] = testsupport::MedianOf(oursTimes);
    state.counters["bare_us_per_ray"] = testsupport::MedianOf(bareTimes);
    world.Stop();
}
BENCHMARK(RaycastAgainstBareLibraryCast)->Iterations(30)->Unit(benchmark::kMillisecond);

// 10,000 particles spread over the field, each falling a short way in a step.
std::vector<ParticleRayBatch> QueryBenchParticles()
{
    // Four particles to a block, so 2500 blocks hold the 10,000.
    std::vector<ParticleRayBatch> blocks(2500);
    uint32_t seed = 12345;
    // A linear congruential generator from a fixed seed, so every run gets the same particles. The
    // unsigned product wraps by design, and the upper 24 bits fit a float exactly, which gives
    // values from 0 up to but not including 1.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int l = 0; l < 4; ++l)
        {
            ParticleRayBatch& block = blocks[b];
            // Covers -1 to 59 on both axes, slightly more than the boxes, whose outer edges lie at
            // -0.5 and 57.5. Some particles therefore start inside a box and others meet none.
            const float x = next() * 60.0f - 1.0f, y = next() * 60.0f - 1.0f;
            // Numbers the particles in sequence across blocks: lane 2 of block 3 is particle 14.
            block.index[l] = uint32_t(b * 4 + size_t(l));
            block.startX[l] = x, block.startY[l] = y, block.startZ[l] = 0;
            block.endX[l] = x + 0.05f, block.endY[l] = y - 0.3f, block.endZ[l] = 0;
            block.radius[l] = 0.05f;
        }
    return blocks;
}

// The direct way: every particle's sweep against every collider's fixture.
size_t EveryParticleAgainstEveryCollider(const std::vector<ParticleRayBatch>& blocks, const std::vector<b2Fixture*>& fixtures)
{
    size_t found = 0;
    for (const ParticleRayBatch& block : blocks)
        for (int l = 0; l < 4; ++l)
        {
            b2CircleShape circle;
            circle.m_radius = block.radius[l];
            b2TOIInput input;
            // The proxy keeps a pointer to the circle's centre, so the circle must live as long as
            // the input. That centre stays at zero, and the sweep alone carries the particle's
            // position.
            input.proxyA.Set(&circle, 0);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0.Set(block.startX[l], block.startY[l]);
            input.sweepA.c.Set(block.endX[l], block.endY[l]);
            input.sweepA.a0 = input.sweepA.a = input.sweepA.alpha0 = 0;
            // Searches the whole step, from c0 at time 0 to c at time 1.
            input.tMax = 1;
            bool hit = false;
            for (b2Fixture* fixture : fixtures)
            {
                const b2Transform& xf = fixture->GetBody()->GetTransform();
                // Child 0 is enough, because the fixtures given here are boxes, which have a
                // single child.
                input.proxyB.Set(fixture->GetShape(), 0);
                input.sweepB.localCenter.SetZero();
                // Equal start and end values hold the collider still. With a zero local centre the
                // sweep turns about the body's origin, which reproduces the body's transform
                // exactly.
                input.sweepB.c0 = input.sweepB.c = xf.p;
                input.sweepB.a0 = input.sweepB.a = xf.q.GetAngle();
                input.sweepB.alpha0 = 0;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                // A particle that starts inside a collider counts as well as one that reaches it
                // during the step. There is no early exit, so with 400 fixtures each call tests
                // all 4 million pairs.
                hit |= output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching;
            }
            // Adds 0 or 1, so a particle that meets several colliders counts once.
            found += hit;
        }
    return found;
}

void ParticleQueryAgainstPerParticleLoop(benchmark::State& state)
{
    QueryBenchWorld world;
    world.Start();
    std::vector<b2Fixture*> fixtures;
    for (b2Fixture* f = GetPhysics2DGroundBody()->GetFixtureList(); f != nullptr; f = f->GetNext())
        fixtures.push_back(f);
    const std::vector<ParticleRayBatch> blocks = QueryBenchParticles();
    Physics2DManager& manager = *GetPhysics2DManager();
    std::vector<double> ratios, queryTimes, loopTimes;
    size_t sink = 0;
    for (auto _ : state)
    {
        // A new, empty result array per iteration; any growth while it fills falls within the
        // timed query.
        dynamic_array<CollisionHit> hits;
        const double queryStart = QueryBenchSeconds();
        manager.CollideParticles(blocks.data(), blocks.size(), 10000, hits, ~0u, 1024);
        const double query = QueryBenchSeconds() - queryStart;
        const double loopStart = QueryBenchSeconds();
        sink += EveryParticleAgainstEveryCollider(blocks, fixtures);
        const double loop = QueryBenchSeconds() - loopStart;
        sink += hits.size();
        // The loop's time is on top here, unlike in the ray cast ratios, so a larger value is
        // better: 5 means the query takes a fifth of the loop's time.
        ratios.push_back(loop / query);
        queryTimes.push_back(query * 1e3);
        loopTimes.push_back(loop * 1e3);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["loop_over_query"] = testsupport::MedianOf(ratios);
    state.counters["query_ms"] = testsupport::MedianOf(queryTimes);
    state.counters["loop_ms"] = testsupport::MedianOf(loopTimes);
    world.Stop();
}
BENCHMARK(ParticleQueryAgainstPerParticleLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
