// The avatar lines of player data descriptions: a humanoid rig given bone by
// bone as it stands, each bone a transform named as the bone under its parent
// ("root" for the animator's own transform). The avatar's skeleton is the
// rig's, its node IDs the bones' paths below the animator; its human maps the
// bones, with axes along each bone towards its first child and every local
// rotation of the standing pose the identity, so that zero muscles stand it
// as given.
#include "tools/mkplayerdata/AvatarExtras.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <sstream>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/BlobSerializer.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
using namespace animation;

struct DescribedBone
{
    int32_t bone;
    int32_t parent; // index into the list, -1 for the root
    std::string path;
    Vector3f position;
};

std::map<int32_t, std::vector<DescribedBone>>& Avatars()
{
    static std::map<int32_t, std::vector<DescribedBone>> avatars;
    return avatars;
}

bool Fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

int32_t BoneNamed(const std::string& name)
{
    for (uint32_t b = 0; b < kHumanBoneCount; ++b)
        if (name == HumanBoneName(b))
            return int32_t(b);
    return -1;
}

// The rotation whose x axis is `x` and whose y axis lies towards `yHint`.
float4 FrameRotation(const Vector3f& x, const Vector3f& yHint)
{
    const Vector3f z = Normalize(Cross(x, yHint));
    Quaternionf q;
    LookRotationToQuaternion(z, Cross(z, x), q);
    return float4{ q.x, q.y, q.z, q.w };
}

template<class T>
T* NewArray(roduziz::memory::Allocator& a, uint32_t count)
{
    T* items = static_cast<T*>(a.Allocate(sizeof(T) * count, 16));
    for (uint32_t i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

// The avatar's constant from its bones, made in the avatar's allocator.
bool Rebuild(Avatar& avatar, const std::vector<DescribedBone>& bones, std::string& error)
{
    roduziz::memory::ChainedAllocator& a = avatar.GetBlobAllocator();
    a.Reset();
    const uint32_t count = uint32_t(bones.size()) + 1;
    auto* skeleton = new (a.Allocate(sizeof(Skeleton), 16)) Skeleton();
    SkeletonNode* nodes = NewArray<SkeletonNode>(a, count);
    uint32_t* ids = NewArray<uint32_t>(a, count);
    SkeletonAxes* axes = NewArray<SkeletonAxes>(a, count);
    skeleton->m_Count = count;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    skeleton->m_AxesArray.Set(axes);
    skeleton->m_AxesCount = 0;
    SkeletonPose* pose = SkeletonPose::Create(skeleton, a);
    auto* human = new (a.Allocate(sizeof(HumanConstant), 16)) HumanConstant();
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    std::fill(std::begin(human->m_HumanBoneIndex), std::end(human->m_HumanBoneIndex), -1);
    std::fill(std::begin(human->m_HumanBoneMass), std::end(human->m_HumanBoneMass), 0.0f);

    nodes[0] = { -1, -1 };
    ids[0] = CRC32::OfString("");
    std::vector<Vector3f> position(count, Vector3f(0, 0, 0));
    for (uint32_t i = 1; i < count; ++i)
    {
        const DescribedBone& b = bones[i - 1];
        nodes[i] = { b.parent + 1, -1 };
        ids[i] = CRC32::OfString(b.path.c_str());
        position[i] = b.position;
        human->m_HumanBoneIndex[b.bone] = int32_t(i);
        human->m_HumanBoneMass[b.bone] = b.bone == kHips ? 0.15f : 0.04f;
    }
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t bone = bones[i - 1].bone;
        const Vector3f p = position[i], from = position[size_t(nodes[i].parentIndex)];
        int32_t child = -1;
        for (uint32_t j = i + 1; j < count && child < 0; ++j)
            if (nodes[j].parentIndex == int32_t(i))
                child = int32_t(j);
        Vector3f direction = child >= 0 ? position[size_t(child)] - p : p - from;
        // A bone with no bone below it has no known length: a foot's goal is its ankle.
        float length = child >= 0 ? Magnitude(direction) : 0.0f;
        // A hand continues its forearm; the head looks along -y of its axes, the eyes along +x.
        if (bone == kLeftHand || bone == kRightHand)
            direction = p - from;
        Vector3f yHint(0, 0, -1);
        if (bone == kHead)
            direction = Vector3f(0, 1, 0);
        else if (bone == kLeftEye || bone == kRightEye)
            direction = Vector3f(0, 0, 1), yHint = Vector3f(0, 1, 0);
        if (Magnitude(direction) < 1e-6f)
            return Fail(error, std::string("bone '") + HumanBoneName(uint32_t(bone)) + "' stands where its parent does");
        direction = Normalize(direction);
        if (std::fabs(direction.z) > 0.9f && bone != kLeftEye && bone != kRightEye)
            yHint = Vector3f(0, 1, 0);
        const float4 frame = FrameRotation(direction, yHint);
        axes[skeleton->m_AxesCount] = { frame, frame, float4{ 1, 1, 1, 1 }, float4{ -1, -1, -1, 0 }, float4{ 1, 1, 1, 0 }, length, 1 };
        nodes[i].axesIndex = int32_t(skeleton->m_AxesCount++);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3f from = nodes[i].parentIndex >= 0 ? position[size_t(nodes[i].parentIndex)] : Vector3f(0, 0, 0);
        const Vector3f t = position[i] - from;
        pose->m_X[i] = { float4{ t.x, t.y, t.z, 0 }, float4{ 0, 0, 0, 1 }, float4{ 1, 1, 1, 1 } };
    }
    auto* constant = new (a.Allocate(sizeof(AvatarConstant), 16)) AvatarConstant();
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(pose);
    constant->m_DefaultPose.Set(pose);
    constant->m_Human.Set(human);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget, false);
    writer.Transfer(*constant);
    avatar.SetStoredConstant(constant, uint32_t(blob.size()));
    return true;
}

bool BoneLine(Object& object, const std::string& value, std::string& error)
{
    const char* usage = "bone takes a human bone's name, its parent's (or root) and its position: bone NAME PARENT X Y Z";
    std::istringstream in(value);
    std::string name, parent;
    float x = 0, y = 0, z = 0;
    if (!(in >> name >> parent >> x >> y >> z) || !(in >> std::ws).eof())
        return Fail(error, usage);
    const int32_t bone = BoneNamed(name);
    if (bone < 0)
        return Fail(error, "no human bone is named '" + name + "'");
    std::vector<DescribedBone>& bones = Avatars()[object.GetInstanceID()];
    DescribedBone described{ bone, -1, name, Vector3f(x, y, z) };
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (bones[i].bone == bone)
            return Fail(error, "bone '" + name + "' is given twice");
        if (parent == HumanBoneName(uint32_t(bones[i].bone)))
            described.parent = int32_t(i);
    }
    if (described.parent < 0 && parent != "root")
        return Fail(error, "bone '" + name + "' hangs from '" + parent + "', which is no bone given before it");
    if (described.parent >= 0)
        described.path = bones[size_t(described.parent)].path + "/" + name;
    bones.push_back(described);
    if (bones.front().bone != kHips)
        return Fail(error, "the first bone is the hips");
    return Rebuild(static_cast<Avatar&>(object), bones, error);
}
} // namespace

void RegisterPlayerDataAvatarExtras()
{
    RegisterPlayerDataExtra("Avatar", "bone", &BoneLine);
}
