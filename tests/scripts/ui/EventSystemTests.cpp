/*
 * Checks how UI events are sent to receivers, how raycast hits are ordered, and how the input
 * modules turn mouse, touch and axis input into event sequences. Recorder scripts on the test
 * objects append "name:Event" strings to Heard(), and the tests compare that record with the
 * expected order. Tests that need input queue InputFrame values and call Frame(), with the first
 * frame spent on activating the module. Dispatch, Events, Trigger and Physics are aliases of one
 * fixture, Scene, so they differ in suite name only.
 */
#include <cmath>
#include <limits>

#include "scripts/ui/eventsystems/EventTrigger.h"
#include "tests/scripts/ui/UiTestScene.h"
#include "tests/support/ConsoleCapture.h"

namespace UiTest
{
namespace
{
namespace V = VororEngine;

// The events heard, without the hover and selection traffic around them.
std::vector<std::string> PressAndDragEvents()
{
    // Matches substrings of the whole entry, label included, so an object whose own name contains
    // one of these words would lose all its events here.
    std::vector<std::string> kept;
    for (const std::string& e : Heard())
        if (e.find("Enter") == std::string::npos && e.find("Exit") == std::string::npos && e.find("Select") == std::string::npos)
            kept.push_back(e);
    return kept;
}

V::Touch TouchAt(int32_t finger, float x, int32_t phase)
{
    // Zeroes the fields that are not set below, and y stays at 10, so tests place a touch by x
    // alone.
    V::Touch t{};
    t.m_FingerId = finger;
    t.m_Position = V::Vector2{x, 10};
    t.m_Phase = phase;
    return t;
}

using Dispatch = Scene;

TEST_F(Dispatch, ReceiversRunInComponentOrderAndAThrowingOneIsLoggedWithoutStoppingTheNext)
{
    ::GameObject& go = Make("Target");
    // The kind passed here is the one on which this recorder throws. It notes the event before it
    // throws, which is why "first" still appears in the record.
    Recorder* first = AddRecorder(go, ES::KindPointerClick);
    Recorder* second = AddRecorder(go);
    first->label = ScriptRuntime::NewString("first");
    second->label = ScriptRuntime::NewString("second");
    ConsoleCapture console;
    ES::UiPointerEvent* e = ES::UiPointerEvent::New(nullptr);
    // The result says that a receiver was found; an exception inside one does not turn it into
    // false.
    EXPECT_TRUE(ES::EventDispatch::Send(Script(go), e, ES::KindPointerClick));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"first:PointerClick", "second:PointerClick"}));
    EXPECT_EQ(console.Count("receiver failed"), 1u);
}

TEST_F(Dispatch, AWrongRecordTypeIsRefusedPerReceiverAndLogged)
{
    ::GameObject& go = Make("Target");
    AddRecorder(go);
    ConsoleCapture console;
    // A plain record where a pointer record is due.
    EXPECT_TRUE(ES::EventDispatch::Send(Script(go), ES::UiEvent::New(nullptr), ES::KindPointerDown));
    // The call above still returns true because the recorder counts as a receiver, although the
    // wrong record type keeps the event from reaching it.
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(console.Count("UiPointerEvent"), 1u);
}

TEST_F(Dispatch, DisabledReceiversAndInactiveObjectsReceiveNothing)
{
    ::GameObject& go = Make("Target");
    AddRecorder(go);
    // The recorder stays on the object, so activity alone decides the result: Send and HasReceiver
    // must both treat the inactive object as having no receiver.
    go.SetActive(false);
    EXPECT_FALSE(ES::EventDispatch::Send(Script(go), ES::UiEvent::New(nullptr), ES::KindSubmit));
    EXPECT_FALSE(ES::EventDispatch::HasReceiver(Script(go), ES::KindSubmit));
    EXPECT_TRUE(Heard().empty());
}

