// The native callback dispatcher: registrations and what they keep alive,
// events raised on other threads run in order on the main thread at the next
// drain, the throw and destruction rules, and contexts native code holds.
#include <string>
#include <thread>
#include <vector>

#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"
#include "tests/scripts/app/BridgeTestSupport.h"

namespace
{
using Kavrim::NativeCallbackDispatcher;
using Kavrim::NativeCallbackPair;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

struct Received
{
    std::string text;
    std::thread::id thread;
    bool mainThread;
};
std::vector<Received> g_Received;
NativeCallbackPair g_Captured;
NativeCallbackDispatcher* g_Dispatcher = nullptr;

// Raises one event through the captured pair on a thread of its own.
void RaiseFromAnotherThread(std::initializer_list<const char*> texts)
{
    std::thread raiser([texts] {
        for (const char* t : texts) g_Captured.function(g_Captured.context, t);
    });
    raiser.join();
}

// Script handlers and a registration function of the tests.
struct DispatchProbe : ScriptRuntime::Object
{
    // Records the text; some texts also act, as a handler may.
    static void Record(String* text)
    {
        const std::string t = ScriptRuntime::StringToUtf8(text);
        g_Received.push_back({t, std::this_thread::get_id(), ScriptRuntime::IsMainThread()});
        if (t == "throw") ScriptRuntime::ThrowSystemException("InvalidOperationException", "the handler failed");
        if (t == "destroy") g_Dispatcher->Shutdown();
        if (t == "raise") RaiseFromAnotherThread({"late"});
    }
    // Hands the pair to the test instead of to an emulator.
    static void Capture(DelegateObject* handler, DelegateObject* dispatch) { g_Captured = NativeCallbackDispatcher::ToNative(handler, dispatch); }
    // Hands a delegate of its own as the dispatch callback.
    static void CaptureOther(DelegateObject* handler, DelegateObject*) { g_Captured = NativeCallbackDispatcher::ToNative(handler, handler); }
};

std::vector<std::string> Texts()
{
    std::vector<std::string> texts;
    for (const Received& r : g_Received) texts.push_back(r.text);
    return texts;
}

class Dispatcher : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<DispatchProbe>("DispatchTests", "DispatchProbe")
            .Method<&DispatchProbe::Record>("Record", {"text"})
            .Method<&DispatchProbe::Capture>("Capture", {"handler", "dispatch"})
            .ParamType(0, "NativeMessageHandler")
            .ParamType(1, "NativeDispatchCallback")
            .Method<&DispatchProbe::CaptureOther>("CaptureOther", {"handler", "dispatch"})
            .ParamType(0, "NativeMessageHandler")
            .ParamType(1, "NativeDispatchCallback");
    }

protected:
    void SetUp() override
    {
        g_Received.clear();
        g_Captured = {};
        AppKitTest::SetUp();
        if (HasFatalFailure()) return;
        dispatcherClass = AppClass("NativeCallbackDispatcher");
        g_Dispatcher = NewDispatcher();
    }
    void TearDown() override
    {
        g_Dispatcher = nullptr;
        AppKitTest::TearDown();
    }
    NativeCallbackDispatcher* NewDispatcher()
    {
        auto* d = static_cast<NativeCallbackDispatcher*>(world.AddComponent(world.NewGameObject("Persistent"), dispatcherClass));
        EngineDouble::Send(d, "Awake");
        return d;
    }
    DelegateObject* Delegate(const char* delegateClass, const char* method, int params)
    {
        return ScriptRuntime::NewDelegate(AppClass(delegateClass), nullptr,
                                          ScriptRuntime::FindMethod(AppClass("DispatchProbe", "DispatchTests"), method, params));
    }
    // Registers Record through the capturing registration function.
    void RegisterRecord(const char* registrar = "Capture")
    {
        Call(dispatcherClass, "Register", g_Dispatcher, {Delegate("NativeCallbackRegistrar", registrar, 2), Delegate("NativeMessageHandler", "Record", 1)});
    }
    ScriptRuntime::ExceptionObject* Drain() { return CallRaising(dispatcherClass, "Drain", g_Dispatcher); }

    ScriptRuntime::Class* dispatcherClass = nullptr;
};

