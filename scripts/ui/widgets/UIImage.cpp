/*
 * Draws a sprite in a UI rectangle, stretched, nine-sliced, tiled or partly filled, and answers
 * size and hit test queries for it. OnPopulateMesh gathers the sprite's data through Facts and the
 * component's settings through Shape, then hands both to one of the free Build functions, which
 * need no component and write into a VertexHelper. The setters here mark the geometry or the whole
 * graphic dirty only when PropertySetter reports a change. FitBorders serves both drawing and
 * AcceptsRaycastAt, so a change there moves the picture and the hit area together.
 */
#include "scripts/ui/widgets/UIImage.h"

#include <climits>
#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"

namespace VororEngine::UI
{
Material* Image::s_Etc1DefaultMaterial;

namespace
{
ScriptMethodRef s_ImageMarkGeometryDirty(GraphicClass(), "MarkGeometryDirty", 0);
ScriptMethodRef s_ImageMarkAllDirty(GraphicClass(), "MarkAllDirty", 0);

float Get(Vector2 v, int a) { return a == 0 ? v.x : v.y; }

// Corners go in the order low-low, low-high, high-high, high-low, which is clockwise with y
// upward. s is the count before the append, so the two triangles index this quad's own vertices:
// with 8 vertices present they are 8, 9, 10 and 10, 11, 8.
void EmitQuad(VertexHelper* vh, Vector2 min, Vector2 max, Color32 c, Vector2 uvMin, Vector2 uvMax)
{
    const int32_t s = vh->get_streamVertexCount();
    vh->AppendVertexSimple({min.x, min.y, 0}, c, {uvMin.x, uvMin.y});
    vh->AppendVertexSimple({min.x, max.y, 0}, c, {uvMin.x, uvMax.y});
    vh->AppendVertexSimple({max.x, max.y, 0}, c, {uvMax.x, uvMax.y});
    vh->AppendVertexSimple({max.x, min.y, 0}, c, {uvMax.x, uvMin.y});
    vh->AppendTriangle(s, s + 1, s + 2);
    vh->AppendTriangle(s + 2, s + 3, s);
}

// Takes four free corners, as the sweep fills need. Two of them may coincide, and one triangle
// then has no area. Both arrays must hold four entries.
void EmitQuad(VertexHelper* vh, const Vector3* positions, Color32 c, const Vector3* uvs)
{
    const int32_t s = vh->get_streamVertexCount();
    for (int i = 0; i < 4; ++i) vh->AppendVertexSimple(positions[i], c, {uvs[i].x, uvs[i].y});
    vh->AppendTriangle(s, s + 1, s + 2);
    vh->AppendTriangle(s + 2, s + 3, s);
}

// Rounds halves to the even neighbour.
float RoundEven(float v) { return std::nearbyint(v); }

// Whole tiles of `tile` over `span`, kept inside the int range.
double TileCount(float span, float tile)
{
    // Worked in double, since a tiny tile can give a count beyond what int32_t holds, and
    // CountTiles casts the result. A NaN quotient fails both comparisons below and gives 0.
    const double n = std::ceil(double(span) / double(tile));
    return n > double(INT_MAX) ? double(INT_MAX) : (n > 0 ? n : 0);
}

constexpr int32_t kMaxTileQuads = kMaxUiVertices / 4;
} // namespace

// ---- geometry -----------------------------------------------------------------------------

Vector4 ComputeDrawRect(const SpriteFacts& s, const ImageShape& g, bool keepAspect)
{
    Rect r = g.rect;
    const float w = RoundEven(s.size.x), h = RoundEven(s.size.y);
    // A sprite of no size keeps the whole rect rather than dividing by zero.
    const float fx0 = w != 0 ? s.padding.x / w : 0, fy0 = h != 0 ? s.padding.y / h : 0;
    const float fx1 = w != 0 ? (w - s.padding.z) / w : 1, fy1 = h != 0 ? (h - s.padding.w) / h : 1;
    if (keepAspect && s.size.x != 0 && s.size.y != 0 && r.height != 0)
    {
        const float spriteRatio = s.size.x / s.size.y;
        const float rectRatio = r.width / r.height;
        if (spriteRatio > rectRatio)
        {
            // The sprite is wider than the rect, so the height shrinks and the pivot shares out
            // the spare room. A 200 by 100 sprite in a 100 by 100 rect with pivot 0.5 gets height
            // 50 and moves up by 25.
            const float old = r.height;
            r.height = r.width / spriteRatio;
            r.y += (old - r.height) * g.pivot.y;
        }
        else
        {
            const float old = r.width;
            r.width = r.height * spriteRatio;
            r.x += (old - r.width) * g.pivot.x;
        }
    }
    return {r.x + r.width * fx0, r.y + r.height * fy0, r.x + r.width * fx1, r.y + r.height * fy1};
}

// Scales borders to the pixel-snapped size, then shrinks a pair that does not fit, keeping its
// proportion. Borders of 30 and 10 in a width of 20 sum to 40, are halved, and become 15 and 5, so
// the centre has no width rather than a negative one.
Vector4 FitBorders(Vector4 border, Rect rect, Rect unsnapped)
{
    float b[4] = {border.x, border.y, border.z, border.w};
    for (int a = 0; a < 2; ++a)
    {
        const float size = a == 0 ? rect.width : rect.height;
        const float own = a == 0 ? unsnapped.width : unsnapped.height;
        float& lo = b[a];
        float& hi = b[a + 2];
        if (own != 0)
        {
            lo *= size / own;
            hi *= size / own;
        }
        const float sum = lo + hi;
        if (sum != 0 && sum > size)
        {
            lo *= size / sum;
            hi *= size / sum;
        }
    }
    return {b[0], b[1], b[2], b[3]};
}

void BuildStretched(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g, bool keepAspect)
{
    const Vector4 d = ComputeDrawRect(s, g, keepAspect);
    const Vector4 uv = s.outerUV;
    vh->ClearStreams();
    vh->AppendVertexSimple({d.x, d.y, 0}, g.color, {uv.x, uv.y});
    vh->AppendVertexSimple({d.x, d.w, 0}, g.color, {uv.x, uv.w});
    vh->AppendVertexSimple({d.z, d.w, 0}, g.color, {uv.z, uv.w});
    vh->AppendVertexSimple({d.z, d.y, 0}, g.color, {uv.z, uv.y});
    vh->AppendTriangle(0, 1, 2);
    vh->AppendTriangle(2, 3, 0);
}

void BuildNineSlice(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g)
{
    if (!s.HasBorder())
    {
        BuildStretched(vh, s, g, false);
        return;
    }
    const Rect r = g.rect;
    const float k = g.pixelScale;
    const Vector4 b = FitBorders({s.border.x / k, s.border.y / k, s.border.z / k, s.border.w / k}, r, g.unsnapped);
    const Vector4 pad{s.padding.x / k, s.padding.y / k, s.padding.z / k, s.padding.w / k};
    // Four cut lines for each axis: padding, low border, high border, far padding. Cell (x, y)
    // lies between lines x and x + 1 and lines y and y + 1, with the UVs cut the same way. With a
    // width of 100, borders of 20 and no padding the x lines are 0, 20, 80 and 100.
    const Vector2 edges[4] = {{pad.x, pad.y}, {b.x, b.y}, {r.width - b.z, r.height - b.w}, {r.width - pad.z, r.height - pad.w}};
    const Vector2 uvs[4] = {{s.outerUV.x, s.outerUV.y}, {s.innerUV.x, s.innerUV.y}, {s.innerUV.z, s.innerUV.w}, {s.outerUV.z, s.outerUV.w}};
    vh->ClearStreams();
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
        {
            if (!g.drawCentre && x == 1 && y == 1) continue;
            EmitQuad(vh, {edges[x].x + r.x, edges[y].y + r.y}, {edges[x + 1].x + r.x, edges[y + 1].y + r.y}, g.color, {uvs[x].x, uvs[y].y},
                     {uvs[x + 1].x, uvs[y + 1].y});
        }
}

// Chooses tile counts and, if the mesh would overflow, new tile sizes to go with them. A span or
// tile size that is zero, negative or NaN returns counts of 0 with the tile size unchanged.
TileCounts CountTiles(float spanX, float spanY, float tw, float th, bool border, bool drawCentre)
{
    TileCounts t{0, 0, tw, th, false};
    if (!(tw > 0) || !(th > 0) || !(spanX > 0) || !(spanY > 0)) return t;
    double nx = TileCount(spanX, tw), ny = TileCount(spanY, th);
    if (drawCentre)
    {
        // The two extra rows and columns are the border cells: 3 by 2 tiles with a border make 5 *
        // 4 = 20 quads, or 80 vertices.
        const double tiles = border ? (nx + 2) * (ny + 2) : nx * ny;
        if (tiles * 4 > kMaxUiVertices)
        {
            t.capped = true;
            const double ratio = border ? (nx + 2) / (ny + 2) : nx / ny;
            double a = std::sqrt(double(kMaxTileQuads) / ratio);
            double c = ratio * a;
            if (border)
            {
                a -= 2;
                c -= 2;
            }
            nx = std::floor(a);
            ny = std::floor(c);
        }
    }
    else if (border && (nx + ny + 2) * 2 * 4 > kMaxUiVertices)
    {
        t.capped = true;
        const double ratio = nx / ny;
        const double a = (kMaxTileQuads - 4) / ((ratio + 1) * 2);
        nx = std::floor(a);
        ny = std::floor(ratio * a);
    }
    // Once capped: at least one tile each way (a very flat ratio would leave a zero
    // divisor) and never more quads than one mesh holds.
    if (t.capped)
    {
        nx = nx < 1 ? 1 : nx;
        ny = ny < 1 ? 1 : ny;
        const double extra = border ? 2 : 0;
        const double quads = drawCentre ? (nx + extra) * (ny + extra) : (nx + ny + 2) * 2;
        if (quads > kMaxTileQuads)
        {
            // Raising a count to 1 can push the total over the limit again, so the larger count is
            // cut to fit. With a centre, a border and other = 1, larger + 2 may be at most
            // kMaxTileQuads / 3.
            double& larger = nx >= ny ? nx : ny;
            const double other = nx >= ny ? ny : nx;
            larger = drawCentre ? std::floor(kMaxTileQuads / (other + extra)) - extra : std::floor(kMaxTileQuads / 2.0 - other - 2);
            larger = larger < 1 ? 1 : larger;
        }
        // The tile size follows the reduced counts so that they still cover the span: 1000 units
        // in 50 tiles gives a tile of 20.
        t.tw = float(spanX / nx);
        t.th = float(spanY / ny);
    }
    t.nx = int32_t(nx);
    t.ny = int32_t(ny);
    return t;
}

// Returns true when CountTiles had to cut the number of tiles, which OnPopulateMesh reports to the
// log. The tile is the sprite's inner part without borders, in rect units.
bool BuildTiling(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g)
{
    const Rect r = g.rect;
    const float k = g.pixelScale;
    float tw = (s.size.x - s.border.x - s.border.z) / k;
    float th = (s.size.y - s.border.y - s.border.w) / k;
    const Vector4 b = FitBorders({s.border.x / k, s.border.y / k, s.border.z / k, s.border.w / k}, r, g.unsnapped);
    const float xMin = b.x, xMax = r.width - b.z, yMin = b.y, yMax = r.height - b.w;
    const Vector2 uvMin{s.innerUV.x, s.innerUV.y}, uvMax{s.innerUV.z, s.innerUV.w};
    vh->ClearStreams();
    // A sprite whose borders take up its whole width has no inner part, so one tile spans the
    // whole centre.
    if (!(tw > 0)) tw = xMax - xMin;
    if (!(th > 0)) th = yMax - yMin;
    const bool border = s.HasBorder();
    // A repeating texture outside an atlas can tile by UV, with one quad for any number of tiles.
    // A span of 250 with a tile of 100 gives a scale of 2.5, so UVs from 0 to 1 run to 2.5. Packed
    // sprites cannot do this, as the repeat would show their neighbours in the atlas.
    if (!border && !s.packed && s.repeats)
    {
        if (g.drawCentre && tw > 0 && th > 0)
        {
            const Vector2 scale{(xMax - xMin) / tw, (yMax - yMin) / th};
            EmitQuad(vh, {xMin + r.x, yMin + r.y}, {xMax + r.x, yMax + r.y}, g.color, {uvMin.x * scale.x, uvMin.y * scale.y},
                     {uvMax.x * scale.x, uvMax.y * scale.y});
        }
        return false;
    }
    if (!g.drawCentre && !border) return false;
    const TileCounts t = CountTiles(xMax - xMin, yMax - yMin, tw, th, border, g.drawCentre);
    tw = t.tw;
    th = t.th;
    // Gives one tile's low edge, high edge and high UV, cutting the last tile at the limit. With
    // lo 0, tile 2 of size 100 and a limit of 250 starts at 200, ends at 250 and takes half of the
    // UV range.
    auto clipped = [](float lo, float tile, int32_t i, float limit, float uvLo, float uvHi, float& a, float& b2, float& uv) {
        a = lo + float(i) * tile;
        b2 = lo + float(i + 1) * tile;
        uv = uvHi;
        if (b2 > limit)
        {
            // Needs the uncut b2, so it has to come before the next assignment.
            uv = uvLo + (uvHi - uvLo) * (limit - a) / (b2 - a);
            b2 = limit;
        }
    };
    if (g.drawCentre)
        for (int32_t j = 0; j < t.ny; ++j)
        {
            float y1, y2, vTop;
            clipped(yMin, th, j, yMax, uvMin.y, uvMax.y, y1, y2, vTop);
            for (int32_t i = 0; i < t.nx; ++i)
            {
                float x1, x2, uRight;
                clipped(xMin, tw, i, xMax, uvMin.x, uvMax.x, x1, x2, uRight);
                EmitQuad(vh, {x1 + r.x, y1 + r.y}, {x2 + r.x, y2 + r.y}, g.color, uvMin, {uRight, vTop});
            }
        }
    // Edge strips repeat along their own side only, and use the same tile steps as the centre so
    // that seams line up. The corners follow the loops and are drawn once, even when both counts
    // are 0.
    if (border)
    {
        const Vector4 o = s.outerUV;
        for (int32_t j = 0; j < t.ny; ++j)
        {
            float y1, y2, vTop;
            clipped(yMin, th, j, yMax, uvMin.y, uvMax.y, y1, y2, vTop);
            EmitQuad(vh, {r.x, y1 + r.y}, {xMin + r.x, y2 + r.y}, g.color, {o.x, uvMin.y}, {uvMin.x, vTop});
            EmitQuad(vh, {xMax + r.x, y1 + r.y}, {r.width + r.x, y2 + r.y}, g.color, {uvMax.x, uvMin.y}, {o.z, vTop});
        }
        for (int32_t i = 0; i < t.nx; ++i)
        {
            float x1, x2, uRight;
            clipped(xMin, tw, i, xMax, uvMin.x, uvMax.x, x1, x2, uRight);
            EmitQuad(vh, {x1 + r.x, r.y}, {x2 + r.x, yMin + r.y}, g.color, {uvMin.x, o.y}, {uRight, uvMin.y});
            EmitQuad(vh, {x1 + r.x, yMax + r.y}, {x2 + r.x, r.height + r.y}, g.color, {uvMin.x, uvMax.y}, {uRight, o.w});
        }
        EmitQuad(vh, {r.x, r.y}, {xMin + r.x, yMin + r.y}, g.color, {o.x, o.y}, {uvMin.x, uvMin.y});
        EmitQuad(vh, {xMax + r.x, r.y}, {r.width + r.x, yMin + r.y}, g.color, {uvMax.x, o.y}, {o.z, uvMin.y});
        EmitQuad(vh, {r.x, yMax + r.y}, {xMin + r.x, r.height + r.y}, g.color, {o.x, uvMax.y}, {uvMin.x, o.w});
        EmitQuad(vh, {xMax + r.x, yMax + r.y}, {r.width + r.x, r.height + r.y}, g.color, {uvMax.x, uvMax.y}, {o.z, o.w});
    }
    return t.capped;
}

namespace
{
// Cuts a four-corner array along a ray that starts at corner, for positions and UVs alike. The
// larger of c and s is scaled to 1, which puts the ray's end on an edge of the box. In a unit
// square with corner 0, invert false and an angle of 30 degrees, s becomes 0.577 and c 1, so p[1]
// and p[2] both move to (1, 0.577) and a triangle under the ray remains.
void CornerCut(Vector3* p, float c, float s, bool invert, int32_t corner)
{
    const int32_t i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
    // The next corner shares y with an odd corner but x with an even one, so the two branches swap
    // the roles of i1 and i3.
    if (corner % 2 == 1)
    {
        if (s > c)
        {
            c /= s;
            s = 1;
            if (invert)
            {
                p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
                p[i2].x = p[i1].x;
            }
        }
        else if (c > s)
        {
            s /= c;
            c = 1;
            if (!invert)
            {
                p[i2].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
                p[i3].y = p[i2].y;
            }
        }
        else
            c = s = 1;
        if (!invert) p[i3].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
        else p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
    }
    else
    {
        if (c > s)
        {
            s /= c;
            c = 1;
            if (!invert)
            {
                p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
                p[i2].y = p[i1].y;
            }
        }
        else if (s > c)
        {
            c /= s;
            s = 1;
            if (invert)
            {
                p[i2].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
                p[i3].x = p[i2].x;
            }
        }
        else
            c = s = 1;
        if (invert) p[i3].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
        else p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
    }
}

Vector3 Corner(Vector4 rect, float fx, float fy) { return {rect.x + (rect.z - rect.x) * fx, rect.y + (rect.w - rect.y) * fy, 0}; }

// Cuts the same fractional part out of the draw rect and the UV rect, so the texture stays in
// place while pieces are removed. The corner order is the one EmitQuad and CornerCut count by.
void Piece(Vector4 d, Vector4 t, float fx0, float fy0, float fx1, float fy1, Vector3* pos, Vector3* uv)
{
    const float fx[4] = {fx0, fx0, fx1, fx1}, fy[4] = {fy0, fy1, fy1, fy0};
    for (int i = 0; i < 4; ++i)
    {
        pos[i] = Corner(d, fx[i], fy[i]);
        uv[i] = Corner(t, fx[i], fy[i]);
    }
}
} // namespace

// Trims one piece to its share of a quarter turn and returns false when nothing is left to draw.
// fill runs from 0 to 1 over 90 degrees. Once invert is settled as true the cut lies at 1 - fill,
// so a fill of 1/3 cuts at 60 degrees and keeps the 30 beyond it.
bool SweepCut(Vector3* positions, Vector3* uvs, float fill, bool invert, int32_t corner)
{
    if (fill < 0.001f) return false;
    // CornerCut measures from swapped sides at odd corners, so the flag is flipped there to keep
    // one sense of rotation.
    if (corner % 2 == 1) invert = !invert;
    if (!invert && fill > 0.999f) return true;
    float angle = Mathf::Clamp01(fill);
    if (invert) angle = 1 - angle;
    angle *= 1.5707964f;
    const float c = std::cos(angle), s = std::sin(angle);
    CornerCut(positions, c, s, invert, corner);
    CornerCut(uvs, c, s, invert, corner);
    return true;
}

void BuildPartialFill(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g)
{
    vh->ClearStreams();
    const float f = g.fillFraction;
    // The streams are already cleared, so an empty fill leaves an empty mesh.
    if (f < 0.001f) return;
    Vector4 d = ComputeDrawRect(s, g, g.keepAspect);
    Vector4 t = s.outerUV;
    if (g.fillShape == kFillHorizontal || g.fillShape == kFillVertical)
    {
        float& lo = g.fillShape == kFillHorizontal ? d.x : d.y;
        float& hi = g.fillShape == kFillHorizontal ? d.z : d.w;
        float& tlo = g.fillShape == kFillHorizontal ? t.x : t.y;
        float& thi = g.fillShape == kFillHorizontal ? t.z : t.w;
        // Rect and UV shrink by the same fraction, so the picture is cropped, not squeezed. With f
        // 0.25 and edges at 0 and 100, start 1 keeps 75 to 100 and any other start keeps 0 to 25.
        const float fill = (thi - tlo) * f;
        if (g.fillStart == 1)
        {
            lo = hi - (hi - lo) * f;
            tlo = thi - fill;
        }
        else
        {
            hi = lo + (hi - lo) * f;
            thi = tlo + fill;
        }
    }
    Vector3 pos[4], uv[4];
    Piece(d, t, 0, 0, 1, 1, pos, uv);
    if (f >= 1 || g.fillShape == kFillHorizontal || g.fillShape == kFillVertical)
    {
        EmitQuad(vh, pos, g.color, uv);
        return;
    }
    switch (g.fillShape)
    {
    case kSweep90:
        if (SweepCut(pos, uv, f, g.clockwise, g.fillStart)) EmitQuad(vh, pos, g.color, uv);
        break;
    case kSweep180:
        // Two halves, each swept through a quarter turn around the middle of one side. f * 2 is
        // handed out in order: clockwise with f 0.75, side 0 gets 1.5, clamped to 1, and side 1
        // gets 0.5.
        for (int32_t side = 0; side < 2; ++side)
        {
            const int32_t even = g.fillStart > 1 ? 1 : 0;
            if (g.fillStart == 0 || g.fillStart == 2)
                Piece(d, t, side == even ? 0 : 0.5f, 0, side == even ? 0.5f : 1, 1, pos, uv);
            else
                Piece(d, t, 0, side == even ? 0.5f : 0, 1, side == even ? 1 : 0.5f, pos, uv);
            const float value = g.clockwise ? f * 2 - float(side) : f * 2 - float(1 - side);
            if (SweepCut(pos, uv, Mathf::Clamp01(value), g.clockwise, (side + g.fillStart + 3) % 4)) EmitQuad(vh, pos, g.color, uv);
        }
        break;
    case kSweep360:
        for (int32_t q = 0; q < 4; ++q)
        {
            // Quarters run from bottom left clockwise to bottom right, and the pivot corner (q +
            // 2) % 4 is the one at the rect's centre.
            const float fx0 = q < 2 ? 0 : 0.5f, fy0 = (q == 0 || q == 3) ? 0 : 0.5f;
            Piece(d, t, fx0, fy0, fx0 + 0.5f, fy0 + 0.5f, pos, uv);
            const int32_t k = (q + g.fillStart) % 4;
            // k is the quarter's turn in the sweep. Clockwise from start 0 with f 0.6, f * 4 is
            // 2.4, so the quarters get 1, 1, 0.4 and 0, and SweepCut drops the last.
            const float value = g.clockwise ? f * 4 - float(k) : f * 4 - float(3 - k);
            if (SweepCut(pos, uv, Mathf::Clamp01(value), g.clockwise, (q + 2) % 4)) EmitQuad(vh, pos, g.color, uv);
        }
        break;
    default: break;
    }
}

// Turns a screen point into the rect's own space. Without a camera the point is taken as a world
// position; with one, its ray is met with the rect's plane. A ray parallel to that plane gives
// false and leaves local untouched.
bool ScreenPointToLocalPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera, Vector2& local)
{
    Vector3 world{screenPoint.x, screenPoint.y, 0};
    if (ObjectIsAlive(camera))
    {
        const Ray ray = camera->ScreenPointToRay(world);
        const Vector3 n = rect->get_forward();
        const float along = Vector3::Dot(n, ray.direction);
        if (along == 0) return false;
        const float distance = Vector3::Dot(n, rect->get_position() - ray.origin) / along;
        world = ray.GetPoint(distance);
    }
    const Vector3 p = rect->InverseTransformPoint(world);
    local = {p.x, p.y};
    return true;
}

