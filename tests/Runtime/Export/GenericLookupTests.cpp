// The generic lookups and the editor connection over live engine objects.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/PlayerConnectionScripts.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EnginePlayerConnection.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using VororEngine::ComponentGenerics;
using VororEngine::GameObjectGenerics;

// The listeners report here because they are created by the runtime and the tests hold no pointer
// to them. ConnectionTest clears both vectors in its setup; a test that sends several messages
// also clears them in between.
std::vector<std::string> g_Heard;
// Kept as bare pointers to compare identity, showing whether two listeners were handed the same
// argument object.
std::vector<ScriptRuntime::Object*> g_Arguments;

// Listeners of the connection's events.
struct ConnectionListener : ScriptRuntime::Object
{
    // Tells the listeners apart in the log: tag 2 hearing player 4 writes "2 player 4".
    int32_t tag;
    void OnPlayer(int32_t playerId) { g_Heard.push_back(std::to_string(tag) + " player " + std::to_string(playerId)); }
    void OnMessage(VororEngine::MessageEventArgs* args)
    {
        g_Arguments.push_back(args);
        // Writes tag, player and byte count, so "1 message 7 3" is listener 1 hearing three bytes
        // from player 7. A message without data has a null array, which counts as length 0 here.
        g_Heard.push_back(std::to_string(tag) + " message " + std::to_string(args->playerId) + " " +
                          std::to_string(ScriptRuntime::GetArrayLength(args->data)));
    }
};

void DefineConnectionTests(ScriptRuntime::ModuleBuilder& m)
{
    // OnMessage takes a type from the engine assembly, so this module has to refer to it.
    m.Reference("VororEngine.dll");
    m.DefineClass<ConnectionListener>("ConnectionTests", "Listener")
        .Field("tag", &ConnectionListener::tag)
        .Method<&ConnectionListener::OnPlayer>("OnPlayer", {"playerId"})
        .Method<&ConnectionListener::OnMessage>("OnMessage", {"args"});
}

ScriptRuntime::Class* EngineClass(const char* nameSpace, const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), nameSpace, name);
}

// Gives each test a fresh tree of live objects: a root with an active child at index 0 and an
// inactive one at index 1. The counts expected in the tests follow from that shape.
class GenericLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bindings have to be running before the tree is built and before engine classes can
        // be looked up.
        StartLiveBindings();
        m_Tree.Build();
        m_Transform = EngineClass("VororEngine", "Transform");
    }
    void TearDown() override { m_Tree.Destroy(); }
    // Returns the script object of a native one and makes it on first use, so repeated calls for
    // the same object give the same wrapper.
    VororEngine::GameObject* Script(GameObject& go) { return static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&go).Get()); }

    LiveTree m_Tree;
    ScriptRuntime::Class* m_Transform = nullptr;
};

// Runs the static player connection, which outlives a single test. Setup therefore destroys a
// leftover instance and empties the logs, and the first call to Events() then makes a new
// connection.
class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        ScriptRuntime::RegisterModule("ConnectionTests.dll", &DefineConnectionTests);
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "ConnectionTests.dll");
        ASSERT_NE(m_Tests, nullptr);
        g_Heard.clear();
        g_Arguments.clear();
        // Every test starts from a fresh connection object.
        if (VororEngine::ObjectIsAlive(VororEngine::PlayerConnection::s_Instance))
            VororEngine::Object::DestroyImmediate(VororEngine::PlayerConnection::s_Instance);
    }
    // Builds a one-argument engine action over the given type and binds it to a new tagged
    // listener. The argument class has to match the parameter of the named method: Int32 for
    // OnPlayer, MessageEventArgs for OnMessage.
    ScriptRuntime::DelegateObject* Action(ScriptRuntime::Class* argument, int32_t tag, const char* method)
    {
        auto* l = static_cast<ConnectionListener*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "ConnectionTests", "Listener")));
        l->tag = tag;
        ScriptRuntime::Class* action = ScriptRuntime::GetGenericInstance(EngineClass("VororEngine.Events", "VororAction`1"), &argument, 1);
        return ScriptRuntime::NewDelegate(action, l, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(l), method, 1));
    }
    VororEngine::MessageTypeSubscribers* Subscriber(const char* id, int32_t tag)
    {
        auto* s = static_cast<VororEngine::MessageTypeSubscribers*>(
            ScriptRuntime::NewObject(EngineClass(VororEngine::kPlayerConnectionNamespace, "MessageTypeSubscribers")));
        // Has to run before the callback is used: allocating the object is not enough, and
        // Construct is what prepares messageCallback for AddListener.
        s->Construct();
        s->m_messageTypeId = ScriptRuntime::NewString(id);
        s->messageCallback->AddListener(Action(EngineClass(VororEngine::kPlayerConnectionNamespace, "MessageEventArgs"), tag, "OnMessage"));
        return s;
    }
    // Goes through get_instance, so it creates the connection when none is alive. Ask again after
    // a destroy instead of holding on to the returned pointer, which belongs to one instance.
    VororEngine::PlayerEditorConnectionEvents* Events() { return VororEngine::PlayerConnection::get_instance()->m_PlayerEditorConnectionEvents; }

    ScriptRuntime::Image* m_Tests = nullptr;
};

