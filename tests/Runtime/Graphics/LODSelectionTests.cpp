/*
 * Checks which detail levels a manager selects for a camera, how they fade and how long per-camera
 * state lasts. A group's distance metric is compared with its level ends to give a bit mask of
 * visible levels and a fade value. Slot 0 of the results is reserved, so the first group added is
 * read at index 1. Results view storage that later calls for the same camera overwrite, and the
 * time passed in must advance by more than a millisecond for a new selection.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "Runtime/Graphics/LODSelection.h"

namespace
{
// Made-up addresses that serve only as keys for camera state. No object lives there, so the
// manager must not dereference them.
const Camera* const kCamera = reinterpret_cast<const Camera*>(uintptr_t(0x1000));
const Camera* const kOtherCamera = reinterpret_cast<const Camera*>(uintptr_t(0x2000));

// Three levels ending at 10, 20 and 30 view-size units, culled at 30.
LODSelectionRecord ThreeLevels(Vector3f at, uint32_t fadeParameter)
{
    LODSelectionRecord r;
    r.referencePoint = at;
    r.cullDistance = 30;
    r.lodCount = 3;
    for (int i = 0; i < 3; ++i)
    {
        r.endDistances[i] = 10.0f * (i + 1);
        r.fadeParameters[i] = fadeParameter;
    }
    return r;
}

LODCullingParameters Orthographic(float size)
{
    // The metric of an orthographic camera is 2 × size, wherever the group is.
    LODCullingParameters p;
    p.orthographic = true;
    p.orthographicSize = size;
    return p;
}

TEST(LODSelection, OnlyGroupZeroWritesItsFade)
{
    LODSelectionManager manager;
    // Filled with values the manager would not write by itself, so untouched entries can be
    // recognised.
    uint8_t masks[2] = {7, 7};
    float fades[2] = {5, 5};
    manager.UpdateGroups(LODCullingParameters(), 0.1f, masks, fades);
    EXPECT_EQ(0.f, fades[0]);
    EXPECT_EQ(7, masks[0]);
    EXPECT_EQ(5.f, fades[1]) << "past the group count";
}

TEST(LODSelection, PerspectiveMetricPicksTheLevel)
{
    LODSelectionManager manager;
    // m = 2 tan(30°) × 10 ≈ 11.547: past level 0's end, inside level 1.
    manager.AddGroup(ThreeLevels(Vector3f(0, 0, 10), 0));
    LODCullingParameters p;
    p.fieldOfView = 60;
    const auto results = manager.ComputeForCamera(p, kCamera, 0.f, 1.0);
    // The reserved slot and the one group make two.
    ASSERT_EQ(2, results.count);
    EXPECT_EQ(0b010, results.masks[1]);
    // The bias divides the metric: 11.547 / 2 is about 5.77, below level 0's end at 10.
    manager.SetLODBias(2.0f); // m ≈ 5.77
    // The return value is not needed, because the earlier results point at the masks this call
    // rewrites.
    manager.ComputeForCamera(p, kCamera, 0.f, 2.0);
    EXPECT_EQ(0b001, results.masks[1]);
}

struct SelectCase
{
    const char* name;
    float orthographicSize;
    uint32_t fadeParameter;
    int maximumLevel;
    uint8_t mask;
    float fade;
};

// The metric is twice the size. Size 4.5 gives 9, inside the two-unit band before level 0's end at
// 10, so levels 0 and 1 both show with fade (10 - 9) / 2 = 0.5. Size 3 gives 6, short of the
// band's start at 8. Size 7.5 gives 15, halfway through level 1, and the whole-level fade is (20 -
// 15) / 10 = 0.5. Size 16 gives 32, past the cull distance of 30.
const SelectCase kSelectCases[] = {
    {"band at level 0's end", 4.5f, std::bit_cast<uint32_t>(2.0f), 0, 0b011, 0.5f},
    {"before the band", 3.0f, std::bit_cast<uint32_t>(2.0f), 0, 0b001, 0.f},
    {"whole level", 7.5f, 0x80000000u, 0, 0b010, 0.5f},
    {"no fade", 7.5f, 0x12345678u, 0, 0b010, 0.f},
    {"culled", 16.f, 0, 0, 0, 0.f},
    {"maximum level skips the fine ones", 1.f, 0, 2, 0b100, 0.f},
    {"maximum level past the count", 1.f, 0, 9, 0, 0.f},
};

TEST(LODSelection, SelectionTable)
{
    for (const SelectCase& c : kSelectCases)
    {
        // A new manager per row, since camera state from one row at the same time would otherwise
        // answer the next.
        LODSelectionManager manager;
        manager.SetMaximumLODLevel(c.maximumLevel);
        manager.AddGroup(ThreeLevels(Vector3f(), c.fadeParameter));
        const auto results = manager.ComputeForCamera(Orthographic(c.orthographicSize), kCamera, 0.f, 1.0);
        EXPECT_EQ(c.mask, results.masks[1]) << c.name;
        EXPECT_NEAR(c.fade, results.fades[1], 1e-6f) << c.name;
    }
}

TEST(LODSelection, ForcedMaskWins)
{
    LODSelectionManager manager;
    LODSelectionRecord r = ThreeLevels(Vector3f(), 0);
    // Only the low eight bits count: 0x104 becomes 0x04. The metric of 2 would have chosen level
    // 0.
    r.forcedMask = 0x104;
    manager.AddGroup(r);
    EXPECT_EQ(0x04, manager.ComputeForCamera(Orthographic(1), kCamera, 0.f, 1.0).masks[1]);
}

TEST(LODSelection, TimedCrossFadeRunsOverItsDuration)
{
    LODSelectionManager manager;
    manager.AddGroup(ThreeLevels(Vector3f(), 0x80000003u));
    double now = 1.0;
    auto step = [&](float size) {
        // Moves far enough past the last call for a new selection; the fade itself advances by the
        // separate delta of 0.125.
        now += 0.1;
        return manager.ComputeForCamera(Orthographic(size), kCamera, 0.125f, now); // a quarter of the duration
    };
    // Kept for the whole test: each later step updates the values seen through it.
    auto r = step(1); // level 0 from nothing: no animation yet
    EXPECT_EQ(0b001, r.masks[1]);
    step(7.5f); // level 1 while level 0 showed: both, fading from 1
    EXPECT_EQ(0b011, r.masks[1]);
    EXPECT_EQ(1.f, r.fades[1]);
    step(7.5f);
    EXPECT_EQ(0.75f, r.fades[1]);
    // The fade goes from 0.75 to 0.5, 0.25 and 0, and then only the new level remains.
    for (int i = 0; i < 3; ++i)
        step(7.5f);
    EXPECT_EQ(0b010, r.masks[1]) << "the fade ran out";
    EXPECT_EQ(0.f, r.fades[1]);
    step(16.f); // beyond the cull distance with a timed last level: the last level's bit shifted out
    EXPECT_EQ(0b1000, r.masks[1]);
}

TEST(LODSelection, StatesWithinAMillisecondAndPruning)
{
    LODSelectionManager manager;
    manager.AddGroup(ThreeLevels(Vector3f(), 0));
    auto r = manager.ComputeForCamera(Orthographic(1), kCamera, 0.f, 1.0);
    EXPECT_EQ(0b001, r.masks[1]);
    // Half a millisecond later the stored selection is returned, although the metric of 15 would
    // now choose level 1.
    manager.ComputeForCamera(Orthographic(7.5f), kCamera, 0.f, 1.0005);
    EXPECT_EQ(0b001, r.masks[1]) << "asked twice within 1 ms";
    manager.ComputeForCamera(Orthographic(7.5f), kOtherCamera, 0.f, 1.2);
    EXPECT_EQ(2, manager.GetCameraStateCount());
    // The duration is 0.5. The first camera has been idle for about 0.6 and is dropped; the other,
    // last used at 1.2, has been idle for 0.4 and stays.
    manager.PruneCameraStates(1.6);
    EXPECT_EQ(1, manager.GetCameraStateCount()) << "idle over the cross-fade duration";
    manager.RemoveCamera(kOtherCamera);
    EXPECT_EQ(0, manager.GetCameraStateCount());
}

TEST(LODSelection, BuiltInManagerLivesBetweenStartAndShutdown)
{
    // Relies on no earlier test having left the global manager alive.
    EXPECT_EQ(nullptr, GetLODSelectionManager());
    CreateLODSelectionManager();
    std::vector<LODSelectionManager*> managers;
    GetLODSelectionManagersForCamera(kCamera, managers, false);
    ASSERT_EQ(1u, managers.size());
    EXPECT_EQ(GetLODSelectionManager(), managers[0]);
    EXPECT_NE(nullptr, managers[0]);
    DestroyLODSelectionManager();
    EXPECT_EQ(nullptr, GetLODSelectionManager());
}

struct FadeCase
{
    uint32_t renderer;
    uint8_t group;
    float fade, expected;
};

TEST(LODSelection, ComputeLODFadeTable)
{
    // With two adjacent levels in the group, the lower one gets the fade and the upper one its
    // complement: 0.3 and 0.7. Exact 0, 1 and 0.5 are nudged by 0.001. A renderer in both levels,
    // or a group of three, gets 0. With a single level, a positive fade is negated and a negative
    // one gives 0.
    const FadeCase cases[] = {
        {0b0010, 0b0110, 0.3f, 0.3f}, {0b0100, 0b0110, 0.3f, 0.7f},
        {0b0010, 0b0110, 0.0f, 0.001f}, {0b0100, 0b0110, 0.0f, 0.999f},
        {0b0010, 0b0110, 0.5f, 0.499f}, {0b0010, 0b0110, 0.7f, 0.7f},
        {0b0110, 0b0110, 0.3f, 0.f}, {0b0001, 0b0111, 0.3f, 0.f},
        {0b0001, 0b0001, 0.4f, -0.4f}, {0b0001, 0b0001, -0.4f, 0.f},
    };
    for (const FadeCase& c : cases)
        EXPECT_NEAR(c.expected, ComputeLODFade(c.renderer, c.group, c.fade), 1e-6f) << c.renderer << " " << int(c.group) << " " << c.fade;
}
} // namespace
