// The data of GUI styles: the record a script GUIStyle object owns, its eight
// states and the rectangle offsets, with their stored form. Drawing, layout
// and measuring belong to the immediate-mode GUI and grow from here.
#pragma once

#include <cstdint>

#include "Runtime/Core/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/SerializedTypes.h"

// The stored form marks a state's text colour and the content offset with this.
inline constexpr uint32_t kGUIStyleCompoundValueFlag = 0x200000;

// Edges around a rectangle, in pixels.
struct RectOffset
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

struct GUIStyleState
{
    ObjectReference background; // a Texture2D
    ColorRGBAf textColor = ColorRGBAf(0, 0, 0, 1);

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(background, "m_Background", "PPtr<Texture2D>");
        transfer.Transfer(textColor, "m_TextColor", kGUIStyleCompoundValueFlag);
    }
};

class GUIStyle
{
public:
    enum State
    {
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused,
        kStateCount
    };

    core::string name;
    GUIStyleState states[kStateCount];
    RectOffset border, margin, padding, overflow;
    ObjectReference font; // a Font
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    int32_t clipping = 0;
    int32_t imagePosition = 0;
    Vector2fSetting contentOffset;
    Vector2fSetting clipOffset; // not stored
    float fixedWidth = 0, fixedHeight = 0;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool stretchWidth = true;
    bool stretchHeight = false;

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The nine references in their stored order: the eight backgrounds, then the font.
    template<class Visit>
    void ForEachReference(Visit&& visit)
    {
        for (GUIStyleState& state : states)
            visit(state.background.instanceID);
        visit(font.instanceID);
    }
};

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                         "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    transfer.Transfer(name, "m_Name");
    transfer.Align();
    for (int i = 0; i < kStateCount; ++i)
        transfer.Transfer(states[i], kStateNames[i]);
    transfer.Transfer(border, "m_Border");
    transfer.Transfer(margin, "m_Margin");
    transfer.Transfer(padding, "m_Padding");
    transfer.Transfer(overflow, "m_Overflow");
    transfer.TransferWithTypeString(font, "m_Font", "PPtr<Font>");
    transfer.Transfer(fontSize, "m_FontSize");
    transfer.Transfer(fontStyle, "m_FontStyle");
    transfer.Transfer(alignment, "m_Alignment");
    transfer.Transfer(wordWrap, "m_WordWrap");
    transfer.Transfer(richText, "m_RichText");
    transfer.Align();
    transfer.Transfer(clipping, "m_TextClipping");
    transfer.Transfer(imagePosition, "m_ImagePosition");
    transfer.Transfer(contentOffset, "m_ContentOffset", kGUIStyleCompoundValueFlag);
    transfer.Transfer(fixedWidth, "m_FixedWidth");
    transfer.Transfer(fixedHeight, "m_FixedHeight");
    transfer.Transfer(stretchWidth, "m_StretchWidth");
    transfer.Transfer(stretchHeight, "m_StretchHeight");
    transfer.Align();
}
