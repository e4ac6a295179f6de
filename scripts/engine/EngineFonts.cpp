/*
 * Forwards font queries to the engine, raises the texture-rebuilt callbacks and runs a cached text
 * layout. A layout request goes through PopulateIfChanged, which compares text and settings with
 * the stored ones and calls PopulateNow when they differ; that stores the new inputs, validates a
 * copy of the settings and hands it to the engine. Vertices, characters and lines are fetched
 * later, by the first getter call after a layout. The preferred-size queries use the same cache,
 * so they can replace the layout a Populate left behind. DefineFonts registers the types and must
 * change together with the structs.
 */
#include "scripts/engine/EngineFonts.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
// Null stands for no handlers; InvokeTextureRebuilt_Internal tests for it before calling.
ScriptRuntime::DelegateObject* Font::s_TextureRebuilt = nullptr;

Material* Font::get_material() { return static_cast<Material*>(EngineCall::Font_get_material(this)); }
bool Font::HasCharacter(char16_t c) { return EngineCall::Font_HasCharacter(this, c); }
bool Font::get_dynamic() { return EngineCall::Font_get_dynamic(this); }
int32_t Font::get_fontSize() { return EngineCall::Font_get_fontSize(this); }

// Lock-free: handlers may be added and removed from any thread.
void Font::add_textureRebuilt(ScriptRuntime::DelegateObject* handler)
{
    // The new list is built from the value handed in as seen, not from a fresh read of the field,
    // and the lambda has no other effect, so it gives a right result however often it is run.
    ChangeDelegate(s_TextureRebuilt, [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::CombineDelegates(seen, handler); });
}
void Font::remove_textureRebuilt(ScriptRuntime::DelegateObject* handler)
{
    ChangeDelegate(s_TextureRebuilt, [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::RemoveDelegate(seen, handler); });
}

// Handlers of the static event run first and receive the font; the font's own callback runs last
// and takes no argument.
void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    // The field is read once into a local, so the null test and the call work on the same delegate
    // even if another thread removes the last handler in between.
    if (ScriptRuntime::DelegateObject* handlers = s_TextureRebuilt)
        ScriptRuntime::CallDelegate<void>(handlers, font);
    // This check stands after the static handlers, so they have already run when a null font
    // raises; the member read below needs a real font.
    if (font == nullptr)
        ScriptRuntime::ThrowNullReference();
    if (ScriptRuntime::DelegateObject* own = font->m_TextureRebuildCallback)
        ScriptRuntime::CallDelegate<void>(own);
}

namespace
{
// Exact comparison would make settings differ after harmless rounding in scripts and cost a new
// layout for the same look.
bool SameFloat(float a, float b) { return Mathf::Approximately(a, b); }
bool EqualStrings(ScriptRuntime::String* a, ScriptRuntime::String* b)
{
    // Null equals only null here. The test must come first, because the views below are taken from
    // both strings.
    if (a == nullptr || b == nullptr)
        return a == b;
    // The pointer comparison spares reading the characters when both sides are the same string
    // object.
    return a == b || ScriptRuntime::StringView(a) == ScriptRuntime::StringView(b);
}
bool SameVector(Vector2 a, Vector2 b) { return SameFloat(a.x, b.x) && SameFloat(a.y, b.y); }
bool SameColor(Color a, Color b) { return SameFloat(a.r, b.r) && SameFloat(a.g, b.g) && SameFloat(a.b, b.b) && SameFloat(a.a, b.a); }

// The font serves twice: as the context object of the log entry and as the argument that replaces
// {0}, so a format passed here can use that one placeholder.
void WarnOfFont(Font* font, const char* format)
{
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    ScriptRuntime::ArraySetRef(args, 0, font);
    DebugApi::get_logger()->LogFormat(LogType_Warning, font, ScriptRuntime::NewString(format), args);
}

// Unlike WarnOfFont, the entry is tied to the caller's context object, while {0} still names the
// font.
void LogFontError(ScriptRuntime::Object* context, Font* font, const char* format)
{
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    ScriptRuntime::ArraySetRef(args, 0, font);
    DebugApi::get_logger()->LogFormat(LogType_Error, context, ScriptRuntime::NewString(format), args);
}

ScriptRuntime::ListObject* NewResultList(const char* element, int32_t capacity)
{
    return ScriptRuntime::NewList(EngineApiClass("VororEngine", element), capacity);
}
} // namespace

