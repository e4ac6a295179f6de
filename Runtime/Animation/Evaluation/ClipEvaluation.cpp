/*
 * Samples animation clips and turns the samples into animated values, human poses and root motion.
 * EvaluateClip fills a flat ClipOutput, with ClipMemory keeping the streamed read position between
 * calls. ValuesFromClip spreads those curves over a ValueArray through the binding maps, while the
 * built-in transforms and muscles are found through m_IndexArray. ComputeClipRootMotion needs
 * outputs sampled at the previous and the current time, and ClipHumanPose needs the
 * RootMotionOutput it fills, because the body root is taken from there. Both get their loop phase
 * from ComputeClipTime.
 */
#include "Runtime/Animation/Evaluation/ClipEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Animation/Evaluation/HumanMath.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"

namespace animation
{
using namespace hmath;

namespace
{
constexpr float4 kIdentityQ{0, 0, 0, 1};
// A zero quaternion reads as the identity.
float4 SafeNormalizeQ(const float4& q)
{
    const float d = Dot4(q, q);
    // The negated comparison sends a NaN here too.
    if (!(d > 1e-30f))
        return kIdentityQ;
    const float r = 1.0f / std::sqrt(d);
    return {q.x * r, q.y * r, q.z * r, q.w * r};
}

// Value `index` of a flat array of `count`, `fallback` for -1 or past the end.
float Fetch(const float* values, uint32_t count, int32_t index, float fallback)
{
    return index >= 0 && uint32_t(index) < count ? values[index] : fallback;
}

// The transform of built-in curves k … k+6 from a value source.
template<class Source>
xform BuiltinX(const ClipMuscleConstant& constant, int32_t k, Source value)
{
    // Built-in curve numbers go through m_IndexArray to a value index, -1 for unbound. The
    // fallbacks make an unbound transform the identity, which is why only the last rotation
    // component falls back to 1.
    const int32_t* index = constant.m_IndexArray.data;
    xform x;
    x.t = {value(index[k], 0.0f), value(index[k + 1], 0.0f), value(index[k + 2], 0.0f), 0};
    x.q = SafeNormalizeQ({value(index[k + 3], 0.0f), value(index[k + 4], 0.0f), value(index[k + 5], 0.0f), value(index[k + 6], 1.0f)});
    x.s = {1, 1, 1, 1};
    return x;
}

// Source for BuiltinX that reads each curve's value at the clip's start or stop. It keeps a
// reference to constant, so it must not outlive it.
auto DeltaValues(const ClipMuscleConstant& constant, bool stop)
{
    return [&constant, stop](int32_t i, float fallback) {
        if (i < 0 || uint32_t(i) >= constant.m_ValueArrayDeltaCount)
            return fallback;
        const ValueDelta& d = constant.m_ValueArrayDelta[size_t(i)];
        return stop ? d.m_Stop : d.m_Start;
    };
}

// x seen from frame f, ignoring scale.
xform SeenFrom(const xform& f, const xform& x)
{
    const float4 inverse = QuatConjugate(f.q);
    const float4 t = Rotate(inverse, Sub(x.t, f.t));
    return {{t.x, t.y, t.z, 0}, QuatMul(inverse, x.q), {1, 1, 1, 1}};
}

// a then b without scale: T + rotate(Q, b.T), Q × b.Q.
xform ChainX(const xform& a, const xform& b)
{
    const float4 t = Add(a.t, Rotate(a.q, b.t));
    return {{t.x, t.y, t.z, 0}, QuatMul(a.q, b.q), {1, 1, 1, 1}};
}

// The turn about +Y of a rotation: the shortest arc taking its up axis back
// to +Y combined with it, then only y and w kept.
float4 YawOf(const float4& q)
{
    const float4 up = Rotate(q, {0, 1, 0, 0});
    // Once the up axis is back on +Y only a turn about Y is left, and dropping x and z removes
    // rounding residue. A pure pitch therefore comes out as the identity.
    const float4 turned = QuatMul(ShortestArc(up, {0, 1, 0, 0}), q);
    return SafeNormalizeQ({0, turned.y, 0, turned.w});
}

// Wraps to within half a turn and then halves while converting to radians. 270 degrees becomes -90
// and gives (0, -0.7071, 0, 0.7071).
float4 YRotation(float degrees)
{
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped > 180.0f)
        wrapped -= 360.0f;
    else if (wrapped < -180.0f)
        wrapped += 360.0f;
    const float half = wrapped * float(M_PI) / 360.0f;
    return {0, std::sin(half), 0, std::cos(half)};
}

// The goal weighting of the human pose algebra.
xform WeightX(const xform& x, float k)
{
    // Scaling x, y and z but not w scales the tangent of the half angle, not the angle. k = 0
    // gives the identity and k = 1 the full turn, but a 90 degree turn at k = 0.5 gives about 53
    // degrees.
    return {Scale(x.t, k), SafeNormalizeQ({k * x.q.x, k * x.q.y, k * x.q.z, x.q.w}), {1, 1, 1, 1}};
}

// Reflection across the plane x = 0: position flips x, rotation flips its y and z parts.
void MirrorX(xform& x)
{
    x.t = Mul(x.t, {-1, 1, 1, 0});
    x.q = Mul(x.q, {1, -1, -1, 1});
}

// Angles in degrees. All six orders are built from the same products and differ only in their
// signs, so the tables hold one row of signs per order. An order outside 0 to 5, such as the -1
// from a missing map, uses row 0.
float4 EulerToQuaternion(float ax, float ay, float az, int32_t order)
{
    static const float4 kA[6] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 1, 1}, {1, -1, 1, 1}, {1, -1, 1, 1}};
    static const float4 kB[6] = {{-1, 1, -1, 1}, {1, 1, -1, -1}, {-1, 1, 1, 1}, {-1, 1, 1, -1}, {1, 1, -1, 1}, {1, 1, 1, -1}};
    const uint32_t row = order >= 0 && order < 6 ? uint32_t(order) : 0;
    const float k = float(M_PI) / 360.0f;
    const float sx = std::sin(ax * k), cx = std::cos(ax * k);
    const float sy = std::sin(ay * k), cy = std::cos(ay * k);
    const float sz = std::sin(az * k), cz = std::cos(az * k);
    const float4 a{sx * cy * cz, sx * cy * sz, cx * cy * sz, cx * cy * cz};
    const float4 b{cx * sy * sz, cx * sy * cz, sx * sy * cz, sx * sy * sz};
    return Add(Mul(kA[row], a), Mul(kB[row], b));
}

