/*
 * Turns a canvas's draw items into batches and draw calls in two stages. ComputeDepthsAndSort
 * gives items depths so that overlapping ones keep their order while compatible ones can share a
 * depth, then sorts by depth, material and texture. BuildBatches walks that sorted array, merges
 * neighbours and records where each item's vertices and indices go. Its runs are only as long as
 * the sort makes them, so the sort has to come first. Draw-call slots and their property sheets
 * survive between builds and are reused when nobody else holds them.
 */
#include "Runtime/UI/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/UI/UIShaderProperties.h"

namespace UI
{
// The negated halves let one vector carry both ends of the box. A box from (1, 2) to (3, 5) gives
// (1, 2, -3, -5) and (3, 5, -1, -2).
void ComputeOverlapVectors(const MinMaxAABB& b, Vector4f& overlapMin, Vector4f& overlapMax)
{
    overlapMin = Vector4f(b.m_Min.x, b.m_Min.y, -b.m_Max.x, -b.m_Max.y);
    overlapMax = Vector4f(b.m_Max.x, b.m_Max.y, -b.m_Min.x, -b.m_Min.y);
}

bool IsFlat(const MinMaxAABB& b)
{
    // A NaN z fails both comparisons, so such an item counts as not flat and becomes a barrier.
    return std::fabs(b.m_Min.z) <= 0.001f && std::fabs(b.m_Max.z) <= 0.001f;
}

namespace
{
    bool SameClipRect(const Vector4f& a, const Vector4f& b)
    {
        return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f && std::fabs(a.w - b.w) <= 1e-6f;
    }

    // Items that may go into one draw call: same material, textures and clipping.
    bool SameDrawState(const DrawItem& a, const DrawItem& b)
    {
        // The rectangles matter only when both items clip; leftover values in unclipped items do
        // not split a draw call.
        return a.material == b.material && a.rectClipping == b.rectClipping && a.texture == b.texture && a.alpha8 == b.alpha8 &&
            (!a.rectClipping || SameClipRect(a.clipRect, b.clipRect));
    }

    struct CellEntry
    {
        // Index into the array given to the grid, not DrawItem::ordinal.
        int32_t ordinal;
        // Relative to the grid's base; Insert adds the base only to the value it returns.
        int32_t depth;
        Vector4f overlapMax; // (max x, max y, -min x, -min y)
    };

    // Cells keyed by (x, y); each keeps what was placed in it.
    class DepthGrid
    {
    public:
        DepthGrid(const DrawItem* items, const Vector4f* view) : m_Items(items), m_View(view) {}

        void Clear(int baseDepth)
        {
            m_Cells.clear();
            m_Base = baseDepth;
        }

        // Finds the item's depth over the cells it touches, then enters it in those cells with
        // that one depth. The two passes stay apart because the highest answer is known only after
        // the last cell.
        int Insert(const DrawItem& item, int ordinal, float a)
        {
            // Cell range of the item's rectangle, within the view; the overlap
            // tests below still take the whole rectangle.
            float minX = item.overlapMin.x, minY = item.overlapMin.y, maxX = item.overlapMax.x, maxY = item.overlapMax.y;
            if (m_View != nullptr)
            {
                // std::clamp needs low <= high, so the view's minimum must not exceed its maximum.
                minX = std::clamp(minX, m_View->x, m_View->z);
                maxX = std::clamp(maxX, m_View->x, m_View->z);
                minY = std::clamp(minY, m_View->y, m_View->w);
                maxY = std::clamp(maxY, m_View->y, m_View->w);
            }
            // The range is half-open at the far edge: with cells of 10, a span from 5 to 20 takes
            // cells 0 and 1, not 2.
            const int x0 = CellIndex(std::floor(minX / a));
            const int y0 = CellIndex(std::floor(minY / a));
            // An item squeezed onto the view's edge still takes that edge's cell.
            const int x1 = m_View != nullptr ? std::max(x0, CellIndex(std::ceil(maxX / a)) - 1) : CellIndex(std::ceil(maxX / a)) - 1;
            const int y1 = m_View != nullptr ? std::max(y0, CellIndex(std::ceil(maxY / a)) - 1) : CellIndex(std::ceil(maxY / a)) - 1;
            int d = 0;
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    d = std::max(d, CellDepth(m_Cells[{ x, y }], item));
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    m_Cells[{ x, y }].push_back(CellEntry{ ordinal, d, item.overlapMax });
            return d + m_Base;
        }