// The terms are joined by &&, so the first difference ends the comparison and the fonts are
// compared last, when everything before them matched. A new field that affects the layout has to
// be added here, or PopulateIfChanged will go on returning the old result when only that field
// changes.
bool TextGenerationSettings::Equals(const TextGenerationSettings& o) const
{
    return SameColor(color, o.color) && fontSize == o.fontSize && SameFloat(scaleFactor, o.scaleFactor) &&
        resizeTextMinSize == o.resizeTextMinSize && resizeTextMaxSize == o.resizeTextMaxSize && SameFloat(lineSpacing, o.lineSpacing) &&
        fontStyle == o.fontStyle && richText == o.richText && textAnchor == o.textAnchor && alignByGeometry == o.alignByGeometry &&
        resizeTextForBestFit == o.resizeTextForBestFit && updateBounds == o.updateBounds && horizontalOverflow == o.horizontalOverflow &&
        verticalOverflow == o.verticalOverflow && SameVector(generationExtents, o.generationExtents) && SameVector(pivot, o.pivot) &&
        CompareBaseObjects(font, o.font);
}

bool TextGenerationSettings::EqualsObject(ScriptRuntime::Object* other) const
{
    ScriptRuntime::Class* settingsClass = EngineApiClass("VororEngine", "TextGenerationSettings");
    // The class must match exactly before Unbox, since the cast below reads the boxed bytes as
    // this struct. The null test stands first because the class is read from the object.
    if (other == nullptr || ScriptRuntime::GetObjectClass(other) != settingsClass)
        return false;
    return Equals(*static_cast<const TextGenerationSettings*>(ScriptRuntime::Unbox(other)));
}

// One character more than asked is reserved, at four vertices per character: the default capacity
// of 50 gives room for 204 vertices and 51 characters. These are starting capacities, not limits
// set on the text. Lines start at 20 whatever the capacity.
void TextGenerator::ConstructorWithCapacity(int32_t initialCapacity)
{
    m_Verts = NewResultList("UIVertex", (initialCapacity + 1) * 4);
    m_Characters = NewResultList("UICharInfo", initialCapacity + 1);
    m_Lines = NewResultList("UILineInfo", 20);
    EngineCall::TextGenerator_Init(this);
}

// Dispose may have been called by the script before the finalizer comes to it, so this relies on a
// second call doing nothing.
void TextGenerator::Finalize()
{
    FinalizeAfter([&] { Dispose(); });
}

void TextGenerator::Dispose() { EngineCall::TextGenerator_Dispose_cpp(this); }

// Error bits turn into a plain yes or no here; a caller that needs to know the cause uses
// PopulateWithErrors or PopulateIfChanged.
bool TextGenerator::Populate(ScriptRuntime::String* str, TextGenerationSettings settings) { return PopulateIfChanged(str, settings) == 0; }

// The errors are bits and are tested one by one: 3 logs both messages, while 4, a missing font,
// logs nothing and still returns false. An error answered from the cache is logged again on each
// call.
bool TextGenerator::PopulateWithErrors(ScriptRuntime::String* str, TextGenerationSettings settings, ScriptRuntime::Object* context)
{
    const int32_t error = PopulateIfChanged(str, settings);
    if (error == 0)
        return true;
    if ((error & TextGenerationError_CustomSizeOnNonDynamicFont) != 0)
        LogFontError(context, settings.font, "Font '{0}' is not dynamic, which is required to override its size");
    if ((error & TextGenerationError_CustomStyleOnNonDynamicFont) != 0)
        LogFontError(context, settings.font, "Font '{0}' is not dynamic, which is required to override its style");
    return false;
}

// Returns the stored error bits when nothing changed, so a failed layout is remembered like a good
// one: a request without a font gives 4 again without another attempt. The comparison doesn't look
// at the font's texture or at the engine's state; after such a change the caller has to call
// Invalidate to force a new layout.
int32_t TextGenerator::PopulateIfChanged(ScriptRuntime::String* str, TextGenerationSettings settings)
{
    // m_HasGenerated is tested first, because until a layout has run the stored string and
    // settings say nothing.
    if (m_HasGenerated && EqualStrings(str, m_LastString) && m_LastSettings.Equals(settings))
        return m_LastValid;
    m_LastValid = PopulateNow(str, settings);
    return m_LastValid;
}

