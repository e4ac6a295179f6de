/*
 * Plays colour and float tweens, each as a coroutine on a host component. A listener added to a
 * tween creates its event; StartTween then stops the tween in progress and copies the new one into
 * a routine, which the host runs step by step. MoveNext turns the time passed into a fraction, and
 * ApplyProgress sends the value at that fraction to the listeners. The routine holds its own copy
 * of the tween, so later changes to the caller's fields don't reach a running one. DefineUITweens
 * registers the types under the names by which the class references look them up.
 */
#include "scripts/ui/core/UITweens.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
namespace
{
// These names must stay equal to the ones DefineUITweens passes to DefineRoutineAndPlayer, since
// New and MakeTweenRoutine create their objects through these references.
ScriptClassRef s_ColorTweenRoutine(kUiAssembly, kUiNamespace, "ColorTweenRoutine");
ScriptClassRef s_FloatTweenRoutine(kUiAssembly, kUiNamespace, "FloatTweenRoutine");
ScriptClassRef s_ColorTweenPlayer(kUiAssembly, kUiNamespace, "ColorTweenPlayer");
ScriptClassRef s_FloatTweenPlayer(kUiAssembly, kUiNamespace, "FloatTweenPlayer");

// Any type other than ColorTween gets the float class, so a third tween type needs its own branch
// here and in PlayerClass.
template <class T> ScriptClassRef& RoutineClass() { return std::is_same_v<T, ColorTween> ? s_ColorTweenRoutine : s_FloatTweenRoutine; }
template <class T> ScriptClassRef& PlayerClass() { return std::is_same_v<T, ColorTween> ? s_ColorTweenPlayer : s_FloatTweenPlayer; }

// Takes the event pointer by reference so that the event made for the first listener is stored in
// the tween itself. Copies of the tween made afterwards share that event; a copy made before it
// has none.
void AddListener(VororEventTyped*& target, ScriptRuntime::Class* argument, ScriptRuntime::DelegateObject* listener)
{
    if (!target) target = VororEventTyped::New(&argument, 1);
    target->AddListener(listener);
}
} // namespace

void ColorTween::AddChangeListener(ScriptRuntime::DelegateObject* listener) { AddListener(m_Target, EngineClass("Color").Get(), listener); }

// From (0, 0, 0, 1) to (1, 1, 1, 0), fraction 0.25 gives (0.25, 0.25, 0.25, 0.75). With kRgbOnly
// alpha goes back to 1; with kAlphaOnly the result is (0, 0, 0, 0.75).
Color ColorTween::ValueAt(float fraction) const
{
    const float t = Mathf::Clamp01(fraction);
    Color c = m_FromColor + (m_ToColor - m_FromColor) * t;
    // Channels left out take the start colour's values, not those the listener's object has now,
    // so a caller must set m_FromColor properly even for channels that don't change.
    if (m_Channels == kRgbOnly) c.a = m_FromColor.a;
    else if (m_Channels == kAlphaOnly) c.r = m_FromColor.r, c.g = m_FromColor.g, c.b = m_FromColor.b;
    return c;
}

void ColorTween::ApplyProgress(float fraction)
{
    if (m_Target) m_Target->Invoke(ValueAt(fraction));
}

void FloatTween::AddChangeListener(ScriptRuntime::DelegateObject* listener)
{
    AddListener(m_Target, ScriptRuntime::FindCorlibClass("System", "Single"), listener);
}

// From 2 to 10, fraction 0.25 sends 4. Without a listener nothing is computed or sent.
void FloatTween::ApplyProgress(float fraction)
{
    if (m_Target) m_Target->Invoke(Mathf::Lerp(m_FromValue, m_ToValue, fraction));
}

