/*
 * Creates, attaches, refilters and frees the one kit shape a collider owns. Loading, enabling,
 * trigger changes and the force-recreate message all end in Recreate, which releases the old shape
 * first and then lets Create build a new one on a Rigidbody or static in the world. ReleaseShape
 * is the single way out, so the shape and body pointers are set and cleared together. A null shape
 * is a normal state, which the setters and message handlers test for before touching the kit.
 */
#include "Runtime/Dynamics/Collider.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/KitConversions.h"

namespace
{
using KitConversions::KitVec;
using KitConversions::KitQuat;
// Equals the inverse only for unit quaternions, which is how Create uses it.
Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0) * Conjugate(q);
    return Vector3f(r.x, r.y, r.z);
}
} // namespace

Collider::Collider(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode), m_IgnoreList(kMemPhysics) {}

Collider::~Collider() = default;

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Read into the fields themselves: no shape is made or remade while the
    // rest of the record is unread.
    transfer.Transfer(m_Enabled, "m_Enabled");
    // The order of these calls is the layout of the record, so readers and writers stay in step
    // only while it is unchanged.
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Align();
    transfer.Transfer(m_Material, "m_Material");
}

VR_DEFINE_OBJECT_TRANSFERS(Collider)
// The concrete colliders call these from their own files: made here, not
// left to inlining.
template void Collider::Transfer(BinaryStreamWriter&);
template void Collider::Transfer(BinaryStreamReader&);
template void Collider::Transfer(ReferenceRemapTransfer&);
template void Collider::Transfer(TypeTreeGenerator&);
template void Collider::Transfer(SwappedBinaryStreamReader&);
template void Collider::Transfer(TypeTreeReader&);

void Collider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(
        TypeOf<Collider>(), kForceRecreateCollider, [](Object* receiver, int, MessageData*) { static_cast<Collider*>(receiver)->Recreate(); },
        nullptr);
    // A moved collider without a body of its own moves its static shape. On a
    // body, moves are the body's, but a new scale changes the shape itself and
    // the body's mass: it is made again on the same body.
    handler.RegisterMessageCallback(
        TypeOf<Collider>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) {
            // A message can arrive while there is no shape, so both branches test for one. A plain
            // move on a body matches neither branch.
            Collider& c = *static_cast<Collider*>(receiver);
            if (c.m_Shape && !c.m_AttachedBody)
                c.StaticShapeMoved();
            else if (c.m_Shape && (uint32_t(data->value.intValue) & kScaleChanged))
                c.GeometryChanged();
        },
        TypeOf<int>());
    handler.RegisterMessageCallback(
        TypeOf<Collider>(), kOnLayersChanged, [](Object* receiver, int, MessageData*) { static_cast<Collider*>(receiver)->LayerChanged(); },
        nullptr);
}

void Collider::LayerChanged()
{
    if (m_Shape == nullptr || !GetGameObjectPtr())
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    PhysicsKit::FilterData filter = kit.GetShapeFilter(m_Shape);
    // Only the low byte is replaced: layer 5 to layer 9 turns a low byte of 0x05 into 0x09 and
    // keeps the upper 24 bits.
    filter.word0 = (filter.word0 & ~0xFFu) | (GetGameObject().GetLayer() & 0xFF);
    kit.SetShapeFilter(m_Shape, filter);
}

PhysicMaterial* Collider::GetMaterial() const
{
    return ResolvePhysicMaterial(m_Material.GetInstanceID());
}

void Collider::SetMaterial(PhysicMaterial* material)
{
    m_Material = PPtr<PhysicMaterial>(material);
    // Without a shape, storing the reference is enough: Create reads it when it makes the next
    // one.
    if (m_Shape == nullptr)
        return;
    const PhysicsKit::Material values = material ? material->GetKitMaterial() : PhysicsKit::Material{};
    PhysicsKit::GetKit().SetShapeMaterial(m_Shape, material ? &values : nullptr);
}

void Collider::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    // Recreate rather than Create, so that a repeated Awake replaces the shape instead of leaking
    // the first.
    if (GetGameObjectPtr() && GetGameObject().IsActive() && m_Enabled)
        Recreate();
}

void Collider::CleanupBeforeDestroy()
{
    ReleaseShape();
    Super::CleanupBeforeDestroy();
}

