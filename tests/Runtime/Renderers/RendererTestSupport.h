#pragma once

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/Transform.h"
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
