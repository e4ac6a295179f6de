// The network manager's remote calls: relaying by mode, the buffer for late
// joiners with its removal, and the engine's own procedures for view-ID
// batches, instantiation and destruction.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/Cloning/CloneObject.h"
#include "Runtime/Networking/NetworkCallInvoker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

#include <algorithm>
#include <iterator>

using NetKit::BitStream;
using NetKit::SystemAddress;

namespace
{
constexpr int kCallPriority = 1;
constexpr uint8_t kCallChannel = 0;

// Rebuilds a call's arguments as a stream whose length is exact to the bit, so that a relayed or
// buffered call keeps the length it arrived with. For 37 bits the input spans (37 + 7) / 8 = 5
// bytes, the loop moves one 32-bit word and the last 5 bits follow on their own.
BitStream CallData(const NetKit::RemoteCallParameters& call)
{
    // The stream's used bits are the call's, not the bytes' padding.
    BitStream exact;
    BitStream copy(call.input, (call.numberOfBitsOfData + 7) / 8);
    uint32_t bits = call.numberOfBitsOfData;
    while (bits >= 32)
    {
        uint32_t word = 0;
        copy.Read(word);
        exact.Write(word);
        bits -= 32;
    }
    uint32_t rest = 0;
    if (bits != 0 && copy.ReadBits(rest, int(bits)))
        exact.WriteBits(rest, int(bits));
    return exact;
}
} // namespace

// The low two bits of the mode choose who else gets the call and the bit worth 4 asks for
// buffering, so mode 6 does both. Only the server acts on it; other peers just log.
void NetworkManager::RelayCall(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group, uint32_t timestamp,
    const SystemAddress& sender, const BitStream& data)
{
    LogNetworkDetail(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str());
    if (GetPeerType() != kNetworkServer)
        return;
    // Audiences 1 and 2 are treated alike here: both go to the other players and leave out the
    // sender. 0 and 3 forward nothing.
    if ((mode & 3) == 1 || (mode & 3) == 2)
        SendCallToOthers(name, data, kCallPriority, sender, timestamp, group);
    // Buffering does not depend on the audience, so mode 4 stores the call without sending it to
    // anyone now.
    if (mode & 4)
        BufferCall(name, FindPlayerIndex(sender), viewID, group, data);
}

// Sends one call to each connected player except the excluded address, provided the player's send
// mask has the group's bit set. A failed send is logged and the loop goes on, so one player cannot
// hold back the others.
void NetworkManager::SendCallToOthers(const char* name, const BitStream& data, int priority, const SystemAddress& excluded,
    uint32_t timestamp, int32_t group)
{
    for (const NetworkPlayerEntry& entry : GetPlayers())
    {
        // Group numbers wrap at 32: group 33 tests bit 1, the same as group 1. The mask is made
        // unsigned before the shift so that no sign bit is dragged in.
        if (entry.address == excluded || entry.disconnected || !((uint32_t(entry.sendGroups) >> (group & 31)) & 1u))
            continue;
        if (!SendCallTo(entry, name, data, priority, timestamp))
            LogNetworkError(nullptr, entry.relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name);
    }
}

// A directly connected player gets an ordinary remote call. For a relayed one the call is written
// out as a packet by hand and goes to the proxy, with the player's address in front.
bool NetworkManager::SendCallTo(const NetworkPlayerEntry& entry, const char* name, const BitStream& data, int priority, uint32_t timestamp)
{
    if (!entry.relayed)
        return GetPeer().RemoteCall(name, &data, priority, NetKit::kReliableOrdered, kCallChannel, entry.address, false, &timestamp);
    BitStream relay;
    // The header has to come first in the stream; the packet is appended behind it.
    WriteRelayHeader(relay, entry.address);
    NetKit::WriteRemoteCallPacket(relay, name, &data, &timestamp);
    return GetPeer().Send(relay, priority, NetKit::kReliableOrdered, kCallChannel, m_ProxyAddress, false);
}

// Keeps the call for players who join later. The argument bits are written into the entry's own
// stream, so the entry does not lean on the caller's data. New entries go to the end, which keeps
// the order in which the calls came.
void NetworkManager::BufferCall(const char* name, int32_t player, const NetworkViewID& viewID, int32_t group, const BitStream& data)
{
    BufferedRemoteCall call;
    call.name = name;
    call.playerIndex = player;
    call.viewID = viewID;
    call.group = group;
    call.data.WriteStream(data);
    m_RPCBuffer.push_back(std::move(call));
    LogNetworkInfo(nullptr, "Added RPC '%s' to buffer.", name);
}

