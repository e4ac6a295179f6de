// The module set: default enabled state, member storage released also when a
// constructor fails midway, the base transfer's alignment, the stored records
// of the modules kept here, and the helpers modules share.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
// Sums the live bytes of two memory labels, so that a leak under either one changes the total.
// Callers compare two readings, as a single total may include other live objects.
size_t LiveBytes()
{
    return GetMemoryManager().GetAllocator(kMemParticles)->GetAllocatedMemorySize() +
        GetMemoryManager().GetAllocator(kMemDynamicArray)->GetAllocatedMemorySize();
}

TEST(ParticleSystemModuleSet, NewSetEnablesInitialShapeAndEmission)
{
    ParticleSystemModuleSet* set = VR_NEW(ParticleSystemModuleSet, kMemParticles)();
    int enabled = 0, count = 0;
    set->ForEachModule([&](ParticleSystemModule& m) {
        ++count;
        enabled += m.enabled;
    });
    EXPECT_EQ(count, int(ParticleSystemModuleSet::kModuleCount));
    EXPECT_EQ(enabled, 3);
    // Together with the total of 3 this proves that every other module starts disabled.
    EXPECT_TRUE(set->initial.enabled && set->shape.enabled && set->emission.enabled);
    set->size.enabled = true;
    // Both the flag and the curve's mode are moved off their defaults, so ResetToDefaults has to
    // restore a module's fields and not just its enabled state.
    set->size.curve.Reset(kMinMaxCurveScalar, 9.0f);
    set->ResetToDefaults();
    EXPECT_FALSE(set->size.enabled);
    EXPECT_EQ(set->size.curve.minMaxState, kMinMaxCurveCurve);
    DeleteWithLabel(set, kMemParticles);
}

// Built like the set: modules as members, one constructor in the middle throws.
struct Thrower
{
    Thrower() { throw std::runtime_error("module constructor failed"); }
};
// Members are built in declaration order: size, trail and shape are complete when thrower throws,
// and uv is never started. The language then destroys the three in reverse order without running
// PartialSet's own destructor, so each module must free its storage by itself.
struct PartialSet
{
    SizeModule size;
    TrailModule trail;
    ShapeModule shape;
    Thrower thrower;
    UVModule uv;
};

TEST(ParticleSystemModuleSet, FailedConstructionLeavesNothingBehind)
{
    const size_t before = LiveBytes();
    {
        ParticleSystemModuleSet set;
        set.sub.subEmitters.push_back(SubEmitterData());
        // Shows that the counter sees the set's memory; without it the equality after the block
        // would also hold for a counter that never moves.
        EXPECT_GT(LiveBytes(), before);
    }
    EXPECT_EQ(LiveBytes(), before) << "a whole set frees its curves, gradients and lists";
    EXPECT_THROW(PartialSet(), std::runtime_error);
    EXPECT_EQ(LiveBytes(), before) << "the modules built before the failure are unwound";
}

// A module with no fields of its own.
struct BareModule : ParticleSystemModule
{
    static const char* GetTypeString() { return "BareModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { ParticleSystemModule::Transfer(transfer); }
};

TEST(ParticleSystemModule, BaseTransferAlignsToFour)
{
    BareModule m;
    m.enabled = true;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(m, bytes, 0));
    // One byte for enabled plus three of padding.
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 1);
    // Cleared first, so the true expected below can only come from the bytes.
    m.enabled = false;
    ASSERT_TRUE(ReadValueFromBytes(m, bytes, 0));
    EXPECT_TRUE(m.enabled);

    // The next field starts at offset 4: the velocity module's first curve mode.
    VelocityModule v;
    v.x.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    ASSERT_TRUE(WriteValueToBytes(v, bytes, 0));
    EXPECT_EQ(bytes[4], kMinMaxCurveRandomBetweenScalars);
}

TEST(ParticleSystemModule, RecordsRoundTripThroughEveryReader)
{
    ShapeModule shape;
    shape.radius.value = 3.0f;
    shape.mesh.instanceID = 42;
    shape.alignToDirection = true;
    TrailModule trail;
    trail.worldSpace = true;
    trail.colorOverTrail.Reset(kMinMaxGradientSingleGradient);
    SubModule sub;
    SubEmitterData death;
    death.type = kSubEmitterDeath;
    death.properties = kSubEmitterInheritColor | kSubEmitterInheritRotation;
    death.emitter.instanceID = 7;
    sub.subEmitters.push_back(death);
    TypeTree tree;
    GenerateTypeTreeOf(shape, tree, 0);
    EXPECT_EQ(tree.Root().FindByPath("radius.speed") .IsNull(), false);
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        dynamic_array<uint8_t> bytes;
        ShapeModule s2;
        ASSERT_TRUE(WriteValueToBytes(shape, bytes, flags));
        ASSERT_TRUE(ReadValueFromBytes(s2, bytes, flags));
        EXPECT_EQ(s2.radius.value, 3.0f);
        EXPECT_EQ(s2.mesh.instanceID, 42);
        EXPECT_TRUE(s2.alignToDirection);
        // Never set above, so a nonzero value here would be a sign that the reader took a
        // neighbour's bytes for it.
        EXPECT_EQ(s2.sphericalDirectionAmount, 0.0f);

        TrailModule t2;
        ASSERT_TRUE(WriteValueToBytes(trail, bytes, flags));
        ASSERT_TRUE(ReadValueFromBytes(t2, bytes, flags));
        EXPECT_TRUE(t2.worldSpace);
        EXPECT_TRUE(t2.worldSpaceChanged) << "the stored space differs from the one held";
        EXPECT_NE(t2.colorOverTrail.maxGradient, nullptr);

        SubModule u2;
        ASSERT_TRUE(WriteValueToBytes(sub, bytes, flags));
        ASSERT_TRUE(ReadValueFromBytes(u2, bytes, flags));
        ASSERT_EQ(u2.subEmitters.size(), 1u);
        EXPECT_EQ(u2.subEmitters[0].emitter.instanceID, 7);
        EXPECT_EQ(u2.subEmitters[0].properties, death.properties);
    }
}

