/*
 * Plans custom render texture updates as plain data, without touching the graphics device. Zones
 * become parallel arrays with one entry for each drawn copy, plus batches that index into them;
 * the slice range and the update order are worked out separately. The functions keep nothing
 * between calls, while the timer and the frame guard hold their state in their own fields.
 */
#include "Runtime/RenderTargets/CustomRenderTextureUpdate.h"

#include <algorithm>
#include <cmath>

namespace
{
    void AddZone(CustomRenderTextureZoneArrays& out, const Vector3f& center, const CustomRenderTextureUpdateZone& zone, int id)
    {
        out.centers.push_back(Vector4f(center.x, center.y, center.z, 0.0f));
        out.sizesAndRotations.push_back(Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation));
        out.primitiveIDs.push_back(float(id));
    }

    // Opens a new batch unless the zone joins the last one.
    void AddToBatch(CustomRenderTextureZoneArrays& out, int pass, bool needSwap)
    {
        const int zoneIndex = int(out.centers.size()) - 1;
        // A zone that needs a swap has to start a batch, since the twin is refreshed before a draw
        // and not inside one. Later zones with the same pass may still join it.
        if (!out.batches.empty() && !needSwap)
        {
            CustomRenderTextureZoneBatch& last = out.batches.back();
            // The cap splits long runs: 20 zones with one pass give a batch of 16 starting at 0
            // and one of 4 starting at 16.
            if (last.pass == pass && last.zoneCount < CustomRenderTextureZoneArrays::kMaxZonesPerBatch)
            {
                ++last.zoneCount;
                return;
            }
        }
        out.batches.push_back({ pass, zoneIndex, 1, needSwap });
    }
}

void BuildCustomRenderTextureZones(const std::vector<CustomRenderTextureUpdateZone>& zones, const CustomRenderTextureZoneSpace& space,
    CustomRenderTextureZoneArrays& out)
{
    out = CustomRenderTextureZoneArrays();
    std::vector<CustomRenderTextureUpdateZone> whole;
    const std::vector<CustomRenderTextureUpdateZone>* list = &zones;
    if (zones.empty())
    {
        CustomRenderTextureUpdateZone z;
        if (space.pixelSpace)
        {
            z.center = Vector3f(float(space.width) * 0.5f, float(space.height) * 0.5f, float(space.volumeDepth) * 0.5f);
            z.size = Vector3f(float(space.width), float(space.height), float(space.volumeDepth));
        }
        whole.push_back(z);
        list = &whole;
    }

    // One texture across, in the zones' space.
    const float spanX = space.pixelSpace ? float(space.width) : 1.0f;
    const float spanY = space.pixelSpace ? float(space.height) : 1.0f;
    for (size_t i = 0; i < list->size(); ++i)
    {
        const CustomRenderTextureUpdateZone& zone = (*list)[i];
        const int pass = zone.pass == -1 ? space.texturePass : zone.pass;
        AddZone(out, zone.center, zone, int(i));
        AddToBatch(out, pass, zone.needSwap);
        if (!space.wrap)
            continue;
        // Half the diagonal reaches the corners at any rotation, so the angle need not be looked
        // at. A 0.2 by 0.2 zone has radius 0.141; centred at (0.05, 0.95) it gets copies at (1.05,
        // 0.95), (0.05, -0.05) and (1.05, -0.05).
        const float radius = 0.5f * std::sqrt(zone.size.x * zone.size.x + zone.size.y * zone.size.y);
        // The shift that brings a copy back in across each crossed edge.
        const float shiftX = zone.center.x - radius < 0.0f ? spanX : (zone.center.x + radius > spanX ? -spanX : 0.0f);
        const float shiftY = zone.center.y - radius < 0.0f ? spanY : (zone.center.y + radius > spanY ? -spanY : 0.0f);
        const Vector3f copies[3] = { Vector3f(zone.center.x + shiftX, zone.center.y, zone.center.z),
            Vector3f(zone.center.x, zone.center.y + shiftY, zone.center.z), Vector3f(zone.center.x + shiftX, zone.center.y + shiftY, zone.center.z) };
        const bool used[3] = { shiftX != 0.0f, shiftY != 0.0f, shiftX != 0.0f && shiftY != 0.0f };
        for (int c = 0; c < 3; ++c)
        {
            if (!used[c])
                continue;
            AddZone(out, copies[c], zone, int(i));
            // Copies never ask for a swap: they belong to the zone just added and must see the
            // same twin contents.
            AddToBatch(out, pass, false);
        }
    }
}

