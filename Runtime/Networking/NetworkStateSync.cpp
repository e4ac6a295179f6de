// State synchronisation: the state messages (127 updates, 128 initial
// states), the per-player scope and initial-state bookkeeping, and the four
// kinds of observed component that can travel.
#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Animation/IAnimationStateNetworkProvider.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkScriptState.h"
#include "Runtime/Networking/StatePacker.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

using NetKit::BitStream;
using NetKit::SystemAddress;

namespace
{
constexpr int kStatePriority = 1;
constexpr uint8_t kStateChannel = 0;
// The position threshold also serves velocities and scale; rotations and animation values have
// coarser ones of their own.
constexpr float kPositionThreshold = 0.00001f;
constexpr float kRotationThreshold = 0.0001f;
constexpr float kAnimationThreshold = 0.01f;

// The type is looked up by name at run time; if no such type is registered, no component counts as
// an animation.
bool IsLegacyAnimation(const Voror::Component& component)
{
    const TypeRecord* animation = TypeRegistry::FindTypeByName("Animation");
    return animation != nullptr && component.IsDerivedFrom(animation);
}

// An animation view's states: as many records as the provider reports for this component.
void SerializeAnimation(Voror::Component& animation, StatePacker& packer)
{
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    if (provider == nullptr)
        return;
    // The count comes from the local component and is not sent. Both ends therefore need the same
    // number of states, or the fields that follow would no longer line up.
    const int32_t count = provider->GetNetworkStateCount(animation);
    if (count <= 0)
        return;
    std::vector<AnimationStateNetworkRecord> records(static_cast<size_t>(count));
    if (!packer.IsReading())
        provider->GetNetworkStates(animation, records.data(), count);
    for (AnimationStateNetworkRecord& record : records)
    {
        // The record keeps the flag as a number while the packer is given a bool, so it is
        // converted before and after. The same lines serve both directions.
        bool enabled = record.enabled != 0;
        packer.Serialize(enabled);
        record.enabled = enabled ? 1 : 0;
        packer.Serialize(record.weight, kAnimationThreshold);
        packer.Serialize(record.time, kAnimationThreshold);
    }
    // Records are handed over only when all of them were read, so a short message changes no
    // animation state.
    if (packer.IsReading() && packer.IsOk())
        provider->SetNetworkStates(animation, records.data(), count);
}
} // namespace

// Records whether a player's slot is in scope for the view, growing the list to slot + 1 when
// needed. Negative slots are ignored.
void NetworkManager::SetScope(NetworkViewRecord& view, int32_t slot, bool inScope)
{
    if (slot < 0)
        return;
    const bool grown = size_t(slot) >= view.scope.size();
    if (grown)
        view.scope.resize(size_t(slot) + 1, false);
    view.scope[size_t(slot)] = inScope;
    LogNetworkInfo(nullptr, grown ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s", slot,
        inScope ? "in" : "out of", view.viewID.ToString().c_str());
}

// A slot the view has no entry for counts as in scope, and the answer is stored at once. Asking
// can thus change the view, and it makes the index below valid. Negative slots are never in scope.
bool NetworkManager::IsInScope(NetworkViewRecord& view, int32_t slot)
{
    if (slot < 0)
        return false;
    if (size_t(slot) >= view.scope.size())
        SetScope(view, slot, true);
    return view.scope[size_t(slot)];
}

// Marks whether a player's slot has had its initial state. Clearing a slot past the end needs no
// entry, because SendState already takes a missing one as not sent.
void NetworkManager::SetInitialStateSent(NetworkViewRecord& view, int32_t slot, bool sent)
{
    if (slot < 0)
        return;
    if (size_t(slot) < view.initialStateSent.size())
    {
        view.initialStateSent[size_t(slot)] = sent;
        LogNetworkInfo(nullptr, "Initial state being sent to index %d", slot);
    }
    else if (sent)
    {
        view.initialStateSent.resize(size_t(slot) + 1, false);
        view.initialStateSent[size_t(slot)] = true;
    }
}