TEST_F(Dispatch, SendUpHierarchyStopsAtTheFirstObjectWithAReceiver)
{
    ::GameObject& top = Make("Top");
    ::GameObject& middle = Make("Middle", &top);
    ::GameObject& child = Make("Child", &middle);
    AddRecorder(top);
    AddRecorder(middle);
    // The walk starts at the child, which has no recorder, and returns the object that took the
    // event. Top also has a recorder but hears nothing, because the walk ends at Middle.
    EXPECT_EQ(ES::EventDispatch::SendUpHierarchy(Script(child), ES::UiEvent::New(nullptr), ES::KindSubmit), Script(middle));
    EXPECT_EQ(Heard(), std::vector<std::string>{"Middle:Submit"});
    // The same walk without sending anything; a null start gives null instead of an error.
    EXPECT_EQ(ES::EventDispatch::FindReceiver(Script(child), ES::KindCancel), Script(middle));
    EXPECT_EQ(ES::EventDispatch::FindReceiver(nullptr, ES::KindCancel), nullptr);
}

TEST_F(Dispatch, PressTargetSetterKeepsThePreviousTargetOnlyOnAChange)
{
    ::GameObject& a = Make("A");
    ::GameObject& b = Make("B");
    ES::UiPointerEvent* e = ES::UiPointerEvent::New(nullptr);
    e->set_pressTarget(Script(a));
    // Setting the same target twice must leave the previous target alone. Without that check A
    // would be recorded as its own predecessor.
    e->set_pressTarget(Script(a));
    EXPECT_EQ(e->m_PreviousPressTarget, nullptr);
    e->set_pressTarget(Script(b));
    EXPECT_EQ(e->m_PreviousPressTarget, Script(a));
    ES::RaycastResult r{};
    r.m_Distance = 3;
    // An emptied result has distance 0, but its world normal points up and is not a zero vector.
    r.MakeEmpty();
    EXPECT_EQ(r.m_Distance, 0.0f);
    EXPECT_EQ(r.worldNormal.y, 1.0f);
}

