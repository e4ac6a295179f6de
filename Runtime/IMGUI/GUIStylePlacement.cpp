/*
 * Works out the geometry of GUI style content: where image and text land in a rectangle, how much
 * room they ask for, and which background state draws. Results depend on the arguments alone, so
 * calls may come in any order. Placement fits the image, adds up one block for image and text,
 * aligns that block, then splits it into two rects. Placement snaps to whole pixels, while
 * measuring leaves fractions as they are.
 */
#include "Runtime/IMGUI/GUIStylePlacement.h"

#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
float RoundPixel(float v) { return std::floor(v + 0.5f); }
float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
}

GUIContentPlacement PlaceGUIContent(const GUIRect& r, float iw, float ih, float tw, float th,
    int32_t imagePosition, int32_t alignment, const float contentOffset[2])
{
    GUIContentPlacement out;
    float W = 0.f, H = 0.f;
    float f = 1.f;
    switch (imagePosition)
    {
    case kImageLeft:
        // The text keeps its width and the image shrinks into the rest, but is not enlarged. In a
        // 100 by 20 rect, text 70 wide leaves 30 for a 40 by 40 image: min(30/40, 20/40) = 0.5
        // gives 20 by 20. Text wider than the rect brings the factor to 0, and the image is then
        // not placed.
        if (iw > 0.f)
            f = Clamp01(std::min((r.width - tw) / iw, r.height / ih));
        break;
    case kImageAbove:
        if (iw > 0.f)
            f = Clamp01(std::min(r.width / iw, (r.height - th) / ih));
        break;
    case kImageOnly:
        if (iw > 0.f)
            f = std::min(std::min(r.width / iw, r.height / ih), 1.f);
        break;
    case kTextOnly:
        break;
    default:
        return out;
    }
    if (iw > 0.f)
    {
        iw = RoundPixel(iw * f);
        ih = RoundPixel(ih * f);
    }
    switch (imagePosition)
    {
    case kImageLeft: W = iw + tw; H = std::max(th, ih); break;
    case kImageAbove: W = std::max(tw, iw); H = ih + th; break;
    case kImageOnly: W = iw; H = ih; break;
    default: W = tw; H = th; break;
    }

    // Nine anchors run row by row: alignment 5 gives a = 1 and b = 0.5, the right edge at middle
    // height. Values outside 0 to 8 act as the upper left.
    float a = 0.f, b = 0.f;
    if (alignment >= 0 && alignment <= 8)
    {
        a = static_cast<float>(alignment % 3) * 0.5f;
        b = static_cast<float>(alignment / 3) * 0.5f;
    }
    const float X = RoundPixel(contentOffset[0] + r.x + a * (r.width - W));
    const float Y = RoundPixel(contentOffset[1] + r.y + b * (r.height - H));

    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0.f)
            out.image = GUIRect{X, Y + (H - ih) * 0.5f, iw, ih};
        if (tw > 0.f)
            out.text = GUIRect{iw > 0.f ? X + iw + 1.f : X, Y + (H - th) * 0.5f, tw, th};
        break;
    case kImageAbove:
        if (iw > 0.f)
            out.image = GUIRect{RoundPixel(X + (W - iw) * 0.5f), Y, iw, ih};
        if (tw > 0.f)
            out.text = GUIRect{RoundPixel(X + (W - tw) * 0.5f), Y + ih, tw, th};
        break;
    case kImageOnly:
        if (iw > 0.f)
            out.image = GUIRect{RoundPixel(X + (W - iw) * 0.5f), Y, iw, ih};
        break;
    default:
        if (tw > 0.f)
            out.text = GUIRect{X, Y, tw, th};
        break;
    }
    out.totalWidth = W;
    out.totalHeight = H;
    return out;
}

void CalcGUIContentSize(int32_t imagePosition, float tw, float th, float iw, float ih,
    float maxW, float maxH, float& width, float& height)
{
    width = height = 0.f;
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0.f)
        {
            const bool tooHigh = maxH > 0.f && ih > maxH;
            const bool tooWide = maxW > 0.f && tw + iw > maxW;
            if (tooHigh && (!tooWide || maxH / ih < maxW / iw))
            {
                iw *= maxH / ih;
                ih = maxH;
            }
            else if (tooWide)
            {
                // Only the image gives way: with tw 30, maxW 50 and a 40 by 20 image, it becomes
                // 20 by 10 and the width comes to 50.
                float newWidth = maxW - tw;
                ih *= newWidth / iw;
                iw = newWidth;
            }
        }
        width = tw + iw;
        height = std::max(th, ih);
        break;
    case kImageAbove:
        if (ih > 0.f)
        {
            const bool tooHigh = maxH > 0.f && th + ih > maxH;
            const bool tooWide = maxW > 0.f && iw > maxW;
            if (tooHigh && (!tooWide || maxH / ih < maxW / iw))
            {
                float newHeight = maxH - th;
                iw *= newHeight / ih;
                ih = newHeight;
            }
            else if (tooWide)
            {
                ih *= maxW / iw;
                iw = maxW;
            }
        }
        width = std::max(tw, iw);
        height = th + ih;
        break;
    case kImageOnly: width = iw; height = ih; break;
    case kTextOnly: width = tw; height = th; break;
    default: break;
    }
}

int GetGUIStyleStateForDraw(const bool has[8], bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool enabled)
{
    const int base = on ? GUIStyle::kOnNormal : GUIStyle::kNormal;
    const int hover = base + GUIStyle::kHover, active = base + GUIStyle::kActive, focused = base + GUIStyle::kFocused;
    // Later tests override earlier ones: active beats focus, and focus beats hover. Focus without
    // a focused background borrows the hover one, even when the mouse is elsewhere.
    int s = -1;
    if (isHover && has[hover])
        s = hover;
    if (hasKeyboardFocus)
    {
        if (has[focused])
            s = focused;
        else if (has[hover])
            s = hover;
    }
    if (isHover && isActive && has[active])
        s = active;
    if (!enabled || s < 0 || !has[s])
        s = base;
    // A style without on backgrounds falls back to plain normal, not to the matching off state: on
    // and hovered with only normal and hover backgrounds still gives kNormal.
    if (on && !has[s])
        s = GUIStyle::kNormal;
    return s;
}
