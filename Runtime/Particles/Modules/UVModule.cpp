/*
 * Turns each particle's age and random seed into a place in the texture sheet. CheckConsistency
 * brings the settings into range and rebuilds the curves' optimized form; Update relies on those
 * ranges, since it divides by tilesY and takes rowIndex unchecked. Update writes one value per
 * particle, through a shortcut when they all share it and otherwise in groups of four lanes.
 */
#include "Runtime/Particles/Modules/UVModule.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// One stream per draw, so a particle's start frame, frame over time and row do not share a random
// number.
const uint32_t kStartFrameStream = 0x56B3DBB0u;
const uint32_t kFrameOverTimeStream = 0x13740583u;
const uint32_t kRowStream = 0xAF502044u;

float Fraction(float p)
{
    return p - std::floor(p);
}
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // Whole cycles; a NaN or infinite count would make every frame NaN.
    cycles = std::isfinite(cycles) && cycles >= 1.0f ? std::trunc(cycles) : 1.0f;
    // Must follow the tilesY clamp: with tilesY at 0 the upper bound would be -1, below the lower
    // one, which std::clamp does not allow.
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    for (MinMaxCurve* c : { &frameOverTime, &startFrame })
    {
        // Stays below 1 because Fraction turns exactly 1 into 0, which would show the first frame
        // instead of the last.
        c->scalar = std::clamp(c->scalar, 0.0f, 0.9999f);
        c->BuildOptimizedCurves();
    }
    flipU = std::clamp(flipU, 0.0f, 1.0f);
    flipV = std::clamp(flipV, 0.0f, 1.0f);
}

void UVModule::Update(const ParticleStorage& storage, float* frames) const
{
    const size_t count = storage.GetParticleCount();
    const float rows = float(tilesY);
    const bool singleRow = animationType == 1;
    const float fixedRow = float(rowIndex) / rows;
    // Nothing here depends on age or seed, so one value serves all: start 0.25 plus 2 cycles of
    // 0.5 is 1.25, which wraps to 0.25.
    if (frameOverTime.GetMode() == kMinMaxCurveScalar && startFrame.GetMode() == kMinMaxCurveScalar && !(singleRow && randomRow))
    {
        const float p = Fraction(startFrame.scalar + cycles * frameOverTime.scalar);
        std::fill(frames, frames + count, singleRow ? fixedRow + p / rows : p);
        return;
    }
    const float zero[4] = { 0, 0, 0, 0 };
    // A curve without a random mode never reads its draw.
    const bool startDraws = startFrame.UsesRandomValue(), frameDraws = frameOverTime.UsesRandomValue();
    float rs[4] = { 0, 0, 0, 0 }, rf[4] = { 0, 0, 0, 0 };
    for (size_t g = 0; g < count; g += 4)
    {
        const size_t lanes = std::min<size_t>(4, count - g);
        float t[4], s[4], f[4];
        uint32_t seeds[4];
        for (size_t l = 0; l < 4; ++l)
        {
            // A short last group repeats its last particle, so no lane reads past the end: with 6
            // particles, lanes 2 and 3 of the second group read particle 5.
            const size_t i = g + std::min(l, lanes - 1);
            t[l] = storage.agePercent[i] * 0.01f;
            seeds[l] = storage.randomSeed[i];
        }
        if (startDraws)
            ParticleRandom4(seeds, kStartFrameStream, rs);
        if (frameDraws)
            ParticleRandom4(seeds, kFrameOverTimeStream, rf);
        startFrame.Evaluate(zero, rs, s);
        frameOverTime.Evaluate(t, rf, f);
        for (size_t l = 0; l < lanes; ++l)
        {
            const float p = Fraction(s[l] + cycles * f[l]);
            float value = p;
            if (singleRow)
            {
                const float row = randomRow ? std::floor(rows * ParticleRandom(storage.randomSeed[g + l], kRowStream)) / rows : fixedRow;
                // The row gives the base and p moves within it: with 4 rows, row 2 and p 0.5, 0.5
                // + 0.125 = 0.625.
                value = row + p / rows;
            }
            frames[g + l] = value;
        }
    }
}

const ModuleBindingRow<UVModule> UVModulePropertyBindings::kRows[3] = {
    BindFlag<UVModule>("UVModule.enabled", &UVModule::enabled),
    BindCurve<UVModule>("UVModule.frameOverTime.scalar", &UVModule::frameOverTime),
    BindCurve<UVModule>("UVModule.startFrame.scalar", &UVModule::startFrame),
};