void Collider::Deactivate(int deactivateMode)
{
    ReleaseShape();
    Super::Deactivate(deactivateMode);
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Stored before the call because Recreate reads the flag and would make nothing while it is
    // still false.
    m_Enabled = enabled;
    if (enabled && GetGameObjectPtr() && GetGameObject().IsActive())
        Recreate();
    else
        ReleaseShape();
}

void Collider::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    if (m_Shape)
        Recreate(m_AttachedBody);
}

Rigidbody* Collider::FindBody() const
{
    if (!GetGameObjectPtr())
        return nullptr;
    if (!RidesRigidbody())
        return nullptr;
    // The walk starts at the collider's own object, so the nearest body wins. A Rigidbody that has
    // no kit body is passed over and the search goes on upwards.
    for (Transform* t = &GetGameObject().GetTransform(); t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Rigidbody* body = go->QueryComponent<Rigidbody>(); body && body->GetKitBody())
                return body;
    return nullptr;
}

void Collider::Recreate(Rigidbody* body)
{
    // Callers pass m_AttachedBody, which this call sets to null; the parameter still holds the
    // pointer because it was copied.
    ReleaseShape();
    if (!GetGameObjectPtr() || !GetGameObject().IsActive() || !m_Enabled)
        return;
    Create(body ? body : FindBody());
}

void Collider::Create(Rigidbody* body)
{
    PhysicsKit::World* world = GetPhysicsWorld();
    if (world == nullptr)
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    m_Shape = CreateKitShape(world);
    if (m_Shape == nullptr)
        return;
    // The 64-bit identity is split over two words: 0x00007F1234567890 gives 0x34567890 in word 1
    // and 0x00007F12 in word 3.
    const uint64_t id = GetIdentity();
    kit.SetShapeFilter(m_Shape, PhysicsKit::FilterData{ GetGameObject().GetLayer() & 0xFF, uint32_t(id), 0, uint32_t(id >> 32) });
    kit.SetShapeTrigger(m_Shape, m_IsTrigger);
    if (PhysicMaterial* material = GetMaterial())
    {
        const PhysicsKit::Material values = material->GetKitMaterial();
        kit.SetShapeMaterial(m_Shape, &values);
    }
    const PhysicsKit::Pose pose = GetWorldPose();
    if (body && body->GetKitBody())
    {
        m_AttachedBody = body;
        // The shape's pose in the body's frame.
        Transform& bodyTransform = body->GetGameObject().GetTransform();
        const Quaternionf inverse = Conjugate(bodyTransform.GetRotation());
        // The world offset is turned back by the body's rotation: a shape 2 units along world X
        // from a body turned 180 degrees about Y lands at local (-2, 0, 0).
        const Vector3f local = Rotate(inverse, KitConversions::FromKit(pose.position) - bodyTransform.GetPosition());
        kit.AttachShape(m_Shape, body->GetKitBody(), PhysicsKit::Pose{ KitVec(local), KitQuat(inverse * KitConversions::FromKit(pose.rotation)) });
        body->UpdateMassDistribution();
        body->SupportedMessagesDidChange(body->GetGameObject().GetSupportedMessages());
    }
    else
        kit.AttachShape(m_Shape, nullptr, pose);
}

PhysicsKit::Pose Collider::GetWorldPose() const
{
    Transform& transform = GetGameObject().GetTransform();
    // TransformPoint applies the full transform to the centre, while the shape's own turn comes
    // first and the object's rotation after it.
    return PhysicsKit::Pose{ KitVec(transform.TransformPoint(GetGeometry().center)), KitQuat(transform.GetRotation() * GetShapeRotation()) };
}

void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    // Done while m_Shape and m_AttachedBody are still set, since the manager is handed the
    // collider itself.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveTriggerPairsOfCollider(*this);
    PhysicsKit::Shape* shape = m_Shape;
    Rigidbody* body = m_AttachedBody;
    // Both fields are cleared before the kit call, so the collider no longer points at a shape
    // being destroyed. The body updates its mass last, once that shape is gone.
    m_Shape = nullptr;
    m_AttachedBody = nullptr;
    PhysicsKit::GetKit().DestroyShape(shape);
    if (body)
        body->UpdateMassDistribution();
}
