#include "scripts/engine/EnginePhysicsQueries.h"

#include <limits>

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return EngineCall::Physics_INTERNAL_CALL_Internal_RaycastTest(&origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask) { return Raycast(origin, direction, maxDistance, layerMask, 0); }
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance) { return Raycast(origin, direction, maxDistance, kDefaultRaycastLayers); }
bool Physics::Raycast(Vector3 origin, Vector3 direction) { return Raycast(origin, direction, kInfinity); }
bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask) { return Raycast(ray, maxDistance, layerMask, 0); }
bool Physics::Raycast(Ray ray, float maxDistance) { return Raycast(ray, maxDistance, kDefaultRaycastLayers); }
bool Physics::Raycast(Ray ray) { return Raycast(ray, kInfinity); }

Vector3 Rigidbody::get_position()
{
    Vector3 v{};
    EngineCall::Rigidbody_INTERNAL_get_position(this, &v);
    return v;
}
Quaternion Rigidbody::get_rotation()
{
    Quaternion q{};
    EngineCall::Rigidbody_INTERNAL_get_rotation(this, &q);
    return q;
}
void Rigidbody::MovePosition(Vector3 position) { EngineCall::Rigidbody_INTERNAL_CALL_MovePosition(this, &position); }
void Rigidbody::MoveRotation(Quaternion rot) { EngineCall::Rigidbody_INTERNAL_CALL_MoveRotation(this, &rot); }

Vector2 Rigidbody2D::get_position()
{
    Vector2 v{};
    EngineCall::Rigidbody2D_INTERNAL_get_position(this, &v);
    return v;
}
float Rigidbody2D::get_rotation() { return EngineCall::Rigidbody2D_get_rotation(this); }
void Rigidbody2D::MovePosition(Vector2 position) { EngineCall::Rigidbody2D_INTERNAL_CALL_MovePosition(this, &position); }
void Rigidbody2D::MoveRotation(float angle) { EngineCall::Rigidbody2D_INTERNAL_CALL_MoveRotation(this, angle); }

Plane Plane::Make(Vector3 normal, Vector3 point)
{
    const Vector3 n = Vector3::Normalize(normal);
    return Plane{ n, -Vector3::Dot(n, point) };
}

bool Plane::Raycast(Ray ray, float* enter) const
{
    const float a = Vector3::Dot(ray.direction, m_Normal);
    const float b = -Vector3::Dot(ray.origin, m_Normal) - m_Distance;
    if (Mathf::Approximately(a, 0.0f))
    {
        *enter = 0.0f;
        return false;
    }
    *enter = b / a;
    return *enter > 0.0f;
}

void DefinePhysicsQueries(ScriptRuntime::ModuleBuilder& m)
{
    typedef bool (*ByPoints)(Vector3, Vector3, float, int32_t, int32_t);
    typedef bool (*ByRay)(Ray, float, int32_t, int32_t);
    m.DefineClass<Physics>("VororEngine", "Physics")
        .Method<static_cast<ByPoints>(&Physics::Raycast)>("Raycast", {"origin", "direction", "maxDistance", "layerMask", "queryTriggerInteraction"})
        .Method<static_cast<bool (*)(Vector3, Vector3)>(&Physics::Raycast)>("Raycast", {"origin", "direction"})
        .Method<static_cast<ByRay>(&Physics::Raycast)>("Raycast", {"ray", "maxDistance", "layerMask", "queryTriggerInteraction"})
        .Method<static_cast<bool (*)(Ray)>(&Physics::Raycast)>("Raycast", {"ray"});
    m.DefineValueType<Plane>("VororEngine", "Plane")
        .Field("m_Normal", &Plane::m_Normal, ScriptRuntime::kFieldPrivate)
        .Field("m_Distance", &Plane::m_Distance, ScriptRuntime::kFieldPrivate)
        .Method<&Plane::Construct>(".ctor", {"inNormal", "inPoint"})
        .Method<&Plane::get_normal>("get_normal")
        .Method<&Plane::get_distance>("get_distance")
        .Method<static_cast<bool (Plane::*)(Ray, float&) const>(&Plane::Raycast)>("Raycast", {"ray", "enter"});
}
} // namespace VororEngine