TEST(NavigationDirection, QuantisesAxesWithTheDeadZone)
{
    struct Case
    {
        float x, y;
        int32_t expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, ES::NavUp},     {0.3f, 0.3f, ES::NavNone}, {1, 0, ES::NavRight},          {-1, 0.2f, ES::NavLeft},
        {0, -1, ES::NavDown},        {-0.5f, -0.5f, ES::NavDown}, {0.59f, 0, ES::NavNone},     {0.6f, 0, ES::NavRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ES::InputModule::DirectionOf(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

// A negative result puts a before b. Each key is consulted only when the ones before it are equal,
// and a full tie gives 0, so that swapping the arguments stays consistent.
TEST(HitOrder, HigherDepthThenNearerThenEarlierAppended)
{
    struct Case
    {
        int32_t depthA, depthB;
        float distanceA, distanceB, indexA, indexB;
        int32_t expected;
    };
    const Case cases[] = {
        {2, 1, 5, 1, 0, 1, -1}, // deeper first, whatever the distance
        {1, 2, 1, 5, 0, 1, 1},
        {1, 1, 1, 5, 1, 0, -1}, // equal depth: nearer first
        {1, 1, 5, 5, 0, 1, -1}, // equal distance: earlier appended first
        {1, 1, 5, 5, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        ES::RaycastResult a{}, b{};
        a.m_Depth = c.depthA, b.m_Depth = c.depthB;
        a.m_Distance = c.distanceA, b.m_Distance = c.distanceB;
        a.m_AppendIndex = c.indexA, b.m_AppendIndex = c.indexB;
        EXPECT_EQ(ES::EventSystem::CompareResults(a, b), c.expected);
    }
}

using Events = Scene;

TEST_F(Events, OnlyTheFirstEnabledSystemIsPrimaryAndDisablingItPromotesNone)
{
    ES::EventSystem* first = MakeEventSystem();
    ES::EventSystem* second = MakeEventSystem();
    EXPECT_EQ(ES::EventSystem::s_Primary, first);
    // Objects are kept in the order they were made, so index 0 belongs to the first event system.
    m_Objects[0]->SetActive(false); // the first system's object
    EXPECT_EQ(ES::EventSystem::s_Primary, nullptr);
    // Called directly to show that the second system stays idle even with no primary left.
    second->Update();
    EXPECT_EQ(second->m_ActiveModule, nullptr) << "a system that is not primary does nothing";
}

TEST_F(Events, HitsWithoutADistanceNeverReachTheSort)
{
    ES::EventSystem* system = MakeEventSystem();
    ::GameObject& a = Make("A");
    ::GameObject& b = Make("B");
    // NaN is neither less than, greater than nor equal to 2, so a comparison sort could not place
    // it consistently. The hit on B has to be dropped before sorting, leaving only A.
    Regions() = {{0, 100, &b, 0, std::numeric_limits<float>::quiet_NaN()}, {0, 100, &a, 0, 2}};
    ES::UiPointerEvent* pointer = ES::UiPointerEvent::New(system);
    pointer->m_ScreenPoint = V::Vector2{10, 10};
    ScriptRuntime::ListObject* hits = ScriptRuntime::NewList(ES::EventSystemsClass("RaycastResult"));
    system->CollectHits(pointer, hits);
    // Has to stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(ScriptRuntime::ListCount(hits), 1);
    EXPECT_EQ(static_cast<ES::RaycastResult*>(ScriptRuntime::ListElementAddress(hits, 0))->m_GameObject, Script(a));
}

TEST_F(Events, SelectingAgainInsideASelectIsRefusedWithOneError)
{
    ES::EventSystem* system = MakeEventSystem();
    ::GameObject& a = Make("A");
    ::GameObject& b = Make("B");
    // Makes the recorder on A select B from inside its own Select event, while the outer
    // SetSelection is still running.
    AddRecorder(a)->selectOnSelect = b.GetInstanceID();
    AddRecorder(b);
    ConsoleCapture console;
    system->SetSelection(Script(a));
    // The outer call wins: A stays selected and B never hears a Select.
    EXPECT_EQ(system->m_Selection, Script(a));
    EXPECT_EQ(Heard(), std::vector<std::string>{"A:Select"});
    EXPECT_EQ(console.Count("already selecting"), 1u);
    system->SetSelection(Script(a));
    EXPECT_EQ(Heard().size(), 1u) << "selecting the current object again sends nothing";
}

TEST_F(Events, TouchDownAndUpInOneFrameGiveDownCandidateUpClick)
{
    MakeEventSystem();
    ::GameObject& button = Make("Button");
    AddRecorder(button);
    Regions() = {{0, 100, &button, 0, 0}};
    InputFrame f;
    f.touchSupported = true;
    f.touches = {TouchAt(7, 10, 0)};
    Input().queue.push_back(f); // activates the module
    // Finger 3 was not seen in the activation frame, so its press and its release both have to be
    // produced from this single touch.
    f.touches = {TouchAt(3, 20, 3)};
    Input().queue.push_back(f);
    Frame();
    // Drops what the activation frame caused; the expected list covers the second frame only.
    Heard().clear();
    Frame();
    EXPECT_EQ(PressAndDragEvents(), (std::vector<std::string>{"Button:PointerDown", "Button:DragCandidate", "Button:PointerUp", "Button:PointerClick"}));
}

TEST_F(Events, ADragPastTheThresholdOntoATargetGivesUpDropEndDragAndNoClick)
{
    MakeEventSystem();
    ::GameObject& a = Make("A");
    ::GameObject& b = Make("B");
    AddRecorder(a);
    AddRecorder(b);
    // The regions meet at x = 50: the press at 10 lands on A and the release at 100 lands on B.
    Regions() = {{0, 50, &a, 0, 0}, {50, 150, &b, 0, 0}};
    InputFrame f;
    f.mouse = V::Vector2{10, 10};
    f.down[0] = true; // activates the module
    Input().queue.push_back(f);
    f.down[0] = f.held[0] = true;
    Input().queue.push_back(f);
    // The button stays held while the pointer moves 90 units, which is what turns the press into a
    // drag.
    f.down[0] = false;
    f.mouse = V::Vector2{100, 10};
    Input().queue.push_back(f);
    f.held[0] = false;
    f.up[0] = true;
    Input().queue.push_back(f);
    Frame();
    Heard().clear();
    // One frame each for the press, the move and the release.
    for (int i = 0; i < 3; ++i)
        Frame();
    // PointerUp goes to A, where the press began, although the pointer is over B by then. The drop
    // comes before EndDrag, so A can still react to what B did with it.
    EXPECT_EQ(PressAndDragEvents(), (std::vector<std::string>{"A:PointerDown", "A:DragCandidate", "A:BeginDrag", "A:Drag", "A:PointerUp", "B:Drop",
                                                              "A:EndDrag"}));
}

TEST_F(Events, HeldDirectionRepeatsAfterTheDelayThenAtTheRate)
{
    ES::EventSystem* system = MakeEventSystem();
    ::GameObject& item = Make("Item");
    AddRecorder(item);
    system->SetSelection(Script(item));
    InputFrame f;
    f.axes["Horizontal"] = 1;
    f.buttonsDown = {"Horizontal"};
    Input().queue.push_back(f); // activates the module
    Input().queue.push_back(f); // the press: Move at once; later frames hold it
    Frame();
    struct Step
    {
        float time;
        bool moves;
    };
    const Step steps[] = {{0.0f, true}, {0.3f, false}, {0.49f, false}, {0.51f, true}, {0.58f, false}, {0.62f, true}, {0.73f, true}};
    for (const Step& s : steps)
    {
        // Times are absolute, so each step depends on when the previous ones moved and the order
        // of the table matters.
        Input().time = s.time;
        Heard().clear();
        Frame();
        size_t moves = 0;
        // Adds one for each matching entry, so a frame that sends two moves fails as well.
        for (const std::string& e : Heard())
            moves += e == "Item:Move";
        EXPECT_EQ(moves, s.moves ? 1u : 0u) << "at " << s.time;
    }
}

TEST_F(Events, ADeadZoneMoveSendsNothing)
{
    ES::EventSystem* system = MakeEventSystem();
    ::GameObject& item = Make("Item");
    AddRecorder(item);
    system->SetSelection(Script(item));
    InputFrame f;
    // Both axes at 0.3 give a length of about 0.42, under the 0.6 that a direction needs.
    f.axes["Horizontal"] = 0.3f;
    f.axes["Vertical"] = 0.3f;
    for (int i = 0; i < 3; ++i)
        Input().queue.push_back(f);
    for (int i = 0; i < 3; ++i)
        Frame();
    // Other events are allowed; only a Move would be wrong.
    for (const std::string& e : Heard())
        EXPECT_NE(e, "Item:Move");
}

TEST_F(Events, TwoPressesWithinThreeTenthsOfASecondMakeAStreak)
{
    for (float gap : {0.2f, 0.4f})
    {
        ES::StandaloneInputModule* module = nullptr;
        MakeEventSystem(&module);
        ::GameObject& button = Make("Button");
        AddRecorder(button);
        Regions() = {{0, 100, &button, 0, 0}};
        InputFrame press;
        press.mouse = V::Vector2{10, 10};
        // Down and up in the same frame make each queued entry a complete click.
        press.down[0] = press.up[0] = true;
        Input().queue = {press, press, press};
        Input().time = 1;
        // This press does not count towards the streak; if it did, the short gap would end at 3
        // instead of 2.
        Frame(); // activation
        Frame();
        // The clock moves between the second and third frames only, so gap is exactly the time
        // between the two counted presses.
        Input().time += gap;
        Frame();
        EXPECT_EQ(module->LastPointer(-1)->m_ClickStreak, gap < 0.3f ? 2 : 1) << gap;
        // Each gap needs a fresh scene, so the fixture is torn down by hand. GoogleTest calls
        // TearDown again after the test body, and clearing both lists keeps already destroyed
        // objects out of the next round and of that last call.
        TearDown();
        m_Objects.clear();
        m_Ids.clear();
    }
}
} // namespace
} // namespace UiTest

namespace UiTest
{
namespace
{
using Trigger = Scene;

// Adds an entry to the trigger that calls a one-argument method of the test script class Recorder,
// and returns it. The callback is bound through the script runtime, so the method is looked up by
// name and argument count.
ES::TriggerEntry* AddEntry(ES::EventTrigger* trigger, int32_t kind, const char* method)
{
    auto* entry = static_cast<ES::TriggerEntry*>(ScriptRuntime::NewObject(ES::EventSystemsClass("TriggerEntry")));
    // Has to run before the fields are used: the default kind is checked next, and the listener is
    // added to m_Callback further down.
    entry->Constructor();
    EXPECT_EQ(entry->m_EventKind, ES::KindPointerClick) << "a new entry answers kind 4";
    entry->m_EventKind = kind;
    ScriptRuntime::Class* uiEvent = ES::EventSystemsClass("UiEvent");
    const ScriptRuntime::Method* m =
        ScriptRuntime::FindMethod(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("UiEventTests.dll"), "UiEventTests", "Recorder"), method, 1);
    // The delegate has no target object, so the named method has to be a static one.
    entry->m_Callback->AddListener(ScriptRuntime::NewDelegate(VororEngine::ActionClass(&uiEvent, 1), nullptr, m));
    // ListAdd takes the address of the element value. For a list of references that is the address
    // of the pointer, hence &entry.
    ScriptRuntime::ListAdd(trigger->get_triggers(), &entry);
    return entry;
}

TEST_F(Trigger, EntriesOfTheKindFireInListOrderAndAnEmptyTriggerStillStopsTheWalk)
{
    ::GameObject& parent = Make("Parent");
    ::GameObject& child = Make("Child", &parent);
    AddRecorder(parent);
    // The trigger sits on the child and the recorder on the parent, so anything heard from the
    // recorder would mean that the walk went too far.
    auto* trigger = static_cast<ES::EventTrigger*>(AddScript(child, "VororEngine.EventSystems", "EventTrigger"));
    ES::UiEvent* e = ES::UiEvent::New(nullptr);
    EXPECT_EQ(ES::EventDispatch::SendUpHierarchy(Script(child), e, ES::KindSubmit), Script(child)) << "no entries, still a receiver";
    EXPECT_TRUE(Heard().empty());
    AddEntry(trigger, ES::KindSubmit, "Triggered1");
    // A Cancel entry between the two Submit entries. If kinds were ignored, "trigger:1" would
    // appear twice.
    AddEntry(trigger, ES::KindCancel, "Triggered1");
    AddEntry(trigger, ES::KindSubmit, "Triggered2");
    ES::EventDispatch::Send(Script(child), e, ES::KindSubmit);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"trigger:1", "trigger:2"}));
}
} // namespace
} // namespace UiTest

