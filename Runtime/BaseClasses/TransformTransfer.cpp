// The stored forms of Transform and RectTransform: the component's reference,
// the local rotation, position and scale, the children and the parent; a rect
// transform adds its anchors, anchored position, size and pivot.
#include <type_traits>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"

namespace
{
// Vectors and the quaternion are nodes of float children.
enum { kVectorNodeFlags = 0x200000 };

// A vector or quaternion as its named float children.
template<class T>
struct StoredFloats
{
    T& value;

    static const char* GetTypeString()
    {
        if constexpr (std::is_same_v<T, Vector2f>)
            return "Vector2f";
        else if constexpr (std::is_same_v<T, Vector3f>)
            return "Vector3f";
        else
            return "Quaternionf";
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        if constexpr (!std::is_same_v<T, Vector2f>)
            transfer.Transfer(value.z, "z");
        if constexpr (std::is_same_v<T, Quaternionf>)
            transfer.Transfer(value.w, "w");
    }
};

template<class T, class TransferFunction>
void TransferFloats(T& value, const char* name, TransferFunction& transfer)
{
    StoredFloats<T> stored{ value };
    transfer.Transfer(stored, name, kVectorNodeFlags);
}

// One element of the children: an immediate reference in a container.
struct ChildReference
{
    Transform* pointer = nullptr;

    static const char* GetTypeString() { return Transform::kReferenceTypeString; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ImmediateReference<Transform> reference{ pointer };
        reference.Transfer(transfer);
    }
};
}

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Voror::Component::Transfer(transfer);
    // Saved data reflects the live values of a transform whose tree has storage.
    if constexpr (!TransferFunction::IsReading())
        if (m_Hierarchy != nullptr)
            SetSerializedValues(GetLocalPosition(), GetLocalRotation(), GetLocalScale());
    TransferFloats(m_LocalRotation, "m_LocalRotation", transfer);
    TransferFloats(m_LocalPosition, "m_LocalPosition", transfer);
    TransferFloats(m_LocalScale, "m_LocalScale", transfer);
    if constexpr (TransferFunction::IsReading())
        if (m_Hierarchy != nullptr)
            SetLocalTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);

    // The links are left out where the component's owner link is.
    if (transfer.GetFlags() & kSkipOwnerLinks)
        return;
    dynamic_array<ChildReference> children(kMemTempAlloc);
    children.resize_initialized(m_Children.size());
    for (size_t i = 0; i < m_Children.size(); ++i)
        children[i].pointer = m_Children[i];
    transfer.Transfer(children, "m_Children", kOwningReference | kHideInEditorMask);
    Transform* father = m_Parent;
    TransferImmediateReference(father, "m_Father", transfer, kHideInEditorMask);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        bool changed = father != m_Parent || children.size() != m_Children.size();
        for (size_t i = 0; !changed && i < children.size(); ++i)
            changed = children[i].pointer != m_Children[i];
        // Raw link edits: a reference that did not resolve leaves a null child,
        // which the consistency check after loading reports and drops.
        if (changed)
        {
            dynamic_array<Transform*>& own = GetChildrenInternal();
            own.resize_uninitialized(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                own[i] = children[i].pointer;
            SetParentInternal(father);
        }
    }
}

namespace UI
{
template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Transform::Transfer(transfer);
    TransferFloats(m_AnchorMin, "m_AnchorMin", transfer);
    TransferFloats(m_AnchorMax, "m_AnchorMax", transfer);
    TransferFloats(m_AnchoredPosition, "m_AnchoredPosition", transfer);
    TransferFloats(m_SizeDelta, "m_SizeDelta", transfer);
    TransferFloats(m_Pivot, "m_Pivot", transfer);
    if constexpr (TransferFunction::IsReading())
        m_RectDirty = true;
}
} // namespace UI

VR_DEFINE_OBJECT_TRANSFERS(Transform)
VR_DEFINE_OBJECT_TRANSFERS(UI::RectTransform)
