#include "scripts/app/input/MenuInputBindings.h"

#include "scripts/app/AppModule.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/InputKit/UIInputModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using InputKit::ControlType;
using InputKit::Key;

MenuActionSet::MenuActionSet()
{
    submit = &CreatePlayerAction("Submit");
    cancel = &CreatePlayerAction(kMenuCancelAction);
    left = &CreatePlayerAction("MenuLeft");
    right = &CreatePlayerAction("MenuRight");
    up = &CreatePlayerAction("MenuUp");
    down = &CreatePlayerAction("MenuDown");
    move = &CreateTwoAxisPlayerAction(*left, *right, *down, *up);
    // Menus read the keyboard and the controller alike.
    SetDevice(&InputKit::ControllerDevice());
}

void MenuInputBindings::OnEnable()
{
    BuildActions();
    ScriptRuntime::Class* moduleClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(kAppAssembly), kAppNamespace, "UIInputModule");
    auto* module = static_cast<InputKit::UIInputModule*>(
        VororEngine::EventSystems::GameObjectOf(this)->GetComponent(ScriptRuntime::SystemTypeFromClass(moduleClass)));
    if (!VororEngine::ObjectIsAlive(module)) return;
    MenuActionSet* set = Actions();
    module->SetSubmitAction(*set->submit);
    module->SetCancelAction(*set->cancel);
    module->SetMoveAction(*set->move);
}

void MenuInputBindings::BuildActions()
{
    DestroyActions();
    auto* set = new MenuActionSet();
    actions = reinterpret_cast<intptr_t>(set);
    set->submit->AddDefaultBinding(ControlType::Action1);
    set->submit->AddDefaultBinding({Key::Return});
    set->submit->AddDefaultBinding({Key::Space});
    set->cancel->AddDefaultBinding({Key::Escape});
    const struct
    {
        InputKit::PlayerAction* action;
        ControlType stick, dpad;
        Key key;
    } directions[] = {{set->left, ControlType::LeftStickLeft, ControlType::DPadLeft, Key::LeftArrow},
        {set->right, ControlType::LeftStickRight, ControlType::DPadRight, Key::RightArrow},
        {set->up, ControlType::LeftStickUp, ControlType::DPadUp, Key::UpArrow},
        {set->down, ControlType::LeftStickDown, ControlType::DPadDown, Key::DownArrow}};
    for (const auto& d : directions)
    {
        d.action->AddDefaultBinding(d.stick);
        d.action->AddDefaultBinding(d.dpad);
        d.action->AddDefaultBinding({d.key});
    }
}

void MenuInputBindings::DestroyActions()
{
    delete Actions();
    actions = 0;
}

void DefineMenuInputBindings(ScriptRuntime::ModuleBuilder& m)
{
    InputKit::DefineUIInputModule(m, kAppNamespace);
    using B = MenuInputBindings;
    m.DefineClass<B>(kAppNamespace, "MenuInputBindings")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("actions", &B::actions, "System.IntPtr", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&B::OnEnable>("OnEnable")
        .Method<&B::OnDisable>("OnDisable")
        .Method<&B::OnDestroy>("OnDestroy")
        .Method<&B::BuildActions>("BuildActions")
        .Method<&B::DestroyActions>("DestroyActions");
}
} // namespace Kavrim
