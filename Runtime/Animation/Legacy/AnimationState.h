#pragma once

// One clip playing inside a legacy Animation component: its time, wrapped
// time, weight and fade, layer and speed. It wraps time by its wrap mode,
// fires the clip's events as time passes and ends itself when a fade-out
// completes. The component owns its states and blends them (Animation.h).

#include <cstdint>
#include <set>
#include <utility>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Core/String.h"

class Animation;
class Transform;

class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kAutoCleanup = 0x8,      // queued clones go when they stop
        kOwnsCurves = 0x10,
        kFadeOutAtEnd = 0x20,    // the end-of-clip fade-out has begun
        kShouldCleanup = 0x40,   // deleted by the component's next update
        kHasEvents = 0x80,
        kIsClone = 0x100,
        kEventCursorMask = 0x600,
        kEventCursorValid = 0,
        kEventCursorFind = 0x200,   // find the cursor again from the wrapped time
        kEventCursorNone = 0x400,   // searched, nothing found
        kEventCursorHeld = 0x600,   // valid, held while the speed is 0
    };
    enum WrapMode
    {
        kWrapDefault = 0,
        kWrapOnce = 1,
        kWrapLoop = 2,
        kWrapPingPong = 4,
        kWrapClampForever = 8,
    };
    // What the component must redo (its dirty flags take the same bits).
    enum DirtyMask
    {
        kRebuildBindings = 1,
        kResortStates = 2,
    };
    // A curve pointer per bound curve of the component, null where the clip has none.
    typedef const void* CurvePointer;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const char* name, AnimationClip* clip, int32_t wrapMode, bool isClone, double now);

    // Wraps `t` into the range (start, stop) by the wrap mode. A range of
    // length 0 gives its start for the wrapping modes.
    static float WrapTime(float start, float stop, int32_t wrapMode, float t);
    float WrapTime(float t) const { return WrapTime(m_RangeStart, m_RangeStop, m_WrapMode, t); }

    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    // Also moves the stop time to the end the state now plays towards.
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }

    // Stops playing (a playing queued clone is then deleted by the next
    // update); the time goes back to 0, the weight stays.
    void Stop();
    // Fades the weight towards `target` over `length` seconds (instant at 0.001 or less).
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    // Advances to `now` (seconds of the time manager's clock); true when the state stopped in this call.
    bool UpdateTime(Animation& component, double now);
    bool UpdateFading(float dt);
    bool UpdateWeight(bool force, float dt);
    // When becoming playing the last update time becomes `now`.
    void SetPlaying(bool playing, double now);
    bool IsPlaying() const { return (m_Flags & kEnabled) != 0; }

    // The layer's playing states share one normalised time, weighted.
    static void SyncLayerTime(Animation& component, int32_t layer);

    // An empty set mixes every transform.
    bool IsMixingTransform(const Transform& transform) const;
    void AddMixingTransform(const Transform& transform, bool recursive);

    // The clip hook: (clip, its states) when the clip changed, (null, its states) when it goes.
    static void OnClipChanged(AnimationClip* clip, ClipStateListNode& states);

    // Sets the unwrapped time and re-wraps it; the next events are found again from there.
    void SetTime(double time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetWrappedTime(float time) { m_WrappedTime = time; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetFadeLength() const { return m_FadeLength; }
    void SetFadeLength(float length) { m_FadeLength = length; }
    float GetStopTime() const { return m_StopTime; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer)
    {
        m_Layer = layer;
        m_DirtyMask |= kResortStates;
    }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    double GetLastUpdateTime() const { return m_LastUpdateTime; }
    void SetLastUpdateTime(double time) { m_LastUpdateTime = time; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeStop() const { return m_RangeStop; }
    float GetWrappedTimeAtStop() const { return m_WrappedTimeAtStop; }
    float GetSavedWeight() const { return m_SavedWeight; }
    void SetSavedWeight(float weight) { m_SavedWeight = weight; }

    uint16_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag); }
    uint16_t GetEventCursorState() const { return uint16_t(m_Flags & kEventCursorMask); }
    void SetEventCursorState(uint16_t state) { m_Flags = uint16_t((m_Flags & ~kEventCursorMask) | (state & kEventCursorMask)); }
    int32_t GetEventCursor() const { return m_EventCursor; }
    int32_t TakeDirtyMask()
    {
        const int32_t mask = m_DirtyMask;
        m_DirtyMask = 0;
        return mask;
    }
    void ClearDirtyMask() { m_DirtyMask = 0; }

    AnimationClip* GetClip() const { return m_Clip; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const char* name) { m_ParentName = name; }

    // The table the component's sampling reads, one entry per bound curve.
    CurvePointer* GetCurves() const { return m_Curves; }
    // Takes a new zeroed table of `count` entries, owned by the state.
    void AllocateCurves(size_t count);
    // A queued clone reads the table of the state it was cloned from.
    void ShareCurves(CurvePointer* curves);
    void FreeCurves();

private:
    bool FireStateEvents(Animation& component, bool forward, float target, bool mirror, float base, double timeBase);
    void FindEventCursor(bool forward);
    void LinkToClip();
    void UnlinkFromClip();

    // A node in the clip's list of its legacy states; `owner` finds the state.
    struct ClipLink : ClipStateListNode
    {
        AnimationState* owner = nullptr;
    };

    CurvePointer* m_Curves = nullptr;
    float m_Weight = 0;
    float m_WrappedTime = 0;
    double m_Time = 0;
    double m_LastUpdateTime = 0;
    int32_t m_Layer = 0;
    float m_Speed = 1;
    float m_EffectiveSpeed = 1;
    float m_StopTime = 0;
    float m_FadeLength = 0;
    float m_TargetWeight = 0;
    uint16_t m_Flags = 0;
    int32_t m_EventCursor = -1;
    int32_t m_DirtyMask = 0;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0;
    float m_WrappedTimeAtStop = 0;
    float m_SavedWeight = 0;
    float m_RangeStart = 0;
    float m_RangeStop = 0;
    AnimationClip* m_Clip = nullptr;
    ClipLink m_ClipLink;
    core::string m_Name;
    core::string m_ParentName;
    std::set<std::pair<int32_t, bool>> m_MixingTransforms;
};
