/*
 * Gives particles a swirling velocity: gradient noise is differentiated analytically, and
 * differences of those slopes form a curl that is added to the animated velocity.
 * ApplyParticleNoise derives the system's field offsets, splits the range into batches and runs
 * them inline or as jobs, waiting for them before it returns. Each batch goes to the NoiseKernel
 * instance for the field's dimensions and axis mode, which takes particles four at a time through
 * FractalNoiseDerivatives and one of the three cores. Batches share the module and the storage but
 * cover separate particle ranges.
 */
#include "Runtime/Particles/Modules/ParticleNoise.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/ParticleLanes.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// The reference permutation of improved gradient noise, twice in a row so
// that an index up to 511 needs no wrap.
constexpr uint8_t kPermutationOnce[256] = { 151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69,
    142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33,
    88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229,
    122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187,
    208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202,
    38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44,
    154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218,
    246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181,
    199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128,
    195, 78, 66, 215, 61, 156, 180 };

// Filled at compile time. The cores add a table byte to a wrapped cell, at most 255 + 255, and
// also read the entry after that, so 511 is the highest index they reach.
struct PermutationTable
{
    uint8_t p[512];
    constexpr PermutationTable() : p()
    {
        for (int i = 0; i < 512; ++i)
            p[i] = kPermutationOnce[i & 255];
    }
};
constexpr PermutationTable kPerm;

// √½, which makes the diagonal gradients as long as the axis ones.
constexpr float kR = 0.70710677f;
constexpr float kGradients2D[8][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { kR, kR }, { -kR, kR }, { kR, -kR }, { -kR, -kR } };
// The twelve cube edges, then four of them again, in the hash order of
// improved noise.
constexpr float kGradients3D[16][3] = { { 1, 1, 0 }, { -1, 1, 0 }, { 1, -1, 0 }, { -1, -1, 0 }, { 1, 0, 1 }, { -1, 0, 1 },
    { 1, 0, -1 }, { -1, 0, -1 }, { 0, 1, 1 }, { 0, -1, 1 }, { 0, 1, -1 }, { 0, -1, -1 }, { 1, 1, 0 }, { 1, -1, 0 }, { -1, 1, 0 },
    { -1, -1, 0 } };

// Added to a particle's seed for its strength draws; another value would give particles other
// strengths wherever a strength curve uses its random input.
constexpr uint32_t kStrengthStream = 1054653076u;
// Upper limit of a batch. It is a multiple of four, so rounding a batch size up to whole groups
// does not pass it.
constexpr size_t kBatchParticles = 500;

// 6t⁵ − 15t⁴ + 10t³: runs from 0 to 1 with zero slope at both ends. The velocity is built from
// slopes of the noise, so this is what keeps it continuous across cell borders.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
// The exact derivative of Fade. The two must change together, or the cores no longer return the
// slope of the noise.
float FadeDerivative(float t) { return 30.0f * t * t * (t - 1.0f) * (t - 1.0f); }

// The lattice cell (0–255) and the fraction. The cell is wrapped while still
// a float: a far particle's coordinate would overflow the integer.
int Lattice(float x, float& fraction)
{
    const float cell = std::floor(x);
    fraction = x - cell;
    // For x = −0.25 the cell is −1 and the fraction 0.75; −1 − 256·(−1) gives 255, so the pattern
    // runs on through zero.
    const float wrapped = cell - 256.0f * std::floor(cell * (1.0f / 256.0f));
    // An infinite or NaN coordinate makes this NaN, which fails the comparisons; cell 0 then keeps
    // the table index in range.
    return wrapped >= 0.0f && wrapped < 256.0f ? int(wrapped) : 0;
}
}