    private:
        // A cell's index, held within a range a grid can walk: the cell size
        // follows the items' extent, so only a value that is no number or far
        // out of the canvas gets here held.
        static int CellIndex(float v)
        {
            // Converting a float beyond int's range is undefined, and a huge range would make the
            // cell loops endless in practice. 1e9 is held at 4096; NaN is caught separately
            // because clamp passes it through.
            constexpr float kFarthest = 1 << 12;
            return std::isnan(v) ? 0 : int(std::clamp(v, -kFarthest, kFarthest));
        }

        // Only the highest overlapped depth decides. The item may share it if it can batch with
        // the overlapped entries there, otherwise it goes one above. Over an incompatible entry at
        // depth 1 and a compatible one at 2 it gets 2; a further incompatible entry at 2 makes it
        // 3.
        int CellDepth(const std::vector<CellEntry>& cell, const DrawItem& item) const
        {
            int g = -1;
            bool batchable = true;
            for (const CellEntry& e : cell)
            {
                // Strict overlap: touching edges do not count.
                const bool overlaps = item.overlapMax.x > -e.overlapMax.z && item.overlapMax.y > -e.overlapMax.w &&
                    item.overlapMin.x < e.overlapMax.x && item.overlapMin.y < e.overlapMax.y;
                if (!overlaps)
                    continue;
                const bool canBatch = CanBatchWith(m_Items[e.ordinal], item);
                if (e.depth > g)
                {
                    g = e.depth;
                    batchable = canBatch;
                }
                else if (e.depth == g)
                    batchable = batchable && canBatch;
            }
            // Nothing overlapped here, so the item can drop to the grid's lowest depth.
            if (g < 0)
                return 0;
            return batchable ? g : g + 1;
        }