// ---- the component ------------------------------------------------------------------------------

void Image::Constructor()
{
    m_DrawCentre = true;
    m_FillShape = kSweep360;
    m_FillFraction = 1;
    m_SweepClockwise = true;
    ConstructMaskAware();
    m_DirectMeshFill = false;
}

// The override wins while it is alive, and otherwise m_Frame is used. Drawing, sizing and hit
// testing read the sprite through here, so they agree on which one is shown.
Sprite* Image::get_shownSprite() { return ObjectIsAlive(m_SpriteOverride) ? m_SpriteOverride : m_Frame; }

void Image::set_sprite(Sprite* s)
{
    if (PropertySetter::AssignReference(m_Frame, s)) CallSlot<void>(s_ImageMarkAllDirty, this);
}

void Image::set_spriteOverride(Sprite* s)
{
    if (PropertySetter::AssignReference(m_SpriteOverride, s)) CallSlot<void>(s_ImageMarkAllDirty, this);
}

// Generates setters for values that shape the mesh but not the material or texture, hence the
// geometry mark.
#define VR_IMAGE_SETTER(Name, Field, Type)                                              \
    void Image::set_##Name(Type v)                                                      \
    {                                                                                   \
        if (PropertySetter::AssignValue(Field, v)) CallSlot<void>(s_ImageMarkGeometryDirty, this); \
    }
