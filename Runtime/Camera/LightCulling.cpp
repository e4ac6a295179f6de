#include "Runtime/Camera/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FrustumGeometry.h"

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

    // What the visibility jobs sort each listed light into, in list order.
    enum LightSort
    {
        kSortVisibleSpot = 0,
        kSortVisiblePoint,
        kSortFadingSpot,
        kSortFadingPoint,
        kSortDirectional,
        kSortUnsupported,
        kSortCount
    };

    // Job data of one cull over the list's culling entries. Range r writes
    // its lists from the range's start on, so ranges never share a slot;
    // rectangles and fades are per entry.
    struct LocalLightJob
    {
        const LightCullingInput* input = nullptr;
        const LightList::CullEntry* entries = nullptr;
        Rectf* rects = nullptr;
        float* fade = nullptr;
        uint32_t* lists[kSortCount] = {};
        // The entries in reach of the view; per entry, its distance outside it.
        uint32_t* inReach = nullptr;
        float* distances = nullptr;
        // Visible point lights whose rectangles are made four at a time, and
        // per entry whether a visible light is on screen.
        uint32_t* fourWide = nullptr;
        uint8_t* onScreen = nullptr;
        // Per gathered spot (0) and point (1) light: whether it has shadows.
        uint8_t* shadows[2] = {};
        int32_t counts[kMaxLightJobs][kSortCount] = {};
        int32_t shadowCounts[kMaxLightJobs][2] = {};
        JobRange ranges[kMaxLightJobs];
        int rangeCount = 0;
    };

    // A clip-space box clamped to the view, as a 0..1 rectangle; false (and an
    // empty rectangle) when nothing of it is left.
    inline bool ClipRectToView(float minX, float maxX, float minY, float maxY, Rectf& rect)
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

    // The depth a light's volume is clipped at: just short of the near plane.
    inline float ClipPlaneDepth(float nearClip, float range)
    {
        return nearClip - 1e-4f * (range + std::fabs(nearClip));
    }

    // A point light's cube wholly in front of the near plane: its corners' clip
    // positions are the centre's plus or minus the matrix's scaled axes, so the
    // eight projections cost additions and divisions only. False (nothing
    // written) when the cube reaches the plane.
    inline bool PointRectInFront(const Vector3f& c, float r, const Matrix4x4f& m, const Vector3f& cameraPosition, const Vector3f& forward,
        float planeDepth, Rectf& rect)
    {
        const float reach = r * (std::fabs(forward.x) + std::fabs(forward.y) + std::fabs(forward.z));
        if (!(Dot(c - cameraPosition, forward) - reach >= planeDepth))
            return false;
        // Rows x, y and w of the matrix: the centre's clip position and the
        // matrix's axes scaled by the range.
        float centre[3], axis[3][3];
        for (int row = 0; row < 3; ++row)
        {
            const int mr = row == 2 ? 3 : row;
            centre[row] = m.Get(mr, 0) * c.x + m.Get(mr, 1) * c.y + m.Get(mr, 2) * c.z + m.Get(mr, 3);
            for (int a = 0; a < 3; ++a)
                axis[a][row] = m.Get(mr, a) * r;
        }
        float minX, maxX, minY, maxY;
#if defined(__SSE2__)
        // Corners 0-3 take the − side of the third axis, 4-7 the + side; within
        // each four, bit 0 picks the side of the first axis and bit 1 the second's.
        const __m128 signX = _mm_setr_ps(-1, 1, -1, 1), signY = _mm_setr_ps(-1, -1, 1, 1);
        __m128 low[3], high[3];
        for (int row = 0; row < 3; ++row)
        {
            const __m128 base = _mm_add_ps(_mm_set1_ps(centre[row]),
                _mm_add_ps(_mm_mul_ps(signX, _mm_set1_ps(axis[0][row])), _mm_mul_ps(signY, _mm_set1_ps(axis[1][row]))));
            const __m128 third = _mm_set1_ps(axis[2][row]);
            low[row] = _mm_sub_ps(base, third);
            high[row] = _mm_add_ps(base, third);
        }
        const __m128 nearW = _mm_set1_ps(1e-7f);
        // Not greater (NaN included): the corner is at or behind the eye plane.
        if (_mm_movemask_ps(_mm_or_ps(_mm_cmpngt_ps(low[2], nearW), _mm_cmpngt_ps(high[2], nearW))) != 0)
            return false;
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 inverseLow = _mm_div_ps(one, low[2]), inverseHigh = _mm_div_ps(one, high[2]);
        const __m128 x0 = _mm_mul_ps(low[0], inverseLow), x1 = _mm_mul_ps(high[0], inverseHigh);
        const __m128 y0 = _mm_mul_ps(low[1], inverseLow), y1 = _mm_mul_ps(high[1], inverseHigh);
        auto horizontal = [](__m128 v, bool takeMin) {
            __m128 t = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
            v = takeMin ? _mm_min_ps(v, t) : _mm_max_ps(v, t);
            t = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
            v = takeMin ? _mm_min_ps(v, t) : _mm_max_ps(v, t);
            return _mm_cvtss_f32(v);
        };
        minX = horizontal(_mm_min_ps(x0, x1), true);
        maxX = horizontal(_mm_max_ps(x0, x1), false);
        minY = horizontal(_mm_min_ps(y0, y1), true);
        maxY = horizontal(_mm_max_ps(y0, y1), false);
#else
        // Corner i takes the + side of axis k when bit k of i is set.
        float x[8], y[8];
        for (int i = 0; i < 8; ++i)
        {
            float v[3];
            for (int row = 0; row < 3; ++row)
                v[row] = centre[row] + (i & 1 ? axis[0][row] : -axis[0][row]) + (i & 2 ? axis[1][row] : -axis[1][row]) +
                         (i & 4 ? axis[2][row] : -axis[2][row]);
            if (!(v[2] > 1e-7f))
                return false;
            x[i] = v[0] / v[2];
            y[i] = v[1] / v[2];
        }
        minX = maxX = x[0];
        minY = maxY = y[0];
        for (int i = 1; i < 8; ++i)
        {
            minX = std::min(minX, x[i]);
            maxX = std::max(maxX, x[i]);
            minY = std::min(minY, y[i]);
            maxY = std::max(maxY, y[i]);
        }
#endif
        ClipRectToView(minX, maxX, minY, maxY, rect);
        return true;
    }

    // The rectangles of four point lights at once: lane by lane the same
    // arithmetic as PointRectInFront, so the results are the same to the bit.
    // Bit j of the result is set when light j lies wholly in front of the
    // near plane and its rectangle was written (bit j of `onScreen` then says
    // whether the rectangle is empty); the others need clipping.
    int PointRectsInFront4(const Vector4f* const spheres[4], const LightCullingInput& in, Rectf* const rects[4], int& onScreen)
    {
#if defined(__SSE2__)
        __m128 cx = _mm_loadu_ps(&spheres[0]->x), cy = _mm_loadu_ps(&spheres[1]->x);
        __m128 cz = _mm_loadu_ps(&spheres[2]->x), r = _mm_loadu_ps(&spheres[3]->x);
        _MM_TRANSPOSE4_PS(cx, cy, cz, r);
        const Vector3f& f = in.forward;
        const Vector3f& eye = in.position;
        const __m128 reach = _mm_mul_ps(r, _mm_set1_ps(std::fabs(f.x) + std::fabs(f.y) + std::fabs(f.z)));
        const __m128 depth = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(cx, _mm_set1_ps(eye.x)), _mm_set1_ps(f.x)),
                                            _mm_mul_ps(_mm_sub_ps(cy, _mm_set1_ps(eye.y)), _mm_set1_ps(f.y))),
            _mm_mul_ps(_mm_sub_ps(cz, _mm_set1_ps(eye.z)), _mm_set1_ps(f.z)));
        const __m128 planeDepth = _mm_sub_ps(_mm_set1_ps(in.nearClip),
            _mm_mul_ps(_mm_set1_ps(1e-4f), _mm_add_ps(r, _mm_set1_ps(std::fabs(in.nearClip)))));
        __m128 valid = _mm_cmpge_ps(_mm_sub_ps(depth, reach), planeDepth);
        // Per clip row (x, y, w): the eight corners, − side of the third axis
        // first; within each half, bit 0 picks the first axis's side and bit 1
        // the second's.
        const Matrix4x4f& m = in.viewProjection;
        __m128 corner[3][8];
        for (int row = 0; row < 3; ++row)
        {
            const int mr = row == 2 ? 3 : row;
            const __m128 centre = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m.Get(mr, 0)), cx), _mm_mul_ps(_mm_set1_ps(m.Get(mr, 1)), cy)),
                    _mm_mul_ps(_mm_set1_ps(m.Get(mr, 2)), cz)),
                _mm_set1_ps(m.Get(mr, 3)));
            const __m128 a0 = _mm_mul_ps(_mm_set1_ps(m.Get(mr, 0)), r), a1 = _mm_mul_ps(_mm_set1_ps(m.Get(mr, 1)), r);
            const __m128 a2 = _mm_mul_ps(_mm_set1_ps(m.Get(mr, 2)), r);
            // Negated by the sign bit, as −1 × a is, zeros included.
            const __m128 sign = _mm_set1_ps(-0.0f);
            const __m128 negative0 = _mm_xor_ps(a0, sign), negative1 = _mm_xor_ps(a1, sign);
            const __m128 side[4] = { _mm_add_ps(negative0, negative1), _mm_add_ps(a0, negative1), _mm_add_ps(negative0, a1), _mm_add_ps(a0, a1) };
            for (int k = 0; k < 4; ++k)
            {
                const __m128 base = _mm_add_ps(centre, side[k]);
                corner[row][k] = _mm_sub_ps(base, a2);
                corner[row][k + 4] = _mm_add_ps(base, a2);
            }
        }
        const __m128 nearW = _mm_set1_ps(1e-7f), one = _mm_set1_ps(1.0f);
        __m128 minX = _mm_set1_ps(std::numeric_limits<float>::infinity()), maxX = _mm_sub_ps(_mm_setzero_ps(), minX);
        __m128 minY = minX, maxY = maxX;
        for (int k = 0; k < 8; ++k)
        {
            valid = _mm_and_ps(valid, _mm_cmpgt_ps(corner[2][k], nearW));
            const __m128 inverse = _mm_div_ps(one, corner[2][k]);
            const __m128 x = _mm_mul_ps(corner[0][k], inverse), y = _mm_mul_ps(corner[1][k], inverse);
            minX = _mm_min_ps(minX, x);
            maxX = _mm_max_ps(maxX, x);
            minY = _mm_min_ps(minY, y);
            maxY = _mm_max_ps(maxY, y);
        }
        // ClipRectToView, lane by lane.
        const __m128 minusOne = _mm_set1_ps(-1.0f), half = _mm_set1_ps(0.5f);
        auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
        auto clamp = [&](__m128 v) {
            return select(_mm_cmplt_ps(v, minusOne), minusOne, select(_mm_cmplt_ps(one, v), one, v));
        };
        minX = clamp(minX);
        maxX = clamp(maxX);
        minY = clamp(minY);
        maxY = clamp(maxY);
        const __m128 some = _mm_and_ps(_mm_cmpgt_ps(maxX, minX), _mm_cmpgt_ps(maxY, minY));
        __m128 rx = _mm_and_ps(some, _mm_mul_ps(_mm_add_ps(minX, one), half));
        __m128 ry = _mm_and_ps(some, _mm_mul_ps(_mm_add_ps(minY, one), half));
        __m128 rw = _mm_and_ps(some, _mm_mul_ps(_mm_sub_ps(maxX, minX), half));
        __m128 rh = _mm_and_ps(some, _mm_mul_ps(_mm_sub_ps(maxY, minY), half));
        onScreen = _mm_movemask_ps(_mm_and_ps(valid, _mm_cmpgt_ps(rw, _mm_setzero_ps())));
        _MM_TRANSPOSE4_PS(rx, ry, rw, rh);
        static_assert(sizeof(Rectf) == 16, "a rectangle is four floats");
        const __m128 rect[4] = { rx, ry, rw, rh };
        const int mask = _mm_movemask_ps(valid);
        for (int j = 0; j < 4; ++j)
            if (mask & (1 << j))
                _mm_storeu_ps(&rects[j]->x, rect[j]);
        return mask;