// A map that is absent reads as unbound for every entry.
int16_t MapEntry(const ClipBinding& binding, ClipBindingMap map, uint32_t i)
{
    const int16_t* m = binding.m_Maps[map];
    return m != nullptr ? m[i] : int16_t(-1);
}
} // namespace

// Turns normalized time n into a phase within the clip, a count of whole loops and the time to
// sample. Looping with n = 2.25 and no offset gives phase 0.25 and cycle 2; with start 0.5 and
// stop 2.5 the time is 1.0. Without looping n is clamped to 0..1 and the cycle offset has no
// effect.
float ComputeClipTime(bool loop, float& phase, float& cycle, bool negativeTime, float n, float start, float stop, float cycleOffset,
                      float speed)
{
    const float clamped = std::min(std::max(n, 0.0f), 1.0f);
    const float shifted = n + cycleOffset;
    const float whole = std::trunc(shifted);
    const float fraction = shifted - whole;
    if (loop)
    {
        // trunc rounds towards zero, so negative times leave a negative fraction: -0.25 becomes
        // phase 0.75.
        phase = negativeTime ? fraction + 1.0f : fraction;
        cycle = whole;
    }
    else
    {
        phase = clamped;
        cycle = 0;
    }
    // Negative speed plays the clip from its end, turning phase 0.25 into 0.75. The sign bit is
    // tested, so a speed of -0.0 counts as negative too.
    if (std::signbit(speed))
        phase = 1.0f - phase;
    return start + (stop - start) * phase;
}

// Curves are numbered streamed first, then dense, then constant. EvaluateClip writes its output in
// that order, and index arrays and binding maps refer to it.
uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataCount;
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    return constant.m_Clip.IsNull() ? 0 : GetClipCurveCount(*constant.m_Clip);
}

// Returns null if either allocation fails. A clip without curves gets an output with no value
// buffer, and that is not a failure.
ClipOutput* CreateClipOutput(const Clip& clip, Allocator& alloc)
{
    auto* output = static_cast<ClipOutput*>(alloc.Allocate(sizeof(ClipOutput), alignof(ClipOutput)));
    if (output == nullptr)
        return nullptr;
    new (output) ClipOutput();
    const uint32_t count = GetClipCurveCount(clip);
    if (count == 0)
        return output;
    output->m_Values = static_cast<float*>(alloc.Allocate(sizeof(float) * count, 16));
    if (output->m_Values == nullptr)
    {
        // The first block would leak otherwise, as the caller only sees null.
        alloc.Deallocate(output);
        return nullptr;
    }
    // Curves that EvaluateClip has to skip, such as a dense part with too few samples, then read 0
    // instead of raw memory.
    std::fill(output->m_Values, output->m_Values + count, 0.0f);
    return output;
}

void DestroyClipOutput(ClipOutput* output, Allocator& alloc)
{
    if (output == nullptr)
        return;
    // The value buffer goes first, since its pointer lives in the block freed after it.
    if (output->m_Values != nullptr)
        alloc.Deallocate(output->m_Values);
    alloc.Deallocate(output);
}

