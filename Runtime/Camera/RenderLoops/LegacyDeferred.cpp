/*
 * Renders opaque objects with a light pre-pass: normals first, then a buffer of accumulated light,
 * then the objects again with a final pass that reads this buffer. The normals pass also marks the
 * stencil, gathers the bounds of shadow receivers and hands objects without a suitable subshader
 * to `leftOver` for forward drawing. The light step depends on that stencil and those bounds, so
 * the order is fixed. The normals and the full-size light buffer are drawn against the camera
 * target's own depth surface; if that surface or the normals texture is unavailable, the whole
 * list goes to `leftOver`.
 */
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kLegacyFamily = 3;

// A subshader already chosen on the entry wins; otherwise the shader's legacy family slot decides.
// A result of -1 means the object cannot be drawn here, which callers test as `sub < 0`.
int LegacySubShader(const RenderQueueEntry& e)
{
    if (e.subShader != -1)
        return e.subShader;
    const ShaderFX::RuntimeShader* runtime = e.shader != nullptr ? e.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->familySubShader[kLegacyFamily] : -1;
}

RenderTexture* LegacyTemporary(int type, int width, int height, int colorFormat, const char* name)
{
    RenderTexture* t = GetRenderLoopBuiltinTemporary(type, width, height, 0, colorFormat, 0);
    if (t == nullptr)
        return nullptr;
    t->SetName(name);
    t->Create();
    return t;
}

// With a null texture or no global sheet nothing is set, and whatever was bound under the name
// before stays.
void SetGlobalTexture(const char* name, const Texture* t)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    if (state.globals != nullptr && t != nullptr)
        state.globals->SetTextureWithID(FastPropertyName::IdOfName(name), int32_t(t->GetTextureID()), t->GetDimension(), 0);
}

// Draws the passes of one type of every object that has a legacy subshader,
// batching runs of equal state; objects without one go to `leftOver` when given.
// The shadow receivers of the normals pass: their bounds, and whether some are drawn forward.
struct LegacyReceivers
{
    // The distance and view direction are inputs from the caller; the bounds and the flag are
    // filled while drawing. The box counts as empty while its minimum x exceeds its maximum x.
    float shadowDistance = 0;
    Vector3f viewDirection;
    MinMaxAABB bounds;
    bool forwardFound = false;
};

