/*
 * Stores a trail's points in a growing ring and holds the width and colour settings that shape
 * lines and trails. New points enter at the head if they are far enough from the last one, and old
 * ones leave at the start once their lifetime is over. The live points run from m_Start to m_Head,
 * wrapping at the end of the array, and m_Count tells an empty ring from a full one. The width
 * setters divide by the multiplier that the getters apply, so both must change together.
 */
#include "Runtime/Renderers/TrailGeometry.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"

// Compares squared lengths, which needs no square root. The test is strict: a move of (3, 4, 0)
// with minDistance 5 gives 25 > 25 and is refused. An empty ring accepts any position.
bool TrailPointRing::IsFurtherThan(const Vector3f& position, float minDistance) const
{
    if (m_Count == 0)
        return true;
    const Vector3f d = position - m_Points[m_Head].position;
    return d.x * d.x + d.y * d.y + d.z * d.z > minDistance * minDistance;
}

bool TrailPointRing::AddPoint(const Vector3f& position, float time, float minDistance)
{
    if (!IsFurtherThan(position, minDistance))
        return false;
    // At the limit the oldest point makes room, so the next branch finds a free slot and the array
    // stops growing.
    if (m_Count == kMaxPoints)
        DropOldest();
    if (m_Count < m_Points.size())
        m_Head = (m_Head + 1) % uint32_t(m_Points.size());
    else
    {
        // Full ring (or the empty start): the points move to the front, oldest
        // first, and the array grows by one slot (its capacity doubling).
        if (m_Start != 0)
            std::rotate(m_Points.begin(), m_Points.begin() + m_Start, m_Points.end());
        m_Points.push_back(TrailPoint());
        m_Start = 0;
        // After the rotation the old points fill slots 0 to m_Count - 1, so the new slot has index
        // m_Count. With 4 points and m_Start 2, slots 2, 3, 0, 1 become 0 to 3 and the new point
        // goes to 4.
        m_Head = m_Count;
    }
    ++m_Count;
    m_Points[m_Head] = TrailPoint{ position, time };
    return true;
}

// Needs at least one point, which both callers ensure. Dropping the last one leaves m_Start just
// past m_Head, exactly where AddPoint writes next.
void TrailPointRing::DropOldest()
{
    m_Start = (m_Start + 1) % uint32_t(m_Points.size());
    --m_Count;
}

bool TrailPointRing::ExpirePoints(float now, float lifetime)
{
    bool dropped = false;
    // Points are stored oldest first, so the loop can stop at the first one still alive. A point
    // from time 2 with lifetime 3 stays at time 5 and goes just after.
    while (m_Count != 0 && now > GetPoint(0).time + lifetime)
    {
        DropOldest();
        dropped = true;
    }
    return dropped;
}

uint32_t TrailVertexCount(uint32_t points, int cornerVertices, int capVertices)
{
    // One point more than the ring stores, so a single stored point already makes a two-point
    // line.
    return points == 0 ? 0 : LineVertexCount(points + 1, false, cornerVertices, capVertices);
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve = AnimationCurve();
    widthCurve.AddKey(Keyframe(0.0f, 1.0f));
    colorGradient = Gradient();
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = 0;
}

void LineParameters::Repair()
{
    // Written as a positive test so that NaN becomes 0, as negative widths do.
    widthMultiplier = widthMultiplier > 0.0f ? widthMultiplier : 0.0f;
    numCornerVertices = std::clamp(numCornerVertices, 0, 90);
    numCapVertices = std::clamp(numCapVertices, 0, 90);
}

float LineParameters::GetStartWidth() const
{
    return widthCurve.GetKeyCount() != 0 ? widthCurve.GetKey(0).value * widthMultiplier : 0.0f;
}

float LineParameters::GetEndWidth() const
{
    const size_t n = widthCurve.GetKeyCount();
    return n != 0 ? widthCurve.GetKey(n - 1).value * widthMultiplier : 0.0f;
}

