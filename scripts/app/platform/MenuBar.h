// MenuBar: the in-game menu bar, a pause a mouse or a finger can reach. The
// game screen gives it the ad controller and the driver at start (in link
// play it is hidden: the peer plays on) and makes it answer again as play
// resumes; its press pauses into the pause menu as Escape does. Like the touch
// pad it shows while a finger or the mouse is the input in use (the keys and a
// controller have their own pause), and comes back with the next touch.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI
{
struct Button;
}

namespace Kavrim
{
struct AdController;
struct EmuDriver;

struct MenuBar : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Button* pauseButton;
    AdController* adController;
    EmuDriver* driver;

    // Also shows or hides the button for the input in use at once (a hint
    // asked for as the game starts looks for it).
    void Setup(AdController* ads, EmuDriver* emulator);
    // The bar answers presses again (it stops while its press pauses).
    void Reenable();
    void OnPausePressed();
    void Update() { ShowForInput(); }
    void ShowForInput();
};

void DefineMenuBar(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
