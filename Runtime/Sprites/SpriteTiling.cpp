/*
 * Builds the mesh of a sliced or tiled sprite and the 2D outlines that follow it, keeping no state
 * between calls. Each axis is first cut into up to three spans, and both results rest on the same
 * span rules. For the mesh, column and row spans are crossed into cells, the vertices are counted
 * against the 16-bit limits, and only then are the quads written; a layout that fails the count
 * becomes one stretched quad. For the outlines, each axis lists its drawn tiles, and the box's
 * edges are mapped through them before the axes are joined into rectangles.
 */
#include "Runtime/Sprites/SpriteTiling.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // One drawn part of an axis: its length and start in the sprite (src, srcPos) and in the drawn
    // result (dst, dstPos).
    struct Span
    {
        float src, dst;
        float srcPos, dstPos;
        // 0 for the low border, 1 for the middle, 2 for the high border. It is kept when a
        // neighbour is dropped, so it can differ from the span's place in the array.
        int index;
    };

    // The used spans of one axis: (border, middle, border), borders shrunk
    // proportionally when they do not fit the requested size.
    int AxisSpans(float low, float high, float spriteSize, float requested, Span out[3])
    {
        // Borders 1 and 3 in a requested size of 2 give a scale of 0.5: they are drawn 0.5 and 1.5
        // long, and the middle's 2 - 4 = -2 drops it. The sign of the size is ignored here; the
        // callers mirror the result.
        const float sum = low + high;
        const float size = std::fabs(requested);
        const float scale = sum > size ? size / sum : 1.0f;
        const float src[3] = { low, spriteSize - sum, high };
        const float dst[3] = { scale * low, size - sum, scale * high };
        float srcPos = 0.0f, dstPos = 0.0f;
        int used = 0;
        for (int i = 0; i < 3; ++i)
        {
            // Both lengths must be positive, which also keeps the later divisions by the source
            // length away from zero.
            if (src[i] > 0.0f && dst[i] > 0.0f)
                out[used++] = Span{ src[i], dst[i], srcPos, dstPos, i };
            // Positions advance past dropped spans too, so a later span keeps its true place in
            // the sprite. A negative length counts as zero and cannot move the next span back.
            srcPos += std::max(src[i], 0.0f);
            dstPos += std::max(dst[i], 0.0f);
        }
        return used;
    }

    // Tiles along one axis of a tiled cell, as a real number so that a huge or
    // non-finite ratio cannot overflow a conversion; the caller refuses counts
    // past the limits.
    double TileCount(float dst, float src, float threshold, bool adaptive)
    {
        const double ratio = double(dst) / double(src);
        if (!std::isfinite(ratio))
            return HUGE_VAL;
        if (adaptive)
        {
            double n = std::floor(ratio);
            if (ratio - n > double(src) * double(threshold))
                n += 1.0;
            return std::max(1.0, n);
        }
        // A cell 2.5 tiles long counts as 3, the last one partial.
        return std::ceil(ratio);
    }

    // The product is tested as a double, before a caller turns the counts into integers, and
    // HUGE_VAL on either axis fails it. The limit here is on tiles, so the four vertices of each
    // tile still have to be checked by the caller.
    bool TileCounts(const SlicedCell& c, float threshold, bool adaptive, double& nx, double& ny)
    {
        nx = TileCount(c.dstSize.x, c.srcSize.x, threshold, adaptive);
        ny = TileCount(c.dstSize.y, c.srcSize.y, threshold, adaptive);
        return nx * ny <= double(kMaxSlicedVertices);
    }

    // Covers the whole requested size with the whole sprite's texture rectangle, ignoring the
    // borders.
    void FallbackQuad(const SlicedMeshInput& in, const Vector2f& origin, SlicedMesh& out)
    {
        const Vector4f& uv = in.uvRect;
        const Vector2f& s = in.newSize;
        out.positions = { Vector3f(origin.x, origin.y, 0), Vector3f(origin.x, origin.y + s.y, 0), Vector3f(origin.x + s.x, origin.y + s.y, 0),
            Vector3f(origin.x + s.x, origin.y, 0) };
        out.uvs = { Vector2f(uv.x, uv.y), Vector2f(uv.x, uv.w), Vector2f(uv.z, uv.w), Vector2f(uv.z, uv.y) };
        out.indices = { 0, 1, 3, 1, 2, 3 };
    }
}

