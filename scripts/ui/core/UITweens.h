// Tween records (a colour or a float changing from a start to an end) and the
// player that runs one of them at a time as a coroutine on a host component.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/core/UICore.h"

namespace VororEngine::UI
{
enum ColorTweenChannels : int32_t
{
    kAllChannels = 0,
    kRgbOnly = 1,
    kAlphaOnly = 2
};

struct ColorTween
{
    VororEventTyped* m_Target; // VororEvent<Color>, made by the first listener
    Color m_FromColor;
    Color m_ToColor;
    int32_t m_Channels;
    float m_Seconds;
    bool m_Unscaled;

    Color get_fromColor() { return m_FromColor; }
    void set_fromColor(Color c) { m_FromColor = c; }
    Color get_toColor() { return m_ToColor; }
    void set_toColor(Color c) { m_ToColor = c; }
    int32_t get_channels() { return m_Channels; }
    void set_channels(int32_t c) { m_Channels = c; }
    float get_duration() { return m_Seconds; }
    void set_duration(float s) { m_Seconds = s; }
    bool get_usesUnscaledTime() { return m_Unscaled; }
    void set_usesUnscaledTime(bool u) { m_Unscaled = u; }
    // listener: a VororAction<Color>.
    void AddChangeListener(ScriptRuntime::DelegateObject* listener);
    bool HasTarget() { return m_Target != nullptr; }
    void ApplyProgress(float fraction);
    // The colour at that progress (fraction clamped).
    Color ValueAt(float fraction) const;
};

struct FloatTween
{
    VororEventTyped* m_Target; // VororEvent<float>
    float m_FromValue;
    float m_ToValue;
    float m_Seconds;
    bool m_Unscaled;

    float get_fromValue() { return m_FromValue; }
    void set_fromValue(float v) { m_FromValue = v; }
    float get_toValue() { return m_ToValue; }
    void set_toValue(float v) { m_ToValue = v; }
    float get_duration() { return m_Seconds; }
    void set_duration(float s) { m_Seconds = s; }
    bool get_usesUnscaledTime() { return m_Unscaled; }
    void set_usesUnscaledTime(bool u) { m_Unscaled = u; }
    void AddChangeListener(ScriptRuntime::DelegateObject* listener);
    bool HasTarget() { return m_Target != nullptr; }
    void ApplyProgress(float fraction);
};

// The coroutine of one started tween: a copy of the tween, time so far.
template <class T> struct TweenRoutine : ScriptRuntime::IteratorObject
{
    T m_Tween;
    float m_Elapsed;

    bool MoveNext();
};
using ColorTweenRoutine = TweenRoutine<ColorTween>;
using FloatTweenRoutine = TweenRoutine<FloatTween>;

template <class T> struct TweenPlayer : ScriptRuntime::Object
{
    ScriptBehaviour* m_Host;
    TweenRoutine<T>* m_Routine;

    static TweenPlayer* New();
    void Init(ScriptBehaviour* host) { m_Host = host; }
    void StartTween(T tween);
    void StopTween();
    static TweenRoutine<T>* MakeTweenRoutine(T tween);
};
using ColorTweenPlayer = TweenPlayer<ColorTween>;
using FloatTweenPlayer = TweenPlayer<FloatTween>;

void DefineUITweens(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
