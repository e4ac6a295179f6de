// What the in-game menu, the save-slot screen, its flows and the game-event
// popups share: whether an ad may show now, the network, localized and
// formatted texts, callbacks bound by method name, the waiting toast, and the
// game screen's ad hand-over reached by member name (the screen's class lives
// with the front end's game scene).
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/services/ServiceText.h"

namespace Kavrim
{
struct AdController;
struct AppManager;
struct EmuDriver;
struct PopupBase;
struct PopupHost;
struct ToastPopup;

namespace MenuFlow
{
inline constexpr const char* kTextCallback = "System.Action`1[System.String]";
inline constexpr const char* kFlagCallback = "System.Action`1[System.Boolean]";
inline constexpr const char* kIntCallback = "System.Action`1[System.Int32]";
inline constexpr const char* kPlainCallback = "System.Action";
inline constexpr const char* kObjectCallback = "System.Action`1[VororEngine.GameObject]";
// The waiting toast's text, shared by the screens that wait behind one.
inline constexpr const char* kWaitingKey = "menu_waiting";
// The slot time-out the screens give the cloud reconciliation.
inline constexpr float kSlotSyncSeconds = 15.0f;

// The manager; a missing one raises the null-reference error.
AppManager* Manager();
// Ads suppressed, or the app still in its first launches.
bool AdsHeld();
// The reachability monitor's answer; false without a monitor.
bool Online();
AdController* Ads();
ScriptRuntime::String* Localized(const char* key);
// The localized format with {0} set to the number, or to the text.
ScriptRuntime::String* LocalizedFormat(const char* key, int64_t value);
ScriptRuntime::String* LocalizedFormat(const char* key, const std::string& value);
void Log(const std::string& line);
// A delegate of the type bound to the target's method of that many parameters.
ScriptRuntime::DelegateObject* Bind(const char* type, ScriptRuntime::Object* target, const char* method, int params);

// A toast of the localized text with its button row hidden.
ToastPopup* ShowWaitingToast(PopupHost* host, const char* key);
// Closes a live toast with its default cue and forgets it.
void CloseToast(ToastPopup*& toast);

// The scene's first component of the app class (null when none).
VororEngine::Object* FindOfType(const char* className);
EmuDriver* FindEmulator();
// The game screen's members, called when its class has them, logged when not.
void CallGameScreen(PopupHost* host, const char* name);
void CallGameScreen(PopupHost* host, const char* name, bool value);
int32_t GameScreenScore(PopupHost* host);
} // namespace MenuFlow
} // namespace Kavrim
