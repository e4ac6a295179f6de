/*
 * Answers questions about a clip's duration, speed, looping, time range and humanoid content from
 * its curves, events and built muscle constant. The duration, speed and looping queries go through
 * GetRuntimeMuscleClip and give zero or false without a constant, while GetRange merges the
 * constant with the curves and caches the result until InvalidateRange. The constant lives in the
 * clip's own allocator. Animation states hang on an intrusive list, which a hook shared by all
 * clips receives on awake and again before the list is taken apart.
 */
#include "Runtime/Animation/Clip/AnimationClip.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Clip/MuscleCurveNames.h"
#include "Runtime/Animation/AnimationStandIns.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
// Called with the clip on awake and with null on cleanup; while it is null, both steps skip it.
AnimationClip::ClipHook s_ClipHook = nullptr;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}

const TypeRecord* animation::ClassField::FromClassID(int32_t classID)
{
    if (classID == -1)
        return nullptr;
    if (const TypeRecord* type = TypeRegistry::FindTypeByClassID(classID))
        return type;
    // Reached only for an ID the registry does not find; -1 has already been answered with null.
    return TypeRegistry::FindOrCreateTypeByClassID(classID);
}

AnimationClip::AnimationClip(MemLabel label, ObjectCreationMode mode)
    : Motion(label, mode), m_ClipAllocator(label, roduziz::memory::ChainedAllocator::kDefaultBlockSize)
{
}

AnimationClip::~AnimationClip()
{
    // The constant dies with the allocator's blocks.
    ClearMuscleClip();
    DetachStates();
}

void AnimationClip::SetClipHook(ClipHook hook)
{
    s_ClipHook = hook;
}

