// The physics manager's per-frame work: interpolated poses undone before the
// fixed steps; each fixed step simulated on a job, its reports recorded, the
// poses written back parents first, and the trigger and collision messages
// delivered with immediate destruction held off; poses interpolated or
// extrapolated for the rendered frame. Reports only hold what the kit gave
// during the step and are emptied before it ends.
#include "Runtime/Dynamics/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/CollisionMeshes.h"
#include "Runtime/Dynamics/KitGlue.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
using KitConversions::FromKit;
const char* const kFile = "Runtime/Dynamics/PhysicsStep.cpp";

// A gate for the whole message, cheaper than asking each object: when it is false, callers skip
// their per-object checks.
bool InUse(const MessageIdentifier& message)
{
    return (message.options & MessageIdentifier::kMessageSupportedMask) != 0;
}
// The index wraps at 32, so index 35 tests bit 3, the same bit as index 3. A null object or a
// negative index counts as no support.
bool Supports(const GameObject* go, const MessageIdentifier& message)
{
    return go != nullptr && message.index >= 0 && (go->GetSupportedMessages() & (1u << (uint32_t(message.index) % 32))) != 0;
}

// World pose into the transform; `dispatch` announces the change.
void WritePose(Transform& transform, const Vector3f& position, const Quaternionf& rotation, bool dispatch)
{
    TransformAccess access = transform.GetTransformAccess();
    const uint32_t changed = TransformHierarchy::WriteWorldPositionAndRotation(*access.hierarchy, access.index, position, rotation);
    // A write that changed nothing is not announced, even with `dispatch` set.
    if (dispatch && changed)
        transform.SendTransformChanged(changed);
}

// The body's object wins over the collider's. A body without an object falls through to the
// collider, and with neither the result is null, which callers must expect.
GameObject* GameObjectOfBodyOr(Rigidbody* body, Collider* collider)
{
    if (body && body->GetGameObjectPtr())
        return body->GetGameObjectPtr();
    return collider ? collider->GetGameObjectPtr() : nullptr;
}

// A null object means nobody to tell, so callers can pass on a lookup that came back empty.
void SendTo(GameObject* go, const MessageIdentifier& message, Collider* argument)
{
    if (go)
        go->SendMessage(message, MessageData::FromObject(argument));
}

// message(b) to a's game object, message(a) to b's body's (or b's own), and to
// the colliders' own objects when their bodies sit elsewhere.
void SendTriggerMessage(Collider& a, Collider& b, const MessageIdentifier& message)
{
    // Example: a sits on A without a body, b sits on C, and b's body sits on P. A gets b, P gets
    // a, and C gets a as well if b.AlsoReceivesTriggerMessages() says so.
    SendTo(a.GetGameObjectPtr(), message, &b);
    Rigidbody* bodyB = b.GetAttachedRigidbody();
    SendTo(GameObjectOfBodyOr(bodyB, &b), message, &a);
    if (bodyB && bodyB->GetGameObjectPtr() != b.GetGameObjectPtr() && b.AlsoReceivesTriggerMessages())
        SendTo(b.GetGameObjectPtr(), message, &a);
    // a's own object was told first, so its body's object is added just when it is a different
    // one; otherwise one object would hear of the same touch twice.
    Rigidbody* bodyA = a.GetAttachedRigidbody();
    if (bodyA && bodyA->GetGameObjectPtr() != a.GetGameObjectPtr())
        SendTo(bodyA->GetGameObjectPtr(), message, &b);
}

// A key holds the shapes the pair was made with. A collider that has since got another shape, or
// none, no longer matches, which marks the pair as stale.
bool OwnsShapes(const Collider* trigger, const Collider* other, const TriggerPairKey& key)
{
    return trigger && other && trigger->GetShape() == key.first && other->GetShape() == key.second;
}
} // namespace

void PhysicsManager::SetRigidbodyDepth(int32_t depth, PhysicsListNode<Rigidbody>& node)
{
    // 62 is the deepest level that passes quietly. From 63 on, bodies share the last list, so a
    // nested body there is no longer sure to come after its parent.
    if (depth >= 63)
    {
        DebugLogMessage("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", 0, kFile, __LINE__,
            kLogModeError);
        depth = 63;
    }
    // WriteBack walks these lists from index 0 upwards, which is what puts a parent's pose in
    // place before its children's. Negative depths go to list 0.
    m_DepthLists[std::max(depth, 0)].PushBack(node);
}

