/*
 * Builds the set of player actions from two parallel tables, one of names and one of default
 * bindings, and offers a lookup from a control type back to its action. CreateWithListeners adds
 * the listening callbacks, which are made once and shared by the sets it creates. During remapping
 * OnBindingFound decides whether an input is taken, and the other two callbacks only log the
 * outcome.
 */
#include "scripts/app/input/ControllerActionSet.h"

#include <memory>
#include <string>

#include "scripts/app/platform/VelmoraDebug.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
namespace
{
using InputKit::Binding;
using InputKit::ControlType;

// The position in this table is the action's index in actions and its row in kDefaults, so the
// three must keep the same order.
const char* const kActionNames[kActionSetActions] = {
    "ButtonA", "ButtonB", "ButtonC", "ButtonX", "ButtonY", "ButtonZ", "Start", "Menu", "Mode", "Left", "Right", "Up", "Down", "Pause"};

// Each action's default control and key (none where 0).
struct DefaultBinding
{
    ControlType control;
    int32_t key;
};
// Row 8 (Mode) has key 0 and so gets a control only; row 13 (Pause) has ControlType::None and so
// gets the key 'p' only.
const DefaultBinding kDefaults[kActionSetActions] = {
    {ControlType::Action3, 'a'}, {ControlType::Action1, 's'}, {ControlType::Action2, 'd'},
    {ControlType::LeftBumper, 'q'}, {ControlType::RightBumper, 'w'}, {ControlType::LeftTrigger, 'e'},
    {ControlType::Command, InputKit::kKeyReturn}, {ControlType::RightTrigger, 'm'}, {ControlType::Action4, 0},
    {ControlType::DPadLeft, InputKit::kKeyLeft}, {ControlType::DPadRight, InputKit::kKeyRight},
    {ControlType::DPadUp, InputKit::kKeyUp}, {ControlType::DPadDown, InputKit::kKeyDown}, {ControlType::None, 'p'}};

struct SharedCallbacks
{
    std::shared_ptr<InputKit::BindingFound> found;
    std::shared_ptr<InputKit::BindingAdded> added;
    std::shared_ptr<InputKit::BindingRejected> rejected;
};
// The function's static is built on the first call, so it does not depend on the order in which
// other globals are set up.
SharedCallbacks& Callbacks()
{
    static SharedCallbacks callbacks;
    return callbacks;
}

void Debug(const std::string& line) { VelmoraDebug::Log(ScriptRuntime::NewString(line.c_str())); }
} // namespace

ControllerActionSet::ControllerActionSet()
{
    // Created in order 1..13, then the two-axis action, then 14.
    for (int i = 0; i < kActionSetActions - 1; ++i) actions[i] = &CreatePlayerAction(kActionNames[i]);
    // Dereferences actions 9 to 12, so it must follow the loop above. The order is left, right,
    // down, up, which puts index 12 before 11, unlike the table.
    direction = &CreateTwoAxisPlayerAction(*actions[9], *actions[10], *actions[12], *actions[11]);
    actions[13] = &CreatePlayerAction(kActionNames[13]);
    for (int i = 0; i < kActionSetActions; ++i)
    {
        if (kDefaults[i].control != ControlType::None) actions[i]->AddBinding(Binding::Of(kDefaults[i].control));
        if (kDefaults[i].key) actions[i]->AddBinding(Binding::Key(kDefaults[i].key));
    }
}

// Searches the default table and not the live bindings, so remapping does not change the answer.
// Action1, for example, is found in row 1 and gives ButtonB.
InputKit::PlayerAction* ControllerActionSet::ActionFor(ControlType type) const
{
    for (int i = 0; i < kActionSetActions; ++i)
        if (kDefaults[i].control == type) return actions[i];
    return nullptr;
}

// The set is allocated with new and handed over as a plain pointer; nothing here keeps or deletes
// it.
ControllerActionSet* ControllerActionSet::CreateWithListeners()
{
    Debug("controller action set created");
    SharedCallbacks& c = Callbacks();
    if (!c.found) c.found = std::make_shared<InputKit::BindingFound>(&OnBindingFound);
    if (!c.added) c.added = std::make_shared<InputKit::BindingAdded>(&OnBindingAdded);
    if (!c.rejected) c.rejected = std::make_shared<InputKit::BindingRejected>(&OnBindingRejected);
    auto* set = new ControllerActionSet();
    // The found callback is a single slot, while the added and rejected ones are lists that are
    // appended to.
    set->listenOptions.onBindingFound = c.found;
    set->listenOptions.onBindingAdded.push_back(c.added);
    set->listenOptions.onBindingRejected.push_back(c.rejected);
    return set;
}

bool ControllerActionSet::OnBindingFound(InputKit::PlayerAction& action, const Binding& found)
{
    // Escape cancels the remapping and is never bound.
    if (found == Binding::Key(InputKit::kKeyEscape))
    {
        // Ends the listening as well as refusing the key; returning false alone would not make
        // this call.
        action.StopListeningForBinding();
        return false;
    }
    return true;
}

void ControllerActionSet::OnBindingAdded(InputKit::PlayerAction&, const Binding& binding)
{
    Debug("binding added: " + binding.Name() + " on " + binding.DeviceName());
}

void ControllerActionSet::OnBindingRejected(InputKit::PlayerAction&, const Binding&, InputKit::RejectionReason reason)
{
    Debug(std::string("binding rejected: ") + InputKit::NameOf(reason));
}
} // namespace Kavrim
