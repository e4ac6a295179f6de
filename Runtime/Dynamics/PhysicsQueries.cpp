/*
 * Answers ray, box and particle queries against the one kit world and turns kit hits into engine
 * records. The ray queries share one path: the ray is checked, a visitor is built from the layer
 * mask and trigger rule, the kit calls it for shapes and hits, and the visitor holds the result.
 * Box overlaps hand each shape to the caller unfiltered. Particle queries first gather candidate
 * shapes with their bounds, then sort them into a grid and sweep each particle's segment as a
 * sphere against those nearby. Without a world, the queries that need it report nothing.
 */
#include "Runtime/Dynamics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/KitConversions.h"

namespace
{
using KitConversions::KitVec;
Vector3f EngineVec(const PhysicsKit::Vec3& v) { return Vector3f(v.x, v.y, v.z); }

// The engine's rules for which shapes a query sees.
class CastFilter : public PhysicsKit::QueryVisitor
{
public:
    CastFilter(int32_t layerMask, bool hitTriggers) : m_LayerMask(uint32_t(layerMask)), m_HitTriggers(hitTriggers) {}
    // Three tests decide: the trigger rule, bit 0x10 of word2, which hides a shape whatever the
    // mask says, and the layer in the low byte of word0. A mask of -1 becomes all ones and so lets
    // every layer through. CollideParticles repeats the last two tests and has to stay in step
    // with them.
    bool Accept(PhysicsKit::Shape* shape) override
    {
        PhysicsKit::Kit& kit = PhysicsKit::GetKit();
        if (!m_HitTriggers && kit.IsShapeTrigger(shape))
            return false;
        const PhysicsKit::FilterData filter = kit.GetShapeFilter(shape);
        if (filter.word2 & 0x10)
            return false;
        return (m_LayerMask >> ((filter.word0 & 0xFF) & 31)) & 1;
    }

protected:
    // A ray that starts inside a shape does not report it.
    static bool Reported(const PhysicsKit::RayHit& hit) { return hit.distance > 0; }
    // The collider is read from the shape's user data, so it is null for a shape that carries
    // none; GetHitGameObject allows for that.
    static RaycastHit Convert(const PhysicsKit::RayHit& hit)
    {
        return RaycastHit{ EngineVec(hit.point), EngineVec(hit.normal), hit.faceIndex, hit.distance, Vector2f(hit.u, hit.v),
            static_cast<Collider*>(PhysicsKit::GetKit().GetShapeUserData(hit.shape)) };
    }

private:
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

class ClosestHit final : public CastFilter
{
public:
    using CastFilter::CastFilter;
    // The return value is the distance up to which this visitor still wants hits: unlimited after
    // an ignored hit, else the nearest so far. Hits at 8, 3 and 5 return 8, 3 and 3. The
    // comparison is made here as well, so the result does not depend on the order in which hits
    // arrive.
    float OnHit(const PhysicsKit::RayHit& hit) override
    {
        if (!Reported(hit))
            return std::numeric_limits<float>::max();
        if (!found || hit.distance < best.distance)
            best = hit;
        found = true;
        return best.distance;
    }
    // Holds a real hit only once `found` is true; until then Result would convert an empty record
    // with a null shape.
    PhysicsKit::RayHit best{};
    bool found = false;
    RaycastHit Result() const { return Convert(best); }
};

class AnyHit final : public CastFilter
{
public:
    using CastFilter::CastFilter;
    float OnHit(const PhysicsKit::RayHit& hit) override
    {
        if (!Reported(hit))
            return std::numeric_limits<float>::max();
        found = true;
        // One hit settles the question. No reported hit can be nearer than a negative distance,
        // since Reported demands one above zero.
        return -1;
    }
    bool found = false;
};

// Hits gather in a batch of 128 on the stack and join the caller's list a
// batch at a time, so that a long ray grows the list a few times at most.
class AllHits final : public CastFilter
{
public:
    // The last batch stays in this object until the owner calls Flush after the cast; without that
    // call up to 128 hits would be lost.
    AllHits(int32_t layerMask, bool hitTriggers, dynamic_array<RaycastHit>& out) : CastFilter(layerMask, hitTriggers), m_Out(out) {}
    float OnHit(const PhysicsKit::RayHit& hit) override
    {
        if (Reported(hit))
        {
            // A full batch is emptied before the next write, which would otherwise run past the
            // array.
            if (m_Count == kBatchSize)
                Flush();
            m_Batch[m_Count++] = Convert(hit);
        }
        return std::numeric_limits<float>::max();
    }
    // Appends behind whatever the caller's list already holds. For 300 hits it runs at the 129th
    // and the 257th, and the closing call adds the remaining 44. With nothing gathered it leaves
    // the list as it was.
    void Flush()
    {
        const size_t start = m_Out.size();
        // The new entries can stay unset because the copy below fills exactly that range.
        m_Out.resize_uninitialized(start + m_Count);
        std::copy(m_Batch, m_Batch + m_Count, m_Out.data() + start);
        m_Count = 0;
    }

private:
    static constexpr size_t kBatchSize = 128;
    dynamic_array<RaycastHit>& m_Out;
    RaycastHit m_Batch[kBatchSize];
    size_t m_Count = 0;
};

// Every overlapping shape goes to the caller, unfiltered.
class OverlapCollector final : public PhysicsKit::QueryVisitor
{
public:
    OverlapCollector(void (*visit)(Collider*, void*), void* context) : m_Visit(visit), m_Context(context) {}
    bool Accept(PhysicsKit::Shape*) override { return true; }
    float OnHit(const PhysicsKit::RayHit& hit) override
    {
        // The collider may be null when a shape has no user data, so the callback has to test it,
        // as CheckBox does.
        m_Visit(static_cast<Collider*>(PhysicsKit::GetKit().GetShapeUserData(hit.shape)), m_Context);
        return 0;
    }

private:
    void (*m_Visit)(Collider*, void*);
    void* m_Context;
};

// Zero, infinite-in-origin or NaN rays find nothing.
bool UsableRay(const Ray3f& ray, float distance)
{
    const Vector3f& o = ray.origin;
    const Vector3f& d = ray.direction;
    // Tested first because infinite components would otherwise get through the length test below.
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z) || !std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
        return false;
    // The squared length is compared, so the direction must be longer than 1e-6; it need not be
    // normalized for this check. An infinite distance passes, while a NaN distance fails the
    // comparison.
    return d.x * d.x + d.y * d.y + d.z * d.z > 1e-12f && distance > 0;
}

bool BackFaces()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager && manager->m_QueriesHitBackfaces;
}

