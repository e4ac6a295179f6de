#pragma once

// Render nodes made by hand for the loops: shaders built from their parsed
// form, materials, and nodes whose callbacks record what the batcher drew.

#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace looptest
{
inline void RegisterShaderClasses()
{
    (void)&gShaderObjectClasses;
    (void)&gCameraClasses;
}

// Programs that every device takes: position and normal channels.
inline GpuProgram* AnyProgram(ShaderFX::SubProgram& sub)
{
    sub.deviceValue = 3;
    return new GpuProgram();
}

inline void Start()
{
    SetSubProgramDeviceFactory(&AnyProgram);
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
};

// A shader of one subshader; `queue` goes into the subshader's Queue tag.
inline Shader* MakeShader(const char* name, const char* queue, std::vector<PassSpec> passes,
    std::vector<std::pair<const char*, const char*>> subTags = {})
{
    Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    SerializedShader& parsed = s->GetRecord().m_ParsedForm;
    parsed.m_Name = name;
    SerializedSubShader sub;
    if (queue != nullptr)
        sub.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID(queue);
    for (const auto& t : subTags)
        sub.m_Tags.tags[GetShaderTagID(t.first)] = GetShaderTagID(t.second);
    for (const PassSpec& spec : passes)
    {
        SerializedPass p;
        p.m_State.m_Name = "P";
        p.m_ProgramMask = 0x6;
        for (int stage : { 1, 2 })
            p.m_Programs[stage].m_SubPrograms.resize(1);
        if (spec.lightMode != nullptr)
            p.m_Tags.tags[GetShaderTagID("LightMode")] = GetShaderTagID(spec.lightMode);
        sub.m_Passes.push_back(p);
    }
    parsed.m_SubShaders.push_back(sub);
    s->Awake(0);
    return s;
}

// Nodes of one scene; each node one material slot unless given more.
class Scene
{
public:
    Scene() : scene(new SharedRendererScene()) {}
    ~Scene()
    {
        for (SharedMaterialData* d : acquired)
            d->Release();
        scene->Release();
        for (Object* o : objects)
            Object::DestroySingle(o);
    }
    Material* MakeMaterial(Shader* shader, int customQueue = -1)
    {
        Material* m = Material::CreateMaterial(shader, 0);
        m->SetCustomRenderQueue(customQueue);
        objects.push_back(m);
        return m;
    }
    uint32_t AddNode(std::vector<Material*> materials, const Vector3f& centre, uint32_t batchWord = 0)
    {
        RenderNodeQueue& q = scene->queue;
        const uint32_t index = q.AppendNodeIndex();
        RenderNode& n = q.GetNode(index);
        n = RenderNode();
        n.worldMatrix.SetTranslate(centre);
        n.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        n.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        n.lightmapIndex = 0xFFFF;
        n.lightmapIndexDynamic = 0xFFFF;
        n.sortingGroup = 0xFFFFF000u;
        n.meshID = 7;
        auto slots = std::make_unique<RenderNodeMaterial[]>(materials.size());
        for (size_t i = 0; i < materials.size(); ++i)
        {
            SharedMaterialData* d = materials[i]->AcquireSharedMaterialData();
            acquired.push_back(d);
            slots[i] = RenderNodeMaterial{ d, materials[i]->GetCustomRenderQueue() };
        }
        n.materials = slots.get();
        n.materialCount = int32_t(materials.size());
        slotArrays.push_back(std::move(slots));
        n.drawCallback = &Draw;
        n.batchDrawCallback = &BatchDraw;
        n.batchFlags = kBatchNodeBatchable;
        n.batchWord = batchWord;
        return index;
    }
    void Finish() { scene->queue.SetNodeCounts(uint32_t(scene->queue.GetSize()), 0); }

    // What the callbacks saw: one entry per call, the node indices drawn.
    static std::vector<std::vector<uint32_t>>& Calls()
    {
        static std::vector<std::vector<uint32_t>> calls;
        return calls;
    }

    SharedRendererScene* scene;
    std::vector<Object*> objects;

private:
    static void Draw(const RenderNodeQueue&, uint32_t node, const void*, int) { Calls().push_back({ node }); }
    static void BatchDraw(const RenderNodeQueue&, const RenderNodeSubMeshPair* pairs, size_t count, const void*, uint32_t)
    {
        std::vector<uint32_t> nodes;
        for (size_t i = 0; i < count; ++i)
            nodes.push_back(pairs[i].nodeIndex);
        Calls().push_back(nodes);
    }
    std::vector<SharedMaterialData*> acquired;
    std::vector<std::unique_ptr<RenderNodeMaterial[]>> slotArrays;
};

// A recording device as the current one, and an empty call record.
class RecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Start();
        device = std::make_unique<RecordingGfxDevice>();
        SetGfxDevice(device.get());
        Scene::Calls().clear();
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    std::unique_ptr<RecordingGfxDevice> device;
};
} // namespace looptest
