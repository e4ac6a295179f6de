/*
 * Drives the playback of one animation clip: it advances the state's time and blend weight, and
 * fires the clip events passed on the way. UpdateTime moves the running time, maps it into the
 * clip's range, fires events and ends with the fade step, which may stop the state. m_Time runs on
 * unwrapped while m_WrappedTime is the position in the clip, so code that changes one recomputes
 * the other. Jumps in time mark the event cursor to be searched for again. States hang in a
 * circular list whose head belongs to the clip, which is how a changed or vanished clip reaches
 * them.
 */
#include "Runtime/Animation/Legacy/AnimationState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}

AnimationState::AnimationState()
{
    // OnClipChanged walks bare list nodes, and this back pointer is how it gets from a node to its
    // state.
    m_ClipLink.owner = this;
}

AnimationState::~AnimationState()
{
    m_MixingTransforms.clear();
    FreeCurves();
    // The link node is a member of this object, so it must leave the clip's list before the memory
    // goes away.
    UnlinkFromClip();
    m_Clip = nullptr;
}

void AnimationState::LinkToClip()
{
    // Unlinking first keeps a node from sitting in two lists when the state is linked again. It
    // works from the node's own neighbours, so m_Clip may already point to the new clip.
    UnlinkFromClip();
    if (m_Clip == nullptr)
        return;
    ClipStateListNode& head = m_Clip->GetStateList();
    // A head with null links becomes a circle of one, so the insertion below needs no case for an
    // empty list. New states go in just before the head, at the tail.
    if (head.next == nullptr)
        head.next = head.previous = &head;
    m_ClipLink.previous = head.previous;
    m_ClipLink.next = &head;
    head.previous->next = &m_ClipLink;
    head.previous = &m_ClipLink;
}

void AnimationState::UnlinkFromClip()
{
    // A clip that went away has already cut its list's links.
    if (m_ClipLink.next != nullptr && m_ClipLink.previous != nullptr)
    {
        m_ClipLink.previous->next = m_ClipLink.next;
        m_ClipLink.next->previous = m_ClipLink.previous;
    }
    // Null links mark the node as unlinked, which makes a second call do nothing.
    m_ClipLink.previous = nullptr;
    m_ClipLink.next = nullptr;
}

void AnimationState::Init(const char* name, AnimationClip* clip, int32_t wrapMode, bool isClone, double now)
{
    m_Clip = clip;
    SetFlag(kIsClone, isClone);
    if (clip != nullptr)
        clip->GetRange(m_RangeStart, m_RangeStop);
    else
        m_RangeStart = m_RangeStop = 0;
    LinkToClip();
    m_Name = name ? name : "";
    SetFlag(kHasEvents, clip != nullptr && !clip->m_Events.empty());
    m_BlendMode = 0;
    m_Weight = 0;
    m_WrappedTime = 0;
    m_FadeLength = 0;
    m_Time = 0;
    m_EventCursor = -1;
    m_LastUpdateTime = now;
    m_Layer = 0;
    m_Speed = 1;
    m_EffectiveSpeed = 1;
    // Only playback bits are cleared. kOwnsCurves survives, so curves allocated earlier are still
    // freed.
    m_Flags = uint16_t(m_Flags & ~(kFading | kEnabled | kStopWhenFaded | kAutoCleanup | kFadeOutAtEnd | kShouldCleanup | kEventCursorMask));
    SetEventCursorState(kEventCursorFind);
    // Needs the range, time and speed set above, because it derives the wrapped time and the stop
    // time from them.
    SetWrapMode(wrapMode);
    m_WrappedTime = WrapTime(0);
    m_DirtyMask = kRebuildBindings | kResortStates;
}