#else
        int mask = 0;
        onScreen = 0;
        for (int j = 0; j < 4; ++j)
        {
            const Vector4f& c = *spheres[j];
            if (PointRectInFront(Vector3f(c.x, c.y, c.z), c.w, in.viewProjection, in.position, in.forward, ClipPlaneDepth(in.nearClip, c.w),
                    *rects[j]))
            {
                mask |= 1 << j;
                onScreen |= rects[j]->width > 0 ? 1 << j : 0;
            }
        }
        return mask;
#endif
    }

    // The planes with each of their values in all four lanes, made once per
    // walk; more planes than fit are walked light by light.
    struct WidePlanes
    {
        static constexpr int kMax = 8;
        const Plane* planes;
        int count;
        bool wide = false;
#if defined(__SSE2__)
        __m128 values[kMax][4];
#endif
        WidePlanes(const Plane* p, int n) : planes(p), count(n)
        {
#if defined(__SSE2__)
            wide = n <= kMax;
            for (int i = 0; wide && i < n; ++i)
            {
                values[i][0] = _mm_set1_ps(p[i].normal.x);
                values[i][1] = _mm_set1_ps(p[i].normal.y);
                values[i][2] = _mm_set1_ps(p[i].normal.z);
                values[i][3] = _mm_set1_ps(p[i].distance);
            }
#endif
        }
    };

