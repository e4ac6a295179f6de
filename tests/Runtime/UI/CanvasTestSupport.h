#pragma once

// Canvas trees built from game objects for the canvas tests and benchmark.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

[[gnu::used]] static ModuleClassRegistrar* const kUITestRegistrars[] = { &gUIClasses, &gMeshClass, &gShaderObjectClasses, &gTextureClasses,
    &gCameraClasses };

template<class T>
T* ProduceObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A game object with a rect transform under `parent`; active once its root is activated.
inline GameObject& MakeUIObject(Transform* parent)
{
    GameObject& go = *ProduceObject<GameObject>();
    AddComponent(go, TypeOf<UI::RectTransform>());
    go.SetSelfActiveInternal(true);
    go.ClearCachedActive();
    if (parent)
        go.GetTransform().SetParent(parent);
    return go;
}

// A quad of `size` units with its lower-left corner at `origin`, UVs over the texture.
inline Mesh& MakeQuadMesh(float x, float y, float w, float h)
{
    Mesh& mesh = *ProduceObject<Mesh>();
    const Vector3f positions[4] = { { x, y, 0 }, { x, y + h, 0 }, { x + w, y + h, 0 }, { x + w, y, 0 } };
    const float uvs[8] = { 0, 0, 0, 1, 1, 1, 1, 0 };
    const uint16_t indices[6] = { 0, 1, 2, 2, 3, 0 };
    mesh.SetVertices(positions, 4);
    mesh.SetUVs(0, uvs, 2, 4);
    mesh.SetIndices(indices, 6, 0, 0, Mesh::kIndices16Bit);
    mesh.RecalculateBounds();
    return mesh;
}

// A renderer on a new object under `parent` drawing `mesh` with `material`.
inline UI::CanvasRenderer& AddRendererObject(Transform& parent, Mesh& mesh, Material* material, Texture* texture = nullptr)
{
    GameObject& go = MakeUIObject(&parent);
    UI::CanvasRenderer& r = *static_cast<UI::CanvasRenderer*>(AddComponent(go, TypeOf<UI::CanvasRenderer>()));
    r.SetMesh(&mesh);
    r.SetMaterialCount(1);
    r.SetMaterial(material, 0);
    r.SetTexture(texture);
    return r;
}

inline UI::Canvas& AddCanvas(GameObject& go, int mode)
{
    UI::Canvas& c = *static_cast<UI::Canvas*>(AddComponent(go, TypeOf<UI::Canvas>()));
    c.SetRenderMode(mode);
    return c;
}
