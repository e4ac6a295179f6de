#pragma once

// The 2D physics module: its classes (the 2D settings and colliders) and the
// IPhysics2D manager. A program that names these registrars has 2D physics.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gPhysics2DClasses;
extern ModuleClassRegistrar gPhysics2DModule;
