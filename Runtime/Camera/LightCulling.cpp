#include "Runtime/Camera/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr int kMinimumLightsPerJob = 16;
    constexpr int kMaxLightJobs = 16;

    struct CallbackEntry
    {
        LightCullingCallback function;
        void* userData;
    };
    std::vector<CallbackEntry>& Callbacks()
    {
        static std::vector<CallbackEntry> callbacks;
        return callbacks;
    }

    enum Visibility : uint8_t
    {
        kDropped = 0,
        kVisible = 1,
        kFading = 2,
    };

    // Job data of one cull: per local light, written by its own range only.
    struct LocalLightJob
    {
        const LightCullingInput* input = nullptr;
        const SharedLightData* const* lights = nullptr;
        const Vector4f* spheres = nullptr;
        Visibility* visibility = nullptr;
        float* fade = nullptr;
        Rectf* rects = nullptr;
        uint8_t* eyeMask = nullptr;
        JobRange ranges[kMaxLightJobs];
        int rangeCount = 0;
    };

    void CullLocalLightRange(void* userData, unsigned index)
    {
        LocalLightJob& job = *static_cast<LocalLightJob*>(userData);
        const JobRange& range = job.ranges[index];
        const LightCullingInput& in = *job.input;
        for (int64_t i = range.start; i < range.start + range.length; ++i)
        {
            const Vector4f& s = job.spheres[i];
            const Vector3f center(s.x, s.y, s.z);
            const float r = s.w;
            const float d = SphereDistanceOutsidePlanes(center, in.planes, in.planeCount, 2.0f * r);
            job.eyeMask[i] = 0;
            job.rects[i] = Rectf();
            if (r > d)
            {
                job.visibility[i] = kVisible;
                job.fade[i] = 1.0f;
                if (CalculateLightScreenRect(*job.lights[i], in.viewProjection, in.position, in.forward, in.nearClip, job.rects[i]))
                    job.eyeMask[i] = 1;
            }
            else if (d < 2.0f * r)
            {
                job.visibility[i] = kFading;
                job.fade[i] = 1.0f - (d - r) / r;
            }
            else
                job.visibility[i] = kDropped;
        }
    }

    struct CullScratch
    {
        std::vector<const SharedLightData*> directional, local[2], allLocal;
        std::vector<Vector4f> spheres[2], allSpheres;
        std::vector<ActiveLight> callbackRecords[2];
        std::vector<Visibility> visibility;
        std::vector<float> fade;
        std::vector<Rectf> rects;
        std::vector<uint8_t> eyeMask;
        std::vector<uint8_t> localShadows;
        std::vector<size_t> fading[2];

        void Clear()
        {
            directional.clear();
            allLocal.clear();
            allSpheres.clear();
            localShadows.clear();
            for (int k = 0; k < 2; ++k)
            {
                local[k].clear();
                spheres[k].clear();
                callbackRecords[k].clear();
                fading[k].clear();
            }
        }
    };

    ActiveLight MakeRecord(const SharedLightData& light)
    {
        ActiveLight a;
        a.lightData = const_cast<SharedLightData*>(&light);
        a.occlusion[0] = light.m_BakingOutput.probeOcclusionLightIndex;
        a.occlusion[1] = light.m_BakingOutput.occlusionMaskChannel;
        a.lightmappingMask = light.m_BakingOutput.lightmappingMask;
        a.bakeType = GetLightBakeType(light);
        a.cullingMask = light.m_CullingMask;
        a.hasCookie = light.m_HasCookie;
        a.cookie = light.m_CookieRecord;
        a.renderMode = light.m_RenderMode;
        a.type = light.m_Type;
        const Vector3f p = light.GetWorldPosition();
        a.positionRange = Vector4f(p.x, p.y, p.z, light.GetEffectiveRange());
        a.luminance = light.GetLuminance();
        return a;
    }

    bool AABBIntersectsSphere(const AABB& box, const Vector3f& center, float radiusSquared)
    {
        const Vector3f closest = Min(Max(center, box.GetMin()), box.GetMax());
        return SqrMagnitude(closest - center) <= radiusSquared;
    }

    bool ShadowReceiverInRange(const AABB& box, const LightCullingInput& in)
    {
        if (!in.sphereFade)
            return true;
        const float r2 = in.fadeRadius * in.fadeRadius;
        return SqrMagnitude(box.m_Center - in.fadeCenter) < r2 || AABBIntersectsSphere(box, in.fadeCenter, r2);
    }

    // The five points of a spot light's pyramid: apex, then the far corners.
    void SpotPyramid(const SharedLightData& light, Vector3f out[5])
    {
        const Matrix4x4f& m = light.m_LocalToWorld;
        auto unit = [](const Vector3f& v) {
            const float len = Magnitude(v);
            return len > 1e-20f ? v / len : Vector3f(0, 0, 0);
        };
        const Vector3f x = unit(m.GetAxis(0)), y = unit(m.GetAxis(1)), z = unit(m.GetAxis(2));
        const float range = light.m_Range;
        const float side = range / light.m_CotanHalfSpotAngle;
        const Vector3f apex = m.GetPosition();
        const Vector3f base = apex + z * range;
        out[0] = apex;
        out[1] = base + x * side + y * side;
        out[2] = base - x * side + y * side;
        out[3] = base - x * side - y * side;
        out[4] = base + x * side - y * side;
    }

    // Fills the depth-dependent fields of a local record (point or spot).
    void FinishLocalRecord(ActiveLight& a, const SharedLightData& light, const Vector4f& sphere, const LightCullingInput& in)
    {
        const Vector3f center(sphere.x, sphere.y, sphere.z);
        const float radius = sphere.w;
        a.boundingSphere = sphere;
        const float depth = Dot(center - in.position, in.forward);
        float nearDepth;
        if (light.m_Type == kLightPoint)
        {
            a.bounds = AABB(center, Vector3f(radius, radius, radius));
            nearDepth = depth - radius;
            a.intersectsNear = in.nearClip * 1.001f >= depth - 1.27f * radius;
            a.intersectsFar = in.farClip * 0.999f <= depth + 1.27f * radius;
        }
        else
        {
            Vector3f p[5];
            SpotPyramid(light, p);
            float minDepth = std::numeric_limits<float>::infinity(), maxDepth = -minDepth;
            Vector3f lo = p[0], hi = p[0];
            for (const Vector3f& v : p)
            {
                const float z = Dot(v - in.position, in.forward);
                minDepth = std::min(minDepth, z);
                maxDepth = std::max(maxDepth, z);
                lo = Min(lo, v);
                hi = Max(hi, v);
            }
            a.intersectsNear = in.nearClip * 1.001f >= minDepth;
            a.intersectsFar = in.farClip * 0.999f <= maxDepth;
            nearDepth = std::max(minDepth, depth - radius);
            if (nearDepth > in.farClip)
            {
                a.onScreen = false;
                a.screenRects[0] = a.screenRects[1] = Rectf();
            }
            a.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        }
        a.shadowsVisible = false;
        if (nearDepth < in.shadowDistance && in.shadowDistance > in.nearClip)
        {
            a.shadowsVisible = a.onScreen;
            if (a.shadowsVisible && in.sphereFade)
            {
                const float reach = radius + in.fadeRadius;
                a.shadowsVisible = SqrMagnitude(center - in.fadeCenter) <= reach * reach && ShadowReceiverInRange(a.bounds, in);
            }
        }
    }

    void AssignShadowIndex(ActiveLights& out, int index)
    {
        ActiveLight& a = out.lights[size_t(index)];
        if (a.onScreen && a.shadowsVisible && a.lightData->m_Shadows.m_Type != kLightShadowsNone)
        {
            a.shadowIndex = int32_t(out.shadowedLights.size());
            out.shadowedLights.push_back(index);
        }
        else
            a.shadowIndex = -1;
    }

    // Projects one point; false when it lies at or behind the eye plane.
    // A clip-space box clamped to the view, as a 0..1 rectangle; false (and an
    // empty rectangle) when nothing of it is left.
    bool ClipRectToView(float minX, float maxX, float minY, float maxY, Rectf& rect)
    {
        minX = std::clamp(minX, -1.0f, 1.0f);
        maxX = std::clamp(maxX, -1.0f, 1.0f);
        minY = std::clamp(minY, -1.0f, 1.0f);
        maxY = std::clamp(maxY, -1.0f, 1.0f);
        if (!(maxX > minX) || !(maxY > minY))
        {
            rect = Rectf();
            return false;
        }
        rect = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
        return true;
    }

    // A point light's cube wholly in front of the near plane: its corners' clip
    // positions are the centre's plus or minus the matrix's scaled axes, so the
    // eight projections cost additions and divisions only. False (nothing
    // written) when the cube reaches the plane.
    bool PointRectInFront(const Vector3f& c, float r, const Matrix4x4f& m, const Vector3f& cameraPosition, const Vector3f& forward,
        float planeDepth, Rectf& rect)
    {
        const float reach = r * (std::fabs(forward.x) + std::fabs(forward.y) + std::fabs(forward.z));
        if (!(Dot(c - cameraPosition, forward) - reach >= planeDepth))
            return false;
        float centre[3], axis[3][3];
        for (int row = 0; row < 3; ++row)
        {
            const int mr = row == 2 ? 3 : row; // x, y and w
            centre[row] = m.Get(mr, 0) * c.x + m.Get(mr, 1) * c.y + m.Get(mr, 2) * c.z + m.Get(mr, 3);
            for (int a = 0; a < 3; ++a)
                axis[a][row] = m.Get(mr, a) * r;
        }
        // Corner i takes the + side of axis k when bit k of i is set; laid out
        // as arrays so that the eight projections run side by side.
        static constexpr float kSign[3][8] = { { -1, 1, -1, 1, -1, 1, -1, 1 }, { -1, -1, 1, 1, -1, -1, 1, 1 },
            { -1, -1, -1, -1, 1, 1, 1, 1 } };
        float v[3][8];
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 8; ++i)
                v[row][i] = centre[row] + kSign[0][i] * axis[0][row] + kSign[1][i] * axis[1][row] + kSign[2][i] * axis[2][row];
        bool behind = false;
        float x[8], y[8];
        for (int i = 0; i < 8; ++i)
        {
            behind |= !(v[2][i] > 1e-7f);
            x[i] = v[0][i] / v[2][i];
            y[i] = v[1][i] / v[2][i];
        }
        if (behind)
            return false;
        float minX = x[0], minY = y[0], maxX = x[0], maxY = y[0];
        for (int i = 1; i < 8; ++i)
        {
            minX = x[i] < minX ? x[i] : minX;
            maxX = x[i] > maxX ? x[i] : maxX;
            minY = y[i] < minY ? y[i] : minY;
            maxY = y[i] > maxY ? y[i] : maxY;
        }
        ClipRectToView(minX, maxX, minY, maxY, rect);
        return true;
    }

    inline bool ProjectToClip(const Matrix4x4f& m, const Vector3f& p, float& x, float& y)
    {
        const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
        if (!(w > 1e-7f))
            return false;
        x = (m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3)) / w;
        y = (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3)) / w;
        return true;
    }
}