// A lattice point's gradient is only a sign, taken from the lowest bit of its hash. The noise is
// n0 + Fade(u)·(n1 − n0) with n0 = g0·u and n1 = g1·(u − 1); d1 is its derivative by the product
// rule.
void GradientNoiseDerivatives1D(const float p[3][4], float frequency, float d1[4], float d2[4])
{
    for (int l = 0; l < 4; ++l)
    {
        float u;
        const int i = Lattice(p[0][l] * frequency, u);
        // i + 1 can be 256, which the doubled table answers with entry 0, so cell 255 joins on to
        // cell 0.
        const float g0 = (kPerm.p[i] & 1) ? -1.0f : 1.0f, g1 = (kPerm.p[i + 1] & 1) ? -1.0f : 1.0f;
        const float span = g1 * (u - 1.0f) - g0 * u;
        // Between slopes +1 and −1 the noise peaks at 0.5, which the factor 2 brings to 1. The
        // frequency comes from the chain rule, since the slope is by position and not by scaled
        // coordinate.
        d1[l] = 2.0f * frequency * (g0 + Fade(u) * (g1 - g0) + FadeDerivative(u) * span);
        // The 1D field does not vary along the second coordinate, but callers read d2 all the
        // same, so it has to be written.
        d2[l] = 0.0f;
    }
}

// The noise is n00 + k1·fu + k2·fv + k4·fu·fv, each n being a corner's gradient dotted with the
// offset from that corner. Both the offsets and the fades depend on u and v, hence the two parts
// of each slope.
void GradientNoiseDerivatives2D(const float p[3][4], float frequency, float d1[4], float d2[4])
{
    for (int l = 0; l < 4; ++l)
    {
        float u, v;
        const int i = Lattice(p[0][l] * frequency, u), j = Lattice(p[1][l] * frequency, v);
        // The x cell is hashed first and the y cell added before the second lookup; the low three
        // bits pick one of the eight directions.
        const float* g00 = kGradients2D[kPerm.p[j + kPerm.p[i]] & 7];
        const float* g10 = kGradients2D[kPerm.p[j + kPerm.p[i + 1]] & 7];
        const float* g01 = kGradients2D[kPerm.p[j + 1 + kPerm.p[i]] & 7];
        const float* g11 = kGradients2D[kPerm.p[j + 1 + kPerm.p[i + 1]] & 7];
        const float n00 = g00[0] * u + g00[1] * v, n10 = g10[0] * (u - 1) + g10[1] * v;
        const float n01 = g01[0] * u + g01[1] * (v - 1), n11 = g11[0] * (u - 1) + g11[1] * (v - 1);
        const float fu = Fade(u), fv = Fade(v);
        const float k1 = n10 - n00, k2 = n01 - n00, k4 = n00 - n10 - n01 + n11;
        // The blend of the corner gradients plus the fade's own slope.
        float g[2];
        for (int c = 0; c < 2; ++c)
            g[c] = g00[c] + fu * (g10[c] - g00[c]) + fv * (g01[c] - g00[c]) + fu * fv * (g00[c] - g10[c] - g01[c] + g11[c]);
        // Four unit gradients pointing at the cell's centre give about 0.707 there, which √2
        // brings to 1.
        const float s = 1.4142135f * frequency;
        d1[l] = s * (g[0] + FadeDerivative(u) * (k1 + k4 * fv));
        d2[l] = s * (g[1] + FadeDerivative(v) * (k2 + k4 * fu));
    }
}

