#pragma once

// Vectors and rotations between the engine's types and the physics kit's,
// for the module's own files.

#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"
#include "shims/PhysicsKit/PhysicsKit.h"

namespace KitConversions
{
inline PhysicsKit::Vec3 KitVec(const Vector3f& v) { return PhysicsKit::Vec3{ v.x, v.y, v.z }; }
inline PhysicsKit::Quat KitQuat(const Quaternionf& q) { return PhysicsKit::Quat{ q.x, q.y, q.z, q.w }; }
inline Vector3f FromKit(const PhysicsKit::Vec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromKit(const PhysicsKit::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
using ::IsFinite;
} // namespace KitConversions
