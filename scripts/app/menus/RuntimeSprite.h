// Pictures shipped as encoded image bytes in text assets, shown at run time:
// RuntimeSprite loads the image its path names into its object's sprite
// renderer or UI image; a counted texture cache lets objects showing the same
// image share one texture, destroyed when its last user lets go.
// SpriteSetHolder keeps the three sprite lists the touch controls read.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct Texture2D;
struct Sprite;
} // namespace VororEngine

namespace Kavrim
{
inline constexpr int32_t kSpriteTargetRenderer = 0;
inline constexpr int32_t kSpriteTargetImage = 1;
// The three sprite sets' list assets and image folders.
inline constexpr const char* kSpriteSetLists[3][2] = {
    {"TouchSprites/stick_frames", "TouchSprites/Stick"},
    {"TouchSprites/button_frames", "TouchSprites/Buttons"},
    {"TouchSprites/singles", "TouchSprites/Singles"},
};

struct CachedTexture : ScriptRuntime::Object
{
    VororEngine::Texture2D* texture;
    ScriptRuntime::String* path;
    int32_t useCount;
};

struct RuntimeSprite : VororEngine::ScriptBehaviour
{
    int32_t targetKind;
    ScriptRuntime::String* imagePath;
    bool setNativeSize;
    bool isLoaded;
    bool skipAutoLoad;
    bool isSetLoader;

    static ScriptRuntime::ListObject* textureCache; // List<CachedTexture>

    static void ClassConstructor();
    static VororEngine::Texture2D* LoadTexture(ScriptRuntime::String* path);
    static void ReleaseTexture(ScriptRuntime::String* path);
    static VororEngine::Sprite* WholeSprite(VororEngine::Texture2D* texture);
    void Apply(ScriptRuntime::String* path);
    void Reload();
    void Clear();
    void Acquire();
    void Relinquish();
    static ScriptRuntime::ListObject* LoadSpriteList(ScriptRuntime::String* listPath, ScriptRuntime::String* folder);
    void LoadSpriteSets();
    void OnEnable() { Acquire(); }
    void OnDisable() { Relinquish(); }
};

struct SpriteSetHolder : VororEngine::ScriptBehaviour
{
    ScriptRuntime::ListObject* spriteSetA; // List<Sprite>
    ScriptRuntime::ListObject* spriteSetB;
    ScriptRuntime::ListObject* spriteSetC;

    static SpriteSetHolder* s_Instance;
    static SpriteSetHolder* get_Instance() { return s_Instance; }
    static void set_Instance(SpriteSetHolder* holder);
    // The first holder to wake is the instance for the whole run.
    void Awake();
};

void DefineRuntimeSprite(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
