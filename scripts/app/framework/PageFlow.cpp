/*
 * Runs the app's menu pages as state machines that PageManager::Update advances once a frame.
 * GoToPage and ShowScreen record the page or screen wanted; the step methods then unload the old
 * page, load the scene, find its canvases, preload screens and take each screen through load,
 * show, tick and hide. Screens and popups are driven through virtual script methods looked up on
 * FlowScreen, so registered overrides run. Their roots are found by name under a canvas layer or
 * made from prefabs. An overlay and a timed notice live on the front canvas and are made on
 * demand.
 */
#include "scripts/app/framework/PageFlow.h"

#include <mutex>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/PageFlowPopups.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/PageTableScreens.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::ListObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;
using VororEngine::GameObject;

// The overlay's variants, one per kind, named after it; the menus show kind 1.
enum OverlayKind : int32_t
{
    OverlayKind_None = 0,
    OverlayKind_Dim = 1,
    OverlayKind_Busy = 2,
};
// The index is the OverlayKind value. OverlayPanel::Show, BuildPlainOverlay and the enum's
// registration all use this table, so its order must stay that of the enum.
constexpr const char* kOverlayKindNames[] = {"None", "Dim", "Busy"};
constexpr const char* kBackdropName = "Backdrop";
constexpr const char* kVariantsName = "Variants";
constexpr const char* kNoticePanelName = "Panel";
constexpr const char* kNoticeLabelName = "Label";
// Popups by type 1 to 4: the class made and the resource name of its prefab.
struct PopupKind
{
    // Points at the class slot and not at the class, because the slots are still null when this
    // table is built and are filled by Enter.
    ScriptRuntime::Class** klass;
    const char* resource;
};

// Null until Enter has run, so code that makes objects or looks up components by these classes
// must come after an Enter call.
Class* s_FlowScreen = nullptr;
Class* s_PageScreen = nullptr;
Class* s_PopupScreen = nullptr;
Class* s_UiPage = nullptr;
Class* s_CountdownTimer = nullptr;
Class* s_OverlayPanel = nullptr;
Class* s_TimedNotice = nullptr;
Class* s_PageManager = nullptr;
Class* s_GameObject = nullptr;
Class* s_Canvas = nullptr;
Class* s_Camera = nullptr;
Class* s_RectTransform = nullptr;
Class* s_Text = nullptr;
Class* s_Image = nullptr;
Class* s_Button = nullptr;
Class* s_NoticePopup = nullptr;
Class* s_ActionPopup = nullptr;
Class* s_ChoicePopup = nullptr;
Class* s_Action = nullptr;
Class* s_VororAction = nullptr;
// Indexed by type minus 1: type 1 is the notice popup, and type 4 uses PopupScreen itself with its
// own prefab.
const PopupKind kPopupKinds[] = {
    {&s_NoticePopup, "NoticePopup"}, {&s_ActionPopup, "ActionPopup"}, {&s_ChoicePopup, "ChoicePopup"}, {&s_PopupScreen, "PlainPopup"}};
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "FlowScreen", &s_FlowScreen},
    {kAppAssembly, kAppNamespace, "PageScreen", &s_PageScreen},
    {kAppAssembly, kAppNamespace, "PopupScreen", &s_PopupScreen},
    {kAppAssembly, kAppNamespace, "UiPage", &s_UiPage},
    {kAppAssembly, kAppNamespace, "CountdownTimer", &s_CountdownTimer},
    {kAppAssembly, kAppNamespace, "OverlayPanel", &s_OverlayPanel},
    {kAppAssembly, kAppNamespace, "TimedNotice", &s_TimedNotice},
    {kAppAssembly, kAppNamespace, "PageManager", &s_PageManager},
    {"VororEngine.dll", "VororEngine", "GameObject", &s_GameObject},
    {"VororEngine.dll", "VororEngine", "Canvas", &s_Canvas},
    {"VororEngine.dll", "VororEngine", "Camera", &s_Camera},
    {"VororEngine.dll", "VororEngine", "RectTransform", &s_RectTransform},
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
    {"VororEngine.UI.dll", "VororEngine.UI", "Image", &s_Image},
    {"VororEngine.UI.dll", "VororEngine.UI", "Button", &s_Button},
    {kAppAssembly, kAppNamespace, "NoticePopup", &s_NoticePopup},
    {kAppAssembly, kAppNamespace, "ActionPopup", &s_ActionPopup},
    {kAppAssembly, kAppNamespace, "ChoicePopup", &s_ChoicePopup},
    {"mscorlib.dll", "System", "Action", &s_Action},
    {"VororEngine.dll", "VororEngine.Events", "VororAction", &s_VororAction},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
// Held only while get_Instance creates the manager; the lists and states have no lock of their
// own.
std::mutex s_InstanceLock;

void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

String* Literal(const char* s) { return ScriptRuntime::InternString(s); }

// ---- engine steps -----------------------------------------------------------

Object* TransformOf(GameObject* go) { return EngineCall::GameObject_get_transform(go); }
void SetActive(GameObject* go, bool on) { EngineCall::GameObject_SetActive(go, on); }
void SetParent(GameObject* child, GameObject* parent, bool keepWorld) { SetParentOf(child, parent, keepWorld); }
int32_t ChildCount(GameObject* go) { return EngineCall::Transform_get_childCount(TransformOf(go)); }

GameObject* NewGameObject(const char* name) { return Kavrim::NewGameObject(Literal(name)); }

// keepWorld is false, so the child keeps its local placement and follows the parent's position and
// scale.
GameObject* NewChild(GameObject* parent, const char* name)
{
    GameObject* go = NewGameObject(name);
    SetParent(go, parent, false);
    return go;
}

// Gives null when the object has no such component, which callers test. The object itself must not
// be null.
Object* ComponentOf(GameObject* go, Class* klass) { return ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(klass)), klass); }
Object* AddComponent(GameObject* go, Class* klass) { return go->AddComponent(VororEngine::TypeOf(klass)); }

void LogError(const std::string& text) { VororEngine::DebugApi::LogError(ScriptRuntime::NewString(text)); }

// A rectangle transform stretched over its parent, when the object has one.
void Stretch(GameObject* go)
{
    if (Object* rect = ScriptRuntime::As(TransformOf(go), s_RectTransform)) StretchOverParent(static_cast<VororEngine::Object*>(rect));
}

