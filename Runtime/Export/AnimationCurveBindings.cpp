// Engine curves owned by script AnimationCurve objects, reclaimed with their
// owners (see OwnedRecords).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"

namespace
{
// One table serves all the bindings here; it is a function static, built on the first call.
Binding::OwnedRecords<AnimationCurve>& OwnedCurves()
{
    static Binding::OwnedRecords<AnimationCurve> curves;
    return curves;
}

// Only time and value are tested; the other members of a key pass through unchecked.
bool ValidKey(const Keyframe& k)
{
    return std::isfinite(k.time) && std::isfinite(k.value);
}

[[noreturn]] void RaiseGetKey()
{
    ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "GetKey");
}
} // namespace

namespace EngineBinding
{
void AnimationCurve_Init(ScriptRuntime::Object* self, ScriptRuntime::Array* keys)
{
    Binding::RaiseIfNull(self);

    const int32_t count = ScriptRuntime::GetArrayLength(keys);
    // The script array is copied as raw bytes, so its elements must have the exact layout of
    // Keyframe.
    std::vector<Keyframe> sorted(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(sorted.data(), ScriptRuntime::ArrayData(keys), size_t(count) * sizeof(Keyframe));
    // Bad keys must go before the sort: a NaN time breaks the ordering std::sort requires. Times
    // 2, NaN, 1 become 2, 1 and then 1, 2.
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(), [](const Keyframe& k) { return !ValidKey(k); }), sorted.end());
    // std::sort is not stable, so keys with equal times may reach AddKey in either order.
    std::sort(sorted.begin(), sorted.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });

    auto* curve = new AnimationCurve(kMemAnimation);
    for (const Keyframe& k : sorted)
        curve->AddKey(k);
    curve->InvalidateCache();
    // Adopt comes last, so the table receives a curve that already has its keys.
    OwnedCurves().Adopt(self, curve);
}

void AnimationCurve_Cleanup(ScriptRuntime::Object* self)
{
    // The field is cleared, so that a second cleanup or a later call cannot reach freed memory.
    if (self != nullptr)
        OwnedCurves().Release(self);
}

float AnimationCurve_Evaluate(ScriptRuntime::Object* self, float time)
{
    return Binding::RecordOrRaise<AnimationCurve>(self).Evaluate(time);
}

int32_t AnimationCurve_get_length(ScriptRuntime::Object* self)
{
    return int32_t(Binding::RecordOrRaise<AnimationCurve>(self).GetKeyCount());
}

void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptRuntime::Object* curve, int32_t index, Keyframe* result)
{
    // A negative index raises before the curve is looked up, even for a null object. With three
    // keys, 0 to 2 pass and 3 raises below.
    if (index < 0)
        RaiseGetKey();
    const AnimationCurve& c = Binding::RecordOrRaise<AnimationCurve>(curve);
    if (size_t(index) >= c.GetKeyCount())
        RaiseGetKey();
    *result = c.GetKey(size_t(index));
}

ScriptRuntime::Array* AnimationCurve_GetKeys(ScriptRuntime::Object* self)
{
    const AnimationCurve& c = Binding::RecordOrRaise<AnimationCurve>(self);
    ScriptRuntime::Class* keyframe =
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Keyframe");
    if (keyframe == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "VororEngine.Keyframe is not loaded");
    ScriptRuntime::Array* keys = ScriptRuntime::NewArray(keyframe, intptr_t(c.GetKeyCount()));
    // GetKey(0) needs at least one key, so an empty curve skips the copy and returns a zero-length
    // array.
    if (c.GetKeyCount() > 0)
        std::memcpy(ScriptRuntime::ArrayData(keys), &c.GetKey(0), c.GetKeyCount() * sizeof(Keyframe));
    return keys;
}
} // namespace EngineBinding
