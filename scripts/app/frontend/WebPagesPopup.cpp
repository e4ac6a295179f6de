/*
 * Show prepares the scene's WebPageScreen and a web frame, and keeps both for later calls.
 * OpenPage then either shows the frame and hands the page's address to the controller or, without
 * a connection, remembers the page number and raises the offline dialog, whose retry comes back
 * through RetryPage into OpenPage. The loading indicator goes on once a page has been opened and
 * off through OnPageFinished or ClosePage. The engine objects may be missing, so they are tested
 * with Alive before use.
 */
#include "scripts/app/frontend/WebPagesPopup.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/WebPageScreen.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;
using VororEngine::GameObject;

GameObject* ChildOf(GameObject* go, const char* name) { return Alive(go) ? SceneUtils::FindChild(go, ScriptRuntime::InternString(name)) : nullptr; }

// A missing object is skipped, so callers may pass webFrame or loadingIndicator even when the
// prefab or its child was not found.
void Shown(GameObject* go, bool on)
{
    if (Alive(go)) EngineCall::GameObject_SetActive(go, on);
}
} // namespace

void WebPagesPopup::Show(String* parameter)
{
    PopupBase::Show(parameter);
    // Looked up by class name and kept; a later Show searches again only when the kept controller
    // is no longer alive.
    if (!Alive(pageController)) pageController = static_cast<WebPageScreen*>(MenuFlow::FindOfType("WebPageScreen"));
    if (!Alive(webFrame))
    {
        auto* prefab = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(ScriptRuntime::InternString(kWebFramePrefabPath)));
        if (Alive(prefab))
        {
            webFrame = static_cast<GameObject*>(VororEngine::ObjectGenerics::Instantiate(prefab, AppClassNamed("VororEngine.GameObject")));
            // OpenPage passes the content child's transform to the controller, not the child
            // itself. Without such a child frameContent is left as it was.
            if (GameObject* content = ChildOf(webFrame, kWebFrameContentName))
                frameContent = reinterpret_cast<VororEngine::Component*>(EngineCall::GameObject_get_transform(content));
            loadingIndicator = ChildOf(webFrame, kWebFrameLoadingName);
            Shown(loadingIndicator, false);
        }
    }
    // Stands outside the two blocks above, so the callback is bound to this popup on each Show and
    // not just when the controller is first found.
    if (Alive(pageController)) pageController->set_OnClosed(MenuFlow::Bind(MenuFlow::kPlainCallback, this, "OnPageFinished", 0));
}

// Null stands both for a missing controller and for a page outside 1 to 3; HasFirstPage reads it
// as no page.
String* WebPagesPopup::PageAddress(int32_t page)
{
    if (!Alive(pageController)) return nullptr;
    switch (page)
    {
    case 1: return pageController->GetPageAddressC();
    case 2: return pageController->GetPageAddressD();
    case 3: return pageController->GetPageAddressE();
    default: return nullptr;
    }
}

bool WebPagesPopup::HasFirstPage()
{
    String* first = PageAddress(1);
    return first && ScriptRuntime::GetStringLength(first) > 0;
}

// A monitor that is not alive counts as offline. Online, a page outside 1 to 3 changes nothing on
// screen, but the opening sound below is played on every path.
void WebPagesPopup::OpenPage(int32_t page)
{
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    if (Alive(monitor) && monitor->IsOnline())
    {
        if (Alive(webFrame) && Alive(pageController) && page >= 1 && page <= 3)
        {
            // Done on each opening, since siblings added after the frame was made would otherwise
            // come after it in the order.
            EngineCall::Transform_SetAsLastSibling(EngineCall::GameObject_get_transform(webFrame));
            Shown(webFrame, true);
            // Open is called by its name, so the template list has to spell out its return and
            // parameter types in order.
            CallNamed<void, String*, VororEngine::Component*, bool, bool, bool, ScriptRuntime::DelegateObject*>(
                pageController, "Open", PageAddress(page), frameContent, true, false, false, MenuFlow::Bind(MenuFlow::kPlainCallback, this, "OnPageFinished", 0));
            SetBusy(true);
        }
    }
    else
    {
        // Kept because the retry callback brings only an online flag. Page 2 opened offline stores
        // 2, and a later RetryPage(true) runs OpenPage(2), which takes the address from
        // GetPageAddressD.
        retryPage = page;
        ShowOfflineDialog(MenuFlow::Bind(MenuFlow::kFlagCallback, this, "RetryPage", 1));
    }
    if (Popups::SoundOn(root)) PlayInterfaceSound(kSoundOpened);
}

