#pragma once

// The base of the 2D colliders: turns a collider's description into library
// fixtures on the body of the nearest active 2D rigid body at or above its game
// object, or on the world's static ground body without one; decides when they
// are rebuilt and keeps the body's mass current. The concrete colliders only
// make the shapes, in the body's frame.

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

class b2Body;
class b2Fixture;
class b2Shape;
struct Rigidbody2DMotionState;

class Collider2D : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Collider2D, Behaviour)
public:
    typedef dynamic_array<b2Shape*> ShapeList;
    // Why fixtures are destroyed: rebuilt, deactivated, disabled, moved to another body.
    enum DestroyMode
    {
        kRebuild = 0,
        kDeactivation = 1,
        kDisable = 2,
        kChangeOfBody = 3
    };

    Collider2D(MemLabel label, ObjectCreationMode mode);
    ~Collider2D() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    static void InitializeClass();

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;

    // Makes the fixtures again, skipping `skip`'s body when looking for one.
    void Recreate(Rigidbody2D* skip = nullptr);
    void DestroyFixtures(DestroyMode mode, bool report);
    void SetOffset(const Vector2f& offset);
    const Vector2f& GetOffset() const { return m_Offset; }
    float GetDensity() const { return m_Density; }
    bool IsTrigger() const { return m_IsTrigger; }
    bool IsUsedByComposite() const { return m_UsedByComposite; }
    bool IsUsedByEffector() const { return m_UsedByEffector; }

    // 1 when the collider's shapes can be merged (the box), else 0.
    virtual int CompositeSupport() const { return 0; }

    // The rigid body owning the first fixture's body; with `search`, else the
    // nearest one at or above the game object.
    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    bool OverlapPoint(const Vector2f& point) const;
    // Friction and bounciness again into every fixture.
    void UpdateFixtureMaterials();
    void OnAttachedRigidbodyChanged();
    void WakeTouchingBodies();
    void OnLayersChanged();
    void OnTransformChanged(uint32_t flags);

    size_t GetFixtureCount() const { return m_Fixtures.size(); }
    b2Fixture* GetFixture(size_t i) const { return m_Fixtures[i]; }
    // The summed area of the shapes last made (the library's mass data has none).
    float GetShapeArea() const { return m_ShapeArea; }
    const Matrix4x4f& GetColliderTransform() const { return m_ColliderTransform; }
    // How many fixtures this process has made (for measuring rebuilds).
    static uint64_t GetFixturesCreated();

    // The nearest rigid body at or above `transform`'s game object whose game
    // object is active, other than `skip`; its record when it has a body.
    static Rigidbody2DMotionState* FindBodyRecord(Transform& transform, const Rigidbody2D* skip);

protected:
    // Appends temporary shapes in the body's frame, placed with `transform`;
    // false when none could be made.
    virtual bool CreateShapes(ShapeList& shapes, const Matrix4x4f& transform)
    {
        (void)shapes;
        (void)transform;
        return false;
    }
    // A derived class adds the area of each shape it makes.
    void AddShapeArea(float area) { m_ShapeArea += area; }

    int32_t m_Material = 0;
    Vector2f m_Offset{ 0, 0 };
    float m_Density = 1.0f;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    bool m_UsedByComposite = false;

private:
    bool Create(Rigidbody2D* skip);
    // The body the fixtures go on and the collider-to-body transform.
    b2Body* CalculateColliderTransform(const Rigidbody2D* skip, Matrix4x4f& transform, Vector3f& bodyScale,
        Rigidbody2DMotionState*& record) const;

    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ColliderTransform;
    Vector3f m_BodyScale{ 1, 1, 1 };
    float m_ShapeArea = 0.0f;
};