// The ID the message tests send. The other ID they use is well formed too and differs, so it tests
// the matching and not the parsing.
const char kId[] = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
} // namespace

TEST_F(GenericLookups, GetComponentWritesTheFoundComponentOrNull)
{
    VororEngine::GameObject* root = Script(*m_Tree.root);
    ScriptRuntime::Object* type = ScriptRuntime::SystemTypeFromClass(m_Transform);
    VororEngine::Component* found = GameObjectGenerics::GetComponent(root, m_Transform);
    ASSERT_NE(found, nullptr);
    // The typed lookup and the one that takes a System.Type object have to return the very same
    // wrapper.
    EXPECT_EQ(found, root->GetComponent(type));
    // Asking a component looks on its own game object, so the transform finds itself.
    EXPECT_EQ(ComponentGenerics::GetComponent(found, m_Transform), found);
    EXPECT_EQ(GameObjectGenerics::GetComponent(root, TestClass("Recorder")), nullptr) << "a type the object does not have";
    EXPECT_EQ(ComponentGenerics::GetComponent(found, TestClass("Recorder")), nullptr);

    VororEngine::GameObject* gone = Script(*m_Tree.children[0]);
    // Fetched while the object is still alive, because after the destroy below this lookup raises.
    VororEngine::Component* goneTransform = GameObjectGenerics::GetComponent(gone, m_Transform);
    DestroyObjectChecked(m_Tree.children[0]);
    // A destroyed object gives an exception with an empty message, while a null receiver gives the
    // runtime's standard text. The two paths fail at different places, and the strings keep them
    // apart.
    EXPECT_EQ(RaisedBy([&] { GameObjectGenerics::GetComponent(gone, m_Transform); }), "System.NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { ComponentGenerics::GetComponent(goneTransform, m_Transform); }), "System.NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { GameObjectGenerics::GetComponent(nullptr, m_Transform); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
}

TEST_F(GenericLookups, ArrayAndListFormsKeepTheirInactiveRules)
{
    VororEngine::GameObject* root = Script(*m_Tree.root);
    VororEngine::GameObject* asleep = Script(*m_Tree.children[1]);
    ScriptRuntime::Class* typedArray = ScriptRuntime::GetArrayClass(m_Transform, 1);

    ScriptRuntime::Array* own = GameObjectGenerics::GetComponents(asleep, m_Transform);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(own), 1) << "an inactive object's own components";
    // The result is a real Transform array, not an array of the base component type, so script
    // code can use it as one.
    EXPECT_EQ(ScriptRuntime::GetObjectClass(own), typedArray);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(GameObjectGenerics::GetComponentsInChildren(root, m_Transform)), 2) << "the inactive child stays out";
    // With the flag the count goes from 2, the root and its active child, to 3 with the inactive
    // child.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(GameObjectGenerics::GetComponentsInChildren(root, m_Transform, true)), 3);
    // The walk starts at the object itself, so the inactive child and the root make 2.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(GameObjectGenerics::GetComponentsInParent(asleep, m_Transform, true)), 2);
    // The search begins at the root itself, so its own transform comes back before those of the
    // children.
    EXPECT_EQ(GameObjectGenerics::GetComponentInChildren(root, m_Transform), GameObjectGenerics::GetComponent(root, m_Transform));

    VororEngine::Component* child = GameObjectGenerics::GetComponent(Script(*m_Tree.children[0]), m_Transform);
    // No flag is needed here, since both the child and the root are active.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(ComponentGenerics::GetComponentsInParent(child, m_Transform)), 2);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(ComponentGenerics::GetComponents(child, m_Transform)), 1);
    EXPECT_EQ(ComponentGenerics::GetComponentInParent(child, m_Transform), child);

    ScriptRuntime::ListObject* list = ScriptRuntime::NewList(m_Transform);
    // The list forms follow the same rules as the array forms: 3 with inactive objects included,
    // and 2 without the flag further down.
    GameObjectGenerics::GetComponentsInChildren(root, m_Transform, true, list);
    EXPECT_EQ(ScriptRuntime::ListCount(list), 3);
    // Emptied by hand between the calls, so that each count stands for one lookup alone.
    ScriptRuntime::ListClear(list);
    ComponentGenerics::GetComponentsInChildren(GameObjectGenerics::GetComponent(root, m_Transform), m_Transform, list);
    EXPECT_EQ(ScriptRuntime::ListCount(list), 2);
    ScriptRuntime::ListClear(list);
    ComponentGenerics::GetComponents(child, m_Transform, list);
    EXPECT_EQ(ScriptRuntime::ListCount(list), 1);
}

