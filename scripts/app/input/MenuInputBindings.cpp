/*
 * Gives the menus their submit, cancel and move actions, binds these to controller controls and
 * keys, and passes them to the UI input module on the same object. OnEnable builds the action set
 * before anything reads it; Update then polls it each frame and turns a cancel press into a back
 * step on the game screen or the title screen. The set lives on the native heap and is held in the
 * component as an integer, so BuildActions and DestroyActions together own its lifetime. Tab is
 * handled apart from the set, by moving the event system's selection through the active panel.
 */
#include "scripts/app/input/MenuInputBindings.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include <vector>
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "shims/InputKit/InputKit.h"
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
    // The arguments run left, right, down, up, which is not the order in which the actions are
    // created above; swapping the last two would turn vertical movement over.
    move = &CreateTwoAxisPlayerAction(*left, *right, *down, *up);
    // Menus read the keyboard and the controller alike.
    SetDevice(&InputKit::ControllerDevice());
}

void MenuInputBindings::OnEnable()
{
    // OnDisable deletes the set, so each enable makes new actions and has to hand them to the
    // module again.
    BuildActions();
    ScriptRuntime::Class* moduleClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(kAppAssembly), kAppNamespace, "UIInputModule");
    auto* module = static_cast<InputKit::UIInputModule*>(
        VororEngine::EventSystems::GameObjectOf(this)->GetComponent(ScriptRuntime::SystemTypeFromClass(moduleClass)));
    // Without a live module the set still exists, so Update goes on answering the cancel action.
    if (!VororEngine::ObjectIsAlive(module)) return;
    MenuActionSet* set = Actions();
    module->SetSubmitAction(*set->submit);
    module->SetCancelAction(*set->cancel);
    module->SetMoveAction(*set->move);
}

namespace
{
// The screen controller of the scene, found where the scenes put it.
template <class T>
T* SceneHub(const char* objectName, const char* className)
{
    auto* go = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::InternString(objectName)));
    if (!VororEngine::ObjectIsAlive(go)) return nullptr;
    ScriptRuntime::Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(kAppAssembly), kAppNamespace, className);
    // T and className must name the same class: the static_cast checks nothing itself and relies
    // on the As against klass.
    auto* hub = static_cast<T*>(ScriptRuntime::As(go->GetComponent(ScriptRuntime::SystemTypeFromClass(klass)), klass));
    return VororEngine::ObjectIsAlive(hub) ? hub : nullptr;
}
} // namespace

// Tab walks the panel in front: the next shown, pressable control in the
// panel's hierarchy, round again after the last, so that the keyboard reaches
// every control whatever the screen's layout.
namespace
{
// Collects the usable controls of the active panel, finds the selected one among them and selects
// its successor. It does nothing when the focus manager, its panel or the event system is not
// alive.
void TabToNextControl()
{
    MenuFocusManager* focus = MenuFocusManager::get_Instance();
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    if (!VororEngine::ObjectIsAlive(focus) || !VororEngine::ObjectIsAlive(focus->activePanel) || !VororEngine::ObjectIsAlive(events)) return;
    ScriptRuntime::Class* selectable = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Selectable");
    ScriptRuntime::Array* all = focus->activePanel->GetComponentsInChildren(VororEngine::TypeOf(selectable), false);
    std::vector<VororEngine::GameObject*> controls;
    for (intptr_t i = 0; all && i < ScriptRuntime::GetArrayLength(all); ++i)
    {
        auto* s = static_cast<VororEngine::UI::Selectable*>(ScriptRuntime::ArrayGetRef(all, i));
        if (VororEngine::ObjectIsAlive(s) && s->CanInteract()) controls.push_back(s->get_gameObject());
    }
    if (controls.empty()) return;
    // Zero stays the answer when the selection is not in the list, so Tab then lands on the first
    // control. With three controls and the last selected, (2 + 1) % 3 gives 0 again; the empty
    // list has returned above, so the modulus is never zero.
    size_t next = 0;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == events->m_Selection) next = (i + 1) % controls.size();
    // Tab is the keyboard's as the arrows are, so the focus frame shows where
    // it went: after a click (a touch) it would otherwise move unseen.
    InputKit::SetActiveDevice(InputKit::DeviceKind::Keyboard);
    events->SetSelection(controls[next]);
}
} // namespace

void MenuInputBindings::Update()
{
    constexpr int32_t kEscapeKeyCode = 27, kTabKeyCode = 9;
    if (EngineCall::Input_GetKeyDownInt(kTabKeyCode)) TabToNextControl();
    MenuActionSet* set = Actions();
    // Escape is also bound to cancel in BuildActions. While the key is down the press is left to
    // the screens, which get the key themselves; otherwise one Escape could go back twice.
    if (!set || !set->cancel->WasPressed() || EngineCall::Input_GetKeyInt(kEscapeKeyCode)) return;
    if (auto* game = SceneHub<StatusPopupManager>(kMenuTargetObjectName, "StatusPopupManager"))
    {
        // The keyboard's Escape is the game screen's own back: the cancel it
        // also makes, up to a few frames after it, is not a second press.
        if (EngineCall::Time_get_frameCount() - game->escapeFrame <= kEscapeEchoFrames) return;
        // With no pause menu and nothing on the stack the game is running, so the press is dropped
        // here and remains the game's. The return below also keeps it from reaching the title
        // screen lookup.
        if (VororEngine::ObjectIsAlive(game->pauseMenu) || game->StackCount() > 0) game->OnBack();
        return;
    }
    if (auto* title = SceneHub<TitleScreen>("TitleScreen", "TitleScreen")) title->OnBack();
}

void MenuInputBindings::BuildActions()
{
    // Any earlier set is deleted first, so a repeated call replaces the set and does not leak it.
    DestroyActions();
    auto* set = new MenuActionSet();
    actions = reinterpret_cast<intptr_t>(set);
    set->submit->AddDefaultBinding(ControlType::Action1);
    set->submit->AddDefaultBinding({Key::Return});
    set->submit->AddDefaultBinding({Key::Space});
    set->cancel->AddDefaultBinding({Key::Escape});
    set->cancel->AddDefaultBinding(ControlType::Action2);
    // Each direction gets three bindings from its row: stick, directional pad and arrow key. A new
    // direction control belongs in this table as a further column with its own AddDefaultBinding
    // in the loop.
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
    // Deleting a null pointer does nothing, and the field is zeroed afterwards, so OnDisable
    // followed by OnDestroy frees the set once.
    delete Actions();
    actions = 0;
}

void DefineMenuInputBindings(ScriptRuntime::ModuleBuilder& m)
{
    // OnEnable looks up UIInputModule by name in this same namespace, so the namespace passed here
    // and the one used there must agree.
    InputKit::DefineUIInputModule(m, kAppNamespace);
    using B = MenuInputBindings;
    m.DefineClass<B>(kAppNamespace, "MenuInputBindings")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("actions", &B::actions, "System.IntPtr", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&B::OnEnable>("OnEnable")
        .Method<&B::Update>("Update")
        .Method<&B::OnDisable>("OnDisable")
        .Method<&B::OnDestroy>("OnDestroy")
        .Method<&B::BuildActions>("BuildActions")
        .Method<&B::DestroyActions>("DestroyActions");
}
} // namespace Kavrim
