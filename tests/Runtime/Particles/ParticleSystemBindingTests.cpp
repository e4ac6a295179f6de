// The particle system's animation binding: module values animated by
// attribute path through the binding cache, over the modules' row tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"

// Nothing else refers to this array, so the compiler could drop it without the attribute, and with
// it this reference to the class registrar that the tests need linked in.
[[gnu::used]] static ModuleClassRegistrar* const kBindingRegistrars[] = { &gParticleSystemClasses };

namespace
{
using animation::GenericBinding;

// Gives each test a fresh binding, cache and particle system. Tests normally turn a path into a
// GenericBinding, bind that to the object's transform and then read or write through the resulting
// BoundCurve.
class ParticleBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        // Static, so the job system is created by the first test that gets here and then shared by
        // the later ones until the program ends, while the object and the cache are made anew each
        // time.
        static ScopedJobSystem jobs(3);
        // The cache is given the address of the binding, not a copy. The binding is declared
        // before the cache and is therefore destroyed after it, which keeps the registered pointer
        // valid; keep the members in that order.
        m_Cache.RegisterBinding(TypeOf<ParticleSystem>(), kParticleSystemBinding, &m_Binding);
        // The null pointer ends the variable list of component names, so it has to stay last.
        m_Object = &CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
        m_System = m_Object->QueryComponent<ParticleSystem>();
    }
    void TearDown() override { DestroyObjectChecked(m_Object); }

    // The defaults describe the usual case, a float curve on a particle system. The result says
    // only whether the path is recognised: customType is kParticleSystemBinding on success and 0
    // otherwise, and no object is involved until BindFloatCurve.
    GenericBinding Generate(const char* attribute, bool reference = false, const TypeRecord* type = TypeOf<ParticleSystem>())
    {
        GenericBinding b;
        m_Cache.GenerateBinding("particles", type, 0, attribute, reference, b);
        return b;
    }

    ParticleSystemPropertyBinding m_Binding;
    GenericAnimationBindingCache m_Cache{ nullptr };
    GameObject* m_Object = nullptr;
    ParticleSystem* m_System = nullptr;
};

