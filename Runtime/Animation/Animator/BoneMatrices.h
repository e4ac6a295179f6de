#pragma once

// Bone matrices for skinned meshes of animators without a transform
// hierarchy, straight from the animator's pose. A skinned mesh renderer fills
// a job record and runs the hook in its rendering job; the hook only reads
// the animator's pose.

#include <cstdint>

struct Matrix4x4f;
class ThreadSharedObject;

// What an animator lends the hook: its current skeleton pose as global
// matrices, one per avatar skeleton node.
class IAnimatorPoseSource
{
public:
    // Null when the animator has no pose (not evaluated yet, or being rebuilt).
    virtual const Matrix4x4f* AcquireGlobalPose(uint32_t& nodeCount) = 0;
    virtual void ReleaseGlobalPose(const Matrix4x4f* pose) = 0;
    virtual ~IAnimatorPoseSource() {}
};

// Allocated by the renderer under the temporary job label; the hook frees it.
struct SkinningJobRecord
{
    IAnimatorPoseSource* animator = nullptr;
    const int32_t* boneNodeIndices = nullptr; // the avatar skeleton node of each bone
    int32_t rootNodeIndex = 0;
    uint32_t boneCount = 0;
    const Matrix4x4f* bindPoses = nullptr;       // optional, one per bone
    ThreadSharedObject* bindPoseOwner = nullptr; // released once the bind poses are read
    bool poseIsRelativeToRoot = false;           // the pose already is in the root's space
    Matrix4x4f* output = nullptr;                // boneCount matrices
};

// Writes the bone matrices: inverse root × node pose × bind pose, or the node
// pose alone when the pose is relative already. Without a pose, or for a bone
// whose node is past the pose, identity matrices. Frees the record.
void ComputeAnimatorBoneMatrices(SkinningJobRecord* record);
