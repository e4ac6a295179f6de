#pragma once

// The animation asset: keyframed curves for the legacy component, the muscle
// constant the animator samples, the binding constant and the events.

#include <vector>

#include "Runtime/Animation/Clip/ClipRecords.h"
#include "Runtime/Animation/Memory/AnimationAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Math/Bounds.h"

class CompressedAnimationCurve;
namespace animation { struct ClipMuscleConstant; }

// Transfer option: a compressed clip's compressed rotation curves are neither
// described nor stored.
enum { kOmitCompressedRotationCurves = 1 << 25 };

// A list node of a legacy animation state playing a clip; the clip holds the
// head of its states' list.
struct ClipStateListNode
{
    ClipStateListNode* previous = nullptr;
    ClipStateListNode* next = nullptr;
};

// What an animator's clip playable hands over for one step of event firing.
struct AnimationClipEventRequest
{
    AnimationClip* clip = nullptr;
    float currentTime = 0;
    float previousTime = 0;
    uint32_t stateInfo[9] = {};
    int32_t clipInstanceID = 0;
    float clipWeight = 0;
    float effectiveSpeed = 1;
    bool fireEventsAtLoopStart = false;
};

class AnimationClip : public Motion
{
    VR_DECLARE_OBJECT_CLASS(AnimationClip, Motion)
public:
    typedef animation::QuaternionCurveElement QuaternionCurve;
    typedef animation::Vector3CurveElement Vector3Curve;
    typedef animation::FloatCurveElement FloatCurve;
    typedef animation::PPtrCurveElement PPtrCurve;
    typedef std::vector<AnimationEvent> Events;

    AnimationClip(MemLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void SetName(const char* name) override;

    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    bool IsHumanMotion() const override { return HasHumanoidCurves(); }
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }

    // The clip itself as the one clip of this motion.
    dynamic_array<PPtr<AnimationClip>> GetAnimationClips();

    // (start, stop), computed once until the next Awake; (0, 1) for a clip with nothing in it.
    void GetRange(float& start, float& stop);
    void InvalidateRange();

    // Null when the clip has no usable constant (none, or a stored size of 0).
    animation::ClipMuscleConstant* GetRuntimeMuscleClip() const;
    bool HasRuntimeMuscleClip() const { return GetRuntimeMuscleClip() != nullptr; }
    // The constant, created with its defaults in the clip's allocator when
    // there is none; null when memory cannot be had.
    animation::ClipMuscleConstant* GetOrCreateMuscleClip();
    // Drops the constant and every block of the clip's allocator.
    void ClearMuscleClip();
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    void SetMuscleClipSize(uint32_t size) { m_MuscleClipSize = size; }
    roduziz::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }

    // True when a float curve or (with a constant) a generic binding of the
    // animator animates a humanoid muscle.
    bool HasHumanoidCurves() const;

    // The compressed form of every rotation curve, and back; encoding logs once
    // when a curve starts before time 0.
    void EncodeRotationCurves(std::vector<CompressedAnimationCurve>& out) const;
    void DecodeRotationCurves(const std::vector<CompressedAnimationCurve>& in);

    // Fires the events one animator step crossed, in firing order.
    void FireAnimationEvents(const AnimationClipEventRequest& request, Voror::Component& component);
    // The walk behind it: visits each event the step from `previous` to
    // `current` crosses (a looping clip passes its events once per loop).
    typedef void (*EventVisitor)(AnimationEvent& event, void* userData);
    static void VisitCrossedEvents(Events& events, float previous, float current, float duration, bool looping, float speed,
        bool fireAtLoopStart, EventVisitor visit, void* userData);
    // Delivers one event to every script behaviour of the component's game
    // object; false when the game object is inactive.
    static bool FireEvent(AnimationEvent& event, Voror::Component& component, void* legacyState, const void* stateInfo,
        const void* clipInfo);

    // The legacy component's hook, told (clip, its states) when a clip changes
    // and (null, its states) when it goes away.
    typedef void (*ClipHook)(AnimationClip* clip, ClipStateListNode& states);
    static void SetClipHook(ClipHook hook);
    ClipStateListNode& GetStateList() { return m_States; }

    static void InitializeClass();

    bool m_Legacy = false;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    float m_SampleRate = 60;
    int32_t m_WrapMode = 0;
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_EulerCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<Vector3Curve> m_ScaleCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;
    Events m_Events;
    animation::AnimationClipBindingConstant m_ClipBindingConstant;
    AABB m_Bounds;

private:
    void DetachStates();
    void DropDamagedMuscleClip();

    roduziz::memory::ChainedAllocator m_ClipAllocator;
    ClipStateListNode m_States;
    animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    float m_RangeStart = 0;
    float m_RangeStop = 0;
};
