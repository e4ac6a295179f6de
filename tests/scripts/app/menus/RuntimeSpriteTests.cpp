// Runtime sprites and their counted texture cache on the app kit. The
// texture, sprite and destroy calls are faked here: a "picture" is a text
// asset reading "IMG <width>x<height>", anything else does not decode.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "scripts/app/menus/RuntimeSprite.h"
#include "scripts/engine/EngineMath.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace runtimesprite_tests
{
using Kavrim::RuntimeSprite;
using ScriptRuntime::Object;

// A failed parse fills only a local Size, so g_Sizes holds nothing from a picture that did not
// decode.
struct Size
{
    int32_t w = 0, h = 0;
};
// The fakes are plain functions with no fixture to reach, so what they record lives in these
// globals, keyed by object pointer.
std::map<Object*, Size> g_Sizes;
std::map<Object*, Object*> g_SpriteTexture; // sprite -> texture
std::map<Object*, Object*> g_Shown;         // renderer -> sprite
int g_Decodes = 0, g_Created = 0;
std::map<Object*, int> g_Destroyed;
// Textures and sprites made by the fakes all point their m_CachedPtr at this one record; the fakes
// use its address and never its contents.
EngineDouble::NativeRecord g_Native;

void Create(Object* self, int32_t w, int32_t h, int32_t, bool, bool, void*)
{
    static_cast<VororEngine::Object*>(self)->m_CachedPtr = &g_Native;
    g_Sizes[self] = {w, h};
    ++g_Created;
}
bool LoadImage(Object* self, ScriptRuntime::Array* bytes, bool)
{
    const char* p = static_cast<const char*>(ScriptRuntime::ArrayData(bytes));
    // The array carries a length and no promised terminator, so the bytes are copied into a string
    // before sscanf reads them.
    const std::string text(p, p + ScriptRuntime::GetArrayLength(bytes));
    Size s;
    // Both numbers must match: "IMG 16x8" gives 2 and a 16 by 8 size, while "not a picture" gives
    // 0 and returns before the count, so g_Decodes counts successes only.
    if (std::sscanf(text.c_str(), "IMG %dx%d", &s.w, &s.h) != 2) return false;
    ++g_Decodes;
    g_Sizes[self] = s;
    return true;
}
// A texture that neither Create nor LoadImage has recorded reads as 0 wide, because the lookup
// inserts a default Size.
int32_t Width(Object* t) { return g_Sizes[t].w; }
int32_t Height(Object* t) { return g_Sizes[t].h; }
ScriptRuntime::Array* GetPixels(Object*, int32_t, int32_t, int32_t w, int32_t h, int32_t)
{
    // Widening w first keeps the whole product out of 32-bit arithmetic; a 16 by 8 block asks for
    // 2048 bytes.
    return ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(w) * h * 16);
}
void SetPixels(Object*, int32_t, int32_t, int32_t, int32_t, ScriptRuntime::Array*, int32_t) {}
void Apply(Object*, bool, bool) {}
void WrapMode(Object*, int32_t) {}
void SetName(Object*, ScriptRuntime::String*) {}
// Both destroy calls add to the same count, so a test need not know which one the code under test
// uses; only the immediate one also clears the native pointer.
void Destroy(Object* o, float) { ++g_Destroyed[o]; }
void DestroyImmediate(Object* o, bool)
{
    ++g_Destroyed[o];
    static_cast<VororEngine::Object*>(o)->m_CachedPtr = nullptr;
}
// Each call makes a new sprite and remembers its texture, which lets a test go from a renderer
// through g_Shown to the sprite and from there to the texture.
Object* CreateSprite(Object* texture, VororEngine::Rect*, VororEngine::Vector2*, float, uint32_t, int32_t, VororEngine::Vector4*)
{
    Object* s = ScriptRuntime::NewObject(EngineDouble::EngineClassNamed("Sprite"));
    static_cast<VororEngine::Object*>(s)->m_CachedPtr = &g_Native;
    g_SpriteTexture[s] = texture;
    return s;
}
void ShowSprite(Object* renderer, Object* sprite) { g_Shown[renderer] = sprite; }

