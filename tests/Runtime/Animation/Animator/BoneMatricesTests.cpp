/*
 * Feeds hand-made poses to ComputeAnimatorBoneMatrices and compares the matrices it writes with
 * values worked out by hand. A PoseSource lends its vector as the pose and counts how often it is
 * given back. Record wraps that source, the bone indices and an output vector in a job record,
 * which the hook consumes. The record holds bare pointers into the two vectors, so they must stay
 * alive and unresized until the call returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Animator/BoneMatrices.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// An animator's pose, lent to the hook; counts its releases.
class PoseSource : public IAnimatorPoseSource
{
public:
    const Matrix4x4f* AcquireGlobalPose(uint32_t& count) override
    {
        // An empty pose reports a count of zero together with a null pointer, which is how a test
        // says that there is no pose to lend.
        count = uint32_t(pose.size());
        return pose.empty() ? nullptr : pose.data();
    }
    void ReleaseGlobalPose(const Matrix4x4f*) override { ++releases; }

    std::vector<Matrix4x4f> pose;
    int releases = 0;
};

Matrix4x4f TR(const Vector3f& t, const Quaternionf& q = Quaternionf())
{
    Matrix4x4f m;
    m.SetTR(t, q);
    return m;
}

// A record as a renderer makes it: under the temporary job label, freed by the hook.
BoneMatrixJobRecord* Record(PoseSource& source, const std::vector<uint16_t>& bones, std::vector<Matrix4x4f>& out)
{
    BoneMatrixJobRecord* record =
        new (AllocateMemory(sizeof(BoneMatrixJobRecord), alignof(BoneMatrixJobRecord), kMemTempJobAlloc)) BoneMatrixJobRecord();
    record->animator = &source;
    record->boneIndices = bones.data();
    record->outputCount = int32_t(bones.size());
    // The outputs start at translation (9, 9, 9), which matches no expected result, so a slot the
    // hook leaves unwritten fails the comparison.
    out.assign(bones.size(), TR(Vector3f(9, 9, 9)));
    record->output = out.data();
    return record;
}

void ExpectMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
{
    EXPECT_TRUE(expected.CompareApproximately(actual, 1e-5f)) << what;
}

TEST(BoneMatrices, WithoutAPoseTheBonesAreIdentity)
{
    GetMemoryManager().InitializeIfNeeded();
    PoseSource source;
    std::vector<uint16_t> bones = { 0, 1 };
    std::vector<Matrix4x4f> out;
    ConsoleCapture console;
    ComputeAnimatorBoneMatrices(Record(source, bones, out));
    EXPECT_EQ(1u, console.Count("no animated pose. thread failure."));
    for (const Matrix4x4f& m : out)
        ExpectMatrix(Matrix4x4f::identity, m, "identity");
    EXPECT_EQ(0, source.releases) << "no pose was lent";
}

TEST(BoneMatrices, BonesAreRelativeToTheRootUnlessThePoseAlreadyIs)
{
    GetMemoryManager().InitializeIfNeeded();
    const Quaternionf turn = EulerToQuaternion(Vector3f(0, 1.5707964f, 0), 4);
    PoseSource source;
    source.pose = { TR(Vector3f(1, 0, 0), turn), TR(Vector3f(1, 2, 0), turn), TR(Vector3f(1, 0, 5)) };
    std::vector<uint16_t> bones = { 1, 2, 7 }; // the last one past the pose
    std::vector<Matrix4x4f> out;

    BoneMatrixJobRecord* relative = Record(source, bones, out);
    // With flag set to 1 the pose is taken as already relative, so no root is divided out.
    relative->flag = 1;
    ComputeAnimatorBoneMatrices(relative);
    ExpectMatrix(source.pose[1], out[0], "the node's pose");
    ExpectMatrix(source.pose[2], out[1], "the node's pose");
    ExpectMatrix(Matrix4x4f::identity, out[2], "a node past the pose");
    EXPECT_EQ(1, source.releases);

    // Against the root (node 0): the inverse of its rotation and translation first.
    BoneMatrixJobRecord* rooted = Record(source, bones, out);
    rooted->rootIndex = 0;
    ComputeAnimatorBoneMatrices(rooted);
    // Root and bone 1 share the same turn, so it cancels; the offset (1, 2, 0) - (1, 0, 0) = (0,
    // 2, 0) lies on the turn's axis and stays as it is.
    ExpectMatrix(TR(Vector3f(0, 2, 0)), out[0], "bone 1 in the root's space");
    Matrix4x4f inverseRoot;
    ASSERT_TRUE(InvertMatrix4x4Full(source.pose[0], inverseRoot));
    Matrix4x4f expected = inverseRoot;
    expected *= source.pose[2];
    ExpectMatrix(expected, out[1], "bone 2 turned back by the root's quarter turn");
    // Bone 2 lies 5 along z from the root, and a quarter turn about y moves that onto x; the sign
    // depends on the turn's direction, so the size is checked.
    EXPECT_NEAR(5.f, std::fabs(out[1].GetPosition().x), 1e-5f);
    ExpectMatrix(Matrix4x4f::identity, out[2], "a node past the pose");

    // With the mesh's bind poses: pose × bind pose; the hook lets go of the mesh data.
    SharedMeshData* mesh = new SharedMeshData(kMemDefault);
    // Bind poses go by output slot, not by node: slot 0 holds bone 1, so its (0, 2, 0) meets (0,
    // -2, 0) and leaves identity.
    mesh->m_BindPose = { TR(Vector3f(0, -2, 0)), Matrix4x4f::identity, Matrix4x4f::identity };
    mesh->AddRef();
    BoneMatrixJobRecord* bound = Record(source, bones, out);
    bound->sharedMesh = mesh;
    ComputeAnimatorBoneMatrices(bound);
    ExpectMatrix(Matrix4x4f::identity, out[0], "the bind pose undoes the bone's offset");
    EXPECT_EQ(3, source.releases);
    EXPECT_EQ(1, mesh->RefCount()) << "the job's reference is released";
    mesh->Release();
}
} // namespace
