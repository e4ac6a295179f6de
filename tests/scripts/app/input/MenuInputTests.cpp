// Menus from the keyboard and a controller: the menu bindings' actions
// handed to the input kit's UI input module, the event system running it,
// and a selected object that notes the submit, cancel and move events it
// receives. The kit's devices come from the test (its poll source).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "scripts/app/input/MenuInputBindings.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "shims/InputKit/InputKit.h"
#include "shims/InputKit/UIInputModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace menu_input_tests
{
namespace ES = VororEngine::EventSystems;
using InputKit::ControlType;

// What the test holds this frame: keyboard keys by engine code and
// controller controls; the engine's own named buttons pressed this frame.
struct Held
{
    std::set<int32_t> keys;
    std::map<ControlType, float> controls;
    std::set<std::string> engineButtons;
};
// Global because the poll source and the engine calls are plain functions that carry no pointer to
// the test.
Held g_Held;

// Each poll clears both devices and writes them again, so a control missing from g_Held reads as
// released. Only the seven keys listed here are passed on: a new case with another key must add it
// to this list, or its press never reaches the kit.
void MenuSource()
{
    InputKit::KeyboardDevice().ClearControls();
    for (int32_t key : {InputKit::kKeyReturn, InputKit::kKeySpace, InputKit::kKeyEscape, InputKit::kKeyUp, InputKit::kKeyDown,
             InputKit::kKeyLeft, InputKit::kKeyRight})
        InputKit::KeyboardDevice().SetKey(key, g_Held.keys.count(key) != 0);
    InputKit::ControllerDevice().ClearControls();
    for (auto [type, value] : g_Held.controls) InputKit::ControllerDevice().SetControl(type, value);
}

std::vector<std::string> g_Heard;

struct MenuProbe : VororEngine::ScriptBehaviour
{
    void Submit(ES::UiEvent*) { g_Heard.push_back("Submit"); }
    void Cancel(ES::UiEvent*) { g_Heard.push_back("Cancel"); }
    // The direction is noted as its number, so the expected texts are built from the same
    // constants with to_string.
    void Move(ES::UiAxisEvent* e) { g_Heard.push_back("Move " + std::to_string(e->m_Direction)); }
};

// Answers true for as long as the name stays in g_Held, not just on the first frame, so a test
// that wants a single press must take it out again, as Press does.
bool EngineButtonDown(ScriptRuntime::String* name) { return g_Held.engineButtons.count(ScriptRuntime::StringToUtf8(name)) != 0; }
// With no axis, mouse, click or touch to report, what the selection hears can come only from the
// kit's actions or from the named engine buttons.
float NoAxis(ScriptRuntime::String*) { return 0; }
bool NoMouse() { return false; }
bool NoClick(int32_t) { return false; }
int32_t NoTouches() { return 0; }
int32_t NoLock() { return 0; }
ScriptRuntime::Object* AddWithType(ScriptRuntime::Object* go, ScriptRuntime::Object* type)
{
    return EngineDouble::TheWorld().AddComponent(EngineDouble::OwnerOf(go), ScriptRuntime::ClassFromSystemType(type));
}

class MenuInputTest : public AppKitTest
{
public:
    // The event system finds a receiver by interface and operation name, so the probe declares all
    // three interfaces and takes its method names from ReceiverOperationName instead of spelling
    // them out.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<MenuProbe>("MenuInputTests", "MenuProbe")
            .Parent<VororEngine::ScriptBehaviour>()
            .Implements("VororEngine.EventSystems.ISubmitReceiver")
            .Implements("VororEngine.EventSystems.ICancelReceiver")
            .Implements("VororEngine.EventSystems.IMoveReceiver")
            .Method<&MenuProbe::Submit>(ES::ReceiverOperationName(ES::KindSubmit), {"eventData"})
            .Method<&MenuProbe::Cancel>(ES::ReceiverOperationName(ES::KindCancel), {"eventData"})
            .Method<&MenuProbe::Move>(ES::ReceiverOperationName(ES::KindMove), {"eventData"});
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // The globals outlive a test, and AHeldKeySubmitsOnce leaves its key held, so both are
        // emptied before the poll source can read them.
        g_Held = {};
        g_Heard.clear();
        InputKit::SetPollSource(&MenuSource);
        EngineDouble::Add<&EngineButtonDown>("VororEngine.Input::GetButtonDown");
        EngineDouble::Add<&NoAxis>("VororEngine.Input::GetAxisRaw");
        EngineDouble::Add<&NoMouse>("VororEngine.Input::get_mousePresent");
        EngineDouble::Add<&NoClick>("VororEngine.Input::GetMouseButtonDown");
        EngineDouble::Add<&NoTouches>("VororEngine.Input::get_touchCount");
        EngineDouble::Add<&NoLock>("VororEngine.Cursor::get_lockState");
        EngineDouble::Add<&AddWithType>("VororEngine.GameObject::Internal_AddComponentWithType");
    }
    void TearDown() override
    {
        // A test that never called Make has no bindings. The message goes out while the engine's
        // world still exists, so the base class is torn down last. The poll source and active
        // device belong to the kit as a whole and would otherwise carry over to later tests.
        if (bindings) EngineDouble::Send(bindings, "OnDestroy");
        InputKit::SetPollSource(nullptr);
        InputKit::SetActiveDevice(InputKit::DeviceKind::None);
        AppKitTest::TearDown();
    }
    ScriptRuntime::Class* UiEvents(const char* name)
    {
        return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.EventSystems", name);
    }
    // The event system, optionally the kit's module, and the bindings on one object; a selected probe.
    void Make(bool withModule)
    {
        // The order follows a scene waking up: the event system, then the module, then the
        // bindings, so that the bindings find a module already enabled. Without the module its
        // pointer stays null, and tests that call Make(false) must not use it. The selection is
        // set before the first frame because submit, cancel and move events go to the selected
        // object.
        EngineDouble::GameObjectRecord* go = world.NewGameObject("EventSystem");
        events = static_cast<ES::EventSystem*>(world.AddComponent(go, UiEvents("EventSystem")));
        EngineDouble::Send(events, "OnEnable");
        if (withModule)
        {
            module = static_cast<InputKit::UIInputModule*>(world.AddComponent(go, AppClass("UIInputModule")));
            module->m_ForceModuleActive = true;
            EngineDouble::Send(module, "OnEnable");
        }
        bindings = static_cast<Kavrim::MenuInputBindings*>(world.AddComponent(go, AppClass("MenuInputBindings")));
        EngineDouble::Send(bindings, "OnEnable");
        EngineDouble::GameObjectRecord* target = world.NewGameObject("Selected");
        world.AddComponent(target, AppClass("MenuProbe", "MenuInputTests"));
        events->SetSelection(static_cast<VororEngine::GameObject*>(target->script));
        // The event system takes its module on the first frame and handles input from the next.
        RunFrames(1, 1.0);
    }
    // One frame with the input held, then one with nothing held; what the selection heard.
    std::vector<std::string> Press(Held held)
    {
        // The notes are cleared first, so the result covers just these two frames. The empty
        // second frame is the release: without it Return followed by Space would look like one
        // submit action held down, and the second case would hear nothing new.
        g_Heard.clear();
        g_Held = held;
        RunFrames(1, 1.0);
        g_Held = {};
        RunFrames(1, 1.0);
        return g_Heard;
    }

    ES::EventSystem* events = nullptr;
    // Both stay null until Make sets them, and each test gets a new fixture, so nothing has to be
    // reset by hand.
    InputKit::UIInputModule* module = nullptr;
    Kavrim::MenuInputBindings* bindings = nullptr;
};

