#pragma once

// A particle system's two records of its own: the stored main settings and
// the run-time state that only the system and its update job touch.

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/ParticleSystemModule.h"

struct TransformReferenceTag { static constexpr const char* kReferenceTypeString = "PPtr<Transform>"; };

enum ParticleSimulationSpace
{
    kSimulationSpaceLocal = 0,
    kSimulationSpaceWorld = 1,
    kSimulationSpaceCustom = 2,
};

struct ParticleSystemMainSettings
{
    ParticleSystemMainSettings();
    void ResetToDefaults();
    void CheckConsistency();

    static const char* GetTypeString() { return "ParticleSystemMainSettings"; }
    // The fields inside the system's record; older versions of the record
    // (the type-tree reader's) convert on read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startDelay;
    float lengthInSec;
    float simulationSpeed;
    int32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    int32_t moveWithTransform;
    int32_t scalingMode;
    ModuleReference<TransformReferenceTag> moveWithCustomTransform;
};

template<class TransferFunction>
void ParticleSystemMainSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lengthInSec, "lengthInSec");
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Align();
    bool oldDelay = false, oldSeed = false, oldSpace = false;
    if constexpr (TransferFunction::IsReading())
    {
        oldDelay = transfer.IsVersionAtMost(1);
        oldSeed = transfer.IsVersionAtMost(3);
        oldSpace = transfer.IsVersionAtMost(4);
    }
    if (oldDelay)
    {
        float delay = 0.0f;
        transfer.Transfer(delay, "startDelay");
        startDelay.Reset(kMinMaxCurveScalar, delay);
        scalingMode = 2;
    }
    else
        transfer.Transfer(startDelay, "startDelay");
    transfer.Align();
    if (oldSpace)
    {
        bool local = true;
        transfer.Transfer(local, "moveWithTransform");
        moveWithTransform = local ? kSimulationSpaceLocal : kSimulationSpaceWorld;
    }
    else
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    if (!oldDelay)
        transfer.Transfer(scalingMode, "scalingMode");
    if (oldSeed)
    {
        int32_t seed = 0;
        transfer.Transfer(seed, "randomSeed");
        autoRandomSeed = seed == 0;
        randomSeed = seed;
    }
    else
        transfer.Transfer(randomSeed, "randomSeed");
}

// One batch of particles kept in procedural mode.
struct ProceduralEmissionRecord
{
    float emissionTime;
    float age;
    float firstOffset;
    float interval;
    int32_t count;
    uint64_t spacedCount;
};

enum ParticlePlayState
{
    kParticlePlayStateStopped = 0,
    kParticlePlayStatePlaying = 1,
    kParticlePlayStatePaused = 2,
};

struct ParticleSystemRunState
{
    ParticleSystemRunState();

    float pendingTime = 0.0f;
    float startDelayLeft = 0.0f;
    int32_t playState = kParticlePlayStateStopped;
    bool needsRestart = true;
    bool stoppedEmitting = false;
    int64_t raycastBudget = 0;
    uint64_t raycastWindowStart = 0;
    bool isSubEmitter = false;
    bool proceduralPossible = true;
    bool proceduralDisabled = false;
    // A script changed a module value since playback started: the analytic
    // evaluation no longer describes the particles already out.
    bool parametersChanged = false;
    bool scalingChanged = false;
    bool keep3DRotation = false, keep3DSize = false;
    bool lazy = false;
    bool firstUpdate = true;
    double lazyStartTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f emitterMatrix;
    Matrix4x4f emitterMatrixInSimulationSpace;
    Matrix4x4f inverseEmitterMatrix;
    Matrix3x3f emitterRotation;
    Vector3f previousEmitterPosition = Vector3f(0, 0, 0);
    Vector3f emitterVelocity = Vector3f(0, 0, 0);
    // A world-space emitter on a moving body: the body's own velocity, and
    // where its game object was at the last two updates.
    struct RigidbodyMotion
    {
        bool on = false;
        Vector3f velocity = Vector3f(0, 0, 0);
        Vector3f previousPosition = Vector3f(0, 0, 0);
        Vector3f position = Vector3f(0, 0, 0);
    } rigidbodyMotion;
    Vector3f emitterScale = Vector3f(1, 1, 1);
    Vector3f worldScale = Vector3f(1, 1, 1);
    MinMaxAABB bounds;
    float minimumSizeMargin = 0.0f;
    float cycleTime = 0.0f;
    dynamic_array<ProceduralEmissionRecord> proceduralRecords{kMemParticles};
    EmissionState emission;
};
