#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Vector.h"

struct SpriteRect
{
    float x, y, width, height;
};

// Why a sprite cannot be made from `rect` of a width × height texture at
// `pixelsPerUnit`, in the script call's words; empty when it can.
std::string SpriteCreateRefusal(const SpriteRect& rect, int textureWidth, int textureHeight, float pixelsPerUnit);

struct SpritePixelBounds
{
    bool outside;
    int x0, y0, x1, y1;
};
SpritePixelBounds GetSpritePixelBounds(int textureWidth, int textureHeight, const SpriteRect& rect);

struct SpriteOutlineMeshData
{
    std::vector<Vector3f> positions; // local units from the pivot
    std::vector<uint16_t> indices;
    float bounds[4];                 // of the shape, grid pixels: x, y, width, height
};

// Outline paths in sprite pixels about the sprite's centre.
typedef std::vector<std::vector<Vector2f>> SpriteOutlinePaths;

// The tight mesh of the opaque pixels of `rect` in an RGBA texture (rows bottom
// first). False, with `out` unchanged, when the rectangle lies outside the
// texture or no triangle results. Non-empty `outlines` are the shape itself
// (no pixel is read, `rgba` may be null); an empty list receives the traced paths.
bool GenerateSpriteOutlineMesh(const uint8_t* rgba, int textureWidth, int textureHeight, const SpriteRect& rect, const Vector2f& offset,
    uint32_t extrude, bool isPolygon, float pixelsToUnits, float detail, SpriteOutlineMeshData& out, SpriteOutlinePaths* outlines = nullptr);
