/*
 * Keeps the pause button in step with the input device in use and turns its press into the pause
 * menu. Setup stores its two arguments, then enables the button and settles its visibility at
 * once; Update repeats the device check afterwards. A press goes first to the menu hint, if one is
 * waiting, and otherwise counts only while the game runs. A press that is taken leaves the button
 * unresponsive until Reenable.
 */
#include "scripts/app/platform/MenuBar.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/services/AdController.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/widgets/Toggles.h"
#include "shims/InputKit/InputKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
void MenuBar::Setup(AdController* ads, EmuDriver* emulator)
{
    adController = ads;
    driver = emulator;
    Reenable();
    ShowForInput();
}

void MenuBar::Reenable()
{
    if (Alive(pauseButton)) pauseButton->set_interactable(true);
}

// Only running play pauses, or play the menu bar's hint holds (the button is
// what the hint points at); the bar then waits for the resume, so that a
// second tap on the way into the menu does not close it again.
void MenuBar::OnPausePressed()
{
    if (!Alive(driver)) return;
    auto* screen = static_cast<StatusPopupManager*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("StatusPopupManager")));
    if (!Alive(screen)) return;
    // True means that call has already closed the hint and asked for the pause menu; asking again
    // here could queue a second pause for after the resume.
    if (screen->PauseAskedByTheMenuHint())
    {
        if (Alive(pauseButton)) pauseButton->set_interactable(false);
        return;
    }
    // In other states the press is dropped and the button stays interactable.
    if (driver->get_State() != kEmuRunning) return;
    if (Alive(pauseButton)) pauseButton->set_interactable(false);
    screen->OpenPauseMenu();
}

void MenuBar::ShowForInput()
{
    if (!Alive(pauseButton)) return;
    const std::string& device = InputKit::ActiveDeviceName();
    // The null device counts as touch too, so the button also shows while that one is reported.
    const bool touch = device == InputKit::kTouchDeviceName || device == InputKit::kNullDeviceName;
    VororEngine::GameObject* button = pauseButton->get_gameObject();
    // This runs from Update, so SetActive is called only when the state changes.
    if (EngineCall::GameObject_get_activeSelf(button) != touch) EngineCall::GameObject_SetActive(button, touch);
}

void DefineMenuBar(ScriptRuntime::ModuleBuilder& m)
{
    using B = MenuBar;
    m.DefineClass<B>(kAppNamespace, "MenuBar")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("pauseButton", &B::pauseButton, "VororEngine.UI.Button")
        .Field("adController", &B::adController, "AdController")
        .Field("driver", &B::driver, "EmuDriver")
        .Method<&B::Setup>("Setup", {"ads", "emulator"})
        .Method<&B::Reenable>("Reenable")
        .Method<&B::OnPausePressed>("OnPausePressed")
        .Method<&B::Update>("Update")
        .Method<&B::ShowForInput>("ShowForInput");
}
} // namespace Kavrim
