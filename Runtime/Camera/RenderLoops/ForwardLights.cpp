/*
 * Chooses the lights that affect each render node and turns them into shader values for the
 * forward and vertex-lit passes. SelectObjectLights filters and sorts the camera's lights through
 * CollectNodeLights, divides them among main light, per-pixel, per-vertex and spherical harmonics,
 * and appends one block to the loop. The set-up functions read that block at draw time, so the
 * loop's light array must keep its order: from firstLight on, per-pixel lights first, then vertex
 * lights.
 */
#include "Runtime/Camera/RenderLoops/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightShaderParams.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows/LightShadowMap.h"
#include "Runtime/GfxDevice/GfxDevice.h"

const ActiveLights* GetCameraActiveLights(CullingResults& results)
{
    return results.activeLights.Count() > 0 ? &results.activeLights : nullptr;
}

void CollectNodeLights(const ActiveLights& lights, const RenderNode& node, std::vector<NodeLight>& out, bool& offScreen)
{
    out.clear();
    offScreen = false;
    const uint32_t layerBit = 1u << (node.layer & 31);
    // Indices 0xFFFE and 0xFFFF mean no lightmap here; a node with a lower index takes only lights
    // whose bakeType is kLightBakeRealtime.
    const bool lightmapped = node.lightmapIndex <= 0xFFFD;
    const Vector3f centre = node.worldAABB.m_Center;
    for (int group = 0; group < kActiveLightGroupCount; ++group)
    {
        const int begin = lights.GroupBegin(ActiveLightGroup(group));
        const int end = begin + lights.GroupCount(ActiveLightGroup(group));
        for (int i = begin; i < end; ++i)
        {
            const ActiveLight& l = lights.lights[size_t(i)];
            if ((l.cullingMask & layerBit) == 0 || (lightmapped && l.bakeType != kLightBakeRealtime))
                continue;
            // Directional lights skip the bounds tests; spots are tested by their box, the other
            // local lights by their bounding sphere.
            if (group != kActiveDirectional)
            {
                const bool spot = group == kActiveOnScreenSpot || group == kActiveOffScreenSpot;
                const Sphere sphere{ Vector3f(l.boundingSphere.x, l.boundingSphere.y, l.boundingSphere.z), l.boundingSphere.w };
                if (spot ? !IntersectAABBAABB(l.bounds, node.worldAABB) : !IntersectAABBSphere(node.worldAABB, sphere))
                    continue;
                // This relies on the enum order: the off-screen groups must follow the on-screen
                // ones.
                if (group >= kActiveOffScreenSpot)
                    offScreen = true;
            }
            out.push_back({ i, LightScoreForObject(l, centre) });
        }
    }
    // Equal scores keep the camera's light order, so the choice among them is predictable.
    std::stable_sort(out.begin(), out.end(), [](const NodeLight& a, const NodeLight& b) { return a.score > b.score; });
}

namespace
{
// Where a lies between b and c, as a fraction. The small constant avoids a division by zero when b
// equals c: scores 5, 4 and 9 give 1 / 5.001, about 0.2.
float Ratio(float a, float b, float c)
{
    return (a - b) / (c - b + 0.001f);
}
} // namespace

