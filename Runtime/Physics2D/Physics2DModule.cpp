/*
 * Hands the 2D physics classes to the engine's class registration and ties the manager's
 * CreateInstance and DestroyInstance to the module's start and stop, using two namespace-scope
 * registrars that each carry a captureless lambda.
 */
#include "Runtime/Physics2D/Physics2DModule.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

ModuleClassRegistrar gPhysics2DClasses([] {
    // Comes ahead of the circle, box and capsule, which name Collider2D as their base class.
    RegisterNativeClass<Collider2D, Behaviour>("Collider2D", "", 53, true, { [] { Collider2D::InitializeClass(); } });
    // The one entry here with a cleanup callback as well; the slot between the two stays null.
    RegisterNativeClass<Physics2DSettings, GlobalGameManager>("Physics2DSettings", "", 19, false,
        { [] { Physics2DSettings::InitializeClass(); }, nullptr, [] { Physics2DSettings::CleanupClass(); } });
    RegisterNativeClass<CircleCollider2D, Collider2D>("CircleCollider2D", "", 58, false);
    RegisterNativeClass<BoxCollider2D, Collider2D>("BoxCollider2D", "", 61, false, { [] { BoxCollider2D::InitializeClass(); } });
    RegisterNativeClass<CapsuleCollider2D, Collider2D>("CapsuleCollider2D", "", 70, false);
    RegisterNativeClass<Rigidbody2D, Voror::Component>("Rigidbody2D", "", 50, false, { [] { Rigidbody2D::InitializeClass(); } });
});

ModuleClassRegistrar gPhysics2DModule(
    [] { SetModuleCallbacks(kModulePhysics2D, &Physics2DManager::CreateInstance, &Physics2DManager::DestroyInstance); });
