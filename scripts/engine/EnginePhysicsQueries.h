// Ray queries of the 3D physics world with their defaults, and the plane
// value type with its own ray test.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
struct Collider;
struct ContactFilter2D;

// A 3D physics hit as the engine fills it.
struct RaycastHit
{
    Vector3 m_Point;
    Vector3 m_Normal;
    uint32_t m_FaceID;
    float m_Distance; // from the ray's origin
    Vector2 m_UV;
    Collider* m_Collider;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    Collider* get_collider() const { return m_Collider; }
};
static_assert(sizeof(RaycastHit) == 48, "the engine's 3D hit layout");

// A 2D physics hit; no collider when nothing was hit.
struct RaycastHit2D
{
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    float m_Fraction; // of the cast distance
    Component* m_Collider;

    Vector2 get_point() const { return m_Point; }
    Vector2 get_normal() const { return m_Normal; }
    float get_fraction() const { return m_Fraction; }
    Component* get_collider() const { return m_Collider; }
};
static_assert(sizeof(RaycastHit2D) == 40, "the engine's 2D hit layout");

struct Physics : ScriptRuntime::Object
{
    // Every layer but layer 2.
    static constexpr int32_t kDefaultRaycastLayers = -5;

    // Whether the ray from `origin` along `direction` meets a collider within
    // `maxDistance` on the mask's layers; trigger interaction 0 follows the
    // world's own setting.
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance);
    static bool Raycast(Vector3 origin, Vector3 direction);
    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask);
    static bool Raycast(Ray ray, float maxDistance);
    static bool Raycast(Ray ray);

    // The same with the nearest hit written to `hitInfo`.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance);
    static bool Raycast(Ray ray, RaycastHit& hitInfo);
    // Every hit along the ray, as an array of RaycastHit.
    static ScriptRuntime::Array* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static ScriptRuntime::Array* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static ScriptRuntime::Array* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance);
    static ScriptRuntime::Array* RaycastAll(Vector3 origin, Vector3 direction);
    static ScriptRuntime::Array* RaycastAll(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static ScriptRuntime::Array* RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
    static ScriptRuntime::Array* RaycastAll(Ray ray, float maxDistance);
    static ScriptRuntime::Array* RaycastAll(Ray ray);
};

struct Physics2D : ScriptRuntime::Object
{
    // The nearest hit on the mask's layers within the depth range (a legacy filter made per call).
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction);
    // Hits written into the caller's array; returns how many.
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, ScriptRuntime::Array* results, float distance);
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, ScriptRuntime::Array* results);
    static ScriptRuntime::Array* GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask);
    static ScriptRuntime::Array* GetRayIntersectionAll(Ray ray, float distance);
    static ScriptRuntime::Array* GetRayIntersectionAll(Ray ray);
    static Component* GetRigidbodyFromInstanceID(int32_t instanceID);
    static Component* GetColliderFromInstanceID(int32_t instanceID);
};

// A 3D body: where it is, and moves of a kinematic one.
struct Rigidbody : Component
{
    Vector3 get_position();
    Quaternion get_rotation();
    void MovePosition(Vector3 position);
    // The engine refuses a rotation that is not of unit length.
    void MoveRotation(Quaternion rot);
};

// A 2D body; its rotation is an angle in degrees.
struct Rigidbody2D : Component
{
    Vector2 get_position();
    float get_rotation();
    void MovePosition(Vector2 position);
    void MoveRotation(float angle);
};

// Points x with dot(normal, x) + distance = 0; the normal is of unit length.
struct Plane
{
    Vector3 m_Normal;
    float m_Distance;

    // Through `point`, facing along `normal` (normalised; a normal shorter than 1e-5 becomes zero).
    static Plane Make(Vector3 normal, Vector3 point);
    void Construct(Vector3 inNormal, Vector3 inPoint) { *this = Make(inNormal, inPoint); }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    // Where the ray meets the plane, in units along its direction: false with
    // `enter` 0 for a parallel ray, false with a negative `enter` behind its origin.
    bool Raycast(Ray ray, float* enter) const;
    bool Raycast(Ray ray, float& enter) const { return Raycast(ray, &enter); }
};

void DefinePhysicsQueries(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
