#pragma once

// The contact listener of the one 2D world. During a step the library tells it
// when fixtures begin, are solved and stop touching; it only records, one
// record per pair of colliders (a collider of many fixtures gives one message
// stream per other collider). After the step the manager turns the records
// into "OnCollision…2D" and "OnTrigger…2D" messages, delivered from copies
// with immediate destruction held back. Records name colliders and bodies by
// instance ID, so a collider destroyed on any path leaves nothing that points
// at it; its records are erased by RemoveCollider. Main thread only.

#include <cstdint>

#include <box2d/b2_world_callbacks.h>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"

class b2Contact;
class b2Fixture;
class b2World;
class Collider2D;

// One touching fixture pair of a solid record; "first" is the collider of the
// lower instance ID.
struct Contact2DEntry
{
    bool ended = false;
    bool enabled = true;
    b2Fixture* firstFixture = nullptr;
    b2Fixture* secondFixture = nullptr;
    int32_t firstChildIndex = 0;
    int32_t secondChildIndex = 0;
    int32_t pointCount = 0;
    // From the second collider towards the first.
    Vector2f normal{ 0, 0 };
    Vector2f points[2] = { { 0, 0 }, { 0, 0 } };
    // Second body's velocity minus the first's at each point.
    Vector2f relativeVelocities[2] = { { 0, 0 }, { 0, 0 } };
    float separations[2] = { 0, 0 };
    float normalImpulses[2] = { 0, 0 };
    float tangentImpulses[2] = { 0, 0 };
};

// The collision record of a collider pair, and the argument of the collision
// messages (a copy of it).
struct Collision2D
{
    enum State : int32_t
    {
        kEnter = 1,
        kExit = 2,
        kEnterExit = 3,
        kStay = 4
    };
    dynamic_array<Contact2DEntry> contacts;
    int32_t state = kEnter;
    int32_t touchingCount = 0;
    int32_t firstRigidbody = 0;
    int32_t secondRigidbody = 0;
    int32_t firstCollider = 0;
    int32_t secondCollider = 0;
    bool enabled = true;
    bool isTrigger = false;
    bool pendingEnd = false;
    // The collider a collision message is being delivered to, during delivery.
    int32_t receiver = 0;
};

class CollisionListener2D final : public b2ContactListener
{
public:
    CollisionListener2D();
    ~CollisionListener2D() override;
    CollisionListener2D(const CollisionListener2D&) = delete;
    CollisionListener2D& operator=(const CollisionListener2D&) = delete;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // Steps the records of `collider` (every record when null); with `send`,
    // delivers their reports.
    void ProcessReports(const Collider2D* collider, bool send);
    // Erases every record of the collider, without a message.
    void RemoveCollider(const Collider2D* collider);
    // The collider's records become Stay until the next ProcessReports, which
    // ends those no contact touches any more: a rebuild reports neither Exit nor Enter.
    void MarkColliderContactsEnding(const Collider2D* collider);

    // The contacts the library never makes (kinematic against static or
    // kinematic, asked for by "m_UseFullKinematicContacts" or a trigger),
    // found after each step and fed into the same records.
    void UpdateKinematicContacts(b2World& world);
    // Before a collider's fixtures go: its kinematic pairs end as the
    // library ends its own contacts of a destroyed fixture.
    void EndKinematicContacts(const Collider2D* collider);
    // Every record and pair dropped (the world is going).
    void Clear();

    // For tests and the delivery: the record of a pair, or null.
    const Collision2D* FindRecord(const Collider2D* a, const Collider2D* b) const;
    size_t GetRecordCount() const { return m_Live; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

private:
    struct Key
    {
        int32_t first = 0;
        int32_t second = 0;
        bool operator==(const Key& o) const { return first == o.first && second == o.second; }
    };
    struct Bucket
    {
        Key key;
        Collision2D record;
    };
    // A kinematic pair our pass found touching after the last step, in key order.
    struct KinematicContact
    {
        b2Fixture* first;
        b2Fixture* second;
        int32_t firstChild;
        int32_t secondChild;
        int32_t firstCollider;
        int32_t secondCollider;
        bool operator==(const KinematicContact& o) const
        {
            return first == o.first && second == o.second && firstChild == o.firstChild && secondChild == o.secondChild;
        }
    };

    static uint32_t Hash(const Key& key);
    static bool IsEmpty(const Key& key) { return key.first == 0 && key.second == 0; }
    static bool IsDeleted(const Key& key) { return key.first == -1 && key.second == -1; }
    Collision2D* Find(const Key& key);
    const Collision2D* Find(const Key& key) const;
    Collision2D& Insert(const Key& key);
    Collision2D* RecordOf(const b2Fixture* a, const b2Fixture* b);
    void Erase(size_t bucket);
    void Resize(size_t bucketCount);
    void SendReports(dynamic_array<Collision2D>& reports);

    // The record events, shared by the library's callbacks and our kinematic pass.
    void Begin(b2Fixture* a, b2Fixture* b, bool enabled);
    void End(b2Fixture* a, b2Fixture* b, int32_t childA, int32_t childB);

    dynamic_array<Bucket> m_Buckets;
    size_t m_Used = 0;
    size_t m_Live = 0;
    size_t m_GrowThreshold = 0;
    size_t m_ShrinkThreshold = 0;
    bool m_Erased = false;
    dynamic_array<KinematicContact> m_Kinematic;
};
