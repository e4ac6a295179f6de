/*
 * Keeps a camera's shadow maps by light and sets the shader state that receivers need to read
 * them. Cached textures stay out of the pool until Clear hands them back. The rest chooses the
 * shadow keywords for a light and uploads the matrices, split distances and spheres of its
 * cascades.
 */
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/RenderTargets/TempBufferPool.h"

// The pointer leads into the cache's own entry, so it must not be used after Clear.
const CameraShadowCache::Entry* CameraShadowCache::Find(int32_t lightKey) const
{
    const auto it = m_Entries.find(lightKey);
    return it != m_Entries.end() ? &it->second : nullptr;
}

// The entry's texture now belongs to the cache: Clear returns it to the pool, so the caller must
// not release it as well.
void CameraShadowCache::Insert(const Entry& entry, int32_t lightKey)
{
    m_Entries.emplace(lightKey, entry);
}

void CameraShadowCache::Clear()
{
    TempBufferPool* pool = GetTempBufferPool();
    // An entry may hold no texture; it is then simply dropped.
    for (auto& e : m_Entries)
        if (e.second.shadowMap != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(e.second.shadowMap);
    m_Entries.clear();
}

void ClearShadowKeywords(ShaderFX::ShaderPassState& state)
{
    // Relies on the shadow keywords being numbered in one unbroken run between these two; a
    // keyword placed inside the run is switched off too.
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        state.keywords.Disable(k);
}

namespace
{
void SetPassKeyword(ShaderFX::ShaderPassState& state, int keyword, bool on)
{
    if (on)
        state.keywords.Enable(keyword);
    else
        state.keywords.Disable(keyword);
}
} // namespace

void SetShadowKeywords(ShaderFX::ShaderPassState& state, int lightType, int shadowType, int projectionMode, bool screenSpace, bool softAllowed)
{
    SetPassKeyword(state, kKeywordShadowsSoft, shadowType == 2 && softAllowed);
    SetPassKeyword(state, kKeywordShadowsSplitSpheres, projectionMode == 1 && shadowType != 0 && lightType == 1);
    // Exactly one of the three map kinds ends up on, and screen space wins over the light's type:
    // a point light gives the cube keyword only when screenSpace is false.
    const int chosen = screenSpace ? kKeywordShadowsScreen : lightType == 2 ? kKeywordShadowsCube : kKeywordShadowsDepth;
    for (int k : { kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsDepth })
        SetPassKeyword(state, k, k == chosen);
}

void SetCascadeShaderParams(GfxDevice& device, ShaderFX::ShaderPassState& state, const Matrix4x4f worldToShadow[4], int cascadeCount,
    const float split[5], const Vector4f spheres[4])
{
    int matrixSlot = -1;
    FindBuiltinMatrix("voror_WorldToShadow1", matrixSlot);
    // Matrix 0 is not written here; cascades 1 to 3 go into consecutive slots from the one found.
    if (matrixSlot >= 0)
        for (int i = 1; i < 4; ++i)
            device.GetBuiltinParamValues().matrices[matrixSlot + i - 1] = worldToShadow[i];
    // Five boundaries make four ranges: 0, 10, 20, 40, 80 gives near values 0, 10, 20, 40 and far
    // values 10, 20, 40, 80.
    const float nearSplits[4] = { split[0], split[1], split[2], split[3] };
    const float farSplits[4] = { split[1], split[2], split[3], split[4] };
    SetBuiltinVector(device, BuiltinVectorSlot("_LightSplitsNear"), nearSplits);
    SetBuiltinVector(device, BuiltinVectorSlot("_LightSplitsFar"), farSplits);
    const int sphereSlot = BuiltinVectorSlot("voror_ShadowSplitSpheres0");
    float radii[4];
    for (int i = 0; i < 4; ++i)
    {
        const float v[4] = { spheres[i].x, spheres[i].y, spheres[i].z, spheres[i].w };
        SetBuiltinVector(device, sphereSlot < 0 ? -1 : sphereSlot + i, v);
        radii[i] = spheres[i].w;
    }
    SetBuiltinVector(device, BuiltinVectorSlot("voror_ShadowSplitSqRadii"), radii);
    float lengths[4];
    // The small term keeps the ratios finite when a cascade's matrix is all zero. Lengths of 0.2
    // and 0.1 give the second cascade a scale of about 2.
    for (int i = 0; i < 4; ++i)
        lengths[i] = Magnitude(worldToShadow[i].GetAxis(0)) + 0.000001f;
    const float scales[4] = { 1, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3] };
    SetBuiltinVector(device, BuiltinVectorSlot("voror_ShadowCascadeScales"), scales);
    SetPassKeyword(state, kKeywordShadowsSingleCascade, cascadeCount < 2);
}
