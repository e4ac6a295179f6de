/*
 * Draws shadow casters into a pooled map for the three kinds of light: an atlas of cascades for a
 * directional light, six cube faces for a point light, a single view for a spot light.
 * RenderShadowMap gets the texture, sets matrices and bias for each view and calls
 * DrawShadowCasters, which sorts the casters by key and feeds them to a batcher. The light's
 * command buffers run at fixed points around the map and around each pass. Device state and shadow
 * keywords are shared with the caller, so what is changed for the casters is put back afterwards.
 */
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Renderers/BillboardParameters.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

// Packs what is costliest to change into the highest bits: two-sided in bit 63, the variant in
// bits 40 to 62, the mesh in bits 24 to 39, and submesh and depth below. Sorting by the key
// therefore groups equal state first and orders by depth last.
uint64_t ShadowCasterSortKey(const RenderNode& node, uint32_t variantKey, int subMesh, float clipDepth)
{
    const bool twoSided = ((node.rendererFlags >> 6) & 3u) == 2u;
    uint64_t low;
    // Nodes with a submesh range of their own sort by its start; depth plays no part for them.
    if (node.subMeshCount != 0)
        low = node.firstSubMesh;
    else
    {
        // The clamp comes before the conversion because a negative float has no defined unsigned
        // value. Submesh 2 at depth 0.5 gives (2 << 16) + 8191 = 139263.
        const float z = clipDepth < 0 ? 0.0f : std::min(clipDepth, 1.0f);
        low = (uint64_t(uint32_t(subMesh) & 0xFFu) << 16) | uint64_t(uint32_t(z * 16383.0f) & 0x3FFFu);
    }
    // The masks keep a wide id from spilling into the field above it.
    return (uint64_t(twoSided ? 1 : 0) << 63) | (uint64_t(variantKey & 0x7FFFFFu) << 40) | (uint64_t(node.meshID & 0xFFFFu) << 24) |
           (low & 0xFFFFFFu);
}

