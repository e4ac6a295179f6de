// Particle lights: which new particles carry one, the instances made from a
// template light and reused from the pool, and what a camera's light culling
// is offered (visible ones, at most maxLights, none below 1e-6).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"

// Nothing reads this array. The attribute keeps it in the object file, and with it the reference
// to gLightClasses, so a linker that takes only needed members from a static library still brings
// in the definition.
[[gnu::used]] static ModuleClassRegistrar* const kLightRegistrars[] = { &gLightClasses };

namespace
{
// Flags are packed 32 to a word: i >> 5 picks the word and i & 31 the bit. Particle 37 is bit 5 of
// word 1.
bool LightBit(const ParticleStorage& s, size_t i)
{
    return (s.lightFlags[i >> 5] >> (i & 31)) & 1u;
}

// Appends n particles and writes the fields set below by hand, so no emitter is needed. A failed
// ASSERT returns from this helper only; the calling test goes on.
void AddParticles(ParticleStorage& s, size_t n)
{
    const size_t c = s.GetParticleCount();
    // Capacity is rounded up to whole groups of 32, the size of one flag word: 3 particles plus 5
    // more gives (3 + 5 + 31) / 32 * 32 = 32.
    ASSERT_TRUE(s.Reserve((c + n + 31) / 32 * 32));
    ASSERT_TRUE(s.Resize(c + n));
    ASSERT_TRUE(s.EnableLightFlags());
    for (size_t i = c; i < c + n; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            // The comparison counts as 1 for x and 0 for y and z, so particle 7 sits at (0.7, 0,
            // 0).
            s.position[a][i] = 0.1f * float(i) * (a == 0);
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
        }
        s.size[0][i] = 1.0f;
        s.color[i] = ColorRGBA32(255, 128, 0, 255);
        s.randomSeed[i] = uint32_t(i);
        s.agePercent[i] = 0.0f;
        s.invStartLifetime[i] = 1.0f;
    }
}

TEST(LightsModule, ARegularRatioLightsEveryFourthParticleAcrossBatches)
{
    ParticleStorage s;
    LightsModule lights;
    lights.ratio = 0.25f;
    lights.randomDistribution = false;
    // The batch edges fall inside groups of four. The first batch of 3 lights nothing, yet index
    // 3, the first of the second batch, must be lit, so the module has to carry its fraction from
    // call to call.
    for (size_t batch : { 3, 5, 6, 2 })
    {
        const size_t first = s.GetParticleCount();
        AddParticles(s, batch);
        lights.AssignLightsToNewParticles(s, first, batch);
    }
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(LightBit(s, i), i % 4 == 3) << i;

    // Bits 3, 7, 11 and 15 are still set from above, so this pass also shows that assigning clears
    // old bits.
    LightsModule none;
    none.ratio = 0.0f;
    none.AssignLightsToNewParticles(s, 0, 16);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_FALSE(LightBit(s, i)) << "ratio 0 at random draws nothing and lights nothing";
}

TEST(LightsModule, ChecksClampTheStoredValues)
{
    LightsModule m;
    // The ratio starts above its upper limit, the other two values below zero.
    m.ratio = 2.0f;
    m.maxLights = -3;
    m.rangeCurve.scalar = -1.0f;
    m.CheckConsistency();
    EXPECT_EQ(m.ratio, 1.0f);
    EXPECT_EQ(m.maxLights, 0);
    EXPECT_EQ(m.rangeCurve.scalar, 0.0f);
}

// A camera 10 units in front of the origin looking at it.
LightCullingInput CameraAtZ10()
{
    LightCullingInput in;
    Matrix4x4f projection, view;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The view matrix undoes the camera's placement: a camera at z = 10 moves the world by -10. It
    // has to agree with the position and forward set below.
    view.SetTranslate(Vector3f(0, 0, -10));
    in.viewProjection = projection;
    in.viewProjection *= view;
    in.position = Vector3f(0, 0, 10);
    in.forward = Vector3f(0, 0, -1);
    return in;
}

// Holds the module and its inputs outside a whole particle system, so that a test decides itself
// when flags, template, instances and culling are brought up to date.
class ParticleLightsTest : public ParticleSystemTest
{
protected:
    // A point light template and `n` lit particles along +x.
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        GameObject& go = CreateGameObject("template", "Transform", "Light", nullptr);
        m_Objects.push_back(&go);
        m_Template = go.QueryComponent<::Light>();
        m_Template->GetSharedLightData()->m_Type = kLightPoint;
        m_Template->GetSharedLightData()->m_Range = 2.0f;
        m_Template->GetSharedLightData()->m_Intensity = 1.5f;
        m_Lights.enabled = true;
        // With a regular ratio of 1 every new particle is lit, so light k belongs to particle k
        // and tests can use one index for both.
        m_Lights.ratio = 1.0f;
        m_Lights.randomDistribution = false;
        m_Lights.light.instanceID = m_Template->GetInstanceID();
        m_Settings.moveWithTransform = kSimulationSpaceWorld;
    }
    // The order matters: flags say which particles need an instance and the template says what to
    // copy, so both are settled before UpdateLights. The first new index is taken after the
    // append, as count minus n.
    void LightParticles(size_t n)
    {
        AddParticles(m_Storage, n);
        m_Lights.AssignLightsToNewParticles(m_Storage, m_Storage.GetParticleCount() - n, n);
        m_Lights.UpdateTemplateLight();
        m_Lights.UpdateLights(m_Storage, m_Modules, m_Settings, m_State, false);
    }
    std::vector<ActiveLight> Offered(int type = kLightPoint)
    {
        std::vector<ActiveLight> records;
        m_Lights.AddVisibleLights(CameraAtZ10(), records, type);
        return records;
    }

    ::Light* m_Template = nullptr;
    LightsModule m_Lights;
    ParticleStorage m_Storage;
    ParticleSystemModuleSet m_Modules;
    ParticleSystemMainSettings m_Settings;
    ParticleSystemRunState m_State;
};