TEST_F(MenuInputTest, KeysAndControllerControlsDriveSubmitCancelAndMove)
{
    Make(true);
    using namespace InputKit;
    const std::string left = "Move " + std::to_string(ES::NavLeft), right = "Move " + std::to_string(ES::NavRight);
    const std::string up = "Move " + std::to_string(ES::NavUp), down = "Move " + std::to_string(ES::NavDown);
    struct Case
    {
        const char* what;
        Held held;
        std::vector<std::string> heard;
    };
    // Each held set lists keys, controls and engine buttons in that order. The cases share one
    // scene, so they also show that a press leaves nothing behind for the next. The engine's own
    // submit button is expected to do nothing, while its cancel button works beside the kit's
    // action.
    const Case cases[] = {
        {"Return", {{kKeyReturn}, {}, {}}, {"Submit"}},
        {"Space", {{kKeySpace}, {}, {}}, {"Submit"}},
        {"first action button", {{}, {{ControlType::Action1, 1.f}}, {}}, {"Submit"}},
        {"second action button", {{}, {{ControlType::Action2, 1.f}}, {}}, {"Cancel"}},
        {"Escape", {{kKeyEscape}, {}, {}}, {"Cancel"}},
        {"the engine's cancel button", {{}, {}, {"Cancel"}}, {"Cancel"}},
        {"the engine's submit button", {{}, {}, {"Submit"}}, {}},
        {"left arrow", {{kKeyLeft}, {}, {}}, {left}},
        {"right arrow", {{kKeyRight}, {}, {}}, {right}},
        {"up arrow", {{kKeyUp}, {}, {}}, {up}},
        {"down arrow", {{kKeyDown}, {}, {}}, {down}},
        {"d-pad left", {{}, {{ControlType::DPadLeft, 1.f}}, {}}, {left}},
        {"stick up", {{}, {{ControlType::LeftStickUp, 0.9f}}, {}}, {up}},
        {"stick down", {{}, {{ControlType::LeftStickDown, 0.9f}}, {}}, {down}},
        {"d-pad right", {{}, {{ControlType::DPadRight, 1.f}}, {}}, {right}},
    };
    for (const Case& c : cases) EXPECT_EQ(Press(c.held), c.heard) << c.what;
}

