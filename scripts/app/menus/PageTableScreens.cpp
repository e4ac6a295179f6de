/*
 * Implements menu screens that find their controls by child name when loaded, connect clicks to
 * methods by name when shown, and clear those clicks when hidden. A screen with several buttons
 * keeps them in one array, and the order of that array ties the child names to the method names.
 * Clicks go on to the PageManager, which changes the screen or opens a popup, overlay or notice,
 * or else to the object pool or the localization tables. The hub and progress screens also keep a
 * countdown that their Tick moves on. Load has to come before Show, since Show works on the parts
 * that Load found.
 */
#include "scripts/app/menus/PageTableScreens.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/HoldButton.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PoolManager.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::ListObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;
using VororEngine::GameObject;
using VororEngine::UI::Button;

// Child names of the screens' controls, in the order the screens find them.
constexpr const char* kHubButtons[] = {"BackButton", "PopupButton", "OverlayButton", "NoticeButton", "LauncherButton"};
// In the same order as kLauncherLabels and as kMethods in LauncherShow, and entry 0 also gets the
// hold listeners. A name inserted in one list alone would shift labels or clicks onto the wrong
// buttons.
constexpr const char* kLauncherButtons[] = {"ProgressButton", "TemplateButton", "LanguageButton", "PoolButton", "GizmoButton"};
constexpr const char* kLauncherLabels[] = {"Progress", "Template", "Language", "Pool", "Gizmos"};
constexpr const char* kLanguageButtons[] = {"FirstLanguageButton", "SecondLanguageButton"};
constexpr const char* kPoolButtons[] = {"TakeAButton", "GiveBackAButton", "TakeBButton", "GiveBackBButton"};
constexpr const char* kPoolContainerName = "Container";
constexpr const char* kReturnButtonName = "ReturnButton";
constexpr const char* kProgressTextName = "ProgressText";
constexpr const char* kTemplateTextName = "TemplateText";
constexpr int32_t kOverlayKind = 1;
// In seconds, while the notice time below is in milliseconds, as ShowNoticeMs takes it.
constexpr float kOverlaySeconds = 5;
constexpr int32_t kNoticeMilliseconds = 2000;
// The progress count and the status text both run for 3 s but on separate clocks, the countdown in
// ProgressTick and the coroutine's wait. A change to one constant does not move the other.
constexpr float kProgressSeconds = 3;
constexpr float kStatusSeconds = 3;

Class* s_Button = nullptr;
Class* s_HoldButton = nullptr;
Class* s_CountdownTimer = nullptr;
Class* s_CoroutineHost = nullptr;
Class* s_StatusRoutine = nullptr;
Class* s_ProgressScreen = nullptr;
Class* s_PageScreen = nullptr;
Class* s_GameObject = nullptr;
Class* s_WaitForSeconds = nullptr;
Class* s_PointerEvent = nullptr;
Class* s_Action = nullptr;
// The entry with a slash is a nested class and must match the NestedIn definition of StatusRoutine
// in DefinePageTableScreens.
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.UI.dll", "VororEngine.UI", "Button", &s_Button},
    {kAppAssembly, kAppNamespace, "HoldButton", &s_HoldButton},
    {kAppAssembly, kAppNamespace, "CountdownTimer", &s_CountdownTimer},
    {kAppAssembly, kAppNamespace, "CoroutineHost", &s_CoroutineHost},
    {kAppAssembly, kAppNamespace, "ProgressScreen/StatusRoutine", &s_StatusRoutine},
    {kAppAssembly, kAppNamespace, "ProgressScreen", &s_ProgressScreen},
    {kAppAssembly, kAppNamespace, "PageScreen", &s_PageScreen},
    {"VororEngine.dll", "VororEngine", "GameObject", &s_GameObject},
    {"VororEngine.dll", "VororEngine", "WaitForSeconds", &s_WaitForSeconds},
    {"VororEngine.UI.dll", "VororEngine.EventSystems", "UiPointerEvent", &s_PointerEvent},
    {"mscorlib.dll", "System", "Action", &s_Action},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

// Has to run before a method uses one of the class pointers above, which are null until then.
// Methods that use none of them, such as HubShow and TemplateShow, leave it out.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }


