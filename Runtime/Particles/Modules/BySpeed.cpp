/*
 * Turns particle speeds into 0…1 fractions of a speed range, for four stored particles or one
 * record. The two paths compute the length differently, so their results may differ in the last
 * bits.
 */
#include "Runtime/Particles/Modules/BySpeed.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
inline float ClampUnit(float t)
{
    return std::min(std::max(t, 0.0f), 1.0f);
}
}

void SpeedFractions4(const ParticleStorage& storage, size_t first, size_t count, const BySpeedRange& range, float t[4])
{
    float q[4];
    for (size_t l = 0; l < 4; ++l)
    {
        // Needs a count of at least 1. With first 8 and count 10 the lanes read particles 8, 9, 9,
        // 9.
        const size_t i = std::min(first + l, count - 1);
        float s = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            const float v = storage.velocity[a][i] + storage.animatedVelocity[a][i];
            s += v * v;
        }
        q[l] = s;
    }
    const __m128 vq = _mm_loadu_ps(q);
    const __m128 half = _mm_set1_ps(0.5f), three = _mm_set1_ps(3.0f);
    __m128 y = _mm_rsqrt_ps(vq);
    // A Newton step, y·(3 − q·y²)/2, towards 1/√q. For q = 4 the value 0.5 stays put, and q·y then
    // gives the speed 2.
    y = _mm_mul_ps(_mm_mul_ps(y, _mm_sub_ps(three, _mm_mul_ps(vq, _mm_mul_ps(y, y)))), half);
    y = _mm_mul_ps(_mm_mul_ps(y, _mm_sub_ps(three, _mm_mul_ps(vq, _mm_mul_ps(y, y)))), half);
    // q = 0 gives an infinite estimate; its speed is 0.
    const __m128 speed = _mm_and_ps(_mm_mul_ps(vq, y), _mm_cmpneq_ps(vq, _mm_setzero_ps()));
    float s[4];
    _mm_storeu_ps(s, speed);
    for (int l = 0; l < 4; ++l)
        t[l] = ClampUnit(range.Map(s[l]));
}

float SpeedFraction(const ParticleRecord& particle, const BySpeedRange& range)
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    return ClampUnit(range.Map(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)));
}