// The canvas's layer of that name, made first or last child when missing.
GameObject* EnsureLayer(GameObject* canvas, const char* name, bool first)
{
    // An existing layer is returned where it stands; only a new one is moved to the front or the
    // back of its siblings.
    if (GameObject* layer = SceneUtils::FindChild(canvas, Literal(name))) return layer;
    GameObject* layer = NewGameObject(name);
    Stretch(layer);
    SetParent(layer, canvas, false);
    if (first)
        EngineCall::Transform_SetAsFirstSibling(TransformOf(layer));
    else
        EngineCall::Transform_SetAsLastSibling(TransformOf(layer));
    return layer;
}

// The layer's child of the resource's name, instantiated from its prefab when missing.
GameObject* EnsureRoot(GameObject* layer, String* resourceName)
{
    // An instance left from an earlier load is used again, so loading the same screen twice in one
    // scene does not make a second root.
    if (GameObject* root = SceneUtils::FindChild(layer, resourceName)) return root;
    const std::string path = kPagePrefabPrefix + ScriptRuntime::StringToUtf8(resourceName);
    auto* prefab = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(ScriptRuntime::NewString(path)));
    if (!Alive(prefab))
    {
        // A missing prefab leaves the screen without a root rather than failing the frame.
        LogError("PageManager: no prefab at " + path);
        return nullptr;
    }
    auto* instance = static_cast<GameObject*>(
        ScriptRuntime::As(VororEngine::ObjectApi::Instantiate(prefab, VororEngine::Vector3{0, 0, 0}, VororEngine::Quaternion{0, 0, 0, 1}), s_GameObject));
    if (!instance) return nullptr;
    // The instance must bear the resource's exact name, since both the search at the top and the
    // one in the return go by name.
    EngineCall::Object_set_name(instance, resourceName);
    SetParent(instance, layer, false);
    return SceneUtils::FindChild(layer, resourceName);
}

// ---- virtual dispatch of the screens' operations ---------------------------

enum Op
{
    // The order is that of the names array in OpMethod, which is indexed with these values.
    kLoad,
    kShow,
    kIsShown,
    kTick,
    kHide,
    kIsHidden,
    kUnload,
};
// Finds the operation on the base class by name and argument count; Tick is the one that takes an
// argument. CallVirtual then picks the override for the object's real class. A direct C++ call to
// Load would miss PageScreen's version, which is named PageLoad in C++ and registered as Load's
// override.
const ScriptRuntime::Method* OpMethod(Op op)
{
    static const char* const names[] = {"Load", "Show", "IsShown", "Tick", "Hide", "IsHidden", "Unload"};
    return ScriptRuntime::FindMethod(s_FlowScreen, names[op], op == kTick ? 1 : 0);
}
void Call(FlowScreen* s, Op op) { ScriptRuntime::CallVirtual<void>(s, OpMethod(op)); }
bool Ask(FlowScreen* s, Op op) { return ScriptRuntime::CallVirtual<bool>(s, OpMethod(op)); }
void CallTick(FlowScreen* s, float seconds) { ScriptRuntime::CallVirtual<void, float>(s, OpMethod(kTick), seconds); }

// The list stores pointers, so the element's address is read as a pointer to a pointer. The index
// must be in range, and the result may be null in the popup list.
template <class T> T* At(ListObject* list, int32_t i) { return *static_cast<T**>(ScriptRuntime::ListElementAddress(list, i)); }

// Steps 1 to 4 of a screen; a screen in state 4 that is no longer the target leaves.
void StepShowing(FlowScreen* s, float seconds, bool mayLeave, FlowScreen* target)
{
    if (s->state == 1)
    {
        s->state = 2;
        if (!s->loaded)
        {
            Call(s, kLoad);
            // Leaves showing to the next frame, so that the cost of loading does not fall together
            // with that of showing.
            return;
        }
    }
    if (s->state == 2)
    {
        Call(s, kShow);
        s->state = 3;
    }
    else if (s->state == 3)
    {
        if (Ask(s, kIsShown)) s->state = 4;
    }
    else if (s->state == 4)
    {
        // With mayLeave false the screen is ticked forever and the target is ignored;
        // StepMainScreen relies on this when it passes null.
        if (!mayLeave || s == target)
            CallTick(s, seconds);
        else
            s->state = 5;
    }
}

struct StaticClass : ScriptRuntime::Object
{
};
} // namespace

// ---- CountdownTimer ---------------------------------------------------------

void CountdownTimer::Restart(float seconds)
{
    duration = remaining = seconds;
    fired = false;
}

void CountdownTimer::Tick(float seconds)
{
    // Stops at exactly 0 and never goes below. From 0.3, two ticks of 0.2 leave 0.1 and then 0.
    if (remaining > 0) remaining = remaining - seconds > 0 ? remaining - seconds : 0;
}

// Reports the end once: the first call after the time has run out returns true, and later calls
// return false until Restart. That lets TimedNotice::Tick ask on each frame.
bool CountdownTimer::ConsumeDone()
{
    if (fired || remaining > 0) return false;
    fired = true;
    return true;
}

// ---- screens ------------------------------------------------------------------

void FlowScreen::Load() { loaded = true; }

void FlowScreen::Show()
{
    // The root can be missing when its canvas or prefab was not found; the screen then goes
    // through its states without anything to show.
    if (Alive(root)) SetActive(root, true);
}

void PageScreen::Construct(int32_t screenId, String* resourceName, bool preloaded, bool clicks, bool isPageLevel)
{
    id = screenId;
    name = resourceName;
    preload = preloaded;
    tracksClicks = clicks;
    pageLevel = isPageLevel;
}

// Page-level screens are placed on the front canvas and the others on the back one, in a layer
// that is made as the first child if missing.
void PageScreen::PageLoad()
{
    Enter();
    // Set before anything can fail. A screen without canvas or prefab therefore counts as loaded,
    // and the error is logged once instead of on each attempt to show it.
    loaded = true;
    PageManager* manager = PageManager::get_Instance();
    GameObject* canvas = pageLevel ? manager->frontCanvas : manager->backCanvas;
    if (!Alive(canvas))
    {
        LogError("PageManager: no canvas for screen " + ScriptRuntime::StringToUtf8(name));
        return;
    }
    GameObject* layer = EnsureLayer(canvas, kScreenLayerName, true);
    root = EnsureRoot(layer, name);
    // Loaded but not yet visible; Show activates it. This is what allows preloading ahead of use.
    if (Alive(root)) SetActive(root, false);
}