// One candidate of a particle batch: its shape, collider, bounds and the two IDs.
struct ParticleCandidate
{
    // The bounds are copied when the candidate is made, so the grid and the slab test can work
    // without asking the kit again.
    PhysicsKit::Shape* shape;
    PhysicsKit::Bounds bounds;
    int32_t colliderID;
    int32_t bodyID;
};

void AddCandidate(PhysicsKit::Shape* shape, dynamic_array<ParticleCandidate>& out)
{
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    Collider* collider = static_cast<Collider*>(kit.GetShapeUserData(shape));
    if (collider == nullptr)
        return;
    // The body ID falls back to the collider's own: collider 40 on body 12 gives the pair 40 and
    // 12, and without a body 40 and 40.
    Rigidbody* body = collider->GetAttachedRigidbody();
    out.push_back(ParticleCandidate{ shape, kit.GetShapeBounds(shape), collider->GetInstanceID(),
        body ? body->GetInstanceID() : collider->GetInstanceID() });
}

// Bounds that merely touch count as overlapping. The inverted bounds of an empty set, from
// +infinity to -infinity, overlap nothing.
bool Overlap(const PhysicsKit::Bounds& a, const PhysicsKit::Bounds& b)
{
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y && a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// The bounds of the batches' live lanes (index below `count`), grown by
// their largest radius; false when no lane is live.
bool BatchBounds(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, PhysicsKit::Bounds& out)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inverted, so the first live lane replaces every limit.
    out = PhysicsKit::Bounds{ { inf, inf, inf }, { -inf, -inf, -inf } };
    float radius = 0;
    bool any = false;
    for (size_t b = 0; b < batchCount; ++b)
        for (int lane = 0; lane < 4; ++lane)
        {
            const ParticleRayBatch& p = batches[b];
            // Batches hold four lanes, and an index at or above `count` marks an unused one. With
            // six particles in two batches, two lanes of the second carry such an index and must
            // not stretch the bounds.
            if (p.index[lane] >= count)
                continue;
            any = true;
            out.min.x = std::min({ out.min.x, p.startX[lane], p.endX[lane] });
            out.min.y = std::min({ out.min.y, p.startY[lane], p.endY[lane] });
            out.min.z = std::min({ out.min.z, p.startZ[lane], p.endZ[lane] });
            out.max.x = std::max({ out.max.x, p.startX[lane], p.endX[lane] });
            out.max.y = std::max({ out.max.y, p.startY[lane], p.endY[lane] });
            out.max.z = std::max({ out.max.z, p.startZ[lane], p.endZ[lane] });
            radius = std::max(radius, p.radius[lane]);
        }
    // One radius, the largest, widens the bounds for all lanes, and the small extra keeps them
    // from being flat. This may let in shapes that are too far away, but the later tests per lane
    // drop them.
    const float grow = radius + 1e-5f;
    out.min = PhysicsKit::Vec3{ out.min.x - grow, out.min.y - grow, out.min.z - grow };
    out.max = PhysicsKit::Vec3{ out.max.x + grow, out.max.y + grow, out.max.z + grow };
    // An infinite limit makes the sum infinite or NaN, so one test covers all six values.
    return any && std::isfinite(out.min.x + out.min.y + out.min.z + out.max.x + out.max.y + out.max.z);
}

