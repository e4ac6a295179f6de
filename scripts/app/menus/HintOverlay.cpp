/*
 * Shows a hint over the running game and puts things back once it closes. Show filters the request
 * and starts the ShowIterator coroutine, which opens the panel, raises the hinted element and arms
 * the close button after a wait. The button and the back key meet in AskToClose, and closing runs
 * through Close, which removes what the hint added, stores the seen flag and calls the caller's
 * callback last. The steps share the overlay's fields: currentHint tells which hint is up,
 * closeArmed and closeAsked carry a press across the wait, and pausedPlay carries a pause to a
 * later close.
 */
#include "scripts/app/menus/HintOverlay.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineVideo.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
HintOverlay* HintOverlay::s_Instance = nullptr;

namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::Object;
using VororEngine::GameObject;

// Names the generic delegate type with its two arguments, matching OnSceneLoaded's two parameters.
// Start builds the handler from this text and DefineHintOverlay types the handler's field with it,
// so both must use the same text.
constexpr const char* kSceneLoadedAction =
    "VororEngine.Events.VororAction`2[VororEngine.SceneManagement.Scene,VororEngine.SceneManagement.LoadSceneMode]";
// Indexed by HintKind, so the order must follow the enum. The names also end the localization keys
// ("hint_Saves" for kind 2) and become the registered enum's value names, so renaming one changes
// which text is looked up.
constexpr const char* kKindNames[kHintCount] = {"Menu", "Controls", "Saves", "Online"};

// These class pointers are filled through kClasses when Enter runs; a function that uses one has
// to call Enter first.
Class* s_Overlay = nullptr;
Class* s_Canvas = nullptr;
Class* s_Raycaster = nullptr;
Class* s_Int32 = nullptr;
Class* s_WaitForEndOfFrame = nullptr;
Class* s_ShowIterator = nullptr;
Class* s_EndOfFrameIterator = nullptr;
// The part after the slash is a nested class. Both iterator names must match the NestedIn
// definitions in DefineHintOverlay.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "HintOverlay", &s_Overlay},
    {kAppAssembly, kAppNamespace, "HintOverlay/ShowIterator", &s_ShowIterator},
    {kAppAssembly, kAppNamespace, "HintOverlay/EndOfFrameIterator", &s_EndOfFrameIterator},
    {"VororEngine.dll", "VororEngine", "Canvas", &s_Canvas},
    {"VororEngine.UI.dll", "VororEngine.EventSystems", "GraphicRaycaster", &s_Raycaster},
    {"VororEngine.dll", "VororEngine", "WaitForEndOfFrame", &s_WaitForEndOfFrame},
    {"mscorlib.dll", "System", "Int32", &s_Int32},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Guards the indexing of kKindNames and seenFlags, and also answers whether a hint is up: kNoHint
// is 4, which fails kind < 4.
bool ValidKind(int32_t kind) { return kind >= 0 && kind < kHintCount; }
std::string SeenKey(int32_t kind) { return kHintSeenKeyPrefix + std::to_string(kind); }
void Note(const std::string& line) { VelmoraDebug::Log(Text(line)); }

GameObject* ObjectOf(Object* o) { return Alive(o) ? static_cast<GameObject*>(EngineCall::Component_get_gameObject(o)) : nullptr; }
// Switches the component's whole game object, not just the component; a missing or destroyed
// component is passed over.
void SetShown(Object* component, bool shown)
{
    if (GameObject* go = ObjectOf(component)) EngineCall::GameObject_SetActive(go, shown);
}

// The touch controls on or off, when the scene has them; off, a touch does
// not bring them back (the pad would come up under the hint at the first tap).
void SetTouchControls(bool on)
{
    // The class and its methods are reached by name, so a build without the class, or a moment
    // without an instance, leaves this a no-op.
    if (!AppClassNamed("TouchManager")) return;
    if (Object* touch = CallStaticNamed<Object*>("TouchManager", "get_Instance"))
    {
        CallNamed<void, bool>(touch, "set_TouchControlsFlag", on);
        CallNamed<void, bool>(touch, "set_ShowOnTouch", on);
    }
}