VR_IMAGE_SETTER(drawMode, m_DrawMode, int32_t)
VR_IMAGE_SETTER(keepAspect, m_KeepAspect, bool)
VR_IMAGE_SETTER(drawCentre, m_DrawCentre, bool)
VR_IMAGE_SETTER(sweepClockwise, m_SweepClockwise, bool)
VR_IMAGE_SETTER(fillStart, m_FillStart, int32_t)
#undef VR_IMAGE_SETTER

void Image::set_fillShape(int32_t v)
{
    if (!PropertySetter::AssignValue(m_FillShape, v)) return;
    CallSlot<void>(s_ImageMarkGeometryDirty, this);
    // A start from one shape can be meaningless in another, such as 3 for a horizontal fill, which
    // has two ends. Code that sets both has to set the shape first, or its start is lost.
    m_FillStart = 0;
}

void Image::set_fillFraction(float v)
{
    if (PropertySetter::AssignValue(m_FillFraction, Mathf::Clamp01(v))) CallSlot<void>(s_ImageMarkGeometryDirty, this);
}

Material* Image::get_etc1DefaultMaterial()
{
    if (!ObjectIsAlive(s_Etc1DefaultMaterial)) s_Etc1DefaultMaterial = static_cast<Material*>(Canvas::GetETC1SupportedCanvasMaterial());
    return s_Etc1DefaultMaterial;
}

