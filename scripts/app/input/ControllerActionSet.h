// The app's action set for game controllers and keyboards: six face and
// shoulder actions, Start, the menu and mode actions, the four directions
// with their two-axis move action, and pause; its listening callbacks keep
// Escape from ever being bound.
#pragma once

#include "shims/InputKit/ActionSet.h"

namespace Kavrim
{
inline constexpr int32_t kActionSetActions = 14;

class ControllerActionSet : public InputKit::PlayerActionSet
{
public:
    ControllerActionSet();
    // A set whose listen options carry the three shared callbacks.
    static ControllerActionSet* CreateWithListeners();

    static bool OnBindingFound(InputKit::PlayerAction& action, const InputKit::Binding& found);
    static void OnBindingAdded(InputKit::PlayerAction& action, const InputKit::Binding& binding);
    static void OnBindingRejected(InputKit::PlayerAction& action, const InputKit::Binding& binding, InputKit::RejectionReason reason);

    InputKit::PlayerAction* actions[kActionSetActions] = {}; // 1..14 at 0..13
    InputKit::TwoAxisAction* direction = nullptr;
    InputKit::Vector2 Move() const { return direction->Value(); }
    // The action bound to a control type by default (the touch pad's buttons).
    InputKit::PlayerAction* ActionFor(InputKit::ControlType type) const;
};
} // namespace Kavrim