// The 2D scheme on eight corners. The slope along the third coordinate is not worked out, because
// the curl needs just two slopes per sample.
void GradientNoiseDerivatives3D(const float p[3][4], float frequency, float d1[4], float d2[4])
{
    for (int l = 0; l < 4; ++l)
    {
        float u, v, w;
        const int i = Lattice(p[0][l] * frequency, u), j = Lattice(p[1][l] * frequency, v), k = Lattice(p[2][l] * frequency, w);
        // The first letter stands for the near or far side in x, the second for the side in y;
        // adding 1 to an index steps to the far side of the axis added last.
        const int A = kPerm.p[i] + j, B = kPerm.p[i + 1] + j;
        const int AA = kPerm.p[A] + k, AB = kPerm.p[A + 1] + k, BA = kPerm.p[B] + k, BB = kPerm.p[B + 1] + k;
        // Corner abc: a along x, b along y, c along z.
        const float* g[8] = { kGradients3D[kPerm.p[AA] & 15], kGradients3D[kPerm.p[BA] & 15], kGradients3D[kPerm.p[AB] & 15],
            kGradients3D[kPerm.p[BB] & 15], kGradients3D[kPerm.p[AA + 1] & 15], kGradients3D[kPerm.p[BA + 1] & 15],
            kGradients3D[kPerm.p[AB + 1] & 15], kGradients3D[kPerm.p[BB + 1] & 15] };
        float n[8];
        // The bits of c tell on which far sides the corner lies: corner 5 is far in x and z, so
        // its offset is (u − 1, v, w − 1).
        for (int c = 0; c < 8; ++c)
            n[c] = g[c][0] * (u - float(c & 1)) + g[c][1] * (v - float((c >> 1) & 1)) + g[c][2] * (w - float(c >> 2));
        const float fu = Fade(u), fv = Fade(v), fw = Fade(w);
        // n = k0 + k1·fu + k2·fv + k3·fw + k4·fu·fv + k5·fv·fw + k6·fw·fu + k7·fu·fv·fw
        auto blend = [&](const float c[8], float& k1, float& k2, float& k4, float& k5, float& k6, float& k7) {
            k1 = c[1] - c[0];
            k2 = c[2] - c[0];
            const float k3 = c[4] - c[0];
            k4 = c[0] - c[1] - c[2] + c[3];
            k5 = c[0] - c[2] - c[4] + c[6];
            k6 = c[0] - c[1] - c[4] + c[5];
            k7 = -c[0] + c[1] + c[2] - c[3] + c[4] - c[5] - c[6] + c[7];
            return c[0] + k1 * fu + k2 * fv + k3 * fw + k4 * fu * fv + k5 * fv * fw + k6 * fw * fu + k7 * fu * fv * fw;
        };
        float k1, k2, k4, k5, k6, k7, unused[6];
        float gx[8], gy[8];
        for (int c = 0; c < 8; ++c)
            gx[c] = g[c][0], gy[c] = g[c][1];
        // Blending the corner gradients' own x and y parts gives the slope with the fades held
        // fixed; the coefficients of these two calls are not needed.
        const float bx = blend(gx, unused[0], unused[1], unused[2], unused[3], unused[4], unused[5]);
        const float by = blend(gy, unused[0], unused[1], unused[2], unused[3], unused[4], unused[5]);
        // Here it is the other way round: the coefficients are kept for the fades' share of the
        // slope and the noise value is dropped.
        blend(n, k1, k2, k4, k5, k6, k7);
        d1[l] = frequency * (bx + FadeDerivative(u) * (k1 + k4 * fv + k6 * fw + k7 * fv * fw));
        d2[l] = frequency * (by + FadeDerivative(v) * (k2 + k4 * fu + k5 * fw + k7 * fu * fw));
    }
}

void FractalNoiseDerivatives(NoiseCore core, const float p[3][4], float frequency, int octaves, float octaveScale,
    float octaveMultiplier, float d1[4], float d2[4])
{
    // The first octave runs outside the loop, so d1 and d2 are set before anything is added to
    // them.
    core(p, frequency, d1, d2);
    float amplitude = 1.0f, total = 1.0f;
    for (int o = 1; o < std::clamp(octaves, int(NoiseModule::kMinOctaves), int(NoiseModule::kMaxOctaves)); ++o)
    {
        frequency *= octaveScale;
        amplitude *= octaveMultiplier;
        float e1[4], e2[4];
        // The core scales its slopes by the raised frequency. With octaveScale 2 and
        // octaveMultiplier 0.5 the second octave therefore weighs as much in the slope as the
        // first.
        core(p, frequency, e1, e2);
        for (int l = 0; l < 4; ++l)
            d1[l] += amplitude * e1[l], d2[l] += amplitude * e2[l];
        total += amplitude;
    }
    // Makes the sum a weighted mean: two octaves at multiplier 0.5 are divided by 1.5.
    for (int l = 0; l < 4; ++l)
        d1[l] /= total, d2[l] /= total;
}

NoiseBatchSplit SplitNoiseBatches(size_t count)
{
    // Without this the division by the number of batches below would be by zero.
    if (count == 0)
        return { 0, 0 };
    // 1100 particles make 3 batches; 1100 / 3 rounds up to 367 and then to 368, so the batches
    // hold 368, 368 and 364. Whole groups of four leave only the last batch with a partly filled
    // one.
    const size_t batches = (count + kBatchParticles - 1) / kBatchParticles;
    const size_t size = ((count + batches - 1) / batches + 3) / 4 * 4;
    return { batches, size };
}