// Sets up the playback state for one clip. totalCurveCount caps how many constant curves get
// copied, so a total below the clip's own count cuts off curves at the end.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, Allocator& alloc)
{
    auto* memory = static_cast<ClipMemory*>(alloc.Allocate(sizeof(ClipMemory), alignof(ClipMemory)));
    if (memory == nullptr)
        return nullptr;
    new (memory) ClipMemory();
    // Nothing can equal or come before this, so the first EvaluateClip reads the stream from its
    // start.
    memory->m_LastTime = -std::numeric_limits<float>::infinity();
    memory->m_StreamedCount = clip.m_StreamedClip.curveCount;
    // Signed 64-bit, because the total may be smaller than the streamed and dense counts and must
    // then clamp to 0. A total of 10 with 6 streamed, 3 dense and 5 constant curves leaves 1.
    const int64_t constants = int64_t(totalCurveCount) - clip.m_StreamedClip.curveCount - clip.m_DenseClip.m_CurveCount;
    memory->m_ConstantCount = uint32_t(std::clamp<int64_t>(constants, 0, clip.m_ConstantClip.dataCount));
    if (memory->m_StreamedCount > 0)
    {
        // Five floats per curve: the time of its latest key and four cubic coefficients.
        const size_t floats = size_t(memory->m_StreamedCount) * 5;
        memory->m_StreamedCache = static_cast<float*>(alloc.Allocate(sizeof(float) * floats, 16));
        if (memory->m_StreamedCache == nullptr)
        {
            alloc.Deallocate(memory);
            return nullptr;
        }
        std::fill(memory->m_StreamedCache, memory->m_StreamedCache + floats, 0.0f);
    }
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, Allocator& alloc)
{
    if (memory == nullptr)
        return;
    if (memory->m_StreamedCache != nullptr)
        alloc.Deallocate(memory->m_StreamedCache);
    alloc.Deallocate(memory);
}

// Samples every curve at time t. The memory must have been created for this same clip, since its
// counts and cache describe this stream. Forward playback reads only the frames passed since the
// last call.
void EvaluateClip(const Clip& clip, float t, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values;
    const StreamedClip& streamed = clip.m_StreamedClip;
    const uint32_t streamedCount = std::min(memory.m_StreamedCount, streamed.curveCount);
    if (streamedCount > 0)
    {
        float* cache = memory.m_StreamedCache;
        // At an unchanged time the cached keys are still right, and only the polynomials below are
        // evaluated.
        if (t != memory.m_LastTime)
        {
            // The cache keeps just the latest key of each curve, so going back in time means
            // replaying the stream from its first frame.
            if (t < memory.m_LastTime)
                memory.m_Offset = 0;
            const uint32_t* words = streamed.data.Get();
            const uint64_t end = uint64_t(streamed.dataCount) * 4;
            uint64_t offset = memory.m_Offset;
            while (offset + StreamedClip::kFrameHeaderBytes <= end)
            {
                const size_t w = size_t(offset / 4);
                const float frameTime = streamed.FloatAt(w);
                // Frames are taken up to and including t. Negated so that a NaN frame time also
                // stops the loop.
                if (!(frameTime <= t))
                    break;
                const uint32_t keys = words[w + 1];
                // Computed in 64 bits, so a huge key count cannot wrap round and pass the check
                // against the end.
                const uint64_t next = offset + StreamedClip::kFrameHeaderBytes + uint64_t(keys) * StreamedClip::kKeyBytes;
                if (next > end)
                    break; // a frame cut off by the end of the data: the values stay
                for (uint32_t k = 0; k < keys; ++k)
                {
                    // A frame is two words, time and key count, followed by keys of five words:
                    // the curve number and four coefficients.
                    const uint32_t* key = words + w + 2 + size_t(k) * 5;
                    const uint32_t curve = key[0];
                    // A curve number out of range would write outside the cache.
                    if (curve >= streamedCount)
                        continue;
                    float* entry = cache + size_t(curve) * 5;
                    entry[0] = frameTime;
                    std::memcpy(entry + 1, key + 1, 16);
                }
                offset = next;
            }
            memory.m_Offset = uint32_t(offset);
            memory.m_LastTime = t;
        }
        for (uint32_t c = 0; c < streamedCount; ++c)
        {
            const float* e = cache + size_t(c) * 5;
            // Cubic in the time since the key, highest power first. Coefficients 0, 0, 2, 1 with a
            // key at 1.0 give 2 at t = 1.5.
            const float x = t - e[0];
            out[c] = ((e[1] * x + e[2]) * x + e[3]) * x + e[4];
        }
        // Steps by the clip's own count, so the dense curves land at the indices the bindings
        // expect.
        out += streamed.curveCount;
    }
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount > 0)
    {
        const uint64_t needed = uint64_t(std::max(dense.m_FrameCount, 0)) * dense.m_CurveCount;
        // Too few samples for the stated frames means the dense curves are not written at all, but
        // out still moves past them so the constants keep their place.
        if (dense.m_FrameCount > 0 && dense.m_SampleArraySize >= needed)
        {
            // Position in frames: at 30 samples per second and begin time 0, t = 0.05 is 1.5,
            // halfway between frames 1 and 2.
            const float f = (t - dense.m_BeginTime) * dense.m_SampleRate;
            const float last = float(dense.m_FrameCount - 1);
            // Clamped in float first, so a huge or NaN f never reaches the integer conversion.
            const float whole = std::trunc(std::isnan(f) ? 0.0f : std::clamp(f, -2.0f, last + 2.0f));
            const float frac = std::isnan(f) ? 0.0f : f - std::trunc(f);
            const int32_t i = int32_t(whole);
            // From the last frame on both indices are the last frame, so the blend adds nothing
            // and the final sample holds.
            const int32_t i0 = std::clamp(i, 0, dense.m_FrameCount - 1);
            const int32_t i1 = i + 1 <= 0 ? 0 : std::min(i + 1, dense.m_FrameCount - 1);
            const float* a = dense.m_SampleArray.Get() + size_t(i0) * dense.m_CurveCount;
            const float* b = dense.m_SampleArray.Get() + size_t(i1) * dense.m_CurveCount;
            for (uint32_t c = 0; c < dense.m_CurveCount; ++c)
                out[c] = a[c] + frac * (b[c] - a[c]);
        }
        out += dense.m_CurveCount;
    }
    const uint32_t constants = std::min(memory.m_ConstantCount, clip.m_ConstantClip.dataCount);
    if (constants > 0)
        std::memcpy(out, clip.m_ConstantClip.data.Get(), sizeof(float) * constants);
}