// Only ordinary screens enter the history. The page-level screen stays for as long as its page
// does, so going back never leads to it.
void PageScreen::PageShow()
{
    FlowScreen::Show();
    if (!pageLevel) PageManager::get_Instance()->PushHistory(this);
}

void PopupScreen::Construct(int32_t type, String* resourceName)
{
    id = type;
    name = resourceName;
}

// Same steps as PageLoad, but always on the front canvas and in a layer that is made as the last
// child.
void PopupScreen::PopupLoad()
{
    Enter();
    loaded = true;
    PageManager* manager = PageManager::get_Instance();
    if (!Alive(manager->frontCanvas))
    {
        LogError("PageManager: no front canvas for popup " + ScriptRuntime::StringToUtf8(name));
        return;
    }
    GameObject* layer = EnsureLayer(manager->frontCanvas, kPopupLayerName, false);
    root = EnsureRoot(layer, name);
    if (Alive(root)) SetActive(root, false);
}

void UiPage::Construct(int32_t pageId, String* scene)
{
    Enter();
    id = pageId;
    sceneName = scene;
    screens = ScriptRuntime::NewList(s_PageScreen);
}

// A page has at most one page-level screen, held apart from the list; a second one is logged and
// dropped. ShowScreen and GoToPage search only the list, so they cannot pick the page-level screen
// by its id.
void UiPage::AddScreen(PageScreen* screen)
{
    if (screen->pageLevel)
    {
        if (mainScreen)
        {
            LogError("PageManager: page " + std::to_string(id) + " has a page-level screen already");
            return;
        }
        mainScreen = screen;
        return;
    }
    // The list copies its element from the address given, hence the address of the pointer
    // variable.
    ScriptRuntime::ListAdd(screens, &screen);
}

// ---- overlay and notice -------------------------------------------------------

void OverlayPanel::Show(int32_t kind)
{
    if (!Alive(root)) return;
    if (GameObject* variants = SceneUtils::FindChild(root, Literal(kVariantsName)))
    {
        const char* wanted = kind >= 0 && kind < int32_t(std::size(kOverlayKindNames)) ? kOverlayKindNames[kind] : "";
        Object* t = TransformOf(variants);
        for (int32_t i = 0; i < EngineCall::Transform_get_childCount(t); ++i)
        {
            auto* child = static_cast<GameObject*>(EngineCall::Component_get_gameObject(EngineCall::Transform_GetChild(t, i)));
            SetActive(child, ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(child)) == wanted);
        }
    }
    SetActive(root, true);
}

void OverlayPanel::Hide()
{
    if (Alive(root)) SetActive(root, false);
}

// The animator's state calls have not landed in the engine: the notice shows
// and hides by activating its root.
void TimedNotice::Show(String* text, float seconds)
{
    Enter();
    if (!Alive(root)) return;
    // The label is found once and kept. If the root has no child named Label with a text on it, a
    // text component is added to the root itself, so a notice from an incomplete prefab can still
    // show its words.
    if (!Alive(label))
    {
        GameObject* holder = SceneUtils::VisitChildren(root, Literal(kNoticeLabelName));
        label = static_cast<VororEngine::UI::Text*>(holder ? ComponentOf(holder, s_Text) : nullptr);
        if (!Alive(label)) label = static_cast<VororEngine::UI::Text*>(AddComponent(root, s_Text));
    }
    SetActive(root, true);
    if (Alive(label)) label->set_text(text);
    // A new timer replaces any that is still running, so a notice shown over another one gets its
    // full time.
    timer = static_cast<CountdownTimer*>(ScriptRuntime::NewObject(s_CountdownTimer));
    timer->ConstructWith(seconds);
}

void TimedNotice::Hide()
{
    if (Alive(root)) SetActive(root, false);
    // Without a timer Tick returns at once, so a hidden notice is not hidden again on later
    // frames.
    timer = nullptr;
}

void TimedNotice::Tick(float seconds)
{
    if (!Alive(root) || !timer) return;
    timer->Tick(seconds);
    if (timer->ConsumeDone()) Hide();
}

// ---- the manager ------------------------------------------------------------------

PageManager* PageManager::s_Instance = nullptr;

// Creates the manager on first use, so callers need not place one in a scene.
PageManager* PageManager::get_Instance()
{
    Enter();
    if (!s_Instance)
    {
        std::lock_guard<std::mutex> lock(s_InstanceLock);
        // Tested again under the lock: two callers may both have seen null before one of them got
        // in, and the second must not make another manager.
        if (!s_Instance)
        {
            GameObject* go = NewGameObject(kPageManagerName);
            auto* made = static_cast<PageManager*>(AddComponent(go, s_PageManager));
            // Awake stores the instance as well. If it has already run for the new component, that
            // value stands.
            if (!s_Instance) s_Instance = made;
        }
    }
    return s_Instance;
}

// The history and popup lists are typed by the base class because the step methods treat their
// elements as FlowScreen.
void PageManager::Construct()
{
    Enter();
    pages = ScriptRuntime::NewList(s_UiPage);
    history = ScriptRuntime::NewList(s_FlowScreen);
    popups = ScriptRuntime::NewList(s_FlowScreen);
}

void PageManager::Awake()
{
    Enter();
    // Set before RegisterPages makes the screens, so a call to get_Instance from there finds this
    // manager and does not try to make a second one.
    s_Instance = this;
    // Changing pages loads scenes, and the manager has to outlive them to finish the change.
    VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject());
    RegisterPages();
    // These have no root yet. EnsureOverlay and EnsureNotice give them one when a front canvas is
    // there.
    overlay = static_cast<OverlayPanel*>(ScriptRuntime::NewObject(s_OverlayPanel));
    notice = static_cast<TimedNotice*>(ScriptRuntime::NewObject(s_TimedNotice));
}

void PageManager::OnDestroy()
{
    // Another manager may have taken the slot since, and its entry must not be wiped.
    if (s_Instance == this) s_Instance = nullptr;
}