// Linked records are the ones FixedUpdate, ResetInterpolatedTransforms and InterpolateRigidbodies
// walk; a body whose record is not linked gets no smoothing from them.
void PhysicsManager::LinkInterpolation(RigidbodyInterpolation& record)
{
    m_InterpolatedBodies.PushBack(record.link);
}

// Turned off around pose writes that come from the simulation, so colliders don't take them for
// moves made by someone else. This is a plain switch without nesting: the first call with true
// turns the messages back on for all collider classes.
void PhysicsManager::SetColliderTransformMessagesEnabled(bool enabled)
{
    MessageHandler& handler = GetMessageHandler();
    for (uint32_t index : m_ColliderClassIndices)
        handler.SetMessageEnabled(index, kOnTransformChanged, enabled);
    m_ColliderTransformMessagesEnabled = enabled;
}

// Marks the pair instead of erasing it, so loops over the map, such as the one in SendTriggerStay,
// keep valid iterators. The early return keeps a key from being queued twice;
// PurgeRemovedTriggerPairs does the erasing.
void PhysicsManager::MarkRemoved(TriggerPairMap& map, dynamic_array<TriggerPairKey>& removals, TriggerPairMap::iterator it)
{
    (void)map;
    if (it->second.removed)
        return;
    it->second.removed = true;
    removals.push_back(it->first);
}

// Copies the body's live pairs into the stay map, so touches that began earlier get stay messages
// too. The originals remain in m_TriggerPairs, so one key can be in both maps.
void PhysicsManager::EnableTriggerStayForRigidbody(Rigidbody& body)
{
    for (auto& [key, state] : m_TriggerPairs)
    {
        if (state.removed)
            continue;
        if (state.triggerCollider->GetAttachedRigidbody() == &body || state.otherCollider->GetAttachedRigidbody() == &body)
        {
            TriggerPairState& stay = m_TriggerStayPairs[key];
            // Overwrites whatever was there, including a removed mark. If the key is still queued
            // for removal, the purge sees the cleared mark and keeps the pair.
            stay = TriggerPairState{ false, state.triggerCollider, state.otherCollider };
        }
    }
}

// Marks the pairs in both maps and sends no exit message. They stop getting stay messages at once
// and leave the maps at the next purge.
void PhysicsManager::RemoveTriggerPairsOfRigidbody(Rigidbody& body)
{
    auto mark = [&](TriggerPairMap& map, dynamic_array<TriggerPairKey>& removals) {
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!it->second.removed &&
                (it->second.triggerCollider->GetAttachedRigidbody() == &body || it->second.otherCollider->GetAttachedRigidbody() == &body))
                MarkRemoved(map, removals, it);
    };
    mark(m_TriggerStayPairs, m_TriggerStayRemovals);
    mark(m_TriggerPairs, m_TriggerPairRemovals);
}

void PhysicsManager::RemoveTriggerPairsOfCollider(Collider& collider)
{
    // The collider may be going away: its pairs are erased at once, and so
    // are the step's records that name it.
    auto erase = [&](TriggerPairMap& map) {
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        for (auto it = map.begin(); it != map.end();)
            it = (it->second.triggerCollider == &collider || it->second.otherCollider == &collider) ? map.erase(it) : std::next(it);
    };
    erase(m_TriggerStayPairs);
    erase(m_TriggerPairs);
    // A queued key found in neither map has nothing left to purge. One that is still in either map
    // stays queued.
    auto stale = [&](const TriggerPairKey& key) {
        return m_TriggerStayPairs.count(key) == 0 && m_TriggerPairs.count(key) == 0;
    };
    for (dynamic_array<TriggerPairKey>* removals : { &m_TriggerStayRemovals, &m_TriggerPairRemovals })
    {
        TriggerPairKey* kept = std::remove_if(removals->begin(), removals->end(), stale);
        // remove_if has moved the kept keys to the front, so this resize can just shrink the array
        // and exposes no uninitialized elements.
        removals->resize_uninitialized(size_t(kept - removals->begin()));
    }
    // The event is blanked, not erased, so indices stay valid if ProcessTriggerEvents is in the
    // middle of its loop. It skips events with a null collider.
    for (TriggerEvent& e : m_TriggerEvents)
        if (e.triggerCollider == &collider || e.otherCollider == &collider)
            e.triggerCollider = e.otherCollider = nullptr;
    // Here just the matching side is cleared, because the contact can still be reported:
    // ProcessContacts picks receivers by body first and copes with a null collider.
    for (Collision& c : m_ContactEvents)
    {
        if (c.collider0 == &collider)
            c.collider0 = nullptr;
        if (c.collider1 == &collider)
            c.collider1 = nullptr;
        for (ContactNode& n : c.contacts)
        {
            if (n.thisCollider == &collider)
                n.thisCollider = nullptr;
            if (n.otherCollider == &collider)
                n.otherCollider = nullptr;
        }
    }
}

