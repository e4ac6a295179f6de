#pragma once

// The 3D physics manager (manager table slot 9): the project's physics settings
// and the 32x32 layer collision matrix, the pair filter, the default material,
// and the per-frame work on the one kit world: interpolated poses undone before
// the fixed steps, each fixed step simulated, written back parents first and
// reported (trigger and collision messages), poses interpolated after.

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Dynamics/PhysicsList.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "shims/PhysicsKit/PhysicsKit.h"

class Collider;
class PhysicMaterial;
class Rigidbody;
struct RigidbodyInterpolation;

// One contact point of a collision record.
struct ContactNode
{
    Collider* thisCollider;
    Collider* otherCollider;
    Vector3f point;
    Vector3f normal;
    float separation;
};

// The argument of the collision messages: one touching pair of a step, sent
// to side 0 (flipped 0) and then to side 1 (flipped 1).
struct Collision
{
    uint32_t events = 0;
    uint8_t flipped = 0;
    Rigidbody* body0 = nullptr;
    Rigidbody* body1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f impulse{ 0, 0, 0 };
    Vector3f relativeVelocity{ 0, 0, 0 };
    dynamic_array<ContactNode> contacts{ kMemPhysics };
};

struct TriggerEvent
{
    uint32_t status;
    Collider* triggerCollider;
    Collider* otherCollider;
};

struct TriggerPairState
{
    bool removed = false;
    Collider* triggerCollider = nullptr;
    Collider* otherCollider = nullptr;
};
typedef std::pair<PhysicsKit::Shape*, PhysicsKit::Shape*> TriggerPairKey;
typedef std::map<TriggerPairKey, TriggerPairState> TriggerPairMap;

// The pair flags of two unsuppressed shapes: the requests both carry in word0
// above the layer, trigger or solid contact, and CCD when their word2 modes meet.
uint32_t PhysicsPairFlags(const PhysicsKit::FilterData& a, bool aTrigger, const PhysicsKit::FilterData& b, bool bTrigger);

class PhysicsManager : public GlobalGameManager, private PhysicsKit::EventSink
{
    VR_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
public:
    PhysicsManager(MemLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    // Module start and stop: the kit world, the field renames, the player-loop
    // fields and the scene-loaded rebuild.
    static void InitializeClass();
    static void CleanupClass();

    void Awake(int awakeMode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    // False for layers outside 0-31 (logged).
    bool GetIgnoreLayerCollision(int32_t a, int32_t b) const;
    // Whether b's collider is in a's ignore list (only a's list counts).
    static bool IsIgnoredColliderPair(const PhysicsKit::FilterData& a, const PhysicsKit::FilterData& b);
    // The kit's pair filter: false suppresses, else the pair flags.
    static bool FilterShapePair(const PhysicsKit::FilterData& a, bool aTrigger, const PhysicsKit::FilterData& b, bool bTrigger,
        uint32_t& pairFlags);

    void SetDefaultContactOffset(float offset);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetGravity(const Vector3f& gravity);
    const Vector3f& GetGravity() const { return m_Gravity; }
    // The stored material's values, or 0.6/0.6/0 without one, into the kit.
    void ApplyDefaultMaterial();
    // The default material (none without one).
    PhysicMaterial* GetDefaultMaterialObject() const;
    // After a scene load: a world left without bodies or shapes is made anew
    // with the current settings.
    void RecreateEmptyScene();

    // The player-loop work.
    void ResetInterpolatedTransforms();
    void FixedUpdate();
    void InterpolateRigidbodies();

    // For the bodies.
    void SetRigidbodyDepth(int32_t depth, PhysicsListNode<Rigidbody>& node);
    void LinkInterpolation(RigidbodyInterpolation& record);
    void EnableTriggerStayForRigidbody(Rigidbody& body);
    void RemoveTriggerPairsOfRigidbody(Rigidbody& body);
    // For the colliders: a collider losing its shape leaves every pair.
    void RemoveTriggerPairsOfCollider(Collider& collider);
    void SetColliderTransformMessagesEnabled(bool enabled);
    bool GetColliderTransformMessagesEnabled() const { return m_ColliderTransformMessagesEnabled; }
    // A collider's warning or error (`text` static), logged at the start of the
    // next fixed step with the collider's description, once per collider and
    // text; queued at most once per collider and text until then.
    void QueueColliderMessage(Collider& collider, const char* text, bool warning);

    // Settings (stored).
    Vector3f m_Gravity{ 0, -9.81f, 0 };
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold = 2.0f;
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    int32_t m_DefaultSolverIterations = 6;
    int32_t m_DefaultSolverVelocityIterations = 1;
    bool m_QueriesHitBackfaces = false;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    bool m_EnablePCM = true;
    dynamic_array<uint32_t> m_LayerCollisionMatrix{ kMemPhysics };
    bool m_InterpolationEnabled = false;

    // The step's records, empty between steps (for tests' inspection).
    dynamic_array<TriggerEvent> m_TriggerEvents{ kMemPhysics };
    dynamic_array<Collision> m_ContactEvents{ kMemPhysics };
    TriggerPairMap m_TriggerStayPairs;
    TriggerPairMap m_TriggerPairs;

private:
    struct DeferredColliderMessage
    {
        int32_t colliderID;
        const char* text;
        bool warning;
    };

    void LogDeferredColliderMessages();
    void OnContacts(const PhysicsKit::ContactPair* pairs, size_t count) override;
    void OnTriggers(const PhysicsKit::TriggerPair* pairs, size_t count) override;
    void ProcessReports();
    void ProcessTriggerEvents();
    void SendTriggerStay();
    void ProcessContacts();
    void PurgeRemovedTriggerPairs();
    void MarkRemoved(TriggerPairMap& map, dynamic_array<TriggerPairKey>& removals, TriggerPairMap::iterator it);
    void WriteBack();
    void ResetSettings();

    bool m_ColliderTransformMessagesEnabled = true;
    dynamic_array<TriggerPairKey> m_TriggerStayRemovals{ kMemPhysics };
    dynamic_array<TriggerPairKey> m_TriggerPairRemovals{ kMemPhysics };
    dynamic_array<uint32_t> m_ColliderClassIndices{ kMemPhysics };
    // By instance ID: a collider destroyed while queued is skipped.
    dynamic_array<DeferredColliderMessage> m_DeferredColliderMessages{ kMemPhysics };
    PhysicsList<RigidbodyInterpolation> m_InterpolatedBodies;
    PhysicsList<Rigidbody> m_DepthLists[64];
};

PhysicsManager* GetPhysicsManagerPtr();
// The one kit world, null before the module starts.
PhysicsKit::World* GetPhysicsWorld();
