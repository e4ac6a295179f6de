// StatusPopupManager, the game screen's manager: for now only its hand-off
// with the emulator driver. It starts the game once, on its first Update that
// finds the driver starting; stops the driver when the scene goes away or the
// application quits; suspends the emulator's sound while the application is
// in the background and resumes it on return.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
struct EmuDriver;

struct StatusPopupManager : UIManager
{
    EmuDriver* emuDriver;
    bool gameStarted;

    // The runtime runs a class's own constructor only: the hub's comes through here.
    void Constructor() { UIManager::Constructor(); }
    void Update();
    void OnDestroy() { StopDriver(); }
    void OnApplicationQuit() { StopDriver(); }
    void OnApplicationPause(bool paused);
    void StopDriver();
};

void DefineStatusPopupManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