// Crosses the used columns with the used rows, so a collapsed column or row leaves no empty cells
// behind. A sprite without borders gives a single cell with index 4.
SlicedLayout ComputeSlicedLayout(const Vector4f& border, const Vector2f& origin, const Vector2f& newSize, const Vector2f& spriteSize)
{
    SlicedLayout layout;
    Span columns[3], rows[3];
    const int columnCount = AxisSpans(border.x, border.z, spriteSize.x, newSize.x, columns);
    const int rowCount = AxisSpans(border.y, border.w, spriteSize.y, newSize.y, rows);
    // A negative size mirrors the covered span about the pivot.
    const float mirrorX = newSize.x < 0.0f ? newSize.x : 0.0f;
    const float mirrorY = newSize.y < 0.0f ? newSize.y : 0.0f;
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
        {
            const Span& col = columns[c];
            const Span& row = rows[r];
            // With pivot 0.25 and width -4 the origin is 1, and the mirror's -4 makes the columns
            // run from -3 to 1, the reflection of the -1 to 3 that width 4 gives. The cells keep
            // their left-to-right order, so the covered range moves but the picture is not
            // flipped.
            layout.cells[layout.count++] = SlicedCell{ col.index + 3 * row.index, Vector2f(col.srcPos, row.srcPos), Vector2f(col.src, row.src),
                Vector2f(col.dstPos + origin.x + mirrorX, row.dstPos + origin.y + mirrorY), Vector2f(col.dst, row.dst) };
        }
    return layout;
}

// Adds one quad, four vertices and six indices, per cell, or per tile when tiled; nine sliced
// cells need 36 vertices and 54 indices. GenerateSlicedMesh reserves its arrays from these totals,
// so both must follow the same tile rules.
SlicedCounts CountSlicedVertices(float threshold, int drawMode, bool adaptive, const SlicedLayout& layout)
{
    SlicedCounts counts;
    for (int i = 0; i < layout.count; ++i)
    {
        uint64_t tiles = 1;
        if (drawMode == kSpriteDrawModeTiled)
        {
            double nx, ny;
            // The integer conversion below is defined only for counts in range, so a refused cell
            // returns totals just past both limits instead.
            if (!TileCounts(layout.cells[i], threshold, adaptive, nx, ny))
                return SlicedCounts{ kMaxSlicedVertices + 1, kMaxSlicedIndices + 1 };
            tiles = uint64_t(nx) * uint64_t(ny);
        }
        counts.vertices += 4 * tiles;
        counts.indices += 6 * tiles;
        // Tested after each cell, so the sums cannot build up to an overflow.
        if (counts.vertices > kMaxSlicedVertices)
            return SlicedCounts{ kMaxSlicedVertices + 1, kMaxSlicedIndices + 1 };
    }
    return counts;
}