#if defined(__SSE2__)
    // A non-zero `kCount` fixes the count so that the walk unrolls.
    template<int kCount>
    inline __m128 MaxDistancesOutside4(__m128 x, __m128 y, __m128 z, const WidePlanes& planes)
    {
        __m128 d = _mm_set1_ps(-std::numeric_limits<float>::infinity());
        const __m128 zero = _mm_setzero_ps();
        for (int p = 0; p < (kCount != 0 ? kCount : planes.count); ++p)
        {
            const __m128* v = planes.values[p];
            // Summed in the scalar walk's order: a light's distance does not depend on its place in a block.
            const __m128 at = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], x), _mm_mul_ps(v[1], y)), _mm_mul_ps(v[2], z)), v[3]);
            // max(outside, d) keeps d where outside is NaN, like the scalar walk.
            d = _mm_max_ps(_mm_sub_ps(zero, at), d);
        }
        return d;
    }
#endif

    // The largest signed distance outside the planes of the centres of
    // `lanes` (at most four) consecutive entries; every plane is visited (a
    // branch per plane costs more than the arithmetic).
    inline void MaxDistancesOutside(const LightList::CullEntry* e, int lanes, const WidePlanes& planes, float out[4])
    {
#if defined(__SSE2__)
        if (lanes == 4 && planes.wide)
        {
            __m128 x = _mm_loadu_ps(&e[0].sphere.x), y = _mm_loadu_ps(&e[1].sphere.x);
            __m128 z = _mm_loadu_ps(&e[2].sphere.x), w = _mm_loadu_ps(&e[3].sphere.x);
            _MM_TRANSPOSE4_PS(x, y, z, w);
            _mm_storeu_ps(out, planes.count == 6 ? MaxDistancesOutside4<6>(x, y, z, planes) : MaxDistancesOutside4<0>(x, y, z, planes));
            return;
        }
#endif
        for (int j = 0; j < lanes; ++j)
        {
            const Vector4f& c = e[j].sphere;
            float d = -std::numeric_limits<float>::infinity();
            for (int p = 0; p < planes.count; ++p)
            {
                const Plane& plane = planes.planes[p];
                const float outside = -(plane.normal.x * c.x + plane.normal.y * c.y + plane.normal.z * c.z + plane.distance);
                d = outside > d ? outside : d;
            }
            out[j] = d;
        }
    }

    // For each four-bit mask, its set lanes in order (the rest repeat lane 0)
    // and their count.
    alignas(16) constexpr int32_t kSetLanes[16][4] = { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 2, 0, 0, 0 },
        { 0, 2, 0, 0 }, { 1, 2, 0, 0 }, { 0, 1, 2, 0 }, { 3, 0, 0, 0 }, { 0, 3, 0, 0 }, { 1, 3, 0, 0 }, { 0, 1, 3, 0 }, { 2, 3, 0, 0 },
        { 0, 2, 3, 0 }, { 1, 2, 3, 0 }, { 0, 1, 2, 3 } };
    constexpr uint8_t kSetLaneCount[16] = { 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4 };

