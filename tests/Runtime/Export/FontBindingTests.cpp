/*
 * Drives the script-facing calls of fonts and text generators against a real texture font and
 * checks what comes back through script objects. A test builds its font and generator with the
 * fixture, fills a Label with arguments and populates; the generator then holds the laid-out text,
 * which the getters and list calls copy out. Populate therefore has to come before the reads, and
 * a later populate replaces the earlier results. The remaining tests cover the exceptions for
 * misuse, and the static texture event, whose handler has to be removed again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "EngineCallWrappers.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "scripts/engine/EngineFonts.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/Runtime/TextRendering/TextureFontSupport.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

// The array is not read by the code here. Naming gFontClass makes the link need its definition,
// and the attribute keeps the compiler from dropping the unread array.
[[gnu::used]] static ModuleClassRegistrar* const kFontRegistrars[] = { &TextRendering::gFontClass };

namespace
{
using TextRendering::Font;
using ScriptRuntime::ListObject;

ScriptRuntime::Class* FontEngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

// Closes List`1 over one engine type, whose class is passed as a one-element argument array. The
// element type matters: the generator's list calls compare it with the type they fill and raise on
// a mismatch.
ListObject* NewList(const char* element)
{
    ScriptRuntime::Class* argument = FontEngineClass(element);
    ScriptRuntime::Class* listClass = ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System.Collections.Generic", "List`1"), &argument, 1);
    return static_cast<ListObject*>(ScriptRuntime::NewObject(listClass));
}

// The populate arguments of one label; each test changes what it checks.
struct Label
{
    ScriptRuntime::String* text = nullptr;
    ScriptRuntime::Object* font = nullptr;
    VororEngine::Color color{ 1, 1, 1, 1 };
    // Size 0 and style 0 populate with error 0 on a texture font, while 20 and 1 set the error
    // bits checked below.
    int32_t fontSize = 0;
    int32_t style = 0;
    int32_t anchor = 4;
    float extentsX = 200, extentsY = 100, pivotX = 0.5f, pivotY = 0.5f;

    // Returns whether the text was laid out. Error is written separately and can be nonzero
    // although the result is true, as with an unsupported size or style, so a test needs to check
    // both.
    bool Populate(ScriptRuntime::Object* generator, uint32_t& error)
    {
        return EngineCall::TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(generator, text, font, &color, fontSize, 1.0f, 1.0f, style, false,
            false, 0, 0, 0, 0, false, anchor, extentsX, extentsY, pivotX, pivotY, false, false, &error);
    }
};

class FontBindings : public DeviceBindingTest
{
protected:
    // Starts from a kept script object and returns the native font behind its cached pointer, so
    // this font has a wrapper from the beginning. A test that needs a font without one has to
    // produce it directly.
    Font* TextureFont()
    {
        Font* f = static_cast<Font*>(Scripting::GetCachedPtr(ScriptingObjectPtr(MakeKept<Font>())));
        MakeTextureFont(*f);
        return f;
    }
    // Allocation and construction are separate steps here: the constructor is called by hand on
    // the new object before a test uses it.
    ScriptRuntime::Object* NewGenerator()
    {
        auto* generator = static_cast<VororEngine::TextGenerator*>(ScriptRuntime::NewObject(FontEngineClass("TextGenerator")));
        generator->Constructor();
        return generator;
    }
};
} // namespace

TEST_F(FontBindings, FontFactsAndItsMaterial)
{
    Font* native = TextureFont();
    ScriptRuntime::Object* font = Scripting::GetOrCreateScriptObject(native).Get();
    ASSERT_EQ(ScriptRuntime::GetObjectClass(font), FontEngineClass("Font"));
    auto* scriptFont = static_cast<VororEngine::Font*>(font);
    EXPECT_FALSE(scriptFont->get_dynamic());
    EXPECT_EQ(scriptFont->get_fontSize(), 10);
    EXPECT_TRUE(scriptFont->HasCharacter(u'A'));
    EXPECT_FALSE(scriptFont->HasCharacter(u'\u263A'));
    EXPECT_EQ(scriptFont->get_material(), nullptr);

    auto* material = static_cast<Material*>(Scripting::GetCachedPtr(ScriptingObjectPtr(MakeKept<Material>())));
    // The material is stored by instance ID, not by pointer. The getter has to resolve the ID back
    // to a script object, and the cached pointer comparison below shows that it reaches this same
    // material.
    native->SetMaterial(material->GetInstanceID());
    VororEngine::Material* scriptMaterial = scriptFont->get_material();
    ASSERT_NE(scriptMaterial, nullptr);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(scriptMaterial), FontEngineClass("Material"));
    EXPECT_EQ(Scripting::GetCachedPtr(ScriptingObjectPtr(scriptMaterial)), material);

    // A missing font, or another engine object in its place, is a null reference.
    ScriptRuntime::Object* notAFont = Scripting::GetOrCreateScriptObject(material).Get();
    for (ScriptRuntime::Object* receiver : { static_cast<ScriptRuntime::Object*>(nullptr), notAFont })
    {
        // Nothing follows the colon because this exception carries an empty message; the generator
        // calls further down do name a reason.
        EXPECT_EQ(RaisedBy([&] { EngineCall::Font_get_fontSize(receiver); }), "System.NullReferenceException: ");
        EXPECT_EQ(RaisedBy([&] { EngineCall::Font_HasCharacter(receiver, u'A'); }), "System.NullReferenceException: ");
    }
    // The script object outlives its native font. Calls through it then fail exactly as they do
    // for a null receiver.
    Object::DestroySingle(native);
    EXPECT_EQ(RaisedBy([&] { EngineCall::Font_get_dynamic(font); }), "System.NullReferenceException: ");
}

TEST_F(FontBindings, PopulateAndReadTheResultsBack)
{
    Font* native = TextureFont();
    ScriptRuntime::Object* generator = NewGenerator();
    EXPECT_EQ(EngineCall::TextGenerator_get_characterCount(generator), 0);
    EXPECT_EQ(EngineCall::TextGenerator_get_lineCount(generator), 0);

    Label label;
    label.text = ScriptRuntime::NewString("abcd");
    label.font = Scripting::GetOrCreateScriptObject(native).Get();
    // Starts at 99 so that a 0 afterwards proves the call wrote the value.
    uint32_t error = 99;
    ASSERT_TRUE(label.Populate(generator, error));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(EngineCall::TextGenerator_get_characterCount(generator), 5); // four and the final break
    EXPECT_EQ(EngineCall::TextGenerator_get_lineCount(generator), 1);
    VororEngine::Rect extents{};
    EngineCall::TextGenerator_INTERNAL_get_rectExtents(generator, &extents);
    EXPECT_EQ(extents.x, 0.0f);
    // The extents come back 0.0001 larger than the 200 by 100 that was asked for. The float
    // comparison allows four representable steps, about 0.00006 at this size, so a plain 200 would
    // fail.
    EXPECT_FLOAT_EQ(extents.width, 200.0001f);
    EXPECT_FLOAT_EQ(extents.height, 100.0001f);

    // The generator's first field, right after the object header, is the address of its native
    // record. Reading it there gives the test the source data to compare with the copied lists,
    // and breaks if a field is put before it.
    const auto& record = *static_cast<NativeTextGenerator*>(*reinterpret_cast<void**>(reinterpret_cast<char*>(generator) + ScriptRuntime::kObjectHeaderSize));
    ListObject* vertices = NewList("UIVertex");
    EngineCall::TextGenerator_GetVerticesInternal(generator, vertices);
    // A quad per character, the final break's included.
    ASSERT_EQ(vertices->size, 20);
    // Five characters at four vertices each make 20.
    ASSERT_EQ(record.GetVertices().size(), 20u);
    // One fill raises the list's version by one, however many elements it writes.
    EXPECT_EQ(vertices->version, 1);
    // A byte comparison, so it also requires the script vertex and the native one to share the
    // same layout.
    EXPECT_EQ(std::memcmp(ScriptRuntime::ArrayData(vertices->items), record.GetVertices().data(), 20 * sizeof(UIVertex)), 0);
    auto* first = static_cast<VororEngine::UIVertex*>(ScriptRuntime::ArrayData(vertices->items));
    EXPECT_EQ(first->normal.z, -1.0f);
    // The label's colour is given in floats, and its alpha of 1 arrives as the byte 255.
    EXPECT_EQ(first->color.a, 255);

    ListObject* characters = NewList("UICharInfo");
    EngineCall::TextGenerator_GetCharactersInternal(generator, characters);
    ASSERT_EQ(characters->size, 5);
    // Index 1 is the 'b' of "abcd".
    EXPECT_EQ(static_cast<VororEngine::UICharInfo*>(ScriptRuntime::ArrayData(characters->items))[1].charWidth, 5.0f);
    ListObject* lines = NewList("UILineInfo");
    EngineCall::TextGenerator_GetLinesInternal(generator, lines);
    ASSERT_EQ(lines->size, 1);
    EXPECT_EQ(static_cast<VororEngine::UILineInfo*>(ScriptRuntime::ArrayData(lines->items))[0].startCharIdx, 0);

    // A shorter text reuses the longer backing array in place.
    ScriptRuntime::Array* backing = vertices->items;
    label.text = ScriptRuntime::NewString("a");
    ASSERT_TRUE(label.Populate(generator, error));
    EngineCall::TextGenerator_GetVerticesInternal(generator, vertices);
    EXPECT_EQ(vertices->items, backing);
    // "a" and the final break are two characters, so 2 * 4 = 8 vertices, fewer than the 20 the
    // array already holds.
    EXPECT_EQ(vertices->size, 8);
    EXPECT_EQ(vertices->version, 2);

    // A texture font serves its own size and no style: the error bits say so.
    label.fontSize = 20;
    label.style = 1;
    ASSERT_TRUE(label.Populate(generator, error));
    // The font's own size is 10, so asking for 20 sets the size bit and style 1 sets the style
    // bit. Both are reported together, and the text is still laid out.
    EXPECT_EQ(error, uint32_t(kTextGeneratorErrorSize | kTextGeneratorErrorStyle));

    // No font, or a destroyed one: nothing is laid out and error 4 says why.
    for (ScriptRuntime::Object* font : { static_cast<ScriptRuntime::Object*>(nullptr), label.font })
    {
        // The loop's list took its copy of label.font before the first pass set that field to
        // null, so the second pass still has the wrapper whose native font is destroyed here.
        if (font != nullptr)
            Object::DestroySingle(native);
        label.font = font;
        EXPECT_FALSE(label.Populate(generator, error));
        // Size 20 and style 1 are still set from the step above, yet the missing font is the one
        // error reported.
        EXPECT_EQ(error, uint32_t(kTextGeneratorErrorNoFont));
        // A failed populate also drops the results of the earlier successful one.
        EXPECT_EQ(EngineCall::TextGenerator_get_characterCount(generator), 0);
    }
}

TEST_F(FontBindings, MisuseRaisesTheScriptExceptions)
{
    ScriptRuntime::Object* generator = NewGenerator();
    const struct
    {
        const char* list; // null: no list
        const char* expected;
    } kLists[] = {
        { nullptr, "System.ArgumentException: The results list cannot be null" },
        { "UILineInfo", "System.ArgumentException: The results list must be a list of UIVertex" },
    };
    for (const auto& c : kLists)
    {
        ScriptRuntime::Object* list = c.list ? NewList(c.list) : nullptr;
        EXPECT_EQ(RaisedBy([&] { EngineCall::TextGenerator_GetVerticesInternal(generator, list); }), c.expected);
    }
    // An object that is no list at all gets the same message as a list of the wrong element type.
    ScriptRuntime::Object* plain = ScriptRuntime::NewObject(ScriptRuntime::FindCorlibClass("System", "Object"));
    EXPECT_EQ(RaisedBy([&] { EngineCall::TextGenerator_GetLinesInternal(generator, plain); }),
        "System.ArgumentException: The results list must be a list of UILineInfo");

    // After disposing, every call but another dispose finds no record.
    static_cast<VororEngine::TextGenerator*>(generator)->Dispose();
    // The second call must pass quietly, since a disposed generator has no record left to free.
    static_cast<VororEngine::TextGenerator*>(generator)->Dispose();
    Label label;
    uint32_t error = 0;
    // The label has neither text nor font, but the missing record is what gets reported.
    EXPECT_EQ(RaisedBy([&] { label.Populate(generator, error); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { EngineCall::TextGenerator_get_lineCount(generator); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { EngineCall::TextGenerator_GetCharactersInternal(generator, NewList("UICharInfo")); }),
        "System.NullReferenceException: GetRef");
    // A null generator is told apart from a disposed one by the message: "(null)" against
    // "GetRef".
    EXPECT_EQ(RaisedBy([&] { EngineCall::TextGenerator_get_characterCount(nullptr); }), "System.NullReferenceException: (null)");
}

TEST_F(FontBindings, ARebuiltGlyphTextureReachesTheScriptEvent)
{
    // A font without a script object yet: the announcement makes one.
    Font* native = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, kCreateObjectDefault));
    MakeTextureFont(*native);
    // Guards the premise of the test. With a wrapper already present, the announcement would not
    // have to make one.
    ASSERT_EQ(Scripting::GetScriptObject(native).Get(), nullptr);
    // Debug.Log takes the font as its message, so each call leaves a line.
    const ScriptRuntime::Method* log = ScriptRuntime::FindMethod(FontEngineClass("Debug"), "Log", 1);
    ASSERT_NE(log, nullptr);
    // The target is null because the delegate is bound to no instance.
    ScriptRuntime::DelegateObject* handler =
        ScriptRuntime::NewDelegate(ScriptRuntime::FindCorlibClass("System", "Action"), nullptr, log);
    VororEngine::Font::add_textureRebuilt(handler);
    {
        // Each capture has its own scope, so a count covers just the one announcement made inside
        // it.
        ConsoleCapture console;
        TextRendering::NotifyFontTextureRebuilt(*native);
        EXPECT_EQ(console.Count("VororEngine.Font"), 1u) << console.Get();
    }
    // The event is static and outlives this test. A handler left in place would also run for later
    // announcements.
    VororEngine::Font::remove_textureRebuilt(handler);
    {
        ConsoleCapture console;
        TextRendering::NotifyFontTextureRebuilt(*native);
        EXPECT_EQ(console.Count("VororEngine.Font"), 0u) << console.Get();
    }
    // This can't be done earlier: the font had no script object to keep until the announcement
    // made one.
    Keep(Scripting::GetScriptObject(native).Get());
}
