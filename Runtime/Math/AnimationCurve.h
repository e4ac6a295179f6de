#pragma once

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() : time(0), value(), inSlope(), outSlope() {}
    // Both slopes zero.
    KeyframeTpl(float t, const T& v);

    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

// A cubic over [time, timeEnd): ((c0·u + c1)·u + c2)·u + c3 with u = t − time.
// Invalidated: index 0 and time +infinity, so no t is inside.
template<class T>
struct AnimationCurveCache
{
    int32_t index;
    float time;
    float timeEnd;
    T coeff[4];

    AnimationCurveCache();
    void Invalidate();
};

enum CurveWrapMode
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2,
};

// Keys sorted by time with Hermite tangents; a tangent of +infinity makes
// its segment a step.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef AnimationCurveCache<T> Cache;

    explicit AnimationCurveTpl(MemLabel label = kMemDynamicArray);

    void InvalidateCache();
    // With wrap modes (float curves only; the others evaluate clamped).
    T Evaluate(float t, Cache* cache = nullptr) const;
    // Clamped to the first and last key; an empty curve gives zero.
    T EvaluateClamp(float t, Cache* cache = nullptr) const;
    // (first key time, last key time), or (+infinity, −infinity) without keys.
    void GetRange(float& first, float& last) const;

    // Copies the keys, drops those with an infinite or NaN time or value, and
    // resets both caches.
    void SetKeys(const Keyframe* keys, size_t count);
    // −1 when a key already has that time (nothing changes).
    int AddKey(const Keyframe& key);
    void RemoveKeys(size_t first, size_t last);
    // Leaves the caches alone: callers invalidate afterwards.
    void StripInvalidKeys();
    void ScaleTime(float factor);
    void SetLinearTangents();

    size_t GetKeyCount() const { return m_Curve.size(); }
    const Keyframe& GetKey(size_t i) const { return m_Curve[i]; }
    Keyframe& GetKey(size_t i) { return m_Curve[i]; }

    int32_t GetPreInfinity() const { return m_PreInfinity; }
    int32_t GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int32_t mode) { m_PreInfinity = mode; }
    void SetPostInfinity(int32_t mode) { m_PostInfinity = mode; }
    int32_t GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int32_t order) { m_RotationOrder = order; }

    // The shared steps of every evaluator.
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // The stored form: the keys, then the two wrap modes and the rotation order.
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // A plain reader of the native byte order moves the keys as one block:
        // a key's stored bytes are its bytes in memory.
        if constexpr (requires(TransferFunction& t, void* p) { t.ReadDirect(p, size_t(0)); } && TransferFunction::IsReading())
        {
            if constexpr (!TransferFunction::ConvertEndianess())
            {
                int32_t size = 0;
                transfer.TransferBasicData(size);
                uint32_t count = static_cast<uint32_t>(size);
                if (!transfer.CheckCount(count, sizeof(Keyframe)))
                    count = 0;
                m_Curve.resize_uninitialized(count);
                if (count != 0)
                    transfer.ReadDirect(m_Curve.data(), count * sizeof(Keyframe));
            }
            else
                transfer.Transfer(m_Curve, "m_Curve");
        }
        else
            transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
        if constexpr (TransferFunction::IsReading())
            InvalidateCache();
    }

private:
    T EvaluateUncached(float t) const;
    float WrapTime(float t) const;
    void CacheConstant(Cache& cache, float from, float to, const T& value) const;

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    dynamic_array<Keyframe> m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

static_assert(sizeof(KeyframeTpl<float>) == 16, "serialized key layout");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "serialized key layout");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "serialized key layout");

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> Vector3Curve;
typedef AnimationCurveTpl<Quaternionf> QuaternionCurve;

extern template struct KeyframeTpl<float>;
extern template struct KeyframeTpl<Vector3f>;
extern template struct KeyframeTpl<Quaternionf>;
extern template class AnimationCurveTpl<float>;
