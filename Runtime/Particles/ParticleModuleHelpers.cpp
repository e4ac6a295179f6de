/*
 * Holds the conversions that connect particle storage, modules and sub-emitters. The space helpers
 * choose matrices between module and simulation space, and the position helper brings a particle
 * into world space for FillSubEmitterSpawnRequest. SubEmitterBurstCount draws how many particles
 * to spawn. The last two functions run a particle record through the enabled size and colour
 * modules to get its present look, without changing the record.
 */
#include "Runtime/Particles/ParticleModuleHelpers.h"

#include <cmath>
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"

BySpeedRange BySpeedRange::GetScaleOffset(float min, float max)
{
    BySpeedRange r;
    r.threshold = max;
    if (max == min)
    {
        // 1 / 0 would make every speed infinite or NaN.
        r.equalEnds = true;
        return r;
    }
    // For a range of 2 to 6 the scale is 0.25 and the offset -0.5, so speed 4 maps to 0.5. Map
    // does not clamp: speed 10 gives 2.
    r.scale = 1.0f / (max - min);
    r.offset = -min * r.scale;
    return r;
}

bool GetModuleSpaceMatrices(bool simulateInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
    const Matrix4x4f& worldToLocal, Matrix3x3f& toSimulation, Matrix3x3f& toModule)
{
    if (simulateInWorldSpace == moduleInWorldSpace)
    {
        toSimulation.SetIdentity();
        toModule.SetIdentity();
        return false;
    }
    // Only the 3x3 part is taken, because these matrices convert directions and velocities, which
    // a translation must not shift.
    toSimulation = Matrix3x3f(simulateInWorldSpace ? localToWorld : worldToLocal);
    toModule = Matrix3x3f(simulateInWorldSpace ? worldToLocal : localToWorld);
    return true;
}

bool GetModuleSpaceMatrix(bool simulateInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
    const Matrix4x4f& worldToLocal, Matrix3x3f& toSimulation)
{
    Matrix3x3f back;
    return GetModuleSpaceMatrices(simulateInWorldSpace, moduleInWorldSpace, localToWorld, worldToLocal, toSimulation, back);
}

void GetParticleWorldPositionAndVelocity(bool simulateInWorldSpace, const Matrix4x4f& localToWorld, const ParticleStorage& storage,
    size_t index, Vector3f& position, Vector3f& velocity)
{
    position = Vector3f(storage.position[0][index], storage.position[1][index], storage.position[2][index]);
    velocity = Vector3f(storage.velocity[0][index] + storage.animatedVelocity[0][index],
        storage.velocity[1][index] + storage.animatedVelocity[1][index],
        storage.velocity[2][index] + storage.animatedVelocity[2][index]);
    if (!simulateInWorldSpace)
    {
        // The position goes through as a point and picks up the system's translation; the velocity
        // goes through as a vector and does not.
        position = localToWorld.MultiplyPoint3(position);
        velocity = localToWorld.MultiplyVector3(velocity);
    }
}

void FillSubEmitterSpawnRequest(SubEmitterSpawnRequest& request, bool simulateInWorldSpace, const Matrix4x4f& localToWorld,
    const ParticleStorage& storage, size_t index, int32_t properties)
{
    // Sets only what comes from the parent particle. The emission state, sub-emitter index, times
    // and counts keep what the caller put there.
    GetParticleWorldPositionAndVelocity(simulateInWorldSpace, localToWorld, storage, index, request.position, request.velocity);
    // Without the inherit bit the request carries neutral values: white, size 1, rotation 0. With
    // it, the stored colour and size are passed on, not the ones the modules animate.
    request.color = (properties & kSubEmitterInheritColor) ? storage.color[index] : ColorRGBA32(255, 255, 255, 255);
    if (properties & kSubEmitterInheritSize)
    {
        const float x = storage.size[0][index];
        // Without 3D sizes only the x array is maintained, so x stands for all three axes.
        request.size = storage.Has3DSize() ? Vector3f(x, storage.size[1][index], storage.size[2][index]) : Vector3f(x, x, x);
    }
    else
        request.size = Vector3f(1, 1, 1);
    request.rotation = Vector3f(0, 0, 0);
    request.rotationAxis = Vector3f(0, 0, 0);
    if (properties & kSubEmitterInheritRotation)
    {
        const float z = storage.rotation[2][index];
        request.rotation = storage.Has3DRotation() ? Vector3f(storage.rotation[0][index], storage.rotation[1][index], z) : Vector3f(z, z, z);
        if (storage.HasAxisOfRotation())
            request.rotationAxis = Vector3f(storage.axisOfRotation[0][index], storage.axisOfRotation[1][index], storage.axisOfRotation[2][index]);
    }
}

uint32_t SubEmitterBurstCount(uint32_t minCount, uint32_t maxCount, Rand& random)
{
    // Returns before the modulo at the end, whose divisor would be 0 here. No number is drawn in
    // this case, whereas equal counts do use one up.
    if (minCount == maxCount + 1)
        return minCount;
    const uint32_t g = random.Next();
    if (minCount <= maxCount)
    {
        // Both ends are included: 2 to 5 gives a span of 4 and results 2, 3, 4 or 5.
        const uint32_t span = maxCount - minCount + 1; // 0 when the range is all of uint32
        return span == 0 ? g : minCount + g % span;
    }
    // With the counts the wrong way round it steps down from minCount: 5 and 2 give a divisor of
    // 2, so the result is 5 or 4.
    return minCount - g % (minCount - maxCount - 1);
}

float ParticleSizeFactor(const ParticleStorage& storage, const ParticleSystemModuleSet& modules, const ParticleRecord& particle, bool meshRenderMode)
{
    const bool is3D = storage.Has3DSize();
    // Works on a copy that both modules change in turn, so Size by Speed receives what Size has
    // left.
    float size[3] = { particle.size.x, particle.size.y, particle.size.z };
    if (modules.size.enabled)
        modules.size.ApplyToParticle(particle, is3D, size);
    if (modules.sizeBySpeed.enabled)
        modules.sizeBySpeed.ApplyToParticle(particle, is3D, size);
    if (!is3D)
        return size[0];
    // The geometric mean keeps the area or volume: 1, 2 and 4 give a cube root of 2 for a mesh,
    // while 4 by 9 gives 6 for a flat particle, whose z is ignored.
    return meshRenderMode ? std::cbrt(size[0] * size[1] * size[2]) : std::sqrt(size[0] * size[1]);
}

ColorRGBA32 ParticleCurrentColor(const ParticleSystemModuleSet& modules, const ParticleRecord& particle)
{
    // As with the size, Color by Speed works on the result of the Color module, so the order
    // matters.
    ColorRGBA32 c = particle.color;
    if (modules.color.enabled)
        modules.color.UpdateParticleColor(particle, c);
    if (modules.colorBySpeed.enabled)
        modules.colorBySpeed.UpdateParticleColor(particle, c);
    return c;
}
