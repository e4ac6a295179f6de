/*
 * Runs the deferred path for one camera, with RenderDeferredShading as the entry point. It sorts
 * the opaque entries, separates those that must be drawn forward into leftOver, draws the rest
 * into the G-buffer through asynchronous chunk commands, and then adds reflections, lights and,
 * for targets that are not HDR, a final pass. The chunks share one DeferredRenderLoop object,
 * which has to be filled before they are queued and is released through the device at the end.
 * Later steps read the G-buffer and depth through shader globals, so those are bound between the
 * G-buffer pass and the lighting.
 */
#include "Runtime/Camera/RenderLoops/DeferredShading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Index into RuntimeShader::familySubShader for the subshader that serves the deferred path.
constexpr int kDeferredFamily = 4;

struct DeferredNames
{
    // The order matches the g array of RenderDeferredShading: texture g[i] is bound to gbuffer[i].
    int32_t gbuffer[5] = { FastPropertyName::IdOfName("_CameraGBufferTexture0"), FastPropertyName::IdOfName("_CameraGBufferTexture1"),
        FastPropertyName::IdOfName("_CameraGBufferTexture2"), FastPropertyName::IdOfName("_CameraGBufferTexture3"),
        FastPropertyName::IdOfName("_CameraGBufferTexture4") };
    int32_t depth = FastPropertyName::IdOfName("_CameraDepthTexture");
    int32_t lastDepth = FastPropertyName::IdOfName("_LastCameraDepthTexture");
    int32_t lightBuffer = FastPropertyName::IdOfName("_LightBuffer");
    int32_t stencilNonBackground = FastPropertyName::IdOfName("_StencilNonBackground");
    int32_t depthNormals = FastPropertyName::IdOfName("_CameraDepthNormalsTexture");
    int32_t lastDepthNormals = FastPropertyName::IdOfName("_LastCameraDepthNormalsTexture");
};
const DeferredNames& TheDeferredNames()
{
    static const DeferredNames names;
    return names;
}

// Copies the bytes with memcpy, since reading a float through an integer pointer would break the
// aliasing rules.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// What the G-buffer chunks read after the main thread has moved on.
class DeferredRenderLoop : public ThreadSharedObject
{
public:
    // Holds a reference to the context until the destructor, because the chunks reach the node
    // queue through it after the main thread has gone on.
    explicit DeferredRenderLoop(RenderLoopContext& c) : context(&c) { c.AddRef(); }
    ~DeferredRenderLoop() override { context->Release(); }
    RenderLoopContext* context;
    // A sorted copy of the caller's opaque list. Chunks address it by position, so it must not
    // change once they are queued.
    std::vector<RenderQueueEntry> entries;
    // Runs parallel to entries: marks[i] belongs to entries[i], so the sort has to come before the
    // marks are made.
    std::vector<uint8_t> marks; // bit 0 within the shadow distance, bit 1 drawn forward
    // Encloses the shadow receivers within the shadow distance, both deferred and forward ones. It
    // goes to the lights pass and is not read by the chunks.
    MinMaxAABB receiverBounds;
    bool forwardReceiversFound = false;
    LightLayerStencilTable layers{};
    LightProbeContext probes;
    LoopLightmaps lightmaps;
    ReflectionProbeDataSet reflectionData;
    // Starts with batching on; RenderDeferredGBuffer sets bit 1 again from the build settings.
    uint8_t flags = 2; // bit 0 screen-space reflections follow, bit 1 dynamic batching
};

// The work of one chunk: the entries from first up to but not including end. It has its own pass
// state, because drawing changes keywords and chunks must not see each other's changes.
class DeferredChunkCommand : public ThreadSharedObject
{
public:
    explicit DeferredChunkCommand(RenderLoopContext& c) : context(&c) { c.AddRef(); }
    ~DeferredChunkCommand() override { context->Release(); }
    ShaderFX::ShaderPassState passState;
    RenderLoopContext* context;
    const DeviceStencilState* stencil = nullptr;
    int lightmapMode = 0;
    uint32_t first = 0, end = 0;
};

// A subshader already chosen for the entry wins over the shader's deferred one. The result -1
// means the object has no deferred version, and PrepareDeferredObjects then sends it to the
// forward list.
int DeferredSubShader(const RenderQueueEntry& e)
{
    if (e.subShader != -1)
        return e.subShader;
    const ShaderFX::RuntimeShader* runtime = e.shader != nullptr ? e.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->familySubShader[kDeferredFamily] : -1;
}

// Both 0xFFFE and 0xFFFF count as not lightmapped here, whereas PrepareDeferredObjects also has a
// test that excludes 0xFFFF alone.
bool Lightmapped(const RenderNode& node)
{
    return node.lightmapIndex < 0xFFFE;
}