void AnimationClip::DetachStates()
{
    // The list is a ring with m_States as its sentinel, so the walk ends on returning there, or at
    // null when already detached. The next link is read before the node's own links are cleared.
    // Nodes are unlinked, not freed.
    ClipStateListNode* node = m_States.next;
    while (node != nullptr && node != &m_States)
    {
        ClipStateListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    // Null links make a second call harmless, which matters because both cleanup and the
    // destructor detach.
    m_States.previous = nullptr;
    m_States.next = nullptr;
}

void AnimationClip::CleanupBeforeDestroy()
{
    // The legacy states let go of the clip before its users hear that it goes.
    if (s_ClipHook)
        s_ClipHook(nullptr, m_States);
    DetachStates();
    NotifyUsers(kOnDidDeleteMotion);
    Motion::CleanupBeforeDestroy();
}

void AnimationClip::Awake(int awakeMode)
{
    Motion::Awake(awakeMode);
    NotifyUsers(kOnDidModifyMotion);
    // Cleared before the hook runs, so a GetRange call made from it recomputes from the clip's
    // present data.
    InvalidateRange();
    if (s_ClipHook)
        s_ClipHook(this, m_States);
}

void AnimationClip::SetName(const char* name)
{
    // A copy is taken because the old text is still needed after SetName; setting the same name
    // again notifies nobody.
    const core::string old(GetName(), kMemTempAlloc);
    Motion::SetName(name);
    if (old != GetName())
        NotifyUsers(kOnDidModifyMotion);
}

animation::ClipMuscleConstant* AnimationClip::GetRuntimeMuscleClip() const
{
    // Both pointer and size must be set. GetOrCreateMuscleClip leaves the size alone, so a newly
    // made constant stays hidden from the queries until m_MuscleClipSize is nonzero.
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

animation::ClipMuscleConstant* AnimationClip::GetOrCreateMuscleClip()
{
    // The object is constructed in allocator memory and must never be deleted on its own. If the
    // allocation fails, the result is null.
    if (m_MuscleClip == nullptr)
        if (void* memory = m_ClipAllocator.Allocate(sizeof(animation::ClipMuscleConstant), alignof(animation::ClipMuscleConstant)))
            m_MuscleClip = new (memory) animation::ClipMuscleConstant();
    return m_MuscleClip;
}

void AnimationClip::ClearMuscleClip()
{
    // The pointer is dropped along with its memory, and any constant pointer obtained earlier is
    // invalid after the reset. No destructor runs for the constant.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
}

float AnimationClip::GetAverageDuration() const
{
    const animation::ClipMuscleConstant* constant = GetRuntimeMuscleClip();
    return constant ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    const animation::ClipMuscleConstant* constant = GetRuntimeMuscleClip();
    return constant ? constant->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    const animation::ClipMuscleConstant* constant = GetRuntimeMuscleClip();
    return constant ? Vector3f(constant->m_AverageSpeed.x, constant->m_AverageSpeed.y, constant->m_AverageSpeed.z) : Vector3f();
}

float AnimationClip::GetApparentSpeed() const
{
    const Vector3f v = GetAverageSpeed();
    const double speed = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // Turning raises the result by the square of half the angular speed: a speed of (3, 0, 4) has
    // length 5, and an angular speed of 2 gives turn 1, so the answer is 5 * (1 + 1) = 10.
    const double turn = double(GetAverageAngularSpeed()) * 0.5;
    return float(speed * (1.0 + turn * turn));
}

bool AnimationClip::IsLooping() const
{
    const animation::ClipMuscleConstant* constant = GetRuntimeMuscleClip();
    return constant && constant->m_LoopTime;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::GetAnimationClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

void AnimationClip::InvalidateRange()
{
    // This inverted pair marks the cache as empty.
    m_RangeStart = kInfinity;
    m_RangeStop = -kInfinity;
}

void AnimationClip::GetRange(float& start, float& stop)
{
    if (m_RangeStart != kInfinity || m_RangeStop != -kInfinity)
    {
        start = m_RangeStart;
        stop = m_RangeStop;
        return;
    }
    // Starting from the inverted infinities lets the first time found replace both ends through
    // min and max.
    start = kInfinity;
    stop = -kInfinity;
    const animation::ClipMuscleConstant* constant = GetRuntimeMuscleClip();
    // A legacy clip ignores the constant and takes its range from curves and events alone.
    if (!m_Legacy && constant != nullptr)
    {
        start = constant->m_StartTime;
        stop = constant->m_StopTime;
    }
    // Only the first and last keys are looked at, so this relies on keys being sorted by time.
    // Empty curves contribute nothing.
    auto widen = [&](const auto& curves) {
        for (const auto& element : curves)
            if (element.curve.GetKeyCount() != 0)
            {
                start = std::min(start, element.curve.GetKey(0).time);
                stop = std::max(stop, element.curve.GetKey(element.curve.GetKeyCount() - 1).time);
            }
    };
    widen(m_RotationCurves);
    widen(m_EulerCurves);
    widen(m_PositionCurves);
    widen(m_ScaleCurves);
    widen(m_FloatCurves);
    // An object-reference key holds for one frame.
    for (const PPtrCurve& element : m_PPtrCurves)
        if (!element.curve.empty())
        {
            start = std::min(start, element.curve.front().time);
            // At 10 samples per second, a last key at 1.5 extends the range to 1.6.
            stop = std::max(stop, element.curve.back().time + 1.0f / m_SampleRate);
        }
    if (!m_Events.empty())
    {
        // Events are also taken as sorted by time. An infinite or NaN time is skipped so that it
        // cannot spoil the range.
        if (std::isfinite(m_Events.front().time))
            start = std::min(start, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            stop = std::max(stop, m_Events.back().time);
    }
    // With no time found, the range becomes 0 to 1, which also keeps the empty marker from being
    // cached as a result.
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0;
        stop = 1;
    }
    m_RangeStart = start;
    m_RangeStop = stop;
}

bool AnimationClip::HasHumanoidCurves() const
{
    const TypeRecord* animator = TypeOf<Animator>();
    for (const FloatCurve& element : m_FloatCurves)
        if (element.classID.type == animator &&
            animation::FindMuscleCurveIndex(CRC32::Compute(element.attribute.data(), element.attribute.size())) > animation::kLastRootMuscleCurve)
            return true;
    if (GetRuntimeMuscleClip() == nullptr || animator == nullptr)
        return false;
    // In built bindings the attribute is compared as a muscle index directly, with no name
    // hashing.
    for (const animation::GenericBinding& binding : m_ClipBindingConstant.genericBindings)
        if (binding.typeID == animator->classID && binding.attribute > uint32_t(animation::kLastRootMuscleCurve))
            return true;
    return false;
}

void AnimationClip::EncodeRotationCurves(std::vector<CompressedAnimationCurve>& out) const
{
    out.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& element = m_RotationCurves[i];
        // The tolerance lets rounding noise such as -0.000005 pass, while -0.001 warns. One
        // message covers the whole clip, and the curve is compressed either way.
        if (!warned && element.curve.GetKeyCount() != 0 && element.curve.GetKey(0).time < -0.00001f)
        {
            warned = true;
            DebugLogMessage(FormatString("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as "
                                         "negative time keys are not supported in compressed animation clips!",
                                GetName())
                                .c_str(),
                0, "", 0, kLogModeLog, GetInstanceID());
        }
        out[i].CompressQuatCurve(element.path, element.curve);
    }
}

void AnimationClip::DecodeRotationCurves(const std::vector<CompressedAnimationCurve>& in)
{
    // Replaces the existing rotation curves. Entry i always comes from packed curve i, and a
    // failed one keeps its slot, so later indices do not shift.
    m_RotationCurves.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        QuaternionCurve& element = m_RotationCurves[i];
        if (!in[i].DecompressQuatCurve(element.path, element.curve))
        {
            // Packed parts that disagree give an empty curve rather than a partial one.
            element.curve = ::QuaternionCurve();
            element.path.clear();
        }
    }
}

void AnimationClip::InitializeClass()
{
    // The class and field names are plain strings here, so renaming a field in code does not
    // update them.
    RegisterFieldNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}
