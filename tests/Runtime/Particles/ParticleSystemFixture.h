#pragma once

// The particle system fixture: the object model, four workers, systems on
// game objects of their own and whole frames through the two player-loop hooks.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Particles/ParticleFrames.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"

[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gParticleSystemClasses };

namespace particletest
{
// The object model and four workers for the whole program.
inline void StartEngine()
{
    StartObjectModel();
    static ScopedJobSystem jobs(5);
}

class ParticleSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartEngine();
        ASSERT_NE(GetActiveParticleSystems(), nullptr);
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectChecked(go);
        m_Objects.clear();
    }

    // A system with a fixed seed, stopped and emptied, its emitter at the origin.
    ParticleSystem& NewSystem(uint32_t seed = 1234)
    {
        GameObject& go = CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
        m_Objects.push_back(&go);
        ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
        system.Stop(true);
        system.GetMainSettings().autoRandomSeed = false;
        system.GetMainSettings().randomSeed = int32_t(seed);
        // Particles start at the emitter: the shape's placement has tests of its own.
        system.GetModules().shape.enabled = false;
        return system;
    }

    // One frame: the update hook, the jobs, the finish hook.
    void Frame(float dt) { RunParticleFrame(m_Time, dt); }

    ParticleFrameTime m_Time;
    std::vector<GameObject*> m_Objects;
};

inline void AddSubEmitter(ParticleSystem& parent, ParticleSystem& child, int32_t type = kSubEmitterBirth, int32_t properties = 0)
{
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    SubEmitterData data;
    data.emitter.instanceID = child.GetInstanceID();
    data.type = type;
    data.properties = properties;
    sub.subEmitters.push_back(data);
}

constexpr const char* kSubEmitterOrder = "Sub-emitters must be children of the system that spawns them";
}
using namespace particletest;
