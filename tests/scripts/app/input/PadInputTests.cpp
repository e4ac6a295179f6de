// The controller input on the app kit: the input kit's devices filled by the
// test (its poll source), the pad record read back after each frame.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/input/ControllerActionSet.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/services/KeyTable.h"
#include "shims/InputKit/ActionSet.h"
#include "shims/InputKit/InputKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace padinput_tests
{
using InputKit::ControlType;
using Kavrim::PadInput;

// What the test holds down this frame, on the device of the test's kind.
struct Held
{
    // Controller is the default, so assigning an empty Held puts a test back on the controller
    // with nothing held.
    InputKit::DeviceKind kind = InputKit::DeviceKind::Controller;
    std::map<ControlType, float> controls;
    InputKit::Vector2 stick;
};
// Global because the poll source is a plain function and has no fixture to read from; tests change
// it between frames.
Held g_Held;

// Copies the whole of g_Held to its device on each poll, so a test states what is down and never
// sends press or release events itself.
void TestSource()
{
    // Any kind other than Touch or Keyboard lands on the controller device.
    InputKit::InputDevice& d = g_Held.kind == InputKit::DeviceKind::Touch ? InputKit::TouchDevice()
                               : g_Held.kind == InputKit::DeviceKind::Keyboard ? InputKit::KeyboardDevice()
                                                                               : InputKit::ControllerDevice();
    // Clearing comes first: a control the test erased from g_Held is not set again below, and
    // without this it would stay pressed.
    d.ClearControls();
    for (auto [type, value] : g_Held.controls) d.SetControl(type, value);
    d.SetStick(g_Held.stick);
    // The count check keeps the read from inserting a zero entry in g_Held.controls, which
    // operator[] would do for a control that is not held.
    auto value = [](ControlType t) { return g_Held.controls.count(t) ? g_Held.controls[t] : 0.f; };
    // Opposite directions cancel: right alone gives x = 1 - 0 = 1, right and left together give 0.
    d.SetDpad({value(ControlType::DPadRight) - value(ControlType::DPadLeft), value(ControlType::DPadUp) - value(ControlType::DPadDown)});
    // Switches only when the kind differs, so a device that is already active is not activated
    // again on every poll.
    if (InputKit::ActiveDevice().kind != g_Held.kind) InputKit::SetActiveDevice(g_Held.kind, "Test pad");
}

// The menu target's two operations, counted.
struct MenuProbe : Kavrim::StatusPopupManager
{
    // Static because Make lets the runtime create the probe and keeps no typed pointer to it; the
    // tests read the counts through the class.
    static int pauseMenus;
    static int panelMenus;
    void OpenPauseMenu() { ++pauseMenus; }
    void Open(ScriptRuntime::String*) { ++panelMenus; }
};
int MenuProbe::pauseMenus = 0;
int MenuProbe::panelMenus = 0;

// The driver's side of the pad-changed callback: counts and keeps pad 0's A.
struct PadListener : ScriptRuntime::Object
{
    static int calls;
    // Taken inside the callback, so it also shows that the pad record already holds the new state
    // when the callback runs.
    static std::vector<int> seenA;
    // Has to be set before a frame can raise the callback, since Changed dereferences it
    // unchecked.
    static PadInput* source;
    void Changed()
    {
        ++calls;
        seenA.push_back(source->Pad(0)[Kavrim::kPadA]);
    }
};
int PadListener::calls = 0;
std::vector<int> PadListener::seenA;
PadInput* PadListener::source = nullptr;

class PadInputTest : public AppKitTest
{
public:
    // The namespace and class names given here are the ones the tests pass to AppClass, so both
    // places must change together.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<MenuProbe>("PadInputTests", "MenuProbe")
            .Parent<Kavrim::StatusPopupManager>()
            .Method<&MenuProbe::OpenPauseMenu>("OpenPauseMenu")
            .Method<&MenuProbe::Open>("Open", {"options"});
        m.DefineClass<PadListener>("PadInputTests", "PadListener").Method<&PadListener::Changed>("Changed");
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // g_Held and the menu counters outlive a fixture, so what the previous test left in them
        // is dropped here.
        g_Held = {};
        MenuProbe::pauseMenus = MenuProbe::panelMenus = 0;
        InputKit::SetPollSource(&TestSource);
    }
    void TearDown() override
    {
        // Stays null in tests that never call Make. The component gets its OnDestroy while the
        // base fixture's world still exists, hence before the base TearDown.
        if (pad) EngineDouble::Send(pad, "OnDestroy");
        InputKit::SetPollSource(nullptr);
        InputKit::SetActiveDevice(InputKit::DeviceKind::None);
        // A static of PadInput that would otherwise carry over into the next test.
        Kavrim::PadInput::connectionState = 0;
        AppKitTest::TearDown();
    }

    // Builds the pad component and sends it Awake, then Start. Stored settings a test wants read
    // at start-up must be in place before this call. Without a menu the target stays null, for
    // tests that press nothing that opens one.
    void Make(bool withMenu = true)
    {
        ScriptRuntime::Object* menu =
            withMenu ? world.AddComponent(world.NewGameObject(Kavrim::kMenuTargetObjectName), AppClass("MenuProbe", "PadInputTests")) : nullptr;
        object = static_cast<PadInput*>(world.AddComponent(world.NewGameObject("Pads"), AppClass("PadInput")));
        pad = object;
        EngineDouble::Send(pad, "Awake");
        EngineDouble::Send(pad, "Start");
        // The double's scene has no lookup by name: the test hands the target over.
        object->menuTarget = static_cast<VororEngine::ScriptBehaviour*>(menu);
    }
    // Lists the indices of the non-zero bytes in pad 0's record in rising order. Expected lists
    // must be in that order too, and comparing the whole list also catches a button that should
    // not be pressed.
    std::vector<int> PressedBytes()
    {
        std::vector<int> on;
        const uint8_t* p = object->Pad(0);
        for (int i = 0; i < Kavrim::kPadRecordBytes; ++i)
            if (p[i]) on.push_back(i);
        return on;
    }
    void SetTouchControls(bool on)
    {
        ScriptRuntime::Class* k = AppClass("TouchManager");
        auto** instance = static_cast<ScriptRuntime::Object**>(Kavrim::StaticFieldNamed("TouchManager", "s_Instance"));
        // The flag lives on the singleton, so one is created when no earlier code has done it.
        if (!*instance) *instance = ScriptRuntime::NewObject(k);
        Kavrim::CallNamed<void, bool>(*instance, "set_TouchControlsFlag", on);
    }

    ScriptRuntime::Object* pad = nullptr;
    // The same component as pad, typed for direct calls; pad serves the calls that take a plain
    // script object.
    PadInput* object = nullptr;
};