TEST_F(ParticleBindingTest, TheTableHoldsEveryRowOnceSortedByKey)
{
    const ParticleSystemBindingTable& table = m_Binding.GetTable();
    // ClampVelocity, Collision, ColorBySpeed, Color, CustomData, ExternalForces,
    // Emission, Force, InheritVelocity, Initial (with the system's three),
    // Lights, Noise, RotationBySpeed, Rotation, Shape, SizeBySpeed, Size,
    // Trail, Trigger, UV, Velocity.
    ASSERT_EQ(6u + 9u + 11u + 9u + 25u + 2u + 44u + 5u + 2u + 21u + 8u + 12u + 6u + 4u + 20u + 6u + 4u + 25u + 2u + 3u + 4u, table.size());
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(int32_t(table[i - 1].key), int32_t(table[i].key)) << "signed order, no repeats, at " << i;
    // The index is the value's place within its own module, not within the sorted table. For
    // example, a burst value is at 3 + 5 * burst + field, so repeatInterval of burst 7 is 3 + 35 +
    // 4 = 42, directly before the count at 43. In CustomData, vector1_3 is at 1 + 4 + 3 = 8.
    const struct
    {
        const char* path;
        int32_t index;
        const TypeRecord* type;
    } cases[] = {
        { "NoiseModule.scrollSpeed.scalar", 8, TypeOf<float>() },
        { "EmissionModule.enabled", 0, TypeOf<bool>() },
        { "EmissionModule.m_Bursts.Array.data[0].minCount", 3, TypeOf<float>() },
        { "EmissionModule.m_Bursts.Array.data[7].repeatInterval", 42, TypeOf<float>() },
        { "EmissionModule.m_BurstCount", 43, TypeOf<float>() },
        { "ClampVelocityModule.enabled", 0, TypeOf<bool>() },
        { "looping", 0, TypeOf<bool>() },
        { "simulationSpeed", 1, TypeOf<float>() },
        { "startDelay", 2, TypeOf<float>() },
        { "InitialModule.startLifetime.scalar", 3, TypeOf<float>() },
        { "InitialModule.gravityModifier.scalar", 20, TypeOf<float>() },
        { "ColorModule.gradient.maxColor.a", 8, TypeOf<float>() },
        { "ColorBySpeedModule.range.y", 10, TypeOf<float>() },
        { "CustomDataModule.vector1_3.scalar", 8, TypeOf<float>() },
        { "CustomDataModule.color1.maxColor.a", 24, TypeOf<float>() },
        { "RotationBySpeedModule.curve.scalar", 3, TypeOf<float>() },
        { "SizeBySpeedModule.range.x", 4, TypeOf<float>() },
        { "UVModule.startFrame.scalar", 2, TypeOf<float>() },
        { "VelocityModule.enabled", 0, TypeOf<bool>() },
        { "ShapeModule.radius.speed.scalar", 3, TypeOf<float>() },
        { "ShapeModule.m_MeshMaterialIndex", 12, TypeOf<float>() },
        { "ShapeModule.alignToDirection", 15, TypeOf<bool>() },
        { "ShapeModule.m_UseMeshColors", 19, TypeOf<bool>() },
        { "TrailModule.dieWithParticles", 4, TypeOf<bool>() },
        { "TrailModule.colorOverLifetime.maxColor.g", 13, TypeOf<float>() },
        { "TrailModule.widthOverTrail.scalar", 16, TypeOf<float>() },
        { "TrailModule.colorOverTrail.maxColor.a", 24, TypeOf<float>() },
        { "TriggerModule.radiusScale", 1, TypeOf<float>() },
        { "CollisionModule.collidesWithDynamic", 6, TypeOf<float>() },
        { "CollisionModule.interiorCollisions", 7, TypeOf<bool>() },
        { "LightsModule.alphaAffectsIntensity", 5, TypeOf<bool>() },
        { "LightsModule.intensityCurve.scalar", 7, TypeOf<float>() },
        { "ForceModule.randomizePerFrame", 4, TypeOf<bool>() },
        { "NoiseModule.damping", 5, TypeOf<bool>() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const ParticleSystemBindingEntry* entry = table.Find(CRC32::OfString(c.path));
        // The entry is dereferenced next, so a missing row has to end the test here and not merely
        // be recorded.
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.index, entry->index);
        EXPECT_EQ(c.type, entry->valueType) << "switches are bools, but for the collision's dynamic one";
    }
    // Each entry points to the bindings of its module, because an index such as 0 means something
    // different in each. Two modules sharing one bindings object would read and write each other's
    // values.
    EXPECT_NE(table.Find(CRC32::OfString("NoiseModule.enabled"))->bindings, table.Find(CRC32::OfString("ClampVelocityModule.enabled"))->bindings);
    EXPECT_EQ(table.Find(CRC32::OfString("looping"))->bindings, table.Find(CRC32::OfString("InitialModule.startSpeed.scalar"))->bindings)
        << "the system's values belong to the Initial module's bindings";
    EXPECT_EQ(nullptr, table.Find(CRC32::OfString("InitialModule.enabled"))) << "the Initial module is always on";
    EXPECT_EQ(nullptr, table.Find(CRC32::OfString("CustomDataModule.mode0"))) << "modes do not animate";
    EXPECT_EQ(nullptr, table.Find(CRC32::OfString("SubModule.enabled"))) << "sub-emitters do not animate";
    // A fixed number pins the hash function itself. The lookups above pass their paths through the
    // same function, so they say little about its actual output.
    EXPECT_EQ(0xFA0820A1u, CRC32::OfString("ShapeModule.radius.value"));
    // Signed order: 0xBDAD516D is negative, 0x372B461D is not.
    EXPECT_LT(table.Find(CRC32::OfString("ClampVelocityModule.enabled")), table.Find(CRC32::OfString("looping")));
}