// The named buttons under the root, as an array of the button class; a missing one is a null entry.
template <size_t N> Array* FindButtons(GameObject* root, const char* const (&names)[N], Class* klass)
{
    // A part that is there but not of klass also becomes null, so the launcher, which asks for
    // HoldButton, does not accept a plain Button. Positions keep matching the names whatever is
    // missing.
    Array* found = ScriptRuntime::NewArray(klass, intptr_t(N));
    for (size_t i = 0; i < N; ++i)
        ScriptRuntime::ArraySetRef(found, intptr_t(i), ScriptRuntime::As(FindButtonPart(root, names[i]), klass));
    return found;
}

// A null array gives a null button, so a screen whose Load has not run does not fail here. The
// index gets no range check of its own.
Button* ButtonAt(Array* buttons, int32_t i) { return buttons ? static_cast<Button*>(ScriptRuntime::ArrayGetRef(buttons, i)) : nullptr; }

// Click i of the array calls methods[i] of the screen.
template <size_t N> void ListenAll(Array* buttons, Object* screen, const char* const (&methods)[N])
{
    // N comes from the method list and not from the array, so both need the same number of
    // entries. The methods are given by name and must be registered under it in
    // DefinePageTableScreens.
    for (size_t i = 0; i < N; ++i)
        ListenToClick(ButtonAt(buttons, int32_t(i)), screen, methods[i]);
}

void ClearAll(Array* buttons)
{
    // The test of buttons in the loop condition makes a null array end the loop at once.
    for (int32_t i = 0; buttons && i < ScriptRuntime::GetArrayLength(buttons); ++i)
        ClearClicks(ButtonAt(buttons, i));
}

void SetText(VororEngine::UI::Text* text, String* value)
{
    if (Alive(text)) text->set_text(value);
}

PageManager* Manager() { return PageManager::get_Instance(); }

CountdownTimer* NewCountdown()
{
    auto* timer = static_cast<CountdownTimer*>(ScriptRuntime::NewObject(s_CountdownTimer));
    timer->Construct();
    return timer;
}

ScriptRuntime::DelegateObject* StaticAction(Class* klass, const char* method)
{
    // There is no target, so the method must be static, and the 0 asks for one without parameters.
    return ScriptRuntime::NewDelegate(s_Action, nullptr, ScriptRuntime::FindMethod(klass, method, 0));
}

// The pool screen's take: an instance under the container at a random place in its band.
void Take(PoolScreen* screen, const char* prefab, int32_t category, ListObject* list)
{
    GameObject* instance = PoolManager::get_Instance()->Get(ScriptRuntime::InternString(prefab), category, false);
    // A missing prefab has been reported by the pool; there is nothing to place.
    if (!Alive(instance)) return;
    EngineCall::GameObject_SetActive(instance, true);
    // A lost container gives a null parent instead of an error, and the instance is still placed
    // and listed.
    SetParentOf(instance, Alive(screen->container) ? screen->container : nullptr, false);
    // Set after the parent, because a local position counts from the parent. The band is about 200
    // units to either side and 50 up and down.
    VororEngine::Vector3 at{float(EngineCall::Random_RandomRangeInt(-200, 200)), float(EngineCall::Random_RandomRangeInt(-50, 50)), 0};
    EngineCall::Transform_INTERNAL_set_localPosition(EngineCall::GameObject_get_transform(instance), &at);
    // Added last, so the list holds only instances that were placed, and a take that got none
    // leaves it unchanged.
    ScriptRuntime::ListAdd(list, &instance);
}

void GiveBack(ListObject* list)
{
    // The last one taken goes back first: with three in the list, index 2 is released and 0 and 1
    // stay. On an empty list a click does nothing.
    const int32_t count = ScriptRuntime::ListCount(list);
    if (count == 0) return;
    GameObject* last = *static_cast<GameObject**>(ScriptRuntime::ListElementAddress(list, count - 1));
    PoolManager::get_Instance()->Release(last);
    // The released instance must leave the list too, or the next click would release the same one
    // again.
    ScriptRuntime::ListRemoveAt(list, count - 1);
}
} // namespace

// ---- HubScreen ------------------------------------------------------------------

void HubScreen::HubLoad()
{
    Enter();
    // Comes before the search, which starts at the page's root.
    PageLoad();
    buttons = FindButtons(root, kHubButtons, s_Button);
}

