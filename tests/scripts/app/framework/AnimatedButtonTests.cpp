// The animated button: a left click on an interactable, active button sets
// the press trigger at once and raises the click a tenth of a second later;
// other clicks do nothing.
#include <string>
#include <vector>

#include "scripts/app/framework/AnimatedButton.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace animated_button_tests
{
using Kavrim::AnimatedButton;
using VororEngine::EventSystems::UiPointerEvent;

std::vector<std::string> g_Triggers; // the animator triggers set
// SetTrigger is a plain function with no fixture to write to, so both recorders are globals; SetUp
// clears them, or one test's clicks would count in the next.
int g_Clicks = 0;

void SetTrigger(ScriptRuntime::Object*, ScriptRuntime::String* name) { g_Triggers.push_back(ScriptRuntime::StringToUtf8(name)); }

// A runtime object, because a script delegate needs a target the runtime knows. It counts into the
// global, so no test has to keep hold of it.
struct ClickListener : ScriptRuntime::Object
{
    void Clicked() { ++g_Clicks; }
};

class AnimatedButtonTest : public AppKitTest
{
public:
    // The names given here are the ones Wake looks up: class, namespace and a "Clicked" without
    // parameters.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<ClickListener>("AnimatedButtonTests", "ClickListener").Method<&ClickListener::Clicked>("Clicked");
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // The engine's animator has not landed: its trigger is recorded here.
        EngineDouble::Add<&SetTrigger>("VororEngine.Animator::SetTriggerString");
        g_Triggers.clear();
        g_Clicks = 0;
        go = world.NewGameObject("Button");
        // Added before Wake, since Awake looks for the animator on the button's own object.
        world.AddComponent(go, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Animator"));
        button = static_cast<AnimatedButton*>(world.AddComponent(go, AppClass("AnimatedButton")));
        Wake(button);
    }
    // Awake, and the click counted.
    void Wake(AnimatedButton* b)
    {
        Call(AppClass("AnimatedButton"), "Awake", b);
        ScriptRuntime::Class* listener = AppClass("ClickListener", "AnimatedButtonTests");
        // The delegate's class is found by its type name, starting from the listener's class.
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(listener, "VororEngine.Events.VororAction");
        b->get_OnClick()->AddListener(
            ScriptRuntime::NewDelegate(action, ScriptRuntime::NewObject(listener), ScriptRuntime::FindMethod(listener, "Clicked", 0)));
    }
    // Hands the event straight to the button, with only the mouse button filled in. It goes to the
    // fixture's `button`, so a test with another button must repoint that member first.
    void Click(int32_t mouseButton)
    {
        ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.EventSystems", "UiPointerEvent");
        auto* e = static_cast<UiPointerEvent*>(ScriptRuntime::NewObject(k));
        e->m_MouseButton = mouseButton;
        Call(AppClass("AnimatedButton"), "ReceivePointerClick", button, {e});
    }
    EngineDouble::GameObjectRecord* go = nullptr;
    AnimatedButton* button = nullptr;
};

TEST_F(AnimatedButtonTest, ALeftClickShowsThePressThenRaisesTheClickATenthLater)
{
    EXPECT_NE(button->animator, nullptr) << "Awake takes the object's animator";
    Click(VororEngine::EventSystems::ButtonLeft);
    // No frame has run since the click, so the trigger was set inside the call itself.
    EXPECT_EQ(g_Triggers, std::vector<std::string>{Kavrim::kAnimatedButtonTrigger});
    EXPECT_EQ(g_Clicks, 0);
    // 0.05 s is short of the tenth; the next 0.06 s bring it to 0.11 s, just past it.
    RunFrames(1, 0.05);
    EXPECT_EQ(g_Clicks, 0) << "raised before the press was seen";
    RunFrames(1, 0.06);
    EXPECT_EQ(g_Clicks, 1);
    RunFrames(10, 0.1);
    EXPECT_EQ(g_Clicks, 1) << "one click raises once";
}

TEST_F(AnimatedButtonTest, OtherClicksDoNothing)
{
    struct Case
    {
        const char* what;
        int32_t mouseButton;
        bool interactable, active;
    };
    // Each row breaks one condition and keeps the others, so each must be enough alone to refuse
    // the click.
    const Case cases[] = {
        {"right button", VororEngine::EventSystems::ButtonLeft + 1, true, true},
        {"not interactable", VororEngine::EventSystems::ButtonLeft, false, true},
        {"inactive object", VororEngine::EventSystems::ButtonLeft, true, false},
    };
    for (const Case& c : cases)
    {
        // Both flags are written for every row, so the row before leaves nothing behind.
        button->interactable = c.interactable;
        go->active = c.active;
        Click(c.mouseButton);
        // 0.3 s is well past the tenth, so a click raised late would be counted too.
        RunFrames(3, 0.1);
        EXPECT_TRUE(g_Triggers.empty()) << c.what;
        EXPECT_EQ(g_Clicks, 0) << c.what;
    }
}

TEST_F(AnimatedButtonTest, AButtonWithoutAnAnimatorStillClicks)
{
    // Click now reaches the bare button. The one from SetUp still exists and shares the counter,
    // but is not clicked.
    button = static_cast<AnimatedButton*>(world.AddComponent(world.NewGameObject("Bare"), AppClass("AnimatedButton")));
    Wake(button);
    EXPECT_EQ(button->animator, nullptr);
    Click(VororEngine::EventSystems::ButtonLeft);
    RunFrames(1, 0.2);
    EXPECT_TRUE(g_Triggers.empty());
    EXPECT_EQ(g_Clicks, 1);
}
} // namespace animated_button_tests
} // namespace
