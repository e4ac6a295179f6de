// Controller focus: the default element a panel's table entry selects, by
// device; the scene name in place of the root canvas's; the highlight and
// its sound as the selection moves; the list scroll. The framework's small
// classes: the event hub, the enumeration cache; the menu utilities.
#include <algorithm>
#include <limits>

#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/menus/MenuUtilities.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "shims/InputKit/InputKit.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
using Kavrim::MenuFocusManager;
using VororEngine::EventSystems::EventSystem;

// The array has no entries but is never null, so code that loops over the pad names simply finds
// none.
ScriptRuntime::Array* NoJoysticks() { return ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 0); }
int32_t NoTouches() { return 0; }
bool NoClick(int32_t) { return false; }
// The walk starts at the transform's own object, so an object counts as a child of itself. If the
// parent is not in the chain, the loop climbs past the root to null and the answer is false.
bool IsChildOf(ScriptRuntime::Object* transform, ScriptRuntime::Object* parent)
{
    const EngineDouble::GameObjectRecord* top = EngineDouble::OwnerOf(parent);
    for (const EngineDouble::GameObjectRecord* go = EngineDouble::OwnerOf(transform); go; go = go->parent)
        if (go == top) return true;
    return false;
}

// Each test starts with a controller active and an enabled event system, but no manager. A test
// makes the manager itself through MakeManager, because the selection table has to be in place
// before the manager wakes. Expected elements are compared by object name through NameOf.
class Focus : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        EngineDouble::Add<&NoJoysticks>("VororEngine.Input::GetJoystickNames");
        EngineDouble::Add<&NoTouches>("VororEngine.Input::get_touchCount");
        EngineDouble::Add<&NoClick>("VororEngine.Input::GetMouseButtonDown");
        EngineDouble::Add<&NoClick>("VororEngine.Input::GetMouseButton");
        // The controller is the device for every test here that sets no other. The tests of the
        // default element rely on it, because with no active device the current selection would be
        // left as it was.
        InputKit::SetActiveDevice(InputKit::DeviceKind::Controller, "Pad");
        EngineDouble::GameObjectRecord* eventObject = world.NewGameObject("EventSystem");
        events = static_cast<EventSystem*>(world.AddComponent(eventObject, AppClass("AppEventSystem")));
        // The manager is never handed this event system and has to find it for itself, so the
        // component is enabled here, before any test creates a manager.
        EngineDouble::Send(events, "OnEnable");
    }
    void TearDown() override
    {
        // The active device is set through a free function and not held by the fixture, so without
        // this reset it would carry over into the next test.
        InputKit::SetActiveDevice(InputKit::DeviceKind::None);
        PopupSceneTest::TearDown();
    }
    // The manager with its table as the text resource holds it.
    void MakeManager(const std::string& table)
    {
        auto r = std::make_unique<AppKit::TextAssetRecord>();
        r->bytes = table;
        // The table has to be stored under the manager's resource path before Awake is sent below.
        // An asset added afterwards would come too late for the table to be loaded on waking.
        scene.assets[Kavrim::kSelectionTablePath] = EngineDouble::Bind(EngineClass("TextAsset"), std::move(r));
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Focus");
        manager = static_cast<MenuFocusManager*>(world.AddComponent(go, AppClass("MenuFocusManager")));
        manager->host = host;
        manager->audio = hub->audio;
        EngineDouble::GameObjectRecord* frame = world.NewGameObject("Highlight");
        // The prefab is only a template and stays hidden. The frame that follows the selection is
        // read from the manager's highlight field instead, as the tracking test does.
        frame->active = false;
        manager->highlightPrefab = static_cast<VororEngine::GameObject*>(frame->script);
        // Awake comes last, once the host, the audio and the prefab are assigned, so the manager
        // wakes with all its references in place.
        EngineDouble::Send(manager, "Awake");
    }
    // A panel with buttons named B0, B1, ... under it.
    EngineDouble::GameObjectRecord* Panel(const char* name, int buttons)
    {
        EngineDouble::GameObjectRecord* panel = world.NewGameObject(name);
        for (int i = 0; i < buttons; ++i)
        {
            EngineDouble::GameObjectRecord* b = world.NewGameObject(("B" + std::to_string(i)).c_str(), panel);
            world.AddComponent(b, UiClass("Button"));
        }
        return panel;
    }
    ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    // A null selection becomes the text "none", so a lost or cleared selection can be listed in
    // the case tables beside real element names.
    std::string NameOf(VororEngine::GameObject* go) { return go ? EngineDouble::OwnerOf(go)->name : "none"; }
    VororEngine::GameObject* Go(EngineDouble::GameObjectRecord* r) { return static_cast<VororEngine::GameObject*>(r->script); }

    EventSystem* events = nullptr;
    MenuFocusManager* manager = nullptr;
};

