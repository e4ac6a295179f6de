#pragma once

// Answers of earlier world-collision queries, keyed by the coarse cell a
// particle segment starts in (four voxels tall) and the main direction it
// moves in, so that later particles starting there reuse them. Open addressing
// over a power-of-two table at most half full; entries are replaced, never removed.

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"

struct ParticleCollisionCacheHit
{
    Vector3f normal;
    Vector3f intersection;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};

class ParticleCollisionCache
{
public:
    // Beyond this many (cell, direction) pairs new ones are not kept: a scene
    // that keeps moving into new cells would otherwise grow the table without end.
    static constexpr size_t kMaxEntries = size_t(1) << 18;
    static constexpr size_t kMinBuckets = 32;

    ParticleCollisionCache();

    // The cell (⌊x / v⌋, ⌊y / 4v⌋, ⌊z / v⌋) of a position, saturated to int32.
    static void ComputeCell(const Vector3f& position, float voxelSize, int32_t cell[3]);
    // 0 / 1 for ±x, 2 / 3 for ±y, 4 / 5 for ±z: the dominant axis and its sign
    // (not positive gives the odd code).
    static uint32_t DirectionCode(const Vector3f& direction);
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize);

    bool Lookup(const Vector3f& position, const Vector3f& direction, float voxelSize, ParticleCollisionCacheHit& out) const;
    // Stores or replaces the answer under the key of (position, direction);
    // false only when the table is full and the key is new.
    bool Store(const Vector3f& position, const Vector3f& direction, const ParticleCollisionCacheHit& hit, float voxelSize);
    void Clear();

    size_t GetEntryCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

private:
    struct Entry
    {
        uint64_t key;
        ParticleCollisionCacheHit hit;
    };
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    size_t Probe(uint64_t key) const;
    void Rebuild(size_t buckets);

    dynamic_array<Entry> m_Buckets;
    size_t m_Count = 0;
};
