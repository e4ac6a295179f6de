// Particles falling under gravity onto a box collider, every particle queried
// every step (world collision at quality 0) through IRaycast::CollideParticles
// on Bullet, bounce off its top instead of passing through.
#include <algorithm>

#include "Runtime/Dynamics/RaycastInterface.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"

using namespace physicstest;

namespace
{
namespace particle_tests
{
class ParticleTest : public PhysicsTest
{
protected:
    bool UseBulletKit() const override { return true; }
};
} // namespace particle_tests
} // namespace

using namespace particle_tests;

TEST_F(ParticleTest, FallingParticlesBounceOffABox)
{
    GameObject& ground = Make("ground", nullptr, Vector3f(0, 0, 0));
    BoxCollider* box = AddComponent<BoxCollider>(ground);
    box->SetSize(Vector3f(10, 1, 10));
    const size_t n = 10;
    const float dt = 0.02f, radius = 0.05f, gravity = -9.81f;
    std::vector<Vector3f> position(n), velocity(n, Vector3f(0, 0, 0));
    for (size_t i = 0; i < n; ++i)
        position[i] = Vector3f(-2.0f + 0.4f * float(i), 3.0f + 0.1f * float(i), 0.5f);
    std::vector<float> lowest(n, 100.0f);
    std::vector<int> bounces(n, 0);
    IRaycast* queries = GetRaycastInterface();
    ASSERT_NE(queries, nullptr);
    dynamic_array<ParticleRayBatch> batches(kMemTempAlloc);
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    for (int step = 0; step < 150; ++step)
    {
        const std::vector<Vector3f> start = position;
        for (size_t i = 0; i < n; ++i)
        {
            velocity[i].y += gravity * dt;
            position[i] += velocity[i] * dt;
        }
        // Groups of four; the last group's spare lanes repeat lane 0 with the count as index.
        batches.resize_initialized((n + 3) / 4);
        for (size_t b = 0; b < batches.size(); ++b)
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = std::min(b * 4 + lane, n - 1);
                const bool spare = b * 4 + lane >= n;
                const size_t from = spare ? b * 4 : i;
                ParticleRayBatch& p = batches[b];
                p.index[lane] = spare ? uint32_t(n) : uint32_t(i);
                p.startX[lane] = start[from].x, p.startY[lane] = start[from].y, p.startZ[lane] = start[from].z;
                p.endX[lane] = position[from].x, p.endY[lane] = position[from].y, p.endZ[lane] = position[from].z;
                p.radius[lane] = radius;
            }
        hits.clear();
        queries->CollideParticles(batches.data(), batches.size(), uint32_t(n), hits, 0xFFFFFFFF, false, 16, 0, false);
        for (const CollisionHit& h : hits)
        {
            ASSERT_LT(h.particleIndex, n);
            Vector3f& v = velocity[h.particleIndex];
            // A bounce that keeps 70% of the speed into the surface; the
            // particle leaves the surface for the rest of the step (about half).
            v = v - h.normal * (1.7f * Dot(v, h.normal));
            position[h.particleIndex] = h.intersection + h.normal * radius + v * (0.5f * dt);
            ++bounces[h.particleIndex];
        }
        for (size_t i = 0; i < n; ++i)
            lowest[i] = std::min(lowest[i], position[i].y);
    }
    for (size_t i = 0; i < n; ++i)
    {
        EXPECT_GE(bounces[i], 2) << i;
        EXPECT_GT(lowest[i], 0.5f) << i;
    }
}
