#pragma once

// The 3D physics module: its classes (Rigidbody, Collider, PhysicsManager) and
// the IPhysics and IRaycast objects other modules reach physics through. A
// program that names these registrars has 3D physics.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gPhysicsClasses;
extern ModuleClassRegistrar gPhysicsModule;

class Collider;
struct ColliderShapeDescription;
// A collider as a plain shape in world space; false for a collider without a
// shape kind (or a mesh collider without a mesh).
bool DescribeColliderShape(Collider& collider, ColliderShapeDescription& out);
