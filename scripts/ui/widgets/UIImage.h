// Image: a sprite drawn stretched, nine-sliced, tiled or partly filled, with
// layout sizes from the sprite and alpha hit testing. The geometry builders
// work on plain facts about the sprite and the rect, so they can be checked alone.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineSprites.h"
#include "scripts/ui/graphics/UIMasking.h"

namespace VororEngine::UI
{
enum ImageDrawMode : int32_t
{
    kStretch = 0,
    kNineSlice = 1,
    kTiling = 2,
    kPartialFill = 3
};

enum FillShape : int32_t
{
    kFillHorizontal = 0,
    kFillVertical = 1,
    kSweep90 = 2,
    kSweep180 = 3,
    kSweep360 = 4
};

// What the builders need to know of the shown sprite (zeros without one).
struct SpriteFacts
{
    bool present;
    Vector2 size;   // the sprite rect's size in pixels
    Vector4 border; // left, bottom, right, top (pixels)
    Vector4 padding;
    Vector4 outerUV; // left, bottom, right, top
    Vector4 innerUV;
    bool packed;
    bool repeats; // its texture's wrap mode is repeat
    bool HasBorder() const { return border.x != 0 || border.y != 0 || border.z != 0 || border.w != 0; }
};

// What they need to know of the image.
struct ImageShape
{
    Rect rect;      // pixel-snapped
    Rect unsnapped; // the rect transform's own rect
    Vector2 pivot;
    float pixelScale; // sprite pixels per unit ÷ reference pixels per unit
    Color32 color;
    bool keepAspect;
    bool drawCentre;
    int32_t fillShape;
    float fillFraction;
    bool clockwise;
    int32_t fillStart;
};

// The tile counts of a tiled image, capped to what one mesh holds.
struct TileCounts
{
    int32_t nx, ny;
    float tw, th;
    bool capped; // too many tiles: the counts were reduced (the caller logs once)
};
TileCounts CountTiles(float spanX, float spanY, float tw, float th, bool border, bool drawCentre);

Vector4 ComputeDrawRect(const SpriteFacts& s, const ImageShape& g, bool keepAspect);
Vector4 FitBorders(Vector4 border, Rect rect, Rect unsnapped);
void BuildStretched(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g, bool keepAspect);
void BuildNineSlice(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g);
// Returns whether the tile count was capped.
bool BuildTiling(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g);
void BuildPartialFill(VertexHelper* vh, const SpriteFacts& s, const ImageShape& g);
bool SweepCut(Vector3* positions, Vector3* uvs, float fill, bool invert, int32_t corner);

struct Image : MaskAwareGraphic
{
    Sprite* m_Frame;
    Sprite* m_SpriteOverride;
    int32_t m_DrawMode;
    bool m_KeepAspect;
    bool m_DrawCentre;
    int32_t m_FillShape;
    float m_FillFraction;
    bool m_SweepClockwise;
    int32_t m_FillStart;
    float m_AlphaHitThreshold;

    static Material* s_Etc1DefaultMaterial;

    void Constructor();
    Sprite* get_sprite() { return m_Frame; }
    void set_sprite(Sprite* s);
    Sprite* get_spriteOverride() { return get_shownSprite(); }
    void set_spriteOverride(Sprite* s);
    Sprite* get_shownSprite();
    int32_t get_drawMode() { return m_DrawMode; }
    void set_drawMode(int32_t v);
    bool get_keepAspect() { return m_KeepAspect; }
    void set_keepAspect(bool v);
    bool get_drawCentre() { return m_DrawCentre; }
    void set_drawCentre(bool v);
    int32_t get_fillShape() { return m_FillShape; }
    void set_fillShape(int32_t v);
    float get_fillFraction() { return m_FillFraction; }
    void set_fillFraction(float v);
    bool get_sweepClockwise() { return m_SweepClockwise; }
    void set_sweepClockwise(bool v);
    int32_t get_fillStart() { return m_FillStart; }
    void set_fillStart(int32_t v);
    float get_alphaHitTestMinimumThreshold() { return m_AlphaHitThreshold; }
    void set_alphaHitTestMinimumThreshold(float v) { m_AlphaHitThreshold = v; }
    float get_eventAlphaThreshold() { return 1 - m_AlphaHitThreshold; }
    void set_eventAlphaThreshold(float v) { m_AlphaHitThreshold = 1 - v; }
    static Material* get_etc1DefaultMaterial();
    bool get_hasSliceBorder();
    float get_spritePixelScale();

    Texture* get_drawTexture();
    Material* get_baseMaterial();
    void set_baseMaterial(Material* m) { Graphic::set_baseMaterial(m); }
    void PushMaterial();
    void SizeToContent();
    void OnPopulateMesh(VertexHelper* vh);
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();

    void ComputeHorizontalSizes() {}
    void ComputeVerticalSizes() {}
    float get_minimumWidth() { return 0; }
    float get_desiredWidth() { return DesiredSize(0); }
    float get_growWidth() { return -1; }
    float get_minimumHeight() { return 0; }
    float get_desiredHeight() { return DesiredSize(1); }
    float get_growHeight() { return -1; }
    int32_t get_sizePriority() { return 0; }
    bool AcceptsRaycastAt(Vector2 screenPoint, Camera* camera);

    SpriteFacts Facts();
    ImageShape Shape();

private:
    float DesiredSize(int32_t axis);
};

// The point on the rect transform's plane under a screen point, in its local
// space; false when the ray runs along the plane.
bool ScreenPointToLocalPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera, Vector2& local);

void DefineImage(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
