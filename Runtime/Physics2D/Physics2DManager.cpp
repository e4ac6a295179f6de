/*
 * Keeps one Box2D world, with its ground body, contact filter and listener, in file-wide statics,
 * and moves poses between its bodies and the transforms. Physics2DState sets up the world and
 * hooks two player-loop callbacks, which reach the manager through the physics interface and do
 * nothing while that is null. A fixed step saves the previous poses, steps the world, writes the
 * new poses from the roots of the hierarchy downwards and then delivers the contact reports.
 * Between steps, the interpolation places transforms from the saved poses without touching the
 * bodies.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ParticleIntersectQuery2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Player-loop fields right after the 3D fixed step and the 3D interpolation.
enum : int
{
    kFixedStepField = 42,
    kInterpolateField = 48
};

// Null outside the time between CreateWorld and DestroyWorld, which is why the users below test
// it.
b2World* s_World = nullptr;
b2Body* s_GroundBody = nullptr;
bool s_StateExists = false;
CollisionListener2D* s_Listener = nullptr;
Physics2DManager* s_Manager = nullptr;
// The world keeps only a pointer to the filter, so it is a static that outlives each world.
WorldContactFilter2D s_ContactFilter;

void FixedStep()
{
    if (IsPlayingThisFrame())
        if (IPhysics2D* physics = GetPhysics2DInterface())
            physics->FixedUpdate();
}
void InterpolateStep()
{
    if (IsPlayingThisFrame())
        if (IPhysics2D* physics = GetPhysics2DInterface())
            physics->InterpolateRigidbodies();
}

// Expects s_Listener to exist already if contacts are to be reported, since it is attached only
// here. The ground body is the one body a new world holds; RecreateEmptyWorld counts on that.
void CreateWorld(const b2Vec2& gravity)
{
    s_World = new b2World(gravity);
    s_World->SetContactFilter(&s_ContactFilter);
    if (s_Listener)
        s_World->SetContactListener(s_Listener);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.awake = false;
    s_GroundBody = s_World->CreateBody(&ground);
}

void DestroyWorld()
{
    if (s_World == nullptr)
        return;
    s_World->DestroyBody(s_GroundBody);
    s_GroundBody = nullptr;
    // The listener outlives the world, as RecreateEmptyWorld attaches it to the next one, so what
    // it gathered from this world is cleared before the world goes.
    if (s_Listener)
        s_Listener->Clear();
    delete s_World;
    s_World = nullptr;
}

bool IsFinite(float v)
{
    return std::isfinite(v);
}

// World pose into the transform; colliders hear of it only while their
// messages are on.
void WritePose(Transform& transform, const Vector3f& position, const Quaternionf& rotation)
{
    TransformAccess access = transform.GetTransformAccess();
    const uint32_t changed = TransformHierarchy::WriteWorldPositionAndRotation(*access.hierarchy, access.index, position, rotation);
    // A zero mask means the write changed nothing, and no message is sent.
    if (changed)
        transform.SendTransformChanged(changed);
}

// The turn is multiplied on the left, so it is about the world's Z axis whatever tilt q has. The
// quaternion takes half the angle: a quarter turn gives z = w = 0.7071.
Quaternionf TurnAboutZ(const Quaternionf& q, float angle)
{
    const Quaternionf r(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    return r * q;
}
} // namespace

float GetRotationZAngle(const Quaternionf& q)
{
    // q and -q are the same rotation, so the sign is chosen to make w positive and the result
    // stays within -pi to pi. For z = w = -0.7071 this gives 1.5708; without the flip it would be
    // -4.7124.
    const float sign = q.w < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(sign * q.z, sign * q.w);
}

// Keeps the rotation's tilt about X and Y and turns it only by the difference. A rotation now at
// 0.5 radians, asked for 2.0, is turned by 1.5 about world Z. The angle may lie outside -pi to pi,
// as a body's angle does after several turns.
Quaternionf SetRotationZAngle(const Quaternionf& rotation, float angle)
{
    Quaternionf q = rotation;
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    return TurnAboutZ(q, angle - GetRotationZAngle(q));
}

Physics2DManager* GetPhysics2DManager()
{
    // Null unless both the world state and the manager exist; the two are created and destroyed by
    // separate calls.
    return s_StateExists ? s_Manager : nullptr;
}
b2World* GetPhysics2DWorld()
{
    return s_World;
}
b2Body* GetPhysics2DGroundBody()
{
    return s_GroundBody;
}
CollisionListener2D* GetCollisionListener2D()
{
    return s_Listener;
}

bool IsRigidbodySleeping(const Rigidbody2D& rigidbody)
{
    // A rigidbody without a body counts as not sleeping.
    return rigidbody.GetBody() != nullptr && !rigidbody.GetBody()->IsAwake();
}

void Physics2DState::Create()
{
    if (s_StateExists)
        return;
    s_StateExists = true;
    // Must come before CreateWorld, which attaches the listener to the new world.
    s_Listener = new CollisionListener2D();
    CreateWorld(b2Vec2(0, -9.81f));
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.fields[kFixedStepField] = &FixedStep;
    loop.fields[kInterpolateField] = &InterpolateStep;
}

void Physics2DState::Destroy()
{
    if (!s_StateExists)
        return;
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // Only slots that still hold these callbacks are emptied, so one that was since given to
    // another function is left alone.
    if (loop.fields[kFixedStepField] == &FixedStep)
        loop.fields[kFixedStepField] = nullptr;
    if (loop.fields[kInterpolateField] == &InterpolateStep)
        loop.fields[kInterpolateField] = nullptr;
    // The world goes before the listener, because DestroyWorld still calls the listener and the
    // world holds a pointer to it.
    DestroyWorld();
    delete s_Listener;
    s_Listener = nullptr;
    s_StateExists = false;
}

// Replaces the world only when nothing but the bare ground body is in it, so no rigidbody or
// collider is left with a pointer into the deleted world. The new world takes its gravity from the
// settings when there are any, which Create does not do.
void Physics2DState::RecreateEmptyWorld()
{
    if (s_World == nullptr || s_World->GetBodyCount() > 1 || s_World->GetJointCount() != 0)
        return;
    if (s_GroundBody->GetFixtureList() != nullptr || s_GroundBody->GetJointList() != nullptr)
        return;
    DestroyWorld();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    CreateWorld(settings ? b2Vec2(settings->m_Gravity.x, settings->m_Gravity.y) : b2Vec2(0, -9.81f));
}

Transform* Rigidbody2DMotionState::GetTransform() const
{
    return owner && owner->GetGameObjectPtr() ? &owner->GetGameObject().GetTransform() : nullptr;
}

// Ends a position move by giving the body back its saved velocity and its own drag. The flag is
// dropped even when the body is gone, so a body created later does not inherit the move.
void Rigidbody2DMotionState::FinishMovePosition()
{
    if (!movePositionActive)
        return;
    movePositionActive = false;
    if (body == nullptr)
        return;
    if (body->GetType() != b2_staticBody)
    {
        const b2Vec2 velocity(savedVelocity.x, savedVelocity.y);
        // A saved velocity of zero does not wake the body, so one that fell asleep may stay
        // asleep.
        if (velocity.x != 0.0f || velocity.y != 0.0f)
            body->SetAwake(true);
        body->SetLinearVelocity(velocity);
    }
    body->SetLinearDamping(linearDrag);
}

void Rigidbody2DMotionState::FinishMoveRotation()
{
    if (!moveRotationActive)
        return;
    moveRotationActive = false;
    if (body == nullptr)
        return;
    // Static bodies and those with a fixed rotation have no spin to restore, but their damping is
    // still reset below.
    if (body->GetType() != b2_staticBody && !body->IsFixedRotation())
    {
        if (savedAngularVelocity != 0.0f)
            body->SetAwake(true);
        body->SetAngularVelocity(savedAngularVelocity);
    }
    body->SetAngularDamping(angularDrag);
}

// Collects the type indices of the collider classes once, so that switching their messages, done
// twice in each fixed step, needs no search of the type registry.
Physics2DManager::Physics2DManager() : m_ColliderClassIndices(kMemPhysics2D)
{
    dynamic_array<const TypeRecord*> colliders;
    TypeRegistry::FindAllDerivedClasses(TypeOf<Collider2D>(), colliders, true);
    for (const TypeRecord* type : colliders)
        m_ColliderClassIndices.push_back(type->runtimeTypeIndex);
}

Physics2DManager::~Physics2DManager()
{
    m_InterpolatedBodies.Clear();
    for (AudioList<Rigidbody2DMotionState>& list : m_DepthLists)
        list.Clear();
}

void Physics2DManager::CreateInstance()
{
    if (s_Manager != nullptr)
        return;
    // Built in place in labelled memory, so DestroyInstance must call the destructor itself and
    // free the memory with the same label. The interface is set only after the constructor has
    // finished.
    s_Manager = new (kMemPhysics2D, 16, "Runtime/Physics2D/Physics2DManager", __LINE__) Physics2DManager();
    SetPhysics2DInterface(s_Manager);
}

void Physics2DManager::DestroyInstance()
{
    if (s_Manager == nullptr)
        return;
    // Withdrawn first, so that nobody can reach the manager through the interface while it is
    // being destroyed.
    SetPhysics2DInterface(nullptr);
    s_Manager->~Physics2DManager();
    FreeMemory(s_Manager, kMemPhysics2D);
    s_Manager = nullptr;
}

// A plain switch, not a counter: the last call wins, so pairs of calls must not be nested. Classes
// without a registered index are skipped, as they have no entry to switch.
void Physics2DManager::SetColliderTransformMessagesEnabled(bool enabled)
{
    MessageHandler& handler = GetMessageHandler();
    for (uint32_t index : m_ColliderClassIndices)
        if (index != TypeRecord::kUnregistered)
            handler.SetMessageEnabled(index, kOnTransformChanged, enabled);
    m_ColliderTransformMessagesEnabled = enabled;
}

void Physics2DManager::CreateRigidbodyBody(Rigidbody2DMotionState& state)
{
    if (state.body != nullptr || s_World == nullptr)
        return;
    b2BodyDef def;
    def.type = state.bodyType == Rigidbody2DMotionState::kKinematic ? b2_kinematicBody
        : state.bodyType == Rigidbody2DMotionState::kStatic        ? b2_staticBody
                                                                   : b2_dynamicBody;
    Transform* transform = state.GetTransform();
    // Without an active game object the definition keeps Box2D's defaults, position zero and angle
    // zero, and the stored transform pose is left as it was.
    if (transform && state.owner->GetGameObject().IsActive())
    {
        state.transformPose.position = transform->GetPosition();
        state.transformPose.rotation = transform->GetRotation();
        def.position.Set(state.transformPose.position.x, state.transformPose.position.y);
        def.angle = GetRotationZAngle(state.transformPose.rotation);
    }
    def.linearDamping = state.linearDrag;
    def.angularDamping = state.angularDrag;
    def.gravityScale = state.gravityScale;
    if (def.type == b2_staticBody)
        def.awake = false;
    else
    {
        // Mode 0 never lets the body sleep, mode 2 starts it asleep, and other values start it
        // awake but free to sleep.
        def.allowSleep = state.sleepingMode != 0;
        def.awake = state.sleepingMode != 2;
    }
    def.fixedRotation = (state.constraints & 4) != 0;
    def.bullet = state.collisionDetection == 1;
    def.enabled = state.simulated;
    // Lets code that is handed only a Box2D body find its rigidbody component again.
    def.userData.pointer = reinterpret_cast<uintptr_t>(state.owner);
    state.body = s_World->CreateBody(&def);
    ResetBodyMassData(state.body);
    // No step has been recorded for this body yet, so InterpolateRigidbodies leaves it alone until
    // FixedUpdate has saved a previous pose.
    state.previousPoseValid = false;
    state.currentPose = state.previousPose = state.transformPose;
    AddRigidbody(state);
}

void Physics2DManager::DestroyRigidbodyBody(Rigidbody2DMotionState& state)
{
    // Unlinked before the body goes, so the lists do not visit a state whose body is being
    // destroyed. If the world is already gone it has freed the body with it, and only the pointer
    // is cleared.
    RemoveRigidbody(state);
    if (state.body && s_World)
        s_World->DestroyBody(state.body);
    state.body = nullptr;
}

// Files the state under its number of ancestors, so that FixedUpdate can write parents before
// children. A root goes in list 0 and a grandchild in list 2; anything deeper than 63 shares the
// last of the 64 lists. The depth is worked out only here, not when the transform gets a new
// parent.
void Physics2DManager::AddRigidbody(Rigidbody2DMotionState& state)
{
    int depth = 0;
    if (Transform* transform = state.GetTransform())
        for (Transform* t = transform->GetParent(); t != nullptr && depth < 63; t = t->GetParent())
            ++depth;
    m_DepthLists[depth].PushFront(state.depthNode);
    // Makes the next FixedUpdate rebuild the interpolation list, which is where this state is
    // added if it interpolates.
    m_RigidbodyListsChanged = true;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2DMotionState& state)
{
    state.depthNode.Unlink();
    state.interpolationNode.Unlink();
    m_RigidbodyListsChanged = true;
}

// Walks all the depth lists, so its cost grows with the number of bodies. A rigidbody whose state
// is not in a list gives null.
Rigidbody2DMotionState* Physics2DManager::FindMotionState(const Rigidbody2D* rigidbody) const
{
    if (rigidbody == nullptr)
        return nullptr;
    for (const AudioList<Rigidbody2DMotionState>& list : m_DepthLists)
        for (const AudioListNode<Rigidbody2DMotionState>* node = list.head.next; node != &list.head; node = node->next)
            if (node->owner->owner == rigidbody)
                return node->owner;
    return nullptr;
}

int Physics2DManager::GetDepthListOf(const Rigidbody2DMotionState& state) const
{
    for (int d = 0; d < 64; ++d)
        for (const AudioListNode<Rigidbody2DMotionState>* node = m_DepthLists[d].head.next; node != &m_DepthLists[d].head; node = node->next)
            if (node->owner == &state)
                return d;
    return -1;
}

// Puts a body with a NaN or infinite pose back at the origin and at rest. The state must have a
// body, as it is not tested here.
void Physics2DManager::ResetNonFiniteBody(Rigidbody2DMotionState& state)
{
    b2Body* body = state.body;
    body->SetTransform(b2Vec2(0, 0), 0.0f);
    if (body->GetType() == b2_staticBody)
        return;
    body->SetLinearVelocity(b2Vec2(0, 0));
    if (!body->IsFixedRotation())
        body->SetAngularVelocity(0.0f);
}

void Physics2DManager::RefilterRigidbodyColliders(Rigidbody2D& rigidbody)
{
    if (rigidbody.GetBody() == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    rigidbody.GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
    {
        // Only enabled colliders with fixtures of their own, and not in use by an effector, have
        // contacts to filter again.
        if (!collider->GetEnabled() || collider->IsUsedByEffector() || collider->GetFixtureCount() == 0)
            continue;
        collider->OnLayersChanged();
        // Waking a static rigidbody does nothing for the bodies resting on it, so those are woken
        // through the collider.
        if (rigidbody.GetBodyType() == Rigidbody2DMotionState::kStatic)
            collider->WakeTouchingBodies();
    }
    rigidbody.SetSleeping(false);
}

Vector2f Physics2DManager::GetRigidbodyVelocity(const Rigidbody2D& rigidbody) const
{
    const Rigidbody2DMotionState& state = rigidbody.GetMotionState();
    if (state.body == nullptr || state.body->GetType() == b2_staticBody)
        return Vector2f(0, 0);
    // During a position move the body's own velocity belongs to the move, so the saved one is
    // reported instead.
    if (state.movePositionActive)
        return state.savedVelocity;
    const b2Vec2 v = state.body->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

bool Physics2DManager::IsRigidbodyKinematic(const Rigidbody2D& rigidbody) const
{
    const b2Body* body = rigidbody.GetMotionState().body;
    return body == nullptr || body->GetType() != b2_dynamicBody;
}

// This and the next two methods pass the call to the listener, and do nothing before Create or
// after Destroy, when there is none.
void Physics2DManager::ProcessColliderContacts(const Collider2D* collider, bool send)
{
    if (s_Listener)
        s_Listener->ProcessReports(collider, send);
}

void Physics2DManager::ForgetColliderContacts(const Collider2D* collider)
{
    if (s_Listener)
        s_Listener->RemoveCollider(collider);
}

void Physics2DManager::MarkColliderContactsEnding(const Collider2D* collider)
{
    if (s_Listener)
        s_Listener->MarkColliderContactsEnding(collider);
}

void Physics2DManager::IgnoreCollision(const Collider2D* a, const Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    // The lower instance ID goes first, so both argument orders name the same entry: colliders
    // with IDs 12 and 7 are stored as {7, 12} either way. IsIgnoringCollision must sort in the
    // same way or it would miss pairs.
    if (b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    if (ignore)
        m_IgnoredPairs.insert({ a, b });
    else
        m_IgnoredPairs.erase({ a, b });
}

bool Physics2DManager::IsIgnoringCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    if (b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    return m_IgnoredPairs.count({ a, b }) != 0;
}

// The pairs hold raw pointers, so a collider must be taken out before its memory is reused, or a
// new one at the same address would inherit its pairs. Erase returns the next iterator, which
// keeps the walk valid.
void Physics2DManager::RemoveIgnoredPairs(const Collider2D* collider)
{
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
        it = (it->first == collider || it->second == collider) ? m_IgnoredPairs.erase(it) : std::next(it);
}

void Physics2DManager::WriteBack(Rigidbody2DMotionState& state, int depth)
{
    b2Body* body = state.body;
    Transform* transform = state.GetTransform();
    if (body == nullptr || transform == nullptr)
        return;
    // A sleeping body has not moved, so its transform is left alone. A static body below a parent
    // is the exception: the parent's new pose may have carried its transform along, and this write
    // puts it back where the body is.
    if (!body->IsAwake() && !(depth >= 1 && state.bodyType == Rigidbody2DMotionState::kStatic))
        return;
    b2Vec2 position = body->GetPosition();
    float angle = body->GetAngle();
    // Caught before the write, as a NaN pose would spread to the transform and its children. The
    // pose is read again after the reset.
    if (!IsFinite(position.x) || !IsFinite(position.y) || !IsFinite(angle))
    {
        ResetNonFiniteBody(state);
        position = body->GetPosition();
        angle = body->GetAngle();
    }
    // Box2D has no Z, so the transform keeps its own, and likewise its tilt about X and Y.
    const Vector3f world(position.x, position.y, transform->GetPosition().z);
    const Quaternionf rotation = SetRotationZAngle(transform->GetRotation(), angle);
    // Held up across the whole write, including the change messages it may send, to mark the
    // change as coming from physics.
    state.writing = true;
    WritePose(*transform, world, rotation);
    state.currentPose.position = state.transformPose.position = world;
    state.currentPose.rotation = state.transformPose.rotation = rotation;
    state.writing = false;
}

void Physics2DManager::FixedUpdate()
{
    if (s_World == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time ? time->GetFixedDeltaTime() : 0.02f;
    m_InterpolatedBodies.ForEach([](Rigidbody2DMotionState& state) {
        if (!state.simulated)
            return;
        state.previousPoseValid = state.interpolate != Rigidbody2DMotionState::kNone;
        // Must run before the step: currentPose still holds the last step's result, and WriteBack
        // replaces it afterwards. The two poses then lie one fixed step apart.
        if (state.previousPoseValid)
            state.previousPose = state.currentPose;
    });
    const Physics2DSettings* settings = GetPhysics2DSettings();
    s_World->Step(dt, settings ? settings->m_VelocityIterations : 8, settings ? settings->m_PositionIterations : 3);
    if (s_Listener)
        s_Listener->UpdateKinematicContacts(*s_World);
    // The poses written below come from the bodies themselves, so colliders must not take them as
    // moves made from outside.
    SetColliderTransformMessagesEnabled(false);
    if (m_RigidbodyListsChanged)
        m_InterpolatedBodies.Clear();
    // From the roots down: writing a parent moves its children's transforms, and a child's own
    // write, coming later, then sets its world pose right.
    for (int d = 0; d < 64; ++d)
        m_DepthLists[d].ForEach([&](Rigidbody2DMotionState& state) {
            if (!state.simulated)
                return;
            // Moves end after the step that carried them out and before the write. A body woken
            // here by its saved velocity is therefore still written back in this step.
            state.FinishMovePosition();
            state.FinishMoveRotation();
            if (m_RigidbodyListsChanged && state.interpolate != Rigidbody2DMotionState::kNone)
                m_InterpolatedBodies.PushFront(state.interpolationNode);
            WriteBack(state, d);
        });
    // Cleared only after the last list, because the loop reads it for each state to decide whether
    // to link it again.
    m_RigidbodyListsChanged = false;
    SetColliderTransformMessagesEnabled(true);
    // Scripts hear of the step's contacts only once every pose is written.
    if (s_Listener)
        s_Listener->ProcessReports(nullptr, true);
}

void Physics2DManager::InterpolateRigidbodies()
{
    // These early returns come before the messages are switched off, so no path leaves them off.
    if (m_InterpolatedBodies.Empty())
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    MessageHandler& handler = GetMessageHandler();
    const uint32_t bodyClass = TypeOf<Rigidbody2D>()->runtimeTypeIndex;
    const bool bodyClassRegistered = bodyClass != TypeRecord::kUnregistered;
    SetColliderTransformMessagesEnabled(false);
    if (bodyClassRegistered)
        handler.SetMessageEnabled(bodyClass, kOnTransformChanged, false);
    // Time passed since the last fixed step. With clocks at 1.015 and 1.0 and a step of 0.02, t is
    // 0.015 and f is 0.75, so the drawn pose is three quarters current and one quarter previous. A
    // step length of zero gives f = 1, the current pose.
    const float t = float(time->m_FrameClock.m_ClockTime - time->m_FixedClock.m_ClockTime);
    const float dt = time->GetFixedDeltaTime();
    const float f = dt > 0.0f ? std::clamp(t / dt, 0.0f, 1.0f) : 1.0f;
    m_InterpolatedBodies.ForEach([&](Rigidbody2DMotionState& state) {
        Transform* transform = state.GetTransform();
        if (!state.simulated || state.interpolate == Rigidbody2DMotionState::kNone || !state.previousPoseValid || transform == nullptr)
            return;
        // A sleeping body is at its final pose already; without a body the state can still be
        // interpolated.
        if (state.body && !state.body->IsAwake())
            return;
        Rigidbody2DPose pose;
        if (state.interpolate == Rigidbody2DMotionState::kInterpolate)
        {
            pose.position = state.currentPose.position * f + state.previousPose.position * (1.0f - f);
            pose.rotation = Slerp(state.previousPose.rotation, state.currentPose.rotation, f);
        }
        else if (state.interpolate == Rigidbody2DMotionState::kExtrapolate)
        {
            Vector2f v(0, 0);
            float w = 0.0f;
            if (state.body && state.body->GetType() != b2_staticBody)
            {
                const b2Vec2 linear = state.body->GetLinearVelocity();
                v = state.movePositionActive ? state.savedVelocity : Vector2f(linear.x, linear.y);
                w = state.moveRotationActive ? state.savedAngularVelocity : state.body->GetAngularVelocity();
            }
            // Extrapolation runs on from the last step by t seconds, not by the clamped fraction,
            // so a late step carries the pose further on.
            pose.position = state.currentPose.position + Vector3f(v.x, v.y, 0) * t;
            // A spin close to zero keeps the current rotation as it is.
            pose.rotation = std::fabs(w * 57.29578f) > 1e-6f ? TurnAboutZ(state.currentPose.rotation, w * t) : state.currentPose.rotation;
        }
        else
            return;
        pose.position.z = transform->GetPosition().z;
        state.writing = true;
        WritePose(*transform, pose.position, pose.rotation);
        // Only the transform's pose is recorded. currentPose keeps the result of the last step, so
        // each frame starts from it and errors do not build up.
        state.transformPose = pose;
        state.writing = false;
    });
    if (bodyClassRegistered)
        handler.SetMessageEnabled(bodyClass, kOnTransformChanged, true);
    SetColliderTransformMessagesEnabled(true);
}

// The query object lives for this call only, so its candidates never outlast the fixtures they
// point to.
void Physics2DManager::CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits,
    uint32_t layerMask, int32_t maxShapes)
{
    ParticleIntersectQuery2D query;
    query.Run(batches, batchCount, count, layerMask, maxShapes, hits);
}

size_t Physics2DManager::RaycastToArray(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, RaycastHit2D* hits, size_t limit,
    float distance)
{
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    // At most `limit` hits are copied, so `hits` needs room for that many, and fewer may be
    // written. With a limit of 1, RaycastSingle gets the first one found and leaves its hit
    // untouched on a miss.
    const size_t n = std::min(limit, Physics2DQuery::GetRayIntersection(origin, direction, layerMask, nullptr, found, distance));
    std::copy(found.begin(), found.begin() + n, hits);
    return n;
}

bool Physics2DManager::RaycastSingle(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, RaycastHit2D& hit, float distance)
{
    return RaycastToArray(origin, direction, layerMask, &hit, 1, distance) == 1;
}

GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // A rigidbody without a game object falls through to the collider's own.
    if (Rigidbody2D* rigidbody = hit.collider->GetAttachedRigidbody(false); rigidbody && rigidbody->GetGameObjectPtr())
        return rigidbody->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

size_t Physics2DManager::GetCollidersByInstanceID(const int32_t* ids, size_t count, Collider2D** out)
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = ids[i] != 0 ? Object::IDToPointer(ids[i]) : nullptr;
        GameObject* go = dynamic_object_cast<GameObject>(object);
        // An ID may name a game object or a component, and a component leads to its game object.
        // Zero and IDs of other objects give nothing.
        if (go == nullptr)
            if (Voror::Component* component = dynamic_object_cast<Voror::Component>(object))
                go = component->GetGameObjectPtr();
        if (go != nullptr)
            if (Collider2D* collider = go->QueryComponent<Collider2D>())
                out[written++] = collider;
    }
    return written;
}

void Physics2DManager::FindParticlesInColliders(ParticleTriggerGroup* groups, size_t groupCount, Collider2D* const* colliders, size_t colliderCount)
{
    for (size_t g = 0; g < groupCount; ++g)
    {
        ParticleTriggerGroup& group = groups[g];
        for (int l = 0; l < 4; ++l)
        {
            const b2Vec2 start(group.rays.startX[l], group.rays.startY[l]), end(group.rays.endX[l], group.rays.endY[l]);
            // A NaN lane would reach the shapes' own tests: it is inside nothing.
            if (!IsFinite(start.x) || !IsFinite(start.y) || !IsFinite(end.x) || !IsFinite(end.y))
                continue;
            for (size_t c = 0; c < colliderCount; ++c)
            {
                const Collider2D* collider = colliders[c];
                bool inside = false;
                for (size_t f = 0; f < collider->GetFixtureCount() && !inside; ++f)
                {
                    const b2Fixture* fixture = collider->GetFixture(f);
                    const b2Transform& xf = fixture->GetBody()->GetTransform();
                    b2RayCastInput ray{ start, end, 1.0f };
                    b2RayCastOutput output;
                    // The point test covers a particle that starts inside, which a ray cast from
                    // within a solid shape does not report. A particle that did not move has no
                    // segment to cast, so it gets the point test alone.
                    inside = fixture->GetShape()->TestPoint(xf, start) || ((start.x != end.x || start.y != end.y) && fixture->GetShape()->RayCast(&output, ray, xf, 0));
                }
                if (inside)
                {
                    group.result[l] = 1;
                    // One collider is enough for the lane, so the rest are not tested.
                    break;
                }
            }
        }
    }
}