// Runs one component's state through the packer in either direction: fetch the current values,
// serialise them, and write them back only when reading succeeded. False means that the
// component's type is not supported. An absent physics interface or an inactive script object
// still returns true, with nothing serialised. Only scripts make use of timestamp and sender.
bool NetworkManager::SerializeObserved(NetworkViewRecord& view, Voror::Component& observed, StatePacker& packer, double timestamp,
    int32_t sender)
{
    if (auto* body = dynamic_object_cast<Rigidbody>(&observed))
    {
        IPhysics* physics = GetPhysicsInterface();
        if (physics == nullptr)
            return true;
        RigidbodyState state;
        if (!packer.IsReading())
            physics->GetRigidbodyState(*body, state);
        // Sender and receiver both run these lines, so the order of the fields is the wire format
        // and changes on both ends together.
        packer.Serialize(state.position, kPositionThreshold);
        packer.Serialize(state.rotation, kRotationThreshold);
        packer.Serialize(state.velocity, kPositionThreshold);
        packer.Serialize(state.angularVelocity, kPositionThreshold);
        // The state is applied as a whole or not at all: a message that runs short leaves the body
        // as it was.
        if (packer.IsReading() && packer.IsOk())
            physics->SetRigidbodyState(*body, state);
        return true;
    }
    if (auto* transform = dynamic_object_cast<Transform>(&observed))
    {
        // Local values are sent, so the result on the other end depends on the parent the
        // transform has there.
        Vector3f position = transform->GetLocalPosition();
        Quaternionf rotation = transform->GetLocalRotation();
        Vector3f scale = transform->GetLocalScale();
        packer.Serialize(position, kPositionThreshold);
        packer.Serialize(rotation, kRotationThreshold);
        packer.Serialize(scale, kPositionThreshold);
        if (packer.IsReading() && packer.IsOk())
            transform->SetLocalTRS(position, rotation, scale);
        return true;
    }
    if (IsLegacyAnimation(observed))
    {
        SerializeAnimation(observed, packer);
        return true;
    }
    if (auto* script = dynamic_object_cast<ScriptBehaviour>(&observed))
    {
        // A script on an inactive game object is neither asked for state nor given any.
        if (script->GetGameObjectPtr() != nullptr && script->GetGameObjectPtr()->IsActive())
            SerializeScriptState(*script, packer, NetworkStateInfo{timestamp, sender, view.viewID});
        return true;
    }
    return false;
}

// Builds a complete state message in the stream and returns whether it is worth sending. It is
// false if the view observes nothing, the type is unsupported or the packer saw no change. In each
// of these cases the stream already holds the header. A null newState means that no state is
// collected for later deltas.
bool NetworkManager::PackState(NetworkViewRecord& view, BitStream& stream, std::vector<uint8_t>* newState, const std::vector<uint8_t>& previous,
    uint8_t id)
{
    stream.Reset();
    // The marker for the proxy must precede everything else. Behind it come the timestamp ID, the
    // time, the message ID and the view ID, in the order in which ReceiveState reads them.
    if (IsClientUsingProxy())
        stream.Write(uint8_t(kNetworkProxyStateMarker));
    stream.Write(uint8_t(NetKit::kIdTimestamp));
    stream.Write(NetKit::GetTimeMS64());
    stream.Write(id);
    view.viewID.Write(stream);
    StatePacker packer(stream, previous, newState, false);
    Voror::Component* observed = view.observed;
    if (observed == nullptr)
        return false;
    if (!SerializeObserved(view, *observed, packer, -1.0, -1))
    {
        LogNetworkError(observed, "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
            observed->GetClassName());
        return false;
    }
    return packer.HasChanged();
}

// The state counterpart of SendCallTo: direct, or through the proxy behind a header with the
// player's address. The packed message is taken as const, so one packing can go to many players.
bool NetworkManager::SendStateTo(const NetworkPlayerEntry& entry, const BitStream& stream, int reliability)
{
    if (!entry.relayed)
        return m_Peer->Send(stream, kStatePriority, reliability, kStateChannel, entry.address, false);
    BitStream relay;
    WriteRelayHeader(relay, entry.address);
    relay.WriteStream(stream);
    return m_Peer->Send(relay, kStatePriority, reliability, kStateChannel, m_ProxyAddress, false);
}

