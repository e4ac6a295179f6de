#include "Runtime/Math/EngineServices.h"

#include <cmath>

TypeRecord gRendererType = { "Renderer", TypeRecord::kUnregistered, 0 };

namespace
{
    void* s_Managers[kManagerCount];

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
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f local;
    local.SetTRS(m_Position, m_Rotation, m_Scale);
    if (!m_Parent)
        return local;
    Matrix4x4f world = m_Parent->GetLocalToWorldMatrix();
    world *= local;
    return world;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m = InverseLocal(m_Position, m_Rotation, m_Scale);
    if (m_Parent)
        m *= m_Parent->GetWorldToLocalMatrix();
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

Transform& Renderer::GetTransform() const
{
    static Transform s_FallbackTransform;
    if (!m_StaticallyBatched)
        return m_GameObject->GetTransform();
    return m_StaticBatchRoot ? *m_StaticBatchRoot : s_FallbackTransform;
}

const TransformInfo& Renderer::GetTransformInfo()
{
    if (m_Update)
        m_Update(*this, m_TransformInfo);
    else
        m_TransformInfo.worldMatrix = m_GameObject->GetTransform().GetLocalToWorldMatrix();
    return m_TransformInfo;
}

void* GameObject::FindComponentOfType(const TypeRecord& type) const
{
    for (const Entry& e : m_Components)
        if (e.type == &type || e.type->IsDerivedFrom(type))
            return e.component;
    return nullptr;
}

void* GetManagerFromTable(int index)
{
    return index >= 0 && index < kManagerCount ? s_Managers[index] : nullptr;
}

void SetManagerInTable(int index, void* manager)
{
    if (index >= 0 && index < kManagerCount)
        s_Managers[index] = manager;
}

PlayerSettings& GetPlayerSettings()
{
    return *static_cast<PlayerSettings*>(s_Managers[kPlayerSettingsManagerIndex]);
}