// All fifty instances are made; the limit of twenty, the module's default here, applies only when
// lights are offered to a camera.
TEST_F(ParticleLightsTest, FiftyLitParticlesOfferTheFirstTwenty)
{
    LightParticles(50);
    ASSERT_EQ(m_Lights.GetActiveLightCount(), 50u);
    const std::vector<ActiveLight> records = Offered();
    ASSERT_EQ(records.size(), 20u);
    for (size_t k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ(records[k].positionRange.x, 0.1f * float(k)) << "in particle order";
    EXPECT_FLOAT_EQ(records[0].positionRange.w, 2.0f);
    const ParticleLightNode& first = *m_Lights.GetActiveLight(0);
    EXPECT_NE(first.m_OwnerInstanceID, m_Lights.GetActiveLight(1)->m_OwnerInstanceID) << "each instance has an ID of its own";
    EXPECT_FLOAT_EQ(first.m_Color.g, 128.0f / 255.0f) << "the particle's colour";
    EXPECT_TRUE(Offered(kLightSpot).empty()) << "only the template's type";

    m_Lights.maxLights = 0;
    EXPECT_TRUE(Offered().empty()) << "maxLights 0 gives no lights";
}

TEST_F(ParticleLightsTest, LightsTooFaintAreNeverOffered)
{
    // The template's 1.5 times 1e-7 is 1.5e-7, under the 1e-6 limit. The instances still exist and
    // are left out only at culling.
    m_Lights.intensityCurve.Reset(kMinMaxCurveScalar, 1e-7f);
    LightParticles(5);
    EXPECT_EQ(m_Lights.GetActiveLightCount(), 5u);
    EXPECT_TRUE(Offered().empty());
}

TEST_F(ParticleLightsTest, WithoutATemplateTheInstancesGoBackToThePool)
{
    LightParticles(4);
    ASSERT_EQ(m_Lights.GetActiveLightCount(), 4u);
    const ParticleLightNode* made = m_Lights.GetActiveLight(0);
    m_Lights.light.instanceID = 0;
    m_Lights.UpdateTemplateLight();
    m_Lights.UpdateLights(m_Storage, m_Modules, m_Settings, m_State, false);
    EXPECT_EQ(m_Lights.GetActiveLightCount(), 0u);
    EXPECT_EQ(m_Lights.GetPooledLightCount(), 4u);
    EXPECT_TRUE(Offered().empty());

    // Back with a template: the pooled instances are reused, except one a camera still holds.
    m_Lights.light.instanceID = m_Template->GetInstanceID();
    // The extra reference plays the camera's part. It also keeps the node alive, so no new
    // instance can turn up at the same address and spoil the comparison below. It is given back at
    // the end.
    const_cast<ParticleLightNode*>(made)->AddRef();
    m_Lights.UpdateTemplateLight();
    m_Lights.UpdateLights(m_Storage, m_Modules, m_Settings, m_State, false);
    EXPECT_EQ(m_Lights.GetActiveLightCount(), 4u);
    // Of four pooled nodes three are reused and one new one is made: four active, one pooled.
    EXPECT_EQ(m_Lights.GetPooledLightCount(), 1u) << "the held one stays in the pool, a new one takes its place";
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NE(m_Lights.GetActiveLight(k), made);
    const_cast<ParticleLightNode*>(made)->Release();
}

TEST_F(ParticleLightsTest, InstancesFaceTheirParticlesMotionUnlessPoint)
{
    AddParticles(m_Storage, 2);
    // The first index is the axis, the second the particle: particle 1 moves along +y and particle
    // 0 stays at rest.
    m_Storage.velocity[1][1] = 3.0f;
    m_Lights.AssignLightsToNewParticles(m_Storage, 0, 2);
    // The particles and flags stay the same for both types, so the second round shows that an
    // update alone carries a changed template type over to the lights and turns them.
    for (int type : { kLightPoint, kLightSpot })
    {
        m_Template->GetSharedLightData()->m_Type = type;
        m_Lights.UpdateTemplateLight();
        m_Lights.UpdateLights(m_Storage, m_Modules, m_Settings, m_State, false);
        ASSERT_EQ(m_Lights.GetActiveLightCount(), 2u);
        const Vector3f still = m_Lights.GetActiveLight(0)->GetDirection();
        const Vector3f moving = m_Lights.GetActiveLight(1)->GetDirection();
        if (type == kLightPoint)
        {
            EXPECT_FLOAT_EQ(moving.z, 1.0f) << "unrotated";
        }
        else
        {
            EXPECT_NEAR(still.x, 1.0f, 1e-5f) << "at rest along +x";
            EXPECT_NEAR(moving.y, 1.0f, 1e-5f) << "along the motion";
        }
    }
}
}
