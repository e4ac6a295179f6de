/*
 * Hands out a mesh's skin at four, two or one bone per vertex, building the narrower forms from
 * the full one on demand and keeping them in the shared mesh data, and checks that bone names and
 * bind poses agree in number.
 */
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

const void* Mesh::GetBoneWeights(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedMeshData;
    const std::vector<BoneInfluence>& skin = data.m_Skin;
    if (skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
        case 4:
            return skin.data();
        case 2:
            // Size is the only sign that the kept form is out of date, so code that changes
            // weights in place has to empty it first.
            if (data.m_CachedSkin2.size() != skin.size())
            {
                data.m_CachedSkin2.resize(skin.size());
                for (size_t i = 0; i < skin.size(); ++i)
                {
                    const BoneInfluence& in = skin[i];
                    BoneInfluence2& out = data.m_CachedSkin2[i];
                    const float sum = in.weight[0] + in.weight[1];
                    // Two zero weights would divide by zero: the first bone takes it all.
                    const bool usable = sum > 0.0f && std::isfinite(sum);
                    // Dividing by the sum makes the two remaining weights add up to one: 0.6 and
                    // 0.2 become 0.75 and 0.25.
                    out.weight[0] = usable ? in.weight[0] / sum : 1.0f;
                    out.weight[1] = usable ? in.weight[1] / sum : 0.0f;
                    out.boneIndex[0] = in.boneIndex[0];
                    out.boneIndex[1] = in.boneIndex[1];
                }
            }
            return data.m_CachedSkin2.data();
        case 1:
            if (data.m_CachedSkin1.size() != skin.size())
            {
                data.m_CachedSkin1.resize(skin.size());
                // The first bone listed is taken without comparing weights.
                for (size_t i = 0; i < skin.size(); ++i)
                    data.m_CachedSkin1[i] = skin[i].boneIndex[0];
            }
            return data.m_CachedSkin1.data();
        default:
            return nullptr;
    }
}

bool Mesh::BonesMatchBindposes() const
{
    if (m_BoneNameHashes.size() == m_SharedMeshData->m_BindPose.size())
        return true;
    DebugLogMessage("Bones do not match bindpose.", 0, "", 0, kLogModeError, GetInstanceID());
    return false;
}