TEST_F(Focus, ThePanelsTableEntryPicksItsDefaultElement)
{
    // The entries cover how an index is read for a panel of three buttons. 1 gives B1; 7 is past
    // the end and is held to the last, B2; the word "next" is no number and counts as 0, giving
    // B0; the text "2" is read as a number and gives B2; -1 means that nothing is selected.
    MakeManager(R"({"Minus":-1,"Far":7,"Word":"next","Second":1,"Text":"2"})");
    struct Case
    {
        const char* panel;
        const char* selected;
        const char* first;
    };
    for (const Case& k : {Case{"Second", "B1", "B1"}, Case{"Far", "B2", "B2"}, Case{"Word", "B0", "B0"}, Case{"Text", "B2", "B2"},
                          Case{"Minus", "none", "none"}})
    {
        // Both fields start on an unrelated object, so "none" for the entry of -1 proves that the
        // selection was actively cleared and not merely left alone.
        events->m_Selection = Go(world.NewGameObject("Earlier"));
        events->m_InitialSelection = events->m_Selection;
        manager->SetActivePanel(Go(Panel(k.panel, 3)));
        EXPECT_EQ(NameOf(events->m_Selection), k.selected) << k.panel;
        EXPECT_EQ(NameOf(events->m_InitialSelection), k.first) << k.panel;
    }
}

// The initial selection is set to the table's element whatever the device, while the current
// selection moves only when some device is active. With None the current one stays on "Earlier";
// Touch and Keyboard both move it to B1.
TEST_F(Focus, WithoutADeviceOnlyTheFirstSelectedIsSet)
{
    MakeManager(R"({"Menu":1})");
    struct Case
    {
        InputKit::DeviceKind device;
        const char* selected;
    };
    for (const Case& k : {Case{InputKit::DeviceKind::None, "Earlier"}, Case{InputKit::DeviceKind::Touch, "B1"},
                          Case{InputKit::DeviceKind::Keyboard, "B1"}})
    {
        InputKit::SetActiveDevice(k.device);
        // A fresh "Earlier" object in each round keeps the B1 chosen in the round before from
        // passing for this round's result.
        events->m_Selection = Go(world.NewGameObject("Earlier"));
        manager->RestoreSelection(Go(Panel("Menu", 2)));
        EXPECT_EQ(NameOf(events->m_Selection), k.selected) << InputKit::ActiveDeviceName();
        EXPECT_EQ(NameOf(events->m_InitialSelection), "B1") << InputKit::ActiveDeviceName();
    }
}

TEST_F(Focus, TheRootCanvasIsLookedUpUnderTheActiveScenesName)
{
    scene.activeScene = "Title";
    // Both names have an entry, with different indexes, so the result tells which one was used:
    // Title's 2 gives B2, whereas the entry of 0 would give B0.
    MakeManager(R"({"Title":2,"PopupCanvas":0})");
    manager->RestoreSelection(Go(Panel(Kavrim::kPopupRootName, 3)));
    EXPECT_EQ(NameOf(events->m_Selection), "B2");
}

TEST_F(Focus, APanelMissingFromTheTableLeavesTheSelectionWithAWarning)
{
    // The table loads properly and holds an entry, only not for this panel. A missing entry is
    // thus a different case from an entry of -1, which clears the selection.
    MakeManager(R"({"Other":0})");
    events->m_Selection = Go(world.NewGameObject("Earlier"));
    manager->RestoreSelection(Go(Panel("Unknown", 2)));
    EXPECT_EQ(NameOf(events->m_Selection), "Earlier");
}

