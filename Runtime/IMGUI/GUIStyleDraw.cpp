/*
 * Draws and measures controls from a GUIStyle, a rectangle and a content record. A draw call
 * rounds the rectangle to pixels, picks one of the style's eight states, draws the background,
 * then places and draws text and image through the renderer set by SetGUIRenderer. Measuring,
 * cursor and drawing code get their text from the same TextEntry helper, so wrapping and scale are
 * worked out in one place. The renderer, the default fonts and the current clip rectangle are
 * file-wide state, and textures and fonts are looked up through replaceable hooks. GUIDoLabel,
 * GUIDrawControl and GUIDoButton add event handling on top.
 */
#include "Runtime/IMGUI/GUIStyleDraw.h"

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/IMGUI/GUIStylePlacement.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Not owned. While it is null, measuring still works and drawing is skipped.
IGUIRenderer* g_Renderer = nullptr;
int32_t g_DefaultFont = 0;
// Remembers the built-in font once found; 0 makes the next GetGUIStyleFont call that needs it look
// again.
int32_t g_BuiltinFont = 0;
GUIRect g_ClipRect{0.f, 0.f, 1.f, 1.f};

// Leaves both sizes untouched when the ID gives no texture; TextureSize clears them beforehand.
bool DefaultTextureSize(int32_t id, float& width, float& height)
{
    const Texture* texture = InstanceIDToObject<Texture>(id);
    if (texture == nullptr)
        return false;
    width = static_cast<float>(texture->GetDataWidth());
    height = static_cast<float>(texture->GetDataHeight());
    return true;
}

TextRendering::Font* DefaultFont(int32_t id) { return InstanceIDToObject<TextRendering::Font>(id); }

// The resources file carries no font data: its font name stands for the text
// module's own built-in font unless an object of that name is already loaded.
int32_t DefaultBuiltinFont()
{
    const int32_t id = GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<TextRendering::Font>(), "Arial.ttf");
    if (id != 0 && dynamic_object_cast<TextRendering::Font>(Object::IDToPointer(id)) != nullptr)
        return id;
    TextRendering::Font* font = TextRendering::GetBuiltinFont();
    return font != nullptr ? font->GetInstanceID() : 0;
}

// Halves go up for negative values too: 2.5 gives 3 and -1.5 gives -1, where std::round would give
// -2. Shifting a rectangle by whole pixels therefore never changes how it rounds.
float Round(float v) { return std::floor(v + 0.5f); }