// Walks the sorted list once, giving each light to the first slot that takes it, then works out
// fades for the last per-pixel and vertex slots. The loop is written only at the end, when lights,
// occlusions and block are appended together.
void SelectObjectLights(ForwardShaderRenderLoop& loop, const RenderNode& node, const ObjectLightFlags& flags, const ForwardGatherSettings& settings)
{
    ForwardLightBlock block;
    block.firstLight = uint32_t(loop.lights.size());
    if (!flags.vertexPath)
        block.sh = loop.ambientSH;
    const ActiveLights* active = settings.lights;
    std::vector<NodeLight> list;
    bool offScreen = false;
    if (active != nullptr)
        CollectNodeLights(*active, node, list, offScreen);
    // Off-screen lights are dropped except on the vertex path. offScreen can only be true when
    // active is set, so the lambda may dereference it.
    if (offScreen && !flags.vertexPath)
        list.erase(std::remove_if(list.begin(), list.end(), [&](const NodeLight& e) { return active->lights[size_t(e.index)].offScreen; }),
            list.end());
    std::vector<const ActiveLight*> pixel, vertex;
    if (flags.vertexPath)
    {
        for (size_t i = 0; i < list.size() && i < 8; ++i)
            vertex.push_back(&active->lights[size_t(list[i].index)]);
        block.sh.SetZero();
    }
    else if (active != nullptr)
    {
        const uint32_t layerBit = 1u << (node.layer & 31);
        if (active->hasMainLight && active->Count() > 0)
        {
            const ActiveLight& main = active->lights[0];
            if ((main.cullingMask & layerBit) != 0 && !main.hasCookie)
                block.mainLight = &main;
        }
        const int n = int(list.size());
        // List position of the light that filled the per-pixel budget. It stays -1, and nothing
        // fades, unless a light that is not Important takes exactly the last budgeted slot.
        int pixelCut = -1;
        if (!flags.onlyDirectional)
            for (int i = 0; i < n; ++i)
            {
                const ActiveLight& l = active->lights[size_t(list[size_t(i)].index)];
                if (list[size_t(i)].index == 0 && block.mainLight != nullptr)
                    continue;
                const int p = int(pixel.size());
                if (block.mainLight == nullptr && l.renderMode != kLightRenderModeNotImportant && l.type == kLightDirectional && !l.hasCookie)
                    block.mainLight = &l;
                else if ((l.renderMode == kLightRenderModeImportant || (l.renderMode != kLightRenderModeNotImportant && p < settings.pixelLightCount)) &&
                         !flags.noAdditivePass)
                {
                    // Important lights come here even beyond the budget. With pixelLightCount 2
                    // and the order auto, Important, auto, the first two become per-pixel and the
                    // third goes on to the branch below.
                    pixel.push_back(&l);
                    if (int(pixel.size()) == settings.pixelLightCount && l.renderMode != kLightRenderModeImportant)
                        pixelCut = i;
                }
                else if (!flags.lightmapped)
                {
                    // Local lights fill up to four vertex slots; directional lights and local ones
                    // after the fourth go into the spherical harmonics. A lightmapped object takes
                    // neither kind, so its walk ends at the first light that is not per-pixel.
                    if (l.type == kLightDirectional || vertex.size() >= 4)
                        AddLightToBlock(node.worldAABB, *l.lightData, block.sh, 1.0f);
                    else
                        vertex.push_back(&l);
                }
                else
                    break;
            }
        if (!flags.onlyDirectional)
        {
            auto s = [&](int i) { return list[size_t(i)].score; };
            bool repeatedAtFour = false;
            const int c = pixelCut;
            if (c > 0 && c < n - 1 && s(c - 1) - s(c + 1) < 1000)
            {
                // The light at the cut fades as its score nears that of the light behind it. With
                // scores 9, 5, 4 and the cut at 1, the fade is about 0.2; a score of 8.9 instead
                // of 5 gives about 0.98.
                block.pixelFade = std::clamp(Ratio(s(c), s(c + 1), s(c - 1)), 0.0f, 1.0f);
                if (!flags.lightmapped)
                {
                    const ActiveLight& faded = active->lights[size_t(list[size_t(c)].index)];
                    // The share lost per pixel is given back: a directional light adds 1 -
                    // pixelFade to the spherical harmonics, 0.8 in the example above.
                    if (faded.type == kLightDirectional)
                        AddLightToBlock(node.worldAABB, *faded.lightData, block.sh, 1.0f - block.pixelFade);
                    else if (!pixel.empty())
                    {
                        // A local light is repeated as the first vertex light instead. If four
                        // were already there, the last falls out, and the flag corrects the index
                        // below.
                        repeatedAtFour = vertex.size() == 4;
                        vertex.insert(vertex.begin(), pixel.back());
                        if (vertex.size() > 4)
                            vertex.pop_back();
                    }
                }
            }
            const int v = int(vertex.size());
            // With two per-pixel lights and a repeat that pushed out the fourth vertex light, cv
            // is 2 + 4 - 2 = 4, and the scores at 3 and 5 are the neighbours for the fade.
            const int cv = int(pixel.size()) + v - (repeatedAtFour ? 2 : 1);
            if (v > 0 && cv > 0 && cv < n - 1 && s(cv - 1) - s(cv + 1) < 1000)
                block.vertexFade = std::max(0.0f, Ratio(s(cv), s(cv + 1), s(cv - 1)));
        }
    }
    block.pixelLightCount = int32_t(pixel.size());
    block.vertexLightCount = int32_t(vertex.size());
    for (const ActiveLight* l : pixel)
        loop.lights.push_back(l);
    for (const ActiveLight* l : vertex)
        loop.lights.push_back(l);
    // Only new entries get 1.0; values stored for earlier objects stay, and both arrays keep the
    // same length.
    loop.lightOcclusions.resize(loop.lights.size(), 1.0f);
    loop.lightBlocks.push_back(block);
}

