#pragma once

// Helpers of the modules that push particles (force, wind, inherited and
// clamped velocity, noise): a group of four particles read into lanes, the
// three per-particle draws of a module's stream, and a 3×3 turn of three lanes.
// A group at the end of a range holds fewer than four particles: its spare
// lanes repeat the last one and are never stored.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/MinMaxCurve.h"

struct ParticleLaneGroup
{
    size_t first;
    size_t lanes;

    ParticleLaneGroup(size_t g, size_t end) : first(g), lanes(std::min<size_t>(4, end - g)) {}
    size_t Index(size_t lane) const { return first + std::min(lane, lanes - 1); }

    template<class T>
    void Load(const dynamic_array<T>& array, T out[4]) const
    {
        for (size_t l = 0; l < 4; ++l)
            out[l] = array[Index(l)];
    }
    // Normalised age, 0 at birth and 1 at death.
    void LoadAge(const dynamic_array<float>& agePercent, float t[4]) const
    {
        for (size_t l = 0; l < 4; ++l)
            t[l] = agePercent[Index(l)] * 0.01f;
    }
    void Add(dynamic_array<float> (&arrays)[3], const float v[3][4]) const
    {
        for (int a = 0; a < 3; ++a)
            for (size_t l = 0; l < lanes; ++l)
                arrays[a][first + l] += v[a][l];
    }
};

// The first three outputs of the generator seeded with seed + stream, for x, y
// and z: stable over the particle's life, different per axis.
inline void ParticleAxisDraws(uint32_t seed, uint32_t stream, float out[3])
{
    Rand random(seed + stream);
    for (int a = 0; a < 3; ++a)
        out[a] = ParticleUnitFloat(random.Next());
}

inline void GroupAxisDraws(const ParticleLaneGroup& group, const dynamic_array<uint32_t>& seeds, uint32_t stream, float d[3][4])
{
    for (size_t l = 0; l < 4; ++l)
    {
        float r[3];
        ParticleAxisDraws(seeds[group.Index(l)], stream, r);
        for (int a = 0; a < 3; ++a)
            d[a][l] = r[a];
    }
}

// v = m·v for each lane (column vectors).
inline void TurnLanes(const Matrix3x3f& m, float v[3][4])
{
    for (size_t l = 0; l < 4; ++l)
    {
        const float x = v[0][l], y = v[1][l], z = v[2][l];
        for (int r = 0; r < 3; ++r)
            v[r][l] = m.Get(r, 0) * x + m.Get(r, 1) * y + m.Get(r, 2) * z;
    }
}