class RuntimeSpriteTest : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        EngineDouble::Add<&Create>("VororEngine.Texture2D::Internal_Create");
        EngineDouble::Add<&LoadImage>("VororEngine.Texture2D::LoadImage");
        EngineDouble::Add<&Width>("VororEngine.Texture::Internal_GetWidth");
        EngineDouble::Add<&Height>("VororEngine.Texture::Internal_GetHeight");
        EngineDouble::Add<&GetPixels>("VororEngine.Texture2D::GetPixels");
        EngineDouble::Add<&SetPixels>("VororEngine.Texture2D::SetPixels");
        EngineDouble::Add<&Apply>("VororEngine.Texture2D::Apply");
        EngineDouble::Add<&WrapMode>("VororEngine.Texture::set_wrapMode");
        EngineDouble::Add<&SetName>("VororEngine.Object::set_name");
        EngineDouble::Add<&Destroy>("VororEngine.Object::Destroy");
        EngineDouble::Add<&DestroyImmediate>("VororEngine.Object::DestroyImmediate");
        EngineDouble::Add<&CreateSprite>("VororEngine.Sprite::INTERNAL_CALL_Create");
        EngineDouble::Add<&ShowSprite>("VororEngine.SpriteRenderer::SetSprite_INTERNAL");
        // The globals outlive a fixture, so without this reset the exact counts would include what
        // earlier tests decoded, created and destroyed.
        g_Sizes.clear();
        g_SpriteTexture.clear();
        g_Shown.clear();
        g_Destroyed.clear();
        g_Decodes = g_Created = 0;
        // Resources are added with their extension, while the components name them without it, as
        // in "Pics/ship".
        AddTextResource("Pics/ship.txt", "IMG 16x8");
        AddTextResource("Pics/broken.txt", "not a picture");
    }

    // Puts a renderer and a RuntimeSprite on one new object and hands the renderer back through
    // the second parameter, since g_Shown is keyed by it. The path is set only after the component
    // is added, so tests send Acquire themselves.
    RuntimeSprite* Sprite(const char* path, Object** renderer)
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject(path);
        *renderer = world.AddComponent(go, EngineDouble::EngineClassNamed("SpriteRenderer"));
        auto* s = static_cast<RuntimeSprite*>(world.AddComponent(go, AppClass("RuntimeSprite")));
        s->imagePath = ScriptRuntime::NewString(path);
        return s;
    }
    void Send(RuntimeSprite* s, const char* method) { Call(AppClass("RuntimeSprite"), method, s); }
    // The cache is a static list shared by all RuntimeSprite components, so this counts entries
    // for distinct textures, not users.
    int CacheCount() { return ScriptRuntime::ListCount(RuntimeSprite::textureCache); }
};