#if defined(__SSE2__)
    // Four entries' listing and type, as lane masks: listed spot and point
    // lights, listed lights of other types, and listed spot or point lights in
    // reach of the view (visible or fading).
    struct LanesOf4
    {
        int spots, points, other, inReach;
        // The four entries' shadow flags, one byte each.
        uint32_t hasShadows;
    };

    // An entry's culling mask, type and flags are loaded as one 16-byte row.
    static_assert(offsetof(LightList::CullEntry, type) == offsetof(LightList::CullEntry, cullingMask) + 4 &&
                      offsetof(LightList::CullEntry, cullable) == offsetof(LightList::CullEntry, cullingMask) + 8 &&
                      offsetof(LightList::CullEntry, hasShadows) == offsetof(LightList::CullEntry, cullable) + 1 &&
                      offsetof(LightList::CullEntry, cullingMask) + 16 <= sizeof(LightList::CullEntry) && sizeof(bool) == 1,
        "the culling entry's flags sit after its mask and type");

    inline LanesOf4 SortFourLights(const LightList::CullEntry* e, __m128 radius, __m128 distance, uint32_t cameraMask)
    {
        __m128i row[4];
        for (int j = 0; j < 4; ++j)
            row[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(&e[j]) + offsetof(LightList::CullEntry, cullingMask)));
        // Columns: masks, types, and the cullable and shadow bytes (the low two of the third).
        const __m128i t0 = _mm_unpacklo_epi32(row[0], row[1]), t1 = _mm_unpacklo_epi32(row[2], row[3]);
        const __m128i t2 = _mm_unpackhi_epi32(row[0], row[1]), t3 = _mm_unpackhi_epi32(row[2], row[3]);
        const __m128i masks = _mm_unpacklo_epi64(t0, t1), types = _mm_unpackhi_epi64(t0, t1), flags = _mm_unpacklo_epi64(t2, t3);
        const __m128i zero = _mm_setzero_si128(), lowByte = _mm_set1_epi32(0xFF);
        const __m128i maskMiss = _mm_cmpeq_epi32(_mm_and_si128(masks, _mm_set1_epi32(int32_t(cameraMask))), zero);
        const __m128i notCullable = _mm_cmpeq_epi32(_mm_and_si128(flags, lowByte), zero);
        const __m128i listed = _mm_andnot_si128(_mm_or_si128(maskMiss, notCullable), _mm_set1_epi32(-1));
        const __m128i spot = _mm_and_si128(listed, _mm_cmpeq_epi32(types, _mm_set1_epi32(kLightSpot)));
        const __m128i point = _mm_and_si128(listed, _mm_cmpeq_epi32(types, _mm_set1_epi32(kLightPoint)));
        const __m128i local = _mm_or_si128(spot, point);
        const __m128 reach = _mm_or_ps(_mm_cmpgt_ps(radius, distance), _mm_cmplt_ps(distance, _mm_add_ps(radius, radius)));
        // The shadow bytes (0 or 1) of the four lanes packed into one word.
        const __m128i shadows = _mm_and_si128(_mm_srli_epi32(flags, 8), lowByte);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(shadows, zero), zero);
        LanesOf4 out;
        out.spots = _mm_movemask_ps(_mm_castsi128_ps(spot));
        out.points = _mm_movemask_ps(_mm_castsi128_ps(point));
        out.other = _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(local, listed)));
        out.inReach = _mm_movemask_ps(_mm_and_ps(reach, _mm_castsi128_ps(local)));
        out.hasShadows = uint32_t(_mm_cvtsi128_si32(packed));
        return out;
    }
