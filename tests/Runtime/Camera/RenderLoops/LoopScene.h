/*
 * Builds a render loop's input by hand and records what the loop draws from it. Start brings up
 * the object model, MakeShader and MakeCube make the assets, and a Scene turns materials and
 * positions into render nodes. Finish sets the node counts before a loop runs; the loop then calls
 * back into Draw or BatchDraw, which note the node indices in Calls() and draw through
 * DrawMeshNode. The nodes hold raw pointers into storage the Scene owns, so the Scene must outlive
 * the loop's use of them.
 */
#pragma once

// Render nodes made by hand for the loops (tests and benchmarks): shaders built from their parsed
// form, materials, and nodes whose callbacks record what the batcher drew.

#include <memory>
#include <vector>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/InstancedTestProgram.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace looptest
{
inline void RegisterShaderClasses()
{
    (void)&gShaderObjectClasses;
    (void)&gCameraClasses;
    (void)&gMeshClass;
    (void)&gRenderSettingsClass;
    (void)&gQualitySettingsClass;
}

// Programs that every device takes: position and normal channels.
inline GpuProgram* AnyProgram(ShaderFX::SubProgram& sub)
{
    sub.deviceValue = 3;
    return new GpuProgram();
}

// Each suite may call this: the flag makes later calls return at once, and it is set last, after
// the object model is up.
inline void Start()
{
    static bool started = false;
    if (started)
        return;
    RunStaticInitializers();
    InitializeShaderData();
    StartObjectModel(nullptr, &RegisterShaderClasses);
    started = true;
}

struct PassSpec
{
    const char* lightMode; // null: no tag (ALWAYS)
    std::pair<const char*, const char*> tag = { nullptr, nullptr }; // one more pass tag and its value
    bool instancingVariant = false;
};

// A shader of one subshader; `queue` goes into the subshader's Queue tag.
inline Shader* MakeShader(const char* name, const char* queue, std::vector<PassSpec> passes,
    std::vector<std::pair<const char*, const char*>> subTags = {})
{
    Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    SerializedShader& parsed = s->GetRecord().m_ParsedForm;
    parsed.m_Name = name;
    SerializedSubShader sub;
    // A null `queue` leaves the tag out altogether.
    if (queue != nullptr)
        sub.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID(queue);
    for (const auto& t : subTags)
        sub.m_Tags.tags[GetShaderTagID(t.first)] = GetShaderTagID(t.second);
    for (const PassSpec& spec : passes)
    {
        SerializedPass p;
        p.m_State.m_Name = "P";
        // Bits 1 and 2, for the two stages that get a subprogram below: (1 << 1) | (1 << 2) = 6.
        p.m_ProgramMask = 0x6;
        for (int stage : { 1, 2 })
            p.m_Programs[stage].m_SubPrograms.resize(1);
        if (spec.lightMode != nullptr)
            p.m_State.m_Tags.tags[GetShaderTagID("LightMode")] = GetShaderTagID(spec.lightMode);
        if (spec.tag.first != nullptr)
            p.m_State.m_Tags.tags[GetShaderTagID(spec.tag.first)] = GetShaderTagID(spec.tag.second);
        p.m_HasInstancingVariant = spec.instancingVariant;
        sub.m_Passes.push_back(p);
    }
    parsed.m_SubShaders.push_back(sub);
    // Comes last, once the parsed form is complete.
    s->Awake(0);
    return s;
}

// A unit cube around the origin, four vertices and one normal per face.
inline Mesh* MakeCube()
{
    Mesh* m = MakeObject<Mesh>();
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : { -1.0f, 1.0f })
        {
            Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            n[axis] = sign;
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            // With u and v the next two axes, u x v points along the positive axis. Swapping them
            // on the negative side turns it to the outward normal, so both faces wind the same way
            // seen from outside: for -x, u = z and v = y, and z x y = -x.
            if (sign < 0)
                std::swap(u, v);
            const uint32_t base = uint32_t(positions.size());
            for (int c = 0; c < 4; ++c)
            {
                // Walks the corners around the face: (-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5,
                // 0.5). The two triangles below rely on this order to split the face along corners
                // 0 and 2.
                const float a = (c == 1 || c == 2) ? 0.5f : -0.5f, b = c >= 2 ? 0.5f : -0.5f;
                positions.push_back(n * 0.5f + u * a + v * b);
                normals.push_back(n);
            }
            for (uint32_t i : { 0u, 1u, 2u, 0u, 2u, 3u })
                indices.push_back(base + i);
        }
    m->SetVertices(positions.data(), uint32_t(positions.size()));
    m->SetNormals(normals.data(), uint32_t(normals.size()));
    m->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
    return m;
}

// AddNode stores this as the `prepare` callback of a node's MeshDrawData, and DrawMeshNode calls
// it. On false the range has not been filled in, so the caller must not draw.
inline bool PrepareMeshNode(const RenderNode& node, int subMesh, uint32_t channels, MeshDrawBuffers& out)
{
    Mesh* mesh = static_cast<Mesh*>(const_cast<void*>(node.GetMeshDrawData()->mesh));
    if (!mesh->GetMeshBuffers(out, channels, nullptr))
        return false;
    out.range = mesh->GetSubMeshDrawRange(uint32_t(subMesh), true);
    out.range.instanceCount = 1;
    return true;
}