void HubScreen::HubShow()
{
    PageShow();
    // The order of kHubButtons: entry 2, OverlayButton, calls OnOverlay.
    static const char* const kMethods[] = {"OnBack", "OnPopup", "OnOverlay", "OnNotice", "OnLauncher"};
    ListenAll(buttons, this, kMethods);
}

// The countdown exists only from OnOverlay until its time is up. Dropping it at the end makes
// later ticks return early, so HideOverlay is called once per countdown.
void HubScreen::HubTick(float seconds)
{
    FlowScreen::Tick(seconds);
    if (!countdown) return;
    countdown->Tick(seconds);
    if (!countdown->IsDone()) return;
    Manager()->HideOverlay();
    countdown = nullptr;
}

void HubScreen::HubHide()
{
    FlowScreen::Hide();
    ClearAll(buttons);
}

void HubScreen::OnBack()
{
    Enter();
    // Whatever PopHistory returned that is not a PageScreen is ignored, and the hub stays. The
    // cast needs s_PageScreen, hence the Enter() above.
    PageManager* manager = Manager();
    // Nothing to go back to when no screen has been shown yet.
    if (auto* back = static_cast<PageScreen*>(ScriptRuntime::As(manager->PopHistory(), s_PageScreen))) manager->ShowScreen(back->id);
}

// This 4 is a popup's number; the same 4 given to ShowScreen opens the progress screen.
void HubScreen::OnPopup() { Manager()->OpenPopup(4); }

void HubScreen::OnOverlay()
{
    Enter();
    Manager()->ShowOverlay(kOverlayKind);
    // A countdown under way is reused and set back to the full 5 s: a second click 3 s after the
    // first keeps the overlay up until 8 s after the first.
    if (!countdown) countdown = NewCountdown();
    countdown->Restart(kOverlaySeconds);
}

void HubScreen::OnNotice() { Manager()->ShowNoticeMs(ScriptRuntime::InternString(kHubNoticeText), kNoticeMilliseconds); }

void HubScreen::OnLauncher() { Manager()->ShowScreen(3); }

// ---- LauncherScreen ---------------------------------------------------------------

void LauncherScreen::LauncherLoad()
{
    Enter();
    PageLoad();
    // The array is made with the HoldButton class, which is what allows LauncherShow to cast its
    // entries to HoldButton.
    buttons = FindButtons(root, kLauncherButtons, s_HoldButton);
}

void LauncherScreen::LauncherShow()
{
    Enter();
    PageShow();
    static const char* const kMethods[] = {"OnProgress", "OnTemplate", "OnLanguage", "OnPool", "OnGizmo"};
    ListenAll(buttons, this, kMethods);
    for (int32_t i = 0; i < int32_t(std::size(kLauncherLabels)); ++i)
        if (auto* hold = static_cast<HoldButton*>(ButtonAt(buttons, i)); Alive(hold)) hold->SetLabel(ScriptRuntime::InternString(kLauncherLabels[i]));
    // Only the first button reports press, hold and release, and those handlers just write to the
    // log. Its click still goes to OnProgress through ListenAll. Without this button the rest of
    // the method has nothing to do.
    auto* first = static_cast<HoldButton*>(ButtonAt(buttons, 0));
    if (!Alive(first)) return;
    // A delegate type with one UiPointerEvent parameter, in line with the count of 1 in the three
    // FindMethod calls below.
    Class* action = VororEngine::ActionClass(&s_PointerEvent, 1);
    Class* self = ScriptRuntime::GetObjectClass(this);
    first->OnPress()->AddListener(ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(self, "OnPress", 1)));
    first->OnHold()->AddListener(ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(self, "OnHold", 1)));
    first->OnRelease()->AddListener(ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(self, "OnRelease", 1)));
}

// Reads the three event fields directly and skips null ones, where LauncherShow goes through the
// accessors. RemoveAllListeners is not limited to the listeners this screen added.
void LauncherScreen::LauncherHide()
{
    FlowScreen::Hide();
    ClearAll(buttons);
    // The hold events' listeners go too, so that the next show adds them once.
    if (auto* first = static_cast<HoldButton*>(ButtonAt(buttons, 0)); Alive(first))
        for (HoldPointerEvent* e : {first->onPress, first->onHold, first->onRelease})
            if (e) e->RemoveAllListeners();
}

