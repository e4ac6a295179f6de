/*
 * Moves a scroll view's normalized position to a target, one coroutine step at a time. Awake finds
 * the view on the same game object and must come first, because Tween hands that reference to a
 * new iterator. The scroll methods turn their arguments into an axis and a target and start the
 * iterator; from then on MoveNext does the work. Each iterator holds its own progress, so tweens
 * share nothing but the view they write to.
 */
#include "scripts/app/framework/ScrollAnimator.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using VororEngine::UI::ScrollRect;

ScriptRuntime::Class* s_ScrollRect = nullptr;
ScriptRuntime::Class* s_TweenIterator = nullptr;
// Enter fills the two pointers above through this table, so methods that use them call Enter
// first. The nested iterator's name must agree with the class defined under ScrollAnimator at the
// end.
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.UI.dll", "VororEngine.UI", "ScrollRect", &s_ScrollRect},
    {kAppAssembly, kAppNamespace, "ScrollAnimator/TweenIterator", &s_TweenIterator},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

float Position(ScrollRect* view, bool vertical)
{
    return vertical ? view->get_verticalNormalizedPosition() : view->get_horizontalNormalizedPosition();
}

// State 0 is not started, 1 is running and a negative value is finished. Tween fills the view,
// axis, target and duration; from, rate and t are set by the first MoveNext.
struct TweenIterator : ScriptRuntime::IteratorObject
{
    ScrollRect* view;
    bool vertical;
    float from;
    float target;
    float duration;
    float rate;
    float t;

    bool MoveNext()
    {
        if (state < 0) return false;
        // Checked on later steps too, since the view can be destroyed while the tween runs.
        if (!Alive(view)) ScriptRuntime::ThrowNullReference();
        if (state == 0)
        {
            // The start is read at the first step, not when Tween is called, so the move begins
            // where the view stands by then. A duration of 2 gives a rate of 0.5: with frames of
            // 0.5 seconds t becomes 0.25, 0.5, 0.75 and 1, and the fifth call ends the tween.
            from = Position(view, vertical);
            rate = 1.0f / duration;
            t = 0.0f;
            state = 1;
        }
        // Tested before t advances, so the step that reaches 1 still writes its position and the
        // end comes one call later.
        if (t >= 1.0f)
        {
            state = -1;
            current = nullptr;
            return false;
        }
        // A duration of 0 or less arrives at once (a falling t would never end).
        t = duration > 0.0f ? t + rate * EngineCall::Time_get_deltaTime() : 1.0f;
        const float at = VororEngine::Mathf::Lerp(from, target, t);
        if (vertical)
            view->set_verticalNormalizedPosition(at);
        else
            view->set_horizontalNormalizedPosition(at);
        current = nullptr;
        return true;
    }
};
} // namespace

void ScrollAnimator::Awake()
{
    Enter();
    scrollView = static_cast<ScrollRect*>(ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(s_ScrollRect)), s_ScrollRect));
}

ScriptRuntime::Object* ScrollAnimator::Tween(bool vertical, float target, float duration)
{
    Enter();
    auto* it = static_cast<TweenIterator*>(ScriptRuntime::NewObject(s_TweenIterator));
    it->view = scrollView;
    it->vertical = vertical;
    it->target = target;
    it->duration = duration;
    return it;
}

void ScrollAnimator::ScrollHorizontalTo(float target, float duration) { StartCoroutine(Tween(false, target, duration)); }
// The view counts from the bottom, hence the flip: an amount of 0.25 becomes the target 0.75.
void ScrollAnimator::ScrollVerticalFromTop(float amount, float duration) { StartCoroutine(Tween(true, 1.0f - amount, duration)); }

// Each enabled axis at the moment of the call: horizontal 0 is the left edge, vertical 1 the top.
void ScrollAnimator::ScrollEnabledAxes(float horizontal, float vertical, float duration)
{
    // The axis flags are read from the view here, so it must exist before any tween starts.
    if (!Alive(scrollView)) ScriptRuntime::ThrowNullReference();
    if (scrollView->m_ScrollsX) ScrollHorizontalTo(horizontal, duration);
    if (scrollView->m_ScrollsY) StartCoroutine(Tween(true, vertical, duration));
}

void ScrollAnimator::ScrollToStart(float duration) { ScrollEnabledAxes(0.0f, 1.0f, duration); }
void ScrollAnimator::ScrollToMiddle(float duration) { ScrollEnabledAxes(0.5f, 0.5f, duration); }
void ScrollAnimator::ScrollToEnd(float duration) { ScrollEnabledAxes(1.0f, 0.0f, duration); }

void DefineScrollAnimator(ScriptRuntime::ModuleBuilder& m)
{
    using A = ScrollAnimator;
    ScriptRuntime::Class* animator = m.DefineClass<A>(kAppNamespace, "ScrollAnimator")
                                         .Parent<VororEngine::ScriptBehaviour>()
                                         .Field("scrollView", &A::scrollView, "VororEngine.UI.ScrollRect", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
                                         .Method<&A::Awake>("Awake")
                                         .Method<&A::ScrollHorizontalTo>("ScrollHorizontalTo", {"target", "duration"})
                                         .Method<&A::ScrollVerticalFromTop>("ScrollVerticalFromTop", {"amount", "duration"})
                                         .Method<&A::ScrollToStart>("ScrollToStart", {"duration"})
                                         .Method<&A::ScrollToMiddle>("ScrollToMiddle", {"duration"})
                                         .Method<&A::ScrollToEnd>("ScrollToEnd", {"duration"})
                                         .Method<&A::Tween>("Tween", {"vertical", "target", "duration"})
                                         .Get();
    VororEngine::DeclareEnumeratorMethod(animator, "Tween");
    using T = TweenIterator;
    m.DefineClass<T>("", "TweenIterator")
        .NestedIn(animator)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("view", &T::view, "VororEngine.UI.ScrollRect")
        .Field("vertical", &T::vertical)
        .Field("from", &T::from)
        .Field("target", &T::target)
        .Field("duration", &T::duration)
        .Field("rate", &T::rate)
        .Field("t", &T::t)
        .Method<&T::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