// Draws one chunk. The loop object is shared with the other chunks and is only read; the batcher
// and the value caches are local, so each chunk starts from known device values and carries
// nothing over from another.
void DeferredGBufferCommand(ThreadSharedObject* command, void* userData)
{
    DeferredChunkCommand& chunk = static_cast<DeferredChunkCommand&>(*command);
    const DeferredRenderLoop& loop = *static_cast<const DeferredRenderLoop*>(userData);
    GfxDevice& device = *GetGfxDevice();
    const RenderNodeQueue& queue = *chunk.context->nodeQueue;
    DrawBatcher batcher(nullptr, queue, (loop.flags & 2) != 0, true, false);
    const float zero[4] = {};
    SetBuiltinVector(device, BuiltinVectorSlot("voror_LODFade"), zero);
    LightmapSTCache lightmapST;
    lightmapST.Init(device);
    SHCache sh;
    sh.Init(device);
    ReflectionProbeCache probes;
    probes.Init(device);
    ProbesOcclusionCache probesOcclusion;
    probesOcclusion.Init(device);
    const bool screenReflections = (loop.flags & 1) != 0;
    // Reflections are added later by a separate screen-space pass, so the G-buffer shaders get
    // black cubes here. Real probes would count the reflections twice.
    if (screenReflections)
    {
        ReflectionProbeNodeData black;
        ResetReflectionProbeNodeData(black);
        for (ReflectionProbeEntry& e : black.probes)
        {
            e.textureID = int32_t(BuiltinTextures::GetBlackCubeTextureID());
            e.decode = Vector4f(1, 1, 0, 0);
        }
        probes.Set(batcher, black);
    }
    else
        probes.Set(batcher, loop.reflectionData.defaultRecord);
    const LightmapBindings lightmaps = loop.lightmaps.Bindings();
    DeferredPassDrawer drawer(device, batcher, chunk.passState, chunk.stencil, &lightmaps, chunk.lightmapMode == 1);
    for (uint32_t position = chunk.first; position < chunk.end; ++position)
    {
        const RenderQueueEntry& e = loop.entries[position];
        const int sub = DeferredSubShader(e);
        // Entries without a deferred subshader or with mark bit 1 are already in the forward list,
        // and drawing them here too would draw them twice.
        if (sub < 0 || (loop.marks[position] & 2) != 0)
            continue;
        const RenderNode& node = queue.GetNode(e.nodeIndex);
        const bool probeLit = NodeUsesLightProbes(node, (loop.probes.flags & 2) != 0, (loop.probes.flags & 1) != 0);
        lightmapST.Set(batcher, node);
        SphericalHarmonicsL2 nodeSH;
        ProbeSHForNode(loop.probes, node, probeLit, nodeSH);
        sh.Set(batcher, nodeSH);
        // Probe-lit objects carry their baked shadows in the fifth target.
        float occlusion[4] = { 1, 1, 1, 1 };
        // Only lightmap mode 1 has a fifth target. Other objects keep an occlusion of 1 in all
        // four channels.
        if (probeLit && !Lightmapped(node) && chunk.lightmapMode == 1)
        {
            // Renderers with this flag look their occlusion up directly by the tetrahedron value;
            // the others interpolate it from the probe sample.
            if ((node.rendererFlags & kRendererNoProbeSamplingBit) != 0)
                ProbeOcclusionVector(loop.probes, node.lightProbeSample.tetrahedron, occlusion);
            else
                InterpolatedOcclusionVector(loop.probes, node.lightProbeSample, occlusion);
        }
        probesOcclusion.Set(batcher, occlusion);
        if (!screenReflections)
        {
            ReflectionProbeNodeData nodeProbes;
            FillReflectionProbeNodeData(loop.reflectionData, node, loop.reflectionData.defaultRecord, nodeProbes);
            probes.Set(batcher, nodeProbes);
        }
        // The reference collects facts about the object as bits that later passes can test per
        // pixel. Objects that differ in any of these bits cannot share a batch, because the drawer
        // sets the reference once per batch.
        uint32_t reference = kStencilDrawnInGBuffer;
        if (!Lightmapped(node) && !probeLit)
            reference |= kStencilNotLightmapped;
        if ((loop.marks[position] & 1) == 0)
            reference |= kStencilBeyondShadows;
        reference |= LayerStencilBit(loop.layers, node.layer);
        drawer.Draw(e, node, sub, kPassDeferred, reference, node.batchFlags);
    }
    // The last batch has no following state change to push it out, so it has to be flushed here.
    batcher.Flush();
    chunk.passState.keywords.Disable(kKeywordInstancingOn);
}