// Whether the segment passes through the bounds grown by `radius` (slabs).
bool SegmentPassesBounds(const PhysicsKit::Vec3& from, const PhysicsKit::Vec3& to, float radius, const PhysicsKit::Bounds& b)
{
    const float start[3] = { from.x, from.y, from.z };
    const float delta[3] = { to.x - from.x, to.y - from.y, to.z - from.z };
    const float lo[3] = { b.min.x - radius, b.min.y - radius, b.min.z - radius };
    const float hi[3] = { b.max.x + radius, b.max.y + radius, b.max.z + radius };
    // The part of the segment still inside every slab tested so far, as fractions from start to
    // end. Each axis can only narrow it.
    float t0 = 0, t1 = 1;
    for (int a = 0; a < 3; ++a)
    {
        // No movement along this axis: the start must already lie within the slab, and dividing by
        // zero is avoided. A segment of zero length thus becomes a point-in-box test.
        if (delta[a] == 0)
        {
            if (start[a] < lo[a] || start[a] > hi[a])
                return false;
            continue;
        }
        const float inv = 1.0f / delta[a];
        // Example: start 0, delta 10 and a slab from 4 to 6 give 0.4 and 0.6. A negative delta
        // yields them in reverse order, hence the swap. Growing the box keeps its corners square,
        // so this test may pass a sphere that misses; the kit's sweep decides.
        float near = (lo[a] - start[a]) * inv, far = (hi[a] - start[a]) * inv;
        if (near > far)
            std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        if (t0 > t1)
            return false;
    }
    return true;
}