#endif

    // Two passes: the first tests every entry against the planes and notes,
    // without a branch, the ones in reach (lights lie in and out of view in
    // no order a predictor could follow); the second does the work of those.
    void CullLocalLightRange(void* userData, unsigned index)
    {
        LocalLightJob& job = *static_cast<LocalLightJob*>(userData);
        const JobRange& range = job.ranges[index];
        const LightCullingInput& in = *job.input;
        const int64_t base = range.start, end = range.start + range.length;
        int32_t* counts = job.counts[index];
        int32_t* shadowCounts = job.shadowCounts[index];
        uint32_t* const inReach = job.inReach + base;
        float* const distances = job.distances;
        uint8_t* const spotShadows = job.shadows[0] + base;
        uint8_t* const pointShadows = job.shadows[1] + base;
        // Counters in registers: through memory each light would wait for the
        // previous one's store.
        int32_t reached = 0, spots = 0, points = 0;
        auto oneLight = [&](int64_t i, float d) {
            const LightList::CullEntry& e = job.entries[i];
            if (!e.cullable || (e.cullingMask & in.cullingMask) == 0)
                return;
            if (e.type != kLightSpot && e.type != kLightPoint)
            {
                const int sort = e.type == kLightDirectional ? kSortDirectional : kSortUnsupported;
                job.lists[sort][base + counts[sort]++] = uint32_t(i);
                return;
            }
            if (e.type == kLightSpot)
                spotShadows[spots++] = e.hasShadows ? 1 : 0;
            else
                pointShadows[points++] = e.hasShadows ? 1 : 0;
            const float r = e.sphere.w;
            inReach[reached] = uint32_t(i);
            distances[i] = d;
            reached += int32_t((r > d) | (d < 2.0f * r));
        };
        const WidePlanes planes(in.planes, in.planeCount);
        for (int64_t block = range.start; block < end; block += 4)
        {
            const int lanes = int(std::min<int64_t>(4, end - block));
            float d[4];
#if defined(__SSE2__)
            // A whole block is tested four lights at a time and, when it holds
            // only spot and point lights, sorted so too. Its writes stay below
            // the block's end, inside the range's slots.
            if (lanes == 4 && planes.wide)
            {
                const LightList::CullEntry* e = job.entries + block;
                __m128 x = _mm_loadu_ps(&e[0].sphere.x), y = _mm_loadu_ps(&e[1].sphere.x);
                __m128 z = _mm_loadu_ps(&e[2].sphere.x), radius = _mm_loadu_ps(&e[3].sphere.x);
                _MM_TRANSPOSE4_PS(x, y, z, radius);
                const __m128 distance = planes.count == 6 ? MaxDistancesOutside4<6>(x, y, z, planes) : MaxDistancesOutside4<0>(x, y, z, planes);
                _mm_storeu_ps(distances + block, distance);
                const LanesOf4 sorted = SortFourLights(e, radius, distance, in.cullingMask);
                if (sorted.other == 0)
                {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(inReach + reached),
                        _mm_add_epi32(_mm_set1_epi32(int32_t(block)), _mm_load_si128(reinterpret_cast<const __m128i*>(kSetLanes[sorted.inReach]))));
                    reached += kSetLaneCount[sorted.inReach];
                    auto appendShadows = [&](int which, uint8_t* at, int32_t& count) {
                        if (which == 0xF)
                            std::memcpy(at + count, &sorted.hasShadows, 4);
                        else
                            for (int k = 0; k < 4; ++k)
                                at[count + k] = uint8_t(sorted.hasShadows >> (8 * kSetLanes[which][k]));
                        count += kSetLaneCount[which];
                    };
                    if (sorted.points != 0)
                        appendShadows(sorted.points, pointShadows, points);
                    if (sorted.spots != 0)
                        appendShadows(sorted.spots, spotShadows, spots);
                    continue;
                }
                _mm_storeu_ps(d, distance);
                for (int j = 0; j < 4; ++j)
                    oneLight(block + j, d[j]);
                continue;
            }
#endif
            MaxDistancesOutside(job.entries + block, lanes, planes, d);
            for (int j = 0; j < lanes; ++j)
                oneLight(block + j, d[j]);
        }
        shadowCounts[0] = spots;
        shadowCounts[1] = points;
        // Visible lights' rectangles: point lights in front of the near plane
        // four at a time, the others one by one.
        uint32_t* const fourWide = job.fourWide + base;
        int32_t fourWideCount = 0;
        for (int32_t n = 0; n < reached; ++n)
        {
            const uint32_t i = inReach[n];
            const LightList::CullEntry& e = job.entries[i];
            const bool visible = e.sphere.w > distances[i];
            if (e.type == kLightPoint)
            {
                // Visible and fading lights come in no order a predictor could follow.
                fourWide[fourWideCount] = i;
                fourWideCount += int32_t(visible);
            }
            else if (visible)
                job.onScreen[i] = CalculateLightScreenRect(*e.data, in.viewProjection, in.position, in.forward, in.nearClip, job.rects[i]);
        }
        for (int32_t n = 0; n < fourWideCount; n += 4)
        {
            // A short last group repeats its last light.
            uint32_t lane[4];
            const Vector4f* spheres[4];
            Rectf* rects[4];
            for (int j = 0; j < 4; ++j)
            {
                lane[j] = fourWide[std::min(n + j, fourWideCount - 1)];
                spheres[j] = &job.entries[lane[j]].sphere;
                rects[j] = &job.rects[lane[j]];
            }
            int onScreen;
            const int inFront = PointRectsInFront4(spheres, in, rects, onScreen);
            for (int j = 0; j < 4; ++j)
            {
                const uint32_t i = lane[j];
                job.onScreen[i] = (inFront & (1 << j)) != 0
                    ? (onScreen & (1 << j)) != 0
                    : CalculateLightScreenRect(*job.entries[i].data, in.viewProjection, in.position, in.forward, in.nearClip, job.rects[i]);
            }
        }
        // Visible lights on screen, and the rest at their fade (full strength
        // for the visible ones); without a branch on which, for the same reason.
        uint32_t* const shownAt[2] = { job.lists[kSortVisibleSpot] + base, job.lists[kSortVisiblePoint] + base };
        uint32_t* const fadingAt[2] = { job.lists[kSortFadingSpot] + base, job.lists[kSortFadingPoint] + base };
        int32_t shown[2] = { counts[kSortVisibleSpot], counts[kSortVisiblePoint] };
        int32_t fading[2] = { counts[kSortFadingSpot], counts[kSortFadingPoint] };
        for (int32_t n = 0; n < reached; ++n)
        {
            const uint32_t i = inReach[n];
            const LightList::CullEntry& e = job.entries[i];
            const float r = e.sphere.w, d = distances[i];
            const bool visible = r > d;
            const bool onScreen = visible & (job.onScreen[i] != 0);
            job.fade[i] = visible ? 1.0f : 1.0f - (d - r) / r;
            auto place = [&](int k) {
                shownAt[k][shown[k]] = i;
                fadingAt[k][fading[k]] = i;
                shown[k] += int32_t(onScreen);
                fading[k] += int32_t(!onScreen);
            };
            if (e.type == kLightSpot)
                place(0);
            else
                place(1);
        }
        counts[kSortVisibleSpot] = shown[0];
        counts[kSortVisiblePoint] = shown[1];
        counts[kSortFadingSpot] = fading[0];
        counts[kSortFadingPoint] = fading[1];
    }

    struct CullScratch
    {
        std::vector<const SharedLightData*> directional;
        std::vector<uint32_t> directionalEntries;
        std::vector<ActiveLight> callbackRecords[2];
        std::vector<Rectf> rects;
        std::vector<float> fade;
        std::vector<uint32_t> inReach;
        std::vector<float> distances;
        std::vector<uint32_t> fourWide;
        std::vector<uint8_t> onScreen;
        // The previous cull's references while the new records are made.
        std::vector<SharedLightData*> held;
        std::vector<uint32_t> lists[kSortCount];
        std::vector<uint8_t> shadows[2];

        // Room for every entry of a list of `count` lights.
        void Prepare(size_t count)
        {
            directional.clear();
            directionalEntries.clear();
            for (std::vector<ActiveLight>& records : callbackRecords)
                records.clear();
            rects.resize(count);
            fade.resize(count);
            inReach.resize(count);
            distances.resize(count);
            fourWide.resize(count);
            onScreen.resize(count);
            for (std::vector<uint32_t>& list : lists)
                list.resize(count);
            for (std::vector<uint8_t>& bytes : shadows)
                bytes.resize(count);
        }
    };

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
    // The light's matrix may carry its transform's scale: the range is in world units.
    void SpotPyramid(const SharedLightData& light, Vector3f out[5])
    {
        const Matrix4x4f& scaled = light.m_LocalToWorld;
        auto unit = [&scaled](int axis) {
            const Vector3f v = scaled.GetAxis(axis);
            const float len = Magnitude(v);
            return len > 1e-20f ? v / len : Vector3f(0, 0, 0);
        };
        Matrix4x4f m;
        m.SetPositionAndBasis(scaled.GetPosition(), unit(0), unit(1), unit(2));
        GetSpotLightPyramid(m, out, light.m_Range, light.m_CotanHalfSpotAngle);
    }

    // Fills the depth-dependent fields of a local record (point or spot).
    // A spot light's record: bounds and near/far crossings of its pyramid;
    // returns the depth of its nearest point.
    float FinishSpotRecord(ActiveLight& a, const SharedLightData& light, float depth, float radius, const LightCullingInput& in)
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
        const float nearDepth = std::max(minDepth, depth - radius);
        if (nearDepth > in.farClip)
        {
            a.onScreen = false;
            a.screenRects[0] = a.screenRects[1] = Rectf();
        }
        a.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        return nearDepth;
    }

    // Fills the depth-dependent fields of a local record (point or spot).
    inline void FinishLocalRecord(ActiveLight& a, const SharedLightData& light, const Vector4f& sphere, const LightCullingInput& in)
    {
        const Vector3f center(sphere.x, sphere.y, sphere.z);
        const float radius = sphere.w;
        a.boundingSphere = sphere;
        const float depth = Dot(center - in.position, in.forward);
        float nearDepth;
        if (a.type == kLightPoint)
        {
            a.bounds = AABB(center, Vector3f(radius, radius, radius));
            nearDepth = depth - radius;
            a.intersectsNear = in.nearClip * 1.001f >= depth - 1.27f * radius;
            a.intersectsFar = in.farClip * 0.999f <= depth + 1.27f * radius;
        }
        else
            nearDepth = FinishSpotRecord(a, light, depth, radius, in);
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
    Reset();
}