TEST_F(ParticleBindingTest, AnAnimatedPathBindsReadsAndWritesItsModule)
{
    ParticleSystemModuleSet& m = m_System->GetModules();
    // These values are set before the case table is built, because some of its expected values are
    // read from the modules at that moment. They differ from one another where it matters, so that
    // a row wired to a neighbouring field is noticed.
    m.externalForces.multiplier = 1.5f;
    m.force.x.Reset(kMinMaxCurveScalar, 2.0f);
    m.color.gradient.maxColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    m.customData.colors[1].minColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    m.customData.vectors[1][2].Reset(kMinMaxCurveScalar, 6.0f);
    m.initial.startColor.maxColor = ColorRGBAf(1.0f, 0.5f, 0.125f, 1.0f);
    m_System->GetMainSettings().simulationSpeed = 2.0f;
    m.shape.radius.speed.Reset(kMinMaxCurveScalar, 0.5f);
    m.shape.arc.spread = 0.25f;
    m.shape.boxY = 3.0f;
    m.shape.meshScale = 1.5f;
    m.trail.colorOverTrail.minColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    m.trigger.radiusScale = 0.75f;
    m.collision.m_Bounce.Reset(kMinMaxCurveScalar, 1.25f);
    m.collision.maxKillSpeed = 20.0f;
    m.collision.collidesWithDynamic = true;
    m.lights.color = true;
    m.lights.rangeCurve.Reset(kMinMaxCurveScalar, 4.0f);
    // Lambdas without captures convert to this plain function pointer. Each one reads the field
    // straight from the module, so a binding whose getter and setter agree on the wrong field is
    // still caught.
    typedef float (*Stored)(ParticleSystem&);
    // Paths use the stored names, which need not match the members: m_MeshScale reaches meshScale,
    // useParticleColor reaches color, and vector1_2 is vectors[1][2]. Many written values lie
    // outside the sensible range, such as a trail ratio of 2 or a colour channel of -0.5, to show
    // that animation does not clamp them.
    const struct
    {
        const char* path;
        const TypeRecord* type;
        float before, written;
        Stored stored;
    } cases[] = {
        { "ExternalForcesModule.multiplier", TypeOf<float>(), 1.5f, -4.0f, [](ParticleSystem& s) { return s.GetModules().externalForces.multiplier; } },
        { "ForceModule.x.scalar", TypeOf<float>(), 2.0f, 7.5f, [](ParticleSystem& s) { return s.GetModules().force.x.scalar; } },
        { "ClampVelocityModule.enabled", TypeOf<bool>(), 0.0f, 1.0f, [](ParticleSystem& s) { return s.GetModules().clampVelocity.enabled ? 1.0f : 0.0f; } },
        { "NoiseModule.frequency", TypeOf<float>(), m.noise.frequency, 3.25f, [](ParticleSystem& s) { return s.GetModules().noise.frequency; } },
        { "InheritVelocityModule.m_Curve.scalar", TypeOf<float>(), m.inheritVelocity.m_Curve.scalar, 1e6f,
          [](ParticleSystem& s) { return s.GetModules().inheritVelocity.m_Curve.scalar; } },
        { "ColorModule.gradient.maxColor.g", TypeOf<float>(), 0.5f, 2.5f, [](ParticleSystem& s) { return s.GetModules().color.gradient.maxColor.g; } },
        { "ColorModule.enabled", TypeOf<bool>(), 0.0f, 1.0f, [](ParticleSystem& s) { return s.GetModules().color.enabled ? 1.0f : 0.0f; } },
        { "ColorBySpeedModule.range.x", TypeOf<float>(), 0.0f, 7.0f, [](ParticleSystem& s) { return s.GetModules().colorBySpeed.range.x; } },
        { "CustomDataModule.vector1_2.scalar", TypeOf<float>(), 6.0f, -3.0f, [](ParticleSystem& s) { return s.GetModules().customData.vectors[1][2].scalar; } },
        { "CustomDataModule.color1.minColor.a", TypeOf<float>(), 0.4f, -0.5f, [](ParticleSystem& s) { return s.GetModules().customData.colors[1].minColor.a; } },
        { "RotationBySpeedModule.range.y", TypeOf<float>(), 1.0f, 0.5f, [](ParticleSystem& s) { return s.GetModules().rotationBySpeed.range.y; } },
        { "RotationModule.curve.scalar", TypeOf<float>(), 0.7853982f, 3.0f, [](ParticleSystem& s) { return s.GetModules().rotation.curve.scalar; } },
        { "SizeBySpeedModule.z.scalar", TypeOf<float>(), 1.0f, 4.0f, [](ParticleSystem& s) { return s.GetModules().sizeBySpeed.z.scalar; } },
        { "SizeModule.y.scalar", TypeOf<float>(), 1.0f, 0.25f, [](ParticleSystem& s) { return s.GetModules().size.y.scalar; } },
        { "UVModule.frameOverTime.scalar", TypeOf<float>(), 0.9999f, 1.5f, [](ParticleSystem& s) { return s.GetModules().uv.frameOverTime.scalar; } },
        { "VelocityModule.z.scalar", TypeOf<float>(), 0.0f, -2.0f, [](ParticleSystem& s) { return s.GetModules().velocity.z.scalar; } },
        { "InitialModule.startColor.maxColor.b", TypeOf<float>(), 0.125f, 0.75f, [](ParticleSystem& s) { return s.GetModules().initial.startColor.maxColor.b; } },
        { "InitialModule.randomizeRotationDirection", TypeOf<float>(), 0.0f, 2.0f,
          [](ParticleSystem& s) { return s.GetModules().initial.randomizeRotationDirection; } },
        { "InitialModule.startRotationY.scalar", TypeOf<float>(), 0.0f, 1.25f, [](ParticleSystem& s) { return s.GetModules().initial.startRotationY.scalar; } },
        { "looping", TypeOf<bool>(), 1.0f, 0.0f, [](ParticleSystem& s) { return s.GetMainSettings().looping ? 1.0f : 0.0f; } },
        { "EmissionModule.rateOverTime.scalar", TypeOf<float>(), 10.0f, 50.0f, [](ParticleSystem& s) { return s.GetModules().emission.rateOverTime.scalar; } },
        { "EmissionModule.m_Bursts.Array.data[3].time", TypeOf<float>(), 0.0f, -2.5f, [](ParticleSystem& s) { return s.GetModules().emission.m_Bursts[3].time; } },
        { "EmissionModule.m_Bursts.Array.data[6].cycleCount", TypeOf<float>(), 1.0f, 4.0f,
          [](ParticleSystem& s) { return float(s.GetModules().emission.m_Bursts[6].cycleCount); } },
        { "simulationSpeed", TypeOf<float>(), 2.0f, 500.0f, [](ParticleSystem& s) { return s.GetMainSettings().simulationSpeed; } },
        { "ShapeModule.radius.speed.scalar", TypeOf<float>(), 0.5f, -2.0f, [](ParticleSystem& s) { return s.GetModules().shape.radius.speed.scalar; } },
        { "ShapeModule.arc.spread", TypeOf<float>(), 0.25f, 7.0f, [](ParticleSystem& s) { return s.GetModules().shape.arc.spread; } },
        { "ShapeModule.boxY", TypeOf<float>(), 3.0f, -1.0f, [](ParticleSystem& s) { return s.GetModules().shape.boxY; } },
        { "ShapeModule.m_MeshScale", TypeOf<float>(), 1.5f, 0.0f, [](ParticleSystem& s) { return s.GetModules().shape.meshScale; } },
        { "TrailModule.ratio", TypeOf<float>(), 1.0f, 2.0f, [](ParticleSystem& s) { return s.GetModules().trail.ratio; } },
        { "TrailModule.colorOverTrail.minColor.b", TypeOf<float>(), 0.3f, 1.5f,
          [](ParticleSystem& s) { return s.GetModules().trail.colorOverTrail.minColor.b; } },
        { "TriggerModule.radiusScale", TypeOf<float>(), 0.75f, -3.0f, [](ParticleSystem& s) { return s.GetModules().trigger.radiusScale; } },
        { "CollisionModule.m_Bounce.scalar", TypeOf<float>(), 1.25f, 5.0f, [](ParticleSystem& s) { return s.GetModules().collision.m_Bounce.scalar; } },
        { "CollisionModule.maxKillSpeed", TypeOf<float>(), 20.0f, -1.0f, [](ParticleSystem& s) { return s.GetModules().collision.maxKillSpeed; } },
        { "CollisionModule.collidesWithDynamic", TypeOf<float>(), 1.0f, 0.0f,
          [](ParticleSystem& s) { return s.GetModules().collision.collidesWithDynamic ? 1.0f : 0.0f; } },
        { "LightsModule.useParticleColor", TypeOf<bool>(), 1.0f, 0.0f, [](ParticleSystem& s) { return s.GetModules().lights.color ? 1.0f : 0.0f; } },
        { "LightsModule.rangeCurve.scalar", TypeOf<float>(), 4.0f, 0.5f, [](ParticleSystem& s) { return s.GetModules().lights.rangeCurve.scalar; } },
        { "startDelay", TypeOf<float>(), 0.0f, -1.0f, [](ParticleSystem& s) { return s.GetMainSettings().startDelay.scalar; } },
    };
    // The ClampVelocity row expects 0 before its write, so the switch is set explicitly and does
    // not depend on the default.
    m.clampVelocity.enabled = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const GenericBinding b = Generate(c.path);
        ASSERT_EQ(uint8_t(kParticleSystemBinding), b.customType);
        EXPECT_EQ(CRC32::OfString(c.path), b.attribute) << "the path's key is the attribute";
        BoundCurve bound;
        // Binding returns the value type that the row declares, or null when it fails. The bound
        // curve is used right after this, which is why the check must stop the test.
        ASSERT_EQ(c.type, m_Cache.BindFloatCurve(b, m_Object->GetTransform(), bound));
        EXPECT_EQ(uint32_t(kParticleSystemBinding), bound.bindType);
        EXPECT_EQ(m_System, bound.targetObject);
        EXPECT_EQ(c.before, GetBoundFloatValue(bound));
        // The write is checked twice: first in the module's own field, then by reading back
        // through the binding. Exact comparison is fine, as the floats are stored unconverted and
        // the switches and the cycle count get values they can represent.
        SetBoundFloatValue(bound, c.written);
        EXPECT_EQ(c.written, c.stored(*m_System)) << "written unclamped";
        EXPECT_EQ(c.written, GetBoundFloatValue(bound));
    }
}