// Lays out without looking at the cache and leaves the cache describing this request, whatever the
// outcome.
int32_t TextGenerator::PopulateNow(ScriptRuntime::String* str, TextGenerationSettings settings)
{
    m_LastString = str;
    m_HasGenerated = true;
    // Cleared before the engine call, so the getters read the lists again after this layout, also
    // when it reports an error.
    m_CachedVerts = m_CachedCharacters = m_CachedLines = false;
    // The caller's settings are kept, not the validated ones. With a non-dynamic font and size 20
    // the engine gets size 0; storing that 0 would make the next identical request look different,
    // lay out again and repeat the warning.
    m_LastSettings = settings;
    const TextGenerationSettings s = ValidateSettings(settings);
    int32_t error = 0;
    // The bool result is not used; the error word decides. Neighbouring arguments share a type,
    // vertical before horizontal overflow for one, so a swapped pair would still compile.
    PopulateInternal(str, s.font, s.color, s.fontSize, s.scaleFactor, s.lineSpacing, s.fontStyle, s.richText, s.resizeTextForBestFit,
        s.resizeTextMinSize, s.resizeTextMaxSize, s.verticalOverflow, s.horizontalOverflow, s.updateBounds, s.textAnchor, s.generationExtents,
        s.pivot, s.generateOutOfBounds, s.alignByGeometry, &error);
    m_LastValid = error;
    return error;
}