// Runs no script: it turns the kit's shapes back into colliders through their user data and queues
// the pairs for ProcessTriggerEvents.
void PhysicsManager::OnTriggers(const PhysicsKit::TriggerPair* pairs, size_t count)
{
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    for (size_t i = 0; i < count; ++i)
        m_TriggerEvents.push_back(TriggerEvent{ pairs[i].status, static_cast<Collider*>(kit.GetShapeUserData(pairs[i].trigger)),
            static_cast<Collider*>(kit.GetShapeUserData(pairs[i].other)) });
}

// Copies what the messages need out of the kit's pairs, so ProcessContacts can work from the
// records alone. A missing body or shape becomes null.
void PhysicsManager::OnContacts(const PhysicsKit::ContactPair* pairs, size_t count)
{
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    for (size_t i = 0; i < count; ++i)
    {
        const PhysicsKit::ContactPair& pair = pairs[i];
        Collision& record = m_ContactEvents.emplace_back();
        record.events = pair.events & 0xFFFF;
        record.body0 = pair.body0 ? static_cast<Rigidbody*>(kit.GetUserData(pair.body0)) : nullptr;
        record.body1 = pair.body1 ? static_cast<Rigidbody*>(kit.GetUserData(pair.body1)) : nullptr;
        record.collider0 = pair.shape0 ? static_cast<Collider*>(kit.GetShapeUserData(pair.shape0)) : nullptr;
        record.collider1 = pair.shape1 ? static_cast<Collider*>(kit.GetShapeUserData(pair.shape1)) : nullptr;
        for (uint32_t p = 0; p < pair.pointCount; ++p)
        {
            const PhysicsKit::ContactPoint& point = pair.points[p];
            const Vector3f normal = FromKit(point.normal);
            record.contacts.push_back(ContactNode{ record.collider0, record.collider1, FromKit(point.point), normal, point.separation });
            // Sums the impulses as vectors: two points with normal (0, 1, 0) and impulses 2 and 3
            // give (0, 5, 0), while opposed normals cancel out.
            record.impulse = record.impulse + normal * point.impulse;
        }
        // A side without a body counts as at rest, so body0 falling at (0, -3, 0) onto such a side
        // gives a relative velocity of (0, -3, 0).
        const Vector3f v0 = pair.body0 ? FromKit(kit.GetLinearVelocity(pair.body0)) : Vector3f(0, 0, 0);
        const Vector3f v1 = pair.body1 ? FromKit(kit.GetLinearVelocity(pair.body1)) : Vector3f(0, 0, 0);
        record.relativeVelocity = v0 - v1;
    }
}