// Integer values animated as floats drop their fraction toward zero, so 2.9 becomes 2 and a
// material index of -1.5 becomes -1. Results outside the target type stop at its limits, and NaN
// becomes 0. A plain cast would be undefined behaviour for such input.
TEST_F(ParticleBindingTest, CountsAndTheMeshMaterialIndexTruncateAndSaturate)
{
    const struct
    {
        const char* path;
        float written, read;
    } cases[] = {
        { "EmissionModule.m_Bursts.Array.data[0].minCount", 2.9f, 2.0f },
        { "EmissionModule.m_Bursts.Array.data[0].minCount", -1.5f, 0.0f },
        { "EmissionModule.m_Bursts.Array.data[5].maxCount", 1e12f, 4294967295.0f },
        { "EmissionModule.m_BurstCount", 3.7f, 3.0f },
        { "EmissionModule.m_BurstCount", -2.0f, 0.0f },
        // The count indexes the eight bursts: a larger one would read past them.
        { "EmissionModule.m_BurstCount", 20.0f, 8.0f },
        { "ShapeModule.m_MeshMaterialIndex", 2.9f, 2.0f },
        { "ShapeModule.m_MeshMaterialIndex", -1.5f, -1.0f },
        { "ShapeModule.m_MeshMaterialIndex", 1e10f, 2147483647.0f },
        { "ShapeModule.m_MeshMaterialIndex", -1e10f, -2147483648.0f },
        { "ShapeModule.m_MeshMaterialIndex", std::nanf(""), 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        BoundCurve bound;
        ASSERT_EQ(TypeOf<float>(), m_Cache.BindFloatCurve(Generate(c.path), m_Object->GetTransform(), bound));
        SetBoundFloatValue(bound, c.written);
        EXPECT_EQ(c.read, GetBoundFloatValue(bound)) << c.written;
    }
}

// A switch is on when the written value is clearly away from zero in either direction: 0.0011 and
// -0.0011 turn it on, while 0.0005 and -0.0005 leave it off. The sign does not matter, so -1
// counts as on.
TEST_F(ParticleBindingTest, SwitchesTurnOnClearlyOffZero)
{
    // Includes collidesWithDynamic, whose row is typed as float. It follows the same rule as the
    // bool rows, so its declared type does not make it store fractions.
    const char* const paths[] = { "looping", "SizeModule.enabled", "CustomDataModule.enabled", "ShapeModule.m_UseMeshColors",
        "TrailModule.inheritParticleColor", "TriggerModule.enabled", "CollisionModule.collidesWithDynamic", "CollisionModule.interiorCollisions",
        "LightsModule.sizeAffectsRange", "ForceModule.randomizePerFrame" };
    const struct
    {
        float written, read;
    } cases[] = { { 0.0005f, 0.0f }, { -0.0005f, 0.0f }, { 0.0011f, 1.0f }, { -0.0011f, 1.0f }, { -1.0f, 1.0f }, { 0.0f, 0.0f } };
    for (const char* path : paths)
    {
        BoundCurve bound;
        ASSERT_NE(nullptr, m_Cache.BindFloatCurve(Generate(path), m_Object->GetTransform(), bound));
        // All cases write through the same bound curve, one after another. That tests both
        // directions: looping starts on and has to go off at 0.0005, and the final 0 has to undo
        // the -1 before it.
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << path << " = " << c.written);
            SetBoundFloatValue(bound, c.written);
            EXPECT_EQ(c.read, GetBoundFloatValue(bound));
        }
    }
}

