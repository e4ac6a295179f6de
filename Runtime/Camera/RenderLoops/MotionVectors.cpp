/*
 * Renders a camera's motion vectors in two steps: a full-screen quad fills the target from the
 * camera matrices, then the opaque objects that need vectors of their own are drawn over it.
 * RenderMotionVectors gathers and sorts the draw items, splits them into chunks and passes these
 * to the device, which calls ExecuteMotionVectorChunk for them. The chunks share one loop record
 * that holds the copied object list, the items and a material reference, so they don't depend on
 * the caller's locals. The finished texture is published as a global property at the end.
 */
#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
constexpr int kMotionVectorTextureType = 15;
constexpr int kMotionVectorFormat = 13;

struct MotionNames
{
    int32_t previousVP = FastPropertyName::IdOfName("_PreviousVP");
    int32_t previousM = FastPropertyName::IdOfName("_PreviousM");
    int32_t nonJitteredVP = FastPropertyName::IdOfName("_NonJitteredVP");
    int32_t hasLastPosition = FastPropertyName::IdOfName("_HasLastPositionData");
    int32_t forceNoMotion = FastPropertyName::IdOfName("_ForceNoMotion");
    int32_t depthBias = FastPropertyName::IdOfName("_MotionVectorDepthBias");
    int32_t texture = FastPropertyName::IdOfName("_CameraMotionVectorsTexture");
};
// The ids are looked up on the first call and then shared. Initialisation of a function-local
// static is thread-safe in C++, so chunk callbacks may call this too.
const MotionNames& TheMotionNames()
{
    static const MotionNames names;
    return names;
}

// Null when the shader has no runtime data or its active index lies outside the list, so callers
// test the result before using it.
const ShaderFX::SubShader* MotionSubShader(const Shader& shader)
{
    const ShaderFX::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->activeSubShader < 0 || size_t(runtime->activeSubShader) >= runtime->subShaders.size())
        return nullptr;
    return runtime->subShaders[size_t(runtime->activeSubShader)];
}

// The mask leaves two bits, so the result lies between 0 and 3.
int MotionMode(const RenderNode& node)
{
    return int((node.rendererFlags >> kMotionVectorsShift) & 3u);
}

// The tolerance is absolute and per element: a difference of 0.000005 counts as equal, one of
// 0.00002 as movement.
bool MatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f)
            return false;
    return true;
}

// The loop record the chunks read after the main thread has moved on.
class MotionVectorRenderLoop : public ThreadSharedObject
{
public:
    explicit MotionVectorRenderLoop(RenderLoopContext& c) : context(&c) { c.AddRef(); }
    // The record owns one material reference, taken in RenderMotionVectors. Fallback items hold
    // the same pointer without a reference of their own, so it may only be released here, once no
    // chunk reads the items.
    ~MotionVectorRenderLoop() override
    {
        if (material != nullptr)
            material->Release();
        context->Release();
    }
    RenderLoopContext* context;
    // A copy of the context's opaque list. The items refer to it by index, so it must not be
    // reordered or shortened after gathering.
    std::vector<RenderQueueEntry> objects;
    std::vector<MotionVectorDrawItem> items;
    SharedMaterialData* material = nullptr;
};

// One slice of the shared item list, from first up to but not including end. Each chunk has its
// own pass state, so keyword changes made for one slice don't reach another.
class MotionVectorChunk : public ThreadSharedObject
{
public:
    explicit MotionVectorChunk(RenderLoopContext& c) : context(&c) { c.AddRef(); }
    ~MotionVectorChunk() override { context->Release(); }
    ShaderFX::ShaderPassState passState;
    RenderLoopContext* context;
    uint32_t first = 0, end = 0;
};