// The candidates sorted into a uniform grid over their joint bounds, so that
// each segment finds the few near it without testing every candidate.
class CandidateGrid
{
public:
    explicit CandidateGrid(const dynamic_array<ParticleCandidate>& candidates)
        : m_Candidates(candidates), m_CellStart(kMemTempAlloc), m_Entries(kMemTempAlloc), m_Stamp(kMemTempAlloc)
    {
        const float inf = std::numeric_limits<float>::infinity();
        m_Bounds = PhysicsKit::Bounds{ { inf, inf, inf }, { -inf, -inf, -inf } };
        for (const ParticleCandidate& c : candidates)
        {
            m_Bounds.min = PhysicsKit::Vec3{ std::min(m_Bounds.min.x, c.bounds.min.x), std::min(m_Bounds.min.y, c.bounds.min.y),
                std::min(m_Bounds.min.z, c.bounds.min.z) };
            m_Bounds.max = PhysicsKit::Vec3{ std::max(m_Bounds.max.x, c.bounds.max.x), std::max(m_Bounds.max.y, c.bounds.max.y),
                std::max(m_Bounds.max.z, c.bounds.max.z) };
        }
        // About two cells per candidate along each axis of a cube root.
        const int side = std::clamp(int(2.0f * std::cbrt(float(candidates.size()))), 1, 32);
        const float extent[3] = { m_Bounds.max.x - m_Bounds.min.x, m_Bounds.max.y - m_Bounds.min.y, m_Bounds.max.z - m_Bounds.min.z };
        // The lower limit avoids a division by zero when all candidates lie in one point.
        const float largest = std::max({ extent[0], extent[1], extent[2], 1e-6f });
        for (int a = 0; a < 3; ++a)
        {
            // The longest axis gets `side` cells and the others a share by length, but at least
            // one. Thirty candidates give a side of 6, and extents of 100, 50 and 1 then make 6, 3
            // and 1 cells.
            m_Cells[a] = std::clamp(int(std::ceil(float(side) * extent[a] / largest)), 1, 32);
            // A flat axis gets a factor of 0, which sends every coordinate on it to cell 0.
            m_Inverse[a] = extent[a] > 0 ? float(m_Cells[a]) / extent[a] : 0.0f;
        }
        // Counting sort of (cell, candidate) pairs.
        m_CellStart.resize_initialized(size_t(m_Cells[0]) * m_Cells[1] * m_Cells[2] + 1, 0);
        // The first pass counts entries per cell and the second places them. Both walk the same
        // cells, so each slot reserved by the counts is filled.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (size_t i = 0; i < candidates.size(); ++i)
                ForCells(candidates[i].bounds, [&](size_t cell) {
                    // Counting one place further on lets the running sum turn counts into starts:
                    // counts of 2, 0 and 3 become starts 0, 2, 2 and 5, where the last is also the
                    // total.
                    if (pass == 0)
                        ++m_CellStart[cell + 1];
                    else
                        m_Entries[m_Fill[cell]++] = uint32_t(i);
                });
            if (pass == 0)
            {
                for (size_t c = 1; c < m_CellStart.size(); ++c)
                    m_CellStart[c] += m_CellStart[c - 1];
                m_Entries.resize_uninitialized(m_CellStart.back());
                // A separate set of write positions, because the second pass advances them while
                // Find still needs the original starts.
                m_Fill.assign(m_CellStart.begin(), m_CellStart.end() - 1);
            }
        }
        m_Stamp.resize_initialized(candidates.size(), 0);
    }

    // A cheap test that lets the caller skip a whole batch far from every candidate.
    bool Touches(const PhysicsKit::Bounds& bounds) const { return Overlap(bounds, m_Bounds); }
    // The candidates whose bounds meet `bounds`, each once, into `out`.
    void Find(const PhysicsKit::Bounds& bounds, dynamic_array<uint32_t>& out)
    {
        out.clear();
        if (!Overlap(bounds, m_Bounds))
            return;
        // A new number per search makes all old stamps stale without clearing the array. Stamps
        // start at 0 and the first search uses 1.
        ++m_Visit;
        ForCells(bounds, [&](size_t cell) {
            for (uint32_t e = m_CellStart[cell]; e < m_CellStart[cell + 1]; ++e)
            {
                const uint32_t i = m_Entries[e];
                // A candidate is listed in each cell it covers, so one that spans four cells can
                // turn up four times. The stamp, set below even when the bounds do not meet, lets
                // it be tested once per search.
                if (m_Stamp[i] != m_Visit && Overlap(bounds, m_Candidates[i].bounds))
                    out.push_back(i);
                m_Stamp[i] = m_Visit;
            }
        });
    }

private:
    int CellOf(int axis, float v) const
    {
        const float lo = axis == 0 ? m_Bounds.min.x : axis == 1 ? m_Bounds.min.y : m_Bounds.min.z;
        const float f = (v - lo) * m_Inverse[axis];
        // Values outside the grid go to the first or last cell, so bounds larger than the grid
        // still give valid indices. With 4 cells over 8 units from 0, the value 5 gives 2.5 and
        // cell 2, while 8 gives 4 and is held at cell 3.
        return f <= 0 ? 0 : f >= float(m_Cells[axis] - 1) ? m_Cells[axis] - 1 : int(f);
    }
    // Used both to fill the grid and to search it, so the two agree on the numbering. X runs
    // fastest: in a grid of 6 by 3 by 1, cell (2, 1, 0) has the number (0 * 3 + 1) * 6 + 2 = 8.
    template<class F>
    void ForCells(const PhysicsKit::Bounds& b, F f) const
    {
        const int x0 = CellOf(0, b.min.x), x1 = CellOf(0, b.max.x);
        const int y0 = CellOf(1, b.min.y), y1 = CellOf(1, b.max.y);
        const int z0 = CellOf(2, b.min.z), z1 = CellOf(2, b.max.z);
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    f((size_t(z) * m_Cells[1] + size_t(y)) * m_Cells[0] + size_t(x));
    }

    // A reference, and the entries are indices into it, so the list must outlive the grid and stay
    // unchanged.
    const dynamic_array<ParticleCandidate>& m_Candidates;
    PhysicsKit::Bounds m_Bounds;
    int m_Cells[3];
    float m_Inverse[3];
    // One entry more than there are cells, so that the end of the last cell can be read as the
    // start of the next.
    dynamic_array<uint32_t> m_CellStart;
    dynamic_array<uint32_t> m_Entries;
    std::vector<uint32_t> m_Fill;
    dynamic_array<uint32_t> m_Stamp;
    uint32_t m_Visit = 0;
};