// Splits the entries into G-buffer and forward ones and gathers the shadow receivers' bounds.
void PrepareDeferredObjects(DeferredRenderLoop& loop, std::vector<RenderQueueEntry>& leftOver, float shadowDistance, const Vector3f& viewDirection,
    bool mainLightMixed, int lightmapMode)
{
    // An entry ends in one of two places. Without a deferred subshader it goes to leftOver. With
    // one it normally stays for the G-buffer, but certain baked-light cases are sent to leftOver
    // as well and get mark bit 1, so that the chunks pass over them. Nothing is removed from
    // entries, which keeps positions and marks in step.
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    const size_t n = loop.entries.size();
    // Room for the worst case, in which every entry is drawn forward.
    leftOver.reserve(leftOver.size() + n);
    loop.marks.assign(n, 0);
    loop.forwardReceiversFound = false;
    auto unite = [&](const RenderNode& node) {
        loop.receiverBounds.Encapsulate(node.worldAABB.GetMin());
        loop.receiverBounds.Encapsulate(node.worldAABB.GetMax());
    };
    for (size_t i = 0; i < n; ++i)
    {
        const RenderQueueEntry& e = loop.entries[i];
        const RenderNode& node = queue.GetNode(e.nodeIndex);
        const bool within = WithinShadowDistance(e, node, shadowDistance, viewDirection);
        const bool receives = (node.rendererFlags & kReceiveShadowsBit) != 0;
        if (within)
            loop.marks[i] |= 1;
        if (DeferredSubShader(e) < 0)
        {
            if (within && receives)
            {
                unite(node);
                loop.forwardReceiversFound = true;
            }
            leftOver.push_back(e);
            continue;
        }
        // Receivers that are moved to the forward list below still count towards the bounds, since
        // they receive the same shadows.
        if (within && receives)
            unite(node);
        const bool probeLit = NodeUsesLightProbes(node, (loop.probes.flags & 2) != 0, (loop.probes.flags & 1) != 0);
        // Two cases are drawn forward despite a deferred subshader: baked or probe-lit objects
        // when the main light is mixed, and objects with any lightmap index but 0xFFFF in mode 2,
        // where the device has no room for the fifth target.
        if (((Lightmapped(node) || probeLit) && mainLightMixed) || (node.lightmapIndex != 0xFFFF && lightmapMode == 2))
        {
            if (within && receives)
                loop.forwardReceiversFound = true;
            leftOver.push_back(e);
            loop.marks[i] |= 2;
        }
    }
}

// Returns null when no temporary can be had, so callers have to check. The filter setting is
// applied before Create.
RenderTexture* Temporary(int type, int depthFormat, int colorFormat, bool srgb, const char* name)
{
    RenderTexture* t = GetRenderLoopBuiltinTemporary(type, -1, -1, depthFormat, colorFormat, srgb ? kRTFlagSRGB : 0u);
    if (t == nullptr)
        return nullptr;
    t->SetName(name);
    GLTextureSettings& s = t->GetSettingsForWriting();
    s.m_FilterMode = 0;
    t->ApplySettings();
    t->Create();
    return t;
}

// A null texture leaves the global as it was; it does not clear it.
void SetTextureGlobal(ShaderFX::ShaderPassState& state, int32_t name, const Texture* t)
{
    if (state.globals != nullptr && t != nullptr)
        state.globals->SetTextureWithID(name, int32_t(t->GetTextureID()), t->GetDimension(), 0);
}


// The background colour is converted to linear when that colour space is active, but its alpha is
// passed through unchanged. If the camera's flags ask for no clearing, nothing is touched.
void ClearWithCameraFlags(Camera& camera, uint32_t clearOnlyColor)
{
    const ColorRGBAf& bg = camera.GetBackgroundColor();
    ColorRGBAf c = bg;
    if (GetActiveColorSpace() == 1)
        c = ColorRGBAf(GammaToLinearSpace(bg.r), GammaToLinearSpace(bg.g), GammaToLinearSpace(bg.b), bg.a);
    const uint32_t bits = CameraClearBits(camera.GetClearFlags(), false, clearOnlyColor != 0);
    if (bits == 0)
        return;
    const float color[4] = { c.r, c.g, c.b, c.a };
    GetGfxDevice()->Clear(bits, color, 1.0f, 0);
}

// The depth buffer the G-buffer pass wrote is copied for later readers on the renderers that need it.
bool CopiesDeferredDepth(int renderer)
{
    return renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

} // namespace

// The outputs change only if a copy is made. On other renderers, or when no temporary can be had,
// the caller's texture and id stay, so readers go on using the camera target's own depth.
void RenderDeferredDepthCopy(GfxDevice& device, const RenderTexture& target, RenderTexture** depthTexture, int32_t& depthTextureID,
    bool* depthTextureIsCopy)
{
    if (!CopiesDeferredDepth(device.GetRenderer()))
        return;
    RenderTexture* copy = Temporary(5, target.GetDepthFormat(), 1, false, "Deferred Depth");
    if (copy == nullptr)
        return;
    // Only the destination is passed, so the depth buffer to copy has to be the one bound at this
    // moment.
    device.ResolveDepthIntoTexture(copy->GetColorSurface(), copy->GetDepthSurface());
    *depthTexture = copy;
    depthTextureID = int32_t(copy->GetTextureID());
    *depthTextureIsCopy = true;
}