// The device calls this with one chunk as the command and the shared loop record as user data. The
// record is only read here, which lets several chunks use it together.
void ExecuteMotionVectorChunk(ThreadSharedObject* command, void* userData)
{
    MotionVectorChunk& chunk = static_cast<MotionVectorChunk&>(*command);
    const MotionVectorRenderLoop& loop = *static_cast<const MotionVectorRenderLoop*>(userData);
    GfxDevice& device = *GetGfxDevice();
    const RenderNodeQueue& queue = *chunk.context->nodeQueue;
    DrawBatcher batcher(nullptr, queue, false, false, false);
    const MotionNames& n = TheMotionNames();
    for (uint32_t i = chunk.first; i < chunk.end; ++i)
    {
        const MotionVectorDrawItem& item = loop.items[i];
        const RenderQueueEntry& entry = loop.objects[item.objectIndex];
        const RenderNode& node = queue.GetNode(entry.nodeIndex);
        // Flushing comes before the fade, winding and sheet changes, so nothing left in the
        // batcher can be drawn with this node's values.
        batcher.Flush();
        // Only the sign of the fade matters for the keywords, so a fade of -0.3 is passed on as -1
        // and one of 0.7 as 1.
        SetupLODFade(device, chunk.passState, node.lodFade < 0 ? -1.0f : node.lodFade > 0 ? 1.0f : 0.0f);
        SetWorldTransformSign(device, node.HasInvertedWinding());
        const bool lastPosition = (node.rendererFlags & kRendererLastPositionDataBit) != 0;
        DynamicPropertySheet& sheet = batcher.GetSheet();
        sheet.SetFloat(n.hasLastPosition, lastPosition ? 1.0f : 0.0f);
        sheet.SetFloat(n.forceNoMotion, MotionMode(node) == kMotionVectorsForceNoMotion ? 1.0f : 0.0f);
        sheet.SetFloat(n.depthBias, -0.001f);
        // The matrices come from the item, where they were stored during gathering, and not from
        // the camera, which may have changed by the time the chunk runs.
        sheet.SetMatrix(n.nonJitteredVP, item.nonJitteredVP.m_Data);
        sheet.SetMatrix(n.previousVP, item.previousVP.m_Data);
        sheet.SetMatrix(n.previousM, item.previousM.m_Data);
        batcher.DrawImmediate(chunk.passState, item.material, item.shader, item.pass, item.passIndex, entry.nodeIndex, entry.subMesh,
            lastPosition);
    }
    batcher.Flush();
}
} // namespace

// Also returns -1 when there is no active subshader. A result of 0 or more therefore proves that
// MotionSubShader is not null for this shader, which GatherMotionVectorItems relies on.
int FindMotionVectorPass(const Shader& shader)
{
    const ShaderFX::SubShader* sub = MotionSubShader(shader);
    if (sub == nullptr)
        return -1;
    for (size_t i = 0; i < sub->passes.size(); ++i)
        if (sub->passes[i]->passType == kPassMotionVectors)
            return int(i);
    return -1;
}

bool IsMotionVectorSupported()
{
    // Every OpenGL ES 3 device renders into two-channel half floats.
    return GetGfxDevice() != nullptr && GetBuiltinLoopShader(kBuiltinShaderMotionVectors) != nullptr;
}

void GatherMotionVectorItems(const RenderNodeQueue& queue, const std::vector<RenderQueueEntry>& objects, const MotionVectorFallback& fallback,
    const Matrix4x4f& previousVP, const Matrix4x4f& nonJitteredVP, std::vector<MotionVectorDrawItem>& out)
{
    // Items are appended and existing ones kept, so the reservation counts both. It is an upper
    // bound, since objects can be skipped below.
    out.reserve(out.size() + objects.size());
    for (uint32_t i = 0; i < objects.size(); ++i)
    {
        const RenderQueueEntry& entry = objects[i];
        const RenderNode& node = queue.GetNode(entry.nodeIndex);
        const int mode = MotionMode(node);
        // These objects keep the vectors that the full-screen camera quad wrote for their pixels.
        if (mode == kMotionVectorsCamera)
            continue;
        const int ownPass = entry.shader != nullptr ? FindMotionVectorPass(*entry.shader) : -1;
        const bool lastPosition = (node.rendererFlags & kRendererLastPositionDataBit) != 0;
        // An object is skipped only if nothing sets it apart from the camera's motion: no
        // positions from last frame, no motion pass of its own, no forced zero motion and an
        // unchanged world matrix. Forced objects stay even when still, because the quad has
        // already written camera motion where they are.
        if (!lastPosition && ownPass < 0 && mode != kMotionVectorsForceNoMotion && MatricesEqual(node.worldMatrix, node.previousWorldMatrix))
            continue;
        MotionVectorDrawItem item;
        if (ownPass >= 0)
        {
            // A material index past the node's count gives a null material instead of a read
            // beyond the array.
            item.material = entry.materialIndex < node.materialCount ? node.materials[entry.materialIndex].data : nullptr;
            item.shader = entry.shader;
            item.pass = MotionSubShader(*entry.shader)->passes[size_t(ownPass)];
            item.passIndex = ownPass;
        }
        else
        {
            // With an empty fallback, objects that lack their own pass are left out, while the
            // others are still drawn.
            if (fallback.pass == nullptr)
                continue;
            item.material = fallback.material;
            item.shader = fallback.shader;
            item.pass = fallback.pass;
            item.passIndex = fallback.passIndex;
        }
        // This is the position in the objects list, not the node index. It stays valid when the
        // items are sorted, because the objects themselves don't move.
        item.objectIndex = i;
        item.previousVP = previousVP;
        item.previousM = node.previousWorldMatrix;
        item.nonJitteredVP = nonJitteredVP;
        out.push_back(item);
    }
}

