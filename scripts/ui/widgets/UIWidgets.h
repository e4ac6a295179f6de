// The drawing widgets: raw image and text with its font settings and the
// font-rebuild watch (the image has its own header).
#pragma once

#include <cstdint>

#include "scripts/engine/EngineFonts.h"
#include "scripts/ui/graphics/UIMasking.h"
#include "scripts/ui/widgets/UIImage.h"

namespace VororEngine::UI
{
struct RawImage : MaskAwareGraphic
{
    Texture* m_Tex;
    Rect m_UvRegion;

    void Constructor();
    Texture* get_texture() { return m_Tex; }
    void set_texture(Texture* t);
    Rect get_uvRegion() { return m_UvRegion; }
    void set_uvRegion(Rect r);
    Texture* get_drawTexture();
    void SizeToContent();
    void OnPopulateMesh(VertexHelper* vh);
};

// One quad over r with the texture region uv (scaled by the texel scale).
void AppendRawQuad(VertexHelper* vh, Rect r, Rect uv, Vector2 texelScale, Color32 c);

struct FontSettings : ScriptRuntime::Object
{
    Font* m_Font;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_AutoSize;
    int32_t m_AutoSizeMin;
    int32_t m_AutoSizeMax;
    int32_t m_Alignment;
    bool m_AlignToGlyphs;
    bool m_RichText;
    int32_t m_HorizontalMode;
    int32_t m_VerticalMode;
    float m_LineSpacing;

    static FontSettings* CreateDefault();
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
};

struct Text;

struct FontRebuildWatch
{
    static ScriptRuntime::DictionaryObject* s_TextsByFont; // Font -> HashSet<Text>

    static void WatchText(Text* text);
    static void UnwatchText(Text* text);
    static void NotifyFontRebuilt(Font* font);
    static int32_t WatchedFontCount() { return ScriptRuntime::HashedCount(s_TextsByFont); }
};

// How Text::Generate lays a text out, beyond the text's own settings.
struct TextLayoutMode
{
    // The text overflows the extents both ways and its bounds follow it (a measurement).
    bool overflowBothWays = false;
    // Characters beyond the extents are laid out too.
    bool outOfBounds = false;
    // With overflowBothWays: only the height overflows, the lines still wrap at the extents' width.
    bool keepWrap = false;
};

struct Text : MaskAwareGraphic
{
    FontSettings* m_FontSettings;
    ScriptRuntime::String* m_TextValue;
    TextGenerator* m_DrawGenerator;
    TextGenerator* m_MeasureGenerator;
    bool m_IgnoreFontRebuilds;
    ScriptRuntime::Array* m_QuadScratch; // UIVertex[4]

    void Constructor();
    Font* get_font() { return m_FontSettings->m_Font; }
    void set_font(Font* f);
    // The engine's built-in font.
    void AssignDefaultFont();
    ScriptRuntime::String* get_text() { return m_TextValue; }
    void set_text(ScriptRuntime::String* value);
    bool get_richText() { return m_FontSettings->m_RichText; }
    void set_richText(bool v) { SetSetting(m_FontSettings->m_RichText, v); }
    bool get_autoSize() { return m_FontSettings->m_AutoSize; }
    void set_autoSize(bool v) { SetSetting(m_FontSettings->m_AutoSize, v); }
    int32_t get_autoSizeMin() { return m_FontSettings->m_AutoSizeMin; }
    void set_autoSizeMin(int32_t v) { SetSetting(m_FontSettings->m_AutoSizeMin, v); }
    int32_t get_autoSizeMax() { return m_FontSettings->m_AutoSizeMax; }
    void set_autoSizeMax(int32_t v) { SetSetting(m_FontSettings->m_AutoSizeMax, v); }
    int32_t get_alignment() { return m_FontSettings->m_Alignment; }
    void set_alignment(int32_t v) { SetSetting(m_FontSettings->m_Alignment, v); }
    int32_t get_fontSize() { return m_FontSettings->m_FontSize; }
    void set_fontSize(int32_t v) { SetSetting(m_FontSettings->m_FontSize, v); }
    int32_t get_horizontalMode() { return m_FontSettings->m_HorizontalMode; }
    void set_horizontalMode(int32_t v) { SetSetting(m_FontSettings->m_HorizontalMode, v); }
    int32_t get_verticalMode() { return m_FontSettings->m_VerticalMode; }
    void set_verticalMode(int32_t v) { SetSetting(m_FontSettings->m_VerticalMode, v); }
    float get_lineSpacing() { return m_FontSettings->m_LineSpacing; }
    void set_lineSpacing(float v) { SetSetting(m_FontSettings->m_LineSpacing, v); }
    int32_t get_fontStyle() { return m_FontSettings->m_FontStyle; }
    void set_fontStyle(int32_t v) { SetSetting(m_FontSettings->m_FontStyle, v); }
    bool get_alignToGlyphs() { return m_FontSettings->m_AlignToGlyphs; }
    void set_alignToGlyphs(bool v);
    TextGenerator* get_drawGenerator();
    TextGenerator* get_measureGenerator();
    Texture* get_drawTexture();
    float get_textScale();
    static Vector2 AnchorPivot(int32_t anchor);
    void OnFontTextureRebuilt();
    void PushGeometry();
    void OnPopulateMesh(VertexHelper* vh);
    void OnEnable();
    void OnDisable();

    void ComputeHorizontalSizes() {}
    void ComputeVerticalSizes() {}
    float get_minimumWidth() { return 0; }
    float get_desiredWidth();
    float get_growWidth() { return -1; }
    float get_minimumHeight() { return 0; }
    float get_desiredHeight();
    float get_growHeight() { return -1; }
    int32_t get_sizePriority() { return 0; }

    // Lays the text out for these extents with the text's settings; false when the generator refused.
    bool Generate(TextGenerator* generator, ScriptRuntime::String* text, Vector2 extents, TextLayoutMode mode = {});

private:
    template <class T> void SetSetting(T& field, T value)
    {
        if (field == value) return;
        field = value;
        MarkGeometryThenLayout();
    }
    void MarkGeometryThenLayout();
};

// A font size at or below 0 is 0, above 300 is 300; the best-fit range follows it.
void ClampFontSizes(int32_t& size, int32_t& minimum, int32_t& maximum);

void DefineRawImage(ScriptRuntime::ModuleBuilder& m);
void DefineText(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