bool GetMainShadowLight(const ForwardLightBlock& block, ForwardShadowLight& out)
{
    return GetShadowLight(block.mainLight, out);
}

bool GetShadowLight(const ActiveLight* light, ForwardShadowLight& out)
{
    if (light == nullptr || light->lightData == nullptr || light->lightData->m_Shadows.m_Type == kLightShadowsNone)
        return false;
    const SharedLightData& d = *light->lightData;
    out.identity = light;
    out.key = d.m_OwnerInstanceID;
    out.strength = d.m_Shadows.m_Strength;
    out.params = ShadowParamsOfLight(d);
    return true;
}

void GetAmbientSH(SphericalHarmonicsL2& sh)
{
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        sh = settings->GetAmbientProbeRuntime();
    else
        sh.SetZero();
}

void SetupAmbientBuiltins(GfxDevice& device)
{
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbientBuiltins(device);
}

namespace
{
const Texture* SpotCookie()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSpotCookie() : nullptr;
}
} // namespace

void SetupNoLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet)
{
    const LightPassTarget target{ device, state.keywords, &sheet };
    SetupVertexLitLights(VertexLitLights(), target);
}

void SetupVertexPassLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop& loop,
    const ForwardLightBlock& block)
{
    // The lights go to view space by the view matrix alone.
    device.SetWorldMatrix(Matrix4x4f::identity);
    // These are plain pointers into the loop's arrays, which must not grow before the set-up call
    // returns.
    const uint32_t first = block.firstLight + uint32_t(block.pixelLightCount);
    VertexLitLights lights;
    lights.lights = loop.lights.data() + first;
    lights.occlusion = loop.lightOcclusions.data() + first;
    lights.count = block.vertexLightCount;
    SetupVertexLitLights(lights, LightPassTarget{ device, state.keywords, &sheet });
}

void SetupForwardBaseLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop& loop,
    const ForwardLightBlock& block)
{
    ForwardBaseLights lights;
    lights.mainLight = block.mainLight;
    lights.mainCookie = block.mainLight != nullptr ? &block.mainLight->cookie : nullptr;
    lights.mainMultiplier = block.mainOcclusion;
    // The base pass takes at most four vertex lights, although a block from the vertex path can
    // hold eight.
    lights.vertexLightCount = std::min(block.vertexLightCount, 4);
    for (int k = 0; k < lights.vertexLightCount; ++k)
    {
        lights.vertexLights[k] = loop.lights[block.firstLight + uint32_t(block.pixelLightCount + k)];
        lights.vertexOcclusion[k] = loop.lightOcclusions[block.firstLight + uint32_t(block.pixelLightCount + k)];
    }
    lights.pixelFade = block.pixelFade;
    lights.vertexFade = block.vertexFade;
    const LightPassTarget target{ device, state.keywords, &sheet };
    SetupForwardBaseLights(lights, target, SpotCookie(), nullptr);
    // Keywords persist in the pass state. ExecuteForwardChunk sets up the shadow mask only for a
    // block with a main light, so without one the keyword is cleared here.
    if (block.mainLight == nullptr)
        state.keywords.Disable(kKeywordShadowsShadowmask);
}

bool SetupForwardAddLight(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop& loop,
    const ForwardLightBlock& block, int pixelLight, float multiplier)
{
    const ActiveLight& light = *loop.lights[block.firstLight + uint32_t(pixelLight)];
    const LightPassTarget target{ device, state.keywords, &sheet };
    SetupPixelLight(*light.lightData, target, &light.cookie, SpotCookie(), nullptr, multiplier);
    // A directional light is not limited to a screen rectangle, so the caller has no scissor to
    // restore.
    if (light.type == kLightDirectional)
        return false;
    SetLightScissor(light.screenRects, false, device.GetViewport(), false, device);
    return true;
}
