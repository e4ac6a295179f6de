/*
 * Gives scripts their sprites, sprite renderers and sprite texture coordinates, and registers
 * these types with the script runtime. The wrappers keep no state: each hands its arguments to an
 * engine call, CreateSimple by way of Create. Structures cross that border by address, inputs as
 * the wrapper's own copies and results through a local that is then returned, while numbers, flags
 * and object pointers pass directly. DefineSprites binds the wrappers to the names scripts use, so
 * a new method needs both a wrapper and an entry there.
 */
#include "scripts/engine/EngineSprites.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineMaterials.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
constexpr int32_t kTightMesh = 1;
}

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType, Vector4 border)
{
    // The structures arrive by value, so these addresses point at copies on this frame and hold
    // only until the call returns. The cast to Sprite is unchecked.
    return static_cast<Sprite*>(EngineCall::Sprite_INTERNAL_CALL_Create(texture, &rect, &pivot, pixelsPerUnit, extrude, meshType, &border));
}
Sprite* Sprite::CreateSimple(Texture2D* texture, Rect rect, Vector2 pivot)
{
    // At 100 pixels a unit, a rect of 200 by 50 pixels makes a sprite of 2 by 0.5 units.
    return Create(texture, rect, pivot, 100.0f, 0, kTightMesh, Vector4{ 0, 0, 0, 0 });
}
Bounds Sprite::get_bounds()
{
    // Zeroed first, so the result is defined even if the call writes nothing; the other structure
    // getters do the same.
    Bounds b{};
    EngineCall::Sprite_INTERNAL_get_bounds(this, &b);
    return b;
}
Rect Sprite::get_rect()
{
    Rect r{};
    EngineCall::Sprite_INTERNAL_get_rect(this, &r);
    return r;
}
float Sprite::get_pixelsPerUnit() { return EngineCall::Sprite_get_pixelsPerUnit(this); }
Texture2D* Sprite::get_texture() { return static_cast<Texture2D*>(EngineCall::Sprite_get_texture(this)); }
Texture2D* Sprite::get_associatedAlphaSplitTexture() { return static_cast<Texture2D*>(EngineCall::Sprite_get_associatedAlphaSplitTexture(this)); }
Rect Sprite::get_textureRect()
{
    Rect r{};
    EngineCall::Sprite_INTERNAL_get_textureRect(this, &r);
    return r;
}
bool Sprite::get_packed() { return EngineCall::Sprite_get_packed(this); }
Vector4 Sprite::get_border()
{
    Vector4 v{};
    EngineCall::Sprite_INTERNAL_get_border(this, &v);
    return v;
}

Sprite* SpriteRenderer::get_sprite() { return static_cast<Sprite*>(EngineCall::SpriteRenderer_GetSprite_INTERNAL(this)); }
void SpriteRenderer::set_sprite(Sprite* sprite) { EngineCall::SpriteRenderer_SetSprite_INTERNAL(this, sprite); }
Color SpriteRenderer::get_color()
{
    Color c{};
    EngineCall::SpriteRenderer_INTERNAL_get_color(this, &c);
    return c;
}
void SpriteRenderer::set_color(Color color) { EngineCall::SpriteRenderer_INTERNAL_set_color(this, &color); }

namespace Sprites
{
Vector4 DataUtility::GetInnerUV(Sprite* sprite)
{
    // The sprite is passed on as it came; no null test is made on this side.
    Vector4 v{};
    EngineCall::Sprites_DataUtility_INTERNAL_CALL_GetInnerUV(sprite, &v);
    return v;
}
Vector4 DataUtility::GetOuterUV(Sprite* sprite)
{
    Vector4 v{};
    EngineCall::Sprites_DataUtility_INTERNAL_CALL_GetOuterUV(sprite, &v);
    return v;
}
Vector4 DataUtility::GetPadding(Sprite* sprite)
{
    Vector4 v{};
    EngineCall::Sprites_DataUtility_INTERNAL_CALL_GetPadding(sprite, &v);
    return v;
}
Vector2 DataUtility::GetMinSize(Sprite* sprite)
{
    // The call writes through this pointer, so the local must have the type the call fills: two
    // floats here, four in the calls above.
    Vector2 v{};
    EngineCall::Sprites_DataUtility_Internal_GetMinSize(sprite, &v);
    return v;
}
} // namespace Sprites

void DefineSprites(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    // Both creators are registered as "Create", an overload pair told apart by seven or three
    // parameters. The names in braces follow the order of the C++ parameters, one for each.
    m.DefineClass<Sprite>(ns, "Sprite")
        .Parent<Object>()
        .Method<&Sprite::Create>("Create", {"texture", "rect", "pivot", "pixelsPerUnit", "extrude", "meshType", "border"})
        .Method<&Sprite::CreateSimple>("Create", {"texture", "rect", "pivot"})
        .Method<&Sprite::get_bounds>("get_bounds")
        .Method<&Sprite::get_rect>("get_rect")
        .Method<&Sprite::get_pixelsPerUnit>("get_pixelsPerUnit")
        .Method<&Sprite::get_texture>("get_texture")
        .Method<&Sprite::get_associatedAlphaSplitTexture>("get_associatedAlphaSplitTexture")
        .Method<&Sprite::get_textureRect>("get_textureRect")
        .Method<&Sprite::get_packed>("get_packed")
        .Method<&Sprite::get_border>("get_border");
    // Registered ahead of SpriteRenderer, which names it as its parent.
    m.DefineClass<Renderer>(ns, "Renderer")
        .Parent<Component>()
        .Method<&Renderer::set_enabled>("set_enabled", {"value"})
        .Method<&Renderer::get_material>("get_material")
        .Method<&Renderer::get_sharedMaterial>("get_sharedMaterial")
        .Method<&Renderer::set_sharedMaterial>("set_sharedMaterial", {"value"})
        .Method<&Renderer::get_sortingLayerID>("get_sortingLayerID")
        .Method<&Renderer::get_sortingOrder>("get_sortingOrder")
        .Method<&Renderer::set_sortingOrder>("set_sortingOrder", {"value"});
    m.DefineClass<SpriteRenderer>(ns, "SpriteRenderer")
        .Parent<Renderer>()
        .Method<&SpriteRenderer::get_sprite>("get_sprite")
        .Method<&SpriteRenderer::set_sprite>("set_sprite", {"value"})
        .Method<&SpriteRenderer::get_color>("get_color")
        .Method<&SpriteRenderer::set_color>("set_color", {"value"});
    // Its methods are static, so the sprite is an ordinary named parameter. The namespace is
    // written out because it differs from the one in ns.
    m.DefineClass<Sprites::DataUtility>("VororEngine.Sprites", "DataUtility")
        .Method<&Sprites::DataUtility::GetInnerUV>("GetInnerUV", {"sprite"})
        .Method<&Sprites::DataUtility::GetOuterUV>("GetOuterUV", {"sprite"})
        .Method<&Sprites::DataUtility::GetPadding>("GetPadding", {"sprite"})
        .Method<&Sprites::DataUtility::GetMinSize>("GetMinSize", {"sprite"});
}
} // namespace VororEngine