// Works on its own copy of the settings. For a live font that is not dynamic, size 20 with best
// fit on logs two warnings and returns size 0, style 0 and best fit off.
TextGenerationSettings TextGenerator::ValidateSettings(TextGenerationSettings settings)
{
    const bool hasFont = ObjectIsAlive(settings.font);
    if (hasFont && settings.font->get_dynamic())
        return settings;
    if (settings.fontSize != 0 || settings.fontStyle != 0)
    {
        // Without a live font the overrides are dropped silently, as there is no font to name;
        // PopulateInternal then reports the missing font.
        if (hasFont)
            WarnOfFont(settings.font, "Font size and style overrides are only supported for dynamic fonts; font '{0}' is not dynamic.");
        settings.fontSize = 0;
        settings.fontStyle = 0;
    }
    if (settings.resizeTextForBestFit)
    {
        if (hasFont)
            WarnOfFont(settings.font, "Best fit is only supported for dynamic fonts; font '{0}' is not dynamic.");
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

bool TextGenerator::PopulateInternal(ScriptRuntime::String* text, Font* font, Color color, int32_t fontSize, float scaleFactor, float lineSpacing,
    int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow,
    int32_t horizontalOverflow, bool updateBounds, int32_t anchor, Vector2 extents, Vector2 pivot, bool generateOutOfBounds, bool alignByGeometry,
    int32_t* error)
{
    // Tests for a live engine object, not just a null pointer, so a font whose engine side is gone
    // gives the same error.
    if (!ObjectIsAlive(font))
    {
        *error = TextGenerationError_NoFont;
        return false;
    }
    // Starts at zero, so the caller reads no error unless the engine writes one.
    uint32_t word = 0;
    const bool ok = EngineCall::TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(this, text, font, &color, fontSize, scaleFactor, lineSpacing,
        style, richText, resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, verticalOverflow, horizontalOverflow, updateBounds, anchor,
        extents.x, extents.y, pivot.x, pivot.y, generateOutOfBounds, alignByGeometry, &word);
    *error = int32_t(word);
    return ok;
}

// Lets the text run free in both directions and reads the width it took. The changed settings
// become the cached ones, so a following Populate with other settings lays out again.
float TextGenerator::GetPreferredWidth(ScriptRuntime::String* str, TextGenerationSettings settings)
{
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    PopulateIfChanged(str, settings);
    return get_rectExtents().width;
}

// Leaves horizontalOverflow as the caller set it, unlike GetPreferredWidth, because the height
// depends on whether lines break at the given width.
float TextGenerator::GetPreferredHeight(ScriptRuntime::String* str, TextGenerationSettings settings)
{
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    PopulateIfChanged(str, settings);
    return get_rectExtents().height;
}

Rect TextGenerator::get_rectExtents()
{
    Rect r{};
    EngineCall::TextGenerator_INTERNAL_get_rectExtents(this, &r);
    return r;
}
int32_t TextGenerator::get_characterCount() { return EngineCall::TextGenerator_get_characterCount(this); }
int32_t TextGenerator::get_lineCount() { return EngineCall::TextGenerator_get_lineCount(this); }
void TextGenerator::GetVertices(ScriptRuntime::Object* vertices) { EngineCall::TextGenerator_GetVerticesInternal(this, vertices); }
void TextGenerator::GetCharacters(ScriptRuntime::Object* characters) { EngineCall::TextGenerator_GetCharactersInternal(this, characters); }
void TextGenerator::GetLines(ScriptRuntime::Object* lines) { EngineCall::TextGenerator_GetLinesInternal(this, lines); }

// Hands out the generator's own list, not a copy: a caller that keeps it will see it refilled when
// the getter runs after a later layout. Invalidate leaves the flag alone, so until the next layout
// the list stays as it is.
ScriptRuntime::ListObject* TextGenerator::get_verts()
{
    if (!m_CachedVerts)
    {
        GetVertices(m_Verts);
        m_CachedVerts = true;
    }
    return m_Verts;
}

ScriptRuntime::ListObject* TextGenerator::get_characters()
{
    if (!m_CachedCharacters)
    {
        GetCharacters(m_Characters);
        m_CachedCharacters = true;
    }
    return m_Characters;
}

ScriptRuntime::ListObject* TextGenerator::get_lines()
{
    if (!m_CachedLines)
    {
        GetLines(m_Lines);
        m_CachedLines = true;
    }
    return m_Lines;
}

// Script names are tied to C++ members here; ParamType and ReturnType refine the method registered
// just before them.
void DefineFonts(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    m.DefineValueType<UIVertex>(ns, "UIVertex")
        .Field("position", &UIVertex::position)
        .Field("normal", &UIVertex::normal)
        .Field("color", &UIVertex::color)
        .Field("uv0", &UIVertex::uv0)
        .Field("uv1", &UIVertex::uv1)
        .Field("uv2", &UIVertex::uv2)
        .Field("uv3", &UIVertex::uv3)
        .Field("tangent", &UIVertex::tangent);
    m.DefineValueType<UICharInfo>(ns, "UICharInfo").Field("cursorPos", &UICharInfo::cursorPos).Field("charWidth", &UICharInfo::charWidth);
    m.DefineValueType<UILineInfo>(ns, "UILineInfo")
        .Field("startCharIdx", &UILineInfo::startCharIdx)
        .Field("height", &UILineInfo::height)
        .Field("topY", &UILineInfo::topY)
        .Field("leading", &UILineInfo::leading);
    ScriptRuntime::Class* font = m.DefineClass<Font>(ns, "Font")
        .Parent<Object>()
        .Field("m_TextureRebuildCallback", &Font::m_TextureRebuildCallback, "VororEngine.Font/TextureRebuildCallback", ScriptRuntime::kFieldPrivate)
        .StaticField("textureRebuilt", &Font::s_TextureRebuilt, ScriptRuntime::kFieldPrivate)
        .Method<&Font::get_material>("get_material")
        .Method<&Font::HasCharacter>("HasCharacter", {"c"})
        .Method<&Font::get_dynamic>("get_dynamic")
        .Method<&Font::get_fontSize>("get_fontSize")
        .Method<&Font::add_textureRebuilt>("add_textureRebuilt", {"value"})
        .ParamType(0, "System.MulticastDelegate")
        .Method<&Font::remove_textureRebuilt>("remove_textureRebuilt", {"value"})
        .ParamType(0, "System.MulticastDelegate")
        .Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal", {"font"})
        .Get();
    // Nested in the font class, so that class has to be defined first; its handle comes from the
    // Get call above.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "TextureRebuildCallback").NestedIn(font).Parent("System.MulticastDelegate");
    // Index 0 is the vertex list, 1 the characters, 2 the lines; fields, return types and
    // parameters below use the same numbering.
    const char* const listOf[3] = { "System.Collections.Generic.List`1[VororEngine.UIVertex]",
        "System.Collections.Generic.List`1[VororEngine.UICharInfo]", "System.Collections.Generic.List`1[VororEngine.UILineInfo]" };
    typedef TextGenerationSettings S;
    // Both comparisons are registered under the script name Equals and are told apart by their
    // parameter type.
    m.DefineValueType<S>(ns, "TextGenerationSettings")
        .Field("font", &S::font)
        .Field("color", &S::color)
        .Field("fontSize", &S::fontSize)
        .Field("lineSpacing", &S::lineSpacing)
        .Field("richText", &S::richText)
        .Field("scaleFactor", &S::scaleFactor)
        .Field("fontStyle", &S::fontStyle)
        .Field("textAnchor", &S::textAnchor)
        .Field("alignByGeometry", &S::alignByGeometry)
        .Field("resizeTextForBestFit", &S::resizeTextForBestFit)
        .Field("resizeTextMinSize", &S::resizeTextMinSize)
        .Field("resizeTextMaxSize", &S::resizeTextMaxSize)
        .Field("updateBounds", &S::updateBounds)
        .Field("verticalOverflow", &S::verticalOverflow)
        .Field("horizontalOverflow", &S::horizontalOverflow)
        .Field("generationExtents", &S::generationExtents)
        .Field("pivot", &S::pivot)
        .Field("generateOutOfBounds", &S::generateOutOfBounds)
        .Method<static_cast<bool (S::*)(const S&) const>(&S::Equals)>("Equals", { "other" })
        .Method<&S::EqualsObject>("Equals", { "obj" });
    typedef TextGenerator G;
    // Both constructors share the name .ctor and differ in their parameters. PopulateInternal is
    // not registered, so scripts reach it through the other populate methods.
    m.DefineClass<G>(ns, "TextGenerator")
        .Field("m_Ptr", &G::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Field("m_LastString", &G::m_LastString, ScriptRuntime::kFieldPrivate)
        .Field("m_LastSettings", &G::m_LastSettings, ScriptRuntime::kFieldPrivate)
        .Field("m_HasGenerated", &G::m_HasGenerated, ScriptRuntime::kFieldPrivate)
        .Field("m_LastValid", &G::m_LastValid, ScriptRuntime::kFieldPrivate)
        .Field("m_Verts", &G::m_Verts, listOf[0], ScriptRuntime::kFieldPrivate)
        .Field("m_Characters", &G::m_Characters, listOf[1], ScriptRuntime::kFieldPrivate)
        .Field("m_Lines", &G::m_Lines, listOf[2], ScriptRuntime::kFieldPrivate)
        .Field("m_CachedVerts", &G::m_CachedVerts, ScriptRuntime::kFieldPrivate)
        .Field("m_CachedCharacters", &G::m_CachedCharacters, ScriptRuntime::kFieldPrivate)
        .Field("m_CachedLines", &G::m_CachedLines, ScriptRuntime::kFieldPrivate)
        .Method<&G::Constructor>(".ctor")
        .Method<&G::ConstructorWithCapacity>(".ctor", { "initialCapacity" })
        .Method<&G::Finalize>("Finalize")
        .Method<&G::Dispose>("Dispose")
        .Method<&G::Invalidate>("Invalidate")
        .Method<&G::Populate>("Populate", { "str", "settings" })
        .Method<&G::PopulateWithErrors>("PopulateWithErrors", { "str", "settings", "context" })
        .Method<&G::PopulateIfChanged>("PopulateIfChanged", { "str", "settings" })
        .Method<&G::PopulateNow>("PopulateNow", { "str", "settings" })
        .Method<&G::ValidateSettings>("ValidateSettings", { "settings" })
        .Method<&G::GetPreferredWidth>("GetPreferredWidth", { "str", "settings" })
        .Method<&G::GetPreferredHeight>("GetPreferredHeight", { "str", "settings" })
        .Method<&G::get_rectExtents>("get_rectExtents")
        .Method<&G::get_characterCount>("get_characterCount")
        .Method<&G::get_characterCountVisible>("get_characterCountVisible")
        .Method<&G::get_lineCount>("get_lineCount")
        .Method<&G::get_verts>("get_verts")
        .ReturnType(listOf[0])
        .Method<&G::get_characters>("get_characters")
        .ReturnType(listOf[1])
        .Method<&G::get_lines>("get_lines")
        .ReturnType(listOf[2])
        .Method<&G::GetVertices>("GetVertices", { "vertices" })
        .ParamType(0, listOf[0])
        .Method<&G::GetCharacters>("GetCharacters", { "characters" })
        .ParamType(0, listOf[1])
        .Method<&G::GetLines>("GetLines", { "lines" })
        .ParamType(0, listOf[2]);
}
} // namespace VororEngine