// A written scalar reaches the curve's fast path: the modes' evaluation
// reads the polynomial, not the scalar.
TEST_F(ParticleBindingTest, AWrittenScalarKeepsTheModeAndRebuildsTheFastPath)
{
    ParticleSystemModuleSet& m = m_System->GetModules();
    // Matches the paths below entry by entry, so a curve added to one list needs its path at the
    // same position in the other. The loop takes its length from the paths.
    MinMaxCurve* const curves[] = { &m.size.curve, &m.customData.vectors[0][0], &m.sizeBySpeed.y, &m.shape.arc.speed, &m.trail.widthOverTrail,
        &m.collision.m_EnergyLossOnCollision, &m.lights.intensityCurve };
    const char* const paths[] = { "SizeModule.curve.scalar", "CustomDataModule.vector0_0.scalar", "SizeBySpeedModule.y.scalar",
        "ShapeModule.arc.speed.scalar", "TrailModule.widthOverTrail.scalar", "CollisionModule.m_EnergyLossOnCollision.scalar",
        "LightsModule.intensityCurve.scalar" };
    for (size_t i = 0; i < std::size(paths); ++i)
    {
        SCOPED_TRACE(paths[i]);
        curves[i]->Reset(kMinMaxCurveCurve, 1.0f); // the ramp from 0 to 1
        // The test means something only if the curve has its polynomial form before the write;
        // otherwise a stale polynomial could not show up.
        ASSERT_TRUE(curves[i]->IsOptimized());
        BoundCurve bound;
        ASSERT_NE(nullptr, m_Cache.BindFloatCurve(Generate(paths[i]), m_Object->GetTransform(), bound));
        SetBoundFloatValue(bound, 3.0f);
        EXPECT_EQ(kMinMaxCurveCurve, curves[i]->GetMode());
        EXPECT_TRUE(curves[i]->IsOptimized());
        // The ramp is 0.5 at its middle and the new scalar is 3, so the result is 1.5. A
        // polynomial still built for the old scalar of 1 would return 0.5, even though the scalar
        // itself reads back correctly.
        EXPECT_FLOAT_EQ(1.5f, curves[i]->Evaluate(0.5f, 1.0f));
    }
    // The start delay is kept in the main settings and not in a module, so its write is checked on
    // its own. Here the curve is a constant and returns the written number.
    BoundCurve delay;
    ASSERT_NE(nullptr, m_Cache.BindFloatCurve(Generate("startDelay"), m_Object->GetTransform(), delay));
    SetBoundFloatValue(delay, 2.5f);
    EXPECT_FLOAT_EQ(2.5f, m_System->GetMainSettings().startDelay.Evaluate(0.0f, 0.5f));
}