// The game object of an anchor given as a game object or as one of its components.
GameObject* AnchorObject(VororEngine::Object* anchor)
{
    // With no live anchor the hint still opens, but gets neither a highlight nor a raised canvas.
    if (!Alive(anchor)) return nullptr;
    if (ScriptRuntime::IsInstance(anchor, VororEngine::EngineApiClass("VororEngine", "GameObject"))) return static_cast<GameObject*>(anchor);
    return ObjectOf(anchor);
}

// The coroutine of one hint. State 0 opens it and yields the wait, state 1 arms the close button,
// and state 2 falls to the default case, which ends the run.
struct ShowIterator : ScriptRuntime::IteratorObject
{
    HintOverlay* overlay;
    // Kept apart from the overlay's currentHint, so that after the wait the two can be compared to
    // see whether this hint is still the one up.
    int32_t kind;
    VororEngine::Object* anchor;
    DelegateObject* closed;

    // Leaves in current what the engine is to wait for and in state the case where the next
    // MoveNext goes on.
    bool Yield(Object* wait, int32_t next)
    {
        current = wait;
        state = next;
        return true;
    }

    bool MoveNext()
    {
        Enter();
        HintOverlay* o = overlay;
        switch (state)
        {
        case 0:
        {
            // The callback and both press flags are set before the button gets its listener, so a
            // press left over from an earlier hint cannot close this one.
            o->onClosed = closed;
            o->closeArmed = false;
            o->closeAsked = false;
            // A press during the short wait is kept, and closes the hint once the wait is over.
            if (Alive(o->closeButton) && o->closeButton->m_OnClick)
            {
                // The old listeners go first, so that one press calls AskToClose once however
                // often hints were shown.
                o->closeButton->m_OnClick->RemoveAllListeners();
                o->closeButton->m_OnClick->AddListener(BoundCallback("System.Action", o, "AskToClose", 0));
            }
            Note("HintOverlay: showing " + std::string(kKindNames[kind]));
            if (Alive(o->hintText))
            {
                o->hintText->set_text(Localization::Get(Text(std::string(kHintTextKeyPrefix) + kKindNames[kind])));
                SetShown(o->hintText, true);
            }
            if (Alive(o->panel)) EngineCall::GameObject_SetActive(o->panel, true);
            if (GameObject* target = AnchorObject(anchor))
            {
                // The highlight becomes a child of the hinted element and so follows its position.
                // It is moved before the element's other children, and the reference is kept for
                // Close to destroy.
                Object* parent = EngineCall::GameObject_get_transform(target);
                if (Alive(o->highlightPrefab))
                {
                    o->highlight = static_cast<GameObject*>(VororEngine::ObjectApi::Instantiate(o->highlightPrefab, static_cast<VororEngine::Object*>(parent)));
                    // The prefab waits hidden in the overlay.
                    if (Alive(o->highlight))
                    {
                        EngineCall::Transform_SetAsFirstSibling(EngineCall::GameObject_get_transform(o->highlight));
                        EngineCall::GameObject_SetActive(o->highlight, true);
                    }
                }
                // The hinted element draws, and takes presses, above the
                // overlay while the hint is up: the overlay's clear panel
                // would catch a click on it otherwise.
                o->anchorCanvas = static_cast<VororEngine::Component*>(target->AddComponent(VororEngine::TypeOf(s_Canvas)));
                // The raycaster is added only when the canvas was.
                if (Alive(o->anchorCanvas))
                {
                    // One above the overlay's own order: an overlay at 10 puts the element at 11.
                    // Without an overlay canvas to ask, the fixed order 5 is used.
                    const int32_t above = Alive(o->overlayCanvas) ? EngineCall::Canvas_get_sortingOrder(o->overlayCanvas) + 1 : kHintAnchorSortingOrder;
                    EngineCall::Canvas_set_overrideSorting(o->anchorCanvas, true);
                    EngineCall::Canvas_set_sortingOrder(o->anchorCanvas, above);
                    // A canvas of its own is raycast by a raycaster of its own:
                    // without one the element the hint points at takes no press.
                    o->anchorRaycaster = static_cast<VororEngine::Component*>(target->AddComponent(VororEngine::TypeOf(s_Raycaster)));
                }
            }
            SetShown(o->closeButton, true);
            // From here the hint counts as up: OnCloseClicked, BackPressed, GiveWay and the
            // holder's get_Step all go by this field.
            o->currentHint = kind;
            // Focus moves only after the button was shown above, and to the button's object rather
            // than the panel, so a pad or keyboard user lands on the one control that closes the
            // hint.
            if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus) && Alive(o->closeButton))
                focus->SetActivePanel(ObjectOf(o->closeButton));
            if (kind == HintKind_Saves || kind == HintKind_Online)
            {
                // The controller is searched by object name only when the kept reference is
                // missing or dead. Close uses the same reference to turn the ads on again.
                if (!Alive(o->adController))
                    if (GameObject* ads = static_cast<GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::InternString(kHintAdControllerObject))))
                        o->adController = static_cast<AdController*>(ads->GetComponent(VororEngine::TypeOf(AppClassNamed("AdController"))));
                if (Alive(o->adController)) o->adController->set_AdsEnabled(false);
                o->Driver();
            }
            else if (kind == HintKind_Controls)
            {
                // The touch controls are not switched here because the coroutine does that itself,
                // just before it pauses.
                if (o->Driver()) o->StartCoroutine(o->PauseAtEndOfFrame());
            }
            else
            {
                // This hint turns the touch controls off but leaves play running. Closing it
                // starts the coroutine that turns them on again. The Driver call is made only to
                // fill the cached reference.
                SetTouchControls(false);
                o->Driver();
            }
            // Real time: a hint may come up with play paused (time scale 0),
            // and its button must still become pressable.
            return Yield(VororEngine::NewWaitForSecondsRealtime(kind == HintKind_Controls ? kHintPausingCloseDelay : kHintCloseDelay), 1);
        }
        case 1:
            // A hint closed during its wait (the pause key takes the menu
            // bar's) leaves the next hint's wait alone.
            if (o->currentHint != kind) return Yield(nullptr, 2);
            // Later presses now close at once. One kept in closeAsked is answered here, and Close
            // resets both flags for the next hint.
            o->closeArmed = true;
            if (o->closeAsked) o->OnCloseClicked();
            return Yield(nullptr, 2);
        default:
            state = -1;
            current = nullptr;
            return false;
        }
    }
};

