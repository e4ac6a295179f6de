#pragma once

// Colour over the particle's life: the drawn colour is the stored one times
// the gradient at the particle's normalised age. The stored colours are never
// changed; the renderer's buffer (or one particle's copy) is.
// Also the byte lookups and products the by-speed colour module shares.

#include <cstddef>
#include "Runtime/Math/Color.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
struct ParticleRecord;

// Four times at once in a gradient's byte table: blending between keys, or
// holding each key's colour up to its time.
void GradientBlendLookup4(const OptimizedGradient& table, const float t[4], ColorRGBA32 out[4]);
void GradientFixedLookup4(const OptimizedGradient& table, const float t[4], ColorRGBA32 out[4]);
// a + (b − a)·r per channel in 8-bit fixed point.
ColorRGBA32 MixColorBytes(ColorRGBA32 a, ColorRGBA32 b, float r);
// The one-particle product, (p·(c + 1)) >> 8 per channel.
void MultiplyColorOneParticle(ColorRGBA32& p, ColorRGBA32 c);

// The gradient's colours for a storage's particles, four at a time, multiplied
// into `colors` with the rounded byte product. `times(first, t)` gives the
// four lookup times from particle `first`; lanes past `count` repeat the last.
struct GradientColorBatch
{
    const MinMaxGradient& gradient;
    const uint32_t* seeds;
    uint32_t stream;
    size_t count;
    ColorRGBA32* colors;

    template<class Times>
    void Run(const Times& times) const;
    void Apply(size_t first, const float t[4]) const;
    OptimizedGradient tables[2];
};

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule();
    void ResetToDefaults();

    // Every particle of the storage, colours in storage order.
    void Update(const ParticleStorage& storage, ColorRGBA32* colors) const;
    void UpdateParticleColor(const ParticleRecord& particle, ColorRGBA32& color) const;

    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    MinMaxGradient gradient;
};

// The four-lane gradient evaluation at one time and one random value, its
// first lane multiplied into `color` with the one-particle product.
void MultiplyOneParticleByGradient(const MinMaxGradient& gradient, float t, float r, ColorRGBA32& color);

template<class Times>
void GradientColorBatch::Run(const Times& times) const
{
    float t[4];
    for (size_t i = 0; i < count; i += 4)
    {
        times(i, t);
        Apply(i, t);
    }
}

// Animatable values by index: 0 enabled, 1–8 the gradient's minColor and
// maxColor channels (r, g, b, a each).
VR_MODULE_PROPERTY_BINDINGS(ColorModule, 9);
