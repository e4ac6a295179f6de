// Fonts and the text generator of
// the script API: the generator owns its native layout record and copies its
// vertices, characters and lines into the caller's lists.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineTextures.h"

namespace VororEngine
{
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0, uv1, uv2, uv3;
    Vector4 tangent;
};
static_assert(sizeof(UIVertex) == 76, "UIVertex matches the engine's layout");

struct UICharInfo
{
    Vector2 cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo matches the engine's layout");

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo matches the engine's layout");

struct Font : Object
{
    ScriptRuntime::DelegateObject* m_TextureRebuildCallback; // this font's own, raised after the static event
    static ScriptRuntime::DelegateObject* s_TextureRebuilt;   // handlers taking the font

    Material* get_material();
    bool HasCharacter(char16_t c);
    bool get_dynamic();
    int32_t get_fontSize();
    static void add_textureRebuilt(ScriptRuntime::DelegateObject* handler);
    static void remove_textureRebuilt(ScriptRuntime::DelegateObject* handler);
    // Called by the engine when a dynamic font's glyph texture was rebuilt.
    static void InvokeTextureRebuilt_Internal(Font* font);
};

// Everything a layout depends on; copied on every call.
struct TextGenerationSettings
{
    Font* font;
    Color color;
    int32_t fontSize; // 0: the font's own size
    float lineSpacing;
    bool richText;
    float scaleFactor;
    int32_t fontStyle;
    int32_t textAnchor;
    bool alignByGeometry;
    bool resizeTextForBestFit;
    int32_t resizeTextMinSize;
    int32_t resizeTextMaxSize;
    bool updateBounds;
    int32_t verticalOverflow;   // 1: unbounded height
    int32_t horizontalOverflow; // 1: unbounded width
    Vector2 generationExtents;
    Vector2 pivot;
    bool generateOutOfBounds;

    // Floats within Mathf.Approximately, fonts by engine-object equality;
    // generateOutOfBounds is not compared.
    bool Equals(const TextGenerationSettings& other) const;
    bool EqualsObject(ScriptRuntime::Object* other) const;
};

// Error bits of a layout.
enum TextGenerationError : int32_t
{
    TextGenerationError_None = 0,
    TextGenerationError_CustomSizeOnNonDynamicFont = 1,
    TextGenerationError_CustomStyleOnNonDynamicFont = 2,
    TextGenerationError_NoFont = 4,
};

// The UI's text layout: a native generator behind a cache that skips a new
// layout while text and settings stay equal, and result lists read from the
// engine once per layout.
struct TextGenerator : ScriptRuntime::Object
{
    void* m_Ptr; // the native generator, owned
    ScriptRuntime::String* m_LastString;
    TextGenerationSettings m_LastSettings; // before validation
    bool m_HasGenerated;
    int32_t m_LastValid; // error bits of the last layout
    ScriptRuntime::ListObject* m_Verts;
    ScriptRuntime::ListObject* m_Characters;
    ScriptRuntime::ListObject* m_Lines;
    bool m_CachedVerts;
    bool m_CachedCharacters;
    bool m_CachedLines;

    void Constructor() { ConstructorWithCapacity(50); }
    void ConstructorWithCapacity(int32_t initialCapacity);
    void Finalize();
    // Frees the native generator; a second call does nothing.
    void Dispose();
    void Invalidate() { m_HasGenerated = false; }

    bool Populate(ScriptRuntime::String* str, TextGenerationSettings settings);
    // Logs the non-dynamic-font errors against `context`; false for any error.
    bool PopulateWithErrors(ScriptRuntime::String* str, TextGenerationSettings settings, ScriptRuntime::Object* context);
    int32_t PopulateIfChanged(ScriptRuntime::String* str, TextGenerationSettings settings);
    int32_t PopulateNow(ScriptRuntime::String* str, TextGenerationSettings settings);
    // A font that is not dynamic takes neither size, style nor best fit: warned and dropped.
    TextGenerationSettings ValidateSettings(TextGenerationSettings settings);
    // A null font is error 4 without an engine call.
    bool PopulateInternal(ScriptRuntime::String* text, Font* font, Color color, int32_t fontSize, float scaleFactor, float lineSpacing,
        int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow,
        int32_t horizontalOverflow, bool updateBounds, int32_t anchor, Vector2 extents, Vector2 pivot, bool generateOutOfBounds,
        bool alignByGeometry, int32_t* error);
    float GetPreferredWidth(ScriptRuntime::String* str, TextGenerationSettings settings);
    float GetPreferredHeight(ScriptRuntime::String* str, TextGenerationSettings settings);

    Rect get_rectExtents();
    int32_t get_characterCount();
    int32_t get_characterCountVisible() { return get_characterCount() - 1; }
    int32_t get_lineCount();
    // The last layout's results, read from the engine on first use after it.
    ScriptRuntime::ListObject* get_verts();
    ScriptRuntime::ListObject* get_characters();
    ScriptRuntime::ListObject* get_lines();
    // Lists of UIVertex, UICharInfo and UILineInfo, filled directly (no cache).
    void GetVertices(ScriptRuntime::Object* vertices);
    void GetCharacters(ScriptRuntime::Object* characters);
    void GetLines(ScriptRuntime::Object* lines);
};

void DefineFonts(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