// Runs twice per frame setup: for the normals with stencil layers, `leftOver` and receivers, then
// for the final pass with all three null. The second run therefore neither adds objects to
// `leftOver` again nor creates a stencil state.
void DrawLegacyPasses(RenderLoopContext& context, const std::vector<RenderQueueEntry>& objects, int passType,
    const LightLayerStencilTable* layers, std::vector<RenderQueueEntry>* leftOver, const LightProbeContext& probes,
    LegacyReceivers* receivers)
{
    GfxDevice& device = *GetGfxDevice();
    const RenderNodeQueue& queue = *context.nodeQueue;
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    DrawBatcher batcher(nullptr, queue, false, true, false);
    const DeviceStencilState* stencil = layers != nullptr ? CreateGBufferStencil(device, true) : nullptr;
    DeferredPassDrawer drawer(device, batcher, state, stencil);
    SHCache sh;
    sh.Init(device);
    const ReflectionProbes* manager = GetReflectionProbesPtr();
    ReflectionProbeNodeData lastProbes;
    // Gives the comparison in the loop a defined starting record, so the first object is compared
    // with known bytes.
    ResetReflectionProbeNodeData(lastProbes);
    for (const RenderQueueEntry& e : objects)
    {
        const int sub = LegacySubShader(e);
        const RenderNode& node = queue.GetNode(e.nodeIndex);
        // Stays true when no receivers are gathered, so the beyond-shadows stencil bit is not set
        // in that case.
        bool within = true;
        if (receivers != nullptr)
        {
            // Done before the subshader test on purpose: objects that go to the forward path also
            // receive shadows, so they must widen the bounds too.
            within = WithinShadowDistance(e, node, receivers->shadowDistance, receivers->viewDirection);
            if (within && (node.rendererFlags & kReceiveShadowsBit) != 0)
            {
                receivers->bounds.Encapsulate(node.worldAABB.GetMin());
                receivers->bounds.Encapsulate(node.worldAABB.GetMax());
                // Tells the light step that some receiver in range is missing from the normals
                // texture because it is drawn forward.
                receivers->forwardFound |= sub < 0;
            }
        }
        if (sub < 0)
        {
            if (leftOver != nullptr)
                leftOver->push_back(e);
            continue;
        }
        const bool probeLit = NodeUsesLightProbes(node, (probes.flags & 2) != 0, (probes.flags & 1) != 0);
        SphericalHarmonicsL2 nodeSH;
        ProbeSHForNode(probes, node, probeLit, nodeSH);
        sh.Set(batcher, nodeSH);
        if (manager != nullptr)
        {
            ReflectionProbeNodeData record;
            FillReflectionProbeNodeData(manager->GetDataSet(), node, manager->GetDataSet().defaultRecord, record);
            // Built-ins are set again only when the record's bytes differ from the last one, so
            // neighbours sharing the same probes cause no extra state change.
            if (std::memcmp(&record, &lastProbes, sizeof(record)) != 0)
            {
                lastProbes = record;
                SetReflectionProbeBuiltins(batcher, record);
            }
        }
        uint32_t reference = kStencilDrawnInGBuffer;
        // Indices from 0xFFFE up count as having no lightmap. An object with index 3 never gets
        // this bit; one with 0xFFFF gets it unless light probes light it.
        if (node.lightmapIndex >= 0xFFFE && !probeLit)
            reference |= kStencilNotLightmapped;
        if (!within)
            reference |= kStencilBeyondShadows;
        if (layers != nullptr)
            reference |= LayerStencilBit(*layers, node.layer);
        uint32_t request = node.batchFlags;
        // Drops the bit of value 2 for probe-lit objects, so a request of 7 becomes 5. This works
        // on a copy and leaves the node's flags alone.
        if (probeLit)
            request &= ~2u;
        drawer.Draw(e, node, sub, passType, reference, request);
    }
    // Draws still held by the batcher need the instancing keyword and stencil state as they are,
    // so flush before resetting either.
    batcher.Flush();
    state.keywords.Disable(kKeywordInstancingOn);
    if (stencil != nullptr)
        device.SetStencilState(CreateGBufferStencil(device, false), 0);
}

// "Deferred BasePassDepth" (built-in type 6): the normals passes once more
// into a depth texture of its own, one draw per pass, for the renderer
// whose normals target cannot share the camera's depth as a texture.
RenderTexture* RenderLegacyBasePassDepth(RenderLoopContext& context, const std::vector<RenderQueueEntry>& objects)
{
    RenderTexture* texture = GetRenderLoopBuiltinTemporary(6, -1, -1, 2, 1, 0);
    if (texture == nullptr)
        return nullptr;
    // The texture remains the active target on return; the caller must bind its own target before
    // drawing further.
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(0);
    texture->Create();
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    GfxDevice& device = *GetGfxDevice();
    const float zero[4] = { 0, 0, 0, 0 };
    device.Clear(7, zero, 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    const RenderNodeQueue& queue = *context.nodeQueue;
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    DrawBatcher batcher(nullptr, queue, false, false, false);
    for (const RenderQueueEntry& e : objects)
    {
        const int sub = LegacySubShader(e);
        const ShaderFX::RuntimeShader* runtime = e.shader != nullptr ? e.shader->GetRuntimeShader() : nullptr;
        // Objects without a legacy subshader are skipped here, as in the normals pass, so the
        // depth matches the objects in the normals texture.
        if (sub < 0 || runtime == nullptr || size_t(sub) >= runtime->subShaders.size())
            continue;
        const RenderNode& node = queue.GetNode(e.nodeIndex);
        // Draws are immediate and not batched, so LOD fade and winding have to be set on the
        // device before each object's passes.
        SetupLODFade(device, state, node.lodFade);
        SetWorldTransformSign(device, node.HasInvertedWinding());
        const ShaderFX::SubShader& subShader = *runtime->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
            if (subShader.passes[p]->passType == kPassPrepassBase)
                batcher.DrawImmediate(state, node.materials[e.materialIndex].data, e.shader, subShader.passes[p], int(p), e.nodeIndex, e.subMesh,
                    false);
    }
    return texture;
}

void ClearWithCamera(Camera& camera)
{
    // No bits means the camera keeps the target's contents, so the background colour is not
    // applied.
    const uint32_t bits = CameraClearBits(camera.GetClearFlags(), false, false);
    if (bits == 0)
        return;
    const ColorRGBAf& bg = camera.GetBackgroundColor();
    const float color[4] = { bg.r, bg.g, bg.b, bg.a };
    GetGfxDevice()->Clear(bits, color, 1.0f, 0);
}
} // namespace

