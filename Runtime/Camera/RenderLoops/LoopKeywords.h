/*
 * Gives render loops fixed bit positions for built-in shader keywords and turns the sign of a LOD
 * fade into two of those bits on a pass state. The values are spelled out and have gaps, so a new
 * entry must not shift the existing ones.
 */
#pragma once

#include "Runtime/Shaders/ShaderFX.h"

// Built-in keyword bits, fixed by their registration order.
enum LoopKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordShadowsShadowmask = 15,
    kKeywordFogLinear = 16,
    kKeywordFogExp = 17,
    kKeywordFogExp2 = 18,
    kKeywordVertexLightOn = 20,
    kKeywordHDROn = 22,
    kKeywordLODFadePercentage = 23,
    kKeywordLODFadeCrossfade = 24,
    kKeywordInstancingOn = 25,
    kKeywordProceduralInstancingOn = 26,
};

// -1 "LOD_FADE_PERCENTAGE", +1 "LOD_FADE_CROSSFADE", 0 neither.
inline void SetLODFadeKeyword(ShaderFX::ShaderPassState& state, int sign)
{
    // Both bits are written on each call, so a state reused between draws keeps no stale fade
    // keyword: going from 1 to -1 enables percentage and disables crossfade.
    if (sign < 0)
        state.keywords.Enable(kKeywordLODFadePercentage);
    else
        state.keywords.Disable(kKeywordLODFadePercentage);
    if (sign > 0)
        state.keywords.Enable(kKeywordLODFadeCrossfade);
    else
        state.keywords.Disable(kKeywordLODFadeCrossfade);
}
