// Drawing and measuring with GUI styles, and the three built-in controls.
#pragma once

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"

namespace TextRendering
{
class Font;
struct CachedTextGenerator;
}

struct GUIDrawFlags
{
    bool isHover = false;
    bool isActive = false;
    bool on = false;
    bool hasKeyboardFocus = false;
};

// The texture ID that asks the renderer for its plain white texture (cursors, selections).
inline constexpr int32_t kGUIWhiteTexture = -1;

// Where GUI drawing goes: the device in the player, a recorder in tests. Null draws nothing.
class IGUIRenderer
{
public:
    virtual ~IGUIRenderer() = default;
    // A texture (instance ID) over a pixel rect, its border edges kept unstretched; a text material when text is set.
    virtual void DrawTexture(const GUIRect& rect, int32_t texture, const RectOffset& border, const ColorRGBAf& color) = 0;
    virtual void DrawText(const TextRendering::CachedTextGenerator& entry, float x, float y, const ColorRGBAf& color, int32_t font) = 0;
    // The matrix from local GUI coordinates to the clip texture's coordinates.
    virtual void SetClipTextureMatrix(const Matrix4x4f& matrix) = 0;
    // The size of the active render target (the screen when none).
    virtual void GetTargetSize(float& width, float& height) = 0;
    // Viewport (0, 0, target size), the projection, and an identity view.
    virtual void LoadProjection(const Matrix4x4f& projection) = 0;
};

void SetGUIRenderer(IGUIRenderer* renderer);
IGUIRenderer* GetGUIRenderer();

// How textures and fonts are found; tests replace them.
struct GUIResourceHooks
{
    // False when the texture does not resolve.
    bool (*textureSize)(int32_t texture, float& width, float& height) = nullptr;
    TextRendering::Font* (*font)(int32_t instanceID) = nullptr;
    // The built-in font's instance ID; 0 when missing.
    int32_t (*builtinFont)() = nullptr;
};
GUIResourceHooks& GetGUIResourceHooks();

// Set by the script call; 0 none.
void SetGUIDefaultFont(int32_t instanceID);
int32_t GetGUIDefaultFont();

// The local rect (r) mapped onto the clip texture's opaque inside, times m.
void SetGUIClipTextureMatrix(const GUIRect& r, const Matrix4x4f& m);
const GUIRect& GetGUICurrentClipRect();

TextRendering::Font* GetGUIStyleFont(const GUIStyle& style);
float GetGUIStyleLineHeight(const GUIStyle& style);
GUIRect GetGUIStyleContentRect(const GUIStyle& style, const GUIRect& rect);
// The cached layout of the content's text inside rect (null without text, font or text module).
TextRendering::CachedTextGenerator* GetGUIStyleTextEntry(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, const ColorRGBAf& color);
// The pen origin of an entry's text inside rect, by the entry's anchor.
void GetGUITextOrigin(const TextRendering::CachedTextGenerator& entry, const GUIRect& rect, float& x, float& y);
int GetGUIStyleState(const GUIStyle& style, GUIDisplayState& state, const GUIDrawFlags& flags);

void DrawGUIStyle(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content,
    const GUIDrawFlags& flags);
void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, const GUIDrawFlags& flags, bool composition, int first, int last,
    const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
void DrawGUIStyleCursor(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content,
    int index, const ColorRGBAf& color);

void CalcGUIStyleSize(const GUIStyle& style, GUIDisplayState& state, const GUIContentRecord& content, float maxWidth,
    float maxHeight, float& width, float& height);
float CalcGUIStyleHeight(const GUIStyle& style, GUIDisplayState& state, const GUIContentRecord& content, float width);
float CalcGUIStyleMinMaxWidth(const GUIStyle& style, GUIDisplayState& state, const GUIContentRecord& content, float& minWidth,
    float& maxWidth);
void GetGUIStyleCursorPixelPosition(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, int index, float& x, float& y);
int GetGUIStyleCursorStringIndex(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect,
    const GUIContentRecord& content, float x, float y);
int GetGUIStyleCharactersThatFit(const GUIStyle& style, const std::u16string& text, float width);

void GUIDoLabel(GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content, const GUIStyle& style);
bool GUIDoButton(GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content, const GUIStyle& style);
void GUIDrawControl(const GUIStyle& style, GUIDisplayState& state, const GUIRect& rect, const GUIContentRecord& content,
    int32_t controlID, bool on);
