#pragma once

// The noise field of the Noise module: gradient noise of one, two or three
// dimensions with analytic derivatives, summed over octaves, sampled three
// times around each particle to form a curl. A range of particles is split
// into batches of about 500 that run as jobs (one batch runs inline).

#include <cstddef>
#include <cstdint>

class NoiseModule;
class ParticleStorage;

// One batch: particles [first, end) of the storage.
struct NoiseBatch
{
    const NoiseModule* module;
    ParticleStorage* storage;
    size_t first, end;
    float offset[3];
};

// How many batches a range of `count` particles makes and how many
// particles each holds (a multiple of four; the last may hold fewer).
struct NoiseBatchSplit
{
    size_t count;
    size_t size;
};
NoiseBatchSplit SplitNoiseBatches(size_t count);

// The three per-system field offsets in [0, 1] from the system's seed.
void NoiseFieldOffsets(uint32_t systemSeed, float offset[3]);

// Adds the field's velocity to particles [first, end) for a field of
// `dimensions` 1, 2 or 3; waits for the batch jobs it starts.
void ApplyParticleNoise(const NoiseModule& module, ParticleStorage& storage, uint32_t systemSeed, size_t first, size_t end,
    int dimensions);

// The cores, four lanes: the derivatives of the noise along the first and
// second coordinate at p × frequency (p[c][lane]), already scaled by the
// frequency.
void GradientNoiseDerivatives1D(const float p[3][4], float frequency, float d1[4], float d2[4]);
void GradientNoiseDerivatives2D(const float p[3][4], float frequency, float d1[4], float d2[4]);
void GradientNoiseDerivatives3D(const float p[3][4], float frequency, float d1[4], float d2[4]);
typedef void (*NoiseCore)(const float p[3][4], float frequency, float d1[4], float d2[4]);
// The octave sum of a core, divided by the sum of the amplitudes; octaves are
// taken as 1 to 4 whatever the module holds.
void FractalNoiseDerivatives(NoiseCore core, const float p[3][4], float frequency, int octaves, float octaveScale,
    float octaveMultiplier, float d1[4], float d2[4]);