TEST_F(MenuInputTest, AHeldKeySubmitsOnce)
{
    Make(true);
    // Set directly instead of through Press, which would let go after one frame. Three frames with
    // the key down must give one Submit, not three.
    g_Held = {{InputKit::kKeyReturn}, {}, {}};
    RunFrames(3, 1.0);
    EXPECT_EQ(g_Heard, std::vector<std::string>{"Submit"});
}

TEST_F(MenuInputTest, WithoutTheKitsModuleTheActionsExistButTheMenusDoNotUseThem)
{
    Make(false);
    ASSERT_NE(bindings->Actions(), nullptr);
    // The six are submit, cancel and the four directions' worth of menu input; they are made even
    // when no module is there to read them.
    EXPECT_EQ(bindings->Actions()->Actions().size(), 6u);
    EXPECT_EQ(bindings->Actions()->cancel->Name(), Kavrim::kMenuCancelAction);
    EXPECT_TRUE(Press({{InputKit::kKeyReturn}, {}, {}}).empty());
}

TEST_F(MenuInputTest, DisablingDestroysTheActionsAndTheModuleStopsReadingThem)
{
    Make(true);
    EngineDouble::Send(bindings, "OnDisable");
    // Both ends are checked: the bindings drop their actions, and the module must drop its
    // reference too, or it would go on reading a destroyed action.
    EXPECT_EQ(bindings->Actions(), nullptr);
    EXPECT_EQ(module->SubmitAction(), nullptr);
    EXPECT_TRUE(Press({{InputKit::kKeyReturn}, {}, {}}).empty());
    // The engine's cancel button still goes back through the module.
    EXPECT_EQ(Press({{}, {}, {"Cancel"}}), std::vector<std::string>{"Cancel"});
    // Enabling again has to make new actions and hand them to the same module, so Return submits
    // as it did at first.
    EngineDouble::Send(bindings, "OnEnable");
    EXPECT_EQ(Press({{InputKit::kKeyReturn}, {}, {}}), std::vector<std::string>{"Submit"});
}
} // namespace menu_input_tests
} // namespace
