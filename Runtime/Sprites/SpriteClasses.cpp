#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteDrawing.h"
#include "Runtime/Sprites/SpriteRenderer.h"

ModuleClassRegistrar gSpriteClasses([] {
    RegisterNativeClass<Sprite, NamedObject>("Sprite", "", 213, false);
    RegisterNativeClass<SpriteRenderer, Renderer>(
        "SpriteRenderer", "", 212, false, ClassCallbacks{ &RegisterSpriteRendererNodeBuilders, nullptr, &UnregisterSpriteRendererNodeBuilders });
});