// Four of the seven indices are probed, and one bound curve is enough. ComputeClipRootMotion then
// prefers these curves to the root curves.
bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    const int32_t* index = constant.m_IndexArray.data;
    return index[0] != -1 || index[2] != -1 || index[4] != -1 || index[6] != -1;
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    const int32_t* index = constant.m_IndexArray.data;
    return index[7] != -1 || index[8] != -1 || index[10] != -1 || index[12] != -1;
}

// Fills every value from its bound curves, or from defaults if it has none. The mask is true for
// bound values and unanimatedMask for the rest, so the caller decides whether defaults count as
// animated.
void ValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBinding& binding, int32_t integerStride,
                    ValueArray& values, ValueArrayMask& mask, bool unanimatedMask)
{
    const float* v = output.m_Values;
    for (uint32_t i = 0; i < values.m_PositionCount; ++i)
    {
        const int16_t l = MapEntry(binding, kPositionMap, i);
        values.m_PositionValues[i] = l < 0 ? defaults.m_PositionValues[i] : float3{v[l], v[l + 1], v[l + 2], 0};
        mask.m_PositionValues[i] = l < 0 ? unanimatedMask : true;
    }
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
    {
        const int16_t q = MapEntry(binding, kQuaternionMap, i);
        const int16_t e = MapEntry(binding, kEulerMap, i);
        // A value bound both ways takes the quaternion curves.
        if (q >= 0)
            values.m_QuaternionValues[i] = SafeNormalizeQ({v[q], v[q + 1], v[q + 2], v[q + 3]});
        else if (e >= 0)
            values.m_QuaternionValues[i] = EulerToQuaternion(v[e], v[e + 1], v[e + 2], MapEntry(binding, kEulerOrderMap, i));
        else
            values.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
        mask.m_QuaternionValues[i] = q < 0 && e < 0 ? unanimatedMask : true;
    }
    for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
    {
        const int16_t l = MapEntry(binding, kScaleMap, i);
        values.m_ScaleValues[i] = l < 0 ? defaults.m_ScaleValues[i] : float3{v[l], v[l + 1], v[l + 2], 0};
        mask.m_ScaleValues[i] = l < 0 ? unanimatedMask : true;
    }
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
    {
        const int16_t l = MapEntry(binding, kFloatMap, i);
        values.m_FloatValues[i] = l < 0 ? defaults.m_FloatValues[i] : v[l];
        mask.m_FloatValues[i] = l < 0 ? unanimatedMask : true;
    }
    for (uint32_t i = 0; i < values.m_IntCount; ++i)
    {
        const int16_t l = MapEntry(binding, kIntegerMap, i);
        if (l < 0 || binding.m_IntegerResults == nullptr)
        {
            values.m_IntValues[i] = defaults.m_IntValues[i];
            mask.m_IntValues[i] = unanimatedMask;
            continue;
        }
        // Negative samples read entry 0; the clip's load check keeps the rest inside the table.
        const uint32_t k = v[l] > 0 ? uint32_t(v[l]) : 0u;
        int32_t result;
        // The sample selects a row and the stride is in bytes: 2.9 with a stride of 12 reads at
        // byte 24. memcpy is used because a row need not be aligned for an int.
        std::memcpy(&result, reinterpret_cast<const uint8_t*>(binding.m_IntegerResults) + size_t(k) * size_t(integerStride), 4);
        values.m_IntValues[i] = result;
        mask.m_IntValues[i] = true;
    }
}

