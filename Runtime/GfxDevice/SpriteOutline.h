#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One bit per cell, rows packed 32 cells to a word.
class PixelBitmap
{
public:
    PixelBitmap() = default;
    PixelBitmap(int width, int height);

    bool Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
            return false;
        const size_t bit = size_t(y) * size_t(m_Stride) + size_t(x);
        return (m_Words[bit >> 5] >> (bit & 31)) & 1;
    }
    void Set(int x, int y, bool value);
    void Toggle(int x, int y);
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    // First set cell in row order; false when none.
    bool FindFirstSet(int& x, int& y) const;

private:
    int m_Width = 0, m_Height = 0, m_Stride = 0;
    std::vector<uint32_t> m_Words;
};

struct OutlinePoint
{
    float x, y;
    float nx, ny;
    int32_t convexity; // 1 convex, -1 concave
    float error;
    float cost; // -1: not collapsible
    float offset;
};
static_assert(sizeof(OutlinePoint) == 32, "outline point layout");

inline OutlinePoint OutlinePointAt(float x, float y) { return { x, y, 0, 0, 1, 0, -1, 0 }; }

enum OutlineKind
{
    kOutlineOuter = '+',
    kOutlineHole = '-',
};

struct OutlineBounds
{
    float minX, minY, maxX, maxY;
};

struct Outline
{
    std::vector<OutlinePoint> points;
    std::vector<OutlinePoint> kept; // before simplification
    int32_t width = 0, height = 0;
    int32_t kind = kOutlineOuter;
    float area = 0;
    OutlineBounds bounds{};
};

struct OutlineGenerator
{
    PixelBitmap solidCorners;
    PixelBitmap unvisited;
    std::vector<Outline> outlines;
};

enum OutlineMode
{
    kOutlineFarthestPoint = 0,
    kOutlineEdgeCollapse = 1,
};

// Outlines around the pixels whose alpha is above the tolerance; `rgba` holds
// width × height pixels, bottom row first. Detail below 0 picks it from the
// area.
void GenerateOutlines(OutlineGenerator& generator, const uint8_t* rgba, int width, int height, int alphaTolerance,
    bool detectHoles, int extrude, int mode, float detail, float normalOffset);
// A copy of outline i without collinear points.
Outline GetSimplifiedOutline(const OutlineGenerator& generator, size_t index);
// Triangles over every outline, holes cut out; shared vertices appear once.
void TriangulateOutlines(const OutlineGenerator& generator, std::vector<float>& vertices, std::vector<uint16_t>& indices, bool round);
// Union of the outlines' bounds as x, y, width, height; false when there are none.
bool GetOutlinesBounds(const OutlineGenerator& generator, float rect[4]);
OutlineBounds SetOutlineArea(Outline& outline, int width, int height);

// Simplifies one outline from its kept points.
void SimplifyOutline(Outline& outline, int mode, float detail);
// Drops points within 0.0001 of the segment joining their neighbours.
void RemoveCollinearPoints(std::vector<OutlinePoint>& points);
