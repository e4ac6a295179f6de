#include "Runtime/Renderers/TrailGeometry.h"

#include <algorithm>
#include "Runtime/Renderers/LineParameters.h"

bool TrailPointRing::AddPoint(const Vector3f& position, float time, float minDistance)
{
    if (m_Count != 0)
    {
        const Vector3f d = position - m_Points[m_Head].position;
        if (d.x * d.x + d.y * d.y + d.z * d.z <= minDistance * minDistance)
            return false;
    }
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
        m_Head = m_Count;
    }
    ++m_Count;
    m_Points[m_Head] = TrailPoint{ position, time };
    return true;
}

void TrailPointRing::DropOldest()
{
    m_Start = (m_Start + 1) % uint32_t(m_Points.size());
    --m_Count;
}

bool TrailPointRing::ExpirePoints(float now, float lifetime)
{
    bool dropped = false;
    while (m_Count != 0 && now > GetPoint(0).time + lifetime)
    {
        DropOldest();
        dropped = true;
    }
    return dropped;
}

uint32_t TrailVertexCount(uint32_t points, int cornerVertices, int capVertices)
{
    if (points == 0)
        return 0;
    const uint64_t positions = uint64_t(points) + 1;
    uint64_t count = 2 * positions + 2 * uint64_t(std::max(cornerVertices, 0)) * (points - 1);
    if (capVertices > 0)
        count += 4 * uint64_t(capVertices) + 8;
    return uint32_t(std::min<uint64_t>(count, UINT32_MAX));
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
    widthMultiplier = widthMultiplier > 0.0f ? widthMultiplier : 0.0f;
    numCornerVertices = std::clamp(numCornerVertices, 0, 90);
    numCapVertices = std::clamp(numCapVertices, 0, 90);
}

void LineParameters::SetWidthFromOlderForm(float startWidth, float endWidth)
{
    const float larger = std::max(startWidth, endWidth);
    widthMultiplier = larger > 1.0f ? larger : 1.0f;
    widthCurve = AnimationCurve();
    widthCurve.AddKey(Keyframe(0.0f, startWidth / widthMultiplier));
    widthCurve.AddKey(Keyframe(1.0f, endWidth / widthMultiplier));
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
    if (p->RefCount() != 1)
    {
        LineParameters* own = new LineParameters(*p);
        p->Release();
        p = own;
    }
    return *p;
}