// Tap and hold part between six and seven frames of 0.1 s. A release after up to six gives Start;
// from the seventh on the menu is called in every held frame and the release gives nothing.
TEST_F(PadInputTest, StartTapPressesStartOneFrameOnReleaseAndAHoldOpensTheMenuOnly)
{
    Make();
    struct Case
    {
        int heldFrames; // at 0.1 s each
        bool startOnRelease;
        int pauseMenus;
    };
    // Twelve held frames call the menu in frames 7 to 12, which makes 6 calls; seven frames make
    // just 1.
    for (const Case& c : {Case{1, true, 0}, Case{6, true, 0}, Case{7, false, 1}, Case{12, false, 6}})
    {
        MenuProbe::pauseMenus = 0;
        int startFrames = 0;
        g_Held.controls[ControlType::Command] = 1;
        for (int f = 0; f < c.heldFrames; ++f)
        {
            RunFrames(1, 0.1);
            // Sums Start over the held frames and, below, the frame after the release. The release
            // frame itself goes into released, so a sum of 0 together with released means exactly
            // one frame of Start.
            startFrames += object->Pad(0)[Kavrim::kPadStart];
        }
        g_Held.controls.erase(ControlType::Command);
        RunFrames(1, 0.1);
        const bool released = object->Pad(0)[Kavrim::kPadStart] != 0;
        RunFrames(1, 0.1);
        startFrames += object->Pad(0)[Kavrim::kPadStart];
        EXPECT_EQ(released, c.startOnRelease) << c.heldFrames;
        EXPECT_EQ(startFrames, 0) << "Start only in the release frame, " << c.heldFrames;
        EXPECT_EQ(MenuProbe::pauseMenus, c.pauseMenus) << c.heldFrames;
    }
}