// Adds the depth of forward-drawn objects to the depth buffer the G-buffer pass filled. It changes
// the active render target and does not put the old one back. With an empty list or no colour
// texture it does nothing and leaves the target alone.
void RenderForwardDepthIntoGBuffer(RenderLoopContext& context, const std::vector<RenderQueueEntry>& list, RenderTexture* colorTexture,
    RenderSurfaceBase* depthSurface, bool allObjects)
{
    if (list.empty() || colorTexture == nullptr)
        return;
    const RenderNodeQueue& queue = *context.nodeQueue;
    std::vector<RenderQueueEntry> kept;
    for (const RenderQueueEntry& e : list)
    {
        if (!allObjects)
        {
            // Without a depth texture wanted, only what receives shadows needs its depth for the screen-space mask.
            const RenderNode& node = queue.GetNode(e.nodeIndex);
            int passIndex = -1;
            // Entries that carry no subshader of their own fall back to the shader's active one.
            const int sub = e.subShader != -1 ? e.subShader : (e.shader != nullptr ? e.shader->GetActiveSubShaderIndex() : -1);
            // Only the existence of a shadow caster pass matters here; the pass index it yields is
            // not used further.
            if ((node.rendererFlags & kReceiveShadowsBit) == 0 || e.shader == nullptr || FindShadowCasterPass(*e.shader, sub, passIndex) == nullptr)
                continue;
        }
        kept.push_back(e);
    }
    if (kept.empty())
        return;
    RenderSurfaceBase* color = colorTexture->GetColorSurface();
    RenderTexture* textures[1] = { colorTexture };
    RenderTexture::SetActiveSurfaces(1, &color, depthSurface, textures, 0, -1, 0, RenderTexture::kDontSetViewport);
    const BuildSettings* build = GetBuildSettingsPtr();
    // Without build settings, dynamic batching counts as enabled, as in RenderDeferredGBuffer.
    DepthPass pass(queue, context.worldToCamera, ReplacementShader(), build == nullptr || build->enableDynamicBatching);
    pass.PrepareForList(kept);
    pass.Run(ShaderFX::GetShaderPassState());
}

