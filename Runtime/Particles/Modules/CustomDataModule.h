#pragma once

// Two streams of per-particle values for shaders: each a vector of one to
// four curves over the normalised age, or a colour over it as four floats.

#include <cstddef>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

enum CustomDataMode : int32_t
{
    kCustomDataDisabled = 0,
    kCustomDataVector = 1,
    kCustomDataColor = 2,
};

class CustomDataModule : public ParticleSystemModule
{
public:
    enum { kStreamCount = 2, kComponentCount = 4 };

    CustomDataModule();
    void ResetToDefaults();
    // Component counts into 1…4.
    void CheckConsistency();
    // Both streams whose arrays exist: vectors for [first, end), colours for every particle.
    void Update(ParticleStorage& storage, size_t first, size_t end) const;

    static const char* GetTypeString() { return "CustomDataModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kModeNames[] = { "mode0", "mode1" };
        static const char* const kCountNames[] = { "vectorComponentCount0", "vectorComponentCount1" };
        static const char* const kColorNames[] = { "color0", "color1" };
        static const char* const kVectorNames[][kComponentCount] = { { "vector0_0", "vector0_1", "vector0_2", "vector0_3" },
            { "vector1_0", "vector1_1", "vector1_2", "vector1_3" } };
        ParticleSystemModule::Transfer(transfer);
        for (int s = 0; s < kStreamCount; ++s)
        {
            transfer.Transfer(mode[s], kModeNames[s]);
            transfer.Transfer(vectorComponentCount[s], kCountNames[s]);
            transfer.Transfer(colors[s], kColorNames[s]);
            for (int c = 0; c < kComponentCount; ++c)
                transfer.Transfer(vectors[s][c], kVectorNames[s][c]);
        }
    }

    int32_t mode[kStreamCount];
    int32_t vectorComponentCount[kStreamCount];
    MinMaxCurve vectors[kStreamCount][kComponentCount];
    MinMaxGradient colors[kStreamCount];

private:
    void UpdateVector(ParticleStorage& storage, int stream, size_t first, size_t end) const;
    void UpdateColor(ParticleStorage& storage, int stream) const;
};

// Animatable values by index: 0 enabled, 1–8 the scalars of stream 0's and
// then stream 1's four vector curves, 9–24 the minColor and maxColor channels
// of colour 0 and then colour 1. Modes and component counts do not animate.
VR_MODULE_PROPERTY_BINDINGS(CustomDataModule, 25);