TEST_F(PadInputTest, ButtonsFollowTheConfiguredControls)
{
    Make();
    struct Case
    {
        ControlType control;
        std::vector<int> bytes;
        int panelMenus;
    };
    // The right trigger opens the panel menu and sets no pad byte; Action4 does neither on this
    // device.
    for (const Case& c : {Case{ControlType::Action3, {Kavrim::kPadA}, 0}, Case{ControlType::Action1, {Kavrim::kPadB}, 0},
             Case{ControlType::Action2, {Kavrim::kPadC}, 0}, Case{ControlType::LeftBumper, {Kavrim::kPadX}, 0},
             Case{ControlType::RightBumper, {Kavrim::kPadY}, 0}, Case{ControlType::LeftTrigger, {Kavrim::kPadZ}, 0},
             Case{ControlType::RightTrigger, {}, 1}, Case{ControlType::Action4, {}, 0}})
    {
        MenuProbe::panelMenus = 0;
        // Replaces the whole map, so the control of the previous case is released in the same
        // frame that presses the next one.
        g_Held.controls = {{c.control, 1.f}};
        RunFrames(1);
        EXPECT_EQ(PressedBytes(), c.bytes) << int(c.control);
        EXPECT_EQ(MenuProbe::panelMenus, c.panelMenus) << int(c.control);
    }
}

// The touch device has its own layout: Action1 is A here but B on the controller, and Action4 is
// Start where the controller ignores it.
TEST_F(PadInputTest, TouchButtonsAndTheTouchMenu)
{
    Make();
    // Touch buttons count only with this flag on, as the last step of the test shows by turning it
    // off.
    SetTouchControls(true);
    g_Held.kind = InputKit::DeviceKind::Touch;
    struct Case
    {
        ControlType control;
        std::vector<int> bytes;
        int panelMenus;
    };
    for (const Case& c : {Case{ControlType::Action1, {Kavrim::kPadA}, 0}, Case{ControlType::Action4, {Kavrim::kPadStart}, 0},
             Case{ControlType::LeftTrigger, {Kavrim::kPadZ}, 0}, Case{ControlType::RightTrigger, {}, 1}})
    {
        MenuProbe::panelMenus = 0;
        g_Held.controls = {{c.control, 1.f}};
        RunFrames(1);
        EXPECT_EQ(PressedBytes(), c.bytes) << int(c.control);
        EXPECT_EQ(MenuProbe::panelMenus, c.panelMenus) << int(c.control);
    }
    // The touch device with the touch controls off reads no button.
    SetTouchControls(false);
    g_Held.controls = {{ControlType::Action1, 1.f}};
    RunFrames(1);
    EXPECT_TRUE(PressedBytes().empty());
}

TEST_F(PadInputTest, DirectionsWithTheirThresholds)
{
    Make();
    struct Case
    {
        float x, y;
        std::vector<int> bytes;
    };
    using namespace Kavrim;
    // The horizontal limit depends on the vertical tilt: x = -0.2 is Left at y = 0.1 but not at y
    // = 0.5, where -0.31 is enough. The limits themselves do not count: 0.15 gives no Right and
    // 0.2 no Up, while 0.16 gives Right.
    for (const Case& c : {Case{-0.2f, 0.1f, {kPadLeft}}, Case{-0.2f, 0.5f, {kPadUp}}, Case{-0.31f, 0.5f, {kPadUp, kPadLeft}},
             Case{0.16f, 0.f, {kPadRight}}, Case{0.15f, 0.f, {}}, Case{0.f, -0.21f, {kPadDown}}, Case{0.f, 0.2f, {}}})
    {
        g_Held.stick = {c.x, c.y};
        RunFrames(1);
        EXPECT_EQ(PressedBytes(), c.bytes) << c.x << ", " << c.y;
    }
}

TEST_F(PadInputTest, PadChangedRunsOnlyWhenPadZeroChanged)
{
    Make(false);
    ScriptRuntime::Class* listenerClass = AppClass("PadListener", "PadInputTests");
    PadListener::calls = 0;
    PadListener::seenA.clear();
    // Set before the callback is attached, as the first change would read through it.
    PadListener::source = object;
    ScriptRuntime::Class* action = ScriptRuntime::FindCorlibClass("System", "Action");
    // Binds the listener's parameterless Changed to a System.Action, the form the property takes.
    ScriptRuntime::DelegateObject* callback =
        ScriptRuntime::NewDelegate(action, ScriptRuntime::NewObject(listenerClass), ScriptRuntime::FindMethod(listenerClass, "Changed", 0));
    Call(AppClass("PadInput"), "set_OnInput", pad, {callback});
    RunFrames(2);
    EXPECT_EQ(PadListener::calls, 0) << "nothing changed";
    g_Held.controls = {{ControlType::Action3, 1.f}};
    RunFrames(3);
    g_Held.controls.clear();
    RunFrames(2);
    // Five frames, two calls: one for the press, none while A stays down for two more frames, one
    // for the release.
    EXPECT_EQ(PadListener::seenA, (std::vector<int>{1, 0}));
}

