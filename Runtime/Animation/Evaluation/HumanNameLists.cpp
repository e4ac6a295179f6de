/*
 * Builds the muscle and bone name lists once and hands out a shared pointer to them. Init fills
 * the names first, because the ordered names and the inverse are derived from them; Release frees
 * the lists, and pointers obtained earlier then dangle.
 */
#include "Runtime/Animation/Evaluation/HumanNameLists.h"

#include "Runtime/Animation/Evaluation/HumanConstant.h"

namespace animation
{
namespace
{
HumanNameLists* s_Lists = nullptr;

constexpr uint32_t kHandBoneCount = kFingerCount * kPhalangeCount;
// Four muscles per finger: hand muscle 6 is finger 1, muscle 2.
constexpr uint32_t kFingerMusclesPerFinger = kHandMuscleCount / kFingerCount;
static_assert(kBodyMuscleCount + 2 * kHandMuscleCount == 95, "every muscle is named");
static_assert(kHumanBoneCount + 2 * kHandBoneCount == 55, "every bone is named");

std::string Side(uint32_t hand) { return hand == 0 ? "Left " : "Right "; }
} // namespace

void InitHumanNameLists()
{
    // A second call keeps the existing lists, so pointers already handed out stay valid.
    if (s_Lists != nullptr)
        return;
    s_Lists = new HumanNameLists();
    HumanNameLists& lists = *s_Lists;
    for (uint32_t m = 0; m < kBodyMuscleCount; ++m)
        lists.muscleNames.push_back(HumanMuscleName(m));
    for (uint32_t hand = 0; hand < 2; ++hand)
        for (uint32_t m = 0; m < kHandMuscleCount; ++m)
            lists.muscleNames.push_back(Side(hand) + HumanFingerName(m / kFingerMusclesPerFinger) + " " +
                                        HumanFingerMuscleName(m % kFingerMusclesPerFinger));
    for (uint32_t b = 0; b < uint32_t(kHumanBoneCount); ++b)
        lists.boneNames.push_back(HumanBoneName(b));
    for (uint32_t hand = 0; hand < 2; ++hand)
        for (uint32_t b = 0; b < kHandBoneCount; ++b)
            lists.boneNames.push_back(Side(hand) + HumanFingerName(b / kPhalangeCount) + " " + HumanPhalangeName(b % kPhalangeCount));
    // The upper chest came last to the skeleton: it stays last in the order.
    const uint32_t count = uint32_t(lists.boneNames.size());
    for (uint32_t b = 0; b < count; ++b)
        if (b != uint32_t(kUpperChest))
            lists.boneOrder.push_back(b);
    // The upper chest is bone 9, so the neck, bone 10, moves to position 9 and the upper chest to
    // position 54.
    lists.boneOrder.push_back(uint32_t(kUpperChest));
    lists.boneOrderInverse.resize(count);
    for (uint32_t position = 0; position < count; ++position)
    {
        lists.boneOrderInverse[lists.boneOrder[position]] = position;
        lists.orderedBoneNames.push_back(lists.boneNames[lists.boneOrder[position]]);
    }
}

void ReleaseHumanNameLists()
{
    delete s_Lists;
    // The null lets a later Init build the lists again.
    s_Lists = nullptr;
}

const HumanNameLists* GetHumanNameLists() { return s_Lists; }
} // namespace animation
