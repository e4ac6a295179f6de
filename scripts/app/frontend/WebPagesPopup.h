// WebPagesPopup offers three of the app's web pages (their addresses come
// from the scene's WebPageScreen) and shows the chosen one in a web frame
// inside the popup, made once from a resource prefab. Offline it shows the
// host's offline dialog, whose retry opens the same page once the connection
// is back.
#pragma once

#include <cstdint>

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Button;
}

namespace Kavrim
{
struct WebPageScreen;

inline constexpr const char* kWebFramePrefabPath = "Prefabs/WebFrame";
inline constexpr const char* kWebFrameContentName = "Content";
inline constexpr const char* kWebFrameLoadingName = "Loading";

struct WebPagesPopup : PopupBase
{
    WebPageScreen* pageController;
    VororEngine::GameObject* webFrame;
    VororEngine::Component* frameContent;
    VororEngine::GameObject* loadingIndicator;
    VororEngine::Component* otherPopupPrefab;
    VororEngine::UI::Button* firstButton;
    VororEngine::UI::Button* secondButton;
    int32_t retryPage; // the page the offline dialog's retry opens

    void Show(ScriptRuntime::String* parameter);
    bool HasFirstPage();
    // Pages 1 to 3; another number opens nothing.
    void OpenPage(int32_t page);
    void ShowOfflineDialog(ScriptRuntime::DelegateObject* retry);
    void RetryPage(bool online);
    void SetBusy(bool busy);
    void ClosePage();
    void OnPageFinished() { SetBusy(false); }
    void OpenOtherPopup();
    void ResetButtons();
    ScriptRuntime::String* PageAddress(int32_t page);
};

void DefineWebPagesPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