TEST_F(PadInputTest, MappingSwapsNamesAndItsStore)
{
    // A stored remapping: one restored type, one that is not restored.
    ScriptRuntime::RunClassConstructor(AppClass("LocalDataStore"));
    // Written before Make, because the pad reads the store while it starts.
    platform.prefs[Kavrim::kLocalDataKey] = std::string(R"({"19": 4, "15": 0})");
    Make(false);
    auto mapped = [&](int32_t type) { return object->ControlMapOf(type); };
    // Type 19 takes the stored 4, whereas 15 keeps its default 5 although the store says 0.
    EXPECT_EQ(mapped(19), 4);
    EXPECT_EQ(mapped(15), 5) << "only three types are read back";
    EXPECT_EQ(mapped(21), 0);

    // Exchanges the two buttons: 19 held 4 and 21 held 0, so afterwards 19 has 0 and 21 has 4.
    object->SwapControls(19, 21);
    EXPECT_EQ(mapped(19), 0);
    EXPECT_EQ(mapped(21), 4);
    object->SwapControls(19, 99);
    EXPECT_EQ(mapped(19), 0) << "an unmapped type changes nothing";
    // -1 marks a type without a mapping, and the failed swap has not added one.
    EXPECT_EQ(mapped(99), -1);

    struct Name
    {
        int32_t index;
        const char* text;
    };
    // Valid indices run from 0 to 5; the neighbours on both sides, -1 and 6, give an empty name.
    for (const Name& n : {Name{0, "A"}, Name{5, "Z"}, Name{6, ""}, Name{-1, ""}})
        EXPECT_EQ(ScriptRuntime::StringToUtf8(object->GetButtonName(n.index)), n.text) << n.index;
    // Goes through the mapping: 21 holds index 4 since the swap, and that button is named Y.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(object->GetControlButtonName(21)), "Y");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(object->GetControlButtonName(99)), "");

    object->SaveMapping();
    // std::get throws if the preference is not a string, so this also checks the stored type.
    const std::string stored = std::get<std::string>(platform.prefs[Kavrim::kLocalDataKey]);
    EXPECT_NE(stored.find("\"21\""), std::string::npos) << stored;
}

// Whatever the stored text has become, each of the three restored types must still map to an index
// from 0 to 5. The starting text already mixes an integer, a quoted number and a fraction.
TEST_F(PadInputTest, DamagedStoredRemappingsGiveButtonsInRange)
{
    ScriptRuntime::RunClassConstructor(AppClass("LocalDataStore"));
    testsupport::ForEachDamagedText(R"({"19": 4, "20": "2", "21": 1.5})", "{}\":,0123456789.-e ", "VR_PAD_DAMAGE_RUNS", 100, 5,
        [&](const std::string& damaged) {
            platform.prefs[Kavrim::kLocalDataKey] = damaged;
            // A fresh component for every text, since the store is read at start-up. It gets its
            // own OnDestroy at the end of the round because TearDown only knows the fixture's pad,
            // which stays null here.
            auto* p = static_cast<PadInput*>(world.AddComponent(world.NewGameObject("Pads"), AppClass("PadInput")));
            EngineDouble::Send(p, "Awake");
            for (int32_t type : {19, 20, 21})
            {
                const int32_t index = p->ControlMapOf(type);
                EXPECT_TRUE(index >= 0 && index < 6) << damaged;
            }
            EngineDouble::Send(p, "OnDestroy");
        });
}

