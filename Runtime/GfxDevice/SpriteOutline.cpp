/*
 * Turns an image's alpha channel into closed outlines and triangulates them. GenerateOutlines
 * marks the corners of opaque pixels on a grid one larger than the image, walks the regions of
 * that grid, thins each walk to corner points and reduces those by farthest point selection or
 * edge collapse. Outer outlines run counter-clockwise (y up) and holes clockwise, which the
 * normals and the winding rule of the triangulation depend on. Outlines keep their unsimplified
 * points, so SimplifyOutline can run again with another detail; TriangulateOutlines reads the
 * simplified ones.
 */
#include "Runtime/GfxDevice/SpriteOutline.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <queue>

// ---- Bitmaps ----

PixelBitmap::PixelBitmap(int width, int height)
    : m_Width(std::max(width, 0)), m_Height(std::max(height, 0)), m_Stride(std::max(width, 0)),
      m_Words((size_t(m_Stride) * size_t(m_Height) + 31) / 32, 0u)
{
}

// Rows are packed without padding: at width 10, (4, 3) is bit 34, which is bit 2 of word 1. Points
// off the grid are ignored.
void PixelBitmap::Set(int x, int y, bool value)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const size_t bit = size_t(y) * size_t(m_Stride) + size_t(x);
    if (value)
        m_Words[bit >> 5] |= 1u << (bit & 31);
    else
        m_Words[bit >> 5] &= ~(1u << (bit & 31));
}

void PixelBitmap::Toggle(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const size_t bit = size_t(y) * size_t(m_Stride) + size_t(x);
    m_Words[bit >> 5] ^= 1u << (bit & 31);
}

// Finds the first set point in row order, so nothing is set to its left or in the rows before it;
// TraceContour starts from that fact.
bool PixelBitmap::FindFirstSet(int& x, int& y) const
{
    for (size_t w = 0; w < m_Words.size(); ++w)
    {
        if (!m_Words[w])
            continue;
        const size_t bit = w * 32 + size_t(__builtin_ctz(m_Words[w]));
        y = int(bit / size_t(m_Stride));
        x = int(bit % size_t(m_Stride));
        return true;
    }
    return false;
}