// Inside the range t comes back unchanged. Outside it, the clamping modes give the nearer end,
// loop and ping-pong fold t back, and other modes return t as it is.
float AnimationState::WrapTime(float start, float stop, int32_t wrapMode, float t)
{
    const bool clamps = wrapMode == kWrapOnce || wrapMode == kWrapClampForever;
    if (t >= stop)
    {
        if (clamps)
            return stop;
    }
    else if (t < start)
    {
        if (clamps)
            return start;
    }
    else
        return t;
    if (wrapMode != kWrapLoop && wrapMode != kWrapPingPong)
        return t;
    const float length = stop - start;
    // An empty range has nowhere to wrap to: its start, not a division by zero.
    if (!(length > 0))
        return start;
    const float b = t - start;
    // With range 1 to 3 and t = 6, b is 5 and the result is 1 + (5 - 2 * 2) = 2. Because floor
    // rounds down, t = 0 also lands inside, at 2. A t equal to stop gives start.
    if (wrapMode == kWrapLoop)
        return start + (b - length * std::floor(b / length));
    // The pattern repeats every two lengths, rising and then falling. With range 0 to 2, t = 3
    // gives 2 - |3 - 0 - 2| = 1, on the way back.
    return start + (length - std::fabs(b - 2 * length * std::floor(b / (2 * length)) - length));
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time));
    // The stop time is the end that playback runs towards, so it depends on the sign of the speed;
    // zero counts as forward. The other modes never reach one.
    if (mode == kWrapDefault || mode == kWrapOnce)
        m_StopTime = m_Speed >= 0 ? m_RangeStop : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0 ? kInfinity : -kInfinity;
}

void AnimationState::SetSpeed(float speed)
{
    m_Speed = speed;
    // Replaces any speed that SyncLayerTime had worked out for the layer.
    m_EffectiveSpeed = speed;
    // A change of sign moves the stop time to the other end of the range.
    SetWrapMode(m_WrapMode);
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(float(time));
    SetEventCursorState(kEventCursorFind);
}

void AnimationState::Stop()
{
    // Asked before the flags and time below are reset, so it sees the state as it was while
    // playing.
    if (IsPlaying() && HasFlag(kAutoCleanup))
        SetFlag(kShouldCleanup, true);
    SetFlag(kEnabled, false);
    m_Time = 0;
    m_WrappedTime = WrapTime(0);
    SetFlag(kFading | kStopWhenFaded, false);
    SetEventCursorState(kEventCursorFind);
}

void AnimationState::SetPlaying(bool playing, double now)
{
    // Restarting the clock only on a real start keeps the idle period out of the next time step,
    // and a repeated call on a playing state loses no elapsed time.
    if (playing && !IsPlaying())
        m_LastUpdateTime = now;
    SetFlag(kEnabled, playing);
}

void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    // Signed weight change per unit of time: from 0.2 to 1 over 0.4 gives 2. Very short lengths,
    // including zero, avoid the division and get a speed that finishes almost at once.
    const float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Fading again towards the same weight never slows a faster fade down.
    const bool keepOld = HasFlag(kFading) && std::fabs(target - m_TargetWeight) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed);
    if (!keepOld)
        m_FadeSpeed = speed;
    // A weight already at its target yields a speed near zero, which might never pass the target.
    // The large value makes the next positive time step pass it and end the fade.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_TargetWeight = target;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kFadeOutAtEnd, false);
}