namespace
{
// Makes the G-buffer targets, clears them and draws the deferred passes in chunks.
int RenderDeferredGBuffer(DeferredRenderLoop& loop, RenderTexture* target, RenderTexture* g[5], bool hdr, int lightmapMode)
{
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    device.SetBackfaceMode(false);
    const DeviceStencilState* stencil = CreateGBufferStencil(device, true);
    const bool linear = GetActiveColorSpace() == 1;
    int count = 5;
    // With HDR and mode 1, g[0] to g[2] and g[4] are temporaries and g[3] is the camera target
    // itself, so lighting goes straight into it. Without HDR and in mode 0, g[3] is a temporary
    // and g[4] is null, which leaves four targets. The fifth asks for type 16 and not 14, because
    // 14 is the type RenderDeferredReflections uses.
    for (int j = 0; j < 5; ++j)
    {
        if (j == 3 && hdr)
            g[3] = target;
        else if (j == 4 && lightmapMode != 1)
            g[4] = nullptr;
        else
            g[j] = Temporary(j < 4 ? j + 10 : 16, 0, DeferredGBufferFormat(j), j < 2 && linear, "Deferred GBuffer");
    }
    if (hdr)
    {
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        ClearWithCameraFlags(camera, false);
    }
    const uint32_t clearFlags = camera.GetClearFlags() == kCameraClearNothing ? 1u : 7u;
    const float black[4] = { 0, 0, 0, 0 }, white[4] = { 1, 1, 1, 1 };
    if (g[4] != nullptr)
    {
        RenderTexture::SetActive(g[4], 0, -1, 0, 0);
        device.Clear(clearFlags, white, 1.0f, 0);
    }
    else
        count = 4;
    RenderSurfaceBase* colors[5] = {};
    RenderTexture* textures[5] = {};
    int made = 0;
    for (int j = 0; j < count; ++j)
        if (g[j] != nullptr)
        {
            colors[made] = g[j]->GetColorSurface();
            textures[made] = g[j];
            ++made;
        }
    const uint32_t activeFlags = camera.GetClearFlags() == kCameraClearNothing ? 5u : 13u;
    RenderTexture::SetActiveSurfaces(made, colors, target->GetDepthSurface(), textures, 0, -1, 0, activeFlags);
    device.Clear(clearFlags, black, 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    ExecuteCameraEvent(camera, kCameraEventBeforeGBuffer, context.nodeQueue);

    const BuildSettings* build = GetBuildSettingsPtr();
    loop.flags = uint8_t((loop.flags & ~2u) | ((build == nullptr || build->enableDynamicBatching) ? 2u : 0u));
    ShaderFX::ShaderPassState& global = ShaderFX::GetShaderPassState();
    // The number of chunks follows from the entry count and the worker count. Because the list is
    // sorted, neighbours within a chunk can still share batches.
    const std::vector<PassChunk> chunks = SplitPassChunks(uint32_t(loop.entries.size()), device.GetGraphicsJobsWorkerCount());
    std::vector<ThreadSharedObject*> commands;
    for (const PassChunk& c : chunks)
    {
        DeferredChunkCommand* command = new DeferredChunkCommand(context);
        // A snapshot of the global pass state: the main thread goes on to change globals and
        // keywords for the following passes.
        command->passState.CopyFrom(global);
        command->passState.keywords.Disable(kKeywordInstancingOn);
        command->stencil = stencil;
        command->lightmapMode = lightmapMode;
        command->first = c.first;
        command->end = c.end;
        commands.push_back(command);
    }
    // From here on the chunks may be reading the loop object, so its entries, marks, layers, probe
    // data and flags must be final.
    device.ExecuteAsync(int(commands.size()), &DeferredGBufferCommand, commands.data(), &loop, JobFence());
    ExecuteCameraEvent(camera, kCameraEventAfterGBuffer, context.nodeQueue);
    // The number of target slots, 4 or 5, which tells the caller how many globals to bind.
    return count;
}

} // namespace

// The blit gets no source texture, so the G-buffer globals have to be bound before this is called.
// It returns null when the material or the texture is missing, and it leaves its own texture as
// the active target.
RenderTexture* RenderCombinedDepthNormals()
{
    Material* material = GetNamedLoopMaterial("Hidden/Internal-CombineDepthNormals");
    if (material == nullptr)
        return nullptr;
    RenderTexture* texture = Temporary(4, 0, 0, false, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    const float clear[4] = { 0.5f, 0.5f, 1, 1 };
    GetGfxDevice()->Clear(1, clear, 1.0f, 0);
    ImageBlit::Blit(nullptr, texture, 0, *material, 0);
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    SetTextureGlobal(state, TheDeferredNames().depthNormals, texture);
    SetTextureGlobal(state, TheDeferredNames().lastDepthNormals, texture);
    return texture;
}

namespace
{

// Used only when the camera target is not HDR: lighting was then gathered in a separate buffer and
// is brought into the target here.
void RenderDeferredFinalPass(Camera& camera, Material& material, RenderTexture* target, RenderTexture* lightBuffer, RenderNodeQueue* queue)
{
    GfxDevice& device = *GetGfxDevice();
    device.SetBackfaceMode(false);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    // A full-screen blit in wireframe would show only the edges of its triangles, so the mode is
    // switched off and the former value restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    if (state.globals != nullptr)
        state.globals->SetFloat(TheDeferredNames().stencilNonBackground, 128.0f);
    // Colour only: the G-buffer pass's depth and stencil stay for what is drawn
    // forward after it, so that a transparent object behind an opaque one is hidden.
    ClearWithCameraFlags(camera, true);
    // Without a light buffer a white texture is bound, so the shader does not read whatever the
    // global held before.
    if (lightBuffer != nullptr)
        SetTextureGlobal(state, TheDeferredNames().lightBuffer, lightBuffer);
    else
        SetTextureGlobal(state, TheDeferredNames().lightBuffer, BuiltinTextures::GetWhiteTexture());
    ExecuteCameraEvent(camera, kCameraEventBeforeFinalPass, queue);
    ImageBlit::Blit(nullptr, target, 0, material, 1, kBlitSetRenderTarget);
    ExecuteCameraEvent(camera, kCameraEventAfterFinalPass, queue);
    device.SetWireframe(wireframe);
}
} // namespace

// Relies on the main light being stored first in the list, so the check for an empty list has to
// come before lights[0] is read.
bool MainLightCastsDirectionalShadows(const ActiveLights& lights)
{
    if (!lights.hasMainLight || lights.Count() == 0)
        return false;
    const ActiveLight& main = lights.lights[0];
    return main.type == kLightDirectional && main.lightData != nullptr && main.lightData->m_Shadows.m_Type != kLightShadowsNone;
}

// Projects the box extents onto the view direction to find how far the object reaches towards the
// camera. With direction (0.6, 0, 0.8) and extents (1, 2, 3) the reach is 0.6 + 2.4 = 3. At depth
// 52 and shadow distance 50 its near side lies at 49, so it is within, though its centre is not.
// The negated comparison also counts a NaN depth as within.
bool WithinShadowDistance(const RenderQueueEntry& e, const RenderNode& node, float shadowDistance, const Vector3f& viewDirection)
{
    const Vector3f& x = node.worldAABB.m_Extent;
    const float reach = std::fabs(viewDirection.x) * x.x + std::fabs(viewDirection.y) * x.y + std::fabs(viewDirection.z) * x.z;
    return !(shadowDistance < e.depthKey - reach);
}

// Four render targets are enough; a fifth is optional, and RenderDeferredShading chooses another
// lightmap mode without it. The material checked here is the one RenderDeferredShading needs, and
// without it that function returns before drawing anything.
bool IsDeferredPathAvailable(int renderingPath)
{
    if (renderingPath == kRenderPathDeferred)
        return GetGraphicsCaps().maxMRTs >= 4 && GetBuiltinLoopMaterial(kBuiltinShaderDeferredShading, 2) != nullptr;
    if (renderingPath == kRenderPathLegacyDeferred)
        return GetBuiltinLoopShader(kBuiltinShaderLegacyDeferred) != nullptr;
    return false;
}

// Target 3 gets its format from here only without HDR, since otherwise the camera target takes its
// place.
int DeferredGBufferFormat(int target)
{
    // Targets 2 and 3 keep ten bits per channel where the device renders
    // them: every OpenGL device does.
    if (target == 2 || target == 3)
        return GetGraphicsCaps().glLevel != 0 ? 8 : 0;
    return 0;
}

const DeviceStencilState* CreateGBufferStencil(GfxDevice& device, bool enabled)
{
    GfxStencilState d{};
    d.enabled = enabled ? 1 : 0;
    d.readMask = 0xFF;
    // Every bit but 0x10 can be written. The reflection pass uses that bit to mark the pixels of a
    // probe box, and G-buffer draws leave it as it is.
    d.writeMask = 0xEF;
    d.front = GfxStencilFace{ 8, 2, 0, 0 };
    d.back = d.front;
    return device.CreateStencilState(d);
}

// Draws the entry's passes of the given type and merges it with earlier calls where possible. The
// members remember the state of the open batch; while the state matches, the object is only added,
// otherwise the batch is flushed and a new one prepared. An entry with no runtime shader, or with
// a subshader or material index out of range, is skipped without a message.
void DeferredPassDrawer::Draw(const RenderQueueEntry& e, const RenderNode& node, int sub, int passType, uint32_t reference,
    uint32_t requestFlags)
{
    const ShaderFX::RuntimeShader* runtime = e.shader != nullptr ? e.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || sub < 0 || size_t(sub) >= runtime->subShaders.size() || e.materialIndex >= node.materialCount)
        return;
    const SharedMaterialData* material = node.materials[e.materialIndex].data;
    const ShaderFX::SubShader& subShader = *runtime->subShaders[size_t(sub)];
    for (size_t j = 0; j < subShader.passes.size(); ++j)
    {
        ShaderFX::Pass* pass = subShader.passes[j];
        if (pass->passType != passType)
            continue;
        const ShaderTagID tag = pass->GetTag(kTagLightMode);
        // A material can switch passes off by their LightMode tag. A pass with tag 0 cannot be
        // matched and is always drawn.
        if (material != nullptr && tag != 0 &&
            std::find(material->disabledPasses.begin(), material->disabledPasses.end(), tag) != material->disabledPasses.end())
            continue;
        DrawState next, previous;
        next.material = material;
        next.shader = e.shader;
        next.pass = pass;
        next.stateWord = MakeStateWord(sub, node, false);
        previous.material = m_Material;
        previous.shader = m_Shader;
        previous.pass = m_Pass;
        previous.stateWord = m_StateWord;
        // The narrowing does no harm, because the indices are only compared for equality and both
        // sides are cast alike: 0xFFFF becomes -1 in both.
        next.a = int16_t(node.lightmapIndex);
        next.b = int16_t(node.lightmapIndexDynamic);
        previous.a = m_LightmapIndices[0];
        previous.b = m_LightmapIndices[1];
        int reason = CompareDrawState(next, previous);
        // The reference is not part of the compared draw state, so it gets its own check. Without
        // it, an object would be drawn with the stencil value of the object before it.
        if (reason == 0 && m_Stencil != nullptr && int(reference) != m_Reference)
            reason = kBatchBreakState;
        if (reason == 0)
            reason = CheckBatchProperties(m_Batcher, node);
        if (reason != 0)
        {
            // The flush has to come before any member, keyword or device value changes, because
            // the objects still waiting belong to the old state.
            m_Batcher.Flush(reason);
            m_Material = material;
            m_Shader = e.shader;
            m_Pass = pass;
            m_StateWord = next.stateWord;
            m_Reference = int(reference);
            m_LightmapIndices[0] = next.a;
            m_LightmapIndices[1] = next.b;
            // Only the sign of the fade selects the keyword: -0.3 gives -1, 0 gives 0 and 0.7
            // gives 1.
            SetLODFadeKeyword(m_PassState, node.lodFade < 0 ? -1 : node.lodFade > 0 ? 1 : 0);
            SetWorldTransformSign(m_Device, node.HasInvertedWinding());
            if (m_Lightmaps != nullptr)
            {
                // Both calls change keywords in the pass state, so they come before Prepare, which
                // receives it.
                SetupLightmaps(*m_Lightmaps, node.lightmapIndex, node.lightmapIndexDynamic, m_PassState.keywords, m_Device);
                SetupShadowMaskTexture(m_ShadowMask, *m_Lightmaps, node.lightmapIndex, m_PassState.keywords, m_Device);
            }
            m_Batcher.Prepare(m_PassState, material, e.shader, pass, int(j), requestFlags, false);
            if (m_Stencil != nullptr)
                m_Device.SetStencilState(m_Stencil, int(reference));
        }
        m_Batcher.Add(e.nodeIndex, e.subMesh);
    }
}

// Orders by sorting key and render queue first, then puts nodes with submeshes ahead of the rest.
// Those are grouped by state and mesh, without regard to distance. The others go roughly by
// distance, then by lightmap, state and mesh, so that similar objects stay adjacent and can be
// batched. It is strict, returning false for equal entries, as std::sort requires.
bool CompareDeferredObjects(const RenderNodeQueue& queue, const RenderQueueEntry& a, const RenderQueueEntry& b, bool frontToBack)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const RenderNode& na = queue.GetNode(a.nodeIndex);
    const RenderNode& nb = queue.GetNode(b.nodeIndex);
    const bool sa = na.subMeshCount != 0, sb = nb.subMeshCount != 0;
    if (sa != sb)
        return sa;
    if (sa && sb)
    {
        if (a.stateKey != b.stateKey)
            return a.stateKey < b.stateKey;
        if (na.meshID != nb.meshID)
            return na.meshID < nb.meshID;
        return na.firstSubMesh < nb.firstSubMesh;
    }
    // Compares only the top byte, the sign and seven exponent bits, so each step spans a factor of
    // four. Among keys of one sign the byte grows with magnitude: -1 gives 0xBF, while -3 and -7
    // both give 0xC0 and are left to the state comparisons below. A finer distance order would
    // break up batches.
    if (frontToBack && (FloatBits(a.distanceKey) >> 24) != (FloatBits(b.distanceKey) >> 24))
        return (FloatBits(a.distanceKey) >> 24) < (FloatBits(b.distanceKey) >> 24);
    // Both indices are packed into one key with the dynamic one in the upper half, so it decides
    // first: lightmap 3 with dynamic 1 gives 0x00010003.
    const uint32_t la = uint32_t(na.lightmapIndex) | (uint32_t(na.lightmapIndexDynamic) << 16);
    const uint32_t lb = uint32_t(nb.lightmapIndex) | (uint32_t(nb.lightmapIndexDynamic) << 16);
    if (la != lb)
        return la < lb;
    if (a.stateKey != b.stateKey)
        return a.stateKey < b.stateKey;
    if (a.meshAndSubMesh != b.meshAndSubMesh)
        return a.meshAndSubMesh > b.meshAndSubMesh;
    return a.distanceKey > b.distanceKey;
}