bool Image::get_hasSliceBorder()
{
    Sprite* s = get_shownSprite();
    if (!ObjectIsAlive(s)) return false;
    const Vector4 b = s->get_border();
    return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0;
}

// Sprite pixels per rect unit. A sprite of 200 pixels per unit on a canvas with a reference of 100
// gives 2, so 64 pixels measure 32 units. A missing sprite or canvas counts as 100.
float Image::get_spritePixelScale()
{
    Sprite* s = get_shownSprite();
    Canvas* canvas = get_ownerCanvas();
    const float sprite = ObjectIsAlive(s) ? s->get_pixelsPerUnit() : 100.0f;
    const float reference = ObjectIsAlive(canvas) ? canvas->get_referencePixelsPerUnit() : 100.0f;
    return sprite / reference;
}

Texture* Image::get_drawTexture()
{
    Sprite* s = get_shownSprite();
    if (ObjectIsAlive(s)) return s->get_texture();
    return s_BlankTexture;
}

// A material set on the component wins. Next comes the shared one for sprites that keep their
// alpha in a second texture, as ETC1 stores no alpha channel.
Material* Image::get_baseMaterial()
{
    if (ObjectIsAlive(m_Mat)) return m_Mat;
    Sprite* s = get_shownSprite();
    if (ObjectIsAlive(s) && ObjectIsAlive(s->get_associatedAlphaSplitTexture())) return get_etc1DefaultMaterial();
    return get_fallbackMaterial();
}

