#pragma once

// Colour by speed: the drawn colour times the gradient at the particle's
// speed mapped through `range` onto 0…1.

#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
struct ParticleRecord;

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule();
    void ResetToDefaults();
    // Keeps the ends at least 0.001 apart.
    void CheckConsistency();

    void Update(const ParticleStorage& storage, ColorRGBA32* colors) const;
    void UpdateParticleColor(const ParticleRecord& particle, ColorRGBA32& color) const;

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range");
    }

    MinMaxGradient gradient;
    Vector2f range;
};

// Animatable values by index: 0 enabled, 1–8 the gradient's minColor and
// maxColor channels, 9 and 10 the range's ends (unchecked: equal ends map
// every speed to 0 or 1).
VR_MODULE_PROPERTY_BINDINGS(ColorBySpeedModule, 11);