namespace UiTest
{
namespace
{
using Physics = Scene;

TEST_F(Physics, HitsOfTheQueryDoubleAreSortedByDistanceAndMaskedByTheCamera)
{
    ES::EventSystem* system = MakeEventSystem();
    Regions().clear();
    ::GameObject& cameraObject = CreateGameObjectWithHideFlags("Camera", true, 0, "Transform", "Camera", nullptr);
    // This object is not created through Make, so it is entered by hand in both fixture lists,
    // which have to stay in step.
    m_Objects.push_back(&cameraObject);
    m_Ids.push_back(cameraObject.GetInstanceID());
    auto* raycaster = static_cast<ES::PhysicsRaycaster*>(AddScript(cameraObject, "VororEngine.EventSystems", "PhysicsRaycaster"));
    ASSERT_NE(raycaster, nullptr);
    ES::PhysicsQueryCache* cache = ES::PhysicsQueryCache::get_shared();
    EXPECT_EQ(cache, ES::PhysicsQueryCache::get_shared());
    EXPECT_NE(cache->m_RayAllHits3D, nullptr) << "the 3D query is bound; no physics module here, so it finds nothing";

    ES::UiPointerEvent* pointer = ES::UiPointerEvent::New(system);
    ScriptRuntime::ListObject* hits = ScriptRuntime::NewList(ES::EventSystemsClass("RaycastResult"));
    raycaster->RaycastInto(pointer, hits);
    // With nothing to hit, the raycaster leaves the list empty and does not fail.
    EXPECT_EQ(ScriptRuntime::ListCount(hits), 0);

    ::GameObject& far = Make("Far");
    ::GameObject& near = Make("Near");
    // The results are checked by game object, so any component can play the collider; the
    // Transform is one that the object already has.
    auto collider = [](::GameObject& go) { return static_cast<VororEngine::Component*>(Scripting::GetOrCreateScriptObject(go.GetTransformPtr()).Get()); };
    // The far hit is listed first, so the expected order can only come from sorting by distance.
    FakePhysics::Hits() = {ES::RaycastHitRecord{{}, {}, 0, 5, {}, collider(far)}, ES::RaycastHitRecord{{}, {}, 0, 2, {}, collider(near)}};
    const ScriptRuntime::Method* all =
        ScriptRuntime::FindMethod(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("UiEventTests.dll"), "UiEventTests", "FakePhysics"), "RaycastAll", 3);
    cache->m_RayAllHits3D = ScriptRuntime::NewDelegate(ES::EventSystemsClass("RayAllHits3DFunc"), nullptr, all);
    // Clears bit 3 and keeps all others, so the mask that reaches the query must have that bit
    // off.
    raycaster->m_LayerFilter = ~(1 << 3);
    // An entry already in the list must survive, and the new hits are numbered after it: near gets
    // 1 and far gets 2.
    ES::RaycastResult prior{};
    ScriptRuntime::ListAdd(hits, &prior);
    raycaster->RaycastInto(pointer, hits);
    // The cache is shared beyond this test, so the fake query is taken out before an ASSERT can
    // end the test early.
    cache->m_RayAllHits3D = nullptr;
    ASSERT_EQ(ScriptRuntime::ListCount(hits), 3);
    auto at = [&](int32_t i) { return static_cast<ES::RaycastResult*>(ScriptRuntime::ListElementAddress(hits, i)); };
    EXPECT_EQ(at(1)->m_GameObject, Script(near));
    EXPECT_EQ(at(1)->m_Distance, 2.0f);
    EXPECT_EQ(at(1)->m_AppendIndex, 1.0f) << "counted from the list's prior length";
    EXPECT_EQ(at(2)->m_GameObject, Script(far));
    EXPECT_EQ(at(2)->m_AppendIndex, 2.0f);
    EXPECT_EQ(FakePhysics::LastMask() & (1 << 3), 0) << "the filter narrows the camera's culling mask";
}
} // namespace
} // namespace UiTest

