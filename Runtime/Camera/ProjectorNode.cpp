/*
 * Draws a projector's material over the renderers inside its frustum, as a callback node in the
 * render queue. Registered projectors are published as node sources; when a source is asked for
 * its node, the build step culls the queue's renderer nodes and stores the matrices, the touched
 * indices and a material reference in node memory. The draw callback later reads that block and
 * redraws each touched node, and the clean-up callback gives the reference back. The indices refer
 * to the same queue, so its renderer nodes must keep their places between build and draw.
 */
#include "Runtime/Camera/ProjectorNode.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
// The node's data in node memory, after its list of touched nodes.
struct Data
{
    SharedMaterialData* material; // one reference, dropped by the clean-up
    ProjectorMatrices matrices;
    int passCount;
    uint32_t touchedCount;
    const uint32_t* touched;
};

// Valid only for nodes filled in by BuildProjectorNode, since typeData is cast without a check.
const Data& DataOf(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    return *static_cast<const Data*>(queue.GetNode(nodeIndex).typeData);
}

Matrix4x4f Times(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r *= b;
    return r;
}

void SetMatrixBuiltin(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int slot = -1;
    // A name that is not a built-in matrix leaves the device's values untouched.
    if (FindBuiltinMatrix(name, slot))
        device.GetBuiltinParamValues().matrices[slot] = value;
}

// Draws every touched renderer again with each pass of the projector's material.
void DrawProjector(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int)
{
    GfxDevice* device = GetGfxDevice();
    const Data& data = DataOf(queue, nodeIndex);
    if (device == nullptr || pass == nullptr || data.material == nullptr || data.material->shader == nullptr)
        return;
    // The loops hand their pass state to callback nodes.
    ShaderFX::ShaderPassState& passState = *static_cast<ShaderFX::ShaderPassState*>(const_cast<void*>(pass));
    const ShaderFX::RuntimeShader* runtime = data.material->shader->GetRuntimeShader();
    if (runtime == nullptr || runtime->subShaders.empty())
        return;
    // Subshader 0 is also the one whose passes BuildProjectorNode counted.
    const ShaderFX::SubShader& subShader = *runtime->subShaders[0];
    const Matrix4x4f view = device->GetViewMatrix(), world = device->GetWorldMatrix();
    DrawBatcher batcher(nullptr, queue, false, false, false);
    for (uint32_t t = 0; t < data.touchedCount; ++t)
    {
        const uint32_t target = data.touched[t];
        const RenderNode& node = queue.GetNode(target);
        // The stored matrices start from world space. Multiplying by the node's world matrix lets
        // them take object-space vertices directly, so they have to be set again for each target.
        SetMatrixBuiltin(*device, "_Projector", Times(data.matrices.projection, node.worldMatrix));
        SetMatrixBuiltin(*device, "_ProjectorDistance", Times(data.matrices.distance, node.worldMatrix));
        SetMatrixBuiltin(*device, "_ProjectorClip", Times(data.matrices.clip, node.worldMatrix));
        device->SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        // The count was taken when the node was built; the second test keeps the index inside the
        // pass list the shader has now.
        for (int p = 0; p < data.passCount && size_t(p) < subShader.passes.size(); ++p)
        {
            // The projector's own keywords join the draw's for its passes only.
            const ShaderKeywordSet saved = passState.keywords;
            passState.keywords.words[0] |= data.material->keywords.words[0];
            for (int w = 1; w < 4; ++w)
                passState.keywords.words[w] |= data.material->keywords.words[w];
            for (int slot = 0; slot < node.materialCount; ++slot)
            {
                const SharedMaterialData* own = node.materials[slot].data;
                // The renderer's own shader decides, slot by slot, whether the projector skips it,
                // so one mesh can be covered in part.
                const ShaderFX::RuntimeShader* ownRuntime = own != nullptr && own->shader != nullptr ? own->shader->GetRuntimeShader() : nullptr;
                if (ownRuntime != nullptr && ownRuntime->ignoreProjector)
                    continue;
                // Materials beyond the last submesh draw that submesh again: with firstSubMesh 2,
                // three submeshes and five materials, the slots use 2, 3, 4, 4 and 4. With no
                // submeshes the slot number itself is passed below.
                const int subMesh = node.firstSubMesh + std::min(slot, std::max(int(node.subMeshCount) - 1, 0));
                batcher.DrawImmediate(passState, data.material, data.material->shader, subShader.passes[size_t(p)], p, target,
                    node.subMeshCount != 0 ? subMesh : slot, false);
            }
            passState.keywords = saved;
        }
    }
    // Flushing comes before the matrices are put back, so nothing the batcher still holds is drawn
    // with the restored ones.
    batcher.Flush();
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}

