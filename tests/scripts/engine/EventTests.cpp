/*
 * Registers a small script module of listener classes, hooks their methods to script events as
 * persistent calls or runtime delegates, invokes the events and compares what the listeners
 * logged. The fixture opens that module, holds one event alive by a strong handle, and has helpers
 * that make live targets, delegates and persistent calls. Listener methods append to one global
 * log, which InvokeAndTakeLog clears before it invokes, so that the returned entries belong to a
 * single invocation. A persistent call is built at the first invocation after it is added; a test
 * that edits one later calls OnAfterDeserialize to see the change.
 */
#include <string>
#include <vector>

#include "scripts/engine/EngineEvents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Global, because listeners run as methods of script objects, one of them static, and have no path
// to the fixture. SetUp empties it, so nothing carries over from the test before.
std::vector<std::string> g_Log;

// Stands in for the engine's object base: the engine address first.
struct EngineObjectStandIn : ScriptRuntime::Object
{
    // Null stands for a destroyed engine object, whose listeners the event skips. The script
    // object itself stays usable, which is how a test destroys a target by one assignment.
    void* m_CachedPtr;
};

// The instance methods put their own label first in the entry, so that the log tells both who was
// called and with what: TakeInt(7) on the listener "B" gives "B:7".
struct Listener : EngineObjectStandIn
{
    ScriptRuntime::String* label;
    VororEvent* owner;
    ScriptRuntime::DelegateObject* extra; // added or removed while the event runs

    std::string Label() const { return ScriptRuntime::StringToUtf8(label); }
    void Ping() { g_Log.push_back(Label()); }
    void TakeInt(int32_t v) { g_Log.push_back(Label() + ":" + std::to_string(v)); }
    void TakeString(ScriptRuntime::String* s) { g_Log.push_back(Label() + ":" + ScriptRuntime::StringToUtf8(s)); }
    void TakePair(ScriptRuntime::String* s, int32_t v) { g_Log.push_back(Label() + ":" + ScriptRuntime::StringToUtf8(s) + "/" + std::to_string(v)); }
    // A null argument is logged as a word rather than dropped, because an object argument of the
    // wrong class is expected to arrive here as null.
    void TakeListener(Listener* other) { g_Log.push_back(Label() + ":" + (other ? other->Label() : std::string("null"))); }
    // Adds the same delegate at each call, so the entries pile up: after two invocations the event
    // holds it twice.
    void AddExtra()
    {
        g_Log.push_back(Label());
        owner->AddListener(extra);
    }
    // Removes whatever delegate is in extra. It removes itself only when the test has stored the
    // listener's own RemoveSelf delegate there.
    void RemoveSelf()
    {
        g_Log.push_back(Label());
        owner->RemoveListener(extra);
    }
    static void StaticPing() { g_Log.push_back("static"); }
};

// Shares no script class with Listener, so an instance serves as an object argument that does not
// fit a Listener parameter.
struct Other : ScriptRuntime::Object
{
};

void DefineEventTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<EngineObjectStandIn>("VororEngine", "Object").Field("m_CachedPtr", &EngineObjectStandIn::m_CachedPtr);
    // Action, Persistent and FindListenerMethod find methods by the names given here. A persistent
    // call with a name that is not listed runs nothing and raises nothing, so a misspelling shows
    // up only as a missing log entry.
    m.DefineClass<Listener>("EventTests", "Listener")
        .Parent<EngineObjectStandIn>()
        .Field("label", &Listener::label)
        .Field("owner", &Listener::owner, "VororEngine.Events.VororEvent")
        .Field("extra", &Listener::extra, "VororEngine.Events.VororAction")
        .Method<&Listener::Ping>("Ping")
        .Method<&Listener::TakeInt>("TakeInt", {"v"})
        .Method<&Listener::TakeString>("TakeString", {"s"})
        .Method<&Listener::TakePair>("TakePair", {"s", "v"})
        .Method<&Listener::TakeListener>("TakeListener", {"other"})
        .Method<&Listener::AddExtra>("AddExtra")
        .Method<&Listener::RemoveSelf>("RemoveSelf")
        .Method<&Listener::StaticPing>("StaticPing");
    m.DefineClass<Other>("EventTests", "Other");
}

class EventTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // The name registered here is the one OpenAssembly looks for below, so registration has to
        // come first.
        ScriptRuntime::RegisterModule("EventTests.dll", &DefineEventTests);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "EventTests.dll");
        ASSERT_NE(m_Tests, nullptr);
        g_Log.clear();
        m_Event = VororEvent::New();
        // The fixture's plain pointer is no claim on the object. The strong handle keeps the event
        // alive through a collection, together with the listeners it refers to.
        m_Root = ScriptRuntime::NewGCHandle(m_Event, ScriptRuntime::kHandleStrong);
    }
    void TearDown() override
    {
        ScriptRuntime::FreeGCHandle(m_Root);
        EngineApiTest::TearDown();
    }

    ScriptRuntime::Class* ListenerClass() { return ScriptRuntime::FindClass(m_Tests, "EventTests", "Listener"); }
    Listener* NewListener(const char* label)
    {
        auto* l = static_cast<Listener*>(ScriptRuntime::NewObject(ListenerClass()));
        // Only the address matters: being static, it is non-null and stays valid for the whole
        // run.
        static int s_Engine;
        l->m_CachedPtr = &s_Engine; // alive
        l->label = ScriptRuntime::NewString(label);
        l->owner = m_Event;
        return l;
    }
    // Builds a new delegate at each call. RemoveListener accepts such a copy in place of the one
    // added, as long as target and method are the same. For methods without parameters only, since
    // VororAction passes none.
    ScriptRuntime::DelegateObject* Action(Listener* target, const char* method)
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClass(m_Image, "VororEngine.Events", "VororAction"), target,
                                          ScriptRuntime::FindMethod(ListenerClass(), method, -1));
    }
    // Puts the call straight into the event's persistent group, past AddListener. The caller gets
    // it back to fill in arguments or state, which must happen before the first invocation or be
    // followed by OnAfterDeserialize.
    PersistentCall* Persistent(Listener* target, const char* method, int32_t mode)
    {
        PersistentCall* call = PersistentCall::New();
        call->m_Target = target;
        call->m_MethodName = ScriptRuntime::NewString(method);
        call->m_Mode = mode;
        m_Event->m_PersistentCalls->Add(call);
        return call;
    }
    std::vector<std::string> InvokeAndTakeLog()
    {
        g_Log.clear();
        m_Event->Invoke();
        return g_Log;
    }

    ScriptRuntime::Image* m_Tests = nullptr;
    VororEvent* m_Event = nullptr;
    uint32_t m_Root = 0;
};

using Log = std::vector<std::string>;
} // namespace

TEST_F(EventTest, PersistentCallsRunFirstThenRuntimeListenersInOrderOfAddition)
{
    Persistent(NewListener("A"), "Ping", kListenerVoid);
    Persistent(NewListener("B"), "TakeInt", kListenerInt)->m_Arguments->m_IntArgument = 7;
    m_Event->AddListener(Action(NewListener("C"), "Ping"));
    m_Event->AddListener(Action(NewListener("D"), "Ping"));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"A", "B:7", "C", "D"}));
    // Counts the two persistent calls and leaves out the two runtime listeners.
    EXPECT_EQ(m_Event->GetPersistentCallCount(), 2);

    m_Event->RemoveAllListeners();
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"A", "B:7"})) << "persistent calls stay";
}

// An invocation works on the listeners present when it began. The first pass therefore logs
// "adder" alone though "late" is added during it; the second logs one "late" and adds another,
// which the third shows.
TEST_F(EventTest, ChangesDuringAnInvocationTakeEffectAtTheNext)
{
    Listener* adder = NewListener("adder");
    adder->extra = Action(NewListener("late"), "Ping");
    m_Event->AddListener(Action(adder, "AddExtra"));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"adder"}));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"adder", "late"}));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"adder", "late", "late"})) << "the second pass added another";

    m_Event->RemoveAllListeners();
    Listener* remover = NewListener("remover");
    // The listener's own delegate, so that it leaves the list while the list is being run. "after"
    // must still get its turn in that same pass, and the remover is gone in the next.
    remover->extra = Action(remover, "RemoveSelf");
    m_Event->AddListener(remover->extra);
    m_Event->AddListener(Action(NewListener("after"), "Ping"));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"remover", "after"}));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"after"}));
}

