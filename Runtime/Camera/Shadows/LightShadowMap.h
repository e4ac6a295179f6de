#pragma once

#include "Runtime/Camera/Shadows/Shadows.h"

struct Rectf;

class RenderNodeQueue;
class SharedLightData;

// True until something is encapsulated in the box (a default one).
inline bool IsEmptyBox(const MinMaxAABB& box)
{
    return box.m_Min.x > box.m_Max.x;
}

// The shadow set-up values of a light's render data.
ShadowLightParams ShadowParamsOfLight(const SharedLightData& light);
// "_ShadowOffsets0" to 3: half a texel of the map in each diagonal direction.
void SetShadowOffsetBuiltins(GfxDevice& device, const RenderTexture& shadowMap);

// One light's shadow map, drawn now from the queue's casters that can throw
// shadows into the camera's view (a local light's only within its range). The
// fit covers `receivers`; when that is empty, the casters the camera sees (all
// casters when it sees none). A local light's screen rectangle, when given,
// sizes its map. Null when the light gets no map: no casters, no fit or no
// texture; the set-up's width stays 0 unless the casters were drawn. The casters
// draw with the set-up's replacement shader as the caller set it.
RenderTexture* RenderLightShadowMap(const RenderNodeQueue& queue, const ShadowCullData& cull, const ShadowLightParams& light,
    int shadowProjection, const MinMaxAABB& receivers, ShaderFX::ShaderPassState& passState, ShadowMapSetup& setup,
    const Rectf* lightScreenRect = nullptr);