void LauncherScreen::OnProgress()
{
    WriteEngineLog("LauncherScreen: to the progress screen");
    Manager()->ShowScreen(4);
}

// The ids 4 to 8 follow the order of the launcher's buttons. They are plain numbers to the
// PageManager, so they must agree with the ids that the screens are constructed with.
void LauncherScreen::OnTemplate() { Manager()->ShowScreen(5); }
void LauncherScreen::OnLanguage() { Manager()->ShowScreen(6); }
void LauncherScreen::OnPool() { Manager()->ShowScreen(7); }
void LauncherScreen::OnGizmo() { Manager()->ShowScreen(8); }
void LauncherScreen::OnPress(VororEngine::EventSystems::UiPointerEvent*) { WriteEngineLog("LauncherScreen: pressed"); }
void LauncherScreen::OnHold(VororEngine::EventSystems::UiPointerEvent*) { WriteEngineLog("LauncherScreen: held"); }
void LauncherScreen::OnRelease(VororEngine::EventSystems::UiPointerEvent*) { WriteEngineLog("LauncherScreen: released"); }

// ---- ProgressScreen ----------------------------------------------------------------

void ProgressScreen::Construct(int32_t screenId, String* resourceName)
{
    Enter();
    PageScreen::Construct(screenId, resourceName, false, false, false);
    // Made once with the screen and restarted at each show, so ProgressShow and ProgressTick use
    // it without a null test.
    countdown = NewCountdown();
    // Both texts need a string from the start, because ProgressTick takes views of them without
    // testing for null.
    progressText = statusText = ScriptRuntime::InternString("");
}

void ProgressScreen::ProgressLoad()
{
    PageLoad();
    text = FindTextPart(root, kProgressTextName);
}

// Starts three things that run side by side: the countdown that ProgressTick moves on, the
// coroutine that changes statusText, and the pair of log callbacks given to RunInThread. Without a
// live root only the coroutine is left out.
void ProgressScreen::ProgressShow()
{
    Enter();
    PageShow();
    countdown->Restart(kProgressSeconds);
    if (Alive(root))
    {
        // StartCoroutine belongs to a component, so the root carries a CoroutineHost for the
        // screen. One that is already there is used again, which keeps repeated shows from adding
        // another each time.
        auto* host = static_cast<CoroutineHost*>(ScriptRuntime::As(root->GetComponent(VororEngine::TypeOf(s_CoroutineHost)), s_CoroutineHost));
        if (!Alive(host)) host = static_cast<CoroutineHost*>(root->AddComponent(VororEngine::TypeOf(s_CoroutineHost)));
        auto* routine = static_cast<ProgressStatusRoutine*>(ScriptRuntime::NewObject(s_StatusRoutine));
        // Must be set before the start, because the first state of MoveNext already writes through
        // it.
        routine->screen = this;
        host->StartCoroutine(routine);
    }
    // Both delegates are without a target, so the callbacks cannot reach this screen's fields;
    // they only write a log line.
    SceneUtils::RunInThread(StaticAction(s_ProgressScreen, "LogWork"), StaticAction(s_ProgressScreen, "LogDone"));
}

void ProgressScreen::ProgressTick(float seconds)
{
    FlowScreen::Tick(seconds);
    // Moved on before the text is made, so the percentage belongs to this tick. The cast to an
    // integer cuts the fraction off: a progress of 0.339 reads as 33.
    countdown->Tick(seconds);
    // Counts up while running and once more in the tick that ends it; then the text stays.
    if (!countdown->IsDone() || countdown->ConsumeDone())
        progressText = ScriptRuntime::NewString(kProgressPrefix + std::to_string(int32_t(countdown->Progress() * 100)) + kProgressSuffix);
    // Put together again at each tick, even after progressText has stopped changing, because the
    // coroutine may still change statusText. All parts are joined as UTF-16, so nothing is
    // converted on the way.
    std::u16string shown(ScriptRuntime::StringView(progressText));
    shown += ScriptRuntime::StringView(ScriptRuntime::InternString(kProgressJoin));
    shown += ScriptRuntime::StringView(statusText);
    SetText(text, ScriptRuntime::NewStringUtf16(shown.data(), shown.size()));
}

void ProgressScreen::ProgressHide() { FlowScreen::Hide(); }

// The same id that LauncherScreen::OnProgress uses, so it asks the manager for the progress screen
// once more.
void ProgressScreen::ShowAgain() { Manager()->ShowScreen(4); }