TEST_F(GenericLookups, GetOrAddComponentAddsOnlyWhenNoneIsAlive)
{
    VororEngine::GameObject* root = Script(*m_Tree.root);
    ScriptRuntime::Class* recorder = TestClass("Recorder");
    VororEngine::Component* added = VororEngine::GetOrAddComponent(root, recorder);
    ASSERT_NE(added, nullptr);
    // A second call returns the component that is already there instead of adding another.
    EXPECT_EQ(VororEngine::GetOrAddComponent(root, recorder), added);
    // Destroys the native component behind the wrapper. The script object still exists, so a plain
    // null check would take it for a usable component; the next call has to test whether it is
    // alive.
    DestroyObjectChecked(static_cast<Object*>(VororEngine::CachedPtrOf(added)));
    VororEngine::Component* again = VororEngine::GetOrAddComponent(root, recorder);
    ASSERT_NE(again, nullptr);
    // The old wrapper is not revived: the new component comes with a script object of its own.
    EXPECT_NE(again, added);
    EXPECT_TRUE(VororEngine::ObjectIsAlive(again));
}

TEST_F(GenericLookups, FindAndCreateByTypeConvertToT)
{
    EXPECT_EQ(VororEngine::ObjectApi::FindObjectOfTypeGeneric(EngineClass("VororEngine.Video", "VideoPlayer")), nullptr) << "nothing loaded";
    ScriptRuntime::Array* none = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(EngineClass("VororEngine.Video", "VideoPlayer"));
    // The plural form answers with a length of 0 where the singular one gives null.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(none), 0);

    ScriptRuntime::Class* connection = EngineClass(VororEngine::kPlayerConnectionNamespace, "PlayerConnection");
    // Created by class and not through get_instance, to show that the generic call returns an
    // object of exactly the requested type.
    VororEngine::ScriptableObject* made = VororEngine::ScriptableObjectApi::CreateInstanceGeneric(connection);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(made), connection);
    // The events object is set up by the constructor, so a bare allocation would leave this null.
    EXPECT_NE(static_cast<VororEngine::PlayerConnection*>(made)->m_PlayerEditorConnectionEvents, nullptr) << "its constructor ran";
    // The object belongs to no tree that the fixture destroys, so the test removes it itself.
    VororEngine::Object::DestroyImmediate(made);
}

TEST_F(GenericLookups, InstancesAndResourcesComeBackAsT)
{
    VororEngine::GameObject* root = Script(*m_Tree.root);
    ScriptRuntime::Class* gameObject = EngineClass("VororEngine", "GameObject");
    VororEngine::Object* copy = VororEngine::ObjectGenerics::Instantiate(root, gameObject);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, root);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(copy), gameObject);
    VororEngine::Object::DestroyImmediate(copy);
    // Null is refused as a bad argument before the type is considered.
    EXPECT_EQ(RaisedBy([&] { VororEngine::ObjectGenerics::Instantiate(nullptr, gameObject); }),
              "System.ArgumentException: The object to instantiate is null.");
    // Here the source is valid and the conversion to the requested type fails. The message names
    // the actual class first and the requested one second.
    EXPECT_EQ(RaisedBy([&] { VororEngine::ObjectGenerics::Instantiate(root, m_Transform); }),
              "System.InvalidCastException: Unable to cast object of type 'VororEngine.GameObject' to type 'VororEngine.Transform'.");

    ScriptRuntime::String* missing = ScriptRuntime::NewString("no/such/resource");
    EXPECT_EQ(VororEngine::ResourcesGenerics::Load(missing, m_Transform), nullptr);
    // The request is filled in by hand, with no loading operation behind it. Its path and type are
    // all that get_asset has to work with, and a missing resource has to give null, not an
    // exception.
    auto* request = static_cast<VororEngine::ResourceRequest*>(ScriptRuntime::NewObject(EngineClass("VororEngine", "ResourceRequest")));
    request->m_Path = missing;
    request->m_Type = ScriptRuntime::SystemTypeFromClass(m_Transform);
    EXPECT_EQ(request->get_asset(), nullptr) << "the loader finds nothing";
}