void LineParameters::SetStartWidth(float width)
{
    if (widthMultiplier == 0.0f || !std::isfinite(width) || widthCurve.GetKeyCount() == 0)
        return;
    // Stored relative to the multiplier: width 3 with multiplier 2 stores 1.5, which GetStartWidth
    // turns back into 3. A zero multiplier is refused above because it cannot be divided by. The
    // key is edited in place, so the curve's cache must be dropped.
    widthCurve.GetKey(0).value = width / widthMultiplier;
    widthCurve.InvalidateCache();
}

void LineParameters::SetEndWidth(float width)
{
    if (widthMultiplier == 0.0f || !std::isfinite(width))
        return;
    const float v = width / widthMultiplier;
    const size_t n = widthCurve.GetKeyCount();
    // With a single key, writing to the last one would change the start width too, so a key at
    // time 1 is added instead.
    if (n > 1)
    {
        widthCurve.GetKey(n - 1).value = v;
        widthCurve.InvalidateCache();
    }
    else
        widthCurve.AddKey(Keyframe(1.0f, v));
}

void LineParameters::SetWidthFromOlderForm(float startWidth, float endWidth)
{
    const float larger = std::max(startWidth, endWidth);
    // Keeps the stored keys at or below 1: widths 4 and 2 give multiplier 4 with keys 1 and 0.5,
    // while 0.5 and 0.25 keep multiplier 1 and are stored unchanged.
    widthMultiplier = larger > 1.0f ? larger : 1.0f;
    widthCurve = AnimationCurve();
    widthCurve.AddKey(Keyframe(0.0f, startWidth / widthMultiplier));
    widthCurve.AddKey(Keyframe(1.0f, endWidth / widthMultiplier));
}

namespace
{
// Clamps to 0..1 and rounds to the nearest of 256 steps: 0.5 becomes 128 / 255, about 0.502.
ColorRGBAf QuantizedTo8Bits(const ColorRGBAf& c)
{
    // Written so that NaN reads as 0.
    auto q = [](float v) { return float(int((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 255.0f + 0.5f)) / 255.0f; };
    return ColorRGBAf(q(c.r), q(c.g), q(c.b), q(c.a));
}
} // namespace

void LineParameters::SetStartColor(const ColorRGBAf& color)
{
    const ColorRGBAf q = QuantizedTo8Bits(color);
    colorGradient.SetColorKeyValue(0, q);
    colorGradient.SetAlphaKeyValue(0, q.a);
}

void LineParameters::SetEndColor(const ColorRGBAf& color)
{
    const ColorRGBAf q = QuantizedTo8Bits(color);
    // Both key lists are validated before their counts are read to find the last keys.
    colorGradient.ValidateColorKeys();
    colorGradient.ValidateAlphaKeys();
    colorGradient.SetColorKeyValue(colorGradient.GetColorKeyCount() - 1, q);
    colorGradient.SetAlphaKeyValue(colorGradient.GetAlphaKeyCount() - 1, q.a);
}

void LineParameters::SetFromOlderForm(float startWidth, float endWidth, uint32_t startColor, uint32_t endColor)
{
    SetWidthFromOlderForm(startWidth, endWidth);
    const uint32_t packed[2] = { startColor, endColor };
    GradientColorKey colors[2];
    GradientAlphaKey alphas[2];
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t v = packed[i];
        // Red is in the lowest byte and alpha in the highest: 0x80FF0000 is full blue with alpha
        // 128 / 255. The colour key keeps alpha 1, as transparency goes into the separate alpha
        // keys.
        colors[i].color = ColorRGBAf(float(v & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float((v >> 16) & 0xFF) / 255.0f, 1.0f);
        colors[i].time = float(i);
        alphas[i].alpha = float(v >> 24) / 255.0f;
        alphas[i].time = float(i);
    }
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
}

LineParameters& LineParameters::Unshare(LineParameters*& p)
{
    return UnshareThreadShared(p);
}
