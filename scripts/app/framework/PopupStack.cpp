/*
 * Keeps a hub's popups in a stack, so that one popup at a time has the focus, over a dim image
 * that blocks clicks on what lies behind. A spawner clones a prefab and shows it; the popup then
 * asks its owner's hub to push it, and later to close it, which brings back the popup below or the
 * hub itself. A popup is a hub too, with a stack of its own. Pushes made before a hub has opened
 * wait in a list. Toast-like popups bypass the stack and are tracked in a set shared by the hubs.
 * Calls that a script class may override go through runtime dispatch.
 */
#include "scripts/app/framework/PopupStack.h"

#include <string>
#include <unordered_set>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/AudioController.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/InputKit/InputKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/TweenKit/TweenKit.h"

namespace Kavrim
{
// Near-black at 0.6 alpha, set by StaticConstructor. UIManager::Constructor runs the class
// constructor first, so the colour is in place before a hub builds its dim image.
VororEngine::Color UIManager::DimColor;
// A notice to be closed after the next successful back press. HandleBack takes it and clears it;
// scripts reach it as the static field pendingNotice.
PopupBase* g_PendingNotice = nullptr;
// The popups open beside their hub's stack (toasts), until they close, by
// instance id: one gone with its scene leaves no pointer to be reused.
std::unordered_set<int32_t> g_AsidePopups;

namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::String;
using VororEngine::GameObject;

constexpr const char* kMissingRootText = "UIManager: no popup root in the scene";
constexpr const char* kDestroyedPopupText = "UIManager: the popup to push is gone: ";
constexpr int32_t kFormatRgba32 = 4;
constexpr int32_t kScaleWithScreenSize = 1;

// These slots are filled through kClasses when Enter runs. A slot read before the first Enter is
// still null, so methods that use one either call Enter themselves or rely on the object's
// constructor having done so.
Class* s_UIManager = nullptr;
Class* s_PopupBase = nullptr;
Class* s_DialogItem = nullptr;
Class* s_OpenedEvent = nullptr;
Class* s_ClosedEvent = nullptr;
Class* s_ScreenOwner = nullptr;
Class* s_DelayedCall = nullptr;
Class* s_Image = nullptr;
Class* s_Texture2D = nullptr;
Class* s_Animator = nullptr;
Class* s_CanvasScaler = nullptr;
Class* s_RectTransform = nullptr;
Class* s_CanvasRenderer = nullptr;
Class* s_TouchManager = nullptr;
Class* s_Graphic = nullptr;
Class* s_Selectable = nullptr;
// Nested types are written "Outer/Inner" here and must match the names and nesting that
// DefinePopupStack registers.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "UIManager", &s_UIManager},
    {kAppAssembly, kAppNamespace, "PopupBase", &s_PopupBase},
    {kAppAssembly, kAppNamespace, "DialogItem", &s_DialogItem},
    {kAppAssembly, kAppNamespace, "UIManager/OpenedEvent", &s_OpenedEvent},
    {kAppAssembly, kAppNamespace, "PopupBase/ClosedEvent", &s_ClosedEvent},
    {kAppAssembly, kAppNamespace, "IScreenOwner", &s_ScreenOwner},
    {kAppAssembly, kAppNamespace, "UIManager/DelayedCall", &s_DelayedCall},
    {"VororEngine.UI.dll", "VororEngine.UI", "Image", &s_Image},
    {"VororEngine.UI.dll", "VororEngine.UI", "CanvasScaler", &s_CanvasScaler},
    {"VororEngine.dll", "VororEngine", "Texture2D", &s_Texture2D},
    {"VororEngine.dll", "VororEngine", "Animator", &s_Animator},
    {"VororEngine.dll", "VororEngine", "RectTransform", &s_RectTransform},
    {"VororEngine.dll", "VororEngine", "CanvasRenderer", &s_CanvasRenderer},
    {kAppAssembly, kAppNamespace, "TouchManager", &s_TouchManager},
    {"VororEngine.UI.dll", "VororEngine.UI", "Graphic", &s_Graphic},
    {"VororEngine.UI.dll", "VororEngine.UI", "Selectable", &s_Selectable},
};
// Cached compares the generation kept here with its own copy to notice that the classes were
// resolved anew and its method table is stale.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

void StaticConstructor() { UIManager::DimColor = VororEngine::Color{10.0f / 255.0f, 10.0f / 255.0f, 10.0f / 255.0f, 0.6f}; }

// Turns a null pointer into the runtime's null reference exception, which script code can catch,
// where a plain dereference would crash the process.
void Require(const void* p)
{
    if (!p) ScriptRuntime::ThrowNullReference();
}

GameObject* GameObjectOf(VororEngine::Component* c) { return c->get_gameObject(); }
VororEngine::Object* GoTransform(GameObject* go) { return static_cast<VororEngine::Object*>(EngineCall::GameObject_get_transform(go)); }
VororEngine::Object* TransformOf(VororEngine::Component* c) { return reinterpret_cast<VororEngine::Object*>(c->get_transform()); }
int32_t SiblingIndex(VororEngine::Component* c) { return EngineCall::Transform_GetSiblingIndex(TransformOf(c)); }
void SetLastSibling(VororEngine::Component* c) { EngineCall::Transform_SetAsLastSibling(TransformOf(c)); }
// A closed popup stays drawn for its exit until it is destroyed, but it takes
// no more input: the pointer passes through it to what is in front now (a
// click in that half second is not lost on a popup that has already gone),
// and the arrows cannot select its controls (a selection that would die with it).
template <class T, class F> void EachBelow(GameObject* go, Class* klass, F each)
{
    // A null array counts as empty and null entries are skipped, so callers may use it on objects
    // that have no such component.
    ScriptRuntime::Array* found = go->GetComponentsInChildren(VororEngine::TypeOf(klass), true);
    for (intptr_t i = 0, n = found ? ScriptRuntime::GetArrayLength(found) : 0; i < n; ++i)
        if (auto* c = static_cast<T*>(ScriptRuntime::ArrayGetRef(found, i))) each(c);
}