// Waits for the end of the frame, then pauses (or resumes) play.
struct EndOfFrameIterator : ScriptRuntime::IteratorObject
{
    HintOverlay* overlay;
    bool pause;

    bool MoveNext()
    {
        Enter();
        if (state == 0)
        {
            state = 1;
            current = ScriptRuntime::NewObject(s_WaitForEndOfFrame);
            return true;
        }
        state = -1;
        current = nullptr;
        // Done with or without a driver: pausing turns the controls off, resuming turns them on.
        SetTouchControls(!pause);
        if (EmuDriver* driver = overlay->Driver())
        {
            // Only play a hint paused goes on: a game another screen paused
            // meanwhile (the play-time offer, say) stays paused under it.
            if (pause)
            {
                // The state has to be read before Pause changes it. If the emulator was not
                // running, pausedPlay becomes false and the later resume leaves it paused.
                overlay->pausedPlay = driver->get_State() == kEmuRunning;
                driver->Pause();
            }
            else if (overlay->pausedPlay)
            {
                // Cleared before resuming, so one pause is resumed at most once.
                overlay->pausedPlay = false;
                driver->Resume();
            }
        }
        return false;
    }
};

Object* EndOfFrame(HintOverlay* overlay, bool pause)
{
    Enter();
    auto* it = static_cast<EndOfFrameIterator*>(ScriptRuntime::NewObject(s_EndOfFrameIterator));
    it->overlay = overlay;
    it->pause = pause;
    return it;
}
} // namespace

