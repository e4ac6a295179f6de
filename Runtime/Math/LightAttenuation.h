#pragma once

// The engine's one light falloff curve, shared by the CPU light scores, the
// vertex-light constants and the built-in attenuation texture, so that what
// the shaders sample and what the CPU ranks lights by never drift apart.

// x is the squared distance over the squared range. Past kLightAttenuationFadeStart
// the curve is brought down linearly so that it reaches 0 exactly at the range.
constexpr float kLightAttenuationFadeStart = 0.64f;

inline float LightAttenuationUnfaded(float x)
{
    return 1.0f / (1.0f + 25.0f * x);
}

inline float LightAttenuation(float x)
{
    if (x < kLightAttenuationFadeStart)
        return LightAttenuationUnfaded(x);
    if (x > 1.0f)
        return 0.0f;
    return LightAttenuationUnfaded(x) * (1.0f - (x - kLightAttenuationFadeStart) / (1.0f - kLightAttenuationFadeStart));
}

// Four lights at once, without the fade: the per-object scores only rank.
inline void LightAttenuation4(const float distanceSquared[4], const float rangeSquared[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / (1.0f + 25.0f * distanceSquared[i] / rangeSquared[i]);
}
