/*
 * Turns an animator's global pose into one matrix per bone of a mesh, as a job that consumes its
 * record. The pose is acquired, read for the bones and released; then the mesh reference is
 * dropped and the record destroyed. A missing pose does not cut this short: the output is filled
 * with identity and the cleanup still runs. The registered function pointer is only stored here
 * for others to fetch.
 */
#include "Runtime/Animation/Animator/BoneMatrices.h"

#include <cmath>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
BoneMatrixJobFunc s_BoneMatrixJob = nullptr;

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // An axis scaled to zero is returned unchanged, which avoids dividing by zero.
    return length > 1e-9f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}

// The inverse of the root's rotation and translation (its scale stays in the bones).
Matrix4x4f InverseRootTransform(const Matrix4x4f& root)
{
    const Vector3f x = Normalized(root.GetAxis(0)), y = Normalized(root.GetAxis(1)), z = Normalized(root.GetAxis(2));
    const Vector3f t = root.GetPosition();
    Matrix4x4f inverse;
    inverse.SetBasisTransposed(x, y, z);
    // The translation is rotated into the root's axes and negated: an unrotated root at (2, 0, 0)
    // gives -2, 0, 0.
    inverse[12] = -(x.x * t.x + x.y * t.y + x.z * t.z);
    inverse[13] = -(y.x * t.x + y.y * t.y + y.z * t.z);
    inverse[14] = -(z.x * t.x + z.y * t.y + z.z * t.z);
    return inverse;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out *= b;
    return out;
}
} // namespace

void SetBoneMatrixJobFunction(BoneMatrixJobFunc function)
{
    s_BoneMatrixJob = function;
}

BoneMatrixJobFunc GetBoneMatrixJobFunction()
{
    return s_BoneMatrixJob;
}

void ComputeAnimatorBoneMatrices(BoneMatrixJobRecord* record)
{
    if (record == nullptr)
        return;
    uint32_t nodeCount = 0;
    const Matrix4x4f* pose = record->animator ? record->animator->AcquireGlobalPose(nodeCount) : nullptr;
    if (pose == nullptr)
        LogError("no animated pose. thread failure.");
    const bool asIs = record->flag != 0;
    // A negative count becomes 0 here; cast directly, it would wrap to a huge bone count.
    const uint32_t boneCount = record->outputCount > 0 ? uint32_t(record->outputCount) : 0u;
    const std::vector<Matrix4x4f>* bindPoses = record->sharedMesh ? &record->sharedMesh->m_BindPose : nullptr;
    // Bind poses that do not cover every bone are not used at all.
    if (bindPoses != nullptr && bindPoses->size() < boneCount)
        bindPoses = nullptr;
    Matrix4x4f inverseRoot = Matrix4x4f::identity;
    if (pose != nullptr && !asIs && record->rootIndex < nodeCount)
        inverseRoot = InverseRootTransform(pose[record->rootIndex]);
    for (uint32_t i = 0; record->output != nullptr && i < boneCount; ++i)
    {
        // Without an index table the node equals nodeCount, so the range check below fails and the
        // bone gets identity.
        const uint32_t node = record->boneIndices ? record->boneIndices[i] : nodeCount;
        // A bone whose node the pose does not have would read past it.
        if (pose == nullptr || node >= nodeCount)
        {
            record->output[i] = Matrix4x4f::identity;
            continue;
        }
        if (asIs)
            record->output[i] = pose[node];
        else
        {
            // The bind pose is the rightmost factor, so it takes a vertex into bone space before
            // the pose and the inverse root apply.
            const Matrix4x4f posed = Multiply(inverseRoot, pose[node]);
            record->output[i] = bindPoses ? Multiply(posed, (*bindPoses)[i]) : posed;
        }
    }
    if (pose != nullptr)
        record->animator->ReleaseGlobalPose(pose);
    // Comes after the loop because bindPoses points into this mesh.
    if (record->sharedMesh != nullptr)
        record->sharedMesh->Release();
    // The record must come from kMemTempJobAlloc, and its caller may not touch it after this call.
    record->~BoneMatrixJobRecord();
    FreeMemory(record, kMemTempJobAlloc);
}