void ProgressScreen::LogWork() { WriteEngineLog(kProgressWorkLog); }
void ProgressScreen::LogDone() { WriteEngineLog(kProgressDoneLog); }

// Runs in two steps: the first call sets the working text and hands back a 3 s wait, the second
// sets the finished text and ends. The new text reaches the display with the next ProgressTick,
// which joins it to the percentage.
bool ProgressStatusRoutine::MoveNext()
{
    Enter();
    switch (state)
    {
    case 0:
    {
        screen->statusText = ScriptRuntime::InternString(kStatusWorking);
        auto* wait = static_cast<VororEngine::WaitForSeconds*>(ScriptRuntime::NewObject(s_WaitForSeconds));
        wait->Construct(kStatusSeconds);
        current = wait;
        // Has to change before returning true, or the next call would begin again at case 0.
        state = 1;
        return true;
    }
    case 1:
        screen->statusText = ScriptRuntime::InternString(kStatusFinished);
        current = nullptr;
        state = -1;
        return false;
    // Reached with state -1 when the routine is called after its end; statusText stays as it was.
    default: return false;
    }
}

// ---- TemplateTextScreen ----------------------------------------------------------

void TemplateTextScreen::TemplateLoad()
{
    PageLoad();
    text = FindTextPart(root, kTemplateTextName);
}

// Fills the template anew at each show. The screen adds no listeners, which is why it has no Hide
// of its own.
void TemplateTextScreen::TemplateShow()
{
    PageShow();
    // The values are typed as Object so that texts and numbers can share one dictionary. That is
    // why the level, 25, has to be boxed while the name goes in as a string.
    ScriptRuntime::DictionaryObject* values =
        ScriptRuntime::NewDictionary(StringClass(), ScriptRuntime::FindCorlibClass("System", "Object"));
    String* key = ScriptRuntime::InternString("name");
    Object* value = ScriptRuntime::InternString("Player");
    ScriptRuntime::DictionarySet(values, &key, &value);
    key = ScriptRuntime::InternString("level");
    const int32_t level = 25;
    value = ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &level);
    ScriptRuntime::DictionarySet(values, &key, &value);
    // The last two arguments are the characters that open and close a placeholder in the template.
    SetText(text, SceneUtils::FormatTemplate(ScriptRuntime::InternString(kTemplateText), values, u'{', u'}'));
}

// ---- LanguagePickScreen ------------------------------------------------------------

void LanguagePickScreen::LanguageLoad()
{
    Enter();
    PageLoad();
    buttons = FindButtons(root, kLanguageButtons, s_Button);
}

void LanguagePickScreen::LanguageShow()
{
    PageShow();
    static const char* const kMethods[] = {"OnFirstLanguage", "OnSecondLanguage"};
    ListenAll(buttons, this, kMethods);
}

void LanguagePickScreen::LanguageHide()
{
    FlowScreen::Hide();
    ClearAll(buttons);
}

void LanguagePickScreen::OnFirstLanguage()
{
    // The table has to be loaded before the refresh, or the texts would be filled again from the
    // table in use until then. OnSecondLanguage keeps the same order.
    Localization::LoadTable(AppLanguage_Korean);
    Localization::RefreshAll();
}

void LanguagePickScreen::OnSecondLanguage()
{
    Localization::LoadTable(AppLanguage_Japanese);
    Localization::RefreshAll();
}

// ---- PoolScreen ------------------------------------------------------------------------

void PoolScreen::Construct(int32_t screenId, String* resourceName)
{
    Enter();
    PageScreen::Construct(screenId, resourceName, false, false, false);
    // Made with the screen and not at each load, after Enter() has filled s_GameObject. PoolHide
    // leaves both lists alone, so instances taken before a hide can still be given back after the
    // next show.
    listA = ScriptRuntime::NewList(s_GameObject);
    listB = ScriptRuntime::NewList(s_GameObject);
}

void PoolScreen::PoolLoad()
{
    Enter();
    PageLoad();
    buttons = FindButtons(root, kPoolButtons, s_Button);
    // Not tested here: Take checks the container at each click and copes with a missing one.
    container = SceneUtils::VisitChildren(root, ScriptRuntime::InternString(kPoolContainerName));
}