void GetCustomRenderTextureSliceRange(const std::vector<CustomRenderTextureUpdateZone>& zones, const CustomRenderTextureZoneSpace& space,
    int& first, int& last)
{
    first = 0;
    last = space.volumeDepth;
    if (zones.empty())
        return;
    // With 8 slices and normalised zones, centre 0.5 and size 0.5 give 0.25 * 8 = 2 and 0.75 * 8 =
    // 6, so the range is slices 2 to 5.
    const float scale = space.pixelSpace ? 1.0f : float(space.volumeDepth);
    float low = INFINITY, high = -INFINITY;
    for (const CustomRenderTextureUpdateZone& z : zones)
    {
        const float zoneLow = z.center.z - z.size.z * 0.5f;
        low = std::min(low, zoneLow * scale);
        high = std::max(high, (zoneLow + z.size.z) * scale);
    }
    // Truncated, and kept inside the texture so no slice outside it is drawn.
    const auto clampSlice = [&](float v) { return std::isfinite(v) ? int(std::clamp(v, 0.0f, float(space.volumeDepth))) : 0; };
    first = clampSlice(low);
    last = clampSlice(high);
    if (last < first)
        last = first;
}

std::vector<int32_t> SortCustomRenderTexturesByDependencies(const std::vector<CustomRenderTextureReads>& textures)
{
    const size_t n = textures.size();
    const auto reads = [&](size_t a, size_t b) {
        const std::vector<int32_t>& r = textures[a].reads;
        return std::find(r.begin(), r.end(), textures[b].instanceID) != r.end();
    };
    std::vector<int32_t> order;
    order.reserve(n);
    std::vector<bool> placed(n, false);
    for (size_t i = 0; i < n; ++i)
        if (textures[i].reads.empty())
        {
            order.push_back(textures[i].instanceID);
            placed[i] = true;
        }
    // Repeatedly take the first texture none of whose one-way reads is still waiting.
    for (size_t remaining = n - order.size(); remaining > 0; --remaining)
    {
        size_t pick = n;
        for (size_t i = 0; i < n && pick == n; ++i)
        {
            if (placed[i])
                continue;
            bool ready = true;
            // Reads of ids outside the list, or of the texture itself, block nothing. If A reads
            // B, B reads C and C reads nothing, the order is C, B, A.
            for (size_t j = 0; j < n && ready; ++j)
                if (!placed[j] && j != i && reads(i, j) && !reads(j, i))
                    ready = false;
            if (ready)
                pick = i;
        }
        if (pick == n) // a longer cycle: the first waiting one
            pick = size_t(std::find(placed.begin(), placed.end(), false) - placed.begin());
        order.push_back(textures[pick].instanceID);
        placed[pick] = true;
    }
    return order;
}

// Time beyond the period is dropped: with period 0.5 and steps of 0.2 the update comes at 0.6 and
// counting restarts from 0, not from 0.1.
bool CustomRenderTextureUpdateTimer::TakeUpdate()
{
    if (sinceUpdate < period)
        return false;
    sinceUpdate = 0.0f;
    return true;
}

// A forced run records the frame too, so an unforced call later in that frame is refused.
bool CustomRenderTextureFrameGuard::Begin(int32_t frame, bool force)
{
    if (frame == lastFrame && !force)
        return false;
    lastFrame = frame;
    return true;
}