// Builds the pages and their screens from one table. Making a screen object is cheap here: its
// prefab is loaded later, by StepPage or on first show.
void PageManager::RegisterPages()
{
    struct Entry
    {
        int32_t page, id;
        const char* screenClass; // also the screen's resource name
    };
    // Each class sets its own flags (preload, clicks, page-level).
    static const Entry kTable[] = {
        {2, 2, "HubScreen"},          {2, 3, "LauncherScreen"}, {2, 4, "ProgressScreen"}, {2, 5, "TemplateTextScreen"},
        {2, 6, "LanguagePickScreen"}, {2, 7, "PoolScreen"},     {2, 8, "GizmoScreen"},    {3, 1, "ReturnScreen"},
    };
    Enter();
    ScriptRuntime::Image* image = ScriptRuntime::GetClassImage(s_PageManager);
    UiPage* page = nullptr;
    for (const Entry& e : kTable)
    {
        // A new page starts whenever the id differs from the row before, so the rows of one page
        // must stay together. A page 2 row placed after page 3 would start a second page 2, which
        // GoToPage never reaches because it takes the first match.
        if (!page || page->id != e.page)
        {
            page = static_cast<UiPage*>(ScriptRuntime::NewObject(s_UiPage));
            page->Construct(e.page, Literal(e.page == 2 ? kFirstPageScene : kSecondPageScene));
            ScriptRuntime::ListAdd(pages, &page);
        }
        Class* klass = ScriptRuntime::FindClass(image, kAppNamespace, e.screenClass);
        auto* screen = static_cast<PageScreen*>(ScriptRuntime::NewObject(klass));
        // Each screen class in the table needs a constructor with two arguments, the id and the
        // resource name; it is looked up by that count.
        ScriptRuntime::CallDirect<void, int32_t, String*>(ScriptRuntime::FindMethod(klass, ".ctor", 2), screen, e.id, Literal(e.screenClass));
        page->AddScreen(screen);
    }
}

// The page goes first, so a screen that StepPage has just put in state 1 starts in the same frame.
// The popup count is read anew on each pass, so a popup opened by a step is reached too.
void PageManager::Update()
{
    const float seconds = EngineCall::Time_get_deltaTime();
    StepPage();
    StepScreen(seconds);
    StepMainScreen(seconds);
    for (int32_t i = 0; i < ScriptRuntime::ListCount(popups); ++i)
        StepPopup(i, seconds);
    if (notice) notice->Tick(seconds);
}

// Records the page and screen to go to; an unknown page id changes nothing. On the first call
// there is no current page, so the wanted page becomes current in state 1 and runs the whole
// sequence itself. Later calls set the target, and StepPage leaves the old page once that one is
// in state 6.
void PageManager::GoToPage(int32_t pageId, int32_t screenId)
{
    UiPage* page = nullptr;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(pages) && !page; ++i)
        if (At<UiPage>(pages, i)->id == pageId) page = At<UiPage>(pages, i);
    if (!page) return;
    if (!currentPage)
    {
        currentPage = page;
        page->state = 1;
    }
    targetPage = page;
    // Screen id 0 asks for the page without any listed screen; its page-level screen, if it has
    // one, still starts.
    if (screenId == 0)
    {
        currentScreen = targetScreen = nullptr;
        return;
    }
    for (int32_t i = 0; i < ScriptRuntime::ListCount(page->screens); ++i)
        if (PageScreen* s = At<PageScreen>(page->screens, i); s->id == screenId)
        {
            currentScreen = nullptr;
            targetScreen = s;
            return;
        }
}

// Works within the current page. With no screen up, the wanted one starts right away. Otherwise
// only the target changes, and StepScreen hides the old screen before it starts the new one. An id
// not on the page changes nothing.
void PageManager::ShowScreen(int32_t screenId)
{
    if (!currentPage) return;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(currentPage->screens); ++i)
        if (PageScreen* s = At<PageScreen>(currentPage->screens, i); s->id == screenId)
        {
            if (!currentScreen)
            {
                currentScreen = s;
                s->state = 1;
            }
            targetScreen = s;
            return;
        }
}

void PageManager::PushHistory(FlowScreen* screen)
{
    // At the limit the oldest entry goes first, so the list never grows past kHistoryLimit.
    if (ScriptRuntime::ListCount(history) >= kHistoryLimit) ScriptRuntime::ListRemoveAt(history, 0);
    ScriptRuntime::ListAdd(history, &screen);
}

// Takes the screen to go back to off the history and returns it without showing it. PageShow
// records the screen on display too, so entries with the current id are skipped. With history 2, 3
// and current screen 3, the 3 is dropped, the loop ends with one entry left, and 2 is returned.
// That last entry is returned without comparing ids, and an empty history gives the current
// screen, which may be null.
FlowScreen* PageManager::PopHistory()
{
    if (ScriptRuntime::ListCount(history) == 0) return currentScreen;
    // Anything that is not a PageScreen gets -1, the same value used when there is no current
    // screen.
    auto idOf = [](FlowScreen* s) { return ScriptRuntime::IsInstance(s, s_PageScreen) ? static_cast<PageScreen*>(s)->id : -1; };
    const int32_t currentId = currentScreen ? idOf(currentScreen) : -1;
    while (ScriptRuntime::ListCount(history) > 1)
    {
        FlowScreen* last = At<FlowScreen>(history, ScriptRuntime::ListCount(history) - 1);
        ScriptRuntime::ListRemoveAt(history, ScriptRuntime::ListCount(history) - 1);
        if (last && idOf(last) != currentId) return last;
    }
    FlowScreen* last = At<FlowScreen>(history, 0);
    ScriptRuntime::ListRemoveAt(history, 0);
    return last ? last : currentScreen;
}