// The instance is published here rather than in Start, so other objects' Start methods can already
// find it. A later overlay replaces an earlier one.
void HintOverlay::Awake()
{
    EngineCall::Object_DontDestroyOnLoad(get_gameObject());
    s_Instance = this;
}

void HintOverlay::Start()
{
    Enter();
    // The handler is kept in a field because OnDestroy must remove the same delegate that was
    // added; the test keeps a second run from subscribing twice.
    if (!sceneLoadedHandler)
    {
        sceneLoadedHandler = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(s_Overlay, kSceneLoadedAction), this,
                                                        ScriptRuntime::FindMethod(s_Overlay, "OnSceneLoaded", 2));
        VororEngine::SceneManagerApi::add_sceneLoaded(sceneLoadedHandler);
    }
    // Comes last because it may switch this game object off.
    LoadSeenFlags();
}

void HintOverlay::OnDestroy()
{
    if (sceneLoadedHandler) VororEngine::SceneManagerApi::remove_sceneLoaded(sceneLoadedHandler);
    sceneLoadedHandler = nullptr;
    // Cleared only if it still points here: when a newer overlay has taken over, destroying the
    // older one must not hide it.
    if (s_Instance == this) s_Instance = nullptr;
}

// The overlay outlives the scene but the camera it drew with may not, so each load hands its
// canvas the new main camera.
void HintOverlay::OnSceneLoaded(VororEngine::Scene, int32_t)
{
    if (Alive(overlayCanvas)) EngineCall::Canvas_set_worldCamera(overlayCanvas, EngineCall::Camera_get_main());
}

// Builds the flags anew from the stored values, a missing one reading as 0, unseen. When all four
// are set the overlay switches itself off: stored 1, 1, 1 for hints 0 to 2 does so, since hint 3
// is forced to 1, while 1, 0, 1 keeps it active.
void HintOverlay::LoadSeenFlags()
{
    Enter();
    Note("HintOverlay: reading the seen hints");
    seenFlags = ScriptRuntime::NewArray(s_Int32, kHintCount);
    for (int32_t i = 0; i < kHintCount; ++i) ScriptRuntime::ArrayAt<int32_t>(seenFlags, i) = Prefs::GetInt(SeenKey(i).c_str(), 0);
    // Hint 3 never shows: it counts as seen from the first start.
    ScriptRuntime::ArrayAt<int32_t>(seenFlags, HintKind_Online) = 1;
    Prefs::SetInt(SeenKey(HintKind_Online).c_str(), 1);
    bool all = true;
    for (int32_t i = 0; i < kHintCount; ++i) all = all && ScriptRuntime::ArrayAt<int32_t>(seenFlags, i) != 0;
    if (all) EngineCall::GameObject_SetActive(get_gameObject(), false);
}

// False until the flags are loaded. The kind is used as an index unchecked, so callers must
// validate it first, as Show does.
bool HintOverlay::Seen(int32_t kind) { return seenFlags && ScriptRuntime::ArrayAt<int32_t>(seenFlags, kind) != 0; }

// Keeps the driver it finds through the StatusPopupManager and searches again once that reference
// is dead, since the overlay lives across scenes. Returns null when there is none, which callers
// must check.
EmuDriver* HintOverlay::Driver()
{
    if (!Alive(emuDriver))
        if (auto* manager = static_cast<StatusPopupManager*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("StatusPopupManager"))))
            emuDriver = manager->emuDriver;
    return Alive(emuDriver) ? emuDriver : nullptr;
}

