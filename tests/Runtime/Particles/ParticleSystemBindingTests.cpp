// The particle system's animation binding: module values animated by
// attribute path through the binding cache, over the modules' row tables.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"

[[gnu::used]] static ModuleClassRegistrar* const kBindingRegistrars[] = { &gParticleSystemClasses };

namespace
{
using animation::GenericBinding;

class ParticleBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        static ScopedJobSystem jobs(3);
        m_Cache.RegisterBinding(TypeOf<ParticleSystem>(), kParticleSystemBinding, &m_Binding);
        m_Object = &CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
        m_System = m_Object->QueryComponent<ParticleSystem>();
    }
    void TearDown() override { DestroyObjectChecked(m_Object); }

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
    ASSERT_EQ(2u + 6u + 5u + 2u + 12u, table.size());
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(int32_t(table[i - 1].key), int32_t(table[i].key)) << "signed order, no repeats, at " << i;
    const ParticleSystemBindingEntry* noise = table.Find(CRC32::OfString("NoiseModule.scrollSpeed.scalar"));
    ASSERT_NE(nullptr, noise);
    EXPECT_EQ(8, noise->index);
    EXPECT_EQ(TypeOf<float>(), noise->valueType);
    const ParticleSystemBindingEntry* enabled = table.Find(CRC32::OfString("ClampVelocityModule.enabled"));
    ASSERT_NE(nullptr, enabled);
    EXPECT_EQ(0, enabled->index);
    EXPECT_EQ(TypeOf<bool>(), enabled->valueType) << "a module's index 0 is its on switch";
    EXPECT_NE(noise->bindings, enabled->bindings);
}

TEST_F(ParticleBindingTest, AnAnimatedPathBindsReadsAndWritesItsModule)
{
    ParticleSystemModuleSet& m = m_System->GetModules();
    m.externalForces.multiplier = 1.5f;
    m.force.x.Reset(kMinMaxCurveScalar, 2.0f);
    const struct
    {
        const char* path;
        const TypeRecord* type;
        float before, written;
        float (*stored)(ParticleSystemModuleSet&);
    } cases[] = {
        { "ExternalForcesModule.multiplier", TypeOf<float>(), 1.5f, -4.0f, [](ParticleSystemModuleSet& s) { return s.externalForces.multiplier; } },
        { "ForceModule.x.scalar", TypeOf<float>(), 2.0f, 7.5f, [](ParticleSystemModuleSet& s) { return s.force.x.scalar; } },
        { "ClampVelocityModule.enabled", TypeOf<bool>(), 0.0f, 1.0f, [](ParticleSystemModuleSet& s) { return s.clampVelocity.enabled ? 1.0f : 0.0f; } },
        { "NoiseModule.frequency", TypeOf<float>(), m.noise.frequency, 3.25f, [](ParticleSystemModuleSet& s) { return s.noise.frequency; } },
        { "InheritVelocityModule.m_Curve.scalar", TypeOf<float>(), m.inheritVelocity.m_Curve.scalar, 1e6f,
          [](ParticleSystemModuleSet& s) { return s.inheritVelocity.m_Curve.scalar; } },
    };
    m.clampVelocity.enabled = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const GenericBinding b = Generate(c.path);
        ASSERT_EQ(uint8_t(kParticleSystemBinding), b.customType);
        EXPECT_EQ(CRC32::OfString(c.path), b.attribute) << "the path's key is the attribute";
        BoundCurve bound;
        ASSERT_EQ(c.type, m_Cache.BindFloatCurve(b, m_Object->GetTransform(), bound));
        EXPECT_EQ(uint32_t(kParticleSystemBinding), bound.bindType);
        EXPECT_EQ(m_System, bound.targetObject);
        EXPECT_EQ(c.before, GetBoundFloatValue(bound));
        SetBoundFloatValue(bound, c.written);
        EXPECT_EQ(c.written, c.stored(m)) << "written unclamped into the module";
        EXPECT_EQ(c.written, GetBoundFloatValue(bound));
    }
}

TEST_F(ParticleBindingTest, AnotherSystemOnTheSameCurveKeepsItsOwnValue)
{
    GameObject& other = CreateGameObject("other", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& second = *other.QueryComponent<ParticleSystem>();
    const GenericBinding b = Generate("ForceModule.y.scalar");
    BoundCurve first, bound;
    ASSERT_NE(nullptr, m_Cache.BindFloatCurve(b, m_Object->GetTransform(), first));
    ASSERT_NE(nullptr, m_Cache.BindFloatCurve(b, other.GetTransform(), bound));
    SetBoundFloatValue(bound, 9.0f);
    SetBoundFloatValue(first, -1.0f);
    EXPECT_EQ(9.0f, second.GetModules().force.y.scalar);
    EXPECT_EQ(-1.0f, m_System->GetModules().force.y.scalar);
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
        EXPECT_EQ(0, b.customType);
    }
    // A key that is not in the table, handed straight to the binding.
    GenericBinding forged = Generate("ForceModule.x.scalar");
    forged.attribute = CRC32::OfString("ForceModule.w.scalar");
    BoundCurve bound;
    EXPECT_EQ(nullptr, m_Cache.BindFloatCurve(forged, m_Object->GetTransform(), bound));
    EXPECT_EQ(uint32_t(kUnbound), bound.bindType);
    // A bound curve whose slot is out of the table reads 0 and writes nothing.
    BoundCurve stray;
    stray.targetObject = m_System;
    stray.customValue = int32_t(m_Binding.GetTable().size());
    EXPECT_EQ(0.0f, m_Binding.GetFloatValue(stray));
    m_Binding.SetFloatValue(stray, 5.0f);
}
} // namespace