bool GenerateSlicedMesh(const SlicedMeshInput& in, SlicedMesh& out)
{
    // The pivot is a fraction of the size: pivot 0.5 and width 4 put the left edge at -2 and the
    // pivot itself at 0.
    const Vector2f origin(-(in.pivot.x * in.newSize.x), -(in.pivot.y * in.newSize.y));
    const SlicedLayout layout = ComputeSlicedLayout(in.border, origin, in.newSize, in.spriteSize);
    // A size that is not a number covers nothing.
    const bool nan = std::isnan(in.newSize.x) || std::isnan(in.newSize.y);
    // Without the test for NaN the borders would still be drawn: AxisSpans leaves their scale at 1
    // for such a size, and their lengths stay positive.
    const SlicedCounts counts = nan ? SlicedCounts() : CountSlicedVertices(in.adaptiveModeThreshold, in.drawMode, in.adaptive, layout);
    out = SlicedMesh();
    if (counts.vertices == 0 || counts.indices == 0 || counts.vertices > kMaxSlicedVertices || counts.indices > kMaxSlicedIndices)
    {
        // Zero counts, as from a zero size, take the quad silently; only a layout past the limits
        // is reported.
        if (counts.vertices != 0 && counts.indices != 0)
            LogFormat(kLogModeError, 0, "Cannot generate 9 slice most likely because the size is too big. Requires %llu vertices and %llu indices",
                (unsigned long long)counts.vertices, (unsigned long long)counts.indices);
        FallbackQuad(in, origin, out);
        return false;
    }
    out.positions.reserve(size_t(counts.vertices));
    out.uvs.reserve(size_t(counts.vertices));
    out.indices.reserve(size_t(counts.indices));
    const Vector4f& uv = in.uvRect;
    for (int i = 0; i < layout.count; ++i)
    {
        const SlicedCell& c = layout.cells[i];
        double nx = 1.0, ny = 1.0;
        Vector2f t = c.dstSize;
        if (in.drawMode == kSpriteDrawModeTiled)
        {
            // The result can be ignored because CountSlicedVertices has already accepted the same
            // cells with the same settings.
            TileCounts(c, in.adaptiveModeThreshold, in.adaptive, nx, ny);
            // Adaptive tiles are resized to fill the cell exactly: two tiles in a cell of 2.5 are
            // 1.25 long each.
            if (in.adaptive)
                t = Vector2f(c.dstSize.x / float(nx), c.dstSize.y / float(ny));
            else
            {
                // Continuous tiling keeps the source size; the last tile is cut.
                nx = double(c.dstSize.x) / double(c.srcSize.x);
                ny = double(c.dstSize.y) / double(c.srcSize.y);
                t = c.srcSize;
            }
        }
        // The cell's corners as fractions of the sprite, mapped into uvRect: in a sprite 4 wide, a
        // cell starting at 1 begins a quarter of the way from uMin to uMax.
        const float uA = uv.x + c.srcPos.x / in.spriteSize.x * (uv.z - uv.x);
        const float vA = uv.y + c.srcPos.y / in.spriteSize.y * (uv.w - uv.y);
        const float uB = uv.x + (c.srcPos.x + c.srcSize.x) / in.spriteSize.x * (uv.z - uv.x);
        const float vB = uv.y + (c.srcPos.y + c.srcSize.y) / in.spriteSize.y * (uv.w - uv.y);
        const bool whole = in.drawMode != kSpriteDrawModeTiled || in.adaptive;
        // With ny at 2.5 rows 0, 1 and 2 run, which agrees with the rounded-up count the arrays
        // were reserved for.
        for (int r = 0; ny > double(r); ++r)
        {
            // The drawn share of the row's height: 0.5 for the last row when ny is 2.5. The
            // texture coordinate stops at the same share, so the last tile is cropped and not
            // squeezed.
            const float fy = whole || ny - r > 1.0 ? 1.0f : float(ny - r);
            const float vTop = vB * fy + vA * (1.0f - fy);
            for (int col = 0; nx > double(col); ++col)
            {
                const float fx = whole || nx - col > 1.0 ? 1.0f : float(nx - col);
                const float uRight = uB * fx + uA * (1.0f - fx);
                // The vertex limit allows at most 16383 quads, so the highest index is 65531 and
                // the casts below lose nothing.
                const uint16_t b = uint16_t(out.positions.size());
                const float x0 = c.dstPos.x + float(col) * t.x, x1 = c.dstPos.x + (float(col) + fx) * t.x;
                const float y0 = c.dstPos.y + float(r) * t.y, y1 = c.dstPos.y + (float(r) + fy) * t.y;
                out.positions.insert(out.positions.end(), { Vector3f(x0, y0, 0), Vector3f(x1, y0, 0), Vector3f(x1, y1, 0), Vector3f(x0, y1, 0) });
                out.uvs.insert(out.uvs.end(), { Vector2f(uA, vA), Vector2f(uRight, vA), Vector2f(uRight, vTop), Vector2f(uA, vTop) });
                out.indices.insert(out.indices.end(), { b, uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2) });
            }
        }
    }
    return true;
}

namespace
{
    // Slack in local units, so that rounding does not push a box edge lying on a border into the
    // neighbouring cell.
    constexpr float kClassifyTolerance = 1e-6f;

    // One drawn tile of a cell along an axis, with where the cell's source
    // copy starts inside it.
    struct AxisTile
    {
        float start, end;  // drawn, relative to the pivot
        float copyStart;   // the source cell's start, centred on the tile
    };

    // One used cell of an axis: its source span (relative to the pivot, as
    // drawn plainly) and its drawn tiles.
    struct AxisCell
    {
        float srcStart, srcEnd;
        float shrink; // the border scale: overhang past the sprite shrinks with it
        int index;
        std::vector<AxisTile> tiles;
    };

