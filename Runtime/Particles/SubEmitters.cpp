// A system's sub-emitters as its update sees them, a parent particle's
// request to one of them, and how far sub-emitters lengthen a prewarm.

#include <algorithm>
#include <limits>
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"

// Rebuilds the list on each call, grouped as births, collisions, deaths, with a count for each
// group; TriggerSubEmitterFromParticle depends on that order. A disabled module leaves the list
// empty and the counts at zero.
void ParticleSystem::CollectSubEmitters(ParticleSystemUpdateData& data, const dynamic_array<const ParticleSystem*>& skip) const
{
    data.subEmitters.clear();
    data.subEmitterBirths = data.subEmitterCollisions = data.subEmitterDeaths = 0;
    const SubModule& sub = m_Modules->sub;
    if (!sub.enabled)
        return;
    const size_t capacity = sub.GetSubEmitterCapacity();
    if (capacity == 0)
        return;
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    dynamic_array<int32_t> properties(kMemTempAlloc);
    systems.resize_uninitialized(capacity);
    properties.resize_uninitialized(capacity);
    int32_t counts[3];
    const size_t n = sub.GetSubEmitters(systems.data(), properties.data(), counts[0], counts[1], counts[2]);
    data.subEmitters.reserve(n);
    size_t i = 0;
    for (int kind = 0; kind < 3; ++kind)
    {
        int32_t kept = 0;
        // i indexes the unfiltered arrays and so also advances over skipped systems, while kept
        // counts the entries really pushed. If one of two births is skipped, subEmitterBirths is 1
        // and the first collision entry sits at index 1.
        for (int32_t k = 0; k < counts[kind]; ++k, ++i)
        {
            ParticleSystem& s = *systems[i];
            // A system feeding itself or a system above it would write a
            // storage that is being iterated or has already been finished.
            if (std::find(skip.begin(), skip.end(), &s) != skip.end())
                continue;
            // This changes the child's state, although the method is const for the parent.
            s.m_State->stoppedEmitting = s.m_State->proceduralDisabled = s.m_State->isSubEmitter = true;
            SubEmitterEntry entry;
            entry.properties = properties[i];
            entry.system = &s;
            // Only birth entries get timing here. A looping child gets the largest float as its
            // duration, so in practice it does not run out.
            if (kind == kSubEmitterBirth)
            {
                const ParticleSystemMainSettings& settings = *s.m_Settings;
                entry.startLifetime = s.m_Modules->initial.startLifetime.scalar;
                entry.startDelay = settings.startDelay.Evaluate(0.0f, ParticleRandom(uint32_t(settings.randomSeed), 0));
                entry.duration = settings.looping ? std::numeric_limits<float>::max() : settings.lengthInSec;
            }
            data.subEmitters.push_back(entry);
            ++kept;
        }
        (kind == 0 ? data.subEmitterBirths : kind == 1 ? data.subEmitterCollisions : data.subEmitterDeaths) = kept;
    }
}

// index counts within one kind and is turned into a position in data.subEmitters. With 2 births
// and 1 collision, death 1 becomes 1 + 2 + 1 = 4. An index outside the list spawns nothing.
void TriggerSubEmitterFromParticle(EmissionState& emission, ParticleSystemUpdateData& data, const ParticleStorage& parent, int kind,
    int index, size_t i, float t, float dt, float duration)
{
    int combined = index;
    if (kind >= kSubEmitterCollision)
        combined += data.subEmitterBirths;
    if (kind >= kSubEmitterDeath)
        combined += data.subEmitterCollisions;
    if (combined < 0 || size_t(combined) >= data.subEmitters.size())
        return;
    const SubEmitterEntry& entry = data.subEmitters[size_t(combined)];
    SubEmitterSpawnRequest q;
    FillSubEmitterSpawnRequest(q, data.settings->moveWithTransform == kSimulationSpaceWorld, data.state->emitterMatrix, parent, i,
        entry.properties);
    q.emissionState = &emission;
    q.subEmitterIndex = combined;
    q.dt = dt;
    q.t = t;
    q.pendingTime = data.state->pendingTime;
    ParticleSystem& target = *entry.system;
    const EmissionModule& targetEmission = target.GetModules().emission;
    // A collision or death is a single event: the child's first burst alone sets the count, and a
    // child without bursts spawns nothing.
    if (kind != kSubEmitterBirth)
    {
        if (targetEmission.GetBurstCount() == 0)
            return;
        const ParticleSystemEmissionBurst& burst = targetEmission.m_Bursts[0];
        q.totalCount = SubEmitterBurstCount(burst.minCount, burst.maxCount, emission.random);
        q.continuousCount = 0;
        target.SpawnFromRequest(q);
        return;
    }
    // The step is cut at the particle's birth: t = 0.02 with dt = 0.05 covers 0 to 0.02.
    const float from = std::max(t - dt, 0.0f);
    // Distance and time emission go out as two requests through the same q, so both counts must be
    // set again before the second call.
    q.totalCount = q.continuousCount = targetEmission.EmitOverDistance(emission, q.velocity, from, t - from, duration);
    target.SpawnFromRequest(q);
    uint64_t continuous = 0;
    q.totalCount = targetEmission.EmitOverTime(emission, continuous, from, t, duration);
    q.continuousCount = continuous;
    target.SpawnFromRequest(q);
}

// Returns the latest time at which a particle down the sub-emitter tree can die, if each is born
// as its parent dies. From t = 2, a child living up to 3 and a grandchild up to 1 give 6. Without
// sub-emitters the result is 0, not t.
float ParticleSystem::SubEmitterLifetime(float t) const
{
    // Systems already on the chain are not followed again: a loop of
    // sub-emitters would never end.
    dynamic_array<const ParticleSystem*> chain(kMemTempAlloc);
    struct Walk
    {
        dynamic_array<const ParticleSystem*>& chain;
        float operator()(const ParticleSystem& system, float from)
        {
            chain.push_back(&system);
            float longest = 0.0f;
            for (const SubEmitterData& data : system.m_Modules->sub.subEmitters)
            {
                const ParticleSystem* sub = dynamic_object_cast<ParticleSystem>(Object::IDToPointer(data.emitter.instanceID));
                if (sub == nullptr || std::find(chain.begin(), chain.end(), sub) != chain.end())
                    continue;
                const float l = from + sub->m_Modules->initial.startLifetime.GetValueRange().max;
                longest = std::max({ longest, l, (*this)(*sub, l) });
            }
            // Removing the system again limits the check to the current path, so one shared by two
            // branches is followed in both.
            chain.pop_back();
            return longest;
        }
    } walk{ chain };
    return walk(*this, t);
}
