// Engine curves owned by script AnimationCurve objects. The script runtime
// runs no finalizers, so curves whose script object has been collected are
// reclaimed here, by a sweep over weak handles as the set of curves grows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"

namespace
{
struct OwnedCurve
{
    uint32_t owner; // weak handle of the script object
    AnimationCurve* curve;
};

// The curves still owned at exit go with the process; their handles went with the runtime.
struct OwnedCurveList
{
    std::vector<OwnedCurve> curves;
    ~OwnedCurveList()
    {
        for (OwnedCurve& e : curves)
            delete e.curve;
    }
};

std::vector<OwnedCurve>& OwnedCurves()
{
    static OwnedCurveList list;
    return list.curves;
}
size_t g_SweepAt = 64;

void FreeOwned(OwnedCurve& entry)
{
    delete entry.curve;
    ScriptRuntime::FreeGCHandle(entry.owner);
}

void SweepCollectedOwners()
{
    std::vector<OwnedCurve>& curves = OwnedCurves();
    auto alive = std::partition(curves.begin(), curves.end(),
                                [](const OwnedCurve& e) { return ScriptRuntime::GetGCHandleTarget(e.owner) != nullptr; });
    std::for_each(alive, curves.end(), FreeOwned);
    curves.erase(alive, curves.end());
    g_SweepAt = std::max<size_t>(64, curves.size() * 2);
}

void*& CurveSlot(ScriptRuntime::Object* self)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize);
}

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
    if (OwnedCurves().size() >= g_SweepAt)
        SweepCollectedOwners();

    const int32_t count = ScriptRuntime::GetArrayLength(keys);
    std::vector<Keyframe> sorted(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(sorted.data(), ScriptRuntime::ArrayData(keys), size_t(count) * sizeof(Keyframe));
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(), [](const Keyframe& k) { return !ValidKey(k); }), sorted.end());
    std::sort(sorted.begin(), sorted.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });

    auto* curve = new AnimationCurve(kMemAnimation);
    for (const Keyframe& k : sorted)
        curve->AddKey(k);
    curve->InvalidateCache();
    CurveSlot(self) = curve;
    OwnedCurves().push_back({ScriptRuntime::NewGCHandle(self, ScriptRuntime::kHandleWeak), curve});
}

void AnimationCurve_Cleanup(ScriptRuntime::Object* self)
{
    if (self == nullptr || CurveSlot(self) == nullptr)
        return;
    std::vector<OwnedCurve>& curves = OwnedCurves();
    auto it = std::find_if(curves.begin(), curves.end(), [&](const OwnedCurve& e) { return e.curve == CurveSlot(self); });
    if (it != curves.end())
    {
        FreeOwned(*it);
        curves.erase(it);
    }
    // Cleared so that a second cleanup or a later call cannot reach freed memory.
    CurveSlot(self) = nullptr;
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
    if (c.GetKeyCount() > 0)
        std::memcpy(ScriptRuntime::ArrayData(keys), &c.GetKey(0), c.GetKeyCount() * sizeof(Keyframe));
    return keys;
}
} // namespace EngineBinding
