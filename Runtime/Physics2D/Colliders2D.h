#pragma once

// The three 2D colliders: a box (a rectangle, rounded by an edge radius, which
// keeps the sprite renderer's tiling property), a circle and a capsule.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Sprites/SpriteRenderer.h"

// The part of the box that follows a sliced or tiled sprite renderer.
class ColliderTilingExtension
{
public:
    virtual ~ColliderTilingExtension() = default;
    virtual void ResetTiling() { m_AutoTiling = false; }
    virtual void OnTilingChanged() = 0;

    // Equal when every field is, the thresholds within 1e-6.
    static bool SameTiling(const SpriteTilingProperty& a, const SpriteTilingProperty& b);
    // Stores a differing property and rebuilds; true when it differed.
    bool OnSpriteTilingPropertyChange(const SpriteTilingProperty& property);

    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty;
};

class BoxCollider2D : public Collider2D, public ColliderTilingExtension
{
    VR_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)
public:
    BoxCollider2D(MemLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    static void InitializeClass();

    void CheckConsistency() override;
    void Reset() override;
    // Fits the size and offset to the sprite's or renderer's bounds.
    void ResetWithScripts() override;
    void ResetTiling() override { Reset(); }
    void OnTilingChanged() override { Recreate(nullptr); }
    int CompositeSupport() const override { return 1; }

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

protected:
    bool CreateShapes(ShapeList& shapes, const Matrix4x4f& transform) override;

private:
    Vector2f m_Size{ 1, 1 };
    float m_EdgeRadius = 0.0f;
};

class CircleCollider2D : public Collider2D
{
    VR_DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D)
public:
    CircleCollider2D(MemLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void CheckConsistency() override;
    void Reset() override;
    void ResetWithScripts() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

protected:
    bool CreateShapes(ShapeList& shapes, const Matrix4x4f& transform) override;

private:
    float m_Radius = 0.5f;
};

class CapsuleCollider2D : public Collider2D
{
    VR_DECLARE_OBJECT_CLASS(CapsuleCollider2D, Collider2D)
public:
    enum Direction
    {
        kVertical = 0,
        kHorizontal = 1
    };

    CapsuleCollider2D(MemLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void CheckConsistency() override;
    void Reset() override;
    void ResetWithScripts() override;

    const Vector2f& GetSize() const { return m_Size; }
    int32_t GetDirection() const { return m_Direction; }
    void SetSize(const Vector2f& size);
    void SetDirection(int32_t direction);

protected:
    bool CreateShapes(ShapeList& shapes, const Matrix4x4f& transform) override;

private:
    Vector2f m_Size{ 0.5f, 1 };
    int32_t m_Direction = kVertical;
};
