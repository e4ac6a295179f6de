// Start values of new particles: defaults, the colour product with a parent's
// colour, the lifetime floor, gravity with and without the physics module,
// and the older stored gravity modifier.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Meshes/PhysicsInterface.h"
#include "tests/support/PhysicsDouble.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/StoredForm.h"

namespace
{
// Checks the values that the initial module writes into newly born particles, the gravity it
// reports and the repair of its stored fields. NewParticles seeds the module from default
// settings, makes room for the particles and then initializes them from index 0 with an identity
// birth matrix. The slots must exist before InitializeParticles runs, and anything the module is
// to apply, such as an inherited colour, must be set before the helper is called. The results are
// then read straight from the storage.
void NewParticles(InitialModule& module, ParticleStorage& storage, size_t count)
{
    ParticleSystemMainSettings settings;
    module.ResetSeed(settings);
    ASSERT_TRUE(storage.Resize(count));
    Matrix4x4f birth;
    birth.SetIdentity();
    module.InitializeParticles(settings, storage, birth, 0, 0.0f);
}

TEST(InitialModule, NewParticlesTakeTheDefaults)
{
    InitialModule module;
    EXPECT_EQ(module.maxNumParticles, 1000);
    EXPECT_EQ(module.gravityModifier.scalar, 0.0f);
    ParticleStorage storage;
    NewParticles(module, storage, 6);
    for (size_t i = 0; i < 6; ++i)
    {
        // The storage keeps the reciprocal of the lifetime, so the default of 5 seconds appears as
        // 0.2.
        EXPECT_FLOAT_EQ(storage.invStartLifetime[i], 1.0f / 5.0f);
        EXPECT_EQ(storage.size[0][i], 1.0f);
        EXPECT_EQ(storage.rotation[2][i], 0.0f);
        EXPECT_EQ(storage.color[i], ColorRGBA32(255, 255, 255, 255));
        EXPECT_EQ(storage.velocity[2][i], 1.0f) << "heading along the birth z axis; the emission applies the speed";
        EXPECT_EQ(storage.agePercent[i], 0.0f);
    }
    EXPECT_NE(storage.randomSeed[0], storage.randomSeed[1]);
    EXPECT_EQ(module.GetGravity(), Vector3f(0, 0, 0)) << "a zero modifier gives no gravity";
}

TEST(InitialModule, StartColourTimesTheInheritedColour)
{
    EXPECT_EQ(MultiplyColorByte(255, 128), 128);
    // The product is scaled back by 255: 128 × 128 / 255 is 64.25, which becomes 64, and a factor
    // of 255 changes nothing.
    EXPECT_EQ(MultiplyColorByte(128, 128), 64);
    EXPECT_EQ(MultiplyColorByte(255, 255), 255);
    InitialModule module;
    const float half = 128.0f / 255.0f;
    module.startColor.maxColor = ColorRGBAf(half, half, half, half);
    module.SetInheritedProperties(ColorRGBA32(255, 128, 0, 255), Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ParticleStorage storage;
    NewParticles(module, storage, 1);
    // Each channel is multiplied by 128/255: 255 gives 128, 128 gives 64 and 0 stays 0. Alpha is
    // treated like the colours.
    EXPECT_EQ(storage.color[0], ColorRGBA32(128, 64, 0, 128));
}

TEST(InitialModule, LifetimeHasAFloor)
{
    for (float lifetime : { 0.0f, -3.0f })
    {
        InitialModule module;
        module.startLifetime.scalar = lifetime;
        ParticleStorage storage;
        NewParticles(module, storage, 1);
        // Without a floor, the reciprocal would be infinite for 0 and negative for −3; both end at
        // 100000 instead.
        EXPECT_FLOAT_EQ(storage.invStartLifetime[0], 1.0f / 1e-5f) << lifetime;
    }
}

TEST(InitialModule, RandomizedRotationDirection)
{
    // Only the two ends are tried, as they do not depend on the draw: at 0 no particle is flipped,
    // at 1 every one is.
    for (float amount : { 0.0f, 1.0f })
    {
        InitialModule module;
        module.startRotation.Reset(kMinMaxCurveScalar, 2.0f);
        module.randomizeRotationDirection = amount;
        ParticleStorage storage;
        NewParticles(module, storage, 8);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(storage.rotation[2][i], amount == 0.0f ? 2.0f : -2.0f);
    }
}

// Answers with a value other than the built-in −9.81, so a test can tell which of the two was
// used.
class GravityPhysics : public testsupport::PhysicsDouble
{
public:
    Vector3f GetGravity() override { return Vector3f(0, -20, 0); }
};

// Nothing else in this program asks for gravity, so the warning is this test's.
TEST(InitialModule, GravityFromPhysicsOrTheDefaultWithOneWarning)
{
    InitialModule a, b;
    a.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    b.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
    // Has to be in place before the first GetGravity, because the warning comes only once.
    ConsoleCapture console;
    EXPECT_EQ(a.GetGravity(), Vector3f(0, -9.81f, 0));
    // The modifier of 0.5 does not scale the result; GetGravity only looks at whether there is
    // one. A second module asking adds no second warning.
    EXPECT_EQ(b.GetGravity(), Vector3f(0, -9.81f, 0));
    EXPECT_EQ(console.Count("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
                            "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this."),
        1u);

    GravityPhysics physics;
    SetPhysicsInterface(&physics);
    EXPECT_EQ(a.GetGravity(), Vector3f(0, -20, 0));
    // The physics object is a local of this test, so the global pointer has to be cleared before
    // it goes out of scope.
    SetPhysicsInterface(nullptr);
}

// Version 2 kept the gravity modifier as a float.
struct InitialV2
{
    float gravityModifier = 0.5f;
    static const char* GetTypeString() { return "InitialModule"; }
    template<class T>
    void Transfer(T& t)
    {
        // Marks the record as the older version, which lets the module's reader turn the float
        // into a curve.
        t.SetVersion(2);
        t.Transfer(gravityModifier, "gravityModifier");
    }
};

TEST(InitialModule, ChecksAndTheOlderGravityModifier)
{
    InitialModule module;
    module.startLifetime.scalar = 0.0f;
    module.startSize.scalar = -2.0f;
    module.maxNumParticles = 2000000000;
    module.randomizeRotationDirection = 3.0f;
    module.CheckConsistency();
    // This limit for stored values, 0.05, is much higher than the floor of 1e-5 applied when
    // particles are born.
    EXPECT_EQ(module.startLifetime.scalar, 0.05f);
    EXPECT_EQ(module.startSize.scalar, 0.0f);
    EXPECT_EQ(module.maxNumParticles, int32_t(kMaxParticlesPerSystem));
    EXPECT_EQ(module.randomizeRotationDirection, 1.0f);

    InitialV2 old;
    InitialModule read;
    // Switched off before the read, so that finding it on afterwards can only come from reading.
    read.enabled = false;
    testsupport::ReadThroughTypeTreeInPlace(read, old);
    EXPECT_EQ(read.gravityModifier.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(read.gravityModifier.scalar, 0.5f);
    EXPECT_TRUE(read.enabled) << "always on";
}
}