// Replays the buffer to one player, oldest entry first. All the calls carry the time of this
// replay, because an entry holds no time of its own. The player's group mask is not consulted
// here, unlike in SendCallToOthers.
void NetworkManager::SendBufferedCalls(const NetworkPlayerEntry& player)
{
    const uint32_t timestamp = NetKit::GetTimeMS();
    for (const BufferedRemoteCall& call : m_RPCBuffer)
        if (!SendCallTo(player, call.name.c_str(), call.data, kCallPriority, timestamp))
            LogNetworkError(nullptr, player.relayed ? "Couldn't send buffered RPCs to proxied client" : "Couldn't send buffered RPCs to client");
}

// Drops the buffered calls that match all three filters at once. Player -1 stands for any player
// and a none view ID for any view, while the groups are always taken from the mask. Player 3 with
// a none view ID and a mask of all ones therefore removes everything buffered for player 3. A
// client only passes the request on to the server.
void NetworkManager::RemoveBufferedCalls(int32_t player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (GetPeerType() == kNetworkClient)
    {
        // m_Stream is a scratch stream shared with the state code, so it is emptied before the
        // message is built. The order of the fields below is the message's format.
        m_Stream.Reset();
        m_Stream.Write(uint8_t(kNetworkRemoveRPCs));
        m_Stream.Write(player);
        viewID.Write(m_Stream);
        m_Stream.Write(groupMask);
        if (SendToServer(m_Stream))
            LogNetworkInfo(nullptr, "Sent remove RPCs player command to server");
        else
            LogNetworkError(nullptr, "Failed to send remove RPCs command to network");
        // A client's own m_RPCBuffer is left as it is, whether or not the command could be sent.
        return;
    }
    int removed = 0;
    // The loop header does not advance: erase already yields the next entry, and stepping again
    // would skip it. Only the branch that keeps an entry increments.
    for (auto call = m_RPCBuffer.begin(); call != m_RPCBuffer.end();)
    {
        // A mask of 6 has bits 1 and 2 set, so it selects groups 1 and 2.
        const bool inGroup = (groupMask >> (call->group & 31)) & 1u;
        const bool ofView = viewID.IsNone() || call->viewID == viewID;
        const bool ofPlayer = player == -1 || call->playerIndex == player;
        if (!(inGroup && ofView && ofPlayer))
        {
            ++call;
            continue;
        }
        // Logged before the erase, since the entry is gone and its iterator invalid afterwards.
        LogNetworkInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", call->name.c_str(),
            call->viewID.ToString().c_str(), call->playerIndex, call->group);
        call = m_RPCBuffer.erase(call);
        ++removed;
    }
    LogNetworkInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}