// An invalid kind, link mode or an inactive overlay drops the request without calling closed,
// while a hint already seen calls it at once, so the caller's flow goes on as if the hint had been
// closed.
void HintOverlay::Show(int32_t kind, VororEngine::Object* anchor, DelegateObject* closed)
{
    if (!ValidKind(kind)) return;
    if (EmuDriver* driver = Driver(); driver && driver->IsLinkMode()) return;
    if (!EngineCall::GameObject_get_activeInHierarchy(get_gameObject())) return;
    if (!seenFlags) LoadSeenFlags();
    if (Seen(kind))
    {
        if (closed) ScriptRuntime::CallDelegate<void>(closed);
        return;
    }
    // Marked in memory before the coroutine starts, so a second request for the same hint takes
    // the seen path. The stored value is written only by Close, so a hint cut off by quitting
    // comes up again next time.
    ScriptRuntime::ArrayAt<int32_t>(seenFlags, kind) = 1;
    StartCoroutine(ShowRoutine(kind, anchor, closed));
}

bool HintOverlay::BackPressed()
{
    // currentHint can also be set from outside, so the panel must be visible too before the key is
    // taken.
    if (!ValidKind(currentHint) || !Alive(panel) || !EngineCall::GameObject_get_activeInHierarchy(panel)) return false;
    AskToClose();
    return true;
}

void HintOverlay::GiveWay()
{
    // Closes without regard to closeArmed, yet through Close, so the flag is still stored and the
    // callback still runs.
    if (ValidKind(currentHint)) Close(currentHint);
}

// Several presses during the wait collapse into one flag and close the hint once.
void HintOverlay::AskToClose()
{
    if (closeArmed)
        OnCloseClicked();
    else
        closeAsked = true;
}

void HintOverlay::Close(int32_t kind)
{
    if (!ValidKind(kind)) return;
    closeArmed = false;
    closeAsked = false;
    Note("HintOverlay: closing " + std::string(kKindNames[kind]));
    if (Alive(hintText))
    {
        hintText->set_text(ScriptRuntime::InternString(""));
        SetShown(hintText, false);
    }
    if (Alive(closeButton) && closeButton->m_OnClick) closeButton->m_OnClick->RemoveAllListeners();
    SetShown(closeButton, false);
    if (Alive(panel)) EngineCall::GameObject_SetActive(panel, false);
    // Highlight, raycaster and canvas were added to the hinted element by ShowIterator. They go in
    // the reverse of the order they were added for raycaster and canvas, so the raycaster is never
    // left without its canvas.
    if (Alive(highlight)) EngineCall::Object_Destroy(highlight, 0.0f);
    if (Alive(anchorRaycaster)) EngineCall::Object_Destroy(anchorRaycaster, 0.0f);
    if (Alive(anchorCanvas)) EngineCall::Object_Destroy(anchorCanvas, 0.0f);
    highlight = nullptr;
    anchorRaycaster = nullptr;
    anchorCanvas = nullptr;
    // Reset before the callback below, so that a Close made through OnCloseClicked from there
    // finds kind 4 and does nothing.
    currentHint = kNoHint;
    // Stores the flag Show set: closing hint 2 writes 1 under "HintSeen2". Without loaded flags, 1
    // is written as well.
    Prefs::SetInt(SeenKey(kind).c_str(), seenFlags ? ScriptRuntime::ArrayAt<int32_t>(seenFlags, kind) : 1);
    if (kind == HintKind_Saves || kind == HintKind_Online)
    {
        if (Alive(adController)) adController->set_AdsEnabled(true);
    }
    else if (kind == HintKind_Menu && Driver())
    {
        StartCoroutine(ResumeAtEndOfFrame());
    }
    // The field is emptied before the call because the callback may show the next hint, which puts
    // its own callback there.
    if (DelegateObject* closedNow = onClosed)
    {
        onClosed = nullptr;
        ScriptRuntime::CallDelegate<void>(closedNow);
    }
}