void PhysicsManager::ProcessTriggerEvents()
{
    for (size_t i = 0; i < m_TriggerEvents.size(); ++i)
    {
        const TriggerEvent e = m_TriggerEvents[i];
        // Handlers of earlier events may have removed a collider or its shape; such an event is
        // dropped without a message. The key below needs both shapes.
        if (!e.triggerCollider || !e.otherCollider || !e.triggerCollider->GetShape() || !e.otherCollider->GetShape())
            continue;
        const TriggerPairKey key(e.triggerCollider->GetShape(), e.otherCollider->GetShape());
        const MessageIdentifier* message;
        // The pair may be in either map or, after EnableTriggerStayForRigidbody, in both, so both
        // are searched. The exit message goes out even if neither holds it.
        if (e.status == PhysicsKit::kTouchLost)
        {
            if (auto it = m_TriggerStayPairs.find(key); it != m_TriggerStayPairs.end())
                MarkRemoved(m_TriggerStayPairs, m_TriggerStayRemovals, it);
            if (auto it = m_TriggerPairs.find(key); it != m_TriggerPairs.end())
                MarkRemoved(m_TriggerPairs, m_TriggerPairRemovals, it);
            message = &kOnTriggerExit;
        }
        else
        {
            auto bodyObject = [](Collider* c) {
                Rigidbody* body = c->GetAttachedRigidbody();
                return body ? body->GetGameObjectPtr() : c->GetGameObjectPtr();
            };
            // Any of four possible receivers, the two colliders' objects and their bodies'
            // objects, is enough. Pairs nobody listens to go to the other map and cost nothing in
            // SendTriggerStay.
            const bool stay = InUse(kOnTriggerStay) &&
                (Supports(e.triggerCollider->GetGameObjectPtr(), kOnTriggerStay) || Supports(e.otherCollider->GetGameObjectPtr(), kOnTriggerStay) ||
                    Supports(bodyObject(e.otherCollider), kOnTriggerStay) || Supports(bodyObject(e.triggerCollider), kOnTriggerStay));
            TriggerPairState& state = (stay ? m_TriggerStayPairs : m_TriggerPairs)[key];
            // Also revives a pair lost earlier in the same step. The loss set removed and queued
            // the key; this clears removed, so the purge leaves the entry alone.
            state = TriggerPairState{ false, e.triggerCollider, e.otherCollider };
            message = &kOnTriggerEnter;
        }
        SendTriggerMessage(*e.triggerCollider, *e.otherCollider, *message);
    }
    m_TriggerEvents.clear();
}

// Runs after ProcessTriggerEvents, so a pair that entered the stay map in this step gets its enter
// message and then a stay message in the same step.
void PhysicsManager::SendTriggerStay()
{
    for (auto it = m_TriggerStayPairs.begin(); it != m_TriggerStayPairs.end(); ++it)
    {
        if (it->second.removed)
            continue;
        if (OwnsShapes(it->second.triggerCollider, it->second.otherCollider, it->first))
            SendTriggerMessage(*it->second.triggerCollider, *it->second.otherCollider, kOnTriggerStay);
        else
            MarkRemoved(m_TriggerStayPairs, m_TriggerStayRemovals, it);
    }
}

void PhysicsManager::ProcessContacts()
{
    // Both sides get the same record, with `flipped` telling which side is being addressed: 0 for
    // body0 and collider0, 1 for the others. The message carries a pointer to the record, which is
    // gone once the list is cleared, so receivers must not keep it.
    auto send = [](Collision& record, const MessageIdentifier& message) {
        MessageData data;
        data.type = TypeOf<Collision>();
        data.value.pointer = &record;
        record.flipped = 0;
        if (GameObject* go = GameObjectOfBodyOr(record.body0, record.collider0))
            go->SendMessage(message, data);
        record.flipped = 1;
        if (GameObject* go = GameObjectOfBodyOr(record.body1, record.collider1))
            go->SendMessage(message, data);
    };
    for (size_t i = 0; i < m_ContactEvents.size(); ++i)
    {
        // The event bits are tested one by one, so a record with both found and lost set sends
        // enter and then exit.
        if (m_ContactEvents[i].events & PhysicsKit::kTouchFound)
            send(m_ContactEvents[i], kOnCollisionEnter);
        if (m_ContactEvents[i].events & PhysicsKit::kTouchLost)
            send(m_ContactEvents[i], kOnCollisionExit);
        if (m_ContactEvents[i].events & PhysicsKit::kTouchPersists)
            send(m_ContactEvents[i], kOnCollisionStay);
    }
    m_ContactEvents.clear();
}

// Trigger events come first because they decide which pairs SendTriggerStay visits.
void PhysicsManager::ProcessReports()
{
    ScopedExecutionFlags noImmediateDestroy(1);
    ProcessTriggerEvents();
    SendTriggerStay();
    ProcessContacts();
}

void PhysicsManager::PurgeRemovedTriggerPairs()
{
    auto purge = [](TriggerPairMap& map, dynamic_array<TriggerPairKey>& removals) {
        // A queued key may have been erased or revived since it was marked, so both are checked
        // before erasing.
        for (const TriggerPairKey& key : removals)
            if (auto it = map.find(key); it != map.end() && it->second.removed)
                map.erase(it);
        removals.clear();
    };
    purge(m_TriggerStayPairs, m_TriggerStayRemovals);
    purge(m_TriggerPairs, m_TriggerPairRemovals);
}

