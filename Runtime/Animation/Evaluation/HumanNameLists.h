#pragma once

// The human name lists the animation module builds when it starts: every
// muscle name (the body's, then each hand's finger muscles), every bone name
// (the body's, then each hand's phalanges), and the bone order that puts the
// upper chest last, with its inverse. They live from module start to shutdown.

#include <cstdint>
#include <string>
#include <vector>

namespace animation
{
struct HumanNameLists
{
    std::vector<std::string> muscleNames;      // 95
    std::vector<std::string> boneNames;        // 55
    std::vector<uint32_t> boneOrder;           // position -> bone
    std::vector<uint32_t> boneOrderInverse;    // bone -> position
    std::vector<std::string> orderedBoneNames; // the bone names in bone order
};

void InitHumanNameLists();
void ReleaseHumanNameLists();
// Null outside the module's lifetime.
const HumanNameLists* GetHumanNameLists();
} // namespace animation