void Image::PushMaterial()
{
    Graphic::PushMaterial();
    Sprite* s = get_shownSprite();
    if (!ObjectIsAlive(s))
    {
        // Drops the alpha texture that an earlier sprite may have left on the renderer.
        get_cachedRenderer()->SetAlphaTexture(nullptr);
        return;
    }
    if (Texture2D* alpha = s->get_associatedAlphaSplitTexture(); ObjectIsAlive(alpha)) get_cachedRenderer()->SetAlphaTexture(alpha);
}

void Image::SizeToContent()
{
    Sprite* s = get_shownSprite();
    if (!ObjectIsAlive(s)) return;
    const Rect r = s->get_rect();
    const float k = get_spritePixelScale();
    RectTransform* rt = get_cachedRectTransform();
    // sizeDelta is measured against the distance between the anchors, so they are brought together
    // first; only then does it equal the size.
    rt->set_anchorMax(rt->get_anchorMin());
    rt->set_sizeDelta({r.width / k, r.height / k});
    CallSlot<void>(s_ImageMarkAllDirty, this);
}

SpriteFacts Image::Facts()
{
    SpriteFacts f{};
    Sprite* s = get_shownSprite();
    if (!ObjectIsAlive(s)) return f;
    f.present = true;
    const Rect r = s->get_rect();
    f.size = {r.width, r.height};
    f.border = s->get_border();
    f.padding = Sprites::DataUtility::GetPadding(s);
    f.outerUV = Sprites::DataUtility::GetOuterUV(s);
    f.innerUV = Sprites::DataUtility::GetInnerUV(s);
    f.packed = s->get_packed();
    Texture2D* texture = s->get_texture();
    f.repeats = ObjectIsAlive(texture) && EngineCall::Texture_get_wrapMode(texture) == 0;
    return f;
}