namespace
{
// One material slot of one caster, ready to sort. The pointers are borrowed from the queue's nodes
// and the shaders, so the list is good only while the queue stays unchanged.
struct CasterDraw
{
    uint64_t key;
    uint32_t nodeIndex;
    int32_t subMesh;
    int32_t subShader;
    Shader* shader;
    const SharedMaterialData* material;
};

// `replacement` (with its tag), when given, chooses each material's caster subshader.
void DrawShadowCasters(GfxDevice& device, const RenderNodeQueue& queue, const ShadowCaster* casters, size_t count, uint32_t splitBit,
    const std::vector<uint32_t>* visibility, Shader* replacement, int32_t replacementTag, ShaderFX::ShaderPassState& passState)
{
    // The caller's view for this map. It gives the sort depth and the billboards' facing, and is
    // set again at the end, along with the world matrix.
    const Matrix4x4f view = device.GetViewMatrix();
    // Billboards face the map's view while it draws; the camera's values come back after.
    BillboardParameterGuard billboards(passState.keywords, device.GetBuiltinParamValues());
    Matrix4x4f viewToWorld;
    InvertMatrix4x4Full(view, viewToWorld);
    billboards.Set(false, view, viewToWorld.GetPosition());
    const Matrix4x4f world = device.GetWorldMatrix();
    Matrix4x4f viewProjection = device.GetProjectionMatrix();
    viewProjection *= view;
    std::vector<CasterDraw> draws;
    for (size_t i = 0; i < count; ++i)
    {
        // When given, visibility runs parallel to casters: entry i belongs to caster i, not to
        // node i. The cube faces use it; the other maps go by the cascade mask.
        const uint32_t mask = visibility != nullptr ? (*visibility)[i] : casters[i].cascadeMask;
        if ((mask & splitBit) == 0)
            continue;
        const RenderNode& node = queue.GetNode(casters[i].nodeIndex);
        Vector3f clip;
        // The depth is that of the bounds' centre, enough for a rough front-to-back order; a
        // centre that cannot be projected sorts as nearest.
        const float depth = viewProjection.PerspectiveMultiplyPoint3(node.worldAABB.m_Center, clip) ? clip.z : 0.0f;
        for (int j = 0; j < node.materialCount; ++j)
        {
            const SharedMaterialData* m = node.materials[j].data;
            if (m == nullptr || m->shader == nullptr)
                continue;
            const int sub = FindReplacementSubShader(*m->shader, replacement, replacementTag, *m);
            Shader* shader = replacement != nullptr ? replacement : m->shader;
            int passIndex = -1;
            // A material without a matching subshader or a caster pass throws no shadow, while the
            // node's other materials still can.
            if (sub < 0 || FindShadowCasterPass(*shader, sub, passIndex) == nullptr)
                continue;
            const int subMesh = SubMeshOfSlot(node, j);
            draws.push_back({ ShadowCasterSortKey(node, m->shadowCasterHash, subMesh, depth), casters[i].nodeIndex, subMesh, sub, shader, m });
        }
    }
    std::sort(draws.begin(), draws.end(), [](const CasterDraw& a, const CasterDraw& b) { return a.key < b.key; });
    if (!draws.empty())
    {
        // Left on for the whole sorted list and taken back after the last flush, so that later
        // drawing is not biased.
        device.SetGlobalDepthBias(1.0f, 1.0f);
        SetupLODFade(device, passState, 0);
        const BuildSettings* build = GetBuildSettingsPtr();
        DrawBatcher batcher(nullptr, queue, build == nullptr || build->enableDynamicBatching, true, false);
        uint64_t previousKey = 0;
        bool first = true;
        bool twoSided = false;
        for (const CasterDraw& d : draws)
        {
            const RenderNode& node = queue.GetNode(d.nodeIndex);
            // A reason of 0 lets the draw join the running batch. Shifting by 40 leaves the
            // two-sided bit and the variant, so a change of mesh or depth alone does not end the
            // batch here.
            int reason = 0;
            // The first draw always applies its pass, whatever its key.
            if (first)
                reason = kBatchBreakState;
            else if ((d.key >> 40) != (previousKey >> 40))
                reason = (d.key >> 63) != (previousKey >> 63) ? kBatchBreakTwoSided : kBatchBreakVariant;
            else
                reason = CheckBatchProperties(batcher, node);
            if (reason != 0)
            {
                // Must come before the state changes below: the draws gathered so far belong to
                // the old pass, keywords and cull mode.
                batcher.Flush(reason);
                SetLODFadeKeyword(passState, node.lodFade < 0 ? -1 : node.lodFade > 0 ? 1 : 0);
                const bool sided = (d.key >> 63) != 0;
                // The sort puts all two-sided draws last, so the cull mode changes at most once in
                // this loop.
                if (sided != twoSided)
                    device.SetForceCullMode(sided ? 0 : -1);
                twoSided = sided;
                int passIndex = -1;
                ShaderFX::Pass* pass = FindShadowCasterPass(*d.shader, d.subShader, passIndex);
                batcher.Prepare(passState, d.material, d.shader, pass, passIndex, node.batchFlags, false);
            }
            previousKey = d.key;
            first = false;
            batcher.Add(d.nodeIndex, d.subMesh);
        }
        // Draws the last batch, which no later change of state would flush, while the matrices and
        // bias are still in place.
        batcher.Flush();
    }
    // Reached even when nothing was drawn; the caller gets back the view and world matrices it
    // came with.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetGlobalDepthBias(0, 0);
    device.SetForceCullMode(-1);
    passState.keywords.Disable(kKeywordInstancingOn);
}

// x the depth offset, y 1 where casters before the near plane flatten onto it
// (directional maps), z the offset along the caster's normal.
void SetShadowBias(GfxDevice& device, float depthBias, float normalBias, float pancake)
{
    const float v[4] = { depthBias, pancake, normalBias, 0 };
    SetBuiltinVector(device, BuiltinVectorSlot("voror_LightShadowBias"), v);
}

void ClearMap(GfxDevice& device)
{
    // Texels that no caster covers keep the farthest value, and so hold no shadow.
    const float white[4] = { 1, 1, 1, 1 };
    device.Clear(7, white, 1.0f, 0);
}
} // namespace

int ShadowMapFormat(int lightType)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (lightType != 2)
        return kShadowMapDepthFormat;
    // A point light keeps distances in a colour cube map, the most precise float format first.
    for (int format : { 14, 12, 15 })
        if (caps.supportsRenderTextureFormat[format])
            return format;
    // No usable format: RenderShadowMap then gives up before it takes a texture from the pool.
    return -1;
}

// Null lights, events outside the range and events without buffers are ignored, so callers need no
// checks. The running flag is saved rather than cleared, which keeps it right when a command
// buffer is already running further out.
void ExecuteLightEvent(const SharedLightData* light, int event, uint32_t mask, ShaderFX::ShaderPassState& passState)
{
    CameraEventCommandBuffers* buffers = light != nullptr ? light->m_CommandBuffers.Find() : nullptr;
    if (buffers == nullptr || event < 0 || event >= buffers->GetEventCount() || buffers->GetBuffers(event).empty())
        return;
    const uint8_t running = passState.commandBufferRunning;
    passState.commandBufferRunning = 1;
    // The command buffers get an empty queue, not the one the casters come from.
    RenderNodeQueue queue;
    buffers->Execute(event, mask, passState, queue);
    passState.commandBufferRunning = running;
}