void Retire(PopupBase* popup)
{
    // Input is cut first because the object lives on for kDestroyDelaySeconds. Callers have
    // already taken the popup off the stack or out of the aside set, so nothing here touches
    // either.
    GameObject* go = GameObjectOf(popup);
    EachBelow<VororEngine::UI::Graphic>(go, s_Graphic, [](VororEngine::UI::Graphic* g) { g->set_receivesRaycasts(false); });
    EachBelow<VororEngine::UI::Selectable>(go, s_Selectable, [](VororEngine::UI::Selectable* s) { s->set_interactable(false); });
    EngineCall::Object_Destroy(go, kDestroyDelaySeconds);
}

VororEngine::Object* ComponentOf(GameObject* go, Class* klass)
{
    // Gives null both when the component is missing and when what comes back is not of the class,
    // so callers need only one test.
    return static_cast<VororEngine::Object*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(klass)), klass));
}

// A one-argument method of the hub or popup class, dispatched to the receiver's override.
const ScriptRuntime::Method* Op(Class* klass, const char* name, int params)
{
    // Looks the method up by name and parameter count. A name that no longer matches its
    // registration in DefinePopupStack throws here, at run time, not when the code is built.
    Enter();
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(klass, name, params);
    if (!m) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(name));
    return m;
}

// The same, found once per domain: every push and close makes several of these calls.
enum CachedOp
{
    kOpOpen,
    kOpActivate,
    kOpDeactivate,
    kOpHideView,
    kOpShowView,
    kOpClose,
    kOpShow,
    kOpOnClose,
    kOpGetUIManager,
    kOpCount,
};
// The table is static, so it must be refilled whenever the runtime resolves the classes again:
// method pointers from an earlier generation must not be called. Enter comes first because it
// brings the generation up to date before the comparison.
const ScriptRuntime::Method* Cached(CachedOp op)
{
    static const ScriptRuntime::Method* s_Ops[kOpCount];
    static uint32_t s_Generation = 0;
    Enter();
    if (s_Generation != s_Metadata.generation)
    {
        s_Generation = s_Metadata.generation;
        s_Ops[kOpOpen] = Op(s_UIManager, "Open", 1);
        s_Ops[kOpActivate] = Op(s_UIManager, "Activate", 0);
        s_Ops[kOpDeactivate] = Op(s_UIManager, "Deactivate", 0);
        s_Ops[kOpHideView] = Op(s_UIManager, "HideView", 0);
        s_Ops[kOpShowView] = Op(s_UIManager, "ShowView", 0);
        s_Ops[kOpClose] = Op(s_PopupBase, "Close", 1);
        s_Ops[kOpShow] = Op(s_PopupBase, "Show", 1);
        s_Ops[kOpOnClose] = Op(s_PopupBase, "OnClose", 1);
        // This one is looked up on the interface, not on a hub class, because an owner can be any
        // object that implements IScreenOwner.
        s_Ops[kOpGetUIManager] = Op(s_ScreenOwner, "GetUIManager", 0);
    }
    return s_Ops[op];
}

// The delayed call: waits the seconds of scaled time, then calls back once.
struct DelayedCall : ScriptRuntime::IteratorObject
{
    ScriptRuntime::DelegateObject* callback;
    float seconds;

    // The runtime calls this repeatedly. With seconds at 0.5, the first call yields a half-second
    // wait and returns true; the second runs the callback and returns false to end the coroutine.
    bool MoveNext()
    {
        switch (state)
        {
        case 0:
            current = VororEngine::NewWaitForSeconds(seconds);
            state = 1;
            return true;
        case 1:
            // Marked finished before the callback runs, so a further MoveNext, even one made from
            // inside the callback, falls to the default case and cannot call back twice.
            state = -1;
            current = nullptr;
            if (callback) ScriptRuntime::CallDelegate<void>(callback);
            return false;
        default: return false;
        }
    }
};
} // namespace

namespace Popups
{
String* Literal(const char* text) { return ScriptRuntime::InternString(text); }

// A substring test, so several markers can share one options or result text. A null text contains
// nothing.
bool Contains(String* text, const char* marker)
{
    return text && ScriptRuntime::StringToUtf8(text).find(marker) != std::string::npos;
}

// The whole text must match, unlike Contains, so a marker tested this way cannot be combined with
// others. A null text equals nothing, not even an empty literal.
bool Equals(String* text, const char* literal) { return text && ScriptRuntime::StringToUtf8(text) == literal; }

// These wrappers dispatch through the runtime so that an override in a derived class runs. Calling
// the C++ method directly would run the base version whatever the object's class.
void Open(UIManager* hub, String* options) { ScriptRuntime::CallVirtual<void, String*>(hub, Cached(kOpOpen), options); }
void Activate(UIManager* hub) { ScriptRuntime::CallVirtual<void>(hub, Cached(kOpActivate)); }
void Deactivate(UIManager* hub) { ScriptRuntime::CallVirtual<void>(hub, Cached(kOpDeactivate)); }
void HideView(UIManager* hub) { ScriptRuntime::CallVirtual<void>(hub, Cached(kOpHideView)); }
void ShowView(UIManager* hub) { ScriptRuntime::CallVirtual<void>(hub, Cached(kOpShowView)); }
void Close(PopupBase* popup, String* result) { ScriptRuntime::CallVirtual<void, String*>(popup, Cached(kOpClose), result); }
void Show(PopupBase* popup, String* options) { ScriptRuntime::CallVirtual<void, String*>(popup, Cached(kOpShow), options); }
void OnClose(PopupBase* popup, String* result) { ScriptRuntime::CallVirtual<void, String*>(popup, Cached(kOpOnClose), result); }

// A null owner gives a null hub without an exception, and the owner itself may also answer null.
// Callers decide: PopupBase throws on it, PopupSpawner creates nothing.
UIManager* HubOf(ScriptRuntime::Object* owner)
{
    if (!owner) return nullptr;
    Enter();
    const ScriptRuntime::Method* get = Cached(kOpGetUIManager);
    return static_cast<UIManager*>(ScriptRuntime::CallVirtual<ScriptRuntime::Object*>(owner, get));
}

// A null host throws, so a hub must have its root set before it plays music, a clip or an
// interface sound.
bool SoundOn(PopupHost* host)
{
    Require(host);
    return host->get_SoundOn();
}

VororEngine::Component* ControlsChoice(VororEngine::Component* touchEditor, VororEngine::Component* mapping)
{
    return InputKit::ControllerConnected() ? mapping : touchEditor;
}

void FollowTheControlsChoice(PopupBase* popup, VororEngine::Component* touchEditor, VororEngine::Component* mapping, bool& gaveWay,
                             const std::function<void()>& leave)
{
    // Replaces the popup with the one that fits the current input device, at most once per gaveWay
    // flag. Nothing happens unless the popup is active and the chosen prefab, the host and its
    // factory are all alive; the flag then stays false, so a later call can still succeed.
    VororEngine::Component* chosen = ControlsChoice(touchEditor, mapping);
    if (gaveWay || !popup->isActive || !Alive(chosen) || !Alive(popup->root)) return;
    PopupSpawner* factory = popup->root->GetFactory();
    if (!Alive(factory)) return;
    // Set before leave runs, so a call that comes back here from inside it cannot spawn a second
    // popup.
    gaveWay = true;
    // The old popup leaves before the new one is created, so the two are not stacked on each other
    // by this switch.
    leave();
    factory->CreateFrom(chosen, nullptr);
}
} // namespace Popups