// The state is 0 before the first step, 1 while running and -1 once finished. With a duration of
// 0.5 and frames of 0.2, the steps send fractions 0.4, 0.8 and 1 (1.2 clamped); a fourth call
// sends 1 again and ends. Listeners must therefore accept the end value twice.
template <class T> bool TweenRoutine<T>::MoveNext()
{
    if (state == 0)
    {
        // Without a listener there is nobody to tell, so the routine ends at once instead of
        // running out its duration.
        if (!m_Tween.HasTarget())
        {
            state = -1;
            return false;
        }
        m_Elapsed = 0.0f;
        state = 1;
    }
    if (state != 1) return false;
    const float duration = m_Tween.get_duration();
    // A zero or negative duration fails this test on the first call, which avoids the division and
    // goes straight to the end value.
    if (m_Elapsed < duration)
    {
        // Time is added before the value is sent, so the first value already includes one frame's
        // delta. The time source is read on each step from the routine's own copy.
        m_Elapsed += m_Tween.get_usesUnscaledTime() ? EngineCall::Time_get_unscaledDeltaTime() : EngineCall::Time_get_deltaTime();
        m_Tween.ApplyProgress(Mathf::Clamp01(m_Elapsed / duration));
        current = nullptr; // wait one frame
        return true;
    }
    m_Tween.ApplyProgress(1.0f);
    state = -1;
    return false;
}

template <class T> TweenPlayer<T>* TweenPlayer<T>::New()
{
    return static_cast<TweenPlayer*>(ScriptRuntime::NewObject(PlayerClass<T>().Get()));
}

template <class T> TweenRoutine<T>* TweenPlayer<T>::MakeTweenRoutine(T tween)
{
    auto* r = static_cast<TweenRoutine<T>*>(ScriptRuntime::NewObject(RoutineClass<T>().Get()));
    r->m_Tween = tween;
    return r;
}

// Leaves the listeners at the last value sent; the end value is not applied. A routine that
// finishes by itself doesn't clear m_Routine, so a non-null pointer doesn't prove that a tween is
// still running.
template <class T> void TweenPlayer<T>::StopTween()
{
    if (!m_Routine) return;
    m_Host->StopCoroutineViaEnumerator(m_Routine);
    m_Routine = nullptr;
}

