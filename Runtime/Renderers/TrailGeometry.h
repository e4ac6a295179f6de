#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector.h"

struct TrailPoint
{
    Vector3f position;
    float time;
};

// The recorded positions of a trail: a ring whose live points run from the
// oldest (start) to the newest (head), wrapping at the array size.
class TrailPointRing
{
public:
    // A trail keeps at most this many points; past it the oldest goes, so that
    // its strip always fits one dynamic vertex buffer chunk.
    static constexpr uint32_t kMaxPoints = 16000;

    // True when there is no point yet or `position` is further than `minDistance` from the newest.
    bool IsFurtherThan(const Vector3f& position, float minDistance) const;
    // False when the point is not further than `minDistance` from the newest.
    bool AddPoint(const Vector3f& position, float time, float minDistance);
    // Drops points older than `lifetime` at `now` (strictly); true when any went.
    bool ExpirePoints(float now, float lifetime);

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetCapacity() const { return uint32_t(m_Points.size()); }
    uint32_t GetStartIndex() const { return m_Start; }
    uint32_t GetHeadIndex() const { return m_Head; }
    // Point i of the live points, oldest first.
    const TrailPoint& GetPoint(uint32_t i) const { return m_Points[(m_Start + i) % m_Points.size()]; }
    const TrailPoint& GetSlot(uint32_t slot) const { return m_Points[slot]; }

private:
    void DropOldest();

    std::vector<TrailPoint> m_Points;
    uint32_t m_Start = 0;
    uint32_t m_Head = 0;
    uint32_t m_Count = 0;
};

// Strip vertices of a trail with `points` recorded points (the current
// position makes one more); 0 when there are none.
uint32_t TrailVertexCount(uint32_t points, int cornerVertices, int capVertices);
