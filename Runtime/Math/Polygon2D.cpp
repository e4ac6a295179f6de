/*
 * Replaces and resets a polygon's outline paths, and intersects a segment with a line. SetPath and
 * ResetToSquare rely on SetPathCount to create paths, which gives new ones the polygon's m_Label.
 */
#include "Runtime/Math/Polygon2D.h"

#include <cmath>
#include "Runtime/Logging/LogAssert.h"

void Polygon2D::SetPathCount(size_t count)
{
    m_Paths.resize_initialized(count, Path(m_Label));
}

void Polygon2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (index < 0 || size_t(index) >= m_Paths.size())
    {
        LogError("Failed setting path. Index is out of bounds.", __LINE__);
        return;
    }
    // Filling a separate path first means points may even lie inside the path being replaced.
    Path fresh(m_Label);
    fresh.assign(points, points + count);
    m_Paths[index] = std::move(fresh);
}

void Polygon2D::ResetToSquare()
{
    SetPathCount(1);
    Path& path = m_Paths[0];
    path.reserve(path.size() + 4);
    path.push_back(Vector2f(-1, -1));
    path.push_back(Vector2f(1, -1));
    path.push_back(Vector2f(1, 1));
    path.push_back(Vector2f(-1, 1));
}

bool IntersectSegmentLine2D(const Vector2f& a1, const Vector2f& a2, const Vector2f& b1, const Vector2f& b2, Vector2f& out)
{
    const Vector2f d1 = a2 - a1, d2 = b2 - b1;
    const float den = d1.x * d2.y - d1.y * d2.x;
    if (std::fabs(den) <= 1e-6f)
        return false;
    // For the segment (0,0)–(2,0) and the line through (1,-1) and (1,1), den is 4 and t is 2/4, so
    // out becomes (1,0).
    const float t = ((b1.x - a1.x) * d2.y - d2.x * (b1.y - a1.y)) / den;
    if (t < -1e-5f || t > 1.0f + 1e-5f)
        return false;
    out = a1 + d1 * t;
    return true;
}
