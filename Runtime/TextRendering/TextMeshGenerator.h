#pragma once

// Lays out one UTF-16 string in a font: four vertices per character, index
// lists per material, cursor positions and advances, line records and the
// block's bounds. Layout space is y-down with the first line's top at 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

namespace TextRendering
{
class FontImpl;
}

struct UIVertex
{
    float position[3];
    float normal[3];
    ColorRGBA32 color;
    float uv0[2], uv1[2], uv2[2], uv3[2];
    float tangent[4];
};
static_assert(sizeof(UIVertex) == 76, "UIVertex is 76 bytes");

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
    float leading;
};

enum TextAlignment { kTextAlignLeft = 0, kTextAlignCenter = 1, kTextAlignRight = 2 };

struct TextGenerationSettings
{
    std::u16string text;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0; // 0: the font's size
    float wrapWidth = 0; // 0 or less: no wrapping
    float heightLimit = 0;
    bool richText = false;
    int32_t style = 0;
    float scaleFactor = 1.f;
    float lineSpacing = 1.f;
    float pixelsPerUnit = 1.f;
    float sizeRatio = 1.f;
    int32_t alignment = kTextAlignLeft;
    int32_t tabSize = 4;
    bool pixelSnap = false;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
    // Off: Japanese and Chinese break only at spaces too (a label sized to
    // fit tries that first, so that a short word takes a smaller size rather
    // than break).
    bool breakIdeographs = true;
};

struct TextFormatChange
{
    enum : uint32_t
    {
        kBold = 1, kItalic = 2, kColor = 4, kSize = 8, kMaterial = 0x10, kQuad = 0x20, kClosing = 0x8000,
    };
    int32_t position = 0;
    int32_t length = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    float quadX = 0, quadY = 0, quadWidth = 1, quadHeight = 1;
    uint32_t flags = 0;
};

enum { kMaxTextMaterials = 8, kMaxTextMeshCharacters = 16382 };

// Whether a wrapped line may end between two characters that no space or tab
// parts (those always may): between two characters of Japanese or Chinese
// (kana, kanji, their punctuation and full-width forms), unless the second
// may not start a line (closing brackets and punctuation, small kana, the
// prolonged sound mark) or the first may not end one (opening brackets); and
// after a slash inside a word, which breaks a path or an address at its
// parts, though not before a digit ("1/2", "2027/01/01") nor between two
// slashes. A run of Latin letters, digits and their punctuation (a word, a
// number, a date) never breaks. `beforeStartsWord`: `before` follows a space,
// a tab or the line's start; `ideographs` off leaves Japanese and Chinese
// unbroken too.
bool LineBreakAllowed(char16_t before, char16_t after, bool beforeStartsWord, bool ideographs = true);

// Parses the markup of text; an empty list when there is none or it does not nest.
std::vector<TextFormatChange> ParseTextFormatChanges(const std::u16string& text);
// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name; false when neither.
bool ParseTextColor(const std::u16string& value, ColorRGBA32& color);

class TextMeshGenerator
{
public:
    // vertices: the caller's buffer, whose size bounds the characters laid out.
    TextMeshGenerator(const TextGenerationSettings& settings, TextRendering::FontImpl& font, UIVertex* vertices, size_t vertexCount);

    // frame: the frame number glyph records are marked as used in.
    void Prepare(int32_t frame = 0);
    bool Layout();
    Rectf GetBounds() const;

    size_t GetVerticesWritten() const { return m_Written; }
    int GetCharacterCount() const { return m_Count; }
    int GetMaterialCount() const { return m_MaterialCount; }
    const std::vector<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    const std::vector<float>& GetCursorX() const { return m_CursorX; }
    const std::vector<float>& GetCursorY() const { return m_CursorY; }
    const std::vector<float>& GetAdvances() const { return m_Advance; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    const std::vector<TextFormatChange>& GetFormatChanges() const { return m_Changes; }

private:
    struct Format
    {
        int32_t style;
        ColorRGBA32 color;
        int32_t size;
        int32_t material;
    };

    float Snap(float v) const;
    void RequestGlyphs();
    float ScaledAscent(int size) const;
    void SetVertex(int vertex, float x, float y, float u, float v);
    void EmptyQuad(int index);
    void AddIndices(int index);
    void Move(int from, int through, float dx, float dy);
    void ApplyFormatChanges(int& index);
    bool DrawImageQuad(const TextFormatChange& change, int index);
    bool AddCharacter(int index, uint32_t code);
    void AddSpace(int index);
    bool AddTab(int index);
    bool AddNewLine(int index);
    bool WrapLine(int index);
    bool FinishLine(int start, int end, float& lineAdvance);
    void AlignLine(int start, int end, int last);
    void WordStartsHere(int index);

    TextGenerationSettings m_Settings;
    TextRendering::FontImpl& m_Font;
    UIVertex* m_Vertices;
    size_t m_VertexCapacity;

    std::vector<TextFormatChange> m_Changes;
    size_t m_NextChange = 0;
    std::vector<Format> m_FormatStack;
    int m_BasePixelSize = 0;
    float m_TabUnits = 0;
    int m_Count = 0;
    int m_MaterialCount = 1;
    std::vector<uint16_t> m_Indices[kMaxTextMaterials];
    std::vector<float> m_CursorX, m_CursorY, m_Advance, m_LineSize;
    std::vector<UILineInfo> m_Lines;
    size_t m_Written = 0;

    int32_t m_PreviousCharacter = -1;
    int m_WordStart = 0, m_LineStart = 0, m_LineEnd = 0, m_Pending = 0;
    float m_PenX = 0, m_PenY = 0;
    float m_LineWidth = 0, m_WordWidth = 0, m_PenXAtWordStart = 0, m_WidestLine = 0;
    float m_Top = 0, m_Bottom = 0, m_PreviousDescent = 0;
    bool m_Success = true;
    int32_t m_Frame = 0;
};
