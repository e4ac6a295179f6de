#pragma once

// The order in which a view writes (and so draws) a system's particles: a
// key per particle, sorted by its bits read as an unsigned integer, largest
// first. Distance keys are clamped below zero, so the farthest particle in
// front of the camera comes first and those at or behind it come last.

#include <cstddef>
#include "Runtime/Particles/Rendering/ParticleRenderTypes.h"

class ParticleStorage;

// a before b: a's key bits are greater.
inline bool ParticleSortKeyBefore(const ParticleSortKey& a, const ParticleSortKey& b);

// Keys for particles 0 to count − 1; nothing for modes outside 1 to 3.
void ComputeParticleSortKeys(const ParticleStorage& storage, int mode, const Vector3f& axis, float offset, ParticleSortKey* out);

// Sorts [first, last) with a depth budget (quick sort, heap sort past the
// budget, insertion sort below 32 elements).
void IntroSortParticleKeys(ParticleSortKey* first, ParticleSortKey* last, size_t budget);

// Fills `out` (room for the count rounded up to 4) for modes 1 to 3: keys,
// sorted, the last entry repeated up to a multiple of four. False for other
// modes (nothing written: the caller draws in storage order).
bool SortParticles(const Matrix4x4f& simulationToView, const Matrix4x4f& viewToSimulation, const ParticleStorage& storage, int mode,
    ParticleSortKey* out);

#include <cstdint>
#include <cstring>
inline bool ParticleSortKeyBefore(const ParticleSortKey& a, const ParticleSortKey& b)
{
    uint32_t x, y;
    std::memcpy(&x, &a.key, 4);
    std::memcpy(&y, &b.key, 4);
    return x > y;
}