// ---- UIManager ------------------------------------------------------------------

void UIManager::Constructor()
{
    // PopupBase::Constructor ends by calling this, so a popup gets its own stack, waiting list and
    // opened event, separate from those of the hub that shows it.
    Enter();
    ScriptRuntime::RunClassConstructor(s_UIManager);
    auto* opened = static_cast<VororEngine::VororEventTyped*>(ScriptRuntime::NewObject(s_OpenedEvent));
    opened->m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    opened->Construct();
    openedEvent = opened;
    popupStack = ScriptRuntime::NewStack(s_PopupBase);
    pendingDialogs = ScriptRuntime::NewList(s_DialogItem);
    // Scratch space for ClosePopup, empty between calls. Being a field, it saves a new list for
    // each chain close.
    reopenBuffer = ScriptRuntime::NewList(s_PopupBase);
}

// The app's one audio controller outlives the scenes, so each hub finds it
// rather than the scene naming it. A hub without one has no music or sounds
// to play, and none to stop: the options' sound switch turns over all the same.
void UIManager::PlayMusic(VororEngine::Object* clip)
{
    // The sound switch is asked before the controller is tested, so root must be set even on a hub
    // that has no controller.
    if (AudioController* a = FindAudioController(audio); Popups::SoundOn(root) && a) a->PlayMusic(static_cast<VororEngine::AudioClip*>(clip));
}

// Does not ask the sound switch, unlike PlayMusic: music already running must still be stoppable
// once sound is off.
void UIManager::StopMusic()
{
    if (AudioController* a = FindAudioController(audio)) a->StopMusic();
}

void UIManager::SetMusicVolume(float volume)
{
    if (AudioController* a = FindAudioController(audio)) a->SetMusicVolume(volume);
}

void UIManager::PlayClip(VororEngine::Object* clip)
{
    if (AudioController* a = FindAudioController(audio); Popups::SoundOn(root) && a) a->PlayClip(static_cast<VororEngine::AudioClip*>(clip));
}

void UIManager::PlayInterfaceSound(int32_t number)
{
    if (AudioController* a = FindAudioController(audio); Popups::SoundOn(root) && a) a->PlaySound(number);
}

bool UIManager::FindPopupRoot()
{
    // The root is looked up by name only when the held one is gone, for example after a scene
    // change. An object of that name without a rect transform leaves popupRoot null and ends in
    // the same warning as no object at all.
    if (!Alive(popupRoot))
    {
        if (GameObject* found = SceneUtils::FindRootObject(Popups::Literal(kPopupRootName)))
            popupRoot = static_cast<VororEngine::Component*>(ScriptRuntime::As(EngineCall::GameObject_get_transform(found), s_RectTransform));
    }
    if (Alive(popupRoot)) return true;
    VelmoraDebug::Warn(Popups::Literal(kMissingRootText));
    return false;
}

int32_t UIManager::StackCount()
{
    Require(popupStack);
    return popupStack->size;
}

// Peeks only when there is something on the stack; an empty stack gives null, which callers use to
// tell whether a popup is left.
PopupBase* UIManager::StackTop() { return StackCount() > 0 ? *static_cast<PopupBase**>(ScriptRuntime::StackPeek(popupStack)) : nullptr; }

// Searches from the bottom and removes the entry wherever it stands, keeping the order of the
// rest. Returns false when the popup is not stacked, which PushPopup ignores because that is its
// usual case.
bool UIManager::StackRemove(PopupBase* popup)
{
    Require(popupStack);
    const int32_t size = popupStack->size;
    int32_t at = 0;
    while (at < size && ScriptRuntime::ArrayAt<PopupBase*>(popupStack->array, at) != popup) ++at;
    if (at == size) return false;
    ScriptRuntime::StackRemoveAt(popupStack, at);
    return true;
}

// Callers check StackCount first; this method does not test for an empty stack.
PopupBase* UIManager::StackPopTop()
{
    PopupBase* top = nullptr;
    ScriptRuntime::StackPop(popupStack, &top);
    return top;
}

// Popups inherit this, so opening a popup also makes it ready to take popups on its own stack.
void UIManager::Open(String* options)
{
    FindPopupRoot();
    if (openedEvent) openedEvent->Invoke(options);
    // Must be set before the loop below. Otherwise PushPopup would put each item back on
    // pendingDialogs, and the loop, which reads the count afresh on each pass, would never end.
    isReady = true;
    const int32_t n = ScriptRuntime::ListCount(pendingDialogs);
    if (n == 0) return;
    // Pushed in the order they were queued, so the last one ends on top. With A and then B
    // waiting, A opens first and is then covered by B.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(pendingDialogs); ++i)
    {
        const DialogItem item = *static_cast<DialogItem*>(ScriptRuntime::ListElementAddress(pendingDialogs, i));
        PushPopup(item.dialog, item.options);
    }
    ScriptRuntime::ListClear(pendingDialogs);
}

