#pragma once

#include "Runtime/IMGUI/GUIClipStack.h"

// Where a style puts its image and text inside the content rectangle.
enum GUIImagePosition : int32_t
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

struct GUIContentPlacement
{
    GUIRect image;
    GUIRect text;
    float totalWidth = 0.f;
    float totalHeight = 0.f;
};

// Image sizes (iw, ih) are fitted into the rect; rects not placed stay empty.
GUIContentPlacement PlaceGUIContent(const GUIRect& content, float iw, float ih, float tw, float th,
    int32_t imagePosition, int32_t alignment, const float contentOffset[2]);

// Content size (before padding) of text (tw, th) and an image (iw, ih) under
// optional constraints (0 = none); the image shrinks to fit.
void CalcGUIContentSize(int32_t imagePosition, float tw, float th, float iw, float ih,
    float maxWidth, float maxHeight, float& width, float& height);

// Which of a style's eight states draws; `has` tells whether a state's background resolves.
int GetGUIStyleStateForDraw(const bool has[8], bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool enabled);
