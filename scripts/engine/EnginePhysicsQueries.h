// Ray queries of the 3D physics world with their defaults, and the plane
// value type with its own ray test.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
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
