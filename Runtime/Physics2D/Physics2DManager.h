#pragma once

// The 2D physics manager and the module's state: the one 2D world with its
// static ground body, stepped once per fixed step from the player loop; the
// simulated poses written back into the transforms parents first, interpolated
// or extrapolated between steps; the collider pairs that must not collide.
// Library types appear here only by name: the sources that use them include
// the library.

#include <cstdint>
#include <unordered_set>
#include <utility>

#include "Runtime/Audio/AudioList.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/ParticleCollisionRecords.h"
#include "Runtime/Physics2D/Physics2DInterface.h"

class b2Body;
class b2World;
class Collider2D;
class GameObject;
struct RaycastHit2D;
class CollisionListener2D;
class Rigidbody2D;
class Transform;

struct Rigidbody2DPose
{
    Vector3f position{ 0, 0, 0 };
    Quaternionf rotation;
};

// The per-body record the manager steps, writes back and interpolates. The 2D
// rigid body embeds it and stores in it the settings the manager reads.
struct Rigidbody2DMotionState
{
    enum BodyType : int32_t
    {
        kDynamic = 0,
        kKinematic = 1,
        kStatic = 2
    };
    enum Interpolation : int32_t
    {
        kNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };

    explicit Rigidbody2DMotionState(Rigidbody2D* owner_ = nullptr) : owner(owner_), interpolationNode(this), depthNode(this) {}

    Rigidbody2D* owner;
    b2Body* body = nullptr;
    AudioListNode<Rigidbody2DMotionState> interpolationNode;
    AudioListNode<Rigidbody2DMotionState> depthNode;
    Rigidbody2DPose previousPose;
    Rigidbody2DPose transformPose;
    Rigidbody2DPose currentPose;
    Vector2f savedVelocity{ 0, 0 };
    float savedAngularVelocity = 0;
    bool writing = false;
    bool previousPoseValid = false;
    bool movePositionActive = false;
    bool moveRotationActive = false;

    // The rigid body's settings.
    bool simulated = true;
    int32_t interpolate = kNone;
    int32_t bodyType = kDynamic;
    int32_t sleepingMode = 1; // 0 never sleep, 1 start awake, 2 start asleep
    int32_t collisionDetection = 0; // 1 continuous
    int32_t constraints = 0; // 4 freezes rotation
    bool useAutoMass = false;
    bool useFullKinematicContacts = false;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    float gravityScale = 1.0f;

    Transform* GetTransform() const;
    // After a move of one step: the velocity and damping it replaced come back.
    void FinishMovePosition();
    void FinishMoveRotation();
};

class Physics2DManager final : public IPhysics2D
{
public:
    Physics2DManager();
    ~Physics2DManager() override;

    // Module start and stop: the installed 2D physics interface.
    static void CreateInstance();
    static void DestroyInstance();

    void FixedUpdate() override;
    void InterpolateRigidbodies() override;
    void CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits,
        uint32_t layerMask, int32_t maxShapes) override;
    bool RaycastSingle(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, RaycastHit2D& hit, float distance) override;
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override;
    // The first `limit` meetings of a 3D ray with the 2D colliders, nearest in z travel first.
    size_t RaycastToArray(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, RaycastHit2D* hits, size_t limit, float distance);
    size_t GetCollidersByInstanceID(const int32_t* ids, size_t count, Collider2D** out) override;
    void FindParticlesInColliders(ParticleTriggerGroup* groups, size_t groupCount, Collider2D* const* colliders, size_t colliderCount) override;
    ScriptRuntime::Object* CreateCollision2DObject(const Collision2D& record) override;

    // Bodies: made in the world from the record's transform and settings,
    // filed by depth; destroyed and unfiled.
    void CreateRigidbodyBody(Rigidbody2DMotionState& state);
    void DestroyRigidbodyBody(Rigidbody2DMotionState& state);
    void AddRigidbody(Rigidbody2DMotionState& state);
    void RemoveRigidbody(Rigidbody2DMotionState& state);
    // The record of a rigid body that has one filed, else null.
    Rigidbody2DMotionState* FindMotionState(const Rigidbody2D* rigidbody) const;
    // The depth list a record is filed in, -1 when in none.
    int GetDepthListOf(const Rigidbody2DMotionState& state) const;
    static void ResetNonFiniteBody(Rigidbody2DMotionState& state);
    // The rigid body's colliders refiltered (touching bodies woken on a
    // static body), then the body woken.
    void RefilterRigidbodyColliders(Rigidbody2D& rigidbody);
    // (0, 0) without a body or on a static one; the velocity before a pending move.
    Vector2f GetRigidbodyVelocity(const Rigidbody2D& rigidbody) const override;
    bool IsRigidbodyKinematic(const Rigidbody2D& rigidbody) const override;

    // The contact records of one collider, in the world's listener.
    void ProcessColliderContacts(const Collider2D* collider, bool send);
    void ForgetColliderContacts(const Collider2D* collider);
    void MarkColliderContactsEnding(const Collider2D* collider);

    // Pairs of colliders that must not collide.
    void IgnoreCollision(const Collider2D* a, const Collider2D* b, bool ignore);
    bool IsIgnoringCollision(const Collider2D* a, const Collider2D* b) const;
    void RemoveIgnoredPairs(const Collider2D* collider);

    // "OnTransformChanged" for every collider class, off while physics writes poses.
    void SetColliderTransformMessagesEnabled(bool enabled);
    bool GetColliderTransformMessagesEnabled() const { return m_ColliderTransformMessagesEnabled; }

private:
    struct PairHash
    {
        size_t operator()(const std::pair<const Collider2D*, const Collider2D*>& p) const
        {
            return std::hash<const void*>()(p.first) * 31u ^ std::hash<const void*>()(p.second);
        }
    };
    void WriteBack(Rigidbody2DMotionState& state, int depth);

    std::unordered_set<std::pair<const Collider2D*, const Collider2D*>, PairHash> m_IgnoredPairs;
    AudioList<Rigidbody2DMotionState> m_DepthLists[64];
    AudioList<Rigidbody2DMotionState> m_InterpolatedBodies;
    dynamic_array<uint32_t> m_ColliderClassIndices;
    bool m_ColliderTransformMessagesEnabled = true;
    bool m_RigidbodyListsChanged = true;
};

// The module-wide record: the world and its static ground body.
struct Physics2DState
{
    static void Create();
    static void Destroy();
    // After a scene load: a world left with nothing in it is made anew with
    // the settings' gravity.
    static void RecreateEmptyWorld();
};

// Null while the module is down.
Physics2DManager* GetPhysics2DManager();
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();
CollisionListener2D* GetCollisionListener2D();
// True when the rigid body has a body and it is not awake.
bool IsRigidbodySleeping(const Rigidbody2D& rigidbody);

// The rotation turned about the world Z axis until its Z angle is `angle`
// (radians); a tilt about X or Y stays.
Quaternionf SetRotationZAngle(const Quaternionf& rotation, float angle);
// The Z angle of a rotation (radians), as the 2D world reads it.
float GetRotationZAngle(const Quaternionf& rotation);