namespace UiTest
{
namespace
{
TEST_F(Dispatch, ASendUpTheHierarchyFromInsideAnotherIsRefusedWithOneError)
{
    ::GameObject& parent = Make("Parent");
    ::GameObject& child = Make("Child", &parent);
    // While handling Submit, this recorder starts a second walk up the hierarchy, and it records
    // whether that walk was refused.
    AddRecorder(parent)->sendUpOn = ES::KindSubmit;
    ConsoleCapture console;
    // The refusal affects the inner walk only; the outer one still returns the parent as its
    // receiver.
    EXPECT_EQ(ES::EventDispatch::SendUpHierarchy(Script(child), ES::UiEvent::New(nullptr), ES::KindSubmit), Script(parent));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Parent:Submit", "nested:refused"}));
    EXPECT_EQ(console.Count("was refused"), 1u);
    Heard().clear();
    // Cancel does not start a nested walk, so this call succeeds only if the guard was released.
    EXPECT_EQ(ES::EventDispatch::SendUpHierarchy(Script(child), ES::UiEvent::New(nullptr), ES::KindCancel), Script(parent))
        << "the guard is released after the outer walk";
}
} // namespace
} // namespace UiTest

namespace UiTest
{
namespace
{
TEST_F(Events, TheTouchModuleNeedsTouchSupportOrItsForceFlag)
{
    ES::StandaloneInputModule* standalone = nullptr;
    MakeEventSystem(&standalone);
    ::GameObject& systemObject = *m_Objects[0];
    auto* touch = static_cast<ES::TouchInputModule*>(AddScript(systemObject, "VororEngine.EventSystems", "TouchInputModule"));
    ASSERT_NE(touch, nullptr);
    // Both modules read the same test input, so the values set below reach the touch module too.
    touch->m_AdapterOverride = standalone->m_AdapterOverride;
    // Set directly on the current input, since no frames run in this test.
    Input().current.mousePresent = true;
    Input().current.touchSupported = false;
    EXPECT_FALSE(ES::ModuleCalls::IsSupported(touch)) << "a mouse alone does not do";
    EXPECT_TRUE(touch->UsesMouseAsTouch());
    // The flag overrides the missing touch support while the input itself stays unchanged.
    touch->m_ForceModuleActive = true;
    EXPECT_TRUE(ES::ModuleCalls::IsSupported(touch));
    Input().current.touchSupported = true;
    EXPECT_FALSE(touch->UsesMouseAsTouch());
}
} // namespace
} // namespace UiTest
