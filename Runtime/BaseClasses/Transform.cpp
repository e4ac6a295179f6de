#include "Runtime/BaseClasses/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/MessageHandler.h"

namespace
{
    Matrix4x4f InverseLocal(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        Matrix4x4f m;
        QuaternionToMatrix(Quaternionf(-rotation.x, -rotation.y, -rotation.z, rotation.w), m);
        for (int r = 0; r < 3; ++r)
        {
            float s = std::fabs(scale[r]) < 1e-9f ? 1.0f : 1.0f / scale[r];
            for (int c = 0; c < 3; ++c)
                m.Get(r, c) *= s;
        }
        Vector3f t = m.MultiplyVector3(-position);
        m.Get(0, 3) = t.x;
        m.Get(1, 3) = t.y;
        m.Get(2, 3) = t.z;
        return m;
    }

    void EraseChild(dynamic_array<Transform*>& children, Transform* child)
    {
        Transform** it = std::find(children.begin(), children.end(), child);
        if (it != children.end())
            children.erase(it);
    }
}

Transform::Transform(MemLabel label, ObjectCreationMode mode)
    : Voror::Component(label, mode), m_Parent(nullptr), m_Children(label), m_LocalPosition(0, 0, 0), m_LocalScale(1, 1, 1)
{
}

Transform::~Transform()
{
    // A transform never outlives its links: children and parent forget it.
    RemoveFromParent();
    for (Transform* child : m_Children)
        child->m_Parent = nullptr;
}

void Transform::Reset()
{
    m_LocalPosition = Vector3f(0, 0, 0);
    m_LocalRotation = Quaternionf();
    m_LocalScale = Vector3f(1, 1, 1);
}

uint32_t Transform::GetSupportedMessages()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || kOnTransformChanged.index < 0)
        return 0;
    MessageHandler& handler = GetMessageHandler();
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (handler.HasMessageCallback(uint32_t(go->GetComponentTypeIndexAtIndex(i)), kOnTransformChanged))
            return 1u << (kOnTransformChanged.index % 32);
    return 0;
}

Transform* Transform::GetChildPtr(int i) const
{
    return i >= 0 && size_t(i) < m_Children.size() ? m_Children[i] : nullptr;
}

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Parent)
        t = t->m_Parent;
    return *t;
}

void Transform::SetParent(Transform* parent)
{
    if (parent == m_Parent || parent == this)
        return;
    // Refuse a parent inside our own subtree: the hierarchy would become a cycle.
    for (Transform* p = parent; p != nullptr; p = p->m_Parent)
        if (p == this)
            return;
    RemoveFromParent();
    m_Parent = parent;
    if (parent)
        parent->m_Children.push_back(this);
    if (GameObject* go = GetGameObjectPtr())
        go->TransformParentHasChanged();
}

void Transform::RemoveFromParent()
{
    if (m_Parent)
        EraseChild(m_Parent->m_Children, this);
    m_Parent = nullptr;
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f local;
    local.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    if (!m_Parent)
        return local;
    Matrix4x4f world = m_Parent->GetLocalToWorldMatrix();
    world *= local;
    return world;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m = InverseLocal(m_LocalPosition, m_LocalRotation, m_LocalScale);
    if (m_Parent)
        m *= m_Parent->GetWorldToLocalMatrix();
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

void Transform::CopyLocalValuesFrom(const Transform& from)
{
    m_LocalPosition = from.m_LocalPosition;
    m_LocalRotation = from.m_LocalRotation;
    m_LocalScale = from.m_LocalScale;
    if (RectTransform* rect = dynamic_object_cast<RectTransform>(this))
        rect->SetAnchoredPositionWithoutUpdate(Vector2f(m_LocalPosition.x, m_LocalPosition.y));
}

void Transform::MergeTransformInto(Transform& from, Transform& to, bool copyLocalValues)
{
    if (Transform* parent = from.m_Parent)
    {
        if (to.m_Parent == nullptr)
        {
            Transform** slot = std::find(parent->m_Children.begin(), parent->m_Children.end(), &from);
            *slot = &to;
            to.m_Parent = parent;
        }
        else
            EraseChild(parent->m_Children, &from);
        from.m_Parent = nullptr;
    }
    for (Transform* child : from.m_Children)
    {
        if (std::find(to.m_Children.begin(), to.m_Children.end(), child) != to.m_Children.end())
            continue;
        child->m_Parent = &to;
        to.m_Children.push_back(child);
    }
    from.m_Children.clear();
    if (copyLocalValues)
        to.CopyLocalValuesFrom(from);
}

void Transform::TakeOverHierarchy(Transform& from, Transform& to)
{
    to.RemoveFromParent();
    if (Transform* parent = from.m_Parent)
    {
        Transform** slot = std::find(parent->m_Children.begin(), parent->m_Children.end(), &from);
        *slot = &to;
        to.m_Parent = parent;
        from.m_Parent = nullptr;
    }
    for (Transform* child : from.m_Children)
    {
        child->m_Parent = &to;
        to.m_Children.push_back(child);
    }
    from.m_Children.clear();
    to.CopyLocalValuesFrom(from);
}

namespace
{
// Equal within `ulps` units in the last place; values of different sign only
// when they compare equal (so +0 equals -0).
bool CompareApproximately(float a, float b, int32_t ulps)
{
    if (a == b)
        return true;
    if ((a < 0) != (b < 0))
        return false;
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    const int64_t distance = int64_t(ia) - int64_t(ib);
    return (distance < 0 ? -distance : distance) <= ulps;
}
} // namespace

namespace UI
{
void RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
{
    constexpr int32_t kUlps = 10;
    if (CompareApproximately(field.x, value.x, kUlps) && CompareApproximately(field.y, value.y, kUlps))
        return;
    field = value;
    UpdateRectTransform(true);
}

RectTransform::Rect RectTransform::GetRect()
{
    if (m_RectDirty)
        UpdateRectTransform(false);
    return m_Rect;
}

void RectTransform::UpdateRectTransform(bool notify)
{
    // Outside a rect transform the parent's rectangle is empty.
    Rect parent{0, 0, 0, 0};
    if (RectTransform* p = dynamic_object_cast<RectTransform>(GetParent()))
        parent = p->GetRect();
    const float minX = parent.x + m_AnchorMin.x * parent.width, maxX = parent.x + m_AnchorMax.x * parent.width;
    const float minY = parent.y + m_AnchorMin.y * parent.height, maxY = parent.y + m_AnchorMax.y * parent.height;
    const float width = maxX - minX + m_SizeDelta.x, height = maxY - minY + m_SizeDelta.y;
    const Rect rect{-m_Pivot.x * width, -m_Pivot.y * height, width, height};
    m_RectDirty = false;

    const Vector3f& old = GetLocalPosition();
    const Vector3f position(minX + (maxX - minX) * m_Pivot.x + m_AnchoredPosition.x, minY + (maxY - minY) * m_Pivot.y + m_AnchoredPosition.y, old.z);
    if (position.x != old.x || position.y != old.y)
        SetLocalPosition(position);

    const bool changed = rect.x != m_Rect.x || rect.y != m_Rect.y || rect.width != m_Rect.width || rect.height != m_Rect.height;
    m_Rect = rect;
    if (!changed)
        return;
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (RectTransform* child = dynamic_object_cast<RectTransform>(&GetChild(i)))
            child->UpdateRectTransform(notify);
    if (notify && GetGameObjectPtr() != nullptr)
        SendMessage(kOnRectTransformDimensionsChange);
}
} // namespace UI
