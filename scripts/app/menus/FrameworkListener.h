// FrameworkListener: the app's side of the promotions (PromoService is the
// app framework that shows the banner and the carousel of other items). It
// starts the service with the app's settings and answers its six listener
// calls: the banner may always show and every banner click opens the
// carousel; while a carousel page shows, the start-up controller's banner ad
// is hidden, and it comes back (when its own conditions allow) once the
// carousel closes; a page's link opens in the system browser.
//
// The calls are registered under this class's names and under the hook names
// PromoService calls them by.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct PopupHost;
struct PromoConfig;

inline constexpr const char* kFrameworkLanguage = "en";
inline constexpr const char* kFrameworkVersion = "1.5";

struct FrameworkListener : VororEngine::ScriptBehaviour
{
    PopupHost* owner; // its object reference is the start-up controller

    // The settings the framework is started with (this listener, the
    // persistent data folder, the fixed language and version, the app's id).
    PromoConfig* MakeSettings();
    void InitFramework();

    bool AllowShow() { return true; }
    void OnItemEvent(ScriptRuntime::Object* item, int32_t count);
    bool AllowItem() { return true; }
    bool AllowItemFor(ScriptRuntime::Object*) { return AllowItem(); }
    void OnItemShown(ScriptRuntime::Object* item);
    void OpenItem(ScriptRuntime::Object* item);
    void OnPanelClosed();
};

void DefineFrameworkListener(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
