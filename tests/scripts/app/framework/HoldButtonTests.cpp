// The hold button's events and its label helper.
#include <string>

#include "scripts/app/framework/HoldButton.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"

namespace
{
using Kavrim::HoldButton;
using VororEngine::EventSystems::UiPointerEvent;

// The listeners of one test share this string, and SetUp empties it, so the order and the number
// of events can be checked in one comparison.
std::string g_Heard; // the tags heard, each followed by a space

struct Listener : ScriptRuntime::Object
{
    ScriptRuntime::String* tag;
    void Heard(UiPointerEvent*)
    {
        g_Heard.append(ScriptRuntime::StringToUtf8(tag));
        g_Heard.push_back(' ');
    }
};

class Hold : public PageSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<Listener>("HoldTests", "Listener")
            .Field("tag", &Listener::tag)
            .Method<&Listener::Heard>("Heard", {"eventData"});
    }

protected:
    void SetUp() override
    {
        PageSceneTest::SetUp();
        g_Heard.clear();
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Button");
        button = static_cast<HoldButton*>(world.AddComponent(go, AppClass("HoldButton")));
        // The argument's class is looked up by image, namespace and name, and one object of it
        // serves as the argument of both the down and the up call.
        ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.EventSystems", "UiPointerEvent");
        press = static_cast<UiPointerEvent*>(ScriptRuntime::NewObject(k));
    }
    // Makes a fresh Listener for each tag and binds its Heard to a delegate of the closed generic
    // action, so the string shows which event called.
    ScriptRuntime::DelegateObject* Tagged(const char* tag)
    {
        ScriptRuntime::Class* k = AppClass("Listener", "HoldTests");
        auto* l = static_cast<Listener*>(ScriptRuntime::NewObject(k));
        l->tag = ScriptRuntime::NewString(tag);
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(k, "VororEngine.Events.VororAction`1[VororEngine.EventSystems.UiPointerEvent]");
        return ScriptRuntime::NewDelegate(action, l, ScriptRuntime::FindMethod(k, "Heard", 1));
    }
    // Calls the button's method by name with the shared press. A script exception comes back in e
    // and fails the test here, so it can't pass unnoticed.
    void Send(const char* method)
    {
        void* args[] = {press};
        ScriptRuntime::ExceptionObject* e = nullptr;
        ScriptRuntime::Invoke(ScriptRuntime::FindMethod(AppClass("HoldButton"), method, 1), button, args, &e);
        EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    }
    HoldButton* button = nullptr;
    UiPointerEvent* press = nullptr;
};

TEST_F(Hold, APressWithHoldListenersReportsHoldEveryFrameUntilRelease)
{
    button->OnPress()->AddListener(Tagged("press"));
    button->OnHold()->AddListener(Tagged("hold"));
    button->OnRelease()->AddListener(Tagged("release"));
    Send("ReceivePointerDown");
    RunFrames(3);
    Send("ReceivePointerUp");
    RunFrames(2);
    // Three frames between down and up give three holds, and the two frames after the release add
    // nothing.
    EXPECT_EQ(g_Heard, "press hold hold hold release ");
}

TEST_F(Hold, APressNobodyHoldsReportsPressAndReleaseOnly)
{
    button->OnPress()->AddListener(Tagged("press"));
    button->OnRelease()->AddListener(Tagged("release"));
    Send("ReceivePointerDown");
    RunFrames(3);
    Send("ReceivePointerUp");
    // The same three frames leave no trace when only press and release have listeners.
    EXPECT_EQ(g_Heard, "press release ");
}

TEST_F(Hold, SetLabelWithoutALabelChildDoesNothing)
{
    button->SetLabel(ScriptRuntime::NewString("Go"));
    EXPECT_EQ(button->label, nullptr);
}
} // namespace
