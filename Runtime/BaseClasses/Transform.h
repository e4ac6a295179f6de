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
// A transform laid out in its parent's rectangle: anchors in the parent (0 to
// 1 on each axis), an offset from them, a size beyond the anchors and a pivot.
class RectTransform : public Transform
{
    VR_DECLARE_OBJECT_CLASS(RectTransform, Transform)
public:
    // x and y of the bottom-left corner relative to the pivot, then the size.
    struct Rect
    {
        float x, y, width, height;
    };

    RectTransform(MemLabel label, ObjectCreationMode mode)
        : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f), m_AnchoredPosition(0, 0), m_SizeDelta(100, 100), m_Pivot(0.5f, 0.5f)
    {
    }
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // A value within 10 units in the last place (per component) of the stored
    // one changes nothing; else it is stored and the layout updated, notifying.
    void SetAnchorMin(const Vector2f& value) { SetLayoutValue(m_AnchorMin, value); }
    void SetAnchorMax(const Vector2f& value) { SetLayoutValue(m_AnchorMax, value); }
    void SetAnchoredPosition(const Vector2f& value) { SetLayoutValue(m_AnchoredPosition, value); }
    void SetSizeDelta(const Vector2f& value) { SetLayoutValue(m_SizeDelta, value); }
    void SetPivot(const Vector2f& value) { SetLayoutValue(m_Pivot, value); }
    // Stores the anchored position alone; the layout follows at the next rectangle read.
    void SetAnchoredPositionWithoutUpdate(const Vector2f& value)
    {
        m_AnchoredPosition = value;
        m_RectDirty = true;
    }

    // Recomputed first when out of date (without notifications).
    Rect GetRect();
    // Recomputes the rectangle and the local position the anchors give; when
    // the rectangle changed, child rect transforms follow and, notifying,
    // "OnRectTransformDimensionsChange" is sent.
    void UpdateRectTransform(bool notify);

private:
    void SetLayoutValue(Vector2f& field, const Vector2f& value);

    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    Rect m_Rect{0, 0, 0, 0};
    bool m_RectDirty = true;
};
}
using UI::RectTransform;