ImageShape Image::Shape()
{
    RectTransform* rt = get_cachedRectTransform();
    // Values follow the member order of ImageShape. Both the snapped and the raw rect go in,
    // because FitBorders needs their ratio.
    return {GetPixelSnappedRect(), rt->get_rect(), rt->get_pivot(), get_spritePixelScale(), Color32::FromColor(Tint()), m_KeepAspect,
            m_DrawCentre, m_FillShape, m_FillFraction, m_SweepClockwise, m_FillStart};
}

void Image::OnPopulateMesh(VertexHelper* vh)
{
    const SpriteFacts s = Facts();
    if (!s.present)
    {
        Graphic::OnPopulateMesh(vh);
        return;
    }
    const ImageShape g = Shape();
    switch (m_DrawMode)
    {
    case kStretch: BuildStretched(vh, s, g, m_KeepAspect); break;
    case kNineSlice: BuildNineSlice(vh, s, g); break;
    case kTiling:
        if (BuildTiling(vh, s, g))
        {
            const std::string text = "Too many sprite tiles on Image \"" + ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(this)) +
                                     "\". The tile size will be increased. To remove the limitation, give the sprite's texture a "
                                     "repeat wrap mode and no borders, and keep it out of an atlas.";
            LogUiError(text.c_str(), this);
        }
        break;
    case kPartialFill: BuildPartialFill(vh, s, g); break;
    default: vh->ClearStreams(); break;
    }
}

