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

struct Renderer : Component
{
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
