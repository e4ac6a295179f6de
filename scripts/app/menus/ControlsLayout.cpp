#include "scripts/app/menus/ControlsLayout.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/menus/LayoutControl.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/engine/EngineInput.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
LayoutControl* ControlsLayout::Control(int i)
{
    LayoutControl* const all[7] = {control0, control1, control2, control3, control4, control5, control6};
    if (!all[i]) ScriptRuntime::ThrowNullReference();
    return all[i];
}

void ControlsLayout::SaveLayout()
{
    for (int i = 0; i < 7; ++i) Control(i)->Save();
    VororEngine::PlayerPrefs::SetInt(ScriptRuntime::NewString(kTouchButtonCountKey), padMode == 6 ? 6 : 3);
}

void ControlsLayout::ResetLayout()
{
    for (int i = 0; i < 7; ++i) Control(i)->ResetToHome();
}

void ControlsLayout::ResetSizes()
{
    for (int i = 0; i < 7; ++i) Control(i)->ApplyScale(1.0f);
}

void ControlsLayout::MirrorAll()
{
    for (int i = 0; i < 7; ++i) Control(i)->Flip();
}

void ControlsLayout::RefreshBadges()
{
    for (int i = 0; i < 7; ++i) Control(i)->RefreshBadge();
}

void ControlsLayout::SetPadMode(int32_t mode)
{
    padMode = mode;
    // The upper row exists only on the six-button pad.
    for (int i = 4; i < 7; ++i) EngineCall::GameObject_SetActive(Control(i)->get_gameObject(), mode == 6);
}

void DefineControlsLayout(ScriptRuntime::ModuleBuilder& m)
{
    using C = ControlsLayout;
    m.DefineClass<C>(kAppNamespace, "ControlsLayout")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("overlapping", &C::overlapping)
        .Field("control0", &C::control0, "LayoutControl")
        .Field("control1", &C::control1, "LayoutControl")
        .Field("control2", &C::control2, "LayoutControl")
        .Field("control3", &C::control3, "LayoutControl")
        .Field("control4", &C::control4, "LayoutControl")
        .Field("control5", &C::control5, "LayoutControl")
        .Field("control6", &C::control6, "LayoutControl")
        .Field("padMode", &C::padMode)
        .Method<&C::SaveLayout>("SaveLayout")
        .Method<&C::ResetLayout>("ResetLayout")
        .Method<&C::ResetSizes>("ResetSizes")
        .Method<&C::MirrorAll>("MirrorAll")
        .Method<&C::RefreshBadges>("RefreshBadges")
        .Method<&C::SetPadMode>("SetPadMode", {"mode"});
    m.DefineClass<ControlsLayoutEditor>(kAppNamespace, "ControlsLayoutEditor").Parent<C>();
}
} // namespace Kavrim