// The three outputs are reset before any early return, so a caller can read them on each path.
// `opaque` is sorted in place, and `leftOver` is appended to, not cleared.
void RenderLegacyDeferredLighting(RenderLoopContext& context, std::vector<RenderQueueEntry>& opaque, std::vector<RenderQueueEntry>& leftOver,
    CullingResults& results, RenderTexture** depthTexture, RenderTexture** depthNormalsTexture, bool* depthTextureIsCopy)
{
    *depthTexture = nullptr;
    *depthNormalsTexture = nullptr;
    *depthTextureIsCopy = false;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Camera& camera = *context.camera;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // Create comes before the depth test below, so that a target not yet created has the chance to
    // get its surfaces first.
    if (target != nullptr)
        target->Create();
    if (target == nullptr || target->GetDepthSurface() == nullptr)
    {
        // The light pre-pass shares the camera target's depth: without one, draw forward.
        leftOver.insert(leftOver.end(), opaque.begin(), opaque.end());
        return;
    }
    // The context's own list stays sorted for its later users.
    const RenderNodeQueue& queue = *context.nodeQueue;
    std::sort(opaque.begin(), opaque.end(),
        [&](const RenderQueueEntry& a, const RenderQueueEntry& b) { return CompareLegacyObjects(queue, a, b, true); });
    LightProbeContext probes;
    FillLightProbeContext(probes);

    // Without quality settings the shadow distance is 0.
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0;
    ShadowCullData cull;
    SetupShadowCullData(camera, false, shadowDistance, cull);
    Vector4f fadeCenter;
    float fadeFrom = 0, fadeTo = 0;
    GetShadowFade(cull, fadeCenter, fadeFrom, fadeTo);
    // Computed once at full strength. The same vector serves the normals pass and the light step,
    // and its first two components are used again for the final pass.
    const Vector4f v = CalculateLightShadowData(cull.farClip, 1.0f, fadeFrom, fadeTo);
    SetDeferredShadowDataBuiltins(*device, v, v);
    SetupAmbientBuiltins(*device);
    LightLayerStencilTable layers{};
    // One table serves both the stencil written with the normals and the light step that reads it.
    // Building it twice from different lights would make layer bits disagree.
    BuildLightLayerStencilTable(layers, ExcludedLightLayers(results.activeLights));
    const bool hdr = camera.IsCurrentTargetFloat();

    // Normals and specular power, sharing the camera target's depth and stencil.
    device->SetBackfaceMode(false);
    RenderTexture* normals = LegacyTemporary(7, -1, -1, 0, "Deferred NormalsSpec");
    if (normals == nullptr)
    {
        // No object has been drawn or handed over yet, so adding the whole list creates no
        // duplicates.
        leftOver.insert(leftOver.end(), opaque.begin(), opaque.end());
        return;
    }
    RenderSurfaceBase* color = normals->GetColorSurface();
    RenderTexture* textures[1] = { normals };
    RenderTexture::SetActiveSurfaces(1, &color, target->GetDepthSurface(), textures, 0, -1, 0,
        camera.GetClearFlags() == kCameraClearNothing ? 4u : 12u);
    const float zero[4] = { 0, 0, 0, 0 };
    // A camera that clears nothing gets bit 1 alone, which clears the new normals colour and
    // leaves the shared depth untouched. Other cameras get 7, which is 1, 2 and 4 together.
    device->Clear(camera.GetClearFlags() == kCameraClearNothing ? 1u : 7u, zero, 1.0f, 0);
    device->SetViewMatrix(context.worldToCamera);
    ExecuteCameraEvent(camera, kCameraEventBeforeGBuffer, context.nodeQueue);
    // Room for one object in sixteen, so 1600 objects reserve 100 more slots. It is just a
    // starting size; the list still grows as needed.
    leftOver.reserve(leftOver.size() + opaque.size() / 16);
    LegacyReceivers receivers;
    receivers.shadowDistance = shadowDistance;
    receivers.viewDirection = cull.viewDirection;
    DrawLegacyPasses(context, opaque, kPassPrepassBase, &layers, &leftOver, probes, &receivers);
    // Skips the padding when no receiver was found. Otherwise the box grows by 0.01 on each side,
    // so a flat floor at y = 0 spans -0.01 to 0.01 and has some volume.
    if (receivers.bounds.m_Min.x <= receivers.bounds.m_Max.x)
    {
        receivers.bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        receivers.bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    ExecuteCameraEvent(camera, kCameraEventAfterGBuffer, context.nodeQueue);
    *depthTexture = normals;

    // Collected after the last early return, so the single release at the end covers each path
    // that gets here.
    DeferredLightList list;
    CollectDeferredLights(list, results);

    // Depth: the normals share the camera target's depth, except on the
    // renderer that draws a depth texture of its own.
    RenderTexture* depthColor = normals;
    RenderSurfaceBase* depthSurface = target->GetDepthSurface();
    int32_t depthTextureID = int32_t(target->GetTextureID());
    if (device->GetRenderer() == kGfxRendererOpenGLES20)
        if (RenderTexture* own = RenderLegacyBasePassDepth(context, opaque))
        {
            *depthTexture = own;
            // ID, colour and depth surface switch together, so the forward depth below and the
            // global depth texture refer to the same texture. If it could not be made, the values
            // set above remain.
            depthTextureID = int32_t(own->GetTextureID());
            depthColor = own;
            depthSurface = own->GetDepthSurface();
            *depthTextureIsCopy = true;
        }
    // Objects in `leftOver` were skipped by the normals pass, so their depth is still missing. It
    // is added when the camera asks for a depth texture or the main light casts directional
    // shadows.
    if (GetGraphicsCaps().hasReadableDeferredDepth &&
        ((camera.GetDepthTextureMode() & kDepthTextureDepth) != 0 || MainLightCastsDirectionalShadows(results.activeLights)))
        RenderForwardDepthIntoGBuffer(context, leftOver, depthColor, depthSurface, (camera.GetDepthTextureMode() & kDepthTextureDepth) != 0);
    // Comes after the forward depth, so the copy can include the objects in `leftOver`.
    if (device->GetRenderer() != kGfxRendererOpenGLES20)
        RenderDeferredDepthCopy(*device, *target, depthTexture, depthTextureID, depthTextureIsCopy);
    SetGlobalTexture("_CameraNormalsTexture", normals);
    SetGlobalTexture("_LastCameraNormalsTexture", normals);
    if (GetGraphicsCaps().hasReadableDeferredDepth)
        if (ShaderPropertySheet* globals = ShaderFX::GetShaderPassState().globals)
        {
            globals->SetTextureWithID(FastPropertyName::IdOfName("_CameraDepthTexture"), depthTextureID, kTexDim2D, 0);
            globals->SetTextureWithID(FastPropertyName::IdOfName("_LastCameraDepthTexture"), depthTextureID, kTexDim2D, 0);
        }

    // The light buffer: every light accumulated with the same stencil rules as deferred shading.
    RenderTexture* lightBuffer = nullptr;
    Material* material = GetBuiltinLoopMaterial(kBuiltinShaderLegacyDeferred, 2);
    // The main light is held apart from the entries, so a scene with just that light has an empty
    // list and still needs the full buffer.
    const bool anyLight = !list.entries.empty() || list.main.light != nullptr;
    // These values mean no light: the non-HDR buffer starts at 1 and the HDR one at 0. The white
    // and black fallback textures below follow the same rule.
    const float lightClear[4] = { hdr ? 0.0f : 1.0f, hdr ? 0.0f : 1.0f, hdr ? 0.0f : 1.0f, hdr ? 0.0f : 1.0f };
    if (material != nullptr && anyLight)
    {
        lightBuffer = LegacyTemporary(8, -1, -1, hdr ? device->GetDefaultHDRRenderTextureFormat() : 0, "Light Buffer");
        if (lightBuffer != nullptr)
        {
            RenderSurfaceBase* lightColor = lightBuffer->GetColorSurface();
            RenderTexture* lightTextures[1] = { lightBuffer };
            // Binding the target's depth surface again lets the light draws test the stencil bits
            // that the normals pass wrote.
            RenderTexture::SetActiveSurfaces(1, &lightColor, target->GetDepthSurface(), lightTextures, 0, -1, 0, 4);
            device->Clear(1, lightClear, 1.0f, 0);
            DeferredLightsInput input;
            input.context = &context;
            input.cameraTarget = target;
            input.lightingTarget = lightBuffer;
            input.hdr = hdr;
            input.material = material;
            input.layers = &layers;
            input.lightShadowData = v;
            // The material's pass follows the buffer's encoding: 1 for HDR, 0 otherwise. It must
            // agree with the clear value chosen above.
            input.passIndex = hdr ? 1 : 0;
            input.setBlend = false;
            // The input points at locals of this function, so it must not be kept beyond the call
            // below.
            input.receivers = &receivers.bounds;
            input.forwardReceiversFound = receivers.forwardFound;
            RenderDeferredLights(list, input);
        }
    }
    else if (material != nullptr)
    {
        // With no lights the final pass still samples a light buffer. A 16 by 16 texture filled
        // with one value gives the same result at any coordinate, without a full-size target.
        lightBuffer = LegacyTemporary(8, 16, 16, 0, "Fake Light Buffer");
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer, 0, -1, 0, 0);
            device->Clear(1, lightClear, 1.0f, 0);
        }
    }
    // Keeps the first two components and sets the last two to 1 for the final pass. It has to
    // follow the light step, which is given the full vector.
    SetDeferredShadowDataBuiltins(*device, Vector4f(v.x, v.y, 1, 1), Vector4f(v.x, v.y, 1, 1));

    // The final pass reads the light buffer.
    device->SetBackfaceMode(false);
    // The light buffer may still be bound, so the camera target has to be set before the clears
    // and the final pass.
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    if (camera.GetClearFlags() != kCameraClearNothing)
    {
        const float clear[4] = { 0, 0, 0, 0 };
        device->Clear(4, clear, 1.0f, 0);
    }
    // The target's colour was not bound during the normals and light steps, so this is where the
    // camera's background goes in, before the objects are drawn over it.
    ClearWithCamera(camera);
    // Reached with a null buffer when the material is missing or the temporary could not be made.
    // Black for HDR and white otherwise make the final pass see no light.
    if (lightBuffer != nullptr)
        SetGlobalTexture("_LightBuffer", lightBuffer);
    else
        SetGlobalTexture("_LightBuffer", hdr ? static_cast<Texture*>(BuiltinTextures::GetBlackTexture())
                                             : static_cast<Texture*>(BuiltinTextures::GetWhiteTexture()));
    ExecuteCameraEvent(camera, kCameraEventBeforeFinalPass, context.nodeQueue);
    // Light drawing and the camera event can change the view matrix, so it is set again for the
    // objects.
    device->SetViewMatrix(context.worldToCamera);
    // Uses the same sorted list as the normals pass; objects without a legacy subshader are
    // skipped again, since they are already in `leftOver`.
    DrawLegacyPasses(context, opaque, kPassPrepassFinal, nullptr, nullptr, probes, nullptr);
    ExecuteCameraEvent(camera, kCameraEventAfterFinalPass, context.nodeQueue);
    if ((camera.GetDepthTextureMode() & kDepthTextureDepthNormals) != 0)
    {
        *depthNormalsTexture = RenderCombinedDepthNormals();
        // Making the combined texture can change the active target, so the camera target is bound
        // again for whatever draws next.
        RenderTexture::SetActive(target, 0, -1, 0, 0);
    }

    device->SetViewMatrix(context.worldToCamera);
    device->SetBackfaceMode(false);
    // The list is in use until the light step is done, so it is released here at the end, whether
    // or not a light buffer was drawn.
    ReleaseDeferredLights(list);
}