// A popup over the panel closed and took the selection with it: on the keys
// or a pad the panel's default takes it (its table entry, else its first
// button), so that the frame shows and Return works; for the mouse (a touch
// here) it stays lost.
TEST_F(Focus, ASelectionLostWithAClosedPopupGoesToThePanelsDefaultForTheKeysAndPads)
{
    MakeManager(R"({"Named":1})");
    // The manager has to learn whether the last selected element lies under the panel. This double
    // answers from the parent links of the test's own objects.
    EngineDouble::Add<&IsChildOf>("VororEngine.Transform::IsChildOf");
    struct Case
    {
        const char* panel;
        InputKit::DeviceKind device;
        const char* selected;
    };
    // "Named" has an entry of 1 and gives B1; "Unnamed" has none and falls back to the first
    // button, B0. Under touch the same panel without an entry is left with no selection.
    for (const Case& k : {Case{"Named", InputKit::DeviceKind::Keyboard, "B1"}, Case{"Unnamed", InputKit::DeviceKind::Controller, "B0"},
                          Case{"Unnamed", InputKit::DeviceKind::Touch, "none"}})
    {
        SCOPED_TRACE(std::string(k.panel) + " " + std::to_string(int(k.device)));
        InputKit::SetActiveDevice(k.device, k.device == InputKit::DeviceKind::Controller ? "Pad" : "");
        VororEngine::GameObject* panel = Go(Panel(k.panel, 2));
        // The field is assigned directly because SetActivePanel would already select the panel's
        // default, and the test could then not tell what KeepSelectionOnPanel does.
        manager->activePanel = panel;
        EngineDouble::GameObjectRecord* closedOk = world.NewGameObject("ClosedOk");
        manager->lastSelected = Go(closedOk); // on the popup that closed, not on the panel
        // Null is the state a closed popup leaves behind: the element that was selected is gone
        // and nothing has taken its place.
        events->m_Selection = nullptr;
        manager->KeepSelectionOnPanel();
        EXPECT_EQ(NameOf(events->m_Selection), k.selected);
    }
}

TEST_F(Focus, AnEmptyTableLeavesTheManagerInert)
{
    // An empty text is not an empty table. It leaves the table null and switches off the manager's
    // own object, whereas the text {} used in the next test gives a manager that stays at work
    // with no entries.
    MakeManager("");
    EXPECT_FALSE(EngineDouble::OwnerOf(manager)->active);
    EXPECT_EQ(manager->selectionTable, nullptr);
}

TEST_F(Focus, TheSameElementOnConsecutiveFramesSoundsOnce)
{
    MakeManager(R"({})");
    EngineDouble::GameObjectRecord* panel = Panel("List", 2);
    events->m_Selection = Go(panel->children[0]);
    // The first call sees a new element: it plays the sound, records the element in lastSelected
    // and puts the frame on it. The second call finds the same element in lastSelected and stays
    // silent, so the list of sounds must hold exactly one entry.
    manager->TrackSelection();
    manager->TrackSelection();
    EXPECT_EQ(popups.sounds, std::vector<int32_t>{Kavrim::kSoundButton});
    EXPECT_EQ(manager->lastSelected, events->m_Selection);
    // The frame is fetched only after tracking has run, and from the manager, since it is the
    // manager's own highlight that moves and not the prefab made in MakeManager.
    EngineDouble::GameObjectRecord* frame = EngineDouble::OwnerOf(manager->highlight);
    EXPECT_EQ(frame->parent, panel->children[0]) << "the frame sits on the selection";
    EXPECT_EQ(frame->sizeDelta.x, float(Kavrim::kDefaultHighlightMargin));

    // Moving to the sibling button is a real change, so a second sound is due. That the count is
    // exactly two also shows that the repeated call above added none.
    events->m_Selection = Go(panel->children[1]);
    manager->TrackSelection();
    EXPECT_EQ(popups.sounds.size(), 2u);

    // Changing to touch clears the selection and takes the frame off the button. The change to no
    // selection makes no sound, so the count stays at two. With the frame back under the manager,
    // it no longer hangs on a panel that may be destroyed.
    InputKit::SetActiveDevice(InputKit::DeviceKind::Touch);
    manager->TrackSelection();
    EXPECT_FALSE(frame->active) << "touch hides the frame";
    EXPECT_EQ(frame->parent, EngineDouble::OwnerOf(manager)) << "kept under the manager";
    EXPECT_EQ(events->m_Selection, nullptr);
    EXPECT_EQ(popups.sounds.size(), 2u);
}