// Fills the start, stop and reference values that a loop blend works from, for values both masked
// and bound to the clip. Everything else, integers included, is left untouched.
void LoopBlendValues(const ClipMuscleConstant& constant, const ClipBinding& binding, const ValueArrayMask& mask, ValueArray& start,
                     ValueArray& stop, ValueArray& reference)
{
    const auto startOf = DeltaValues(constant, false);
    const auto stopOf = DeltaValues(constant, true);
    const bool hasReference = constant.m_ValueArrayReferencePoseCount > 0;
    // Without a reference pose the clip's start stands in for it.
    auto referenceOf = [&](int32_t i, float fallback) {
        return hasReference ? Fetch(constant.m_ValueArrayReferencePose.Get(), constant.m_ValueArrayReferencePoseCount, i, fallback)
                            : startOf(i, fallback);
    };
    auto vector3 = [](auto source, int32_t l) { return float3{source(l, 0.0f), source(l + 1, 0.0f), source(l + 2, 0.0f), 0}; };
    auto vector4 = [](auto source, int32_t l) {
        return SafeNormalizeQ({source(l, 0.0f), source(l + 1, 0.0f), source(l + 2, 0.0f), source(l + 3, 1.0f)});
    };
    auto euler = [&binding](auto source, int32_t l, uint32_t i) {
        return EulerToQuaternion(source(l, 0.0f), source(l + 1, 0.0f), source(l + 2, 0.0f), MapEntry(binding, kEulerOrderMap, i));
    };
    for (uint32_t i = 0; i < start.m_PositionCount; ++i)
        if (const int16_t l = MapEntry(binding, kPositionMap, i); mask.m_PositionValues[i] && l >= 0)
        {
            start.m_PositionValues[i] = vector3(startOf, l);
            stop.m_PositionValues[i] = vector3(stopOf, l);
            reference.m_PositionValues[i] = vector3(referenceOf, l);
        }
    for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        if (const int16_t q = MapEntry(binding, kQuaternionMap, i); q >= 0)
        {
            start.m_QuaternionValues[i] = vector4(startOf, q);
            stop.m_QuaternionValues[i] = vector4(stopOf, q);
            reference.m_QuaternionValues[i] = vector4(referenceOf, q);
        }
        else if (const int16_t e = MapEntry(binding, kEulerMap, i); e >= 0)
        {
            start.m_QuaternionValues[i] = euler(startOf, e, i);
            stop.m_QuaternionValues[i] = euler(stopOf, e, i);
            reference.m_QuaternionValues[i] = euler(referenceOf, e, i);
        }
    }
    for (uint32_t i = 0; i < start.m_ScaleCount; ++i)
        if (const int16_t l = MapEntry(binding, kScaleMap, i); mask.m_ScaleValues[i] && l >= 0)
        {
            start.m_ScaleValues[i] = vector3(startOf, l);
            stop.m_ScaleValues[i] = vector3(stopOf, l);
            reference.m_ScaleValues[i] = vector3(referenceOf, l);
        }
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
        if (const int16_t l = MapEntry(binding, kFloatMap, i); mask.m_FloatValues[i] && l >= 0)
        {
            start.m_FloatValues[i] = startOf(l, 0.0f);
            stop.m_FloatValues[i] = stopOf(l, 0.0f);
            reference.m_FloatValues[i] = referenceOf(l, 0.0f);
        }
}

xform ClipStartX(const ClipMuscleConstant& constant, int32_t builtin) { return BuiltinX(constant, builtin, DeltaValues(constant, false)); }

xform ClipStopX(const ClipMuscleConstant& constant, int32_t builtin) { return BuiltinX(constant, builtin, DeltaValues(constant, true)); }

// Unlike the start and stop versions, this reads the sampled curves, limited to the clip's curve
// count.
xform ClipSampleX(const ClipMuscleConstant& constant, const ClipOutput& output, int32_t builtin)
{
    const uint32_t count = GetClipCurveCount(constant);
    return BuiltinX(constant, builtin, [&](int32_t i, float fallback) { return Fetch(output.m_Values, count, i, fallback); });
}

namespace
{
// One reading order for any source of values, so sampled poses and start poses use the same
// layout. Goals take 7 curves each, position then rotation, and translation degrees of freedom
// take 3. Unbound muscles read 0.
template<class Source>
void HumanPoseFrom(const ClipMuscleConstant& constant, Source value, HumanPose& pose)
{
    const int32_t* index = constant.m_IndexArray.data;
    pose.m_RootX = BuiltinX(constant, kRootCurve, value);
    for (uint32_t g = 0; g < kGoalCount; ++g)
        pose.m_GoalArray[g].m_X = BuiltinX(constant, kFirstGoalCurve + 7 * int32_t(g), value);
    for (uint32_t m = 0; m < kBodyMuscleCount; ++m)
        pose.m_DoFArray[m] = value(index[kFirstBodyMuscleCurve + m], 0.0f);
    for (uint32_t f = 0; f < kHandMuscleCount; ++f)
    {
        pose.m_LeftHandPose.m_DoFArray[f] = value(index[kFirstLeftHandCurve + f], 0.0f);
        pose.m_RightHandPose.m_DoFArray[f] = value(index[kFirstRightHandCurve + f], 0.0f);
    }
    for (uint32_t d = 0; d < kTDoFCount; ++d)
    {
        const int32_t k = kFirstTDoFCurve + 3 * int32_t(d);
        pose.m_TDoFArray[d] = float3{value(index[k], 0.0f), value(index[k + 1], 0.0f), value(index[k + 2], 0.0f), 0};
    }
}

// Runs ComputeClipTime over the range 0 to 1, since only phase and cycle are wanted. The offsets
// of the clip and of the call add up.
float PhaseOf(const ClipMuscleConstant& constant, const ClipTimeInfo& info, float n, float* cycle)
{
    float phase = 0, whole = 0;
    ComputeClipTime(constant.m_LoopTime, phase, whole, info.m_NormalizedTime < 0, n, 0, 1, constant.m_CycleOffset + info.m_CycleOffset,
                    info.m_Speed);
    if (cycle != nullptr)
        *cycle = whole;
    return phase;
}
} // namespace

