#include "scripts/app/platform/StatusPopupManager.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
void StatusPopupManager::Update()
{
    if (gameStarted || !emuDriver || emuDriver->get_State() != kEmuStarting) return;
    gameStarted = true;
    emuDriver->StartGame();
}

// A driver that never started, or stopped already, has nothing to stop.
void StatusPopupManager::StopDriver()
{
    if (emuDriver && emuDriver->get_State() != kEmuStopped) emuDriver->Stop();
}

void StatusPopupManager::OnApplicationPause(bool paused)
{
    if (!emuDriver) return;
    if (paused)
        emuDriver->SuspendAudio();
    else
        emuDriver->ResumeAudio();
}

void DefineStatusPopupManager(ScriptRuntime::ModuleBuilder& m)
{
    using S = StatusPopupManager;
    m.DefineClass<S>(kAppNamespace, "StatusPopupManager")
        .Parent("UIManager")
        .Field("emuDriver", &S::emuDriver, "EmuDriver")
        .Field("gameStarted", &S::gameStarted, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Update>("Update")
        .Method<&S::OnDestroy>("OnDestroy")
        .Method<&S::OnApplicationQuit>("OnApplicationQuit")
        .Method<&S::OnApplicationPause>("OnApplicationPause", {"paused"});
}
} // namespace Kavrim
