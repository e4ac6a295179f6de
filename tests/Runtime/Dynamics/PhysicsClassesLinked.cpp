// Linked into test programs of other modules whose scenes hold a Rigidbody:
// naming the registrars registers the physics classes there.
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Dynamics/PhysicsModule.h"

[[gnu::used]] static ModuleClassRegistrar* const kLinkedPhysicsRegistrars[] = { &gPhysicsClasses, &gPhysicsModule };