// Makes a popup of type 1 to 4 and returns it already loaded, so the caller can fill in its parts.
// It becomes visible in later frames, when Update steps it on.
PopupScreen* PageManager::OpenPopup(int32_t type)
{
    Enter();
    if (type < 1 || type > int32_t(std::size(kPopupKinds)))
    {
        LogError("PageManager: no popup of type " + std::to_string(type));
        return nullptr;
    }
    const PopupKind& kind = kPopupKinds[type - 1];
    auto* popup = static_cast<PopupScreen*>(ScriptRuntime::NewObject(*kind.klass));
    popup->Construct(type, Literal(kind.resource));
    // At most one popup of a type stays in the list, and slots emptied by StepPopup are cleared on
    // the way. It walks backwards because a removal shifts the entries after it. A replaced
    // popup's root is found by name and taken over by the new one.
    for (int32_t i = ScriptRuntime::ListCount(popups) - 1; i >= 0; --i)
    {
        auto* p = At<PopupScreen>(popups, i);
        if (!p || p->id == type) ScriptRuntime::ListRemoveAt(popups, i);
    }
    popup->state = 1;
    ScriptRuntime::ListAdd(popups, &popup);
    // Runs state 1 at once, which loads the popup; without this its root would still be missing in
    // the next line and for the caller.
    StepPopup(ScriptRuntime::ListCount(popups) - 1, 0);
    // Puts a root that is used again after the other popups in its layer, as if it had just been
    // made.
    if (Alive(popup->root)) EngineCall::Transform_SetAsLastSibling(TransformOf(popup->root));
    return popup;
}

// Only marks the popups; StepPopup hides them on the following frames. Slots already emptied are
// null and skipped.
void PageManager::CloseAllPopups(bool hideOverlay)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(popups); ++i)
        if (FlowScreen* p = At<FlowScreen>(popups, i)) p->state = 5;
    if (hideOverlay) HideOverlay();
}

void PageManager::ShowOverlay(int32_t kind)
{
    // If no front canvas can be found the overlay stays without a root, and Show then does
    // nothing.
    EnsureOverlay();
    overlay->Show(kind);
}

void PageManager::HideOverlay()
{
    if (overlay) overlay->Hide();
}

void PageManager::ShowNotice(String* text, float seconds)
{
    EnsureNotice();
    notice->Show(text, seconds);
}

// Fetches the canvases and camera of the scene now active. It must run again after each scene
// load, because objects of the old scene are gone. A missing canvas is logged with the scene's
// name, and the step goes on without it.
void PageManager::FindCanvases()
{
    Enter();
    backCanvas = static_cast<GameObject*>(EngineCall::GameObject_Find(Literal(kBackCanvasName)));
    frontCanvas = static_cast<GameObject*>(EngineCall::GameObject_Find(Literal(kFrontCanvasName)));
    const std::string scene = ScriptRuntime::StringToUtf8(VororEngine::SceneManagerApi::GetActiveScene().get_name());
    for (auto [canvas, name] : {std::pair{backCanvas, kBackCanvasName}, std::pair{frontCanvas, kFrontCanvasName}})
        if (!Alive(canvas)) LogError(std::string("PageManager: no ") + name + " in scene " + scene);
    if (Alive(backCanvas) && Alive(frontCanvas))
    {
        // The back canvas gets -99 and the front one 99, so popups, overlay and notice draw over
        // the ordinary screens. Canvases with an order in between fall between the two.
        if (ScriptRuntime::Object* c = ComponentOf(backCanvas, s_Canvas)) EngineCall::Canvas_set_sortingOrder(c, -99);
        if (ScriptRuntime::Object* c = ComponentOf(frontCanvas, s_Canvas)) EngineCall::Canvas_set_sortingOrder(c, 99);
    }
    auto* camera = static_cast<GameObject*>(EngineCall::GameObject_Find(Literal(kUiCameraName)));
    if (!Alive(camera))
    {
        // A scene without the UI camera gets one at (0, 1, -10), so uiCamera is set whether or not
        // the scene brings its own.
        camera = NewGameObject(kUiCameraName);
        AddComponent(camera, s_Camera);
        VororEngine::Vector3 at{0, 1, -10};
        EngineCall::Transform_INTERNAL_set_localPosition(TransformOf(camera), &at);
    }
    uiCamera = static_cast<VororEngine::Object*>(ComponentOf(camera, s_Camera));
}

namespace
{
// Builds the child names that OverlayPanel::Show searches for. The variants start switched off,
// and Show turns on the one it wants.
void BuildPlainOverlay(GameObject* root)
{
    AddComponent(NewChild(root, kBackdropName), s_Image);
    GameObject* variants = NewChild(root, kVariantsName);
    for (const char* kind : kOverlayKindNames)
        SetActive(NewChild(variants, kind), false);
}

void BuildPlainNotice(GameObject* root)
{
    GameObject* panel = NewChild(root, kNoticePanelName);
    // The label below sits inside the panel; TimedNotice::Show finds it there by its name.
    AddComponent(panel, s_Image);
    AddComponent(NewChild(panel, kNoticeLabelName), s_Text);
}

// The display object's root: found on the front canvas, else made from its
// prefab, else built plain; inactive, named and parented under the canvas.
GameObject* EnsureDisplay(GameObject* canvas, GameObject* root, const char* name, void (*buildPlain)(GameObject*))
{
    if (!Alive(root)) root = SceneUtils::FindChild(canvas, Literal(name));
    // A root that is already there is returned as it is, so a visible overlay or notice is not
    // switched off by a repeated call.
    if (Alive(root)) return root;
    const std::string path = std::string(kPagePrefabPrefix) + name;
    auto* prefab = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(ScriptRuntime::NewString(path)));
    if (!Alive(prefab))
    {
        LogError("PageManager: no prefab at " + path);
        LogError(std::string("PageManager: building a plain ") + name);
        root = NewGameObject(name);
        buildPlain(root);
    }
    else
        root = static_cast<GameObject*>(ScriptRuntime::As(VororEngine::ObjectApi::Instantiate(prefab), s_GameObject));
    SetActive(root, false);
    // The name lets the next call find this root on the canvas, even if the caller's own reference
    // has been lost.
    EngineCall::Object_set_name(root, Literal(name));
    SetParent(root, canvas, false);
    return root;
}
} // namespace

void PageManager::EnsureOverlay()
{
    Enter();
    if (!Alive(frontCanvas)) FindCanvases();
    if (!Alive(frontCanvas)) return;
    overlay->root = EnsureDisplay(frontCanvas, overlay->root, kOverlayName, &BuildPlainOverlay);
    // Count minus 2 leaves one place after the overlay, which is the notice's if the notice was
    // last. With screen layer, popup layer, overlay and notice there are 4 children: the overlay
    // goes to index 2 and the notice stays at 3.
    if (Alive(notice->root))
        EngineCall::Transform_SetSiblingIndex(TransformOf(overlay->root), ChildCount(frontCanvas) - 2);
    else
        EngineCall::Transform_SetAsLastSibling(TransformOf(overlay->root));
}

