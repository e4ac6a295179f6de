/*
 * Ties one script component to one page view of the web-view layer, named by viewId, where 0
 * stands for no view. Init has to run first: it stores the three callbacks and creates the view
 * that the other calls address. Each frame Update copies the newest picture of a visible page into
 * pageTexture, then sends pointer, buttons, wheel and keys the other way. Page events arrive
 * through the OnPage methods and leave through the stored callbacks. OnDestroy gives up both the
 * view and the texture.
 */
#include "scripts/app/framework/PageWebView.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/PageEngine/PageEngine.h"
#include "shims/ServiceLayer/WebView.h"

namespace Kavrim
{
namespace
{
// The one way out to the script callbacks. Any of them may have been given as null to Init, and an
// event without a listener is dropped here.
void Tell(ScriptRuntime::DelegateObject* callback, ScriptRuntime::String* text)
{
    if (callback) ScriptRuntime::CallDelegate<void, ScriptRuntime::String*>(callback, text);
}

constexpr int32_t kFormatRGBA32 = 4;
constexpr int32_t kWrapClamp = 1;
// The engine's key codes and the X keysyms the page takes for them.
struct KeyMap
{
    // Doubles as the index for the engine's key-down and key-up queries in SendKey.
    int32_t code;
    uint32_t keysym;
};
// Holds just the keys outside a-z and 0-9, which Update walks in loops of their own. A key listed
// here as well as covered by a loop would reach the page twice.
constexpr KeyMap kPageKeys[] = {
    {8, 0xff08},   {9, 0xff09},   {13, 0xff0d},  {127, 0xffff}, {273, 0xff52}, {274, 0xff54}, {275, 0xff53},
    {276, 0xff51}, {278, 0xff50}, {279, 0xff57}, {280, 0xff55}, {281, 0xff56}, {32, ' '},    {39, '\''},
    {44, ','},     {45, '-'},     {46, '.'},     {47, '/'},     {59, ';'},     {61, '='},     {91, '['},
    {92, '\\'},    {93, ']'},
};
constexpr int32_t kLeftShift = 304, kRightShift = 303, kLeftControl = 306, kRightControl = 305, kLeftAlt = 308, kRightAlt = 307;

// True while either of a pair is down, so the left and right key of a modifier count as one.
bool Held(int32_t a, int32_t b) { return VororEngine::Input::GetKeyCode(a) || VororEngine::Input::GetKeyCode(b); }

// Letters and digits by their own codes; shifted letters are capitals.
void SendKey(int32_t view, int32_t code, uint32_t keysym, uint32_t modifiers)
{
    // Letter codes are lowercase ASCII, so the offset from 'a' carries over to 'A': 'c' is 99, and
    // 99 - 97 + 65 gives 67, 'C'. Other keys keep their keysym and show Shift in the modifiers
    // alone.
    if (code >= 'a' && code <= 'z' && (modifiers & pageengine::kModShift)) keysym = uint32_t(code - 'a' + 'A');
    // Two separate tests rather than an either-or: a key pressed and released within one frame
    // sends both, the press first.
    if (EngineCall::Input_GetKeyDownInt(code)) webview::Key(view, keysym, true, modifiers);
    if (EngineCall::Input_GetKeyUpInt(code)) webview::Key(view, keysym, false, modifiers);
}
} // namespace

// May be called again on the same component: the callbacks are replaced and the earlier view is
// destroyed before a new one is made, so there is never more than one view per component.
void PageWebView::Init(ScriptRuntime::DelegateObject* messageCallback, bool transparent, ScriptRuntime::DelegateObject* errorCallback,
                       ScriptRuntime::DelegateObject* loadedCallback, bool modernEngine)
{
    onMessage = messageCallback;
    onError = errorCallback;
    onLoaded = loadedCallback;
    if (viewId != 0) webview::Destroy(viewId);
    // The layer is handed the game object's name. The page's callbacks arrive as messages on that
    // same object, under the method names registered in DefinePageWebView.
    viewId = webview::Create(Utf8(EngineCall::Object_get_name(get_gameObject())), transparent, modernEngine);
    // Gives the new view the screen's size at once; Update repeats this every frame, which is how
    // a resized window reaches the page.
    webview::SetScreenSize(viewId, EngineCall::Screen_get_width(), EngineCall::Screen_get_height());
}

// This and the short calls below pass viewId on even when it is 0 and leave that case to the
// layer.
void PageWebView::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) { webview::SetMargins(viewId, {left, top, right, bottom}); }
void PageWebView::SetVisibility(bool visible) { webview::SetVisibility(viewId, visible); }
void PageWebView::LoadURL(ScriptRuntime::String* address) { webview::LoadURL(viewId, Utf8(address)); }
void PageWebView::EvaluateJS(ScriptRuntime::String* script) { webview::EvaluateJS(viewId, Utf8(script)); }
bool PageWebView::IsLoading() { return webview::IsLoading(viewId); }
bool PageWebView::DrawsPages() { return webview::DrawsPages(viewId); }

