/*
 * Checks how view identifiers are handed out over a hierarchy of game objects and how a server
 * treats instantiation calls it cannot carry out. The first test registers views by hand and calls
 * AssignViewIDs directly. The second builds the call's bytes, gives the manager a connected client
 * as the caller, and spoils one thing per case. Both read the outcome from the manager's state or
 * the captured console, and take their objects out of the manager before those are destroyed.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace instantiate_tests
{
// Builds the object without the usual creation helpers, so it starts with a Transform as its one
// component. Without a parent it stays a root.
GameObject* NewGameObject(Transform* parent = nullptr)
{
    auto* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->Reset();
    auto* transform = static_cast<Transform*>(AddComponentUnchecked(*go, TypeOf<Transform>()));
    if (parent != nullptr)
        transform->SetParent(parent);
    return go;
}

struct Views : ::testing::Test
{
    void SetUp() override { manager = networktest::NewManager(); }
    void TearDown() override { networktest::DeleteManager(manager); }
    NetworkManager* manager = nullptr;
};

TEST_F(Views, ThreeViewsAndTwoIdentifiersGiveTheMismatchAndTheThirdKeepsItsIdentifier)
{
    GameObject* root = NewGameObject();
    GameObject* child = NewGameObject(root->GetTransformPtr());
    GameObject* grandchild = NewGameObject(child->GetTransformPtr());
    NetworkViewRecord views[3];
    // Registered in an order that differs from the hierarchy's, so identifiers given out in order
    // of registration would fail the checks below.
    GameObject* owners[3] = {grandchild, root, child};
    for (int i = 0; i < 3; ++i)
    {
        views[i].gameObject = owners[i];
        views[i].viewID = NetworkViewID::Allocated(uint32_t(90 + i));
        manager->RegisterView(&views[i], true);
    }
    // Depth first from the root: the root's view, the child's, then the grandchild's.
    const NetworkViewID ids[] = {NetworkViewID::Allocated(1), NetworkViewID::Allocated(2)};
    // Goes in as the number of identifiers available and comes back as what is left: 2 for three
    // views gives -1, so a negative result means too few.
    int32_t count = 2;
    manager->AssignViewIDs(*root, ids, count);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(views[1].viewID, NetworkViewID::Allocated(1));
    EXPECT_EQ(views[2].viewID, NetworkViewID::Allocated(2));
    // The identifiers ran out before the grandchild, so it keeps the 90 it was registered with.
    EXPECT_EQ(views[0].viewID, NetworkViewID::Allocated(90));

    // Set again because the call before changed it. Starting at the child there are two views for
    // two identifiers, which leaves 0.
    count = 2;
    manager->AssignViewIDs(*child, ids, count);
    EXPECT_EQ(count, 0);
    // The views are locals of this test, so the manager has to forget them before they go out of
    // scope.
    for (NetworkViewRecord& view : views)
        manager->UnregisterView(&view);
    DestroyObjectChecked(root);
}

// An instantiation call as a sender writes it.
NetKit::BitStream InstantiateCall(const VororGUID& guid, uint8_t component, int32_t count)
{
    NetKit::BitStream data;
    data.Write(int32_t(0));
    for (uint32_t word : guid.data)
        data.Write(word);
    data.Write(component);
    for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        data.Write(value);
    // The count is written ahead of the identifiers, so cutting the end off later leaves it
    // promising more than follows.
    data.Write(count);
    for (int32_t i = 0; i < count; ++i)
        NetworkViewID::Allocated(uint32_t(100 + i)).Write(data);
    return data;
}

TEST_F(Views, InstantiationRefusesUnknownAssetsOutOfBoundsComponentsAndDamagedCounts)
{
    ASSERT_TRUE(manager->InitializeServer(2, 0));
    GameObject* prefab = NewGameObject();
    // Brings the count to two components, so index 254 is well out of bounds. Index 255 is not
    // treated as out of bounds: the third case uses it and gets as far as the identifiers.
    AddComponentUnchecked(*prefab, TypeOf<Transform>());
    ASSERT_EQ(prefab->GetComponentCount(), 2);
    NetworkManager::PrefabEntry entry;
    entry.guid.data[0] = 7;
    entry.prefab = prefab;
    manager->m_AssetToPrefab.push_back(entry);

    // The caller is a player of this server, so its group is accepted.
    NetworkManager* client = networktest::NewManager();
    ASSERT_TRUE(client->Connect("127.0.0.1", manager->GetOwnPort(), ""));
    ASSERT_TRUE(networktest::UpdateUntil({manager, client}, [&] { return client->GetPeerType() == kNetworkClient; }));
    const NetKit::SystemAddress sender = manager->GetPlayers().front().address;

    VororGUID unknown;
    unknown.data[0] = 8;
    // Each case gets one check further than the one before: the asset is unknown, then the
    // component index is wrong, then the list of identifiers is incomplete.
    const struct
    {
        VororGUID guid;
        uint8_t component;
        int32_t count;
        bool cut;
        const char* error;
    } cases[] = {
        {unknown, 255, 0, false, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"},
        {entry.guid, 254, 0, false, "Network.Instantiate component index is out of bounds."},
        {entry.guid, 255, 3, true, "Network.Instantiate received a damaged call."},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        NetKit::BitStream data = InstantiateCall(c.guid, c.component, c.count);
        std::vector<uint8_t> bytes(data.GetData(), data.GetData() + data.GetNumberOfBytesUsed());
        // Takes two bytes from the last of the three identifiers while the count still says 3.
        if (c.cut)
            bytes.resize(bytes.size() - 2);
        NetKit::RemoteCallParameters call;
        call.input = bytes.data();
        // A cut call has to state its shortened length; otherwise the reader would be told of bits
        // beyond the bytes left.
        call.numberOfBitsOfData = uint32_t(c.cut ? bytes.size() * 8 : data.GetNumberOfBitsUsed());
        call.sender = sender;
        manager->NetworkInstantiate(call);
        EXPECT_EQ(console.Count(c.error), 1u) << c.error << "\n" << console.Get();
        // All three errors begin with this text, so a count of one shows that no second error
        // followed the expected one.
        EXPECT_EQ(console.Count("Network.Instantiate"), 1u) << console.Get();
        // Relayed with mode 6: buffered on the server whatever became of it.
    }
    EXPECT_EQ(manager->GetBufferedCalls().size(), 3u);
    networktest::DeleteManager(client);
    manager->m_AssetToPrefab.clear();
    DestroyObjectChecked(prefab);
}
} // namespace instantiate_tests
} // namespace