void PageManager::EnsureNotice()
{
    Enter();
    if (!Alive(frontCanvas)) FindCanvases();
    if (!Alive(frontCanvas)) return;
    GameObject* before = notice->root;
    notice->root = EnsureDisplay(frontCanvas, notice->root, kNoticeName, &BuildPlainNotice);
    // A label kept from an earlier root belongs to that root; clearing it makes Show look for the
    // new one.
    if (notice->root != before) notice->label = nullptr;
    // Last among the canvas's children, so that the notice is drawn over the overlay and the other
    // layers.
    EngineCall::Transform_SetAsLastSibling(TransformOf(notice->root));
}

// Moves the current page on by at most one state a frame: 1 hides and unloads, 2 waits for that
// and switches to the target page, 3 starts the scene load, 4 waits and finds the canvases, 5
// preloads and starts the screens, 6 is the running page. From state 3 on it is the new page that
// carries the state.
void PageManager::StepPage()
{
    UiPage* page = currentPage;
    if (!page) return;
    switch (page->state)
    {
    case 1:
        for (FlowScreen* s : {currentScreen, static_cast<FlowScreen*>(page->mainScreen)})
            if (s && s->loaded)
            {
                Call(s, kHide);
                // The answer is not waited for: a page change does not let the screens finish a
                // hiding animation.
                Ask(s, kIsHidden);
            }
        for (int32_t i = 0; i < ScriptRuntime::ListCount(page->screens); ++i)
            Call(At<PageScreen>(page->screens, i), kUnload);
        // Going back and stepping popups must not reach screens of a page that has been unloaded.
        ScriptRuntime::ListClear(history);
        ScriptRuntime::ListClear(popups);
        unloadOperation = EngineCall::Resources_UnloadUnusedAssets();
        page->state = 2;
        break;
    case 2:
        // Unused assets are released over several frames; the garbage collection and the new
        // page's load wait until that is done.
        if (unloadOperation && !EngineCall::AsyncOperation_get_isDone(unloadOperation)) break;
        unloadOperation = nullptr;
        SceneUtils::RunInThread(ScriptRuntime::NewDelegate(s_Action, nullptr, ScriptRuntime::FindMethod(s_PageManager, "CollectGarbage", 0)), nullptr);
        currentPage = targetPage;
        currentPage->state = 3;
        break;
    case 3:
        sceneOperation = nullptr;
        // When the wanted scene is already active no load is started. sceneOperation stays null,
        // and state 4 passes without waiting.
        if (ScriptRuntime::StringView(page->sceneName) != ScriptRuntime::StringView(VororEngine::SceneManagerApi::GetActiveScene().get_name()))
            sceneOperation = VororEngine::SceneManagerApi::LoadSceneAsync(page->sceneName);
        page->state = 4;
        break;
    case 4:
        if (sceneOperation && !EngineCall::AsyncOperation_get_isDone(sceneOperation)) break;
        sceneOperation = nullptr;
        // Only now does the new scene have its canvases. The overlay is placed before the notice,
        // so the notice ends up last and on top.
        FindCanvases();
        EnsureOverlay();
        EnsureNotice();
        loadIndex = 0;
        page->state = 5;
        break;
    case 5:
    {
        int32_t loadedNow = 0;
        while (loadIndex < ScriptRuntime::ListCount(page->screens))
        {
            // Ends this frame's share and stays in state 5; loadIndex remembers where to go on. If
            // the limit were 2 and five screens asked for preloading, they would load as 2, 2 and
            // 1 over three frames. Screens without preload are passed over and do not count.
            if (loadedNow == kPreloadsPerFrame) return;
            PageScreen* s = At<PageScreen>(page->screens, loadIndex++);
            if (!s->preload) continue;
            Call(s, kLoad);
            ++loadedNow;
        }
        // Started only after the preloads are through. StepScreen and StepMainScreen pick up state
        // 1 later in this same frame.
        if (targetScreen)
        {
            currentScreen = targetScreen;
            currentScreen->state = 1;
        }
        if (page->mainScreen)
        {
            if (page->mainScreen->preload) Call(page->mainScreen, kLoad);
            page->mainScreen->state = 1;
        }
        page->state = 6;
        break;
    }
    case 6:
        // A page change asked for while this page was still loading is noticed here, once the page
        // is complete.
        if (targetPage && targetPage != page) page->state = 1;
        break;
    default: break;
    }
}

// Takes the current screen through showing and ticking, and hides it once the target is another
// screen.
void PageManager::StepScreen(float seconds)
{
    FlowScreen* s = currentScreen;
    if (!s) return;
    if (s->state >= 1 && s->state <= 4) StepShowing(s, seconds, true, targetScreen);
    // Tested apart from the step above and not as its else, so a screen that has just been sent to
    // state 5 is hidden in the same frame. IsHidden is first asked in the next one, and hiding may
    // take as many frames as it needs.
    if (s->state == 5)
    {
        Call(s, kHide);
        s->state = 6;
    }
    else if (s->state == 6 && Ask(s, kIsHidden))
    {
        if (Alive(s->root)) SetActive(s->root, false);
        // The target is read at this point, so if it changed during the hiding, the latest request
        // wins. A null target leaves the page without a current screen.
        currentScreen = targetScreen;
        if (currentScreen) currentScreen->state = 1;
    }
}

// State 0 means not started; state 5 of StepPage sets it to 1. The screen then stays up until the
// page is left.
void PageManager::StepMainScreen(float seconds)
{
    if (currentPage && currentPage->mainScreen && currentPage->mainScreen->state >= 1)
        StepShowing(currentPage->mainScreen, seconds, false, nullptr);
}

// One state per call. OpenPopup makes the first call itself, so the next frame shows the popup,
// the one after asks IsShown, and ticking follows.
void PageManager::StepPopup(int32_t index, float seconds)
{
    auto* p = At<FlowScreen>(popups, index);
    if (!p) return;
    switch (p->state)
    {
    case 1:
        if (!p->loaded) Call(p, kLoad);
        p->state = 2;
        break;
    case 2:
        Call(p, kShow);
        p->state = 3;
        break;
    case 3:
        if (Ask(p, kIsShown)) p->state = 4;
        break;
    case 4: CallTick(p, seconds); break;
    case 5:
        Call(p, kHide);
        p->state = 6;
        break;
    case 6:
        if (Ask(p, kIsHidden))
        {
            if (Alive(p->root)) SetActive(p->root, false);
            // The slot is emptied and not removed, because Update is going through the list by
            // index and a removal would make it skip the next popup. OpenPopup takes the empty
            // slots out later.
            FlowScreen* none = nullptr;
            *static_cast<FlowScreen**>(ScriptRuntime::ListElementAddress(popups, index)) = none;
        }
        break;
    default: break;
    }
}