TEST_F(PadInputTest, ActionCodesFromTheKeyTableAndTheirDefaults)
{
    Make(false);
    ScriptRuntime::String* start = ScriptRuntime::NewString("Start");
    // The lookup finds nothing in the table, yet slot 3 of actionCodes holds Start's code: the
    // defaults stand while the table has no pad entries.
    EXPECT_EQ(PadInput::ActionCodeForName(start), 0) << "no entry names it";
    EXPECT_EQ(PadInput::actionCodes[3], Kavrim::kActionStart) << "an action the table does not name keeps its code";

    ScriptRuntime::String* key = ScriptRuntime::NewString("PadStart");
    ScriptRuntime::Array* names = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 1);
    // One string may list several names separated by commas; "Start" has to match a single part of
    // it.
    ScriptRuntime::ArraySetRef(names, 0, ScriptRuntime::NewString("Start,Return"));
    // Key and value are passed by address, as both are references.
    ScriptRuntime::DictionarySet(Kavrim::KeyTable::bindings, &key, &names);
    ScriptRuntime::String* other = ScriptRuntime::NewString("PadZ");
    ScriptRuntime::Array* none = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 0);
    ScriptRuntime::DictionarySet(Kavrim::KeyTable::bindings, &other, &none);
    EXPECT_EQ(PadInput::ActionCodeForName(start), Kavrim::kActionStart);
    EXPECT_EQ(PadInput::ActionCodeForName(ScriptRuntime::NewString("ButtonZ")), 0) << "an entry without names matches nothing";
    // The codes are kept in a static array, so a changed table shows there only after resolving
    // again.
    PadInput::ResolveActionCodes();
    EXPECT_EQ(PadInput::actionCodes[3], Kavrim::kActionStart);
    EXPECT_EQ(PadInput::actionCodes[7], 0) << "once the table holds pad entries, an action none names has the code 0";
}

TEST_F(PadInputTest, KeyboardKeysPlayTheDefaultButtons)
{
    Make(false);
    g_Held.kind = InputKit::DeviceKind::Keyboard;
    // The controls are set on the keyboard device directly, with no key codes involved, and play
    // the same buttons as on the controller.
    g_Held.controls = {{ControlType::Action3, 1.f}, {ControlType::DPadRight, 1.f}};
    RunFrames(1);
    EXPECT_EQ(PressedBytes(), (std::vector<int>{Kavrim::kPadA, Kavrim::kPadRight}));
}

TEST_F(PadInputTest, EscapeEndsListeningWithoutABindingAndOtherKeysAreBound)
{
    std::unique_ptr<Kavrim::ControllerActionSet> set(Kavrim::ControllerActionSet::CreateWithListeners());
    InputKit::PlayerAction& a = *set->actions[0];
    // Taken before listening starts, so an unchanged count proves that Escape was not stored as a
    // binding.
    const size_t before = a.Bindings().size();

    a.ListenForBinding();
    // Asserted because the offers below are meant for the action that is listening.
    ASSERT_EQ(set->ListeningAction(), &a);
    set->Offer(InputKit::Binding::Key(InputKit::kKeyEscape));
    EXPECT_EQ(set->ListeningAction(), nullptr);
    EXPECT_EQ(a.Bindings().size(), before);

    a.ListenForBinding();
    set->Offer(InputKit::Binding::Key('x'));
    EXPECT_EQ(set->ListeningAction(), nullptr);
    EXPECT_TRUE(a.HasBinding(InputKit::Binding::Key('x')));

    // A binding another action holds is rejected and ends the listening.
    a.ListenForBinding();
    set->Offer(InputKit::Binding::Key('s'));
    EXPECT_FALSE(a.HasBinding(InputKit::Binding::Key('s')));
    EXPECT_EQ(set->ListeningAction(), nullptr);
}

TEST_F(PadInputTest, TwoActionSetsShareTheThreeCallbacks)
{
    std::unique_ptr<Kavrim::ControllerActionSet> one(Kavrim::ControllerActionSet::CreateWithListeners());
    std::unique_ptr<Kavrim::ControllerActionSet> two(Kavrim::ControllerActionSet::CreateWithListeners());
    // Compares the addresses of the callbacks, so equal but separate copies would fail.
    EXPECT_EQ(one->listenOptions.onBindingFound.get(), two->listenOptions.onBindingFound.get());
    ASSERT_EQ(one->listenOptions.onBindingAdded.size(), 1u);
    EXPECT_EQ(one->listenOptions.onBindingAdded[0].get(), two->listenOptions.onBindingAdded[0].get());
    EXPECT_EQ(one->listenOptions.onBindingRejected[0].get(), two->listenOptions.onBindingRejected[0].get());
    // The move action reads its four directions.
    InputKit::InputDevice pad(InputKit::DeviceKind::Controller, "Pad");
    // This local pad hides the fixture's member of the same name, which is unused here since Make
    // is not called.
    pad.SetControl(ControlType::DPadLeft, 1);
    pad.SetControl(ControlType::DPadUp, 1);
    one->SetDevice(&pad);
    // The device passed in is empty, so the movement can only come from the one given to
    // SetDevice.
    one->Update(InputKit::InputDevice());
    EXPECT_FLOAT_EQ(one->Move().x, -1);
    EXPECT_FLOAT_EQ(one->Move().y, 1);
}