void ActiveLights::Reset()
{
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
    CountLast(group);
}

void ActiveLights::DetachReferences(std::vector<SharedLightData*>& held)
{
    held.clear();
    for (const ActiveLight& a : lights)
        held.push_back(a.lightData);
    Reset();
}

void ActiveLights::ReleaseHeld(std::vector<SharedLightData*>& held)
{
    for (SharedLightData* data : held)
        if (data != nullptr)
            data->Release();
    held.clear();
}

int ActiveLights::GroupBegin(ActiveLightGroup group) const
{
    int begin = 0;
    for (int g = 0; g < group; ++g)
        begin += counts[g];
    return begin;
}

void FillActiveLightRecord(ActiveLight& a, const SharedLightData& light)
{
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
}

void RegisterLightCullingCallback(LightCullingCallback callback, void* userData)
{
    // A fixed list like every engine callback list.
    if (Callbacks().size() >= CallbackArray<>::kMaxCallback)
    {
        ReportCallbackArrayFull();
        return;
    }
    Callbacks().push_back(CallbackEntry{ callback, userData });
}

bool IsLightCullingCallbackRegistered(LightCullingCallback callback, void* userData)
{
    for (const CallbackEntry& e : Callbacks())
        if (e.function == callback && e.userData == userData)
            return true;
    return false;
}