void NoiseFieldOffsets(uint32_t systemSeed, float offset[3])
{
    // The seed alone decides the offsets, so a system meets the same field on each call.
    Rand random(systemSeed);
    for (int a = 0; a < 3; ++a)
        offset[a] = ParticleUnitFloat(random.Next());
}

namespace
{
// Which coordinate feeds each of a sample's three slots (0 X', 1 Y', 2 Z',
// 3 X'' = X' + 100). The scroll goes to the slot of the last coordinate the
// core reads: the first in 1D, the second in 2D, the third in 3D.
constexpr int kSampleSlots[3][3] = { { 2, 1, 0 }, { 3, 2, 1 }, { 1, 3, 2 } };

// Dimensions and axis mode are template parameters, so the tests on them are settled at compile
// time and not for each group.
template<int Dimensions, bool SeparateAxes>
void NoiseKernel(const NoiseBatch& batch)
{
    const NoiseModule& m = *batch.module;
    ParticleStorage& s = *batch.storage;
    const NoiseCore core = Dimensions == 1 ? GradientNoiseDerivatives1D : Dimensions == 2 ? GradientNoiseDerivatives2D : GradientNoiseDerivatives3D;
    constexpr int scrolled = Dimensions - 1;
    // The lower limit keeps the reciprocal finite for a frequency of zero or less.
    const float f = std::max(m.frequency, 0.00001f);
    const float reciprocal = 1.0f / f;
    // The slopes carry a factor of the frequency. Damping divides it out, so that the frequency
    // changes the size of the swirls and not the speed.
    const float damping = m.damping ? reciprocal : 1.0f;
    const MinMaxCurve* const strengths[3] = { &m.strength, SeparateAxes ? &m.strengthY : &m.strength, SeparateAxes ? &m.strengthZ : &m.strength };
    const MinMaxCurve* const remaps[3] = { &m.remap, SeparateAxes ? &m.remapY : &m.remap, SeparateAxes ? &m.remapZ : &m.remap };
    // The random input of the remap curves: held at 1, so that particles with equal noise are
    // remapped alike.
    const float ones[4] = { 1, 1, 1, 1 };
    for (size_t g = batch.first; g < batch.end; g += 4)
    {
        const ParticleLaneGroup group(g, batch.end);
        float t[4], r[3][4], strength[3][4];
        group.LoadAge(s.agePercent, t);
        GroupAxisDraws(group, s.randomSeed, kStrengthStream, r);
        strengths[0]->Evaluate(t, r[0], strength[0]);
        for (int a = 1; a < 3; ++a)
        {
            // With a single strength the x draw serves all three axes, so the strength scales the
            // curl without bending it.
            if (SeparateAxes)
                strengths[a]->Evaluate(t, r[a], strength[a]);
            else
                std::copy(strength[0], strength[0] + 4, strength[a]);
        }
        float coordinates[4][4];
        for (int a = 0; a < 3; ++a)
        {
            float p[4];
            group.Load(s.position[a], p);
            // The offsets lie in 0…1; the factor spreads systems over 100 units of the field.
            for (int l = 0; l < 4; ++l)
                coordinates[a][l] = p[l] + 100.0f * batch.offset[a];
        }
        for (int l = 0; l < 4; ++l)
            coordinates[3][l] = coordinates[0][l] + 100.0f;
        float d1[3][4], d2[3][4];
        for (int sample = 0; sample < 3; ++sample)
        {
            float p[3][4];
            for (int slot = 0; slot < 3; ++slot)
                for (int l = 0; l < 4; ++l)
                    p[slot][l] = coordinates[kSampleSlots[sample][slot]][l] + (slot == scrolled ? m.scrollOffset : 0.0f);
            FractalNoiseDerivatives(core, p, f, m.octaves, m.octaveScale, m.octaveMultiplier, d1[sample], d2[sample]);
        }
        float velocity[3][4];
        for (int l = 0; l < 4; ++l)
        {
            // With the three samples as potentials P0, P1 and P2 this is their curl: x is ∂P2/∂y −
            // ∂P1/∂z, and likewise for y and z. d1 is the slope along a sample's first slot and d2
            // along its second, so these index pairs must change together with kSampleSlots.
            velocity[0][l] = d1[2][l] - d2[1][l];
            velocity[1][l] = d1[0][l] - d2[2][l];
            velocity[2][l] = d1[1][l] - d2[0][l];
        }
        for (int a = 0; a < 3; ++a)
        {
            if (m.remapEnabled)
            {
                float u[4], mapped[4];
                // Velocities from −2f to 2f map onto 0…1 and stillness onto 0.5. A curve rising
                // straight from −1 to 1 changes nothing: at f = 0.5 a velocity of 0.5 gives u =
                // 0.75, the curve 0.5, and 2 · 0.5 · 0.5 is 0.5 again.
                for (int l = 0; l < 4; ++l)
                    u[l] = std::clamp(0.25f * reciprocal * velocity[a][l] + 0.5f, 0.0f, 1.0f);
                remaps[a]->Evaluate(u, ones, mapped);
                for (int l = 0; l < 4; ++l)
                    velocity[a][l] = 2.0f * f * mapped[l];
            }
            for (int l = 0; l < 4; ++l)
                velocity[a][l] *= damping * strength[a][l];
        }
        group.Add(s.animatedVelocity, velocity);
    }
}

template<int Dimensions, bool SeparateAxes>
void NoiseBatchJob(void* data)
{
    NoiseKernel<Dimensions, SeparateAxes>(*static_cast<const NoiseBatch*>(data));
}

// Indexes the table unchecked: dimensions must be 1 to 3, which ApplyParticleNoise ensures.
JobFunc SelectNoiseJob(int dimensions, bool separateAxes)
{
    static const JobFunc jobs[3][2] = { { NoiseBatchJob<1, false>, NoiseBatchJob<1, true> },
        { NoiseBatchJob<2, false>, NoiseBatchJob<2, true> }, { NoiseBatchJob<3, false>, NoiseBatchJob<3, true> } };
    return jobs[dimensions - 1][separateAxes ? 1 : 0];
}

// Batch records and job entries live on the stack up to this many batches.
constexpr size_t kStackBatches = 2000 / (sizeof(NoiseBatch) + sizeof(JobListEntry));
}