// Server side of the view ID supply: allocates a batch in the name of the calling player and sends
// its number back to that address. A caller who is not in the player list gets no batch and no
// reply.
void NetworkManager::RequestViewIDBatch(const NetKit::RemoteCallParameters& call)
{
    const int32_t player = FindPlayerIndex(call.sender);
    if (player == -1)
    {
        LogNetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int32_t batch = m_NetworkViewIDAllocator.AllocateBatch(player);
    BitStream reply;
    // Written as an unsigned 32-bit value because ReceiveViewIDBatch reads exactly that type.
    reply.Write(uint32_t(batch));
    if (GetPeer().RemoteCall("__RPCReceiveViewIDBatch", &reply, kCallPriority, NetKit::kReliableOrdered, kCallChannel, call.sender, false, nullptr))
        LogNetworkDetail(nullptr, "Sent batch %d of size %d to %d\n", batch, m_NetworkViewIDAllocator.GetBatchSize(), player);
    else
        LogNetworkError(nullptr, "Failed to send RPC batch to client!");
}

// Takes the answer to a batch request. The number is used only if it could be read and came from
// the server's address; otherwise neither the allocator's batches nor its count of outstanding
// requests change.
void NetworkManager::ReceiveViewIDBatch(const NetKit::RemoteCallParameters& call)
{
    BitStream data = CallData(call);
    uint32_t batch = 0;
    if (data.Read(batch) && call.sender == m_ServerAddress)
    {
        m_NetworkViewIDAllocator.AddOwnBatch(int32_t(batch));
        m_NetworkViewIDAllocator.outstandingRequests -= 1;
    }
    else
        LogNetworkError(nullptr, "Failed receiving RPC batch index");
}

// Removes the object behind a view ID on this peer and, on the server, passes the same call on to
// the others. An unreadable ID ends the call before anything is destroyed or relayed.
void NetworkManager::NetworkDestroy(const NetKit::RemoteCallParameters& call)
{
    BitStream data = CallData(call);
    NetworkViewID id;
    if (!id.Read(data))
    {
        LogNetworkError(nullptr, "Couldn't read the view ID of a remote Network.Destroy.");
        return;
    }
    LogNetworkDetail(nullptr, "Network destroying view ID '%s'", id.ToString().c_str());
    // Stays 0 when the view is unknown here, in which case the relay below still goes out, under
    // group 0.
    int32_t group = 0;
    if (NetworkViewRecord* view = FindView(id))
    {
        // The group and the game object are copied out before UnregisterView, so that nothing
        // further down needs the record.
        group = view->group;
        GameObject* gameObject = view->gameObject;
        UnregisterView(view);
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
    }
    else
        LogNetworkError(nullptr, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
            id.ToString().c_str());
    // Reading the ID moved the read position; it goes back to the start before the same bits are
    // passed on.
    data.ResetReadPointer();
    if (GetPeerType() == kNetworkServer)
        SendCallToOthers("__RPCNetworkDestroy", data, kCallPriority, call.sender, call.remoteTimestamp, group);
}

namespace
{
// The views registered for one game object, in registration order.
void VisitViews(GameObject& gameObject, const std::vector<NetworkViewRecord*>& views, std::vector<NetworkViewRecord*>& out)
{
    // An object's own views come before those of its children, and children follow in hierarchy
    // order. AssignViewIDs pairs views with IDs by this position alone, so another order would
    // give the same IDs to different views.
    for (NetworkViewRecord* view : views)
        if (view->gameObject == &gameObject)
            out.push_back(view);
    if (Transform* transform = gameObject.GetTransformPtr())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                VisitViews(*child, views, out);
}
} // namespace

// On entry count is the number of IDs available, on return the number left over, or -1 if there
// were too few. Three IDs for three views give 0 and three for two views give 1. Two IDs for three
// views set the first two and give -1.
void NetworkManager::AssignViewIDs(GameObject& gameObject, const NetworkViewID* ids, int32_t& count)
{
    std::vector<NetworkViewRecord*> found;
    VisitViews(gameObject, m_AllSources, found);
    int32_t next = 0;
    for (NetworkViewRecord* view : found)
    {
        if (next >= count)
        {
            count = -1;
            return;
        }
        SetViewID(*view, ids[next++]);
    }
    count -= next;
}

namespace
{
// Every script component of a copy, the game object first and then its
// children depth first (the order its views took their identifiers), told it
// arrived: "OnNetworkInstantiate" with the sender and the call's time.
void AnnounceInstantiation(GameObject& gameObject, int32_t senderPlayer, uint32_t timestamp, const NetworkManager& manager)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        ScriptBehaviour* script = ScriptBehaviour::FromObject(&gameObject.GetComponentAtIndex(i));
        if (script == nullptr)
            continue;
        // A component without a script instance is reported and skipped; the remaining components
        // and the children are still told.
        if (script->GetInstance().Get() == nullptr)
        {
            manager.LogNetworkError(&gameObject, "Network instantiated object, %s, has a missing script component attached", gameObject.GetName());
            continue;
        }
        if (ScriptingMethodPtr method = script->GetMethod(kNetworkInstantiate))
        {
            BitStream empty;
            InvokeArrivingCall(*script, method, empty, senderPlayer, timestamp, NetworkViewID());
        }
    }
    if (Transform* transform = gameObject.GetTransformPtr())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                AnnounceInstantiation(*child, senderPlayer, timestamp, manager);
}
} // namespace

