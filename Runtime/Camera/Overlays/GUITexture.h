#pragma once

#include <cstdint>
#include "Runtime/Math/Rect.h"

class Camera;
class Material;
class Texture;
namespace ShaderFX { struct ShaderPassState; }

struct GUITextureVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "24-byte GUI texture vertices");

// The rectangle's pixel edges, each rounded to the nearest integer (halves up).
struct GUITextureEdges
{
    float left, right, top, bottom;
};
GUITextureEdges GetGUITextureEdges(const Rectf& screenRect);

// Draws a texture into a pixel rectangle of the current target, as a nine-slice
// when a border is set; material null for the built-in GUI texture material,
// pass -1 for every pass. The number of passes drawn.
int DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top, int bottom,
    uint32_t color, float borderScale, Material* material, int pass);
int DrawGUITexture(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material, int pass);
int DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom, uint32_t color, Material* material,
    int pass);

// The vertices and indices of the quad (4, 6) or nine-slice (16, 54).
int BuildGUITextureGeometry(const GUITextureEdges& e, float uStart, float uEnd, float vStart, float vEnd, int left, int right, int top,
    int bottom, float texelX, float texelY, float borderScale, uint32_t color, GUITextureVertex* vertices, uint16_t* indices,
    int& indexCount);
