/*
 * Caches collision hits in an open-addressed hash table, keyed by a cell of space and the dominant
 * axis of a direction. Lookup and Store build keys the same way, so queries from one cell with the
 * same main direction share a hit. Single entries are not removed: the table grows up to
 * kMaxEntries, and Clear empties it.
 */
#include "Runtime/Particles/Modules/ParticleCollisionCache.h"

#include <cmath>
#include <utility>
#include "Runtime/Hashing/CityHash.h"

namespace
{
    // ⌊value⌋ saturated to int32 (NaN gives 0), without a call to the library's floor.
    int32_t FloorToCell(float value)
    {
        if (!(value >= -2147483648.0f))
            return value != value ? 0 : INT32_MIN;
        if (value >= 2147483648.0f)
            return INT32_MAX;
        const int32_t t = int32_t(value);
        // The cast truncates toward zero: −1.5 gives −1, which is greater, so one is taken off to
        // reach −2.
        return t - int32_t(float(t) > value);
    }
}

ParticleCollisionCache::ParticleCollisionCache() : m_Buckets(kMemParticles)
{
    Rebuild(kMinBuckets);
}

void ParticleCollisionCache::ComputeCell(const Vector3f& p, float v, int32_t cell[3])
{
    cell[0] = FloorToCell(p.x / v);
    // Cells are four times as tall as they are wide: with v at 0.5, a y of 3 falls in cell 1.
    cell[1] = FloorToCell(p.y / (4.0f * v));
    cell[2] = FloorToCell(p.z / v);
}

// Ties prefer x, then y; a zero vector gives 1.
uint32_t ParticleCollisionCache::DirectionCode(const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

uint64_t ParticleCollisionCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    int32_t cell[3];
    ComputeCell(position, voxelSize, cell);
    uint8_t bytes[12];
    for (int a = 0; a < 3; ++a)
    {
        const uint32_t u = uint32_t(cell[a]);
        for (int b = 0; b < 4; ++b)
            bytes[a * 4 + b] = uint8_t(u >> (8 * b));
    }
    const uint64_t key = CityHash64(bytes, sizeof(bytes)) ^ DirectionCode(direction);
    // The empty mark is taken: that one key shares the slot of its neighbour.
    return key == kEmpty ? kEmpty - 1 : key;
}

size_t ParticleCollisionCache::Probe(uint64_t key) const
{
    // The mask needs a power-of-two bucket count. Growing steps then reach every slot, and a table
    // kept at most half full has an empty one to end the search.
    const size_t mask = m_Buckets.size() - 1;
    size_t i = size_t(key >> 32) & mask;
    for (size_t step = 1; m_Buckets[i].key != kEmpty && m_Buckets[i].key != key; ++step)
        i = (i + step) & mask;
    return i;
}

void ParticleCollisionCache::Rebuild(size_t buckets)
{
    dynamic_array<Entry> old(std::move(m_Buckets));
    Entry empty{ kEmpty, ParticleCollisionCacheHit{ Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0, 0 } };
    m_Buckets.resize_initialized(buckets, empty, true);
    for (const Entry& e : old)
        if (e.key != kEmpty)
            m_Buckets[Probe(e.key)] = e;
}

bool ParticleCollisionCache::Lookup(const Vector3f& position, const Vector3f& direction, float voxelSize, ParticleCollisionCacheHit& out) const
{
    const Entry& e = m_Buckets[Probe(ComputeKey(position, direction, voxelSize))];
    if (e.key == kEmpty)
        return false;
    out = e.hit;
    return true;
}

bool ParticleCollisionCache::Store(const Vector3f& position, const Vector3f& direction, const ParticleCollisionCacheHit& hit, float voxelSize)
{
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    size_t i = Probe(key);
    if (m_Buckets[i].key == key)
    {
        m_Buckets[i].hit = hit;
        return true;
    }
    // Checked after the key match, so a full cache still refreshes known entries.
    if (m_Count >= kMaxEntries)
        return false;
    if (m_Count + 1 > m_Buckets.size() / 2)
    {
        size_t buckets = kMinBuckets;
        // 129 entries pass over 256 buckets, as half of that is not more than 129, and take 512.
        while (buckets / 2 <= m_Count + 1)
            buckets *= 2;
        Rebuild(buckets);
        // The rebuild moved the slots, so the earlier index no longer holds.
        i = Probe(key);
    }
    m_Buckets[i].key = key;
    m_Buckets[i].hit = hit;
    ++m_Count;
    return true;
}

void ParticleCollisionCache::Clear()
{
    // Dropped, not moved: the small table could not hold them.
    m_Buckets.clear();
    // Rebuild does not touch the count.
    m_Count = 0;
    Rebuild(kMinBuckets);
}
