/*
 * Turns the physics library's contact callbacks, and a separate overlap pass for kinematic bodies,
 * into one record per pair of colliders, kept in an open-addressed hash table keyed by the two
 * instance IDs, lower first. Both sources feed Begin and End, which count touching fixture pairs
 * and move the record's state; PreSolve and PostSolve fill in the contact points of solid pairs.
 * ProcessReports then copies the records to be reported, advances or erases the originals, and
 * hands the copies to SendReports. Scripts therefore run only after the walk over the table is
 * over. Inserting can move the whole table, so a record pointer is good only until the next
 * insertion.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"

#include <algorithm>
#include <utility>

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_contact_manager.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// The collider is stored in the fixture's user data as an integer, and zero comes back as null.
// The const_cast is only there to reach GetUserData; nothing is written through it.
Collider2D* ListenerColliderOf(const b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

// Returns 0 when there is no collider, no fixture or no rigidbody behind the body. Only the first
// fixture is asked, which relies on the fixtures of one collider sharing a body.
int32_t ListenerRigidbodyIDOf(const Collider2D* collider)
{
    if (collider == nullptr || collider->GetFixtureCount() == 0)
        return 0;
    const uintptr_t owner = collider->GetFixture(0)->GetBody()->GetUserData().pointer;
    return owner ? reinterpret_cast<Rigidbody2D*>(owner)->GetInstanceID() : 0;
}

// The pair of a contact in key order (lower instance ID first); false when
// either fixture has no collider.
bool ListenerOrder(b2Fixture*& a, b2Fixture*& b, int32_t& childA, int32_t& childB, bool& swapped)
{
    const Collider2D* ca = ListenerColliderOf(a);
    const Collider2D* cb = ListenerColliderOf(b);
    // Two fixtures of the same collider are refused as well. A key thus holds two different IDs,
    // and can't equal the table's reserved keys (0, 0) and (-1, -1).
    if (ca == nullptr || cb == nullptr || ca == cb)
        return false;
    // With a on collider 40 and b on collider 12, 12 < 40 sets swapped and the key becomes (12,
    // 40). The child indices must move along, since each one refers to its own fixture's shape.
    swapped = cb->GetInstanceID() < ca->GetInstanceID();
    if (swapped)
    {
        std::swap(a, b);
        std::swap(childA, childB);
    }
    return true;
}

// A library contact's fixtures and children in key order.
struct ListenerPair
{
    b2Fixture* a;
    b2Fixture* b;
    int32_t childA;
    int32_t childB;
    // Kept because the contact's manifold stays in the contact's own fixture order, whatever order
    // a and b end up in here.
    bool swapped = false;
    bool valid = false;
    explicit ListenerPair(b2Contact* contact)
        : a(contact->GetFixtureA()), b(contact->GetFixtureB()), childA(contact->GetChildIndexA()), childB(contact->GetChildIndexB())
    {
        // Reorders the members in place. When this is false they may still be in contact order and
        // must not be used as a key.
        valid = ListenerOrder(a, b, childA, childB, swapped);
    }
};

Contact2DEntry* ListenerFindEntry(Collision2D& record, const b2Fixture* a, const b2Fixture* b, int32_t childA, int32_t childB)
{
    for (Contact2DEntry& entry : record.contacts)
        if (entry.firstFixture == a && entry.secondFixture == b && entry.firstChildIndex == childA && entry.secondChildIndex == childB)
            return &entry;
    return nullptr;
}

// The entry of a fixture pair, appended when the record has none yet.
Contact2DEntry& ListenerEntryFor(Collision2D& record, b2Fixture* a, b2Fixture* b, int32_t childA, int32_t childB)
{
    if (Contact2DEntry* entry = ListenerFindEntry(record, a, b, childA, childB))
        return *entry;
    // The fixtures have to be set before ListenerFillEntry runs, which takes the two bodies from
    // the entry.
    Contact2DEntry& entry = record.contacts.emplace_back();
    entry.firstFixture = a;
    entry.secondFixture = b;
    entry.firstChildIndex = childA;
    entry.secondChildIndex = childB;
    return entry;
}

// Linear velocity plus the spin's share at the point, w cross r. With w = 2 and r = (1, 0), the
// spin adds (0, 2).
b2Vec2 ListenerPointVelocity(const b2Body* body, const b2Vec2& point)
{
    const b2Vec2 r = point - body->GetWorldCenter();
    const float w = body->GetAngularVelocity();
    return body->GetLinearVelocity() + b2Vec2(-w * r.y, w * r.x);
}

// The world manifold of a touching pair into its entry; `flip` when the
// manifold's fixture A is the key's first collider (its normal points from A to B).
void ListenerFillEntry(Contact2DEntry& entry, const b2Manifold& manifold, const b2Fixture* fa, const b2Fixture* fb, bool flip)
{
    b2WorldManifold world;
    world.Initialize(&manifold, fa->GetBody()->GetTransform(), fa->GetShape()->m_radius, fb->GetBody()->GetTransform(), fb->GetShape()->m_radius);
    // The stored normal runs from the second collider to the first. If fixture A is the first
    // collider, a manifold normal of (1, 0) points from first to second and is stored as (-1, 0).
    const b2Vec2 n = flip ? -world.normal : world.normal;
    entry.normal = Vector2f(n.x, n.y);
    // Clamped to the two slots that the entry's arrays have.
    entry.pointCount = std::min(manifold.pointCount, 2);
    const b2Body* first = entry.firstFixture->GetBody();
    const b2Body* second = entry.secondFixture->GetBody();
    for (int i = 0; i < entry.pointCount; ++i)
    {
        entry.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        entry.separations[i] = world.separations[i];
        // Taken in key order, not manifold order, so its sign doesn't depend on flip.
        const b2Vec2 v = ListenerPointVelocity(second, world.points[i]) - ListenerPointVelocity(first, world.points[i]);
        entry.relativeVelocities[i] = Vector2f(v.x, v.y);
    }
}

// The library's manifold functions by shape pair; false for pairs it has none for.
bool ListenerManifold(b2Manifold& m, const b2Fixture* fa, int32_t ia, const b2Fixture* fb, int32_t ib)
{
    const b2Transform& xa = fa->GetBody()->GetTransform();
    const b2Transform& xb = fb->GetBody()->GetTransform();
    const b2Shape* sa = fa->GetShape();
    const b2Shape* sb = fb->GetShape();
    // A chain is only ever tried as the first shape (the pair is tried both ways).
    (void)ib;
    // Has to live as long as the collide calls below, because sa may be pointed at it.
    b2EdgeShape edge;
    if (sa->GetType() == b2Shape::e_chain)
    {
        // Only the one edge that ia names is tested, so a chain goes through the edge branches
        // from here on.
        static_cast<const b2ChainShape*>(sa)->GetChildEdge(&edge, ia);
        sa = &edge;
    }
    const b2Shape::Type ta = sa->GetType(), tb = sb->GetType();
    m.pointCount = 0;
    if (ta == b2Shape::e_circle && tb == b2Shape::e_circle)
        b2CollideCircles(&m, static_cast<const b2CircleShape*>(sa), xa, static_cast<const b2CircleShape*>(sb), xb);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_circle)
        b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(sa), xa, static_cast<const b2CircleShape*>(sb), xb);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_polygon)
        b2CollidePolygons(&m, static_cast<const b2PolygonShape*>(sa), xa, static_cast<const b2PolygonShape*>(sb), xb);
    else if (ta == b2Shape::e_edge && tb == b2Shape::e_circle)
        b2CollideEdgeAndCircle(&m, static_cast<const b2EdgeShape*>(sa), xa, static_cast<const b2CircleShape*>(sb), xb);
    else if (ta == b2Shape::e_edge && tb == b2Shape::e_polygon)
        b2CollideEdgeAndPolygon(&m, static_cast<const b2EdgeShape*>(sa), xa, static_cast<const b2PolygonShape*>(sb), xb);
    else
        return false;
    return true;
}
} // namespace

CollisionListener2D::CollisionListener2D() : m_Buckets(kMemPhysics2D), m_Kinematic(kMemPhysics2D)
{
    // Find and Insert mask the hash with size() - 1, so the table needs a power-of-two size and
    // may not be empty, even before the first contact.
    Resize(32);
}

CollisionListener2D::~CollisionListener2D() = default;

// The two halves are not interchangeable: (12, 40) and (40, 12) are different keys, so callers
// must order the IDs first. Unsigned arithmetic wraps, so negative instance IDs are fine too.
uint32_t CollisionListener2D::Hash(const Key& key)
{
    uint32_t h = uint32_t(key.first) * 4097u + 0x7ED55D16u;
    h = h ^ uint32_t(key.second) ^ 0xC761C23Cu ^ (h >> 19);
    return (33u * h - 0x160733E3u) ^ (16896u * h - 0x53309E00u);
}

// Rebuilds the table at the given size, which must be a power of two. Live records are moved and
// deleted marks are left behind, so a rebuild at the same size is also a way to reclaim used-up
// buckets. Pointers to records don't survive it.
void CollisionListener2D::Resize(size_t bucketCount)
{
    dynamic_array<Bucket> old(std::move(m_Buckets));
    m_Buckets = dynamic_array<Bucket>(kMemPhysics2D);
    m_Buckets.resize_initialized(bucketCount);
    // Zeroed before the loop because Insert counts each record again.
    m_Used = m_Live = 0;
    // At most half the buckets may be used: with 32 buckets the limit is 16, and the insertion
    // after that rebuilds. This leaves empty buckets for the probe loops to stop at.
    m_GrowThreshold = bucketCount / 2;
    m_ShrinkThreshold = bucketCount / 5;
    // When Insert calls this, it has already cleared m_Erased and picked a size with room for the
    // live records, so these nested Insert calls don't start another rebuild.
    for (Bucket& bucket : old)
        if (!IsEmpty(bucket.key) && !IsDeleted(bucket.key))
            Insert(bucket.key) = std::move(bucket.record);
}

const Collision2D* CollisionListener2D::Find(const Key& key) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t i = Hash(key) & mask;
    // The stride grows by one at each step: in 32 buckets, a start at 30 goes on to 31, 1, 4 and
    // 8. In a power-of-two table this reaches every bucket once within size() steps.
    for (size_t step = 1; step <= m_Buckets.size(); ++step)
    {
        const Bucket& bucket = m_Buckets[i];
        if (bucket.key == key)
            return &bucket.record;
        // Only an empty bucket proves the key absent. A deleted one is stepped over, since the key
        // may have been placed beyond it while that bucket was still taken.
        if (IsEmpty(bucket.key))
            return nullptr;
        i = (i + step) & mask;
    }
    return nullptr;
}

Collision2D* CollisionListener2D::Find(const Key& key)
{
    return const_cast<Collision2D*>(static_cast<const CollisionListener2D*>(this)->Find(key));
}

// Doesn't look for an existing record, so the caller must have tried Find first or the pair would
// get two. The returned reference is valid until the next insertion.
Collision2D& CollisionListener2D::Insert(const Key& key)
{
    // Shrinking waits for the first insertion after an erase, so that Erase itself leaves the
    // buckets where they are. With 128 buckets and 10 live records, 10 < 25 gives 64 and 10 < 12
    // gives 32, where it stops.
    if (m_Erased)
    {
        m_Erased = false;
        size_t size = m_Buckets.size();
        while (size > 32 && m_Live < size / 5)
            size /= 2;
        if (size != m_Buckets.size())
            Resize(size);
    }
    // m_Used includes deleted buckets, but the new size is chosen from the live ones. With 16 used
    // buckets of 32, 16 live records lead to 64 buckets, while 5 live ones lead to a rebuild at 32
    // that just clears the deleted marks.
    if (m_Used + 1 > m_GrowThreshold)
    {
        size_t size = 32;
        while (m_Live + 1 > size / 2)
            size *= 2;
        Resize(size);
    }
    const size_t mask = m_Buckets.size() - 1;
    size_t i = Hash(key) & mask;
    // Needs no bound, as the threshold above guarantees an empty bucket. Deleted buckets aren't
    // reused, which keeps m_Used equal to the number of buckets that aren't empty.
    for (size_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[i];
        if (IsEmpty(bucket.key))
            break;
        i = (i + step) & mask;
    }
    Bucket& bucket = m_Buckets[i];
    bucket.key = key;
    bucket.record = Collision2D();
    bucket.record.contacts = dynamic_array<Contact2DEntry>(kMemPhysics2D);
    bucket.record.contacts.reserve(4);
    ++m_Used;
    ++m_Live;
    return bucket.record;
}

// Leaves a deleted mark instead of an empty key, so that probes for other keys still pass through.
// m_Used stays as it is because the bucket remains unavailable. Nothing moves, so loops over
// bucket indices may erase as they go.
void CollisionListener2D::Erase(size_t index)
{
    Bucket& bucket = m_Buckets[index];
    bucket.key = Key{ -1, -1 };
    bucket.record = Collision2D();
    --m_Live;
    m_Erased = true;
}

const Collision2D* CollisionListener2D::FindRecord(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    Key key{ a->GetInstanceID(), b->GetInstanceID() };
    // Callers may pass the colliders in either order; the table only knows the ordered key.
    if (key.second < key.first)
        std::swap(key.first, key.second);
    return Find(key);
}

// Both fixtures must have a collider and be in key order, as ListenerOrder leaves them. It runs
// once per touching fixture and child pair, so one record may see it several times.
void CollisionListener2D::Begin(b2Fixture* a, b2Fixture* b, bool enabled)
{
    const Collider2D* first = ListenerColliderOf(a);
    const Collider2D* second = ListenerColliderOf(b);
    const Key key{ first->GetInstanceID(), second->GetInstanceID() };
    const bool trigger = a->IsSensor() || b->IsSensor();
    if (Collision2D* record = Find(key))
    {
        record->enabled = enabled;
        record->isTrigger = trigger;
        ++record->touchingCount;
        // A Stay record that parts and touches again before it is reported goes Stay, Exit, Enter,
        // and is reported as Enter alone. While pendingEnd is set the state stays at Stay, and
        // ProcessReports decides from the count.
        if (!record->pendingEnd && (record->state == Collision2D::kExit || record->state == Collision2D::kEnterExit))
            record->state = Collision2D::kEnter;
        return;
    }
    Collision2D& record = Insert(key);
    record.state = Collision2D::kEnter;
    record.touchingCount = 1;
    record.enabled = enabled;
    record.isTrigger = trigger;
    record.firstCollider = key.first;
    record.secondCollider = key.second;
    // Resolved now and kept as IDs, so that delivery can reach the rigidbodies without going
    // through fixtures that may be gone by then.
    record.firstRigidbody = ListenerRigidbodyIDOf(first);
    record.secondRigidbody = ListenerRigidbodyIDOf(second);
}

void CollisionListener2D::End(b2Fixture* a, b2Fixture* b, int32_t childA, int32_t childB)
{
    Collision2D* record = RecordOf(a, b);
    // The record may have been erased by RemoveCollider while its fixtures were still touching.
    if (record == nullptr)
        return;
    --record->touchingCount;
    if (!record->isTrigger)
        for (size_t i = 0; i < record->contacts.size(); ++i)
        {
            Contact2DEntry& entry = record->contacts[i];
            if (entry.firstFixture != a || entry.secondFixture != b || entry.firstChildIndex != childA || entry.secondChildIndex != childB)
                continue;
            // An Enter that hasn't been reported yet keeps the entry, only marked, so its report
            // can still show where the pair touched. ProcessReports drops it once the copy is
            // made.
            if (record->state == Collision2D::kEnter || record->state == Collision2D::kEnterExit)
                entry.ended = true;
            else
            {
                // The last entry fills the gap, so the order of contacts isn't stable.
                entry = record->contacts.back();
                record->contacts.pop_back();
            }
            break;
        }
    // The state changes only when the last fixture pair parts: with a count of 2, the first End
    // leaves the pair touching. An Enter that ends before its report becomes EnterExit, so that
    // neither message is lost.
    if (record->touchingCount <= 0 && !record->pendingEnd)
    {
        if (record->state == Collision2D::kStay)
            record->state = Collision2D::kExit;
        else if (record->state == Collision2D::kEnter)
            record->state = Collision2D::kEnterExit;
    }
}

// Expects key order and a collider on both fixtures; in the callbacks, ListenerPair's valid flag
// has to be checked first.
Collision2D* CollisionListener2D::RecordOf(const b2Fixture* a, const b2Fixture* b)
{
    return Find(Key{ ListenerColliderOf(a)->GetInstanceID(), ListenerColliderOf(b)->GetInstanceID() });
}

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    const ListenerPair pair(contact);
    if (pair.valid)
        Begin(pair.a, pair.b, contact->IsEnabled());
}

// The library also calls this when it destroys a contact that is still touching, for instance
// along with one of its fixtures, so those pairs are counted down here too.
void CollisionListener2D::EndContact(b2Contact* contact)
{
    contact->SetEnabled(true);
    const ListenerPair pair(contact);
    if (pair.valid)
        End(pair.a, pair.b, pair.childA, pair.childB);
}

void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)oldManifold;
    const ListenerPair pair(contact);
    Collision2D* record = pair.valid ? RecordOf(pair.a, pair.b) : nullptr;
    if (record == nullptr)
        return;
    // The record holds the flag of whichever contact was handled last, while each entry keeps its
    // own.
    record->enabled = contact->IsEnabled();
    Contact2DEntry& entry = ListenerEntryFor(*record, pair.a, pair.b, pair.childA, pair.childB);
    entry.enabled = record->enabled;
    // The manifold's normal points from the contact's fixture A to B: from
    // the first collider to the second unless the key swapped them.
    ListenerFillEntry(entry, *contact->GetManifold(), contact->GetFixtureA(), contact->GetFixtureB(), !pair.swapped);
}

void CollisionListener2D::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    const ListenerPair pair(contact);
    Collision2D* record = pair.valid ? RecordOf(pair.a, pair.b) : nullptr;
    if (record == nullptr)
        return;
    // Impulses go only to an entry that PreSolve has made, and share their index with its points.
    // The loop stops at the smaller count, so neither array is read past its filled part.
    if (Contact2DEntry* entry = ListenerFindEntry(*record, pair.a, pair.b, pair.childA, pair.childB))
        for (int i = 0; i < entry->pointCount && i < impulse->count; ++i)
        {
            entry->normalImpulses[i] = impulse->normalImpulses[i];
            entry->tangentImpulses[i] = impulse->tangentImpulses[i];
        }
}

// States advance even when send is false; only the messages are left out. Reports are gathered
// first and sent after the loop, because a script may change the table.
void CollisionListener2D::ProcessReports(const Collider2D* collider, bool send)
{
    const int32_t id = collider ? collider->GetInstanceID() : 0;
    dynamic_array<Collision2D> reports(kMemTempAlloc);
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        Bucket& bucket = m_Buckets[i];
        if (IsEmpty(bucket.key) || IsDeleted(bucket.key))
            continue;
        if (collider && bucket.key.first != id && bucket.key.second != id)
            continue;
        Collision2D& record = bucket.record;
        // The collider's fixtures were replaced since the last pass. If new ones touch, the count
        // is above 0 and the record carries on as Stay; otherwise the pair really has parted and
        // ends now.
        if (record.pendingEnd)
        {
            record.pendingEnd = false;
            if (record.touchingCount == 0)
                record.state = Collision2D::kExit;
        }
        bool reported = false;
        if (send)
        {
            bool awake = true;
            // Only Stay can be held back, when neither side has an awake rigidbody. Enter and Exit
            // are reported whether the bodies sleep or not.
            if (record.state == Collision2D::kStay)
            {
                auto awakeBody = [](int32_t rigidbodyID) {
                    Rigidbody2D* rigidbody = InstanceIDToObject<Rigidbody2D>(rigidbodyID);
                    return rigidbody && !IsRigidbodySleeping(*rigidbody);
                };
                awake = awakeBody(record.firstRigidbody) || awakeBody(record.secondRigidbody);
            }
            if (awake)
            {
                reports.push_back(record);
                reported = true;
            }
        }
        // Done after the copy above, so an Enter report still carries the entries that ended
        // before it went out.
        if (record.contacts.size() != size_t(std::max(record.touchingCount, 0)))
        {
            auto kept = std::remove_if(record.contacts.begin(), record.contacts.end(), [](const Contact2DEntry& e) { return e.ended; });
            record.contacts.resize_initialized(size_t(kept - record.contacts.begin()));
        }
        switch (record.state)
        {
        case Collision2D::kEnter:
            record.state = Collision2D::kStay;
            break;
        case Collision2D::kExit:
            Erase(i);
            break;
        case Collision2D::kEnterExit:
            // One record yields two reports, first Enter and then Exit. The second is built as a
            // separate object because push_back may move the array, and reports.back() with it.
            if (reported)
            {
                reports.back().state = Collision2D::kEnter;
                Collision2D exit = reports.back();
                exit.state = Collision2D::kExit;
                reports.push_back(std::move(exit));
            }
            Erase(i);
            break;
        default:
            break;
        }
    }
    if (send && !reports.empty())
        SendReports(reports);
}

void CollisionListener2D::SendReports(dynamic_array<Collision2D>& reports)
{
    ScopedExecutionFlags restriction(kDisableImmediateDestruction);
    static const MessageIdentifier* const kTriggerMessages[] = { &kOnTriggerEnter2D, &kOnTriggerExit2D, &kOnTriggerStay2D };
    static const MessageIdentifier* const kCollisionMessages[] = { &kOnCollisionEnter2D, &kOnCollisionExit2D, &kOnCollisionStay2D };
    for (Collision2D& report : reports)
    {
        // Indexes the two message tables above, whose order is Enter, Exit, Stay; the enum's own
        // values follow a different order.
        const int which = report.state == Collision2D::kEnter ? 0 : report.state == Collision2D::kExit ? 1 : 2;
        // Everything is looked up again before each send: a script may have
        // destroyed any of it during the previous one.
        auto colliderOf = [](int32_t id) { return InstanceIDToObject<Collider2D>(id); };
        // Finds the rigidbody's object when the collider sits on another one, such as a child. If
        // both are on the same object the result is null, so that object doesn't get the message
        // twice.
        auto extraReceiver = [](int32_t rigidbodyID, Collider2D* collider) -> GameObject* {
            Rigidbody2D* rigidbody = InstanceIDToObject<Rigidbody2D>(rigidbodyID);
            if (rigidbody == nullptr || rigidbody->GetGameObjectPtr() == nullptr)
                return nullptr;
            if (collider && collider->GetGameObjectPtr() == rigidbody->GetGameObjectPtr())
                return nullptr;
            return rigidbody->GetGameObjectPtr();
        };
        auto sendTo = [](GameObject* go, const MessageIdentifier& message, MessageData data) {
            if (go)
                go->SendMessage(message, data);
        };
        if (report.isTrigger)
        {
            const MessageIdentifier& message = *kTriggerMessages[which];
            // Each side is told about the other: its collider's object first, then its rigidbody's
            // object if that is a different one.
            for (int side = 0; side < 2; ++side)
            {
                Collider2D* own = colliderOf(side == 0 ? report.firstCollider : report.secondCollider);
                Collider2D* other = colliderOf(side == 0 ? report.secondCollider : report.firstCollider);
                // A trigger message names the other collider; gone, there is nothing to name.
                if (other == nullptr)
                    continue;
                sendTo(own ? own->GetGameObjectPtr() : nullptr, message, MessageData::FromObject(other));
                // The first send may have destroyed the other collider.
                if ((other = colliderOf(side == 0 ? report.secondCollider : report.firstCollider)) != nullptr)
                    sendTo(extraReceiver(side == 0 ? report.firstRigidbody : report.secondRigidbody, own), message, MessageData::FromObject(other));
            }
            continue;
        }
        const MessageIdentifier& message = *kCollisionMessages[which];
        for (int side = 0; side < 2; ++side)
        {
            // Both sides share one report, so the receiver has to be set before each side's sends.
            // The message carries a pointer to the report, which lives only until ProcessReports
            // returns.
            report.receiver = side == 0 ? report.firstCollider : report.secondCollider;
            Collider2D* own = colliderOf(report.receiver);
            sendTo(own ? own->GetGameObjectPtr() : nullptr, message, MessageData::FromObject(&report));
            // The collider is looked up again rather than reusing own, which the send just before
            // may have destroyed.
            sendTo(extraReceiver(side == 0 ? report.firstRigidbody : report.secondRigidbody, colliderOf(report.receiver)), message,
                MessageData::FromObject(&report));
        }
        report.receiver = 0;
    }
}

// Later End, PreSolve or PostSolve calls for these pairs find no record and return without effect.
void CollisionListener2D::RemoveCollider(const Collider2D* collider)
{
    if (collider == nullptr)
        return;
    const int32_t id = collider->GetInstanceID();
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        const Key& key = m_Buckets[i].key;
        if (!IsEmpty(key) && !IsDeleted(key) && (key.first == id || key.second == id))
            Erase(i);
    }
    // Matches by the stored collider IDs, so the fixture pointers are not followed and may already
    // be dangling.
    auto kept = std::remove_if(m_Kinematic.begin(), m_Kinematic.end(), [&](const KinematicContact& c) { return c.firstCollider == id || c.secondCollider == id; });
    m_Kinematic.resize_uninitialized(size_t(kept - m_Kinematic.begin()));
}

void CollisionListener2D::EndKinematicContacts(const Collider2D* collider)
{
    if (collider == nullptr)
        return;
    const int32_t id = collider->GetInstanceID();
    for (size_t i = 0; i < m_Kinematic.size();)
    {
        // A copy, because its slot is overwritten below. End reads the colliders through the
        // fixtures, so they must still exist at this point.
        const KinematicContact c = m_Kinematic[i];
        if (c.firstCollider != id && c.secondCollider != id)
        {
            ++i;
            continue;
        }
        End(c.first, c.second, c.firstChild, c.secondChild);
        // The last pair moves into this slot and i stays put, so that the moved pair is examined
        // as well.
        m_Kinematic[i] = m_Kinematic.back();
        m_Kinematic.pop_back();
    }
}

void CollisionListener2D::Clear()
{
    Resize(32);
    m_Kinematic.clear();
}

void CollisionListener2D::MarkColliderContactsEnding(const Collider2D* collider)
{
    if (collider == nullptr)
        return;
    const int32_t id = collider->GetInstanceID();
    for (Bucket& bucket : m_Buckets)
        if (!IsEmpty(bucket.key) && !IsDeleted(bucket.key) && (bucket.key.first == id || bucket.key.second == id))
        {
            // From here to the next ProcessReports, End and Begin change only the count. A record
            // at 2 whose old fixtures end drops to 0; one new touching fixture brings it to 1, and
            // it stays Stay without a message.
            bucket.record.pendingEnd = true;
            bucket.record.state = Collision2D::kStay;
        }
}

namespace
{
// A sensor on either side is enough. For two solid fixtures, at least one kinematic body must have
// a rigidbody that asks for full kinematic contacts.
bool ListenerWantsKinematicContact(const b2Fixture* a, const b2Fixture* b)
{
    if (a->IsSensor() || b->IsSensor())
        return true;
    for (const b2Fixture* f : { a, b })
        if (f->GetBody()->GetType() == b2_kinematicBody)
            if (uintptr_t owner = const_cast<b2Body*>(f->GetBody())->GetUserData().pointer)
                if (reinterpret_cast<const Rigidbody2D*>(owner)->GetUseFullKinematicContacts())
                    return true;
    return false;
}

// Collects what one child of a kinematic fixture overlaps. Matches are only stored, and are turned
// into contacts after the query.
struct ListenerKinematicQuery
{
    const b2BroadPhase* broadPhase;
    b2ContactFilter* filter;
    b2Fixture* fixture;
    int32_t child;
    dynamic_array<std::pair<b2Fixture*, int32_t>>* found;
    bool QueryCallback(int32_t proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* other = proxy->fixture;
        const b2Body* otherBody = other->GetBody();
        // Pairs with a dynamic body are the library's own; two kinematic
        // bodies are visited from both sides, taken once.
        if (otherBody == fixture->GetBody() || otherBody->GetType() == b2_dynamicBody)
            return true;
        // Of two kinematic bodies, the pair is kept only when the query starts from the one at the
        // lower address.
        if (otherBody->GetType() == b2_kinematicBody && otherBody < fixture->GetBody())
            return true;
        if (!otherBody->IsEnabled() || (filter && !filter->ShouldCollide(fixture, other)) || !ListenerWantsKinematicContact(fixture, other))
            return true;
        const b2Transform& xa = fixture->GetBody()->GetTransform();
        const b2Transform& xb = otherBody->GetTransform();
        // The broad phase compares only enlarged bounding boxes, so the shapes themselves are
        // tested before the pair counts as touching.
        if (b2TestOverlap(fixture->GetShape(), child, other->GetShape(), proxy->childIndex, xa, xb))
            found->push_back({ other, proxy->childIndex });
        // Returning true makes the query go on; false would end it at this proxy.
        return true;
    }
};
} // namespace

// Compares the pairs touching now with those of the previous call in m_Kinematic, and issues the
// End and Begin calls that the library makes for its own contacts. It reads body transforms, so it
// belongs after the step that moves them.
void CollisionListener2D::UpdateKinematicContacts(b2World& world)
{
    const b2ContactManager& contacts = world.GetContactManager();
    dynamic_array<KinematicContact> now(kMemTempAlloc);
    dynamic_array<std::pair<b2Fixture*, int32_t>> found(kMemTempAlloc);
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // A disabled body has no broad-phase proxies, so there would be no box for GetAABB to
        // return.
        if (body->GetType() != b2_kinematicBody || !body->IsEnabled())
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
            {
                found.clear();
                ListenerKinematicQuery query{ &contacts.m_broadPhase, contacts.m_contactFilter, fixture, child, &found };
                contacts.m_broadPhase.Query(&query, fixture->GetAABB(child));
                for (const auto& [other, otherChild] : found)
                {
                    b2Fixture* a = fixture;
                    b2Fixture* b = other;
                    int32_t ia = child, ib = otherChild;
                    bool swapped = false;
                    // Pairs without two distinct colliders are dropped. The collider IDs are
                    // stored along with the fixtures so that the pair can later be removed without
                    // following the fixture pointers.
                    if (ListenerOrder(a, b, ia, ib, swapped))
                        now.push_back({ a, b, ia, ib, ListenerColliderOf(a)->GetInstanceID(), ListenerColliderOf(b)->GetInstanceID() });
                }
            }
    }
    // Pairs that stopped touching end first, so that one that moved from one
    // fixture to another of the same collider keeps its record.
    for (const KinematicContact& old : m_Kinematic)
        if (std::find(now.begin(), now.end(), old) == now.end())
            End(old.first, old.second, old.firstChild, old.secondChild);
    for (const KinematicContact& c : now)
    {
        // Only pairs that weren't touching last time begin; counting one again would leave
        // touchingCount too high to ever reach 0. The manifold below is refreshed for old and new
        // pairs alike.
        if (std::find(m_Kinematic.begin(), m_Kinematic.end(), c) == m_Kinematic.end())
            Begin(c.first, c.second, true);
        // Triggers report only that they touch, so they get no entries.
        if (c.first->IsSensor() || c.second->IsSensor())
            continue;
        // Looked up after Begin, whose insertion may have moved the records.
        Collision2D* record = RecordOf(c.first, c.second);
        if (record == nullptr)
            continue;
        // The library's manifold functions take their shape pairs in one
        // order only: the pair is tried both ways.
        b2Manifold manifold;
        bool reversed = false;
        // A circle as first and a polygon as second has no function, but polygon against circle
        // does, so the second try succeeds with reversed set. Two edges fail both ways: the pair
        // still counts as touching, but gets no entry.
        if (!ListenerManifold(manifold, c.first, c.firstChild, c.second, c.secondChild))
        {
            reversed = true;
            if (!ListenerManifold(manifold, c.second, c.secondChild, c.first, c.firstChild))
                continue;
        }
        // Stays in key order even when the manifold was made the other way round. No solver runs
        // for these pairs, so the impulses keep their initial zeros.
        Contact2DEntry& entry = ListenerEntryFor(*record, c.first, c.second, c.firstChild, c.secondChild);
        // A reversed manifold has the second collider as its fixture A, so its normal already
        // points from second to first and needs no flip.
        if (reversed)
            ListenerFillEntry(entry, manifold, c.second, c.first, false);
        else
            ListenerFillEntry(entry, manifold, c.first, c.second, true);
    }
    // Becomes the list that the next call compares against. It is copied because now lives in
    // temporary memory.
    m_Kinematic.assign(now.begin(), now.end());
}
