/*
 * Chooses up to two reflection probes for a render node and works out how to blend them.
 * ResolveProbeAnchor turns an anchor transform into either a fixed probe index or moved bounds,
 * and FillReflectionProbeNodeData later reads such values from the node and passes them to
 * SelectReflectionProbes. That function ranks the probes whose boxes meet the bounds and falls
 * back to the default record when none does. Indices refer to the arrays of the last
 * RebuildProbeData, so they go stale when those are rebuilt.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNode.h"

namespace
{
// Serves as the floor for overlap and bounds volumes, which keeps the blend divisions away from
// zero, and as the threshold for the squared volume difference in the sort.
constexpr float kMinimumVolume = 0.00001f;

struct Candidate
{
    int64_t index;
    float volume;
    int32_t importance;
};

// Expects lo <= hi on each axis; two negative sides would multiply to a positive volume, so the
// overlap test has to run first.
float Volume(const Vector3f& lo, const Vector3f& hi)
{
    return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
}

// Shared faces count as inside, so two identical boxes each contain the other.
bool Inside(const Vector3f& innerLo, const Vector3f& innerHi, const Vector3f& outerLo, const Vector3f& outerHi)
{
    for (int i = 0; i < 3; ++i)
        if (innerLo[i] < outerLo[i] || innerHi[i] > outerHi[i])
            return false;
    return true;
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return Dot(d, d);
}

void FillEntry(const ReflectionProbeDataSet& data, size_t index, ReflectionProbeEntry& e)
{
    const ReflectionProbeBox& box = data.boxes[index];
    const ReflectionProbeShadingRecord& r = data.records[index];
    e.centre = box.centre;
    e.halfSize = box.halfSize;
    e.textureID = r.textureID;
    e.decode = r.decode;
    // This is the probe's own position, which differs from the box centre by boxOffset.
    e.position = r.localToWorld.GetPosition();
    e.boxProjection = r.boxProjection != 0 ? 1.0f : 0.0f;
}

// The smallest box holding the entry's box and the bounds.
void GrowToBounds(ReflectionProbeEntry& e, const AABB& bounds)
{
    Vector3f lo = e.centre - e.halfSize, hi = e.centre + e.halfSize;
    const Vector3f bl = bounds.GetMin(), bh = bounds.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        lo[i] = std::min(lo[i], bl[i]);
        hi[i] = std::max(hi[i], bh[i]);
    }
    // A box from -2 to 2 on one axis with bounds from 1 to 3 becomes -2 to 3, so centre 0.5 and
    // half size 2.5.
    e.centre = (lo + hi) * 0.5f;
    e.halfSize = (hi - lo) * 0.5f;
}
} // namespace

void ResetReflectionProbeNodeData(ReflectionProbeNodeData& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
}

void SelectReflectionProbes(const ReflectionProbeDataSet& data, const AABB& bounds, int anchorIndex, int anchorImportance, int usage,
    ReflectionProbeNodeData& out)
{
    const size_t count = std::min(data.boxes.size(), data.records.size());
    if (count == 0)
    {
        out = data.defaultRecord;
        return;
    }
    std::vector<Candidate> candidates;
    const Vector3f bl = bounds.GetMin(), bh = bounds.GetMax();
    if (anchorIndex != -1)
    {
        if (anchorIndex < 0 || size_t(anchorIndex) >= count)
        {
            out = data.defaultRecord;
            return;
        }
        // An anchored probe skips the overlap search and wins even if its box is far from the
        // bounds. Forcing simple usage makes the blend 1, so the placeholder volume of 1 has no
        // effect on the result.
        candidates.push_back({ anchorIndex, 1.0f, anchorImportance });
        usage = kReflectionProbeUsageSimple;
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            const ReflectionProbeBox& box = data.boxes[i];
            const Vector3f pl = box.centre - box.halfSize, ph = box.centre + box.halfSize;
            Vector3f lo, hi;
            bool overlaps = true;
            for (int a = 0; a < 3 && overlaps; ++a)
            {
                lo[a] = std::max(pl[a], bl[a]);
                hi[a] = std::min(ph[a], bh[a]);
                // Boxes that merely touch still count as overlapping; their zero volume is raised
                // to kMinimumVolume below.
                overlaps = lo[a] <= hi[a];
            }
            if (overlaps)
                candidates.push_back({ int64_t(i), std::max(Volume(lo, hi), kMinimumVolume), data.records[i].importance });
        }
        std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            if (a.importance != b.importance)
                return a.importance > b.importance;
            // Among equal importance, volumes count as tied when their squared difference is at
            // most 0.00001. A gap of 0.003 squares to 0.000009 and lets the nearer centre decide,
            // while 0.004 squares to 0.000016 and the larger overlap wins.
            const float dv = a.volume - b.volume;
            if (dv * dv > kMinimumVolume)
                return a.volume > b.volume;
            return SquaredDistance(data.boxes[size_t(a.index)].centre, bounds.m_Center) <
                   SquaredDistance(data.boxes[size_t(b.index)].centre, bounds.m_Center);
        });
        if (candidates.empty())
        {
            out = data.defaultRecord;
            return;
        }
    }

    FillEntry(data, size_t(candidates[0].index), out.probes[0]);
    // With a single candidate the second slot holds the default reflection, so a blend below 1
    // fades towards it.
    if (candidates.size() > 1)
        FillEntry(data, size_t(candidates[1].index), out.probes[1]);
    else
        out.probes[1] = data.defaultRecord.probes[1];

    if (usage == kReflectionProbeUsageSimple)
        out.blend = 1;
    else
    {
        // The blend is the first probe's share. With extents of 1 on each axis v is 8, so an
        // overlap of 2 with a more important first probe gives 0.25. At equal importance, separate
        // boxes overlapping by 6 and 2 give 6 / (6 + 2) = 0.75, and a second box nested in the
        // first gives 1 - 2/8 = 0.75.
        const float v = std::max(8.0f * bounds.m_Extent.x * bounds.m_Extent.y * bounds.m_Extent.z, kMinimumVolume);
        const float x = candidates[0].volume;
        if (candidates.size() > 1)
        {
            const float y = candidates[1].volume;
            const int32_t i = candidates[0].importance, j = candidates[1].importance;
            const ReflectionProbeBox& b0 = data.boxes[size_t(candidates[0].index)];
            const ReflectionProbeBox& b1 = data.boxes[size_t(candidates[1].index)];
            const Vector3f l0 = b0.centre - b0.halfSize, h0 = b0.centre + b0.halfSize;
            const Vector3f l1 = b1.centre - b1.halfSize, h1 = b1.centre + b1.halfSize;
            if (j < i)
                out.blend = x / v;
            else if (j > i)
                out.blend = 1.0f - y / v;
            else if (Inside(l0, h0, l1, h1))
                out.blend = x / v;
            else if (!Inside(l1, h1, l0, h0))
                out.blend = x / (x + y);
            else
                out.blend = 1.0f - y / v;
        }
        else
            out.blend = usage == kReflectionProbeUsageBlendProbesAndSkybox ? std::clamp(x / v, 0.0f, 1.0f) : 1.0f;
    }
    // Default entries have infinite half sizes, and growing them would give NaN centres from
    // infinity minus infinity; their boxProjection of 0 keeps them out of this step.
    for (ReflectionProbeEntry& e : out.probes)
        if (e.boxProjection != 0)
            GrowToBounds(e, bounds);
}

void FillReflectionProbeNodeData(const ReflectionProbeDataSet& data, const RenderNode& node, const ReflectionProbeNodeData& defaultRecord,
    ReflectionProbeNodeData& out)
{
    const int usage = int((node.rendererFlags >> kReflectionProbeUsageShift) & 3u);
    if (usage == kReflectionProbeUsageOff)
    {
        out = defaultRecord;
        return;
    }
    SelectReflectionProbes(data, node.probeSelectionBounds, node.anchorReflectionProbe, node.anchorReflectionProbeImportance, usage, out);
}

namespace
{
// The optional module that supplies anchor bounds for its own components is
// not part of this engine.
bool AnchorModulePresent()
{
    return false;
}
} // namespace

// A match needs an enabled cube probe on the anchor itself with a valid dataIndex, so a probe
// added since the last RebuildProbeData is not found yet.
const ReflectionProbe* ResolveProbeAnchor(const Transform* anchor, const AABB& worldBounds, AABB& outBounds, int16_t& outIndex,
    int16_t& outImportance)
{
    outIndex = -1;
    outImportance = -1;
    outBounds = worldBounds;
    if (anchor == nullptr)
        return nullptr;
    if (const ReflectionProbes* manager = GetReflectionProbesPtr())
        for (const ReflectionProbe* probe : manager->GetEnabledProbes())
            if (probe->transform == anchor && probe->type == kReflectionProbeCube && probe->dataIndex >= 0)
            {
                outIndex = int16_t(probe->dataIndex);
                outImportance = int16_t(probe->importance);
                return probe;
            }
    if (AnchorModulePresent())
        return nullptr;
    // Selection then happens around the anchor with the renderer's own extents: an anchor at x =
    // 10 and an extent of 1 search from 9 to 11.
    outBounds = AABB(anchor->GetPosition(), worldBounds.m_Extent);
    return nullptr;
}

bool NodeUsesLightProbes(const RenderNode& node, bool passFlagA, bool passFlagB)
{
    // An index below 0xFFFE in either lightmap slot rules out light probes, whatever the pass
    // flags say.
    if (node.lightmapIndex < 0xFFFE || node.lightmapIndexDynamic < 0xFFFE)
        return false;
    return (node.GetLightProbeUsage() != 0 && passFlagA) || ((node.rendererFlags & kRendererNoProbeSamplingBit) != 0 && passFlagB);
}
