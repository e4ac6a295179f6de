#pragma once

// From a canvas's render instructions to its batches: draw items, depths in a
// grid of cells, the sort and the merge into batches and draw calls. The
// algorithms here touch no object, so they run on job threads.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class ShaderPropertySheet;
class SharedMeshData;

namespace UI
{
enum
{
    kMaxSubDraws = 8,
    // Indices are 16-bit and count from their draw call's base vertex.
    kMaxDrawCallVertices = 65535,
};

// What a canvas keeps of one submesh of a renderer's mesh.
struct SubMeshRange
{
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// One sub-draw of one instruction.
struct DrawItem
{
    int32_t material = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Vector4f texelSize{ 0, 0, 0, 0 };
    SharedMeshData* mesh = nullptr;
    SubMeshRange subMesh;
    int32_t ordinal = 0;
    Matrix4x4f matrix;
    // (min x, min y, -max x, -max y) and (max x, max y, -min x, -min y).
    Vector4f overlapMin{ 0, 0, 0, 0 };
    Vector4f overlapMax{ 0, 0, 0, 0 };
    MinMaxAABB canvasBounds;
    Vector4f color{ 1, 1, 1, 1 };
    float groupAlpha = 1;
    Vector4f clipRect{ 0, 0, 0, 0 };
    bool alpha8 = false;
    bool rectClipping = false;
    bool nested = false;
    bool flat = true;
    bool cull = false;
    bool visible = true;
};

// Overlap vectors of a box in root-canvas space.
void ComputeOverlapVectors(const MinMaxAABB& bounds, Vector4f& overlapMin, Vector4f& overlapMax);
// Both ends of the box lie within 0.001 of the plane z = 0.
bool IsFlat(const MinMaxAABB& bounds);

struct SortKey
{
    int32_t ordinal;
    int32_t depth;
    int32_t material;
    int32_t texture;
    Vector4f texelSize;
};

// Whether a new item may share a depth with one already placed.
bool CanBatchWith(const DrawItem& placed, const DrawItem& item);

// Depths (barriers for items out of the plane, a grid of cells of size
// `cellSize` for flat ones), then the items sorted by depth, material,
// texture and hierarchy order into `out`. `depths`, when given, receives each
// item's depth by ordinal. `view`, when given, is what the screen can show,
// (min x, min y, max x, max y) in the items' space: the grid's cells cover no
// more, an item reaching past it taking the cells at its edge, so that no
// item's size (a scale of 1e20) makes a grid larger than the screen's.
void ComputeDepthsAndSort(const DrawItem* items, int count, float cellSize, DrawItem* out, std::vector<int32_t>* depths = nullptr,
    const Vector4f* view = nullptr);

// One item's geometry as the vertex writer needs it.
struct GeometryItem
{
    SharedMeshData* mesh = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f matrix;
    Vector4f color{ 1, 1, 1, 1 };
    uint32_t baseVertex = 0;
    bool drawn = false;
};

struct Batch
{
    uint8_t nested = 0;
    int32_t material = 0;
    int32_t firstDrawCall = 0;
    int32_t drawCallCount = 0;
};

struct BatchDrawCall
{
    ShaderPropertySheet* properties = nullptr;
    DrawBuffersRange range{};
    // Of its items (the same in all).
    int32_t texture = 0;
    bool rectClipping = false;
};

// A device buffer shared between a canvas and whoever draws from it.
struct SharedGfxBuffer
{
    GfxBuffer* buffer = nullptr;
    int refCount = 1;
};

struct CanvasBatchData
{
    std::vector<Batch> batches;
    std::vector<BatchDrawCall> drawCalls;
    int drawCallCount = 0;
    MinMaxAABB bounds;
    SharedGfxBuffer* vertexBuffer = nullptr;
    SharedGfxBuffer* indexBuffer = nullptr;
    uint32_t stride = 0;
    uint32_t channelMask = 0;
    VertexChannelLayout layout{};
    VertexDeclaration* declaration = nullptr;
    JobFence fence;
    uint32_t geometryJob = 0;
    bool hasGeometryJob = false;
};

// a × b.
inline Matrix4x4f MultiplyMatrices(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out *= b;
    return out;
}

// Tint of a regeneration: white with the canvas alpha as a byte (wrapping as a byte does).
Vector4f CanvasTint(float canvasAlpha);

// Merges sorted items into batches and draw calls and fills one geometry item
// per sorted item. `linear`: the colours are combined in linear space.
void BuildBatches(CanvasBatchData& data, const DrawItem* sorted, int count, const Vector4f& tint, bool linear, GeometryItem* geometry);

// sRGB to linear as the canvas converts colours (a plain 2.2 power above 1).
float CanvasGammaToLinear(float x);

// Frees every draw call's property sheet (the canvas's reference).
void ReleaseDrawCalls(CanvasBatchData& data);
// Drops one reference; the last one deletes the device buffer.
void ReleaseSharedGfxBuffer(SharedGfxBuffer*& buffer);
// Waits for the geometry job and gives both buffers back.
void ReleaseCanvasBuffers(CanvasBatchData& data);
} // namespace UI