// Puts a popup on top and gives it the focus. Before Open the request is queued with its options;
// with no popup root in the scene it is dropped after a warning.
void UIManager::PushPopup(PopupBase* popup, String* options)
{
    if (!isReady)
    {
        const DialogItem item{popup, options};
        ScriptRuntime::ListAdd(pendingDialogs, &item);
        return;
    }
    if (!FindPopupRoot()) return;
    // A popup can be destroyed while it waits in the queue. The pointer is then not null but the
    // object is dead, so its name is not read; only a null pointer adds "null" to the warning.
    if (!Alive(popup))
    {
        const std::string name = popup ? "" : "null";
        VelmoraDebug::Warn(ScriptRuntime::NewString((kDestroyedPopupText + name).c_str()));
        return;
    }
    // Tested before anything on the stack is touched, because an aside popup must leave the
    // current top active and visible.
    if (Popups::Contains(options, kAsideMarker))
    {
        ShowAside(popup, options);
        return;
    }
    // Shown again as a popup of the stack (a toast kept to ask a question
    // later), it takes the focus like any other.
    g_AsidePopups.erase(VororEngine::ObjectGetInstanceID(popup));
    // A popup shown again while still stacked (made hidden, then shown) keeps
    // one entry: a second would open it again after it closed.
    StackRemove(popup);
    // Read after StackRemove: a popup shown again while on top would otherwise find itself here
    // and be deactivated and hidden as its own predecessor.
    if (PopupBase* top = StackTop())
    {
        Popups::Deactivate(top);
        // The previous top is hidden unless the options are exactly the keep-visible marker. It
        // keeps its place on the stack either way and is shown again by RevealTop.
        if (!Popups::Equals(options, kKeepVisibleMarker)) Popups::HideView(top);
    }
    else
    {
        // With an empty stack the hub itself loses the focus, but its view is not hidden: the
        // screen stays visible behind the dim.
        Popups::Deactivate(this);
    }
    // Pushed before it opens, so code run by its Open already finds it on top. A close asked for
    // at that point would otherwise be ignored, since only the top can close.
    ScriptRuntime::StackPush(popupStack, &popup);
    SetParentOf(GameObjectOf(popup), GameObjectOf(popupRoot), false);
    // The popup would find the same root by name when it opens: hand it over.
    if (!Alive(popup->popupRoot)) popup->popupRoot = popupRoot;
    Popups::Open(popup, options);
    Popups::Activate(popup);
    Popups::ShowView(popup);
    // The dim takes the popup's index and the popup then moves to the end, which leaves the dim
    // just beneath it. With children dim, A, C and C the new popup, the index is 2: the order
    // becomes A, C, dim and then A, dim, C.
    UpdateDimBackground(SiblingIndex(popup));
    SetLastSibling(popup);
}

// Makes a UI object filled with one colour by stretching a one-pixel texture. The colour, alpha
// included, is in the pixel, so fading the image to full alpha shows the colour at its own 0.6.
// The image comes back through the pointer, which must not be null.
GameObject* NewColourImage(String* name, VororEngine::Color colour, VororEngine::UI::Image** image)
{
    Enter();
    auto* texture = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(s_Texture2D));
    texture->ConstructorWithFormat(1, 1, kFormatRgba32, true);
    texture->SetPixel(0, 0, colour);
    texture->Apply(true, false);
    GameObject* go = NewGameObject(name);
    // A UI object: laid out by a rect transform, drawn through a canvas renderer.
    if (!ScriptRuntime::As(GoTransform(go), s_RectTransform)) go->AddComponent(VororEngine::TypeOf(s_RectTransform));
    if (!Alive(ComponentOf(go, s_CanvasRenderer))) go->AddComponent(VororEngine::TypeOf(s_CanvasRenderer));
    *image = static_cast<VororEngine::UI::Image*>(go->AddComponent(VororEngine::TypeOf(s_Image)));
    Require(*image);
    // The sprite carries the texture to the image's material.
    VororEngine::Sprite* sprite = VororEngine::Sprite::CreateSimple(texture, VororEngine::Rect{0, 0, 1, 1}, VororEngine::Vector2{0.5f, 0.5f});
    (*image)->set_sprite(sprite);
    return go;
}

// Works from the stack as it is now, so callers push or pop first. On an empty stack the index is
// not used, and they pass -1.
void UIManager::UpdateDimBackground(int32_t siblingIndex)
{
    if (StackCount() == 0)
    {
        if (!Alive(dimObject) || !Alive(dimImage)) return;
        dimImage->FadeAlpha(0.0f, kDimFadeOutSeconds, false);
        // Clicks pass through from the start of the fade-out; waiting for its end would swallow
        // those made on the screen just returned to.
        dimImage->set_receivesRaycasts(false);
        return;
    }
    // Made on first use and then kept: fading out leaves the object in place for the next popup.
    // It is built again only if it was destroyed.
    if (!Alive(dimObject))
    {
        dimObject = NewColourImage(Popups::Literal(kDimObjectName), DimColor, &dimImage);
    }
    // Starting from zero makes the fade-in visible each time, also when one popup merely replaces
    // another.
    dimImage->get_cachedRenderer()->SetAlpha(0.0f);
    dimImage->FadeAlpha(1.0f, kDimFadeInSeconds, false);
    dimImage->set_receivesRaycasts(true);
    VororEngine::Vector3 one{1, 1, 1};
    EngineCall::Transform_INTERNAL_set_localScale(GoTransform(dimObject), &one);
    SetParentOf(dimObject, GameObjectOf(popupRoot), false);
    // Stretched over the root rather than given its size: the root follows
    // the window, and so the dim covers a window resized while it shows.
    if (VororEngine::Object* rect = static_cast<VororEngine::Object*>(ScriptRuntime::As(GoTransform(dimObject), s_RectTransform)))
        StretchOverParent(rect);
    // Done after parenting, since the index counts among the popup root's children.
    EngineCall::Transform_SetSiblingIndex(GoTransform(dimObject), siblingIndex);
}

// The new top after a close comes forward with the dim under it; the closed
// popup is drawn above it while it goes.
void UIManager::RevealTop(PopupBase* closed)
{
    // The closed popup must already be off the stack, or it would be taken for the new top.
    if (PopupBase* top = StackTop())
    {
        // Three moves settle the drawing order: the dim goes to the top's index, the top to the
        // end, then the closed popup behind it in the list. The children end as dim, top, closed.
        UpdateDimBackground(SiblingIndex(top));
        SetLastSibling(top);
        // Shown first: activating hands the focus to its buttons, which a hidden view has none of.
        Popups::ShowView(top);
        Popups::Activate(top);
        SetLastSibling(closed);
    }
    else
    {
        // No popup is left, so the dim fades out and the hub takes the focus back. Its view needs
        // no ShowView because pushing the first popup did not hide it.
        UpdateDimBackground(-1);
        Popups::Activate(this);
    }
}