// Asked for from the background: the collector runs it at the next safe point of the main thread.
void PageManager::CollectGarbage() { ScriptRuntime::CollectGarbage(); }

// ---- parts of screens and popups ------------------------------------------------

VororEngine::UI::Button* FindButtonPart(GameObject* root, const char* name)
{
    Enter();
    GameObject* holder = SceneUtils::VisitChildren(root, Literal(name));
    return static_cast<VororEngine::UI::Button*>(holder ? ComponentOf(holder, s_Button) : nullptr);
}

VororEngine::UI::Text* FindTextPart(GameObject* root, const char* name)
{
    Enter();
    GameObject* holder = SceneUtils::VisitChildren(root, Literal(name));
    return static_cast<VororEngine::UI::Text*>(holder ? ComponentOf(holder, s_Text) : nullptr);
}

// Binds a method of the target's real class by name, so the method must be registered there
// without arguments. The target must not be null, since its class is read. The listener is added
// to those already present; use ClearClicks first to replace them.
void ListenToClick(VororEngine::UI::Button* button, Object* target, const char* method)
{
    Enter();
    if (!Alive(button)) return;
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), method, 0);
    button->m_OnClick->AddListener(ScriptRuntime::NewDelegate(s_VororAction, target, m));
}

void ClearClicks(VororEngine::UI::Button* button)
{
    if (Alive(button)) button->m_OnClick->RemoveAllListeners();
}

void WriteEngineLog(const char* text) { VororEngine::DebugApi::LogDetail(ScriptRuntime::NewString(text)); }

bool DelayedPageOpener::hasOpened = false;

namespace
{
Class* s_Opener = nullptr;
const ScriptRuntime::ClassReference kOpenerClasses[] = {{kAppAssembly, kAppNamespace, "DelayedPageOpener", &s_Opener}};
ScriptRuntime::MethodMetadata s_OpenerMetadata{kOpenerClasses, 1, nullptr, 0, 0};

// Once per run of the scripts: a new domain starts with no page opened.
void OpenerClassConstructor() { DelayedPageOpener::hasOpened = false; }

// The order matters: the metadata fills s_Opener, which the next call needs. The class constructor
// resets hasOpened and therefore has to run before Start or Update reads it.
void EnterOpener()
{
    ScriptRuntime::InitializeMethodMetadata(s_OpenerMetadata);
    ScriptRuntime::RunClassConstructor(s_Opener);
}
} // namespace

void DelayedPageOpener::Start()
{
    EnterOpener();
    // A delay of exactly 0 opens the page in Start; any other value is left to Update, where a
    // negative one opens it on the first frame.
    if (!hasOpened && delay == 0) Open();
}

// Counts the delay down by frame time. A delay of 1.5 with frames of 0.5 s opens the page on the
// third update. The flag is static, so once one opener has fired the others stop counting.
void DelayedPageOpener::Update()
{
    EnterOpener();
    if (hasOpened) return;
    delay -= EngineCall::Time_get_deltaTime();
    if (delay <= 0) Open();
}

void DelayedPageOpener::Open()
{
    // Set before the page is asked for, so no second opener can start another change. It stays set
    // even when GoToPage does not know the page id.
    hasOpened = true;
    PageManager::get_Instance()->GoToPage(pageId, screenId);
}

