#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include <type_traits>

class TypeTreeReader;

// How a line or trail strip is drawn: width, colour along it, corner and cap
// vertices, alignment and texture mode. Shared with geometry jobs by
// reference; a writer unshares first.
class LineParameters : public ThreadSharedObject
{
public:
    LineParameters() { Reset(); }
    LineParameters(const LineParameters&) = default;

    void Reset();
    // A non-positive width becomes 0; corner and cap vertices stay in 0..90.
    void Repair();
    // `p` made its holder's own: a shared record is replaced by a copy.
    static LineParameters& Unshare(LineParameters*& p);

    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int numCornerVertices = 0;
    int numCapVertices = 0;
    int alignment = 0; // 0 faces the camera, else the renderer's own transform
    int textureMode = 0;

    // The widths at the ends: the curve's first and last keys times the
    // multiplier (0 without keys). A setter stores the width over the
    // multiplier; with a multiplier of 0 no width can be stored, and a width
    // that is not finite is not taken: nothing changes then. Setting the end width of a one-key curve adds a key at time 1
    // (none when its key is there already).
    float GetStartWidth() const;
    float GetEndWidth() const;
    void SetStartWidth(float width);
    void SetEndWidth(float width);

    // The colours at the ends, each channel clamped to 0..1 and kept to 8
    // bits: the first key's, or the last key's after making sure the colour
    // and alpha lists hold two keys each (the second at the end, 65535).
    void SetStartColor(const ColorRGBAf& color);
    void SetEndColor(const ColorRGBAf& color);

    // The first version's two widths and two packed colours (red in the low
    // byte) as the width curve and the gradient.
    void SetFromOlderForm(float startWidth, float endWidth, uint32_t startColor, uint32_t endColor);
    // The older widths: the larger (at least 1) as the multiplier, the two as curve keys at 0 and 1.
    void SetWidthFromOlderForm(float startWidth, float endWidth);

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(widthMultiplier, "widthMultiplier");
        transfer.Transfer(widthCurve, "widthCurve");
        transfer.Transfer(colorGradient, "colorGradient");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
        transfer.Transfer(numCapVertices, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        {
            if (transfer.IsVersionAtMost(1))
            {
                float startWidth = 1.0f, endWidth = 1.0f;
                uint32_t startColor = 0xFFFFFFFFu, endColor = 0xFFFFFFFFu;
                transfer.Transfer(startWidth, "startWidth");
                transfer.Transfer(endWidth, "endWidth");
                transfer.Transfer(startColor, "m_StartColor");
                transfer.Transfer(endColor, "m_EndColor");
                SetFromOlderForm(startWidth, endWidth, startColor, endColor);
            }
        }
    }
};
