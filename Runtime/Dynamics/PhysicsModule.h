#pragma once

// The 3D physics module: its classes (Rigidbody, Collider, PhysicsManager) and
// the IPhysics object other modules reach physics through. A program that
// names these registrars has 3D physics.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gPhysicsClasses;
extern ModuleClassRegistrar gPhysicsModule;
