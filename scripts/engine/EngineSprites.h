// Sprites and sprite renderers of the script API, thin layers over their engine calls.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineTextures.h"

namespace VororEngine
{
struct Sprite : Object
{
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType, Vector4 border);
    // 100 pixels a unit, no extrusion, a tight mesh, no borders.
    static Sprite* CreateSimple(Texture2D* texture, Rect rect, Vector2 pivot);
    Bounds get_bounds();
    Rect get_rect();
    float get_pixelsPerUnit();
    Texture2D* get_texture();
    Texture2D* get_associatedAlphaSplitTexture();
    Rect get_textureRect();
    bool get_packed();
    Vector4 get_border();
};

struct Material;

// The base of every renderer: switched on and off, its first material (shared
// or its own copy) and its sorting.
struct Renderer : Component
{
    void set_enabled(bool value);
    // The renderer's own copy of its first material, made on first use.
    Material* get_material();
    // The first material; null when the renderer has none.
    Material* get_sharedMaterial();
    void set_sharedMaterial(Material* value);
    int32_t get_sortingLayerID();
    // Kept as a signed 16-bit value.
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
};

struct SpriteRenderer : Renderer
{
    Sprite* get_sprite();
    void set_sprite(Sprite* sprite);
    Color get_color();
    void set_color(Color color);
};

namespace Sprites
{
struct DataUtility : ScriptRuntime::Object
{
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    static Vector4 GetPadding(Sprite* sprite);
    static Vector2 GetMinSize(Sprite* sprite);
};
} // namespace Sprites
} // namespace VororEngine
