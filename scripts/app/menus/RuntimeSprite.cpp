/*
 * Loads pictures from resources into textures, shares them by path through a counted cache, and
 * shows them as sprites on an image or a sprite renderer. A component takes one use of its texture
 * when it loads and gives it back through ReleaseTexture, which destroys the texture with its last
 * use. Another path reads text lists of picture names into sprite lists, which one long-lived
 * holder object keeps. Setting that holder as the instance triggers the loading, so the instance
 * has to be stored first.
 */
#include "scripts/app/menus/RuntimeSprite.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/engine/EngineTextures.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
// Shared by all components and built by ClassConstructor, or by Find if a lookup comes first.
ScriptRuntime::ListObject* RuntimeSprite::textureCache = nullptr;
SpriteSetHolder* SpriteSetHolder::s_Instance = nullptr;

namespace
{
using ScriptRuntime::String;
using VororEngine::Texture2D;

// These class pointers start out null and are filled through the addresses in kClasses. Methods
// that use them, directly or through NewTexture and ComponentOf, therefore run
// InitializeMethodMetadata first.
ScriptRuntime::Class* s_Cached = nullptr;
ScriptRuntime::Class* s_Texture2D = nullptr;
ScriptRuntime::Class* s_Sprite = nullptr;
ScriptRuntime::Class* s_SpriteRenderer = nullptr;
ScriptRuntime::Class* s_Image = nullptr;
ScriptRuntime::Class* s_RuntimeSprite = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "CachedTexture", &s_Cached},
    {kAppAssembly, kAppNamespace, "RuntimeSprite", &s_RuntimeSprite},
    {"VororEngine.dll", "VororEngine", "Texture2D", &s_Texture2D},
    {"VororEngine.dll", "VororEngine", "Sprite", &s_Sprite},
    {"VororEngine.dll", "VororEngine", "SpriteRenderer", &s_SpriteRenderer},
    {"VororEngine.UI.dll", "VororEngine.UI", "Image", &s_Image},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

constexpr int32_t kFormatRGBA32 = 4;
constexpr int32_t kWrapClamp = 1;
constexpr const char* kFolderSeparator = "/";

std::string Utf8(String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string(); }

CachedTexture* Entry(int32_t i) { return *static_cast<CachedTexture**>(ScriptRuntime::ListElementAddress(RuntimeSprite::textureCache, i)); }

// Paths are compared by their text, so two different string objects with the same path share one
// entry. A null path is treated like an empty one. The result is -1 when nothing matches.
int32_t Find(String* path)
{
    if (!RuntimeSprite::textureCache) RuntimeSprite::ClassConstructor();
    const std::string key = Utf8(path);
    for (int32_t i = 0; i < ScriptRuntime::ListCount(RuntimeSprite::textureCache); ++i)
        if (Utf8(Entry(i)->path) == key) return i;
    return -1;
}

Texture2D* NewTexture(int32_t width, int32_t height)
{
    auto* t = static_cast<Texture2D*>(ScriptRuntime::NewObject(s_Texture2D));
    t->ConstructorWithFormat(width, height, kFormatRGBA32, false);
    t->set_wrapMode(kWrapClamp);
    return t;
}

// Looks on the same game object as the given component. The result can be null, and the callers
// test it before use.
VororEngine::Component* ComponentOf(VororEngine::Component* self, ScriptRuntime::Class* k)
{
    VororEngine::GameObject* go = self->get_gameObject();
    return go ? static_cast<VororEngine::Component*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(k)), k)) : nullptr;
}
} // namespace

void RuntimeSprite::ClassConstructor()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    textureCache = ScriptRuntime::NewList(s_Cached);
}

// Each successful call takes one use, which a ReleaseTexture with the same path has to give back.
// A null result took no use and must not be released.
Texture2D* RuntimeSprite::LoadTexture(String* path)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (const int32_t at = Find(path); at >= 0)
    {
        CachedTexture* hit = Entry(at);
        ++hit->useCount;
        return hit->texture;
    }
    auto* asset = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(path));
    if (!Alive(asset)) return nullptr;
    ScriptRuntime::Array* bytes = EngineCall::TextAsset_get_bytes(asset);
    // Only a decoding target: its real size is known after LoadImage, and its pixels are then
    // copied into the texture that is kept.
    Texture2D* scratch = NewTexture(0, 0);
    // Bytes that do not decode leave nothing behind: no texture, no entry.
    if (!bytes || !scratch->LoadImage(bytes, false))
    {
        VororEngine::Object::DestroyImmediate(scratch);
        return nullptr;
    }
    const std::string full = Utf8(path);
    const size_t slash = full.rfind(kFolderSeparator);
    // The texture is named after the last part of the path: "menu/star" has its slash at 4, so the
    // name is "star". A path without a slash is used whole.
    String* name = ScriptRuntime::NewString((slash == std::string::npos ? full : full.substr(slash + 1)).c_str());
    EngineCall::Object_set_name(scratch, name);
    const int32_t width = scratch->get_width(), height = scratch->get_height();
    Texture2D* copy = NewTexture(width, height);
    copy->SetPixels(0, 0, width, height, scratch->GetPixels(0, 0, width, height, 0), 0);
    // Comes after SetPixels, so that the copied pixels are the ones applied.
    copy->Apply(false, true);
    EngineCall::Object_set_name(copy, name);
    VororEngine::Object::DestroyImmediate(scratch);
    auto* entry = static_cast<CachedTexture*>(ScriptRuntime::NewObject(s_Cached));
    entry->texture = copy;
    entry->path = path;
    // The caller that caused the load holds the first use.
    entry->useCount = 1;
    ScriptRuntime::ListAdd(textureCache, &entry);
    return copy;
}

