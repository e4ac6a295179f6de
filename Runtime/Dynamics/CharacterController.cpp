/*
 * Moves an upright capsule through the physics kit and tells scripts what it touched. Move asks
 * the kit to sweep the shape, while a sink records each hit in the shared controller report; it
 * then writes the resulting position to the transform and sends the recorded hits as messages.
 * Scripts thus run only after the capsule and the transform agree. Changes to height, radius or
 * centre go through GeometryChanged, and transform moves from elsewhere are passed on to the kit's
 * controller.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ControllerCallbacks.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsScriptingClasses.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
using KitConversions::FromKit;
using KitConversions::KitVec;

// The kit's hits, through the controller callbacks' recorder.
class RecordingSink final : public PhysicsKit::ControllerHitSink
{
public:
    // Holds references only, so it must not outlive the controller or the report; Move keeps it on
    // the stack for a single kit call.
    RecordingSink(CharacterController& controller, ControllerHitReport& report) : m_Controller(controller), m_Report(report) {}
    void OnHit(const PhysicsKit::ControllerHit& hit) override
    {
        // The user data is the collider that was passed as "this" when the shape was created.
        Collider* collider = static_cast<Collider*>(PhysicsKit::GetKit().GetShapeUserData(hit.shape));
        const ControllerContact contact{ &m_Controller, collider, { hit.point.x, hit.point.y, hit.point.z }, FromKit(hit.normal),
            FromKit(hit.direction), hit.length };
        // Hits on another controller are reported apart from hits on ordinary shapes, though both
        // carry the same contact data.
        if (hit.controller)
            m_Report.OnControllerHit(contact);
        else
            m_Report.OnShapeHit(contact);
    }

private:
    CharacterController& m_Controller;
    ControllerHitReport& m_Report;
};

// The script ControllerColliderHit of a record (none without scripts).
ScriptingObjectPtr NewScriptHit(CharacterController& controller, const ControllerHitRecord& hit)
{
    if (!ScriptRuntime::IsRunning())
        return nullptr;
    // The class may be missing even while scripts run; the result is then null, just as when
    // creating the object fails.
    ScriptingClassPtr klass = GetPhysicsScriptingClasses().controllerColliderHit;
    ScriptingObjectPtr object = klass ? Scripting::NewObject(klass) : nullptr;
    if (object.Get() == nullptr)
        return nullptr;
    // The fields are set by name, so these strings must match the field names of the script class.
    Scripting::SetFieldValue(object, "m_Controller", Scripting::GetOrCreateScriptObject(&controller).Get());
    Scripting::SetFieldValue(object, "m_HitCollider", hit.collider ? Scripting::GetOrCreateScriptObject(hit.collider).Get() : nullptr);
    Scripting::SetFieldValue(object, "m_HitPoint", hit.point);
    Scripting::SetFieldValue(object, "m_HitNormal", hit.normal);
    Scripting::SetFieldValue(object, "m_MotionDirection", hit.direction);
    Scripting::SetFieldValue(object, "m_MotionLength", hit.length);
    return object;
}

bool KeepFinite(float& field, float stored)
{
    // The result tells whether the field was written. The setters use it to leave the shape alone
    // after a NaN or infinity; Transfer ignores it.
    if (!std::isfinite(stored))
        return false;
    field = stored;
    return true;
}
} // namespace

void CharacterController::Reset()
{
    Super::Reset();
    m_Height = 2.0f;
    m_Radius = 0.5f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0, 0, 0);
}

void CharacterController::SetHeight(float height)
{
    if (KeepFinite(m_Height, height))
        GeometryChanged();
}

void CharacterController::SetRadius(float radius)
{
    if (KeepFinite(m_Radius, radius))
        GeometryChanged();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    if (!KitConversions::IsFinite(center))
        return;
    m_Center = center;
    GeometryChanged();
}

ColliderGeometry CharacterController::GetGeometry() const
{
    ColliderGeometry g;
    g.center = m_Center;
    return g;
}

PhysicsKit::Shape* CharacterController::CreateKitShape(PhysicsKit::World* world)
{
    // The radius follows the wider of the two level axes, the height the
    // vertical one: the capsule stays upright whatever the transform's turn.
    const Vector3f scale = Abs(GetGameObject().GetTransform().GetWorldScaleLossy());
    const float radius = std::max(std::fabs(m_Radius) * std::max(scale.x, scale.z), 1e-5f);
    const float height = std::fabs(m_Height) * scale.y;
    // The kit takes half the straight part: height 2 and radius 0.5 give 1 - 0.5 = 0.5, while
    // height 0.8 would give -0.1 and becomes 0, a sphere. The limits are applied only to the
    // description, so the fields keep the numbers they were given.
    const PhysicsKit::ControllerDesc desc{ radius, std::max(height / 2 - radius, 0.0f), std::max(m_StepOffset, 0.0f),
        std::clamp(m_SlopeLimit, 0.0f, 90.0f), std::max(m_SkinWidth, 0.0f) };
    return PhysicsKit::GetKit().CreateController(world, desc, this);
}

void CharacterController::StaticShapeMoved()
{
    // The controller's own move puts the transform where the capsule is.
    if (!m_Moving && GetShape())
        PhysicsKit::GetKit().SetControllerPosition(GetShape(), GetWorldPose().position);
}

uint32_t CharacterController::Move(const Vector3f& motion)
{
    PhysicsKit::Shape* shape = GetShape();
    // A controller without a shape, a non-finite motion or one shorter than the minimum moves
    // nothing and clears the flags of the previous move. Such a call also sends no messages.
    if (shape == nullptr || !KitConversions::IsFinite(motion) || Magnitude(motion) < m_MinMoveDistance)
        return m_CollisionFlags = 0;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    ControllerHitReport& report = GetControllerHitReport();
    // The report is shared by the controllers, so records of an earlier move must go before the
    // sink adds new ones.
    report.Clear();
    RecordingSink sink(*this, report);
    m_CollisionFlags = kit.MoveController(shape, KitVec(motion), sink);
    // The transform keeps the centre where "m_Center" puts it.
    Transform& transform = GetGameObject().GetTransform();
    // The offset depends on the transform's rotation and scale, not on its position, so it can be
    // taken before the move. With centre (0, 1, 0), scale 2 and no rotation it is (0, 2, 0), and
    // the transform ends up 2 below the capsule's centre.
    const Vector3f offset = transform.TransformPoint(m_Center) - transform.GetPosition();
    // While this is set, StaticShapeMoved does not push the transform's position back into the
    // kit. It has to be cleared before the messages go out, since a script may move the transform
    // itself.
    m_Moving = true;
    transform.SetPosition(FromKit(kit.GetControllerPosition(shape)) - offset);
    m_Moving = false;
    // Taken before the messages: a script that calls Move again overwrites m_CollisionFlags, but
    // this call still returns its own result.
    const uint32_t flags = m_CollisionFlags;
    SendHits();
    return flags;
}

void CharacterController::SendHits()
{
    // A script may move a controller again from its message: the records are
    // copied first, and nothing is destroyed until all are delivered. The
    // report keeps them until the next move.
    const dynamic_array<ControllerHitRecord> hits(GetControllerHitReport().GetHits());
    ScopedExecutionFlags noImmediateDestroy(kDisableImmediateDestruction);
    for (const ControllerHitRecord& hit : hits)
    {
        // Checked again for each hit, because a message handler may have left this component
        // without its game object; the remaining hits are then dropped.
        if (!GetGameObjectPtr())
            return;
        MessageData data;
        data.type = TypeOf<ManagedObject>();
        // The pointer is null when no script object could be made; the message is sent all the
        // same.
        data.value.pointer = NewScriptHit(*this, hit).Get();
        GetGameObject().SendMessage(kOnControllerColliderHit, data);
    }
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Copies go through the transfer so that reading can check each number by itself: a NaN radius
    // keeps the old radius while the new height is still taken.
    float height = m_Height, radius = m_Radius, slope = m_SlopeLimit, step = m_StepOffset, skin = m_SkinWidth, least = m_MinMoveDistance;
    Vector3f center = m_Center;
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(radius, "m_Radius");
    transfer.Transfer(slope, "m_SlopeLimit");
    transfer.Transfer(step, "m_StepOffset");
    transfer.Transfer(skin, "m_SkinWidth");
    transfer.Transfer(least, "m_MinMoveDistance");
    transfer.Transfer(center, "m_Center");
    if constexpr (TransferFunction::IsReading())
    {
        // Non-finite stored numbers keep the values there were.
        KeepFinite(m_Height, height);
        KeepFinite(m_Radius, radius);
        KeepFinite(m_SlopeLimit, slope);
        KeepFinite(m_StepOffset, step);
        KeepFinite(m_SkinWidth, skin);
        KeepFinite(m_MinMoveDistance, least);
        if (KitConversions::IsFinite(center))
            m_Center = center;
    }
}

VR_DEFINE_OBJECT_TRANSFERS(CharacterController)
