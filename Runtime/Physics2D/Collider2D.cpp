/*
 * Builds, rebuilds and removes the library fixtures that stand for a collider. Awake, the setters
 * and the message handlers lead to Create and DestroyFixtures, either directly or through
 * Recreate, which destroys first and creates after. Create asks CalculateColliderTransform for the
 * target body and the matrix into its frame, lets the derived class's CreateShapes make temporary
 * shapes and turns them into fixtures. The matrix and scale used are kept, so that
 * OnTransformChanged can tell a real change from a ride on the body. Create appends to m_Fixtures,
 * so old fixtures must be destroyed before it runs.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PhysicsMaterial2DReference.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Goes up for each fixture Create makes and does not go down when one is destroyed, so the
// difference of two readings is the number made in between.
uint64_t s_FixturesCreated = 0;

// No 2D physics material class exists: every reference resolves to nothing.
const float kDefaultFriction = 0.4f;
const float kDefaultBounciness = 0.0f;

// A rotation by -angle about z.
Matrix4x4f InverseZRotation(float angle)
{
    // For an angle of 90 degrees c is 0 and s is 1, so the point (0, 1) lands on (1, 0).
    Matrix4x4f m;
    m.SetIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    m.Get(0, 0) = c;
    m.Get(0, 1) = s;
    m.Get(1, 0) = -s;
    m.Get(1, 1) = c;
    return m;
}

// A static body is put to sleep instead of woken.
void Wake(b2Body* body)
{
    body->SetAwake(body->GetType() != b2_staticBody);
}
} // namespace

Collider2D::Collider2D(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Fixtures(kMemPhysics2D)
{
    m_ColliderTransform.SetIdentity();
}

// Destroys no fixtures. CleanupBeforeDestroy has to run before, because each fixture carries a raw
// pointer to this collider in its user data.
Collider2D::~Collider2D() = default;

uint64_t Collider2D::GetFixturesCreated()
{
    return s_FixturesCreated;
}

void Collider2D::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(
        TypeOf<Collider2D>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) { static_cast<Collider2D*>(receiver)->OnTransformChanged(uint32_t(data->value.intValue)); },
        TypeOf<int>());
    handler.RegisterMessageCallback(
        TypeOf<Collider2D>(), kOnLayersChanged, [](Object* receiver, int, MessageData*) { static_cast<Collider2D*>(receiver)->OnLayersChanged(); },
        nullptr);
}

void Collider2D::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Both branches replace the old fixtures, but Recreate also wakes the bodies in contact with
    // this collider's body, which the direct way leaves out.
    if (awakeMode & 0xF)
    {
        DestroyFixtures(kRebuild, true);
        Create(nullptr);
    }
    else
        Recreate(nullptr);
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Density = std::clamp(m_Density, 0.0f, 1000000.0f);
    // The clamp lets NaN through, as both of its comparisons are false for it, so NaN needs its
    // own test.
    if (std::isnan(m_Density))
        m_Density = 0.0f;
    if (!IsFinite(m_Offset))
        m_Offset = Vector2f(0, 0);
    if (m_UsedByComposite && CompositeSupport() == 0)
        m_UsedByComposite = false;
}

void Collider2D::Reset()
{
    Super::Reset();
    m_Material = 0;
    m_Offset = Vector2f(0, 0);
    m_Density = 1.0f;
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
}

void Collider2D::CleanupBeforeDestroy()
{
    DestroyFixtures(kDeactivation, false);
    // Whatever the path here, no record may outlive the collider.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->ForgetColliderContacts(this);
    Super::CleanupBeforeDestroy();
}

void Collider2D::Deactivate(int deactivateMode)
{
    // The ends of contacts go unreported for mode 2. The flag matters only when
    // m_CallbacksOnDisable is set, since DestroyFixtures passes it on in that case alone.
    DestroyFixtures(kDeactivation, deactivateMode != 2);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveIgnoredPairs(this);
    Super::Deactivate(deactivateMode);
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    // The flag has to change first: Create returns without doing anything while GetEnabled is
    // still false.
    Behaviour::SetEnabled(enabled);
    if (!enabled)
        DestroyFixtures(kDisable, true);
    else if (GetGameObjectPtr() && GetGameObject().IsActive())
        Create(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    // A move of 0.00001 or less is dropped, which spares a rebuild. Squares are compared, so no
    // root is needed.
    const Vector2f d = offset - m_Offset;
    if (d.x * d.x + d.y * d.y <= 1e-5f * 1e-5f)
        return;
    m_Offset = offset;
    Recreate(nullptr);
}

Rigidbody2DMotionState* Collider2D::FindBodyRecord(Transform& transform, const Rigidbody2D* skip)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr)
        return nullptr;
    // Inactive game objects do not end the walk, they are stepped over. The same goes for a rigid
    // body that has no library body at the moment: the search carries on with the parents.
    for (Transform* t = &transform; t != nullptr; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
            continue;
        Rigidbody2D* rigidbody = go->QueryComponent<Rigidbody2D>();
        if (rigidbody == nullptr || rigidbody == skip)
            continue;
        if (rigidbody->GetBody())
            return &rigidbody->GetMotionState();
    }
    return nullptr;
}

// With a body at (100, 50) turned by 90 degrees and a collider 2 to the right in its local space,
// the matrix places the collider at (2, 0): position and turn are gone. The body's scale stays in,
// so a scale of 3 gives (6, 0). Without a rigid body the matrix is the plain world matrix.
b2Body* Collider2D::CalculateColliderTransform(const Rigidbody2D* skip, Matrix4x4f& m, Vector3f& bodyScale,
    Rigidbody2DMotionState*& record) const
{
    Transform& transform = GetGameObject().GetTransform();
    m = transform.GetLocalToWorldMatrix();
    bodyScale = Vector3f(1, 1, 1);
    record = FindBodyRecord(transform, skip);
    if (record == nullptr)
        return GetPhysics2DGroundBody();
    Transform& bodyTransform = *record->GetTransform();
    bodyScale = bodyTransform.GetLocalScale();
    // The body's world matrix without its position and Z turn, then the local
    // steps down to the collider: the same as undoing the body's pose from the
    // collider's world matrix, without losing precision far from the origin.
    Matrix4x4f relative;
    relative.SetIdentity();
    for (Transform* t = &transform; t != &bodyTransform && t != nullptr; t = t->GetParent())
    {
        Matrix4x4f local;
        local.SetTRS(t->GetLocalPosition(), t->GetLocalRotation(), t->GetLocalScale());
        // The walk goes upwards, so each parent's step is multiplied on the left of what has been
        // gathered below it.
        local *= relative;
        relative = local;
    }
    m = InverseZRotation(GetRotationZAngle(bodyTransform.GetRotation()));
    Matrix4x4f body = bodyTransform.GetLocalToWorldMatrix();
    body.Get(0, 3) = body.Get(1, 3) = body.Get(2, 3) = 0.0f;
    m *= body;
    m *= relative;
    return record->body;
}

// Returns false without touching a body when the collider is inactive or disabled, there is no
// world, or no shape could be made. The stored transform is then left as it was, which is identity
// after DestroyFixtures.
bool Collider2D::Create(Rigidbody2D* skip)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled() || GetPhysics2DWorld() == nullptr)
        return false;
    Matrix4x4f m;
    Vector3f bodyScale;
    Rigidbody2DMotionState* record = nullptr;
    b2Body* body = CalculateColliderTransform(skip, m, bodyScale, record);
    ShapeList shapes(kMemTempAlloc);
    // CreateShapes adds to the area through AddShapeArea, so it must start from zero on each build
    // or rebuilds would pile up.
    m_ShapeArea = 0.0f;
    if (!CreateShapes(shapes, m))
    {
        for (b2Shape* shape : shapes)
            delete shape;
        return false;
    }
    // The collider's density counts only when the body takes its mass from its colliders;
    // otherwise each fixture gets a density of 1.
    const bool autoMass = record && record->useAutoMass && record->bodyType == 0;
    b2FixtureDef def;
    def.friction = kDefaultFriction;
    def.restitution = kDefaultBounciness;
    def.restitutionThreshold = GetPhysics2DTuning().velocityThreshold;
    def.density = autoMass ? m_Density : 1.0f;
    def.isSensor = m_IsTrigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    for (b2Shape* shape : shapes)
    {
        def.shape = shape;
        m_Fixtures.push_back(body->CreateFixture(&def));
        ++s_FixturesCreated;
    }
    // Done once after the loop, when the whole set of fixtures is on the body.
    ResetBodyMassData(body);
    // The fixtures hold clones.
    for (b2Shape* shape : shapes)
        delete shape;
    m_ColliderTransform = m;
    m_BodyScale = bodyScale;
    return true;
}

// Also runs with no fixtures: the contact records are still dealt with. A rebuild leaves before
// that, having marked its contacts as ending instead; with m_CallbacksOnDisable set the other
// modes process the records, and without it deactivation and a change of body drop them.
void Collider2D::DestroyFixtures(DestroyMode mode, bool report)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!m_Fixtures.empty())
    {
        if (manager && mode == kRebuild)
            manager->MarkColliderContactsEnding(this);
        // The library ends its own contacts of a destroyed fixture; ours end here.
        if (CollisionListener2D* listener = GetCollisionListener2D())
            listener->EndKinematicContacts(this);
        // Create puts all fixtures on one body, so the first one's body serves for the loop. It
        // must be fetched before the fixtures are destroyed.
        b2Body* body = m_Fixtures[0]->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture);
        ResetBodyMassData(body);
        m_Fixtures.clear();
    }
    m_ColliderTransform.SetIdentity();
    if (mode == kRebuild || manager == nullptr)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings && settings->m_CallbacksOnDisable)
        manager->ProcessColliderContacts(this, report);
    else if (mode == kDeactivation || mode == kChangeOfBody)
        manager->ForgetColliderContacts(this);
}

// A non-null skip means the collider is leaving that body: the search for a new one passes it
// over, and the contacts are handled as a change of body, not as a rebuild.
void Collider2D::Recreate(Rigidbody2D* skip)
{
    // This must come before the destruction, because destroying a fixture takes its contacts out
    // of the body's contact list.
    WakeTouchingBodies();
    DestroyFixtures(skip ? kChangeOfBody : kRebuild, true);
    if (GetEnabled() && GetGameObjectPtr() && GetGameObject().IsActive())
        Create(skip);
    if (!m_Fixtures.empty())
    {
        b2Body* body = m_Fixtures[0]->GetBody();
        // The user data is the owning Rigidbody2D; it is null for a body without one, which is
        // then left alone.
        if (body->GetUserData().pointer != 0 && body->GetType() != b2_staticBody)
            body->SetAwake(true);
    }
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (!m_Fixtures.empty())
        if (uintptr_t owner = m_Fixtures[0]->GetBody()->GetUserData().pointer)
            return reinterpret_cast<Rigidbody2D*>(owner);
    if (!search || GetGameObjectPtr() == nullptr)
        return nullptr;
    // Unlike FindBodyRecord this accepts rigid bodies on inactive game objects and those without a
    // library body.
    for (Transform* t = &GetGameObject().GetTransform(); t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Rigidbody2D* rigidbody = go->QueryComponent<Rigidbody2D>())
                return rigidbody;
    return nullptr;
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    for (b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

void Collider2D::UpdateFixtureMaterials()
{
    // Contacts that already exist keep the friction and restitution they were mixed with; the
    // library reads the fixtures' values when a contact is made.
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(kDefaultFriction);
        fixture->SetRestitution(kDefaultBounciness);
    }
}

void Collider2D::OnAttachedRigidbodyChanged()
{
    if (GetEnabled())
        Recreate(nullptr);
}

void Collider2D::WakeTouchingBodies()
{
    if (m_Fixtures.empty())
        return;
    // The list belongs to the whole body, so bodies touching its other colliders are woken too.
    for (b2ContactEdge* edge = m_Fixtures[0]->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
    {
        Wake(edge->contact->GetFixtureA()->GetBody());
        Wake(edge->contact->GetFixtureB()->GetBody());
    }
}

void Collider2D::OnLayersChanged()
{
    if (m_Fixtures.empty())
        return;
    // Refilter flags the existing contacts for a new filter check and lets the broad phase look
    // for pairs that the old layer had ruled out.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    Wake(m_Fixtures[0]->GetBody());
}

void Collider2D::OnTransformChanged(uint32_t flags)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled())
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr || !manager->GetColliderTransformMessagesEnabled())
        return;
    if (flags & 0x80)
    {
        // Null stands for no fixtures or a body without an owner. Recreate then runs as a plain
        // rebuild; otherwise it skips the old rigid body while looking for the new one.
        Rigidbody2D* current = m_Fixtures.empty() ? nullptr : reinterpret_cast<Rigidbody2D*>(m_Fixtures[0]->GetBody()->GetUserData().pointer);
        Rigidbody2D* wanted = Rigidbody2D::FindRigidbodyForCollider(GetGameObject(), nullptr);
        if (current != wanted)
        {
            Recreate(current);
            return;
        }
    }
    Matrix4x4f m;
    Vector3f bodyScale;
    Rigidbody2DMotionState* record = nullptr;
    CalculateColliderTransform(nullptr, m, bodyScale, record);
    const Vector3f d = bodyScale - m_BodyScale;
    // The matrix is relative to the body, so a body carrying its collider along leaves the entries
    // equal within 0.00001. Without a rigid body it is the world matrix, and a move by 1 shows up
    // as a difference.
    bool same = d.x * d.x + d.y * d.y + d.z * d.z <= 1e-5f * 1e-5f;
    for (int i = 0; i < 16 && same; ++i)
        same = std::fabs(m[i] - m_ColliderTransform[i]) <= 1e-5f;
    // A collider moving with its body keeps its fixtures.
    if (same)
        return;
    if (flags & (0x1 | 0x2 | 0x8))
        Recreate(nullptr);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    // The calls set the order of the stored fields, so moving one changes the data layout. The
    // Align pads after the three one-byte flags.
    Super::Transfer(transfer);
    TransferEnabled(transfer);
    transfer.Transfer(m_Density, "m_Density");
    PhysicsMaterial2DReference material{ m_Material };
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", 0x800000);
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset", 0x200000);
}

VR_DEFINE_OBJECT_TRANSFERS(Collider2D)
// The concrete colliders call these from their own files: made here, not
// left to inlining.
template void Collider2D::Transfer(BinaryStreamWriter&);
template void Collider2D::Transfer(BinaryStreamReader&);
template void Collider2D::Transfer(ReferenceRemapTransfer&);
template void Collider2D::Transfer(TypeTreeGenerator&);
template void Collider2D::Transfer(SwappedBinaryStreamReader&);
template void Collider2D::Transfer(TypeTreeReader&);
