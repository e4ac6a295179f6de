#pragma once

// The text module: the cache of laid-out texts the immediate-mode GUI draws
// from (one mesh and the cursor positions per entry, purged five frames after
// its last use), the cursor queries, and the module's start and stop.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Mesh;

namespace TextRendering
{
class Font;

struct CachedTextGenerator
{
    Mesh* mesh = nullptr;
    int32_t font = 0;
    Rectf bounds;
    int32_t anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0;
    int32_t alignment = 0;
    float lineSpacing = 1;
    float tabSize = 4;
    bool richText = false;
    int32_t fontSize = 0;
    float scale = 1;
    int32_t style = 0;
    ColorRGBA32 color;
    std::u16string text;
    std::vector<float> cursorX, cursorY; // one per character plus one, layout space
    int32_t lastUsed = 0;
};

struct TextPoint
{
    float x = 0, y = 0;
};

class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
    virtual CachedTextGenerator* GetGenerator(const std::u16string& text, Font* font, int anchor, int alignment, bool richText,
        bool pixelCorrect, ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize, float lineSpacing, float scale, int style) = 0;
    // origin: where the GUI places the entry in its rectangle.
    virtual TextPoint GetCursorPosition(const CachedTextGenerator& entry, TextPoint origin, int index) = 0;
    virtual int GetCursorIndexAtPosition(const CachedTextGenerator& entry, TextPoint origin, TextPoint point) = 0;
    virtual void ClearGeneratorCache() = 0;
    virtual int GetCharactersThatFitWithinWidth(Font& font, const char16_t* characters, int count, int size, int style, float width) = 0;
};

class TextRenderingModule : public ITextRendering
{
public:
    CachedTextGenerator* GetGenerator(const std::u16string& text, Font* font, int anchor, int alignment, bool richText, bool pixelCorrect,
        ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize, float lineSpacing, float scale, int style) override;
    TextPoint GetCursorPosition(const CachedTextGenerator& entry, TextPoint origin, int index) override;
    int GetCursorIndexAtPosition(const CachedTextGenerator& entry, TextPoint origin, TextPoint point) override;
    void ClearGeneratorCache() override;
    int GetCharactersThatFitWithinWidth(Font& font, const char16_t* characters, int count, int size, int style, float width) override;
};

// Destroys every cached entry.
void ClearGeneratorCache();
// The per-frame step: destroys entries not used in the last five frames.
void TrimGeneratorCache();
size_t GetGeneratorCacheSize();
// Where the frame number comes from (the time manager's frame count in the player).
void SetTextFrameCountSource(int32_t (*frameCount)());
int32_t GetTextFrameCount();

void InitializeTextRenderingModule();
void CleanupTextRenderingModule();
} // namespace TextRendering