// Drawn in front, but the screen (or popup) under it keeps the keys and the
// selection, and a click on it reaches what it covers; only a button of its
// own, when its caller shows one, takes the pointer.
void UIManager::ShowAside(PopupBase* popup, String* options)
{
    // Leaves out what PushPopup does for the stack: no push, no Activate, no Deactivate of what is
    // below and no dim.
    SetParentOf(GameObjectOf(popup), GameObjectOf(popupRoot), false);
    if (!Alive(popup->popupRoot)) popup->popupRoot = popupRoot;
    // Recorded before Open, so a popup that closes itself while opening is already recognised by
    // CloseAside.
    g_AsidePopups.insert(VororEngine::ObjectGetInstanceID(popup));
    Popups::Open(popup, options);
    Popups::ShowView(popup);
    // Runs after Open and ShowView so that graphics added while opening are included. A graphic
    // keeps the pointer only if its own object holds a Selectable: a button's background stays
    // clickable, while a label on a child object lets clicks through.
    EachBelow<VororEngine::UI::Graphic>(GameObjectOf(popup), s_Graphic, [](VororEngine::UI::Graphic* g) {
        if (!Alive(ComponentOf(GameObjectOf(g), s_Selectable))) g->set_receivesRaycasts(false);
    });
    SetLastSibling(popup);
}

// Erasing tests and removes in one step. The entry is gone before OnClose runs, so a second close
// from a listener returns false here and cannot retire the popup twice.
bool UIManager::CloseAside(PopupBase* popup, String* result)
{
    if (!popup || !g_AsidePopups.erase(VororEngine::ObjectGetInstanceID(popup))) return false;
    Popups::OnClose(popup, result);
    Retire(popup);
    return true;
}

bool UIManager::IsAside(PopupBase* popup) { return popup && g_AsidePopups.count(VororEngine::ObjectGetInstanceID(popup)) != 0; }

// Closes this popup alone and reveals the one below. A popup that is neither aside nor on top is
// left as it is, without a warning.
void UIManager::ClosePopupOnly(PopupBase* popup, String* result)
{
    if (CloseAside(popup, result)) return;
    if (StackCount() == 0 || StackTop() != popup || !Alive(popupRoot)) return;
    // Runs before Retire, so the exit animation is started while the object still has its full
    // destroy delay ahead.
    Popups::OnClose(popup, result);
    StackPopTop();
    RevealTop(popup);
    Retire(popup);
}

// Closes the popup and, with the same result, those below it that allow it, then rebuilds the
// stack from the rest. Like ClosePopupOnly, it acts only on an aside popup or the top one.
void UIManager::ClosePopup(PopupBase* popup, String* result)
{
    PlayInterfaceSound(kSoundClosed);
    if (CloseAside(popup, result)) return;
    if (StackCount() == 0 || StackTop() != popup || !Alive(popupRoot)) return;
    StackPopTop();
    Popups::OnClose(popup, result);
    Retire(popup);
    // Empties the stack from the top down. From bottom to top, take A kept, B chained, C kept and
    // D closing: C goes to the buffer, B is closed, A goes to the buffer, which then holds C, A.
    while (StackCount() > 0)
    {
        PopupBase* next = StackPopTop();
        if (next->closeWithChain)
        {
            Popups::OnClose(next, result);
            Retire(next);
        }
        else
        {
            ScriptRuntime::ListAdd(reopenBuffer, &next);
        }
    }
    const int32_t kept = ScriptRuntime::ListCount(reopenBuffer);
    // The whole chain closed, so the screen under the popups takes over, as in the empty case of
    // RevealTop.
    if (kept == 0)
    {
        UpdateDimBackground(-1);
        Popups::Activate(this);
        return;
    }
    // The buffer was filled from the top down, so it is read backwards to restore the order. In
    // the example A goes back first and then C, and C is on top as before.
    for (int32_t i = kept - 1; i >= 0; --i)
        ScriptRuntime::StackPush(popupStack, ScriptRuntime::ListElementAddress(reopenBuffer, i));
    PopupBase* top = StackTop();
    // Shown before it is activated, for the reason given in RevealTop. Other kept popups are not
    // shown here; each returns when it becomes the top.
    Popups::ShowView(top);
    Popups::Activate(top);
    UpdateDimBackground(SiblingIndex(top));
    SetLastSibling(top);
    // An entry left behind would be pushed back onto the stack by the next chain close.
    ScriptRuntime::ListClear(reopenBuffer);
}

// Closes the top popup on a back press. A top that is not cancelable stops the press: nothing
// below it is tried.
void UIManager::HandleBack(String* result)
{
    if (StackCount() == 0 || !Alive(popupRoot)) return;
    PopupBase* top = StackTop();
    if (!top->cancelable) return;
    // Told before OnClose, and handed the hub's object, not the popup's.
    if (top->backClosedHandler) ScriptRuntime::CallDelegate<void, GameObject*>(top->backClosedHandler, GameObjectOf(this));
    Popups::OnClose(top, result);
    StackPopTop();
    RevealTop(top);
    Retire(top);
    if (PopupBase* notice = g_PendingNotice)
    {
        // Cleared before Close runs, because closing calls listeners, and a back press handled
        // from one of them would otherwise close the same notice again.
        g_PendingNotice = nullptr;
        Popups::Close(notice, Popups::Literal(kTrueLiteral));
    }
}

// Marks the hub or popup active and makes its own object the panel in which focus moves. Without a
// focus manager only the flag changes.
void UIManager::Activate()
{
    isActive = true;
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance()) focus->SetActivePanel(GameObjectOf(this));
}

// Switches the object off only if it is really visible. Under an inactive parent it leaves the
// object's own flag alone, so the object reappears together with that parent.
void UIManager::HideView()
{
    GameObject* go = GameObjectOf(this);
    if (EngineCall::GameObject_get_activeInHierarchy(go)) EngineCall::GameObject_SetActive(go, false);
}

void UIManager::ShowView()
{
    GameObject* go = GameObjectOf(this);
    if (!EngineCall::GameObject_get_activeInHierarchy(go)) EngineCall::GameObject_SetActive(go, true);
}