void PhysicsManager::WriteBack()
{
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    const bool velocityInUse = InUse(kOnDidVelocityChange);
    for (PhysicsList<Rigidbody>& list : m_DepthLists)
        list.ForEach([&](Rigidbody& body) {
            PhysicsKit::Body* kitBody = body.GetKitBody();
            if (kitBody == nullptr || kit.IsSleeping(kitBody))
                return;
            // Done before the pose is read, so any correction is part of what gets written. It
            // also runs for bodies the next check leaves out.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            // For these bodies the transform leads and the body follows, so writing the pose back
            // would overwrite the target.
            if (body.GetStateFlags() & Rigidbody::kTargetFromTransform)
                return;
            GameObject* go = body.GetGameObjectPtr();
            if (go == nullptr)
                return;
            const PhysicsKit::Pose pose = kit.GetPose(kitBody);
            WritePose(go->GetTransform(), FromKit(pose.position), FromKit(pose.rotation), true);
            // Keeps the interpolation record in step with the pose the transform now shows.
            if (RigidbodyInterpolation* record = body.GetInterpolationRecord())
                record->Show(FromKit(pose.position), FromKit(pose.rotation));
            if (velocityInUse && Supports(go, kOnDidVelocityChange))
            {
                Vector3f velocity = FromKit(kit.GetLinearVelocity(kitBody));
                MessageData data;
                data.type = TypeOf<Vector3f>();
                // Points at a local, so the value is valid just for the length of the SendMessage
                // call.
                data.value.pointer = &velocity;
                go->SendMessage(kOnDidVelocityChange, data);
            }
        });
}

// Queues each text once per collider, comparing by content. The pointer itself is stored, so the
// text must live until LogDeferredColliderMessages has run; a string literal does.
void PhysicsManager::QueueColliderMessage(Collider& collider, const char* text, bool warning)
{
    const int32_t id = collider.GetInstanceID();
    for (const DeferredColliderMessage& queued : m_DeferredColliderMessages)
        if (queued.colliderID == id && std::strcmp(queued.text, text) == 0)
            return;
    m_DeferredColliderMessages.push_back(DeferredColliderMessage{ id, text, warning });
}

void PhysicsManager::LogDeferredColliderMessages()
{
    for (const DeferredColliderMessage& queued : m_DeferredColliderMessages)
    {
        // Queued by ID and not by pointer, so a collider destroyed in the meantime is found to be
        // gone and its message is dropped.
        Collider* collider = dynamic_object_cast<Collider>(Object::IDToPointer(queued.colliderID));
        if (collider == nullptr)
            continue;
        const ColliderGeometry geometry = collider->GetGeometry();
        const core::string description =
            DescribeForLog(GetHierarchyPath(collider), geometry.kind == ColliderGeometry::kMesh ? geometry.mesh : nullptr);
        core::string message(queued.text);
        if (!message.empty() && !description.empty())
            message += " ";
        message += description;
        LogMessageOnce(message, queued.warning ? kLogModeWarning : kLogModeError, queued.colliderID);
    }
    m_DeferredColliderMessages.clear();
}

void PhysicsManager::FixedUpdate()
{
    // Comes before the early returns, so queued messages are logged even without a world or moving
    // bodies.
    LogDeferredColliderMessages();
    PhysicsKit::World* world = GetPhysicsWorld();
    if (world == nullptr)
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    // Taken before the simulation, this pose becomes the start of the blend in
    // InterpolateRigidbodies, and the pose after the step its end. Clearing `skip` lets the body
    // be smoothed again.
    m_InterpolatedBodies.ForEach([&](RigidbodyInterpolation& record) {
        record.skip = 0;
        if (record.body->GetInterpolation() == Rigidbody::kInterpolate && record.body->GetKitBody())
        {
            const PhysicsKit::Pose pose = kit.GetPose(record.body->GetKitBody());
            record.previousPosition = FromKit(pose.position);
            record.previousRotation = FromKit(pose.rotation);
        }
    });
    if (kit.CountDynamicBodies(world) == 0)
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time ? time->GetFixedDeltaTime() : 0.0f;
    // A step of no time moves nothing and reports nothing.
    if (!(dt > 0.0f))
        return;
    KitGlue::SimulateOnJob(world, dt);
    kit.FetchResults(world);
    // The order matters from here on. Colliders are deaf while simulated poses are written, but
    // must hear again before the reports run, since script handlers may move objects. The purge
    // comes last, when no loop is walking the pair maps.
    SetColliderTransformMessagesEnabled(false);
    WriteBack();
    SetColliderTransformMessagesEnabled(true);
    ProcessReports();
    PurgeRemovedTriggerPairs();
}

