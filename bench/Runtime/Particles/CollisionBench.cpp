/*
 * Measures how few collision queries the budgeted quality sends, and what one cached answer costs
 * against one query. BoxScene answers queries by brute force and counts the lanes it tests, while
 * WorldScene owns a collision module with the particles it steps. The first benchmark registers
 * the scene through SetRaycastInterface, so it must be cleared again before the scene is
 * destroyed. The other two time a cache lookup and a direct call into the scene, with no interface
 * registered.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ParticleCollisionCache.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"

// World collision of 10k particles: the lanes a budgeted quality (1, budget
// 256 a frame) queries against every particle every step (quality 0), and a
// cache lookup against one query through a scene of boxes. Compare the rows
// of one run: lanesPerFrame of quality 1 over that of quality 0 (target at
// most 3%), and the time per particle of the lookup against the query
// (target at least 10× faster).
namespace
{
const size_t kCollisionParticles = 10000;

// Swept segments against 64 boxes: the boxes overlapping the batches'
// bounds are gathered, then every lane is tested against each by slabs.
class BoxScene : public IRaycast
{
public:
    // The fixed seed gives each scene the same boxes within one build. Centres lie between -4 and
    // 0 in y and the boxes are 1 high, so they overlap the lower part of the particle layer that
    // WorldScene spreads from -2 to 2.
    BoxScene()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> d(-20.0f, 20.0f);
        for (int i = 0; i < 64; ++i)
        {
            const Vector3f c(d(rng), d(rng) * 0.1f - 2.0f, d(rng));
            boxes.push_back({ c - Vector3f(1, 0.5f, 1), c + Vector3f(1, 0.5f, 1) });
        }
    }
    // Works in two passes: one bound around all batches picks candidate boxes, then each lane runs
    // against those candidates only. Hits are appended, never cleared here, so the caller decides
    // when the list starts over.
    void CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits, uint32_t, bool,
        int32_t maxShapes, int32_t, bool) override
    {
        // The bounds start inverted, so the first lane replaces both corners whatever its
        // coordinates are.
        Vector3f lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (size_t b = 0; b < batchCount; ++b)
            for (int l = 0; l < 4; ++l)
            {
                lo = Vector3f(std::min({ lo.x, batches[b].startX[l], batches[b].endX[l] }), std::min({ lo.y, batches[b].startY[l], batches[b].endY[l] }),
                    std::min({ lo.z, batches[b].startZ[l], batches[b].endZ[l] }));
                hi = Vector3f(std::max({ hi.x, batches[b].startX[l], batches[b].endX[l] }), std::max({ hi.y, batches[b].startY[l], batches[b].endY[l] }),
                    std::max({ hi.z, batches[b].startZ[l], batches[b].endZ[l] }));
            }
        // Clearing keeps the vector's capacity, so later calls seldom allocate. The pointers stay
        // valid because boxes is filled in the constructor and not changed afterwards.
        gathered.clear();
        for (const Box& box : boxes)
            if (int32_t(gathered.size()) < maxShapes && box.lo.x <= hi.x && box.hi.x >= lo.x && box.lo.y <= hi.y && box.hi.y >= lo.y &&
                box.lo.z <= hi.z && box.hi.z >= lo.z)
                gathered.push_back(&box);
        for (size_t b = 0; b < batchCount; ++b)
            for (int l = 0; l < 4; ++l)
            {
                // An index at or beyond count marks a lane that carries no particle. It is skipped
                // before the counter, so lanes counts real queries and not whole batches of four.
                if (batches[b].index[l] >= count)
                    continue;
                ++lanes;
                const Vector3f s(batches[b].startX[l], batches[b].startY[l], batches[b].startZ[l]);
                const Vector3f d = Vector3f(batches[b].endX[l], batches[b].endY[l], batches[b].endZ[l]) - s;
                for (const Box* box : gathered)
                {
                    // t0 and t1 bound the part of the segment inside the box, as fractions from 0
                    // at the start to 1 at the end. Each axis can only narrow them, and the axis
                    // loop ends as soon as they cross.
                    float t0 = 0.0f, t1 = 1.0f;
                    for (int a = 0; a < 3 && t0 <= t1; ++a)
                    {
                        // Indexing from the address of x relies on x, y and z being three adjacent
                        // floats in Vector3f.
                        const float o = (&s.x)[a], v = (&d.x)[a], r = batches[b].radius[l];
                        // Growing the box by the particle's radius lets the sphere be tested as a
                        // point. Corners stay square, so the grown box is slightly larger than the
                        // true swept shape there.
                        const float bl = (&box->lo.x)[a] - r, bh = (&box->hi.x)[a] + r;
                        // A segment parallel to this slab would divide by nearly zero. Outside the
                        // slab it can't hit, and t1 = -1 forces the miss; inside, this axis sets
                        // no limit and the interval stays as it was.
                        if (std::fabs(v) < 1e-12f)
                        {
                            if (o < bl || o > bh)
                                t1 = -1.0f;
                            continue;
                        }
                        // For a start at y = 1, v = -2 and a grown slab from -0.5 to 0.5, ta is
                        // 0.75 and tb is 0.25. The swap orders them, so the segment enters at 0.25
                        // and leaves at 0.75.
                        float ta = (bl - o) / v, tb = (bh - o) / v;
                        if (ta > tb)
                            std::swap(ta, tb);
                        t0 = std::max(t0, ta);
                        t1 = std::min(t1, tb);
                    }
                    if (t0 > t1)
                        continue;
                    // The direction is the whole displacement, not a unit vector, so the
                    // intersection is simply s + d * t0: the particle's centre at first contact,
                    // or its start if it begins inside. The normal points up whichever face was
                    // struck.
                    CollisionHit hit;
                    hit.particleIndex = batches[b].index[l];
                    hit.origin = s;
                    hit.direction = d;
                    hit.normal = Vector3f(0, 1, 0);
                    hit.intersection = s + d * t0;
                    hit.colliderInstanceID = hit.bodyInstanceID = 2;
                    hits.push_back(hit);
                    // One hit per lane is enough. The first box that matches in gathered order
                    // wins, without a search for the nearest.
                    break;
                }
            }
    }
    // Only the batched world query does any work; the remaining overrides report no hit and leave
    // their outputs untouched.
    void CollideParticlesWithColliders(const ParticleRayBatch*, size_t, uint32_t, Collider* const*, size_t, dynamic_array<CollisionHit>&) override {}
    bool Raycast(const Ray3f&, float, int32_t, int32_t, RaycastHit&) override { return false; }
    bool RaycastTest(const Ray3f&, float, int32_t, int32_t) override { return false; }
    void RaycastAll(const Ray3f&, float, int32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    struct Box
    {
        Vector3f lo, hi;
    };
    std::vector<Box> boxes;
    std::vector<const Box*> gathered;
    // Sums over the scene's whole life and is never reset, so a rate needs a scene and a frame
    // count that start together.
    uint64_t lanes = 0;
};

// The update data holds the addresses of the settings and state beside it, so a WorldScene must
// stay where it was built; a copy would still point into the original.
struct WorldScene
{
    ParticleSystemMainSettings settings;
    ParticleSystemRunState state;
    ParticleStorage storage;
    ParticleSystemUpdateData data;
    CollisionModule module;

    explicit WorldScene(int32_t quality)
    {
        settings.moveWithTransform = kSimulationSpaceWorld;
        data.settings = &settings;
        data.state = &state;
        module.enabled = true;
        module.type = kCollisionWorld;
        module.quality = quality;
        module.CollectPlanes(data); // makes the cache
        storage.Reserve(kCollisionParticles);
        storage.Resize(kCollisionParticles);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> d(-20.0f, 20.0f);
        for (size_t i = 0; i < kCollisionParticles; ++i)
        {
            storage.position[0][i] = d(rng), storage.position[1][i] = d(rng) * 0.1f, storage.position[2][i] = d(rng);
            // Falling at 3 units a second covers 0.06 in one 0.02 step, the same distance
            // BM_CollisionQueryThroughTheScene sweeps.
            storage.velocity[0][i] = 0.5f, storage.velocity[1][i] = -3.0f, storage.velocity[2][i] = 0.0f;
            for (int a = 0; a < 3; ++a)
                storage.animatedVelocity[a][i] = 0.0f;
            storage.size[0][i] = 0.2f;
            storage.agePercent[i] = 10.0f;
            storage.invStartLifetime[i] = 0.2f;
        }
    }
    // One frame of one step: quality 0 gets every particle, 1 the frame's budget.
    void Frame(int64_t budget)
    {
        // Rounds up to whole batches of four lanes: 5 becomes 8, while 256 and 10000 stay as they
        // are. It is assigned before each update, so no frame starts with what the previous one
        // left over.
        state.raycastBudget = (budget + 3) / 4 * 4;
        module.Update(data, storage, 0, 0.02f);
    }
};

void BM_WorldCollisionLanesPerFrame(benchmark::State& st)
{
    BoxScene scene;
    SetRaycastInterface(&scene);
    const int32_t quality = int32_t(st.range(0));
    WorldScene world(quality);
    // With both budgets fully used the ratio is 256 / 10000, or 2.56%, which is within the 3%
    // target.
    const int64_t budget = quality == 0 ? int64_t(kCollisionParticles) : 256;
    uint64_t frames = 0;
    for (auto _ : st)
    {
        world.Frame(budget);
        ++frames;
    }
    // Scene and frame count are both local, so each time the library reruns this function with
    // another iteration count the average starts afresh. The max keeps the divisor from being
    // zero.
    st.counters["lanesPerFrame"] = double(scene.lanes) / double(std::max<uint64_t>(frames, 1));
    SetRaycastInterface(nullptr);
}
BENCHMARK(BM_WorldCollisionLanesPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Per particle: one cached answer, against one lane of a query.
void BM_CollisionCacheLookup(benchmark::State& st)
{
    ParticleCollisionCache cache;
    std::vector<Vector3f> origins;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-20.0f, 20.0f);
    for (int i = 0; i < 4096; ++i)
    {
        origins.push_back(Vector3f(d(rng), d(rng) * 0.1f, d(rng)));
        // Answers are stored for a direction straight down, while the timed loop asks with a
        // slightly tilted one, so a lookup never repeats the stored direction exactly.
        cache.Store(origins.back(), Vector3f(0, -1, 0), ParticleCollisionCacheHit{ Vector3f(0, 1, 0), origins.back(), 2, 2 }, 0.5f);
    }
    ParticleCollisionCacheHit hit;
    size_t i = 0, found = 0;
    for (auto _ : st)
    {
        found += cache.Lookup(origins[i], Vector3f(0.1f, -1, 0), 0.5f, hit);
        // The mask wraps the index only because 4096 is a power of two; it has to change together
        // with the fill loop's bound.
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(found);
    st.SetItemsProcessed(int64_t(st.iterations()));
}
BENCHMARK(BM_CollisionCacheLookup);

void BM_CollisionQueryThroughTheScene(benchmark::State& st)
{
    BoxScene scene;
    // Only the particle positions are used here; the module never runs in this benchmark.
    WorldScene world(0);
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    ParticleRayBatch batch;
    size_t i = 0;
    for (auto _ : st)
    {
        for (int l = 0; l < 4; ++l)
        {
            const size_t p = (i + size_t(l)) % kCollisionParticles;
            // Indices 0 to 3 are all below the count of 4 passed to the scene, so no lane is
            // skipped and the four items per iteration are real queries.
            batch.index[l] = uint32_t(l);
            batch.startX[l] = world.storage.position[0][p], batch.startY[l] = world.storage.position[1][p] + 0.06f;
            batch.startZ[l] = world.storage.position[2][p];
            batch.endX[l] = batch.startX[l], batch.endY[l] = world.storage.position[1][p], batch.endZ[l] = batch.startZ[l];
            batch.radius[l] = 0.1f;
        }
        hits.clear();
        // The shape limit of 256 exceeds the 64 boxes, so it never cuts the candidate list short.
        scene.CollideParticles(&batch, 1, 4, hits, ~0u, false, 256, 0, true);
        i = (i + 4) % kCollisionParticles;
    }
    benchmark::DoNotOptimize(hits.size());
    st.SetItemsProcessed(int64_t(st.iterations()) * 4);
}
BENCHMARK(BM_CollisionQueryThroughTheScene);
}
