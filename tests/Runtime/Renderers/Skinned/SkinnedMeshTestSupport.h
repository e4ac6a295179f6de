#pragma once

// A skinned quad for the skinned renderer's tests: three rows of vertices
// from y -1 to 1 and x -1 to 1, the bottom two rows on bone 0 and the top row
// on bone 1, both bound where they start; every vertex red.

#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/Skinned/SkinnedMeshRenderer.h"

namespace skinnedtest
{
inline Mesh& MakeBentQuadMesh()
{
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The skin first: a skinned mesh keeps position, normal and tangent in a stream of their own.
    mesh.GetSkinForWriting().resize(6);
    const Vector3f positions[6] = { { -1, -1, 0 }, { 1, -1, 0 }, { -1, 0, 0 }, { 1, 0, 0 }, { -1, 1, 0 }, { 1, 1, 0 } };
    mesh.SetVertices(positions, 6);
    std::vector<uint8_t> red(6 * 4);
    for (size_t i = 0; i < 6; ++i)
        red[i * 4] = 255, red[i * 4 + 3] = 255;
    mesh.SetColors32(red.data(), 6);
    const uint32_t indices[12] = { 0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5 };
    mesh.SetIndices(indices, 12, 0, kPrimitiveTriangles, 0);
    std::vector<BoneInfluence>& skin = mesh.GetSkinForWriting();
    for (size_t i = 0; i < 6; ++i)
        skin[i] = BoneInfluence{ { 1, 0, 0, 0 }, { i >= 4 ? 1 : 0, 0, 0, 0 } };
    mesh.GetBindPoseForWriting().assign(2, Matrix4x4f().SetIdentity());
    mesh.SetBoneNameHashes({ 11, 12 });
    return mesh;
}

// The renderer of `mesh` on its own object with two bone objects at the origin.
struct SkinnedQuad
{
    explicit SkinnedQuad(Mesh& mesh)
    {
        go = &CreateGameObject("skinned", "Transform", "SkinnedMeshRenderer", nullptr);
        for (GameObject*& bone : bones)
            bone = &CreateGameObject("bone", "Transform", nullptr);
        renderer = go->QueryComponent<SkinnedMeshRenderer>();
        renderer->SetMesh(mesh.GetInstanceID());
        renderer->SetBones({ PPtr<Transform>(bones[0]->GetTransformPtr()), PPtr<Transform>(bones[1]->GetTransformPtr()) });
    }
    ~SkinnedQuad()
    {
        DestroyObjectChecked(go);
        for (GameObject* bone : bones)
            DestroyObjectChecked(bone);
    }
    SkinnedQuad(const SkinnedQuad&) = delete;
    SkinnedQuad& operator=(const SkinnedQuad&) = delete;

    GameObject* go = nullptr;
    GameObject* bones[2] = {};
    SkinnedMeshRenderer* renderer = nullptr;
};
} // namespace skinnedtest