size_t GetLightCullingCallbackCount()
{
    return Callbacks().size();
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
    const float planeDepth = ClipPlaneDepth(nearClip, range);
    // Most point lights lie wholly in front of the plane: no clipping to do.
    if (light.m_Type != kLightSpot && PointRectInFront(light.GetWorldPosition(), range, viewProjection, cameraPosition, cameraForward,
                                          planeDepth, rect))
        return rect.width > 0;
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

namespace
{
void FillActiveLights(const LightCullingInput& in, ActiveLights& out, CullScratch& scratch)
{
    LightList& list = GetLightList();
    if (list.IsEmpty() && Callbacks().empty())
        return;

    // The list's side array of culling entries: one walk over contiguous memory.
    const std::vector<LightList::CullEntry>& entries = list.GetCullEntries();
    scratch.Prepare(entries.size());

    // Callback records, per type.
    std::vector<ActiveLight>(&callbackRecords)[2] = scratch.callbackRecords;
    for (const CallbackEntry& e : Callbacks())
    {
        e.function(kLightSpot, in, callbackRecords[0], e.userData);
        e.function(kLightPoint, in, callbackRecords[1], e.userData);
    }

    // Sorting and visibility of every listed light, in job ranges.
    LocalLightJob job;
    job.input = &in;
    job.entries = entries.data();
    job.rects = scratch.rects.data();
    job.fade = scratch.fade.data();
    job.inReach = scratch.inReach.data();
    job.distances = scratch.distances.data();
    job.fourWide = scratch.fourWide.data();
    job.onScreen = scratch.onScreen.data();
    for (int sort = 0; sort < kSortCount; ++sort)
        job.lists[sort] = scratch.lists[sort].data();
    for (int k = 0; k < 2; ++k)
        job.shadows[k] = scratch.shadows[k].data();
    if (!entries.empty())
    {
        job.rangeCount = ConfigureJobRanges(job.ranges, int(entries.size()), kMinimumLightsPerJob);
        RunJobForEachAndWait(&CullLocalLightRange, &job, unsigned(job.rangeCount), nullptr);
    }
    // Calls `f` with each entry index of a sort, in list order.
    auto forEach = [&](int sort, auto&& f) {
        for (int r = 0; r < job.rangeCount; ++r)
        {
            const uint32_t* at = job.lists[sort] + job.ranges[r].start;
            for (int32_t n = 0; n < job.counts[r][sort]; ++n)
                f(at[n]);
        }
    };
    forEach(kSortUnsupported, [&](uint32_t i) {
        DebugLogMessage("Unsupported light type", 0, "", 0, kLogModeError, entries[i].data->m_OwnerInstanceID);
    });
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < job.rangeCount; ++r)
        {
            const uint8_t* at = job.shadows[k] + job.ranges[r].start;
            out.localHasShadows.insert(out.localHasShadows.end(), at, at + job.shadowCounts[r][k]);
        }

    size_t recordCount = callbackRecords[0].size() + callbackRecords[1].size();
    for (int r = 0; r < job.rangeCount; ++r)
        for (int sort = 0; sort < kSortCount; ++sort)
            recordCount += sort != kSortUnsupported ? size_t(job.counts[r][sort]) : 0u;
    out.lights.reserve(recordCount);

    // Directional records: the main light first.
    std::vector<const SharedLightData*>& directional = scratch.directional;
    std::vector<uint32_t>& directionalEntries = scratch.directionalEntries;
    forEach(kSortDirectional, [&](uint32_t i) {
        directional.push_back(entries[i].data);
        directionalEntries.push_back(i);
    });
    const int main = SelectMainLight(directional.data(), int(directional.size()));
    const std::vector<ActiveLight>& templates = list.GetRecordTemplates();
    auto addDirectional = [&](uint32_t entry) {
        const SharedLightData& d = *entries[entry].data;
        ActiveLight& a = out.lights.emplace_back(templates[entry]);
        a.onScreen = a.shadowsVisible = true;
        a.screenRects[0] = a.screenRects[1] = Rectf(0, 0, 1, 1);
        const float inf = std::numeric_limits<float>::infinity();
        a.bounds = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
        out.AdoptLast(kActiveDirectional, scratch.held);
        if (d.m_Shadows.m_Type != kLightShadowsNone)
            out.hasDirectionalShadows = true;
    };
    if (main >= 0)
    {
        addDirectional(directionalEntries[size_t(main)]);
        out.hasMainLight = true;
    }
    for (size_t i = 0; i < directional.size(); ++i)
        if (int(i) != main)
            addDirectional(directionalEntries[i]);
    for (int i = 0; i < out.counts[kActiveDirectional]; ++i)
        AssignShadowIndex(out, i);

    // Records: on-screen spot and point lights, each followed by the callbacks'
    // of its type, then the off-screen groups.
    const Rectf* const rects = scratch.rects.data();
    const float* const fades = scratch.fade.data();
    auto addLocal = [&](uint32_t i, ActiveLightGroup group) {
        const LightList::CullEntry& e = entries[i];
        ActiveLight& a = out.lights.emplace_back(templates[i]);
        if (group == kActiveOnScreenSpot || group == kActiveOnScreenPoint)
        {
            a.onScreen = true;
            a.screenRects[0] = rects[i];
        }
        else
        {
            a.offScreen = true;
            a.fade = fades[i];
        }
        FinishLocalRecord(a, *e.data, e.sphere, in);
        out.AdoptLast(group, scratch.held);
    };
    for (int k = 0; k < 2; ++k)
    {
        const ActiveLightGroup group = k == 0 ? kActiveOnScreenSpot : kActiveOnScreenPoint;
        forEach(kSortVisibleSpot + k, [&](uint32_t i) { addLocal(i, group); });
        for (const ActiveLight& a : callbackRecords[k])
        {
            out.lights.push_back(a);
            out.AdoptLast(group, scratch.held);
        }
    }
    forEach(kSortFadingSpot, [&](uint32_t i) { addLocal(i, kActiveOffScreenSpot); });
    forEach(kSortFadingPoint, [&](uint32_t i) { addLocal(i, kActiveOffScreenPoint); });

    if (in.qualityShadows && in.renderShadows)
    {
        const int begin = out.counts[kActiveDirectional];
        const int end = begin + out.counts[kActiveOnScreenSpot] + out.counts[kActiveOnScreenPoint];
        for (int i = begin; i < end; ++i)
            AssignShadowIndex(out, i);
    }
}

} // namespace

void CullLights(const LightCullingInput& in, ActiveLights& out)
{
    // Per-thread scratch, kept between culls so that a frame allocates nothing.
    thread_local CullScratch scratch;
    out.DetachReferences(scratch.held);
    FillActiveLights(in, out, scratch);
    ActiveLights::ReleaseHeld(scratch.held);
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
