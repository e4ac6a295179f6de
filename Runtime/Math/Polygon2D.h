#pragma once

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"

// Paths of 2D points (collider outlines); every path lives under the
// polygon's memory label.
class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> Path;

    explicit Polygon2D(MemLabel label = kMemDynamicArray) : m_Label(label), m_Paths(label) {}

    void SetPathCount(size_t count);
    // Index 0 of a polygon without paths makes the first path; any other
    // index must name an existing path (else an error is logged).
    void SetPath(int index, const Vector2f* points, size_t count);
    void ResetToSquare();

    size_t GetPathCount() const { return m_Paths.size(); }
    const Path& GetPath(size_t i) const { return m_Paths[i]; }

private:
    MemLabel m_Label;
    dynamic_array<Path> m_Paths;
};

// a1–a2 is a segment, b1–b2 an infinite line.
bool IntersectSegmentLine2D(const Vector2f& a1, const Vector2f& a2, const Vector2f& b1, const Vector2f& b2, Vector2f& out);