// Loaded data does not pass through the setters, so ranges are enforced here. Straight fills
// accept starts 0 and 1, the sweeps 0 to 3, and anything else becomes 0.
void Image::OnAfterDeserialize()
{
    if (m_FillStart < 0 || (m_FillStart > 1 && (m_FillShape == kFillHorizontal || m_FillShape == kFillVertical)) || m_FillStart > 3) m_FillStart = 0;
    m_FillFraction = Mathf::Clamp01(m_FillFraction);
}

float Image::DesiredSize(int32_t axis)
{
    Sprite* s = get_shownSprite();
    if (!ObjectIsAlive(s)) return 0;
    const float k = get_spritePixelScale();
    if (m_DrawMode == kNineSlice || m_DrawMode == kTiling) return Get(Sprites::DataUtility::GetMinSize(s), axis) / k;
    const Rect r = s->get_rect();
    return (axis == 0 ? r.width : r.height) / k;
}

// Converts the point to rect space, then to sprite pixels, then to texture UV, and compares the
// alpha there. A threshold of 0 or less accepts the point without a lookup, and one above 1
// refuses it.
bool Image::AcceptsRaycastAt(Vector2 screenPoint, Camera* camera)
{
    if (m_AlphaHitThreshold <= 0) return true;
    if (m_AlphaHitThreshold > 1) return false;
    Sprite* s = get_shownSprite();
    if (!ObjectIsAlive(s)) return true;
    Vector2 local;
    if (!ScreenPointToLocalPoint(get_cachedRectTransform(), screenPoint, camera, local)) return false;
    const Rect r = GetPixelSnappedRect();
    const Vector2 pivot = get_cachedRectTransform()->get_pivot();
    // Local coordinates start at the pivot, so this moves the origin to the low corner: with width
    // 100 and pivot 0.5, -50 becomes 0.
    float p[2] = {local.x + pivot.x * r.width, local.y + pivot.y * r.height};
    const Rect sr = s->get_rect();
    const float rs[2] = {r.width, r.height}, ss[2] = {sr.width, sr.height};
    if (m_DrawMode == kStretch || m_DrawMode == kPartialFill)
    {
        for (int a = 0; a < 2; ++a) p[a] = rs[a] != 0 ? p[a] * ss[a] / rs[a] : 0;
    }
    else
    {
        const Vector4 border = s->get_border();
        const float k = get_spritePixelScale();
        const Vector4 b = FitBorders({border.x / k, border.y / k, border.z / k, border.w / k}, r, get_cachedRectTransform()->get_rect());
        const float lo[2] = {b.x, b.y}, hi[2] = {b.z, b.w}, blo[2] = {border.x, border.y}, bhi[2] = {border.z, border.w};
        for (int a = 0; a < 2; ++a)
        {
            if (p[a] <= lo[a]) continue;
            if (rs[a] - p[a] <= hi[a])
            {
                // Measured from the far edge instead: with a rect of 300 and a sprite of 100, 295
                // becomes 95.
                p[a] -= rs[a] - ss[a];
                continue;
            }
            // The middle is either stretched or repeated, as when drawn. With scale 1, borders of
            // 10, a rect of 300 and a sprite of 100, point 150 maps to 50 for a nine-slice, and to
            // 140 mod 80 + 10 = 70 for tiling.
            if (m_DrawMode == kNineSlice)
                p[a] = Mathf::Lerp(blo[a], ss[a] - bhi[a], Mathf::InverseLerp(lo[a], rs[a] - hi[a], p[a]));
            else
            {
                const float len = ss[a] - blo[a] - bhi[a];
                p[a] = len > 0 ? Mathf::Repeat(p[a] - lo[a], len) + blo[a] : blo[a];
            }
        }
    }
    Texture2D* texture = s->get_texture();
    const Rect t = s->get_textureRect();
    const int32_t tw = texture->get_width(), th = texture->get_height();
    if (tw <= 0 || th <= 0 || t.width == 0 || t.height == 0) return true;
    const float u = Mathf::Lerp(t.x, t.x + t.width, p[0] / t.width) / float(tw);
    const float v = Mathf::Lerp(t.y, t.y + t.height, p[1] / t.height) / float(th);
    // Sampling can throw, for instance when scripts cannot read the texture's pixels. The hit is
    // then accepted, so the image stays clickable, and the cause goes to the log.
    try
    {
        return texture->GetPixelBilinear(u, v).a >= m_AlphaHitThreshold;
    }
    catch (const ScriptRuntime::ScriptThrow& e)
    {
        const std::string text = "The image's alpha hit test needs a readable texture: " + ScriptRuntime::DescribeException(e.exception);
        LogUiError(text.c_str(), this);
        return true;
    }
}

