// Bindings of sprites and sprite renderers: creation with its refusals, the
// sprite's rectangles, bounds and UV utilities, the renderer's sprite and colour.
#include <cstring>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Sprites/SpriteOutlineMesh.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
using Binding::ScriptObjectOf;
typedef ScriptRuntime::Object ScriptObject;

// Each sprite binding resolves its receiver through this helper, so the lines after it can use the
// reference without a null test of their own.
Sprite& SpriteOrRaise(const ScriptObject* self) { return Binding::EngineObjectOrRaise<Sprite>(self); }
SpriteRenderer& RendererOrRaise(const ScriptObject* self) { return Binding::EngineObjectOrRaise<SpriteRenderer>(self); }

void WriteRect(const Rectf& r, float* out)
{
    // The fields are gathered in the order x, y, width, height and copied as one block of 16
    // bytes, so out must have room for four floats.
    const float v[4] = { r.x, r.y, r.width, r.height };
    std::memcpy(out, v, sizeof(v));
}
} // namespace

namespace EngineBinding
{
// The checks run from cheapest to strictest, and the native sprite is made only once they have all
// passed. A missing texture is answered with null, while a bad pointer or a refused rectangle
// raises an exception.
ScriptObject* Sprite_INTERNAL_CALL_Create(ScriptObject* textureObject, float* rect, Vector2f* pivot, float pixelsPerUnit, uint32_t extrude,
    int32_t meshType, Vector4f* border)
{
    Texture2D* texture = static_cast<Texture2D*>(Binding::CachedPtr(textureObject));
    // This comes before the pointer checks, so a call without a texture returns null even when
    // rect, pivot or border is null too.
    if (texture == nullptr)
        return nullptr;
    Binding::RaiseIfNull(rect);
    Binding::RaiseIfNull(pivot);
    Binding::RaiseIfNull(border);
    // An empty refusal means the arguments are accepted. Asking before Produce matters: a raise
    // after it would leave a native sprite that no script object refers to.
    const std::string refusal =
        SpriteCreateRefusal(SpriteRect{ rect[0], rect[1], rect[2], rect[3] }, texture->GetDataWidth(), texture->GetDataHeight(), pixelsPerUnit);
    if (!refusal.empty())
        Scripting::RaiseArgumentException("%s", refusal.c_str());
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    // The object is brought up empty first, then filled by Create, then woken again with the same
    // mode now that it has its contents.
    sprite->Awake(4);
    sprite->Create(*texture, Rectf(rect[0], rect[1], rect[2], rect[3]), *pivot, extrude, meshType, *border, false, pixelsPerUnit, -1.0f);
    sprite->Awake(4);
    return ScriptObjectOf(sprite);
}

// Writes six floats, the centre and then the extents, so value must hold 24 bytes. A centre of (1,
// 2, 0) with extents (0.5, 0.5, 0.1) arrives as 1, 2, 0, 0.5, 0.5, 0.1.
void Sprite_INTERNAL_get_bounds(ScriptObject* self, float* value)
{
    const AABB b = SpriteOrRaise(self).GetBounds();
    const float v[6] = { b.m_Center.x, b.m_Center.y, b.m_Center.z, b.m_Extent.x, b.m_Extent.y, b.m_Extent.z };
    std::memcpy(value, v, sizeof(v));
}
void Sprite_INTERNAL_get_rect(ScriptObject* self, float* value) { WriteRect(SpriteOrRaise(self).GetRect(), value); }
float Sprite_get_pixelsPerUnit(ScriptObject* self) { return SpriteOrRaise(self).GetPixelsToUnits(); }
ScriptObject* Sprite_get_texture(ScriptObject* self) { return ScriptObjectOf(SpriteOrRaise(self).GetTexture()); }

ScriptObject* Sprite_get_associatedAlphaSplitTexture(ScriptObject* self)
{
    // The render data names the alpha texture by instance ID, not by pointer, so it is looked up
    // on each call and passed through a checked cast to Texture2D.
    return ScriptObjectOf(dynamic_object_cast<Texture2D>(Object::IDToPointer(SpriteOrRaise(self).GetRenderData().alphaTexture)));
}

void Sprite_INTERNAL_get_textureRect(ScriptObject* self, float* value)
{
    const SpriteRenderData& rd = SpriteOrRaise(self).GetRenderData();
    // Only a sprite that is packed and not as a rectangle is refused; unpacked sprites pass. The
    // raise comes before value is touched.
    if (rd.IsPacked() && !rd.IsRectanglePacked())
        Binding::RaiseVororException("Sprite is not rectangle-packed. TextureRect is invalid.");
    WriteRect(rd.textureRect, value);
}

bool Sprite_get_packed(ScriptObject* self) { return SpriteOrRaise(self).GetRenderData().IsPacked(); }
void Sprite_INTERNAL_get_border(ScriptObject* self, Vector4f* value) { *value = SpriteOrRaise(self).GetBorder(); }

void Sprites_DataUtility_INTERNAL_CALL_GetInnerUV(ScriptObject* sprite, Vector4f* value) { *value = SpriteDataUtility::GetInnerUV(SpriteOrRaise(sprite)); }
void Sprites_DataUtility_INTERNAL_CALL_GetOuterUV(ScriptObject* sprite, Vector4f* value) { *value = SpriteDataUtility::GetOuterUV(SpriteOrRaise(sprite)); }
void Sprites_DataUtility_INTERNAL_CALL_GetPadding(ScriptObject* sprite, Vector4f* value) { *value = SpriteDataUtility::GetPadding(SpriteOrRaise(sprite)); }
void Sprites_DataUtility_Internal_GetMinSize(ScriptObject* sprite, Vector2f* value) { *value = SpriteDataUtility::GetMinSize(SpriteOrRaise(sprite)); }

ScriptObject* SpriteRenderer_GetSprite_INTERNAL(ScriptObject* self) { return ScriptObjectOf(RendererOrRaise(self).GetSprite()); }

void SpriteRenderer_SetSprite_INTERNAL(ScriptObject* self, ScriptObject* sprite)
{
    // Null and destroyed sprites both end as ID 0, which means no sprite. The renderer is given
    // the instance ID and not the pointer.
    const Object* native = static_cast<const Object*>(Binding::CachedPtr(sprite));
    RendererOrRaise(self).SetSprite(native != nullptr ? native->GetInstanceID() : 0);
}

void SpriteRenderer_INTERNAL_get_color(ScriptObject* self, float* value)
{
    const ColorRGBAf& c = RendererOrRaise(self).GetColor();
    const float v[4] = { c.r, c.g, c.b, c.a };
    std::memcpy(value, v, sizeof(v));
}

void SpriteRenderer_INTERNAL_set_color(ScriptObject* self, float* value)
{
    // The colour pointer is checked before the receiver, so a null value raises first when both
    // are missing.
    Binding::RaiseIfNull(value);
    RendererOrRaise(self).SetColor(ColorRGBAf(value[0], value[1], value[2], value[3]));
}
} // namespace EngineBinding
