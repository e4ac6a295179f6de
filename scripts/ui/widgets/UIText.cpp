// Text: a string laid out by the engine's text generator into glyph quads, its
// font settings, and the watch that rebuilds texts when a font texture changes.
#include <cstring>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace VororEngine::UI
{
// Maps each font to the hash set of texts watching it. Created by the first WatchText and kept
// from then on, even when its last entry goes.
ScriptRuntime::DictionaryObject* FontRebuildWatch::s_TextsByFont;

namespace
{
ScriptClassRef s_FontSettings(kUiAssembly, kUiNamespace, "FontSettings");
ScriptClassRef s_Text(kUiAssembly, kUiNamespace, "Text");
ScriptClassRef s_FontRebuildWatch(kUiAssembly, kUiNamespace, "FontRebuildWatch");
// Found by name and argument count on the graphic class, so a method renamed there must be renamed
// in these strings as well.
ScriptMethodRef s_TextMarkGeometryDirty(GraphicClass(), "MarkGeometryDirty", 0);
ScriptMethodRef s_TextMarkLayoutDirty(GraphicClass(), "MarkLayoutDirty", 0);
ScriptMethodRef s_TextMarkAllDirty(GraphicClass(), "MarkAllDirty", 0);
ScriptMethodRef s_TextPushGeometry(GraphicClass(), "PushGeometry", 0);

ScriptRuntime::DelegateObject* s_RebuiltHandler; // the watch's handler, subscribed while texts are watched

// The generator's default capacity in characters.
constexpr int32_t kDefaultCapacity = 50;
// The built-in resource that stands for the text module's own font.
constexpr const char* kBuiltinFontName = "Arial.ttf";
// Horizontal and vertical overflow modes that let text run past its extents.
constexpr int32_t kOverflow = 1;

// Both the drawing and the measuring generator are made here. The capacity is passed to the
// constructor in a separate call after allocation.
TextGenerator* NewGenerator(int32_t capacity)
{
    auto* g = static_cast<TextGenerator*>(ScriptRuntime::NewObject(EngineClass("TextGenerator").Get()));
    g->ConstructorWithCapacity(capacity);
    return g;
}

// Builds the delegate once and hands out the same object afterwards, so UnwatchText removes
// exactly what WatchText added. The target is null because NotifyFontRebuilt is static. It is
// found by name, so DefineText must register it under that name with one argument.
ScriptRuntime::DelegateObject* RebuiltHandler()
{
    if (!s_RebuiltHandler)
    {
        ScriptRuntime::Class* font = EngineClass("Font").Get();
        const ScriptRuntime::Method* notify = ScriptRuntime::FindMethod(s_FontRebuildWatch.Get(), "NotifyFontRebuilt", 1);
        s_RebuiltHandler = ScriptRuntime::NewDelegate(ActionClass(&font, 1), nullptr, notify);
    }
    return s_RebuiltHandler;
}

// Compares characters and not references: two separate string objects with equal contents count as
// the same text.
bool SameText(ScriptRuntime::String* a, ScriptRuntime::String* b) { return ScriptRuntime::StringView(a) == ScriptRuntime::StringView(b); }
} // namespace

// ---- font settings -------------------------------------------------------------------------------

void ClampFontSizes(int32_t& size, int32_t& minimum, int32_t& maximum)
{
    // The size is clamped first because it bounds the other two, which leaves 0 <= minimum <= size
    // <= maximum <= 300. A size of 14 with minimum 20 and maximum 10 ends as 14, 14, 14; a size of
    // 500 becomes 300 and pulls the maximum up to 300.
    size = Mathf::Clamp(size, 0, 300);
    minimum = Mathf::Clamp(minimum, 0, size);
    maximum = Mathf::Clamp(maximum, size, 300);
}

// The sizes 14, 10 and 40 already satisfy the order that ClampFontSizes enforces. No font is
// chosen here; that takes set_font or AssignDefaultFont.
FontSettings* FontSettings::CreateDefault()
{
    auto* f = static_cast<FontSettings*>(ScriptRuntime::NewObject(s_FontSettings.Get()));
    f->m_FontSize = 14;
    f->m_AutoSizeMin = 10;
    f->m_AutoSizeMax = 40;
    f->m_RichText = true;
    f->m_LineSpacing = 1.0f;
    return f;
}

// Loaded data can hold any numbers, so the size order is restored before the settings are used.
void FontSettings::OnAfterDeserialize() { ClampFontSizes(m_FontSize, m_AutoSizeMin, m_AutoSizeMax); }

// ---- font rebuild watch ----------------------------------------------------------------------------

void FontRebuildWatch::WatchText(Text* text)
{
    // A text without a live font has no key to be filed under, so it is not tracked until set_font
    // or OnEnable comes here with one.
    if (!text || !ObjectIsAlive(text->get_font())) return;
    Font* font = text->get_font();
    if (!s_TextsByFont) s_TextsByFont = ScriptRuntime::NewDictionary(EngineClass("Font").Get(), ScriptRuntime::FindCorlibClass("System", "Object"));
    void* found = ScriptRuntime::DictionaryFind(s_TextsByFont, &font);
    ScriptRuntime::HashSetObject* set;
    if (found)
        set = *static_cast<ScriptRuntime::HashSetObject**>(found);
    else
    {
        // Checked before the new entry goes in: only the step from no fonts to one subscribes. A
        // second font finds a count of 1 and shares the same subscription, since NotifyFontRebuilt
        // sorts out which font changed.
        if (ScriptRuntime::HashedCount(s_TextsByFont) == 0) Font::add_textureRebuilt(RebuiltHandler());
        set = ScriptRuntime::NewHashSet(s_Text.Get());
        ScriptRuntime::DictionaryAdd(s_TextsByFont, &font, &set);
    }
    // Being a set, it keeps one entry for a text watched twice, so that text gets one call per
    // rebuild.
    ScriptRuntime::HashSetAdd(set, &text);
}

void FontRebuildWatch::UnwatchText(Text* text)
{
    // The entry is found through the font the text holds now, so this has to run before the font
    // field is changed, as set_font does.
    if (!text || !ObjectIsAlive(text->get_font()) || !s_TextsByFont) return;
    Font* font = text->get_font();
    void* found = ScriptRuntime::DictionaryFind(s_TextsByFont, &font);
    if (!found) return;
    auto* set = *static_cast<ScriptRuntime::HashSetObject**>(found);
    ScriptRuntime::HashedRemove(set, &text);
    // Other texts still use this font, so its entry stays. Once the last one leaves, the font is
    // dropped, and when no fonts remain the subscription ends too, mirroring WatchText.
    if (ScriptRuntime::HashedCount(set) != 0) return;
    ScriptRuntime::HashedRemove(s_TextsByFont, &font);
    if (ScriptRuntime::HashedCount(s_TextsByFont) == 0) Font::remove_textureRebuilt(RebuiltHandler());
}

// Fonts that no text watches are ignored. The walk starts from slot -1 and ends when -1 comes
// back. It reads the live set and not a copy, so code reached from OnFontTextureRebuilt must not
// watch or unwatch texts of this font.
void FontRebuildWatch::NotifyFontRebuilt(Font* font)
{
    if (!s_TextsByFont || !font) return;
    void* found = ScriptRuntime::DictionaryFind(s_TextsByFont, &font);
    if (!found) return;
    auto* set = *static_cast<ScriptRuntime::HashSetObject**>(found);
    for (int32_t slot = ScriptRuntime::HashedNextSlot(set, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(set, slot))
        static_cast<Text*>(ScriptRuntime::ArrayGetRef(set->keys, slot))->OnFontTextureRebuilt();
}

// ---- text -------------------------------------------------------------------------------------------

void Text::Constructor()
{
    // Settings, text and scratch array exist from construction on, and the methods below use them
    // without null checks. The scratch array has room for one quad of four vertices and is reused
    // for each quad in OnPopulateMesh.
    m_FontSettings = FontSettings::CreateDefault();
    m_TextValue = ScriptRuntime::NewString("");
    m_QuadScratch = ScriptRuntime::NewArray(EngineClass("UIVertex").Get(), 4);
    ConstructMaskAware();
    m_DirectMeshFill = false;
}

// For changes that alter both the glyph quads and the size the text asks of its layout, but not
// its material.
void Text::MarkGeometryThenLayout()
{
    CallSlot<void>(s_TextMarkGeometryDirty, this);
    CallSlot<void>(s_TextMarkLayoutDirty, this);
}

void Text::set_alignToGlyphs(bool v)
{
    if (m_FontSettings->m_AlignToGlyphs == v) return;
    m_FontSettings->m_AlignToGlyphs = v;
    CallSlot<void>(s_TextMarkGeometryDirty, this);
}

// Goes through set_font so that the rebuild watch and the dirty marks follow the new font.
void Text::AssignDefaultFont()
{
    set_font(static_cast<Font*>(Resources::GetBuiltinResource(TypeOfClass(EngineClass("Font").Get()), ScriptRuntime::NewString(kBuiltinFontName))));
}

void Text::set_font(Font* f)
{
    // Old and new both null is also no change, which keeps the text from being unwatched and
    // marked for nothing.
    if (ObjectEquals(m_FontSettings->m_Font, f) || (!m_FontSettings->m_Font && !f)) return;
    // The order matters: unwatching needs the old font as its key and watching needs the new one.
    // Swapped around the assignment, the text would stay listed under the old font. Everything is
    // marked because the font decides texture, glyphs and size alike.
    FontRebuildWatch::UnwatchText(this);
    m_FontSettings->m_Font = f;
    FontRebuildWatch::WatchText(this);
    CallSlot<void>(s_TextMarkAllDirty, this);
}

void Text::set_text(ScriptRuntime::String* value)
{
    // Null and empty are treated alike: either one stores an empty string, so this setter never
    // leaves the text null, and nothing happens if it was empty already.
    if (ScriptRuntime::GetStringLength(value) == 0)
    {
        if (ScriptRuntime::GetStringLength(m_TextValue) == 0) return;
        m_TextValue = ScriptRuntime::NewString("");
        CallSlot<void>(s_TextMarkGeometryDirty, this);
        return;
    }
    if (SameText(m_TextValue, value)) return;
    m_TextValue = value;
    MarkGeometryThenLayout();
}

// Made on first use, with the text's length at that moment as capacity: a text of 5 characters
// asks for 5, an empty one for 50. The generator is then kept even when the text grows.
TextGenerator* Text::get_drawGenerator()
{
    if (!m_DrawGenerator)
    {
        const int32_t length = ScriptRuntime::GetStringLength(m_TextValue);
        m_DrawGenerator = NewGenerator(length > 0 ? length : kDefaultCapacity);
    }
    return m_DrawGenerator;
}

// Kept apart from the drawing generator because measuring uses other extents and overflow modes,
// and would replace the layout that is drawn.
TextGenerator* Text::get_measureGenerator()
{
    if (!m_MeasureGenerator) m_MeasureGenerator = NewGenerator(kDefaultCapacity);
    return m_MeasureGenerator;
}

// The glyphs live in the font material's main texture, so that comes first. The text's own
// material is asked only when the font can't supply one, and the blank texture comes last.
Texture* Text::get_drawTexture()
{
    Font* font = get_font();
    if (ObjectIsAlive(font))
        if (Material* material = font->get_material(); ObjectIsAlive(material))
            if (auto* main = material->get_mainTexture(); ObjectIsAlive(main)) return main;
    if (ObjectIsAlive(m_Mat)) return m_Mat->get_mainTexture();
    return s_BlankTexture;
}

// Generator pixels per local unit; OnPopulateMesh and the desired sizes divide by it. A dynamic
// font follows the canvas scale. Any other font has a fixed size of its own, so the ratio does the
// resizing: own size 32 with 16 wanted gives 2, and the glyphs are drawn at half their size.
float Text::get_textScale()
{
    Canvas* canvas = get_ownerCanvas();
    if (!ObjectIsAlive(canvas)) return 1;
    Font* font = get_font();
    if (!ObjectIsAlive(font) || font->get_dynamic()) return canvas->get_scaleFactor();
    const int32_t wanted = m_FontSettings->m_FontSize, own = font->get_fontSize();
    // Guards the division and keeps the scale above zero when either size is unset.
    if (wanted <= 0 || own <= 0) return 1;
    return float(own) / float(wanted);
}

// Anchors run left to right in rows from the top: 0 gives (0, 1), 4 gives (0.5, 0.5), 5 gives (1,
// 0.5) and 8 gives (1, 0). Values out of range give (0, 0), the same as anchor 6, the lower left.
Vector2 Text::AnchorPivot(int32_t anchor)
{
    if (anchor < 0 || anchor > 8) return {0, 0};
    return {float(anchor % 3) * 0.5f, 1.0f - float(anchor / 3) * 0.5f};
}

// Gathers the settings for one layout run. Drawing passes the rect's size and the default mode,
// while the desired sizes pass a mode that lets text overflow.
bool Text::Generate(TextGenerator* generator, ScriptRuntime::String* text, Vector2 extents, TextLayoutMode mode)
{
    FontSettings* f = m_FontSettings;
    Font* font = f->m_Font;
    const bool dynamic = ObjectIsAlive(font) && font->get_dynamic();
    // The generator wants a scale above zero: a canvas scaled to nothing lays out at 1.
    float scale = get_textScale();
    // Written as a negated test so that NaN also falls back to 1.
    if (!(scale > 0)) scale = 1;
    TextGenerationSettings settings{};
    settings.font = font;
    settings.color = Tint();
    // Only a dynamic font can be laid out at a requested size. Others get 0 here and for the
    // best-fit limits, and reach the wanted size through get_textScale.
    settings.fontSize = dynamic ? f->m_FontSize : 0;
    settings.lineSpacing = f->m_LineSpacing;
    settings.richText = f->m_RichText;
    settings.scaleFactor = scale;
    settings.fontStyle = f->m_FontStyle;
    settings.textAnchor = f->m_Alignment;
    settings.alignByGeometry = f->m_AlignToGlyphs;
    settings.resizeTextForBestFit = f->m_AutoSize;
    settings.resizeTextMinSize = dynamic ? f->m_AutoSizeMin : 0;
    settings.resizeTextMaxSize = dynamic ? f->m_AutoSizeMax : 0;
    settings.updateBounds = mode.overflowBothWays;
    // Measuring forces vertical overflow so that no line is cut off. Horizontal overflow is forced
    // only without keepWrap: the desired width wants unwrapped lines, while the desired height
    // keeps the text's own wrap mode.
    settings.verticalOverflow = mode.overflowBothWays ? kOverflow : f->m_VerticalMode;
    settings.horizontalOverflow = mode.overflowBothWays && !mode.keepWrap ? kOverflow : f->m_HorizontalMode;
    settings.generationExtents = extents;
    settings.pivot = get_cachedRectTransform()->get_pivot();
    settings.generateOutOfBounds = mode.outOfBounds;
    // Through the generator's cache: an unchanged text lays out once.
    return generator->Populate(text, settings);
}

// Without a live font there are no glyphs to build, so the base step is skipped altogether.
void Text::PushGeometry()
{
    if (ObjectIsAlive(get_font())) Graphic::PushGeometry();
}

void Text::OnPopulateMesh(VertexHelper* vh)
{
    if (!ObjectIsAlive(get_font())) return;
    // Laying out can request new glyphs and so rebuild the font's texture, which calls back into
    // OnFontTextureRebuilt. The flag makes that call return at once, so it can't invalidate the
    // layout being read here.
    m_IgnoreFontRebuilds = true;
    // Resets the flag on every way out, including the early return for an empty text. A flag left
    // set would make the text deaf to later font rebuilds.
    struct Clear
    {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_IgnoreFontRebuilds};
    const Rect r = get_cachedRectTransform()->get_rect();
    TextGenerator* generator = get_drawGenerator();
    Generate(generator, m_TextValue, {r.width, r.height});
    BorrowedList verts(EngineClass("UIVertex").Get());
    generator->GetVertices(verts.get());
    vh->ClearStreams();
    // The last four vertices are left out: 20 generated vertices draw 16, or four quads. With four
    // or fewer the mesh stays empty, as it was cleared just before.
    const int32_t count = verts.Count() - 4;
    if (count <= 0) return;
    const float textScale = get_textScale();
    // Brings generator pixels back to local units: at a text scale of 2 the factor is 0.5, so an x
    // of 30 becomes 15. A scale of zero matches the fallback of 1 in Generate.
    const float scale = textScale > 0 ? 1.0f / textScale : 1.0f;
    auto vertexAt = [&](int32_t i) -> UIVertex& { return *static_cast<UIVertex*>(ScriptRuntime::ListElementAddress(verts.get(), i)); };
    // One offset, taken from the first vertex, moves the whole text onto the pixel grid. If that
    // vertex sits at 10.3 and snaps to 10, every vertex moves by -0.3, so the spacing between
    // glyphs is kept.
    Vector2 rounding{vertexAt(0).position.x * scale, vertexAt(0).position.y * scale};
    const Vector2 snapped = SnapPointToPixels(rounding);
    rounding = {snapped.x - rounding.x, snapped.y - rounding.y};
    const bool shift = rounding.x != 0 || rounding.y != 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // The vertex is copied into the scratch array before it is changed, so the list from the
        // generator keeps its values.
        UIVertex& q = ScriptRuntime::ArrayAt<UIVertex>(m_QuadScratch, i % 4);
        q = vertexAt(i);
        q.position = {q.position.x * scale, q.position.y * scale, q.position.z * scale};
        if (shift)
        {
            q.position.x += rounding.x;
            q.position.y += rounding.y;
        }
        // Every fourth vertex completes a quad: i = 3 sends vertices 0 to 3, i = 7 sends 4 to 7.
        // The next quad overwrites the same scratch array.
        if (i % 4 == 3) vh->AppendQuad(m_QuadScratch);
    }
}

void Text::OnFontTextureRebuilt()
{
    // Returns for a text that is gone, and for one that is in the middle of OnPopulateMesh and
    // caused the rebuild itself.
    if (IsGone() || m_IgnoreFontRebuilds) return;
    if (!Live()) return;
    // The glyphs moved in the font's texture: the cached layout's coordinates are stale.
    if (m_DrawGenerator) m_DrawGenerator->Invalidate();
    // While the canvas queue is already running, the geometry is pushed straight away instead of
    // being queued. At other times the text is marked and waits for the next rebuild.
    if (CanvasRebuildQueue::IsRunningGraphics() || CanvasRebuildQueue::IsRunningLayout()) CallSlot<void>(s_TextPushGeometry, this);
    else CallSlot<void>(s_TextMarkAllDirty, this);
}

void Text::OnEnable()
{
    MaskAwareGraphic::OnEnable();
    // A disabled text hears no font rebuilds: the glyphs its cached layout
    // points at may have moved (or gone) in the font's texture meanwhile.
    if (m_DrawGenerator) m_DrawGenerator->Invalidate();
    // Pairs with UnwatchText in OnDisable. If the font was missing until now, set_font does the
    // watching later.
    FontRebuildWatch::WatchText(this);
}

void Text::OnDisable()
{
    // Taken off the watch before the base class shuts down, so no font rebuild reaches a
    // half-disabled text.
    FontRebuildWatch::UnwatchText(this);
    MaskAwareGraphic::OnDisable();
}

// Lays the text out with zero extents and overflow both ways, so the width is that of its
// unwrapped lines. Generator pixels are then divided by the text scale: 300 at scale 2 gives 150.
// A scale of zero gives 0 and avoids the division.
float Text::get_desiredWidth()
{
    TextGenerator* g = get_measureGenerator();
    Generate(g, m_TextValue, {0, 0}, {.overflowBothWays = true});
    const float scale = get_textScale();
    return scale > 0 ? g->get_rectExtents().width / scale : 0;
}

float Text::get_desiredHeight()
{
    // Shared with get_desiredWidth, which fills it with different settings, so the extents must be
    // read right after this method's own Generate call.
    TextGenerator* g = get_measureGenerator();
    // The height it wants at its own width: a wrapping text needs its wrapped lines.
    Generate(g, m_TextValue, {GetPixelSnappedRect().width, 0}, {.overflowBothWays = true, .keepWrap = true});
    const float scale = get_textScale();
    return scale > 0 ? g->get_rectExtents().height / scale : 0;
}

void DefineText(ScriptRuntime::ModuleBuilder& m)
{
    using F = FontSettings;
    // Stored inside each text: its font, size and layout come from data.
    m.DefineClass<F>(kUiNamespace, "FontSettings")
        .Flags(ScriptRuntime::kTypeSerializable)
        .Field("m_Font", &F::m_Font)
        .Field("m_FontSize", &F::m_FontSize)
        .Field("m_FontStyle", &F::m_FontStyle)
        .Field("m_AutoSize", &F::m_AutoSize)
        .Field("m_AutoSizeMin", &F::m_AutoSizeMin)
        .Field("m_AutoSizeMax", &F::m_AutoSizeMax)
        .Field("m_Alignment", &F::m_Alignment)
        .Field("m_AlignToGlyphs", &F::m_AlignToGlyphs)
        .Field("m_RichText", &F::m_RichText)
        .Field("m_HorizontalMode", &F::m_HorizontalMode)
        .Field("m_VerticalMode", &F::m_VerticalMode)
        .Field("m_LineSpacing", &F::m_LineSpacing)
        .Method<&F::CreateDefault>("CreateDefault")
        .Method<&F::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&F::OnAfterDeserialize>("OnAfterDeserialize");

    // RebuiltHandler looks up NotifyFontRebuilt on this class by name and argument count, so both
    // must stay as registered here.
    m.DefineClass<ScriptRuntime::Object>(kUiNamespace, "FontRebuildWatch")
        .StaticField("s_TextsByFont", &FontRebuildWatch::s_TextsByFont, "System.Collections.Generic.Dictionary`2[VororEngine.Font,System.Object]",
                     ScriptRuntime::kFieldPrivate)
        .StaticField("s_RebuiltHandler", &s_RebuiltHandler, "System.MulticastDelegate", ScriptRuntime::kFieldPrivate)
        .Method<&FontRebuildWatch::WatchText>("WatchText", {"text"})
        .Method<&FontRebuildWatch::UnwatchText>("UnwatchText", {"text"})
        .Method<&FontRebuildWatch::NotifyFontRebuilt>("NotifyFontRebuilt", {"font"});

    using T = Text;
    // Only the font settings and the text value come from data. The generators are marked as not
    // serialized and made again on demand by their getters, while the scratch array comes from the
    // constructor. PushGeometry is registered as an override of the slot that s_TextPushGeometry
    // names, which OnFontTextureRebuilt calls.
    m.DefineClass<T>(kUiNamespace, "Text")
        .Parent<MaskAwareGraphic>()
        .Implements("VororEngine.UI.ILayoutSizeSource")
        .Field("m_FontSettings", &T::m_FontSettings)
        .Field("m_TextValue", &T::m_TextValue)
        .Field("m_DrawGenerator", &T::m_DrawGenerator, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_MeasureGenerator", &T::m_MeasureGenerator, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_IgnoreFontRebuilds", &T::m_IgnoreFontRebuilds, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_QuadScratch", &T::m_QuadScratch, "VororEngine.UIVertex[]", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&T::Constructor>(".ctor")
        .Method<&T::get_font>("get_font")
        .Method<&T::set_font>("set_font", {"value"})
        .Method<&T::AssignDefaultFont>("AssignDefaultFont")
        .Method<&T::get_text>("get_text").Virtual()
        .Method<&T::set_text>("set_text", {"value"}).Virtual()
        .Method<&T::get_richText>("get_richText")
        .Method<&T::set_richText>("set_richText", {"value"})
        .Method<&T::get_autoSize>("get_autoSize")
        .Method<&T::set_autoSize>("set_autoSize", {"value"})
        .Method<&T::get_autoSizeMin>("get_autoSizeMin")
        .Method<&T::set_autoSizeMin>("set_autoSizeMin", {"value"})
        .Method<&T::get_autoSizeMax>("get_autoSizeMax")
        .Method<&T::set_autoSizeMax>("set_autoSizeMax", {"value"})
        .Method<&T::get_alignment>("get_alignment")
        .Method<&T::set_alignment>("set_alignment", {"value"})
        .Method<&T::get_fontSize>("get_fontSize")
        .Method<&T::set_fontSize>("set_fontSize", {"value"})
        .Method<&T::get_horizontalMode>("get_horizontalMode")
        .Method<&T::set_horizontalMode>("set_horizontalMode", {"value"})
        .Method<&T::get_verticalMode>("get_verticalMode")
        .Method<&T::set_verticalMode>("set_verticalMode", {"value"})
        .Method<&T::get_lineSpacing>("get_lineSpacing")
        .Method<&T::set_lineSpacing>("set_lineSpacing", {"value"})
        .Method<&T::get_fontStyle>("get_fontStyle")
        .Method<&T::set_fontStyle>("set_fontStyle", {"value"})
        .Method<&T::get_alignToGlyphs>("get_alignToGlyphs")
        .Method<&T::set_alignToGlyphs>("set_alignToGlyphs", {"value"})
        .Method<&T::get_drawGenerator>("get_drawGenerator")
        .Method<&T::get_measureGenerator>("get_measureGenerator")
        .Method<&T::get_drawTexture>("get_drawTexture").Override()
        .Method<&T::get_textScale>("get_textScale")
        .Method<&T::AnchorPivot>("AnchorPivot", {"anchor"})
        .Method<&T::OnFontTextureRebuilt>("OnFontTextureRebuilt")
        .Method<&T::PushGeometry>("PushGeometry").Override()
        .Method<&T::OnPopulateMesh>("OnPopulateMesh", {"toFill"}).Override()
        .Method<&T::OnEnable>("OnEnable").Override()
        .Method<&T::OnDisable>("OnDisable").Override()
        .Method<&T::ComputeHorizontalSizes>("ComputeHorizontalSizes")
        .Method<&T::ComputeVerticalSizes>("ComputeVerticalSizes")
        .Method<&T::get_minimumWidth>("get_minimumWidth")
        .Method<&T::get_desiredWidth>("get_desiredWidth")
        .Method<&T::get_growWidth>("get_growWidth")
        .Method<&T::get_minimumHeight>("get_minimumHeight")
        .Method<&T::get_desiredHeight>("get_desiredHeight")
        .Method<&T::get_growHeight>("get_growHeight")
        .Method<&T::get_sizePriority>("get_sizePriority");
}
} // namespace VororEngine::UI