// Sorts the players into those who already had an initial state and those who did not, then packs
// once for each group. With broadcast set, address is the one player left out; without it, address
// is the only one served.
void NetworkManager::SendState(NetworkViewRecord& view, const SystemAddress& address, bool broadcast)
{
    // The lists below hold pointers into this copy. Packing can run script code, and a change to
    // m_Players during it would not disturb them.
    const std::vector<NetworkPlayerEntry> players = m_Players;
    std::vector<const NetworkPlayerEntry*> updates, initials;
    for (const NetworkPlayerEntry& entry : players)
    {
        const bool addressed = broadcast ? entry.address != address : entry.address == address;
        // A client takes every listed player as a candidate, without looking at the address or the
        // group here. Scope is still checked for it.
        const bool candidate = (IsSendingEnabled(entry.address, view.group) && addressed) || m_PeerType == kNetworkClient;
        if (!candidate || !IsInScope(view, entry.scopeSlot))
            continue;
        if (size_t(entry.scopeSlot) < view.initialStateSent.size() && view.initialStateSent[size_t(entry.scopeSlot)])
            updates.push_back(&entry);
        else
        {
            // The slot is marked as soon as the player is queued, so the next SendState sorts that
            // player among the updates.
            initials.push_back(&entry);
            SetInitialStateSent(view, entry.scopeSlot, true);
        }
    }
    const bool delta = view.stateSynchronization == kNetworkStateReliableDelta;
    const char* broadcastText = broadcast ? "on" : "off";
    // Updates are packed before initial states because deltas are formed against lastState, which
    // the initial part replaces. In the other order, changes would be measured against a state
    // these players were not sent.
    if (!updates.empty())
    {
        std::vector<uint8_t> newState;
        const std::vector<uint8_t> none;
        // When nothing changed, no update is sent and lastState keeps its value.
        if (PackState(view, m_Stream, delta ? &newState : nullptr, delta ? view.lastState : none, kNetworkStateUpdate))
        {
            // A delta builds on the one before it, so none may be lost or overtaken. Without
            // deltas each update is complete, and a lost one is made good by the next.
            const int reliability = delta ? NetKit::kReliableOrdered : NetKit::kUnreliableSequenced;
            for (const NetworkPlayerEntry* entry : updates)
            {
                if (entry->relayed)
                    LogNetworkDetail(nullptr, "Sending state update relay message through proxy, destination is %s",
                        entry->address.ToString().c_str());
                if (!SendStateTo(*entry, m_Stream, reliability))
                    LogNetworkError(nullptr, entry->relayed ? "Failed to send relayed state update" : "Failed to send state update");
            }
            LogNetworkDetail(nullptr, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText, view.viewID.ToString().c_str());
            // Swapped only after packing, which reads lastState as its base. Without deltas
            // newState is empty, and so lastState becomes empty too.
            view.lastState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        std::vector<uint8_t> newState;
        const std::vector<uint8_t> none;
        // The empty previous state makes the message independent of anything sent earlier. The
        // result is not tested, since these players need a starting point even when nothing has
        // changed.
        PackState(view, m_Stream, delta ? &newState : nullptr, none, kNetworkStateInitial);
        for (const NetworkPlayerEntry* entry : initials)
        {
            if (entry->relayed)
                LogNetworkDetail(nullptr, "Sending initial state relay message through proxy, destination is %s", entry->address.ToString().c_str());
            if (!SendStateTo(*entry, m_Stream, NetKit::kReliableOrdered))
                LogNetworkError(nullptr, entry->relayed ? "Failed to send relayed initial update" : "Failed to send initial update");
        }
        LogNetworkDetail(nullptr, "Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText, view.viewID.ToString().c_str());
        view.lastState.swap(newState);
    }
}

// One round of state sending. A client sends the views it owns to the server; the server sends
// each view to the players other than its owner, including states it got from clients.
void NetworkManager::SendStates()
{
    const SystemAddress own = m_Peer->GetInternalID();
    // A view may go while its state is packed (a script's serialiser destroys it): walk a copy.
    const std::vector<NetworkViewRecord*> views = m_Sources;
    for (NetworkViewRecord* view : views)
    {
        if (!((m_SendingEnabled >> (view->group & 31)) & 1u))
            continue;
        if (std::find(m_Sources.begin(), m_Sources.end(), view) == m_Sources.end())
            continue;
        if (m_PeerType == kNetworkClient)
        {
            if (view->owner == own)
                SendState(*view, m_ServerAddress, false);
        }
        else if (m_PeerType == kNetworkServer)
            SendState(*view, view->owner, true);
    }
}

// Decodes a message's header, checks that the sender may set this view's state, and leaves the
// rest to UnpackState. Each failed check logs and drops the message before the view is changed.
void NetworkManager::ReceiveState(const SystemAddress& sender, const uint8_t* data, uint32_t length)
{
    // The message is copied into the same scratch stream that sending uses, so whatever it held
    // before is lost.
    BitStream& in = m_Stream;
    in.Reset();
    in.WriteBytes(data, length);
    uint8_t id = 0;
    double timestamp = 0;
    in.Read(id);
    // The timestamp is optional and time stays 0 without it. Milliseconds become seconds: 2500
    // gives 2.5.
    if (id == NetKit::kIdTimestamp)
    {
        uint64_t milliseconds = 0;
        in.Read(milliseconds);
        timestamp = double(milliseconds) / 1000.0;
        // Cleared so that a message ending after the timestamp fails the ID check below instead of
        // keeping the timestamp's ID.
        id = 0;
        in.Read(id);
    }
    NetworkViewID viewID;
    if ((id != kNetworkStateUpdate && id != kNetworkStateInitial) || !viewID.Read(in))
    {
        LogNetworkError(nullptr, "Received a damaged state update from %s", sender.ToString().c_str());
        return;
    }
    const int32_t player = FindPlayerIndex(sender);
    NetworkViewRecord* view = FindView(viewID);
    if (view == nullptr)
    {
        LogNetworkError(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    const NetworkPlayerEntry* entry = FindPlayerEntry(sender);
    // The sender must be a listed player whose receive mask has the view's group set.
    if (entry == nullptr || !((uint32_t(entry->receiveGroups) >> (view->group & 31)) & 1u))
    {
        LogNetworkInfo(nullptr, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n", viewID.ToString().c_str(),
            view->group);
        return;
    }
    if (m_PeerType == kNetworkClient)
    {
        // A client takes state only for views whose owner is unassigned.
        if (!view->owner.IsUnassigned())
        {
            LogNetworkError(nullptr, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // With a proxy in use, the server's messages arrive from the proxy's address, so that is
        // the one to compare with.
        const SystemAddress server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != server)
        {
            LogNetworkError(nullptr, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                sender.ToString().c_str());
            return;
        }
    }
    UnpackState(*view, in, timestamp, player, id);
}

// Applies the state that follows the header and keeps it as the base for the next delta. An
// initial state starts afresh; in delta mode an update is refused until one has arrived.
void NetworkManager::UnpackState(NetworkViewRecord& view, BitStream& stream, double timestamp, int32_t sender, uint8_t id)
{
    if (id == kNetworkStateInitial)
    {
        view.initialStateReceived = true;
        // SendState packs initial states against an empty base, so the receiver must decode them
        // against an empty one as well.
        view.lastState.clear();
    }
    else if (view.stateSynchronization == kNetworkStateReliableDelta && !view.initialStateReceived)
    {
        LogNetworkError(nullptr, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
            view.viewID.ToString().c_str());
        return;
    }
    const bool delta = view.stateSynchronization == kNetworkStateReliableDelta;
    std::vector<uint8_t> newState;
    if (delta)
        newState.reserve(view.lastState.size());
    // The delta form decodes against lastState and collects the result in newState; the other form
    // needs no earlier state.
    StatePacker packer = delta ? StatePacker(stream, view.lastState, &newState, true) : StatePacker(stream, nullptr, true);
    Voror::Component* observed = view.observed;
    if (observed == nullptr)
    {
        LogNetworkError(nullptr, "Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    if (!SerializeObserved(view, *observed, packer, timestamp, sender))
    {
        LogNetworkError(observed, "Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
        return;
    }
    // A state that ran short was not applied, and the last good one stays the base of later deltas.
    if (!packer.IsOk())
    {
        LogNetworkError(observed, "Received a state update for view ID %s that ended early. Ignoring message.", view.viewID.ToString().c_str());
        return;
    }
    LogNetworkDetail(nullptr, "Received state update for view ID %s\n", view.viewID.ToString().c_str());
    // Reached only after a complete read. In delta mode this keeps the base in step with what the
    // sender packed last; otherwise newState is empty and lastState is emptied.
    view.lastState.swap(newState);
}
