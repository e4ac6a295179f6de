/*
 * Turns a rectangle of a texture, or ready-made outline paths, into a flat triangle mesh in local
 * units around the pivot. GenerateSpriteOutlineMesh takes whole-pixel bounds from
 * GetSpritePixelBounds and works in a grid that starts at their lower left corner. The given
 * paths, or the pixels copied into that grid, go through an outline generator and then the
 * triangulator. SpriteCreateRefusal is a separate check that words the reason for turning a
 * request down.
 */
#include "Runtime/Sprites/SpriteOutlineMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/SpriteOutline.h"

std::string SpriteCreateRefusal(const SpriteRect& r, int textureWidth, int textureHeight, float pixelsPerUnit)
{
    // A rectangle that is negative or not a finite number lies outside any texture.
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    if (!finite || r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.x + r.width > float(textureWidth) ||
        r.y + r.height > float(textureHeight))
    {
        char text[256];
        std::snprintf(text, sizeof(text), "Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", r.x, r.y, r.width, r.height, textureWidth,
            textureHeight);
        return text;
    }
    // The negated test also catches NaN, which compares false with everything; infinity passes it
    // and needs the second test.
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit))
        return "PixelToUnits must be set to a positive non-zero value.";
    return std::string();
}

// Rounds outward to whole pixels, then clips to the texture: x 1.5 with width 2 covers pixels 1 up
// to but not including 4. One pixel of overshoot is tolerated, so x 0.25 with width 4 in a 4-pixel
// texture rounds to 5 and is clipped to 4.
SpritePixelBounds GetSpritePixelBounds(int w, int h, const SpriteRect& r)
{
    SpritePixelBounds b{ true, 0, 0, 0, 0 };
    const double fx0 = std::floor(double(r.x)), fy0 = std::floor(double(r.y));
    const double fx1 = std::ceil(double(r.x) + double(r.width)), fy1 = std::ceil(double(r.y) + double(r.height));
    // Checked as real numbers first: a huge or non-finite rectangle is outside
    // rather than an undefined conversion.
    if (!(fx0 >= 0.0 && fy0 >= 0.0 && fx1 <= double(w) + 1.0 && fy1 <= double(h) + 1.0) || fx1 < fx0 || fy1 < fy0)
        return b;
    b.outside = false;
    b.x0 = int(fx0);
    b.y0 = int(fy0);
    b.x1 = std::min(int(fx1), w);
    b.y1 = std::min(int(fy1), h);
    return b;
}

bool GenerateSpriteOutlineMesh(const uint8_t* rgba, int w, int h, const SpriteRect& rect, const Vector2f& offset, uint32_t extrude, bool isPolygon,
    float pixelsToUnits, float detail, SpriteOutlineMeshData& out, SpriteOutlinePaths* outlines)
{
    const bool given = outlines != nullptr && !outlines->empty();
    const SpritePixelBounds b = GetSpritePixelBounds(w, h, rect);
    if (b.outside || (rgba == nullptr && !given) || !(pixelsToUnits > 0.0f))
        return false;
    const int gw = b.x1 - b.x0, gh = b.y1 - b.y0;
    if (gw <= 0 || gh <= 0)
        return false;
    // The pivot in grid pixels. For a whole-pixel rectangle 8 wide with offset 0 it is 4, so at
    // 100 pixels per unit a vertex at grid x 6 lands at 0.02.
    const float px = float(gw) / 2 + offset.x - (rect.x - float(b.x0));
    const float py = float(gh) / 2 + offset.y - (rect.y - float(b.y0));
    OutlineGenerator generator;
    if (given)
        for (const std::vector<Vector2f>& path : *outlines)
        {
            Outline o;
            for (const Vector2f& p : path)
                o.points.push_back(OutlinePointAt(float(gw) / 2 + p.x, float(gh) / 2 + p.y));
            o.kept = o.points;
            SetOutlineArea(o, gw, gh);
            generator.outlines.push_back(std::move(o));
        }
    else
    {
        std::vector<uint8_t> grid(size_t(gw) * size_t(gh) * 4);
        for (int row = 0; row < gh; ++row)
            std::memcpy(&grid[size_t(row) * size_t(gw) * 4], rgba + (size_t(b.y0 + row) * size_t(w) + size_t(b.x0)) * 4, size_t(gw) * 4);
        // A detail of 0.25 becomes 0.75 and one above 1 becomes 0; a negative value is passed on
        // as it is.
        const float detailArg = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
        // Limited while still unsigned, so a huge extrude can't turn negative in the cast; 0 is
        // raised to 1.
        const int extrudeArg = extrude == 0 ? 1 : int(std::min<uint32_t>(extrude, 32));
        GenerateOutlines(generator, grid.data(), gw, gh, 0, true, extrudeArg, 1, detailArg, 1.0f);
        if (outlines != nullptr)
            for (const Outline& o : generator.outlines)
            {
                std::vector<Vector2f>& path = outlines->emplace_back();
                for (const OutlinePoint& p : o.points)
                    path.push_back(Vector2f(p.x - px, p.y - py));
            }
    }
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    TriangulateOutlines(generator, vertices, indices, !isPolygon);
    // Returning before the first write to out keeps the caller's old mesh; outlines may already
    // hold traced paths by then.
    if (indices.empty())
        return false;
    out.positions.clear();
    for (size_t i = 0; i + 1 < vertices.size(); i += 2)
        out.positions.push_back(Vector3f((vertices[i] - px) / pixelsToUnits, (vertices[i + 1] - py) / pixelsToUnits, 0.0f));
    // Reading the list backwards reverses the winding of the triangles: 0 1 2 becomes 2 1 0.
    out.indices.assign(indices.rbegin(), indices.rend());
    if (!GetOutlinesBounds(generator, out.bounds))
    {
        out.bounds[0] = out.bounds[1] = 0;
        out.bounds[2] = float(gw);
        out.bounds[3] = float(gh);
    }
    return true;
}