namespace
{
struct GridPoint
{
    int x, y;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

// Neighbours in turning order, counter-clockwise with y up, so opposite directions lie four apart
// and (d + 1) & 7 is the next one round.
const GridPoint kDirections[8] = { { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 } };
// The direction after the one leading back to the previous point, indexed by the signs of that
// step. With the previous point on the left the index is 0 * 3 + 1, and the search starts at
// direction 1, (-1, -1).
const int kStartDirection[9] = { 0, 1, 2, 7, -1, 3, 6, 5, 4 };

int Sign(int v) { return (v > 0) - (v < 0); }

int DirectionIndex(int dx, int dy)
{
    for (int d = 0; d < 8; ++d)
        if (kDirections[d].x == dx && kDirections[d].y == dy)
            return d;
    return -1;
}

// Moore walk around the set region of `unvisited` from its first set point.
std::vector<GridPoint> TraceContour(const PixelBitmap& unvisited, GridPoint start, double& area)
{
    std::vector<GridPoint> points{ start };
    area = 0;
    GridPoint prev{ start.x - 1, start.y };
    GridPoint cur = start;
    // The walk cannot be longer than the grid has points (twice, for pinches).
    const size_t limit = size_t(unvisited.Width()) * size_t(unvisited.Height()) * 2 + 8;
    while (points.size() < limit)
    {
        const int first = kStartDirection[(Sign(prev.x - cur.x) + 1) * 3 + (1 - Sign(prev.y - cur.y))];
        bool moved = false;
        // The eighth try is the previous point itself, so the walk can back out of a spur one
        // point wide.
        for (int k = 0; k < 8 && first >= 0; ++k)
        {
            const GridPoint d = kDirections[(first + k) & 7];
            const GridPoint next{ cur.x + d.x, cur.y + d.y };
            if (!unvisited.Get(next.x, next.y))
                continue;
            // Shoelace term of this step, added before the end test so that the closing step
            // counts; the sum is positive for a counter-clockwise walk.
            area += (double(cur.x) * next.y - double(cur.y) * next.x) / 2.0;
            prev = cur;
            cur = next;
            moved = true;
            break;
        }
        // A lone point stops here at once with area 0. The start is not stored twice, so users of
        // the contour wrap the last edge round themselves.
        if (!moved || cur == start)
            break;
        points.push_back(cur);
    }
    return points;
}

// Flips every grid point strictly inside the closed contour, then clears the
// contour itself: filled regions empty out, enclosed holes become set.
void FlipEnclosedRegion(PixelBitmap& bits, const std::vector<GridPoint>& contour)
{
    int minY = contour[0].y, maxY = contour[0].y;
    for (const GridPoint& p : contour)
    {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Edges spanning [y, y + 1] cross the scan line y + 1/2... sampled just above y.
    std::vector<std::vector<double>> crossings(size_t(maxY - minY + 1));
    const size_t n = contour.size();
    for (size_t i = 0; i < n; ++i)
    {
        const GridPoint a = contour[i], b = contour[(i + 1) % n];
        if (a.y == b.y)
            continue;
        const GridPoint lo = a.y < b.y ? a : b, hi = a.y < b.y ? b : a;
        for (int y = lo.y; y < hi.y; ++y)
        {
            // Sampling at y + 0.001 avoids the vertices, where a crossing could count twice or not
            // at all, so crossings come in pairs.
            const double t = (double(y) + 0.001 - lo.y) / double(hi.y - lo.y);
            crossings[size_t(y - minY)].push_back(lo.x + t * (hi.x - lo.x));
        }
    }
    for (size_t r = 0; r < crossings.size(); ++r)
    {
        std::vector<double>& xs = crossings[r];
        std::sort(xs.begin(), xs.end());
        const int y = minY + int(r);
        // Crossings at 0 and 3 flip x = 1 and 2. A slanted edge may flip a contour point too, but
        // the last loop clears those anyway.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = int(std::floor(xs[k])) + 1; double(x) < xs[k + 1]; ++x)
                bits.Toggle(x, y);
    }
    // This includes the start point; left set, it would be found again and the scan in
    // GenerateOutlines would not advance.
    for (const GridPoint& p : contour)
        bits.Set(p.x, p.y, false);
}

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

double SignedArea(const std::vector<OutlinePoint>& pts)
{
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i)
    {
        const OutlinePoint& p = pts[i];
        const OutlinePoint& q = pts[(i + 1) % pts.size()];
        a += Cross(p.x, p.y, q.x, q.y);
    }
    return a / 2;
}

// Keeps the points of path[first..last] that stand off the chord.
void ReducePath(const std::vector<GridPoint>& path, size_t first, size_t last, std::vector<char>& keep)
{
    if (last <= first + 1)
        return;
    const GridPoint a = path[first], b = path[last % path.size()];
    const double dx = b.x - a.x, dy = b.y - a.y;
    double best = -1;
    size_t at = first;
    for (size_t i = first + 1; i < last; ++i)
    {
        const GridPoint p = path[i];
        // Distance from the chord times the chord's length. Against the longer chord side this
        // measures the offset along the other axis, so points more than half a pixel off are kept:
        // for the chord (0, 0) to (4, 1), the point (2, 1) gives 2 against a limit of 2 and is
        // dropped.
        const double d = std::fabs(Cross(dx, dy, p.x - a.x, p.y - a.y));
        if (d > best)
        {
            best = d;
            at = i;
        }
    }
    if (best > 0.5 * std::max(std::fabs(dx), std::fabs(dy)))
    {
        keep[at] = 1;
        ReducePath(path, first, at, keep);
        ReducePath(path, at, last, keep);
    }
}

// Splits the contour where it stops looking like one straight pixel line: a run may use its first
// direction and one direct neighbour of it. Steps 4, 4, 5, 4 stay together; a following 3 or 6
// starts a new run, whose first point becomes a corner. ReducePath then works between corners.
// Point 0 is a corner whatever its shape.
std::vector<OutlinePoint> CornerPoints(const std::vector<GridPoint>& contour)
{
    const size_t n = contour.size();
    std::vector<size_t> corners{ 0 };
    int runFirst = -1;
    int used[2] = { -1, -1 };
    for (size_t i = 0; i < n; ++i)
    {
        const GridPoint a = contour[i], b = contour[(i + 1) % n];
        const int d = DirectionIndex(b.x - a.x, b.y - a.y);
        if (d < 0)
            continue; // zero-length edge
        if (runFirst < 0)
        {
            runFirst = d;
            used[0] = d;
            used[1] = -1;
            continue;
        }
        const bool near = d == runFirst || d == ((runFirst + 1) & 7) || d == ((runFirst + 7) & 7);
        const bool known = d == used[0] || d == used[1];
        if (near && (known || used[1] < 0))
        {
            if (!known)
                used[1] = d;
            continue;
        }
        if (corners.back() != i)
            corners.push_back(i);
        runFirst = d;
        used[0] = d;
        used[1] = -1;
    }
    // One extra entry, because the last stretch ends at index n, the repeated start in `closed`;
    // that entry is not copied out.
    std::vector<char> keep(n + 1, 0);
    for (size_t c : corners)
        keep[c] = 1;
    std::vector<GridPoint> closed(contour);
    closed.push_back(contour[0]);
    for (size_t k = 0; k < corners.size(); ++k)
        ReducePath(closed, corners[k], k + 1 < corners.size() ? corners[k + 1] : n, keep);
    std::vector<OutlinePoint> out;
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            out.push_back(OutlinePointAt(float(contour[i].x), float(contour[i].y)));
    return out;
}

// Normals on the right of the walking direction: outward for the
// counter-clockwise outer outlines, into the opening for the clockwise holes.
void ComputeNormals(std::vector<OutlinePoint>& pts)
{
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i)
    {
        const OutlinePoint& prev = pts[(i + n - 1) % n];
        const OutlinePoint& next = pts[(i + 1) % n];
        OutlinePoint& p = pts[i];
        double sx = 0, sy = 0;
        const double edges[2][2] = { { p.x - prev.x, p.y - prev.y }, { next.x - p.x, next.y - p.y } };
        // Edges are normalised first, so a long edge pulls no harder than a short one: at the
        // corner (0, 0) of a counter-clockwise square, (-1, 0) and (0, -1) give about (-0.71,
        // -0.71). Normals that cancel leave a zero normal.
        for (const auto& e : edges)
        {
            const double len = std::sqrt(e[0] * e[0] + e[1] * e[1]);
            if (len < 0.00001)
                continue;
            sx += e[1] / len;
            sy += -e[0] / len;
        }
        const double len = std::sqrt(sx * sx + sy * sy);
        p.nx = len > 0 ? float(sx / len) : 0.0f;
        p.ny = len > 0 ? float(sy / len) : 0.0f;
    }
}

OutlineBounds ClampedBounds(const std::vector<OutlinePoint>& pts, int width, int height)
{
    OutlineBounds b{ 0, 0, 0, 0 };
    if (pts.empty())
        return b;
    b = { pts[0].x, pts[0].y, pts[0].x, pts[0].y };
    for (const OutlinePoint& p : pts)
    {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    b.minX = std::clamp(b.minX, 0.0f, float(width));
    b.maxX = std::clamp(b.maxX, 0.0f, float(width));
    b.minY = std::clamp(b.minY, 0.0f, float(height));
    b.maxY = std::clamp(b.maxY, 0.0f, float(height));
    return b;
}

double DistanceToSegment(const OutlinePoint& p, const OutlinePoint& a, const OutlinePoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A segment of zero length gives the distance to a; the clamp below gives the distance to the
    // nearer end when the foot falls outside.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// ---- Farthest point selection ----

void SimplifyFarthestPoint(std::vector<OutlinePoint>& pts, size_t target)
{
    // Starts from two far-apart points and keeps adding the point that stands farthest off the
    // chord of its stretch. Selected points are copied out in index order, so the outline keeps
    // its direction.
    const size_t n = pts.size();
    auto dist2 = [&](size_t i, size_t j) {
        const double dx = pts[i].x - pts[j].x, dy = pts[i].y - pts[j].y;
        return dx * dx + dy * dy;
    };
    size_t a = 0;
    for (size_t i = 1; i < n; ++i)
        if (dist2(i, 0) > dist2(a, 0))
            a = i;
    size_t b = a;
    for (size_t i = 0; i < n; ++i)
        if (dist2(i, a) > dist2(b, a))
            b = i;
    if (a == b)
        return;
    struct Path
    {
        double distance;
        size_t from, to, at; // indices walk forward from `from` to `to`, cyclic
        bool operator<(const Path& o) const { return distance < o.distance; }
    };
    auto score = [&](size_t from, size_t to) {
        // A distance of -1 means no points lie between the ends. Points exactly on the chord score
        // 0 and can still be chosen, so the result may hold collinear points.
        Path p{ -1, from, to, from };
        for (size_t i = (from + 1) % n; i != to; i = (i + 1) % n)
        {
            const double d = DistanceToSegment(pts[i], pts[from], pts[to]);
            if (d > p.distance)
            {
                p.distance = d;
                p.at = i;
            }
        }
        return p;
    };
    std::vector<char> selected(n, 0);
    selected[a] = selected[b] = 1;
    std::priority_queue<Path> heap;
    for (Path p : { score(a, b), score(b, a) })
        if (p.distance >= 0)
            heap.push(p);
    // Two points are already chosen: a target of 8 allows 6 splits, and a target below 5 still
    // allows 4 points.
    size_t splits = target < 5 ? 2 : target - 2;
    while (splits-- > 0 && !heap.empty())
    {
        Path p = heap.top();
        heap.pop();
        selected[p.at] = 1;
        for (Path q : { score(p.from, p.at), score(p.at, p.to) })
            if (q.distance >= 0)
                heap.push(q);
    }
    std::vector<OutlinePoint> out;
    for (size_t i = 0; i < n; ++i)
        if (selected[i])
            out.push_back(pts[i]);
    pts.swap(out);
}

// ---- Edge collapse ----

bool SegmentsCross(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c, const OutlinePoint& d)
{
    const double d1 = Cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
    const double d2 = Cross(b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y);
    const double d3 = Cross(d.x - c.x, d.y - c.y, a.x - c.x, a.y - c.y);
    const double d4 = Cross(d.x - c.x, d.y - c.y, b.x - c.x, b.y - c.y);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether segment (a, b) crosses any edge of the loop that does not touch the
// points `skip` (indices whose edges are replaced).
bool CrossesLoop(const std::vector<OutlinePoint>& pts, const OutlinePoint& a, const OutlinePoint& b, size_t s0, size_t s1, size_t s2)
{
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i)
    {
        const size_t j = (i + 1) % n;
        if (i == s0 || i == s1 || i == s2 || j == s0 || j == s1 || j == s2)
            continue;
        if (SegmentsCross(a, b, pts[i], pts[j]))
            return true;
    }
    return false;
}

// Fills in convexity, cost and offset for one point; a cost of -1 bars it from collapsing. Normals
// must be current.
void ComputeCollapseCost(std::vector<OutlinePoint>& pts, size_t i, double orientation)
{
    const size_t n = pts.size();
    const OutlinePoint& prev = pts[(i + n - 1) % n];
    const OutlinePoint& next = pts[(i + 1) % n];
    OutlinePoint& p = pts[i];
    // Multiplying by the orientation gives convex corners a positive turn in clockwise loops too;
    // a straight point counts as convex.
    const double turn = Cross(p.x - prev.x, p.y - prev.y, next.x - p.x, next.y - p.y) * orientation;
    if (turn == 0)
        p.convexity = Cross(next.x - p.x, next.y - p.y, p.x - prev.x, p.y - prev.y) * orientation >= 0 ? 1 : -1;
    else
        p.convexity = turn > 0 ? 1 : -1;
    p.offset = 0;
    if (p.convexity > 0)
    {
        // Twice the area of the triangle cut off: (0, 0), (2, -1), (4, 0) costs 4. Points in line
        // get -1 and are left alone.
        const double c = std::fabs(Cross(next.x - prev.x, next.y - prev.y, p.x - prev.x, p.y - prev.y));
        p.cost = c > 0 ? float(c) : -1.0f;
        return;
    }
    // Concave: move both neighbours out along their normals until the line
    // between them passes through the point again.
    const double ax = prev.x, ay = prev.y, bx = next.x, by = next.y;
    const double ux = prev.nx, uy = prev.ny, vx = next.nx, vy = next.ny;
    // With both neighbours moved by t times their normals, the cross product that tells whether
    // the three points line up is c0 + c1 * t + c2 * t * t.
    const double c0 = Cross(bx - ax, by - ay, p.x - ax, p.y - ay);
    const double c1 = -Cross(bx - ax, by - ay, ux, uy) + Cross(vx - ux, vy - uy, p.x - ax, p.y - ay);
    const double c2 = -Cross(vx - ux, vy - uy, ux, uy);
    double t = -1;
    if (std::fabs(c2) < 1e-12)
    {
        if (std::fabs(c1) > 1e-12)
            t = -c0 / c1;
    }
    else
    {
        const double disc = c1 * c1 - 4 * c2 * c0;
        if (disc >= 0)
        {
            const double r = std::sqrt(disc);
            const double t1 = (-c1 - r) / (2 * c2), t2 = (-c1 + r) / (2 * c2);
            // Takes the smaller positive root; which of the two is smaller depends on the sign of
            // c2.
            if (t1 > 0 && (t2 <= 0 || t1 < t2))
                t = t1;
            else if (t2 > 0)
                t = t2;
        }
    }
    if (!(t > 0))
    {
        p.cost = -1;
        return;
    }
    // Area change: the triangle given up plus the strip the neighbours sweep.
    const double nax = ax + t * ux, nay = ay + t * uy, nbx = bx + t * vx, nby = by + t * vy;
    const double quad = std::fabs(Cross(nax - ax, nay - ay, bx - ax, by - ay) + Cross(bx - ax, by - ay, nbx - ax, nby - ay)) / 2;
    p.offset = float(t);
    p.cost = float(t + quad + std::fabs(c0) / 2);
}

// Cuts the loop against one side at a time, feeding the result of one side to the next. A single
// corner outside is replaced by two points on that side, so the result can have more points than
// the collapse left.
void ClipToBounds(std::vector<OutlinePoint>& pts, const OutlineBounds& b)
{
    for (int side = 0; side < 4 && !pts.empty(); ++side)
    {
        auto inside = [&](const OutlinePoint& p) {
            switch (side)
            {
            case 0: return p.x >= b.minX;
            case 1: return p.x <= b.maxX;
            case 2: return p.y >= b.minY;
            default: return p.y <= b.maxY;
            }
        };
        auto intersect = [&](const OutlinePoint& p, const OutlinePoint& q) {
            const bool vertical = side < 2;
            const float edge = side == 0 ? b.minX : side == 1 ? b.maxX : side == 2 ? b.minY : b.maxY;
            // Called with the ends on different sides, so the divisor is not zero.
            const float t = vertical ? (edge - p.x) / (q.x - p.x) : (edge - p.y) / (q.y - p.y);
            OutlinePoint r = p;
            r.x = vertical ? edge : p.x + t * (q.x - p.x);
            r.y = vertical ? p.y + t * (q.y - p.y) : edge;
            return r;
        };
        std::vector<OutlinePoint> out;
        for (size_t i = 0; i < pts.size(); ++i)
        {
            const OutlinePoint& p = pts[i];
            const OutlinePoint& q = pts[(i + 1) % pts.size()];
            const bool pin = inside(p), qin = inside(q);
            if (pin)
                out.push_back(p);
            if (pin != qin)
                out.push_back(intersect(p, q));
        }
        pts.swap(out);
    }
}

// Greedy loop that does the cheapest collapse first and recomputes costs just around it. A pass
// removes a point, bars one or leaves the loop, so it ends. Outer outlines are clipped to
// outline.bounds, which must be set before.
void SimplifyEdgeCollapse(Outline& outline, size_t target)
{
    std::vector<OutlinePoint>& pts = outline.points;
    target = std::max<size_t>(target, 5);
    const double orientation = SignedArea(pts) >= 0 ? 1.0 : -1.0;
    ComputeNormals(pts);
    for (OutlinePoint& p : pts)
        p.error = 0;
    for (size_t i = 0; i < pts.size(); ++i)
        ComputeCollapseCost(pts, i, orientation);
    while (pts.size() > target)
    {
        const size_t n = pts.size();
        size_t best = n;
        // The error inherited from earlier collapses is added, so repeated removals in one place
        // grow dearer.
        for (size_t i = 0; i < n; ++i)
            if (pts[i].cost >= 0 && (best == n || pts[i].cost + pts[i].error < pts[best].cost + pts[best].error))
                best = i;
        if (best == n)
            break;
        const size_t ip = (best + n - 1) % n, in = (best + 1) % n;
        OutlinePoint a = pts[ip], b = pts[in];
        if (pts[best].convexity < 0)
        {
            const float t = pts[best].offset;
            a.x += t * a.nx, a.y += t * a.ny;
            b.x += t * b.nx, b.y += t * b.ny;
        }
        const OutlinePoint& pp = pts[(ip + n - 1) % n];
        const OutlinePoint& nn = pts[(in + 1) % n];
        // Checks the new edge and the two outer edges that move with its ends. A refused point
        // gets another try only if a collapse nearby recomputes its cost.
        if (CrossesLoop(pts, a, b, ip, best, in) || CrossesLoop(pts, pp, a, ip, best, in) || CrossesLoop(pts, b, nn, ip, best, in))
        {
            pts[best].cost = -1;
            continue;
        }
        const float cost = pts[best].cost;
        a.error += cost;
        b.error += cost;
        pts[ip] = a;
        pts[in] = b;
        pts.erase(pts.begin() + std::ptrdiff_t(best));
        const size_t m = pts.size();
        // Removing point 5 of 8 leaves 7 points with the former next one at 5, and the loop below
        // recomputes 3, 4, 5 and 6: both ends and the point beyond each.
        const size_t at = best < m ? best : 0; // the former next point
        ComputeNormals(pts);
        for (int k = -2; k <= 1; ++k)
            ComputeCollapseCost(pts, (at + m + size_t(k + 2) - 2) % m, orientation);
    }
    if (outline.kind == kOutlineOuter)
        ClipToBounds(pts, outline.bounds);
}
} // namespace

// Repeats until a full pass removes nothing, since a removal gives the neighbours a new chord.
// Doubled points go too, being at distance 0.
void RemoveCollinearPoints(std::vector<OutlinePoint>& pts)
{
    bool removed = true;
    while (removed && pts.size() > 2)
    {
        removed = false;
        for (size_t i = 0; i < pts.size() && pts.size() > 2; ++i)
        {
            const size_t n = pts.size();
            if (DistanceToSegment(pts[i], pts[(i + n - 1) % n], pts[(i + 1) % n]) <= 0.0001)
            {
                pts.erase(pts.begin() + std::ptrdiff_t(i));
                removed = true;
                // At i = 0 this wraps, and the loop's increment brings it back to 0.
                --i;
            }
        }
    }
}

// Starts over from `kept`, so calls do not build on one another. Four points or fewer pass
// unchanged, and coordinates are not rounded here.
void SimplifyOutline(Outline& outline, int mode, float detail)
{
    outline.points = outline.kept;
    const size_t n = outline.points.size();
    if (n <= 4)
        return;
    // Higher detail means fewer points: 40 points at 0.75 aim for 10, at 1 for the minimum of the
    // chosen mode. Negative detail aims for all of them.
    const size_t target = detail < 0 ? n : size_t((1.0f - std::min(detail, 1.0f)) * float(n));
    if (mode == kOutlineEdgeCollapse)
        SimplifyEdgeCollapse(outline, target);
    else
        SimplifyFarthestPoint(outline.points, target);
}

// Bounds come from the current points, not from `kept`, and serve as the clip area of the next
// edge collapse.
OutlineBounds SetOutlineArea(Outline& outline, int width, int height)
{
    outline.width = width;
    outline.height = height;
    outline.bounds = ClampedBounds(outline.points, width, height);
    return outline.bounds;
}

void GenerateOutlines(OutlineGenerator& generator, const uint8_t* rgba, int width, int height, int alphaTolerance,
    bool detectHoles, int extrude, int mode, float detail, float normalOffset)
{
    generator.outlines.clear();
    if (!rgba || width <= 0 || height <= 0)
        return;
    const size_t pixels = size_t(width) * size_t(height);

    // 1. Opaque pixels, grown by the extrude distance (city-block).
    std::vector<uint8_t> opaque(pixels);
    // Alpha must exceed the tolerance: at 0, an alpha of 1 is opaque and 0 is not.
    for (size_t i = 0; i < pixels; ++i)
        opaque[i] = rgba[i * 4 + 3] > alphaTolerance;
    if (extrude > 0)
    {
        const int kFar = width + height + 2;
        std::vector<int> dist(pixels);
        for (size_t i = 0; i < pixels; ++i)
            dist[i] = opaque[i] ? 0 : kFar;
        // Two sweeps give the full city-block distance: the first carries it towards higher x and
        // y, the second back. An extrude of 1 turns a lone pixel into a plus of five, cut off at
        // the image edge.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                int& d = dist[size_t(y) * size_t(width) + size_t(x)];
                if (x > 0)
                    d = std::min(d, dist[size_t(y) * size_t(width) + size_t(x - 1)] + 1);
                if (y > 0)
                    d = std::min(d, dist[size_t(y - 1) * size_t(width) + size_t(x)] + 1);
            }
        for (int y = height - 1; y >= 0; --y)
            for (int x = width - 1; x >= 0; --x)
            {
                int& d = dist[size_t(y) * size_t(width) + size_t(x)];
                if (x + 1 < width)
                    d = std::min(d, dist[size_t(y) * size_t(width) + size_t(x + 1)] + 1);
                if (y + 1 < height)
                    d = std::min(d, dist[size_t(y + 1) * size_t(width) + size_t(x)] + 1);
            }
        for (size_t i = 0; i < pixels; ++i)
            opaque[i] = dist[i] <= extrude;
    }
    // Neighbouring pixels share corners, and opaque pixels of a row with one transparent pixel
    // between them have corners side by side, so they trace as one region.
    generator.solidCorners = PixelBitmap(width + 1, height + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (opaque[size_t(y) * size_t(width) + size_t(x)])
                for (int c = 0; c < 4; ++c)
                    generator.solidCorners.Set(x + (c & 1), y + (c >> 1), true);
    generator.unvisited = generator.solidCorners;

    // 2. Contours, each region flipped once traced so holes come up later.
    struct Contour
    {
        std::vector<GridPoint> points;
        int kind;
        double area;
    };
    std::vector<Contour> contours;
    GridPoint start;
    while (generator.unvisited.FindFirstSet(start.x, start.y))
    {
        Contour c;
        // Flipping alternates: a traced solid uncovers its holes, and a traced hole uncovers the
        // islands within it. A start that is not a solid corner therefore belongs to a hole.
        c.kind = generator.solidCorners.Get(start.x, start.y) ? kOutlineOuter : kOutlineHole;
        c.points = TraceContour(generator.unvisited, start, c.area);
        FlipEnclosedRegion(generator.unvisited, c.points);
        // Must follow the flip, or the same region would be found forever. A square of 2 by 2
        // pixels has area 4 and stays; a single pixel has 1 and goes. Hole outlines run through
        // points that touch no opaque pixel, so a 4 by 4 opening measures 2 by 2.
        if (std::fabs(c.area) < 4)
            continue;
        if ((c.kind == kOutlineOuter && c.area < 0) || (c.kind == kOutlineHole && c.area > 0))
            std::reverse(c.points.begin(), c.points.end());
        c.area = std::fabs(c.area);
        contours.push_back(std::move(c));
    }

    // 3. Holes only when asked for; small ones never in automatic detail.
    const bool automatic = detail < 0;
    double outerArea = 0, holeArea = 0, s = 0;
    for (Contour& c : contours)
    {
        // A skipped hole enters no total and is simply filled. Automatic detail also skips holes
        // smaller than a quarter of the image.
        if (c.kind == kOutlineHole && (!detectHoles || (automatic && c.area < 0.25 * double(width) * double(height))))
            continue;
        // 4. Corners, the paths between them reduced, points moved out.
        Outline o;
        o.width = width;
        o.height = height;
        o.kind = c.kind;
        o.area = float(c.area);
        o.points = CornerPoints(c.points);
        ComputeNormals(o.points);
        for (OutlinePoint& p : o.points)
        {
            // A positive offset widens the covered area at holes too, since their normals point
            // into the opening.
            p.x += normalOffset * p.nx;
            p.y += normalOffset * p.ny;
        }
        o.bounds = ClampedBounds(o.points, width, height);
        o.kept = o.points;
        (c.kind == kOutlineOuter ? outerArea : holeArea) += c.area;
        // An outer outline of p points makes p - 2 triangles; a hole adds a flat 2.
        s += c.kind == kOutlineHole ? 2.0 : double(o.points.size()) - 2.0;
        generator.outlines.push_back(std::move(o));
    }

    // 5-6. Detail from the area when asked for.
    const double totalArea = outerArea - holeArea;
    // Needs the totals, hence the separate loop below. A total area of 24576 with s = 20 gives
    // about 1 - 10 / 20 = 0.5; more area per unit of s lowers the detail value and so keeps more
    // points.
    if (automatic)
        detail = s > 0 ? float(std::clamp(1.0 - 0.00040690103 * totalArea / s, 0.0, 1.0)) : 1.0f;

    // 7-8. Simplify, then whole pixels.
    for (Outline& o : generator.outlines)
    {
        SimplifyOutline(o, mode, detail);
        for (OutlinePoint& p : o.points)
        {
            // Halves go up, also below zero: -1.5 becomes -1. Rounding can put neighbouring points
            // on top of each other, which GetSimplifiedOutline removes from its copy.
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
    }
}

// Works on a copy, so the stored points stay as they are; an index past the end yields an empty
// outline.
Outline GetSimplifiedOutline(const OutlineGenerator& generator, size_t index)
{
    if (index >= generator.outlines.size())
        return Outline();
    Outline o = generator.outlines[index];
    RemoveCollinearPoints(o.points);
    return o;
}

// Writes x, y, width and height of the union, holes included; rect is left untouched when there
// are no outlines.
bool GetOutlinesBounds(const OutlineGenerator& generator, float rect[4])
{
    if (generator.outlines.empty())
        return false;
    OutlineBounds u = generator.outlines[0].bounds;
    for (const Outline& o : generator.outlines)
    {
        u.minX = std::min(u.minX, o.bounds.minX);
        u.minY = std::min(u.minY, o.bounds.minY);
        u.maxX = std::max(u.maxX, o.bounds.maxX);
        u.maxY = std::max(u.maxY, o.bounds.maxY);
    }
    rect[0] = u.minX;
    rect[1] = u.minY;
    rect[2] = u.maxX - u.minX;
    rect[3] = u.maxY - u.minY;
    return true;
}

// ---- Triangulation ----

namespace
{
struct TessState
{
    std::vector<float>* vertices;
    std::vector<uint16_t>* indices;
    // Holds the vertices made by TessCombine until TriangulateOutlines frees them after the
    // polygon ends.
    std::vector<GLdouble*> combined;
    bool overflow = false;
};

void TessVertex(void* vertexData, void* user)
{
    TessState& s = *static_cast<TessState*>(user);
    const GLdouble* v = static_cast<const GLdouble*>(vertexData);
    const float x = float(v[0]), y = float(v[1]);
    std::vector<float>& out = *s.vertices;
    // Points within 0.00001 on both axes share an index. The search runs through the vertices
    // emitted so far.
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        if (std::fabs(out[i] - x) <= 0.00001f && std::fabs(out[i + 1] - y) <= 0.00001f)
        {
            s.indices->push_back(uint16_t(i / 2));
            return;
        }
    // Indices are 16-bit. The 0 keeps the triangles in step; TriangulateOutlines throws the whole
    // result away on overflow.
    if (out.size() / 2 >= 0xFFFF)
    {
        s.overflow = true;
        s.indices->push_back(0);
        return;
    }
    s.indices->push_back(uint16_t(out.size() / 2));
    out.push_back(x);
    out.push_back(y);
}

void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* user)
{
    TessState& s = *static_cast<TessState*>(user);
    // The tessellator keeps this pointer and hands it to TessVertex later, so it cannot be a
    // local.
    GLdouble* v = new GLdouble[3]{ coords[0], coords[1], coords[2] };
    s.combined.push_back(v);
    *outData = v;
}

// Only called so the tessellator hands out separate triangles.
void TessEdgeFlag(GLboolean) {}
} // namespace

void TriangulateOutlines(const OutlineGenerator& generator, std::vector<float>& vertices, std::vector<uint16_t>& indices, bool round)
{
    vertices.clear();
    indices.clear();
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return;
    TessState state{ &vertices, &indices, {} };
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void (*)()>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void (*)()>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<void (*)()>(&TessEdgeFlag));
    // Inside an outer outline the winding is 1, a clockwise hole brings it to 0, and an island
    // within the hole back to 1.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);

    // Coordinates are gathered first and must stay in place until gluTessEndPolygon, as the
    // tessellator holds pointers to them.
    std::vector<std::vector<GLdouble>> coords;
    for (size_t i = 0; i < generator.outlines.size(); ++i)
    {
        Outline o = GetSimplifiedOutline(generator, i);
        if (o.points.size() < 3)
            continue;
        std::vector<GLdouble> c;
        for (const OutlinePoint& p : o.points)
            c.insert(c.end(), { GLdouble(p.x), GLdouble(p.y), 0.0 });
        coords.push_back(std::move(c));
    }
    gluTessBeginPolygon(tess, &state);
    for (std::vector<GLdouble>& c : coords)
    {
        gluTessBeginContour(tess);
        for (size_t k = 0; k < c.size(); k += 3)
            gluTessVertex(tess, &c[k], &c[k]);
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    for (GLdouble* v : state.combined)
        delete[] v;
    indices.resize(indices.size() / 3 * 3);
    if (state.overflow)
    {
        vertices.clear();
        indices.clear();
    }
    // Runs after vertices were merged, so rounded ones can coincide without sharing an index.
    if (round)
        for (float& v : vertices)
            v = std::floor(v + 0.5f);
}
