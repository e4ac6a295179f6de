#pragma once

// The start values every new particle receives, the gravity modifier and the
// particle budget, and the generator new particles draw their start values
// and seeds from. Always present and always on.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;
struct ParticleSystemMainSettings;
struct ParticleSystemRunState;

// Far above the default 1000 and well below index and size overflow.
enum { kMaxParticlesPerSystem = 1000000 };

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();
    void ResetToDefaults();
    void CheckConsistency();
    void ResetSeed(const ParticleSystemMainSettings& settings);
    void SetInheritedProperties(ColorRGBA32 color, const Vector3f& size, const Vector3f& rotation, const Vector3f& axis);

    // The most particles the system may hold: the stored budget under the hard ceiling.
    size_t GetParticleLimit() const;
    // The world gravity this system uses: (0, 0, 0) when the modifier's scalar is 0.
    Vector3f GetGravity() const;
    // The gravity of the analytic evaluation: the world gravity times the
    // modifier's scalar, in the simulation space.
    Vector3f GetConstantGravity(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state) const;

    // Start values for the particles from `first` to the storage's end.
    void InitializeParticles(const ParticleSystemMainSettings& settings, ParticleStorage& storage, const Matrix4x4f& birth, size_t first,
        float emissionTime);
    // The velocity change of one step when it is the same for every particle
    // (false when the modifier is random per particle).
    bool GetUniformGravityStep(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state, float dt, Vector3f& dv) const;
    // Gravity over [first, end), the animated velocities cleared.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state, ParticleStorage& storage, size_t first,
        size_t end, float dt, bool rotationModuleActive) const;

    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection;
    float inheritVelocity;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    Rand4 random;
    ColorRGBA32 inheritedColor;
    Vector3f inheritedSize;
    Vector3f inheritedRotation;
    Vector3f inheritedAxisOfRotation;
};

// (a·b + 128 + ((a·b + 128) >> 8)) >> 8: a byte product rounded like a division by 255.
inline uint8_t MultiplyColorByte(uint8_t a, uint8_t b)
{
    const uint32_t p = uint32_t(a) * b + 128u;
    return uint8_t((p + (p >> 8)) >> 8);
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    // Always on: written as enabled whatever the record says.
    enabled = true;
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    enabled = true;
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    bool oldGravity = false;
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionAtMost(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        oldGravity = transfer.IsVersionAtMost(2);
    }
    transfer.Align();
    if (oldGravity)
    {
        float modifier = 0.0f;
        transfer.Transfer(modifier, "gravityModifier");
        gravityModifier.Reset(kMinMaxCurveScalar, modifier);
    }
    else
        transfer.Transfer(gravityModifier, "gravityModifier");
}

// The module's own animatable values; in the system's binding they follow the
// three unprefixed system values ("looping", "simulationSpeed", "startDelay")
// as indices 3–20: the start curves' scalars, startColor's minColor and
// maxColor channels, randomizeRotationDirection and the gravity modifier's scalar.
VR_MODULE_PROPERTY_BINDINGS(InitialModule, 18);
