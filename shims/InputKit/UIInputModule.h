// The input kit's UI input module: the standalone module whose navigation,
// submit and cancel come from player actions instead of the engine's named
// axes and buttons. It reads input through its own adapter, which answers
// the module's four names from the actions it was given and everything else
// (pointers, touches, other names) from the engine; until an action is given
// its name reads from the engine too.
#pragma once

#include <cstdint>

#include "scripts/ui/eventsystems/InputModules.h"
#include "shims/InputKit/ActionSet.h"

namespace InputKit
{
struct UIInputModule;

struct ActionInputAdapter : VororEngine::EventSystems::InputAdapter
{
    UIInputModule* module;

    float GetAxisRaw(ScriptRuntime::String* axisName);
    bool GetButtonDown(ScriptRuntime::String* buttonName);
};

// An action held by its set's number and its place in the set, so that a
// set destroyed under the module is never read.
struct HeldAction
{
    uint32_t set;
    int32_t index;
};

struct UIInputModule : VororEngine::EventSystems::StandaloneInputModule
{
    HeldAction submit, cancel, move;
    uint32_t polledFrame;

    void Constructor() { StandaloneInputModule::Constructor(); }
    void OnEnable();
    // Reads the devices once a frame and updates the sets of its actions
    // before the event system asks the module anything.
    void Tick();
    // Focus is never lost: with nothing (or a hidden object) selected, the
    // first move or submit selects the panel's default element instead of
    // acting, so a click on empty space never strands the keyboard.
    void HandleFrame();

    void SetSubmitAction(const PlayerAction& action);
    void SetCancelAction(const PlayerAction& action);
    void SetMoveAction(const TwoAxisAction& action);
    const PlayerAction* SubmitAction() const { return Find(submit); }
    const PlayerAction* CancelAction() const { return Find(cancel); }
    const TwoAxisAction* MoveAction() const;

private:
    static const PlayerAction* Find(HeldAction held);
};

void DefineUIInputModule(ScriptRuntime::ModuleBuilder& m, const char* ns);
} // namespace InputKit
