#pragma once

// Trails behind particles: a share of the particles records a point whenever
// it has moved far enough since its last one; each point expires after a
// share of the particle's start lifetime. The renderer's trail job turns the
// points into ribbons and reserves the vertex count counted here.

#include <cstddef>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

class TrailModule : public ParticleSystemModule
{
public:
    // Points per particle the rings grow to; a longer trail drops its oldest point.
    static constexpr uint32_t kMaxPointsPerParticle = 1024;
    static constexpr uint32_t kLifetimeStream = 884714267u;
    static constexpr uint32_t kRatioStream = uint32_t(-1967131808);

    TrailModule() { ResetToDefaults(); }
    void CheckConsistency();
    // After each step, for the particles from `first` on; `toWorld` takes a
    // local system's positions to world space for world-space trails (null for a world system).
    void Update(ParticleStorage& storage, size_t first, float dt, const Matrix4x4f* toWorld);
    // The trail vertices the renderer reserves for the frame: 2n + 4 per particle with n ≥ 1 points.
    void CountVertices(const ParticleStorage& storage);
    // Whether particle `seed`'s trail is recorded at all (the same in every step).
    bool SelectsParticle(uint32_t seed) const;

    void ResetToDefaults()
    {
        worldSpaceChanged = false;
        trailClock = 0.0f;
        vertexEstimate = 0;
        enabled = false;
        ratio = 1.0f;
        lifetime.Reset(kMinMaxCurveScalar, 1.0f);
        minVertexDistance = 0.2f;
        textureMode = 0;
        worldSpace = false;
        dieWithParticles = true;
        sizeAffectsWidth = true;
        sizeAffectsLifetime = false;
        inheritParticleColor = true;
        colorOverLifetime.Reset(kMinMaxGradientSingleColor);
        widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
        colorOverTrail.Reset(kMinMaxGradientSingleColor);
    }

    static const char* GetTypeString() { return "TrailModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const bool worldSpaceBefore = worldSpace;
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(lifetime, "lifetime");
        transfer.Transfer(minVertexDistance, "minVertexDistance");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(worldSpace, "worldSpace");
        transfer.Transfer(dieWithParticles, "dieWithParticles");
        transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
        transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
        transfer.Transfer(inheritParticleColor, "inheritParticleColor");
        transfer.Align();
        transfer.Transfer(colorOverLifetime, "colorOverLifetime");
        transfer.Transfer(widthOverTrail, "widthOverTrail");
        transfer.Transfer(colorOverTrail, "colorOverTrail");
        if constexpr (TransferFunction::IsReading())
            if (worldSpace != worldSpaceBefore)
                worldSpaceChanged = true;
    }

    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    // Recorded trail points are in the old space: the trail update drops them once.
    bool worldSpaceChanged = false;
    // Seconds of updates so far; every point carries the clock of its step.
    float trailClock = 0.0f;
    uint64_t vertexEstimate = 0;
};

VR_MODULE_PROPERTY_BINDINGS(TrailModule, 25);
