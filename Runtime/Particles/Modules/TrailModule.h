#pragma once

// Trails behind particles: their stored settings and the flag that a change
// of world space leaves for the trail update.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class TrailModule : public ParticleSystemModule
{
public:
    TrailModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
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
};