void PoolScreen::PoolShow()
{
    PageShow();
    static const char* const kMethods[] = {"OnTakeA", "OnGiveBackA", "OnTakeB", "OnGiveBackB"};
    ListenAll(buttons, this, kMethods);
}

void PoolScreen::PoolHide()
{
    FlowScreen::Hide();
    ClearAll(buttons);
}

// Each prefab has its own list and pool category, so OnGiveBackA releases only what OnTakeA took,
// and the same holds for B.
void PoolScreen::OnTakeA() { Take(this, kPoolScreenPrefabA, PoolCategory_Rows, listA); }
void PoolScreen::OnGiveBackA() { GiveBack(listA); }
void PoolScreen::OnTakeB() { Take(this, kPoolScreenPrefabB, PoolCategory_Icons, listB); }
void PoolScreen::OnGiveBackB() { GiveBack(listB); }

// ---- ReturnScreen ------------------------------------------------------------------------

void ReturnScreen::ReturnLoad()
{
    PageLoad();
    button = FindButtonPart(root, kReturnButtonName);
}

void ReturnScreen::ReturnShow()
{
    PageShow();
    // A single button needs no array; the method name must match the one registered for OnReturn
    // below.
    ListenToClick(button, this, "OnReturn");
}

void ReturnScreen::ReturnHide()
{
    FlowScreen::Hide();
    ClearClicks(button);
}

void ReturnScreen::OnReturn() { Manager()->GoToPage(2, 3); }