// Returns null before any device state is touched if the map cannot be made. Otherwise the texture
// goes to the caller, who has to see that it gets back to the pool.
RenderTexture* RenderShadowMap(const ShadowMapSetup& setup, const RenderNodeQueue& queue, const ShadowCaster* casters, size_t casterCount,
    ShaderFX::ShaderPassState& passState)
{
    GfxDevice* device = GetGfxDevice();
    TempBufferPool* pool = GetTempBufferPool();
    if (device == nullptr || pool == nullptr || setup.width <= 0 || setup.height <= 0)
        return nullptr;
    const ShadowLightParams& light = setup.light;
    const int format = ShadowMapFormat(light.type);
    if (format < 0)
        return nullptr;
    RenderTexture* map = pool->GetTempBuffer(setup.width, setup.height, 1, format, setup.isCube ? uint32_t(kTempBufferCube) : 0u);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    // The receivers compare and filter the stored depths themselves: read as stored.
    map->SetFilterMode(0);
    // The pool's texture must go back even though it was never drawn to, or it would stay taken.
    if (!map->Create())
    {
        pool->ReleaseTempBuffer(map);
        return nullptr;
    }
    const bool previousBackface = device->GetUserBackfaceMode();
    device->SetUserBackfaceMode(light.type == 2);
    // Casters pick their variant by the map they draw into: distances into a
    // point light's cube, depth otherwise. The receivers' keywords come back after.
    const uint64_t previousKeywords = passState.keywords.words[0];
    // Bits 5 to 10 of the first keyword word. They are cleared together, so the casters see
    // exactly one shadow keyword, the one enabled next.
    constexpr uint64_t kShadowKeywordMask = 0x7e0;
    passState.keywords.words[0] &= ~kShadowKeywordMask;
    passState.keywords.Enable(light.type == 2 ? kKeywordShadowsCube : kKeywordShadowsDepth);
    const Vector3f position = light.localToWorld.GetPosition();
    const int lightPos = BuiltinVectorSlot("_WorldSpaceLightPos0");
    if (light.type == 1)
    {
        const Vector3f dir = light.localToWorld.GetAxis(2);
        // Negated to point towards the light. The w of 0 marks a direction; the point and spot
        // branches store a position with w 1.
        const float v[4] = { -dir.x, -dir.y, -dir.z, 0 };
        SetBuiltinVector(*device, lightPos, v);
        RenderTexture::SetActive(map, 0, -1, 0, 0);
        ClearMap(*device);
        // Runs once per map, after the clear, so anything the command buffers draw into the map is
        // not wiped.
        ExecuteLightEvent(light.data, kLightEventBeforeShadowMap, kShadowPassCascades, passState);
        // Soft cascaded shadows filter over a wider footprint: casters move further along their normals.
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        const bool cascaded = graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
        const float normalScale =
            light.shadowType == 2 && GetGraphicsCaps().shaderLevel >= 30 && cascaded && SoftShadowsAllowed() ? 2.5f : 1.0f;
        // Counts through the atlas row by row and advances past invalid cascades too, so tile,
        // cascade and mask bit stay matched. With two columns, index 3 is row 1, column 1, and
        // tiles of 1024 put it at (1024, 1024).
        int index = 0;
        for (int row = 0; row < setup.atlasRows; ++row)
            for (int column = 0; column < setup.atlasColumns; ++column, ++index)
            {
                const ShadowCascade& c = setup.cascades[index];
                if (!c.valid)
                    continue;
                device->SetProjectionMatrix(c.lightProjection);
                device->SetViewMatrix(c.lightView);
                // Needs the projection set just above, since element 10 of the device's matrix
                // turns the bias into the map's depth units: a bias of 0.05 and an element of
                // -0.02 give 0.001. The normal offset grows with the larger texel side, so coarse
                // cascades push casters further.
                SetShadowBias(*device, -(light.bias * device->GetDeviceProjectionMatrix()[10]),
                    light.normalBias * std::max(c.texelSize[0], c.texelSize[1]) * normalScale, 1.0f);
                const RectInt tile{ column * setup.cascadeWidth, row * setup.cascadeHeight, setup.cascadeWidth, setup.cascadeHeight };
                device->SetViewport(tile);
                // A lone cascade keeps a one-texel border free of casters.
                if (setup.cascadeCount == 1)
                    device->SetScissorRect(RectInt{ tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2 });
                ExecuteLightEvent(light.data, kLightEventBeforeShadowMapPass, ShadowPassCascade(index), passState);
                // The bit picks out the casters whose mask includes this cascade.
                DrawShadowCasters(*device, queue, casters, casterCount, 1u << index, nullptr, setup.replacementShader, setup.replacementTag, passState);
                ExecuteLightEvent(light.data, kLightEventAfterShadowMapPass, ShadowPassCascade(index), passState);
                if (setup.cascadeCount == 1)
                    device->DisableScissor();
            }
    }
    else if (light.type == 2)
    {
        const float range = light.range;
        // The inverse range in w scales distances into 0 to 1: a range of 10 stores 0.1, and a
        // caster 5 away comes out at 0.5.
        const float pr[4] = { position.x, position.y, position.z, 1.0f / range };
        SetBuiltinVector(*device, BuiltinVectorSlot("_LightPositionRange"), pr);
        const float p[4] = { position.x, position.y, position.z, 1 };
        SetBuiltinVector(*device, lightPos, p);
        SetShadowBias(*device, light.bias, 0, 0);
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(map, 0, face, 0, 0);
            ClearMap(*device);
            // The event belongs to the whole map, so it runs once, when the first face is bound
            // and cleared.
            if (face == 0)
                ExecuteLightEvent(light.data, kLightEventBeforeShadowMap, kShadowPassCubeFaces, passState);
            const ShadowCascade& c = setup.cascades[face];
            device->SetProjectionMatrix(c.lightProjection);
            device->SetViewMatrix(c.lightView);
            Matrix4x4f vp = c.lightProjection;
            vp *= c.lightView;
            Plane planes[6];
            ExtractFrustumPlanes(vp, planes);
            // Built anew for each face, since a caster usually shows in only some of the six
            // views.
            std::vector<uint32_t> visible(casterCount);
            for (size_t i = 0; i < casterCount; ++i)
            {
                const AABB& b = queue.GetNode(casters[i].nodeIndex).worldAABB;
                bool in = true;
                // Only the first four planes, the sides, are tested, so a caster is not dropped
                // for its depth.
                for (int k = 0; k < 4 && in; ++k)
                    in = !AABBBehindPlane(b, planes[k]);
                visible[i] = in ? 1u : 0u;
            }
            ExecuteLightEvent(light.data, kLightEventBeforeShadowMapPass, 1u << face, passState);
            // The list holds 0 or 1 for this face, so the bit is 1 whichever face is drawn; the
            // events are the ones told the face.
            DrawShadowCasters(*device, queue, casters, casterCount, 1u, &visible, setup.replacementShader, setup.replacementTag, passState);
            ExecuteLightEvent(light.data, kLightEventAfterShadowMapPass, 1u << face, passState);
        }
    }
    else
    {
        const float p[4] = { position.x, position.y, position.z, 1 };
        SetBuiltinVector(*device, lightPos, p);
        RenderTexture::SetActive(map, 0, -1, 0, 0);
        ClearMap(*device);
        ExecuteLightEvent(light.data, kLightEventBeforeShadowMap, kShadowPassSpot, passState);
        const ShadowCascade& c = setup.cascades[0];
        device->SetProjectionMatrix(c.lightProjection);
        device->SetViewMatrix(c.lightView);
        // With a reversed depth buffer farther means smaller, so the sign flips to keep pushing
        // casters away from the light.
        SetShadowBias(*device, GetGraphicsCaps().usesReversedZBuffer ? -light.bias : light.bias, 0, 0);
        ExecuteLightEvent(light.data, kLightEventBeforeShadowMapPass, kShadowPassSpot, passState);
        DrawShadowCasters(*device, queue, casters, casterCount, 1u, nullptr, setup.replacementShader, setup.replacementTag, passState);
        ExecuteLightEvent(light.data, kLightEventAfterShadowMapPass, kShadowPassSpot, passState);
    }
    device->SetUserBackfaceMode(previousBackface);
    // Only the shadow bits return to their old values; other keyword changes made during the
    // drawing stay.
    passState.keywords.words[0] = (passState.keywords.words[0] & ~kShadowKeywordMask) | (previousKeywords & kShadowKeywordMask);
    const uint32_t mapMask = light.type == 2 ? kShadowPassCubeFaces : light.type == 1 ? kShadowPassCascades : kShadowPassSpot;
    // Comes after the keywords are restored, so these command buffers run with the caller's shadow
    // variant rather than the casters'.
    ExecuteLightEvent(light.data, kLightEventAfterShadowMap, mapMask, passState);
    return map;
}