// The size of the canvas in its own units, worked out from the screen size and the scaler's
// settings. A missing popup root gives a zero size without a log entry; a missing scaler throws
// inside the try, so it is logged and also gives zero.
VororEngine::Vector2 UIManager::GetCanvasSize()
{
    try
    {
        if (!Alive(popupRoot)) return {0, 0};
        auto* scaler = static_cast<VororEngine::UI::CanvasScaler*>(ComponentOf(GameObjectOf(popupRoot), s_CanvasScaler));
        Require(scaler);
        const float width = float(EngineCall::Screen_get_width());
        const float height = float(EngineCall::Screen_get_height());
        if (scaler->m_ScaleMode == kScaleWithScreenSize)
        {
            // Blends two sizes of the screen's shape, one matching the design width and one the
            // design height. For a 1920 by 1080 screen, an 800 by 600 design and a weight of 0.5,
            // they are 800 by 450 and about 1067 by 600, and the result is about 933 by 525.
            // Weight 0 keeps the design width, weight 1 the design height.
            const float aspect = width / height;
            const VororEngine::Vector2 ref = scaler->m_DesignResolution;
            const float m = scaler->m_HeightWeight;
            const VororEngine::Vector2 a{ref.x, ref.x / aspect};
            const VororEngine::Vector2 b{aspect * ref.y, ref.y};
            return {a.x + (b.x - a.x) * m, a.y + (b.y - a.y) * m};
        }
        const float scale = scaler->m_FixedScale;
        return {width * scale, height * scale};
    }
    catch (const ScriptRuntime::ScriptThrow& e)
    {
        VororEngine::DebugApi::LogException(e.exception);
        return {0, 0};
    }
}

// Dispatched so that a derived hub's OnCommand runs. The method is looked up on each call, as it
// is not in the Cached table.
void UIManager::InvokeCommand(String* command) { ScriptRuntime::CallVirtual<void, String*>(this, Op(s_UIManager, "OnCommand", 1), command); }

// The coroutine runs on the given behaviour, which must not be null. A null callback is allowed:
// the wait still happens and nothing is called.
VororEngine::Coroutine* UIManager::RunAfterDelay(VororEngine::ScriptBehaviour* behaviour, ScriptRuntime::DelegateObject* callback, float seconds)
{
    Enter();
    Require(behaviour);
    auto* call = static_cast<DelayedCall*>(ScriptRuntime::NewObject(s_DelayedCall));
    call->callback = callback;
    call->seconds = seconds;
    return behaviour->StartCoroutine(call);
}

// ---- PopupBase ------------------------------------------------------------------

void PopupBase::Constructor()
{
    // Creates the closed event, sets the two defaults and then builds the hub part. Unless changed
    // afterwards, a popup closes along with a chain and can be dismissed with the back key.
    Enter();
    auto* closed = static_cast<VororEngine::VororEventTyped*>(ScriptRuntime::NewObject(s_ClosedEvent));
    closed->m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    closed->Construct();
    closedEvent = closed;
    closeWithChain = true;
    cancelable = true;
    UIManager::Constructor();
}

void PopupBase::InvokeOpenedEvent(String* value)
{
    if (openedEvent) openedEvent->Invoke(value);
}

// The hub that shows this popup, asked from the owner each time. It is not the popup's own hub
// side, whose stack holds popups opened on top of its content.
UIManager* PopupBase::OwnerHub() { return Popups::HubOf(owner); }

// Joins the parts into one result and closes with it. A null part adds no text but keeps its
// separator, so positions hold: "a", null, "b" gives a, two separators, b. A null array closes
// with an empty result.
void PopupBase::CloseJoined(ScriptRuntime::Array* parts)
{
    std::string joined;
    const int32_t n = parts ? ScriptRuntime::GetArrayLength(parts) : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        if (i > 0) joined += kResultSeparator;
        if (String* s = ScriptRuntime::ArrayAt<String*>(parts, i)) joined += ScriptRuntime::StringToUtf8(s);
    }
    Popups::Close(this, ScriptRuntime::NewStringWithLength(joined.data(), joined.size()));
}

// Picks how much to close: the chain goes too when closeAll is set or the result is exactly the
// close-all marker. Either way the hub does the work and calls back into OnClose.
void PopupBase::Close(String* result)
{
    UIManager* hub = OwnerHub();
    Require(hub);
    if (!closeAll && !Popups::Equals(result, kCloseAllMarker))
        hub->ClosePopupOnly(this, result);
    else
        hub->ClosePopup(this, result);
}

// Closes this popup alone even when closeAll is set. The sound can still be played afterwards
// because Retire destroys the object only after its delay.
void PopupBase::Cancel(String* result)
{
    UIManager* hub = OwnerHub();
    Require(hub);
    hub->ClosePopupOnly(this, result);
    PlayInterfaceSound(kSoundButton);
}

void PopupBase::Show(String* options)
{
    GameObject* go = GameObjectOf(this);
    // PopupSpawner creates the clone at scale zero, so without an Animator this tween is what
    // makes it grow into view. A popup with an Animator is not scaled here.
    if (!Alive(ComponentOf(go, s_Animator)))
        TweenKit::ScaleTo(get_transform(), VororEngine::Vector3{1, 1, 1}, kScaleInSeconds, TweenKit::kEaseOutBack);
    else
        VelmoraDebug::Log(ScriptRuntime::InternString(""));
    UIManager* hub = OwnerHub();
    Require(hub);
    // If the hub has not opened yet the popup is only queued here, while the rest of this method
    // runs at once.
    hub->PushPopup(this, options);
    // The on-screen pad would take the touches meant for the popup.
    if (ScriptRuntime::Class* touch = s_TouchManager)
    {
        const ScriptRuntime::Method* get = ScriptRuntime::FindMethod(touch, "get_Instance", 0);
        const ScriptRuntime::Method* set = ScriptRuntime::FindMethod(touch, "set_TouchControlsFlag", 1);
        if (get && set)
            if (ScriptRuntime::Object* manager = ScriptRuntime::CallDirect<ScriptRuntime::Object*>(get, nullptr))
                ScriptRuntime::CallDirect<void, bool>(set, manager, false);
    }
    if (!Popups::Contains(options, kSilentMarker)) PlayInterfaceSound(kSoundOpened);
}