// The C++ methods have names of their own, such as HubLoad, and become overrides only here, where
// they are registered as Load, Show, Tick and Hide. One left out of this list would not be called
// in the base's place.
void DefinePageTableScreens(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    const char* buttons = "VororEngine.UI.Button[]";
    const char* text = "VororEngine.UI.Text";
    const char* pointer = "VororEngine.EventSystems.UiPointerEvent";
    // Registers no fields or methods of its own; it is a bare component on which ProgressShow
    // starts its coroutine.
    m.DefineClass<CoroutineHost>(kAppNamespace, "CoroutineHost").Parent<VororEngine::ScriptBehaviour>();
    using H = HubScreen;
    m.DefineClass<HubScreen>(kAppNamespace, "HubScreen")
        .Parent<PageScreen>()
        .Field("buttons", &H::buttons, buttons, kFieldPrivate)
        .Field("countdown", &H::countdown, kFieldPrivate)
        .Method<&H::Construct>(".ctor", {"id", "name"})
        .Method<&H::HubLoad>("Load").Override()
        .Method<&H::HubShow>("Show").Override()
        .Method<&H::HubTick>("Tick", {"seconds"}).Override()
        .Method<&H::HubHide>("Hide").Override()
        .Method<&H::OnBack>("OnBack")
        .Method<&H::OnPopup>("OnPopup")
        .Method<&H::OnOverlay>("OnOverlay")
        .Method<&H::OnNotice>("OnNotice")
        .Method<&H::OnLauncher>("OnLauncher");
    using L = LauncherScreen;
    // The field type HoldButton[] agrees with the class that LauncherLoad gives to FindButtons;
    // the other screens with a button array use Button[].
    m.DefineClass<LauncherScreen>(kAppNamespace, "LauncherScreen")
        .Parent<PageScreen>()
        .Field("buttons", &L::buttons, "HoldButton[]", kFieldPrivate)
        .Method<&L::Construct>(".ctor", {"id", "name"})
        .Method<&L::LauncherLoad>("Load").Override()
        .Method<&L::LauncherShow>("Show").Override()
        .Method<&L::LauncherHide>("Hide").Override()
        .Method<&L::OnProgress>("OnProgress")
        .Method<&L::OnTemplate>("OnTemplate")
        .Method<&L::OnLanguage>("OnLanguage")
        .Method<&L::OnPool>("OnPool")
        .Method<&L::OnGizmo>("OnGizmo")
        .Method<&L::OnPress>("OnPress", {"eventData"})
        .ParamType(0, pointer)
        .Method<&L::OnHold>("OnHold", {"eventData"})
        .ParamType(0, pointer)
        .Method<&L::OnRelease>("OnRelease", {"eventData"})
        .ParamType(0, pointer);
    using P = ProgressScreen;
    // Kept for the NestedIn call below, which makes the routine known as
    // ProgressScreen/StatusRoutine, the name that kClasses asks for.
    Class* progress = m.DefineClass<ProgressScreen>(kAppNamespace, "ProgressScreen")
                          .Parent<PageScreen>()
                          .Field("text", &P::text, text, kFieldPrivate)
                          .Field("countdown", &P::countdown, kFieldPrivate)
                          .Field("progressText", &P::progressText, kFieldPrivate)
                          .Field("statusText", &P::statusText, kFieldPrivate)
                          .Method<&P::Construct>(".ctor", {"id", "name"})
                          .Method<&P::ProgressLoad>("Load").Override()
                          .Method<&P::ProgressShow>("Show").Override()
                          .Method<&P::ProgressTick>("Tick", {"seconds"}).Override()
                          .Method<&P::ProgressHide>("Hide").Override()
                          .Method<&P::ShowAgain>("ShowAgain")
                          .Method<&P::LogWork>("LogWork")
                          .Method<&P::LogDone>("LogDone")
                          .Get();
    m.DefineClass<ProgressStatusRoutine>("", "StatusRoutine")
        .NestedIn(progress)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("screen", &ProgressStatusRoutine::screen)
        .Method<&ProgressStatusRoutine::MoveNext>("MoveNext")
        .Override();
    using T = TemplateTextScreen;
    m.DefineClass<TemplateTextScreen>(kAppNamespace, "TemplateTextScreen")
        .Parent<PageScreen>()
        .Field("text", &T::text, text, kFieldPrivate)
        .Method<&T::Construct>(".ctor", {"id", "name"})
        .Method<&T::TemplateLoad>("Load").Override()
        .Method<&T::TemplateShow>("Show").Override();
    using G = LanguagePickScreen;
    m.DefineClass<LanguagePickScreen>(kAppNamespace, "LanguagePickScreen")
        .Parent<PageScreen>()
        .Field("buttons", &G::buttons, buttons, kFieldPrivate)
        .Method<&G::Construct>(".ctor", {"id", "name"})
        .Method<&G::LanguageLoad>("Load").Override()
        .Method<&G::LanguageShow>("Show").Override()
        .Method<&G::LanguageHide>("Hide").Override()
        .Method<&G::OnFirstLanguage>("OnFirstLanguage")
        .Method<&G::OnSecondLanguage>("OnSecondLanguage");
    using O = PoolScreen;
    // The element type must be the one that PoolScreen::Construct gives to NewList.
    const char* objects = "System.Collections.Generic.List`1[VororEngine.GameObject]";
    m.DefineClass<PoolScreen>(kAppNamespace, "PoolScreen")
        .Parent<PageScreen>()
        .Field("buttons", &O::buttons, buttons, kFieldPrivate)
        .Field("container", &O::container, "VororEngine.GameObject", kFieldPrivate)
        .Field("listA", &O::listA, objects, kFieldPrivate)
        .Field("listB", &O::listB, objects, kFieldPrivate)
        .Method<&O::Construct>(".ctor", {"id", "name"})
        .Method<&O::PoolLoad>("Load").Override()
        .Method<&O::PoolShow>("Show").Override()
        .Method<&O::PoolHide>("Hide").Override()
        .Method<&O::OnTakeA>("OnTakeA")
        .Method<&O::OnGiveBackA>("OnGiveBackA")
        .Method<&O::OnTakeB>("OnTakeB")
        .Method<&O::OnGiveBackB>("OnGiveBackB");
    // Registers only a constructor, so loading, showing and hiding this page is left to the base
    // class.
    m.DefineClass<GizmoScreen>(kAppNamespace, "GizmoScreen")
        .Parent<PageScreen>()
        .Method<&GizmoScreen::Construct>(".ctor", {"id", "name"});
    using R = ReturnScreen;
    m.DefineClass<ReturnScreen>(kAppNamespace, "ReturnScreen")
        .Parent<PageScreen>()
        .Field("button", &R::button, "VororEngine.UI.Button", kFieldPrivate)
        .Method<&R::Construct>(".ctor", {"id", "name"})
        .Method<&R::ReturnLoad>("Load").Override()
        .Method<&R::ReturnShow>("Show").Override()
        .Method<&R::ReturnHide>("Hide").Override()
        .Method<&R::OnReturn>("OnReturn");
}
} // namespace Kavrim
