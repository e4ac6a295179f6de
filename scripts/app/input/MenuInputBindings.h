// MenuInputBindings: the menus' actions (submit, cancel, the four
// directions and their two-axis move) with their controller controls and
// keys, handed to the input kit's UI input module on the same object so that
// menus work from a controller or the keyboard as well as by touch.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "shims/InputKit/ActionSet.h"

namespace Kavrim
{
// The cancel action's name is the engine's back button, which the title
// screen asks for by name.
inline constexpr const char* kMenuCancelAction = "Cancel";

class MenuActionSet : public InputKit::PlayerActionSet
{
public:
    MenuActionSet();
    InputKit::PlayerAction *submit, *cancel, *left, *right, *up, *down;
    InputKit::TwoAxisAction* move;
};

struct MenuInputBindings : VororEngine::ScriptBehaviour
{
    intptr_t actions; // MenuActionSet*, owned

    void OnEnable();
    // The controller's east button goes back in the menus as Escape does
    // (the keys reach the screens themselves); over a running game it stays
    // the game's button.
    void Update();
    void OnDisable() { DestroyActions(); }
    void OnDestroy() { DestroyActions(); }
    void BuildActions();
    void DestroyActions();
    MenuActionSet* Actions() const { return reinterpret_cast<MenuActionSet*>(actions); }
};

void DefineMenuInputBindings(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
