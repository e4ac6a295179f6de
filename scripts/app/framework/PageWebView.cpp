#include "scripts/app/framework/PageWebView.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ServiceLayer/WebView.h"

namespace Kavrim
{
namespace
{
void Tell(ScriptRuntime::DelegateObject* callback, ScriptRuntime::String* text)
{
    if (callback) ScriptRuntime::CallDelegate<void, ScriptRuntime::String*>(callback, text);
}
} // namespace

void PageWebView::Init(ScriptRuntime::DelegateObject* messageCallback, bool transparent, ScriptRuntime::DelegateObject* errorCallback,
                       ScriptRuntime::DelegateObject* loadedCallback, bool modernEngine)
{
    onMessage = messageCallback;
    onError = errorCallback;
    onLoaded = loadedCallback;
    if (viewId != 0) webview::Destroy(viewId);
    viewId = webview::Create(Utf8(EngineCall::Object_get_name(get_gameObject())), transparent, modernEngine);
}

void PageWebView::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) { webview::SetMargins(viewId, {left, top, right, bottom}); }
void PageWebView::SetVisibility(bool visible) { webview::SetVisibility(viewId, visible); }
void PageWebView::LoadURL(ScriptRuntime::String* address) { webview::LoadURL(viewId, Utf8(address)); }
void PageWebView::EvaluateJS(ScriptRuntime::String* script) { webview::EvaluateJS(viewId, Utf8(script)); }
bool PageWebView::IsLoading() { return webview::IsLoading(viewId); }
bool PageWebView::DrawsPages() { return webview::DrawsPages(); }
bool PageWebView::CanGoBack() { return webview::CanGoBack(viewId); }
bool PageWebView::CanGoForward() { return webview::CanGoForward(viewId); }
void PageWebView::GoBack() { webview::GoBack(viewId); }
void PageWebView::GoForward() { webview::GoForward(viewId); }
void PageWebView::OnPageMessage(ScriptRuntime::String* text) { Tell(onMessage, text); }
void PageWebView::OnPageError(ScriptRuntime::String* text) { Tell(onError, text); }
void PageWebView::OnPageLoaded(ScriptRuntime::String* text) { Tell(onLoaded, text); }

void PageWebView::OnDestroy()
{
    if (viewId != 0) webview::Destroy(viewId);
    viewId = 0;
}

void DefinePageWebView(ScriptRuntime::ModuleBuilder& m)
{
    using W = PageWebView;
    constexpr const char* kTextAction = "System.Action`1[System.String]";
    m.DefineClass<W>(kAppNamespace, "PageWebView")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("viewId", &W::viewId, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("onMessage", &W::onMessage, kTextAction, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("onError", &W::onError, kTextAction, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("onLoaded", &W::onLoaded, kTextAction, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&W::Init>("Init", {"callback", "transparent", "error", "loaded", "modernEngine"})
        .ParamType(0, kTextAction)
        .ParamType(2, kTextAction)
        .ParamType(3, kTextAction)
        .Method<&W::SetMargins>("SetMargins", {"left", "top", "right", "bottom"})
        .Method<&W::SetVisibility>("SetVisibility", {"visible"})
        .Method<&W::LoadURL>("LoadURL", {"address"})
        .Method<&W::EvaluateJS>("EvaluateJS", {"script"})
        .Method<&W::IsLoading>("IsLoading")
        .Method<&W::CanGoBack>("CanGoBack")
        .Method<&W::CanGoForward>("CanGoForward")
        .Method<&W::GoBack>("GoBack")
        .Method<&W::GoForward>("GoForward")
        .Method<&W::OnPageMessage>(webview::kPageMessageMethod, {"text"})
        .Method<&W::OnPageError>(webview::kPageErrorMethod, {"text"})
        .Method<&W::OnPageLoaded>(webview::kPageLoadedMethod, {"text"})
        .Method<&W::OnDestroy>("OnDestroy");
}
} // namespace Kavrim