TEST(ModuleHelpers, SpeedRange)
{
    struct Case
    {
        float min, max, speed, expected;
    };
    // Inside a range the map is linear: 5 in 0 to 10 gives 0.5. When both ends are 3, dividing by
    // the width would divide by zero, so a step is expected instead: 2.9 gives 0, while 3 and 8
    // give 1.
    const Case cases[] = {{0, 10, 5, 0.5f}, {2, 4, 2, 0}, {2, 4, 4, 1}, {3, 3, 2.9f, 0}, {3, 3, 3, 1}, {3, 3, 8, 1}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(BySpeedRange::GetScaleOffset(c.min, c.max).Map(c.speed), c.expected) << c.min << " " << c.max << " " << c.speed;
}

TEST(ModuleHelpers, SpaceConversion)
{
    Matrix4x4f toWorld, toLocal;
    toWorld.SetIdentity();
    // A quarter turn about z with a shift of 5 along x: local (1, 0, 0) points to world (0, 1, 0).
    // toLocal holds just the opposite turn with no shift, which is enough here because the
    // matrices made from it are 3x3 and carry directions.
    toWorld.Get(0, 0) = 0;
    toWorld.Get(0, 1) = -1;
    toWorld.Get(1, 0) = 1;
    toWorld.Get(1, 1) = 0;
    toWorld.Get(0, 3) = 5;
    toLocal.SetIdentity();
    toLocal.Get(0, 0) = 0;
    toLocal.Get(0, 1) = 1;
    toLocal.Get(1, 0) = -1;
    toLocal.Get(1, 1) = 0;
    Matrix3x3f m, back;
    ASSERT_TRUE(GetModuleSpaceMatrices(true, false, toWorld, toLocal, m, back));
    const Vector3f x = m.MultiplyVector3(Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(x.y, 1.0f) << "local x is world y";
    EXPECT_FLOAT_EQ(back.MultiplyVector3(x).x, 1.0f);
    EXPECT_FALSE(GetModuleSpaceMatrix(true, true, toWorld, toLocal, m));
    // Equal flags need no conversion, and m is overwritten with a matrix that keeps y at 2, where
    // the quarter turn left from before would give 1.
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 2, 3)).y, 2.0f);

    ParticleStorage storage;
    ASSERT_TRUE(storage.Resize(1));
    for (int k = 0; k < 3; ++k)
    {
        storage.position[k][0] = float(k + 1);
        storage.velocity[k][0] = 1.0f;
        storage.animatedVelocity[k][0] = 0.5f;
    }
    Vector3f p, v;
    GetParticleWorldPositionAndVelocity(false, toWorld, storage, 0, p, v);
    // The particle at (1, 2, 3) turns to (-2, 1, 3) and is then shifted to x = 3. The velocity is
    // the sum 1 + 0.5 on each axis, turned but not shifted, so its y is 1.5.
    EXPECT_FLOAT_EQ(p.x, 5.0f - 2.0f);
    EXPECT_FLOAT_EQ(v.y, 1.5f);
}

TEST(ModuleHelpers, SubEmitterRequestAndBurstCounts)
{
    ParticleStorage storage;
    ASSERT_TRUE(storage.Resize(1));
    storage.size[0][0] = 2.0f;
    storage.rotation[2][0] = 0.5f;
    storage.color[0] = ColorRGBA32(1, 2, 3, 4);
    for (int k = 0; k < 3; ++k)
        storage.position[k][0] = storage.velocity[k][0] = storage.animatedVelocity[k][0] = 0.0f;
    Matrix4x4f identity;
    identity.SetIdentity();
    SubEmitterSpawnRequest r;
    FillSubEmitterSpawnRequest(r, true, identity, storage, 0, kSubEmitterInheritSize | kSubEmitterInheritRotation);
    // Colour is not among the flags passed, so the request is white although the particle's own
    // colour is (1, 2, 3, 4).
    EXPECT_EQ(r.color, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(r.size.z, 2.0f);
    EXPECT_EQ(r.rotation.x, 0.5f);
    EXPECT_EQ(r.rotationAxis.y, 0.0f) << "no axis without the axis array";

    Rand random(11);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(SubEmitterBurstCount(2, 2, random), 2u);
        // With the first count above the second, the second is left out: 3 and 2 can give only 3,
        // while 9 and 5 give 6 to 9. In rising order both ends are allowed.
        EXPECT_EQ(SubEmitterBurstCount(3, 2, random), 3u);
        const uint32_t n = SubEmitterBurstCount(1, 4, random);
        EXPECT_TRUE(n >= 1 && n <= 4);
        const uint32_t down = SubEmitterBurstCount(9, 5, random);
        EXPECT_TRUE(down > 5 && down <= 9);
    }
}
}
