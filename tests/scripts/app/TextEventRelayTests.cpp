// The text relay: the scene's listeners when it has any, else one of the UI
// hub's two text operations.
#include <string>
#include <vector>

#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/engine/EngineEvents.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
using ScriptRuntime::String;

// The runtime calls the listener and hub methods, so they report through this shared list. Tests
// compare it whole, which makes an extra, missing or reordered call fail.
std::vector<std::string> g_Calls;
// Listener::OnText dereferences this without a check, so SetUp must assign it before any text is
// raised.
Kavrim::TextEventRelay* g_Relay = nullptr;

// A listener that also reads the relay's last text when called.
struct Listener : VororEngine::ScriptBehaviour
{
    void OnText(String* text)
    {
        // Joining both texts in one entry shows that the relay stores lastText before it calls its
        // listeners. With "exit" raised on a new relay, storing it afterwards would not give
        // "last:exit".
        g_Calls.push_back("listener:" + ScriptRuntime::StringToUtf8(text) + " last:" + ScriptRuntime::StringToUtf8(g_Relay->lastText));
    }
};

// A UI hub recording which of its operations ran.
struct Hub : VororEngine::ScriptBehaviour
{
    // The operations the relay must not pick all record "hub:other", so a wrong choice shows up in
    // the list. This one and CustomQuery need bodies of their own for their return types; the void
    // ones share Other.
    ScriptRuntime::Object* GetUIManager() { g_Calls.push_back("hub:other"); return nullptr; }
    bool CustomQuery() { g_Calls.push_back("hub:other"); return false; }
    void Other() { g_Calls.push_back("hub:other"); }
    void ChangeScene(String* text) { g_Calls.push_back("hub:scene:" + ScriptRuntime::StringToUtf8(text)); }
    void OnScreenCommand(String* text) { g_Calls.push_back("hub:command:" + ScriptRuntime::StringToUtf8(text)); }
};

class Relay : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<Listener>("RelayTests", "Listener").Parent<VororEngine::ScriptBehaviour>().Method<&Listener::OnText>("OnText", {"text"});
        // Other is registered under six names to fill out the interface. ReturnType names
        // UIManager explicitly because the C++ signature says only Object*.
        m.DefineClass<Hub>("RelayTests", "Hub")
            .Parent<VororEngine::ScriptBehaviour>()
            .Implements("IUiHub")
            .Method<&Hub::GetUIManager>("GetUIManager")
            .ReturnType("UIManager")
            .Method<&Hub::Other>("OnScreenReady")
            .Method<&Hub::Other>("OnBackKey")
            .Method<&Hub::Other>("Activate")
            .Method<&Hub::Other>("Deactivate")
            .Method<&Hub::ChangeScene>("ChangeScene", {"text"})
            .Method<&Hub::Other>("HideView")
            .Method<&Hub::Other>("ShowView")
            .Method<&Hub::CustomQuery>("CustomQuery")
            .Method<&Hub::OnScreenCommand>("OnScreenCommand", {"text"});
        // Uses the Listener struct again but declares neither IUiHub nor a method, so it is a
        // valid component that fails the relay's cast to the interface.
        m.DefineClass<Listener>("RelayTests", "NotAHub").Parent<VororEngine::ScriptBehaviour>();
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        g_Calls.clear();
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Screen");
        g_Relay = static_cast<Kavrim::TextEventRelay*>(world.AddComponent(go, AppClass("TextEventRelay")));
        hub = world.AddComponent(go, AppClass("Hub", "RelayTests"));
        listener = world.AddComponent(go, AppClass("Listener", "RelayTests"));
        // The hub is set for every test, so the listener test proves that an available hub is
        // passed over, not that it was absent.
        g_Relay->hub = hub;
    }
    void Raise(const char* text) { Call(AppClass("TextEventRelay"), "Raise", g_Relay, {ScriptRuntime::NewString(text)}); }
    // Adds a call to the relay's event as scene data would hold it. The event-defined mode hands
    // the raised text on to OnText; no fixed argument is stored in the call. SetUp leaves this
    // out, so a test that does not call it has no listeners.
    void Listen()
    {
        VororEngine::PersistentCall* call = VororEngine::PersistentCall::New();
        call->m_Target = listener;
        call->m_MethodName = ScriptRuntime::NewString("OnText");
        call->m_Mode = VororEngine::kListenerEventDefined;
        g_Relay->onText->m_PersistentCalls->Add(call);
    }

    ScriptRuntime::Object* hub = nullptr;
    ScriptRuntime::Object* listener = nullptr;
};

TEST_F(Relay, ConfiguredListenersGetTheTextAndNeverTheHub)
{
    Listen();
    // The flag only chooses between hub operations, so both values must give the same listener
    // entry.
    for (bool first : {false, true})
    {
        g_Relay->useFirstHubOperation = first;
        Raise("exit");
    }
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"listener:exit last:exit", "listener:exit last:exit"}));
}

TEST_F(Relay, WithoutListenersTheHubsOperationTakesTheText)
{
    // The flag is still at its initial false here, so "quit" goes to OnScreenCommand; once it is
    // true, "menu" goes to ChangeScene.
    Raise("quit");
    g_Relay->useFirstHubOperation = true;
    Raise("menu");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"hub:command:quit", "hub:scene:menu"})) << "the scene change for the first, the command for the other";
    // The hub path updates lastText too, not just the listener path.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(g_Relay->lastText), "menu");
}

TEST_F(Relay, AHubThatIsNoUiHubOrNoneRaises)
{
    // Listen is not called, so Raise has to turn to the hub and meets the failing cast. rfind with
    // position 0 tests only that the description starts with the exception type, leaving the
    // message free to change.
    g_Relay->hub = world.AddComponent(world.NewGameObject("Other"), AppClass("NotAHub", "RelayTests"));
    ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("TextEventRelay"), "Raise", g_Relay, {ScriptRuntime::NewString("x")});
    EXPECT_EQ(ScriptRuntime::DescribeException(e).rfind("System.InvalidCastException", 0), 0u) << ScriptRuntime::DescribeException(e);
    // With neither listeners nor a hub, the text is not dropped silently: the raise ends in a null
    // reference error.
    g_Relay->hub = nullptr;
    e = CallRaising(AppClass("TextEventRelay"), "Raise", g_Relay, {ScriptRuntime::NewString("x")});
    EXPECT_EQ(ScriptRuntime::DescribeException(e).rfind("System.NullReferenceException", 0), 0u) << ScriptRuntime::DescribeException(e);
}
} // namespace