// ---------------------------------------------------------------------------

void ActiveLights::Clear()
{
    for (ActiveLight& a : lights)
        if (a.lightData != nullptr)
            a.lightData->Release();
    lights.clear();
    std::fill(std::begin(counts), std::end(counts), 0);
    hasMainLight = hasDirectionalShadows = directionalLightmapBit3 = localLightmapBit3 = false;
    localHasShadows.clear();
    shadowedLights.clear();
}

void ActiveLights::Add(const ActiveLight& light, ActiveLightGroup group)
{
    lights.push_back(light);
    if (light.lightData != nullptr)
        light.lightData->AddRef();
    ++counts[group];
    const bool bit3 = (light.lightmappingMask & 8) != 0;
    if (group == kActiveDirectional)
        directionalLightmapBit3 |= bit3;
    else
        localLightmapBit3 |= bit3;
}

int ActiveLights::GroupBegin(ActiveLightGroup group) const
{
    int begin = 0;
    for (int g = 0; g < group; ++g)
        begin += counts[g];
    return begin;
}

void RegisterLightCullingCallback(LightCullingCallback callback, void* userData)
{
    Callbacks().push_back(CallbackEntry{ callback, userData });
}

void UnregisterLightCullingCallback(LightCullingCallback callback, void* userData)
{
    auto& list = Callbacks();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const CallbackEntry& e) { return e.function == callback && e.userData == userData; }),
        list.end());
}