void SortMotionVectorItems(const RenderNodeQueue& queue, const std::vector<RenderQueueEntry>& objects, std::vector<MotionVectorDrawItem>& items)
{
    std::sort(items.begin(), items.end(), [&](const MotionVectorDrawItem& x, const MotionVectorDrawItem& y) {
        const RenderQueueEntry& a = objects[x.objectIndex];
        const RenderQueueEntry& b = objects[y.objectIndex];
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue;
        // Copying the bytes gives the key's raw bits without reading it through a pointer of
        // another type, which would break the aliasing rules.
        uint32_t da, db;
        std::memcpy(&da, &a.distanceKey, 4);
        std::memcpy(&db, &b.distanceKey, 4);
        // Only the top byte is compared first, which sorts into coarse bands. Bits 0x40000000 and
        // 0x40A00000 both give 0x40 and fall through to the mesh test, while 0x41000000 belongs to
        // a later band.
        if ((da >> 24) != (db >> 24))
            return (da >> 24) < (db >> 24);
        // Inside a band, items with the same mesh and submesh end up next to each other; the full
        // distance key only decides between those.
        if (a.meshAndSubMesh != b.meshAndSubMesh)
            return a.meshAndSubMesh > b.meshAndSubMesh;
        if (a.distanceKey != b.distanceKey)
            return a.distanceKey > b.distanceKey;
        const uint16_t sa = queue.GetNode(a.nodeIndex).secondarySortOrder, sb = queue.GetNode(b.nodeIndex).secondarySortOrder;
        if (sa != sb)
            return sa > sb;
        // Object indices are unique within one gather, so no two items tie. That makes the result
        // repeatable although std::sort is not stable.
        return x.objectIndex < y.objectIndex;
    });
}