// Sweeps each live lane as a sphere against the candidates its own bounds
// meet; the hit nearest the segment's start wins.
void SweepBatches(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, const dynamic_array<ParticleCandidate>& candidates,
    bool interior, dynamic_array<CollisionHit>& hits)
{
    if (candidates.empty())
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    CandidateGrid grid(candidates);
    // Find clears it for each lane, so its storage can be reused across all batches.
    dynamic_array<uint32_t> near(kMemTempAlloc);
    for (size_t b = 0; b < batchCount; ++b)
    {
        const ParticleRayBatch& p = batches[b];
        PhysicsKit::Bounds batchBounds;
        // Skips batches with no live lane or without finite bounds before any work per lane.
        if (!BatchBounds(&p, 1, count, batchBounds) || !grid.Touches(batchBounds))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            if (p.index[lane] >= count)
                continue;
            const PhysicsKit::Vec3 from{ p.startX[lane], p.startY[lane], p.startZ[lane] };
            const PhysicsKit::Vec3 to{ p.endX[lane], p.endY[lane], p.endZ[lane] };
            const float r = p.radius[lane];
            const PhysicsKit::Bounds laneBounds{ { std::min(from.x, to.x) - r, std::min(from.y, to.y) - r, std::min(from.z, to.z) - r },
                { std::max(from.x, to.x) + r, std::max(from.y, to.y) + r, std::max(from.z, to.z) + r } };
            const ParticleCandidate* nearest = nullptr;
            PhysicsKit::RayHit best{};
            float bestDistance2 = std::numeric_limits<float>::max();
            // The four lanes of a batch need not lie near one another: each
            // finds its own candidates.
            grid.Find(laneBounds, near);
            for (uint32_t index : near)
            {
                const ParticleCandidate& c = candidates[index];
                if (!SegmentPassesBounds(from, to, r, c.bounds))
                    continue;
                PhysicsKit::RayHit hit;
                if (!kit.SweepSphere(c.shape, r, from, to, interior, hit))
                    continue;
                // A sphere already touching the shape at its start has distance 0; that counts
                // only for interior queries.
                if (hit.distance <= 0 && !interior)
                    continue;
                // Hits are ranked by the squared distance from the segment's start to the contact
                // point, not by the sweep's own distance. On a tie the candidate found first
                // stays.
                const float dx = hit.point.x - from.x, dy = hit.point.y - from.y, dz = hit.point.z - from.z;
                const float d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < bestDistance2)
                {
                    bestDistance2 = d2;
                    best = hit;
                    nearest = &c;
                }
            }
            if (nearest == nullptr)
                continue;
            // Each live lane adds at most one hit, named by its particle index. The third value is
            // the whole movement from start to end, not a unit direction.
            hits.push_back(CollisionHit{ p.index[lane], EngineVec(from), Vector3f(to.x - from.x, to.y - from.y, to.z - from.z),
                EngineVec(best.normal), EngineVec(best.point), nearest->colliderID, nearest->bodyID });
        }
    }
}
} // namespace

bool QueriesHitTriggers(int32_t triggerInteraction)
{
    // 1 refuses triggers and 2 accepts them; any other value follows the manager's setting, or
    // accepts them when there is no manager.
    if (triggerInteraction == 1)
        return false;
    if (triggerInteraction == 2)
        return true;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager ? manager->m_QueriesHitTriggers : true;
}

bool PhysicsQueries::Raycast(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit)
{
    PhysicsKit::World* world = GetPhysicsWorld();
    if (world == nullptr || !UsableRay(ray, distance))
        return false;
    ClosestHit closest(layerMask, QueriesHitTriggers(triggerInteraction));
    PhysicsKit::GetKit().Raycast(world, KitVec(ray.origin), KitVec(ray.direction), distance, BackFaces(), closest);
    // On a miss the caller's record is left untouched, so it may be read only after a true result.
    if (closest.found)
        hit = closest.Result();
    return closest.found;
}

bool PhysicsQueries::RaycastTest(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction)
{
    PhysicsKit::World* world = GetPhysicsWorld();
    if (world == nullptr || !UsableRay(ray, distance))
        return false;
    AnyHit any(layerMask, QueriesHitTriggers(triggerInteraction));
    PhysicsKit::GetKit().Raycast(world, KitVec(ray.origin), KitVec(ray.direction), distance, BackFaces(), any);
    return any.found;
}

