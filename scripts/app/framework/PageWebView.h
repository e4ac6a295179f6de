// PageWebView: the script side of a web view laid over the game view. Each
// component owns one view of the web-view layer (shims/ServiceLayer/WebView), made when it
// is initialised and gone with the component; the page's callbacks come back
// as messages to the component's game object and go to the callbacks given
// at initialisation. Every query answers false while there is no view. While
// the view is visible, the person's pointer, wheel and keys go into the page,
// and its pictures come as a texture the screen draws.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct PageWebView : VororEngine::ScriptBehaviour
{
    int32_t viewId; // 0: no view
    ScriptRuntime::DelegateObject* onMessage; // System.Action<string>, each may be absent
    ScriptRuntime::DelegateObject* onError;
    ScriptRuntime::DelegateObject* onLoaded;
    VororEngine::Object* pageTexture; // Texture2D, the page's newest picture; null before the first
    int64_t pictureSerial;
    int32_t lastPointerX, lastPointerY;
    bool offline; // the last failed load found no network to its page's host

    void Init(ScriptRuntime::DelegateObject* messageCallback, bool transparent, ScriptRuntime::DelegateObject* errorCallback,
              ScriptRuntime::DelegateObject* loadedCallback, bool modernEngine);
    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetVisibility(bool visible);
    void LoadURL(ScriptRuntime::String* address);
    void EvaluateJS(ScriptRuntime::String* script);
    bool IsLoading();
    bool DrawsPages();
    // The page's newest picture; null while there is none.
    VororEngine::Object* PageTexture();
    // Brings the picture up to date from the page.
    void TakePicture();
    // Hands the person's input to a visible page.
    void Update();
    bool CanGoBack();
    bool CanGoForward();
    void GoBack();
    void GoForward();
    // The page's callbacks, delivered by the layer.
    void OnPageMessage(ScriptRuntime::String* text);
    void OnPageError(ScriptRuntime::String* text);
    void OnPageUnreachable(ScriptRuntime::String* text);
    void OnPageLoaded(ScriptRuntime::String* text);
    void OnDestroy();
};

void DefinePageWebView(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