ColorRGBAf Mul(const GUIColor& a, const GUIColor& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
ColorRGBAf Mul(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// A disabled GUI shows at half alpha; the colour channels stay as they are.
ColorRGBAf Dimmed(ColorRGBAf c, const GUIDisplayState& state)
{
    if (state.enabled == 0)
        c.a *= 0.5f;
    return c;
}

bool TextureSize(int32_t id, float& width, float& height)
{
    // Cleared first so that callers can use the sizes without looking at the result. ID 0 never
    // reaches the hook.
    width = height = 0.f;
    return id != 0 && GetGUIResourceHooks().textureSize(id, width, height);
}

// A background counts only if its texture can be found; a reference to a missing texture is
// treated as none.
bool HasBackground(const GUIStyleState& s)
{
    float w, h;
    return TextureSize(s.background.instanceID, w, h);
}

// The content's image size as the style shows it; (0, 0) without one.
void ImageSize(const GUIStyle& style, const GUIContentRecord& content, float& iw, float& ih)
{
    if (style.imagePosition == kTextOnly || !TextureSize(content.image, iw, ih))
        iw = ih = 0.f;
}

// Returns a reference into the top clip record, to be used before the clip stack changes; the
// identity stands in when the stack is empty.
const Matrix4x4f& ClipMatrixB(GUIDisplayState& state)
{
    static const Matrix4x4f identity = Matrix4x4f().SetIdentity();
    const GUIClipRecord* top = state.ClipStack().Top();
    return top != nullptr ? top->matrixB : identity;
}

// Measuring uses the normal state's text colour, because no draw state has been picked at that
// point.
ColorRGBAf MeasureColor(const GUIStyle& style, const GUIDisplayState& state)
{
    return Dimmed(Mul(Mul(state.color, state.contentColor), style.states[GUIStyle::kNormal].textColor), state);
}

// Gives the laid-out text for a content record, or null when there is no text, the style shows
// just the image, or the text module or font is missing. Callers treat null as text of size zero.
TextRendering::CachedTextGenerator* TextEntry(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, const ColorRGBAf& color, bool wrap)
{
    if (content.text.empty() || style.imagePosition == kImageOnly)
        return nullptr;
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    TextRendering::Font* font = GetGUIStyleFont(style);
    if (text == nullptr || font == nullptr)
        return nullptr;
    const GUIRect r = GetGUIStyleContentRect(style, rect);
    float wrapWidth = 0.f;
    if (wrap && style.wordWrap)
    {
        wrapWidth = r.width;
        float iw, ih;
        ImageSize(style, content, iw, ih);
        // An image on the left takes its shown width away from the text. A 64 by 32 image in a
        // content rect of 200 by 16 is scaled by min(16/32, 200/64) = 0.5, so it takes 32 and
        // leaves 168 for wrapping. The clamp stops small images from being enlarged and gives 0
        // for a rect with a negative size.
        if (style.imagePosition == kImageLeft && iw > 0.f && ih > 0.f)
            wrapWidth -= Round(iw * std::clamp(std::min(r.height / ih, r.width / iw), 0.f, 1.f));
    }
    const GUIClipRecord* top = state.ClipStack().Top();
    // Display density and clip scale multiply: 2 pixels per point under a clip scaled by 1.5 gives
    // 3.
    const float scale = state.pixelsPerPoint * (top != nullptr ? top->scale : 1.f);
    return text->GetGenerator(content.text, font, style.alignment, 3, style.richText, true, ToColorRGBA32(color), style.fontSize,
        wrapWidth, 16.f, 1.f, scale, style.fontStyle);
}

void TextSize(const TextRendering::CachedTextGenerator* entry, float& tw, float& th)
{
    tw = entry != nullptr ? entry->bounds.width : 0.f;
    th = entry != nullptr ? entry->bounds.height : 0.f;
}

// Rectangles that do not meet give a size of 0, never a negative one: spans 0 to 10 and 20 to 30
// give x = 20 and width 0. DrawContent tests for this to skip drawing.
GUIRect Intersect(const GUIRect& a, const GUIRect& b)
{
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return GUIRect{x, y, std::max(right - x, 0.f), std::max(bottom - y, 0.f)};
}

void DrawRect(const GUIRect& rect, int32_t texture, const ColorRGBAf& color)
{
    if (g_Renderer != nullptr)
        g_Renderer->DrawTexture(rect, texture, RectOffset(), color);
}

int32_t WhiteTexture() { return kGUIWhiteTexture; }

// Must run before DrawContent, which sets a clip of its own only when the content overflows and
// otherwise relies on the one set here. That is why the clip matrix is set even when there is no
// background to draw.
void DrawBackground(const GUIStyle& style, GUIDisplayState& state, const GUIRect& r, int s)
{
    SetGUIClipTextureMatrix(state.ClipStack().VisibleRect(), ClipMatrixB(state));
    const GUIStyleState& look = style.states[s];
    if (!HasBackground(look) || g_Renderer == nullptr)
        return;
    const ColorRGBAf color = Dimmed(Mul(state.color, state.backgroundColor), state);
    const RectOffset& o = style.overflow;
    // Overflow grows the background past the control: x 10 and width 100 with left 2 and right 3
    // become x 8 and width 105.
    const GUIRect bg{r.x - static_cast<float>(o.left), r.y - static_cast<float>(o.top), r.width + static_cast<float>(o.left + o.right),
        r.height + static_cast<float>(o.top + o.bottom)};
    g_Renderer->DrawTexture(bg, look.background.instanceID, style.border, color);
}

void DrawContent(const GUIStyle& style, GUIDisplayState& state, const GUIRect& r, const GUIContentRecord& content, int s)
{
    const ColorRGBAf c = Dimmed(Mul(state.color, state.contentColor), state);
    // Text is tinted by the style's text colour as well as the GUI colours; the image gets just
    // the GUI colours.
    const ColorRGBAf textColor = Dimmed(Mul(style.states[s].textColor, Mul(state.color, state.contentColor)), state);
    TextRendering::CachedTextGenerator* entry = TextEntry(style, state, r, content, textColor, true);
    float tw, th, iw, ih;
    TextSize(entry, tw, th);
    ImageSize(style, content, iw, ih);
    const GUIRect cr = GetGUIStyleContentRect(style, r);
    const float offset[2] = {style.contentOffset.x, style.contentOffset.y};
    const GUIContentPlacement placed = PlaceGUIContent(cr, iw, ih, tw, th, style.imagePosition, style.alignment, offset);

    const GUIRect& visible = state.ClipStack().VisibleRect();
    bool clipped = false;
    // Content that fits needs no clip of its own, so the matrix is changed only for overflowing
    // content in a clipping style.
    if (style.clipping != 0 && (placed.totalWidth > cr.width || placed.totalHeight > cr.height))
    {
        const GUIRect clip = Intersect(GUIRect{cr.x + style.contentOffset.x + style.clipOffset.x,
                                           cr.y + style.contentOffset.y + style.clipOffset.y, cr.width, cr.height},
            visible);
        // Returning here needs no restore, because the clip matrix has not been changed yet.
        if (clip.width <= 0.f || clip.height <= 0.f)
            return;
        SetGUIClipTextureMatrix(clip, ClipMatrixB(state));
        clipped = true;
    }
    if (entry != nullptr && placed.text.width != 0.f && g_Renderer != nullptr)
    {
        float x, y;
        GetGUITextOrigin(*entry, placed.text, x, y);
        const TextRendering::Font* font = GetGUIStyleFont(style);
        g_Renderer->DrawText(*entry, x, y, textColor, font != nullptr ? font->GetInstanceID() : 0);
    }
    if (placed.image.width != 0.f)
        DrawRect(placed.image, content.image, c);
    // Puts the visible rectangle back so that the next draw is not cut to this control's content.
    if (clipped)
        SetGUIClipTextureMatrix(visible, ClipMatrixB(state));
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A high and a low surrogate join into one code point, and the increment skips the second
        // unit: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without
        // its partner falls through and is written as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            // Two bytes cover values up to 0x7FF: 0xE9 gives C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Tests the rectangle alone; callers that care about clipping add their own clip check.
bool MouseIn(GUIDisplayState& state, const GUIRect& rect)
{
    const InputEvent& e = state.Event();
    return rect.Contains(e.mousePosition[0], e.mousePosition[1]);
}

// The cursor position of a string index inside the content rect, before the style's offsets.
bool CursorPosition(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content,
    int index, float& x, float& y)
{
    // The position stays at (0, 0) when there is no text to measure.
    x = y = 0.f;
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    TextRendering::CachedTextGenerator* entry = TextEntry(style, state, rect, content, MeasureColor(style, state), true);
    if (entry == nullptr || text == nullptr)
        return false;
    TextRendering::TextPoint origin;
    GetGUITextOrigin(*entry, GetGUIStyleContentRect(style, rect), origin.x, origin.y);
    const TextRendering::TextPoint p = text->GetCursorPosition(*entry, origin, index);
    x = p.x;
    y = p.y;
    return true;
}

// The content rect an underline or selection is drawn in; with clipping the clip matrix is set to it.
GUIRect SelectionRect(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect)
{
    GUIRect cr = GetGUIStyleContentRect(style, rect);
    if (style.clipping != 0)
    {
        cr = Intersect(cr, state.ClipStack().VisibleRect());
        cr.x += style.contentOffset.x + style.clipOffset.x;
        cr.y += style.contentOffset.y + style.clipOffset.y;
        SetGUIClipTextureMatrix(cr, ClipMatrixB(state));
    }
    return cr;
}

// Draws either the selection highlight or an underline between two string indices, which may come
// in either order. SelectionRect may narrow the clip first, so the visible rectangle is set back
// at the end.
void DrawSpan(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content, int from,
    int to, float yOffset, float thickness, const ColorRGBAf& color, bool selection)
{
    const GUIRect cr = SelectionRect(style, state, rect);
    const float L = GetGUIStyleLineHeight(style);
    float sx, sy, ex, ey;
    GetGUIStyleCursorPixelPosition(style, state, rect, content, std::min(from, to), sx, sy);
    GetGUIStyleCursorPixelPosition(style, state, rect, content, std::max(from, to), ex, ey);
    // The cursor position includes the clip offset, which is taken out again for drawing, as
    // DrawGUIStyleCursor does.
    sx -= style.clipOffset.x;
    sy -= style.clipOffset.y;
    ex -= style.clipOffset.x;
    ey -= style.clipOffset.y;
    if (selection)
    {
        if (from == to)
            return;
        if (sy == ey)
            DrawRect(GUIRect{sx, sy, ex - sx + 1.f, L}, WhiteTexture(), color);
        else
        {
            // A selection over several lines is three rectangles: the rest of the first line, a
            // full-width block, and the start of the last line. With line height 16, a start at y
            // 10 and an end at y 58, the block starts at 26 and is 58 - 10 - 16 = 32 high, two
            // lines.
            DrawRect(GUIRect{sx, sy, cr.x + cr.width - sx, L}, WhiteTexture(), color);
            DrawRect(GUIRect{cr.x, sy + L, cr.width, ey - sy - L}, WhiteTexture(), color);
            // A selection that ends at the very start of a line has nothing to highlight there.
            if (ex != cr.x)
                DrawRect(GUIRect{cr.x, ey, ex - cr.x + 1.f, L}, WhiteTexture(), color);
        }
    }
    else
    {
        // Underlines each full line up to the last one. The small tolerance stops float error from
        // adding a line, and when no text could be measured both ends are equal, so the loop is
        // not entered.
        while (sy < ey - 0.01f)
        {
            DrawRect(GUIRect{sx, sy + yOffset, cr.x + cr.width - sx + 1.f, thickness}, WhiteTexture(), color);
            sy += std::ceil(L);
            sx = cr.x;
        }
        DrawRect(GUIRect{sx, sy + yOffset, ex - sx + 1.f, thickness}, WhiteTexture(), color);
    }
    if (style.clipping != 0)
        SetGUIClipTextureMatrix(state.ClipStack().VisibleRect(), ClipMatrixB(state));
}
} // namespace

void SetGUIRenderer(IGUIRenderer* renderer) { g_Renderer = renderer; }
IGUIRenderer* GetGUIRenderer() { return g_Renderer; }

GUIResourceHooks& GetGUIResourceHooks()
{
    // The texture size and font hooks are called without a null check, so a replacement must keep
    // both set; the built-in font hook may be null.
    static GUIResourceHooks hooks{&DefaultTextureSize, &DefaultFont, &DefaultBuiltinFont};
    return hooks;
}

void SetGUIDefaultFont(int32_t instanceID) { g_DefaultFont = instanceID; }
int32_t GetGUIDefaultFont() { return g_DefaultFont; }

void SetGUIClipTextureMatrix(const GUIRect& r, const Matrix4x4f& m)
{
    // Stored before the renderer check, so GetGUICurrentClipRect is right even with no renderer
    // set.
    g_ClipRect = r;
    if (g_Renderer == nullptr)
        return;
    Matrix4x4f t;
    t.SetIdentity();
    const float inf = std::numeric_limits<float>::infinity();
    // Maps the rectangle to the range 0.0625 to 0.9375. For x 100 and width 200 the scale is
    // 0.004375 and the offset 0.0625 - 0.4375 = -0.375, so 100 lands on 0.0625 and 300 on 0.9375.
    // An empty rectangle takes an infinite scale rather than dividing by its size.
    t.Get(0, 0) = r.width <= 0.f ? inf : 0.875f / r.width;
    t.Get(1, 1) = r.height <= 0.f ? inf : 0.875f / r.height;
    t.Get(0, 3) = 0.0625f - r.x * t.Get(0, 0);
    t.Get(1, 3) = 0.0625f - r.y * t.Get(1, 1);
    t.Get(2, 2) = 0.f;
    t.Get(2, 3) = 1.f;
    t.Get(3, 3) = 1.f;
    t *= m;
    g_Renderer->SetClipTextureMatrix(t);
}

const GUIRect& GetGUICurrentClipRect() { return g_ClipRect; }

// Tries the style's own font, then the default font, then the built-in one; an ID that no longer
// gives a font falls through to the next. Returns null when none can be found, so callers must
// check.
TextRendering::Font* GetGUIStyleFont(const GUIStyle& style)
{
    GUIResourceHooks& hooks = GetGUIResourceHooks();
    if (TextRendering::Font* font = style.font.instanceID != 0 ? hooks.font(style.font.instanceID) : nullptr)
        return font;
    if (TextRendering::Font* font = g_DefaultFont != 0 ? hooks.font(g_DefaultFont) : nullptr)
        return font;
    if (g_BuiltinFont == 0)
        g_BuiltinFont = hooks.builtinFont != nullptr ? hooks.builtinFont() : 0;
    TextRendering::Font* font = g_BuiltinFont != 0 ? hooks.font(g_BuiltinFont) : nullptr;
    if (font == nullptr)
    {
        // Forgets the stored ID, so a font that was unloaded or not ready is looked up again on
        // the next call.
        g_BuiltinFont = 0;
        DebugLogMessage("Couldn't load default font or font material!", 0, "", 0, kLogModeLog);
    }
    return font;
}

float GetGUIStyleLineHeight(const GUIStyle& style)
{
    const TextRendering::Font* font = GetGUIStyleFont(style);
    if (font == nullptr)
        return 0.f;
    // Line spacing scales with the asked size: size 26 on a font of size 13 with spacing 15 gives
    // 30. Sizes above 500 count as 500, and the test for a font size of 0 avoids dividing by it.
    if (style.fontSize != 0 && font->GetFontSize() != 0)
        return static_cast<float>(std::min(style.fontSize, 500)) * font->GetLineSpacing() / static_cast<float>(font->GetFontSize());
    return font->GetLineSpacing();
}

// The size is not clamped, so padding larger than the rectangle gives a negative one: width 10
// with 8 on both sides gives -6.
GUIRect GetGUIStyleContentRect(const GUIStyle& style, const GUIRect& rect)
{
    const RectOffset& p = style.padding;
    return GUIRect{rect.x + static_cast<float>(p.left), rect.y + static_cast<float>(p.top),
        rect.width - static_cast<float>(p.left + p.right), rect.height - static_cast<float>(p.top + p.bottom)};
}

TextRendering::CachedTextGenerator* GetGUIStyleTextEntry(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, const ColorRGBAf& color)
{
    return TextEntry(style, state, rect, content, color, true);
}

// Turns the text anchor into a drawing point. The nine anchors run row by row, so anchor 5 is
// column 2, row 1. The x is the line the text aligns to and does not subtract the text width,
// while y is the top of the text. For a rect at (10, 20) of 100 by 40, text height 16 and anchor
// 4, the point is (60, 32).
void GetGUITextOrigin(const TextRendering::CachedTextGenerator& entry, const GUIRect& r, float& x, float& y)
{
    const float th = entry.bounds.height;
    x = y = 0.f;
    if (entry.anchor < 0 || entry.anchor > 8)
        return;
    const int column = entry.anchor % 3, row = entry.anchor / 3;
    x = column == 0 ? r.x : column == 2 ? r.x + r.width : (row == 2 ? (r.x + (r.x + r.width)) * 0.5f : r.x + r.width * 0.5f);
    y = row == 0 ? r.y : row == 1 ? (r.y + (r.y + r.height) - th) * 0.5f : r.y + r.height - th;
    // Pixel-correct text must start on a whole pixel.
    if (entry.pixelCorrect)
    {
        x = Round(x);
        y = Round(y);
    }
}

// The choice depends on which states have a usable background, not just on the flags, so all eight
// are checked first.
int GetGUIStyleState(const GUIStyle& style, GUIDisplayState& state, const GUIDrawFlags& flags)
{
    bool has[GUIStyle::kStateCount];
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        has[i] = HasBackground(style.states[i]);
    return GetGUIStyleStateForDraw(has, flags.isHover, flags.isActive, flags.on, flags.hasKeyboardFocus, state.enabled != 0);
}

void DrawGUIStyle(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content,
    const GUIDrawFlags& flags)
{
    // Rounds the edges rather than the size, so neighbours meet without a gap. At x 10.4 with
    // width 20.3 the left edge is 10 and the right edge 31, giving width 21; a control starting at
    // 30.7 also rounds to 31.
    const float x = Round(rect.x), y = Round(rect.y);
    const float w = std::floor((style.fixedWidth != 0.f ? style.fixedWidth : rect.width) + rect.x + 0.5f) - x;
    const float h = std::floor((style.fixedHeight != 0.f ? style.fixedHeight : rect.height) + rect.y + 0.5f) - y;
    const GUIRect& visible = state.ClipStack().VisibleRect();
    // Skips controls wholly above or below the visible area. The sides are not tested here.
    if (y + h < visible.y || y > visible.y + visible.height)
        return;
    GUIDrawFlags chosen = flags;
    chosen.isHover = flags.isHover && state.ControlState().hoverAllowed;
    const int s = GetGUIStyleState(style, state, chosen);
    const GUIRect pixel{x, y, w, h};
    DrawBackground(style, state, pixel, s);
    DrawContent(style, state, pixel, content, s);
}

void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, const GUIDrawFlags& flags, bool composition, int first, int last,
    const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    // Unlike DrawGUIStyle, this rounds the size by itself, not the far edge.
    const GUIRect pixel{Round(rect.x), Round(rect.y), Round(style.fixedWidth != 0.f ? style.fixedWidth : rect.width),
        Round(style.fixedHeight != 0.f ? style.fixedHeight : rect.height)};
    const int s = GetGUIStyleState(style, state, flags);
    DrawBackground(style, state, pixel, s);
    if (flags.hasKeyboardFocus && state.enabled != 0)
    {
        if (composition)
        {
            // The underline is 3% of the line height but at least one unit thick, and its lower
            // edge sits at 95% of the line. For a line height of 16 it is 1 thick and starts 14.2
            // down.
            const float L = GetGUIStyleLineHeight(style);
            const float t = std::max(L * 0.03f, 1.f);
            const ColorRGBAf color = Mul(style.states[s].textColor, Mul(state.color, state.contentColor));
            DrawSpan(style, state, pixel, content, first, last, L * 0.95f - t, t, color, false);
            // Collapses the range after underlining it, so the code below draws a cursor at its
            // end instead of a selection over it.
            first = last;
        }
        if (first == last)
            DrawGUIStyleCursor(style, state, pixel, content, last, cursorColor);
        else
            DrawSpan(style, state, pixel, content, first, last, 0.f, 0.f,
                Mul(selectionColor, ColorRGBAf(state.color.r, state.color.g, state.color.b, state.color.a)), true);
    }
    // Comes last so that the text lies over the highlight.
    DrawContent(style, state, pixel, content, s);
}

void DrawGUIStyleCursor(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content,
    int index, const ColorRGBAf& color)
{
    if (state.enabled == 0)
        return;
    float x, y;
    GetGUIStyleCursorPixelPosition(style, state, rect, content, index, x, y);
    x -= style.clipOffset.x;
    y -= style.clipOffset.y;
    const GUIRect cr = GetGUIStyleContentRect(style, rect);
    // At the end of the text a cursor on the right edge would fall outside the content, so it
    // moves in by one: with the edge at 110 it is drawn from 109 to 110. A negative index counts
    // as 0 in this test.
    if (static_cast<size_t>(std::max(index, 0)) >= content.text.size() && x >= cr.x + cr.width)
        x -= 1.f;
    const ColorRGBAf c = Mul(color, ColorRGBAf(state.color.r, state.color.g, state.color.b, state.color.a));
    DrawRect(GUIRect{x, y, 1.f, GetGUIStyleLineHeight(style)}, WhiteTexture(), c);
}

void CalcGUIStyleSize(const GUIStyle& style, GUIDisplayState& state, const GUIContentRecord& content, float maxWidth,
    float maxHeight, float& width, float& height)
{
    if (style.fixedWidth != 0.f && style.fixedHeight != 0.f)
    {
        width = style.fixedWidth;
        height = style.fixedHeight;
        return;
    }
    float tw, th, iw, ih;
    TextSize(TextEntry(style, state, GUIRect{}, content, MeasureColor(style, state), true), tw, th);
    ImageSize(style, content, iw, ih);
    CalcGUIContentSize(style.imagePosition, tw, th, iw, ih, maxWidth, maxHeight, width, height);
    // Empty content still gets the height of one line, so an empty text field does not collapse.
    if (style.imagePosition != kImageOnly && iw == 0.f && content.text.empty())
        height = GetGUIStyleLineHeight(style);
    const RectOffset& p = style.padding;
    // A fixed size replaces the whole measure, padding included; the other direction still gets
    // its padding.
    width = style.fixedWidth != 0.f ? style.fixedWidth : width + static_cast<float>(p.left + p.right);
    height = style.fixedHeight != 0.f ? style.fixedHeight : height + static_cast<float>(p.top + p.bottom);
}

float CalcGUIStyleHeight(const GUIStyle& style, GUIDisplayState& state, const GUIContentRecord& content, float width)
{
    if (style.fixedHeight != 0.f)
        return style.fixedHeight;
    float iw, ih, tw, th;
    ImageSize(style, content, iw, ih);
    // The large height lets the width decide how far TextEntry shrinks a left image, unless the
    // image is taller than 1000 less the padding.
    TextSize(TextEntry(style, state, GUIRect{0.f, 0.f, width, 1000.f}, content, MeasureColor(style, state), true), tw, th);
    float h = 0.f;
    switch (style.imagePosition)
    {
        case kImageLeft: h = std::max(th, ih); break;
        case kImageAbove: h = ih + th; break;
        case kImageOnly: h = ih; break;
        case kTextOnly: h = th; break;
        default: break;
    }
    // An image position outside the four cases leaves just the padding.
    return h + static_cast<float>(style.padding.top + style.padding.bottom);
}

float CalcGUIStyleMinMaxWidth(const GUIStyle& style, GUIDisplayState& state, const GUIContentRecord& content, float& minWidth,
    float& maxWidth)
{
    if (style.fixedWidth != 0.f)
    {
        minWidth = maxWidth = style.fixedWidth;
        return maxWidth;
    }
    minWidth = maxWidth = 0.f;
    if (GetTextRenderingInterface() != nullptr)
    {
        float th;
        // Measured without wrapping, since the maximum is the width the text takes when its lines
        // are not broken to fit.
        TextSize(TextEntry(style, state, GUIRect{}, content, ColorRGBAf(1, 1, 1, 1), false), maxWidth, th);
        // Text that may wrap can shrink to 32, or to its full width if that is less. With text 120
        // wide, a left image of 16 and padding of 4 on both sides, the minimum is 32 + 16 + 8 = 56
        // and the maximum 144.
        minWidth = style.wordWrap ? std::min(maxWidth, 32.f) : maxWidth;
    }
    float iw, ih;
    ImageSize(style, content, iw, ih);
    if (iw > 0.f)
    {
        if (style.imagePosition == kImageOnly)
            minWidth = maxWidth = iw;
        else if (style.imagePosition == kImageAbove)
        {
            minWidth = std::max(minWidth, iw);
            maxWidth = std::max(maxWidth, iw);
        }
        else if (style.imagePosition == kImageLeft)
        {
            minWidth += iw;
            maxWidth += iw;
        }
    }
    const float padding = static_cast<float>(style.padding.left + style.padding.right);
    minWidth += padding;
    maxWidth += padding;
    return maxWidth;
}

void GetGUIStyleCursorPixelPosition(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, int index, float& x, float& y)
{
    // Without measurable text the result stays (0, 0), with no offsets added.
    if (!CursorPosition(style, state, rect, content, index, x, y))
        return;
    x += style.contentOffset.x + style.clipOffset.x;
    y += style.contentOffset.y + style.clipOffset.y;
}

int GetGUIStyleCursorStringIndex(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, float x, float y)
{
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    TextRendering::CachedTextGenerator* entry = TextEntry(style, state, rect, content, MeasureColor(style, state), true);
    if (entry == nullptr || text == nullptr)
        return 0;
    TextRendering::TextPoint origin;
    GetGUITextOrigin(*entry, GetGUIStyleContentRect(style, rect), origin.x, origin.y);
    // Takes the offsets off the point, the reverse of GetGUIStyleCursorPixelPosition, so that a
    // drawn cursor position leads back to its index.
    const TextRendering::TextPoint point{x - style.contentOffset.x - style.clipOffset.x, y - style.contentOffset.y - style.clipOffset.y};
    return text->GetCursorIndexAtPosition(*entry, origin, point);
}

int GetGUIStyleCharactersThatFit(const GUIStyle& style, const std::u16string& text, float width)
{
    TextRendering::ITextRendering* module = GetTextRenderingInterface();
    TextRendering::Font* font = GetGUIStyleFont(style);
    if (module == nullptr || font == nullptr)
        return 0;
    // The width given is that of the whole control, so the side padding is taken off first.
    return module->GetCharactersThatFitWithinWidth(*font, text.data(), static_cast<int>(text.size()), style.fontSize, style.fontStyle,
        width - static_cast<float>(style.padding.left + style.padding.right));
}

void GUIDoLabel(GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content, const GUIStyle& style)
{
    if (state.Event().type != kGUIRepaint)
        return;
    DrawGUIStyle(style, state, rect, content, GUIDrawFlags{});
    const InputEvent& e = state.Event();
    // The part of a label that is scrolled or clipped away shows no tooltip. A later label under
    // the mouse replaces the tooltip of an earlier one.
    if (!content.tooltip.empty() && MouseIn(state, rect) && state.ClipStack().VisibleRect().Contains(e.mousePosition[0], e.mousePosition[1]))
        state.mouseTooltip = ToUtf8(content.tooltip);
}

void GUIDrawControl(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content,
    int32_t controlID, bool on)
{
    const int32_t hot = state.ControlState().hotControl;
    const bool inside = MouseIn(state, rect) && state.ClipStack().MouseInside();
    if (inside)
        state.mouseUsed = 1;
    GUIDrawFlags flags;
    // While another control is held, this one shows no hover, even with the mouse over it.
    flags.isHover = inside && (hot == controlID || hot == 0);
    flags.isActive = hot == controlID && inside && state.enabled != 0;
    flags.hasKeyboardFocus = state.keyboardControl == controlID && state.enabled != 0 && state.focusFlag != 0;
    flags.on = on;
    DrawGUIStyle(style, state, rect, content, flags);
    if (content.tooltip.empty())
        return;
    // A held control keeps its tooltip when the mouse leaves it.
    if (hot == controlID || inside)
        state.mouseTooltip = ToUtf8(content.tooltip);
    if (flags.hasKeyboardFocus)
        state.keyboardTooltip = ToUtf8(content.tooltip);
}

bool GUIDoButton(GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content, const GUIStyle& style)
{
    // Runs for every event type, before any early return, so that IDs keep their call order
    // between passes. Buttons share one hint and are told apart by that order. Focus type 0 keeps
    // them out of the Tab order.
    const int32_t id = state.GetControlID(2001146706, 0, &rect);
    GUIControlState& control = state.ControlState();
    InputEvent& e = state.Event();
    switch (GetEventTypeForControl(state, id))
    {
        case kGUIMouseDown:
            if (MouseIn(state, rect))
            {
                // Taking the hot control claims the release and the drags that follow; marking the
                // event as used keeps later controls from acting on it.
                control.hotControl = id;
                e.type = kGUIUsed;
            }
            return false;
        case kGUIMouseUp:
            if (control.hotControl != id)
                return false;
            // Let go even when the release is outside the button; otherwise it would stay hot and
            // block hover on other controls. Only a release inside counts as a click.
            control.hotControl = 0;
            e.type = kGUIUsed;
            if (!MouseIn(state, rect))
                return false;
            state.changed = 1;
            return true;
        case kGUIMouseDrag:
            if (control.hotControl == id)
                e.type = kGUIUsed;
            return false;
        case kGUIKeyDown:
            // The space character presses the button when it has the keyboard focus.
            if (e.character != 32 || state.keyboardControl != id)
                return false;
            e.type = kGUIUsed;
            state.changed = 1;
            return true;
        case kGUIRepaint:
            GUIDrawControl(style, state, rect, content, id, false);
            return false;
        default:
            return false;
    }
}
