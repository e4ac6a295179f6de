/*
 * Small helpers for the menu code: they find the app's services and scene objects, build localized
 * texts and call the game screen by member name. No state is kept here, so each lookup is done
 * afresh. A missing manager or popup host raises the null-reference error where it is required,
 * while a missing monitor, emulator or game screen gives false, null or 0.
 */
#include "scripts/app/framework/MenuFlowSupport.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"

namespace Kavrim::MenuFlow
{
using ScriptRuntime::String;

AppManager* Manager()
{
    AppManager* manager = AppManager::get_Instance();
    if (!manager) ScriptRuntime::ThrowNullReference();
    return manager;
}

bool AdsHeld()
{
    AppManager* manager = Manager();
    return manager->AdsSuppressed() || manager->IsInAdGracePeriod();
}

bool Online()
{
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    return Alive(monitor) && monitor->IsOnline();
}

// Prefers the controller the manager holds and searches the scene only when that one is absent or
// dead. A null manager is tolerated here, unlike in Manager(), and the result can be null, so
// callers test it.
AdController* Ads()
{
    AppManager* manager = AppManager::get_Instance();
    if (manager && Alive(manager->adController)) return static_cast<AdController*>(manager->adController);
    return static_cast<AdController*>(FindOfType("AdController"));
}

String* Localized(const char* key) { return Localization::Get(ScriptRuntime::NewString(key)); }

// The number goes in as plain digits without grouping: 1500 is inserted as "1500".
String* LocalizedFormat(const char* key, int64_t value) { return LocalizedFormat(key, std::to_string(value)); }

String* LocalizedFormat(const char* key, const std::string& value)
{
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    ScriptRuntime::ArraySetRef(args, 0, Text(value));
    return VororEngine::VororString::Format(Localized(key), args);
}

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

ScriptRuntime::DelegateObject* Bind(const char* type, ScriptRuntime::Object* target, const char* method, int params)
{
    return BoundCallback(type, target, method, params);
}

ToastPopup* ShowWaitingToast(PopupHost* host, const char* key)
{
    if (!host) ScriptRuntime::ThrowNullReference();
    ToastPopup* toast = host->ShowToast(ScriptRuntime::NewString(""), Localized(key), nullptr);
    UiPanel::SetVisible(toast, false);
    return toast;
}

// Takes the pointer by reference so that the caller's own copy is cleared, even when the toast was
// already destroyed. A second call then does nothing.
void CloseToast(ToastPopup*& toast)
{
    if (Alive(toast)) UiScreen::InvokeDefaultCue(toast);
    toast = nullptr;
}

VororEngine::Object* FindOfType(const char* className)
{
    ScriptRuntime::Class* klass = AppClassNamed(className);
    // An unknown class name gives null just as an empty scene does, so a misspelt name looks like
    // a missing object.
    return klass ? VororEngine::ObjectApi::FindObjectOfTypeGeneric(klass) : nullptr;
}

EmuDriver* FindEmulator() { return static_cast<EmuDriver*>(FindOfType("EmuDriver")); }

namespace
{
// Tells three cases apart: a null host raises the error, a screen that is not alive gives null
// silently, and a live screen without the member gives null and a log line. The parameter count is
// part of the match, so it must agree with the arguments the callers pass to CallNamed.
ScriptRuntime::Object* GameScreenWith(PopupHost* host, const char* name, int params)
{
    if (!host) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::Object* screen = host->get_GameScreen();
    if (!Alive(screen)) return nullptr;
    if (HasMember(screen, name, params)) return screen;
    Log(std::string("game screen: no ") + name);
    return nullptr;
}
} // namespace

void CallGameScreen(PopupHost* host, const char* name)
{
    if (ScriptRuntime::Object* screen = GameScreenWith(host, name, 0)) CallNamed<void>(screen, name);
}

void CallGameScreen(PopupHost* host, const char* name, bool value)
{
    if (ScriptRuntime::Object* screen = GameScreenWith(host, name, 1)) CallNamed<void, bool>(screen, name, value);
}

int32_t GameScreenScore(PopupHost* host)
{
    ScriptRuntime::Object* screen = GameScreenWith(host, "GetScore", 0);
    // 0 also stands for no screen or no such member, so callers cannot tell these from a real
    // score of 0.
    return screen ? CallNamed<int32_t>(screen, "GetScore") : 0;
}
} // namespace Kavrim::MenuFlow