bool IsLightCullable(const SharedLightData& light, uint32_t cameraCullingMask)
{
    if (GetLightBakeType(light) == kLightBakeBaked)
        return false;
    if ((light.m_CullingMask & cameraCullingMask) == 0)
        return false;
    if (!(light.m_Intensity >= 0.001f))
        return false;
    switch (light.m_Type)
    {
        case kLightPoint:
            return light.m_Range >= 1e-8f;
        case kLightSpot:
            return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
        default:
            return true;
    }
}

int SelectMainLight(const SharedLightData* const* lights, int count)
{
    int best = -1;
    float bestScore = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& l = *lights[i];
        if (l.m_Type != kLightDirectional || l.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        float score = l.GetLuminance();
        if (l.m_Shadows.m_Type != kLightShadowsNone)
            score *= 16.0f;
        if (best < 0 || score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

SharedLightData* FindBrightestDirectionalLight(bool cullableOnly)
{
    std::vector<const SharedLightData*> directional;
    for (Light& light : GetLightList())
    {
        const SharedLightData& d = light.GetLightData();
        if (d.m_Type != kLightDirectional)
            continue;
        if (cullableOnly && !IsLightCullable(d, 0xFFFFFFFFu))
            continue;
        directional.push_back(&d);
    }
    const int best = SelectMainLight(directional.data(), int(directional.size()));
    return best < 0 ? nullptr : const_cast<SharedLightData*>(directional[size_t(best)]);
}

float SphereDistanceOutsidePlanes(const Vector3f& center, const Plane* planes, int planeCount, float stopAt)
{
    float d = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < planeCount; ++i)
    {
        d = std::max(d, -planes[i].GetDistanceToPoint(center));
        if (d >= stopAt)
            break;
    }
    return d;
}

bool CalculateLightScreenRect(const SharedLightData& light, const Matrix4x4f& viewProjection, const Vector3f& cameraPosition,
    const Vector3f& cameraForward, float nearClip, Rectf& rect)
{
    // The volume is convex: the clipped polygons' corners are its corners in
    // front of the plane plus where its edges cross the plane.
    Vector3f corners[8];
    int cornerCount;
    static const uint8_t kCubeEdges[12][2] = { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 }, { 4, 5 }, { 5, 7 }, { 7, 6 }, { 6, 4 }, { 0, 4 },
        { 1, 5 }, { 2, 6 }, { 3, 7 } };
    static const uint8_t kPyramidEdges[8][2] = { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 1 } };
    const uint8_t(*edges)[2];
    int edgeCount;
    const float range = light.GetEffectiveRange();
    if (light.m_Type == kLightSpot)
    {
        SpotPyramid(light, corners);
        cornerCount = 5;
        edges = kPyramidEdges;
        edgeCount = 8;
    }
    else
    {
        const Vector3f c = light.GetWorldPosition();
        for (int i = 0; i < 8; ++i)
            corners[i] = c + Vector3f(i & 1 ? range : -range, i & 2 ? range : -range, i & 4 ? range : -range);
        cornerCount = 8;
        edges = kCubeEdges;
        edgeCount = 12;
    }
    const float planeDepth = nearClip - 1e-4f * (range + std::fabs(nearClip));
    if (light.m_Type != kLightSpot && PointRectInFront(light.GetWorldPosition(), range, viewProjection, cameraPosition, cameraForward,
                                          planeDepth, rect))
        return rect.width > 0;
    float depth[8];
    for (int i = 0; i < cornerCount; ++i)
        depth[i] = Dot(corners[i] - cameraPosition, cameraForward) - planeDepth;

    float minX = 1, minY = 1, maxX = -1, maxY = -1;
    bool any = false;
    auto addPoint = [&](const Vector3f& p) {
        float x, y;
        if (!ProjectToClip(viewProjection, p, x, y))
            return;
        any = true;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (int i = 0; i < cornerCount; ++i)
        if (depth[i] >= 0)
            addPoint(corners[i]);
    for (int e = 0; e < edgeCount; ++e)
    {
        const int a = edges[e][0], b = edges[e][1];
        if ((depth[a] >= 0) != (depth[b] >= 0))
        {
            const float t = depth[a] / (depth[a] - depth[b]);
            addPoint(corners[a] + (corners[b] - corners[a]) * t);
        }
    }
    if (!any)
    {
        rect = Rectf();
        return false;
    }
    return ClipRectToView(minX, maxX, minY, maxY, rect);
}

void CullLights(const LightCullingInput& in, ActiveLights& out)
{
    out.Clear();
    LightList& list = GetLightList();
    if (list.IsEmpty() && Callbacks().empty())
        return;

    // Per-thread scratch, kept between culls so that a frame allocates nothing.
    thread_local CullScratch scratch;
    scratch.Clear();
    std::vector<const SharedLightData*>& directional = scratch.directional;
    std::vector<const SharedLightData*>(&local)[2] = scratch.local; // spot, point
    std::vector<Vector4f>(&spheres)[2] = scratch.spheres;
    // The list's side array of culling entries: one walk over contiguous memory.
    std::vector<uint8_t>& localShadows = scratch.localShadows;
    for (const LightList::CullEntry& e : list.GetCullEntries())
    {
        if (!e.cullable || (e.cullingMask & in.cullingMask) == 0)
            continue;
        switch (e.type)
        {
            case kLightDirectional:
                directional.push_back(e.data);
                break;
            case kLightSpot:
            case kLightPoint:
            {
                const int k = e.type == kLightSpot ? 0 : 1;
                local[k].push_back(e.data);
                spheres[k].push_back(e.sphere);
                if (k == 0)
                    out.localHasShadows.push_back(e.hasShadows ? 1 : 0);
                else
                    localShadows.push_back(e.hasShadows ? 1 : 0);
                break;
            }
            default:
                DebugLogMessage("Unsupported light type", 0, "", 0, kLogModeError, e.data->m_OwnerInstanceID);
                break;
        }
    }
    out.localHasShadows.insert(out.localHasShadows.end(), localShadows.begin(), localShadows.end());

    // Directional records: the main light first.
    const int main = SelectMainLight(directional.data(), int(directional.size()));
    out.lights.reserve(directional.size() + local[0].size() + local[1].size());
    auto addDirectional = [&](const SharedLightData& d) {
        ActiveLight a = MakeRecord(d);
        a.onScreen = a.shadowsVisible = true;
        a.screenRects[0] = a.screenRects[1] = Rectf(0, 0, 1, 1);
        const float inf = std::numeric_limits<float>::infinity();
        a.bounds = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
        out.Add(a, kActiveDirectional);
        if (d.m_Shadows.m_Type != kLightShadowsNone)
            out.hasDirectionalShadows = true;
    };
    if (main >= 0)
    {
        addDirectional(*directional[size_t(main)]);
        out.hasMainLight = true;
    }
    for (size_t i = 0; i < directional.size(); ++i)
        if (int(i) != main)
            addDirectional(*directional[i]);
    for (int i = 0; i < out.counts[kActiveDirectional]; ++i)
        AssignShadowIndex(out, i);

    // Callback records, per type.
    std::vector<ActiveLight>(&callbackRecords)[2] = scratch.callbackRecords;
    for (const CallbackEntry& e : Callbacks())
    {
        e.function(kLightSpot, in, callbackRecords[0], e.userData);
        e.function(kLightPoint, in, callbackRecords[1], e.userData);
    }

    // Visibility of the local lights, in job ranges.
    const size_t localCount = local[0].size() + local[1].size();
    std::vector<const SharedLightData*>& allLocal = scratch.allLocal;
    std::vector<Vector4f>& allSpheres = scratch.allSpheres;
    for (int k = 0; k < 2; ++k)
    {
        allLocal.insert(allLocal.end(), local[k].begin(), local[k].end());
        allSpheres.insert(allSpheres.end(), spheres[k].begin(), spheres[k].end());
    }
    std::vector<Visibility>& visibility = scratch.visibility;
    std::vector<float>& fade = scratch.fade;
    std::vector<Rectf>& rects = scratch.rects;
    std::vector<uint8_t>& eyeMask = scratch.eyeMask;
    visibility.resize(localCount);
    fade.resize(localCount);
    rects.resize(localCount);
    eyeMask.resize(localCount);
    if (localCount > 0)
    {
        LocalLightJob job;
        job.input = &in;
        job.lights = allLocal.data();
        job.spheres = allSpheres.data();
        job.visibility = visibility.data();
        job.fade = fade.data();
        job.rects = rects.data();
        job.eyeMask = eyeMask.data();
        job.rangeCount = ConfigureJobRanges(job.ranges, int(localCount), kMinimumLightsPerJob);
        RunJobForEachAndWait(&CullLocalLightRange, &job, unsigned(job.rangeCount), nullptr);
    }

    // Records: on-screen spot, on-screen point, then the off-screen groups.
    std::vector<size_t>(&fading)[2] = scratch.fading;
    size_t first = 0;
    for (int k = 0; k < 2; ++k)
    {
        const ActiveLightGroup group = k == 0 ? kActiveOnScreenSpot : kActiveOnScreenPoint;
        for (size_t i = first; i < first + local[k].size(); ++i)
        {
            if (visibility[i] == kVisible && eyeMask[i] != 0)
            {
                ActiveLight a = MakeRecord(*allLocal[i]);
                a.onScreen = true;
                a.screenRects[0] = rects[i];
                FinishLocalRecord(a, *allLocal[i], allSpheres[i], in);
                out.Add(a, group);
            }
            else if (visibility[i] != kDropped)
                fading[k].push_back(i);
        }
        for (const ActiveLight& a : callbackRecords[k])
            out.Add(a, group);
        first += local[k].size();
    }
    for (int k = 0; k < 2; ++k)
        for (size_t i : fading[k])
        {
            ActiveLight a = MakeRecord(*allLocal[i]);
            a.offScreen = true;
            a.fade = fade[i];
            FinishLocalRecord(a, *allLocal[i], allSpheres[i], in);
            out.Add(a, k == 0 ? kActiveOffScreenSpot : kActiveOffScreenPoint);
        }

    if (in.qualityShadows && in.renderShadows)
    {
        const int begin = out.counts[kActiveDirectional];
        const int end = begin + out.counts[kActiveOnScreenSpot] + out.counts[kActiveOnScreenPoint];
        for (int i = begin; i < end; ++i)
            AssignShadowIndex(out, i);
    }
}

void CullCameraLights(Camera& camera, CullingResults& results)
{
    const CameraCullingParameters& p = results.parameters;
    LightCullingInput in;
    in.planes = p.planes;
    in.planeCount = p.planeCount;
    in.cullingMask = p.cullingMask;
    in.position = p.position;
    const Matrix4x4f toWorld = camera.GetCameraToWorldMatrix();
    // The view looks down −z of camera space.
    Vector3f forward = toWorld.GetAxis(2) * -1.0f;
    const float length = Magnitude(forward);
    in.forward = length > 1e-20f ? forward / length : Vector3f(0, 0, 1);
    in.viewProjection = camera.GetCullingMatrix();
    in.nearClip = camera.GetNear();
    in.farClip = camera.GetFar();
    in.renderShadows = (results.requestFlags & kCullShadows) != 0;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        in.qualityShadows = quality->GetCurrent().shadows != 0;
        in.shadowDistance = quality->GetShadowDistance();
    }
    CullLights(in, results.activeLights);
}
