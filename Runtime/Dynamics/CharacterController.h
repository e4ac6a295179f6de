#pragma once

// The character controller: an upright capsule ("m_Height" end to end,
// "m_Radius", around "m_Center") that moves only when Move asks, sliding
// along what it meets, stepping up to "m_StepOffset" and walking slopes up to
// "m_SlopeLimit" degrees, keeping "m_SkinWidth" from what it touches. It never
// rides a Rigidbody; moving its transform puts it there. After each move it
// sends "OnControllerColliderHit" once per shape the move ended against.

#include <cstdint>

#include "Runtime/Dynamics/Collider.h"

class CharacterController : public Collider
{
    VR_DECLARE_OBJECT_CLASS(CharacterController, Collider)
public:
    enum CollisionFlags : uint32_t
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4,
    };

    CharacterController(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;

    // Moves by `motion` (world units); a move shorter than "m_MinMoveDistance"
    // does nothing. Returns the collision flags of the move.
    uint32_t Move(const Vector3f& motion);
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }

    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    // No shape description: only the centre, which places the controller.
    ColliderGeometry GetGeometry() const override;

protected:
    PhysicsKit::Shape* CreateKitShape(PhysicsKit::World* world) override;
    bool RidesRigidbody() const override { return false; }
    void StaticShapeMoved() override;

private:
    void SendHits();

    float m_Height = 2.0f;
    float m_Radius = 0.5f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_SkinWidth = 0.08f;
    float m_MinMoveDistance = 0.001f;
    Vector3f m_Center{ 0, 0, 0 };
    uint32_t m_CollisionFlags = 0;
    bool m_Moving = false;
};
