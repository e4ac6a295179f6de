#pragma once

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

// A game object's place in the scene: parent, ordered children and local
// position, rotation and scale. The first Transform-family component of a game
// object is its Transform.
class Transform : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(Transform, Voror::Component)
public:
    Transform(MemLabel label, ObjectCreationMode mode);
    ~Transform() override;

    void Reset() override;
    // The bit of "OnTransformChanged" while a component of the game object handles it.
    uint32_t GetSupportedMessages() override;

    Transform* GetParent() const { return m_Parent; }
    // Keeps the local values; the game object re-evaluates its activity.
    void SetParent(Transform* parent);
    // Detaches from the parent's child list.
    void RemoveFromParent();
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int i) const { return *m_Children[i]; }
    // Null for an index outside the child list.
    Transform* GetChildPtr(int i) const;
    Transform& GetRoot();

    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position) { m_LocalPosition = position; }
    void SetLocalRotation(const Quaternionf& rotation) { m_LocalRotation = rotation; }
    void SetLocalScale(const Vector3f& scale) { m_LocalScale = scale; }
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    Matrix4x4f GetLocalToWorldMatrix() const;
    // Inverse rotation, reciprocal scale (components below 1e-9 in magnitude
    // count as 1) and negated translation composed up the parent chain; the
    // last row is (0, 0, 0, 1).
    Matrix4x4f GetWorldToLocalMatrix() const;

    // Run on a Transform-family component that has just replaced another.
    virtual void ResetAfterReplacement() {}

    // Moves `from`'s parent link and children to `to`; with copyLocalValues,
    // `to` also takes `from`'s local values.
    static void MergeTransformInto(Transform& from, Transform& to, bool copyLocalValues);
    // `to` takes `from`'s place in its parent's child list (or none) and all of its children.
    static void TakeOverHierarchy(Transform& from, Transform& to);
    // Local values of `from`; a RectTransform also takes x and y as its anchored position.
    void CopyLocalValuesFrom(const Transform& from);

    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* parent) { m_Parent = parent; }

private:
    Transform* m_Parent;
    dynamic_array<Transform*> m_Children;
    Vector3f m_LocalPosition;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalScale;
};

namespace UI
{
class RectTransform : public Transform
{
    VR_DECLARE_OBJECT_CLASS(RectTransform, Transform)
public:
    RectTransform(MemLabel label, ObjectCreationMode mode) : Transform(label, mode), m_AnchoredPosition(0, 0) {}
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    void SetAnchoredPosition(const Vector2f& position) { m_AnchoredPosition = position; }

private:
    Vector2f m_AnchoredPosition;
};
}
using UI::RectTransform;