TEST_F(EventTest, DestroyedTargetsAreSkippedAndStaticListenersAlwaysCalled)
{
    Listener* doomed = NewListener("doomed");
    m_Event->AddListener(Action(doomed, "Ping"));
    m_Event->AddListener(ScriptRuntime::NewDelegate(ScriptRuntime::FindClass(m_Image, "VororEngine.Events", "VororAction"), nullptr,
                                                    ScriptRuntime::FindMethod(ListenerClass(), "StaticPing", 0)));
    // Added after both runtime listeners, yet logged before them, because persistent calls run
    // first. Its integer argument was left unset and arrives as 0.
    Persistent(doomed, "TakeInt", kListenerInt);
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"doomed:0", "doomed", "static"}));
    doomed->m_CachedPtr = nullptr; // destroyed
    // Drops the persistent call built by the invocation above, so that it is rebuilt with its
    // target already destroyed. The static listener has no target that could be destroyed and goes
    // on being called.
    m_Event->OnAfterDeserialize();
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"static"}));
}

TEST_F(EventTest, RemoveListenerTakesEveryMatchingRuntimeEntryButNoPersistentCall)
{
    Listener* l = NewListener("L");
    Persistent(l, "Ping", kListenerVoid);
    m_Event->AddListener(Action(l, "Ping"));
    m_Event->AddListener(Action(l, "Ping"));
    m_Event->AddListener(Action(NewListener("M"), "Ping"));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"L", "L", "L", "M"}));
    // Takes out both runtime entries for "L" at once. Of the three "L" entries one remains, the
    // persistent call, and "M" is untouched because its target differs.
    m_Event->RemoveListener(Action(l, "Ping"));
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"L", "M"}));
    EXPECT_EQ(RaisedBy([&] { m_Event->RemoveListener(nullptr); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
}

TEST_F(EventTest, PersistentCallArgumentsStatesAndRebuilds)
{
    Listener* target = NewListener("T");
    PersistentCall* text = Persistent(target, "TakeString", kListenerString);
    text->m_Arguments->m_StringArgument = ScriptRuntime::NewString("hi");
    PersistentCall* good = Persistent(target, "TakeListener", kListenerObject);
    good->m_Arguments->m_ObjectArgument = NewListener("arg");
    good->m_Arguments->m_ObjectArgumentAssemblyTypeName = ScriptRuntime::NewString("EventTests.Listener, EventTests, Version=1.0.0.0");
    // Cuts the version off the stored type name, leaving the class and the assembly, as the next
    // check shows.
    good->m_Arguments->OnAfterDeserialize();
    EXPECT_EQ(ScriptRuntime::StringToUtf8(good->m_Arguments->m_ObjectArgumentAssemblyTypeName), "EventTests.Listener, EventTests");
    // The object is an Other while the type name asks for a Listener. The method is still called,
    // but with null, hence "T:null" in the log.
    PersistentCall* wrongClass = Persistent(target, "TakeListener", kListenerObject);
    wrongClass->m_Arguments->m_ObjectArgument = ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "EventTests", "Other"));
    wrongClass->m_Arguments->m_ObjectArgumentAssemblyTypeName = ScriptRuntime::NewString("EventTests.Listener, EventTests");
    // This call and the two after it add nothing to the log: one has its state set to 0, one names
    // a method that does not exist, and one has a mode that leads to no call. None of them stops
    // the others.
    Persistent(target, "Ping", kListenerVoid)->m_CallState = 0;
    Persistent(target, "NoSuchMethod", kListenerVoid);
    Persistent(target, "TakeInt", 9);

    EXPECT_EQ(InvokeAndTakeLog(), (Log{"T:hi", "T:arg", "T:null"}));

    // After deserialization the built calls are dropped and rebuilt from the group.
    text->m_Arguments->m_StringArgument = ScriptRuntime::NewString("again");
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"T:hi", "T:arg", "T:null"})) << "built once, not at every invocation";
    m_Event->OnAfterDeserialize();
    EXPECT_EQ(InvokeAndTakeLog(), (Log{"T:again", "T:arg", "T:null"}));
}

