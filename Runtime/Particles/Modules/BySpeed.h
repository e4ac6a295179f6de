#pragma once

// The speed of four particles (velocity plus animated velocity) mapped
// through a speed range and clamped to 0…1, for the by-speed modules.

#include <cstddef>
#include "Runtime/Particles/ParticleModuleHelpers.h"

class ParticleStorage;
struct ParticleRecord;

// Particles first…first+3 (lanes past count repeat the last particle). The
// length comes from the reciprocal square root refined twice.
void SpeedFractions4(const ParticleStorage& storage, size_t first, size_t count, const BySpeedRange& range, float t[4]);
// One particle, with the exact square root.
float SpeedFraction(const ParticleRecord& particle, const BySpeedRange& range);
