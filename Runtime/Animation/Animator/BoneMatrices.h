#pragma once

// Bone matrices for skinned meshes of animators without a transform
// hierarchy, straight from the animator's pose. A skinned mesh renderer fills
// a job record and runs the hook the animation module installs at start-up,
// in its rendering job; the hook only reads the animator's pose.

#include <cstdint>

struct Matrix4x4f;
class SharedMeshData;

// What an animator lends the hook: its current skeleton pose as world
// matrices, one per avatar skeleton node.
class IAnimatorPoseSource
{
public:
    // Null when the animator has no pose (not evaluated yet, or being rebuilt).
    virtual const Matrix4x4f* AcquireGlobalPose(uint32_t& nodeCount) = 0;
    virtual void ReleaseGlobalPose(const Matrix4x4f* pose) = 0;
    virtual ~IAnimatorPoseSource() {}
};

// Made by the renderer under the temporary job label; the hook frees it.
struct BoneMatrixJobRecord
{
    IAnimatorPoseSource* animator = nullptr;
    const uint16_t* boneIndices = nullptr; // the avatar skeleton node of each bone
    uint16_t rootIndex = 0;
    int32_t outputCount = 0;
    SharedMeshData* sharedMesh = nullptr; // held for its bind poses; released by the hook
    uint8_t flag = 0;                     // 1: the pose is wanted as it is, not relative to the root
    Matrix4x4f* output = nullptr;         // outputCount matrices
};

typedef void (*BoneMatrixJobFunc)(BoneMatrixJobRecord* record);
// Null while no animation module runs.
void SetBoneMatrixJobFunction(BoneMatrixJobFunc function);
BoneMatrixJobFunc GetBoneMatrixJobFunction();

// Writes the bone matrices: inverse root × node pose × bind pose (bind poses
// from the held mesh data), or the node pose alone with flag 1. Without a
// pose, or for a bone whose node is past the pose, identity matrices.
// Releases the mesh data and frees the record.
void ComputeAnimatorBoneMatrices(BoneMatrixJobRecord* record);