VororEngine::Object* PageWebView::PageTexture() { return pageTexture; }

void PageWebView::TakePicture()
{
    pageengine::Frame frame;
    // The serial of the last picture taken goes in with the request and the new one comes out in
    // the same field. When TakeFrame returns false, texture and serial both stay as they were.
    frame.serial = uint64_t(pictureSerial);
    if (viewId == 0 || !webview::TakeFrame(viewId, frame)) return;
    pictureSerial = int64_t(frame.serial);
    auto* texture = static_cast<VororEngine::Texture2D*>(pageTexture);
    // The texture is reused while its size matches the frame. A first picture, a destroyed texture
    // or a changed page size leads to a new one.
    if (!Alive(texture) || texture->get_width() != frame.width || texture->get_height() != frame.height)
    {
        // The old texture was made here and pageTexture is about to point elsewhere, so this is
        // the last chance to destroy it.
        if (Alive(texture)) EngineCall::Object_Destroy(texture, 0.0f);
        texture = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "Texture2D")));
        texture->ConstructorWithFormat(frame.width, frame.height, kFormatRGBA32, false);
        texture->set_wrapMode(kWrapClamp);
        pageTexture = texture;
    }
    // The pixels are copied into a script byte array because LoadRawTextureData takes one. RGBA32
    // uses four bytes a pixel, so an 800 by 600 picture fills 1,920,000 bytes.
    ScriptRuntime::Array* bytes = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(frame.rgba.size()));
    std::copy(frame.rgba.begin(), frame.rgba.end(), static_cast<uint8_t*>(ScriptRuntime::ArrayElementAddress(bytes, 0)));
    texture->LoadRawTextureData(bytes);
    texture->Apply(false, false);
}

