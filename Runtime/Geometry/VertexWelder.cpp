#include "Runtime/Geometry/VertexWelder.h"

#include <cstring>

namespace
{
uint32_t FloatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

uint32_t HashPosition(const Vector3f& p)
{
    uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7FFFFFFFu;
    return h ^ (h >> 12) ^ (h >> 22);
}

enum { kMaxWeldVertices = 65536 };
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = positions.size();
    // Vertex numbers must fit the 16-bit remap, and every index must name a
    // vertex; otherwise nothing is touched.
    if (n > kMaxWeldVertices)
    {
        remap.clear();
        return false;
    }
    for (size_t k = 0; k < indices.size(); ++k)
        if (indices[k] >= n)
        {
            remap.clear();
            return false;
        }

    size_t buckets = 1;
    while (buckets < n)
        buckets <<= 1;
    // Bucket heads and chain links in one block: heads first, then one link per unique vertex.
    dynamic_array<int32_t> table(kMemTempAlloc);
    table.resize_initialized(buckets + n, -1);
    int32_t* heads = &table[0];
    int32_t* next = &table[0] + buckets;
    remap.resize_uninitialized(n);

    size_t unique = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t bucket = HashPosition(p) & uint32_t(buckets - 1);
        int32_t match = -1;
        for (int32_t u = heads[bucket]; u != -1; u = next[u])
        {
            const Vector3f& q = positions[size_t(u)];
            // Exact float comparison: -0 equals +0, NaN never matches.
            if (q.x == p.x && q.y == p.y && q.z == p.z)
            {
                match = u;
                break;
            }
        }
        if (match != -1)
        {
            remap[i] = uint16_t(match);
            continue;
        }
        remap[i] = uint16_t(unique);
        positions[unique] = p;
        next[unique] = heads[bucket];
        heads[bucket] = int32_t(unique);
        ++unique;
    }

    if (unique == n)
        return false;
    positions.resize_uninitialized(unique);
    for (size_t k = 0; k < indices.size(); ++k)
        indices[k] = remap[indices[k]];
    return true;
}
