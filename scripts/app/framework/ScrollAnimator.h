// ScrollAnimator: moves the scroll view next to it smoothly to the start, the
// middle, the end or any position, linearly over a time on the scaled clock.
// Tweens are not cancelled by new ones: two on the same axis run side by
// side and the one written last in a frame wins.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI
{
struct ScrollRect;
}

namespace Kavrim
{
struct ScrollAnimator : VororEngine::ScriptBehaviour
{
    VororEngine::UI::ScrollRect* scrollView;

    void Awake();
    void ScrollHorizontalTo(float target, float duration);
    // 0 is the top, 1 the bottom.
    void ScrollVerticalFromTop(float amount, float duration);
    void ScrollToStart(float duration);
    void ScrollToMiddle(float duration);
    void ScrollToEnd(float duration);
    ScriptRuntime::Object* Tween(bool vertical, float target, float duration);
    void ScrollEnabledAxes(float horizontal, float vertical, float duration);
};

void DefineScrollAnimator(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
