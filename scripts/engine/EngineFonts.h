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

struct TextGenerator : ScriptRuntime::Object
{
    void* m_Ptr; // the native generator, owned

    void Constructor();
    void Dispose();
    bool Populate_Internal(ScriptRuntime::String* text, Font* font, Color color, int32_t fontSize, float scaleFactor, float lineSpacing,
        int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow,
        int32_t horizontalOverflow, bool updateBounds, int32_t anchor, Vector2 extents, Vector2 pivot, bool generateOutOfBounds,
        bool alignByGeometry);
    Rect get_rectExtents();
    int32_t get_characterCount();
    int32_t get_lineCount();
    // Lists of UIVertex, UICharInfo and UILineInfo.
    void GetVertices(ScriptRuntime::Object* vertices);
    void GetCharacters(ScriptRuntime::Object* characters);
    void GetLines(ScriptRuntime::Object* lines);
};

void DefineFonts(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