void CleanupProjector(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    Data* data = static_cast<Data*>(node.typeData);
    if (data != nullptr && data->material != nullptr)
    {
        data->material->Release();
        // Clearing the pointer makes a second clean-up harmless to the reference count, and
        // DrawProjector returns early on it.
        data->material = nullptr;
    }
}

struct Registered
{
    // Not owned: the description is read again at each node build, so it must outlive its
    // registration.
    const ProjectorDescription* projector;
    int32_t key;
};
std::vector<Registered>& Projectors()
{
    static std::vector<Registered> list;
    return list;
}

bool AppendRegistered(RenderNodeQueue& queue, RenderNode& node, RenderNodeMemoryCursor& cursor, void* userData)
{
    const Registered& r = *static_cast<const Registered*>(userData);
    return BuildProjectorNode(r.key, *r.projector, queue, node, cursor);
}

void PublishSources()
{
    std::vector<ExtraRenderNodeSource> sources;
    // Each source carries the address of a list element. Adding or erasing can move the elements,
    // so the sources must be published again after every change to the list.
    for (Registered& r : Projectors())
        sources.push_back({ &AppendRegistered, &r });
    SetExtraRenderNodeSources(sources.data(), sources.size());
}
} // namespace

bool BuildProjectorNode(int32_t key, const ProjectorDescription& projector, RenderNodeQueue& queue, RenderNode& node,
    RenderNodeMemoryCursor& cursor)
{
    Material* material = projector.material;
    if (material == nullptr || material->GetShader() == nullptr)
        return false;
    const Camera* camera = GetCameraRegistry().GetCurrentCamera();
    // Layers wrap at 32, so layer 33 would test bit 1 of the mask.
    if (camera == nullptr || (camera->GetCullingMask() & (1u << (projector.layer & 31))) == 0)
        return false;
    Data data{};
    ComputeProjectorMatrices(projector.parameters, data.matrices);
    Plane planes[6];
    ExtractFrustumPlanes(data.matrices.viewProjection, planes);
    std::vector<uint32_t> touched;
    for (uint32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
    {
        const RenderNode& candidate = queue.GetNode(i);
        if ((projector.ignoreLayers & (1u << (candidate.layer & 31))) != 0)
            continue;
        bool inside = true;
        // One plane with the box behind it is enough to leave the renderer out. A large box near a
        // corner can lie outside yet be behind no single plane; it then counts as touched and
        // costs an extra draw.
        for (int k = 0; k < 6 && inside; ++k)
            inside = !AABBBehindPlane(candidate.worldAABB, planes[k]);
        if (inside)
            touched.push_back(i);
    }
    if (touched.empty())
        return false;
    const ShaderFX::RuntimeShader* runtime = material->GetShader()->GetRuntimeShader();
    // Without a usable runtime shader the count is 0, and the node is still made but draws
    // nothing.
    data.passCount = runtime != nullptr && !runtime->subShaders.empty() ? runtime->subShaders[0]->GetPassCount() : 0;
    // The size is rounded up to a multiple of 8 so the list does not upset the alignment of the
    // block after it, which holds pointers: three indices take 12 bytes and reserve 16.
    void* list = cursor.Allocate((touched.size() * sizeof(uint32_t) + 7) / 8 * 8);
    void* block = cursor.Allocate(sizeof(Data));
    if (list == nullptr || block == nullptr)
        return false;
    std::memcpy(list, touched.data(), touched.size() * sizeof(uint32_t));
    data.touched = static_cast<const uint32_t*>(list);
    data.touchedCount = uint32_t(touched.size());
    // The reference is taken after the last early return, so a failed build leaves none to
    // release.
    data.material = material->AcquireSharedMaterialData();
    std::memcpy(block, &data, sizeof(data));
    // Resetting first clears whatever the slot held, so the fields not set below have their
    // defaults.
    node = RenderNode();
    node.nodeKind = kRenderNodeExtraCallback;
    node.layer = uint32_t(key);
    node.drawCallback = &DrawProjector;
    node.cleanupCallback = &CleanupProjector;
    node.typeData = block;
    return true;
}

void AddProjector(const ProjectorDescription* projector, int32_t key)
{
    // Removing first keeps one entry per projector: adding it again replaces its key and moves it
    // to the end of the list.
    RemoveProjector(projector);
    Projectors().push_back({ projector, key });
    PublishSources();
}

void RemoveProjector(const ProjectorDescription* projector)
{
    std::vector<Registered>& list = Projectors();
    // A projector that was never added matches nothing, and the list stays as it was.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Registered& r) { return r.projector == projector; }), list.end());
    PublishSources();
}