// Returns true only when the finished fade also stopped the state. With force the fade ends now,
// however far the weight has come.
bool AnimationState::UpdateWeight(bool force, float dt)
{
    m_Weight += m_FadeSpeed * dt;
    const bool passed = m_FadeSpeed > 0 ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
    if (!force && !passed)
        return false;
    m_Weight = m_TargetWeight;
    SetFlag(kFading | kFadeOutAtEnd, false);
    if (!HasFlag(kStopWhenFaded))
        return false;
    // Must be saved before Stop, which rewinds the wrapped time.
    m_WrappedTimeAtStop = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFading(float dt)
{
    bool stopped = false;
    if ((m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce) && !HasFlag(kFadeOutAtEnd))
    {
        // Measures how far time has gone into the closing fade. With stop time 10, fade length 0.5
        // and forward speed, time 9.6 gives 0.1; negative values mean the fade is not due yet.
        const double overshoot = m_Speed >= 0 ? m_Time - (double(m_StopTime) - m_FadeLength) : (double(m_StopTime) + m_FadeLength) - m_Time;
        if (overshoot > 0)
        {
            SetWeightTarget(0, m_FadeLength, true);
            // Set after SetWeightTarget, which clears this flag. It keeps later updates from
            // starting the closing fade again.
            SetFlag(kFadeOutAtEnd, true);
            // A fade length of zero forces the end at once. That clears kFading, so the step below
            // is skipped and this result is returned.
            stopped = UpdateWeight(m_FadeLength == 0, float(overshoot));
        }
    }
    if (HasFlag(kFading))
        return UpdateWeight(false, dt);
    return stopped;
}

// Relies on events sorted by time and on a non-null clip. With events at 1, 2 and 3 and wrapped
// time 2.5, forward picks 3 and backward picks 2; an event exactly at the wrapped time matches
// both ways.
void AnimationState::FindEventCursor(bool forward)
{
    const AnimationClip::Events& events = m_Clip->m_Events;
    const int32_t count = int32_t(events.size());
    int32_t found = -1;
    if (forward)
    {
        for (int32_t i = 0; i < count && found < 0; ++i)
            if (events[size_t(i)].time >= m_WrappedTime)
                found = i;
    }
    else
    {
        for (int32_t i = count - 1; i >= 0 && found < 0; --i)
            if (events[size_t(i)].time <= m_WrappedTime)
                found = i;
    }
    if (found >= 0)
    {
        m_EventCursor = found;
        SetEventCursorState(kEventCursorValid);
    }
    else
        SetEventCursorState(kEventCursorNone);
}

// Fires events from the cursor up to and including target. A false result tells the caller to drop
// the rest of its step, because a handler removed the clip or changed the timing. base is the clip
// time matching timeBase in running time; mirror is for ping-pong halves where the two run in
// opposite directions.
bool AnimationState::FireStateEvents(Animation& component, bool forward, float target, bool mirror, float base, double timeBase)
{
    if (m_Clip == nullptr)
        return true;
    if (GetEventCursorState() == kEventCursorFind)
        FindEventCursor(forward);
    const int32_t step = forward ? 1 : -1;
    while (m_EventCursor >= 0 && m_EventCursor < int32_t(m_Clip->m_Events.size()))
    {
        const int32_t index = m_EventCursor;
        AnimationEvent& event = m_Clip->m_Events[size_t(index)];
        if (forward ? event.time > target : event.time < target)
            return true;
        // These are copied before the handler runs, since it may change the event list or the
        // state.
        const float eventTime = event.time;
        const bool wasBackward = std::signbit(m_EffectiveSpeed);
        const float wrappedBefore = m_WrappedTime;
        m_EventCursor += step;
        AnimationClip::FireEvent(event, component, this, nullptr, nullptr);
        if (m_Clip == nullptr)
            return false;
        // SetTime, Stop and SyncLayerTime put the cursor back into the find state, which is how a
        // change made inside the handler shows here.
        if (GetEventCursorState() != kEventCursorFind)
            continue;
        // A handler changed the state's timing.
        if (std::signbit(m_EffectiveSpeed) == wasBackward || m_WrappedTime != wrappedBefore)
            return false;
        // It reversed the direction: the state stays on this event, which has fired.
        const double offset = mirror ? -(double(eventTime) - base) : double(eventTime) - base;
        // Turns the event's clip time back into running time. In a mirrored half with base 1.5 and
        // timeBase 2.5, an event at 1 gives 2.5 + 0.5 = 3.
        m_Time = timeBase + offset;
        m_WrappedTime = eventTime;
        if (m_EffectiveSpeed == 0)
        {
            m_EventCursor = index;
            SetEventCursorState(kEventCursorHeld);
        }
        else
        {
            // step still holds the old direction, so this is the next event the reversed way:
            // after event 2 going forward, the cursor becomes 1.
            m_EventCursor = index - step;
            SetEventCursorState(kEventCursorValid);
        }
        return false;
    }
    return true;
}

bool AnimationState::UpdateTime(Animation& component, double now)
{
    const float dt = float(now - m_LastUpdateTime);
    m_LastUpdateTime = now;
    const float delta = dt * m_EffectiveSpeed;
    // A state that stands still in time can still fade.
    if (delta == 0)
        return UpdateFading(dt);
    const double oldTime = m_Time;
    m_Time += delta;
    const float oldWrapped = m_WrappedTime;
    float wrapped = oldWrapped + delta;
    const bool events = HasFlag(kHasEvents) && m_Clip != nullptr && !m_Clip->m_Events.empty();
    const bool forward = m_EffectiveSpeed >= 0;
    const float s = m_RangeStart;
    const float e = m_RangeStop;
    switch (m_WrapMode)
    {
        case kWrapDefault:
            if (events)
                FireStateEvents(component, forward, wrapped, false, oldWrapped, oldTime);
            break;
        case kWrapOnce:
        case kWrapClampForever:
            // The stored position is clamped, while the events below get the unclamped time as
            // their target.
            wrapped = std::clamp(float(m_Time), s, e);
            if (events)
                FireStateEvents(component, forward, float(m_Time), false, oldWrapped, oldTime);
            break;
        case kWrapLoop:
            if (wrapped >= e)
            {
                wrapped = WrapTime(float(m_Time));
                // Crossing the end takes two legs. With range 0 to 2, time 1.5 and a step of 1,
                // the first runs to 2 and the second from 0 to 0.5 with time base 2, so an event
                // at 0.25 belongs to time 2.25.
                if (events && FireStateEvents(component, forward, e, false, oldWrapped, oldTime))
                {
                    m_EventCursor = 0;
                    SetEventCursorState(kEventCursorValid);
                    FireStateEvents(component, forward, wrapped, false, s, oldTime + (e - oldWrapped));
                }
            }
            else if (wrapped < s)
            {
                wrapped = WrapTime(float(m_Time));
                if (events && FireStateEvents(component, forward, s, false, oldWrapped, oldTime))
                {
                    // Playing backwards, the second leg enters at the end of the range and so
                    // begins with the last event.
                    m_EventCursor = int32_t(m_Clip->m_Events.size()) - 1;
                    SetEventCursorState(kEventCursorValid);
                    FireStateEvents(component, forward, wrapped, false, e, oldTime - (oldWrapped - s));
                }
            }
            else if (events)
                FireStateEvents(component, forward, wrapped, false, oldWrapped, oldTime);
            break;
        case kWrapPingPong:
        {
            wrapped = WrapTime(float(m_Time));
            const double length = double(e) - s;
            if (!events || !(length > 0))
                break;
            // Numbers the passes over the range. With range 0 to 2, time 1.5 is in pass 0 and time
            // 2.5 in pass 1; different numbers mean the step turned around.
            const double halfBefore = std::floor((oldTime - s) / length);
            const double halfAfter = std::floor((m_Time - s) / length);
            const bool evenAfter = std::fmod(std::fabs(halfAfter), 2.0) == 0;
            // Direction in clip time after the step: even passes follow the sign of the speed, odd
            // ones go against it.
            const bool movingForward = evenAfter == (m_EffectiveSpeed >= 0);
            if (halfBefore == halfAfter)
                FireStateEvents(component, movingForward, wrapped, !evenAfter, oldWrapped, oldTime);
            else if (movingForward)
            {
                // Turned at the start.
                if (FireStateEvents(component, false, s, evenAfter, oldWrapped, oldTime))
                {
                    const AnimationClip::Events& list = m_Clip->m_Events;
                    // An event exactly at the start fired on the leg towards it, so the way back
                    // begins with the next one.
                    m_EventCursor = list.front().time == s ? 1 : 0;
                    SetEventCursorState(kEventCursorValid);
                    FireStateEvents(component, true, wrapped, !evenAfter, s, oldTime + (oldWrapped - s));
                }
            }
            else if (FireStateEvents(component, true, e, evenAfter, oldWrapped, oldTime))
            {
                // Turned at the end: the event exactly there has fired already.
                const AnimationClip::Events& list = m_Clip->m_Events;
                const int32_t count = int32_t(list.size());
                m_EventCursor = list.back().time == e ? count - 2 : count - 1;
                SetEventCursorState(kEventCursorValid);
                FireStateEvents(component, false, wrapped, !evenAfter, e, oldTime + (e - oldWrapped));
            }
            break;
        }
        default:
            DebugLogMessage("Unknown wrapMode", 0, "", 0, kLogModeError);
            break;
    }
    // A different value here was written while events fired, and it wins over the position
    // computed above.
    if (m_WrappedTime == oldWrapped)
        m_WrappedTime = wrapped;
    // Runs last because the closing fade is judged by the new time.
    return UpdateFading(dt);
}

// Brings the playing states of a layer into step by giving them the same weighted mean of
// normalised time and speed. With ranges ending at 2 and 4, equal weights and speed 1, the mean
// speed is 0.375, so the effective speeds are 0.75 and 1.5 and both cycles take equally long.
void AnimationState::SyncLayerTime(Animation& component, int32_t layer)
{
    double speedSum = 0, timeSum = 0, weightSum = 0;
    auto playingOnLayer = [layer](const AnimationState& state) {
        // A state whose range ends at 0 has no normalised time.
        return state.IsPlaying() && state.m_Layer == layer && state.m_RangeStop != 0;
    };
    for (size_t i = 0; i < component.GetStateCount(); ++i)
    {
        const AnimationState& state = component.GetStateAt(i);
        if (!playingOnLayer(state))
            continue;
        const double w = std::max(state.m_Weight, 0.0f);
        const double length = state.m_RangeStop;
        // Uses the set speed, not the effective one, so repeated syncs do not build on their own
        // results.
        speedSum += w * state.m_Speed / length;
        timeSum += w * state.m_Time / length;
        weightSum += w;
    }
    // Without noticeable weight there is no mean to divide out, and the states keep their times.
    if (!(weightSum > 0.0001))
        return;
    for (size_t i = 0; i < component.GetStateCount(); ++i)
    {
        AnimationState& state = component.GetStateAt(i);
        if (!playingOnLayer(state))
            continue;
        const double length = state.m_RangeStop;
        state.m_EffectiveSpeed = float(speedSum / weightSum * length);
        state.m_Time = timeSum / weightSum * length;
        state.m_WrappedTime = state.WrapTime(float(state.m_Time));
        state.SetEventCursorState(kEventCursorFind);
    }
}

bool AnimationState::IsMixingTransform(const Transform& transform) const
{
    // An empty set means no restriction: the state affects every transform.
    if (m_MixingTransforms.empty())
        return true;
    if (m_MixingTransforms.count({ transform.GetInstanceID(), false }) || m_MixingTransforms.count({ transform.GetInstanceID(), true }))
        return true;
    // An ancestor counts only if it was added recursively; the transform itself counts either way.
    for (const Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
        if (m_MixingTransforms.count({ parent->GetInstanceID(), true }))
            return true;
    return false;
}

void AnimationState::AddMixingTransform(const Transform& transform, bool recursive)
{
    m_MixingTransforms.insert({ transform.GetInstanceID(), recursive });
    m_DirtyMask |= kRebuildBindings;
}

// A non-null clip refreshes range and event flag in its states; null means the clip is going away
// and detaches them.
void AnimationState::OnClipChanged(AnimationClip* clip, ClipStateListNode& states)
{
    for (ClipStateListNode* node = states.next; node != nullptr && node != &states;)
    {
        // Saved first, because detaching clears the node's links.
        ClipStateListNode* next = node->next;
        // The cast holds because each node besides the head is the link member of a state.
        AnimationState& state = *static_cast<ClipLink*>(node)->owner;
        if (clip != nullptr)
        {
            clip->GetRange(state.m_RangeStart, state.m_RangeStop);
            state.SetFlag(kHasEvents, !clip->m_Events.empty());
        }
        else
        {
            state.m_Clip = nullptr;
            state.SetFlag(kHasEvents, false);
            node->previous = node->next = nullptr;
        }
        state.m_DirtyMask |= kRebuildBindings;
        node = next;
    }
    if (clip == nullptr)
        states.previous = states.next = nullptr;
}

void AnimationState::AllocateCurves(size_t count)
{
    FreeCurves();
    // The parentheses start the pointers at null, and a count of zero still yields a valid
    // one-element array.
    m_Curves = new CurvePointer[count == 0 ? 1 : count]();
    SetFlag(kOwnsCurves, true);
}

void AnimationState::ShareCurves(CurvePointer* curves)
{
    // Frees an owned array and clears the ownership flag, so the borrowed one is never deleted
    // here. Its owner must keep it alive while this state uses it.
    FreeCurves();
    m_Curves = curves;
}

void AnimationState::FreeCurves()
{
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    SetFlag(kOwnsCurves, false);
}
