#pragma once

#include <initializer_list>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

[[gnu::used]] static ModuleClassRegistrar* const kRendererRegistrar = &gRendererClasses;

// A renderer of the given class on an active game object with a transform.
template<class R>
struct RendererOnObject
{
    RendererOnObject()
    {
        StartObjectModel();
        go = Make<GameObject>();
        transform = Make<Transform>();
        renderer = Make<R>();
        go->AppendComponent(*transform);
        go->AppendComponent(*renderer);
        go->SetSelfActiveInternal(true);
        go->ClearCachedActive();
    }
    ~RendererOnObject()
    {
        Object::DestroySingle(renderer);
        Object::DestroySingle(transform);
        Object::DestroySingle(go);
    }
    template<class T>
    static T* Make()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    GameObject* go;
    Transform* transform;
    R* renderer;
};

// Builds the nodes of `renderers`, all visible, as a camera's build does.
inline void BuildNodesOf(RenderNodeQueue& queue, std::initializer_list<BaseRenderer*> renderers)
{
    std::vector<RendererSceneEntry> entries(renderers.size());
    std::vector<int32_t> indices(renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        entries[i].renderer = renderers.begin()[i];
        indices[i] = int32_t(i);
    }
    RenderNodeBuildInput input;
    input.sources[0] = entries.data();
    input.lists[0] = VisibleRendererList{ indices.data(), int32_t(indices.size()) };
    BuildRenderNodes(queue, input, 0);
}

// One node made by the renderer itself in a fresh queue: its index, or -1.
struct SingleRenderNode
{
    explicit SingleRenderNode(Renderer& renderer)
    {
        cursor = queue.MakeCursor();
        const uint32_t at = queue.AppendNodeIndex();
        queue.GetNode(at) = RenderNode(); // what the queue cleans up when no node was made
        RenderNodeBuildItem item{ &renderer, 0, at, &cursor };
        index = renderer.AddAsRenderNode(queue, item);
    }
    ~SingleRenderNode() { queue.Cleanup(); }
    const RenderNode& Node() const { return queue.GetNode(size_t(index)); }
    RenderNodeQueue queue;
    RenderNodeMemoryCursor cursor;
    int32_t index;
};