TEST_F(EventTest, ListenerMethodsAreFoundByExactParameterTypes)
{
    Listener* l = NewListener("L");
    ScriptRuntime::Class* int32 = ScriptRuntime::FindCorlibClass("System", "Int32");
    ScriptRuntime::Class* single = ScriptRuntime::FindCorlibClass("System", "Single");
    EXPECT_NE(VororEventBase::FindListenerMethod(l, "TakeInt", &int32, 1), nullptr);
    // No conversion between number types is tried: a Single does not find a method that takes an
    // Int32.
    EXPECT_EQ(VororEventBase::FindListenerMethod(l, "TakeInt", &single, 1), nullptr);
    EXPECT_EQ(VororEventBase::FindListenerMethod(l, "TakeInt", nullptr, 0), nullptr);
    EXPECT_EQ(VororEventBase::FindListenerMethod(l, "StaticPing", nullptr, 0), nullptr) << "static methods are not listeners";
    EXPECT_NE(VororEventBase::FindListenerMethod(l, "Ping", nullptr, 0), nullptr);
}

TEST_F(EventTest, TypedEventsPassTheirArgumentsToPersistentAndRuntimeListeners)
{
    ScriptRuntime::Class* types[] = {ScriptRuntime::FindCorlibClass("System", "String"), ScriptRuntime::FindCorlibClass("System", "Int32")};
    VororEventTyped* typed = VororEventTyped::New(types, 2);
    const uint32_t root = ScriptRuntime::NewGCHandle(typed, ScriptRuntime::kHandleStrong);
    // The collector finds the argument array where the C++ code keeps it.
    const ScriptRuntime::Field* array = ScriptRuntime::GetFieldByName(ScriptRuntime::GetObjectClass(typed), "m_InvokeArray");
    ASSERT_NE(array, nullptr);
    // The offset known to the script runtime must equal the C++ member's distance from the start
    // of the object. If they differed, the collector would look for the array in the wrong place.
    EXPECT_EQ(ScriptRuntime::GetFieldOffset(array), reinterpret_cast<char*>(&typed->m_InvokeArray) - reinterpret_cast<char*>(typed));
    Listener* persistent = NewListener("P");
    Listener* runtime = NewListener("R");
    Listener* gone = NewListener("G");

    // The event passes a string and an integer, and only TakePair takes exactly those. TakeInt and
    // Ping are not found, so three persistent calls leave the single entry "P:go/7".
    for (auto [target, method] : {std::pair{persistent, "TakePair"}, std::pair{persistent, "TakeInt"}, std::pair{persistent, "Ping"}})
    {
        PersistentCall* call = PersistentCall::New();
        call->m_Target = target;
        call->m_MethodName = ScriptRuntime::NewString(method);
        call->m_Mode = kListenerEventDefined; // only the method taking the event's arguments is found
        typed->m_PersistentCalls->Add(call);
    }
    ScriptRuntime::Class* action = ActionClass(types, 2);
    ASSERT_NE(action, nullptr);
    const ScriptRuntime::Method* takePair = ScriptRuntime::FindMethod(ListenerClass(), "TakePair", 2);
    typed->AddListener(ScriptRuntime::NewDelegate(action, runtime, takePair));
    typed->AddListener(ScriptRuntime::NewDelegate(action, gone, takePair));
    // Cleared after the listener was added, so the skip is decided when the event runs and not
    // when the listener joins.
    gone->m_CachedPtr = nullptr; // destroyed: skipped

    g_Log.clear();
    typed->Invoke(ScriptRuntime::NewString("go"), int32_t(7));
    EXPECT_EQ(g_Log, (Log{"P:go/7", "R:go/7"}));

    // rfind with position 0 can match only at the start, so this checks the exception's class and
    // leaves its message open.
    EXPECT_EQ(RaisedBy([&] { typed->AddListener(Action(runtime, "Ping")); }).rfind("System.InvalidCastException", 0), 0u)
        << "a listener must take the event's arguments";
    EXPECT_EQ(RaisedBy([&] { typed->Invoke(ScriptRuntime::NewString("go")); }),
              "System.ArgumentException: The event takes another number of arguments.");
    // The count is right, but 7.0 is a double where the event wants an Int32; the value is refused
    // rather than converted.
    EXPECT_EQ(RaisedBy([&] { typed->Invoke(ScriptRuntime::NewString("go"), 7.0); }),
              "System.ArgumentException: The argument does not match the event's argument type.");

    typed->RemoveListener(ScriptRuntime::NewDelegate(action, runtime, takePair));
    g_Log.clear();
    typed->Invoke(ScriptRuntime::NewString("again"), int32_t(1));
    EXPECT_EQ(g_Log, (Log{"P:again/1"}));
    ScriptRuntime::FreeGCHandle(root);
}
