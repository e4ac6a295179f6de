/*
 * Runs one camera's render over a culled scene: it makes a reference-counted context current,
 * turns the scene's renderer nodes into an opaque and a transparent list, and draws those lists
 * through the chosen path. RenderCameraNodes frames this by creating the context, handing it the
 * replacement shader, running ExecuteRenderLoop and releasing the context. Contexts nest through
 * one file-wide pointer, which is how a built-in texture is found by type in the innermost loop.
 * The sort parameters must be set before the lists are filled, because the keys in each entry are
 * computed from them.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Skybox.h"

#include <cmath>
#include <iterator>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

// Gives back the reference that CreateRenderLoopContext took. The context's node queue and sorting
// group pointers point into the scene, so the scene has to stay referenced until the last holder
// of the context lets go.
RenderLoopContext::~RenderLoopContext()
{
    if (scene != nullptr)
        scene->Release();
    scene = nullptr;
}

namespace
{
// Top of a stack of contexts linked through `enclosing`; null while no loop runs.
RenderLoopContext* s_CurrentContext = nullptr;
}

RenderTexture* GetCurrentRenderLoopBuiltinTexture(int type)
{
    // The table has 20 slots, so types 0 to 19 are valid; -1 or 20 gives null instead of reading
    // outside it.
    if (s_CurrentContext == nullptr || type < 0 || type >= int(std::size(s_CurrentContext->builtinTextures)))
        return nullptr;
    return s_CurrentContext->builtinTextures[type];
}

RenderTexture* GetRenderLoopBuiltinTemporary(int type, int width, int height, int depthFormat, int colorFormat, uint32_t flags)
{
    CameraStackRenderState* stack = GetCurrentCameraStackState();
    RenderTexture* texture = stack != nullptr ? stack->GetTemporaryBuiltinTexture(type, width, height, depthFormat, colorFormat, flags) : nullptr;
    // Only a texture that was really obtained is entered, so a failed request leaves the earlier
    // entry in place. A type outside the table still returns its texture, but cannot be looked up
    // afterwards.
    if (texture != nullptr && s_CurrentContext != nullptr && type >= 0 && type < int(std::size(s_CurrentContext->builtinTextures)))
        s_CurrentContext->builtinTextures[type] = texture;
    return texture;
}

void CreateRenderLoopContext(Camera& camera, SharedRendererScene& scene, RenderLoopHolder& holder)
{
    RenderLoopContext* context = new RenderLoopContext();
    // The link to the outer context has to be stored before the current pointer is replaced, or
    // there would be nothing to return to on release.
    context->enclosing = s_CurrentContext;
    s_CurrentContext = context;
    // Slot 4 is filled from the camera at once, so a lookup by type can find that texture before
    // any pass of this loop has run.
    context->builtinTextures[4] = camera.GetDepthNormalsTexture();
    holder.context = context;
    scene.AddRef();
    context->camera = &camera;
    context->holder = &holder;
    context->scene = &scene;
    context->nodeQueue = &scene.queue;
    // These are pointers into the scene's own storage, not copies, so the group array must not be
    // reallocated while the context is in use.
    context->sortingGroups = scene.sortGroups.data();
    context->sortingGroupCount = scene.sortGroups.size();
    // Every camera renders for one eye here.
    context->stereoTargetType = 0;
}

void ReleaseRenderLoopContext(RenderLoopHolder& holder)
{
    // The holder is cleared at the end, so a second release, or one without a creation, does
    // nothing.
    if (holder.context == nullptr)
        return;
    // Contexts are expected to be released innermost first; only then does the current pointer
    // step back to the enclosing one.
    if (s_CurrentContext == holder.context)
        s_CurrentContext = holder.context->enclosing;
    // Drops the holder's reference only. The context lives on while anything else still references
    // it.
    holder.context->Release();
    holder.context = nullptr;
}

void SetupSortParameters(RenderLoopHolder& holder, bool suppressCallbackNodes, bool hasReplacementShader)
{
    RenderLoopContext& c = *holder.context;
    Camera& camera = *c.camera;
    c.worldToCamera = camera.GetWorldToCameraMatrix();
    c.cameraPosition = camera.GetTransformPosition();
    c.renderRect = camera.GetCameraRect();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    c.sortMode = settings != nullptr ? settings->GetTransparencySortMode() : 0;
    c.sortAxis = settings != nullptr ? settings->GetTransparencySortAxis() : Vector3f(0, 0, 1);
    // Mode 0 means that no mode was chosen, and the projection decides: 2 (view depth) for an
    // orthographic camera, 1 (distance from the camera) for a perspective one. Without graphics
    // settings this case applies too.
    if (c.sortMode == 0)
        c.sortMode = camera.GetOrthographic() ? 2 : 1;
    c.suppressCallbackNodes = suppressCallbackNodes;
    c.hasReplacementShader = hasReplacementShader;
}

namespace
{
// Squares but keeps the sign, so biased distances stay in order: -2 gives -4, where a plain square
// would give 4 and rank the object as farther away.
float SignedSquare(float d)
{
    return d * d * (d < 0 ? -1.0f : 1.0f);
}
} // namespace

void CalculateSortDistances(const RenderLoopContext& context, const Vector3f& c, float bias, float& distanceKey, float& viewDepth)
{
    const Matrix4x4f& m = context.worldToCamera;
    // The third row of the column-major matrix, which gives z in view space. Points ahead of the
    // camera have negative z: one 5 units ahead gives -5, one 10 ahead gives -10, so the nearer
    // one is larger.
    viewDepth = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
    switch (context.sortMode)
    {
    case 2:
        // A positive bias pushes the object back: a depth of -5 with a bias of 2 sorts as -7.
        distanceKey = viewDepth - bias;
        break;
    case 3:
    {
        // The projection is measured from the world origin along the axis; the camera's position
        // plays no part in this mode.
        float e = Dot(c, context.sortAxis);
        if (bias != 0)
        {
            const float s = e < 0 ? -1.0f : 1.0f;
            e = SignedSquare(s * bias + std::sqrt(std::fabs(e)));
        }
        distanceKey = -e;
        break;
    }
    default:
    {
        // The squared distance orders like the distance itself, so the root is taken only when a
        // bias, which is in units of distance, must be added. At distance 3 a bias of 1 gives (3 +
        // 1)² = 16 and a key of -16 instead of -9. A bias of -5 gives -2, squared to -4, and a key
        // of 4, which is nearer than any unbiased object.
        const Vector3f d = c - context.cameraPosition;
        float e = Dot(d, d);
        if (bias != 0)
            e = SignedSquare(std::sqrt(e) + bias);
        distanceKey = -e;
        break;
    }
    }
}

int FindReplacementSubShader(const Shader& objectShader, const Shader* replacement, int32_t tag, const SharedMaterialData& material)
{
    if (replacement == nullptr)
        return objectShader.GetActiveSubShaderIndex();
    // Without a tag to match, objects are all drawn with the replacement's first subshader.
    if (tag <= 0)
        return 0;
    ShaderTagID value = 0;
    // The material's own override beats the shader's tag. An override of zero or less counts as
    // none and falls through to the active subshader's tag.
    const auto own = material.tagOverrides.find(tag);
    if (own != material.tagOverrides.end() && own->second > 0)
        value = own->second;
    else if (const ShaderFX::RuntimeShader* runtime = objectShader.GetRuntimeShader())
    {
        const int active = runtime->activeSubShader;
        if (active >= 0 && size_t(active) < runtime->subShaders.size())
            value = runtime->subShaders[size_t(active)]->GetTag(tag);
    }
    // An object without the tag matches nothing, and FillRenderQueueLists leaves the slot out on
    // -1.
    if (value == 0)
        return -1;
    const ShaderFX::RuntimeShader* runtime = replacement->GetRuntimeShader();
    if (runtime == nullptr)
        return -1;
    // The first subshader with the same value wins, so their order in the replacement shader
    // matters.
    for (size_t i = 0; i < runtime->subShaders.size(); ++i)
    {
        const ShaderTagMap& tags = runtime->subShaders[i]->tags;
        const auto it = tags.find(tag);
        if (it != tags.end() && it->second == value)
            return int(i);
    }
    return -1;
}

// With a first sub-mesh of 4 and a count of 2, slots 0, 1 and 2 give 4, 5 and 5. A count of 0 sets
// no limit, so slot 2 gives 6 there.
uint16_t SubMeshOfSlot(const RenderNode& node, int slot)
{
    if (node.subMeshCount == 0 || slot < node.subMeshCount)
        return uint16_t(node.firstSubMesh + slot);
    return uint16_t(node.firstSubMesh + node.subMeshCount - 1);
}

void FillRenderQueueLists(RenderLoopContext& context)
{
    RenderNodeQueue& queue = *context.nodeQueue;
    Shader* replacement = context.replacementShader;
    const uint32_t count = queue.GetRendererNodeCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Shadows-only renderers (both cast-shadow bits) draw into shadow maps only.
        if ((node.rendererFlags & 0xC0u) == 0xC0u)
            continue;
        AABB bounds = node.worldAABB;
        uint32_t sortingKey = node.sortingKey;
        // The upper 20 bits are the group's index: 0x3005 belongs to group 3. All 20 bits set is
        // kNoSortingGroup.
        const uint32_t group = node.sortingGroup >> 12;
        if (group != kNoSortingGroup && group < context.sortingGroupCount)
        {
            // Nodes of one group share its bounds and key, so they get the same view depth and
            // differ in distance key only by their own bias.
            bounds = context.sortingGroups[group].bounds;
            sortingKey = context.sortingGroups[group].sortingKey;
        }
        float distanceKey = 0, viewDepth = 0;
        CalculateSortDistances(context, bounds.m_Center, node.sortingBias, distanceKey, viewDepth);
        for (int j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& slot = node.materials[j];
            const SharedMaterialData* data = slot.data;
            // An empty slot is skipped without shifting the others, because entries record their
            // slot index j.
            if (data == nullptr || data->shader == nullptr)
                continue;
            Shader* objectShader = data->shader;
            int subShader = -1;
            if (replacement != nullptr)
            {
                subShader = FindReplacementSubShader(*objectShader, replacement, context.replacementTag, *data);
                if (subShader < 0)
                    continue;
            }
            // A queue set on the material (0 or more) wins. Otherwise it comes from the shader
            // that will really draw: the replacement's chosen subshader, or the object shader's
            // active one.
            int32_t renderQueue = slot.customRenderQueue;
            if (renderQueue < 0)
            {
                const Shader& queueShader = replacement != nullptr ? *replacement : *objectShader;
                const ShaderFX::RuntimeShader* runtime = queueShader.GetRuntimeShader();
                const int index = replacement != nullptr ? subShader : (runtime ? runtime->activeSubShader : 0);
                renderQueue = runtime != nullptr ? runtime->GetRenderQueue(index) : kQueueGeometry;
            }
            RenderQueueEntry e;
            e.shader = replacement != nullptr ? replacement : objectShader;
            // Low 12 bits of the material's ID above the low 20 bits of the property hash: ID
            // 0x1005 with hash 0xABCDE gives 0x005ABCDE. Equal keys hint at equal state but do not
            // prove it, since higher bits are dropped.
            e.stateKey = ((uint32_t(data->ownerMaterial) & 0xFFFu) << 20) | (node.propertyContentHash & 0xFFFFFu);
            e.nodeIndex = i;
            // Queue 2500 still goes to the opaque list below; 2501 goes to the transparent one.
            e.renderQueue = int16_t(renderQueue);
            e.subMesh = SubMeshOfSlot(node, j);
            // Stays -1 when there is no replacement shader, as no subshader was chosen here.
            e.subShader = int16_t(subShader);
            e.materialIndex = uint16_t(j);
            e.distanceKey = distanceKey;
            // Negated so that it grows with distance ahead of the camera: a view depth of -5 is
            // stored as 5.
            e.depthKey = -viewDepth;
            // Mesh 7 with sub-mesh 2 gives 0x00070002, so entries for the same mesh get
            // neighbouring values.
            e.meshAndSubMesh = ((node.meshID & 0xFFFFu) << 16) | e.subMesh;
            e.sortingKey = sortingKey;
            e.sortingGroup = node.sortingGroup;
            (renderQueue <= kLastOpaqueRenderQueue ? context.opaque : context.transparent).push_back(e);
        }
    }
}

void LoadCameraMatricesToDevice(Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(camera.GetProjectionMatrix());
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
}

void RenderForwardObjectsAfterDeferred(int path, RenderLoopContext& context, CullingResults& results, bool depthTextureIsCopy,
    RenderTexture* depthTexture, RenderTexture* depthNormalsTexture, const std::vector<RenderQueueEntry>& list)
{
    if (list.empty())
        return;
    // Deferred shading applied its fog in the final pass already; the objects drawn forward after it go without.
    RenderSettings* settings = path == kRenderPathDeferred ? GetRenderSettingsPtr() : nullptr;
    // Remembers whether fog was on, so that a scene without fog does not have it switched on at
    // the end. For the legacy path the settings stay null and fog is left alone.
    const bool fog = settings != nullptr && settings->m_Fog;
    if (fog)
        settings->SetFogEnabled(false);
    RenderForwardShading(context, list, results, true, true, false, 0);
    RenderDepthTexturesForObjects(context, depthTexture, depthNormalsTexture, list, depthTextureIsCopy, true, ShaderFX::GetShaderPassState());
    if (fog)
        settings->SetFogEnabled(true);
}

void ExecuteRenderLoop(RenderLoopHolder& holder, int renderingPath, CullingResults& results, CameraShadowCache* shadowCache,
    bool suppressCallbackNodes)
{
    RenderLoopContext& context = *holder.context;
    context.cullingParameters = results.parameters;
    context.shadowCache = shadowCache;
    GfxDevice* device = GetGfxDevice();
    // Read before anything draws, so that the state can be put back once the loop is done.
    const bool wireframe = device != nullptr && device->GetWireframe();
    // Must come before FillRenderQueueLists, which reads the matrix, camera position and sort mode
    // set here.
    SetupSortParameters(holder, suppressCallbackNodes, context.replacementShader != nullptr);
    FillRenderQueueLists(context);
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == 1);

    // The deferred paths hand back what they cannot draw; it is drawn forward after them.
    const bool deferred = renderingPath == kRenderPathDeferred && IsDeferredPathAvailable(renderingPath);
    // If the requested deferred path is not available, both flags are false and the opaque list is
    // drawn forward, as it is for the vertex-lit path.
    const bool legacy = renderingPath == kRenderPathLegacyDeferred && IsDeferredPathAvailable(renderingPath);
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthIsCopy = false;
    if (deferred || legacy)
    {
        std::vector<RenderQueueEntry> leftOver;
        if (deferred)
            RenderDeferredShading(context, context.opaque, leftOver, results, &depthTexture, &depthNormalsTexture, &depthIsCopy);
        else
            RenderLegacyDeferredLighting(context, context.opaque, leftOver, results, &depthTexture, &depthNormalsTexture, &depthIsCopy);
        // The forward objects need the camera's own view and projection, whatever the deferred
        // passes left on the device.
        LoadCameraMatricesToDevice(*context.camera);
        RenderForwardObjectsAfterDeferred(deferred ? kRenderPathDeferred : kRenderPathLegacyDeferred, context, results, depthIsCopy,
            depthTexture, depthNormalsTexture, leftOver);
    }
    else
        RenderForwardShading(context, context.opaque, results, true, false, true, 0);
    // The sky fills what the opaque objects left, behind them.
    RenderCameraSkybox(*context.camera);
    LoadCameraMatricesToDevice(*context.camera);
    RenderMotionVectors(context);
    // Effects marked opaque see the opaque geometry only: transparent objects draw over their result.
    RenderImageEffectsWithEvents(*context.camera, true);
    LoadCameraMatricesToDevice(*context.camera);
    RenderForwardShading(context, context.transparent, results, false, false, false, 0);
    // The forward path makes no depth textures of its own, so this adds nothing there.
    RenderDepthTexturesForObjects(context, depthTexture, depthNormalsTexture, context.transparent, depthIsCopy, false,
        ShaderFX::GetShaderPassState());
    LoadCameraMatricesToDevice(*context.camera);
    if (device != nullptr)
        device->SetWireframe(wireframe);
}

void RenderImageEffectsWithEvents(Camera& camera, bool opaque)
{
    RenderNodeQueue queue;
    ExecuteCameraEvent(camera, opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, &queue);
    // The effects' result becomes the target first and is then set up on the device, so commands
    // of the "after" event draw onto the processed image.
    camera.SetCurrentTargetTexture(opaque ? RenderOpaqueImageEffects(camera) : RenderFinalImageEffects(camera));
    camera.SetupRender(kRenderFlagSetupTargets);
    ExecuteCameraEvent(camera, opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, &queue);
}

void RenderCameraNodes(Camera& camera, CullingResults& results)
{
    if (results.sharedScene == nullptr)
        return;
    // Shadow maps live for this camera render only; the cache gives them back at its end.
    CameraShadowCache shadowCache;
    RenderLoopHolder holder;
    CreateRenderLoopContext(camera, *results.sharedScene, holder);
    // Has to be set between creation and ExecuteRenderLoop, which reads both values while it fills
    // the lists.
    holder.context->replacementShader = results.replacementShader;
    holder.context->replacementTag = results.replacementTag;
    ExecuteRenderLoop(holder, results.renderingPath, results, &shadowCache, false);
    ReleaseRenderLoopContext(holder);
}