        const DrawItem* m_Items;
        const Vector4f* m_View;
        std::map<std::pair<int, int>, std::vector<CellEntry>> m_Cells;
        int m_Base = 0;
    };
}

bool CanBatchWith(const DrawItem& placed, const DrawItem& item)
{
    if (&placed == &item)
        return true;
    // Only the new item is tested for flat and nested, because the grid never takes in items that
    // are not flat or are nested.
    return item.flat && !item.nested && SameDrawState(placed, item);
}

// `out` must not overlap `items`: it is written while the input is still being read. Both need
// room for `count` entries; a negative count is treated as zero.
void ComputeDepthsAndSort(const DrawItem* items, int count, float cellSize, DrawItem* out, std::vector<int32_t>* depths, const Vector4f* view)
{
    std::vector<SortKey> keys(size_t(std::max(count, 0)));
    DepthGrid grid(items, view);
    // The grid divides by this value, so it is kept finite and at least 1.
    const float a = std::isfinite(cellSize) ? std::max(cellSize, 1.0f) : 1.0f;
    int m = 0;
    for (int i = 0; i < count;)
    {
        const DrawItem& item = items[i];
        if (item.flat && !item.nested)
        {
            const int d = grid.Insert(item, i, a);
            m = std::max(m, d);
            keys[size_t(i)] = SortKey{ i, d, item.material, item.texture, item.texelSize };
            ++i;
            continue;
        }
        // A barrier: everything before lies below, everything after above.
        while (i < count && (!items[i].flat || items[i].nested))
        {
            // Each barrier gets a depth of its own, so two in a row keep their order and are not
            // regrouped by material.
            ++m;
            keys[size_t(i)] = SortKey{ i, m, items[i].material, items[i].texture, items[i].texelSize };
            ++i;
        }
        if (i < count)
        {
            // Flat items after the barriers start from an empty grid one depth higher. With flat
            // items at 0 and two barriers at 1 and 2, the next flat item starts at 3.
            ++m;
            grid.Clear(m);
        }
    }
    std::sort(keys.begin(), keys.end(), [](const SortKey& p, const SortKey& q) {
        if (p.depth != q.depth)
            return p.depth < q.depth;
        if (p.material != q.material)
            return p.material < q.material;
        // Compared as unsigned, so negative texture ids come after positive ones.
        if (p.texture != q.texture)
            return uint32_t(p.texture) < uint32_t(q.texture);
        // The position in the input settles ties. std::sort is not stable, and without this equal
        // items could change places between runs.
        return p.ordinal < q.ordinal;
    });
    if (depths)
        depths->assign(size_t(std::max(count, 0)), 0);
    for (int i = 0; i < count; ++i)
    {
        out[i] = items[keys[size_t(i)].ordinal];
        // Written back by input position, so the caller can look up a depth without knowing the
        // sorted order.
        if (depths)
            (*depths)[size_t(keys[size_t(i)].ordinal)] = keys[size_t(i)].depth;
    }
}

float CanvasGammaToLinear(float x)
{
    // Negative values take this straight segment too, which keeps them away from pow.
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    // Exactly 1 is returned as it is, so white stays white without rounding from pow.
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

Vector4f CanvasTint(float canvasAlpha)
{
    // Rounds to the nearest byte, then keeps eight bits: 0.5 gives 128, while 1.01 gives 258,
    // which wraps to 2.
    const int byte = int(std::floor(canvasAlpha * 255.0f + 0.5f)) & 0xFF;
    return Vector4f(1, 1, 1, float(byte) / 255.0f);
}

void ReleaseDrawCalls(CanvasBatchData& data)
{
    // Walks the slots past drawCallCount as well, since a smaller build leaves sheets from a
    // larger one there.
    for (BatchDrawCall& call : data.drawCalls)
        if (call.properties)
        {
            call.properties->Release();
            call.properties = nullptr;
        }
    data.drawCalls.clear();
    data.drawCallCount = 0;
}

namespace
{
    // The sheet of a draw-call slot, reused while only the canvas holds it.
    ShaderPropertySheet& TakeSheet(BatchDrawCall& call)
    {
        // A count other than 1 means a renderer or node still uses the sheet. The slot lets go and
        // takes a new one, so refilling does not change what they are about to draw.
        if (call.properties && call.properties->RefCount() != 1)
        {
            call.properties->Release();
            call.properties = nullptr;
        }
        if (!call.properties)
            call.properties = new ShaderPropertySheet();
        call.properties->Clear(true);
        return *call.properties;
    }

    void FillSheet(ShaderPropertySheet& sheet, const DrawItem& item)
    {
        const UIShaderProperties& p = GetUIShaderProperties();
        const float inf = std::numeric_limits<float>::infinity();
        sheet.SetTextureWithID(p.mainTex, item.texture, 2, 0);
        const float texel[4] = { item.texelSize.x, item.texelSize.y, item.texelSize.z, item.texelSize.w };
        sheet.SetVector(p.mainTexTexelSize, texel);
        sheet.SetTextureWithID(p.alphaTex, item.alphaTexture, 2, 0);
        // Adds 1 to red, green and blue for an alpha-only texture and leaves its alpha alone.
        const float add[4] = { item.alpha8 ? 1.0f : 0.0f, item.alpha8 ? 1.0f : 0.0f, item.alpha8 ? 1.0f : 0.0f, 0.0f };
        sheet.SetVector(p.textureSampleAdd, add);
        sheet.SetFloat(p.useClipRect, item.rectClipping ? 1.0f : 0.0f);
        // clipRect holds a corner and a size, the shader gets two corners: (10, 20, 100, 50)
        // becomes (10, 20, 110, 70). Unclipped items get infinite limits.
        const float clip[4] = { item.rectClipping ? item.clipRect.x : -inf, item.rectClipping ? item.clipRect.y : -inf,
            item.rectClipping ? item.clipRect.x + item.clipRect.z : inf, item.rectClipping ? item.clipRect.y + item.clipRect.w : inf };
        sheet.SetVector(p.clipRect, clip);
    }

    Vector4f ItemColor(const Vector4f& tint, const DrawItem& item, bool linear)
    {
        Vector4f c(tint.x * item.color.x, tint.y * item.color.y, tint.z * item.color.z, tint.w * item.color.w * item.groupAlpha);
        if (linear)
        {
            // Each factor is converted before multiplying, so 0.5 under a white tint becomes about
            // 0.214. Alpha stays the plain product in both modes.
            c.x = CanvasGammaToLinear(tint.x) * CanvasGammaToLinear(item.color.x);
            c.y = CanvasGammaToLinear(tint.y) * CanvasGammaToLinear(item.color.y);
            c.z = CanvasGammaToLinear(tint.z) * CanvasGammaToLinear(item.color.z);
        }
        return c;
    }
}

// `geometry` needs `count` entries, and entry i belongs to sorted[i]. Vertex and index totals run
// on across batches, because the whole canvas shares one pair of buffers.
void BuildBatches(CanvasBatchData& data, const DrawItem* sorted, int count, const Vector4f& tint, bool linear, GeometryItem* geometry)
{
    uint32_t V = 0, I = 0;
    MinMaxAABB bounds;
    data.batches.clear();
    // Only the count is reset; the slots stay so that TakeSheet can reuse their sheets.
    data.drawCallCount = 0;
    for (int i = 0; i < count;)
    {
        const DrawItem& first = sorted[i];
        Batch batch;
        if (first.nested)
        {
            // The marker holds the nested canvas's place in the draw order for AddBatchesToCamera.
            // Its geometry entry is reset, so it adds no vertices and `drawn` stays false.
            batch.nested = 1;
            geometry[i] = GeometryItem();
            data.batches.push_back(batch);
            ++i;
            continue;
        }
        batch.material = first.material;
        batch.firstDrawCall = data.drawCallCount;
        while (i < count && !sorted[i].nested && sorted[i].material == batch.material)
        {
            // The vector has to grow before the reference to the slot is taken, since growing may
            // move the elements.
            if (size_t(data.drawCallCount) == data.drawCalls.size())
                data.drawCalls.emplace_back();
            BatchDrawCall& call = data.drawCalls[size_t(data.drawCallCount++)];
            const DrawItem& head = sorted[i];
            FillSheet(TakeSheet(call), head);
            call.texture = head.texture;
            call.rectClipping = head.rectClipping;
            const uint32_t startV = V, startI = I;
            while (i < count && !sorted[i].nested && SameDrawState(sorted[i], head))
            {
                // Items of 40000 and 30000 vertices would reach 70000, so the second opens another
                // draw call within the same batch.
                const DrawItem& item = sorted[i];
                // A draw call's indices are 16-bit from its base vertex. An item
                // that alone exceeds that never reaches here (refused earlier);
                // this check keeps even such an item from looping forever.
                if (V - startV + item.subMesh.vertexCount > kMaxDrawCallVertices && V != startV)
                    break;
                GeometryItem& g = geometry[i];
                g.mesh = item.mesh;
                g.firstVertex = item.subMesh.firstVertex;
                g.vertexCount = item.subMesh.vertexCount;
                g.firstIndexByte = item.subMesh.firstIndexByte;
                g.indexCount = item.subMesh.indexCount;
                g.matrix = item.matrix;
                // The base vertex of the draw call, not of the item; items merged into one call
                // share it.
                g.baseVertex = startV;
                g.color = ItemColor(tint, item, linear);
                g.drawn = true;
                V += item.subMesh.vertexCount;
                I += item.subMesh.indexCount;
                bounds.Encapsulate(item.canvasBounds.m_Min);
                bounds.Encapsulate(item.canvasBounds.m_Max);
                ++i;
            }
            // The start is in bytes, two per 16-bit index. After two quads of 4 vertices and 6
            // indices, the next call starts at byte 24 with base vertex 8.
            call.range = DrawBuffersRange{ kPrimitiveTriangles, int32_t(2 * startI), int32_t(I - startI), int32_t(startV), 0,
                int32_t(V - startV), 1, 0 };
        }
        batch.drawCallCount = data.drawCallCount - batch.firstDrawCall;
        data.batches.push_back(batch);
    }
    data.bounds = bounds;
}
} // namespace UI