TEST_F(ConnectionTest, TheInstanceIsHiddenAndMadeAgainAfterADestroy)
{
    VororEngine::PlayerConnection* first = VororEngine::PlayerConnection::get_instance();
    ASSERT_NE(first, nullptr);
    // As long as the instance is alive, asking again returns it.
    EXPECT_EQ(VororEngine::PlayerConnection::get_instance(), first);
    EXPECT_EQ(EngineCall::Object_get_hideFlags(first), 61);

    // Listener 1 is attached to the first instance and must never be heard: its subscription has
    // to disappear along with that instance.
    Events()->connectionEvent->AddListener(Action(ScriptRuntime::FindCorlibClass("System", "Int32"), 1, "OnPlayer"));
    VororEngine::Object::DestroyImmediate(first);
    // Arrives while no live instance exists, so the callback itself has to make one.
    VororEngine::PlayerConnection::ConnectedCallbackInternal(3);
    // Read from the static field on purpose. Calling get_instance here would create an instance
    // and hide a callback that failed to.
    VororEngine::PlayerConnection* second = VororEngine::PlayerConnection::s_Instance;
    EXPECT_NE(second, first);
    EXPECT_TRUE(VororEngine::ObjectIsAlive(second));
    EXPECT_EQ(EngineCall::Object_get_hideFlags(second), 61);
    EXPECT_TRUE(g_Heard.empty()) << "the new instance starts with empty subscriber lists";

    // Listeners 2 and 3 sit on different events, so the log shows both which event fired and for
    // which player: connecting 4 reaches 2, and disconnecting 5 reaches 3.
    Events()->connectionEvent->AddListener(Action(ScriptRuntime::FindCorlibClass("System", "Int32"), 2, "OnPlayer"));
    Events()->disconnectionEvent->AddListener(Action(ScriptRuntime::FindCorlibClass("System", "Int32"), 3, "OnPlayer"));
    VororEngine::PlayerConnection::ConnectedCallbackInternal(4);
    VororEngine::PlayerConnection::DisconnectedCallback(5);
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"2 player 4", "3 player 5"}));
}

TEST_F(ConnectionTest, MessagesReachTheSubscribersOfTheirIdWithOneArgumentObject)
{
    // This is the live list of the connection, so subscribers added to it take part in the next
    // message.
    ScriptRuntime::ListObject* subscribers = Events()->messageTypeSubscribers;
    // The foreign ID stands between the two matching ones. The expected log of 1 and then 2 shows
    // that tag 9 is skipped, that the search goes on after the first match, and that the order of
    // the list is kept.
    for (auto [id, tag] : {std::pair{kId, 1}, std::pair{"ffffffff-0000-0000-0000-000000000000", 9}, std::pair{kId, 2}})
    {
        VororEngine::MessageTypeSubscribers* s = Subscriber(id, tag);
        // The list call takes the address of the element, here the address of the pointer itself.
        ScriptRuntime::ListAdd(subscribers, &s);
    }
    const uint8_t bytes[] = {1, 2, 3};
    const struct
    {
        const void* data;
        uint64_t size;
        std::vector<std::string> heard;
    } cases[] = {
        {nullptr, 0, {"1 message 7 0", "2 message 7 0"}},
        {bytes, 3, {"1 message 7 3", "2 message 7 3"}},
    };
    for (const auto& c : cases)
    {
        // Each case compares the whole log, so what the case before left there has to go.
        g_Heard.clear();
        g_Arguments.clear();
        // The callback takes a non-const pointer, hence the cast. The bytes are copied into a
        // script array, which is compared with the source below.
        VororEngine::PlayerConnection::MessageCallbackInternal(const_cast<void*>(c.data), c.size, 7, ScriptRuntime::NewString(kId));
        EXPECT_EQ(g_Heard, c.heard);
        ASSERT_EQ(g_Arguments.size(), 2u);
        EXPECT_EQ(g_Arguments[0], g_Arguments[1]) << "one MessageEventArgs for all";
        auto* args = static_cast<VororEngine::MessageEventArgs*>(g_Arguments[0]);
        if (c.size == 0)
        {
            // An empty message leaves the data null and does not create an array of length 0, so a
            // listener has to allow for null.
            EXPECT_EQ(args->data, nullptr);
        }
        else
        {
            ASSERT_EQ(ScriptRuntime::GetArrayLength(args->data), 3);
            // Checks the content as well, since the log holds no more than the length.
            EXPECT_EQ(std::memcmp(ScriptRuntime::ArrayData(args->data), bytes, 3), 0);
        }
    }
}

