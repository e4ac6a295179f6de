#pragma once

// Makes particles wander along a smooth, scrolling turbulence: every step the
// curl of a fractal gradient-noise field around each particle, optionally
// remapped through curves and scaled by strengths over the particle's life,
// is added to its animated velocity. The quality picks a field of one, two
// or three dimensions (ParticleNoise.h); the module keeps the parameters and
// the scroll offset.

#include <cstddef>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
struct ParticleSystemMainSettings;

class NoiseModule : public ParticleSystemModule
{
public:
    enum { kMinOctaves = 1, kMaxOctaves = 4 };

    NoiseModule() { ResetToDefaults(); }
    void ResetToDefaults();
    // Stored values into range: scalars within ±100000, frequency at least
    // 0.0001, octaves 1–4, octaveMultiplier 0–1, octaveScale 1–4, quality 0–2.
    void CheckConsistency();
    // The field scrolls from the start again (waking, restarting).
    void ResetScrollOffset() { scrollOffset = 0.0f; }

    // Particles [first, end). A regular step (`advance`) first scrolls the
    // field by dt × scrollSpeed at the cycle's normalised time; the partial
    // step that ages freshly emitted particles does not. A quality outside
    // 0–2 logs an error against `instanceID` and adds nothing.
    void Update(const ParticleSystemMainSettings& settings, ParticleStorage& storage, size_t first, size_t end, float dt,
        bool advance, float cycleTime, int32_t instanceID);

    static const char* GetTypeString() { return "NoiseModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(strength, "strength");
        transfer.Transfer(strengthY, "strengthY");
        transfer.Transfer(strengthZ, "strengthZ");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(frequency, "frequency");
        transfer.Transfer(damping, "damping");
        transfer.Align();
        transfer.Transfer(octaves, "octaves");
        transfer.Transfer(octaveMultiplier, "octaveMultiplier");
        transfer.Transfer(octaveScale, "octaveScale");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(scrollSpeed, "scrollSpeed");
        transfer.Transfer(remap, "remap");
        transfer.Transfer(remapY, "remapY");
        transfer.Transfer(remapZ, "remapZ");
        // No alignment after it: the system's record aligns between modules.
        transfer.Transfer(remapEnabled, "remapEnabled");
    }

    MinMaxCurve strength, strengthY, strengthZ;
    float frequency;
    bool separateAxes;
    bool damping;
    int32_t octaves;
    float octaveMultiplier;
    float octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    // Not stored.
    float scrollOffset = 0.0f;
    MinMaxCurve remap, remapY, remapZ;
    bool remapEnabled;
};

// Animatable values: 0 enabled, 1–3 the strengths' scalars, 4 frequency,
// 5 damping (on for any value but 0), 6 octaveMultiplier, 7 octaveScale,
// 8 scrollSpeed's scalar, 9–11 the remap curves' scalars. The octave count,
// the quality, separateAxes and remapEnabled are not animatable.
VR_MODULE_PROPERTY_BINDINGS(NoiseModule, 12);