// Puts the simulated pose back in place of the smoothed one, so code in the fixed steps doesn't
// read a pose made for display. The write is not announced, because the body itself has not moved.
void PhysicsManager::ResetInterpolatedTransforms()
{
    if (GetPhysicsWorld() == nullptr)
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    m_InterpolatedBodies.ForEach([&](RigidbodyInterpolation& record) {
        PhysicsKit::Body* kitBody = record.body->GetKitBody();
        GameObject* go = record.body->GetGameObjectPtr();
        if (kitBody == nullptr || go == nullptr || kit.IsSleeping(kitBody))
            return;
        const PhysicsKit::Pose pose = kit.GetPose(kitBody);
        WritePose(go->GetTransform(), FromKit(pose.position), FromKit(pose.rotation), false);
        record.Show(FromKit(pose.position), FromKit(pose.rotation));
    });
}

void PhysicsManager::InterpolateRigidbodies()
{
    if (!m_InterpolationEnabled || GetPhysicsWorld() == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    MessageHandler& handler = GetMessageHandler();
    const uint32_t bodyClass = TypeOf<Rigidbody>()->runtimeTypeIndex;
    // Colliders and bodies are both kept from hearing these writes; otherwise the display pose
    // would be taken for a real move.
    SetColliderTransformMessagesEnabled(false);
    handler.SetMessageEnabled(bodyClass, kOnTransformChanged, false);
    const float t = float(time->m_FrameClock.m_ClockTime - time->m_FixedClock.m_ClockTime);
    const float dt = time->GetFixedDeltaTime();
    // Without a step length the last pose is the one shown.
    const float f = dt > 0.0f ? std::clamp(t / dt, 0.0f, 1.0f) : 1.0f;
    m_InterpolatedBodies.ForEach([&](RigidbodyInterpolation& record) {
        Rigidbody& body = *record.body;
        PhysicsKit::Body* kitBody = body.GetKitBody();
        GameObject* go = body.GetGameObjectPtr();
        // A nonzero `skip` leaves the body out until the next FixedUpdate clears it.
        if (record.skip != 0 || kitBody == nullptr || go == nullptr || kit.IsSleeping(kitBody))
            return;
        const PhysicsKit::Pose pose = kit.GetPose(kitBody);
        const Vector3f position = FromKit(pose.position);
        const Quaternionf rotation = FromKit(pose.rotation);
        if (body.GetInterpolation() == Rigidbody::kExtrapolate)
        {
            const Vector3f w = FromKit(kit.GetAngularVelocity(kitBody));
            const float speed = Magnitude(w);
            Quaternionf turned = rotation;
            // Below this speed the axis can't be had reliably from dividing by the speed, so the
            // rotation stays as it is.
            if (speed > 1e-5f)
            {
                // A quaternion takes half the angle: at 2 radians per second and t = 0.01, half is
                // 0.01 and the body turns by 0.02. Multiplying from the left below applies the
                // turn about the world axis.
                const float half = t * speed * 0.5f;
                const Vector3f axis = w / speed * std::sin(half);
                Quaternionf q(axis.x, axis.y, axis.z, std::cos(half));
                const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = length < 1e-5f ? Quaternionf(0, 0, 0, 1) : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
                turned = q * rotation;
            }
            // Uses t itself, not the clamped f, so the pose runs on past one step when the frame
            // clock is further ahead.
            const Vector3f ahead = position + FromKit(kit.GetLinearVelocity(kitBody)) * t;
            WritePose(go->GetTransform(), ahead, turned, true);
            record.Show(ahead, turned);
        }
        else
        {
            const Vector3f between = position * f + record.previousPosition * (1.0f - f);
            const Quaternionf turned = Slerp(record.previousRotation, rotation, f);
            WritePose(go->GetTransform(), between, turned, true);
            record.Show(between, turned);
        }
    });
    SetColliderTransformMessagesEnabled(true);
    handler.SetMessageEnabled(bodyClass, kOnTransformChanged, true);
}