// The wait finishes the system's update, which empties the trigger lists the
// job leaves behind: an entry put there shows whether a write waited.
TEST_F(ParticleBindingTest, WritesWaitForTheUpdateJobAndStrayIndicesDoNot)
{
    m_System->Play();
    ParticleFrameTime time;
    time.deltaTime = 0.1f;
    // The storage is held by reference across all rounds; its first trigger list serves as the
    // detector described above.
    ParticleStorage& p = m_System->GetParticles();
    const ParticleSystemBindingTable& table = m_Binding.GetTable();
    // Each path with an index past its module's table (the Rotation module has four values).
    const struct
    {
        const char* path;
        int past;
    } cases[] = { { "looping", 44 }, { "simulationSpeed", 44 }, { "startDelay", 44 }, { "InitialModule.startSpeed.scalar", 44 },
        { "ColorModule.gradient.minColor.r", 44 }, { "CustomDataModule.vector1_0.scalar", 44 }, { "UVModule.enabled", 44 },
        { "RotationModule.x.scalar", 6 }, { "ShapeModule.m_MeshMaterialIndex", 44 }, { "TrailModule.ratio", 44 },
        { "TriggerModule.radiusScale", 44 }, { "CollisionModule.radiusScale", 44 }, { "LightsModule.ratio", 44 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const ParticleSystemBindingEntry* entry = table.Find(CRC32::OfString(c.path));
        ASSERT_NE(nullptr, entry);
        // Time moves on in each round, so every path is tried against a new update and not against
        // one that has already finished.
        time.gameTime += time.deltaTime;
        ParticleSystem::UpdateAll(time);
        p.triggerLists[0].push_back(ParticleRecord{});
        // A stray read returns 0 and must leave the marker entry in place as well. The calls go
        // directly to the module's bindings, because an index like this would not come out of the
        // table lookup.
        EXPECT_EQ(0.0f, entry->bindings->GetFloatValue(*m_System, c.past));
        entry->bindings->SetFloatValue(*m_System, c.past, 1.0f);
        entry->bindings->SetFloatValue(*m_System, -1, 1.0f);
        EXPECT_EQ(1u, p.triggerLists[0].size()) << "an index past the table neither writes nor waits";
        // Writing back the value just read leaves the module as it was, so the wait is the only
        // effect to look for. The index is the path's real one this time, and the emptied list
        // shows that the update was finished.
        entry->bindings->SetFloatValue(*m_System, entry->index, entry->bindings->GetFloatValue(*m_System, entry->index));
        EXPECT_EQ(0u, p.triggerLists[0].size()) << "the write waited and the update finished";
        // Ends the round with no update pending, so the next UpdateAll starts from the same state
        // even when one of the checks above has failed.
        ParticleSystem::FinishAll();
    }
}

TEST_F(ParticleBindingTest, AnotherSystemOnTheSameCurveKeepsItsOwnValue)
{
    GameObject& other = CreateGameObject("other", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& second = *other.QueryComponent<ParticleSystem>();
    // The generic binding holds the path and type but no object. One binding can therefore serve
    // several systems, and each BoundCurve remembers the system it found through its own
    // transform.
    const GenericBinding b = Generate("ForceModule.y.scalar");
    BoundCurve first, bound;
    ASSERT_NE(nullptr, m_Cache.BindFloatCurve(b, m_Object->GetTransform(), first));
    ASSERT_NE(nullptr, m_Cache.BindFloatCurve(b, other.GetTransform(), bound));
    // The second system is written first and the fixture's system after it. If both curves led to
    // the same target, the later -1 would replace the 9.
    SetBoundFloatValue(bound, 9.0f);
    SetBoundFloatValue(first, -1.0f);
    EXPECT_EQ(9.0f, second.GetModules().force.y.scalar);
    EXPECT_EQ(-1.0f, m_System->GetModules().force.y.scalar);
    // TearDown destroys only the fixture's own object, so this one has to go here.
    DestroyObjectChecked(&other);
}

TEST_F(ParticleBindingTest, UnknownPathsAndOtherCurvesDoNotBind)
{
    const struct
    {
        const char* path;
        bool reference;
        const TypeRecord* type;
    } cases[] = {
        { "ForceModule.w.scalar", false, TypeOf<ParticleSystem>() },
        { "forcemodule.x.scalar", false, TypeOf<ParticleSystem>() },
        { "ForceModule.x", false, TypeOf<ParticleSystem>() },
        { "", false, TypeOf<ParticleSystem>() },
        { "ForceModule.x.scalar", true, TypeOf<ParticleSystem>() },
        { "ForceModule.x.scalar", false, TypeOf<Transform>() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.path << "\" reference " << c.reference);
        const GenericBinding b = Generate(c.path, c.reference, c.type);
        // Zero means that no custom binding claimed the path, so the particle system's binding
        // would not be called for it.
        EXPECT_EQ(0, b.customType);
    }
    // A key that is not in the table, handed straight to the binding.
    GenericBinding forged = Generate("ForceModule.x.scalar");
    // GenerateBinding would refuse this path, so a valid binding is made first and its key
    // replaced. The custom type still leads to the particle binding, which has to notice the
    // unknown key itself and leave the curve unbound.
    forged.attribute = CRC32::OfString("ForceModule.w.scalar");
    BoundCurve bound;
    EXPECT_EQ(nullptr, m_Cache.BindFloatCurve(forged, m_Object->GetTransform(), bound));
    EXPECT_EQ(uint32_t(kUnbound), bound.bindType);
    // A bound curve whose slot is out of the table reads 0 and writes nothing.
    BoundCurve stray;
    stray.targetObject = m_System;
    // The custom value is the row's position in the table, and the table's size is the first
    // position past its end. The target is a real system, so the position is the only thing wrong
    // with this curve.
    stray.customValue = int32_t(m_Binding.GetTable().size());
    EXPECT_EQ(0.0f, m_Binding.GetFloatValue(stray));
    // No value is compared afterwards; the call just has to return without reaching past the
    // table.
    m_Binding.SetFloatValue(stray, 5.0f);
}
} // namespace