    // Spans and tile counts come from the same helpers as the mesh's, so a change to those rules
    // reaches the outline too.
    std::vector<AxisCell> AxisCells(float low, float high, float spriteSize, float pivot, float requested, int drawMode, bool adaptive,
        float threshold)
    {
        Span spans[3];
        const int used = AxisSpans(low, high, spriteSize, requested, spans);
        const float sum = low + high;
        const float shrink = sum > std::fabs(requested) ? std::fabs(requested) / sum : 1.0f;
        // The same origin and mirror shift as the mesh uses; the two must agree for the outline to
        // lie on the drawn sprite.
        const float origin = -(pivot * requested) + (requested < 0.0f ? requested : 0.0f);
        const float srcOrigin = -pivot * spriteSize;
        std::vector<AxisCell> cells;
        for (int i = 0; i < used; ++i)
        {
            const Span& s = spans[i];
            AxisCell cell{ srcOrigin + s.srcPos, srcOrigin + s.srcPos + s.src, s.index == 1 ? 1.0f : shrink, s.index, {} };
            const float start = origin + s.dstPos, end = start + s.dst;
            float tile = s.dst;
            double count = 1.0;
            if (drawMode == kSpriteDrawModeTiled)
            {
                count = TileCount(s.dst, s.src, threshold, adaptive);
                // Counts past the limit, HUGE_VAL included, become one, which keeps the loop below
                // and its list bounded.
                if (!(count <= double(kMaxSlicedVertices)))
                    count = 1.0;
                tile = adaptive ? s.dst / float(count) : s.src;
            }
            for (int k = 0; double(k) < count; ++k)
            {
                const float t0 = start + float(k) * tile;
                // The last partial tile ends at the cell's end. An adaptive tile 1.25 long over a
                // source of 1 starts its copy 0.125 in; a tile as long as its source starts it at
                // t0.
                cell.tiles.push_back(AxisTile{ t0, std::min(t0 + tile, end), t0 + 0.5f * (tile - s.src) });
            }
            cells.push_back(cell);
        }
        return cells;
    }

    // The cell a source coordinate lies in; a collapsed cell's neighbour
    // that is drawn stands in for it.
    const AxisCell* CellOf(const std::vector<AxisCell>& cells, float u)
    {
        const AxisCell* nearest = nullptr;
        float distance = HUGE_VALF;
        for (const AxisCell& c : cells)
        {
            // On an edge shared by two cells the earlier one wins.
            if (u >= c.srcStart - kClassifyTolerance && u <= c.srcEnd + kClassifyTolerance)
                return &c;
            const float d = std::min(std::fabs(u - c.srcStart), std::fabs(u - c.srcEnd));
            if (d < distance)
                distance = d, nearest = &c;
        }
        return nearest;
    }

    // A source coordinate placed in one tile of its cell: inside the tile on
    // the cell's inner sides; past the sprite's outer sides with its overhang.
    float PlaceInTile(const std::vector<AxisCell>& cells, const AxisCell& cell, const AxisTile& tile, float u)
    {
        // The outer cells are told by address, so the cell must be an element of the list and not
        // a copy.
        const bool first = &cell == &cells.front(), last = &cell == &cells.back();
        if (u < cell.srcStart && first)
            return tile.start + (u - cell.srcStart) * cell.shrink;
        // With a shrink of 0.5, a box edge 0.2 past the sprite lands 0.1 past the tile.
        if (u > cell.srcEnd && last)
            return tile.end + (u - cell.srcEnd) * cell.shrink;
        return std::clamp(tile.copyStart + (u - cell.srcStart), tile.start, tile.end);
    }

    // The low corner takes the first tile of its cell and the high corner the last, so one
    // rectangle spans the repeats between them. The cell is used unchecked, so the list must not
    // be empty.
    float PlaceCorner(const std::vector<AxisCell>& cells, float u, bool high)
    {
        const AxisCell* cell = CellOf(cells, u);
        return PlaceInTile(cells, *cell, high ? cell->tiles.back() : cell->tiles.front(), u);
    }