// The doubles are registered as plain function addresses and cannot capture anything, so the
// camera to return and the calls received are kept in globals. These outlive a test and have to be
// reset by the one that uses them.
ScriptRuntime::Object* g_MainCamera = nullptr;
std::vector<std::pair<ScriptRuntime::Object*, ScriptRuntime::Object*>> g_CanvasCameras; // canvas, camera
ScriptRuntime::Object* MainCamera() { return g_MainCamera; }
void SetCanvasCamera(ScriptRuntime::Object* canvas, ScriptRuntime::Object* camera) { g_CanvasCameras.emplace_back(canvas, camera); }

TEST_F(Focus, TheCanvasTakesTheMainCameraAtStartAndAfterEachSceneLoad)
{
    EngineDouble::Add<&MainCamera>("VororEngine.Camera::get_main");
    EngineDouble::Add<&SetCanvasCamera>("VororEngine.Canvas::set_worldCamera");
    g_CanvasCameras.clear();
    ScriptRuntime::Object* titleCamera = world.NewAsset(EngineDouble::EngineClassNamed("Camera"));
    ScriptRuntime::Object* gameCamera = world.NewAsset(EngineDouble::EngineClassNamed("Camera"));
    g_MainCamera = titleCamera;
    MakeManager(R"({"Title":0})");
    // The canvas joins the manager's object after Awake but before Start, so the manager has to
    // find it no earlier than Start.
    ScriptRuntime::Object* canvas = world.AddComponent(EngineDouble::OwnerOf(manager), EngineDouble::EngineClassNamed("Canvas"));
    EngineDouble::Send(manager, "Start");
    // The main camera changes before the scene-loaded event is raised. The handler therefore has
    // to ask for it again; a camera remembered from Start would give titleCamera twice.
    g_MainCamera = gameCamera;
    VororEngine::SceneManagerApi::Internal_SceneLoaded(VororEngine::Scene{}, 0);
    using Bound = std::pair<ScriptRuntime::Object*, ScriptRuntime::Object*>;
    EXPECT_EQ(g_CanvasCameras, (std::vector<Bound>{{canvas, titleCamera}, {canvas, gameCamera}}));

    // OnDestroy has to take the manager off the scene-loaded event. If it stayed subscribed, the
    // next load would add a third pair to the list.
    EngineDouble::Send(manager, "OnDestroy");
    VororEngine::SceneManagerApi::Internal_SceneLoaded(VororEngine::Scene{}, 0);
    EXPECT_EQ(g_CanvasCameras.size(), 2u) << "a manager that is gone follows no more scenes";
    // The camera belongs to this test's world, so the global must not go on pointing at it once
    // the test ends.
    g_MainCamera = nullptr;
}

// ---- the framework's small classes ----------------------------------------------

std::vector<std::string> g_Heard;
struct Listener : ScriptRuntime::Object
{
    void Hear() { g_Heard.push_back("heard"); }
};

class Support : public PopupSceneTest
{
public:
    // The base registers its classes first and the listener is added to the same module. The name
    // "Hear" given here is the one the test later looks up to bind its delegate, so the two have
    // to stay equal.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        m.DefineClass<Listener>("", "Listener").Method<&Listener::Hear>("Hear");
    }
};

