// Linked into test programs of other modules whose scenes hold a 2D collider:
// naming the registrars registers the 2D physics classes there.
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Physics2DModule.h"

[[gnu::used]] static ModuleClassRegistrar* const kLinkedPhysics2DRegistrars[] = { &gPhysics2DClasses, &gPhysics2DModule };