// Draws a node's mesh with the applied pass's channels.
inline void DrawMeshNode(const RenderNodeQueue& queue, uint32_t index, const void* pass)
{
    const RenderNode& node = queue.GetNode(index);
    // AddNode sets typeData just for nodes given a mesh; without one the call is still recorded
    // but nothing is drawn.
    if (node.typeData == nullptr)
        return;
    // The pass pointer is read as the address of a 32-bit channel mask.
    const uint32_t channels = uint32_t(*static_cast<const int32_t*>(pass));
    MeshDrawBuffers buffers;
    if (!node.GetMeshDrawData()->prepare(node, node.firstSubMesh, channels, buffers))
        return;
    GfxDevice& device = *GetGfxDevice();
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &buffers.range, 1, buffers.declaration, channels);
}

// Nodes of one scene; each node one material slot unless given more.
class Scene
{
public:
    Scene() : scene(new SharedRendererScene()) {}
    ~Scene()
    {
        // The nodes hold the material references; the queue drops them.
        scene->Release();
        for (Object* o : objects)
            Object::DestroySingle(o);
    }
    // A fresh scene in place of this one: the old one goes with `o`.
    Scene& operator=(Scene&& o) noexcept
    {
        // The swap leaves this scene's old contents in `o`, whose destructor releases them. The
        // slot arrays and mesh data must move along, because the nodes point into them.
        std::swap(scene, o.scene);
        objects.swap(o.objects);
        slotArrays.swap(o.slotArrays);
        meshData.swap(o.meshData);
        return *this;
    }
    Material* MakeMaterial(Shader* shader, int customQueue = -1)
    {
        Material* m = Material::CreateMaterial(shader, 0);
        m->SetCustomRenderQueue(customQueue);
        objects.push_back(m);
        return m;
    }
    uint32_t AddNode(std::vector<Material*> materials, const Vector3f& centre, uint32_t batchWord = 0, Mesh* mesh = nullptr,
        float scale = 1.0f)
    {
        RenderNodeQueue& q = scene->queue;
        const uint32_t index = q.AppendNodeIndex();
        RenderNode& n = q.GetNode(index);
        n = RenderNode();
        n.worldMatrix.SetTranslate(centre);
        n.worldMatrix.Scale(Vector3f(scale, scale, scale));
        // The box takes half extents: a scale of 0.5 gives 0.25 each way, which fits a unit cube
        // under the matrix above.
        n.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f) * scale);
        n.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        n.lightmapIndex = 0xFFFF;
        n.lightmapIndexDynamic = 0xFFFF;
        n.sortingGroup = 0xFFFFF000u;
        n.meshID = 7;
        auto slots = std::make_unique<RenderNodeMaterial[]>(materials.size());
        for (size_t i = 0; i < materials.size(); ++i)
        {
            SharedMaterialData* d = materials[i]->AcquireSharedMaterialData();
            // The queue number is read here, so a custom queue set on the material later does not
            // reach this node.
            slots[i] = RenderNodeMaterial{ d, materials[i]->GetCustomRenderQueue() };
        }
        n.materials = slots.get();
        n.materialCount = int32_t(materials.size());
        // Moving the unique_ptr leaves the array where it is, so n.materials stays valid while
        // slotArrays grows.
        slotArrays.push_back(std::move(slots));
        n.drawCallback = &Draw;
        n.batchDrawCallback = &BatchDraw;
        n.batchFlags = kBatchNodeBatchable;
        n.batchWord = batchWord;
        if (mesh != nullptr)
        {
            meshData.push_back(std::make_unique<MeshDrawData>(MeshDrawData{ &PrepareMeshNode, mesh, nullptr }));
            n.typeData = meshData.back().get();
        }
        return index;
    }
    // Call after the last AddNode and before the loop runs: the count is taken from the queue's
    // size at this moment.
    void Finish() { scene->queue.SetNodeCounts(uint32_t(scene->queue.GetSize()), 0); }

    // What the callbacks saw: one entry per call, the node indices drawn.
    static std::vector<std::vector<uint32_t>>& Calls()
    {
        // One list for the whole program, shared by all scenes; it grows until a test clears it.
        static std::vector<std::vector<uint32_t>> calls;
        return calls;
    }

    SharedRendererScene* scene;
    std::vector<Object*> objects;

private:
    static void Draw(const RenderNodeQueue& queue, uint32_t node, const void* pass, int)
    {
        Calls().push_back({ node });
        DrawMeshNode(queue, node, pass);
    }
    static void BatchDraw(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* pairs, size_t count, const void* pass, uint32_t)
    {
        // A batch of nodes 3, 4 and 5 makes up to three draws but one entry, { 3, 4, 5 }, so the
        // size of an entry shows what was batched.
        std::vector<uint32_t> nodes;
        for (size_t i = 0; i < count; ++i)
        {
            nodes.push_back(pairs[i].nodeIndex);
            DrawMeshNode(queue, pairs[i].nodeIndex, pass);
        }
        Calls().push_back(nodes);
    }
    // Members go after the destructor's body, so these outlast the scene's release there.
    std::vector<std::unique_ptr<RenderNodeMaterial[]>> slotArrays;
    std::vector<std::unique_ptr<MeshDrawData>> meshData;
};
} // namespace looptest
