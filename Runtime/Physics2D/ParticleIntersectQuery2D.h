#pragma once

// Particle circles swept against the 2D colliders: the colliders near all the
// particles are gathered once from the world's broad phase, each block of four
// particles is tested against their boxes with lane masks, and each particle
// that may touch one gets the library's time of impact against those
// candidates; the earliest meeting gives one record, its centre pushed out of
// the collider.

#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/ParticleCollisionRecords.h"

class b2Fixture;

class ParticleIntersectQuery2D
{
public:
    struct Candidate
    {
        float lowerX, lowerY, upperX, upperY;
        b2Fixture* fixture;
        int32_t childIndex;
        uint32_t laneMask[4];
    };

    ParticleIntersectQuery2D() : m_Candidates(kMemTempAlloc) {}

    // Lanes whose index is `limit` or more are padding and never collide, nor
    // do lanes with a non-finite position or radius. Records are appended.
    void Run(const ParticleRayBatch* blocks, size_t blockCount, uint32_t limit, uint32_t layerMask, int32_t shapeLimit,
        dynamic_array<CollisionHit>& out);

    // The broad phase's callback: each proxy overlapping the query box.
    bool QueryCallback(int32_t proxyId);
    // False once the shape limit is reached.
    bool ReportProxy(const float box[4], b2Fixture* fixture, int32_t childIndex);

    const dynamic_array<Candidate>& GetCandidates() const { return m_Candidates; }

private:
    // False when no lane is usable.
    bool ComputeBounds(const ParticleRayBatch* blocks, size_t blockCount);
    void Collide(const ParticleRayBatch* blocks, size_t blockCount, dynamic_array<CollisionHit>& out);

    Vector2f m_QueryLower{ 0, 0 };
    Vector2f m_QueryUpper{ 0, 0 };
    uint32_t m_LayerMask = 0;
    int32_t m_ShapeLimit = 0;
    uint32_t m_Limit = 0;
    dynamic_array<Candidate> m_Candidates;
};
