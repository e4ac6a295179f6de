/*
 * Drives the script-facing calls for objects, game objects, components, coroutines, behaviours,
 * time and path lookup against live engine objects. Each test starts with one game object holding
 * a Transform and with the script object bound to it; a call made on one side is usually checked
 * on the other. A test that destroys the game object must also null the fixture's pointer, because
 * TearDown destroys whatever it still points to. Failures reach a script in two ways, and the
 * tests keep them apart: exceptions are read as text through RaisedBy or InvokeByName, console
 * messages through ConsoleCapture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Misc/GameManager.h"
#include "scripts/engine/EngineMath.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "scripts/engine/EngineObjects.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class ObjectBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        m_GameObject = &CreateGameObject("crate", "Transform", nullptr);
        m_Script = Scripting::GetOrCreateScriptObject(m_GameObject).Get();
        ASSERT_NE(m_Script, nullptr);
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectChecked(m_GameObject);
    }

    // Ends the engine object early but keeps m_Script, which is then a script object with no
    // engine object behind it. Nulling the pointer stops TearDown from destroying it a second
    // time.
    void Destroy()
    {
        DestroyObjectChecked(m_GameObject);
        m_GameObject = nullptr;
    }

    GameObject* m_GameObject = nullptr;
    ScriptRuntime::Object* m_Script = nullptr;
};
} // namespace

TEST_F(ObjectBindings, CallsOnADestroyedObjectRaiseAndItComparesEqualToNull)
{
    // Taken before Destroy, since m_GameObject can no longer be asked afterwards, and used again
    // below to show that the id has gone out of use.
    const int32_t id = m_GameObject->GetInstanceID();
    EXPECT_EQ(VororEngine::ObjectGetInstanceID(m_Script), id) << "read from engine memory at the reported offset";
    EXPECT_TRUE(EngineCall::Object_DoesObjectWithInstanceIDExist(id));
    Destroy();

    // The lambdas capture by reference and run after Destroy, so each call gets a script object
    // whose engine side is gone. The expected text ends after the colon and space because the
    // exception carries no message.
    const std::function<void()> calls[] = {
        [&] { EngineCall::Object_get_name(m_Script); },
        [&] { EngineCall::Object_set_name(m_Script, ScriptRuntime::NewString("x")); },
        [&] { EngineCall::Object_get_hideFlags(m_Script); },
        [&] { EngineCall::GameObject_get_layer(m_Script); },
        [&] { EngineCall::GameObject_SetActive(m_Script, true); },
        [&] { EngineCall::GameObject_get_transform(m_Script); },
        [&] { EngineCall::GameObject_CompareTag(m_Script, ScriptRuntime::NewString("Untagged")); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(RaisedBy(call), "System.NullReferenceException: ");
    EXPECT_EQ(RaisedBy([] { EngineCall::Object_get_name(nullptr); }), "System.NullReferenceException: ");

    // Unlike the calls above, these accept a dead object and answer as they would for null. The id
    // reads as 0, and 0 itself must not count as an existing id, or a dead object could look
    // alive.
    EXPECT_TRUE(VororEngine::CompareBaseObjects(m_Script, nullptr));
    EXPECT_FALSE(VororEngine::ObjectIsAlive(m_Script));
    EXPECT_EQ(VororEngine::ObjectGetInstanceID(m_Script), 0);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::Object_ToString(m_Script)), "null");
    EXPECT_FALSE(EngineCall::Object_DoesObjectWithInstanceIDExist(id));
    EXPECT_FALSE(EngineCall::Object_DoesObjectWithInstanceIDExist(0));
}

TEST_F(ObjectBindings, NamesFlagsAndText)
{
    auto text = [](ScriptRuntime::String* s) { return ScriptRuntime::StringToUtf8(s); };
    EXPECT_EQ(text(EngineCall::Object_get_name(m_Script)), "crate");
    EngineCall::Object_set_name(m_Script, ScriptRuntime::NewString("barrel"));
    EXPECT_STREQ(m_GameObject->GetName(), "barrel");
    EngineCall::Object_set_name(m_Script, nullptr);
    EXPECT_STREQ(m_GameObject->GetName(), "") << "a null string arrives as an empty one";
    EngineCall::Object_set_name(m_Script, ScriptRuntime::NewString("barrel"));
    // The text is the name followed by the full class name in brackets. A null self is allowed
    // here and gives "null", whereas Object_get_name raises on it.
    EXPECT_EQ(text(EngineCall::Object_ToString(m_Script)), "barrel (VororEngine.GameObject)");
    EXPECT_EQ(text(EngineCall::Object_ToString(nullptr)), "null");

    EngineCall::Object_set_hideFlags(m_Script, 5);
    EXPECT_EQ(EngineCall::Object_get_hideFlags(m_Script), 5);
    // Script code reads the instance id straight from engine memory at this offset, so a change to
    // the engine object's layout that moves the id shows up here.
    EXPECT_EQ(EngineCall::Object_GetOffsetOfInstanceIDInCPlusPlusObject(), 8);
    EngineCall::Object_EnsureRunningOnMainThread();
}

TEST_F(ObjectBindings, LayersActivationAndTransform)
{
    EngineCall::GameObject_set_layer(m_Script, 5);
    EXPECT_EQ(EngineCall::GameObject_get_layer(m_Script), 5);
    // The two values lie just outside either end of 0 to 31. The setter logs and returns without
    // raising, and the layer set before, 5, stays.
    for (int32_t bad : {32, -1})
    {
        ConsoleCapture capture;
        EngineCall::GameObject_set_layer(m_Script, bad);
        EXPECT_NE(capture.Get().find("A game object can only be in one layer. The layer needs to be in the range [0...31]"), std::string::npos);
        EXPECT_EQ(EngineCall::GameObject_get_layer(m_Script), 5);
    }

    EXPECT_TRUE(EngineCall::GameObject_get_activeSelf(m_Script));
    EngineCall::GameObject_SetActive(m_Script, false);
    // The object has no parent here, so its own switch decides both answers; the effect of a
    // parent is tested with the behaviours further down.
    EXPECT_FALSE(EngineCall::GameObject_get_activeSelf(m_Script));
    EXPECT_FALSE(EngineCall::GameObject_get_activeInHierarchy(m_Script));
    EngineCall::GameObject_SetActive(m_Script, true);
    EXPECT_TRUE(EngineCall::GameObject_get_activeInHierarchy(m_Script));

    ScriptRuntime::Object* transform = EngineCall::GameObject_get_transform(m_Script);
    ASSERT_NE(transform, nullptr);
    // The Transform is the one component CreateGameObject was asked for, so it sits at index 0.
    EXPECT_EQ(VororEngine::CachedPtrOf(transform), &m_GameObject->GetComponentAtIndex(0));
    EXPECT_EQ(EngineCall::GameObject_get_transform(m_Script), transform) << "one script object per engine object";
}

TEST_F(ObjectBindings, TagsRaiseInCompareButOnlyLogInTheSetter)
{
    auto s = [](const char* t) { return ScriptRuntime::NewString(t); };
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::GameObject_get_tag(m_Script)), "Untagged");
    EngineCall::GameObject_set_tag(m_Script, s("Player"));
    EXPECT_TRUE(EngineCall::GameObject_CompareTag(m_Script, s("Player")));
    // "Finish" is a defined tag that the object does not carry, so the answer is a plain false. An
    // undefined name raises instead, and a null one raises a different exception class.
    EXPECT_FALSE(EngineCall::GameObject_CompareTag(m_Script, s("Finish")));

    EXPECT_EQ(RaisedBy([&] { EngineCall::GameObject_CompareTag(m_Script, s("Nonsense")); }), "VororEngine.VororException: Tag: Nonsense is not defined.");
    EXPECT_EQ(RaisedBy([&] { EngineCall::GameObject_CompareTag(m_Script, nullptr); }), "System.NullReferenceException: Tag: tag name is null.");
    {
        ConsoleCapture capture;
        // The setter reports the same two mistakes with the same texts as CompareTag, but in the
        // console, so both calls return normally and "Player" survives them.
        EngineCall::GameObject_set_tag(m_Script, s("Nonsense"));
        EngineCall::GameObject_set_tag(m_Script, nullptr);
        EXPECT_NE(capture.Get().find("Tag: Nonsense is not defined."), std::string::npos);
        EXPECT_NE(capture.Get().find("Tag: tag name is null."), std::string::npos);
    }
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::GameObject_get_tag(m_Script)), "Player") << "unchanged";

    // Setting the tag by number goes past the check by name that the script setter makes. No name
    // belongs to 12345, so reading the tag back as text has to raise.
    m_GameObject->SetTag(12345);
    EXPECT_EQ(RaisedBy([&] { EngineCall::GameObject_get_tag(m_Script); }), "VororEngine.VororException: GameObject has undefined tag!");
}

TEST_F(ObjectBindings, ConstructingAGameObjectFromScriptCode)
{
    ScriptRuntime::Object* fresh = ScriptRuntime::NewObject(Scripting::FindClass("VororEngine.dll", "VororEngine", "GameObject"));
    // This call makes the engine object and ties it to the script object passed in. A null name
    // gives the default name here, unlike Object_set_name, which turns null into an empty name.
    EngineCall::GameObject_Internal_CreateGameObject(fresh, nullptr);
    auto* go = static_cast<GameObject*>(VororEngine::CachedPtrOf(fresh));
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "New Game Object");
    EXPECT_STREQ(go->GetComponentAtIndex(0).GetClassName(), "Transform");
    // The new engine object must answer with the very script object it was created for, not with a
    // second wrapper.
    EXPECT_EQ(Scripting::GetOrCreateScriptObject(go).Get(), fresh);
    DestroyObjectChecked(go);
}

namespace
{
// Runs a script method by name through the runtime, as compiled script code reaches it.
std::string InvokeByName(ScriptRuntime::Object* self, const char* name, std::vector<void*> args, ScriptRuntime::Object** result = nullptr)
{
    // The lookup uses the name and the number of arguments and nothing else, so overloads with
    // equal counts cannot be told apart here. Reference arguments go into args as the object
    // pointers themselves.
    ScriptRuntime::Class* klass = Scripting::FindClass("VororEngine.dll", "VororEngine", "GameObject");
    const ScriptRuntime::Method* method = ScriptRuntime::FindMethod(klass, name, int(args.size()));
    if (method == nullptr)
        return "no method";
    ScriptRuntime::ExceptionObject* exception = nullptr;
    ScriptRuntime::Object* returned = ScriptRuntime::Invoke(method, self, args.data(), &exception);
    if (result != nullptr)
        *result = returned;
    // An empty string means success. When no method is found the function has already returned,
    // and *result keeps its old value; after an exception *result has been written.
    return exception ? ScriptRuntime::DescribeException(exception) : "";
}

std::vector<std::string> ComponentClassNames(GameObject& go)
{
    std::vector<std::string> names;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Object& c = go.GetComponentAtIndex(i);
        // A script component is listed by the class of its script object, such as Recorder, and
        // any other by its engine class, such as Transform. This lets the tests compare contents
        // and order in one step.
        names.push_back(c.IsScriptComponent() ? ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(Scripting::GetOrCreateScriptObject(&c).Get()))
                                              : c.GetClassName());
    }
    return names;
}
} // namespace

TEST_F(ObjectBindings, AddComponentFromScriptCodeReachesTheAddRules)
{
    ScriptRuntime::Object* recorderType = ScriptRuntime::SystemTypeFromClass(TestClass("Recorder"));
    ScriptRuntime::Object* transformType = ScriptRuntime::SystemTypeFromClass(Scripting::FindClass("VororEngine.dll", "VororEngine", "Transform"));

    ScriptRuntime::Object* added = nullptr;
    ASSERT_EQ(InvokeByName(m_Script, "AddComponent", {recorderType}, &added), "");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(ScriptRuntime::IsInstance(added, TestClass("Recorder")));
    EXPECT_EQ(Scripting::GetOrCreateScriptObject(&m_GameObject->GetComponentAtIndex(1)).Get(), added);

    // A refused add gives null and the rule's text, never an exception.
    {
        ConsoleCapture capture;
        // Starts out non-null, so the null check below proves that the refused call really
        // returned null and did not just leave the variable alone.
        ScriptRuntime::Object* refused = added;
        EXPECT_EQ(InvokeByName(m_Script, "AddComponent", {transformType}, &refused), "");
        EXPECT_EQ(refused, nullptr);
        EXPECT_NE(capture.Get().find("such a component is already added to the game object!"), std::string::npos) << capture.Get();
    }
    {
        ConsoleCapture capture;
        EXPECT_EQ(static_cast<VororEngine::GameObject*>(m_Script)->AddComponent(nullptr), nullptr);
        EXPECT_NE(capture.Get().find("AddComponent asking for invalid type"), std::string::npos);
    }

    // The generic form: the class of T, the result typed as T.
    auto* script = static_cast<VororEngine::GameObject*>(m_Script);
    VororEngine::Component* typed = script->AddComponentGeneric(TestClass("Waiter"));
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(ScriptRuntime::IsInstance(typed, TestClass("Waiter")));
    // The two refused adds left nothing behind: the list holds the Transform and the two
    // successful adds in the order they were made.
    EXPECT_EQ((std::vector<std::string>{"Transform", "Recorder", "Waiter"}), ComponentClassNames(*m_GameObject));

    Destroy();
    // A bad type is logged, but a destroyed game object raises, even with a type that was accepted
    // earlier.
    EXPECT_EQ(RaisedBy([&] { script->AddComponent(recorderType); }), "System.NullReferenceException: ");
}

TEST_F(ObjectBindings, GameObjectConstructorsAddTheListedComponentsInOrder)
{
    ScriptRuntime::Class* gameObjectClass = Scripting::FindClass("VororEngine.dll", "VororEngine", "GameObject");
    ScriptRuntime::Array* types = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Type"), 2);
    // Waiter comes before Recorder, the reverse of the order in the test above, so the result has
    // to follow the array.
    ScriptRuntime::ArraySetRef(types, 0, ScriptRuntime::SystemTypeFromClass(TestClass("Waiter")));
    ScriptRuntime::ArraySetRef(types, 1, ScriptRuntime::SystemTypeFromClass(TestClass("Recorder")));

    ScriptRuntime::Object* fresh = ScriptRuntime::NewObject(gameObjectClass);
    ASSERT_EQ(InvokeByName(fresh, ".ctor", {ScriptRuntime::NewString("built"), types}), "");
    auto* go = static_cast<GameObject*>(VororEngine::CachedPtrOf(fresh));
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "built");
    EXPECT_EQ((std::vector<std::string>{"Transform", "Waiter", "Recorder"}), ComponentClassNames(*go));
    DestroyObjectChecked(go);

    // A null list raises after the game object exists.
    ScriptRuntime::Object* partial = ScriptRuntime::NewObject(gameObjectClass);
    // rfind with position 0 is a prefix test: it gives 0 just when the text starts with the
    // exception's name, whatever message follows.
    EXPECT_EQ(InvokeByName(partial, ".ctor", {ScriptRuntime::NewString("partial"), nullptr}).rfind("System.NullReferenceException: ", 0), 0u);
    auto* made = static_cast<GameObject*>(VororEngine::CachedPtrOf(partial));
    ASSERT_NE(made, nullptr);
    // The count of 1 is the Transform, added before the null list was reached. The half-built game
    // object is still live, so it has to be destroyed here like the others.
    EXPECT_EQ(made->GetComponentCount(), 1);
    DestroyObjectChecked(made);

    ScriptRuntime::Object* plain = ScriptRuntime::NewObject(gameObjectClass);
    ASSERT_EQ(InvokeByName(plain, ".ctor", {}), "");
    auto* unnamed = static_cast<GameObject*>(VororEngine::CachedPtrOf(plain));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->GetName(), "New Game Object");
    DestroyObjectChecked(unnamed);
}

TEST_F(ObjectBindings, CoroutinesStartedFromTheApiRun)
{
    ScriptBehaviour* behaviour = Scripting::AddScriptComponent(*m_GameObject, TestClass("Waiter"));
    ASSERT_NE(behaviour, nullptr);
    auto* waiter = static_cast<TestScripts::Waiter*>(behaviour->GetInstance().Get());
    VororEngine::Coroutine* routine = waiter->StartCoroutine(waiter->Loop());
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(waiter->loopSteps, 1) << "the first step runs inside the start call";
    // Each frame runs one more step: 1 from the start call plus 2 frames makes 3. The frame after
    // StopCoroutine must leave the count at 3.
    FakePlayer::Get().Frame(0.02);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(waiter->loopSteps, 3);
    waiter->StopCoroutine(routine);
    FakePlayer::Get().Frame(0.02);
    EXPECT_EQ(waiter->loopSteps, 3);
}

// Active and enabled: the behaviour's own flag and its game object's place in
// an active hierarchy, a parent's switch included.
TEST_F(ObjectBindings, ABehaviourIsActiveAndEnabledOnlyWithBothFlagsAndKeepsItsLayoutFlag)
{
    GameObject& parent = CreateGameObject("shelf", "Transform", nullptr);
    m_GameObject->QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
    ScriptBehaviour* behaviour = Scripting::AddScriptComponent(*m_GameObject, TestClass("Waiter"));
    ASSERT_NE(behaviour, nullptr);
    auto* script = static_cast<VororEngine::Behaviour*>(behaviour->GetInstance().Get());
    // One flag is switched off at a time, then all three. The fourth case has the behaviour and
    // its own object on and fails through the parent alone. A failure prints the flags as digits,
    // for example 110 for that case.
    const struct
    {
        bool enabled, selfActive, parentActive, expected;
    } cases[] = {
        {true, true, true, true}, {false, true, true, false}, {true, false, true, false}, {true, true, false, false}, {false, false, false, false},
    };
    for (const auto& c : cases)
    {
        script->set_enabled(c.enabled);
        m_GameObject->SetActive(c.selfActive);
        parent.SetActive(c.parentActive);
        EXPECT_EQ(script->get_isActiveAndEnabled(), c.expected) << c.enabled << c.selfActive << c.parentActive;
    }
    parent.SetActive(true);
    // The immediate-mode GUI's layout flag goes both ways.
    auto* scriptBehaviour = static_cast<VororEngine::ScriptBehaviour*>(script);
    EXPECT_TRUE(scriptBehaviour->get_useGUILayout());
    scriptBehaviour->set_useGUILayout(false);
    EXPECT_FALSE(behaviour->GetUseGUILayout());
    EXPECT_FALSE(scriptBehaviour->get_useGUILayout());
    // The crate hangs under the shelf and is destroyed with it, so the fixture's pointer is
    // dropped to keep TearDown from destroying it again.
    DestroyObjectChecked(&parent);
    m_GameObject = nullptr;
}

TEST_F(ObjectBindings, TimeReadsTheActiveRecordAndGuardsTheScale)
{
    Object* manager = Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerInTable(kTimeManagerIndex, manager);
    TimeManager& time = GetTimeManager();
    // The clock values differ from each other, so a getter that read the wrong field would be
    // caught. 12.5, 0.25 and 30 are exact in a float; 12.48 is not, which is why it is compared
    // with float(12.48).
    time.m_ActiveClock.m_ClockTime = 12.5;
    time.m_ActiveClock.m_DeltaTime = 0.25f;
    time.m_ActiveClock.m_UnscaledTime = 30.0;
    time.m_FixedClock.m_ClockTime = 12.48;
    time.m_FrameCounter = 42;
    EXPECT_EQ(EngineCall::Time_get_time(), 12.5f);
    EXPECT_EQ(EngineCall::Time_get_deltaTime(), 0.25f);
    EXPECT_EQ(EngineCall::Time_get_unscaledTime(), 30.0f);
    EXPECT_EQ(EngineCall::Time_get_fixedTime(), float(12.48));
    EXPECT_EQ(EngineCall::Time_get_frameCount(), 42);

    // SmoothDamp without a step length takes the frame's delta time.
    float v1 = 0, v2 = 0;
    // Each call has its own velocity variable, so the first cannot change the start of the second.
    // The 0.25 passed explicitly equals the delta time set above.
    EXPECT_EQ(VororEngine::Mathf::SmoothDamp(0, 10, v1, 0.3f), VororEngine::Mathf::SmoothDamp(0, 10, v2, 0.3f, INFINITY, 0.25f));

    EngineCall::Time_set_timeScale(100.0f);
    EXPECT_EQ(EngineCall::Time_get_timeScale(), 100.0f);
    // The limit 100 itself was accepted just before. NaN fails every ordered comparison, so a
    // check that merely looked for values below 0 or above 100 would let it through. Each refusal
    // keeps the old scale.
    for (float bad : {100.5f, -0.1f, NAN})
    {
        ConsoleCapture capture;
        EngineCall::Time_set_timeScale(bad);
        EXPECT_NE(capture.Get().find("Time.timeScale is out of range. Needs to be between 0 and 100."), std::string::npos) << bad;
        EXPECT_EQ(EngineCall::Time_get_timeScale(), 100.0f);
    }
    // The slot is emptied before the manager is destroyed, so the last getter finds no manager
    // instead of a dead one.
    SetManagerInTable(kTimeManagerIndex, nullptr);
    DestroyObjectChecked(manager);
    EXPECT_EQ(EngineCall::Time_get_deltaTime(), 0.0f) << "no time manager: zero, not a crash";
}

TEST_F(ObjectBindings, FindByPathFromScriptCode)
{
    // The child needs no cleanup of its own: it is destroyed together with the crate in TearDown.
    GameObject& child = CreateGameObject("lid", "Transform", nullptr);
    child.GetTransform().SetParent(&m_GameObject->GetTransform());
    // A leading slash ties the path to a root object, so "/crate" is found while "/lid" is not,
    // because the lid sits under the crate. An empty path and a null one both find nothing and do
    // not raise.
    const struct
    {
        const char* path;
        GameObject* expected;
    } kCases[] = { { "crate", m_GameObject }, { "crate/lid", &child }, { "/crate", m_GameObject }, { "/lid", nullptr }, { "", nullptr },
        { "nowhere", nullptr } };
    for (const auto& c : kCases)
    {
        ScriptRuntime::Object* found = EngineCall::GameObject_Find(ScriptRuntime::NewString(c.path));
        EXPECT_EQ(found, c.expected ? Scripting::GetOrCreateScriptObject(c.expected).Get() : nullptr) << c.path;
    }
    EXPECT_EQ(EngineCall::GameObject_Find(nullptr), nullptr);
}