void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    const uint32_t count = GetClipCurveCount(constant);
    HumanPoseFrom(constant, [&](int32_t i, float fallback) { return Fetch(values, count, i, fallback); }, pose);
}

// Without delta values the count is 0, so every read falls back and the pose is neutral: zero
// muscles and identity transforms.
void HumanPoseFromStartValues(const ClipMuscleConstant& constant, const ValueDelta* delta, HumanPose& pose)
{
    const uint32_t count = delta != nullptr ? constant.m_ValueArrayDeltaCount : 0;
    HumanPoseFrom(constant, [&](int32_t i, float fallback) { return i >= 0 && uint32_t(i) < count ? delta[i].m_Start : fallback; }, pose);
}

// Human pose of the clip at the current time. motion must come from ComputeClipRootMotion for the
// same info, because that is where the root was already loop blended and mirrored.
void ClipHumanPose(const ClipMuscleConstant& constant, const ClipTimeInfo& info, const ClipOutput& output, const RootMotionOutput& motion,
                   HumanPose& pose)
{
    const float phase = PhaseOf(constant, info, info.m_NormalizedTime, nullptr);
    HumanPoseFromValues(constant, output.m_Values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        HumanPose weighted;
        // The loop difference comes in with the phase: nothing at the start of the loop, all of it
        // at the end, so the last frame runs into the first.
        HumanPoseWeight(weighted, constant.m_DeltaPose, phase);
        HumanPoseAdd(pose, pose, weighted);
    }
    // A clip that is mirrored itself and played mirrored cancels out. ComputeClipRootMotion uses
    // the same test.
    if (constant.m_Mirror != info.m_Mirror)
        HumanPoseMirror(pose);
    // Set after the mirroring, since this root has been mirrored once already. The goals, relative
    // to the root until now, are then moved into its frame.
    pose.m_RootX = motion.m_RootX;
    for (uint32_t g = 0; g < kGoalCount; ++g)
        pose.m_GoalArray[g].m_X = Compose(pose.m_RootX, pose.m_GoalArray[g].m_X);
}

// r is the sine of the half angle, from which the atan recovers the angle. A quarter turn about Y
// in 0.5 seconds has r = 0.7071 and a half angle of 0.7854, giving 3.1416 radians per second about
// Y.
float4 AngularVelocityOf(const float4& q, float deltaTime)
{
    const float4 n = SafeNormalizeQ(q);
    const float r = Length3(n);
    if (!(r > 0) || deltaTime == 0)
        return {0, 0, 0, 0};
    const float c = 1.0f - r * r;
    // For a half turn c is 0 or, by rounding, just below; the square root must not see that.
    const float half = c > 0 ? std::atan(r / std::sqrt(c)) : float(M_PI) * 0.5f;
    const float k = 2.0f * half / (r * deltaTime);
    return {n.x * k, n.y * k, n.z * k, 0};
}

// Carries x through the given number of whole loops, each adding the movement from start to stop.
// Any fraction of a cycle is dropped.
xform ApplyClipCycles(const xform& x, const xform& start, const xform& stop, float cycles, float speed)
{
    // NaN compares as different from 0, so it needs its own test.
    if (!(cycles != 0) || std::isnan(cycles))
        return x;
    // Cycles and speed of opposite sign mean the loops run backwards, so the step is taken from
    // stop to start.
    xform loop = std::signbit(cycles) != std::signbit(speed) ? InverseCompose(stop, start) : InverseCompose(start, stop);
    loop.s = {1, 1, 1, 1};
    // Whole loops are counted in 32 bits: beyond that a float has no unit steps left anyway.
    const float magnitude = std::fabs(cycles);
    uint64_t count = magnitude >= 4294967295.0f ? 4294967295ull : uint64_t(magnitude);
    xform total = IdentityXform();
    // Repeated squaring: 5 loops are power 1 plus power 4, so even the largest count takes at most
    // 32 rounds. All factors are powers of one transform, so their order does not matter.
    for (xform power = loop; count != 0; count >>= 1)
    {
        if (count & 1)
            total = ChainX(total, power);
        if (count > 1)
            power = ChainX(power, power);
    }
    return Compose(total, x);
}

