/*
 * Evaluates keyframed curves of floats, vectors and quaternions as cubic Hermite segments. A
 * lookup first tries the cached segment, whose polynomial is ready to use; on a miss it finds the
 * keys around the time, computes the coefficients into the cache and evaluates those. The search
 * relies on keys in ascending time, and a cached segment stays in use until a sample leaves it or
 * the cache is invalidated. Outside the keys, Evaluate follows the wrap modes while EvaluateClamp
 * holds the end values.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Doubles as a marker: an infinite slope makes a segment a step, and an infinite start time
    // marks a cache as empty.
    const float kInf = std::numeric_limits<float>::infinity();

    // Component access shared by the three value types.
    template<class T> struct Components;
    template<> struct Components<float>
    {
        static const int kCount = 1;
        static float& At(float& v, int) { return v; }
        static float At(const float& v, int) { return v; }
        static float Zero() { return 0.0f; }
        // A quaternion steps as a whole; the other types per component.
        static const bool kStepsAsWhole = false;
    };
    template<> struct Components<Vector3f>
    {
        static const int kCount = 3;
        static float& At(Vector3f& v, int i) { return v[i]; }
        static float At(const Vector3f& v, int i) { return v[i]; }
        static Vector3f Zero() { return Vector3f(0, 0, 0); }
        static const bool kStepsAsWhole = false;
    };
    template<> struct Components<Quaternionf>
    {
        static const int kCount = 4;
        static float& At(Quaternionf& v, int i) { return v[i]; }
        static float At(const Quaternionf& v, int i) { return v[i]; }
        static Quaternionf Zero() { return Quaternionf(0, 0, 0, 0); }
        // Holding some components while interpolating the others would give a rotation that
        // belongs to neither key.
        static const bool kStepsAsWhole = true;
    };

    // An exponent field with all bits set means infinity or NaN, so one mask rejects both.
    bool IsFiniteBits(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, sizeof(b));
        return (b & 0x7F800000u) != 0x7F800000u;
    }

    template<class T>
    T Polynomial(const AnimationCurveCache<T>& cache, float t)
    {
        typedef Components<T> C;
        const float u = t - cache.time;
        T r = C::Zero();
        for (int k = 0; k < C::kCount; ++k)
            C::At(r, k) = ((C::At(cache.coeff[0], k) * u + C::At(cache.coeff[1], k)) * u + C::At(cache.coeff[2], k)) * u + C::At(cache.coeff[3], k);
        return r;
    }

    // Maps t into the period that starts at first. For first 0 and range 2, t = 5 gives 5 - 2 * 2
    // = 1, and t = -0.5 gives -0.5 + 2 = 1.5, because floor rounds down.
    float RepeatTime(float t, float first, float range)
    {
        return first + ((t - first) - range * std::floor((t - first) / range));
    }

    // A full period is 2 * range, up and back. For first 0 and range 2, t = 3 gives c = 1 and the
    // result 1, while t = 2 gives c = 0 and the peak 2.
    float PingPongTime(float t, float first, float range)
    {
        float c = (t - first) - 2.0f * range * std::floor((t - first) / (2.0f * range)) - range;
        return first + (range - std::fabs(c));
    }
}

template<class T>
KeyframeTpl<T>::KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope(Components<T>::Zero()), outSlope(Components<T>::Zero())
{
}

template<class T>
AnimationCurveCache<T>::AnimationCurveCache() : index(0), time(kInf), timeEnd(0)
{
    for (T& c : coeff)
        c = Components<T>::Zero();
}

// An infinite start fails the test cache.time <= t for each finite t, so the next lookup
// recalculates; timeEnd and the coefficients can stay.
template<class T>
void AnimationCurveCache<T>::Invalidate()
{
    index = 0;
    time = kInf;
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabel label)
    : m_Curve(label), m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp), m_RotationOrder(0)
{
    InvalidateCache();
}

// Reaches only the curve's own two caches. A caller that passes a cache has to invalidate it after
// changing keys, or it keeps getting the old segment.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<class T>
void AnimationCurveTpl<T>::GetRange(float& first, float& last) const
{
    if (m_Curve.empty())
    {
        // With first above last, an empty curve has no effect when ranges are merged by min and
        // max.
        first = kInf;
        last = -kInf;
        return;
    }
    first = m_Curve[0].time;
    last = m_Curve.back().time;
}

// Finds the segment with time[lhs] <= t < time[rhs], trying three segments forward or back from
// the cached index before a binary search. With the index at 4 and t between keys 5 and 6, the
// second try returns 5 and 6. Needs at least one key.
template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = int(m_Curve.size());
    const int i = cache.index;
    // A hint left over from a longer key list is ignored.
    if (i >= 0 && i < n)
    {
        if (t > m_Curve[i].time)
        {
            for (int j = 0; j < 3; ++j)
                if (i + j + 1 < n && t < m_Curve[i + j + 1].time)
                {
                    lhs = i + j;
                    rhs = std::min(i + j + 1, n - 1);
                    return;
                }
        }
        else
        {
            for (int j = 0; j < 3; ++j)
                if (i - j >= 0 && t >= m_Curve[i - j].time)
                {
                    lhs = i - j;
                    rhs = std::min(i - j + 1, n - 1);
                    return;
                }
        }
    }
    // Finds the first key later than t. At or after the last key pos is n, so lhs and rhs both
    // become n - 1.
    const Keyframe* p = std::upper_bound(m_Curve.begin(), m_Curve.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    const int pos = int(p - m_Curve.begin());
    // Rounding can put a wrapped time just before the first key.
    lhs = std::max(pos - 1, 0);
    rhs = std::min(pos, n - 1);
}

// Converts a Hermite segment to powers of the time since its left key. Values 0 at time 0 and 4 at
// time 2 with flat slopes give dx = 2, dv = 4 and the coefficients -1, 3, 0, 0, hence 2 at the
// middle. timeOffset moves the span to the period of the sample without changing its shape.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    typedef Components<T> C;
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;
    // The lower bound keeps the divisions finite when lhs and rhs are the same key. At that key's
    // time coeff[3] alone gives the result.
    const float dx = std::max(r.time - l.time, 0.0001f);
    const float e = 1.0f / (dx * dx);
    bool anyStep = false;
    for (int k = 0; k < C::kCount; ++k)
        anyStep = anyStep || C::At(l.outSlope, k) == kInf || C::At(r.inSlope, k) == kInf;
    for (int k = 0; k < C::kCount; ++k)
    {
        const float m0 = C::At(l.outSlope, k), m1 = C::At(r.inSlope, k);
        const float dv = C::At(r.value, k) - C::At(l.value, k);
        // An infinite slope on either side is enough for a step; the zeroed coefficients then hold
        // the left key's value.
        const bool step = C::kStepsAsWhole ? anyStep : (m0 == kInf || m1 == kInf);
        if (step)
        {
            C::At(cache.coeff[0], k) = C::At(cache.coeff[1], k) = C::At(cache.coeff[2], k) = 0.0f;
        }
        else
        {
            C::At(cache.coeff[0], k) = e * (m0 * dx + dx * m1 - dv - dv) / dx;
            C::At(cache.coeff[1], k) = e * (dv + dv + dv - m0 * dx - m0 * dx - dx * m1);
            C::At(cache.coeff[2], k) = m0;
        }
        C::At(cache.coeff[3], k) = C::At(l.value, k);
    }
}

// cache.index stays as the search hint. from has to be finite, since Polynomial multiplies t -
// from by zero coefficients and infinity would give NaN; to is only compared and may be infinite.
template<class T>
void AnimationCurveTpl<T>::CacheConstant(Cache& cache, float from, float to, const T& value) const
{
    cache.time = from;
    cache.timeEnd = to;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Components<T>::Zero();
    cache.coeff[3] = value;
}

// Times from the first to the last key, both included, come back unchanged. Needs at least one
// key.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float first = m_Curve[0].time, last = m_Curve.back().time, range = last - first;
    int mode;
    if (t < first)
        mode = m_PreInfinity;
    else if (t > last)
        mode = m_PostInfinity;
    else
        return t;
    if (mode == kWrapClamp)
        return t < first ? first : last;
    if (mode == kWrapPingPong)
        return PingPongTime(t, first, range);
    return RepeatTime(t, first, range);
}

// Works in s, which runs from 0 to 1 over the segment, so the slopes are multiplied by dx. It
// writes no cache and takes only the search hint from m_Cache. Needs at least one key.
template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    t = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, t, lhs, rhs);
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    if (l.outSlope == kInf || r.inSlope == kInf)
        return l.value;
    const float dx = r.time - l.time;
    float s = 0.0f, a = 0.0f, b = 0.0f;
    // For a segment of no length s stays 0, and the weights below reduce to l.value.
    if (dx != 0.0f)
    {
        s = (t - l.time) / dx;
        a = dx * l.outSlope;
        b = dx * r.inSlope;
    }
    const float s2 = s * s, s3 = s2 * s;
    return r.value * (3.0f * s2 - 2.0f * s3) + b * (s3 - s2) + a * (s + s3 - 2.0f * s2) + l.value * (2.0f * s3 - 3.0f * s2 + 1.0f);
}

// Without a cache argument this const method writes m_Cache, so threads that sample one curve need
// caches of their own. Ping-pong goes through EvaluateUncached, as a mirrored segment is not the
// stored polynomial moved in time.
template<class T>
T AnimationCurveTpl<T>::Evaluate(float t, Cache* cache) const
{
    Cache& c = cache ? *cache : m_Cache;
    const size_t n = m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    if (c.time <= t && t < c.timeEnd)
        return Polynomial(c, t);
    if (n == 0)
        return Components<T>::Zero();
    const float first = m_Curve[0].time, last = m_Curve.back().time;
    if (!IsFiniteBits(first) || !IsFiniteBits(last))
        return Components<T>::Zero();
    const float range = last - first;
    const float wrapped = RepeatTime(t, first, range);
    int lhs, rhs;
    if (t >= last)
    {
        if (m_PostInfinity == kWrapRepeat)
        {
            // Rounding can carry the wrapped time slightly out of the range. With keys from 0 to
            // 2, t = 5 wraps to 1 and the segment is cached 4 later, where the next samples find
            // it. t = last already wraps to the first key.
            const float w = std::min(std::max(wrapped, first), last);
            FindIndexForSampling(c, w, lhs, rhs);
            CalculateCacheData(c, lhs, rhs, t - w);
        }
        else if (m_PostInfinity == kWrapClamp)
            CacheConstant(c, last, kInf, m_Curve.back().value);
        else
            return EvaluateUncached(t);
    }
    else if (t >= first)
    {
        FindIndexForSampling(c, t, lhs, rhs);
        CalculateCacheData(c, lhs, rhs, 0.0f);
    }
    else
    {
        // The clamped span below starts at t - 1000 to keep its start finite: with the first key
        // at 0, t = -5 caches -1005 up to 0.
        if (m_PreInfinity == kWrapRepeat)
        {
            FindIndexForSampling(c, wrapped, lhs, rhs);
            CalculateCacheData(c, lhs, rhs, t - wrapped);
        }
        else if (m_PreInfinity == kWrapClamp)
            CacheConstant(c, t - 1000.0f, first, m_Curve[0].value);
        else
            return EvaluateUncached(t);
    }
    return Polynomial(c, t);
}

// Uses a cache apart from Evaluate's, because outside the keys the two can hold different values
// for the same time. t == last takes the search branch, which returns the last key twice.
template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float t, Cache* cache) const
{
    Cache& c = cache ? *cache : m_ClampCache;
    const size_t n = m_Curve.size();
    if (n == 0)
        return Components<T>::Zero();
    if (n == 1)
        return m_Curve[0].value;
    if (c.time <= t && t < c.timeEnd)
        return Polynomial(c, t);
    const float first = m_Curve[0].time, last = m_Curve.back().time;
    if (t > last)
        CacheConstant(c, last, kInf, m_Curve.back().value);
    else if (t < first)
        CacheConstant(c, t - 1000.0f, first, m_Curve[0].value);
    else
    {
        int lhs, rhs;
        FindIndexForSampling(c, t, lhs, rhs);
        CalculateCacheData(c, lhs, rhs, 0.0f);
    }
    return Polynomial(c, t);
}

// Nothing here sorts, so the keys have to arrive in ascending time.
template<class T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* keys, size_t count)
{
    m_Curve.assign(keys, keys + count);
    StripInvalidKeys();
    InvalidateCache();
}

// Returns the new key's index, or -1 when a key with exactly this time exists; that key is left as
// it is.
template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    Keyframe* p = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, [](const Keyframe& k, float v) { return k.time < v; });
    // Kept as an index because the reserve below can move the array and leave p dangling.
    const size_t index = size_t(p - m_Curve.begin());
    if (p != m_Curve.end() && p->time == key.time)
        return -1;
    const size_t n = m_Curve.size();
    if (n == m_Curve.capacity())
        m_Curve.reserve(std::max(2 * m_Curve.capacity(), n + 1));
    m_Curve.push_back(key);
    // Turns the appended key into place: times 0, 1, 3, 2 with index 2 become 0, 1, 2, 3.
    std::rotate(m_Curve.begin() + index, m_Curve.begin() + n, m_Curve.end());
    return int(index);
}

// Removes the keys from first up to but not including last. last is cut to the key count, and an
// empty or reversed range removes nothing.
template<class T>
void AnimationCurveTpl<T>::RemoveKeys(size_t first, size_t last)
{
    InvalidateCache();
    last = std::min(last, m_Curve.size());
    if (first >= last)
        return;
    std::move(m_Curve.begin() + last, m_Curve.end(), m_Curve.begin() + first);
    m_Curve.resize_uninitialized(m_Curve.size() - (last - first));
}

// Moves the valid keys forward in place, keeping their order. Slopes are not tested, since an
// infinite one is a legal step.
template<class T>
void AnimationCurveTpl<T>::StripInvalidKeys()
{
    typedef Components<T> C;
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        bool valid = IsFiniteBits(m_Curve[i].time);
        for (int k = 0; k < C::kCount; ++k)
            valid = valid && IsFiniteBits(C::At(m_Curve[i].value, k));
        if (valid)
            m_Curve[kept++] = m_Curve[i];
    }
    m_Curve.resize_uninitialized(kept);
}

// Slopes are value per time, so they shrink as time stretches: factor 2 turns slope 3 into 1.5.
// The factor has to be positive, as a negative one would reverse the key order and zero would put
// the keys at one time.
template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    typedef Components<T> C;
    for (Keyframe& k : m_Curve)
    {
        k.time *= factor;
        for (int c = 0; c < C::kCount; ++c)
        {
            C::At(k.inSlope, c) /= factor;
            C::At(k.outSlope, c) /= factor;
        }
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetLinearTangents()
{
    typedef Components<T> C;
    // Equal slopes at both ends cancel the cubic and square terms, leaving a straight line: values
    // 1 at time 0 and 5 at time 2 give -4 / -2 = 2. The first key's inSlope and the last key's
    // outSlope keep their values.
    for (size_t i = 0; i + 1 < m_Curve.size(); ++i)
    {
        Keyframe& a = m_Curve[i];
        Keyframe& b = m_Curve[i + 1];
        for (int c = 0; c < C::kCount; ++c)
        {
            float slope = (C::At(a.value, c) - C::At(b.value, c)) / (a.time - b.time);
            C::At(a.outSlope, c) = slope;
            C::At(b.inSlope, c) = slope;
        }
    }
}

template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template struct AnimationCurveCache<float>;
template struct AnimationCurveCache<Vector3f>;
template struct AnimationCurveCache<Quaternionf>;
// Wrap modes and the uncached Hermite path are float-only.
template class AnimationCurveTpl<float>;

// Lists the members that exist for these types outside this translation unit; a newly needed one
// has to be added, or its callers will not link.
#define VR_INSTANTIATE_CLAMPED_CURVE(T) \
    template AnimationCurveTpl<T>::AnimationCurveTpl(MemLabel); \
    template void AnimationCurveTpl<T>::InvalidateCache(); \
    template T AnimationCurveTpl<T>::EvaluateClamp(float, Cache*) const; \
    template void AnimationCurveTpl<T>::GetRange(float&, float&) const; \
    template int AnimationCurveTpl<T>::AddKey(const Keyframe&); \
    template void AnimationCurveTpl<T>::RemoveKeys(size_t, size_t); \
    template void AnimationCurveTpl<T>::SetKeys(const Keyframe*, size_t); \
    template void AnimationCurveTpl<T>::StripInvalidKeys(); \
    template void AnimationCurveTpl<T>::FindIndexForSampling(const Cache&, float, int&, int&) const; \
    template void AnimationCurveTpl<T>::CalculateCacheData(Cache&, int, int, float) const;
VR_INSTANTIATE_CLAMPED_CURVE(Vector3f)
VR_INSTANTIATE_CLAMPED_CURVE(Quaternionf)
#undef VR_INSTANTIATE_CLAMPED_CURVE
