// The particle module's binding on the animation module: registered at start,
// withdrawn at cleanup, reached through the engine's binding cache.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// Nothing reads this array; naming both registrars in it, and marking it used so that the compiler
// keeps it, makes the linker bring in the two modules' classes.
[[gnu::used]] static ModuleClassRegistrar* const kRegistrationRegistrars[] = { &gAnimationClasses, &gParticleSystemClasses };

TEST(ParticleBindingRegistration, TheModulesStartRegistersKind27AndCleanupWithdrawsIt)
{
    StartObjectModel();
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    ASSERT_NE(nullptr, cache) << "the animation module makes the cache";
    ASSERT_NE(nullptr, GetParticleSystemPropertyBinding()) << "registered at the particle module's start";

    // The list of component names ends at the nullptr.
    GameObject& go = CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    animation::GenericBinding b;
    cache->GenerateBinding("particles", TypeOf<ParticleSystem>(), 0, "NoiseModule.strength.scalar", false, b);
    EXPECT_EQ(uint8_t(kParticleSystemBinding), b.customType);
    BoundCurve bound;
    ASSERT_EQ(TypeOf<float>(), cache->BindFloatCurve(b, go.GetTransform(), bound));
    // Writing through the bound curve must reach the module's own field, which proves that the
    // generated binding leads to this system.
    SetBoundFloatValue(bound, 0.25f);
    EXPECT_EQ(0.25f, system.GetModules().noise.strength.scalar);

    ParticleSystem::DestroyPropertyBinding();
    EXPECT_EQ(nullptr, GetParticleSystemPropertyBinding());
    animation::GenericBinding gone;
    cache->GenerateBinding("particles", TypeOf<ParticleSystem>(), 0, "NoiseModule.strength.scalar", false, gone);
    EXPECT_EQ(0, gone.customType) << "a withdrawn kind names nothing";
    // b was generated while the kind was registered; the custom type it still carries is no longer
    // enough to bind.
    EXPECT_EQ(nullptr, cache->BindFloatCurve(b, go.GetTransform(), bound));

    // The same b binds again without being generated anew, so a binding outlives a withdrawal.
    // Creating the property binding here also leaves it registered for tests that run later in the
    // same process.
    ParticleSystem::CreatePropertyBinding();
    EXPECT_NE(nullptr, cache->BindFloatCurve(b, go.GetTransform(), bound)) << "and comes back with the next start";
    DestroyObjectChecked(&go);
}