void ApplyParticleNoise(const NoiseModule& module, ParticleStorage& storage, uint32_t systemSeed, size_t first, size_t end, int dimensions)
{
    if (first >= end || dimensions < 1 || dimensions > 3)
        return;
    const NoiseBatchSplit split = SplitNoiseBatches(end - first);
    // Covers the whole range for the inline case and is the template that each job's record is
    // copied from.
    NoiseBatch batch{ &module, &storage, first, end, {} };
    NoiseFieldOffsets(systemSeed, batch.offset);
    const JobFunc job = SelectNoiseJob(dimensions, module.separateAxes);
    if (split.count == 1 || GetJobQueue() == nullptr)
    {
        job(&batch);
        return;
    }
    NoiseBatch localBatches[kStackBatches];
    JobListEntry localJobs[kStackBatches];
    dynamic_array<NoiseBatch> heapBatches(kMemTempAlloc);
    dynamic_array<JobListEntry> heapJobs(kMemTempAlloc);
    NoiseBatch* batches = localBatches;
    JobListEntry* jobs = localJobs;
    if (split.count > kStackBatches)
    {
        // May stay uninitialised, because the loop below writes each record before a job is given
        // it.
        heapBatches.resize_uninitialized(split.count);
        heapJobs.resize_uninitialized(split.count);
        batches = heapBatches.data();
        jobs = heapJobs.data();
    }
    // Rounding each batch up to whole groups can use the range up before the
    // last batch: such batches would be empty and are left out.
    size_t count = 0;
    for (size_t i = 0; i < split.count && first + i * split.size < end; ++i, ++count)
    {
        batches[i] = batch;
        batches[i].first = first + i * split.size;
        batches[i].end = std::min(first + (i + 1) * split.size, end);
        jobs[i] = JobListEntry{ job, &batches[i] };
    }
    JobFence fence;
    ScheduleJobList(fence, jobs, unsigned(count), kScheduleImmediate);
    // The jobs point into the batch records of this call, so it must not return before they have
    // finished.
    SyncFence(fence);
}