// Only fills the iterator; nothing is shown until the engine first calls MoveNext. The kind must
// already be valid, since the iterator indexes kKindNames with it.
Object* HintOverlay::ShowRoutine(int32_t kind, VororEngine::Object* anchor, DelegateObject* closed)
{
    Enter();
    auto* it = static_cast<ShowIterator*>(ScriptRuntime::NewObject(s_ShowIterator));
    it->overlay = this;
    it->kind = kind;
    it->anchor = anchor;
    it->closed = closed;
    return it;
}

Object* HintOverlay::PauseAtEndOfFrame() { return EndOfFrame(this, true); }
Object* HintOverlay::ResumeAtEndOfFrame() { return EndOfFrame(this, false); }

// The hint flow's shared presenter as the game screen knows it: its step is
// the hint that is open, 4 when none is (also when the scene has no overlay),
// the step at which the pause menu may open.
struct StaticInstanceHolder : Object
{
    static StaticInstanceHolder* s_Holder;
    // Created on first use and then reused. It holds no state of its own but asks the overlay each
    // time.
    static StaticInstanceHolder* get_Instance()
    {
        if (!s_Holder) s_Holder = static_cast<StaticInstanceHolder*>(ScriptRuntime::NewObject(AppClassNamed("StaticInstanceHolder")));
        return s_Holder;
    }
    int32_t get_Step()
    {
        HintOverlay* o = HintOverlay::get_Instance();
        return Alive(o) ? o->currentHint : kNoHint;
    }
    void Show(int32_t kind, VororEngine::Object* anchor, DelegateObject* closed)
    {
        // Without a live overlay the request is dropped and closed is not called.
        if (HintOverlay* o = HintOverlay::get_Instance(); Alive(o)) o->Show(kind, anchor, closed);
    }
};
StaticInstanceHolder* StaticInstanceHolder::s_Holder = nullptr;