void RenderMotionVectors(RenderLoopContext& context)
{
    Camera& camera = *context.camera;
    const uint32_t wanted = kDepthTextureDepth | kDepthTextureMotionVectors;
    // Both bits must be set: a camera that asks for motion vectors without depth gets none.
    if ((camera.GetDepthTextureMode() & wanted) != wanted || !IsMotionVectorSupported())
        return;
    Shader* shader = GetBuiltinLoopShader(kBuiltinShaderMotionVectors);
    const ShaderFX::SubShader* sub = shader != nullptr ? MotionSubShader(*shader) : nullptr;
    // The camera quad uses pass 1 or 2, so the subshader needs at least three passes.
    if (sub == nullptr || sub->GetPassCount() < 3)
        return;
    Material* material = GetBuiltinLoopMaterial(kBuiltinShaderMotionVectors, 3);
    if (material == nullptr)
        return;
    const int motionPass = FindMotionVectorPass(*shader);
    if (motionPass < 0)
        return;
    CameraStackRenderState* stack = GetCurrentCameraStackState();
    GfxDevice* device = GetGfxDevice();
    if (stack == nullptr || device == nullptr)
        return;
    // From here on the reference has to be given back on every path: the early return below
    // releases it, otherwise the loop record takes it over.
    SharedMaterialData* materialData = material->AcquireSharedMaterialData();

    RenderTexture* current = camera.GetCurrentTargetTexture();
    // The camera target's depth can be shared only if that target exists, has a depth surface and
    // is not multisampled, since the motion target is created without multisampling. Otherwise the
    // motion target gets its own depth.
    const bool borrowDepth = current != nullptr && current->GetAntiAliasing() <= 1 && current->GetDepthSurface() != nullptr;
    RenderTexture* target = GetRenderLoopBuiltinTemporary(kMotionVectorTextureType, -1, -1, borrowDepth ? 0 : 2, kMotionVectorFormat, 0);
    if (target == nullptr)
    {
        materialData->Release();
        return;
    }
    target->Create();
    RenderSurfaceBase* color = target->GetColorSurface();
    RenderTexture* textures[1] = { target };
    RenderTexture::SetActiveSurfaces(1, &color, borrowDepth ? current->GetDepthSurface() : target->GetDepthSurface(), textures, 0, -1, 0, 0);
    const float clearColor[4] = { 0, 0, 0, 0 };
    // A borrowed depth surface belongs to the camera's target and must keep its contents for the
    // object draws, hence the narrower clear mask. A depth surface of the target's own starts out
    // cleared to 1.
    device->Clear(borrowDepth ? 1u : 7u, clearColor, 1.0f, 0);

    ShaderFX::ShaderPassState& global = ShaderFX::GetShaderPassState();
    const Matrix4x4f previousVP = camera.GetPreviousViewProjection();
    // No camera here jitters its projection.
    Matrix4x4f nonJitteredVP = camera.GetProjectionMatrix();
    // The projection is the left factor, so the product takes world space to view space and then
    // to clip space.
    nonJitteredVP *= camera.GetWorldToCameraMatrix();
    {
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(*device, 0.0f, camera.GetFar());
        // The matrices must be in the global sheet before SetPass below applies the camera pass.
        if (global.globals != nullptr)
        {
            global.globals->SetMatrix(TheMotionNames().previousVP, previousVP.m_Data);
            global.globals->SetMatrix(TheMotionNames().nonJitteredVP, nonJitteredVP.m_Data);
        }
        // The pass follows the depth choice made above, so the two must be changed together.
        const int cameraPass = borrowDepth ? 1 : 2;
        material->SetPass(cameraPass, global, shader->GetActiveSubShaderIndex());
        const Rectf full(0, 0, 1, 1);
        DrawScreenQuad(*device, camera, full, camera.GetNear());
    }

    MotionVectorRenderLoop* loop = new MotionVectorRenderLoop(context);
    loop->material = materialData;
    // Copied because the chunks may run after the context's own list has changed.
    loop->objects = context.opaque;
    MotionVectorFallback fallback;
    fallback.material = materialData;
    fallback.shader = shader;
    fallback.pass = sub->passes[size_t(motionPass)];
    fallback.passIndex = motionPass;
    GatherMotionVectorItems(*context.nodeQueue, loop->objects, fallback, previousVP, nonJitteredVP, loop->items);
    SortMotionVectorItems(*context.nodeQueue, loop->objects, loop->items);

    std::vector<ThreadSharedObject*> chunks;
    for (const PassChunk& c : SplitPassChunks(uint32_t(loop->items.size()), int(GetJobQueueWorkerThreadCount())))
    {
        MotionVectorChunk* chunk = new MotionVectorChunk(context);
        // Copied after the camera pass, so the chunks start from the global state as it is now and
        // later changes to it don't affect them.
        chunk->passState.CopyFrom(global);
        chunk->first = c.first;
        chunk->end = c.end;
        chunks.push_back(chunk);
    }
    // The device drops the chunks once it has run them.
    device->ExecuteAsync(int(chunks.size()), &ExecuteMotionVectorChunk, chunks.data(), loop, JobFence());
    // Gives up this function's hold through the device instead of deleting the record, since
    // chunks may still be reading it.
    device->ReleaseThreadSharedObject(loop);

    // The earlier target is made active again before the motion texture is published, so the
    // texture is no longer bound for rendering when shaders sample it.
    RenderTexture::SetActive(current, 0, -1, 0, 0);
    if (global.globals != nullptr)
        global.globals->SetTextureWithID(TheMotionNames().texture, int32_t(target->GetTextureID()), kTexDim2D, 0);
}