TEST_F(RuntimeSpriteTest, TwoUsersOfOnePathShareOneDecodeAndTheLastReleaseDestroysIt)
{
    Object *r1 = nullptr, *r2 = nullptr;
    RuntimeSprite* a = Sprite("Pics/ship", &r1);
    RuntimeSprite* b = Sprite("Pics/ship", &r2);
    Send(a, "Acquire");
    Send(b, "Acquire");
    EXPECT_EQ(g_Decodes, 1);
    ASSERT_EQ(CacheCount(), 1);
    ASSERT_TRUE(g_Shown[r1] && g_Shown[r2]);
    // Taken before any release, because the later checks look up the destroy count by this
    // pointer.
    Object* texture = g_SpriteTexture[g_Shown[r1]];
    EXPECT_EQ(g_SpriteTexture[g_Shown[r2]], texture) << "one texture, two sprites";
    EXPECT_EQ(g_Sizes[texture].w, 16);
    EXPECT_TRUE(a->isLoaded && b->isLoaded);

    // Two uses are held here: the first release leaves one and keeps the entry, the second leaves
    // none and drops both the entry and the texture.
    Send(a, "Relinquish");
    EXPECT_EQ(g_Destroyed[texture], 0);
    EXPECT_EQ(CacheCount(), 1);
    Send(b, "Relinquish");
    EXPECT_EQ(g_Destroyed[texture], 1) << "the last release destroys the texture";
    EXPECT_EQ(CacheCount(), 0);
    Send(b, "Relinquish");
    EXPECT_EQ(g_Destroyed[texture], 1) << "a component that holds no use gives none back";

    // Reload holds one use at a time.
    Send(a, "Reload");
    // The second Reload must give back the first one's use; if it only added its own, the count
    // below would be 2.
    Send(a, "Reload");
    ASSERT_EQ(CacheCount(), 1);
    // ListElementAddress yields the address of the list's slot, so it is dereferenced once to
    // reach the cached entry.
    EXPECT_EQ(static_cast<Kavrim::CachedTexture*>(*static_cast<Object**>(ScriptRuntime::ListElementAddress(RuntimeSprite::textureCache, 0)))->useCount, 1);
}

TEST_F(RuntimeSpriteTest, MissingOrUndecodableImagesLeaveTheTargetAndTheCacheAlone)
{
    Object* r = nullptr;
    RuntimeSprite* missing = Sprite("Pics/none", &r);
    Send(missing, "Acquire");
    RuntimeSprite* broken = Sprite("Pics/broken", &r);
    Send(broken, "Acquire");
    EXPECT_FALSE(missing->isLoaded);
    EXPECT_FALSE(broken->isLoaded);
    EXPECT_EQ(g_Shown.count(r), 0u);
    EXPECT_EQ(CacheCount(), 0);
    // Two failed loads, one without a file and one with undecodable text, make a single texture
    // between them.
    EXPECT_EQ(g_Created, 1) << "only the scratch texture was made";
    // Set loaders and components told to wait load nothing of their own.
    RuntimeSprite* loader = Sprite("Pics/ship", &r);
    // The flag must be set before Acquire is sent, since the path itself names a picture that
    // would decode.
    loader->isSetLoader = true;
    Send(loader, "Acquire");
    EXPECT_FALSE(loader->isLoaded);
}

TEST_F(RuntimeSpriteTest, SpriteListsHaveOneSpritePerLineAndFillTheHolder)
{
    // Row 1 of the table pairs a list path with a picture folder, and feeds spriteSetB. The three
    // lines cover surrounding spaces, a carriage return, a repeated name and a picture that does
    // not decode: the two "ship" lines each give a sprite and "broken" gives none, hence a count
    // of 2.
    AddTextResource(std::string(Kavrim::kSpriteSetLists[1][0]) + ".txt", " ship \nship\r\nbroken\n");
    AddTextResource(std::string(Kavrim::kSpriteSetLists[1][1]) + "/ship.txt", "IMG 4x4");
    AddTextResource(std::string(Kavrim::kSpriteSetLists[1][1]) + "/broken.txt", "garbage");
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Sprites");
    auto* loader = static_cast<RuntimeSprite*>(world.AddComponent(go, AppClass("RuntimeSprite")));
    loader->isSetLoader = true;
    auto* holder = static_cast<Kavrim::SpriteSetHolder*>(world.AddComponent(go, AppClass("SpriteSetHolder")));
    // The setter is static, so it is called with a null self and takes the holder as its argument.
    Call(AppClass("SpriteSetHolder"), "set_Instance", nullptr, {holder});
    ASSERT_NE(holder->spriteSetB, nullptr);
    EXPECT_EQ(ScriptRuntime::ListCount(holder->spriteSetB), 2);
    EXPECT_EQ(ScriptRuntime::ListCount(holder->spriteSetA), 0) << "a missing list gives an empty set";
    EXPECT_EQ(g_Decodes, 1) << "both lines share the one texture";
}
} // namespace runtimesprite_tests
} // namespace
