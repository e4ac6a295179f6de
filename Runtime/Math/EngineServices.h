#pragma once

// The least of the engine's object model that the math and geometry code
// reads: type records, a game object's components, transforms, renderers and
// the player settings manager. The object model proper replaces these.

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"

// Registry record of a native class. A class derived from it has a run-time
// type index in [runtimeTypeIndex, runtimeTypeIndex + descendantCount].
struct TypeRecord
{
    const char* name; // null for classes without a static name
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;

    bool IsRegistered() const { return runtimeTypeIndex != kUnregistered; }
    bool IsDerivedFrom(const TypeRecord& base) const
    {
        return IsRegistered() && base.IsRegistered() && runtimeTypeIndex >= base.runtimeTypeIndex &&
            runtimeTypeIndex - base.runtimeTypeIndex <= base.descendantCount;
    }

    static const uint32_t kUnregistered = 0x80000000u;
};

class Transform
{
public:
    Transform() : m_Position(0, 0, 0), m_Scale(1, 1, 1), m_Parent(nullptr) {}

    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        m_Position = position;
        m_Rotation = rotation;
        m_Scale = scale;
    }
    void SetParent(Transform* parent) { m_Parent = parent; }
    Transform* GetParent() const { return m_Parent; }

    Matrix4x4f GetLocalToWorldMatrix() const;
    // Inverse rotation, reciprocal scale (components below 1e-9 in magnitude
    // count as 1) and negated translation composed up the parent chain; the
    // last row is (0, 0, 0, 1).
    Matrix4x4f GetWorldToLocalMatrix() const;

private:
    Vector3f m_Position;
    Quaternionf m_Rotation;
    Vector3f m_Scale;
    Transform* m_Parent;
};

// The cached transform record of a renderer: world matrix first, then the
// renderer's local bounds.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB localAABB;
};

class GameObject;

class Renderer
{
public:
    // Brings a renderer's transform record up to date; one per renderer type.
    typedef void (*UpdateTransformInfoFunction)(Renderer& renderer, TransformInfo& info);

    explicit Renderer(GameObject& owner) : m_GameObject(&owner), m_StaticBatchRoot(nullptr), m_StaticallyBatched(false), m_Update(nullptr)
    {
        m_TransformInfo.worldMatrix = Matrix4x4f::identity;
        m_TransformInfo.localAABB = AABB::zero;
    }

    void SetLocalAABB(const AABB& bounds) { m_TransformInfo.localAABB = bounds; }
    void SetStaticBatchRoot(Transform* root, bool batched)
    {
        m_StaticBatchRoot = root;
        m_StaticallyBatched = batched;
    }
    void SetUpdateFunction(UpdateTransformInfoFunction update) { m_Update = update; }

    // The game object's transform, or the static batch root (a fixed global
    // transform when that reference is empty) for statically batched renderers.
    Transform& GetTransform() const;
    const TransformInfo& GetTransformInfo();

private:
    GameObject* m_GameObject;
    Transform* m_StaticBatchRoot;
    bool m_StaticallyBatched;
    UpdateTransformInfoFunction m_Update;
    TransformInfo m_TransformInfo;
};

class GameObject
{
public:
    Transform& GetTransform() { return m_Transform; }
    void AddComponent(const TypeRecord& type, void* component) { m_Components.push_back(Entry{ &type, component }); }
    // The first component whose class is the given one or derived from it.
    void* FindComponentOfType(const TypeRecord& type) const;

private:
    struct Entry
    {
        const TypeRecord* type;
        void* component;
    };
    Transform m_Transform;
    dynamic_array<Entry> m_Components;
};

// Type records of the classes the foundation looks up.
extern TypeRecord gRendererType;

class PlayerSettings
{
public:
    int GetActiveColorSpace() const { return m_ActiveColorSpace; }
    void SetActiveColorSpace(int space) { m_ActiveColorSpace = space; }

private:
    int m_ActiveColorSpace = 0;
};

enum { kPlayerSettingsManagerIndex = 0, kManagerCount = 32 };
// Null while the manager at that index is not loaded.
void* GetManagerFromTable(int index);
void SetManagerInTable(int index, void* manager);
PlayerSettings& GetPlayerSettings();
