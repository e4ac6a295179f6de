#pragma once

// The native side of a script TextGenerator: one populate lays a label out
// in its rectangle (size clamping, best fit, overflow modes, anchor and
// pivot placement, y up) and keeps vertices, characters and lines.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace TextRendering
{
class Font;
}

struct UICharInfo
{
    float cursorX, cursorY;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is 12 bytes");
static_assert(sizeof(UILineInfo) == 16, "UILineInfo is 16 bytes");

struct TextGeneratorPopulateParameters
{
    std::u16string text;
    TextRendering::Font* font = nullptr;
    ColorRGBAf color{ 1, 1, 1, 1 };
    int32_t fontSize = 0;
    float scaleFactor = 1;
    float lineSpacing = 1;
    int32_t style = 0;
    bool richText = false;
    bool resizeTextForBestFit = false;
    int32_t resizeTextMinSize = 0, resizeTextMaxSize = 0;
    int32_t verticalOverflow = 0;   // 0 truncate, 1 overflow
    int32_t horizontalOverflow = 0; // 0 wrap, 1 overflow
    bool updateBounds = false;
    int32_t anchor = 0;             // 0-8: upper-left ... lower-right
    float extentsX = 0, extentsY = 0;
    float pivotX = 0, pivotY = 0;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

// Error bits of a populate.
enum { kTextGeneratorErrorSize = 1, kTextGeneratorErrorStyle = 2, kTextGeneratorErrorNoFont = 4 };

class NativeTextGenerator
{
public:
    bool Populate(const TextGeneratorPopulateParameters& p, uint32_t& error);

    const std::vector<UIVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<UICharInfo>& GetCharacters() const { return m_Characters; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    int GetCharacterCount() const { return m_Valid ? int(m_Characters.size()) : 0; }
    int GetLineCount() const { return m_Valid ? int(m_Lines.size()) : 0; }
    bool IsValid() const { return m_Valid; }
    float GetRectWidth() const { return m_RectWidth; }
    float GetRectHeight() const { return m_RectHeight; }
    int32_t GetFontSizeUsedForBestFit() const { return m_FontSizeUsed; }
    // Every size a layout ran at in the last populate, in order.
    const std::vector<int32_t>& GetSizesTried() const { return m_SizesTried; }

private:
    std::vector<UIVertex> m_Vertices;
    std::vector<UICharInfo> m_Characters;
    std::vector<UILineInfo> m_Lines;
    std::vector<int32_t> m_SizesTried;
    bool m_Valid = false;
    float m_RectWidth = 0, m_RectHeight = 0;
    int32_t m_FontSizeUsed = 0;
};