TEST_F(Support, TheEventHubReachesItsListenersAndASecondHubGoes)
{
    g_Heard.clear();
    EngineDouble::GameObjectRecord* first = world.NewGameObject("Hub");
    auto* hubComponent = static_cast<Kavrim::EventHub*>(world.AddComponent(first, AppClass("EventHub")));
    // The first hub to wake becomes the shared instance, which the static listening and triggering
    // calls below work on.
    EngineDouble::Send(hubComponent, "Awake");
    ScriptRuntime::Class* action = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine.Events", "VororAction");
    auto* listener = ScriptRuntime::NewObject(AppClass("Listener"));
    ScriptRuntime::DelegateObject* hear = ScriptRuntime::NewDelegate(action, listener, ScriptRuntime::FindMethod(AppClass("Listener"), "Hear", 0));
    Kavrim::EventHub::StartListening(Text("ready"), hear);
    // An event without listeners is passed over quietly: it raises nothing and does not reach the
    // listener registered under another name.
    Kavrim::EventHub::TriggerEvent(Text("nobody"));
    EXPECT_TRUE(g_Heard.empty());
    Kavrim::EventHub::TriggerEvent(Text("ready"));
    EXPECT_EQ(g_Heard.size(), 1u);
    // The very delegate that was registered is handed back for removal. The count then staying at
    // one after another trigger shows that the removal took effect.
    Kavrim::EventHub::StopListening(Text("ready"), hear);
    Kavrim::EventHub::TriggerEvent(Text("ready"));
    EXPECT_EQ(g_Heard.size(), 1u);

    EngineDouble::GameObjectRecord* second = world.NewGameObject("NextSceneHub");
    // The second hub finds an instance already in place and marks its own object for destruction.
    // The first keeps its role, so listeners registered before a scene change are not lost with
    // the newcomer.
    EngineDouble::Send(world.AddComponent(second, AppClass("EventHub")), "Awake");
    EXPECT_EQ(popups.destroyDelays.count(second), 1u) << "the newcomer destroys its own object";
    EXPECT_EQ(popups.destroyDelays.count(first), 0u);
    EXPECT_EQ(Kavrim::EventHub::get_Instance(), hubComponent);
}

TEST_F(Support, TheEnumerationCacheIgnoresCase)
{
    // The slash names a nested type: Picture is declared inside DialogPopup.
    ScriptRuntime::Object* type = ScriptRuntime::SystemTypeFromClass(AppClass("DialogPopup/Picture"));
    // The order matters: the proper spelling has to come first to fill the cache, because the
    // capitals asked for next match no member and can be answered only from an entry already
    // there.
    ScriptRuntime::Object* first = Kavrim::EnumParseCache::Parse(type, Text("Warning"));
    ScriptRuntime::Object* second = Kavrim::EnumParseCache::Parse(type, Text("WARNING"));
    // The comparison is of the objects themselves, not of the numbers in them. A value parsed and
    // boxed anew would be a different object and fail here even though it also held 1.
    EXPECT_EQ(first, second) << "the cached value, although the text itself names no member";
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(first)), 1);
    // The text matches no cached entry in any casing, so it reaches the real parse, which raises.
    // The call goes through CallRaising to get the exception back as an object that can be
    // examined.
    ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("EnumParseCache"), "Parse", nullptr, {type, Text("warning2")});
    ASSERT_NE(e, nullptr);
    EXPECT_NE(ScriptRuntime::DescribeException(e).find("ArgumentException"), std::string::npos);
}
// ---- menu utilities --------------------------------------------------------------

std::vector<bool> g_Outcomes;
struct OutcomeListener : ScriptRuntime::Object
{
    void Done(bool outcome) { g_Outcomes.push_back(outcome); }
};

class Utilities : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        // Registering the method lets a script delegate be bound to it. The lookup in the test
        // asks for "Done" with one parameter, which has to agree with the single name listed here.
        m.DefineClass<OutcomeListener>("", "OutcomeListener").Method<&OutcomeListener::Done>("Done", {"outcome"});
    }
};