void DefineImage(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineEnum<ImageDrawMode>(kUiNamespace, "ImageDrawMode")
        .Value("Stretch", kStretch)
        .Value("NineSlice", kNineSlice)
        .Value("Tiling", kTiling)
        .Value("PartialFill", kPartialFill);
    m.DefineEnum<FillShape>(kUiNamespace, "FillShape")
        .Value("Horizontal", kFillHorizontal)
        .Value("Vertical", kFillVertical)
        .Value("Sweep90", kSweep90)
        .Value("Sweep180", kSweep180)
        .Value("Sweep360", kSweep360);
    using I = Image;
    // m_SpriteOverride and m_AlphaHitThreshold are marked as not serialized, so unlike m_Frame
    // they have to be set again at run time.
    m.DefineClass<I>(kUiNamespace, "Image")
        .Parent<MaskAwareGraphic>()
        .Implements("VororEngine.UI.ILayoutSizeSource")
        .Implements("VororEngine.UI.IRaycastFilter")
        .Field("m_Frame", &I::m_Frame)
        .Field("m_SpriteOverride", &I::m_SpriteOverride, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_DrawMode", &I::m_DrawMode)
        .Field("m_KeepAspect", &I::m_KeepAspect)
        .Field("m_DrawCentre", &I::m_DrawCentre)
        .Field("m_FillShape", &I::m_FillShape)
        .Field("m_FillFraction", &I::m_FillFraction)
        .Field("m_SweepClockwise", &I::m_SweepClockwise)
        .Field("m_FillStart", &I::m_FillStart)
        .Field("m_AlphaHitThreshold", &I::m_AlphaHitThreshold, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .StaticField("s_Etc1DefaultMaterial", &I::s_Etc1DefaultMaterial, ScriptRuntime::kFieldPrivate)
        .Method<&I::Constructor>(".ctor")
        .Method<&I::get_sprite>("get_sprite")
        .Method<&I::set_sprite>("set_sprite", {"value"})
        .Method<&I::get_spriteOverride>("get_spriteOverride")
        .Method<&I::set_spriteOverride>("set_spriteOverride", {"value"})
        .Method<&I::get_shownSprite>("get_shownSprite")
        .Method<&I::get_drawMode>("get_drawMode")
        .Method<&I::set_drawMode>("set_drawMode", {"value"})
        .Method<&I::get_keepAspect>("get_keepAspect")
        .Method<&I::set_keepAspect>("set_keepAspect", {"value"})
        .Method<&I::get_drawCentre>("get_drawCentre")
        .Method<&I::set_drawCentre>("set_drawCentre", {"value"})
        .Method<&I::get_fillShape>("get_fillShape")
        .Method<&I::set_fillShape>("set_fillShape", {"value"})
        .Method<&I::get_fillFraction>("get_fillFraction")
        .Method<&I::set_fillFraction>("set_fillFraction", {"value"})
        .Method<&I::get_sweepClockwise>("get_sweepClockwise")
        .Method<&I::set_sweepClockwise>("set_sweepClockwise", {"value"})
        .Method<&I::get_fillStart>("get_fillStart")
        .Method<&I::set_fillStart>("set_fillStart", {"value"})
        .Method<&I::get_alphaHitTestMinimumThreshold>("get_alphaHitTestMinimumThreshold")
        .Method<&I::set_alphaHitTestMinimumThreshold>("set_alphaHitTestMinimumThreshold", {"value"})
        .Method<&I::get_eventAlphaThreshold>("get_eventAlphaThreshold")
        .Method<&I::set_eventAlphaThreshold>("set_eventAlphaThreshold", {"value"})
        .Method<&I::get_etc1DefaultMaterial>("get_etc1DefaultMaterial")
        .Method<&I::get_hasSliceBorder>("get_hasSliceBorder")
        .Method<&I::get_spritePixelScale>("get_spritePixelScale")
        .Method<&I::get_drawTexture>("get_drawTexture").Override()
        .Method<&I::get_baseMaterial>("get_baseMaterial").Override()
        .Method<&I::set_baseMaterial>("set_baseMaterial", {"value"}).Override()
        .Method<&I::PushMaterial>("PushMaterial").Override()
        .Method<&I::SizeToContent>("SizeToContent").Override()
        .Method<&I::OnPopulateMesh>("OnPopulateMesh", {"toFill"}).Override()
        .Method<&I::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&I::OnAfterDeserialize>("OnAfterDeserialize")
        .Method<&I::ComputeHorizontalSizes>("ComputeHorizontalSizes")
        .Method<&I::ComputeVerticalSizes>("ComputeVerticalSizes")
        .Method<&I::get_minimumWidth>("get_minimumWidth")
        .Method<&I::get_desiredWidth>("get_desiredWidth")
        .Method<&I::get_growWidth>("get_growWidth")
        .Method<&I::get_minimumHeight>("get_minimumHeight")
        .Method<&I::get_desiredHeight>("get_desiredHeight")
        .Method<&I::get_growHeight>("get_growHeight")
        .Method<&I::get_sizePriority>("get_sizePriority")
        .Method<&I::AcceptsRaycastAt>("AcceptsRaycastAt", {"screenPoint", "eventCamera"});
}
} // namespace VororEngine::UI
