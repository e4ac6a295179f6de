#pragma once

// A system's live particles as a structure of arrays: one array per value,
// all of the same length (the particle count), read and written four
// particles at a time. Arrays only some modules need are added when a module
// asks and flagged. The system and the render jobs that draw it share the
// storage (and the module set) through one atomic count.

#include <atomic>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector.h"

struct ParticleSystemModuleSet;

// A particle in the form other parts take it (lights, mesh rendering): 30 words.
struct ParticleRecord
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f emitterVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleRecord) == 30 * 4, "exported particle layout");

// One collision of the last update; the collision module gives the fields their meaning.
struct CollisionEventRecord
{
    Vector3f point;
    Vector3f normal;
    Vector3f velocity;
    int32_t instanceID;
    int32_t colliderInstanceID;
};

// Recorded trail points: a ring of `entriesPerParticle` points per particle.
struct ParticleTrailHistory
{
    dynamic_array<Vector4f> points{kMemDynamicArray};
    dynamic_array<uint32_t> head{kMemDynamicArray};
    dynamic_array<uint32_t> start{kMemDynamicArray};
    dynamic_array<uint32_t> count{kMemDynamicArray};
    size_t particleCount = 0;
    uint32_t entriesPerParticle = 4;

    // Particle capacity p and entries per particle e (−1 keeps it; at least 4).
    // Rings are rebuilt oldest first, keeping the newest e points. False when
    // the memory cannot be had (nothing changed).
    bool Resize(size_t particles, int32_t entries);
    void ResetSlot(size_t i);
    void MoveSlot(size_t to, size_t from);
};

class ParticleStorage
{
public:
    enum CustomDataStream { kCustomData1 = 0, kCustomData2 = 1 };
    enum { kTriggerListCount = 4 };

    ParticleStorage();
    ParticleStorage(const ParticleStorage&) = delete;
    ParticleStorage& operator=(const ParticleStorage&) = delete;

    size_t GetParticleCount() const { return m_Count; }
    size_t GetCapacity() const { return m_Capacity; }

    // False when the growth overflows or its memory cannot be had: the
    // caller then treats the storage as full (nothing changed).
    bool Reserve(size_t n);
    // Length of every present array; new custom data is 0, new trail slots
    // are empty, other new values are left for the emitter to write.
    bool Resize(size_t n);

    bool EnableAxisOfRotation();
    bool EnableAngularVelocity();
    bool Enable3DRotation();
    bool Enable3DSize();
    bool EnableEmitterVelocity();
    bool EnableLightFlags();
    bool EnableTrailHistory();
    bool EnableCustomData(CustomDataStream stream);
    bool SetEmitAccumulatorCount(int count);
    void SetTriggerFlags(bool on);
    void SetRecordCollisionEvents(bool on);
    // The flag is cleared and the arrays kept, for the next time they are asked for.
    void Drop3DRotation() { m_Has3DRotation = false; }
    void Drop3DSize() { m_Has3DSize = false; }
    void DropTrailHistory() { m_HasTrailHistory = false; }

    bool HasAxisOfRotation() const { return m_HasAxisOfRotation; }
    bool HasAngularVelocity() const { return m_HasAngularVelocity; }
    bool Has3DRotation() const { return m_Has3DRotation; }
    bool Has3DSize() const { return m_Has3DSize; }
    bool HasEmitterVelocity() const { return m_HasEmitterVelocity; }
    bool HasLightFlags() const { return m_HasLightFlags; }
    bool HasTrailHistory() const { return m_HasTrailHistory; }
    bool HasCustomData(CustomDataStream stream) const { return m_HasCustomData[stream]; }
    bool HasTriggerFlags() const { return m_HasTriggerFlags; }
    bool RecordsCollisionEvents() const { return m_RecordCollisionEvents; }
    int GetEmitAccumulatorCount() const { return m_EmitAccumulatorCount; }

    // Copies particle j over slot i in every present array.
    void MoveParticle(size_t i, size_t j);
    // The last particle takes slot i and the count drops by one.
    void KillParticle(size_t i);
    static bool IsDead(float agePercent) { return agePercent > 100.0f; }

    void CopyToParticleRecords(ParticleRecord* out, size_t count, size_t first) const;

    // The shared count: one for the system, one per render job that reads it.
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    dynamic_array<float> position[3];
    dynamic_array<float> velocity[3];
    dynamic_array<float> animatedVelocity[3];
    dynamic_array<float> emitterVelocity[3];
    dynamic_array<float> axisOfRotation[3];
    dynamic_array<float> rotation[3];        // z always, x and y with 3D rotation
    dynamic_array<float> angularVelocity[3]; // z, plus x and y with 3D rotation
    dynamic_array<float> size[3];            // x always, y and z with 3D size
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> agePercent; // above 100 the particle is dead
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> emitAccumulator[2];
    dynamic_array<uint32_t> lightFlags;   // one bit per particle
    dynamic_array<uint32_t> triggerFlags; // one bit per particle
    dynamic_array<CollisionEventRecord> collisionEvents;
    dynamic_array<ParticleRecord> triggerLists[kTriggerListCount];
    ParticleTrailHistory trailHistory;
    dynamic_array<float> customData[2][4];

private:
    friend bool ReleaseParticleData(ParticleStorage* storage, ParticleSystemModuleSet* modules);

    template<class Visit>
    void ForEachPresentArray(Visit&& visit);
    bool Fit(dynamic_array<float>& array, float fill);

    size_t m_Count = 0;
    size_t m_Capacity = 0;
    bool m_HasAxisOfRotation = false;
    bool m_HasAngularVelocity = false;
    bool m_Has3DRotation = false;
    bool m_Has3DSize = false;
    bool m_HasEmitterVelocity = false;
    bool m_HasLightFlags = false;
    bool m_HasTrailHistory = false;
    bool m_HasCustomData[2] = {false, false};
    bool m_RecordCollisionEvents = false;
    bool m_HasTriggerFlags = false;
    int32_t m_EmitAccumulatorCount = 0;
    std::atomic<int32_t> m_RefCount{1};
};

// Drops one reference; the last one frees the storage and the module set
// (both allocated under Particles). True when they were freed.
bool ReleaseParticleData(ParticleStorage* storage, ParticleSystemModuleSet* modules);