// After two loads the count is 2: the first release lowers it to 1 and returns, the second reaches
// 0, destroys the texture and removes the entry. A path that is not in the cache is ignored.
void RuntimeSprite::ReleaseTexture(String* path)
{
    const int32_t at = Find(path);
    if (at < 0) return;
    CachedTexture* entry = Entry(at);
    if (--entry->useCount > 0) return;
    VororEngine::Object::Destroy(entry->texture, 0);
    ScriptRuntime::ListRemoveAt(textureCache, at);
}

// The rectangle covers every pixel, so a 64 by 32 texture gives a 64 by 32 sprite. Each call
// creates a new sprite, even for a texture that came from the cache.
VororEngine::Sprite* RuntimeSprite::WholeSprite(Texture2D* texture)
{
    const VororEngine::Rect all{0, 0, float(texture->get_width()), float(texture->get_height())};
    return VororEngine::Sprite::Create(texture, all, VororEngine::Vector2{0.5f, 0.5f}, 100, 0, 1, VororEngine::Vector4{0, 0, 0, 0});
}

void RuntimeSprite::Apply(String* path)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    Texture2D* texture = LoadTexture(path);
    // A failed load leaves the shown sprite and isLoaded as they were, since no use was taken.
    if (!texture) return;
    VororEngine::Sprite* sprite = WholeSprite(texture);
    if (targetKind == kSpriteTargetImage)
    {
        if (auto* image = static_cast<VororEngine::UI::Image*>(ComponentOf(this, s_Image)))
        {
            image->set_sprite(sprite);
            if (setNativeSize) image->SizeToContent();
        }
    }
    else if (auto* renderer = static_cast<VororEngine::SpriteRenderer*>(ComponentOf(this, s_SpriteRenderer)))
        renderer->set_sprite(sprite);
    // Set even if no matching component was found, because the use has been taken by then and
    // Relinquish has to know about it.
    isLoaded = true;
}

// Gives back the old use before taking a new one, so a component never counts twice. If it held
// the last use, the texture is destroyed and loaded afresh.
void RuntimeSprite::Reload()
{
    if (isLoaded)
    {
        ReleaseTexture(imagePath);
        isLoaded = false;
    }
    Apply(imagePath);
}

// Takes the sprite off the display only. The use count and isLoaded stay, so Relinquish can still
// give the texture back.
void RuntimeSprite::Clear()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (targetKind == kSpriteTargetImage)
    {
        if (auto* image = static_cast<VororEngine::UI::Image*>(ComponentOf(this, s_Image))) image->set_sprite(nullptr);
    }
    else if (auto* renderer = static_cast<VororEngine::SpriteRenderer*>(ComponentOf(this, s_SpriteRenderer)))
        renderer->set_sprite(nullptr);
}

void RuntimeSprite::Acquire()
{
    // Set loaders fill the holder's lists instead of showing a picture, and skipAutoLoad leaves
    // loading to an explicit call.
    if (isSetLoader || skipAutoLoad) return;
    Reload();
}

// The flag is cleared afterwards, so a second call releases nothing.
void RuntimeSprite::Relinquish()
{
    if (isLoaded) ReleaseTexture(imagePath);
    isLoaded = false;
}

// Reads one picture name per line and loads each from the folder. The list is never null; a
// missing list file gives an empty one. Each sprite added holds one use of its texture, so a name
// listed twice gives two sprites and a count of 2.
ScriptRuntime::ListObject* RuntimeSprite::LoadSpriteList(String* listPath, String* folder)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::ListObject* sprites = ScriptRuntime::NewList(s_Sprite);
    auto* asset = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(listPath));
    if (!Alive(asset)) return sprites;
    const std::string text = Utf8(EngineCall::TextAsset_get_text(asset));
    const std::string base = Utf8(folder) + kFolderSeparator;
    size_t from = 0;
    // The last line needs no line break, as the end is capped at the text size. For "a\n" the
    // second pass starts at 2, equal to the size, finds an empty name and skips it; the next
    // start, 3, ends the loop.
    while (from <= text.size())
    {
        const size_t end = std::min(text.find('\n', from), text.size());
        std::string name = text.substr(from, end - from);
        // Trimming also removes the carriage return left by Windows line ends, which would
        // otherwise become part of the path.
        const size_t b = name.find_first_not_of(" \t\r\n"), e = name.find_last_not_of(" \t\r\n");
        name = b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
        from = end + 1;
        // A line whose picture is missing or does not decode has no sprite.
        Texture2D* texture = name.empty() ? nullptr : LoadTexture(ScriptRuntime::NewString((base + name).c_str()));
        if (!texture) continue;
        VororEngine::Sprite* sprite = WholeSprite(texture);
        ScriptRuntime::ListAdd(sprites, &sprite);
    }
    return sprites;
}