template <class T> void TweenPlayer<T>::StartTween(T tween)
{
    if (!ObjectIsAlive(m_Host))
    {
        LogUiWarning("A tween cannot start: its player has no host component.", nullptr);
        return;
    }
    // Done before the activity test, so an inactive host drops its old tween too and that tween
    // can't overwrite the end value applied below.
    StopTween();
    // On an inactive game object no coroutine is started: listeners get the end value immediately,
    // and m_Routine stays null.
    if (!EngineCall::GameObject_get_activeInHierarchy(m_Host->get_gameObject()))
    {
        tween.ApplyProgress(1.0f);
        return;
    }
    // Stored before the coroutine starts, so a listener that calls StopTween during a step finds
    // the routine to stop.
    m_Routine = MakeTweenRoutine(tween);
    m_Host->StartCoroutine(m_Routine);
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here.
template struct TweenRoutine<ColorTween>;
template struct TweenRoutine<FloatTween>;
template struct TweenPlayer<ColorTween>;
template struct TweenPlayer<FloatTween>;

namespace
{
// Registers one routine and player pair. The tween's type name comes in as a string and must name
// the value type DefineUITweens registers for T. MoveNext is marked as an override so that the
// iterator base's slot leads to the native step.
template <class T> void DefineRoutineAndPlayer(ScriptRuntime::ModuleBuilder& m, const char* routine, const char* player, const char* tween)
{
    using R = TweenRoutine<T>;
    using P = TweenPlayer<T>;
    m.DefineClass<R>(kUiNamespace, routine)
        .Parent("System.Runtime.CompilerServices.IteratorBase")
        .Field("m_Tween", &R::m_Tween, tween, ScriptRuntime::kFieldPrivate)
        .Field("m_Elapsed", &R::m_Elapsed, ScriptRuntime::kFieldPrivate)
        .template Method<&R::MoveNext>("MoveNext").Override();
    m.DefineClass<P>(kUiNamespace, player)
        .Field("m_Host", &P::m_Host, "VororEngine.ScriptBehaviour", ScriptRuntime::kFieldPrivate)
        .Field("m_Routine", &P::m_Routine, ScriptRuntime::kFieldPrivate)
        .template Method<&P::Init>("Init", {"host"})
        .template Method<&P::StartTween>("StartTween", {"tween"})
        .template Method<&P::StopTween>("StopTween");
}
} // namespace

void DefineUITweens(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineEnum<ColorTweenChannels>(kUiNamespace, "ColorTweenChannels")
        .Value("AllChannels", kAllChannels)
        .Value("RgbOnly", kRgbOnly)
        .Value("AlphaOnly", kAlphaOnly);
    // m_Target is a plain VororEventTyped pointer in C++, so its script type is spelled out with
    // the argument that AddChangeListener passes when it makes the event.
    m.DefineValueType<ColorTween>(kUiNamespace, "ColorTween")
        .Field("m_Target", &ColorTween::m_Target, "VororEngine.Events.VororEvent`1[VororEngine.Color]", ScriptRuntime::kFieldPrivate)
        .Field("m_FromColor", &ColorTween::m_FromColor, ScriptRuntime::kFieldPrivate)
        .Field("m_ToColor", &ColorTween::m_ToColor, ScriptRuntime::kFieldPrivate)
        .Field("m_Channels", &ColorTween::m_Channels, ScriptRuntime::kFieldPrivate)
        .Field("m_Seconds", &ColorTween::m_Seconds, ScriptRuntime::kFieldPrivate)
        .Field("m_Unscaled", &ColorTween::m_Unscaled, ScriptRuntime::kFieldPrivate)
        .Method<&ColorTween::get_fromColor>("get_fromColor")
        .Method<&ColorTween::set_fromColor>("set_fromColor", {"value"})
        .Method<&ColorTween::get_toColor>("get_toColor")
        .Method<&ColorTween::set_toColor>("set_toColor", {"value"})
        .Method<&ColorTween::get_channels>("get_channels")
        .Method<&ColorTween::set_channels>("set_channels", {"value"}).ParamType(0, "VororEngine.UI.ColorTweenChannels")
        .Method<&ColorTween::get_duration>("get_duration")
        .Method<&ColorTween::set_duration>("set_duration", {"value"})
        .Method<&ColorTween::get_usesUnscaledTime>("get_usesUnscaledTime")
        .Method<&ColorTween::set_usesUnscaledTime>("set_usesUnscaledTime", {"value"})
        .Method<&ColorTween::HasTarget>("HasTarget")
        .Method<&ColorTween::ApplyProgress>("ApplyProgress", {"fraction"})
        .Method<&ColorTween::AddChangeListener>("AddChangeListener", {"listener"}).ParamType(0, "VororEngine.Events.VororAction`1[VororEngine.Color]");
    m.DefineValueType<FloatTween>(kUiNamespace, "FloatTween")
        .Field("m_Target", &FloatTween::m_Target, "VororEngine.Events.VororEvent`1[System.Single]", ScriptRuntime::kFieldPrivate)
        .Field("m_FromValue", &FloatTween::m_FromValue, ScriptRuntime::kFieldPrivate)
        .Field("m_ToValue", &FloatTween::m_ToValue, ScriptRuntime::kFieldPrivate)
        .Field("m_Seconds", &FloatTween::m_Seconds, ScriptRuntime::kFieldPrivate)
        .Field("m_Unscaled", &FloatTween::m_Unscaled, ScriptRuntime::kFieldPrivate)
        .Method<&FloatTween::get_fromValue>("get_fromValue")
        .Method<&FloatTween::set_fromValue>("set_fromValue", {"value"})
        .Method<&FloatTween::get_toValue>("get_toValue")
        .Method<&FloatTween::set_toValue>("set_toValue", {"value"})
        .Method<&FloatTween::get_duration>("get_duration")
        .Method<&FloatTween::set_duration>("set_duration", {"value"})
        .Method<&FloatTween::get_usesUnscaledTime>("get_usesUnscaledTime")
        .Method<&FloatTween::set_usesUnscaledTime>("set_usesUnscaledTime", {"value"})
        .Method<&FloatTween::HasTarget>("HasTarget")
        .Method<&FloatTween::ApplyProgress>("ApplyProgress", {"fraction"})
        .Method<&FloatTween::AddChangeListener>("AddChangeListener", {"listener"}).ParamType(0, "VororEngine.Events.VororAction`1[System.Single]");
    // Comes after both value types, whose names the routines' m_Tween fields refer to.
    DefineRoutineAndPlayer<ColorTween>(m, "ColorTweenRoutine", "ColorTweenPlayer", "VororEngine.UI.ColorTween");
    DefineRoutineAndPlayer<FloatTween>(m, "FloatTweenRoutine", "FloatTweenPlayer", "VororEngine.UI.FloatTween");
}
} // namespace VororEngine::UI
