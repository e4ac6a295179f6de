/*
 * Drives the sprite and sprite renderer script calls against real script objects and checks both
 * the values and the exceptions that come back. Each test makes a Texture2D through the fixture,
 * cuts a sprite from it and reads the result through the script calls, dropping to the native
 * object where a script call cannot show or set the state. Expected exceptions are compared as
 * text, type name first, so a changed message fails as surely as a missing exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/Runtime/Export/NativeObject.h"
#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "scripts/engine/EngineSprites.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

// Nothing reads this array. Taking the addresses makes the linker bring in the code that defines
// the two registrars, and the attribute stops the compiler from dropping the array as unused.
[[gnu::used]] static ModuleClassRegistrar* const kSpriteRegistrars[] = { &gRendererClasses, &gSpriteClasses };

namespace
{
ScriptRuntime::Class* SpriteEngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}


class SpriteBindings : public DeviceBindingTest
{
protected:
    ScriptRuntime::Object* NewTexture(int width, int height)
    {
        ScriptRuntime::Object* t = Keep(ScriptRuntime::NewObject(SpriteEngineClass("Texture2D")));
        EngineCall::Texture2D_Internal_Create(t, width, height, kTexFormatRGBA32, false, false, nullptr);
        return t;
    }
};
} // namespace

TEST_F(SpriteBindings, CreateRefusesBadRectanglesAndPixelsPerUnit)
{
    ScriptRuntime::Object* texture = NewTexture(64, 32);
    VororEngine::Rect rect{ 0, 0, 64, 32 };
    VororEngine::Vector2 pivot{ 0.5f, 0.5f };
    VororEngine::Vector4 border{ 4, 5, 6, 7 };
    // A null texture gives a null sprite and no exception, unlike the bad rectangle and scale
    // below.
    EXPECT_EQ(EngineCall::Sprite_INTERNAL_CALL_Create(nullptr, &rect, &pivot, 100, 0, 0, &border), nullptr);
    // Starting at 8 with width 64, the rectangle ends at 72, past the 64 pixel width of the
    // texture.
    VororEngine::Rect wide{ 8, 0, 64, 32 };
    EXPECT_EQ(RaisedBy([&] { EngineCall::Sprite_INTERNAL_CALL_Create(texture, &wide, &pivot, 100, 0, 0, &border); }),
        "System.ArgumentException: Could not create sprite (8.000000, 0.000000, 64.000000, 32.000000) from a 64x32 texture.");
    // The rectangle is the valid one again, so only the zero scale can be the cause of this
    // refusal.
    EXPECT_EQ(RaisedBy([&] { EngineCall::Sprite_INTERNAL_CALL_Create(texture, &rect, &pivot, 0, 0, 0, &border); }),
        "System.ArgumentException: PixelToUnits must be set to a positive non-zero value.");

    ScriptRuntime::Object* sprite = Keep(EngineCall::Sprite_INTERNAL_CALL_Create(texture, &rect, &pivot, 32, 0, 0, &border));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(sprite), SpriteEngineClass("Sprite"));
    EXPECT_EQ(EngineCall::Sprite_get_pixelsPerUnit(sprite), 32.0f);
    EXPECT_EQ(EngineCall::Sprite_get_texture(sprite), texture);
    AABB bounds;
    EngineCall::Sprite_INTERNAL_get_bounds(sprite, reinterpret_cast<VororEngine::Bounds*>(&bounds));
    // Half sizes in units: 64 / 32 / 2 = 1 and 32 / 32 / 2 = 0.5.
    EXPECT_EQ(bounds.m_Extent, Vector3f(1, 0.5f, 0.1f));
    VororEngine::Vector2 minSize{};
    EngineCall::Sprites_DataUtility_Internal_GetMinSize(sprite, &minSize);
    // The minimum size is what opposite borders take up together: 4 + 6 = 10 across and 5 + 7 = 12
    // up.
    EXPECT_EQ(minSize.x, 10.0f);
    EXPECT_EQ(minSize.y, 12.0f);

    // A tightly packed sprite has no texture rectangle to give.
    Native<Sprite>(sprite)->GetRenderData().SetPacking(true, false, 0);
    VororEngine::Rect out{};
    EXPECT_EQ(RaisedBy([&] { EngineCall::Sprite_INTERNAL_get_textureRect(sprite, &out); }),
        "VororEngine.VororException: Sprite is not rectangle-packed. TextureRect is invalid.");
}

TEST_F(SpriteBindings, TheRendererTakesTheSpriteAndKeepsItsColour)
{
    ScriptRuntime::Object* texture = NewTexture(64, 64);
    VororEngine::Rect rect{ 0, 0, 64, 64 };
    VororEngine::Vector2 pivot{ 0.5f, 0.5f };
    VororEngine::Vector4 border{ 0, 0, 0, 0 };
    ScriptRuntime::Object* sprite = Keep(EngineCall::Sprite_INTERNAL_CALL_Create(texture, &rect, &pivot, 100, 0, 0, &border));
    // Here the native object comes first and the script object is made for it, the reverse of the
    // order used for textures.
    SpriteRenderer* native = static_cast<SpriteRenderer*>(Object::Produce(TypeOf<SpriteRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    ScriptRuntime::Object* renderer = Keep(Scripting::GetOrCreateScriptObject(native).Get());
    EXPECT_EQ(ScriptRuntime::GetObjectClass(renderer), SpriteEngineClass("SpriteRenderer"));
    EXPECT_EQ(EngineCall::SpriteRenderer_GetSprite_INTERNAL(renderer), nullptr);
    EngineCall::SpriteRenderer_SetSprite_INTERNAL(renderer, sprite);
    EXPECT_EQ(EngineCall::SpriteRenderer_GetSprite_INTERNAL(renderer), sprite);
    VororEngine::Color red{ 1, 0, 0, 0.5f }, back{};
    EngineCall::SpriteRenderer_INTERNAL_set_color(renderer, &red);
    EngineCall::SpriteRenderer_INTERNAL_get_color(renderer, &back);
    EXPECT_EQ(back.r, 1.0f);
    EXPECT_EQ(back.a, 0.5f);
    EngineCall::SpriteRenderer_SetSprite_INTERNAL(renderer, nullptr);
    // Clearing the sprite must also reset the stored ID, which is read from the native renderer.
    EXPECT_EQ(native->GetSpriteID(), 0);
}
