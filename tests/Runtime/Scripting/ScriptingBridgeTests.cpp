/*
 * Exercises the bridge between native objects and scripts: life cycle calls, exception reports,
 * wrappers, messages, component queries, method caches and argument passing. The fixture starts
 * the shared runtime, empties the script log and the report list, and destroys the objects a test
 * made. Tests add script components, move time on with FakePlayer frames and then compare three
 * records: Log for what scripts did, gReports for exceptions, and ConsoleCapture for printed
 * errors. The last two tests need no game objects, so they do without the fixture and call
 * StartScripting themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "scripts/engine/EngineGenerics.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using TestScripts::Log;

struct ReportedException
{
    // The exception is turned into text when it is reported, so the record holds no reference to a
    // script object that could be collected before the test reads it.
    std::string text;
    int instanceID;
};
// Global because the listener is a plain function and has no fixture instance to write to; SetUp
// empties it so that reports from one test don't count in the next.
std::vector<ReportedException> gReports;

void RecordReport(ScriptingExceptionPtr exception, int instanceID)
{
    gReports.push_back({ScriptRuntime::DescribeException(exception), instanceID});
}

class ScriptingBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartScripting();
        // Cleared after the runtime has started, so anything logged during startup stays out of
        // the test's expectations.
        Log().clear();
        gReports.clear();
        Scripting::SetExceptionReportListener(&RecordReport);
    }
    void TearDown() override
    {
        // The listener goes first, so exceptions thrown by scripts while the objects below are
        // destroyed are no longer recorded.
        Scripting::SetExceptionReportListener(nullptr);
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (Object::IDToPointer(m_IDs[i]) == m_Objects[i])
                DestroyObjectChecked(m_Objects[i]);
    }

    GameObject& NewGameObject(const char* name, bool active = true)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, active, 0, "Transform", nullptr);
        m_Objects.push_back(&go);
        m_IDs.push_back(go.GetInstanceID());
        return go;
    }

    ScriptBehaviour& Add(GameObject& go, const char* className)
    {
        ScriptBehaviour* b = Scripting::AddScriptComponent(go, TestClass(className));
        EXPECT_NE(b, nullptr);
        return *b;
    }

    std::vector<GameObject*> m_Objects;
    std::vector<int32_t> m_IDs;
};

TEST_F(ScriptingBridge, LifeCycleRunsInOrderAndEachUpdateOncePerFrame)
{
    GameObject& go = NewGameObject("recorder");
    Add(go, "Recorder");
    FakePlayer::Get().Frame(0.02);
    FakePlayer::Get().Frame(0.02);
    DestroyObjectChecked(&go);
    // Start waits for the first frame and runs once, just before Update 1; the second frame adds
    // just an Update and a LateUpdate. Destroying the active object disables the component before
    // OnDestroy.
    const std::vector<std::string> expected = {"Recorder Awake",  "Recorder OnEnable", "Recorder Start",     "Recorder Update 1",
                                               "Recorder LateUpdate", "Recorder Update 2", "Recorder LateUpdate", "Recorder OnDisable",
                                               "Recorder OnDestroy"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(ScriptingBridge, DisabledComponentIsAwokenButEnabledOnlyWhenSwitchedOn)
{
    GameObject& go = NewGameObject("later", false);
    ScriptBehaviour& b = Add(go, "Recorder");
    EXPECT_TRUE(Log().empty()) << "an object that was never active wakes nothing";
    // Switched off before the object first becomes active, so activation brings Awake alone. The
    // frame that follows must add neither Start nor Update.
    b.SetEnabled(false);
    go.Activate();
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(Log(), std::vector<std::string>{"Recorder Awake"});
    b.SetEnabled(true);
    FakePlayer::Get().Frame(0.02);
    // Start was held back along with OnEnable, and the first update after switching on is number
    // 1, so the earlier frame didn't reach the script.
    const std::vector<std::string> expected = {"Recorder Awake", "Recorder OnEnable", "Recorder Start", "Recorder Update 1", "Recorder LateUpdate"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(ScriptingBridge, ThrowingAwakeDisablesTheComponentBeforeOnEnable)
{
    GameObject& go = NewGameObject("awake");
    ScriptBehaviour& b = Add(go, "AwakeThrower");
    // The report is there as soon as the component is added, without a frame, because Awake runs
    // inside the add call on an active object.
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0].instanceID, b.GetInstanceID());
    EXPECT_FALSE(b.GetEnabled());
    EXPECT_TRUE(Log().empty());
}

TEST_F(ScriptingBridge, ThrowingUpdateIsReportedOnceWithItsInstanceIDAndTheNextFrameRuns)
{
    GameObject& go = NewGameObject("thrower");
    ScriptBehaviour& b = Add(go, "Thrower");
    ConsoleCapture console;
    FakePlayer::Get().Frame(0.02);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0].instanceID, b.GetInstanceID());
    EXPECT_NE(gReports[0].text.find("first update fails"), std::string::npos);
    // The error is printed once as well as passed to the listener; having a listener does not
    // silence the console.
    EXPECT_EQ(console.Count("first update fails"), 1u);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(gReports.size(), 1u);
    // The throwing first update leaves no log line, but the component stays in the update list, so
    // the second frame logs "Thrower Update 2" and adds no report.
    EXPECT_EQ(Log(), std::vector<std::string>{"Thrower Update 2"});
    EXPECT_TRUE(b.GetEnabled()) << "only a throwing Awake disables the component";
}

TEST_F(ScriptingBridge, DestroyedComponentsScriptObjectComparesEqualToNull)
{
    GameObject& go = NewGameObject("doomed");
    ScriptBehaviour& b = Add(go, "Recorder");
    ScriptingObjectPtr instance = b.GetInstance();
    // A strong handle keeps the script object from being collected once its component is gone;
    // without it the checks after the destruction could read freed memory. It must be freed at the
    // end, or the object stays alive for the rest of the program.
    const uint32_t handle = ScriptRuntime::NewGCHandle(instance, ScriptRuntime::kHandleStrong);
    ASSERT_FALSE(Scripting::IsNullOrDestroyed(instance));
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptObject(instance), b.GetInstanceID());
    DestroyObjectChecked(&b);
    EXPECT_TRUE(Scripting::IsNullOrDestroyed(instance));
    // Destruction cuts the link from the script object to its native side, so the ID reads 0
    // although the script object itself still exists.
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptObject(instance), 0);
    ScriptRuntime::FreeGCHandle(handle);
}

TEST_F(ScriptingBridge, NativeObjectsGetOneWrapperOfTheirNearestClassAndLoseItOnDestruction)
{
    GameObject& go = NewGameObject("wrapped");
    ScriptingObjectPtr wrapper = Scripting::GetOrCreateScriptObject(&go);
    ASSERT_NE(wrapper.Get(), nullptr);
    EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(wrapper)), "GameObject");
    // Asking twice must give the same wrapper, since scripts compare objects by identity; a second
    // wrapper would make one native object look like two.
    EXPECT_EQ(Scripting::GetOrCreateScriptObject(&go).Get(), wrapper.Get());
    const uint32_t handle = ScriptRuntime::NewGCHandle(wrapper, ScriptRuntime::kHandleStrong);
    DestroyObjectChecked(&go);
    EXPECT_TRUE(Scripting::IsNullOrDestroyed(wrapper));
    ScriptRuntime::FreeGCHandle(handle);
}

TEST_F(ScriptingBridge, SendMessageReachesReceiversAndReportsMissingOnesOnlyWhenRequired)
{
    GameObject& go = NewGameObject("receiver");
    ScriptBehaviour& b = Add(go, "Recorder");
    b.SetEnabled(false); // a disabled component still receives messages
    // Drops the lines from adding and disabling the component, so the log below holds message
    // calls alone.
    Log().clear();
    EXPECT_TRUE(Scripting::SendMessageToGameObject(go, "OnPing", nullptr));
    EXPECT_FALSE(Scripting::SendMessageToGameObject(go, "OnMissing", nullptr));
    EXPECT_EQ(Log(), std::vector<std::string>{"Recorder OnPing"});

    struct Case
    {
        int32_t options;
        size_t errors;
    };
    // The same missing method is sent twice through the script-side SendMessage, and the option
    // alone decides whether the miss prints an error: one line when a receiver is required, none
    // when it isn't.
    for (const Case& c : {Case{VororEngine::kRequireReceiver, 1}, Case{VororEngine::kDontRequireReceiver, 0}})
    {
        ConsoleCapture console;
        auto* component = static_cast<VororEngine::Component*>(b.GetInstance().Get());
        component->SendMessage(ScriptRuntime::NewString("OnMissing"), nullptr, c.options);
        EXPECT_EQ(console.Count("SendMessage OnMissing has no receiver!"), c.errors) << "options " << c.options;
    }
    // Inactive is stricter than disabled: the same OnPing that reached the disabled component
    // above now returns false.
    go.Deactivate(kNormalDeactivate);
    go.SetSelfActiveInternal(false);
    EXPECT_FALSE(Scripting::SendMessageToGameObject(go, "OnPing", nullptr)) << "an inactive object receives nothing";
}

TEST_F(ScriptingBridge, MessageArgumentsAreMatchedToTheParameter)
{
    GameObject& go = NewGameObject("values");
    Add(go, "Recorder");
    Log().clear();
    const int32_t five = 5;
    // The float is converted to the integer parameter by cutting off the fraction, so 2.7 arrives
    // as 2 and not as 3.
    const float almostThree = 2.7f;
    EXPECT_TRUE(Scripting::SendMessageToGameObject(go, "OnValue", ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &five)));
    EXPECT_TRUE(Scripting::SendMessageToGameObject(go, "OnValue", ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Single"), &almostThree)));
    ConsoleCapture console;
    // The return value tells whether a receiver exists, not whether the call went through. OnPair
    // needs two parameters and gets one, so the result is true, an error is printed, and the log
    // stays at the two OnValue lines.
    EXPECT_TRUE(Scripting::SendMessageToGameObject(go, "OnPair", ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &five)))
        << "a receiver with the wrong parameter count still counts as found";
    EXPECT_EQ(Log(), (std::vector<std::string>{"Recorder OnValue 5", "Recorder OnValue 2"}));
    EXPECT_EQ(console.Count("Failed to call function OnPair of class Recorder\nCalling function OnPair with 1 parameter but the function requires 2."),
              1u);
}

TEST_F(ScriptingBridge, QueriesFindComponentsByInterfaceScriptClassAndNativeType)
{
    GameObject& go = NewGameObject("queries");
    Add(go, "Recorder");
    ScriptBehaviour& greeter = Add(go, "Greeter");
    struct Case
    {
        ScriptingClassPtr klass;
        Object* expected;
    };
    // One query takes an interface, a script class or a native type. For Component the first match
    // is the transform, which the object had before the two scripts were added.
    const Case cases[] = {
        {TestClass("IGreeter"), &greeter},
        {TestClass("Greeter"), &greeter},
        {Scripting::FindClass("VororEngine.dll", "VororEngine", "Component"), go.GetTransformPtr()},
    };
    for (const Case& c : cases)
    {
        Scripting::ComponentQuery q;
        q.gameObject = &go;
        q.type = ScriptRuntime::SystemTypeFromClass(c.klass);
        q.single = true;
        q.includeInactive = true;
        ScriptingObjectPtr found = Scripting::GetComponentsImplementation(q);
        EXPECT_EQ(Scripting::GetCachedPtr(found), c.expected) << ScriptRuntime::GetClassName(c.klass);
    }
    // Without the single flag the result is an array. Recorder does not implement IGreeter, so the
    // length is 1 and not 2.
    Scripting::ComponentQuery all;
    all.gameObject = &go;
    all.type = ScriptRuntime::SystemTypeFromClass(TestClass("IGreeter"));
    all.typedResult = true;
    auto* array = static_cast<ScriptRuntime::Array*>(Scripting::GetComponentsImplementation(all).Get());
    ASSERT_EQ(ScriptRuntime::GetArrayLength(array), 1);
    EXPECT_EQ(ScriptRuntime::ArrayGetRef(array, 0), greeter.GetInstance().Get());
}

TEST_F(ScriptingBridge, QueriesByNameTakeNativeTypesFirstThenScriptClasses)
{
    GameObject& go = NewGameObject("named queries");
    ScriptBehaviour& recorder = Add(go, "Recorder");
    struct Case
    {
        const char* name;
        Object* expected;
    };
    // A script class is found with or without its namespace, but a wrong namespace gives null and
    // does not fall back to the bare class name. The empty name gives null too.
    const Case cases[] = {
        {"Transform", go.GetTransformPtr()},
        {"Recorder", &recorder},
        {"ScriptingTests.Recorder", &recorder},
        {"Other.Recorder", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scripting::GetCachedPtr(Scripting::GetComponentByName(go, c.name)), c.expected) << "'" << c.name << "'";
}

TEST_F(ScriptingBridge, MissingClassesAreLoggedAndLeaveAComponentWithoutInstance)
{
    ConsoleCapture console;
    EXPECT_EQ(Scripting::GetClassChecked("ScriptingTests.dll", "ScriptingTests", "Nope"), nullptr);
    EXPECT_EQ(console.Count("Unable to find type [ScriptingTests.dll]ScriptingTests.Nope"), 1u);
    GameObject& go = NewGameObject("missing");
    // A null class still yields a component, one without a script instance, and a console line
    // naming the game object. The frame at the end checks that the player can run with such a
    // component present.
    ScriptBehaviour* b = Scripting::AddScriptComponent(go, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetInstance().Get(), nullptr);
    EXPECT_EQ(console.Count("The referenced script on this Behaviour (Game Object 'missing') is missing!"), 1u);
    FakePlayer::Get().Frame(0.02);
}

TEST_F(ScriptingBridge, CacheSortsBuiltinMethodsAndRefusesMisdeclaredOnes)
{
    ConsoleCapture console;
    ScriptAssetCache* bad = ScriptAssetCache::Build(TestClass("Misdeclared"), nullptr, 0);
    EXPECT_EQ(bad->scriptType, kScriptTypeBehaviour);
    // A refused method leaves its cache entry null, so later code finds nothing to call. Update is
    // refused for its parameter and OnEnable for being a coroutine, each with one console line.
    EXPECT_EQ(bad->GetMethod(kUpdate), nullptr);
    EXPECT_EQ(bad->GetMethod(kAddToManager), nullptr);
    EXPECT_EQ(bad->GetMethod(kStart), nullptr);
    EXPECT_NE(bad->GetMethod(kCoroutineStart), nullptr);
    EXPECT_EQ(console.Count("Script error (Misdeclared): Update() can not take parameters."), 1u);
    EXPECT_EQ(console.Count("Script error (Misdeclared): OnEnable() can not be a coroutine."), 1u);
    EXPECT_EQ(console.Count("Start()"), 0u) << "an enumerator Start is a coroutine, not an error";
    ScriptAssetCache::Release(bad);

    ScriptAssetCache* good = ScriptAssetCache::Build(TestClass("Recorder"), nullptr, 0);
    EXPECT_NE(good->GetMethod(kStart), nullptr);
    // The kCoroutineStart entry holds Start of either kind, while kStart holds it only when it is
    // a plain method. Recorder's Start is plain, so both entries are equal; the enumerator above
    // filled just one.
    EXPECT_EQ(good->GetMethod(kStart), good->GetMethod(kCoroutineStart));
    ScriptAssetCache::Release(good);

    struct Case
    {
        ScriptingClassPtr klass;
        int type;
    };
    // Classification also has to cope with classes that can't be instantiated: no class at all
    // counts as missing, an interface as abstract, and an engine class that is neither behaviour
    // nor scriptable object as not derived.
    const Case cases[] = {
        {nullptr, kScriptTypeMissing},
        {TestClass("IGreeter"), kScriptTypeAbstract},
        {Scripting::FindClass("VororEngine.dll", "VororEngine", "YieldInstruction"), kScriptTypeNotDerived},
        {TestClass("Settings"), kScriptTypeScriptableObject},
    };
    for (const Case& c : cases)
    {
        ScriptAssetCache* cache = ScriptAssetCache::Build(c.klass, nullptr, 0);
        EXPECT_EQ(cache->scriptType, c.type);
        ScriptAssetCache::Release(cache);
    }
}

TEST_F(ScriptingBridge, ScriptableObjectsAreMadeFromTypesButNotFromBehaviourNames)
{
    ScriptingObjectPtr settings = Scripting::CreateScriptableObjectFromType(ScriptRuntime::SystemTypeFromClass(TestClass("Settings")), true);
    ASSERT_NE(settings.Get(), nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"Settings OnEnable"});
    Object* native = Scripting::GetCachedPtr(settings);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(ScriptBehaviour::FromObject(native)->GetScriptType(), kScriptTypeScriptableObject);

    GameObject& go = NewGameObject("named");
    Add(go, "Recorder"); // gives Recorder its script asset
    ConsoleCapture console;
    // The name is known, because Recorder has a script asset by now, but its class is a behaviour,
    // so creation by name is refused with its own message.
    EXPECT_EQ(Scripting::CreateScriptableObjectByName("Recorder").Get(), nullptr);
    EXPECT_EQ(console.Count("Instance of Recorder couldn't be created. The the script class needs to derive from ScriptableObject."), 1u);
    // A scriptable object belongs to no game object, so TearDown doesn't know it and the test
    // destroys it itself.
    Scripting::DestroyObjectImmediate(native);

    // By name from script code: a scriptable object's script makes one, other names log why not.
    CreateScriptAssetForClass(TestClass("Settings"));
    Log().clear();
    VororEngine::ScriptableObject* named = VororEngine::ScriptableObjectApi::CreateInstanceByName(ScriptRuntime::NewString("Settings"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(named), TestClass("Settings"));
    EXPECT_EQ(Log(), std::vector<std::string>{"Settings OnEnable"});
    EXPECT_EQ(VororEngine::ScriptableObjectApi::CreateInstanceByName(ScriptRuntime::NewString("Recorder")), nullptr);
    EXPECT_EQ(VororEngine::ScriptableObjectApi::CreateInstanceByName(ScriptRuntime::NewString("Nothing")), nullptr);
    // The same capture is still open, so this counts the refusal from CreateScriptableObjectByName
    // and the one from CreateInstanceByName together. An unknown name prints a different line.
    EXPECT_EQ(console.Count("Instance of Recorder couldn't be created. The the script class needs to derive from ScriptableObject."), 2u);
    EXPECT_EQ(console.Count("Instance of Nothing couldn't be created because there is no script with that name."), 1u);
    Scripting::DestroyObjectImmediate(Scripting::GetCachedPtr(named));
}

TEST(ScriptingArgumentsTest, CopiesKeepValuesAndSurplusArgumentsAreDropped)
{
    StartScripting();
    ScriptingArguments* source = new ScriptingArguments();
    source->AddInt(42);
    source->AddFloat(1.5f);
    ScriptingArguments copy(*source);
    // The source is deleted before the copy is read: the copy's pointers must lead to its own
    // storage, and pointers copied as they were would now dangle.
    delete source;
    EXPECT_EQ(*static_cast<int32_t*>(copy.GetPointers()[0]), 42);
    EXPECT_EQ(*static_cast<float*>(copy.GetPointers()[1]), 1.5f);

    ScriptingInvocation invocation(Scripting::GetMethodByName(TestClass("Recorder"), "OnValue", 1));
    invocation.AddInt(1);
    invocation.AddInt(2);
    // OnValue takes one parameter, so the second integer is dropped: the call returns 1 and the
    // count goes from 2 to 1.
    EXPECT_EQ(invocation.AdjustToMethod(invocation.GetMethod()), 1);
    EXPECT_EQ(invocation.GetCount(), 1);

    ScriptingInvocation mismatch(Scripting::GetMethodByName(TestClass("Recorder"), "OnPing", 0));
    mismatch.AddInt(1);
    // The address of the copy serves as a recognizable non-null value and is never dereferenced.
    // With one argument for a method that takes none, nothing is invoked, so the slot must keep
    // this value and not be reset to null.
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(&copy); // must stay untouched
    EXPECT_EQ(mismatch.InvokeIfArgumentsMatch(&exception).Get(), nullptr);
    EXPECT_EQ(exception, reinterpret_cast<ScriptingExceptionPtr>(&copy));
}

TEST(ScriptingLookupTest, MethodFilterAndNestedClassNames)
{
    StartScripting();
    ScriptingClassPtr recorder = TestClass("Recorder");
    EXPECT_NE(Scripting::GetMethodByName(recorder, "StartCoroutine", -1), nullptr) << "inherited";
    // A count of -1 leaves the number of parameters open. The same inherited method disappears
    // once the search may not go up to base classes, and OnValue is filtered out below because it
    // takes a parameter.
    EXPECT_EQ(Scripting::GetMethodWithFilter(recorder, "StartCoroutine", -1, Scripting::kFilterNoBaseSearch), nullptr);
    EXPECT_EQ(Scripting::GetMethodWithFilter(recorder, "OnValue", -1, Scripting::kFilterNoParameters), nullptr);
    // A slash separates the outer class from the nested one; an unknown nested name gives null and
    // does not fall back to Waiter.
    EXPECT_NE(Scripting::FindClass("ScriptingTests.dll", "ScriptingTests", "Waiter/<Wait>c__Iterator0"), nullptr);
    EXPECT_EQ(Scripting::FindClass("ScriptingTests.dll", "ScriptingTests", "Waiter/Nothing"), nullptr);
    EXPECT_EQ(LookupMethodCached(recorder, "NoSuchMethod"), nullptr);
    EXPECT_EQ(LookupMethodCached(recorder, "OnPing"), Scripting::GetMethodByName(recorder, "OnPing", 0));
}
} // namespace
