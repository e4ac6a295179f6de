/*
 * Checks how arriving network data reaches script methods: remote calls with typed arguments,
 * state serialisation, and the notice scripts get when an object is instantiated over the network.
 * The script classes are C++ structs registered as a module, and their methods append a line of
 * text to one shared list. The fixture starts scripting with that module, attaches a Receiver to a
 * game object and empties the list. Tests then write a bit stream by hand or let a manager pack
 * one, feed it in, and compare the list as a whole, which checks content, order and number of
 * calls together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Networking/NetworkCallInvoker.h"
#include "scripts/engine/EngineWeb.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace invoker_tests
{
// Shared by all the script classes below; SetUp empties it, so a test sees its own calls.
std::vector<std::string> g_Calls;

// "NetworkCallTests.dll": a component whose methods note what arrives.
struct Receiver : VororEngine::ScriptBehaviour
{
    // std::to_string prints six decimals, which is why a ratio of 0.5 is expected as "0.500000".
    void Take(bool flag, int32_t number, float ratio, ScriptRuntime::String* text)
    {
        g_Calls.push_back(std::string(flag ? "true " : "false ") + std::to_string(number) + " " + std::to_string(ratio) + " " +
                          ScriptRuntime::StringToUtf8(text));
    }
    // The elements are read as raw int32 values, which holds because the parameter is declared as
    // System.Int32[] at registration.
    void TakeInts(ScriptRuntime::Array* values)
    {
        std::string text = "ints";
        const auto* data = static_cast<const int32_t*>(ScriptRuntime::ArrayData(values));
        for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(values); ++i)
            text += " " + std::to_string(data[i]);
        g_Calls.push_back(text);
    }
    // Registered to be refused: a double is no kind that an arriving call can fill, so no entry
    // should come from here.
    void TakeDouble(double value) { g_Calls.push_back("double " + std::to_string(value)); }
};

// Serialises its own state: a count, a speed and a spot, and notes the message info.
struct StateWriter : VororEngine::ScriptBehaviour
{
    int32_t count;
    float speed;
    VororEngine::Vector3 spot;
    // One method serves both directions. Serialize takes addresses, so it takes the fields when
    // writing and overwrites them when reading. The order of the three calls is the layout of the
    // stream and has to be the same on both sides.
    void OnSerializeNetworkView(VororEngine::BitStream* stream, VororEngine::NetworkMessageInfo info)
    {
        stream->Serialize(&count);
        // The second argument is the smallest change that counts: with 0.5, going from 3.0 to 3.25
        // is no change.
        stream->Serialize(&speed, 0.5f);
        stream->Serialize(&spot, 0.0f);
        g_Calls.push_back(std::string(stream->get_isReading() ? "read " : "write ") + std::to_string(info.sender.index) + " " +
                          std::to_string(info.timestamp));
    }
};

// Notes the network instantiation it arrived by, under its game object's name.
struct Spawned : VororEngine::ScriptBehaviour
{
    void OnNetworkInstantiate(VororEngine::NetworkMessageInfo info)
    {
        g_Calls.push_back(ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(this)) + " " + std::to_string(info.sender.index) + " " +
                          std::to_string(info.timestamp));
    }
};

void DefineNetworkCallTests(ScriptRuntime::ModuleBuilder& m)
{
    // The classes' parent, ScriptBehaviour, comes from this module.
    m.Reference("VororEngine.dll");
    // The element type of TakeInts' array has to be named separately, because a plain Array
    // pointer in the C++ signature does not tell it.
    m.DefineClass<Receiver>("NetworkCallTests", "Receiver")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&Receiver::Take>("Take", {"flag", "number", "ratio", "text"})
        .Method<&Receiver::TakeInts>("TakeInts", {"values"}).ParamType(0, "System.Int32[]")
        .Method<&Receiver::TakeDouble>("TakeDouble", {"value"});
    m.DefineClass<StateWriter>("NetworkCallTests", "StateWriter")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("count", &StateWriter::count)
        .Field("speed", &StateWriter::speed)
        .Field("spot", &StateWriter::spot)
        .Method<&StateWriter::OnSerializeNetworkView>("OnSerializeNetworkView", {"stream", "info"});
    m.DefineClass<Spawned>("NetworkCallTests", "Spawned")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&Spawned::OnNetworkInstantiate>("OnNetworkInstantiate", {"info"});
}

// Holds one Receiver on its own game object. A failed assertion in SetUp keeps the test body from
// running, so tests can use klass and component without checking them.
struct Invoker : ::testing::Test
{
    void SetUp() override
    {
        StartScriptingWith([] { ScriptRuntime::RegisterModule("NetworkCallTests.dll", &DefineNetworkCallTests); },
            {"VororEngine.dll", "NetworkCallTests.dll"});
        go = &CreateGameObjectWithHideFlags("Receiver", true, 0, "Transform", nullptr);
        klass = Scripting::FindClass("NetworkCallTests.dll", "NetworkCallTests", "Receiver");
        ASSERT_NE(klass, nullptr);
        component = Scripting::AddScriptComponent(*go, klass);
        ASSERT_NE(component, nullptr);
        g_Calls.clear();
    }
    void TearDown() override { DestroyObjectChecked(go); }
    // The method is looked up by name and number of parameters, so params must match the
    // registered signature.
    bool Invoke(const char* method, int params, NetKit::BitStream& data)
    {
        return InvokeArrivingCall(*component, ScriptRuntime::FindMethod(klass, method, params), data, 1, 1500, NetworkViewID());
    }
    GameObject* go = nullptr;
    ScriptingClassPtr klass = nullptr;
    ScriptBehaviour* component = nullptr;
};

TEST_F(Invoker, ArgumentsArriveInTheirOrderAndKinds)
{
    NetKit::BitStream data;
    data.Write(true);
    data.Write(int32_t(-7));
    data.Write(0.5f);
    data.WriteCompressedString("hello");
    ASSERT_TRUE(Invoke("Take", 4, data));
    // An array is sent as its count followed by the raw bytes of its elements.
    NetKit::BitStream ints;
    ints.Write(int32_t(3));
    for (int32_t v : {5, 6, 7})
        ints.WriteBytes(&v, sizeof v);
    ASSERT_TRUE(Invoke("TakeInts", 1, ints));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"true -7 0.500000 hello", "ints 5 6 7"}));
}

TEST_F(Invoker, UnmatchedParametersAreLoggedWithTheMethodAndClass)
{
    // Each case fails for its own reason. TakeDouble gets all eight bytes it could want, so its
    // type is what is refused. Take has one byte for four arguments. TakeInts announces
    // 2,147,483,647 elements with one byte behind the count.
    const struct
    {
        const char* method;
        int params;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"TakeDouble", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"Take", 4, {0x80}},                         // cut short
        {"TakeInts", 1, {0x7f, 0xff, 0xff, 0xff, 1}}, // a count beyond the bits left
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        NetKit::BitStream data(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(Invoke(c.method, c.params, data)) << c.method;
        EXPECT_EQ(console.Count(std::string("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '") +
                                c.method + "' of 'Receiver'."),
            1u)
            << console.Get();
    }
    // A refused call must not run at all, not even with the arguments that could be read.
    EXPECT_TRUE(g_Calls.empty());
}
TEST_F(Invoker, AScriptSerialisesItsStateThroughTheBoundPacker)
{
    ScriptingClassPtr writerClass = Scripting::FindClass("NetworkCallTests.dll", "NetworkCallTests", "StateWriter");
    ASSERT_NE(writerClass, nullptr);
    GameObject* senderGo = &CreateGameObjectWithHideFlags("Sender", true, 0, "Transform", nullptr);
    GameObject* receiverGo = &CreateGameObjectWithHideFlags("Receiver", true, 0, "Transform", nullptr);
    ScriptBehaviour* sender = Scripting::AddScriptComponent(*senderGo, writerClass);
    ScriptBehaviour* receiver = Scripting::AddScriptComponent(*receiverGo, writerClass);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    // The instance is the C++ struct itself; the detour over void* is needed to cast from the
    // unrelated type that Get() returns. It lets the test set and read the fields directly.
    auto* written = static_cast<StateWriter*>(static_cast<void*>(sender->GetInstance().Get()));
    auto* read = static_cast<StateWriter*>(static_cast<void*>(receiver->GetInstance().Get()));
    written->count = 12;
    written->speed = 3.0f;
    written->spot = VororEngine::Vector3{1, 2, 3};
    NetworkManager* manager = networktest::NewManager();
    NetworkViewRecord from, to;
    from.observed = sender;
    to.observed = receiver;
    from.stateSynchronization = to.stateSynchronization = kNetworkStateReliableDelta;
    // An empty previous state leaves nothing to compare with, so the first pack counts as a
    // change.
    const std::vector<uint8_t> none;
    NetKit::BitStream stream;
    std::vector<uint8_t> state;
    EXPECT_TRUE(manager->PackState(from, stream, &state, none, kNetworkStateInitial));
    NetKit::BitStream in(stream.GetData(), stream.GetNumberOfBytesUsed());
    // Skips the 80 bits ahead of the view's identifier: a one-byte id, a 64-bit time and another
    // one-byte id. The identifier is then read to bring the stream to the start of the script's
    // own data.
    in.IgnoreBits(8 + 64 + 8);
    NetworkViewID id;
    id.Read(in);
    manager->UnpackState(to, in, 2.5, 1, kNetworkStateInitial);
    EXPECT_EQ(read->count, 12);
    EXPECT_EQ(read->speed, 3.0f);
    EXPECT_EQ(read->spot.z, 3.0f);
    // Writing has no sender, so its info holds -1 for both player and time. Reading gets the
    // values handed to UnpackState, 1 and 2.5.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"write -1 -1.000000", "read 1 2.500000"}));
    // A speed within its half-unit threshold is not a change; its stream goes unbound after the call.
    written->speed = 3.25f;
    // The packed bytes become the baseline of the next pack. They are copied, because state is
    // passed again below as the output.
    from.lastState = state;
    // 3.25 differs from the packed 3.0 by 0.25, under the 0.5 threshold, and the other fields are
    // unchanged, so there is nothing to send.
    EXPECT_FALSE(manager->PackState(from, stream, &state, from.lastState, kNetworkStateUpdate));
    networktest::DeleteManager(manager);
    DestroyObjectChecked(senderGo);
    DestroyObjectChecked(receiverGo);
}
// The copy's script components hear of it in the order its views take their
// identifiers (the game object, then its children depth first), with the
// sender and the call's time; a component without its script is reported.
TEST_F(Invoker, NetworkInstantiationTellsEveryScriptOfTheCopy)
{
    ScriptingClassPtr spawned = Scripting::FindClass("NetworkCallTests.dll", "NetworkCallTests", "Spawned");
    ASSERT_NE(spawned, nullptr);
    GameObject* prefab = &CreateGameObjectWithHideFlags("Spawn", true, 0, "Transform", nullptr);
    GameObject* child = &CreateGameObjectWithHideFlags("Child", true, 0, "Transform", nullptr);
    child->GetTransformPtr()->SetParent(prefab->GetTransformPtr());
    // Root and child both get the script, so the list can show the order in which they are told.
    for (GameObject* go : {prefab, child})
        ASSERT_NE(Scripting::AddScriptComponent(*go, spawned), nullptr);
    ASSERT_NE(AddComponent(*child, TypeOf<ScriptBehaviour>()), nullptr); // its script is missing

    NetworkManager* server = networktest::NewManager();
    NetworkManager* client = networktest::NewManager();
    // A real connection is made so that the server has a player whose address can serve as the
    // caller's.
    ASSERT_TRUE(server->InitializeServer(2, 0));
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetOwnPort(), ""));
    ASSERT_TRUE(networktest::UpdateUntil({server, client}, [&] { return client->GetPeerType() == kNetworkClient; }));
    NetworkManager::PrefabEntry entry;
    entry.guid.data[0] = 7;
    entry.prefab = prefab;
    server->m_AssetToPrefab.push_back(entry);

    NetKit::BitStream data;
    // The layout is a 32-bit integer, the four words of the asset's GUID, a component index, three
    // position and four rotation values, and the number of view identifiers, here none.
    data.Write(int32_t(0));
    for (uint32_t word : entry.guid.data)
        data.Write(word);
    data.Write(uint8_t(255));
    for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        data.Write(value);
    data.Write(int32_t(0));
    NetKit::RemoteCallParameters call;
    // The call points into the stream's memory, so data must stay alive and unchanged until
    // NetworkInstantiate returns.
    call.input = data.GetData();
    call.numberOfBitsOfData = uint32_t(data.GetNumberOfBitsUsed());
    call.sender = server->GetPlayers().front().address;
    // Milliseconds: scripts see 2500 as 2.5 seconds.
    call.remoteTimestamp = 2500;
    const int32_t senderIndex = server->GetPlayers().front().playerIndex;
    g_Calls.clear();
    ConsoleCapture console;
    server->NetworkInstantiate(call);
    const std::string at = " " + std::to_string(senderIndex) + " 2.500000";
    // The root is told before its child, and the clone suffix is added to the root's name alone.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"Spawn(Clone)" + at, "Child" + at}));
    EXPECT_EQ(console.Count("Network instantiated object, Child, has a missing script component attached"), 1u) << console.Get();

    networktest::DeleteManager(client);
    // The entry holds a plain pointer to the prefab, so it is dropped while the prefab still
    // exists.
    server->m_AssetToPrefab.clear();
    networktest::DeleteManager(server);
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* o : objects)
        if (std::string(static_cast<GameObject*>(o)->GetName()) == "Spawn(Clone)")
            DestroyObjectChecked(static_cast<GameObject*>(o));
    DestroyObjectChecked(prefab);
}
} // namespace invoker_tests
} // namespace
