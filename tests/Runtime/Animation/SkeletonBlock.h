#pragma once

// A skeleton of up to four nodes with its arrays and one axes record in one
// block, as stored data lays them out, for the animation tests.

#include <cstring>
#include <initializer_list>

#include "Runtime/Animation/SkeletonPose.h"

namespace animationtest
{
using animation::Skeleton;
using animation::SkeletonAxes;
using animation::SkeletonNode;

struct SkeletonBlock
{
    Skeleton skeleton;
    SkeletonNode nodes[4];
    uint32_t ids[4];
    SkeletonAxes axes[1];

    SkeletonBlock(uint32_t count, std::initializer_list<int32_t> parents, std::initializer_list<uint32_t> nodeIDs)
    {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        skeleton.m_Count = count;
        int i = 0;
        for (int32_t p : parents)
            nodes[i++] = {p, -1};
        i = 0;
        for (uint32_t id : nodeIDs)
            ids[i++] = id;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
        skeleton.m_AxesCount = 1;
        skeleton.m_AxesArray.Set(axes);
        axes[0] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 0}, {-2, -2, -2, 0}, {2, 2, 2, 0}, 1, 1};
    }
};
} // namespace animationtest