void DefinePageFlow(ScriptRuntime::ModuleBuilder& m)
{
    {
        // The values are the indexes of kOverlayKindNames, the same numbers that ShowOverlay
        // takes.
        auto e = m.DefineEnum<OverlayKind>(kAppNamespace, "OverlayKind");
        for (int32_t i = 0; i < int32_t(std::size(kOverlayKindNames)); ++i)
            e.Value(kOverlayKindNames[i], i);
    }
    using C = CountdownTimer;
    // The two constructors differ in their arguments; TimedNotice uses the one that takes seconds.
    m.DefineClass<CountdownTimer>(kAppNamespace, "CountdownTimer")
        .Field("duration", &C::duration, ScriptRuntime::kFieldPrivate)
        .Field("remaining", &C::remaining, ScriptRuntime::kFieldPrivate)
        .Field("fired", &C::fired, ScriptRuntime::kFieldPrivate)
        .Method<&C::Construct>(".ctor")
        .Method<&C::ConstructWith>(".ctor", {"seconds"})
        .Method<&C::Restart>("Restart", {"seconds"})
        .Method<&C::Tick>("Tick", {"seconds"})
        .Method<&C::Duration>("Duration")
        .Method<&C::Progress>("Progress")
        .Method<&C::IsDone>("IsDone")
        .Method<&C::ConsumeDone>("ConsumeDone");
    using F = FlowScreen;
    // These method names are the ones OpMethod searches for. A name changed here alone would leave
    // the steps without their method.
    m.DefineClass<FlowScreen>(kAppNamespace, "FlowScreen")
        .Field("state", &F::state, ScriptRuntime::kFieldPrivate)
        .Field("root", &F::root, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Field("name", &F::name, ScriptRuntime::kFieldPrivate)
        .Field("loaded", &F::loaded, ScriptRuntime::kFieldPrivate)
        .Method<&F::Load>("Load").Virtual()
        .Method<&F::Show>("Show").Virtual()
        .Method<&F::IsShown>("IsShown").Virtual()
        .Method<&F::Tick>("Tick", {"seconds"}).Virtual()
        .Method<&F::Hide>("Hide").Virtual()
        .Method<&F::IsHidden>("IsHidden").Virtual()
        .Method<&F::Unload>("Unload").Virtual();
    using P = PageScreen;
    // Only Load and Show are replaced; the other operations come from FlowScreen. The screen
    // classes in the RegisterPages table are created as PageScreen.
    m.DefineClass<PageScreen>(kAppNamespace, "PageScreen")
        .Parent<FlowScreen>()
        .Field("id", &P::id, ScriptRuntime::kFieldPrivate)
        .Field("preload", &P::preload, ScriptRuntime::kFieldPrivate)
        .Field("tracksClicks", &P::tracksClicks, ScriptRuntime::kFieldPrivate)
        .Field("pageLevel", &P::pageLevel, ScriptRuntime::kFieldPrivate)
        .Method<&P::Construct>(".ctor", {"id", "name", "preload", "tracksClicks", "pageLevel"})
        .Method<&P::PageLoad>("Load").Override()
        .Method<&P::PageShow>("Show").Override();
    using Q = PopupScreen;
    m.DefineClass<PopupScreen>(kAppNamespace, "PopupScreen")
        .Parent<FlowScreen>()
        .Field("id", &Q::id, ScriptRuntime::kFieldPrivate)
        .Method<&Q::Construct>(".ctor", {"id", "name"})
        .Method<&Q::PopupLoad>("Load").Override()
        .Method<&Q::PopupHide>("Hide").Override()
        .Method<&Q::Close>("Close");
    using U = UiPage;
    m.DefineClass<UiPage>(kAppNamespace, "UiPage")
        .Field("id", &U::id, ScriptRuntime::kFieldPrivate)
        .Field("state", &U::state, ScriptRuntime::kFieldPrivate)
        .Field("mainScreen", &U::mainScreen, ScriptRuntime::kFieldPrivate)
        .Field("screens", &U::screens, "System.Collections.Generic.List`1[PageScreen]", ScriptRuntime::kFieldPrivate)
        .Field("sceneName", &U::sceneName, ScriptRuntime::kFieldPrivate)
        .Method<&U::Construct>(".ctor", {"id", "sceneName"})
        .Method<&U::AddScreen>("AddScreen", {"screen"});
    m.DefineClass<OverlayPanel>(kAppNamespace, "OverlayPanel")
        .Field("root", &OverlayPanel::root, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Method<&OverlayPanel::Show>("Show", {"kind"})
        .Method<&OverlayPanel::Hide>("Hide");
    using N = TimedNotice;
    m.DefineClass<TimedNotice>(kAppNamespace, "TimedNotice")
        .Field("label", &N::label, "VororEngine.UI.Text", ScriptRuntime::kFieldPrivate)
        .Field("root", &N::root, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Field("animator", &N::animator, "VororEngine.Object", ScriptRuntime::kFieldPrivate)
        .Field("timer", &N::timer, ScriptRuntime::kFieldPrivate)
        .Method<&N::Show>("Show", {"text", "seconds"})
        .Method<&N::Hide>("Hide")
        .Method<&N::Tick>("Tick", {"seconds"});
    using M = PageManager;
    const char* screenList = "System.Collections.Generic.List`1[FlowScreen]";
    // ShowNotice is registered twice, once for seconds and once for milliseconds, so script code
    // chooses by the argument it passes. CollectGarbage has to be here because StepPage finds it
    // by name to make its delegate.
    m.DefineClass<PageManager>(kAppNamespace, "PageManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("backCanvas", &M::backCanvas, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Field("frontCanvas", &M::frontCanvas, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Field("uiCamera", &M::uiCamera, "VororEngine.Object", ScriptRuntime::kFieldPrivate)
        .Field("pages", &M::pages, "System.Collections.Generic.List`1[UiPage]", ScriptRuntime::kFieldPrivate)
        .Field("history", &M::history, screenList, ScriptRuntime::kFieldPrivate)
        .Field("popups", &M::popups, screenList, ScriptRuntime::kFieldPrivate)
        .Field("currentPage", &M::currentPage, ScriptRuntime::kFieldPrivate)
        .Field("targetPage", &M::targetPage, ScriptRuntime::kFieldPrivate)
        .Field("currentScreen", &M::currentScreen, ScriptRuntime::kFieldPrivate)
        .Field("targetScreen", &M::targetScreen, ScriptRuntime::kFieldPrivate)
        .Field("overlay", &M::overlay, ScriptRuntime::kFieldPrivate)
        .Field("notice", &M::notice, ScriptRuntime::kFieldPrivate)
        .Field("unloadOperation", &M::unloadOperation, "VororEngine.AsyncOperation", ScriptRuntime::kFieldPrivate)
        .Field("sceneOperation", &M::sceneOperation, "VororEngine.AsyncOperation", ScriptRuntime::kFieldPrivate)
        .Field("loadIndex", &M::loadIndex, ScriptRuntime::kFieldPrivate)
        .StaticField("instance", &M::s_Instance, ScriptRuntime::kFieldPrivate)
        .Method<&M::get_Instance>("get_Instance")
        .Method<&M::Construct>(".ctor")
        .Method<&M::Awake>("Awake")
        .Method<&M::OnDestroy>("OnDestroy")
        .Method<&M::Update>("Update")
        .Method<&M::GoToPage>("GoToPage", {"pageId", "screenId"})
        .Method<&M::ShowScreen>("ShowScreen", {"screenId"})
        .Method<&M::PushHistory>("PushHistory", {"screen"})
        .Method<&M::PopHistory>("PopHistory")
        .Method<&M::OpenPopup>("OpenPopup", {"type"})
        .Method<&M::CloseAllPopups>("CloseAllPopups", {"hideOverlay"})
        .Method<&M::ShowOverlay>("ShowOverlay", {"kind"})
        .Method<&M::HideOverlay>("HideOverlay")
        .Method<&M::ShowNotice>("ShowNotice", {"text", "seconds"})
        .Method<&M::ShowNoticeMs>("ShowNotice", {"text", "milliseconds"})
        .Method<&M::CollectGarbage>("CollectGarbage");
    DefinePagePopups(m);
    DefinePageTableScreens(m);
    using D = DelayedPageOpener;
    // The page, screen and delay are set per component, while hasOpened is static and shared by
    // all of them.
    m.DefineClass<DelayedPageOpener>(kAppNamespace, "DelayedPageOpener")
        .Parent<VororEngine::ScriptBehaviour>()
        .ClassConstructor(&OpenerClassConstructor)
        .Field("pageId", &D::pageId)
        .Field("screenId", &D::screenId)
        .Field("delay", &D::delay)
        .StaticField("hasOpened", &D::hasOpened, ScriptRuntime::kFieldPrivate)
        .Method<&D::Start>("Start")
        .Method<&D::Update>("Update")
        .Method<&D::Open>("Open");
}
} // namespace Kavrim