TEST_F(Utilities, AFlowReportsItsOutcomeToItsCallbackOnly)
{
    g_Outcomes.clear();
    auto* flow = static_cast<Kavrim::PopupHostClient*>(ScriptRuntime::NewObject(AppClass("PopupHostClient")));
    // The constructor is called by hand after the object is created, and the flow is expected to
    // hold the scene's host from then on without being given it.
    flow->Constructor();
    EXPECT_EQ(flow->host, host) << "the scene's host";
    flow->Finish(true);
    EXPECT_TRUE(g_Outcomes.empty()) << "no callback, nothing";
    auto* listener = ScriptRuntime::NewObject(AppClass("OutcomeListener"));
    flow->Begin(ScriptRuntime::NewDelegate(AppClass("CompletionCallback"), listener, ScriptRuntime::FindMethod(AppClass("OutcomeListener"), "Done", 1)));
    // Only this outcome may arrive: the Finish before Begin has no callback yet, and the one after
    // ClearCompletion has none any more. The list must therefore hold a single false.
    flow->Finish(false);
    flow->ClearCompletion();
    flow->Finish(true);
    EXPECT_EQ(g_Outcomes, std::vector<bool>{false});
}

TEST_F(Utilities, TheKnobsValueIsItsPlaceInTheArea)
{
    EngineDouble::GameObjectRecord* areaObject = world.NewGameObject("Area");
    // Positions are measured from the area's centre, so a share n of the width lands at (n - 0.5)
    // * 200. That makes 0.5 the centre, 1 the right edge at 100, and a height share of 0 the
    // bottom edge at -50.
    areaObject->sizeDelta = {200, 100};
    EngineDouble::GameObjectRecord* knobObject = world.NewGameObject("Knob", areaObject);
    auto* knob = static_cast<Kavrim::AreaKnob*>(world.AddComponent(areaObject, AppClass("AreaKnob")));
    knob->area = static_cast<VororEngine::Object*>(areaObject->transform);
    knob->knob = reinterpret_cast<VororEngine::Transform*>(knobObject->transform);
    knob->SetNormalized(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(popups.localPositions[knobObject].x, 0.0f) << "centred";
    EXPECT_FLOAT_EQ(popups.localPositions[knobObject].y, 0.0f);
    knob->SetNormalized(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(popups.localPositions[knobObject].x, 100.0f);
    EXPECT_FLOAT_EQ(popups.localPositions[knobObject].y, -50.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite share has no place in the area, so the knob is not moved. The value is still
    // worked out from where the knob stands: (100, -50) gives (1, 0).
    knob->SetNormalized(inf, inf);
    EXPECT_FLOAT_EQ(knob->get_Value().x, 1.0f) << "only the value refreshed";
    EXPECT_FLOAT_EQ(knob->get_Value().y, 0.0f);
    EXPECT_FLOAT_EQ(popups.localPositions[knobObject].x, 100.0f);
    // Mirroring turns the horizontal share round without moving the knob. At the right edge the
    // share of 1 becomes 1 - 1 = 0.
    knob->mirrored = true;
    EXPECT_FLOAT_EQ(knob->ComputeValue().x, 0.0f) << "measured from the right edge";
}
TEST_F(Utilities, ADraggedKnobFollowsThePointerHeldInsideTheArea)
{
    EngineDouble::GameObjectRecord* areaObject = world.NewGameObject("Area");
    areaObject->sizeDelta = {200, 100};
    areaObject->anchoredPosition = {300, 200}; // the area spans (200, 150) to (400, 250)
    EngineDouble::GameObjectRecord* knobObject = world.NewGameObject("Knob", areaObject);
    auto* knob = static_cast<Kavrim::AreaKnob*>(world.AddComponent(areaObject, AppClass("AreaKnob")));
    knob->area = static_cast<VororEngine::Object*>(areaObject->transform);
    knob->knob = reinterpret_cast<VororEngine::Transform*>(knobObject->transform);
    ScriptRuntime::Class* pointer = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.EventSystems", "UiPointerEvent");
    auto* drag = static_cast<VororEngine::EventSystems::UiPointerEvent*>(ScriptRuntime::NewObject(pointer));
    const struct
    {
        VororEngine::Vector2 screen;
        VororEngine::Vector2 local;
    } cases[] = {
        {{350, 220}, {50, 20}},
        {{1000, -5}, {100, -50}}, // beyond the bottom-right corner
        {{0, 1000}, {-100, 50}},  // beyond the top-left corner
        {{200, 150}, {-100, -50}},
    };
    for (const auto& c : cases)
    {
        drag->m_ScreenPoint = c.screen;
        knob->OnDrag(drag);
        EXPECT_FLOAT_EQ(popups.localPositions[knobObject].x, c.local.x) << c.screen.x << "," << c.screen.y;
        EXPECT_FLOAT_EQ(popups.localPositions[knobObject].y, c.local.y) << c.screen.x << "," << c.screen.y;
        EXPECT_FLOAT_EQ(popups.localPositions[knobObject].z, 0.0f);
    }
    // This rests on the last case, which left the knob at the left edge, x = -100, and so at a
    // share of 0. Another case added at the end of the table would change it.
    EXPECT_FLOAT_EQ(knob->ComputeValue().x, 0.0f) << "the value follows the knob's place";

    // The pointer goes to the centre while the knob still stands on the left edge. The move to 0
    // can therefore only come from this drag, sent through the event dispatch instead of by a
    // direct call.
    drag->m_ScreenPoint = {300, 200};
    EXPECT_TRUE(VororEngine::EventSystems::EventDispatch::Send(static_cast<VororEngine::GameObject*>(areaObject->script), drag, VororEngine::EventSystems::KindDrag))
        << "the event system reaches the knob";
    EXPECT_FLOAT_EQ(popups.localPositions[knobObject].x, 0.0f);

    knob->knob = nullptr;
    // The pointer is placed on the top-right corner, where a drag that still took effect would
    // move x from 0 to 100.
    drag->m_ScreenPoint = {400, 250};
    knob->OnDrag(drag); // no knob: nothing moves, nothing raised
    EXPECT_FLOAT_EQ(popups.localPositions[knobObject].x, 0.0f);
}

TEST_F(Utilities, ABlinkFadesAVisibleGraphicUpToOpaqueAndDownToClearOnly)
{
    struct Case
    {
        const char* name;
        float startAlpha;
        bool active;
        float highest;
    };
    // The three cases separate the two halves of a blink. From 0.5 the alpha rises to 1 and then
    // falls to 0; from 1 it only falls; on an inactive object it stays at 0.5 throughout.
    for (const Case& k : {Case{"from half", 0.5f, true, 1.0f}, Case{"from opaque", 1.0f, true, 1.0f}, Case{"inactive", 0.5f, false, 0.5f}})
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Blink");
        auto* graphic = static_cast<VororEngine::UI::Graphic*>(
            world.AddComponent(go, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Image")));
        graphic->set_tint({0.2f, 0.4f, 0.6f, k.startAlpha});
        go->active = k.active;
        ScriptRuntime::Object* blink = world.AddComponent(go, AppClass("BlinkingGraphic"));
        EngineDouble::Send(blink, "Start");
        float highest = k.startAlpha;
        bool rose = false;
        float previous = k.startAlpha;
        // 220 frames of 0.016 seconds make about 3.5 seconds, enough for both the rise and the
        // fall to finish before the final alpha is checked.
        for (int frame = 0; frame < 220; ++frame)
        {
            Frames(1, 0.016);
            const float a = graphic->get_tint().a;
            highest = std::max(highest, a);
            // The small margin keeps rounding noise from counting as a rise. Once set, the flag
            // stays set, so a single rising frame anywhere in the run is caught.
            rose = rose || a > previous + 1e-6f;
            previous = a;
        }
        EXPECT_NEAR(highest, k.highest, 0.011f) << k.name;
        EXPECT_EQ(rose, k.active && k.startAlpha < 1.0f) << k.name << ": a graphic already opaque only fades out";
        EXPECT_NEAR(graphic->get_tint().a, k.active ? 0.0f : k.startAlpha, 0.011f) << k.name;
        EXPECT_FLOAT_EQ(graphic->get_tint().g, 0.4f) << k.name << ": the colour stays";
        // Frames drives the whole world, so the finished blink is removed before the next case
        // adds its own.
        world.Destroy(blink);
    }
}
} // namespace
