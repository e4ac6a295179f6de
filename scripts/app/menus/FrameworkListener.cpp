/*
 * Starts the promotion service with settings built from the app's configuration and answers its
 * hooks. The settings carry this object as the listener, so the service's events come back to the
 * methods here, which log them, open an item's link or have the owner's menu screen hide and show
 * its banner. InitFramework ties the first half together: configuration is loaded, settings are
 * filled, then the service starts.
 */
#include "scripts/app/menus/FrameworkListener.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/PromoManifest.h"
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/menus/WebServicePanels.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// The hooks receive plain objects, so the class is checked here. The result is null for something
// that is not a PromoItem, and callers have to test it.
PromoItem* ItemOf(ScriptRuntime::Object* item) { return static_cast<PromoItem*>(ScriptRuntime::As(item, AppClassNamed("PromoItem"))); }
// An object of another class gives an empty name, so a log line never stops a hook.
std::string NameOf(ScriptRuntime::Object* item)
{
    PromoItem* promo = ItemOf(item);
    return promo ? Utf8(promo->id) : std::string();
}
// Turns the UTF-8 line into a script string, which is what the log takes.
void Note(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// The start-up controller's banner calls; nothing without an owner or controller.
void TellController(PopupHost* owner, const char* name)
{
    // The owner may have been destroyed while the service was still running, so it is tested on
    // every call and not remembered.
    if (!Alive(owner)) return;
    ScriptRuntime::Object* controller = owner->get_MenuScreen();
    // The method is looked up by name with no parameters before it is called, so a menu screen
    // that does not have it is passed over instead of failing the call.
    if (HasMember(controller, name, 0)) CallNamed<void>(controller, name);
}
} // namespace

PromoConfig* FrameworkListener::MakeSettings()
{
    // The static fields of AppConfig are set up first, because loaded and appIdentifier are read
    // right after. Load then runs only if nothing has loaded the configuration yet.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    if (!AppConfig::loaded) AppConfig::Load();
    auto* settings = static_cast<PromoConfig*>(ScriptRuntime::NewObject(AppClassNamed("PromoConfig")));
    settings->listener = this;
    settings->dataPath = EngineCall::Application_get_persistentDataPath();
    settings->language = Text(kFrameworkLanguage);
    settings->appVersion = Text(kFrameworkVersion);
    // A configuration without an identifier gives the empty text, so the service and the log line
    // in InitFramework do not get null.
    settings->appKey = AppConfig::appIdentifier ? AppConfig::appIdentifier : Text("");
    settings->useAltManifestUrl = false;
    settings->debugLog = true;
    return settings;
}

void FrameworkListener::InitFramework()
{
    PromoConfig* settings = MakeSettings();
    Note("framework: starting for " + Utf8(settings->appKey));
    PromoService::Initialize(settings);
}

// Only logs: an item with id "a1" and count 3 writes "framework: item a1 event 3".
void FrameworkListener::OnItemEvent(ScriptRuntime::Object* item, int32_t count) { Note("framework: item " + NameOf(item) + " event " + std::to_string(count)); }

// Hides the menu's banner while the item is up. OnPanelClosed is the counterpart that brings it
// back, so a change to one needs the other.
void FrameworkListener::OnItemShown(ScriptRuntime::Object* item)
{
    Note("framework: item shown " + NameOf(item));
    TellController(owner, "HideBanner");
}

void FrameworkListener::OpenItem(ScriptRuntime::Object* item)
{
    Note("framework: open item " + NameOf(item));
    PromoItem* promo = ItemOf(item);
    // An item without a link hands the empty text on; the opener drops it.
    UrlOpener::OpenUrl(promo && promo->clickUrl ? promo->clickUrl : Text(""));
}

void FrameworkListener::OnPanelClosed() { TellController(owner, "ShowBanner"); }

void DefineFrameworkListener(ScriptRuntime::ModuleBuilder& m)
{
    using F = FrameworkListener;
    // Several methods are registered twice, under their own name and under the service's hook
    // name, so both reach the same code. OnBannerClicked goes to AllowItemFor instead of AllowItem
    // because that hook passes an item. Each ParamType belongs to the Method just before it, so
    // keep the pairs together when adding or moving entries.
    m.DefineClass<F>(kAppNamespace, "FrameworkListener")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("owner", &F::owner, "PopupHost")
        .Method<&F::MakeSettings>("MakeSettings")
        .Method<&F::InitFramework>("InitFramework")
        .Method<&F::AllowShow>("AllowShow")
        .Method<&F::OnItemEvent>("OnItemEvent", {"item", "count"})
        .ParamType(0, "System.Object")
        .Method<&F::AllowItem>("AllowItem")
        .Method<&F::OnItemShown>("OnItemShown", {"item"})
        .ParamType(0, "System.Object")
        .Method<&F::OpenItem>("OpenItem", {"item"})
        .ParamType(0, "System.Object")
        .Method<&F::OnPanelClosed>("OnPanelClosed")
        // The promotion service's hook names of the same calls.
        .Method<&F::AllowShow>("CanShowBanner")
        .Method<&F::OnItemEvent>("OnBannerShown", {"item", "count"})
        .ParamType(0, "System.Object")
        .Method<&F::AllowItemFor>("OnBannerClicked", {"item"})
        .ParamType(0, "System.Object")
        .Method<&F::OnItemShown>("OnPageShown", {"item"})
        .ParamType(0, "System.Object")
        .Method<&F::OpenItem>("OnPageClicked", {"item"})
        .ParamType(0, "System.Object")
        .Method<&F::OnPanelClosed>("OnCarouselClosed");
}
} // namespace Kavrim
