#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector.h"

enum SpriteDrawMode
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

// One of at most nine cells of a 9-slice layout; row 0 is the bottom row.
struct SlicedCell
{
    int32_t cellIndex;
    Vector2f srcPos;  // in the sprite, local units from its lower-left corner
    Vector2f srcSize;
    Vector2f dstPos;  // in the generated mesh, relative to the pivot
    Vector2f dstSize;
};

struct SlicedLayout
{
    SlicedCell cells[9];
    int count = 0;
};

// `border` is left, bottom, right, top in local units.
SlicedLayout ComputeSlicedLayout(const Vector4f& border, const Vector2f& origin, const Vector2f& newSize, const Vector2f& spriteSize);

// Whole counts, or above the 16-bit limits when they do not fit (never an
// undefined conversion, whatever the sizes).
struct SlicedCounts
{
    uint64_t vertices = 0;
    uint64_t indices = 0;
};
SlicedCounts CountSlicedVertices(float threshold, int drawMode, bool adaptive, const SlicedLayout& layout);

constexpr uint64_t kMaxSlicedVertices = 65534;
constexpr uint64_t kMaxSlicedIndices = 196604;

struct SlicedMeshInput
{
    Vector4f border;      // local units
    Vector2f pivot;       // normalised
    Vector2f spriteSize;  // local units
    Vector2f newSize;
    int drawMode = kSpriteDrawModeSliced;
    bool adaptive = false;
    float adaptiveModeThreshold = 0.5f;
    Vector4f uvRect;      // uMin, vMin, uMax, vMax of the whole sprite
};

struct SlicedMesh
{
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
};

// Fills `out` with the sliced or tiled mesh. False when the counts are zero or
// past the 16-bit limits: `out` is then one stretched quad of the requested size
// (with a message when the layout was too big).
bool GenerateSlicedMesh(const SlicedMeshInput& input, SlicedMesh& out);

// The outline a 2D box collider takes over a sliced or tiled sprite: the box
// (its lower-left and upper-right corners in the sprite's own space, as the
// sprite is drawn plainly, relative to the pivot) placed into the drawn
// layout. Each part of the box keeps its place in its cell, the cell's copy
// centred on each tile it is drawn in, parts outside the sprite keep their
// overhang (shrunk with the borders). One rectangle when sliced or when no box
// edge lies in the middle column or row; else one per tile the box covers,
// cut at the box's edges. Rectangles thinner than `tolerance` are dropped.
// Each path is min, (min.x, max.y), max, (max.x, min.y).
struct TiledColliderPath
{
    Vector2f points[4];
};
std::vector<TiledColliderPath> GenerateTiledColliderShape(const SlicedMeshInput& tiling, const Vector2f& boxMin, const Vector2f& boxMax,
    float tolerance);