// Root motion between two samples of a clip: the step taken, the body root seen from the motion
// transform, and each foot's own movement. With no motion or root curves and no human, motion is
// left as the reset made it.
void ComputeClipRootMotion(const ClipMuscleConstant& constant, const ClipTimeInfo& info, const ClipOutput& previous,
                           const ClipOutput& current, RootMotionOutput& motion, bool human)
{
    ResetRootMotionOutput(motion);
    const bool motionCurves = HasMotionCurves(constant);
    const bool rootCurves = HasRootCurves(constant);
    if (!motionCurves && !rootCurves && !human)
        return;
    motion.m_PlanarMotionWeight = 1;

    // R2, R3: the two samples.
    float previousCycle = 0, currentCycle = 0;
    const float previousPhase = PhaseOf(constant, info, info.m_PreviousNormalizedTime, &previousCycle);
    const float currentPhase = PhaseOf(constant, info, info.m_NormalizedTime, &currentCycle);
    if (!constant.m_LoopTime)
        previousCycle = currentCycle = 0;
    xform rootPrevious = ClipSampleX(constant, previous, kRootCurve);
    xform rootCurrent = ClipSampleX(constant, current, kRootCurve);
    xform leftPrevious = IdentityXform(), rightPrevious = IdentityXform(), leftCurrent = IdentityXform(), rightCurrent = IdentityXform();
    if (human)
    {
        leftPrevious = ClipSampleX(constant, previous, kFirstGoalCurve);
        rightPrevious = ClipSampleX(constant, previous, kFirstGoalCurve + 7);
        leftCurrent = ClipSampleX(constant, current, kFirstGoalCurve);
        rightCurrent = ClipSampleX(constant, current, kFirstGoalCurve + 7);
    }

    xform start, stop, x0, x1;
    // Motion curves are used as they are; the root options below apply only when the path has to
    // be taken from the body root.
    if (motionCurves)
    {
        // R4
        start = ClipStartX(constant, kMotionCurve);
        stop = ClipStopX(constant, kMotionCurve);
        x0 = ClipSampleX(constant, previous, kMotionCurve);
        x1 = ClipSampleX(constant, current, kMotionCurve);
    }
    else
    {
        // R5: the root options on start, stop, previous and current.
        start = ClipStartX(constant, kRootCurve);
        stop = ClipStopX(constant, kRootCurve);
        x0 = rootPrevious;
        x1 = rootCurrent;
        xform* all[4] = {&start, &stop, &x0, &x1};
        // Only the heading becomes motion. Any tilt remains in the pose, because rootSeen is
        // measured against x1 below.
        for (xform* x : all)
            x->q = YawOf(x->q);
        if (constant.m_HeightFromFeet && human)
        {
            // Lowers the transform to the lowest foot; feet above it change nothing.
            auto lowest = [](xform& x, const xform& root, const xform& left, const xform& right) {
                x.t.y = std::min({x.t.y, Compose(root, left).t.y, Compose(root, right).t.y});
            };
            lowest(x0, rootPrevious, leftPrevious, rightPrevious);
            lowest(x1, rootCurrent, leftCurrent, rightCurrent);
            lowest(start, constant.m_StartX, constant.m_LeftFootStartX, constant.m_RightFootStartX);
            // The feet at stop are the start feet combined with the loop difference.
            lowest(stop, constant.m_StopX, Compose(constant.m_LeftFootStartX, constant.m_DeltaPose.m_GoalArray[0].m_X),
                   Compose(constant.m_RightFootStartX, constant.m_DeltaPose.m_GoalArray[1].m_X));
        }
        float4 offset = YRotation(constant.m_OrientationOffsetY);
        // Cancels the heading at start, so that start ends up facing exactly the offset angle.
        if (constant.m_KeepOriginalOrientation)
            offset = QuatMul(offset, QuatConjugate(start.q));
        float4 shift{0, constant.m_Level, 0, 0};
        // Puts start at m_Level. With a level of 0.1 and start at height 1.0 the shift is -0.9,
        // and a sample at 1.2 ends at 0.3.
        if (constant.m_KeepOriginalPositionY)
            shift.y -= start.t.y;
        if (constant.m_KeepOriginalPositionXZ)
        {
            shift.x = -start.t.x;
            shift.z = -start.t.z;
        }
        for (xform* x : all)
        {
            x->q = QuatMul(offset, x->q);
            x->t = Add(x->t, shift);
        }
        if (constant.m_LoopBlendOrientation)
            stop.q = x1.q = start.q;
        // With all four heights equal no vertical movement is left in the motion, and it shows in
        // rootSeen, that is in the pose, instead. The same goes for x and z below.
        if (constant.m_LoopBlendPositionY)
            stop.t.y = x1.t.y = x0.t.y = start.t.y;
        if (constant.m_LoopBlendPositionXZ)
        {
            stop.t.x = x1.t.x = x0.t.x = start.t.x;
            stop.t.z = x1.t.z = x0.t.z = start.t.z;
            // Tells IntegrateRootMotion not to correct the feet pivot and to keep the pivot in the
            // middle.
            motion.m_PlanarMotionWeight = 0;
        }
    }

    // R6: the share of the loop's mismatch the current phase carries.
    xform rootSeen = SeenFrom(x1, rootCurrent);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        const xform startSeen = SeenFrom(start, constant.m_StartX);
        const xform stopSeen = SeenFrom(stop, constant.m_StopX);
        // If the root is seen at height 0.95 at start and 1.0 at stop, phase 0.5 lowers it by
        // 0.025 and phase 1 by 0.05, which meets the start again.
        rootSeen.t = Add(rootSeen.t, Scale(Sub(startSeen.t, stopSeen.t), currentPhase));
        const float4 turn = QuatMul(startSeen.q, QuatConjugate(stopSeen.q));
        rootSeen.q = SafeNormalizeQ(QuatMul(SafeNormalizeQ({turn.x * currentPhase, turn.y * currentPhase, turn.z * currentPhase, turn.w}), rootSeen.q));
        if (human)
        {
            // Each foot sample is blended with the phase of its own time, so the foot movement
            // below compares two blended poses.
            leftPrevious = Compose(leftPrevious, WeightX(constant.m_DeltaPose.m_GoalArray[0].m_X, previousPhase));
            rightPrevious = Compose(rightPrevious, WeightX(constant.m_DeltaPose.m_GoalArray[1].m_X, previousPhase));
            leftCurrent = Compose(leftCurrent, WeightX(constant.m_DeltaPose.m_GoalArray[0].m_X, currentPhase));
            rightCurrent = Compose(rightCurrent, WeightX(constant.m_DeltaPose.m_GoalArray[1].m_X, currentPhase));
        }
    }

    // R7
    xform delta = IdentityXform();
    xform reported = x1;
    // Loops crossed since the previous sample are added first. If a loop advances 1 and the
    // samples are 0.9 and then 0.1 one cycle later, 0.1 becomes 1.1 and the step is 0.2, not a
    // jump back of 0.8.
    if (constant.m_LoopTime)
        delta = InverseCompose(x0, ApplyClipCycles(x1, start, stop, currentCycle - previousCycle, info.m_Speed));
    else if (info.m_NormalizedTime != info.m_PreviousNormalizedTime)
        delta = SeenFrom(x0, x1);
    // Uses the total loop count, not the difference, and a fixed speed of 1, so the sign of the
    // cycle alone sets the direction.
    if (info.m_LoopCycleCorrection)
        reported = ApplyClipCycles(x1, start, stop, currentCycle, 1.0f);

    // R8
    if (rootCurves && !motionCurves)
    {
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0;
        // Keeps only the turn about Y. Dividing by w gives the same result for q and -q and leaves
        // w positive; a w near 0 is replaced to avoid a division by zero.
        const float w = std::fabs(delta.q.w) < 1e-6f ? 1e-6f : delta.q.w;
        const float y = constant.m_LoopBlendOrientation ? 0.0f : delta.q.y / w;
        delta.q = SafeNormalizeQ({0, y, 0, 1});
    }

    // R9
    if (constant.m_Mirror != info.m_Mirror && human)
    {
        // Everything the results are built from flips here, before velocities and relative
        // transforms are formed, so they all agree on the side.
        for (xform* x : {&delta, &reported, &x1, &start, &stop, &rootSeen})
            MirrorX(*x);
        // The mirrored body's left foot is the clip's right one.
        std::swap(leftPrevious, rightPrevious);
        std::swap(leftCurrent, rightCurrent);
        for (xform* foot : {&leftPrevious, &rightPrevious, &leftCurrent, &rightCurrent})
        {
            MirrorX(*foot);
            // Half a turn about the foot's own Z axis, on top of the mirroring.
            foot->q = SafeNormalizeQ(QuatMul(foot->q, {0, 0, 1, 0}));
        }
    }

    // R10
    const float length = constant.m_StopTime - constant.m_StartTime;
    const float speed = std::fabs(info.m_Speed);
    // Seconds covered by the step: from 0.2 to 0.3 of a 2 second clip at speed 2 is 0.1. Only the
    // size of the speed counts, so the sign follows the direction of normalized time. Speed 0
    // yields no time and no velocity.
    const float dt = speed == 0 ? 0.0f : (info.m_NormalizedTime - info.m_PreviousNormalizedTime) * length / speed;
    motion.m_DeltaTime = dt;
    if (dt != 0)
    {
        motion.m_Velocity = Scale(delta.t, 1.0f / dt);
        motion.m_Velocity.w = 0;
        motion.m_AngularVelocity = AngularVelocityOf(delta.q, dt);
    }
    motion.m_RootX = rootSeen;
    if (info.m_RelativeToStart)
    {
        // Expressed from start, which therefore becomes the identity itself.
        motion.m_MotionX = InverseCompose(start, reported);
        motion.m_MotionStartX = IdentityXform();
        motion.m_MotionStopX = InverseCompose(start, stop);
    }
    else
    {
        motion.m_MotionX = reported;
        motion.m_MotionStartX = start;
        motion.m_MotionStopX = stop;
    }
    if (dt != 0 && human)
    {
        auto foot = [&](const xform& before, const xform& after, xform& out, float& speedT, float& speedQ) {
            // Movement of the foot seen from where it was, body step included. A foot that slides
            // back relative to the body by as much as the body advances gives the identity and a
            // speed of 0, which is what the pivot and the feet lock take as planted.
            out = InverseCompose(before, Compose(delta, after));
            speedT = Length3(out.t) / dt;
            speedQ = Length3(QuatToHalfTanAngles(out.q)) / dt;
        };
        foot(leftPrevious, leftCurrent, motion.m_PrevLeftFootX, motion.m_LeftFootSpeedT, motion.m_LeftFootSpeedQ);
        foot(rightPrevious, rightCurrent, motion.m_PrevRightFootX, motion.m_RightFootSpeedT, motion.m_RightFootSpeedQ);
    }
}

} // namespace animation
