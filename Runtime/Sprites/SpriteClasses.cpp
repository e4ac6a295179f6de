/*
 * Registers the sprite and sprite renderer classes, and ties the renderer's node builders and
 * animation binding to the start and cleanup of its class.
 */
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteDrawing.h"
#include "Runtime/Sprites/SpriteRenderer.h"

namespace
{
// The sprite renderer's class start: its node builders and its animation binding.
void InitializeSpriteRendererClass()
{
    RegisterSpriteRendererNodeBuilders();
    RegisterSpriteRendererAnimationBinding();
}

// Reverses the start, so the binding goes before the builders it was added after.
void CleanupSpriteRendererClass()
{
    UnregisterSpriteRendererAnimationBinding();
    UnregisterSpriteRendererNodeBuilders();
}
}

ModuleClassRegistrar gSpriteClasses([] {
    RegisterNativeClass<Sprite, NamedObject>("Sprite", "", 213, false);
    RegisterNativeClass<SpriteRenderer, Renderer>(
        "SpriteRenderer", "", 212, false, ClassCallbacks{ &InitializeSpriteRendererClass, nullptr, &CleanupSpriteRendererClass });
});