// Registers the classes under the names used elsewhere as text: "AskToClose" for the button's
// listener and "OnSceneLoaded", with two parameters, for the scene handler. Renaming a method here
// means changing those lookups too.
void DefineHintOverlay(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    // For run-time state that must not be saved with the scene; panel, hintText, closeButton,
    // overlayCanvas and highlightPrefab go without it.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    m.DefineEnum<HintKind>(kAppNamespace, "HintKind")
        .Value(kKindNames[0], HintKind_Menu)
        .Value(kKindNames[1], HintKind_Controls)
        .Value(kKindNames[2], HintKind_Saves)
        .Value(kKindNames[3], HintKind_Online);
    using H = HintOverlay;
    Class* overlay = m.DefineClass<H>(kAppNamespace, "HintOverlay")
                         .Parent<VororEngine::ScriptBehaviour>()
                         .Field("panel", &H::panel)
                         .Field("hintText", &H::hintText, "VororEngine.UI.Text")
                         .Field("closeButton", &H::closeButton, "VororEngine.UI.Button")
                         .Field("overlayCanvas", &H::overlayCanvas, "VororEngine.Canvas")
                         .Field("highlightPrefab", &H::highlightPrefab)
                         .Field("highlight", &H::highlight, kState)
                         .Field("anchorCanvas", &H::anchorCanvas, "VororEngine.Canvas", kState)
                         .Field("anchorRaycaster", &H::anchorRaycaster, "VororEngine.EventSystems.GraphicRaycaster", kState)
                         .Field("emuDriver", &H::emuDriver, "EmuDriver", kState)
                         .Field("adController", &H::adController, "AdController", kState)
                         .Field("currentHint", &H::currentHint, kState)
                         .Field("seenFlags", &H::seenFlags, "System.Int32[]", kState)
                         .Field("onClosed", &H::onClosed, "System.Action", kState)
                         .Field("sceneLoadedHandler", &H::sceneLoadedHandler, kSceneLoadedAction, kState)
                         .Field("closeArmed", &H::closeArmed, kState)
                         .Field("closeAsked", &H::closeAsked, kState)
                         .Field("pausedPlay", &H::pausedPlay, kState)
                         .StaticField("s_Instance", &H::s_Instance, kFieldPrivate)
                         .Method<&H::Constructor>(".ctor")
                         .Method<&H::get_Instance>("get_Instance")
                         .Method<&H::Awake>("Awake")
                         .Method<&H::Start>("Start")
                         .Method<&H::OnDestroy>("OnDestroy")
                         .Method<&H::OnSceneLoaded>("OnSceneLoaded", {"scene", "mode"})
                         .Method<&H::LoadSeenFlags>("LoadSeenFlags")
                         .Method<&H::Show>("Show", {"kind", "anchor", "onClosed"})
                         .ParamType(0, "HintKind")
                         .ParamType(1, "VororEngine.Object")
                         .ParamType(2, "System.Action")
                         .Method<&H::Close>("Close", {"kind"})
                         .ParamType(0, "HintKind")
                         .Method<&H::OnCloseClicked>("OnCloseClicked")
                         .Method<&H::AskToClose>("AskToClose")
                         .Method<&H::BackPressed>("BackPressed")
                         .Method<&H::GiveWay>("GiveWay")
                         .Method<&H::get_CurrentHint>("get_CurrentHint")
                         .Method<&H::set_CurrentHint>("set_CurrentHint", {"value"})
                         .Method<&H::ShowRoutine>("ShowRoutine", {"kind", "anchor", "onClosed"})
                         .ParamType(0, "HintKind")
                         .ParamType(1, "VororEngine.Object")
                         .ParamType(2, "System.Action")
                         .Method<&H::PauseAtEndOfFrame>("PauseAtEndOfFrame")
                         .Method<&H::ResumeAtEndOfFrame>("ResumeAtEndOfFrame")
                         .Get();
    VororEngine::DeclareEnumeratorMethod(overlay, "ShowRoutine");
    VororEngine::DeclareEnumeratorMethod(overlay, "PauseAtEndOfFrame");
    VororEngine::DeclareEnumeratorMethod(overlay, "ResumeAtEndOfFrame");
    using S = ShowIterator;
    // Needs the overlay's class from above to nest in; the empty namespace and the nesting give
    // the "HintOverlay/ShowIterator" path that kClasses asks for.
    m.DefineClass<S>("", "ShowIterator")
        .NestedIn(overlay)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("overlay", &S::overlay)
        .Field("kind", &S::kind)
        .Field("anchor", &S::anchor, "VororEngine.Object")
        .Field("closed", &S::closed, "System.Action")
        .Method<&S::MoveNext>("MoveNext")
        .Override();
    using E = EndOfFrameIterator;
    m.DefineClass<E>("", "EndOfFrameIterator")
        .NestedIn(overlay)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("overlay", &E::overlay)
        .Field("pause", &E::pause)
        .Method<&E::MoveNext>("MoveNext")
        .Override();
    m.DefineClass<HintTarget>(kAppNamespace, "HintTarget").Parent<VororEngine::ScriptBehaviour>();
    using I = StaticInstanceHolder;
    // Show's first parameter stays a plain integer here, while HintOverlay's own Show declares it
    // as HintKind.
    m.DefineClass<I>(kAppNamespace, "StaticInstanceHolder")
        .StaticField("s_Holder", &I::s_Holder, kFieldPrivate)
        .Method<&I::get_Instance>("get_Instance")
        .Method<&I::get_Step>("get_Step")
        .Method<&I::Show>("Show", {"kind", "anchor", "onClosed"})
        .ParamType(1, "VororEngine.Object")
        .ParamType(2, "System.Action");
}
} // namespace Kavrim