// Tells listeners, then starts the exit animation. The hub calls it on each way of closing, and it
// does not itself take the popup off the stack or destroy it.
void PopupBase::OnClose(String* result)
{
    VelmoraDebug::Log(ScriptRuntime::InternString(""));
    if (closedEvent) closedEvent->Invoke(result);
    // The closed event fires for any result, but resultCallback needs the callback marker in the
    // text. The silent marker mutes only the sound of this branch, not the callback.
    if (Popups::Contains(result, kCallbackMarker))
    {
        if (resultCallback) ScriptRuntime::CallDelegate<void, String*>(resultCallback, result);
        if (!Popups::Contains(result, kSilentMarker)) PlayInterfaceSound(kSoundClosed);
    }
    if (auto* animator = static_cast<VororEngine::Animator*>(ComponentOf(GameObjectOf(this), s_Animator)); Alive(animator))
    {
        const VororEngine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
        // The exit state is played only from the open state, compared by name hash. A popup still
        // in another state, such as its entrance, is left there until it is destroyed.
        if (state.m_Name == VororEngine::Animator::StringToHash(Popups::Literal(kOpenStateName)))
            animator->Play(Popups::Literal(kCloseStateName));
    }
}

// ---- PopupSpawner ----------------------------------------------------------------

PopupBase* PopupSpawner::Create()
{
    // Returns null when the owner has no hub or the hub has not opened, so callers must be ready
    // for no popup. Unlike PushPopup, it does not queue the request.
    Enter();
    UIManager* hub = Popups::HubOf(owner);
    if (!hub || !hub->isReady) return nullptr;
    Require(prefab);
    auto* clone = static_cast<GameObject*>(VororEngine::ObjectApi::Instantiate(GameObjectOf(prefab)));
    Require(clone);
    // The clone is switched on explicitly, as the prefab may be kept inactive. Scale zero then
    // keeps it from appearing at full size before Show starts its entrance.
    EngineCall::GameObject_SetActive(clone, true);
    VororEngine::Vector3 zero{0, 0, 0};
    EngineCall::Transform_INTERNAL_set_localScale(GoTransform(clone), &zero);
    auto* popup = static_cast<PopupBase*>(ComponentOf(clone, s_PopupBase));
    Require(popup);
    // Set before Show, which needs them: owner leads to the hub and throws when null, and root is
    // asked for the sound switch when the opening sound plays.
    popup->owner = owner;
    popup->root = popupHost;
    popup->audio = FindAudioController(audio);
    Popups::Show(popup, options);
    return popup;
}

// Stores its arguments in the spawner's fields and dispatches to Create, which reads them there.
// The lookup starts from the object's actual class, so an override of Create is used. The fields
// keep their values after the call.
PopupBase* PopupSpawner::CreateFrom(VororEngine::Component* popupPrefab, String* popupOptions)
{
    prefab = popupPrefab;
    options = popupOptions;
    Enter();
    return ScriptRuntime::CallVirtual<PopupBase*>(this, Op(ScriptRuntime::GetObjectClass(this), "Create", 0));
}