void PageWebView::Update()
{
    if (viewId == 0) return;
    const int32_t height = EngineCall::Screen_get_height();
    // Stands before the visibility test, so a hidden view follows the screen's size too.
    webview::SetScreenSize(viewId, EngineCall::Screen_get_width(), height);
    const std::optional<webview::ViewState> state = webview::View(viewId);
    if (!state || !state->visible || !webview::DrawsPages(viewId)) return;
    // Once a frame, before it is drawn (the GUI runs once per event).
    TakePicture();
    // The engine's pointer counts from the bottom left.
    const VororEngine::Vector3 mouse = VororEngine::Input::get_mousePosition();
    // Flips y to count from the top: on a screen 720 high, a mouse y of 0 becomes 719 and 719
    // becomes 0.
    const int32_t x = int32_t(mouse.x), y = height - 1 - int32_t(mouse.y);
    // Motion goes out ahead of the buttons below, so a click finds the page's pointer already in
    // place. A resting pointer sends nothing.
    if (x != lastPointerX || y != lastPointerY) webview::PointerMotion(viewId, x, y);
    lastPointerX = x;
    lastPointerY = y;
    constexpr uint32_t kPageButtons[] = {1, 2, 3}; // left, right, middle
    for (int32_t b = 0; b < 3; ++b)
    {
        if (EngineCall::Input_GetMouseButtonDown(b)) webview::PointerButton(viewId, x, y, kPageButtons[b], true);
        if (EngineCall::Input_GetMouseButtonUp(b)) webview::PointerButton(viewId, x, y, kPageButtons[b], false);
    }
    const VororEngine::Vector2 wheel = VororEngine::Input::get_mouseScrollDelta();
    // Only the wheel's direction counts: a delta of 3.0 and one of 0.5 both send a single -1 for
    // this frame.
    if (wheel.y != 0.0f) webview::Scroll(viewId, x, y, wheel.y > 0.0f ? -1 : 1);
    const uint32_t modifiers = (Held(kLeftShift, kRightShift) ? pageengine::kModShift : 0u) |
                               (Held(kLeftControl, kRightControl) ? pageengine::kModControl : 0u) |
                               (Held(kLeftAlt, kRightAlt) ? pageengine::kModAlt : 0u);
    // Alt with a key belongs to the screen (back and forward).
    if (modifiers & pageengine::kModAlt) return;
    // In these two loops the engine's code and the keysym are the same ASCII value, so no table is
    // needed.
    for (int32_t c = 'a'; c <= 'z'; ++c) SendKey(viewId, c, uint32_t(c), modifiers);
    for (int32_t c = '0'; c <= '9'; ++c) SendKey(viewId, c, uint32_t(c), modifiers);
    for (const KeyMap& k : kPageKeys) SendKey(viewId, k.code, k.keysym, modifiers);
}
bool PageWebView::CanGoBack() { return webview::CanGoBack(viewId); }
bool PageWebView::CanGoForward() { return webview::CanGoForward(viewId); }
void PageWebView::GoBack() { webview::GoBack(viewId); }
void PageWebView::GoForward() { webview::GoForward(viewId); }
void PageWebView::OnPageMessage(ScriptRuntime::String* text) { Tell(onMessage, text); }
void PageWebView::OnPageError(ScriptRuntime::String* text)
{
    // Set before the callback runs, so an error handler that looks at offline already sees the
    // value for this failure.
    offline = false;
    Tell(onError, text);
}
// An error as any other, known to be the want of a network.
void PageWebView::OnPageUnreachable(ScriptRuntime::String* text)
{
    offline = true;
    Tell(onError, text);
}
void PageWebView::OnPageLoaded(ScriptRuntime::String* text) { Tell(onLoaded, text); }

void PageWebView::OnDestroy()
{
    // With viewId back at 0, a later Update or TakePicture returns before it touches the layer.
    if (viewId != 0) webview::Destroy(viewId);
    viewId = 0;
    if (Alive(pageTexture)) EngineCall::Object_Destroy(pageTexture, 0.0f);
    pageTexture = nullptr;
}

void DefinePageWebView(ScriptRuntime::ModuleBuilder& m)
{
    using W = PageWebView;
    // The callback fields are plain DelegateObject pointers in C++, so the delegate's full type
    // has to be spelled out for them and for Init's parameters 0, 2 and 3.
    constexpr const char* kTextAction = "System.Action`1[System.String]";
    m.DefineClass<W>(kAppNamespace, "PageWebView")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("viewId", &W::viewId, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("onMessage", &W::onMessage, kTextAction, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("onError", &W::onError, kTextAction, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("onLoaded", &W::onLoaded, kTextAction, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("pageTexture", &W::pageTexture, "VororEngine.Texture2D", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("pictureSerial", &W::pictureSerial, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("lastPointerX", &W::lastPointerX, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("lastPointerY", &W::lastPointerY, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("offline", &W::offline, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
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
        .Method<&W::DrawsPages>("DrawsPages")
        .Method<&W::PageTexture>("PageTexture")
        .ReturnType("VororEngine.Texture2D")
        .Method<&W::Update>("Update")
        .Method<&W::OnPageMessage>(webview::kPageMessageMethod, {"text"})
        .Method<&W::OnPageError>(webview::kPageErrorMethod, {"text"})
        .Method<&W::OnPageUnreachable>(webview::kPageUnreachableMethod, {"text"})
        .Method<&W::OnPageLoaded>(webview::kPageLoadedMethod, {"text"})
        .Method<&W::OnDestroy>("OnDestroy");
}
} // namespace Kavrim