// Makes the copy that a remote instantiation asks for: finds the prefab by GUID, clones it, hands
// out the view IDs and then tells the scripts. placement must hold seven floats, three for the
// position and then four for the rotation.
void NetworkManager::Instantiate(const VororGUID& guid, uint8_t component, const float* placement, const std::vector<NetworkViewID>& ids,
    int32_t senderPlayer, uint32_t timestamp)
{
    GameObject* prefab = nullptr;
    bool found = false;
    // The first matching entry ends the search. found is kept apart from prefab because an entry
    // can match and still hold a null prefab, which gets a different message.
    for (const PrefabEntry& entry : m_AssetToPrefab)
        if (std::equal(std::begin(entry.guid.data), std::end(entry.guid.data), std::begin(guid.data)))
        {
            found = true;
            prefab = entry.prefab;
            break;
        }
    if (!found)
    {
        LogNetworkError(nullptr, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return;
    }
    if (prefab == nullptr)
    {
        LogNetworkError(nullptr, "Network.Instantiate sent component but found asset is not a prefab.");
        return;
    }
    Object* source = prefab;
    // 255 means the prefab itself is cloned; any other value is an index into its components. With
    // three components, 0 to 2 pass and 3 is refused.
    if (component != 255)
    {
        if (int(component) >= prefab->GetComponentCount())
        {
            LogNetworkError(nullptr, "Network.Instantiate component index is out of bounds.");
            return;
        }
        source = &prefab->GetComponentAtIndex(component);
    }
    const Vector3f position(placement[0], placement[1], placement[2]);
    const Quaternionf rotation(placement[3], placement[4], placement[5], placement[6]);
    // The copies' script components get their scripts, so that they can be told below.
    SetCloneCopyPreparer(&ScriptBehaviour::PrepareClonedCopy);
    Object* clone = CloneObject(*source, position, rotation);
    // Cloning a component can yield a component, so the game object it belongs to is looked up;
    // views and scripts are searched from there.
    GameObject* cloned = dynamic_object_cast<GameObject>(clone);
    if (cloned == nullptr)
        if (auto* part = dynamic_object_cast<Voror::Component>(clone))
            cloned = part->GetGameObjectPtr();
    if (cloned == nullptr)
        return;
    int32_t left = int32_t(ids.size());
    // The IDs are set before the scripts are told, so that a script sees its views already
    // numbered when the announcement reaches it.
    AssignViewIDs(*cloned, ids.data(), left);
    // A mismatch in either direction is only logged; the copy stays and is still announced.
    if (left != 0)
        LogNetworkError(nullptr, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    AnnounceInstantiation(*cloned, senderPlayer, timestamp, *this);
}

// Checks the group, decodes the whole call, makes the copy here and relays it. If the sender is
// unknown or its receive mask lacks the group, the call ends early and is not relayed either.
void NetworkManager::NetworkInstantiate(const NetKit::RemoteCallParameters& call)
{
    BitStream data = CallData(call);
    int32_t group = 0;
    NetworkPlayerEntry* sender = FindPlayerEntry(call.sender);
    // The tests run from left to right: the group must be read before its bit is tested, and
    // sender must be non-null before its mask is used.
    if (!data.Read(group) || sender == nullptr || !((uint32_t(sender->receiveGroups) >> (group & 31)) & 1u))
    {
        LogNetworkInfo(nullptr, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // Every field is read, and the identifier count checked against the bits
    // left, before anything is looked up or made.
    data.ResetReadPointer();
    VororGUID guid;
    uint8_t component = 0;
    float placement[7];
    int32_t count = 0;
    // Once read turns false, the && chains skip the reads that follow, so one test at the end
    // covers all the fields.
    bool read = data.Read(group);
    for (uint32_t& word : guid.data)
        read = read && data.Read(word);
    read = read && data.Read(component);
    for (float& value : placement)
        read = read && data.Read(value);
    // At 16 bits an ID, a count of 10 needs at least 160 unread bits. The sign is tested first and
    // the product is taken in 64 bits, so neither a negative nor a huge count can get past the
    // comparison or size the list.
    read = read && data.Read(count) && count >= 0 && uint64_t(count) * 16 <= data.GetNumberOfUnreadBits();
    std::vector<NetworkViewID> ids;
    for (int32_t i = 0; read && i < count; ++i)
    {
        NetworkViewID id;
        read = id.Read(data);
        ids.push_back(id);
    }
    if (!read)
        LogNetworkError(nullptr, "Network.Instantiate received a damaged call.");
    else
        Instantiate(guid, component, placement, ids, sender->playerIndex, call.remoteTimestamp);
    data.ResetReadPointer();
    // Mode 6 is 4 + 2: the server sends the call to the other players and buffers it for late
    // joiners. The buffered entry carries a default NetworkViewID, not one of the copy's IDs.
    RelayCall("__RPCNetworkInstantiate", 6, NetworkViewID(), group, call.remoteTimestamp, call.sender, data);
}
