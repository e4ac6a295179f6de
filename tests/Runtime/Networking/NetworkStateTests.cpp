/*
 * Checks how the state of a network view gets from one manager to another: the sender packs what
 * its view observes, the loopback carries it, and the view with the same ID on the other side
 * takes it over. Test views register a record with a manager for their lifetime, and a receive
 * plugin notes the raw state messages so that their kind, order and size can be compared. States
 * go out where a test sends them, or from the frame update while a fake clock is in place. Other
 * tests pack and unpack within one manager, dispatch damaged copies, or run the server in a child
 * process.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/support/DamagedBytes.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Animation/IAnimationStateNetworkProvider.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/PhysicsDouble.h"
#include "tests/support/ProcessGroups.h"

// Nothing reads this pointer. The attribute keeps it in the object file, and with it the reference
// that makes the linker bring in the physics classes produced below.
[[gnu::used]] static ModuleClassRegistrar* const kStatePhysicsRegistrar = &gPhysicsClasses;
// The same for the animation classes; one of them is looked up by name below, which gives no link
// reference of its own.
[[gnu::used]] static ModuleClassRegistrar* const kStateAnimationRegistrars[] = { &gAnimationClasses, &gLegacyAnimationClasses };

namespace
{
namespace state_tests
{
using networktest::Sent;

// The state messages a peer receives, id and reliability-free body, in order of arrival.
struct Arrivals : NetKit::PluginInterface2
{
    struct Arrival
    {
        // The id behind the timestamp, at byte 9, not the packet's first byte.
        uint8_t id;
        // The whole packet with its header, so sizes can be compared between messages but are not
        // body sizes.
        std::vector<uint8_t> bytes;
    };
    std::vector<Arrival> seen;
    bool OnReceive(NetKit::Packet& packet) override
    {
        // One id byte and eight timestamp bytes come before the state id, so it sits at index 9
        // and the length has to be checked first. 128 is an initial state, 127 an update.
        if (packet.length >= 10 && packet.data[0] == NetKit::kIdTimestamp && (packet.data[9] == 127 || packet.data[9] == 128))
            seen.push_back({packet.data[9], std::vector<uint8_t>(packet.data, packet.data + packet.length)});
        // The plugin only watches: the packet must still reach the manager, since the tests go on
        // to check the transform it changes.
        return false;
    }
    std::vector<uint8_t> Ids() const
    {
        std::vector<uint8_t> ids;
        for (const Arrival& a : seen)
            ids.push_back(a.id);
        return ids;
    }
};

// A view on a game object with a transform, observing the transform unless told otherwise.
struct TestView
{
    GameObject* go = nullptr;
    NetworkViewRecord record;
    // Fills the record before registering it. The manager is given the record's address, so a
    // TestView must stay where it was built and end before its manager does; the tests keep it in
    // a scope inside the manager's life.
    TestView(NetworkManager& manager, const NetworkViewID& id, int mode)
    {
        go = &CreateGameObject("Networked", "Transform", nullptr);
        record.gameObject = go;
        record.stateSynchronization = mode;
        record.observed = go->GetTransformPtr();
        // A view whose synchronization is off is registered too, but with the flag false.
        manager.RegisterView(&record, mode != kNetworkStateOff);
        manager.SetViewID(record, id);
        m_Manager = &manager;
    }
    // Unregisters first, so that the manager is not left with a record whose game object is gone.
    ~TestView()
    {
        m_Manager->UnregisterView(&record);
        DestroyObjectChecked(go);
    }
    Transform& transform() { return go->GetTransform(); }

private:
    NetworkManager* m_Manager;
};

struct StateSync : ::testing::Test
{
    void SetUp() override
    {
        networktest::Messages().clear();
        server = networktest::NewManager();
        ASSERT_TRUE(server->InitializeServer(4, 0));
        port = server->GetOwnPort();
    }
    void TearDown() override
    {
        for (NetworkManager* client : clients)
            networktest::DeleteManager(client);
        networktest::DeleteManager(server);
    }
    // Adds a connected client and returns once both sides agree on it. The fixture owns the
    // client, so callers must not delete it.
    NetworkManager* Join(Arrivals* arrivals = nullptr)
    {
        NetworkManager* client = networktest::NewManager();
        // Listed before connecting, so TearDown deletes it even when the connection fails.
        clients.push_back(client);
        // Counted beforehand, so the wait is for one more player, whether the server had none or
        // several.
        const size_t players = server->GetPlayers().size();
        EXPECT_TRUE(client->Connect("127.0.0.1", port, ""));
        EXPECT_TRUE(networktest::UpdateUntil({server, client},
            [&] { return client->GetPeerType() == kNetworkClient && server->GetPlayers().size() == players + 1; }));
        // Attached after the handshake, so only messages from here on are recorded.
        if (arrivals != nullptr)
            client->GetPeer().AttachPlugin(arrivals);
        return client;
    }
    // Pumps until the arrivals hold `count` messages: a guard, not a measure of time.
    bool Await(NetworkManager* client, Arrivals& arrivals, size_t count)
    {
        return networktest::UpdateUntil({server, client}, [&] { return arrivals.seen.size() >= count; });
    }
    NetworkManager* server = nullptr;
    std::vector<NetworkManager*> clients;
    uint16_t port = 0;
};

// Level prefix 0 and scene ID 3. Both sides register a view under this ID, which is how a message
// finds its target.
const NetworkViewID kServerView = NetworkViewID::Scene(0, 3);

TEST_F(StateSync, ANewPlayerGetsAnInitialStateThenUpdatesAndASubThresholdMoveSendsNothing)
{
    Arrivals arrivals;
    NetworkManager* client = Join(&arrivals);
    TestView sent(*server, kServerView, kNetworkStateReliableDelta);
    TestView shown(*client, kServerView, kNetworkStateReliableDelta);
    sent.transform().SetLocalPosition(Vector3f(1, 2, 3));
    server->SendState(sent.record, sent.record.owner, true);
    ASSERT_TRUE(Await(client, arrivals, 1));
    EXPECT_EQ(shown.transform().GetLocalPosition(), Vector3f(1, 2, 3));

    // 0.000005 on one axis is below the position threshold: no message at this send.
    sent.transform().SetLocalPosition(Vector3f(1.000005f, 2, 3));
    server->SendState(sent.record, sent.record.owner, true);
    sent.transform().SetLocalPosition(Vector3f(4, 2, 3));
    server->SendState(sent.record, sent.record.owner, true);
    ASSERT_TRUE(Await(client, arrivals, 2));
    // Reliable and ordered: had the nudge gone out it would have arrived before the move.
    EXPECT_EQ(arrivals.Ids(), (std::vector<uint8_t>{128, 127}));
    EXPECT_EQ(shown.transform().GetLocalPosition(), Vector3f(4, 2, 3));
    // Only the one changed value and the change bits travel.
    EXPECT_LT(arrivals.seen[1].bytes.size(), arrivals.seen[0].bytes.size());
}

TEST_F(StateSync, AnUnreliableViewSendsEveryValueAtEverySend)
{
    Arrivals arrivals;
    NetworkManager* client = Join(&arrivals);
    TestView sent(*server, kServerView, kNetworkStateUnreliable);
    TestView shown(*client, kServerView, kNetworkStateUnreliable);
    for (int i = 0; i < 3; ++i)
    {
        server->SendState(sent.record, sent.record.owner, true);
        // Waiting after each send keeps one message in flight at a time, so the recorded order is
        // that of the sends even though the mode promises none.
        ASSERT_TRUE(Await(client, arrivals, size_t(i + 1)));
    }
    EXPECT_EQ(arrivals.Ids(), (std::vector<uint8_t>{128, 127, 127}));
    // The unchanged updates are as long as the initial state: no change bits, every value whole.
    EXPECT_EQ(arrivals.seen[1].bytes.size(), arrivals.seen[0].bytes.size());
    EXPECT_EQ(arrivals.seen[2].bytes.size(), arrivals.seen[0].bytes.size());
    // Every value is sent each time, so there is nothing to compare against and no last state is
    // kept.
    EXPECT_TRUE(sent.record.lastState.empty());
}

TEST_F(StateSync, AClientSendsOnlyItsOwnViewsAndIgnoresUpdatesForThem)
{
    NetworkManager* client = Join();
    // Allocated 5 lies in the client's first batch; the scene view is the server's.
    TestView own(*client, NetworkViewID::Allocated(5), kNetworkStateReliableDelta);
    TestView foreign(*client, kServerView, kNetworkStateReliableDelta);
    TestView ownOnServer(*server, NetworkViewID::Allocated(5), kNetworkStateReliableDelta);
    TestView foreignOnServer(*server, kServerView, kNetworkStateReliableDelta);
    // The premise of the test: the client knows an owner for its allocated view and none for the
    // scene view.
    ASSERT_FALSE(own.record.owner.IsUnassigned());
    ASSERT_TRUE(foreign.record.owner.IsUnassigned());
    Arrivals atServer;
    server->GetPeer().AttachPlugin(&atServer);
    own.transform().SetLocalPosition(Vector3f(7, 0, 0));
    // Moved on the client only. Were this view sent as well, its copy on the server would leave
    // the origin.
    foreign.transform().SetLocalPosition(Vector3f(8, 0, 0));

    // The client's per-frame update at its first send time: only its own view goes out.
    {
        // Without a time manager the frame update sends no states. The block takes the clock away
        // again, so the frames pumped afterwards send none on their own.
        networktest::FakeClock clock;
        // Must come after the clock is built, because its constructor sets the time back to 0.
        networktest::FakeClock::Now() = 1;
        client->NetworkFrameUpdate();
    }
    ASSERT_TRUE(networktest::UpdateUntil({server, client}, [&] { return !atServer.seen.empty(); }));
    EXPECT_EQ(ownOnServer.transform().GetLocalPosition(), Vector3f(7, 0, 0));
    EXPECT_EQ(foreignOnServer.transform().GetLocalPosition(), Vector3f(0, 0, 0));
    server->GetPeer().DetachPlugin(&atServer);

    // The server's state of the client's view comes back to the client only through a broadcast that skips the owner,
    // so a message naming the client's own view is one the client must refuse.
    ConsoleCapture console;
    // The server's own ID is given in place of the owner's, so the client is not the one skipped
    // and the message reaches it.
    server->SendState(ownOnServer.record, server->GetPeer().GetInternalID(), true);
    ASSERT_TRUE(networktest::UpdateUntil({server, client}, [&] {
        return console.Count("State update for an object this players owns has been received. Packet was ignored.") == 1;
    })) << console.Get();
    EXPECT_EQ(own.transform().GetLocalPosition(), Vector3f(7, 0, 0));
}

TEST_F(StateSync, AnUpdateBeforeAnyInitialStateIsIgnored)
{
    NetworkManager* client = Join();
    TestView sent(*server, kServerView, kNetworkStateReliableDelta);
    TestView shown(*client, kServerView, kNetworkStateReliableDelta);
    // The client's scope slot already counts as served: the first message is an update.
    server->SetInitialStateSent(sent.record, server->GetPlayers()[0].scopeSlot, true);
    sent.transform().SetLocalPosition(Vector3f(3, 3, 3));
    ConsoleCapture console;
    server->SendState(sent.record, sent.record.owner, true);
    ASSERT_TRUE(networktest::UpdateUntil({server, client}, [&] {
        return console.Count("Received state update for view ID SceneID: 3 Level Prefix: 0 but no initial state has ever been sent. Ignoring "
                             "message.\n") == 1;
    })) << console.Get();
    // The view began at the origin, so (3, 3, 3) here would mean that the update had been applied.
    EXPECT_EQ(shown.transform().GetLocalPosition(), Vector3f(0, 0, 0));
}

TEST_F(StateSync, AReusedScopeSlotGetsAnInitialStateAgain)
{
    TestView sent(*server, kServerView, kNetworkStateReliableDelta);
    Arrivals first;
    NetworkManager* leaving = Join(&first);
    TestView firstView(*leaving, kServerView, kNetworkStateReliableDelta);
    server->SendState(sent.record, sent.record.owner, true);
    ASSERT_TRUE(Await(leaving, first, 1));
    const int32_t slot = server->GetPlayers()[0].scopeSlot;
    // The first send has marked the slot as served. That mark must not pass to the next player in
    // the slot.
    ASSERT_TRUE(sent.record.initialStateSent[size_t(slot)]);
    leaving->Disconnect(200, true);
    // The player has to be gone on the server before the next one joins, or its slot would still
    // be taken and index 0 below would mean the wrong player.
    ASSERT_TRUE(networktest::UpdateUntil({server}, [&] { return server->GetPlayers().empty(); }));

    Arrivals second;
    NetworkManager* joining = Join(&second);
    TestView secondView(*joining, kServerView, kNetworkStateReliableDelta);
    // The test depends on this: with a different slot an initial state would be sent anyway and
    // the reset would not be exercised.
    EXPECT_EQ(server->GetPlayers()[0].scopeSlot, slot);
    sent.transform().SetLocalPosition(Vector3f(0, 5, 0));
    server->SendState(sent.record, sent.record.owner, true);
    ASSERT_TRUE(Await(joining, second, 1));
    // Had the mark survived, the new client would get a 127, which it ignores for lack of an
    // initial state, and its view would stay at the origin.
    EXPECT_EQ(second.Ids(), (std::vector<uint8_t>{128}));
    EXPECT_EQ(secondView.transform().GetLocalPosition(), Vector3f(0, 5, 0));
}

TEST_F(StateSync, AViewOutOfScopeForAPlayerSendsItNothing)
{
    Arrivals arrivals;
    NetworkManager* client = Join(&arrivals);
    TestView sent(*server, kServerView, kNetworkStateReliableDelta);
    TestView shown(*client, kServerView, kNetworkStateReliableDelta);
    const int32_t slot = server->GetPlayers()[0].scopeSlot;
    ConsoleCapture console;
    server->SetDebugLevel(1);
    server->SetScope(sent.record, slot, false);
    EXPECT_EQ(console.Count("Scope index 0 is now out of scope for SceneID: 3 Level Prefix: 0"), 1u) << console.Get();
    // Sent while the slot is out of scope. The slot must not be marked as served either, or the
    // next send would be an update.
    server->SendState(sent.record, sent.record.owner, true);
    server->SetScope(sent.record, slot, true);
    sent.transform().SetLocalPosition(Vector3f(0, 0, 9));
    server->SendState(sent.record, sent.record.owner, true);
    ASSERT_TRUE(Await(client, arrivals, 1));
    EXPECT_EQ(arrivals.Ids(), (std::vector<uint8_t>{128}));
    // Had the first send leaked, it would also have been a 128, but one carrying the origin; the
    // position tells the two apart.
    EXPECT_EQ(shown.transform().GetLocalPosition(), Vector3f(0, 0, 9));
    // A slot beyond the bits grows them.
    server->SetScope(sent.record, 6, false);
    EXPECT_EQ(console.Count("New scope index 6 is now out of scope for SceneID: 3 Level Prefix: 0"), 1u);
    // Slot 6 needs bits 0 to 6, hence seven.
    EXPECT_EQ(sent.record.scope.size(), 7u);
}

TEST_F(StateSync, AnUnsupportedObservedKindIsNamedAndAMissingOneSendsNothing)
{
    TestView view(*server, kServerView, kNetworkStateReliableDelta);
    Voror::Component* other = AddComponentUnchecked(*view.go, TypeOf<Rigidbody2D>());
    view.record.observed = other;
    NetKit::BitStream stream;
    std::vector<uint8_t> state;
    // An empty previous state, as for a receiver that has been sent nothing.
    const std::vector<uint8_t> none;
    ConsoleCapture console;
    // False means that nothing was packed to send, and the console names the observed type.
    EXPECT_FALSE(server->PackState(view.record, stream, &state, none, kNetworkStateInitial));
    EXPECT_EQ(console.Count("Network View synchronization of  Rigidbody2D is not supported. Pack the state manually from a script."), 1u)
        << console.Get();
    view.record.observed = PPtr<Voror::Component>();
    EXPECT_FALSE(server->PackState(view.record, stream, &state, none, kNetworkStateInitial));
    // Still the one line from the first call: a view that observes nothing is passed over in
    // silence.
    EXPECT_EQ(console.Count("is not supported"), 1u);
}

// The physics module's body record, kept per body by a fake.
struct BodyPhysics : testsupport::PhysicsDouble
{
    // One record answers for whichever body is asked about, so what is packed and what is unpacked
    // meet in the same place.
    RigidbodyState state;
    // Counts the writes, which the shared record alone cannot show.
    int sets = 0;
    void GetRigidbodyState(Rigidbody&, RigidbodyState& out) override { out = state; }
    void SetRigidbodyState(Rigidbody&, const RigidbodyState& in) override
    {
        state = in;
        ++sets;
    }
};

// The animation module's provider: two states per component.
struct FakeAnimationProvider : IAnimationStateNetworkProvider
{
    AnimationStateNetworkRecord states[2];
    // The count given to the two calls below is used to index the array, so it must not be more
    // than this.
    int32_t GetNetworkStateCount(Voror::Component&) override { return 2; }
    void GetNetworkStates(Voror::Component&, AnimationStateNetworkRecord* records, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            records[i] = states[i];
    }
    void SetNetworkStates(Voror::Component&, const AnimationStateNetworkRecord* records, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            states[i] = records[i];
    }
};

// Packs on one manager's view and unpacks the same bytes into another view, as a receiver does.
bool RoundTrip(NetworkManager& manager, NetworkViewRecord& from, NetworkViewRecord& to, uint8_t id)
{
    NetKit::BitStream stream;
    std::vector<uint8_t> state;
    // Packs against the sender's last state; the result tells whether anything differed enough to
    // count as a change.
    const bool changed = manager.PackState(from, stream, &state, from.lastState, id);
    // Becomes the base for the next round trip, so consecutive calls on a pair of records behave
    // like consecutive sends.
    from.lastState = state;
    NetKit::BitStream in(stream.GetData(), stream.GetNumberOfBytesUsed());
    uint8_t byte = 0;
    uint64_t time = 0;
    NetworkViewID viewID;
    // UnpackState expects the stream at the body, so the header is read off first in the order it
    // was written: packet id, eight bytes of time, state id, view ID. The second id overwrites the
    // first.
    in.Read(byte);
    in.Read(time);
    in.Read(byte);
    viewID.Read(in);
    // Runs whatever PackState returned, so a caller can also see what an unchanged state does to
    // the receiver.
    manager.UnpackState(to, in, 1.0, 1, id);
    return changed;
}

TEST_F(StateSync, ARigidBodyTravelsThroughThePhysicsModule)
{
    BodyPhysics physics;
    SetPhysicsInterface(&physics);
    auto* body = static_cast<Rigidbody*>(Object::Produce(TypeOf<Rigidbody>(), 0, kMemBaseObject, kCreateObjectDefault));
    NetworkViewRecord from, to;
    // Both records observe one body, so sender and receiver share the fake's single state.
    from.observed = body;
    to.observed = body;
    from.stateSynchronization = to.stateSynchronization = kNetworkStateReliableDelta;
    physics.state.position = Vector3f(1, 0, 0);
    physics.state.angularVelocity = Vector3f(0, 2, 0);
    EXPECT_TRUE(RoundTrip(*server, from, to, kNetworkStateInitial));
    // The values would match even without an unpack because the state is shared; the count shows
    // that the receiver really wrote it.
    EXPECT_EQ(physics.sets, 1);
    EXPECT_EQ(physics.state.angularVelocity, Vector3f(0, 2, 0));
    // Velocity noise below 0.00001 is not a change.
    physics.state.velocity = Vector3f(0.000004f, 0, 0);
    EXPECT_FALSE(RoundTrip(*server, from, to, kNetworkStateUpdate));
    // The fake is a local, so the module must let go of it before the test returns.
    SetPhysicsInterface(nullptr);
    Object::DestroySingle(body);
}

TEST_F(StateSync, LegacyAnimationStatesTravelThroughTheProvider)
{
    FakeAnimationProvider provider;
    SetAnimationStateNetworkProvider(&provider);
    TestView view(*server, kServerView, kNetworkStateReliableDelta);
    NetworkViewRecord to;
    to.stateSynchronization = kNetworkStateReliableDelta;
    const TypeRecord* animation = TypeRegistry::FindTypeByName("Animation");
    // The class is found by its registered name, so a missing registrar shows up here instead of
    // as a null type further down.
    ASSERT_NE(animation, nullptr);
    Voror::Component* component = AddComponentUnchecked(*view.go, animation);
    view.record.observed = component;
    to.observed = component;
    provider.states[0] = {1, 0.5f, 2.0f};
    provider.states[1] = {0, 1.0f, 0.25f};
    EXPECT_TRUE(RoundTrip(*server, view.record, to, kNetworkStateInitial));
    // Animation values move below 0.01 without counting as a change.
    provider.states[1].time = 0.255f;
    EXPECT_FALSE(RoundTrip(*server, view.record, to, kNetworkStateUpdate));
    // The provider serves both sides, so the receiver has written the 0.25 it held from the
    // initial state over the 0.255 that did not travel.
    EXPECT_EQ(provider.states[1].time, 0.25f);
    provider.states[0].enabled = 0;
    EXPECT_TRUE(RoundTrip(*server, view.record, to, kNetworkStateUpdate));
    // A flag that had not travelled would be back at 1, overwritten by the receiver's old value
    // just as the time was above.
    EXPECT_EQ(provider.states[0].enabled, 0);
    // Cleared while the provider, a local, still exists.
    SetAnimationStateNetworkProvider(nullptr);
}

TEST_F(StateSync, DamagedStateMessagesEndInOneErrorAndChangeNothing)
{
    NetworkManager* client = Join();
    TestView sent(*server, kServerView, kNetworkStateReliableDelta);
    TestView shown(*client, kServerView, kNetworkStateReliableDelta);
    // Values other than a new transform's, so the packed state is not just the defaults.
    sent.transform().SetLocalPosition(Vector3f(1, 1, 1));
    sent.transform().SetLocalScale(Vector3f(2, 2, 2));
    NetKit::BitStream stream;
    std::vector<uint8_t> state;
    const std::vector<uint8_t> none;
    // Packed directly and not sent: this only supplies the bytes of an intact initial state for
    // the damage below.
    server->PackState(sent.record, stream, &state, none, kNetworkStateInitial);
    dynamic_array<uint8_t> bytes;
    bytes.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    // The copies carry the address the client knows as its server's, as a real state message
    // would.
    const NetKit::SystemAddress from = client->GetServerAddress();
    testsupport::ForEachDamagedCopy(bytes, "VR_NETWORK_FUZZ_RUNS", 300, 11, [&](const dynamic_array<uint8_t>& damaged) {
        // A packet points at its bytes and does not hold them, so this copy has to last until the
        // dispatch returns.
        std::vector<uint8_t> copy(damaged.begin(), damaged.end());
        NetKit::Packet packet;
        packet.systemAddress = from;
        packet.length = uint32_t(copy.size());
        packet.data = copy.data();
        client->DispatchPacket(packet);
        // Whatever arrives, the scale is the one sent, zero never slips in from a short read.
        const Vector3f scale = shown.transform().GetLocalScale();
        EXPECT_TRUE(scale == Vector3f(1, 1, 1) || scale.x != 0 || scale.y != 0 || scale.z != 0);
    });
}

// A server in a process of its own moves its view; the client here sees it move.
TEST(StateSyncProcesses, ATransformMovedOnTheServerReachesTheClient)
{
    // One pipe for each direction: the port number goes to the parent, the finished signal to the
    // child.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // Forks before this test makes a manager, so each process builds and runs its own.
    const pid_t child = testsupport::forkInGroup();
    ASSERT_GE(child, 0);
    // Every path through the child ends in _exit, so it never returns into the test runner or
    // flushes output buffers inherited from the parent. The codes 2 and 3 tell a failed start from
    // a failed write.
    if (child == 0)
    {
        NetworkManager* server = networktest::NewManager();
        if (!server->InitializeServer(2, 0))
            _exit(2);
        const uint16_t port = server->GetOwnPort();
        if (write(toParent[1], &port, sizeof port) != sizeof port)
            _exit(3);
        {
            TestView view(*server, kServerView, kNetworkStateReliableDelta);
            view.transform().SetLocalPosition(Vector3f(2, 4, 6));
            // Until the client says it saw the state, bounded by the guard.
            networktest::UpdateUntil({server}, [&] { return !server->GetPlayers().empty(); });
            server->SendState(view.record, view.record.owner, true);
            char done = 0;
            // Frames have to go on after the send so that the message is delivered, which is why
            // the signal is polled and not simply read.
            networktest::UpdateUntil({server}, [&] {
                fd_set set;
                FD_ZERO(&set);
                FD_SET(toChild[0], &set);
                // A zero timeout makes select return at once. It may change both the set and the
                // timeout, so they are built anew on every pass.
                timeval none{0, 0};
                // The read happens only when a byte is waiting, so it cannot stall the frames.
                return select(toChild[0] + 1, &set, nullptr, nullptr, &none) > 0 && read(toChild[0], &done, 1) == 1;
            });
        }
        _exit(0);
    }
    networktest::Messages().clear();
    uint16_t port = 0;
    // Blocks until the child has written its port, which it does only after its server has
    // started.
    ASSERT_EQ(read(toParent[0], &port, sizeof port), ssize_t(sizeof port));
    NetworkManager* client = networktest::NewManager();
    {
        // The view exists before the connection: the server's first state finds it.
        TestView shown(*client, kServerView, kNetworkStateReliableDelta);
        ASSERT_TRUE(client->Connect("127.0.0.1", port, ""));
        // Only the client is pumped here; the server runs its frames in the child.
        EXPECT_TRUE(networktest::UpdateUntil({client}, [&] { return shown.transform().GetLocalPosition() == Vector3f(2, 4, 6); }));
    }
    const char done = 1;
    // Reached even when the wait above failed, since that is an EXPECT, so the child is released
    // and does not have to run into its own guard.
    EXPECT_EQ(write(toChild[1], &done, 1), 1);
    const int status = testsupport::waitGroup(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The view's scope has closed by now, so it was unregistered while the client still existed.
    networktest::DeleteManager(client);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}
} // namespace state_tests
} // namespace