TEST_F(Dispatcher, FivePairsMakeOneDispatchCallbackAndKeepTenDelegates)
{
    ScriptRuntime::Class* bridgeClass = AppClass("EmuBridge");
    Kavrim::EmuBridge* bridge = bridgetest::NewBridge(bridgeClass);
    Call(bridgeClass, "RegisterHandlers", bridge);
    ASSERT_EQ(ScriptRuntime::ListCount(g_Dispatcher->keptDelegates), 10);
    DelegateObject* dispatch = NativeCallbackDispatcher::s_Dispatch;
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(dispatch), AppClass("NativeDispatchCallback"));
    std::vector<DelegateObject*> kept;
    for (int i = 0; i < 10; ++i) kept.push_back(*static_cast<DelegateObject**>(ScriptRuntime::ListElementAddress(g_Dispatcher->keptDelegates, i)));
    for (int pair = 0; pair < 5; ++pair)
    {
        DelegateObject* registrar = kept[size_t(2 * pair)];
        DelegateObject* receiver = kept[size_t(2 * pair + 1)];
        EXPECT_EQ(ScriptRuntime::GetObjectClass(registrar), AppClass("NativeCallbackRegistrar"));
        EXPECT_STREQ(ScriptRuntime::GetMethodName(registrar->method), Kavrim::kLinkEvents[pair].registrar);
        EXPECT_EQ(ScriptRuntime::GetMethodClass(registrar->method), AppClass("EmuNative"));
        EXPECT_EQ(ScriptRuntime::GetObjectClass(receiver), AppClass("NativeMessageHandler"));
        EXPECT_STREQ(ScriptRuntime::GetMethodName(receiver->method), Kavrim::kLinkEvents[pair].receiver);
        EXPECT_EQ(ScriptRuntime::GetMethodClass(receiver->method), AppClass("NativeCallbackRouter"));
    }
    // Registering again reuses the ten delegates and the one callback.
    Call(bridgeClass, "RegisterHandlers", bridge);
    ASSERT_EQ(ScriptRuntime::ListCount(g_Dispatcher->keptDelegates), 20);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*static_cast<DelegateObject**>(ScriptRuntime::ListElementAddress(g_Dispatcher->keptDelegates, 10 + i)), kept[size_t(i)]);
    EXPECT_EQ(NativeCallbackDispatcher::s_Dispatch, dispatch);
    for (const Kavrim::LinkEventPair& e : Kavrim::kLinkEvents)
    {
        // Handed back to nothing: the C side keeps the pair until replaced.
        ScriptRuntime::Class* native = AppClass("EmuNative");
        Call(native, e.registrar, nullptr, {nullptr, nullptr});
    }
}

TEST_F(Dispatcher, RegistrationNeedsADispatcher)
{
    NativeCallbackDispatcher::s_Instance = nullptr;
    ScriptRuntime::Class* bridgeClass = AppClass("EmuBridge");
    ScriptRuntime::ExceptionObject* e = CallRaising(bridgeClass, "RegisterHandlers", bridgetest::NewBridge(bridgeClass));
    EXPECT_EQ(ScriptRuntime::DescribeException(e).rfind("System.NullReferenceException", 0), 0u) << ScriptRuntime::DescribeException(e);
    EXPECT_EQ(ScriptRuntime::ListCount(g_Dispatcher->keptDelegates), 0);
}

TEST_F(Dispatcher, EventsFromAnotherThreadRunInOrderOnTheMainThreadAtTheNextDrain)
{
    RegisterRecord();
    ASSERT_NE(g_Captured.context, nullptr);
    ASSERT_EQ(g_Captured.function, &NativeCallbackDispatcher::NativeEntry);
    RaiseFromAnotherThread({"one", "two", "three"});
    EXPECT_TRUE(g_Received.empty()) << "nothing runs on the raising thread";
    RaiseFromAnotherThread({nullptr});
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"one", "two", "three", ""}));
    for (const Received& r : g_Received)
    {
        EXPECT_TRUE(r.mainThread);
        EXPECT_EQ(r.thread, std::this_thread::get_id());
    }
    // The engine drains once a frame.
    RaiseFromAnotherThread({"four"});
    RunFrames(1);
    EXPECT_EQ(g_Received.size(), 5u);
}