TEST_F(ConnectionTest, AMessageNobodySubscribedToIsOneErrorNamingTheId)
{
    // The list is not empty: a subscriber with another ID is present, so the error has to come
    // from finding no match for this one.
    VororEngine::MessageTypeSubscribers* other = Subscriber("ffffffff-0000-0000-0000-000000000000", 1);
    ScriptRuntime::ListAdd(Events()->messageTypeSubscribers, &other);
    ConsoleCapture capture;
    VororEngine::PlayerConnection::MessageCallbackInternal(nullptr, 0, 1, ScriptRuntime::NewString(kId));
    // The count of exactly one rules out a report for each subscriber that did not match.
    EXPECT_EQ(capture.Count("No actions found for messageId: " + std::string(kId)), 1u) << capture.Get();
    EXPECT_TRUE(g_Heard.empty());
}

// A damaged message from the tool: refused with a script exception, logged at the native edge.
TEST_F(ConnectionTest, OversizedMessagesAndBadIdsAreRefusedBeforeAnyCopy)
{
    VororEngine::MessageTypeSubscribers* s = Subscriber(kId, 1);
    // A valid subscriber for the same ID, so that a message wrongly let through would show up in
    // g_Heard.
    ScriptRuntime::ListAdd(Events()->messageTypeSubscribers, &s);
    // The data pointer is null: a copy would crash.
    for (uint64_t size : {uint64_t(1) << 63, ~uint64_t(0)})
        EXPECT_EQ(RaisedBy([&] { VororEngine::PlayerConnection::MessageCallbackInternal(nullptr, size, 1, ScriptRuntime::NewString(kId)); }),
                  "System.OverflowException: Arithmetic operation resulted in an overflow.");
    // The size is fine here, so it is the ID alone that gets the message refused.
    EXPECT_EQ(RaisedBy([&] { VororEngine::PlayerConnection::MessageCallbackInternal(nullptr, 0, 1, ScriptRuntime::NewString("not a guid")); }),
              "System.FormatException: Unrecognized Guid format.");

    // Created after the direct calls above, so the counts cover just the messages sent through the
    // native entry.
    ConsoleCapture capture;
    // The native entry takes the ID as a plain C string and lets no exception out to its caller:
    // each refusal ends as a line in the log.
    Scripting::PlayerConnectionMessage(nullptr, 0, 1, "not a guid");
    Scripting::PlayerConnectionMessage(nullptr, uint64_t(1) << 63, 1, kId);
    // A null ID is treated like an unreadable one and raises the same format error.
    Scripting::PlayerConnectionMessage(nullptr, 0, 1, nullptr);
    // Two of the three messages have a bad ID: the unreadable one and the null one. The third has
    // a good ID and an impossible size, which is the single overflow counted below.
    EXPECT_EQ(capture.Count("FormatException: Unrecognized Guid format."), 2u) << capture.Get();
    EXPECT_EQ(capture.Count("OverflowException: Arithmetic operation resulted in an overflow."), 1u) << capture.Get();
    EXPECT_TRUE(g_Heard.empty());
    Scripting::PlayerConnectionMessage(nullptr, 0, 4, kId);
    // The earlier refusals leave the connection working. Listener 1 hears player 4 with 0 bytes,
    // and the comparison with the whole log shows that this was the one delivery.
    EXPECT_EQ(g_Heard, std::vector<std::string>{"1 message 4 0"}) << "the edge delivers good messages";
}
