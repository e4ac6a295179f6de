#include "Runtime/BaseClasses/ClassStandIns.h"

#include "Runtime/BaseClasses/Transform.h"

Renderer::Renderer(MemLabel label, ObjectCreationMode mode)
    : Voror::Component(label, mode), m_StaticBatchRoot(nullptr), m_StaticallyBatched(false), m_Update(nullptr)
{
    m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    m_TransformInfo.localAABB = AABB::zero;
}

Transform* Renderer::GetTransformPtr() const
{
    static Transform* s_FallbackTransform = static_cast<Transform*>(ConstructObjectOfClass<Transform>(kMemBaseObject, kCreateObjectDefault));
    if (m_StaticallyBatched)
        return m_StaticBatchRoot ? m_StaticBatchRoot : s_FallbackTransform;
    return GetGameObjectPtr() ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
}

const TransformInfo& Renderer::GetTransformInfo()
{
    if (m_Update)
        m_Update(*this, m_TransformInfo);
    else if (Transform* t = GetTransformPtr())
        m_TransformInfo.worldMatrix = t->GetLocalToWorldMatrix();
    return m_TransformInfo;
}