// Registers the types with the script runtime. The names and parameter counts given here are what
// kClasses and Op search for, so a rename must be made in both places.
void DefinePopupStack(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    const char* textAction = "System.Action`1[System.String]";
    m.DefineInterface(kAppNamespace, "IScreenOwner")
        .AbstractMethod("GetUIManager", "UIManager")
        .AbstractMethod("OnScreenReady", "System.Void")
        .AbstractMethod("ChangeScene", "System.Void", {"System.String"})
        .AbstractMethod("OnScreenCommand", "System.Void", {"System.String"});
    // The hub as the scene's text relay sees it: the screen owner's
    // operations and the hub's own, in the order the relay counts them; its
    // fallback hands a scene name to the fifth and a command to the ninth.
    m.DefineInterface(kAppNamespace, "IUiHub")
        .AbstractMethod("GetUIManager", "UIManager")
        .AbstractMethod("OnScreenReady", "System.Void")
        .AbstractMethod("OnBackKey", "System.Void")
        .AbstractMethod("Activate", "System.Void")
        .AbstractMethod("Deactivate", "System.Void")
        .AbstractMethod("ChangeScene", "System.Void", {"System.String"})
        .AbstractMethod("HideView", "System.Void")
        .AbstractMethod("ShowView", "System.Void")
        .AbstractMethod("CustomQuery", "System.Boolean")
        .AbstractMethod("OnScreenCommand", "System.Void", {"System.String"});
    // A value type, so pendingDialogs holds the popup and its options inline. That is why
    // PushPopup adds an item by address and Open reads one by copying it.
    m.DefineValueType<DialogItem>(kAppNamespace, "DialogItem")
        .Field("dialog", &DialogItem::dialog, "PopupBase")
        .Field("options", &DialogItem::options);
    using U = UIManager;
    // The methods that the Popups wrappers dispatch to are marked Virtual here; without that an
    // override in a derived class could not take their place.
    ScriptRuntime::ClassBuilder<U> hubBuilder = m.DefineClass<U>(kAppNamespace, "UIManager");
    hubBuilder.Parent<VororEngine::ScriptBehaviour>()
                     .ClassConstructor(&StaticConstructor)
                     .Field("openedEvent", &U::openedEvent, "UIManager/OpenedEvent", kFieldPrivate)
                     .Field("isReady", &U::isReady, kFieldPrivate)
                     .Field("isActive", &U::isActive, kFieldPrivate)
                     .Field("popupStack", &U::popupStack, "System.Collections.Generic.Stack`1[PopupBase]", kFieldPrivate)
                     .Field("pendingDialogs", &U::pendingDialogs, "System.Collections.Generic.List`1[DialogItem]", kFieldPrivate)
                     .Field("popupRoot", &U::popupRoot, "VororEngine.Component", kFieldPrivate)
                     .Field("dimImage", &U::dimImage, "VororEngine.UI.Image", kFieldPrivate)
                     .Field("dimObject", &U::dimObject, kFieldPrivate)
                     .Field("reopenBuffer", &U::reopenBuffer, "System.Collections.Generic.List`1[PopupBase]", kFieldPrivate)
                     // The services a scene's own hub is given in the scene.
                     .Field("root", &U::root, "PopupHost")
                     .Field("owner", &U::owner, "IScreenOwner", kFieldPrivate)
                     .Field("audio", &U::audio, "AudioController")
                     .Field("host", &U::host, "System.Object", kFieldPrivate)
                     .StaticField("DimColor", &U::DimColor)
                     .Method<&U::Constructor>(".ctor")
                     .Method<&U::CustomQuery>("CustomQuery").Virtual()
                     .Method<&U::Open>("Open", {"options"}).Virtual()
                     .Method<&U::OnBackKey>("OnBackKey").Virtual()
                     .Method<&U::Activate>("Activate").Virtual()
                     .Method<&U::Deactivate>("Deactivate").Virtual()
                     .Method<&U::HideView>("HideView").Virtual()
                     .Method<&U::ShowView>("ShowView").Virtual()
                     .Method<&U::OnCommand>("OnCommand", {"command"}).Virtual()
                     .Method<&U::get_IsReady>("get_IsReady")
                     .Method<&U::get_IsActive>("get_IsActive")
                     .Method<&U::get_Root>("get_Root")
                     .Method<&U::set_Root>("set_Root", {"value"})
                     .Method<&U::get_Owner>("get_Owner")
                     .ReturnType("IScreenOwner")
                     .Method<&U::set_Owner>("set_Owner", {"value"})
                     .ParamType(0, "IScreenOwner")
                     .Method<&U::get_Audio>("get_Audio")
                     .Method<&U::set_Audio>("set_Audio", {"value"})
                     .Method<&U::get_Host>("get_Host")
                     .Method<&U::set_Host>("set_Host", {"value"})
                     .Method<&U::PlayMusic>("PlayMusic", {"clip"})
                     .ParamType(0, "VororEngine.AudioClip")
                     .Method<&U::StopMusic>("StopMusic")
                     .Method<&U::SetMusicVolume>("SetMusicVolume", {"volume"})
                     .Method<&U::PlayClip>("PlayClip", {"clip"})
                     .ParamType(0, "VororEngine.AudioClip")
                     .Method<&U::PushPopup>("PushPopup", {"popup", "options"})
                     .Method<&U::ClosePopupOnly>("ClosePopupOnly", {"popup", "result"})
                     .Method<&U::ClosePopup>("ClosePopup", {"popup", "result"})
                     .Method<&U::HandleBack>("HandleBack", {"result"})
                     .Method<&U::UpdateDimBackground>("UpdateDimBackground", {"siblingIndex"})
                     .Method<&U::GetCanvasSize>("GetCanvasSize")
                     .Method<&U::InvokeCommand>("InvokeCommand", {"command"})
                     .Method<&U::RunAfterDelay>("RunAfterDelay", {"behaviour", "callback", "seconds"})
                     .ParamType(1, "System.Action");
    // Adds to the hub class through the same builder, so it has to come before Get is called on
    // it.
    DefineRatePrompt(m, hubBuilder);
    // The finished class is needed as the container of the nested types below, which kClasses
    // finds as "UIManager/OpenedEvent" and "UIManager/DelayedCall".
    Class* hub = hubBuilder.Get();
    m.DefineClass<VororEngine::VororEventTyped>("", "OpenedEvent").NestedIn(hub).Parent("VororEngine.Events.VororEvent`1[System.String]");
    m.DefineClass<DelayedCall>("", "DelayedCall")
        .NestedIn(hub)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("callback", &DelayedCall::callback, "System.Action")
        .Field("seconds", &DelayedCall::seconds)
        .Method<&DelayedCall::MoveNext>("MoveNext")
        .Override();

    using P = PopupBase;
    // Derives from UIManager, so a popup inherits Open, Activate, ShowView and the rest, and adds
    // its own Show and Close on top.
    Class* popup = m.DefineClass<P>(kAppNamespace, "PopupBase")
                       .Parent<UIManager>()
                       .Field("closedEvent", &P::closedEvent, "PopupBase/ClosedEvent", kFieldPrivate)
                       .Field("closeWithChain", &P::closeWithChain)
                       .Field("cancelable", &P::cancelable)
                       .Field("closeAll", &P::closeAll)
                       .Field("backClosedHandler", &P::backClosedHandler, "PopupBase/BackClosedHandler")
                       .Field("resultCallback", &P::resultCallback, textAction)
                       .StaticField("pendingNotice", &g_PendingNotice, "PopupBase", kFieldPrivate)
                       .Method<&P::Constructor>(".ctor")
                       .Method<&P::get_CloseWithChain>("get_CloseWithChain")
                       .Method<&P::set_CloseWithChain>("set_CloseWithChain", {"value"})
                       .Method<&P::get_Cancelable>("get_Cancelable")
                       .Method<&P::set_Cancelable>("set_Cancelable", {"value"})
                       .Method<&P::InvokeOpenedEvent>("InvokeOpenedEvent", {"value"})
                       .Method<&P::CloseJoined>("CloseJoined", {"parts"}).Virtual()
                       .ParamType(0, "System.String[]")
                       .Method<&P::Close>("Close", {"result"}).Virtual()
                       .Method<&P::Cancel>("Cancel", {"result"}).Virtual()
                       .Method<&P::Show>("Show", {"options"}).Virtual()
                       .Method<&P::OnClose>("OnClose", {"result"}).Virtual()
                       .Get();
    m.DefineClass<VororEngine::VororEventTyped>("", "ClosedEvent").NestedIn(popup).Parent("VororEngine.Events.VororEvent`1[System.String]");
    m.DefineClass<ScriptRuntime::DelegateObject>("", "BackClosedHandler")
        .NestedIn(popup)
        .Parent("System.MulticastDelegate")
        .Flags(ScriptRuntime::kTypeSealed);

    using S = PopupSpawner;
    // Both spawner methods are registered as "Create" and differ in their parameters. CreateFrom
    // asks for the one with none, so it reaches the spawning method and not itself.
    m.DefineClass<S>(kAppNamespace, "PopupSpawner")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("owner", &S::owner, "IScreenOwner")
        .Field("popupHost", &S::popupHost, "PopupHost")
        .Field("audio", &S::audio, "AudioController")
        .Field("prefab", &S::prefab, "VororEngine.Component")
        .Field("options", &S::options)
        .Method<&S::Create>("Create").Virtual()
        .Method<&S::CreateFrom>("Create", {"prefab", "options"})
        .ParamType(0, "VororEngine.Component");
}
} // namespace Kavrim
