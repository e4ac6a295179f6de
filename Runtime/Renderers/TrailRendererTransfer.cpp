/*
 * Reads and writes the trail's stored settings and converts data of version 1 or below to the
 * present form. Transfer handles the current fields first; for old data it then calls
 * ReadOlderFields, which replaces the width curve and the gradient in the parameters.
 */
#include <algorithm>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
    // A colour of older trails: four bytes in one word, red in the low byte.
    struct PackedColor
    {
        uint32_t rgba = 0;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };

    struct DeprecatedColors
    {
        enum { kCount = 5 };
        PackedColor colors[kCount];
        static const char* GetTypeString() { return "DeprecatedColors"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Each colour is stored as its own field whose name contains the brackets, not as an
            // array element, so these strings must match the old data exactly.
            static const char* const kNames[kCount] = { "m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]" };
            for (int i = 0; i < kCount; ++i)
                transfer.Transfer(colors[i], kNames[i]);
        }
    };
}

// Older trails stored a start and an end width and five colours spread evenly
// along the trail; they become the width curve and the gradient.
template<class TransferFunction>
void TrailRenderer::ReadOlderFields(TransferFunction& transfer)
{
    float startWidth = 1.0f, endWidth = 1.0f;
    transfer.Transfer(startWidth, "m_StartWidth");
    transfer.Transfer(endWidth, "m_EndWidth");
    DeprecatedColors stored;
    transfer.Transfer(stored, "m_Colors");

    LineParameters& p = GetParametersForWrite();
    p.SetWidthFromOlderForm(startWidth, endWidth);

    GradientColorKey colorKeys[DeprecatedColors::kCount];
    GradientAlphaKey alphaKeys[DeprecatedColors::kCount];
    for (int i = 0; i < DeprecatedColors::kCount; ++i)
    {
        const uint32_t v = stored.colors[i].rgba;
        // Five keys a quarter apart: 0, 0.25, 0.5, 0.75 and 1.
        const float time = float(i) * 0.25f;
        // For example, 0x80FF0040 gives red 64/255, green 0, blue 1 and alpha 128/255.
        colorKeys[i].color = ColorRGBAf(float(v & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float((v >> 16) & 0xFF) / 255.0f, float(v >> 24) / 255.0f);
        colorKeys[i].time = time;
        // The gradient keeps alpha in separate keys, so each old colour yields a colour key and an
        // alpha key at the same time.
        alphaKeys[i].alpha = colorKeys[i].color.a;
        alphaKeys[i].time = time;
    }
    p.colorGradient.SetColorKeys(colorKeys, DeprecatedColors::kCount);
    p.colorGradient.SetAlphaKeys(alphaKeys, DeprecatedColors::kCount);
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Time, "m_Time");
    // Geometry jobs may still hold the parameters: a reader fills its own copy.
    LineParameters& parameters = TransferFunction::IsReading() ? GetParametersForWrite() : *m_Parameters;
    transfer.Transfer(parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    if constexpr (TransferFunction::IsReading())
    {
        // Forgetting past points here means that switching autodestruct on later does not at once
        // destroy a trail that is already empty.
        if (!m_Autodestruct)
            m_HadPoints = false;
    }
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Must follow the transfer of m_Parameters, or the values read there would overwrite the
        // converted ones. The version test also depends on SetVersion having been called above.
        if (transfer.IsVersionAtMost(1))
            ReadOlderFields(transfer);
    }
}

VR_DEFINE_OBJECT_TRANSFERS(TrailRenderer)