void PhysicsQueries::RaycastAll(const Ray3f& ray, float distance, int32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& hits)
{
    PhysicsKit::World* world = GetPhysicsWorld();
    if (world == nullptr || !UsableRay(ray, distance))
        return;
    AllHits all(layerMask, QueriesHitTriggers(triggerInteraction), hits);
    PhysicsKit::GetKit().Raycast(world, KitVec(ray.origin), KitVec(ray.direction), distance, BackFaces(), all);
    // Adds the last, partly filled batch. The hits join the caller's list behind earlier entries
    // and in the order they were reported, without sorting.
    all.Flush();
}

GameObject* PhysicsQueries::GetHitGameObject(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // A collider that belongs to a body counts as a hit on the body's object, which can be a
    // different one from the collider's own. That own object is the fallback.
    if (Rigidbody* body = hit.collider->GetAttachedRigidbody(); body && body->GetGameObjectPtr())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

void PhysicsQueries::OverlapBoxShapes(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
    void (*visit)(Collider*, void*), void* context)
{
    PhysicsKit::World* world = GetPhysicsWorld();
    if (world == nullptr)
        return;
    OverlapCollector collector(visit, context);
    PhysicsKit::GetKit().OverlapBox(world, KitVec(center), KitVec(halfExtents), PhysicsKit::Quat{ rotation.x, rotation.y, rotation.z, rotation.w },
        collector);
}

void PhysicsQueries::CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits,
    uint32_t layerMask, bool dynamic, int32_t maxShapes, int32_t, bool interior)
{
    PhysicsKit::World* world = GetPhysicsWorld();
    PhysicsKit::Bounds bounds;
    if (world == nullptr || maxShapes <= 0 || !BatchBounds(batches, batchCount, count, bounds))
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    // Gathered once for the whole batch list. Triggers do not stop particles.
    dynamic_array<PhysicsKit::Shape*> shapes(kMemTempAlloc);
    // Room for twice the limit, because triggers and filtered shapes also take up slots before
    // they are dropped below. A limit of 256 collects up to 512 shapes and keeps at most 256.
    shapes.resize_uninitialized(size_t(maxShapes) * 2);
    const size_t found = kit.CollectShapes(world, bounds, shapes.data(), shapes.size());
    dynamic_array<ParticleCandidate> candidates(kMemTempAlloc);
    for (size_t i = 0; i < found && candidates.size() < size_t(maxShapes); ++i)
    {
        PhysicsKit::Shape* shape = shapes[i];
        if (kit.IsShapeTrigger(shape))
            continue;
        const PhysicsKit::FilterData filter = kit.GetShapeFilter(shape);
        if ((filter.word2 & 0x10) || !((layerMask >> ((filter.word0 & 0xFF) & 31)) & 1))
            continue;
        // Colliders on bodies move; they count only when asked for.
        if (!dynamic && kit.GetShapeBody(shape) != nullptr)
            continue;
        AddCandidate(shape, candidates);
    }
    SweepBatches(batches, batchCount, count, candidates, interior, hits);
}

void PhysicsQueries::CollideParticlesWithColliders(const ParticleRayBatch* batches, size_t batchCount, uint32_t count,
    Collider* const* colliders, size_t colliderCount, dynamic_array<CollisionHit>& hits)
{
    PhysicsKit::Bounds bounds;
    if (!BatchBounds(batches, batchCount, count, bounds))
        return;
    dynamic_array<ParticleCandidate> candidates(kMemTempAlloc);
    for (size_t i = 0; i < colliderCount; ++i)
    {
        Collider* c = colliders[i];
        // The null test comes first, since the others read the collider. Layers and trigger flags
        // are not looked at here: the caller's list alone says which colliders count.
        if (c == nullptr || c->GetShape() == nullptr || !c->GetGameObjectPtr() || !c->GetGameObject().IsActive())
            continue;
        if (Overlap(bounds, PhysicsKit::GetKit().GetShapeBounds(c->GetShape())))
            AddCandidate(c->GetShape(), candidates);
    }
    // The trigger test: a particle already inside a collider is in it.
    SweepBatches(batches, batchCount, count, candidates, true, hits);
}

PhysicsQueries& GetPhysicsQueries()
{
    // Built on first use and kept until the program ends, so the address given to the raycast
    // interface stays valid.
    static PhysicsQueries queries;
    return queries;
}