// Works only on a component marked as set loader and once a holder is set. Each table row gives a
// list path and a folder, in the order A, B, C, and each call replaces the holder's lists.
void RuntimeSprite::LoadSpriteSets()
{
    SpriteSetHolder* holder = SpriteSetHolder::s_Instance;
    if (!isSetLoader || !holder) return;
    ScriptRuntime::ListObject** sets[3] = {&holder->spriteSetA, &holder->spriteSetB, &holder->spriteSetC};
    for (int i = 0; i < 3; ++i)
        *sets[i] = LoadSpriteList(ScriptRuntime::NewString(kSpriteSetLists[i][0]), ScriptRuntime::NewString(kSpriteSetLists[i][1]));
}

void SpriteSetHolder::set_Instance(SpriteSetHolder* holder)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    // Stored before the loader runs, because LoadSpriteSets reads the holder from here. Passing
    // null just clears the instance.
    s_Instance = holder;
    if (!holder) return;
    VororEngine::ObjectApi::DontDestroyOnLoad(holder->get_gameObject());
    if (auto* loader = static_cast<RuntimeSprite*>(ComponentOf(holder, s_RuntimeSprite))) loader->LoadSpriteSets();
}

void SpriteSetHolder::Awake()
{
    // The first live holder keeps its place; a later one changes nothing while that one is alive.
    if (!Alive(s_Instance)) set_Instance(this);
}

// The class names CachedTexture and RuntimeSprite are also looked up through kClasses, so a rename
// has to be made in both places.
void DefineRuntimeSprite(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<CachedTexture>(kAppNamespace, "CachedTexture")
        .Field("texture", &CachedTexture::texture, "VororEngine.Texture2D")
        .Field("path", &CachedTexture::path)
        .Field("useCount", &CachedTexture::useCount);
    using R = RuntimeSprite;
    m.DefineClass<R>(kAppNamespace, "RuntimeSprite")
        .Parent<VororEngine::ScriptBehaviour>()
        .ClassConstructor(&R::ClassConstructor)
        .Field("targetKind", &R::targetKind)
        .Field("imagePath", &R::imagePath)
        .Field("setNativeSize", &R::setNativeSize)
        .Field("isLoaded", &R::isLoaded, ScriptRuntime::kFieldPrivate)
        .Field("skipAutoLoad", &R::skipAutoLoad)
        .Field("isSetLoader", &R::isSetLoader)
        .StaticField("textureCache", &R::textureCache, "System.Collections.Generic.List`1[CachedTexture]")
        .Method<&R::LoadTexture>("LoadTexture", {"path"})
        .ReturnType("VororEngine.Texture2D")
        .Method<&R::ReleaseTexture>("ReleaseTexture", {"path"})
        .Method<&R::Apply>("Apply", {"path"})
        .Method<&R::Reload>("Reload")
        .Method<&R::Clear>("Clear")
        .Method<&R::Acquire>("Acquire")
        .Method<&R::Relinquish>("Relinquish")
        .Method<&R::OnEnable>("OnEnable")
        .Method<&R::OnDisable>("OnDisable")
        .Method<&R::LoadSpriteList>("LoadSpriteList", {"listPath", "folder"})
        .ReturnType("System.Collections.Generic.List`1[VororEngine.Sprite]")
        .Method<&R::LoadSpriteSets>("LoadSpriteSets");
    using S = SpriteSetHolder;
    m.DefineClass<S>(kAppNamespace, "SpriteSetHolder")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("spriteSetA", &S::spriteSetA, "System.Collections.Generic.List`1[VororEngine.Sprite]")
        .Field("spriteSetB", &S::spriteSetB, "System.Collections.Generic.List`1[VororEngine.Sprite]")
        .Field("spriteSetC", &S::spriteSetC, "System.Collections.Generic.List`1[VororEngine.Sprite]")
        .StaticField("s_Instance", &S::s_Instance, ScriptRuntime::kFieldPrivate)
        .Method<&S::get_Instance>("get_Instance")
        .Method<&S::set_Instance>("set_Instance", {"value"})
        .Method<&S::Awake>("Awake");
}
} // namespace Kavrim
