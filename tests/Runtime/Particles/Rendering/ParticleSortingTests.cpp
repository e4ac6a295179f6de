// Draw orders: padding to groups of four, particles at or behind the camera
// last, the two age orders, and the sort itself against a plain sort of the
// same key bits on every path (insertion, partition, heap).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Rendering/ParticleSorting.h"

namespace
{
namespace sorting_tests
{
    // Particles on the view axis (z) at the given depths, all at the given age.
    void Place(ParticleStorage& s, const std::vector<float>& z, float age = 50.0f)
    {
        ASSERT_TRUE(s.Resize(z.size()));
        for (size_t i = 0; i < z.size(); ++i)
        {
            s.position[0][i] = s.position[1][i] = 0.0f;
            s.position[2][i] = z[i];
            s.agePercent[i] = age;
        }
    }

    uint32_t KeyBits(const ParticleSortKey& k)
    {
        uint32_t b;
        std::memcpy(&b, &k.key, 4);
        return b;
    }

    // A view looking down −z from the origin: depth is −z in front.
    Matrix4x4f LookDownMinusZ()
    {
        Matrix4x4f m = Matrix4x4f::identity;
        return m;
    }
}
}

using namespace sorting_tests;

TEST(ParticleSorting, ListIsPaddedToGroupsOfFour)
{
    for (size_t n : { 5, 4 })
    {
        ParticleStorage s;
        std::vector<float> z;
        for (size_t i = 0; i < n; ++i)
            z.push_back(-1.0f - float(i));
        Place(s, z);
        std::vector<ParticleSortKey> order(8, ParticleSortKey{ 99, 0.0f });
        ASSERT_TRUE(SortParticles(LookDownMinusZ(), LookDownMinusZ(), s, kParticleSortByDistance, order.data()));
        const size_t padded = (n + 3) / 4 * 4;
        for (size_t i = n; i < padded; ++i)
            EXPECT_EQ(order[i].index, order[n - 1].index) << i;
        EXPECT_EQ(order[padded == 8 ? 7 : 4].index, padded == 8 ? order[4].index : 99u);
    }
}

TEST(ParticleSorting, FarthestFirstAndThoseAtOrBehindTheCameraLast)
{
    ParticleStorage s;
    // The view axis row of the identity is +z: "in front" is negative z.
    Place(s, { -2.0f, 0.0f, -10.0f, 3.0f, -5.0f });
    std::vector<ParticleSortKey> order(8);
    ASSERT_TRUE(SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, s, kParticleSortByDistance, order.data()));
    EXPECT_EQ(order[0].index, 2u);
    EXPECT_EQ(order[1].index, 4u);
    EXPECT_EQ(order[2].index, 0u);
    // At the camera and behind it: the clamp key, after every particle in front.
    for (int i : { 3, 4 })
    {
        EXPECT_TRUE(order[size_t(i)].index == 1u || order[size_t(i)].index == 3u);
        EXPECT_EQ(order[size_t(i)].key, -1.1920929e-7f);
    }
}

TEST(ParticleSorting, AgeOrdersPutTheirParticleOnTop)
{
    ParticleStorage s;
    Place(s, { 0.0f, 0.0f });
    s.agePercent[0] = 10.0f;
    s.agePercent[1] = 30.0f;
    std::vector<ParticleSortKey> order(4);
    // Oldest on top: the older (30 %) is written after the younger.
    ASSERT_TRUE(SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, s, kParticleSortOldestOnTop, order.data()));
    EXPECT_EQ(order[0].index, 0u);
    EXPECT_EQ(order[1].index, 1u);
    ASSERT_TRUE(SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, s, kParticleSortYoungestOnTop, order.data()));
    EXPECT_EQ(order[0].index, 1u);
    EXPECT_EQ(order[1].index, 0u);
    // Modes without a key leave the list alone: the caller draws in storage order.
    EXPECT_FALSE(SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, s, 4, order.data()));
    EXPECT_FALSE(SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, s, kParticleSortUnsorted, order.data()));
}

TEST(ParticleSorting, SortsLikeAPlainSortOfTheKeyBits)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    struct Case
    {
        size_t count;
        size_t budget;
    };
    // Insertion only, one partition step, the full sort, and the heap past the budget.
    for (const Case& c : { Case{ 31, 31 }, Case{ 33, 33 }, Case{ 5000, 5000 }, Case{ 5000, 0 }, Case{ 4096, 1 } })
    {
        std::vector<ParticleSortKey> keys(c.count);
        for (size_t i = 0; i < c.count; ++i)
            keys[i] = ParticleSortKey{ uint32_t(i), i % 7 == 0 ? 1.0f : value(random) };
        std::vector<uint32_t> expected;
        for (const ParticleSortKey& k : keys)
            expected.push_back(KeyBits(k));
        std::sort(expected.begin(), expected.end(), std::greater<uint32_t>());
        IntroSortParticleKeys(keys.data(), keys.data() + keys.size(), c.budget);
        std::vector<uint32_t> got;
        for (const ParticleSortKey& k : keys)
            got.push_back(KeyBits(k));
        EXPECT_EQ(got, expected) << c.count << " / " << c.budget;
    }
}