// The entries tie when neither comes before the other in the deferred order. Only then does the
// secondary sort order decide, with the higher value first.
bool CompareLegacyObjects(const RenderNodeQueue& queue, const RenderQueueEntry& a, const RenderQueueEntry& b, bool frontToBack)
{
    if (CompareDeferredObjects(queue, a, b, frontToBack))
        return true;
    if (CompareDeferredObjects(queue, b, a, frontToBack))
        return false;
    return queue.GetNode(a.nodeIndex).secondarySortOrder > queue.GetNode(b.nodeIndex).secondarySortOrder;
}

// Objects added to leftOver have not been drawn into the G-buffer as shaded objects, and the
// caller has to draw them forward. The three outputs are null or false unless the matching step
// sets them.
void RenderDeferredShading(RenderLoopContext& context, const std::vector<RenderQueueEntry>& opaque, std::vector<RenderQueueEntry>& leftOver,
    CullingResults& results, RenderTexture** depthTexture, RenderTexture** depthNormalsTexture, bool* depthTextureIsCopy)
{
    ShaderFX::ShaderPassState& global = ShaderFX::GetShaderPassState();
    // The passes below change global keywords; the saved set is put back at the end.
    const ShaderKeywordSet savedKeywords = global.keywords;
    *depthTexture = nullptr;
    *depthNormalsTexture = nullptr;
    *depthTextureIsCopy = false;
    GfxDevice* device = GetGfxDevice();
    Material* material = GetBuiltinLoopMaterial(kBuiltinShaderDeferredShading, 2);
    if (device == nullptr || material == nullptr)
        return;
    Camera& camera = *context.camera;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (target != nullptr)
        target->Create();
    if (target == nullptr || !target->IsCreated() || target->GetDepthSurface() == nullptr)
    {
        // The G-buffer needs a target of our own with a depth buffer: without
        // one every object is drawn forward instead.
        leftOver.insert(leftOver.end(), opaque.begin(), opaque.end());
        return;
    }

    // Released only at the end of the function, so a return added in between would leak it along
    // with its reference to the context.
    DeferredRenderLoop* loop = new DeferredRenderLoop(context);
    loop->entries = opaque;
    // The camera's opaque sort mode is the default and no device here turns front-to-back sorting off.
    const bool frontToBack = true;
    std::sort(loop->entries.begin(), loop->entries.end(), [&](const RenderQueueEntry& a, const RenderQueueEntry& b) {
        return CompareDeferredObjects(*context.nodeQueue, a, b, frontToBack);
    });
    FillLightProbeContext(loop->probes);
    FillLoopLightmaps(loop->lightmaps);
    if (ShaderFX::ShaderPassState& global = ShaderFX::GetShaderPassState(); global.globals != nullptr)
        SetLightmapDecodeValues(loop->lightmaps.decode, loop->lightmaps.realtimeDecode, *global.globals);
    if (const ReflectionProbes* probes = GetReflectionProbesPtr())
        loop->reflectionData = probes->GetDataSet();
    else
        ResetReflectionProbeNodeData(loop->reflectionData.defaultRecord);

    // A mixed main light sends baked and probe-lit objects to the forward list in
    // PrepareDeferredObjects.
    const ActiveLights& lights = results.activeLights;
    const bool mainMixed = lights.hasMainLight && lights.Count() > 0 && lights.lights[0].bakeType == kLightBakeMixed;
    bool shadowsVisible = false;
    for (const ActiveLight& l : lights.lights)
        shadowsVisible |= l.shadowsVisible;
    // Mode 0 needs no baked shadow data. If a light needs it, mode 1 writes it to a fifth target,
    // and mode 2 draws the affected objects forward when the device has fewer than five: with a
    // visible shadow, 8 targets give mode 1 and 4 give mode 2.
    int lightmapMode = 0;
    if (lights.directionalLightmapBit3 || lights.localLightmapBit3 || shadowsVisible)
        lightmapMode = GetGraphicsCaps().maxMRTs < 5 ? 2 : 1;

    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0;
    ShadowCullData cull;
    // Has to come before the objects are split, since the distance test uses the view direction
    // computed here.
    SetupShadowCullData(camera, false, shadowDistance, cull);
    PrepareDeferredObjects(*loop, leftOver, shadowDistance, cull.viewDirection, mainMixed, lightmapMode);

    Vector4f fadeCenter;
    float fadeFrom = 0, fadeTo = 0;
    GetShadowFade(cull, fadeCenter, fadeFrom, fadeTo);
    const Vector4f v = CalculateLightShadowData(cull.farClip, 1.0f, fadeFrom, fadeTo);
    SetupAmbientBuiltins(*device);

    // The chunks read this table for each object's layer bit, so it is built before they are
    // queued.
    BuildLightLayerStencilTable(loop->layers, ExcludedLightLayers(lights));
    // The flag has to be set before the G-buffer pass: the same bit makes the chunks use black
    // cubes and later runs the pass that supplies the reflections.
    Material* reflections = GetBuiltinLoopMaterial(kBuiltinShaderDeferredReflections, 1);
    if (reflections != nullptr)
        loop->flags |= 1;
    const bool hdr = camera.IsCurrentTargetFloat();
    SetDeferredShadowDataBuiltins(*device, Vector4f(v.x, v.y, 1, 1), Vector4f(v.x, v.y, 1, 1));

    RenderTexture* g[5] = {};
    const int count = RenderDeferredGBuffer(*loop, target, g, hdr, lightmapMode);
    *depthTexture = g[0];
    // Bounds that no receiver has touched are still inverted and stay so. Others grow by 0.01 on
    // each side, which gives a flat floor with y from 0 to 0 a height from -0.01 to 0.01. The
    // chunks do not read them, so they may change at this point.
    if (loop->receiverBounds.m_Min.x <= loop->receiverBounds.m_Max.x)
    {
        loop->receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        loop->receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }

    DeferredLightList list;
    CollectDeferredLights(list, results);
    const bool readableDepth = GetGraphicsCaps().hasReadableDeferredDepth;
    // Forward objects are missing from the depth buffer so far. They are added when the camera
    // wants a depth texture, which takes all of them, or when the main light's shadows need the
    // depth of receivers.
    if (readableDepth && ((camera.GetDepthTextureMode() & kDepthTextureDepth) != 0 || MainLightCastsDirectionalShadows(lights)))
    {
        RenderForwardDepthIntoGBuffer(context, leftOver, g[0], target->GetDepthSurface(), (camera.GetDepthTextureMode() & kDepthTextureDepth) != 0);
        // The depth draw left g[0] bound as the colour target, and with HDR the camera target is
        // made active again.
        if (hdr)
            RenderTexture::SetActive(target, 0, -1, 0, 0);
    }
    // Starts as the camera target's own id and is replaced if a copy is made. The copy comes after
    // the forward depth, so it contains those objects too.
    int32_t depthTextureID = int32_t(target->GetTextureID());
    RenderDeferredDepthCopy(*device, *target, depthTexture, depthTextureID, depthTextureIsCopy);
    for (int i = 0; i < count; ++i)
        SetTextureGlobal(global, TheDeferredNames().gbuffer[i], g[i]);
    if (readableDepth && global.globals != nullptr)
    {
        global.globals->SetTextureWithID(TheDeferredNames().depth, depthTextureID, kTexDim2D, 0);
        global.globals->SetTextureWithID(TheDeferredNames().lastDepth, depthTextureID, kTexDim2D, 0);
    }
    if ((loop->flags & 1) != 0)
    {
        RenderTexture* r = RenderDeferredReflections(context, target, loop->probes, hdr);
        CompositeDeferredReflections(context, r, g[3], hdr);
    }
    // The input points into the loop object, so the lights pass has to be finished with it before
    // the loop is released.
    DeferredLightsInput input;
    input.context = &context;
    input.cameraTarget = target;
    input.lightingTarget = g[3];
    input.normals = g[2];
    input.hdr = hdr;
    input.material = material;
    input.layers = &loop->layers;
    input.lightShadowData = v;
    input.receivers = &loop->receiverBounds;
    input.forwardReceiversFound = loop->forwardReceiversFound;
    RenderDeferredLights(list, input);

    // With HDR the lighting is already in the target and no blit is needed, but both events still
    // run so that commands attached to them are executed.
    if (hdr)
    {
        ExecuteCameraEvent(camera, kCameraEventBeforeFinalPass, context.nodeQueue);
        ExecuteCameraEvent(camera, kCameraEventAfterFinalPass, context.nodeQueue);
    }
    else
        RenderDeferredFinalPass(camera, *material, target, g[3], context.nodeQueue);
    if ((camera.GetDepthTextureMode() & kDepthTextureDepthNormals) != 0)
        *depthNormalsTexture = RenderCombinedDepthNormals();
    // The steps above leave other targets and matrices active, so the camera's own are set again
    // for what is drawn next.
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->SetViewMatrix(context.worldToCamera);
    device->SetBackfaceMode(false);
    ReleaseDeferredLights(list);
    // Released through the device and not deleted, because queued chunks may still be reading it.
    device->ReleaseThreadSharedObject(loop);
    global.keywords = savedKeywords;
}