// Two callbacks are involved: the dialog is given the monitor's own Recheck, while the caller's
// retry waits in monitor->retryCallback. It is stored before the dialog is shown, so it is in
// place when the user answers.
void WebPagesPopup::ShowOfflineDialog(ScriptRuntime::DelegateObject* retry)
{
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    if (!Alive(monitor) || !Alive(root)) return;
    monitor->retryCallback = retry;
    root->ShowOfflineDialog(ScriptRuntime::InternString(""), MenuFlow::Bind(MenuFlow::kPlainCallback, monitor, "Recheck", 0), nullptr, true);
}

// Goes through the whole of OpenPage, so the connection is tested again and a renewed failure
// brings the dialog back with the same page.
void WebPagesPopup::RetryPage(bool online)
{
    if (online) OpenPage(retryPage);
}

void WebPagesPopup::SetBusy(bool busy) { Shown(loadingIndicator, busy); }

// The frame is hidden and not destroyed, so the next OpenPage uses the same instance again.
void WebPagesPopup::ClosePage()
{
    Shown(webFrame, false);
    Shown(loadingIndicator, false);
    if (Popups::SoundOn(root)) PlayInterfaceSound(kSoundClosed);
}

void WebPagesPopup::OpenOtherPopup()
{
    // The root may be gone, so the factory is asked for only behind the Alive test; without a
    // factory or prefab no popup is made.
    PopupSpawner* factory = Alive(root) ? root->GetFactory() : nullptr;
    if (Alive(factory) && Alive(otherPopupPrefab)) factory->CreateFrom(otherPopupPrefab, nullptr);
    if (Popups::SoundOn(root)) PlayInterfaceSound(kSoundOpened);
}

void WebPagesPopup::ResetButtons()
{
    for (VororEngine::UI::Button* button : {firstButton, secondButton})
        if (Alive(button)) button->set_interactable(true);
}

void DefineWebPagesPopup(ScriptRuntime::ModuleBuilder& m)
{
    using W = WebPagesPopup;
    using ScriptRuntime::kFieldPrivate;
    // OnPageFinished and RetryPage are bound by text above, so their names and parameter counts
    // here must stay in step with those MenuFlow::Bind calls. PageAddress is not registered and
    // serves only C++ callers.
    m.DefineClass<W>(kAppNamespace, "WebPagesPopup")
        .Parent<PopupBase>()
        .Field("pageController", &W::pageController, "WebPageScreen", kFieldPrivate)
        .Field("webFrame", &W::webFrame, kFieldPrivate)
        .Field("frameContent", &W::frameContent, kFieldPrivate)
        .Field("loadingIndicator", &W::loadingIndicator, kFieldPrivate)
        .Field("otherPopupPrefab", &W::otherPopupPrefab)
        .Field("firstButton", &W::firstButton, "VororEngine.UI.Button")
        .Field("secondButton", &W::secondButton, "VororEngine.UI.Button")
        .Field("retryPage", &W::retryPage, uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
        .Method<&W::Show>("Show", {"parameter"}).Override()
        .Method<&W::HasFirstPage>("HasFirstPage")
        .Method<&W::OpenPage>("OpenPage", {"page"})
        .Method<&W::ShowOfflineDialog>("ShowOfflineDialog", {"retry"})
        .ParamType(0, "System.Action`1[System.Boolean]")
        .Method<&W::RetryPage>("RetryPage", {"online"})
        .Method<&W::SetBusy>("SetBusy", {"busy"})
        .Method<&W::ClosePage>("ClosePage")
        .Method<&W::OnPageFinished>("OnPageFinished")
        .Method<&W::OpenOtherPopup>("OpenOtherPopup")
        .Method<&W::ResetButtons>("ResetButtons");
}
} // namespace Kavrim