    // The drawn pieces of [u0, u1]: per tile, the part of the box in the
    // tile's cell, placed in the tile.
    std::vector<std::pair<float, float>> AxisPieces(const std::vector<AxisCell>& cells, float u0, float u1, float tolerance)
    {
        // Take a sprite 4 wide with borders of 1 and pivot 0, drawn 7 wide with continuous tiling.
        // Its middle, 1 to 3, is drawn at 1, 3 and 5 and cut at 6, so a box from 1.5 to 2.5 gives
        // 1.5 to 2.5, 3.5 to 4.5 and 5.5 to 6.
        std::vector<std::pair<float, float>> pieces;
        for (const AxisCell& cell : cells)
        {
            const bool first = &cell == &cells.front(), last = &cell == &cells.back();
            const float lo = first ? u0 : std::max(u0, cell.srcStart);
            const float hi = last ? u1 : std::min(u1, cell.srcEnd);
            if (!(hi > lo) || (!first && lo > cell.srcEnd) || (!last && hi < cell.srcStart))
                continue;
            for (const AxisTile& tile : cell.tiles)
            {
                const float a = PlaceInTile(cells, cell, tile, std::max(lo, first ? lo : cell.srcStart));
                const float b = PlaceInTile(cells, cell, tile, std::min(hi, last ? hi : cell.srcEnd));
                if (b - a > tolerance)
                    pieces.emplace_back(a, b);
            }
        }
        return pieces;
    }

    // Whether a box edge lies inside the middle cell of its axis.
    bool EdgeInMiddle(const std::vector<AxisCell>& cells, float u)
    {
        // A middle that is not drawn is absent from the list, and the answer is then false.
        for (const AxisCell& c : cells)
            if (c.index == 1 && c.srcEnd - c.srcStart > kClassifyTolerance && u > c.srcStart + kClassifyTolerance && u < c.srcEnd - kClassifyTolerance)
                return true;
        return false;
    }

    TiledColliderPath Rectangle(float x0, float y0, float x1, float y1)
    {
        return TiledColliderPath{ { Vector2f(x0, y0), Vector2f(x0, y1), Vector2f(x1, y1), Vector2f(x1, y0) } };
    }
}

std::vector<TiledColliderPath> GenerateTiledColliderShape(const SlicedMeshInput& in, const Vector2f& boxMin, const Vector2f& boxMax, float tolerance)
{
    const std::vector<AxisCell> columns = AxisCells(in.border.x, in.border.z, in.spriteSize.x, in.pivot.x, in.newSize.x, in.drawMode, in.adaptive,
        in.adaptiveModeThreshold);
    const std::vector<AxisCell> rows = AxisCells(in.border.y, in.border.w, in.spriteSize.y, in.pivot.y, in.newSize.y, in.drawMode, in.adaptive,
        in.adaptiveModeThreshold);
    std::vector<TiledColliderPath> paths;
    // A layout that covers nothing has no outline.
    if (columns.empty() || rows.empty() || !(boxMax.x > boxMin.x) || !(boxMax.y > boxMin.y))
        return paths;
    const bool cut = in.drawMode == kSpriteDrawModeTiled &&
        (EdgeInMiddle(columns, boxMin.x) || EdgeInMiddle(columns, boxMax.x) || EdgeInMiddle(rows, boxMin.y) || EdgeInMiddle(rows, boxMax.y));
    if (!cut)
    {
        const float x0 = PlaceCorner(columns, boxMin.x, false), x1 = PlaceCorner(columns, boxMax.x, true);
        const float y0 = PlaceCorner(rows, boxMin.y, false), y1 = PlaceCorner(rows, boxMax.y, true);
        if (x1 - x0 > tolerance && y1 - y0 > tolerance)
            paths.push_back(Rectangle(x0, y0, x1, y1));
        return paths;
    }
    const std::vector<std::pair<float, float>> xs = AxisPieces(columns, boxMin.x, boxMax.x, tolerance);
    const std::vector<std::pair<float, float>> ys = AxisPieces(rows, boxMin.y, boxMax.y, tolerance);
    // As many pieces as a drawable mesh has quads at most; a layout past that
    // is drawn as one stretched quad, and its outline is one rectangle.
    if (double(xs.size()) * double(ys.size()) > double(kMaxSlicedVertices / 4))
    {
        // A product above the limit means both lists have entries, so front and back exist.
        paths.push_back(Rectangle(xs.front().first, ys.front().first, xs.back().second, ys.back().second));
        return paths;
    }
    // Pairs each vertical piece with each horizontal one, lowest row first: two by three pieces
    // give six rectangles. An axis without pieces gives none.
    for (const auto& y : ys)
        for (const auto& x : xs)
            paths.push_back(Rectangle(x.first, y.first, x.second, y.second));
    return paths;
}