TEST_F(Dispatcher, ThrowingHandlerLeavesTheRestForTheNextDrain)
{
    RegisterRecord();
    RaiseFromAnotherThread({"a", "throw", "b", "c"});
    ScriptRuntime::ExceptionObject* e = Drain();
    EXPECT_EQ(ScriptRuntime::DescribeException(e), "System.InvalidOperationException: the handler failed");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "throw"}));
    RaiseFromAnotherThread({"d"});
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "throw", "b", "c", "d"}));
}

// A handler may wait on a thread that raises an event: nothing holds the
// queue while handlers run, and the new event waits for the next drain.
TEST_F(Dispatcher, EventRaisedDuringADrainRunsAtTheNextOne)
{
    RegisterRecord();
    RaiseFromAnotherThread({"raise", "after"});
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"raise", "after"}));
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"raise", "after", "late"}));
}

TEST_F(Dispatcher, DestructionAndANewSetUpDropQueuedEvents)
{
    RegisterRecord();
    RaiseFromAnotherThread({"queued", "twice"});
    EngineDouble::Send(g_Dispatcher, "OnDestroy");
    EXPECT_EQ(ScriptRuntime::ListCount(g_Dispatcher->keptDelegates), 0);
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_TRUE(g_Received.empty());
    EXPECT_EQ(NativeCallbackDispatcher::get_Instance(), g_Dispatcher) << "the instance stays";

    // Destroyed by one of its handlers: the rest of that drain is dropped too.
    RaiseFromAnotherThread({"destroy", "dropped"});
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"destroy"}));

    // A second set-up starts an empty queue; the registration still delivers.
    RaiseFromAnotherThread({"before"});
    g_Dispatcher = NewDispatcher();
    EXPECT_EQ(NativeCallbackDispatcher::get_Instance(), g_Dispatcher);
    RaiseFromAnotherThread({"after"});
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"destroy", "after"}));
}

TEST_F(Dispatcher, OnlyTheDispatchersEntryHasANativeForm)
{
    ScriptRuntime::ExceptionObject* e = CallRaising(
        dispatcherClass, "Register", g_Dispatcher, {Delegate("NativeCallbackRegistrar", "CaptureOther", 2), Delegate("NativeMessageHandler", "Record", 1)});
    EXPECT_EQ(ScriptRuntime::DescribeException(e).rfind("System.ArgumentException", 0), 0u) << ScriptRuntime::DescribeException(e);
    EXPECT_EQ(g_Captured.function, nullptr);
}

// Native code may hold a context past the domain that made it, or one that
// was never handed out: the entry drops such events.
TEST_F(Dispatcher, ForeignAndEarlierDomainContextsAreIgnored)
{
    RegisterRecord();
    const NativeCallbackPair earlier = g_Captured;
    NativeCallbackDispatcher::NativeEntry(reinterpret_cast<void*>(uintptr_t(0x7777)), "foreign");
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_TRUE(g_Received.empty());

    TearDown();
    SetUp();
    earlier.function(earlier.context, "stale");
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_TRUE(g_Received.empty());
}

// Without the in-game screen the five receivers drop their events.
TEST_F(Dispatcher, RouterReceiversDropEventsWithoutTheInGameScreen)
{
    ScriptRuntime::Class* router = AppClass("NativeCallbackRouter");
    for (const Kavrim::LinkEventPair& e : Kavrim::kLinkEvents)
    {
        DelegateObject* receiver = ScriptRuntime::NewDelegate(AppClass("NativeMessageHandler"), nullptr, ScriptRuntime::FindMethod(router, e.receiver, 1));
        Call(dispatcherClass, "Register", g_Dispatcher, {Delegate("NativeCallbackRegistrar", "Capture", 2), receiver});
        RaiseFromAnotherThread({"1684300900"});
    }
    EXPECT_EQ(Drain(), nullptr);
    EXPECT_EQ(world.CountLogs(0), 0);
}
} // namespace