TEST_F(PadInputTest, TheReducedControllerTurnsTheStickAndTimesItsTwoButtons)
{
    Make();
    using namespace Kavrim;
    InputKit::InputDevice device(InputKit::DeviceKind::Controller, "Micro");
    // The test calls ReadMicroController itself instead of running frames, so the time step for
    // the hold timers is set by hand.
    world.deltaTime = 0.1f;
    // One frame per entry: the controls held in it, the pad bytes set after it.
    struct Frame
    {
        std::map<ControlType, float> held;
        std::vector<int> bytes;
        int pauseMenus;
    };
    struct Case
    {
        const char* what;
        std::vector<Frame> frames;
    };
    // At 0.1 s a frame the second action passes 0.33 s in its fourth frame (0.4 s) and then gives
    // nothing on release. Command opens the menu once, in its seventh frame, unlike the full
    // controller, which calls it in every later frame too.
    const Case cases[] = {
        {"stick a quarter turned",
            {{{{ControlType::LeftStickRight, 0.9f}}, {kPadUp}, 0}, {{{ControlType::LeftStickLeft, 0.9f}}, {kPadDown}, 0},
                {{{ControlType::LeftStickUp, 0.9f}}, {kPadLeft}, 0}, {{{ControlType::LeftStickDown, 0.9f}}, {kPadRight}, 0},
                {{{ControlType::LeftStickDown, 0.5f}}, {}, 0}}},
        {"second action tapped: B and Y on release",
            {{{{ControlType::Action2, 1.f}}, {}, 0}, {{{ControlType::Action2, 1.f}}, {}, 0}, {{}, {kPadB, kPadY}, 0}, {{}, {}, 0}}},
        {"second action held: A and Z once at 0.33 s",
            {{{{ControlType::Action2, 1.f}}, {}, 0}, {{{ControlType::Action2, 1.f}}, {}, 0}, {{{ControlType::Action2, 1.f}}, {}, 0},
                {{{ControlType::Action2, 1.f}}, {kPadA, kPadZ}, 0}, {{{ControlType::Action2, 1.f}}, {}, 0}, {{}, {}, 0}}},
        {"third action held: C", {{{{ControlType::Action3, 1.f}}, {kPadC}, 0}, {{}, {}, 0}}},
        {"command tapped: Start on release", {{{{ControlType::Command, 1.f}}, {}, 0}, {{}, {kPadStart}, 0}, {{}, {}, 0}}},
        {"command held: the menu, never Start",
            {{{{ControlType::Command, 1.f}}, {}, 0}, {{{ControlType::Command, 1.f}}, {}, 0}, {{{ControlType::Command, 1.f}}, {}, 0},
                {{{ControlType::Command, 1.f}}, {}, 0}, {{{ControlType::Command, 1.f}}, {}, 0}, {{{ControlType::Command, 1.f}}, {}, 0},
                {{{ControlType::Command, 1.f}}, {}, 1}, {{{ControlType::Command, 1.f}}, {}, 0}, {{}, {}, 0}}},
    };
    // All cases use the same pad object, so timers carry over; each case ends in a frame that
    // presses nothing, before the next begins.
    for (const Case& c : cases)
    {
        int n = 0;
        for (const Frame& f : c.frames)
        {
            // Reset for every frame, so pauseMenus in the table is the number of calls made in
            // that one frame.
            MenuProbe::pauseMenus = 0;
            device.ClearControls();
            for (auto [type, value] : f.held) device.SetControl(type, value);
            object->ReadMicroController(0, device);
            EXPECT_EQ(PressedBytes(), f.bytes) << c.what << ", frame " << n;
            EXPECT_EQ(MenuProbe::pauseMenus, f.pauseMenus) << c.what << ", frame " << n;
            ++n;
        }
    }
    // A Start request from elsewhere presses Start for one frame.
    device.ClearControls();
    // The first read uses the request up, which is why the second finds no button pressed.
    object->startRequest = true;
    object->ReadMicroController(0, device);
    EXPECT_EQ(PressedBytes(), std::vector<int>{kPadStart});
    object->ReadMicroController(0, device);
    EXPECT_TRUE(PressedBytes().empty());
}
} // namespace padinput_tests
} // namespace
